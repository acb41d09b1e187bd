/*
 * Gives collision geometries their shared base: allocation from the engine, reference counting,
 * log lines headed by the geometry's name, and a bottom-up recomputation of tree boxes. The tree
 * and its items come from the derived class through get_root and get_item, which
 * update_node_bounds calls. The segment-triangle test stands apart and uses no object state.
 */
#include "world/cd_geo.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>

#include "base/engine_api.h"
#include "vx/text.h"

namespace {

constexpr size_t log_buffer_size = 10240;

inline void sub(float* out, const float* a, const float* b) {
  for (int i = 0; i < 3; ++i) out[i] = a[i] - b[i];
}
inline float dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline void cross(float* out, const float* a, const float* b) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

// The head goes in first and the text gets the room that is left. buf must hold log_buffer_size
// bytes.
void format_line(char* buf, const char* head, const char* fmt, va_list ap) {
  const size_t used = std::min(std::strlen(head), log_buffer_size - 1);
  std::memcpy(buf, head, used);
  buf[used] = '\0';
  // Text that does not fit is cut, never overflowed.
  v_vsnprintf(buf + used, log_buffer_size - used, fmt, ap);
  buf[log_buffer_size - 1] = '\0';
}

}  // namespace

// The count starts at 1, so the creator owns a reference and ends it with release.
cd_geo_t::cd_geo_t() : position{0, 0, 0}, orientation{1, 0, 0, 0}, name{}, refs(1) {
  v_stpncpy(name, "cd_geo_t", sizeof name);
}

cd_geo_t::~cd_geo_t() = default;

// Because this is noexcept, a null result makes the new expression yield null without running the
// constructor.
void* cd_geo_t::operator new(size_t size) noexcept { return vxapi::mem_sys_alloc(size); }
void cd_geo_t::operator delete(void* p) noexcept {
  if (p) vxapi::mem_sys_free(p);
}

aabb_node_t* cd_geo_t::get_root_for_box(void** handle, const float*, const float*) { return get_root(handle); }

int32_t cd_geo_t::reserved_zero() { return 0; }

// The count is unsigned, so a decrement at 0 would wrap. After the last release the object is gone
// and must not be touched.
void cd_geo_t::release() {
  if (refs == 0) {
    log_error("released more often than referenced");
    return;
  }
  if (--refs == 0) delete this;
}

void cd_geo_t::update_node_bounds(aabb_node_t* node) {
  if (!node) {
    void* handle = nullptr;
    aabb_node_t* root = get_root(&handle);
    if (!root) return;
    update_node_bounds(root);
    release_root(handle);
    return;
  }
  // For an external node the target's box is recomputed; the external node's own copy is left as
  // it was.
  node = aabb_resolve(node);
  if (!aabb_is_leaf(node)) {
    aabb_node_t* lo = aabb_lower(node);
    aabb_node_t* up = aabb_upper(node);
    update_node_bounds(lo);
    update_node_bounds(up);
    for (int i = 0; i < 5; ++i) {
      node->box.min[i] = std::min(lo->box.min[i], up->box.min[i]);
      node->box.max[i] = std::max(lo->box.max[i], up->box.max[i]);
    }
    return;
  }
  // The box is rebuilt from nothing so that it can shrink as well as grow; a leaf without items
  // keeps the reset box.
  bounds5_reset(node->box);
  const uint16_t n = aabb_leaf_count(node);
  const uint32_t* words = aabb_leaf_items(node);
  for (uint16_t i = 0; i < n; ++i) {
    cd_item_rec_t rec{};
    rec.item = words[i];
    rec.requests = CD_REQ_BOX;
    get_item(&rec, 1);
    for (int k = 0; k < 5; ++k) {
      node->box.min[k] = std::min(node->box.min[k], rec.box.min[k]);
      node->box.max[k] = std::max(node->box.max[k], rec.box.max[k]);
    }
  }
}

bool cd_geo_t::pri_collide(void*, void*, void*, void*) {
  log_message("pri_collide NOT IMPLEMENTED!");
  return false;
}

void cd_geo_t::log_message(const char* fmt, ...) {
  char head[80];
  v_snprintf0(head, sizeof head, "<%s> ", name);
  char buf[log_buffer_size];
  va_list ap;
  va_start(ap, fmt);
  format_line(buf, head, fmt, ap);
  va_end(ap);
  // The finished line is passed as an argument, so a percent sign in it is not read as a format.
  vxapi::message_proc(nullptr, "%s", buf);
}

void cd_geo_t::log_error(const char* fmt, ...) {
  char head[100];
  // The tag is a backslash and the letter r, not a carriage return.
  v_snprintf0(head, sizeof head, "<%s> %s ", name, "\\r*** ERROR *** ");
  char buf[log_buffer_size];
  va_list ap;
  va_start(ap, fmt);
  format_line(buf, head, fmt, ap);
  va_end(ap);
  vxapi::error_proc(nullptr, "%s", buf);
}

bool segment_triangle_test(const float* a, const float* b, const float* c, const float* origin, const float* delta,
                           float* t) {
  float e1[3], e2[3], p[3], s[3], q[3];
  sub(e1, b, a);
  sub(e2, c, a);
  cross(p, delta, e2);
  const float det = dot(p, e1);
  // The determinant scales with the edges and delta, so this also rejects tiny triangles: two
  // perpendicular edges of 0.0005 hit squarely by a delta of length 1 give 2.5e-7.
  if (det >= -1e-6f && det <= 1e-6f) return false;
  sub(s, origin, a);
  const float u = dot(s, p);
  cross(q, s, e1);
  const float v = dot(delta, q);
  // u and v are still scaled by det, which saves a division but flips the comparisons when det is
  // negative. For a (0,0,0), b (1,0,0), c (0,1,0), origin (0.25,0.25,1) and delta (0,0,-2), det is
  // 2, u and v are 0.5, and t becomes 0.5.
  if (det > 0.0f) {
    if (u < 0.0f || u > det || v < 0.0f || u + v > det) return false;
  } else {
    if (u > 0.0f || u < det || v > 0.0f || u + v < det) return false;
  }
  *t = dot(e2, q) * (1.0f / det);
  // t has been written even if it fails this range check, while the earlier returns leave it
  // untouched.
  return *t >= 0.0f && *t <= 1.0f;
}
