// Thin entry points into the running client; each passes to the current
// client and does nothing without one. The bodies are the frame's
// (frame/client_calls.cpp).
#pragma once

struct c_item_t;
struct def_pool_t;
struct gfx_view_t;

// Asks for a video-mode change at the next frame.
void request_video_mode(const char* driver, const char* device, const char* mode, bool fullscreen);
void client_shutdown_video();
// Copies the client's 13-word view record out (zeroed without a client) or in.
void get_view_params(gfx_view_t* out);
void set_view_params(const gfx_view_t* in);
// Whether a command on the running world can act now (the client logs why
// not); true without a client.
bool client_world_command_can_run(const char* name);
// Writes the current device's settings to "/hw_caps.def".
void store_hw_caps();
// The engine's current key bindings into "/controls.def" (temp file and
// rename; a failure is logged and the old file stays).
void save_controls();
// The editor's key bindings: the top camera's set, or the free camera's.
void restore_editor_bindings(bool free_camera);
// The game's default bindings with a set of the player's over them, in force
// from now (the engine's store of the bindings the player changed).
void restore_controls(def_pool_t* player);
// The CB radio's question menu: open, the game's and the player's bindings
// with the voice set over them and "game_menu" unbound (number keys speak,
// Escape closes the menu); closed, the first two and "esc" bound to
// "game_menu" again.
void set_cb_menu_bindings(bool open);
// The active rendering path id; 0 without a client.
int get_render_path();
void end_loading_screen();
// Advances the loading screen's bar and draws a frame.
void loading_progress(int step, int total);
// Shows a text on the loading screen and draws a frame.
void loading_message(const char* text);
// Draws one frame at once (long editor operations).
void redraw_frame();
void play_music(const char* file);
void music_fade_out();
// The client's window size; both 0 without a client or a frame buffer.
void get_window_size(int* width, int* height);
// Points the client's shared reflection texture at texture, or at the
// generic reflection texture for null.
void set_reflection_texture(c_item_t* texture);
