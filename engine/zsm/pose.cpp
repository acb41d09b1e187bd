// The pose of an instance: bones from the animations playing on it and the
// values set from outside, the parts they move, and segment tests.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "vx/api.h"
#include "zsm/zsm_lib.h"

namespace zsm {

namespace {

bool same(const float* a, const float* b) { return std::memcmp(a, b, 16 * sizeof(float)) == 0; }

void local_matrix(float out[16], const float pos[3], const orvex::quat_t& rot, const float scale[3]) {
  matrix_set_quat(out, rot);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) out[r * 4 + c] *= scale[c];
  out[3] = pos[0], out[7] = pos[1], out[11] = pos[2];
}

}  // namespace

namespace {

// One bone's pose from its animations and outside values over its parent's.
void pose_bone(inst_t* in, const std::vector<zsm_adesc_t*>& order, int b) {
  const model_t* m = static_cast<const model_t*>(in->model);
  const zsm_bone_t& bone = m->bones[b];
  float pos[3] = {bone.local_pos[0], bone.local_pos[1], bone.local_pos[2]};
  orvex::quat_t rot(bone.local_rot[0], bone.local_rot[1], bone.local_rot[2], bone.local_rot[3]);
  for (const zsm_adesc_t* d : order) {
    const anim_rec_t& a = m->anims[static_cast<size_t>(d->anim)];
    int track = a.bone_track[static_cast<size_t>(b)];
    float w = std::clamp(d->cur_weight, 0.0f, 1.0f);
    if (track < 0 || w <= 0.0f) continue;
    float apos[3];
    orvex::quat_t arot;
    sample_track(a, track, d->time, apos, &arot);
    for (int k = 0; k < 3; ++k) pos[k] += (apos[k] - pos[k]) * w;
    rot = orvex::quat_t::slerp(rot, arot, w);
  }
  const ext_t& e = in->ext[static_cast<size_t>(b)];
  if (e.has_pos) std::memcpy(pos, e.pos, sizeof pos);
  // An outside rotation turns the bone in its own frame, on top of its pose.
  if (e.has_rot) rot = rot * e.rot;
  const float one[3] = {1, 1, 1};
  float local[16];
  local_matrix(local, pos, rot, e.has_scale ? e.scale : one);
  float* global = in->bone_pose[static_cast<size_t>(b)].m;
  if (bone.parent < 0)
    matrix_copy(global, local);
  else
    mult_matrix_matrix(global, local, in->bone_pose[static_cast<size_t>(bone.parent)].m);
}

// The parts on the bones marked (all with no marks) follow their bones.
void pose_parts(inst_t* in, const std::vector<uint8_t>* moved) {
  const model_t* m = static_cast<const model_t*>(in->model);
  for (int p = 0; p < in->part_count; ++p) {
    const zsm_mesh_part_t& part = m->mesh->parts[p];
    if (part.bone < 0 || (in->part_flags[p] & ZSM_PART_STATIC)) continue;
    if (moved && !(*moved)[static_cast<size_t>(part.bone)]) continue;
    float pose[16];
    mult_matrix_matrix(pose, m->bones[part.bone].rest_inverse, in->bone_pose[static_cast<size_t>(part.bone)].m);
    if (same(pose, in->part_data[p].pose)) continue;
    std::memcpy(in->part_data[p].pose, pose, sizeof pose);
    in->part_flags[p] |= ZSM_PART_UPDATE;
  }
}

}  // namespace

namespace {

// Lower priorities first: a higher one blends over them; equal ones in the
// order they started. A kept buffer and an insertion sort (a few
// animations) so that posing allocates nothing.
const std::vector<zsm_adesc_t*>& blend_order(const inst_t* in) {
  static thread_local std::vector<zsm_adesc_t*> order;
  order.assign(in->descs.begin(), in->descs.end());
  for (size_t i = 1; i < order.size(); ++i) {
    zsm_adesc_t* d = order[i];
    size_t j = i;
    for (; j > 0 && d->priority < order[j - 1]->priority; --j) order[j] = order[j - 1];
    order[j] = d;
  }
  return order;
}

}  // namespace

void update_pose(inst_t* in) {
  const std::vector<zsm_adesc_t*>& order = blend_order(in);
  const model_t* m = static_cast<const model_t*>(in->model);
  for (int b = 0; b < m->bone_count; ++b) pose_bone(in, order, b);
  pose_parts(in, nullptr);
  in->posed = true;
}

void update_bone_pose(inst_t* in, int changed) {
  const model_t* m = static_cast<const model_t*>(in->model);
  if (!in->posed || changed < 0 || changed >= m->bone_count) {
    update_pose(in);
    return;
  }
  // Every other input of the pose (the animations' times, weights and
  // priorities) poses the instance when it changes, so only the bone's
  // subtree moves. Parents come before their children: one pass marks it.
  const std::vector<zsm_adesc_t*>& order = blend_order(in);
  static thread_local std::vector<uint8_t> moved;
  moved.assign(static_cast<size_t>(m->bone_count), 0);
  for (int b = changed; b < m->bone_count; ++b) {
    const int parent = m->bones[b].parent;
    if (b != changed && !(parent >= 0 && moved[static_cast<size_t>(parent)])) continue;
    moved[static_cast<size_t>(b)] = 1;
    pose_bone(in, order, b);
  }
  pose_parts(in, &moved);
}

void update_part_geometry(inst_t* in, int p) {
  if (!(in->part_flags[p] & ZSM_PART_UPDATE)) return;
  const zsm_mesh_part_t& part = in->model->mesh->parts[p];
  std::vector<float>& arrays = in->posed_arrays[static_cast<size_t>(p)];
  const size_t n = size_t(part.vertex_count) * 3;
  if (arrays.size() != 2 * n) {
    arrays.assign(2 * n, 0.0f);
    in->posed_positions[p] = arrays.data();
    in->posed_normals[p] = arrays.data() + n;
  }
  const float* pose = in->part_data[p].pose;
  const int count = static_cast<int>(part.vertex_count);
  if (count) {
    _mult_point_matrix_fast(in->posed_positions[p], part.positions, pose, count);
    _mult_normal_matrix_fast(in->posed_normals[p], part.normals, pose, count);
    for (int v = 0; v < count; ++v) {
      orvex::vec_t nv(in->posed_normals[p] + 3 * v);
      nv.normalize();
      nv.store(in->posed_normals[p] + 3 * v);
    }
  }
  in->part_flags[p] &= static_cast<uint8_t>(~ZSM_PART_UPDATE);
}

}  // namespace zsm

using namespace zsm;

namespace {

bool bone_ok(const inst_t* in, int skeleton, int bone) {
  return in && skeleton == 0 && bone >= 0 && bone < in->model->bone_count;
}

// Bit for bit: a value that only changed the sign of a zero still poses again.
bool same_ext(const ext_t& a, const ext_t& b) {
  const float ra[4] = {a.rot.w, a.rot.x, a.rot.y, a.rot.z}, rb[4] = {b.rot.w, b.rot.x, b.rot.y, b.rot.z};
  return a.has_pos == b.has_pos && a.has_rot == b.has_rot && a.has_scale == b.has_scale &&
         std::memcmp(a.pos, b.pos, sizeof a.pos) == 0 && std::memcmp(ra, rb, sizeof ra) == 0 &&
         std::memcmp(a.scale, b.scale, sizeof a.scale) == 0;
}

template <class F>
void set_ext(c_item_t* inst, int skeleton, int bone, F&& set) {
  inst_t* in = inst_of(inst);
  if (!bone_ok(in, skeleton, bone)) return;
  ext_t& e = in->ext[static_cast<size_t>(bone)];
  const ext_t before = e;
  set(e);
  // The animations pose the instance whenever they change, so a value set
  // again as it was (a needle at rest, a wiper parked) leaves the pose as it
  // is, and a new one moves only the bone and its children.
  if (in->posed && same_ext(before, e)) return;
  update_bone_pose(in, bone);
}

// The first hit of the segment from a to b (both in the part's rest space)
// with a triangle of the part, as a fraction of the segment; both faces count.
bool segment_hit(const zsm_mesh_part_t& p, const float a[3], const float b[3], float max_t, bool first_only,
                 float* hit_t) {
  const orvex::vec_t o(a), d = orvex::vec_t(b) - o;
  // Early out on the bounding sphere.
  const orvex::vec_t c(p.bs_centre);
  float len2 = d.length_sq();
  float s = len2 > 0 ? std::clamp((c - o).dot(d) / len2, 0.0f, 1.0f) : 0.0f;
  if ((o + d * s - c).length_sq() > p.bs_radius * p.bs_radius * 1.0001f + 1e-6f) return false;
  bool hit = false;
  float best = max_t;
  for (uint32_t t = 0; t + 2 < p.index_count; t += 3) {
    const orvex::vec_t v0(p.positions + 3 * p.indices[t]), v1(p.positions + 3 * p.indices[t + 1]),
        v2(p.positions + 3 * p.indices[t + 2]);
    const orvex::vec_t e1 = v1 - v0, e2 = v2 - v0, h = d.cross(e2);
    float det = e1.dot(h);
    if (std::fabs(det) < 1e-12f) continue;
    float inv = 1.0f / det;
    orvex::vec_t sv = o - v0;
    float u = sv.dot(h) * inv;
    if (u < 0.0f || u > 1.0f) continue;
    orvex::vec_t q = sv.cross(e1);
    float v = d.dot(q) * inv;
    if (v < 0.0f || u + v > 1.0f) continue;
    float tt = e2.dot(q) * inv;
    if (tt < 0.0f || tt > best) continue;
    best = tt;
    hit = true;
    if (first_only) break;
  }
  if (hit && hit_t) *hit_t = best;
  return hit;
}

bool part_collide(inst_t* in, int part, const orvex::vec_t* from, const orvex::vec_t* to, float max_t, bool first_only,
                  float* hit_t) {
  if (!in || part < 0 || part >= in->part_count || !from || !to) return false;
  // The segment goes back into the part's rest space; fractions do not change.
  float inv[16], a[3], b[3];
  if (!matrix_get_inverse(inv, in->part_data[part].pose)) return false;
  _mult_point_matrix_fast(a, from->data(), inv);
  _mult_point_matrix_fast(b, to->data(), inv);
  return segment_hit(in->model->mesh->parts[part], a, b, max_t, first_only, hit_t);
}

}  // namespace

extern "C" void zsm_update_skeleton(c_item_t* inst) {
  if (inst_t* in = inst_of(inst)) update_pose(in);
}

extern "C" void zsm_update_gdata(c_item_t* inst, int part) {
  inst_t* in = inst_of(inst);
  if (in && part >= 0 && part < in->part_count) update_part_geometry(in, part);
}

extern "C" void zsm_update_coll_info(c_item_t* inst) {
  inst_t* in = inst_of(inst);
  if (!in) return;
  for (int p = 0; p < in->part_count; ++p) update_part_geometry(in, p);
}

extern "C" void zsm_bone_set_ext_pos(c_item_t* inst, int bone, const orvex::vec_t* position) {
  zsm_bone_set_ext_skel_pos(inst, 0, bone, position);
}

extern "C" void zsm_bone_set_ext_skel_pos(c_item_t* inst, int skeleton, int bone, const orvex::vec_t* position) {
  set_ext(inst, skeleton, bone, [&](ext_t& e) {
    e.has_pos = position != nullptr;
    if (position) position->store(e.pos);
  });
}

extern "C" void zsm_bone_set_ext_rot(c_item_t* inst, int bone, const orvex::quat_t* rotation) {
  zsm_bone_set_ext_skel_rot(inst, 0, bone, rotation);
}

extern "C" void zsm_bone_set_ext_skel_rot(c_item_t* inst, int skeleton, int bone, const orvex::quat_t* rotation) {
  set_ext(inst, skeleton, bone, [&](ext_t& e) {
    e.has_rot = rotation != nullptr;
    if (rotation) {
      e.rot = *rotation;
      e.rot.normalize();
    }
  });
}

extern "C" void zsm_bone_set_ext_scale(c_item_t* inst, int bone, const orvex::vec_t* scale) {
  zsm_bone_set_ext_skel_scale(inst, 0, bone, scale);
}

extern "C" void zsm_bone_set_ext_skel_scale(c_item_t* inst, int skeleton, int bone, const orvex::vec_t* scale) {
  set_ext(inst, skeleton, bone, [&](ext_t& e) {
    e.has_scale = scale != nullptr;
    if (scale) scale->store(e.scale);
  });
}

extern "C" bool zsm_collide_fast(c_item_t* inst, const orvex::vec_t* from, const orvex::vec_t* to) {
  inst_t* in = inst_of(inst);
  if (!in) return false;
  // Hidden parts are not there to hit.
  for (int p = 0; p < in->part_count; ++p)
    if ((in->part_flags[p] & ZSM_PART_VISIBLE) && part_collide(in, p, from, to, 1.0f, true, nullptr)) return true;
  return false;
}

extern "C" bool zsm_part_collide_fast(c_item_t* inst, int part, const orvex::vec_t* from, const orvex::vec_t* to) {
  return part_collide(inst_of(inst), part, from, to, 1.0f, true, nullptr);
}

extern "C" bool _zsm_part_collide(c_item_t* inst, int part, const orvex::vec_t* from, const orvex::vec_t* to,
                                  float* hit_t) {
  return part_collide(inst_of(inst), part, from, to, 1.0f, false, hit_t);
}

extern "C" bool _zsm_part_collide_max(c_item_t* inst, int part, const orvex::vec_t* from, const orvex::vec_t* to,
                                      float max_t, float* hit_t) {
  return part_collide(inst_of(inst), part, from, to, std::min(max_t, 1.0f), false, hit_t);
}

extern "C" void zsm_get_move_delta(c_item_t* inst, orvex::vec_t* out) {
  inst_t* in = inst_of(inst);
  if (out) *out = in ? in->move_delta : orvex::vec_t();
}

extern "C" void zsm_reset_move_delta(c_item_t* inst) {
  if (inst_t* in = inst_of(inst)) in->move_delta = orvex::vec_t();
}
