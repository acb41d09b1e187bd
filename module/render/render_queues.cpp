/*
 * Builds the render queues and registers the shader instances, both driven by constant tables.
 * register_render_queues allocates the table first, then fills render_queues by enum position
 * while registering the queues by name in the order of queue_rows. free_render_queues undoes this
 * in an order of its own and leaves the globals null. The shader instances refer to queues by
 * name, not by pointer, so a name in instance_rows has to match the registered spelling.
 */
#include "render/render_queues.h"

#include <cstring>

#include "render/inst_callbacks.h"

// Null until register_render_queues runs and again after free_render_queues.
queue_table_t* render_queue_table = nullptr;
// Indexed by render_queue_index_t, not by registration order. A slot is null before registration,
// after release, or where the allocation gave nothing.
r_queue_t* render_queues[RQ_COUNT] = {};

namespace {

struct queue_row_t {
  const char* name;
  // Slot in render_queues, which can differ from the row's own position: "road_line" is row 7
  // counted from 0, but RQ_ROAD_LINE is slot 9.
  render_queue_index_t index;
};

// Registration order. The table's order is the registration order; the
// array keeps vegetation and transparent before road_line.
const queue_row_t queue_rows[RQ_COUNT] = {
    {"solid_ntl", RQ_SOLID_NTL},
    {"solid_nsl", RQ_SOLID_NSL},
    {"solid_sun_50", RQ_SOLID_SUN_50},
    {"solid_sun_150", RQ_SOLID_SUN_150},
    {"solid", RQ_SOLID},
    {"solid_water", RQ_SOLID_WATER},
    {"decal", RQ_DECAL},
    {"road_line", RQ_ROAD_LINE},
    {"vegetation", RQ_VEGETATION},
    {"transparent", RQ_TRANSPARENT},
    {"translucent", RQ_TRANSLUCENT},
    {"skybox", RQ_SKYBOX},
    {"skybox_fog", RQ_SKYBOX_FOG},
    {"skybox_flare", RQ_SKYBOX_FLARE},
    {"flare", RQ_FLARE},
    {"job_info", RQ_JOB_INFO},
    {"interior", RQ_INTERIOR},
    {"interior_no_light", RQ_INTERIOR_NO_LIGHT},
    {"interior_trans", RQ_INTERIOR_TRANS},
    {"pre_ui", RQ_PRE_UI},
};

// Array order, but road_line before transparent.
const render_queue_index_t free_order[RQ_COUNT] = {
    RQ_SOLID_NTL,   RQ_SOLID_NSL, RQ_SOLID_SUN_50,      RQ_SOLID_SUN_150,  RQ_SOLID,
    RQ_SOLID_WATER, RQ_DECAL,     RQ_VEGETATION,        RQ_ROAD_LINE,      RQ_TRANSPARENT,
    RQ_TRANSLUCENT, RQ_SKYBOX,    RQ_SKYBOX_FOG,        RQ_SKYBOX_FLARE,   RQ_FLARE,
    RQ_JOB_INFO,    RQ_INTERIOR,  RQ_INTERIOR_NO_LIGHT, RQ_INTERIOR_TRANS, RQ_PRE_UI,
};

// Passed by the "decal" row alone; "model.decal" goes to the same queue with no options. The
// closing null is what ends each of these lists, since no length is passed with them.
const char* const decal_options[] = {"depth_false", "depth_offset", nullptr};
// Shared by "flare", "skybox.flare" and "flare.interior", so a change here reaches three queues.
const char* const flare_options[] = {"blend_oneone", "two_sided", nullptr};
// Differs from decal_options in its second word, depth_offset_max in place of depth_offset.
const char* const line_options[] = {"depth_false", "depth_offset_max", nullptr};
// "particle" and "flare" use the same record and queue; leaving out blend_oneone here is all that
// sets them apart.
const char* const particle_options[] = {"two_sided", nullptr};
// The one difference between "skybox.zalways" and "skybox", which share record, queue and
// callback.
const char* const zalways_options[] = {"zalways", nullptr};
const char* const texgen1_options[] = {"texgen1", nullptr};
const char* const transparent_options[] = {"alpha_test", "two_sided", nullptr};
// "terrain" and "road" both draw with "lit" in "solid_ntl"; this option is what tells them apart.
const char* const texgen0_options[] = {"texgen0", nullptr};
const char* const vegetation_options[] = {"two_sided", "alpha_test", nullptr};

// The ocean's callback is not built yet: its instance draws with the
// record's own render, or not at all while the record has none.
const shader_instance_row_t instance_rows[] = {
    {"ui", "ui", "ui", nullptr, "inst_render_ui", inst_render_ui},
    {"ui.blinker", "ui", "ui", nullptr, "inst_render_ui_blinker", inst_render_ui_blinker},
    {"ui.marker", "ui", "ui", nullptr, "inst_render_ui_marker", inst_render_ui_marker},
    {"ui.masked", "ui_masked", "ui", nullptr, nullptr, nullptr},
    {"plain", "unlit", "solid", nullptr, nullptr, nullptr},
    {"zfill", "unlit", "solid", nullptr, nullptr, nullptr},
    {"city.building", "lit_shiny_gloss_alpha", "solid", nullptr, "inst_render_city_building",
     inst_render_city_building},
    {"decal", "unlit_blob", "decal", decal_options, nullptr, nullptr},
    {"flare", "unlit_blob", "flare", flare_options, nullptr, nullptr},
    {"glass", "glass", "translucent", nullptr, nullptr, nullptr},
    {"glass.interior", "glass", "interior_trans", nullptr, nullptr, nullptr},
    {"invisible", "invisible", "solid", nullptr, nullptr, nullptr},
    {"line", "lit_translucent", "road_line", line_options, nullptr, nullptr},
    {"model", "lit", "solid", nullptr, nullptr, nullptr},
    {"model.decal", "lit", "decal", nullptr, nullptr, nullptr},
    {"particle", "unlit_blob", "flare", particle_options, nullptr, nullptr},
    {"road", "lit", "solid_ntl", nullptr, nullptr, nullptr},
    {"road.transition", "lit_transition", "solid_ntl", nullptr, nullptr, nullptr},
    {"road.railing", "lit_translucent", "transparent", nullptr, nullptr, nullptr},
    {"skybox", "unlit", "skybox", nullptr, "inst_render_skybox", inst_render_skybox},
    {"skybox.model", "unlit", "skybox_fog", nullptr, "inst_render_skybox_model", inst_render_skybox_model},
    {"skybox.transition", "unlit_alpha_transition", "skybox", nullptr, "inst_render_skybox_transition",
     inst_render_skybox_transition},
    {"skybox.flare", "unlit_blob", "skybox_flare", flare_options, nullptr, nullptr},
    {"skybox.zalways", "unlit", "skybox", zalways_options, "inst_render_skybox", inst_render_skybox},
    {"sliding_window", "unlit", "translucent", nullptr, "inst_render_sliding_window", inst_render_sliding_window},
    {"surface", "lit", "solid", nullptr, nullptr, nullptr},
    {"surface.gloss", "lit_shiny_gloss_alpha", "solid", nullptr, "inst_render_shiny_gloss", inst_render_shiny_gloss},
    {"surface.no_sun", "lit", "solid_nsl", nullptr, nullptr, nullptr},
    {"surface.transition", "lit_alpha_transition", "solid_ntl", texgen1_options, "inst_render_surface_transition",
     inst_render_surface_transition},
    {"surface.transparent", "lit_translucent", "transparent", transparent_options, nullptr, nullptr},
    {"target", "lit_shiny_gloss_alpha", "solid_nsl", nullptr, "inst_render_shiny_gloss", inst_render_shiny_gloss},
    {"target.arrow", "lit_shiny_gloss_alpha", "pre_ui", nullptr, "inst_render_shiny_gloss", inst_render_shiny_gloss},
    {"terrain", "lit", "solid_ntl", texgen0_options, nullptr, nullptr},
    {"vegetation", "lit_translucent", "vegetation", vegetation_options, nullptr, nullptr},
    {"vehicle", "lit_shiny_gloss_alpha", "solid", nullptr, "inst_render_shiny_gloss", inst_render_shiny_gloss},
    {"vehicle.colored", "lit_const_colored_shiny", "solid", nullptr, "inst_render_vehicle_colored",
     inst_render_vehicle_colored},
    {"vehicle.colored.reflection", "lit_shiny_const_colored_gloss", "solid", nullptr,
     "inst_render_vehicle_colored_reflection", inst_render_vehicle_colored_reflection},
    {"vehicle.interior", "lit", "interior", nullptr, nullptr, nullptr},
    {"vehicle.interior_tr", "unlit_translucent", "interior_trans", nullptr, nullptr, nullptr},
    {"vehicle.interior_nl", "unlit", "interior", nullptr, nullptr, nullptr},
    {"flare.interior", "unlit_blob", "interior_trans", flare_options, nullptr, nullptr},
    {"water", "water_reflective", "solid_water", nullptr, nullptr, nullptr},
    {"water.ocean", "water_ocean", "solid_water", nullptr, "inst_render_water_ocean", inst_render_water_ocean},
    {"water.slider", "lit_translucent_slider", "solid_water", nullptr, "inst_render_water_slider",
     inst_render_water_slider},
};

// Counted from the array itself, so shader_instance_table reports the real number of rows.
constexpr int instance_count = static_cast<int>(sizeof instance_rows / sizeof instance_rows[0]);
// Adding or removing a row stops the build until this number is changed too, a reminder to update
// the count given in the header.
static_assert(instance_count == 44);

}  // namespace

// Call it once for each free_render_queues: the table pointer and the slots are overwritten
// without releasing what they held.
void register_render_queues() {
  render_queue_table = gfx_table_alloc("default");
  std::memset(render_queues, 0, sizeof render_queues);
  // queue_rows is sized by RQ_COUNT, so a new enum value without a row still compiles: the row is
  // zero-filled, with a null name and index 0, and would overwrite the RQ_SOLID_NTL slot. Add the
  // row together with the enum value.
  for (const queue_row_t& row : queue_rows) {
    r_queue_t* queue = gfx_queue_alloc();
    render_queues[row.index] = queue;
    gfx_queue_register(render_queue_table, queue, row.name, 0);
  }
}

void free_render_queues() {
  // A value left out of free_order also compiles and reads as RQ_SOLID_NTL. That slot is already
  // null the second time and is skipped, while the queue left out is never freed.
  for (render_queue_index_t index : free_order) {
    // A reference to the slot, so that setting it to null below changes the array and not a local
    // copy.
    r_queue_t*& queue = render_queues[index];
    // A queue that was never made (a failed allocation) has nothing to give back.
    if (!queue) continue;
    // Unregistered before it is freed, so the table does not go on listing a queue that is gone.
    gfx_queue_unregister(render_queue_table, queue);
    gfx_queue_free(queue);
    queue = nullptr;
  }
  // The table goes last because each unregister call above still needs it.
  gfx_table_free(render_queue_table);
  render_queue_table = nullptr;
}

void register_shader_instances() {
  // A null callback is passed on as it is and leaves the drawing to the record. callback_name is
  // not passed; it is there for readers of shader_instance_table.
  for (const shader_instance_row_t& row : instance_rows)
    gfx_shader_inst_register(row.name, row.shader, row.queue, row.options, row.callback);
}

// Gives the constant rows themselves, which last as long as the module and are not the caller's to
// free. count may be null when the number is not wanted.
const shader_instance_row_t* shader_instance_table(int* count) {
  if (count) *count = instance_count;
  return instance_rows;
}
