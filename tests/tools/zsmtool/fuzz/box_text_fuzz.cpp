// zsmtool's text on arbitrary bytes: what it accepts writes a model or an
// animation file the library reads (model_file_fuzz checks what it reads).
#include <cstdint>
#include <string>
#include <vector>

#include "box_text.h"
#include "support/fuzz.h"

namespace {

template <class T, class P, class R, class W>
void check(const std::string& text, P parse, R read, W write) {
  T parsed;
  std::string why;
  if (!parse(text, "fuzz", &parsed, &why)) {
    FUZZ_CHECK(why.rfind("fuzz:", 0) == 0);
    return;
  }
  std::vector<uint8_t> bytes;
  FUZZ_CHECK(write(parsed, &bytes, nullptr));
  T again;
  FUZZ_CHECK(read(bytes.data(), bytes.size(), "/fuzz", &again));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_quiet();
  const std::string text(reinterpret_cast<const char*>(data), size);
  check<zsmf::model_t>(text, zsmtool::parse_model, zsmf::read_model, zsmf::write_model);
  check<zsmf::anim_t>(text, zsmtool::parse_anim, zsmf::read_anim, zsmf::write_anim);
  return 0;
}
