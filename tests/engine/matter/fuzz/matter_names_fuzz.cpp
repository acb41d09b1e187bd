// The matter names file on arbitrary text: a refused text leaves the names as
// they were, and no name it accepts is longer than a name may be.
#include <cstdint>
#include <string>

#include "matter/matter_file.h"
#include "support/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_quiet();
  static std::string names[MATTER_MAX];
  for (std::string& n : names) n = "kept";
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (!vx::matter::parse_matter_names("/defs/matter.db", text, names)) {
    for (const std::string& n : names) FUZZ_CHECK(n == "kept");
    return 0;
  }
  for (const std::string& n : names) FUZZ_CHECK(n.size() <= MATTER_NAME_MAX);
  return 0;
}
