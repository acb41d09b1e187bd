// Shader program files on arbitrary bytes: the program item loads with the
// file's bytes as they are (the device reads them), and goes again with its
// last reference.
#include <cstdint>
#include <cstring>

#include "support/fuzz.h"
#include "vx/codes.h"
#include "vx/def.h"
#include "vx/item.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_quiet();
  static const std::string base = [] {
    const std::string b = fuzz_tree_t::get().base();
    FUZZ_CHECK(::mkdir((b + "/shaders").c_str(), 0777) == 0 && ::mkdir((b + "/shaders/arb2").c_str(), 0777) == 0);
    return b;
  }();
  fuzz_tree_t::put(base, "shaders/arb2/fuzz.fp", data, size);
  const int items = vx_mm_item_count();
  c_item_t* program = mm_map("/shaders/arb2/fuzz.fp", MM_MAP_LOAD | MM_MAP_HW);
  FUZZ_CHECK(program);
  const void* bytes = vx_ci_pin(program);
  FUZZ_CHECK(bytes && program->size >= size && std::memcmp(bytes, data, size) == 0);
  // Every program file is one definition object; a bad one is the device's to refuse.
  def_pool_t pool;
  pool.read_from(static_cast<const char*>(bytes), static_cast<uint32_t>(size), "/shaders/arb2/fuzz.fp");
  vx_ci_unpin(program);
  ci_dec_refs(program);
  FUZZ_CHECK(vx_mm_item_count() == items);
  return 0;
}
