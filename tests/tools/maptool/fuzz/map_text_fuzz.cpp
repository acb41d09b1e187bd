// The map tool's text on arbitrary bytes: what it builds dumps to a text that
// builds the same bytes again.
#include <cstdint>
#include <string>
#include <vector>

#include "map_text.h"
#include "support/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_quiet();
  std::vector<uint8_t> bytes, again;
  std::string error, text;
  if (!map_text_build(std::string(reinterpret_cast<const char*>(data), size), bytes, &error)) {
    FUZZ_CHECK(!error.empty());
    return 0;
  }
  FUZZ_CHECK(map_text_dump(bytes, text, &error));
  FUZZ_CHECK(map_text_build(text, again, &error));
  FUZZ_CHECK(again == bytes);
  return 0;
}
