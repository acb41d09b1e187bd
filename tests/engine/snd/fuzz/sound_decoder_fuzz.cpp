// The sound file reader and the decoders on arbitrary bytes: whatever the
// reader accepts decodes without reading past the bytes, a WAVE gives exactly
// the frames the reader counted, and seeking keeps within the file.
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "snd/decoder.h"
#include "snd/sound_file.h"

// The engine's log, which the reader writes its refusals to.
extern "C" void error(const char*, ...) {}

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

// Decodes at most a few seconds: a Vorbis header may promise hours.
int64_t drain(vx::snd::decoder_t& d, int channels) {
  std::vector<int16_t> out(4096 * 2), scratch;
  int64_t total = 0;
  for (int i = 0; i < 64; ++i) {
    long n = vx::snd::read_mixed(d, channels, out.data(), 4096, &scratch);
    check(n >= -1 && n <= 4096);
    if (n <= 0) break;
    total += n;
  }
  return total;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vx::snd::sound_file_info_t info;
  if (!vx::snd::sound_file_parse("fuzz", data, size, &info)) return 0;
  check(info.channels >= 1 && info.channels <= 8 && info.sample_rate > 0 && info.frames >= 0);
  auto bytes = std::make_shared<const std::vector<uint8_t>>(data, data + size);
  std::string cause;
  for (int channels : {1, 2}) {
    std::unique_ptr<vx::snd::decoder_t> d = vx::snd::open_decoder("fuzz", bytes, &cause);
    if (!d) return 0;
    const bool wave = size >= 4 && data[0] == 'R';
    const int64_t got = drain(*d, channels);
    if (wave && info.frames <= 64 * 4096) check(got == info.frames);
    d->seek(info.frames / 2);
    drain(*d, channels);
    check(!wave || !d->seek(info.frames + 1));
  }
  return 0;
}
