// The game controller's side of the game's small windows: the impulses that
// open the radio, the emergency call and the bug report, the sleeping
// dialog, the sleep itself and the music player of the "/music/" folder.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "base/actor_calls.h"
#include "base/bridge_registry.h"
#include "base/engine_api.h"
#include "base/environment_calls.h"
#include "base/folder_names.h"
#include "base/game_window_calls.h"
#include "base/item_lock.h"
#include "game/economy_ctrl.h"
#include "game/game_ctrl.h"
#include "vx/vfs.h"

namespace {

enum : int { IMPULSE_BUG_REPORT = 90, IMPULSE_RADIO = 161, IMPULSE_CALL911 = 182 };
enum : uint32_t { SHOW_MODAL = 0x20000000 };
constexpr float impulse_guard_seconds = 0.4f;

// Looks at the last three characters only and ignores case; has_music_extension also wants the dot
// when a file is played.
bool has_music_suffix(const std::string& name) {
  if (name.size() < 3) return false;
  const char* tail = name.c_str() + name.size() - 3;
  return strcasecmp(tail, "ogg") == 0 || strcasecmp(tail, "wav") == 0;
}

bool has_music_extension(const std::string& path) {
  if (path.size() < 4) return false;
  const char* tail = path.c_str() + path.size() - 4;
  return strcasecmp(tail, ".ogg") == 0 || strcasecmp(tail, ".wav") == 0;
}

// The window of the registry, inserted when missing, then shown.
c_item_t* open_window(bridge_registry_t* registry, const char* group, const char* name, uint32_t flags,
                      const char* script) {
  // Finds or inserts the window but does not show it: each caller does that. Flags and script
  // matter only on insertion.
  if (!registry) return nullptr;
  c_item_t* w = registry->find_window(group, name);
  if (!w) w = registry->insert_window(group, name, flags, script);
  return w;
}

// A message on the player truck's HUD; nothing without one.
void hud_message(bridge_registry_t* registry, const char* text) {
  if (!registry) return;
  with_calls<car_actor_calls_t>(registry->avatar, [&](car_actor_calls_t& car) {
    if (car_hud_calls_t* hud = car.hud()) hud->add_message(text, false);
  });
}

}  // namespace

// ---- impulses ----

void game_ctrl_t::window_impulses() {
  // The bug report has no default binding: a player's controls file binds
  // its impulse ("bugreport", named with the game's other impulses).
  bridge_registry_t* registry = registry_of(this);
  // Leaves before any impulse is tested, so the guard is not spent when there is no registry.
  if (!registry) return;
  // Arms the guard shared with update_impulses, so at most one of the three windows opens per
  // call, with the radio tested first.
  auto fired = [&](int code) {
    if (saved.impulse_guard > 0.0f || vxapi::inp_impulse_value(code) == 0.0f) return false;
    saved.impulse_guard = impulse_guard_seconds;
    return true;
  };
  if (fired(IMPULSE_RADIO)) {
    if (c_item_t* w = open_window(registry, "radio", "game", 1, "/ui/gradio.esc"))
      registry_ui_calls()->wshow(w, SHOW_MODAL);
  }
  if (fired(IMPULSE_CALL911)) {
    int32_t money = 0, price = 0;
    const bool economy = with_calls<entity_t>(registry->economy, [&](entity_t& e) {
      if (auto* ec = dynamic_cast<economy_ctrl_t*>(&e)) {
        money = ec->get_money();
        price = ec->get_call911_price();
      }
    });
    // With 50 in hand and a price of 80 only the message appears; an equal sum opens the window.
    // Without an economy the window opens too. No money is taken here.
    if (economy && money < price) {
      hud_message(registry, "@@ui_not_enough_money@@");
    } else if (c_item_t* w = open_window(registry, "service", "call911", 4, "/ui/gcall911.esc")) {
      registry_ui_calls()->wshow(w, SHOW_MODAL);
    }
  }
  if (fired(IMPULSE_BUG_REPORT)) {
    if (c_item_t* w = open_window(registry, "system_04", "bugreport", 1, "/ui/system/bugreport.esc")) {
      // The viewer's position is handed over before the window is shown. The lock covers only the
      // handler call, and a window without that handler is still shown.
      float camera[3];
      get_viewer_position(camera);
      if (citem_acquire(w)) {
        if (auto* h = window_handler_as<bug_report_calls_t>(w)) h->set_report_position(camera);
        citem_release(w);
      }
      registry_ui_calls()->wshow(w, SHOW_MODAL);
    }
  }
}

void game_ctrl_t::open_sleeping_dialog() {
  c_item_t* w = open_window(registry_of(this), "sleeping", "game", 1, "/ui/dialogs/sleeping.esc");
  if (!w) return;
  registry_ui_calls()->wshow(w, SHOW_MODAL);
  registry_ui_calls()->pshow(0);
}

// ---- sleep ----

void game_ctrl_t::sleep(int32_t minutes) {
  // A negative value would become a huge unsigned step of the clock.
  if (minutes < 0) minutes = 0;
  saved.clock += static_cast<uint32_t>(minutes);
  // Set after the clock has advanced, so it holds the minute of waking.
  saved.fatigue_clock = saved.clock;
  // Capped at 1 before the rest is taken off: 180 minutes turn 0.8 into 0.3 and 1.4 into 0.5, and
  // 360 or more always clear it.
  saved.fatigue = std::max(0.0f, std::min(saved.fatigue, 1.0f) - static_cast<float>(minutes) / 360.0f);
  with_calls<traffic_calls_t>(traffic, [](traffic_calls_t& t) { t.remove_ai_truck_car(); });
  bridge_registry_t* registry = registry_of(this);
  bool female = false;
  if (registry) {
    with_calls<environment_editor_calls_t>(registry->environment, [&](environment_editor_calls_t& env) {
      // The clock runs on across days, so the environment gets only the remainder within the day.
      env.set_time_of_day(static_cast<int32_t>(saved.clock % minutes_per_day), 0);
    });
    with_calls<entity_t>(registry->economy, [&](entity_t& e) {
      if (auto* ec = dynamic_cast<economy_ctrl_t*>(&e)) female = ec->player_voice_female();
    });
  }
  const char* yawn = female ? "/sounds/ui/yawn_female.ogg" : "/sounds/ui/yawn.ogg";
  if (snd_handle_t* s = vxapi::_snd_new(yawn, SND_F_AUTO_FREE, SND_TAG_WORLD)) vxapi::snd_play(s);
  // Comes last, when clock, fatigue and time of day already hold their values after the sleep.
  after_sleep();
}

// ---- music ----

void game_ctrl_t::build_music_list() {
  // Rebuilds the list from regular files with a music suffix. The suffix is tested on the whole
  // name, and only the stored copy is cut to music_name_max.
  music_names.clear();
  for (const std::string& name : folder_names("/music")) {
    vfs_stat_t st{};
    const std::string path = "/music/" + name;
    if (!vxapi::vfs_stat(path.c_str(), &st) || (st.mode & VFS_S_IFMT) != VFS_S_IFREG) continue;
    if (!has_music_suffix(name)) continue;
    music_names.push_back(name.substr(0, music_name_max));
  }
  // Track indices count in this order, which ignores case, so a rebuild can give a file another
  // index.
  std::sort(music_names.begin(), music_names.end(),
            [](const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) < 0; });
  music_count = static_cast<uint32_t>(music_names.size());
}

// The pointer belongs to music_names and lasts only until the list is rebuilt; an index past the
// end gives null.
const char* game_ctrl_t::track_name(uint32_t index) const {
  return index < music_names.size() ? music_names[index].c_str() : nullptr;
}

// The old track is stopped and deleted first, even when the new name turns out empty or is
// refused.
void game_ctrl_t::play_music_file(const char* name) {
  if (music_track) {
    vxapi::snd_stop(music_track);
    vxapi::snd_delete(music_track);
    music_track = nullptr;
  }
  if (!name || !*name) {
    music_index = static_cast<uint32_t>(-1);
    return;
  }
  // Set before the path is checked, so after a refused file advance_track finds music on with no
  // track and moves to the next.
  music_on = true;
  char path[64];
  const int n = std::snprintf(path, sizeof path, "/music/%s", name);
  // snprintf returns the full length wanted, so 64 or more means the path was cut. With the 7
  // characters of "/music/", names of up to 56 fit.
  if (n > 0 && static_cast<size_t>(n) < sizeof path && has_music_extension(path)) {
    music_track = vxapi::_snd_new(path, SND_F_MUSIC | SND_F_STREAM, SND_TAG_WORLD);
    if (music_track) vxapi::snd_play(music_track);
    return;
  }
  hud_message(registry_of(this), "@@ui_wrong_track@@");
}

// A negative index silences the track but leaves music_on alone, so advance_track may start again
// from the first track.
void game_ctrl_t::play_track(int32_t index) {
  if (index < 0) {
    if (music_track) {
      vxapi::snd_stop(music_track);
      vxapi::snd_delete(music_track);
      music_track = nullptr;
    }
    music_index = static_cast<uint32_t>(-1);
    return;
  }
  const char* name = track_name(static_cast<uint32_t>(index));
  // An index past the list leaves the current track playing.
  if (!name) return;
  music_index = static_cast<uint32_t>(index);
  play_music_file(name);
}

// Keeps music_index; clearing music_on is what stops advance_track from starting the next track.
void game_ctrl_t::stop_music() {
  if (!music_on) return;
  if (music_track) {
    vxapi::snd_stop(music_track);
    vxapi::snd_delete(music_track);
    music_track = nullptr;
  }
  music_on = false;
}

// Does nothing while music is off, the list is empty or a track still plays.
bool game_ctrl_t::advance_track() {
  if (!music_on || music_count == 0) return false;
  if (music_track && vxapi::snd_playing(music_track)) return false;
  // Wraps at the end: with 4 tracks, 3 goes to 0. The unsigned -1 that stands for no track also
  // overflows to 0.
  music_index = (music_index + 1) % music_count;
  play_track(static_cast<int32_t>(music_index));
  return true;
}
