// Instances: an item whose data is the instance record, with the parts'
// visibility, materials and colours of its own.
#include <cstring>

#include "vx/api.h"
#include "vx/log.h"
#include "vx/render.h"
#include "zsm/zsm_lib.h"

namespace zsm {

namespace {

// Undoes what new_instance took. The model goes near the end, because it may be the last
// reference, and release_model then frees the mesh packets and the model itself.
void destroy_instance(inst_t* in) {
  // Before the packets and materials the kept protos hold references on.
  for (r_proto_t* p : in->proto_store) gfx_free_proto(p);
  free_descs(in);
  free_instance_packets(in);
  for (c_item_t* mat : in->material_store) ci_dec_refs(mat);
  release_model(static_cast<model_t*>(in->model));
  delete in;
}

// Nothing to read: new_instance fills in the data and the loaded flags itself.
void* inst_load(c_item_t*) { return nullptr; }
void inst_free(c_item_t* item) {
  // An item that never got its data, or was freed before, passes through unharmed. Clearing the
  // pointer is what makes inst_of refuse the item afterwards.
  if (item->data) destroy_instance(static_cast<inst_t*>(item->data));
  item->data = nullptr;
  item->flags &= ~(CI_F_RESIDENT | CI_F_LOADED);
}
// The address of this table also marks an item as an instance: inst_of compares against it before
// it casts the data.
c_item_ops inst_ops = {inst_load, nullptr,      inst_free,     nullptr, nullptr, nullptr,
                       nullptr,   CI_NO_HWTYPE, CI_NO_TYPE_ID, 0,       false};

}  // namespace

// Null in gives null out without a word; an item of another kind, or one whose data is gone, is
// logged as well. The exported functions rely on this check before they touch the record.
inst_t* inst_of(c_item_t* item) {
  if (!item) return nullptr;
  if (item->ops != &inst_ops || !item->data) {
    vx_log(VX_LOG_ERROR, "[zsm] '%s' is not a model instance", ci_get_name(item));
    return nullptr;
  }
  return static_cast<inst_t*>(item->data);
}

// Gives a new item holding its own reference on the model, or null with nothing to undo, as the
// item is made before the count is raised.
c_item_t* new_instance(model_t* m, void* user) {
  c_item_t* item = mm_sys_get_new_anitem(&inst_ops);
  if (!item) return nullptr;
  auto* in = new inst_t();
  // Paired with the release_model in destroy_instance.
  ++m->refs;
  in->model = m;
  in->item = item;
  in->geometry = m->geometry;
  in->user = user;
  const zsm_mesh_t* mesh = m->mesh;
  const size_t n = static_cast<size_t>(mesh->part_count);
  in->part_count = mesh->part_count;
  in->flag_store.resize(n);
  in->material_store.resize(n);
  in->vpacket_store.assign(n, nullptr);
  in->proto_store.assign(n, nullptr);
  in->data_store.resize(n);
  in->posed_pos_store.assign(n, nullptr);
  in->posed_nrm_store.assign(n, nullptr);
  in->posed_arrays.resize(n);
  for (size_t i = 0; i < n; ++i) {
    const zsm_mesh_part_t& p = mesh->parts[i];
    // A part starts with the visible bit alone or with no bits at all.
    in->flag_store[i] = (p.flags & ZSM_MESH_HIDDEN) ? 0 : ZSM_PART_VISIBLE;
    // Slot -1 means no material, so the part keeps a null entry.
    c_item_t* mat = p.material >= 0 ? m->materials[p.material] : nullptr;
    ci_inc_refs(mat);
    in->material_store[i] = mat;
    zsm_part_data_t& d = in->data_store[i];
    // Identity pose and full white: the part is drawn at rest and untinted until someone changes
    // it.
    matrix_set_identity(d.pose);
    d.color = 0xFFFFFFFFu;
    d.part = static_cast<int>(i);
    // A plain back pointer, taken without a reference: an instance that counted itself could not
    // reach zero.
    d.inst = item;
  }
  // These pointers look into the vectors above. The vectors keep their size from here on; resizing
  // one would leave its pointer dangling.
  in->part_flags = in->flag_store.data();
  in->part_materials = in->material_store.data();
  in->part_vpackets = in->vpacket_store.data();
  in->part_protos = in->proto_store.data();
  in->part_data = in->data_store.data();
  in->posed_positions = in->posed_pos_store.data();
  in->posed_normals = in->posed_nrm_store.data();
  // Each instance poses its own copy of the bones, starting at rest, so that moving one leaves the
  // shared model as it was.
  in->bone_pose.resize(static_cast<size_t>(m->bone_count));
  for (int b = 0; b < m->bone_count; ++b) matrix_copy(in->bone_pose[static_cast<size_t>(b)].m, m->bones[b].rest);
  in->ext.resize(static_cast<size_t>(m->bone_count));
  // Comes after the arrays and the pointers into them are set up.
  make_instance_packets(in);

  item->data = in;
  item->size = sizeof(inst_t);
  item->flags |= CI_F_RESIDENT | CI_F_LOADED | CI_F_NO_FILE | CI_F_NO_MLRU;
  ci_set_name(item, m->path);
  return item;
}

// The index is not checked here: callers pass it through part_ok or take it from a loop over the
// parts.
void set_part_material(inst_t* in, int part, c_item_t* material) {
  c_item_t*& slot = in->material_store[static_cast<size_t>(part)];
  if (slot == material) return;
  // The instance keeps its own reference: callers drop theirs after the call.
  ci_inc_refs(material);
  // The old item goes last, in case it held the only other reference to the new one.
  ci_dec_refs(slot);
  slot = material;
}

}  // namespace zsm

using namespace zsm;

namespace {

// Covers a null instance too, so the result of inst_of can be passed straight in.
bool part_ok(const inst_t* in, int part) { return in && part >= 0 && part < in->part_count; }

}  // namespace

// The variant word is not used: variants live in ".zsx" files.
extern "C" c_item_t* _zsm_alloc(const char* path, void* user, uint32_t, uint32_t) {
  model_t* m = acquire_model(path);
  if (!m) return nullptr;
  c_item_t* item = new_instance(m, user);
  // Drops the reference acquire_model took. For a fresh model the count goes 1, then 2 with the
  // instance, then back to 1; had new_instance failed, it would fall to 0 and the model would be
  // freed.
  release_model(m);
  return item;
}

extern "C" c_item_t* zsm_alloc_simple(const char* path) { return _zsm_alloc(path, nullptr, 0, ZSM_ALLOC_LOAD); }

// The caller's own reference on the model is left alone and still has to be released.
extern "C" c_item_t* _zsm_alloc_inst(zsm_model_t* model, void* user, uint32_t, uint32_t) {
  model_t* m = model_of(model);
  return m ? new_instance(m, user) : nullptr;
}

extern "C" c_item_t* zsm_alloc_inst_simple(zsm_model_t* model) {
  return _zsm_alloc_inst(model, nullptr, 0, ZSM_ALLOC_LOAD);
}

// No reference is added: the handle lasts as long as the instance does, unless the caller takes
// one with zsm_info_inc_refs.
extern "C" zsm_model_t* zsm_get_info(c_item_t* inst) {
  inst_t* in = inst_of(inst);
  return in ? in->model : nullptr;
}

// Gives up one reference. The record is torn down in inst_free, not here.
extern "C" void zsm_free(c_item_t* inst) {
  if (inst_of(inst)) ci_dec_refs(inst);
}

// Every part drawn with the model's material slot takes the item.
extern "C" void zsm_set_material_item(c_item_t* inst, int slot, c_item_t* item) {
  inst_t* in = inst_of(inst);
  if (!in) return;
  // With parts on slots 0, 1, 0, a call for slot 0 changes parts 0 and 2. A slot that no part uses
  // changes nothing.
  for (int p = 0; p < in->part_count; ++p)
    if (in->model->mesh->parts[p].material == slot) set_part_material(in, p, item);
}

extern "C" void zsm_set_material(c_item_t* inst, int part, c_item_t* material) {
  inst_t* in = inst_of(inst);
  if (part_ok(in, part)) set_part_material(in, part, material);
}

extern "C" void _zsm_set_static(c_item_t* inst, int part) {
  inst_t* in = inst_of(inst);
  if (!in) return;
  // Part -1 stands for all parts; any other number out of range matches none.
  for (int p = 0; p < in->part_count; ++p) {
    if (part != -1 && p != part) continue;
    in->part_flags[p] = static_cast<uint8_t>((in->part_flags[p] | ZSM_PART_STATIC) & ~ZSM_PART_UPDATE);
    // The part goes back to its rest place, dropping whatever pose it had.
    matrix_set_identity(in->part_data[p].pose);
  }
}

extern "C" int zsm_get_num_parts_item(c_item_t* inst) {
  inst_t* in = inst_of(inst);
  return in ? in->part_count : 0;
}

// False means hidden, but also a bad instance or part.
extern "C" bool zsm_part_get_visible(c_item_t* inst, int part) {
  inst_t* in = inst_of(inst);
  return part_ok(in, part) && (in->part_flags[part] & ZSM_PART_VISIBLE);
}

extern "C" void zsm_part_set_visible(c_item_t* inst, int part, bool visible) {
  inst_t* in = inst_of(inst);
  if (!part_ok(in, part)) return;
  if (visible)
    in->part_flags[part] |= ZSM_PART_VISIBLE;
  else
    in->part_flags[part] &= static_cast<uint8_t>(~ZSM_PART_VISIBLE);
}

// The pointer given at allocation, handed back as it was; destroy_instance does not free it.
extern "C" void* zsm_get_user_tag(c_item_t* inst) {
  inst_t* in = inst_of(inst);
  return in ? in->user : nullptr;
}

// A bad part reads as white, the same as one whose colour was never set.
extern "C" uint32_t zsm_get_part_color(c_item_t* inst, int part) {
  inst_t* in = inst_of(inst);
  return part_ok(in, part) ? in->part_data[part].color : 0xFFFFFFFFu;
}

extern "C" void zsm_set_part_color(c_item_t* inst, int part, uint32_t color) {
  inst_t* in = inst_of(inst);
  if (part_ok(in, part)) in->part_data[part].color = color;
}

// The text belongs to the model, so it must not be kept longer than the instance.
extern "C" const char* zsm_get_model_file(c_item_t* inst) {
  inst_t* in = inst_of(inst);
  return in ? in->model->path : "";
}

// Where the part is now: its rest sphere carried by its pose.
extern "C" bool zsm_get_part_bsphere(c_item_t* inst, int part, orvex::vec_t* centre, float* radius) {
  inst_t* in = inst_of(inst);
  if (!part_ok(in, part)) return false;
  const zsm_mesh_part_t& p = in->model->mesh->parts[part];
  // Only the centre follows the pose. The radius stays that of the rest shape, which fits a pose
  // that turns and moves without scaling. Either output may be null.
  if (centre) _mult_point_matrix_fast(centre->data(), p.bs_centre, in->part_data[part].pose);
  if (radius) *radius = p.bs_radius;
  return true;
}

// One callback for the whole library, not one an instance; a new one replaces the last.
extern "C" void zsm_set_light_callback(zsm_light_cb_t callback) { lib().light_cb = callback; }
extern "C" void zsm_set_fog_callback(zsm_fog_cb_t callback) { lib().fog_cb = callback; }
