// Static collision geometry ("geoms"): the reference-counted base that the
// collision query process and the geometry query iterator talk to.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/bounds5.h"
#include "world/aabb_builder.h"

// Request bits of an item record.
enum : uint32_t {
  CD_REQ_VERTICES = 1,
  CD_REQ_PLANE = 2,
  CD_REQ_SURFACE = 4,
  CD_REQ_CLEAR_TAG = 8,
  CD_REQ_BOX = 16,
};

inline constexpr uint16_t CD_KIND_TRIANGLE = 2;

// Results of cd_geo_t::intersect_segment beyond plain hit (> 0) and miss (0).
inline constexpr int32_t CD_HIT_STOP = 0x7FFFFFFF;    // a hit, and the iteration stops after it
inline constexpr int32_t CD_MISS_STOP = -0x7FFFFFFF;  // no hit, and the iteration stops now

// One item of a geom, described on request. The caller sets item and
// requests and reads only what it requested.
struct cd_item_rec_t {
  uint32_t item;
  uint32_t requests;
  uint16_t kind;
  const float* vertices[3];  // local corner points (CD_REQ_VERTICES)
  uint16_t vertex_count;
  float plane[4];         // normal and plane constant (CD_REQ_PLANE)
  uint32_t surface_code;  // CD_REQ_SURFACE
  uint32_t tag;           // all ones on CD_REQ_CLEAR_TAG
  bounds5_t box;          // local box (CD_REQ_BOX)
};

class cd_geo_t {
 public:
  cd_geo_t();
  virtual ~cd_geo_t();
  cd_geo_t(const cd_geo_t&) = delete;
  cd_geo_t& operator=(const cd_geo_t&) = delete;

  // Geoms live in the engine's allocator; null when it has no memory.
  static void* operator new(size_t size) noexcept;
  static void operator delete(void* p) noexcept;

  // The root of the tree part that covers the local box lo..hi; handle gets
  // what release_root needs. The base ignores the box.
  virtual aabb_node_t* get_root_for_box(void** handle, const float* lo, const float* hi);
  // The root of the whole tree, or null.
  virtual aabb_node_t* get_root(void** handle) = 0;
  // Ends the use that get_root or get_root_for_box began.
  virtual void release_root(void* handle) = 0;
  virtual int32_t reserved_zero();
  // Fills the record as its request bits ask.
  virtual void get_item(cd_item_rec_t* rec, int one) = 0;
  // A geometry that cannot rotate logs a warning and keeps its data.
  virtual void set_rotation(const float* orientation) = 0;
  // Recomputes the boxes of a subtree (the whole tree for null) bottom-up
  // from the boxes of its items.
  virtual void update_node_bounds(aabb_node_t* node);
  // The box of the whole geometry in local coordinates.
  virtual bounds5_t get_local_box() = 0;
  // Centre relative to the position, then the radius.
  virtual void get_bounding_sphere(float* sphere) = 0;
  // Tests the local segment start + t * delta, 0 <= t <= 1, against one
  // item: > 0 hit (t written), CD_HIT_STOP, 0 miss, CD_MISS_STOP.
  virtual int32_t intersect_segment(const float* start, const float* delta, uint32_t item, float* t,
                                    uint32_t flags) = 0;
  virtual bool pri_collide(void* a, void* b, void* c, void* d);

  void add_ref() { ++refs; }
  // Drops one reference; the last one destroys the geom.
  void release();

  // A line "<name> text" through the engine's message channel.
  void log_message(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  // A line "<name> \r*** ERROR *** text" through the engine's error channel.
  void log_error(const char* fmt, ...) __attribute__((format(printf, 2, 3)));

  float position[3];     // world = local + position
  float orientation[4];  // w, x, y, z; identity at construction, unread by the base
  char name[64];
  uint32_t refs;
};

// Two-sided segment-triangle test of origin + t * delta, 0 <= t <= 1,
// against the triangle a, b, c; t is written whenever the segment is not
// parallel to the plane, and edges and both ends count as hits.
bool segment_triangle_test(const float* a, const float* b, const float* c, const float* origin, const float* delta,
                           float* t);
