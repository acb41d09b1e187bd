// The main menu's scene view: the camera flight between the scene's bones,
// the random makes standing in the scene, its shared light and fog, and its
// render in the view's own viewport.
#include <cmath>

#include "base/truck_model.h"
#include "base/view_calls.h"
#include "ui/ui_model.h"
#include "ui/view_models.h"
#include "view3d_kit.h"
#include "vx/zsm.h"

namespace {

// The bones set the numbers expected below. The flight starts at camera0 looking at camera1, (0,
// 200, 0) - (0, 200, 1000), which is direction (0, 0, -1). It ends at camera2 looking at camera3,
// which is (-1, 0, 0). The truck bone gives the z of -300 that the vehicles are placed from.
const char* const scene_text = R"(
material /m/grey.mat
bone root - 0 0 0
bone camera0 root 0 200 1000
bone camera1 root 0 200 0
bone camera2 root 600 200 0
bone camera3 root 0 200 0
bone truck root 0 0 -300
part ground root 0
box 0 -5 0 2000 10 2000
part sign root 0
box 500 100 0 10 200 10
)";

// SetUp puts the files and open() makes the view that reads them, so a test that wants another
// scene or other paints overwrites the file before it calls open().
class model_view_test : public view3d_test {
 protected:
  void SetUp() override {
    view3d_test::SetUp();
    ASSERT_TRUE(entity_register(&ui_model_record));
    put_model("models/menu/scene.zsm", scene_text);
    put("m/sign.mat", "def material {\n shader:\"model\"\n}\n");
    // The sample trailer with one paint, so the scene's pick (seeded by the
    // clock) is the same in every run.
    put("makes/trailer/boxtrailer/base/!desc.def",
        "def accessory {\n type:\"base\"\n material0:\"body:white.mat\"\n}\n");
    // In material0 the material comes first and the part names follow, split by semicolons. "sign"
    // is a part of the scene and "nothing" is not, so one line tests both cases.
    put("defs/menu/menu1.def",
        "def menu_data {\n model:\"/models/menu/scene.zsm\"\n material0:\"/m/sign.mat;sign;nothing\"\n"
        " ambient:\"0.3 0.3 0.3\"\n diffuse:\"0.5 0.6 0.7\"\n fov:45\n}\n");
  }
  ui_model_t* open(const std::string& extra = "") {
    w = window("menu", "def ui.comp.model { id:1 rect:\"0 800 600 0\" " + extra + "}\n");
    return w ? view<ui_model_t>(w, 1) : nullptr;
  }
  // The angle in degrees between two unit rotations, whose dot product is the cosine of half the
  // angle: 0.7071 gives 45 degrees, doubled to 90. fabs is needed because q and -q are the same
  // rotation, and fmin because rounding can lift the dot product above 1, where acos gives NaN.
  static float angle_between(const orvex::quat_t& a, const orvex::quat_t& b) {
    return 2.0f * std::acos(std::fmin(1.0f, std::fabs(a.dot(b)))) * 57.29578f;
  }

  c_item_t* w = nullptr;
};

TEST_F(model_view_test, the_scene_gives_the_placements_the_light_and_the_field_of_view) {
  log_capture_t log;
  ui_model_t* m = open();
  ASSERT_TRUE(m);
  ASSERT_TRUE(m->scene_model);
  EXPECT_EQ(m->start_position, orvex::vec_t(0, 200, 1000));
  EXPECT_EQ(m->end_position, orvex::vec_t(600, 200, 0));
  EXPECT_NEAR(m->start_rotation.get_cartes().z, -1.0f, 1e-5f);
  EXPECT_NEAR(m->end_rotation.get_cartes().x, -1.0f, 1e-5f);
  EXPECT_FLOAT_EQ(m->fov, 45.0f);
  const r_light_t* light = ui_model_t::shared_light();
  ASSERT_TRUE(light);
  EXPECT_FLOAT_EQ(light->ambient[0], 0.3f);
  EXPECT_FLOAT_EQ(light->diffuse[2], 0.7f);
  // The file gives three diffuse numbers; the fourth is filled in as 1.
  EXPECT_FLOAT_EQ(light->diffuse[3], 1.0f);
  // Towards the last camera direction (-1, 0, 0), lifted by 0.9.
  const float n = std::sqrt(1.0f + 0.81f);
  EXPECT_NEAR(light->position[0], -1.0f / n, 1e-5f);
  EXPECT_NEAR(light->position[1], 0.9f / n, 1e-5f);
  EXPECT_FLOAT_EQ(ui_model_t::shared_fog()->color[1], 1.0f);
  EXPECT_EQ(ui_model_t::shared_fog()->mode, 2u);
  // A missing part of a material line is skipped without a word.
  EXPECT_FALSE(log.contains("nothing"));
  auto* inst = static_cast<zsm_inst_t*>(m->scene_model->data);
  ASSERT_TRUE(inst);
  // Index 1 is "sign", the second part in scene_text after "ground".
  EXPECT_STREQ(ci_get_name(inst->part_materials[1]), "/m/sign.mat");
}

TEST_F(model_view_test, the_direction_holds_until_the_delay_and_the_swing_peaks_halfway) {
  ui_model_t* m = open();
  ASSERT_TRUE(m);
  vx_clock_set_fixed_dt(0.5);
  const orvex::quat_t start = m->start_rotation;
  // The frame counts add up at half a second a frame: 1 gives 0.5 s, 8 more give 4.5 s and the
  // last gives 5 s. The rotation is still the start's at 4.5 s and has left it by 5 s.
  struct {
    int frames;
    float time;
    bool turned;
  } steps[] = {{1, 0.5f, false}, {8, 4.5f, false}, {1, 5.0f, true}};
  for (const auto& s : steps) {
    for (int i = 0; i < s.frames; ++i) frames(1);
    ASSERT_NEAR(m->flight_time, s.time, 1e-4f);
    EXPECT_EQ(angle_between(m->camera_rotation, start) > 0.01f, s.turned) << s.time;
  }
  // At 5 s: halfway along (300, 200, 500) less the full swing of 100 in x.
  EXPECT_NEAR(m->camera_position.x, 300.0f - 100.0f, 1e-3f);
  // The plain midpoint of 1000 and 0: the swing leaves z alone.
  EXPECT_NEAR(m->camera_position.z, 500.0f, 1e-3f);
  EXPECT_TRUE(m->is_flying());
}

TEST_F(model_view_test, skipping_ends_the_flight_at_the_end_placement_in_one_step) {
  ui_model_t* m = open();
  ASSERT_TRUE(m);
  // The flight has to be under way first, or the skip would prove nothing about cutting it short.
  frames(2);
  ASSERT_TRUE(m->is_flying());
  m->skip_flight();
  // The frame after skip_flight() is where the camera is checked to have arrived, whatever time
  // was left.
  frames(1);
  EXPECT_FALSE(m->is_flying());
  EXPECT_NEAR(m->camera_position.x, 600.0f, 0.1f);
  EXPECT_NEAR(m->camera_position.z, 0.0f, 0.1f);
  EXPECT_LT(angle_between(m->camera_rotation, m->end_rotation), 0.01f);
  // Setting a field from a script starts the flight again.
  ASSERT_TRUE(evalue_set(m->get_evalue_root(), m, "move_length", "8"));
  frames(1);
  EXPECT_TRUE(m->is_flying());
  // One frame's time counted from zero: the flight starts over and does not go on from where the
  // skip left it.
  EXPECT_NEAR(m->flight_time, 0.02f, 1e-5f);
  EXPECT_FLOAT_EQ(m->move_length, 8.0f);
}

TEST_F(model_view_test, the_trailer_paint_count_is_the_items_after_the_part_at_least_one) {
  struct {
    const char* material0;
    int count;
  } cases[] = {{"body", 1}, {"body:white.mat", 1}, {"body:a.mat:b.mat:c.mat", 3}, {"", 1}};
  // Each case gets a make of its own, flat0 to flat3, so no case meets a definition left by
  // another.
  int i = 0;
  for (const auto& c : cases) {
    const std::string make = "flat" + std::to_string(i++);
    put("makes/trailer/" + make + "/base/!desc.def",
        std::string("def accessory {\n type:\"base\"\n material0:\"") + c.material0 + "\"\n}\n");
    EXPECT_EQ(ui_model_t::trailer_paint_count(make.c_str()), c.count) << c.material0;
  }
  // A name that climbs out of the trailer directory and a make without files both give one, so a
  // pick among that many paints still has something to choose.
  EXPECT_EQ(ui_model_t::trailer_paint_count("../truck"), 1);
  EXPECT_EQ(ui_model_t::trailer_paint_count("missing"), 1);
}

TEST_F(model_view_test, the_sample_makes_stand_in_the_scene_hitched_and_without_interior) {
  ui_model_t* m = open();
  ASSERT_TRUE(m);
  truck_model_t& truck = m->vehicles[0];
  truck_model_t& trailer = m->vehicles[1];
  EXPECT_STREQ(truck.make, "p351");
  EXPECT_STREQ(trailer.make, "boxtrailer");
  EXPECT_EQ(truck.interior_part, -1);
  EXPECT_GT(truck_length(truck), 0.0f);
  // The truck stands its own length in front of the bone at z = -300.
  EXPECT_FLOAT_EQ(m->truck_position.z, -300.0f + truck_length(truck));
  // The hitch points meet: the trailer's z plus its truck_point.z equals the truck's z plus its
  // trailer_point.z.
  EXPECT_FLOAT_EQ(m->trailer_position.z, m->truck_position.z + truck.trailer_point.z - trailer.truck_point.z);
  // One paint (the fixture's "base" variant): variant 0 (white).
  ASSERT_TRUE(trailer.parts[0] && trailer.parts[0]->model);
  auto* body = static_cast<zsm_inst_t*>(trailer.parts[0]->model->data);
  ASSERT_TRUE(body);
  const int part = vxapi::zsm_part_find(body->model, "body");
  ASSERT_GE(part, 0);
  EXPECT_STREQ(ci_get_name(body->part_materials[part]), "/makes/trailer/boxtrailer/share/white.mat");
}

struct bad_scene_t {
  const char* model;
  const char* logged;
};

// Inherits the working files and open() from the model tests. SetUp still writes the good
// menu1.def, which the test then replaces.
class bad_scene_test : public model_view_test, public ::testing::WithParamInterface<bad_scene_t> {};

TEST_P(bad_scene_test, leaves_no_scene_draws_the_vehicles_and_names_the_file) {
  put("defs/menu/menu1.def", std::string("def menu_data {\n model:\"") + GetParam().model + "\"\n}\n");
  // Captured from before open(), since the messages come while the view is being made.
  log_capture_t log;
  ui_model_t* m = open();
  ASSERT_TRUE(m);
  EXPECT_FALSE(m->scene_model);
  EXPECT_TRUE(log.contains(GetParam().logged));
  EXPECT_STREQ(m->vehicles[0].make, "p351");
  gfx_rec_trace_clear();
  frames(1);
  // There is no scene to draw, so these calls have to come from the vehicles.
  EXPECT_FALSE(calls({"proto"}).empty());
}

// Three ways to fail: a proper path with no file behind it, a path with ".." in it, and a model
// that exists but is followed by a missing animation. The last also leaves scene_model null,
// although the model by itself would load.
INSTANTIATE_TEST_SUITE_P(
    cases, bad_scene_test,
    ::testing::Values(
        bad_scene_t{"/models/menu/none.zsm", "/defs/menu/menu1.def: the scene model '/models/menu/none.zsm' does not load"},
        bad_scene_t{"/models/../menu/scene.zsm",
                    "the scene model '/models/../menu/scene.zsm' is not a path on its device"},
        bad_scene_t{"/models/menu/scene.zsm;/models/menu/none.zsa", "the scene animation '/models/menu/none.zsa'"}));

TEST_F(model_view_test, views_share_one_light_and_fog_until_the_last_goes) {
  EXPECT_EQ(ui_model_t::shared_users(), 0);
  c_item_t* a = window("a", "def ui.comp.model { id:1 rect:\"0 400 300 0\" }\n");
  c_item_t* b = window("b", "def ui.comp.model { id:1 rect:\"400 800 300 0\" }\n");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(ui_model_t::shared_users(), 2);
  // Kept to compare while b is still open; the address must be the same after a is gone.
  const r_light_t* light = ui_model_t::shared_light();
  ui_wremove(a);
  // The count is read after a frame has followed the removal, here and for b.
  frames(1);
  EXPECT_EQ(ui_model_t::shared_users(), 1);
  EXPECT_EQ(ui_model_t::shared_light(), light);
  ui_wremove(b);
  frames(1);
  EXPECT_EQ(ui_model_t::shared_users(), 0);
  // With the last view gone the pointer is null, so a light fetched earlier must not be used past
  // that point.
  EXPECT_EQ(ui_model_t::shared_light(), nullptr);
}

TEST_F(model_view_test, it_draws_in_its_viewport_with_its_fov_and_restores_the_view) {
  // The random paint is the clock's: every scheme the same colour here.
  for (const char* paint : {"paint0", "paint1", "paint2"})
    put(std::string("makes/truck/p351/") + paint + "/!desc.def",
        "def accessory {\n type:\"paint\"\n material0:\"body:white.mat\"\n material1:\"cab:white.mat\"\n}\n");
  ui_model_t* m = open();
  ASSERT_TRUE(m);
  // Set after open() and before the trace is cleared, so the recorded frame draws the view in this
  // rectangle and not in the script's "0 800 600 0".
  m->rect = {100, 500, 400, 100};
  gfx_rec_trace_clear();
  frames(1);
  const std::vector<std::string> lines =
      calls({"viewport", "view_push", "view_pop", "fog", "light", "front_face", "render_queue", "proto"});
  expect_golden("model_view", lines);
}

}  // namespace
