#include "base/model_draw.h"

#include <cstring>

#include "base/engine_api.h"
#include "base/item_lock.h"
#include "vx/item.h"
#include "vx/render.h"
#include "vx/zsm.h"

namespace {

uint32_t owner_word(const r_packet_t* packet, int word) {
  if (!packet || !packet->owner) return 0;
  uint32_t w;
  std::memcpy(&w, static_cast<const char*>(packet->owner) + 4 * word, sizeof w);
  return w;
}

}  // namespace

uint32_t packet_user_word1(const r_packet_t* packet) { return owner_word(packet, 1); }
uint32_t packet_user_word4(const r_packet_t* packet) { return owner_word(packet, 4); }
uint32_t packet_user_word5(const r_packet_t* packet) { return owner_word(packet, 5); }

namespace {

// One part's proto into insert; false when no proto can be had.
bool queue_part(proto_insert_fn insert, void* target, c_item_t* model, const zsm_inst_t* inst, const zsm_mesh_t* mesh,
                int i, const float* matrix, uint32_t colour, uint32_t flags, c_item_t* material = nullptr) {
  if (inst->part_flags[i] & ZSM_PART_UPDATE) vxapi::zsm_update_gdata(model, i);
  r_proto_t* proto = vxapi::gfx_alloc_proto();
  if (!proto) return false;
  proto->set_vpacket(0, mesh->parts[i].vpacket);
  proto->set_vpacket(1, inst->part_vpackets ? inst->part_vpackets[i] : nullptr);
  proto->set_ipacket(mesh->parts[i].ipacket);
  proto->set_material(material ? material : inst->part_materials ? inst->part_materials[i] : nullptr);
  proto->flags |= flags;
  proto->flags2 = 0;
  proto->color = colour;
  proto->matrix = matrix;
  proto->ppd = vxapi::zsm_get_ppd();
  insert(target, proto);
  vxapi::gfx_free_proto(proto);
  return true;
}

// Runs draw over the pinned instance and its mesh with the usable part count.
template <class F>
void with_model(c_item_t* model, F draw) {
  auto* inst = static_cast<zsm_inst_t*>(citem_acquire(model));
  if (!inst) return;
  auto* mesh = inst->geometry ? static_cast<zsm_mesh_t*>(citem_acquire(inst->geometry)) : nullptr;
  if (mesh) {
    draw(inst, mesh, mesh->part_count < inst->part_count ? mesh->part_count : inst->part_count);
    citem_release(inst->geometry);
  }
  citem_release(model);
}

}  // namespace

void draw_zsm_model_into(proto_insert_fn insert, void* target, c_item_t* model, const float* matrix, uint32_t colour,
                         uint32_t flags) {
  if (!insert || !model) return;
  with_model(model, [&](const zsm_inst_t* inst, const zsm_mesh_t* mesh, int parts) {
    for (int i = 0; i < parts; ++i) {
      if (!(inst->part_flags[i] & ZSM_PART_VISIBLE)) continue;
      if (!queue_part(insert, target, model, inst, mesh, i, matrix, colour, flags)) break;
    }
  });
}

void draw_zsm_part_into(proto_insert_fn insert, void* target, c_item_t* model, int part, const float* matrix,
                        uint32_t colour, uint32_t flags) {
  if (!insert || !model || part < 0) return;
  with_model(model, [&](const zsm_inst_t* inst, const zsm_mesh_t* mesh, int parts) {
    if (part < parts && (inst->part_flags[part] & ZSM_PART_VISIBLE))
      queue_part(insert, target, model, inst, mesh, part, matrix, colour, flags);
  });
}

bool draw_zsm_part_as(proto_insert_fn insert, void* target, c_item_t* model, int part, c_item_t* material,
                      const float* matrix, uint32_t colour) {
  return draw_model_part(insert, target, model, part, material, matrix, colour, 0);
}

bool draw_model_part(proto_insert_fn insert, void* target, c_item_t* model, int part, c_item_t* material,
                     const float* matrix, uint32_t colour, uint32_t flags) {
  if (!insert || !model || part < 0) return false;
  bool drawn = false;
  with_model(model, [&](const zsm_inst_t* inst, const zsm_mesh_t* mesh, int parts) {
    if (part < parts) drawn = queue_part(insert, target, model, inst, mesh, part, matrix, colour, flags, material);
  });
  return drawn;
}
