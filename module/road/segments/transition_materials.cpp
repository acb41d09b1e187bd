// The blend materials the road and terrain generators make on the fly:
// anonymous material items whose module word the caller uses.
#include <cstring>
#include <new>

#include "base/item_lock.h"
#include "road/engine_services.h"
#include "road/segments/segment.h"
#include "vx/item.h"
#include "vx/render.h"

namespace {

// A new anonymous material item with a constructed material_t, or the item
// without data (logged with message) when the data cannot be had. The data
// stays pinned until finish: nothing could load it again once freed, so it
// is kept off the memory LRU.
material_t* new_material(c_item_t** out, const char* message) {
  *out = vxapi::mm_sys_get_new_anitem(material_get_ops());
  if (!*out) {
    road_error("%s", message);
    return nullptr;
  }
  void* mem = vxapi::ci_alloc_mem_fix(*out, sizeof(material_t));
  if (!mem) {
    road_error("%s", message);
    return nullptr;
  }
  std::memset(mem, 0, sizeof(material_t));
  (*out)->flags |= CI_F_NO_MLRU;
  return new (mem) material_t();
}

// The item goes to its owner without the pin its allocation took.
c_item_t* finish(c_item_t* item) {
  citem_release(item);
  return item;
}

void take_texture(material_t& m, int slot, c_item_t* texture) {
  m.textures[slot] = texture;
  if (texture) vxapi::ci_inc_refs(texture);
}

}  // namespace

c_item_t* generate_road_transition_material(c_item_t* x, c_item_t* y, c_item_t* mask) {
  c_item_t* item = nullptr;
  material_t* m = new_material(&item, "generate_road_transition_material(): Failed to allocate material_t.");
  if (!m) return item;
  m->instance = gfx_shader_inst_get("road.transition");
  // The sources are pinned only while they are read.
  const auto* mx = x ? static_cast<const material_t*>(citem_acquire(x)) : nullptr;
  const auto* my = y ? static_cast<const material_t*>(citem_acquire(y)) : nullptr;
  c_item_t* tx = mx ? mx->textures[0] : nullptr;
  c_item_t* ty = my && my->textures[0] ? my->textures[0] : tx;
  take_texture(*m, 1, tx);
  take_texture(*m, 0, ty);
  take_texture(*m, 2, mask);
  if (mx) citem_release(x);
  if (my) citem_release(y);
  return finish(item);
}

c_item_t* generate_surface_transition_material(c_item_t* a, c_item_t* b) {
  c_item_t* item = nullptr;
  material_t* m = new_material(&item, "generate_surface_transition_material(): Failed to allocate material_t.");
  if (!m) return item;
  m->instance = gfx_shader_inst_get("surface.transition");
  const auto* ma = a ? static_cast<const material_t*>(citem_acquire(a)) : nullptr;
  const auto* mb = b ? static_cast<const material_t*>(citem_acquire(b)) : nullptr;
  if (ma) {
    take_texture(*m, 0, ma->textures[0]);
    std::memcpy(m->params[0], ma->params[0], sizeof m->params[0]);
  }
  // B without a texture of its own blends A into itself.
  const material_t* second = mb && mb->textures[0] ? mb : ma;
  if (second) {
    take_texture(*m, 1, second->textures[0]);
    std::memcpy(m->params[1], second->params[0], sizeof m->params[1]);
  }
  m->options |= 0x200;
  if (ma) citem_release(a);
  if (mb) citem_release(b);
  return finish(item);
}
