// The sound-file parser on arbitrary bytes: what it accepts has a rate, a
// channel count and a length that make sense.
#include <cstdint>

#include "snd/sound_file.h"
#include "support/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_quiet();
  vx::snd::sound_file_info_t info;
  if (!vx::snd::sound_file_parse("/sounds/fuzz", data, size, &info)) return 0;
  FUZZ_CHECK(info.sample_rate > 0 && info.channels > 0 && info.frames >= 0);
  FUZZ_CHECK(info.length_sec() >= 0);
  return 0;
}
