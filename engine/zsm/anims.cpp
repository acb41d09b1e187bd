// Animation files added to a model: read once per path, bound to its bones.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "vx/api.h"
#include "zsm/zsm_lib.h"

namespace zsm {

// Blends the two keys around a time, which is held within the animation. A key is 7 floats,
// position then rotation. With 5 frames over 2 seconds, 0.75 falls at 0.375 * 4 = 1.5, halfway
// between keys 1 and 2. The track must not be -1.
void sample_track(const anim_rec_t& a, int track, double time, float pos[3], orvex::quat_t* rot) {
  const std::vector<float>& k = a.tracks[static_cast<size_t>(track)];
  double f = 0.0;
  if (a.frames > 1) f = std::clamp(time / a.length, 0.0, 1.0) * (a.frames - 1);
  size_t i0 = static_cast<size_t>(f);
  // On the last frame there is no next key, so the last is blended with itself.
  size_t i1 = std::min<size_t>(i0 + 1, a.frames - 1);
  float t = static_cast<float>(f - static_cast<double>(i0));
  const float* k0 = &k[i0 * 7];
  const float* k1 = &k[i1 * 7];
  for (int c = 0; c < 3; ++c) pos[c] = k0[c] + (k1[c] - k0[c]) * t;
  *rot = orvex::quat_t::slerp(orvex::quat_t(k0[3], k0[4], k0[5], k0[6]), orvex::quat_t(k1[3], k1[4], k1[5], k1[6]), t);
}

}  // namespace zsm

using namespace zsm;

namespace {

// Null for a model that is not live or an index out of range. The pointer lasts until the next
// animation is added.
const anim_rec_t* anim_at(zsm_model_t* model, int anim) {
  model_t* m = model_of(model);
  if (!m || anim < 0 || static_cast<size_t>(anim) >= m->anims.size()) return nullptr;
  return &m->anims[static_cast<size_t>(anim)];
}

}  // namespace

// An animation already added under the same path keeps its index.
extern "C" int _zsm_anim_add_file(zsm_model_t* model, const char* path) {
  model_t* m = model_of(model);
  std::string key;
  // The canonical path is the key, so two spellings it reduces to one share one animation.
  if (!m || !canonical(path, &key)) return -1;
  for (size_t i = 0; i < m->anims.size(); ++i)
    if (m->anims[i].path == key) return static_cast<int>(i);
  std::vector<uint8_t> bytes;
  zsmf::anim_t file;
  // All failures return before the record is appended, so they leave the model's animations as
  // they were.
  if (!read_file(key.c_str(), &bytes) || !zsmf::read_anim(bytes.data(), bytes.size(), key.c_str(), &file)) return -1;
  anim_rec_t a;
  a.path = key;
  a.name = file.name;
  a.frames = file.frames;
  a.length = file.length;
  // One entry per bone of the model; -1 marks a bone this animation does not move.
  a.bone_track.assign(static_cast<size_t>(m->bone_count), -1);
  for (zsmf::track_t& t : file.tracks) {
    int bone = zsm_bone_find_global(m, t.bone.c_str());
    if (bone < 0) {
      ::verbose("[zsm] '%s': the model '%s' has no bone '%s'", key.c_str(), m->path, t.bone.c_str());
      continue;
    }
    if (a.bone_track[static_cast<size_t>(bone)] >= 0) continue;  // the first track of a bone wins
    for (size_t f = 0; f < file.frames; ++f) {
      // The rotation follows the 3 position floats. It is brought to length 1 here, once, because
      // slerp expects unit quaternions: (0, 0, 0, 2) becomes (0, 0, 0, 1).
      float* q = &t.keys[f * 7 + 3];
      float n = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
      for (int c = 0; c < 4; ++c) q[c] /= n;
    }
    // The index is taken before the push, when the size is still the new track's position.
    a.bone_track[static_cast<size_t>(bone)] = static_cast<int>(a.tracks.size());
    a.tracks.push_back(std::move(t.keys));
  }
  m->anims.push_back(std::move(a));
  return static_cast<int>(m->anims.size() - 1);
}

extern "C" int zsm_get_num_anims(zsm_model_t* model) {
  model_t* m = model_of(model);
  return m ? static_cast<int>(m->anims.size()) : 0;
}

// By the name the file gives or by its path.
extern "C" int zsm_anim_find(zsm_model_t* model, const char* name) {
  // The first animation that matches either way wins. Paths are compared in the canonical form
  // they were stored in.
  model_t* m = model_of(model);
  if (!m || !name) return -1;
  for (size_t i = 0; i < m->anims.size(); ++i)
    if (m->anims[i].name == name || m->anims[i].path == name) return static_cast<int>(i);
  return -1;
}

extern "C" int zsm_anim_get_frames(zsm_model_t* model, int anim) {
  const anim_rec_t* a = anim_at(model, anim);
  return a ? static_cast<int>(a->frames) : 0;
}

extern "C" float zsm_anim_get_length(zsm_model_t* model, int anim) {
  const anim_rec_t* a = anim_at(model, anim);
  return a ? a->length : 0.0f;
}

// Descriptors copy the priority when they are created, so a change here reaches those made later,
// not those already playing.
extern "C" void zsm_anim_set_priority(zsm_model_t* model, int anim, int priority) {
  if (auto* a = const_cast<anim_rec_t*>(anim_at(model, anim))) a->priority = priority;
}

extern "C" int zsm_anim_get_priority(zsm_model_t* model, int anim) {
  const anim_rec_t* a = anim_at(model, anim);
  return a ? a->priority : 0;
}

extern "C" bool zsm_anim_is_valid(zsm_model_t* model, int anim) { return anim_at(model, anim) != nullptr; }
