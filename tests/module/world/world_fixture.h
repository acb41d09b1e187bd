// The collision tests' fixture: the module bound to the real engine, with the
// engine allocator counted (and failable) and a memory file for byte I/O.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "module/frame/module_fixture.h"
#include "world/aabb_builder.h"
#include "world/cd_geo.h"

// live is blocks handed out minus blocks given back. Both members are static and shared by the
// whole test program, so world_test::SetUp resets them before each test.
struct mem_counter_t {
  static inline int live = 0;
  static inline bool fail_next = false;
  static void* alloc(size_t n) {
    // The flag clears itself, so one call fails and the next one succeeds. The failed call leaves
    // live alone, since the caller gets no block to give back.
    if (fail_next) {
      fail_next = false;
      return nullptr;
    }
    ++live;
    return std::malloc(n);
  }
  static void free(void* p) {
    if (!p) return;
    --live;
    std::free(p);
  }
};

// Bytes written and read through vfs_write / vfs_read; limit cuts reads short.
struct mem_file_t {
  std::vector<uint8_t> bytes;
  size_t pos = 0;
  size_t limit = SIZE_MAX;

  // Passes the object's own address off as an engine file; write and read cast it back, so the
  // handle is good for these two functions while the object lives.
  vfs_file_t* handle() { return reinterpret_cast<vfs_file_t*>(this); }
  static int write(vfs_file_t* f, const void* data, uint32_t size) {
    auto* m = reinterpret_cast<mem_file_t*>(f);
    const auto* p = static_cast<const uint8_t*>(data);
    m->bytes.insert(m->bytes.end(), p, p + size);
    return static_cast<int>(size);
  }
  static int read(vfs_file_t* f, void* buffer, uint32_t size) {
    auto* m = reinterpret_cast<mem_file_t*>(f);
    // The read stops at the nearest of three ends. With 10 bytes, limit 6, pos 4 and size 4, end
    // is min(10, 6, 8) = 6 and n is 2. With pos at or past end, n is 0 instead of an unsigned
    // wrap.
    const size_t end = std::min({m->bytes.size(), m->limit, m->pos + size});
    const size_t n = end > m->pos ? end - m->pos : 0;
    std::memcpy(buffer, m->bytes.data() + m->pos, n);
    m->pos += n;
    return static_cast<int>(n);
  }
};

class world_test : public module_test {
 protected:
  void SetUp() override {
    module_test::SetUp();
    // Saved after the base SetUp, so TearDown puts back the pointers that were in place once the
    // base had run.
    saved_alloc_ = vxapi::mem_sys_alloc;
    saved_free_ = vxapi::mem_sys_free;
    saved_read_ = vxapi::vfs_read;
    saved_write_ = vxapi::vfs_write;
    vxapi::mem_sys_alloc = mem_counter_t::alloc;
    vxapi::mem_sys_free = mem_counter_t::free;
    vxapi::vfs_read = mem_file_t::read;
    vxapi::vfs_write = mem_file_t::write;
    mem_counter_t::live = 0;
    mem_counter_t::fail_next = false;
  }
  void TearDown() override {
    // Runs after the test body, whose local geoms have by then freed their blocks, and before the
    // counting functions are swapped out.
    EXPECT_EQ(mem_counter_t::live, 0) << "engine blocks left allocated";
    vxapi::mem_sys_alloc = saved_alloc_;
    vxapi::mem_sys_free = saved_free_;
    vxapi::vfs_read = saved_read_;
    vxapi::vfs_write = saved_write_;
    module_test::TearDown();
  }

 private:
  decltype(vxapi::mem_sys_alloc) saved_alloc_ = nullptr;
  decltype(vxapi::mem_sys_free) saved_free_ = nullptr;
  decltype(vxapi::vfs_read) saved_read_ = nullptr;
  decltype(vxapi::vfs_write) saved_write_ = nullptr;
};

// A geom of triangles over a tree whose item words index the triangles.
class tri_geo_t : public cd_geo_t {
 public:
  struct tri_t {
    float v[3][3];
    uint32_t surface;
  };

  static inline int destroyed = 0;

  ~tri_geo_t() override {
    // The block goes back through whatever mem_sys_free points to now, so a geom has to die before
    // world_test::TearDown swaps the function, or live stays too high.
    if (block) vxapi::mem_sys_free(block);
    ++destroyed;
  }

  void add(const float (&v)[3][3], uint32_t surface = 0) {
    tri_t t;
    std::memcpy(t.v, v, sizeof t.v);
    t.surface = surface;
    tris.push_back(t);
  }
  // A square of two triangles at height y over x, z in [lo, hi], normal +y.
  void add_floor(float y, float lo, float hi, uint32_t surface = 0) {
    // With lo 0 and hi 2 the edges are (0,0,2) and (2,0,0); their cross product in get_item is
    // (0,4,0), which gives the +y normal.
    add({{lo, y, lo}, {lo, y, hi}, {hi, y, lo}}, surface);
    add({{hi, y, lo}, {lo, y, hi}, {hi, y, hi}}, surface);
  }
  // Builds the tree; extra item words may repeat triangles.
  void build(uint16_t per_leaf = 1, const std::vector<uint32_t>& extra = {}) {
    aabb_builder_t b(16, 16);
    b.set_params(nullptr, 0.0f, per_leaf, nullptr, nullptr, nullptr);
    std::vector<uint32_t> words;
    // Every triangle gets one item first, then the extra words follow: two triangles and extra {1}
    // give items 0, 1, 1. An extra word must be below tris.size(), as it indexes tris directly.
    for (uint32_t i = 0; i < tris.size(); ++i) words.push_back(i);
    words.insert(words.end(), extra.begin(), extra.end());
    for (uint32_t w : words) {
      aabb_build_item_t* it = b.add_item();
      it->item = w;
      const tri_t& t = tris[w];
      for (int a = 0; a < 3; ++a) {
        it->minimum[a] = std::min({t.v[0][a], t.v[1][a], t.v[2][a]});
        it->maximum[a] = std::max({t.v[0][a], t.v[1][a], t.v[2][a]});
        it->centre[a] = (it->minimum[a] + it->maximum[a]) * 0.5f;
      }
    }
    // Frees the tree of an earlier build before block is overwritten, so build can be called again
    // after more triangles are added.
    if (block) vxapi::mem_sys_free(block);
    root = b.build(&size, &block);
  }

  aabb_node_t* get_root(void** handle) override {
    // Counted against releases, so a test can check that requests and releases pair up; the handle
    // is the geom itself, which release_root verifies.
    ++root_requests;
    *handle = this;
    return root;
  }
  void release_root(void* handle) override {
    EXPECT_EQ(handle, this);
    ++releases;
  }
  void get_item(cd_item_rec_t* rec, int) override {
    const tri_t& t = tris[rec->item];
    rec->kind = CD_KIND_TRIANGLE;
    if (rec->requests & CD_REQ_VERTICES) {
      for (int i = 0; i < 3; ++i) rec->vertices[i] = t.v[i];
      rec->vertex_count = 3;
    }
    if (rec->requests & CD_REQ_PLANE) {
      float e1[3], e2[3];
      for (int a = 0; a < 3; ++a) {
        e1[a] = t.v[1][a] - t.v[0][a];
        e2[a] = t.v[2][a] - t.v[0][a];
      }
      // Counter-clockwise seen from the side the normal points to.
      float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
      const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
      for (float& c : n) c /= len;
      std::memcpy(rec->plane, n, sizeof n);
      // Chosen so that n·p + d is 0 on the triangle: a floor at y = 3 has the plane (0, 1, 0, -3).
      rec->plane[3] = -(n[0] * t.v[0][0] + n[1] * t.v[0][1] + n[2] * t.v[0][2]);
    }
    if (rec->requests & CD_REQ_SURFACE) rec->surface_code = t.surface;
    if (rec->requests & CD_REQ_CLEAR_TAG) rec->tag = 0xFFFFFFFFu;
    if (rec->requests & CD_REQ_BOX) {
      bounds5_reset(rec->box);
      for (const auto& p : t.v) bounds5_extend(rec->box, p);
    }
  }
  void set_rotation(const float*) override { log_message("rotation not supported"); }
  bounds5_t get_local_box() override {
    bounds5_t b;
    bounds5_reset(b);
    // When unbounded is set, or there are no triangles, the box stays as bounds5_reset left it.
    if (!unbounded)
      for (const tri_t& t : tris)
        for (const auto& p : t.v) bounds5_extend(b, p);
    return b;
  }
  void get_bounding_sphere(float* s) override {
    const bounds5_t b = get_local_box();
    float r2 = 0.0f;
    for (int a = 0; a < 3; ++a) {
      s[a] = unbounded ? 0.0f : (b.min[a] + b.max[a]) * 0.5f;
      // Half the box size on each axis feeds the radius: a box of 2 x 2 x 2 gives r2 = 3 and a
      // radius of about 1.73. An unbounded box has no usable corners, so zeros stand in for them.
      const float h = unbounded ? 0.0f : (b.max[a] - b.min[a]) * 0.5f;
      r2 += h * h;
    }
    s[3] = sphere_radius >= 0.0f ? sphere_radius : std::sqrt(r2);
  }
  int32_t intersect_segment(const float* start, const float* delta, uint32_t item, float* t, uint32_t flags) override {
    last_flags = flags;
    ++tests;
    // Comes after the flags and the count are recorded, so forced answers are counted too; t is
    // not written on this path.
    if (miss_result) return miss_result;
    const tri_t& tr = tris[item];
    return segment_triangle_test(tr.v[0], tr.v[1], tr.v[2], start, delta, t) ? hit_result : 0;
  }

  std::vector<tri_t> tris;
  aabb_node_t* root = nullptr;
  void* block = nullptr;
  uint32_t size = 0;
  int root_requests = 0;
  int releases = 0;
  bool unbounded = false;
  float sphere_radius = -1.0f;  // below 0: half the box diagonal
  int32_t hit_result = 1;
  int32_t miss_result = 0;  // non-zero: every test answers it
  uint32_t last_flags = 0;
  int tests = 0;
};
