/*
 * Runs the client one frame at a time and checks what a frame does and in which order. A test sets
 * a variable, posts a request or switches the window's activity, calls frame(), and then reads the
 * client's state, the recorder's trace or the list in frame_calls(). Path changes and video
 * switches take effect inside a frame and wait while the window is inactive. frame_calls() keeps
 * growing, so it is cleared just before a frame whose calls matter.
 */
#include <algorithm>

#include "frame_fixture.h"
#include "support/log_capture.h"
#include "vx/win32_script.h"

namespace {

using client_frame_test = frame_test;

bool has(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

TEST_F(client_frame_test, the_render_path_comes_from_r_path_with_fallbacks) {
  struct {
    const char* r_path;
    uint32_t offered;  // bit p: path p
    int chosen;
  } cases[] = {
      // "x" is refused by the variable and keeps the "3" before it.
      {"3", 0x7FFE, 3}, {"x", 0x7FFE, 3},         {"1", 0x7FFE, 1},          {"13", 0x7FFE, 13},   {"5", 0x7FFE, 3},
      {"2", 0x7FFE, 2}, {"2", 0x7FFE & ~0x4u, 3}, {"7", 0x7FFE & ~0x80u, 3}, {"7", 0x2 | 0x40, 1}, {"5", 0x2, 1},
  };
  // 0x7FFE offers paths 1 to 14. Being offered is not enough: "5" gives 3 even then. When the
  // wanted path is missing the choice goes to 3, and when 3 is missing too, as with 0x2 | 0x40
  // (paths 1 and 6), it goes to 1.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.r_path) + " " + std::to_string(c.offered));
    set_var("r_path", c.r_path);
    gfx_rec_set_paths(c.offered);
    EXPECT_EQ(client->choose_render_path(), c.chosen);
  }
}

TEST_F(client_frame_test, a_path_change_waits_until_the_application_is_active) {
  game_bridge_t* b = game_world();
  frame();
  ASSERT_EQ(client->get_render_path(), 3);
  // The frame above has settled on path 3, so the 3 seen after two inactive frames shows that the
  // new value is being held back.
  set_var("r_path", "1");
  vx_oswindow_set_active(false);
  frame();
  frame();
  EXPECT_EQ(client->get_render_path(), 3);
  EXPECT_FALSE(client->is_app_active());

  // The first active frame changes the path, the next one takes the focus back.
  vx_oswindow_set_active(true);
  // Cleared by hand so that finding both set afterwards proves the path change set them.
  b->cube_dirty_world = b->cube_dirty_water = false;
  frame_calls().clear();
  frame();
  EXPECT_EQ(client->get_render_path(), 1);
  EXPECT_TRUE(has(frame_calls(), "ui_recache"));
  EXPECT_TRUE(b->cube_dirty_world && b->cube_dirty_water);
  EXPECT_FALSE(client->is_app_active());
  frame();
  EXPECT_TRUE(client->is_app_active());
  gfx_rec_mark("after");
  frame();
  std::vector<std::string> updates = gfx_rec_trace_calls(gfx_rec_trace_since("after"), {"begin_update"});
  ASSERT_FALSE(updates.empty());
  EXPECT_EQ(updates.front(), "begin_update 1");
}

TEST_F(client_frame_test, losing_the_focus_pauses_a_game_world) {
  game_bridge_t* b = game_world();
  vx_oswindow_set_active(false);
  frame();
  EXPECT_EQ(b->pause_count, 1);
  vx_oswindow_set_active(true);
  frame();
  EXPECT_EQ(b->pause_count, 0);
}

TEST_F(client_frame_test, a_video_switch_waits_for_an_active_frame) {
  vx_oswindow_set_active(false);
  frame();
  // The request is only noted here; the inactive frame after it leaves the width at 640.
  client->request_video_switch("rec", "rec", "800x600x32x60", false);
  frame();
  EXPECT_EQ(client->get_request().width, 640);
  vx_oswindow_set_active(true);
  frame_calls().clear();
  frame();
  EXPECT_EQ(client->get_request().width, 800);
  EXPECT_EQ(client->view_params.viewport[1], 800.0f);
  EXPECT_TRUE(has(frame_calls(), "ui_recache"));
  EXPECT_NE(client->get_world_cube(), nullptr) << "the cubes come back with the video";
}

TEST_F(client_frame_test, a_failed_switch_falls_back_and_a_failed_fallback_ends_the_program) {
  log_capture_t log;
  // No driver is called "vulkan", so the switch fails and the client goes back to the previous
  // 640-wide request, with a frame buffer in place.
  client->request_video_switch("vulkan", "rec", "800x600x32x60", false);
  frame();
  EXPECT_TRUE(log.contains("Failed to switch video mode."));
  EXPECT_FALSE(log.contains("Failed to switch back to previous video mode."));
  EXPECT_EQ(client->get_request().width, 640);
  EXPECT_NE(client->get_fbuffer(), nullptr);
  EXPECT_FALSE(vx_quit_requested());

  // Now no device can start, so going back to the old mode fails as well. The script answers the
  // message box with OK, and the pending command is set to show that the frame stops before
  // reaching it.
  gfx_rec_fail_device_init(true);
  client->request_video_switch("vulkan", "rec", "800x600x32x60", false);
  w32::begin_script();
  w32::answer_message_box(IDOK);
  frame_calls().clear();
  client->pending_command.set = true;
  frame();
  EXPECT_TRUE(w32::end_script().empty());
  EXPECT_TRUE(log.contains("Failed to switch back to previous video mode."));
  EXPECT_TRUE(vx_quit_requested());
  EXPECT_EQ(vx_exit_status(), 1);
  EXPECT_FALSE(has(frame_calls(), "mode_handler"));
  gfx_rec_fail_device_init(false);
  vx_request_exit(0);
}

TEST_F(client_frame_test, g_fps_logs_one_line_per_frame_of_a_running_world) {
  set_var("g_fps", "1");
  log_capture_t log;
  frame();
  EXPECT_FALSE(log.contains(" fps / tc:"));
  // The line needs a world. Each frame lasts 0.1 s, which the line shows as 100.0 ms and 1 / 0.1 =
  // 10.0 fps.
  game_world();
  frame();
  frame();
  size_t n = 0;
  for (const std::string& l : log.lines())
    n += l.find("100.0 ms / 10.0  fps / tc:0 / TPS: 0.0   M") != std::string::npos;
  EXPECT_EQ(n, 2u);
  set_var("g_fps", "0");
  frame();
  n = 0;
  for (const std::string& l : log.lines()) n += l.find(" fps / tc:") != std::string::npos;
  EXPECT_EQ(n, 2u);
}

TEST_F(client_frame_test, a_fade_lasts_twenty_frames_of_a_tenth_of_a_second) {
  put_music("/music/menu.wav");
  client->play_music("/music/menu.wav");
  ASSERT_NE(client->music, nullptr);
  snd_handle_t* music = client->music;
  client->stop_music(true);
  // Each 0.1 s frame takes 0.05 off the volume: 0.95 after frame 1, 0.05 after frame 19. The 20th
  // reaches zero and releases the handle, so the loop stops one short, while the handle can still
  // be queried.
  for (int i = 1; i < 20; ++i) {
    frame();
    ASSERT_NE(client->music, nullptr) << i;
    vx_snd_info_t info{};
    ASSERT_TRUE(vx_snd_get_info(music, &info));
    EXPECT_NEAR(info.volume, 1.0f - 0.05f * static_cast<float>(i), 1e-4f) << i;
  }
  frame();
  EXPECT_EQ(client->music, nullptr);
  EXPECT_EQ(vx_snd_handle_count(), 0);
}

// The pending command comes last, after the drawing and the path change.
TEST_F(client_frame_test, the_pending_command_runs_last) {
  // The first frame settles the starting path, so the "ui_recache" below comes from the change to
  // path 1.
  frame();
  set_var("r_path", "1");
  client->pending_command.set = true;
  frame_calls().clear();
  frame();
  EXPECT_EQ(frame_calls(), (std::vector<std::string>{"ui_process", "ui_recache", "mode_handler"}));
  // The command is used up by one run, so the next frame does not repeat it.
  frame_calls().clear();
  frame();
  EXPECT_EQ(frame_calls(), std::vector<std::string>{"ui_process"});
}

TEST_F(client_frame_test, the_view_record_and_the_gamma_follow_the_window) {
  EXPECT_EQ(client->view_params.z_near, 64.0f);
  EXPECT_EQ(client->view_params.z_far, 20000.0f);
  EXPECT_EQ(client->view_params.fov, 50.0f);
  const float rect[4] = {0, 640, 480, 0};
  EXPECT_EQ(std::memcmp(client->view_params.viewport, rect, sizeof rect), 0);
  EXPECT_EQ(std::memcmp(client->view_params.scissor, rect, sizeof rect), 0);
  gfx_view_t v{};
  client->get_view(&v);
  v.fov = 70.0f;
  client->set_view(&v);
  EXPECT_EQ(client->view_params.fov, 70.0f);

  set_var("r_gamma", "1.4");
  client->apply_gamma();
  EXPECT_FLOAT_EQ(gfx_rec_gamma(client->get_device()), 1.4f);
}

TEST_F(client_frame_test, a_device_without_cube_maps_starts_without_cubes) {
  ASSERT_NE(client->get_world_cube(), nullptr);
  ASSERT_NE(client->get_water_cube(), nullptr);
  client->shutdown_video();
  EXPECT_EQ(client->get_world_cube(), nullptr);
  gfx_rec_set_query(GFX_Q_CUBE_MAPS, 0);
  ASSERT_TRUE(client->init_video(video_mode_request("rec", "rec", "640x480x16x60", false), false));
  EXPECT_EQ(client->get_world_cube(), nullptr);
  EXPECT_EQ(client->get_water_cube(), nullptr);
  frame();  // a frame goes on without them
}

TEST_F(client_frame_test, cubes_that_cannot_be_made_are_named_and_the_video_still_opens) {
  EXPECT_EQ(vxapi::oswindow_get_window(OSWIN_MAIN)->props.style, OSWIN_STYLE_FRAMED)
      << "the game's window is framed whatever its caller asks";
  client->shutdown_video();
  // Failed drawables cost the client its cubes but not its video: init_video still returns true
  // and logs one line for each cube.
  gfx_rec_fail_drawables(true);
  log_capture_t log;
  ASSERT_TRUE(client->init_video(video_mode_request("rec", "rec", "640x480x16x60", false), false));
  EXPECT_TRUE(log.contains("[game_client] World reflection cube creation failed."));
  EXPECT_TRUE(log.contains("[game_client] Water reflection cube creation failed."));
  EXPECT_EQ(client->get_world_cube(), nullptr);
  gfx_rec_fail_drawables(false);
}

}  // namespace
