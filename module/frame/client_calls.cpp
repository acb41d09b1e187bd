/*
 * Lets code call the running client through plain functions, without holding a client object. Each
 * function tests current_client at the time of the call: without one, actions do nothing and
 * queries return a neutral answer, such as a cleared view or a size of 0 by 0.
 */
#include "base/client_calls.h"

#include "base/engine_api.h"
#include "frame/game_client.h"
#include "frame/module_state.h"
#include "vx/gfx.h"

void request_video_mode(const char* driver, const char* device, const char* mode, bool fullscreen) {
  if (current_client) current_client->request_video_switch(driver, device, mode, fullscreen);
}

void client_shutdown_video() {
  if (current_client) current_client->shutdown_video();
}

void get_view_params(gfx_view_t* out) {
  if (!out) return;
  if (current_client)
    current_client->get_view(out);
  else
    *out = gfx_view_t{};
}

void set_view_params(const gfx_view_t* in) {
  if (current_client && in) current_client->set_view(in);
}

// Without a client nothing forbids the command, so the answer is true.
bool client_world_command_can_run(const char* name) {
  return !current_client || current_client->world_command_can_run(name);
}

void store_hw_caps() {
  if (current_client) current_client->store_hw_caps();
}

int get_render_path() { return current_client ? current_client->get_render_path() : 0; }

void end_loading_screen() {
  if (current_client) current_client->end_loading();
}

void loading_progress(int step, int total) {
  if (current_client) current_client->loading_progress(step, total);
}

void loading_message(const char* text) {
  if (current_client) current_client->loading_message(text ? text : "");
}

void redraw_frame() {
  // A long operation started from a window runs inside a frame's window pass:
  // the frame it draws may deliver that window's events again, and must not
  // draw yet another one inside itself.
  static bool drawing = false;
  if (!current_client || drawing) return;
  // Set before the draw and cleared after it, so a call arriving from inside draw_frame returns at
  // the test above.
  drawing = true;
  current_client->draw_frame(false);
  drawing = false;
}

void play_music(const char* file) {
  if (current_client && file) current_client->play_music(file);
}

void music_fade_out() {
  if (current_client) current_client->stop_music(true);
}

// Sizes start at zero and stay so without a frame buffer; either pointer may be null.
void get_window_size(int* width, int* height) {
  int w = 0, h = 0;
  if (current_client && current_client->get_fbuffer())
    vxapi::gfx_get_window_size(current_client->get_fbuffer(), &w, &h);
  if (width) *width = w;
  if (height) *height = h;
}

// Null puts the generic reflection back, so the alias is not left on the earlier texture.
void set_reflection_texture(c_item_t* texture) {
  if (!current_client || !current_client->get_reflection_item()) return;
  vxapi::ci_set_alias(current_client->get_reflection_item(),
                      texture ? texture : current_client->get_generic_reflection());
}
