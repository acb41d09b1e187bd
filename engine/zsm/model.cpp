// Models: read once per path and shared; their geometry item, bones and parts.
#include <cmath>
#include <cstring>

#include "vx/api.h"
#include "vx/log.h"
#include "vx/vfs.h"
#include "zsm/zsm_lib.h"

namespace zsm {

namespace {

// The geometry is made in memory: nothing reloads it, no sweep frees it.
void* geometry_load(c_item_t*) { return nullptr; }
// The one place a mesh is deleted. It can run well after the model is gone, when something else
// still held the geometry.
void geometry_free(c_item_t* item) {
  delete static_cast<mesh_store_t*>(item->data);
  item->data = nullptr;
  item->flags &= ~(CI_F_RESIDENT | CI_F_LOADED);
}
c_item_ops geometry_ops = {geometry_load, nullptr,      geometry_free, nullptr, nullptr, nullptr,
                           nullptr,       CI_NO_HWTYPE, CI_NO_TYPE_ID, 0,       false};

constexpr uint32_t made_in_memory = CI_F_RESIDENT | CI_F_LOADED | CI_F_NO_FILE | CI_F_NO_MLRU;

// Row by row, with the translation at the end of the first three rows: elements 3, 7 and 11.
void local_matrix(float out[16], const float pos[3], const float rot[4]) {
  matrix_set_quat(out, orvex::quat_t(rot[0], rot[1], rot[2], rot[3]));
  out[3] = pos[0], out[7] = pos[1], out[11] = pos[2];
}

// Takes the part arrays out of the file record instead of copying them, so file.parts must not be
// used afterwards. The caller owns the result.
mesh_store_t* build_mesh(zsmf::model_t& file) {
  auto* mesh = new mesh_store_t();
  mesh->arrays = std::move(file.parts);
  mesh->part_store.resize(mesh->arrays.size());
  for (size_t i = 0; i < mesh->arrays.size(); ++i) {
    const zsmf::part_t& a = mesh->arrays[i];
    zsm_mesh_part_t& p = mesh->part_store[i];
    // Zeroed first: the copy below stops one byte short of the field, which leaves the terminator
    // in place for a name that fills it.
    p = {};
    std::strncpy(p.name, a.name.c_str(), sizeof p.name - 1);
    p.bone = a.bone;
    p.material = a.material;
    p.flags = a.flags;
    p.vertex_count = static_cast<uint32_t>(a.positions.size() / 3);
    p.index_count = static_cast<uint32_t>(a.indices.size());
    p.triangle_count = p.index_count / 3;
    // Borrowed from the arrays kept in the same store. They live and die together, and the arrays
    // must not grow or shrink after this.
    p.positions = a.positions.data();
    p.normals = a.normals.data();
    p.uvs = a.uvs.data();
    p.indices = a.indices.data();
    float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    for (uint32_t v = 0; v < p.vertex_count; ++v)
      for (int k = 0; k < 3; ++k) {
        float c = a.positions[v * 3 + k];
        // The first vertex starts the box. Starting from zero would stretch a part that spans 5 to
        // 7 on an axis down to 0. A part without vertices keeps the zeros and gets a sphere of
        // radius 0.
        lo[k] = v ? std::fmin(lo[k], c) : c;
        hi[k] = v ? std::fmax(hi[k], c) : c;
      }
    float r2 = 0;
    for (int k = 0; k < 3; ++k) p.bs_centre[k] = (lo[k] + hi[k]) * 0.5f;
    // The sphere sits at the middle of the box and reaches to the farthest vertex. Two vertices at
    // x 5 and x 7 give centre 6 and radius 1. Squares are compared, so one root at the end is
    // enough.
    for (uint32_t v = 0; v < p.vertex_count; ++v) {
      float d2 = 0;
      for (int k = 0; k < 3; ++k)
        d2 += (a.positions[v * 3 + k] - p.bs_centre[k]) * (a.positions[v * 3 + k] - p.bs_centre[k]);
      r2 = std::fmax(r2, d2);
    }
    p.bs_radius = std::sqrt(r2);
  }
  mesh->part_count = static_cast<int>(mesh->part_store.size());
  mesh->parts = mesh->part_store.data();
  return mesh;
}

// Reads and checks the whole file before it makes anything, so a bad file leaves nothing behind.
// The result is not in the tables yet: acquire_model puts it there and counts the first reference.
model_t* load_model(const std::string& key) {
  std::vector<uint8_t> bytes;
  if (!read_file(key.c_str(), &bytes)) return nullptr;
  zsmf::model_t file;
  if (!zsmf::read_model(bytes.data(), bytes.size(), key.c_str(), &file)) return nullptr;

  c_item_t* geometry = mm_sys_get_new_anitem(&geometry_ops);
  if (!geometry) return nullptr;
  auto* m = new model_t();
  m->key = key;
  std::strncpy(m->path, key.c_str(), sizeof m->path - 1);
  m->bone_store.resize(file.bones.size());
  for (size_t i = 0; i < file.bones.size(); ++i) {
    const zsmf::bone_t& fb = file.bones[i];
    zsm_bone_t& b = m->bone_store[i];
    b = {};
    std::strncpy(b.name, fb.name.c_str(), sizeof b.name - 1);
    b.parent = fb.parent;
    std::memcpy(b.local_pos, fb.pos, sizeof b.local_pos);
    std::memcpy(b.local_rot, fb.rot, sizeof b.local_rot);
    float local[16];
    local_matrix(local, b.local_pos, b.local_rot);
    // Parents come first, so their rest pose is ready.
    if (b.parent < 0)
      matrix_copy(b.rest, local);
    else
      mult_matrix_matrix(b.rest, local, m->bone_store[static_cast<size_t>(b.parent)].rest);
    // Kept from load on, so zsm_bone_comp_inv_matrix only has to copy it. The rest matrix is in
    // model space: an unturned child at x 3 under a parent at x 2 rests at x 5.
    matrix_get_inverse(b.rest_inverse, b.rest);
  }
  m->bones = m->bone_store.data();
  m->bone_count = static_cast<int>(m->bone_store.size());
  // An empty path still takes up a slot, as null, because the parts name their materials by index.
  for (const std::string& path : file.materials)
    m->material_store.push_back(path.empty() ? nullptr : mm_precache(path.c_str()));
  m->materials = m->material_store.data();
  m->material_count = static_cast<int>(m->material_store.size());

  // Empties file.parts, so whatever needs them from the file has to come before.
  m->mesh = build_mesh(file);
  make_mesh_packets(m->mesh);
  // From here the geometry item owns the mesh, and the model's pointer only borrows it.
  geometry->data = m->mesh;
  geometry->flags |= made_in_memory;
  ci_set_name(geometry, key.c_str());
  m->geometry = geometry;
  return m;
}

}  // namespace

// Built on the first call, so it is ready however early that call comes.
lib_state_t& lib() {
  static lib_state_t s;
  return s;
}

// Models are keyed by the name this gives, so spellings that normalise alike share one model. On
// failure the output is left alone.
bool canonical(const char* path, std::string* out) {
  char buf[1024];
  if (!path || !*path || !vx_vfs_normalize(path, buf, sizeof buf)) {
    ::warning("[zsm] '%s' is not a file name of the data", path ? path : "");
    return false;
  }
  *out = buf;
  return true;
}

// True only with every byte read. After a short read the buffer has its full size with zeros at
// the end, and must not be used.
bool read_file(const char* path, std::vector<uint8_t>* out, size_t max) {
  vfs_file_t* f = _vfs_open(path, VFS_O_READ, 0);
  if (!f) {
    ::warning("[zsm] Cannot open '%s'", path);
    return false;
  }
  vfs_stat_t st{};
  bool ok = vfs_fstat(f, &st) && (st.mode & VFS_S_IFMT) == VFS_S_IFREG;
  // Tested before the buffer is made, so an oversized file costs no memory.
  if (!ok || st.size > max) {
    ::warning("[zsm] '%s': %s", path, ok ? "the file is too large" : "not a file");
    vfs_close(f);
    return false;
  }
  out->assign(static_cast<size_t>(st.size), 0);
  size_t got = 0;
  // One read may give less than was asked: 10 bytes can come as 6 and then 4. Zero or an error
  // ends the loop, and the count below tells whether that was too early.
  while (got < out->size()) {
    int n = vfs_read(f, out->data() + got, static_cast<uint32_t>(out->size() - got));
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  vfs_close(f);
  if (got != out->size()) {
    ::warning("[zsm] '%s': short read (%zu of %zu bytes)", path, got, out->size());
    return false;
  }
  return true;
}

model_t* model_of(zsm_model_t* m) {
  if (!m) return nullptr;
  // Looks up the pointer's value without following it, so a handle to a freed model is turned away
  // before its memory is read.
  if (!lib().live_models.count(m)) {
    vx_log(VX_LOG_ERROR, "[zsm] a model handle that is not a live model");
    return nullptr;
  }
  return static_cast<model_t*>(m);
}

// Each call that succeeds adds a reference the caller has to release. A failed load is not
// remembered, so the next call tries the file again.
model_t* acquire_model(const char* path) {
  std::string key;
  if (!canonical(path, &key)) return nullptr;
  lib_state_t& s = lib();
  auto it = s.models.find(key);
  model_t* m = it != s.models.end() ? it->second : load_model(key);
  if (!m) return nullptr;
  // The iterator still tells a new model from a shared one; only the new one is entered, in both
  // tables.
  if (it == s.models.end()) {
    s.models[key] = m;
    s.live_models.insert(m);
  }
  ++m->refs;
  return m;
}

void release_model(model_t* m) {
  // All but the last release stop here.
  if (!m || --m->refs > 0) return;
  lib_state_t& s = lib();
  // Out of both tables first, while the key can still be read, so that no lookup finds a model
  // half taken down.
  s.models.erase(m->key);
  s.live_models.erase(m);
  for (c_item_t* mat : m->material_store) ci_dec_refs(mat);
  // Protos still holding a packet keep it; the packets read only the geometry.
  free_mesh_packets(m->mesh);
  // Whoever still pins the geometry keeps it until the last unpin.
  ci_dec_refs(m->geometry);
  // The mesh is not deleted with it; that is left to geometry_free.
  delete m;
}

}  // namespace zsm

using namespace zsm;

namespace {

int check_bone(const zsm_model_t* m, int bone) { return bone >= 0 && bone < m->bone_count ? bone : -1; }

// What a missing bone's matrix reads as: callers that skip the lookup's -1
// get the model's origin instead of a crash.
const orvex::mat_sq_t identity;

}  // namespace

extern "C" zsm_model_t* zsm_alloc_info(const char* path) { return acquire_model(path); }

// A handle that is no longer live is logged and ignored, so it does not lower a count twice.
extern "C" void zsm_info_release(zsm_model_t* model) { release_model(model_of(model)); }

extern "C" void zsm_info_inc_refs(zsm_model_t* model) {
  if (model_t* m = model_of(model)) ++m->refs;
}

extern "C" int zsm_get_num_parts(zsm_model_t* model) {
  model_t* m = model_of(model);
  return m ? m->mesh->part_count : 0;
}

// Names need not be unique: the first match wins. The search is case-sensitive.
extern "C" int zsm_part_find(zsm_model_t* model, const char* name) {
  model_t* m = model_of(model);
  if (!m || !name) return -1;
  for (int i = 0; i < m->mesh->part_count; ++i)
    if (std::strcmp(m->mesh->parts[i].name, name) == 0) return i;
  return -1;
}

// One skeleton a model: 0, or -1 for a part of a model without bones.
extern "C" int zsm_part_get_skeleton(zsm_model_t* model, int part) {
  model_t* m = model_of(model);
  if (!m || part < 0 || part >= m->mesh->part_count || m->bone_count == 0) return -1;
  return 0;
}

extern "C" int zsm_bone_find_global(zsm_model_t* model, const char* name) {
  model_t* m = model_of(model);
  if (!m || !name) return -1;
  for (int i = 0; i < m->bone_count; ++i)
    if (std::strcmp(m->bones[i].name, name) == 0) return i;
  return -1;
}

// Any skeleton but 0 finds nothing.
extern "C" int zsm_bone_find(zsm_model_t* model, int skeleton, const char* name) {
  return skeleton == 0 ? zsm_bone_find_global(model, name) : -1;
}

// Never null. The matrix belongs to the model and must not be used after its release.
extern "C" const float* zsm_bone_get_matrix(zsm_model_t* model, int bone) {
  model_t* m = model_of(model);
  if (!m || check_bone(m, bone) < 0) return identity.m;
  return m->bones[bone].rest;
}

extern "C" const float* zsm_bone_get_skel_matrix(zsm_model_t* model, int skeleton, int bone) {
  // Another skeleton turns into bone -1, which reads as the identity.
  return zsm_bone_get_matrix(model, skeleton == 0 ? bone : -1);
}

extern "C" void zsm_bone_comp_inv_matrix(zsm_model_t* model, int bone, float* out) {
  if (!out) return;
  model_t* m = model_of(model);
  if (!m || check_bone(m, bone) < 0) {
    // A bad model or bone still fills the output, so the caller has no stale numbers to trip on.
    matrix_set_identity(out);
    return;
  }
  matrix_copy(out, m->bones[bone].rest_inverse);
}
