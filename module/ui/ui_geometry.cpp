/*
 * Draws a view from its own vertex data and answers questions about its scale and window. make
 * builds the proto and its packets, take_material attaches a texture to it, and queue hands it
 * over once both are held. The proto and one reference to the material stay with the object until
 * release, so make has to come before take_material.
 */
#include "ui/ui_geometry.h"

#include "base/engine_api.h"
#include "base/item_lock.h"
#include "ui/view_ops.h"
#include "vx/entity.h"

const float quad_texcoords[8] = {0, 0, 1, 0, 0, 1, 1, 1};

bool view_proto_t::make(const r_packet_driver_t* vpd, const r_packet_driver_t* ipd, void* owner, int index,
                        c_item_t* item, uint32_t mode) {
  // Release drops the material as well as the old proto, so a material taken earlier has to be
  // taken again.
  release();
  proto_ = vxapi::gfx_alloc_proto();
  if (!proto_) return false;
  proto_->flags2 = 0;
  proto_->user = mode;
  proto_->draw = ipd ? GFX_DRAW_TRIANGLES : GFX_DRAW_TRIANGLE_STRIP;
  for (const r_packet_driver_t* d : {vpd, ipd}) {
    if (!d) continue;
    r_packet_t* packet = vxapi::gfx_alloc_packet(d, owner, index);
    if (!packet) continue;
    packet->set_item(item);
    if (d == vpd)
      proto_->set_vpacket(0, packet);
    else
      proto_->set_ipacket(packet);
    // The proto holds the packet now.
    vxapi::gfx_free_packet(packet);
  }
  return true;
}

void view_proto_t::take_material(const char* name) {
  drop_material();
  if (!name || !*name) return;
  c_item_t* item = vxapi::mm_precache(name);
  if (!item) return;
  if (!gfx_material_precache(item)) {
    // mm_precache has already given a reference, which goes back here because material_ will not
    // hold it.
    vxapi::ci_dec_refs(item);
    return;
  }
  material_ = item;
  if (proto_) proto_->set_material(material_);
}

void view_proto_t::drop_material() {
  // The proto lets go of the material before the reference does, so it is not left pointing at a
  // released item.
  if (proto_) proto_->set_material(nullptr);
  if (material_) vxapi::ci_dec_refs(material_);
  material_ = nullptr;
}

bool view_proto_t::material_size(int* w, int* h) const {
  *w = *h = 0;
  if (!material_) return false;
  citem_lock_t lock;
  citem_lock(lock, material_);
  const auto* m = static_cast<const material_t*>(lock.data);
  if (m) m->get_size(w, h);
  citem_unlock(lock);
  return m != nullptr;
}

void view_proto_t::queue(r_queue_t* queue) const {
  if (queue && proto_ && material_) gfx_queue_insert(queue, proto_);
}

void view_proto_t::release() {
  drop_material();
  if (proto_) vxapi::gfx_free_proto(proto_);
  proto_ = nullptr;
}

void view_pixel_scale(const ui_view_t* view, float* sx, float* sy) {
  *sx = *sy = 1.0f;
  if (!view->scaled) return;
  int rw = 0, rh = 0, w = 0, h = 0;
  ui_get_reference_mode(&rw, &rh);
  r_context_t* context = ui_context();
  if (context) vxapi::gfx_get_window_size(context, &w, &h);
  // An unknown size leaves both scales at 1; a 1280 wide window over a 640 wide reference gives 2.
  if (rw <= 0 || rh <= 0 || w <= 0 || h <= 0) return;
  *sx = static_cast<float>(w) / static_cast<float>(rw);
  *sy = static_cast<float>(h) / static_cast<float>(rh);
}

void positions_to_pixels(const ui_view_t* view, const float* in, float* out, int n) {
  float sx = 1, sy = 1;
  view_pixel_scale(view, &sx, &sy);
  for (int i = 0; i < n; ++i) {
    out[3 * i] = in[3 * i] * sx;
    out[3 * i + 1] = in[3 * i + 1] * sy;
    out[3 * i + 2] = in[3 * i + 2];
  }
}

bool has_action_target(ui_view_t* view) { return find_action_target(view) != nullptr; }

bool window_previews(ui_view_t* view) {
  c_item_t* target = find_action_target(view);
  if (!target || !citem_acquire(target)) return false;
  const auto* window = dynamic_cast<const ui_window_t*>(entity_of_item(target));
  const bool preview = window && window->preview;
  // The flag is copied while the item is held, since the window may not outlive the release.
  citem_release(target);
  return preview;
}
