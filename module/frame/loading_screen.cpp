// The loading window and the menu music. While a world is built the frame
// loop stands still, so each progress report draws a frame of the user
// interface by itself; the bar moves one stage per message and within a
// stage by the reported steps.
#include <cstring>

#include "base/bridge_registry.h"
#include "base/client_calls.h"
#include "base/engine_api.h"
#include "base/item_lock.h"
#include "base/text_util.h"
#include "base/view_lookup.h"
#include "frame/client_frame.h"
#include "frame/game_bridge.h"
#include "frame/game_client.h"
#include "vx/codes.h"
#include "vx/entity.h"
#include "vx/evalue.h"

namespace {

enum : int { LOADING_TEXT_VIEW = 100, LOADING_BAR_VIEW = 110 };
enum : uint32_t { MUSIC_FLAGS = SND_F_MUSIC | SND_F_LOOP | SND_F_STREAM };

void switch_tags(int off, int on) {
  vxapi::snd_disable_tag(off);
  vxapi::snd_set_current_tag(on);
  vxapi::_snd_enable_tag(on, SND_ENABLE_RESUME);
}

// The view with the id in the window, found while the window is pinned.
c_item_t* loading_view(c_item_t* window, int id) {
  if (!citem_acquire(window)) return nullptr;
  c_item_t* view = find_child_by_id(entity_of_item(window), id, true);
  citem_release(window);
  return view;
}

void set_bar(c_item_t* bar, float value) {
  const client_ui_calls_t* ui = client_ui_calls();
  if (ui && ui->set_progress) ui->set_progress(bar, value);
}

}  // namespace

void game_client::begin_loading(int stages) {
  switch_tags(SND_TAG_WORLD, SND_TAG_MENU);
  // No stage count would make every fraction infinite: one stage then.
  loading_stages = stages > 0 ? stages : 1;
  loading_stage = -1;
  stage_fraction = 1.0f / static_cast<float>(loading_stages);
  if (loading_window) return;
  const client_ui_calls_t* ui = client_ui_calls();
  if (!ui || !ui->winsert) return;
  loading_window = ui->winsert("loading", "start", 0, "/ui/loading.esc", 1);
  if (!loading_window) return;
  if (ui->set_splash) ui->set_splash(loading_window);
  loading_message("@@ui_loading@@");
  draw_loading_frame();
}

void game_client::loading_message(const char* text) {
  if (!loading_window) return;
  if (c_item_t* label = loading_view(loading_window, LOADING_TEXT_VIEW)) {
    if (citem_acquire(label)) {
      if (entity_t* e = entity_of_item(label)) evalue_set(e->get_evalue_root(), e, "value", text ? text : "");
      citem_release(label);
    }
  }
  if (c_item_t* bar = loading_view(loading_window, LOADING_BAR_VIEW)) {
    ++loading_stage;
    set_bar(bar, static_cast<float>(loading_stage) / static_cast<float>(loading_stages));
  }
  draw_loading_frame();
}

void game_client::loading_progress(int step, int total) {
  if (!loading_window) return;
  if (c_item_t* bar = loading_view(loading_window, LOADING_BAR_VIEW)) {
    float within = 0.0f;
    if (total > 0) within = static_cast<float>(step) * stage_fraction / static_cast<float>(total);
    set_bar(bar, static_cast<float>(loading_stage) / static_cast<float>(loading_stages) + within);
  }
  draw_loading_frame();
}

void game_client::draw_loading_frame() {
  float clear[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  if (bridge && bridge->registry) std::memcpy(clear, bridge->registry->get_background_color().rgba, sizeof clear);
  vxapi::gfx_begin_frame(device);
  vxapi::gfx_begin_update(fbuffer, static_cast<gfx_path_t>(render_path));
  vxapi::gfx_depth_mask(fbuffer, true);
  vxapi::gfx_color_mask(fbuffer, true, true, true, true);
  vxapi::gfx_clear_color(fbuffer, clear);
  vxapi::gfx_clear(fbuffer, true, true, true, false);
  ui_pass(fbuffer);
  vxapi::gfx_end_update(fbuffer);
  vxapi::gfx_end_frame(device);
  vxapi::gfx_swapbuffers(fbuffer);
}

void game_client::end_loading() {
  stop_music(true);
  switch_tags(SND_TAG_MENU, SND_TAG_WORLD);
  if (!loading_window) return;
  const client_ui_calls_t* ui = client_ui_calls();
  if (ui && ui->set_splash) ui->set_splash(nullptr);
  if (ui && ui->wremove) ui->wremove(loading_window);
  loading_window = nullptr;
}

void game_client::play_music(const char* file) {
  if (!file) file = "";
  if (music && vxapi::snd_playing(music)) {
    vxapi::snd_volume(music, 1.0f);
    music_fade = 0.0f;
    return;
  }
  if (music && std::strcmp(music_file, file) == 0) {
    vxapi::snd_play(music);
    return;
  }
  // A stopped sound of another file gives way to the one asked for.
  if (music) stop_music(false);
  music = vxapi::_snd_new(file, MUSIC_FLAGS, SND_TAG_CURRENT);
  if (!music) return;
  strncpy_z(music_file, file, sizeof music_file);
  vxapi::snd_play(music);
}

void game_client::stop_music(bool fade) {
  if (!music) return;
  if (fade) {
    music_fade = 1.0f;
    return;
  }
  if (vxapi::snd_playing(music)) vxapi::snd_stop(music);
  vxapi::snd_delete(music);
  music = nullptr;
  music_fade = 0.0f;
  music_file[0] = '\0';
}
