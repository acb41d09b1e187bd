// The module's render-queue table "default", its twenty queues, and the
// shader instances that send each material class to a record and a queue.
#pragma once

#include <cstdint>

#include "vx/render.h"

// Positions of render_queues.
enum render_queue_index_t : int {
  RQ_SOLID_NTL,
  RQ_SOLID_NSL,
  RQ_SOLID_SUN_50,
  RQ_SOLID_SUN_150,
  RQ_SOLID,
  RQ_SOLID_WATER,
  RQ_DECAL,
  RQ_VEGETATION,
  RQ_TRANSPARENT,
  RQ_ROAD_LINE,
  RQ_TRANSLUCENT,
  RQ_SKYBOX,
  RQ_SKYBOX_FOG,
  RQ_SKYBOX_FLARE,
  RQ_FLARE,
  RQ_JOB_INFO,
  RQ_INTERIOR,
  RQ_INTERIOR_NO_LIGHT,
  RQ_INTERIOR_TRANS,
  RQ_PRE_UI,
  RQ_COUNT,
};

extern queue_table_t* render_queue_table;
extern r_queue_t* render_queues[RQ_COUNT];

// Makes the table and its queues (class registration, before the guard process starts).
void register_render_queues();
// Unregisters and frees the queues, then the table (module stop, after the records are unregistered).
void free_render_queues();
// Registers the 44 shader instances (after the records they name); never unregistered.
void register_shader_instances();

// One shader instance as the module registers it.
struct shader_instance_row_t {
  const char* name;
  const char* shader;
  const char* queue;
  const char* const* options;   // null-ended, or null
  const char* callback_name;    // null: the record's own render draws
  shader_render_cb_t callback;  // null while the named callback is not built
};
const shader_instance_row_t* shader_instance_table(int* count);
