// The geometry the resource server copies out of the engine's models: the
// models of model edges with their collision meshes, the three pieces of a
// railing and the models of building edges.
#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/item_lock.h"
#include "road/engine_services.h"
#include "road/resources/block_carver.h"
#include "road/resources/def_loading.h"
#include "road/resources/model_records.h"
#include "vx/zsm.h"

namespace {

// A model instance with its shared data and its mesh pinned while the
// builder copies from it.
class pinned_mesh_t {
 public:
  // Takes its holds in order: the instance, its shared data, then the geometry item that is the
  // mesh. When a later step yields nothing, mesh_ stays null, so builders test mesh() before they
  // call part().
  explicit pinned_mesh_t(const char* path) : inst_(model_item(path)) {
    info_ = pin_model(inst_);
    if (info_ && info_->geometry) mesh_ = static_cast<zsm_mesh_t*>(citem_acquire(info_->geometry));
  }
  // Releases in reverse order, because info_->geometry is read here and the shared data must still
  // be pinned for that.
  ~pinned_mesh_t() {
    if (mesh_) citem_release(info_->geometry);
    if (info_) unpin_model(inst_);
    free_model(inst_);
  }
  // A copy would release the same holds a second time.
  pinned_mesh_t(const pinned_mesh_t&) = delete;
  pinned_mesh_t& operator=(const pinned_mesh_t&) = delete;

  const zsm_mesh_t* mesh() const { return mesh_; }
  zsm_model_t* info() const { return info_; }
  // Gives 0 without a mesh, so a loop over the parts is then empty; part() has no such check.
  int part_count() const { return mesh_ ? mesh_->part_count : 0; }
  const zsm_mesh_part_t& part(int i) const { return mesh_->parts[i]; }

 private:
  c_item_t* inst_;
  zsm_model_t* info_ = nullptr;
  zsm_mesh_t* mesh_ = nullptr;
};

// Case is ignored, so "COLL" also marks a collision part.
bool is_named(const zsm_mesh_part_t& p, const char* name) { return strcasecmp(p.name, name) == 0; }

int32_t index_count(const zsm_mesh_part_t& p) { return static_cast<int32_t>(p.triangle_count * 3); }

// The z range of the vertices, widened over what it already holds.
void widen_z(int32_t count, const float* positions, float* zmin, float* zmax) {
  for (int32_t v = 0; v < count; ++v) {
    *zmin = std::fmin(*zmin, positions[3 * v + 2]);
    *zmax = std::fmax(*zmax, positions[3 * v + 2]);
  }
}

// Allocates the carved size and carves again into the block; false (and
// nothing held) when the engine allocator has none.
template <class F>
bool allocate_and_carve(void*& block, size_t& size, F walk) {
  // The walk runs twice, first to add up the size and then to hand out addresses. It must take the
  // same arrays in the same order both times, or the second run would not fit the block.
  block_carver_t measure;
  walk(measure);
  size = measure.offset;
  // At least one byte is requested, so a non-null block still means success when there is nothing
  // to carve.
  block = vxapi::mem_sys_alloc(size ? size : 1);
  if (!block) return false;
  // Zeroing gives a defined value to entries that a builder leaves unwritten, such as a missing
  // box corner.
  std::memset(block, 0, size ? size : 1);
  block_carver_t c{static_cast<char*>(block)};
  walk(c);
  return true;
}

void copy_indices(const zsm_mesh_part_t& p, uint16_t* out) {
  std::memcpy(out, p.indices, sizeof(uint16_t) * static_cast<size_t>(index_count(p)));
}

// A visible part's arrays in the order positions, normals, uvs, z parameters
// (with_z), indices.
void carve_part(block_carver_t& c, const zsm_mesh_part_t& p, model_part_t& out, bool with_z) {
  // For 4 vertices and 2 triangles this takes 12 + 12 + 8 floats, 4 more with z parameters, and
  // then 6 indices.
  out.positions = c.take<float>(3 * size_t{p.vertex_count});
  out.normals = c.take<float>(3 * size_t{p.vertex_count});
  out.uvs = c.take<float>(2 * size_t{p.vertex_count});
  // Otherwise the pointer keeps the null it got when the builder emptied the record.
  if (with_z) out.z_params = c.take<float>(p.vertex_count);
  out.indices = c.take<uint16_t>(static_cast<size_t>(index_count(p)));
}

// Counts, positions, normals, uvs and indices of a carved part.
void fill_part(const zsm_mesh_part_t& p, model_part_t& out) {
  out.vertex_count = static_cast<int32_t>(p.vertex_count);
  out.index_count = index_count(p);
  // The z parameters are left out here; a record that keeps them fills them separately.
  copy_part_vertices(p, nullptr, out.positions, out.normals, out.uvs, false);
  copy_indices(p, out.indices);
}

}  // namespace

void compute_z_params(int32_t count, const float* positions, float* out, float zmin, float zmax) {
  const float range = zmax - zmin;
  for (int32_t v = 0; v < count; ++v) {
    // A part flat in z would divide by zero.
    if (!(std::fabs(range) >= 1e-6f)) {
      // The negated comparison also sends a NaN range here.
      out[v] = 0.0f;
      continue;
    }
    // Over a range of 2 to 10, z = 6 gives 0.5, z = 9.995 gives 0.9994 and snaps to 1, and z =
    // 2.004 gives 0.0005 and becomes 0. Values below zmin also end at 0, but those well above zmax
    // stay greater than 1.
    float t = (positions[3 * v + 2] - zmin) / range;
    if (std::fabs(t - 1.0f) < 0.001f) t = 1.0f;
    if (t < 0.001f) t = 0.0f;
    out[v] = t;
  }
}

void widen_xz_rect(int32_t count, const float* positions, float* min_x, float* max_x, float* min_z, float* max_z) {
  // The rectangle is only ever widened, so a caller can run several parts through it; it must
  // start inverted, with minima above maxima.
  for (int32_t v = 0; v < count; ++v) {
    const float x = positions[3 * v], z = positions[3 * v + 2];
    *min_x = std::fmin(*min_x, x);
    *max_x = std::fmax(*max_x, x);
    *min_z = std::fmin(*min_z, z);
    *max_z = std::fmax(*max_z, z);
  }
}

void copy_part_vertices(const zsm_mesh_part_t& part, float* z_params, float* positions, float* normals, float* uvs,
                        bool with_params) {
  const size_t n = part.vertex_count;
  std::memcpy(positions, part.positions, sizeof(float) * 3 * n);
  if (normals) std::memcpy(normals, part.normals, sizeof(float) * 3 * n);
  if (uvs) std::memcpy(uvs, part.uvs, sizeof(float) * 2 * n);
  // Without parameters z_params is not touched and may be null.
  if (!with_params) return;
  // The inverted start lets the first vertex set both ends.
  float zmin = 1e10f, zmax = -1e10f;
  widen_z(static_cast<int32_t>(n), part.positions, &zmin, &zmax);
  compute_z_params(static_cast<int32_t>(n), part.positions, z_params, zmin, zmax);
}

void free_model_geometry(model_def_t& record) {
  if (record.block) vxapi::mem_sys_free(record.block);
  // The path is saved around the reset, which clears the whole record and with it the array
  // pointers into the freed block.
  char path[sizeof record.path];
  std::memcpy(path, record.path, sizeof path);
  record = model_def_t{};
  std::memcpy(record.path, path, sizeof path);
}

void free_model_geometry(railing_model_t& record) {
  if (record.block) vxapi::mem_sys_free(record.block);
  record = railing_model_t{};
}

void free_model_geometry(building_model_t& record) {
  if (record.block) vxapi::mem_sys_free(record.block);
  char path[sizeof record.path];
  std::memcpy(path, record.path, sizeof path);
  // The variant survives as well: build_building_model calls this first and never sets the variant
  // itself.
  const uint8_t variant = record.variant;
  record = building_model_t{};
  std::memcpy(record.path, path, sizeof path);
  record.variant = variant;
}

int32_t load_collision_shapes(model_def_t& record, const char* path) {
  // Frees the old block first, so a record can be loaded again. The path is stored before the
  // model is opened and so remains when that fails.
  free_model_geometry(record);
  copy_text(record.path, path);
  pinned_mesh_t m(path);
  if (!m.mesh()) return 0;

  // -1 marks a mesh the model lacks. If a name occurs twice, the later part wins.
  int mesh_part[2] = {-1, -1};
  int visible[MODEL_PARTS];
  int kept = 0;
  for (int i = 0; i < m.part_count(); ++i) {
    if (is_named(m.part(i), "coll")) {
      mesh_part[COLL_MESH] = i;
    } else if (is_named(m.part(i), "wcoll")) {
      mesh_part[WCOLL_MESH] = i;
    } else if (kept < MODEL_PARTS) {
      // Visible parts past the eighth are neither drawn nor counted.
      visible[kept++] = i;
    }
  }

  // Writes the array pointers straight into the record; only those from the second run point into
  // the block.
  auto walk = [&](block_carver_t& c) {
    for (int k = 0; k < 2; ++k) {
      if (mesh_part[k] < 0) continue;
      const zsm_mesh_part_t& p = m.part(mesh_part[k]);
      record.meshes[k].vertices = c.take<float>(3 * size_t{p.vertex_count});
      record.meshes[k].triangles = c.take<uint32_t>(static_cast<size_t>(index_count(p)));
    }
    for (int k = 0; k < kept; ++k) carve_part(c, m.part(visible[k]), record.parts[k], false);
  };
  size_t size = 0;
  if (!allocate_and_carve(record.block, size, walk)) {
    rs_error(path, "no memory for the model's geometry (%zu bytes)", size);
    // The measuring run has already assigned array pointers, so the record must be emptied
    // although no block is held.
    free_model_geometry(record);
    return 0;
  }
  for (int k = 0; k < 2; ++k) {
    if (mesh_part[k] < 0) continue;
    const zsm_mesh_part_t& p = m.part(mesh_part[k]);
    collision_mesh_t& out = record.meshes[k];
    out.vertex_count = static_cast<int32_t>(p.vertex_count);
    out.index_count = index_count(p);
    std::memcpy(out.vertices, p.positions, sizeof(float) * 3 * p.vertex_count);
    // The part's 16-bit indices are widened one by one to the 32 bits of the collision mesh, in
    // unchanged order.
    for (uint32_t k = 0; k < 3 * p.triangle_count; ++k) out.triangles[k] = p.indices[k];
  }
  // The part count and the totals cover visible parts only; the collision meshes keep their own
  // counts.
  record.part_count = kept;
  for (int k = 0; k < kept; ++k) {
    fill_part(m.part(visible[k]), record.parts[k]);
    record.total_vertices += record.parts[k].vertex_count;
    record.total_indices += record.parts[k].index_count;
  }
  return static_cast<int32_t>(size);
}

int32_t build_railing_model(railing_model_t& record, const char* start, const char* centre, const char* end) {
  free_model_geometry(record);
  const char* const paths[RAILING_PIECES] = {start, centre, end};
  // All three models stay pinned until the function returns, since both the carving and the
  // copying read from them.
  pinned_mesh_t m0(start), m1(centre), m2(end);
  const pinned_mesh_t* meshes[RAILING_PIECES] = {&m0, &m1, &m2};
  int visible[RAILING_PIECES], coll[RAILING_PIECES];
  for (int k = 0; k < RAILING_PIECES; ++k) {
    const pinned_mesh_t& m = *meshes[k];
    // One missing or empty piece refuses the whole railing, before anything is allocated.
    if (!m.mesh() || m.part_count() == 0) return 0;
    if (m.part_count() != 2) {
      road_error("zsm_get_num_parts(mi[kk]->model_info) != 2");
      // With any other part count the piece is still built, and part 0 serves as both the visible
      // and the collision part.
      visible[k] = coll[k] = 0;
      continue;
    }
    coll[k] = is_named(m.part(0), "coll") ? 0 : is_named(m.part(1), "coll") ? 1 : -1;
    if (coll[k] < 0) {
      // Neither part says which one collides: the railing has no defined collision.
      rs_error(paths[k], "a two-part railing piece needs a part named \"coll\"; the railing is not built");
      return 0;
    }
    // The two indices are 0 and 1, so the visible part is the other one: collision in part 1
    // leaves part 0 visible.
    visible[k] = 1 - coll[k];
  }

  auto walk = [&](block_carver_t& c) {
    for (int k = 0; k < RAILING_PIECES; ++k) {
      const zsm_mesh_part_t& v = meshes[k]->part(visible[k]);
      const zsm_mesh_part_t& cp = meshes[k]->part(coll[k]);
      railing_piece_t& out = record.pieces[k];
      carve_part(c, v, out.visible, true);
      out.coll_vertices = c.take<float>(3 * size_t{cp.vertex_count});
      out.coll_z_params = c.take<float>(cp.vertex_count);
      out.coll_indices = c.take<uint32_t>(static_cast<size_t>(index_count(cp)));
    }
  };
  size_t size = 0;
  if (!allocate_and_carve(record.block, size, walk)) {
    rs_error(centre, "no memory for the railing's geometry (%zu bytes)", size);
    free_model_geometry(record);
    return 0;
  }
  for (int k = 0; k < RAILING_PIECES; ++k) {
    const zsm_mesh_part_t& v = meshes[k]->part(visible[k]);
    const zsm_mesh_part_t& cp = meshes[k]->part(coll[k]);
    railing_piece_t& out = record.pieces[k];
    out.visible.vertex_count = static_cast<int32_t>(v.vertex_count);
    out.visible.index_count = index_count(v);
    copy_indices(v, out.visible.indices);
    // The visible part and the collision part each get parameters over their own z range, so both
    // run from 0 to 1 even if their lengths differ.
    copy_part_vertices(v, out.visible.z_params, out.visible.positions, out.visible.normals, out.visible.uvs, true);
    out.coll_vertex_count = static_cast<int32_t>(cp.vertex_count);
    out.coll_index_count = index_count(cp);
    for (int32_t i = 0; i < out.coll_index_count; ++i) out.coll_indices[i] = cp.indices[i];
    copy_part_vertices(cp, out.coll_z_params, out.coll_vertices, nullptr, nullptr, true);
  }
  return static_cast<int32_t>(size);
}

int32_t build_building_model(building_model_t& record, const char* path) {
  free_model_geometry(record);
  copy_text(record.path, path);
  pinned_mesh_t m(path);
  if (!m.mesh()) return 0;

  int coll = -1;
  int visible[MODEL_PARTS];
  int kept = 0;
  for (int i = 0; i < m.part_count(); ++i) {
    if (is_named(m.part(i), "coll"))
      coll = i;
    else if (kept < MODEL_PARTS)
      visible[kept++] = i;
  }
  // Without a collision part, the bone boxes "bmn%d"/"bmx%d" from 0 on.
  int32_t boxes = 0;
  float scratch[3];
  if (coll < 0) {
    char bone[16];
    // Counting stops at the first gap: with "bmn0", "bmn1" and "bmn3" there are two boxes.
    for (;; ++boxes) {
      snprintf(bone, sizeof bone, "bmn%d", boxes);
      if (!bone_origin(m.info(), bone, scratch)) break;
    }
  }
  // Each box gives two vertices, its minimum and its maximum corner, and no indices: 3 boxes make
  // 6 vertices, or 18 floats.
  const int32_t coll_vertices = coll >= 0 ? static_cast<int32_t>(m.part(coll).vertex_count) : 2 * boxes;
  const int32_t coll_indices = coll >= 0 ? index_count(m.part(coll)) : 0;

  auto walk = [&](block_carver_t& c) {
    for (int k = 0; k < kept; ++k) carve_part(c, m.part(visible[k]), record.parts[k], true);
    record.coll_vertices = c.take<float>(3 * static_cast<size_t>(coll_vertices));
    record.coll_z_params = c.take<float>(static_cast<size_t>(coll_vertices));
    record.coll_indices = c.take<uint16_t>(static_cast<size_t>(coll_indices));
  };
  size_t size = 0;
  if (!allocate_and_carve(record.block, size, walk)) {
    rs_error(path, "no memory for the building's geometry (%zu bytes)", size);
    free_model_geometry(record);
    return 0;
  }
  record.coll_vertex_count = coll_vertices;
  record.coll_index_count = coll_indices;
  if (coll >= 0) {
    copy_indices(m.part(coll), record.coll_indices);
    // A collision mesh takes its parameters over its own z range, while box vertices are measured
    // further down over the range of the visible parts.
    copy_part_vertices(m.part(coll), record.coll_z_params, record.coll_vertices, nullptr, nullptr, true);
  } else {
    for (int32_t k = 0; k < boxes; ++k) {
      char bone[16];
      snprintf(bone, sizeof bone, "bmn%d", k);
      // Six floats a box: box 1 has its minimum corner at floats 6 to 8 and its maximum at 9 to
      // 11.
      bone_origin(m.info(), bone, &record.coll_vertices[6 * k]);
      // A box without its maximum bone keeps the origin there.
      snprintf(bone, sizeof bone, "bmx%d", k);
      bone_origin(m.info(), bone, &record.coll_vertices[6 * k + 3]);
    }
  }
  float min_x = 1e10f, max_x = -1e10f, min_z = 1e10f, max_z = -1e10f;
  record.part_count = kept;
  for (int k = 0; k < kept; ++k) {
    model_part_t& out = record.parts[k];
    fill_part(m.part(visible[k]), out);
    // The rectangle gathers all kept parts, and so the z parameters have to wait until this loop
    // has finished.
    widen_xz_rect(out.vertex_count, out.positions, &min_x, &max_x, &min_z, &max_z);
    record.total_vertices += out.vertex_count;
    record.total_indices += out.index_count;
  }
  // One common range keeps the parts aligned along z: with parts spanning 0 to 10 and 5 to 20, a
  // vertex at z = 10 gets 0.5 in either.
  for (int k = 0; k < kept; ++k)
    compute_z_params(record.parts[k].vertex_count, record.parts[k].positions, record.parts[k].z_params, min_z, max_z);
  if (coll < 0) compute_z_params(coll_vertices, record.coll_vertices, record.coll_z_params, min_z, max_z);
  // Without visible parts the rectangle is still inverted, so length and width keep their zeros.
  if (kept > 0) {
    record.length = std::fabs(max_z - min_z);
    record.width = std::fabs(max_x - min_x);
  }
  float d0[3], d1[3];
  // With both bones present, their distance in x replaces the measured width: -4 and 4 give 8,
  // however far the parts reach.
  if (bone_origin(m.info(), "d0", d0) && bone_origin(m.info(), "d1", d1)) record.width = std::fabs(d1[0] - d0[0]);
  return static_cast<int32_t>(size);
}
