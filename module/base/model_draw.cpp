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

// The proto queue_part would make now, against a kept one: the same packets,
// material, matrix, colour and flags, and nothing an inserter left on it.
struct part_look_t {
  r_packet_t* vpacket0;
  r_packet_t* vpacket1;
  r_packet_t* ipacket;
  c_item_t* material;
  const float* matrix;
  uint32_t colour;
  uint32_t flags;
  zsm_ppd_cb_t ppd;

  bool made(const r_proto_t* p) const {
    for (int k = 2; k < R_PROTO_VPACKETS; ++k)
      if (p->vpackets[k]) return false;
    return p->vpackets[0] == vpacket0 && p->vpackets[1] == vpacket1 && p->ipacket == ipacket &&
           p->material == material && !p->lmap && p->matrix == matrix && p->color == colour && p->flags == flags &&
           p->flags2 == 0 && p->ppd == ppd && p->draw == 0 && p->user == 0;
  }
};

// One part's proto into insert; false when no proto can be had. A part that
// stands is queued with the proto kept on its instance, which costs the
// making, the references and the freeing of a proto a part a frame.
bool queue_part(proto_insert_fn insert, void* target, c_item_t* model, const zsm_inst_t* inst, const zsm_mesh_t* mesh,
                int i, const float* matrix, uint32_t colour, uint32_t flags, c_item_t* material = nullptr) {
  r_proto_t** kept = inst->part_protos ? &inst->part_protos[i] : nullptr;
  if (inst->part_flags[i] & ZSM_PART_UPDATE) {
    vxapi::zsm_update_gdata(model, i);
    // The pose moved the part: its proto is made afresh.
    if (kept && *kept) {
      vxapi::gfx_free_proto(*kept);
      *kept = nullptr;
    }
  }
  const part_look_t look{mesh->parts[i].vpacket,
                         inst->part_vpackets ? inst->part_vpackets[i] : nullptr,
                         mesh->parts[i].ipacket,
                         material ? material : inst->part_materials ? inst->part_materials[i] : nullptr,
                         matrix,
                         colour,
                         flags,
                         vxapi::zsm_get_ppd()};
  r_proto_t* const old = kept ? *kept : nullptr;
  // Only while no queue holds it: a second draw in the same frame gets a
  // proto of its own, as the inserter may mark it.
  if (old && old->refs == 1 && old->locks == 0 && look.made(old)) {
    old->owner = nullptr;
    insert(target, old);
    return true;
  }
  r_proto_t* proto = vxapi::gfx_alloc_proto();
  if (!proto) return false;
  proto->set_vpacket(0, look.vpacket0);
  proto->set_vpacket(1, look.vpacket1);
  proto->set_ipacket(look.ipacket);
  proto->set_material(look.material);
  proto->flags |= flags;
  proto->flags2 = 0;
  proto->color = colour;
  proto->matrix = matrix;
  proto->ppd = look.ppd;
  if (kept && !(old && look.made(old))) {
    // The look or the matrix changed (or nothing was kept): this one stands in.
    if (old) vxapi::gfx_free_proto(old);
    *kept = proto;
    insert(target, proto);
    return true;
  }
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
