// The definition reader on arbitrary text: a refused text leaves the pool as
// it was, and what it accepts writes and reads back the same.
#include <cstdint>
#include <string>

#include "support/fuzz.h"
#include "vx/def.h"

namespace {

const char base_text[] = "def kept { a:\"1\" def inner { b:2 } }\n";

void read_base(def_pool_t& pool) { FUZZ_CHECK(pool.read_from(base_text, sizeof base_text - 1, "/base.def")); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_quiet();
  def_pool_t pool, before;
  read_base(pool);
  read_base(before);
  if (!pool.read_from(reinterpret_cast<const char*>(data), static_cast<uint32_t>(size), "/fuzz.def")) {
    FUZZ_CHECK(pool.equals(before));
    return 0;
  }
  std::string once, twice;
  if (!pool.write_text(once)) return 0;  // a name the syntax cannot write
  def_pool_t again;
  FUZZ_CHECK(again.read_from(once.data(), static_cast<uint32_t>(once.size()), "/again.def"));
  FUZZ_CHECK(again.equals(pool));
  FUZZ_CHECK(again.write_text(twice) && twice == once);
  return 0;
}
