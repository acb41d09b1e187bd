// The editor cameras in an editor world: the top camera's height and far
// plane, the ground point under the cursor, switching cameras with the held
// key, and the overview map that follows the active camera.
#include "editor/editor_camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "module/editor/editor_world.h"

namespace {

using editor_camera_test = editor_world_test;

// Screen units of 1 per 1000 cm around the camera, as a plan view shows the ground.
void plan_projection(editor_top_camera_t* t) {
  orvex::mat_sq_t m;
  for (float& v : m.m) v = 0.0f;
  m.at(0, 0) = 0.001f;
  m.at(0, 3) = -t->position.x * 0.001f;
  m.at(1, 2) = 0.001f;
  m.at(1, 3) = -t->position.z * 0.001f;
  m.at(2, 1) = 1.0f;
  m.at(3, 3) = 1.0f;
  t->view_projection = m;
  t->projection_valid = true;
}

TEST_F(editor_camera_test, a_fresh_top_camera_looks_down_from_2500_and_its_zoom_sets_the_height) {
  ASSERT_NE(start(), nullptr);
  editor_top_camera_t* t = top();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->camera_kind, CAMERA_KIND_TOP);
  EXPECT_FLOAT_EQ(t->zoom, 0.1f);
  EXPECT_EQ(t->position, orvex::vec_t(0.0f, 2500.0f, 0.0f));
  EXPECT_EQ(t->angles, orvex::vec_t(-90.0f, 0.0f, 0.0f));
  EXPECT_EQ(free_cam()->camera_kind, CAMERA_KIND_FREE);
  EXPECT_EQ(free_cam()->angles, orvex::vec_t(-60.0f, 0.0f, 0.0f));
  struct {
    float zoom, height;
  } rows[] = {{1.0f, 250000.0f},
              {0.5f, 112500.0f},
              {0.1f, 2500.0f},
              // Zoomed in all the way, the camera stays above the ground.
              {0.095f, 1125.0f},
              {0.09f, 1000.0f},
              {0.05f, 1000.0f},
              {0.0f, 1000.0f}};
  for (const auto& r : rows) {
    t->zoom = r.zoom;
    const float p[3] = {300.0f, 7.0f, -400.0f};
    t->set_target(p);
    EXPECT_EQ(t->position, orvex::vec_t(300.0f, r.height, -400.0f)) << r.zoom;
    EXPECT_EQ(t->moved, 1);
  }
}

TEST(top_camera_far_plane, rises_above_a_high_camera_and_drops_to_8000_below_6000) {
  struct {
    float height;
    int32_t far_plane, want;
  } rows[] = {
      {49000.0f, 50000, 53000},  // within 2000 of the far plane
      {48000.0f, 50000, 52000},  // exactly 2000 below it
      {47999.0f, 50000, 50000}, {3000.0f, 50000, 8000}, {6000.0f, 50000, 50000}, {5999.0f, 4000, 9999},
  };
  for (const auto& r : rows) EXPECT_EQ(top_camera_far_plane(r.height, r.far_plane), r.want) << r.height;
}

TEST_F(editor_camera_test, the_ground_point_snaps_to_the_grid_unless_asked_not_to) {
  ASSERT_NE(start(), nullptr);
  editor_top_camera_t* t = top();
  ctrl()->set_grid_step(100);
  plan_projection(t);
  struct {
    float sx, sy;
    bool no_snap;
    float x, z;
  } rows[] = {
      {1.249f, 0.0f, false, 1200.0f, 0.0f},
      {1.251f, 0.0f, false, 1300.0f, 0.0f},
      {1.249f, -2.51f, true, 1249.0f, -2510.0f},
      {-0.049f, 0.051f, false, 0.0f, 100.0f},
  };
  for (const auto& r : rows) {
    float p[3] = {5.0f, 42.0f, 5.0f};
    t->screen_to_ground(r.sx, r.sy, p, r.no_snap);
    EXPECT_NEAR(p[0], r.x, 0.01f) << r.sx;
    EXPECT_NEAR(p[2], r.z, 0.01f) << r.sy;
    EXPECT_FLOAT_EQ(p[1], 42.0f);
  }
}

TEST_F(editor_camera_test, without_a_usable_projection_the_ground_point_stays_as_it_was) {
  ASSERT_NE(start(), nullptr);
  editor_top_camera_t* t = top();
  // Before the first draw.
  EXPECT_EQ(t->get_view_matrix(), nullptr);
  float p[3] = {5.0f, 6.0f, 7.0f};
  t->screen_to_ground(0.5f, 0.5f, p, false);
  EXPECT_EQ(orvex::vec_t(p), orvex::vec_t(5.0f, 6.0f, 7.0f));
  // A projection that shows a grid step as no step, or as no number.
  for (float scale : {0.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    plan_projection(t);
    t->view_projection.at(0, 0) = scale;
    t->view_projection.at(0, 3) = 0.0f;
    float q[3] = {5.0f, 6.0f, 7.0f};
    t->screen_to_ground(0.5f, 0.5f, q, false);
    EXPECT_EQ(orvex::vec_t(q), orvex::vec_t(5.0f, 6.0f, 7.0f)) << scale;
  }
  // The free camera has no ground point.
  float f[3] = {5.0f, 6.0f, 7.0f};
  free_cam()->screen_to_ground(0.5f, 0.5f, f, false);
  EXPECT_EQ(orvex::vec_t(f), orvex::vec_t(0.0f, 0.0f, 0.0f));
  EXPECT_EQ(free_cam()->get_view_matrix(), nullptr);
}

TEST_F(editor_camera_test, a_switch_keeps_the_position_and_a_held_key_switches_after_each_delay) {
  ASSERT_NE(start(), nullptr);
  editor_ctrl_t* c = ctrl();
  editor_top_camera_t* t = top();
  editor_free_camera_t* f = free_cam();
  const float there[3] = {1000.0f, 0.0f, 2000.0f};
  t->set_target(there);
  c->tool.camera_drag = 1;
  ui_trace().clear();
  bridge->timer.delta = 0.1f;

  // A tap switches at once: the free camera starts where the top camera was, height included.
  t->switch_timer = 0.0f;
  t->switch_camera_debounced(CAMERA_FREE);
  EXPECT_EQ(c->active_camera, c->free_camera);
  EXPECT_EQ(bridge->registry->avatar, c->free_camera);
  EXPECT_EQ(f->position, orvex::vec_t(1000.0f, 2500.0f, 2000.0f));
  EXPECT_EQ(c->tool.camera_drag, 0);
  EXPECT_FLOAT_EQ(t->switch_timer, camera_switch_delay);
  EXPECT_EQ(ui_trace().back(), "pointer -1");

  // Held: nothing until 0.2 s of frames have passed, then back to the top camera,
  // which keeps x and z of the free camera and takes its height from the zoom.
  f->position = orvex::vec_t(-300.0f, 9000.0f, 700.0f);
  f->switch_timer = camera_switch_delay;
  for (int frame = 0; frame < 2; ++frame) {
    f->switch_camera_debounced(CAMERA_TOP);
    ASSERT_EQ(c->active_camera, c->free_camera) << frame;
  }
  f->switch_camera_debounced(CAMERA_TOP);
  EXPECT_EQ(c->active_camera, c->top_camera);
  EXPECT_EQ(bridge->registry->avatar, c->top_camera);
  EXPECT_EQ(t->position, orvex::vec_t(-300.0f, 2500.0f, 700.0f));
  EXPECT_EQ(ui_trace().back(), "pointer 0");

  // Mode 0 leaves the world without an active camera.
  c->set_camera_mode(CAMERA_NONE);
  EXPECT_EQ(c->active_camera, nullptr);
  EXPECT_EQ(bridge->registry->avatar, nullptr);
}

TEST_F(editor_camera_test, a_draw_keeps_the_projection_only_after_the_camera_moved) {
  ASSERT_NE(start(), nullptr);
  editor_top_camera_t* t = top();
  ASSERT_EQ(t->moved, 1);
  t->draw();
  ASSERT_NE(t->get_view_matrix(), nullptr);
  EXPECT_EQ(t->moved, 0);
  // Unmoved, the next frame leaves the kept matrix alone.
  t->view_projection.at(0, 0) = 123.0f;
  t->draw();
  EXPECT_FLOAT_EQ(t->get_view_matrix()[0], 123.0f);
  const float p[3] = {0.0f, 0.0f, 0.0f};
  t->set_target(p);
  t->draw();
  EXPECT_NE(t->get_view_matrix()[0], 123.0f);
}

TEST_F(editor_camera_test, each_frame_only_the_active_camera_moves_the_overview_map) {
  ASSERT_NE(start(), nullptr);
  test_area_map_t* view = install_area_map();
  editor_free_camera_t* f = free_cam();
  ctrl()->set_camera_mode(CAMERA_FREE);
  f->position = orvex::vec_t(7000.0f, 300.0f, 9000.0f);
  f->angles.y = 90.0f;
  f->key_timer = 0.25f;
  top()->key_timer = 0.25f;
  vx_clock_set_fixed_dt(0.1);
  ASSERT_TRUE(vxapi::sys_frame());
  EXPECT_EQ(view->centre, orvex::vec_t(7000.0f, 0.0f, 9000.0f));
  orvex::quat_t yaw;
  yaw.set_ypr(0.0f, 90.0f, 0.0f);
  EXPECT_NEAR(view->heading.dot(yaw), 1.0f, 1e-6f);
  // Both key guards run down, active or not.
  EXPECT_FLOAT_EQ(f->key_timer, 0.15f);
  EXPECT_FLOAT_EQ(top()->key_timer, 0.15f);
}

TEST_F(editor_camera_test, the_placement_and_matrices_follow_position_and_angles) {
  ASSERT_NE(start(), nullptr);
  editor_free_camera_t* f = free_cam();
  f->position = orvex::vec_t(10.0f, 20.0f, 30.0f);
  f->angles = orvex::vec_t(-60.0f, 45.0f, 0.0f);
  placement_t pl;
  f->get_camera_placement(&pl);
  EXPECT_EQ(pl.position, f->position);
  EXPECT_FLOAT_EQ(pl.scale, 1.0f);
  orvex::quat_t q;
  q.set_ypr(f->angles);
  EXPECT_NEAR(pl.rotation.dot(q), 1.0f, 1e-6f);
  float m[16], inv[16], product[16];
  f->get_matrices(m, inv);
  EXPECT_EQ(mult_zero_matrix(m), f->position);
  mult_matrix_matrix(product, m, inv);
  const orvex::mat_sq_t identity;
  for (int k = 0; k < 16; ++k) EXPECT_NEAR(product[k], identity.m[k], 1e-4f) << k;
}

// ---- overview map ----

TEST_F(editor_camera_test, the_overview_window_is_inserted_once_and_let_go_with_the_world) {
  ASSERT_NE(start(), nullptr);
  int inserts = 0;
  for (const std::string& line : ui_trace())
    if (line.rfind("insert gameui_map/map", 0) == 0) {
      ++inserts;
      EXPECT_EQ(line, "insert gameui_map/map 52 /ui/gmap.esc 1");
    }
  // Two cameras, one window.
  EXPECT_EQ(inserts, 1);
  c_item_t* w = overview_map_state().window;
  ASSERT_NE(w, nullptr);
  EXPECT_NE(bridge->registry->find_window("gameui_map", "map"), nullptr);
  EXPECT_EQ(overview_map_state().map, nullptr);  // the double window has no views
  bridge->destroy_all_eblocks();
  EXPECT_EQ(overview_map_state().window, nullptr);
}

class overview_test : public editor_world_test {
 protected:
  void SetUp() override {
    editor_world_test::SetUp();
    ASSERT_NE(start(), nullptr);
    view = install_area_map();
    overview_map_state().shown = true;
    overview_map_state().last_position = orvex::vec_t();
  }
  void move_to(float x, float z) {
    const float p[3] = {x, 0.0f, z};
    top()->set_target(p);
    top()->update_overview_map();
  }
  // A City item of city index `city` over the square of half-size r around (x, z).
  void add_city(float x, float z, float r, uint32_t city) {
    editor_ctrl_t* c = ctrl();
    const int32_t i = c->alloc_misc_item();
    misc_item_t& item = c->map.item_array[i];
    item.type = ITEM_CITY;
    item_param(item, 3) = city;
    bounds5_reset(item.bounds);
    const float a[3] = {x - r, -1000.0f, z - r}, b[3] = {x + r, 1000.0f, z + r}, d[3] = {x - r, 0.0f, z + r},
                e[3] = {x + r, 0.0f, z - r};
    for (const float* p : {a, b, d, e}) bounds5_extend(item.bounds, p);
    item.list_node = c->live_cities.append(i);
  }
  test_area_map_t* view = nullptr;
};

TEST_F(overview_test, the_map_rebuilds_after_2000_cm_and_follows_the_camera_every_frame) {
  move_to(1999.0f, 0.0f);
  EXPECT_TRUE(view->rebuilds.empty());
  EXPECT_EQ(view->centre, orvex::vec_t(1999.0f, 0.0f, 0.0f));
  move_to(2001.0f, 0.0f);
  ASSERT_EQ(view->rebuilds.size(), 1u);
  EXPECT_EQ(overview_map_state().last_position, orvex::vec_t(2001.0f, 0.0f, 0.0f));
  // Measured from the last rebuild, not from the last frame.
  move_to(3500.0f, 0.0f);
  move_to(4000.0f, 0.0f);
  EXPECT_EQ(view->rebuilds.size(), 1u);
  move_to(4002.0f, 0.0f);
  EXPECT_EQ(view->rebuilds.size(), 2u);
  // An invalidated map rebuilds where it stands.
  invalidate_overview_map();
  top()->update_overview_map();
  EXPECT_EQ(view->rebuilds.size(), 3u);
  // Hidden, it only follows.
  overview_map_state().shown = false;
  move_to(90000.0f, 0.0f);
  EXPECT_EQ(view->rebuilds.size(), 3u);
  EXPECT_EQ(view->centre, orvex::vec_t(90000.0f, 0.0f, 0.0f));
}

TEST_F(overview_test, a_city_shows_close_up_and_the_whole_area_stays_within_the_clamps) {
  add_city(100000.0f, 50000.0f, 30000.0f, 7);
  struct {
    float x, z;
    bool city_view;
    int32_t city;
    float zoom, line, cx, cz;
  } rows[] = {
      {100000.0f, 50000.0f, true, 7, 140000.0f, 3500.0f, 100000.0f, 50000.0f},
      {100000.0f, 55000.0f, false, -1, 590000.0f, 7000.0f, 100000.0f, 55000.0f},
      {2000000.0f, -900000.0f, true, -1, 590000.0f, 7000.0f, 850000.0f, -650000.0f},
      {-2000000.0f, 900000.0f, true, -1, 590000.0f, 7000.0f, -1200000.0f, 650000.0f},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.x);
    overview_map_state().city_view = r.city_view;
    view->rebuilds.clear();
    move_to(r.x, r.z);
    ASSERT_EQ(view->rebuilds.size(), 1u);
    EXPECT_EQ(overview_map_state().city, r.city);
    EXPECT_FLOAT_EQ(overview_map_state().zoom, r.zoom);
    EXPECT_FLOAT_EQ(view->zoom, r.zoom);
    EXPECT_EQ(view->city_index, r.city);
    EXPECT_FLOAT_EQ(view->road_half_width, r.line);
    EXPECT_EQ(view->follow, 1);
    EXPECT_EQ(view->labels_dirty, 1);
    const bounds5_t& box = view->rebuilds.back();
    EXPECT_FLOAT_EQ(box.min[0], r.cx - r.zoom);
    EXPECT_FLOAT_EQ(box.max[0], r.cx + r.zoom);
    EXPECT_FLOAT_EQ(box.min[2], r.cz - r.zoom);
    EXPECT_FLOAT_EQ(box.max[2], r.cz + r.zoom);
    EXPECT_FLOAT_EQ(box.min[1], -r.zoom);
  }
}

}  // namespace
