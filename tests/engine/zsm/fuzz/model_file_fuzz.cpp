// The model and animation reader on arbitrary bytes: what it accepts writes
// back, and the written bytes read again and write the same.
#include <cstdint>
#include <vector>

#include "support/fuzz.h"
#include "zsm/model_file.h"

namespace {

template <class T, class R, class W>
void round_trip(const uint8_t* data, size_t size, R read, W write) {
  T first;
  if (!read(data, size, "/fuzz", &first)) return;
  std::vector<uint8_t> once, twice;
  FUZZ_CHECK(write(first, &once, nullptr));
  T again;
  FUZZ_CHECK(read(once.data(), once.size(), "/again", &again));
  FUZZ_CHECK(write(again, &twice, nullptr) && twice == once);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_quiet();
  round_trip<zsmf::model_t>(data, size, zsmf::read_model, zsmf::write_model);
  round_trip<zsmf::anim_t>(data, size, zsmf::read_anim, zsmf::write_anim);
  return 0;
}
