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

// One proto of part i into the target (material null: the part's own); false
// when no proto could be made.
bool queue_part(proto_insert_fn insert, void* target, zsm_mesh_t* mesh, zsm_inst_t* inst, int i, c_item_t* material,
                const float* matrix, uint32_t colour, uint32_t flags) {
  r_proto_t* proto = vxapi::gfx_alloc_proto();
  if (!proto) return false;
  proto->set_vpacket(0, mesh->parts[i].vpacket);
  proto->set_vpacket(1, inst->part_vpackets ? inst->part_vpackets[i] : nullptr);
  proto->set_ipacket(mesh->parts[i].ipacket);
  proto->set_material(material ? material : (inst->part_materials ? inst->part_materials[i] : nullptr));
  proto->flags |= flags;
  proto->flags2 = 0;
  proto->color = colour;
  proto->matrix = matrix;
  proto->ppd = vxapi::zsm_get_ppd();
  insert(target, proto);
  vxapi::gfx_free_proto(proto);
  return true;
}

}  // namespace

uint32_t packet_user_word1(const r_packet_t* packet) { return owner_word(packet, 1); }
uint32_t packet_user_word4(const r_packet_t* packet) { return owner_word(packet, 4); }
uint32_t packet_user_word5(const r_packet_t* packet) { return owner_word(packet, 5); }

void draw_zsm_model_into(proto_insert_fn insert, void* target, c_item_t* model, const float* matrix, uint32_t colour,
                         uint32_t flags) {
  if (!insert || !model) return;
  auto* inst = static_cast<zsm_inst_t*>(citem_acquire(model));
  if (!inst) return;
  auto* mesh = inst->geometry ? static_cast<zsm_mesh_t*>(citem_acquire(inst->geometry)) : nullptr;
  if (!mesh) {
    citem_release(model);
    return;
  }
  const int parts = mesh->part_count < inst->part_count ? mesh->part_count : inst->part_count;
  for (int i = 0; i < parts; ++i) {
    const uint8_t part_flags = inst->part_flags[i];
    if (!(part_flags & ZSM_PART_VISIBLE)) continue;
    if (part_flags & ZSM_PART_UPDATE) vxapi::zsm_update_gdata(model, i);
    if (!queue_part(insert, target, mesh, inst, i, nullptr, matrix, colour, flags)) break;
  }
  citem_release(inst->geometry);
  citem_release(model);
}

bool draw_zsm_part_into(proto_insert_fn insert, void* target, c_item_t* model, int part, c_item_t* material,
                        const float* matrix, uint32_t colour) {
  if (!insert || !model || part < 0) return false;
  auto* inst = static_cast<zsm_inst_t*>(citem_acquire(model));
  if (!inst) return false;
  auto* mesh = inst->geometry ? static_cast<zsm_mesh_t*>(citem_acquire(inst->geometry)) : nullptr;
  bool drawn = false;
  if (mesh && part < mesh->part_count && part < inst->part_count) {
    if (inst->part_flags[part] & ZSM_PART_UPDATE) vxapi::zsm_update_gdata(model, part);
    drawn = queue_part(insert, target, mesh, inst, part, material, matrix, colour, 0);
  }
  if (mesh) citem_release(inst->geometry);
  citem_release(model);
  return drawn;
}
