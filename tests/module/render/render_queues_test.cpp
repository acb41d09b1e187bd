/*
 * Checks how the render queues are made and freed, how the shader instances are registered, and
 * how a proto is matched to a queue. The first test records the engine calls and compares them
 * with golden lists in exact order. The others register the shader records first, then the
 * instances that refer to them, and the last one adds the queues. A proto reaches its queue
 * through its material, the material's instance and that instance's queue name.
 */
#include "render/render_queues.h"

#include <cstring>

#include "engine_calls.h"
#include "render/inst_callbacks.h"
#include "render_fixture.h"

namespace {

using strings = std::vector<std::string>;

// Here road_line comes before vegetation and transparent. This order, the order of freeing and the
// order in render_queues all differ around these three names, so one list can't stand in for
// another.
const strings registration_order = {"solid_ntl",   "solid_nsl", "solid_sun_50",      "solid_sun_150",  "solid",
                                    "solid_water", "decal",     "road_line",         "vegetation",     "transparent",
                                    "translucent", "skybox",    "skybox_fog",        "skybox_flare",   "flare",
                                    "job_info",    "interior",  "interior_no_light", "interior_trans", "pre_ui"};

// Freeing takes vegetation, road_line, transparent, which is neither the order of registration nor
// that of the array.
const strings free_order = {"solid_ntl",   "solid_nsl", "solid_sun_50",      "solid_sun_150",  "solid",
                            "solid_water", "decal",     "vegetation",        "road_line",      "transparent",
                            "translucent", "skybox",    "skybox_fog",        "skybox_flare",   "flare",
                            "job_info",    "interior",  "interior_no_light", "interior_trans", "pre_ui"};

TEST_F(render_test, the_table_default_holds_twenty_queues_made_and_freed_in_order) {
  // The recorder runs just around the call under test, so the lookups made by the checks below
  // stay out of the list.
  engine_calls().start();
  register_render_queues();
  strings made = engine_calls().stop();
  strings golden = {"table_alloc default"};
  // Allocation and registration alternate queue by queue; they are not two separate runs.
  for (const std::string& q : registration_order) {
    golden.push_back("queue_alloc ");
    golden.push_back("queue_register " + q + " 0");
  }
  EXPECT_EQ(made, golden);
  // The lookups below go through this table, so a null one ends the test here.
  ASSERT_NE(render_queue_table, nullptr);
  for (const std::string& q : registration_order)
    EXPECT_NE(gfx_queue_find(render_queue_table, q.c_str()), nullptr) << q;
  // The array keeps vegetation and transparent before road_line.
  EXPECT_STREQ(render_queues[7]->name, "vegetation");
  EXPECT_STREQ(render_queues[8]->name, "transparent");
  EXPECT_STREQ(render_queues[9]->name, "road_line");
  // Compares pointers, not names: the array slot and the table entry must be the same queue
  // object.
  EXPECT_EQ(render_queues[RQ_ROAD_LINE], gfx_queue_find(render_queue_table, "road_line"));
  for (r_queue_t* q : render_queues) EXPECT_EQ(q->word, 0u);

  engine_calls().start();
  free_render_queues();
  strings freed = engine_calls().stop();
  golden.clear();
  // A queue leaves the table before it is freed and the table goes last, so the table at no time
  // holds a freed queue.
  for (const std::string& q : free_order) {
    golden.push_back("queue_unregister " + q);
    golden.push_back("queue_free " + q);
  }
  golden.push_back("table_free table");
  EXPECT_EQ(freed, golden);
  // Both the table pointer and the array slots must be null afterwards, so no stale pointer is
  // left behind.
  EXPECT_EQ(render_queue_table, nullptr);
  for (r_queue_t* q : render_queues) EXPECT_EQ(q, nullptr);
}

// The 44 instances as registered: record, queue, option word (resolved
// through each record's own table) and callback.
TEST_F(render_test, shader_instances_resolve_their_options_through_their_records) {
  // The records must come first: an instance names its shader, and its option word is resolved
  // through that record.
  shdlib_register_all();
  register_shader_instances();
  struct row_t {
    const char* name;
    const char* shader;
    const char* queue;
    uint32_t options;
    const char* callback;
  } rows[] = {
      {"ui", "ui", "ui", 0, "inst_render_ui"},
      {"ui.blinker", "ui", "ui", 0, "inst_render_ui_blinker"},
      {"ui.marker", "ui", "ui", 0, "inst_render_ui_marker"},
      {"ui.masked", "ui_masked", "ui", 0, nullptr},
      {"plain", "unlit", "solid", 0, nullptr},
      {"zfill", "unlit", "solid", 0, nullptr},
      {"city.building", "lit_shiny_gloss_alpha", "solid", 0, "inst_render_city_building"},
      {"decal", "unlit_blob", "decal", 0x40, nullptr},
      {"flare", "unlit_blob", "flare", 0x21, nullptr},
      {"glass", "glass", "translucent", 0, nullptr},
      {"glass.interior", "glass", "interior_trans", 0, nullptr},
      {"invisible", "invisible", "solid", 0, nullptr},
      {"line", "lit_translucent", "road_line", 0x2080, nullptr},
      {"model", "lit", "solid", 0, nullptr},
      {"model.decal", "lit", "decal", 0, nullptr},
      {"particle", "unlit_blob", "flare", 0x1, nullptr},
      {"road", "lit", "solid_ntl", 0, nullptr},
      {"road.transition", "lit_transition", "solid_ntl", 0, nullptr},
      {"road.railing", "lit_translucent", "transparent", 0, nullptr},
      {"skybox", "unlit", "skybox", 0, "inst_render_skybox"},
      {"skybox.model", "unlit", "skybox_fog", 0, "inst_render_skybox_model"},
      {"skybox.transition", "unlit_alpha_transition", "skybox", 0, "inst_render_skybox_transition"},
      {"skybox.flare", "unlit_blob", "skybox_flare", 0x21, nullptr},
      {"skybox.zalways", "unlit", "skybox", 0x8000, "inst_render_skybox"},
      {"sliding_window", "unlit", "translucent", 0, "inst_render_sliding_window"},
      {"surface", "lit", "solid", 0, nullptr},
      {"surface.gloss", "lit_shiny_gloss_alpha", "solid", 0, "inst_render_shiny_gloss"},
      {"surface.no_sun", "lit", "solid_nsl", 0, nullptr},
      {"surface.transition", "lit_alpha_transition", "solid_ntl", 0x200, "inst_render_surface_transition"},
      {"surface.transparent", "lit_translucent", "transparent", 0x3, nullptr},
      {"target", "lit_shiny_gloss_alpha", "solid_nsl", 0, "inst_render_shiny_gloss"},
      {"target.arrow", "lit_shiny_gloss_alpha", "pre_ui", 0, "inst_render_shiny_gloss"},
      {"terrain", "lit", "solid_ntl", 0x100, nullptr},
      {"vegetation", "lit_translucent", "vegetation", 0x3, nullptr},
      {"vehicle", "lit_shiny_gloss_alpha", "solid", 0, "inst_render_shiny_gloss"},
      {"vehicle.colored", "lit_const_colored_shiny", "solid", 0, "inst_render_vehicle_colored"},
      {"vehicle.colored.reflection", "lit_shiny_const_colored_gloss", "solid", 0,
       "inst_render_vehicle_colored_reflection"},
      {"vehicle.interior", "lit", "interior", 0, nullptr},
      {"vehicle.interior_tr", "unlit_translucent", "interior_trans", 0, nullptr},
      {"vehicle.interior_nl", "unlit", "interior", 0, nullptr},
      {"flare.interior", "unlit_blob", "interior_trans", 0x21, nullptr},
      {"water", "water_reflective", "solid_water", 0, nullptr},
      {"water.ocean", "water_ocean", "solid_water", 0, "inst_render_water_ocean"},
      {"water.slider", "lit_translucent_slider", "solid_water", 0, "inst_render_water_slider"},
  };
  int count = 0;
  const shader_instance_row_t* table = shader_instance_table(&count);
  ASSERT_EQ(count, 44);
  // With both counts fixed at 44, the loop can index rows and table with the same i without
  // running past either.
  ASSERT_EQ(sizeof rows / sizeof rows[0], 44u);
  for (int i = 0; i < count; ++i) {
    const row_t& want = rows[i];
    const shader_instance_row_t& have = table[i];
    EXPECT_STREQ(have.name, want.name);
    // A null callback name is turned into an empty string on both sides, so instances without a
    // callback compare equal.
    EXPECT_STREQ(have.callback_name ? have.callback_name : "", want.callback ? want.callback : "") << want.name;
    r_shader_inst_t* inst = gfx_shader_inst_get(want.name);
    ASSERT_NE(inst, nullptr) << want.name;
    // The position in the table is the instance's order, so inserting or moving a row changes the
    // order of the rows after it.
    EXPECT_EQ(inst->order, i) << want.name;
    EXPECT_EQ(inst->shader, gfx_shader_get(want.shader)) << want.name;
    EXPECT_STREQ(inst->queue_name, want.queue) << want.name;
    EXPECT_EQ(inst->options, want.options) << want.name;
    // The expected rows hold callback names only; the pointer is compared with the table's own,
    // which shows that registration passed it on.
    EXPECT_EQ(inst->callback, have.callback) << want.name;
  }
  // The three flare instances share one option array.
  EXPECT_EQ(table[8].options, table[22].options);
  // Rows 8, 22 and 40 are flare, skybox.flare and flare.interior. The pointers are compared, not
  // the contents, and a row inserted before one of them shifts these indexes.
  EXPECT_EQ(table[8].options, table[40].options);
  // Ties one callback to the real function, which the comparison of names in the loop can't do.
  EXPECT_EQ(gfx_shader_inst_get("ui")->callback, &inst_render_ui);
  shdlib_unregister_all();
}

TEST_F(render_test, a_proto_finds_its_queue_by_its_instance_and_ui_is_not_a_queue_of_the_table) {
  shdlib_register_all();
  register_shader_instances();
  register_render_queues();
  struct case_t {
    const char* instance;
    // Instance and queue names need not match: line goes to road_line and terrain to solid_ntl.
    // The two ui instances name a queue called ui, which is not among the twenty, so they expect
    // null.
    const char* queue;  // null: none of the table's
  } cases[] = {{"ui", nullptr},          {"ui.masked", nullptr},     {"zfill", "solid"},
               {"decal", "decal"},       {"line", "road_line"},      {"particle", "flare"},
               {"terrain", "solid_ntl"}, {"target.arrow", "pre_ui"}, {"skybox.model", "skybox_fog"}};
  for (const case_t& c : cases) {
    r_proto_t* p =
        proto(material((std::string("/m/") + c.instance + ".mat").c_str(), gfx_shader_inst_get(c.instance), 0));
    // The proto is not inserted anywhere; the lookup alone is tested, so it can be freed at the
    // end of the loop without a flush.
    r_queue_t* q = gfx_queue_peek(render_queue_table, p);
    if (c.queue) {
      ASSERT_NE(q, nullptr) << c.instance;
      EXPECT_STREQ(q->name, c.queue) << c.instance;
    } else {
      EXPECT_EQ(q, nullptr) << c.instance;
    }
    gfx_free_proto(p);
  }
  // Taken down in reverse: the queues go first, then the shader records.
  free_render_queues();
  shdlib_unregister_all();
}

}  // namespace
