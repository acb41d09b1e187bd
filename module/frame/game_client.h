// The client process "game": the module's application, run once per frame.
// It owns the window and the video mode, the game's console commands and
// variables, the current world and the screen-level services.
#pragma once

#include "frame/common_proc.h"
#include "vx/core_types.h"
#include "vx/gfx.h"
#include "vx/matter.h"

class game_bridge_t;
struct c_item_t;
struct snd_handle_t;
struct gfx_drawable_t;

// The physical data of one surface matter, handed to the engine.
using surface_data_t = matter_data_t;

// A console command the client runs in the next frame.
struct pending_command_t {
  bool set = false;
  int argc = 0;  // words the command had, itself included
  char word[3][128] = {};
};

class game_client : public common_proc {
 public:
  game_client();
  ~game_client() override;
  void system() override;
  void mount(const char* title) override;

  // Run once, right after the client was added as a process.
  void client_startup();
  // Run once, on system message 1.
  void client_shutdown();

  // Keeps the command being executed for the next frame; a later one replaces it.
  void store_command();

  void load_surface_materials();
  void release_surface_materials();

  const pending_command_t& get_pending_command() const { return pending_command; }
  // Surface records, one per matter index below surface_count (zero where
  // the matter has no material).
  const surface_data_t* get_surfaces() const { return surfaces; }
  int get_surface_count() const { return surface_count; }
  c_item_t* get_reflection_item() const { return reflection_item; }
  c_item_t* get_generic_reflection() const { return generic_reflection; }
  c_item_t* get_console_window() const { return console_window; }
  game_bridge_t* get_bridge() const { return bridge; }

 protected:
  gfx_view_t view_params{};
  game_bridge_t* bridge = nullptr;
  c_item_t* console_window = nullptr;
  surface_data_t* surfaces = nullptr;
  int surface_count = 0;
  bool matters_requested = false;
  c_item_t* loading_window = nullptr;
  int loading_stages = 0;
  int loading_stage = 0;
  float stage_fraction = 1.0f;
  bool video_switch_pending = false;
  video_mode_request video_switch;
  snd_handle_t* music = nullptr;
  float music_fade = 0.0f;
  pending_command_t pending_command;
  c_item_t* reflection_item = nullptr;
  c_item_t* generic_reflection = nullptr;
  c_item_t* world_cube_texture = nullptr;
  gfx_drawable_t* world_cube = nullptr;
  c_item_t* water_cube_texture = nullptr;
  gfx_drawable_t* water_cube = nullptr;

 private:
  void register_commands();
  void register_variables(int first, int last);
  void run_first_mode();
  bool started = false;
  bool shut_down = false;
};

// No video mode can be set: the message box, then the program ends after an
// ordered shutdown with a failure status.
void abort_no_graphics();

// Handler of the mode commands: the current client stores the command.
void client_mode_command();

extern const char* const game_title;
extern const char* const game_version;
extern const char* const game_revision;

// The game's console records, in registration order.
extern cmd_t game_commands[];
enum : int { GAME_COMMAND_COUNT = 15 };
extern cvar_t game_variables[];
enum : int { GAME_VARIABLE_COUNT = 47 };
