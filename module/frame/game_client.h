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
  // A command that acts on the running world can act now: false, with a line
  // naming the command, while no world runs or a world change waits for the
  // frame's end (the world it would act on is about to go).
  bool world_command_can_run(const char* name) const;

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

  // ---- the frame, the video overrides, the view and the cubes ----
  void handler() override;
  // Draws and shows one frame; sweep: the frame loop's frames (not those
  // drawn during long operations) sweep the resource cache.
  void draw_frame(bool sweep);
  void ui_pass(gfx_fbuffer_t* fb);
  int choose_render_path();
  bool init_video(const video_mode_request& request, bool ignored_style) override;
  bool restore_video(const video_mode_request& request) override;
  void shutdown_video() override;
  void suspend_video() override;
  void setup_view();
  void get_view(gfx_view_t* out) const;
  void set_view(const gfx_view_t* view);
  void apply_gamma();
  bool create_reflection_cubes();
  void release_reflection_cubes();
  // The switch happens in the next frame in which the application is active.
  void request_video_switch(const char* driver_name, const char* device_name, const char* mode, bool fullscreen);
  int get_render_path() const { return render_path; }
  c_item_t* get_world_cube_texture() const { return world_cube_texture; }
  gfx_drawable_t* get_world_cube() const { return world_cube; }
  gfx_drawable_t* get_water_cube() const { return water_cube; }

  // ---- the loading screen and the menu music ----
  void begin_loading(int stages);
  void loading_message(const char* text);
  void loading_progress(int step, int total);
  void end_loading();
  void draw_loading_frame();
  void play_music(const char* file);
  void stop_music(bool fade);

  // ---- the mode commands ----
  // Runs the pending command; the flag is cleared first.
  void run_pending_command();
  // Ends the current world, if one runs.
  void destroy_bridge();
  void show_fatigue_panel(bool flag);
  // The "cheat" command being executed, at once.
  void cheat();

 protected:
  gfx_view_t view_params{};
  game_bridge_t* bridge = nullptr;
  c_item_t* console_window = nullptr;
  surface_data_t* surfaces = nullptr;
  int surface_count = 0;
  bool matters_requested = false;
  c_item_t* loading_window = nullptr;
  int loading_stages = 0;
  int loading_stage = -1;
  float stage_fraction = 1.0f;
  bool video_switch_pending = false;
  video_mode_request video_switch;
  snd_handle_t* music = nullptr;
  float music_fade = 0.0f;
  char music_file[128] = {};  // the file the music sound was made from
  pending_command_t pending_command;
  c_item_t* reflection_item = nullptr;
  c_item_t* generic_reflection = nullptr;
  c_item_t* world_cube_texture = nullptr;
  gfx_drawable_t* world_cube = nullptr;
  c_item_t* water_cube_texture = nullptr;
  gfx_drawable_t* water_cube = nullptr;

 private:
  friend struct mode_steps;
  void register_commands();
  void register_variables(int first, int last);
  void run_first_mode();
  // The first "map" came from the command line: its failure is the program's.
  bool map_from_command_line = false;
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
enum : int { GAME_VARIABLE_COUNT = 48 };
