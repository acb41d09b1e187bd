// A client with its video open on the recording driver over a world of
// doubles: the frame, the loading screen and the render passes are driven
// by hand, the UI and the mode handler are stand-ins that note their calls.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "base/bridge_registry.h"
#include "doubles/world_fixture.h"
#include "frame/class_registry.h"
#include "frame/client_frame.h"
#include "frame/game_client.h"
#include "frame/render_frame.h"
#include "render/render_queues.h"
#include "vx/core_types.h"
#include "vx/gfx_rec.h"
#include "vx/oswindow.h"
#include "vx/snd.h"

// The client with its fields in reach.
struct test_client : game_client {
  using common_proc::app_active;
  using common_proc::render_path;
  using common_proc::request;
  using game_client::bridge;
  using game_client::loading_stage;
  using game_client::loading_stages;
  using game_client::loading_window;
  using game_client::music;
  using game_client::music_fade;
  using game_client::pending_command;
  using game_client::view_params;
};

// An environment that notes what the passes ask it to draw.
class sky_env_t : public double_environment_t, public sky_drawer_t {
 public:
  void draw_skybox(int kind) override { calls().push_back("skybox " + std::to_string(kind)); }
  void draw_sun(int kind) override { calls().push_back("sun " + std::to_string(kind)); }
  static std::vector<std::string>& calls() {
    static std::vector<std::string> c;
    return c;
  }
};

// An avatar that moves along x.
class mover_t : public double_vehicle_t, public velocity_source_t {
 public:
  orvex::vec_t get_velocity() const override { return {300.0f, 0.0f, 0.0f}; }
};

inline std::vector<std::string>& frame_calls() {
  static std::vector<std::string> c;
  return c;
}

class frame_test : public world_test {
 protected:
  void SetUp() override {
    // The world fixture made the queues and the shader records; the
    // recording driver is reset after they are gone.
    world_test::SetUp();
    gfx_rec_trace_enable(true);
    gfx_rec_trace_clear();
    vx_oswindow_reset();
    vx_snd_reset();
    static const entity_reg_t records[] = {class_record<sky_env_t>("test.environment", ENT_REG_WORLD),
                                           class_record<mover_t>("test.mover", 0)};
    for (const entity_reg_t& r : records) entity_register(&r);
    sky_env_t::calls().clear();
    frame_calls().clear();
    for (const char* name : {"g_fps", "r_path", "r_gamma"}) register_variable(name);
    vxapi::gfx_init_devices();
    static const client_ui_calls_t ui = {
        [] { frame_calls().push_back("ui_recache"); },
        [](gfx_fbuffer_t*) { frame_calls().push_back("ui_process"); },
        nullptr,
        nullptr,
        nullptr,
        nullptr,
    };
    set_client_ui_calls(&ui);
    set_client_mode_handler([] {
      frame_calls().push_back("mode_handler");
      current_client_as()->pending_command.set = false;
    });
    // The engine runs the client's handler in its frames and ends it with the other processes.
    client = new test_client;
    vxapi::process_add(client, 0);
    ASSERT_TRUE(client->init_video(video_mode_request("rec", "rec", "640x480x16x60", false), false));
    vx_clock_set_fixed_dt(0.1);
  }
  void TearDown() override {
    mirror_pass = 0;
    lightning_flash = 0;
    client->bridge = nullptr;
    client->stop_music(false);
    client->shutdown_video();
    set_client_ui_calls(nullptr);
    set_client_mode_handler(nullptr);
    world_test::TearDown();
    vxapi::gfx_shutdown_devices();
    gfx_rec_reset();
    vx_oswindow_reset();
    vx_snd_reset();
    vx_console_reset();
  }
  // A second of silence as a WAVE file, for the music.
  void put_music(const char* path) {
    const uint32_t rate = 8000, bytes = rate * 2;
    std::string w = "RIFF";
    auto u32 = [&w](uint32_t v) {
      for (int i = 0; i < 4; ++i) w.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    auto u16 = [&w](uint16_t v) {
      w.push_back(static_cast<char>(v & 0xFF));
      w.push_back(static_cast<char>(v >> 8));
    };
    u32(36 + bytes);
    w += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    w += "data";
    u32(bytes);
    w.append(bytes, '\0');
    put(path, w);
  }
  // One frame of the engine's loop, 0.1 s long.
  static void frame() { vxapi::sys_frame(); }
  static test_client* current_client_as() { return static_cast<test_client*>(current_client); }
  static void register_variable(const char* name) {
    for (int i = 0; i < GAME_VARIABLE_COUNT; ++i)
      if (std::strcmp(game_variables[i].name, name) == 0) vxapi::_cvar_register_variable(&game_variables[i], 0);
  }
  static void set_var(const char* name, const char* value) {
    std::string line = std::string("set ") + name + " " + value;
    vxapi::cmd_execute(line.c_str());
  }
  // A game world on the fixture map whose environment draws the sky and
  // whose avatar is a mover, made the client's world.
  game_bridge_t* game_world(int mode = WORLD_GAME) {
    put("/scripts/game/game.esc",
        "def game.ctrl {\n name:\"game\"\n def test.environment { name:\"environment\" }\n}\n");
    put("/scripts/editor/edit.esc",
        "def editor.ctrl {\n name:\"editor\"\n def test.environment { name:\"environment\" }\n}\n");
    put("/scripts/test/mover.esc", "def test.mover { name:\"truck\" }\n");
    game_bridge_t* b = new_bridge();
    const bool made = mode == WORLD_EDITOR ? b->spawn_editor_bridge("road") : b->spawn_game_bridge("road", mode);
    EXPECT_TRUE(made);
    EXPECT_TRUE(b->spawn_avatar("/scripts/test/mover.esc"));
    client->bridge = b;
    return b;
  }
  static mover_t* avatar_of(game_bridge_t* b) { return dynamic_cast<mover_t*>(entity_of_item(b->registry->avatar)); }

  test_client* client = nullptr;
};
