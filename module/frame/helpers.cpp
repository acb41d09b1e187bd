/*
 * Works on raw float arrays, engine files, views and models, and keeps no state between calls. The
 * vector and matrix functions write in place or into a buffer the caller owns, and many hand that
 * pointer back so that calls can be nested. Vectors and quaternions reach a file through one pair
 * of loops that count bytes. The view search and the model drawing acquire a child, a model or its
 * mesh before they look inside it, and release it on every way out.
 */
#include "frame/helpers.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "frame/engine_api.h"
#include "frame/item_lock.h"
#include "vx/entity.h"
#include "vx/item.h"
#include "vx/render.h"
#include "vx/text.h"
#include "vx/zsm.h"

void vec_scale(float* v, float s) {
  for (int i = 0; i < 3; ++i) v[i] *= s;
}

void vec_add(float* v, const float* a) {
  for (int i = 0; i < 3; ++i) v[i] += a[i];
}

// A NaN in a fails the comparison, so v keeps its own component; a NaN already in v stays for the
// same reason.
float* vec_min(float* v, const float* a) {
  for (int i = 0; i < 3; ++i)
    if (a[i] <= v[i]) v[i] = a[i];
  return v;
}

float* vec_max(float* v, const float* a) {
  for (int i = 0; i < 3; ++i)
    if (a[i] >= v[i]) v[i] = a[i];
  return v;
}

float vec_length_sq(const float* v) { return v[0] * v[0] + v[1] * v[1] + v[2] * v[2]; }

float* vec_normalize(float* v) {
  const float len_sq = vec_length_sq(v);
  // Callers pass non-zero vectors; a zero one would turn into NaNs that
  // spread through every matrix built from it.
  if (len_sq > 0.0f) vec_scale(v, 1.0f / std::sqrt(len_sq));
  return v;
}

// Each component is read before the same one is written, so out may be a or b.
float* vec_sub(const float* a, float* out, const float* b) {
  for (int i = 0; i < 3; ++i) out[i] = a[i] - b[i];
  return out;
}

float* vec_sum(const float* a, float* out, const float* b) {
  for (int i = 0; i < 3; ++i) out[i] = a[i] + b[i];
  return out;
}

float* vec_negate(const float* a, float* out) {
  for (int i = 0; i < 3; ++i) out[i] = -a[i];
  return out;
}

float* vec_scaled(const float* a, float* out, float s) {
  for (int i = 0; i < 3; ++i) out[i] = a[i] * s;
  return out;
}

// All three components are computed before out is touched, so out may be a or b. The order of
// operands sets the sign: x (1, 0, 0) with y (0, 1, 0) gives (0, 0, 1), swapped it gives (0, 0,
// -1).
float* vec_cross(float* out, const float* a, const float* b) {
  const float x = a[1] * b[2] - a[2] * b[1];
  const float y = a[2] * b[0] - a[0] * b[2];
  const float z = a[0] * b[1] - a[1] * b[0];
  out[0] = x, out[1] = y, out[2] = z;
  return out;
}

orvex::quat_t* quat_from_axis_angle(orvex::quat_t* q, const float* axis, float degrees) {
  q->set(axis, degrees);
  return q;
}

float* mat_mult(const float* a, float* out, const float* b) {
  float tmp[16];
  mult_matrix_matrix_no(tmp, a, b);
  std::memcpy(out, tmp, sizeof tmp);
  return out;
}

namespace {

// Shifting the bits out makes the file the same on any host: 1.0f is 0x3F800000 and is written as
// 00 00 80 3F.
int write_floats(vfs_file_t* file, const float* v, int n) {
  int total = 0;
  for (int i = 0; i < n; ++i) {
    const uint32_t bits = std::bit_cast<uint32_t>(v[i]);
    const uint8_t le[4] = {static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8),
                           static_cast<uint8_t>(bits >> 16), static_cast<uint8_t>(bits >> 24)};
    const int got = vxapi::vfs_write(file, le, 4);
    // A failed write adds nothing and the loop goes on, so the caller detects trouble by a total
    // below 4 * n.
    if (got > 0) total += got;
  }
  return total;
}

int read_floats(vfs_file_t* file, float* v, int n) {
  // Room for four floats, so n must not exceed 4.
  float tmp[4];
  int total = 0;
  for (int i = 0; i < n; ++i) {
    // Zeroed so that a short read still decodes defined bytes; the total then falls below 4 * n
    // and the result is dropped.
    uint8_t le[4] = {};
    const int got = vxapi::vfs_read(file, le, 4);
    if (got > 0) total += got;
    tmp[i] = std::bit_cast<float>(static_cast<uint32_t>(le[0]) | static_cast<uint32_t>(le[1]) << 8 |
                                  static_cast<uint32_t>(le[2]) << 16 | static_cast<uint32_t>(le[3]) << 24);
  }
  // A truncated file leaves the caller's value whole.
  if (total == 4 * n) std::memcpy(v, tmp, sizeof(float) * static_cast<size_t>(n));
  return total;
}

// Copies the word at byte offset 4 * word, so word 5 needs an owner record of at least 24 bytes.
// The memcpy avoids reading the record through a pointer of another type.
uint32_t owner_word(const r_packet_t* packet, int word) {
  if (!packet || !packet->owner) return 0;
  uint32_t w;
  std::memcpy(&w, static_cast<const char*>(packet->owner) + 4 * word, sizeof w);
  return w;
}

}  // namespace

int write_vec3(vfs_file_t* file, const float* v) { return write_floats(file, v, 3); }

int read_vec3(vfs_file_t* file, float* v) { return read_floats(file, v, 3); }

int write_quat(vfs_file_t* file, const orvex::quat_t& q) {
  const float v[4] = {q.w, q.x, q.y, q.z};
  return write_floats(file, v, 4);
}

int read_quat(vfs_file_t* file, orvex::quat_t& q) {
  // Starts from the present value: after a failed read v is unchanged, and the assignment below
  // gives q back what it had.
  float v[4] = {q.w, q.x, q.y, q.z};
  const int n = read_floats(file, v, 4);
  q = orvex::quat_t(v[0], v[1], v[2], v[3]);
  return n;
}

char* strncpy_z(char* dst, const char* src, size_t n) {
  // v_stpncpy already stops one short of n and terminates; with n = 0 there
  // is no room even for the zero.
  if (!dst || n == 0) return dst;
  return v_stpncpy(dst, src, n);
}

const char* cvar_string_value(const cvar_t* cvar) { return cvar ? cvar->string_value() : ""; }

// The first match in sibling order wins, and a child group is searched to its full depth before
// the next sibling. The returned item carries no lock from this search.
c_item_t* find_child_by_id(entity_t* group, int id, bool confirm) {
  if (!group) return nullptr;
  // The group's own match returns here, before public_component is ever asked, whatever confirm
  // says.
  if (group->get_rid() == id) return group->get_item();
  c_item_t* self = group->get_item();
  c_item_t* found = nullptr;
  for (c_item_t* child = self ? self->first_child : nullptr; child && !found; child = child->next_sibling) {
    // A child that cannot be acquired is passed over together with everything below it.
    if (!citem_acquire(child)) continue;
    if (entity_t* e = entity_of_item(child)) {
      if (e->is_group())
        found = find_child_by_id(e, id, true);
      else if (e->get_rid() == id)
        found = child;
    }
    citem_release(child);
  }
  if (found && confirm && !group->public_component(found)) return nullptr;
  return found;
}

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
  // Both sides are indexed by part, so the smaller count bounds the loop: a mesh of 5 parts with
  // an instance of 3 draws 3.
  const int parts = mesh->part_count < inst->part_count ? mesh->part_count : inst->part_count;
  for (int i = 0; i < parts; ++i) {
    const uint8_t part_flags = inst->part_flags[i];
    if (!(part_flags & ZSM_PART_VISIBLE)) continue;
    if (part_flags & ZSM_PART_UPDATE) vxapi::zsm_update_gdata(model, i);
    r_proto_t* proto = vxapi::gfx_alloc_proto();
    // Leaves the loop rather than the function, so both releases below still run; parts already
    // inserted stay queued.
    if (!proto) break;
    proto->set_vpacket(0, mesh->parts[i].vpacket);
    proto->set_vpacket(1, inst->part_vpackets ? inst->part_vpackets[i] : nullptr);
    proto->set_ipacket(mesh->parts[i].ipacket);
    proto->set_material(inst->part_materials ? inst->part_materials[i] : nullptr);
    proto->flags |= flags;
    proto->flags2 = 0;
    proto->color = colour;
    proto->matrix = matrix;
    proto->ppd = vxapi::zsm_get_ppd();
    insert(target, proto);
    // Gives up only the reference made by the allocation; a target that keeps the proto must have
    // taken its own during insert.
    vxapi::gfx_free_proto(proto);
  }
  citem_release(inst->geometry);
  citem_release(model);
}
