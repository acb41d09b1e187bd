// Program items: the vertex and pixel programs of each rendering path, mapped
// from "/shaders/<path directory>/<file>". Their text is the device's to
// compile; the recording device keeps the bytes and reads nothing of them.
#include "gfx/backend.h"
#include "gfx/gfx_private.h"
#include "vx/api.h"
#include "vx/item.h"

namespace vx::gfx {
namespace {

bool program_hw_load(c_item_t* item) {
  trace(nullptr, "program_load %s", item_label(item));
  return true;
}

// A backend's compiled form goes with the item's device copies.
void program_hw_free(c_item_t* item) {
  for (void*& d : item->hw_data) {
    auto* f = static_cast<program_form_t*>(d);
    if (f && f->magic == program_form_magic) {
      f->magic = 0;
      f->owner->free_program(f);
      d = nullptr;
    }
  }
}

c_item_ops program_ops = {citem_gen_mem_load, program_hw_load, nullptr, nullptr, program_hw_free, nullptr, nullptr,
                          CI_NO_HWTYPE,       CI_NO_TYPE_ID,   0,       false};

}  // namespace

void register_program_types() {
  static const char* const kinds[] = {".fgl", ".fp", ".vp", ".nvrc", ".nvfp", ".nvvp", ".atifs"};
  for (const char* k : kinds) vx_mm_register_type(k, &program_ops);
}

}  // namespace vx::gfx
