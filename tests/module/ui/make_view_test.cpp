// The showroom's truck view: the camera glide to the model's length, drag
// turning with its button mask, the variant list it builds, one light and
// fog for every view, and its three passes over the scene and its floor.
#include <cstring>

#include "base/text_util.h"
#include "base/truck_model.h"
#include "ui/ui_make.h"
#include "ui/view_models.h"
#include "view3d_kit.h"

namespace {

// A base of the given z extent (half behind, half in front of the origin).
std::string base_text(int length) {
  // A length of 1000 puts bmn0 at z -500 and bmx0 at 500, matching the body box centred on 0. The
  // halving is done in integers, so an odd length would leave bones and box one unit apart.
  const int h = length / 2;
  return "material /m/grey.mat\nbone root - 0 0 0\nbone bmn0 root -100 0 " + std::to_string(-h) +
         "\nbone bmx0 root 100 200 " + std::to_string(h) + "\nbone bmn1 root -100 0 0\nbone bmx1 root 100 300 0" +
         "\nbone wheel0 root -90 50 100\nbone wheel1 root 90 50 100\npart body root 0\nbox 0 100 0 200 200 " +
         std::to_string(length) + "\npart driver root 0\nbox 0 150 0 10 10 10\n";
}

class make_view_test : public view3d_test {
 protected:
  void SetUp() override {
    view3d_test::SetUp();
    ASSERT_TRUE(entity_register(&ui_make_record));
    // Every make gets a base, wheels and an interior, so a part that is absent from a built truck
    // was left out by the view and not for want of a file.
    for (const auto& [kind, make, length] :
         {std::tuple{"truck", "long", 1000}, std::tuple{"trailer", "longer", 1300}, std::tuple{"truck", "short", 600}}) {
      const std::string dir = std::string("makes/") + kind + "/" + make;
      put_model(dir + "/base/base.zsm", base_text(length));
      put(dir + "/base/!desc.def", "def accessory {\n type:\"base\"\n model:\"base.zsm\"\n}\n");
      put(dir + "/wheels/!desc.def", "def accessory {\n type:\"wheels\"\n wheelf_idx:0\n wheelr_idx:0\n}\n");
      put(dir + "/interior/!desc.def", "def accessory {\n type:\"interior\"\n model:\"base.zsm\"\n}\n");
    }
    put_model("models/menu/show.zsm",
              "material /m/grey.mat\nbone root - 0 0 0\npart hidden0 root 0\nbox 0 0 0 1 1 1\n"
              "part hidden1 root 0\nbox 0 0 0 1 1 1\npart wall root 0\nbox 0 500 -2000 4000 1000 10\n");
    // material0 names the parts wall and pillar, but the scene model has no pillar. The scene test
    // relies on the message this causes.
    put("defs/menu/showroom.def",
        "def showroom_data {\n model:\"/models/menu/show.zsm\"\n material0:\"/m/grey.mat;wall;pillar\"\n}\n");
  }
  // The default rectangle spans x 0 to 800 and y 0 to 600, so the pointer positions of the drag
  // tests land on the view. The result is null if the window could not be made.
  ui_make_t* open(const char* name = "show", const char* rect = "0 800 600 0") {
    c_item_t* w = window(name, std::string("def ui.comp.make { id:1 rect:\"") + rect + "\" }\n");
    return w ? view<ui_make_t>(w, 1) : nullptr;
  }
  static void show(ui_make_t* v, const char* make, const char* kind, std::vector<std::string> names = {"base", "wheels"}) {
    // The view takes a table of 64 names. The zero fill leaves the unused entries as empty
    // strings, and names must not hold more than 64.
    char list[64][TRUCK_VARIANT_NAME_SIZE] = {};
    for (size_t i = 0; i < names.size(); ++i) strncpy_z(list[i], names[i].c_str(), TRUCK_VARIANT_NAME_SIZE);
    v->set_model(make, list, 0xFF16117F, kind, 0);
  }
};

TEST_F(make_view_test, the_camera_glides_to_a_distance_set_by_the_length) {
  // A truck's end is 400 - 0.2 * length, so 1000 gives 200. A trailer follows another rule: the
  // same sum would give 140 for 1300.
  struct {
    const char* make;
    const char* kind;
    float end;
  } cases[] = {{"long", "truck", 200.0f}, {"longer", "trailer", -1140.0f}};
  for (const auto& c : cases) {
    ui_make_t* v = open(c.make);
    ASSERT_TRUE(v);
    vx_clock_set_fixed_dt(0.5);
    show(v, c.make, c.kind);
    EXPECT_FLOAT_EQ(v->glide_end.z, c.end) << c.make;
    // Four steps of 0.5 make 2 seconds, longer than the glide, so the time left must stop at 0
    // instead of going below it, and the camera must rest exactly on its end.
    frames(4);
    EXPECT_FLOAT_EQ(v->glide_time, 0.0f);
    EXPECT_EQ(v->camera_offset, orvex::vec_t(0, 0, c.end)) << c.make;
    vx_clock_set_fixed_dt(0.02);
  }
}

TEST_F(make_view_test, a_new_model_mid_glide_starts_from_where_the_camera_is) {
  ui_make_t* v = open();
  ASSERT_TRUE(v);
  vx_clock_set_fixed_dt(0.75);
  show(v, "long", "truck");
  frames(1);
  // Half the time: the smooth step is half way from -250 to 200.
  EXPECT_NEAR(v->camera_offset.z, -25.0f, 1e-3f);
  show(v, "short", "truck");
  // The second model restarts the glide from the offset reached so far, with the full time again.
  // Starting from -250 would make the camera jump. The new end is 400 - 120 = 280.
  EXPECT_NEAR(v->glide_start.z, -25.0f, 1e-3f);
  EXPECT_FLOAT_EQ(v->glide_end.z, 400.0f - 0.2f * 600.0f);
  EXPECT_FLOAT_EQ(v->glide_time, ui_make_t::glide_seconds);
}

TEST_F(make_view_test, interior_is_never_built_and_names_are_read_32_bytes_at_most) {
  ui_make_t* v = open();
  ASSERT_TRUE(v);
  char list[64][TRUCK_VARIANT_NAME_SIZE];
  std::memset(list, 0, sizeof list);
  // The x's fill the entry to its last byte, so a reader that waits for a zero would run on into
  // the "INTERIOR" stored right behind it.
  std::memset(list[0], 'x', TRUCK_VARIANT_NAME_SIZE);  // no terminating zero
  std::strcpy(list[1], "INTERIOR");
  std::strcpy(list[2], "base");
  std::strcpy(list[3], "interior");
  std::strcpy(list[4], "wheels");
  v->set_model("long", list, 0xFFFFFFFF, "truck", 0);
  // Both spellings of interior have to be skipped without ending the walk through the table: base
  // comes after the overlong name and the first interior and must still be found.
  EXPECT_EQ(v->truck.interior_part, -1);
  EXPECT_TRUE(v->truck.has_base);
  for (const auto& p : v->truck.parts) EXPECT_TRUE(!p || !p->indices[0]);
  // The driver of a truck is hidden; set_color makes the colour opaque.
  v->set_color(0x00123456);
  EXPECT_EQ(v->truck.colour, 0xFF123456u);
}

TEST_F(make_view_test, a_drag_turns_one_degree_a_unit_and_release_restores_the_switch) {
  // Both starting values are tried, because a release that simply switched turning on would pass
  // with 1 alone.
  for (uint8_t was : {uint8_t{1}, uint8_t{0}}) {
    ui_make_t* v = open(was ? "on" : "off");
    ASSERT_TRUE(v);
    v->turning = was;
    input({"cursor 400 300", "down mouse1", ""});
    EXPECT_EQ(v->turning, 0);
    // The angle is read after the press, when turning is already 0, so that only the drag can
    // change it.
    const float start = v->model_angles.y;
    input({"cursor 430 310", ""});
    EXPECT_FLOAT_EQ(v->model_angles.y, start + 30.0f);
    input({"cursor 380 300", ""});
    // The net distance from the press point counts: 430 - 400 = 30, then 380 - 400 = -20. The
    // vertical move of 10 on the way does not change this angle.
    EXPECT_FLOAT_EQ(v->model_angles.y, start - 20.0f);
    input({"up mouse1", ""});
    EXPECT_EQ(v->turning, was);
    EXPECT_EQ(v->pressed_buttons, 0u);
    ui_wremove(v->get_window()->get_item());
    frames(1);
  }
}

TEST_F(make_view_test, a_second_button_stops_drag_turning_until_only_the_first_is_held) {
  ui_make_t* v = open();
  ASSERT_TRUE(v);
  input({"cursor 400 300", "down mouse1", "down mouse2", ""});
  EXPECT_EQ(v->pressed_buttons, UI_BUTTON_1 | UI_BUTTON_2);
  const float start = v->model_angles.y;
  input({"cursor 450 300", ""});
  EXPECT_FLOAT_EQ(v->model_angles.y, start);
  input({"up mouse2", "cursor 460 300", ""});
  EXPECT_EQ(v->pressed_buttons, UI_BUTTON_1);
  // The move to 450 made with both buttons held is not lost. The angle counts from the first
  // press, 460 - 400 = 60, and not just the 10 units moved since mouse2 went up.
  EXPECT_FLOAT_EQ(v->model_angles.y, start + 60.0f);
  input({"up mouse1", ""});
  // The capture must end with the last release, or the view would go on receiving the mouse.
  EXPECT_EQ(v->get_window()->get_captured(), nullptr);
}

TEST_F(make_view_test, three_views_hold_one_light_and_one_fog) {
  // The count is shared by all views, so it is 0 here only if the views of earlier tests are gone.
  EXPECT_EQ(ui_make_t::shared_users(), 0);
  c_item_t* w = window("three", "def ui.comp.make { id:1 rect:\"0 200 600 0\" }\n"
                                "def ui.comp.make { id:2 rect:\"200 400 600 0\" }\n"
                                "def ui.comp.make { id:3 rect:\"400 600 600 0\" }\n");
  ASSERT_TRUE(w);
  EXPECT_EQ(ui_make_t::shared_users(), 3);
  const r_light_t* light = ui_make_t::shared_light();
  ASSERT_TRUE(light);
  // y and z have equal shares, and 0.7071068 squared is 0.5, so the two together already make a
  // vector of length 1.
  EXPECT_NEAR(light->position[1], 0.7071068f, 1e-6f);
  EXPECT_NEAR(light->position[2], 0.7071068f, 1e-6f);
  ui_wremove(w);
  frames(1);
  EXPECT_EQ(ui_make_t::shared_users(), 0);
  // The light goes with the last view, so a pointer taken from shared_light must not be kept
  // beyond that.
  EXPECT_EQ(ui_make_t::shared_light(), nullptr);
}

TEST_F(make_view_test, the_showroom_draws_its_scene_then_the_mirrored_floor_then_the_truck) {
  // The capture has to exist before the window opens, since the missing part is reported while the
  // view is being made.
  log_capture_t log;
  ui_make_t* v = open("scene", "100 700 500 100");
  ASSERT_TRUE(v);
  EXPECT_TRUE(log.contains("[showroom] Part pillar not found!"));
  EXPECT_EQ(v->scene_part_count, 3);
  v->scene_shown = 1;
  show(v, "long", "truck");
  // Clearing the trace just before the frame leaves one frame's calls for the golden text, whose
  // order shows the passes.
  gfx_rec_trace_clear();
  frames(1);
  const std::vector<std::string> lines =
      calls({"viewport", "view_push", "view_pop", "fog", "light", "front_face", "matrix_load", "matrix_identity", "render_queue",
             "proto"});
  expect_golden("make_view_scene", lines);
  // The model alone without the scene: one pass, no flipped faces.
  v->scene_shown = 0;
  gfx_rec_trace_clear();
  frames(1);
  // Mirroring reverses the winding of the faces, so front_face belongs to the floor pass and must
  // vanish with the scene. The proto calls show that the truck is still drawn.
  EXPECT_TRUE(calls({"front_face"}).empty());
  EXPECT_FALSE(calls({"proto"}).empty());
}

}  // namespace

namespace {

TEST_F(make_view_test, a_window_removed_mid_drag_takes_its_view_and_capture_away) {
  ui_make_t* v = open();
  ASSERT_TRUE(v);
  input({"cursor 400 300", "down mouse1", ""});
  ASSERT_EQ(v->pressed_buttons, UI_BUTTON_1);
  // The button is still down when the window goes, so the view gives up its share of the light and
  // fog without having seen a release.
  ui_wremove(v->get_window()->get_item());
  frames(1);
  EXPECT_EQ(ui_make_t::shared_users(), 0);
  // This release has no view left to go to; the test only asks that it is handled without reaching
  // for the removed one.
  input({"up mouse1", ""});
}

}  // namespace
