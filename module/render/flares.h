// Flares: camera-facing quads of a texture, queued during a frame's draws in
// at most sixteen batches (one per material) and turned into one proto per
// batch before rendering. Positions are taken to eye space when queued.
// The game bridge holds one flare_set_t.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vx/containers.h"

struct c_item_t;
struct r_packet_t;
struct r_proto_t;
struct queue_table_t;

enum : int { FLARE_BATCHES = 16, FLARE_NODE_SIZE = 32 };

// One queued flare.
struct flare_t {
  float position[3];  // eye space
  float size[2];      // half-width, half-height
  uint32_t colour;
};

struct flare_batch {
  vdatalist_t<flare_t> flares;
  r_proto_t* proto = nullptr;
  c_item_t* material = nullptr;  // null: the batch is free
  float* positions = nullptr;    // 3 floats per vertex, this frame
  float* texcoords = nullptr;    // 2 floats per vertex
  uint32_t* colours = nullptr;   // one word per vertex
  uint32_t vertex_count = 0;
};

class flare_set_t {
 public:
  // Where the set's frame arrays come from and where its protos go when
  // flush has no table of its own: the owner's frame cache and queue_insert.
  using alloc_fn = void* (*)(void* owner, size_t bytes);
  using insert_fn = void (*)(void* owner, r_proto_t* proto);

  flare_set_t(void* owner, alloc_fn alloc, insert_fn insert);
  // Over a world's process: arrays from its frame_cache, protos to its queue_insert.
  template <class B>
  explicit flare_set_t(B* bridge)
      : flare_set_t(
            bridge, [](void* b, size_t n) { return static_cast<B*>(b)->frame_cache.alloc(n); },
            [](void* b, r_proto_t* p) { static_cast<B*>(b)->queue_insert(p); }) {}
  ~flare_set_t();
  flare_set_t(const flare_set_t&) = delete;
  flare_set_t& operator=(const flare_set_t&) = delete;

  // Queues a flare at the model-space point; size is half-width, half-height.
  void add_flare(c_item_t* material, const float* model, const float* point, uint32_t unused, const float* size,
                 uint32_t colour);
  // Queues a light whose brightness fades from 15000 to 25000 units and, with
  // a direction, with the angle to the eye; unit_colour is one brightness step.
  void add_faded_flare(c_item_t* material, const float* model, const float* point, const float* eye, const float* size,
                       uint32_t unit_colour, const float* direction);
  // Builds every batch's vertices and queues its proto: into table's queue
  // for it when table is given, else through the owner's insert.
  void flush_flares(queue_table_t* table);

  uint32_t flare_count() const { return flare_count_; }
  const flare_batch& batch(int i) const { return batches_[i]; }

 private:
  flare_t* queue(c_item_t* material);

  flare_batch batches_[FLARE_BATCHES];
  uint32_t flare_count_ = 0;
  void* owner_;
  alloc_fn alloc_;
  insert_fn insert_;
};
