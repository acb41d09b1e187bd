/*
 * Carries out the stored mode commands and the console's cheats. The frame's handler asks the
 * current client to run its pending command, and the first word picks a step of mode_steps. A step
 * that changes worlds ends the old one through destroy_bridge before new_world makes the next
 * bridge, then spawns what the mode needs. A step that must hand over to another mode stores that
 * command with cmd_execute instead of calling its step. Bindings, input, sound tags and the menu
 * flag outlast a single step, so their order within it matters.
 */
#include "frame/mode_commands.h"

#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "base/bridge_registry.h"
#include "base/engine_api.h"
#include "base/item_lock.h"
#include "base/text_util.h"
#include "frame/client_frame.h"
#include "frame/game_bridge.h"
#include "frame/game_client.h"
#include "frame/game_defs.h"
#include "frame/key_bindings.h"
#include "frame/module_state.h"
#include "frame/save_game.h"
#include "road/base_ctrl.h"
#include "vx/def.h"
#include "vx/entity.h"
#include "vx/host.h"
#include "vx/text.h"
#include "vx/ui.h"
#include "windows/truck_icons.h"

// The header's extern declaration gives this const pointer external linkage; without that include
// it would be local to this source.
const char* const avatar_script = "/scripts/game/car_actor.esc";

namespace {

// The null extra leaves out any additional set, so only the driving defaults and the player's own
// bindings remain.
void restore_game_bindings() { vxapi::_inp_restore_bindings(default_game_bindings, user_bindings, nullptr); }

// Counterpart of the unbinding in edit, main_menu and quit, where Esc must not reach the game
// menu.
void bind_menu_key() { vxapi::_inp_bind_command(vxapi::_inp_get_trigger_name("esc"), "game_menu", 1); }

void menu_sound_tags() {
  vxapi::snd_disable_tag(MODE_TAG_WORLD);
  vxapi::snd_set_current_tag(MODE_TAG_MENU);
  vxapi::_snd_enable_tag(MODE_TAG_MENU, 0);
}

bool text_empty(const char* t) { return !t || !*t; }

// The map name of a path "/maps/<name>.mbd": after the last '/', before the last '.'.
void map_name_of(const char* path, char* out, size_t size) {
  // The path is const, so the dot is cut in a copy: "/maps/europe.mbd" gives "europe". The dot is
  // searched from the name on, so one in a folder name does no harm.
  char copy[128];
  strncpy_z(copy, path ? path : "", sizeof copy);
  char* name = std::strrchr(copy, '/');
  name = name ? name + 1 : copy;
  if (char* dot = std::strrchr(name, '.')) *dot = '\0';
  strncpy_z(out, name, size);
}

// A missing variable and a text that is no number both give 0.
int stored_int(const char* name) {
  const cvar_t* v = vxapi::cvar_get(name);
  return v ? std::atoi(v->string_value()) : 0;
}

// A save that did not load leaves the career to the values the new-game
// window last stored; a face outside "face01.mat".."face99.mat" keeps the default.
void take_new_game_values(def_obj_t* ctx) {
  if (!ctx) return;
  const cvar_t* name = vxapi::cvar_get("g_player_name");
  const cvar_t* hq = vxapi::cvar_get("g_player_hq");
  ctx->set_value("player_name", name ? name->string_value() : "");
  ctx->set_value("headq_name", hq ? hq->string_value() : "");
  // The mode is held within 0..level and stored one higher, so the context gets 1..3. With g_level
  // 1 and g_player_mode 2 the inner value is 1 and "mode" becomes 2.
  const int level = std::max(0, std::min(stored_int("g_level"), 2));
  ctx->set_int("mode", std::max(0, std::min(stored_int("g_player_mode"), level)) + 1);
  const int face = stored_int("g_player_face");
  if (face >= 1 && face <= 99) {
    char img[16];
    v_snprintf0(img, sizeof img, "face%02d.mat", face);
    ctx->set_value("face_img_name", img);
  }
  // Cleared so that the next map command does not try the same save again.
  ctx->set_value("load_game_name", "");
}

}  // namespace

// The steps of the commands, with the client's own fields.
struct mode_steps {
  // The lock is the client's hold on the bridge, given back by the unlock in destroy_bridge. The
  // old bridge must be destroyed before this call, because the pointer is simply overwritten.
  static void new_world(game_client& c) {
    auto* b = new game_bridge_t;
    c.bridge = b;
    vxapi::process_add(b, 0);
    b->lock();
  }

  // The log tells which world runs, in order with the worlds that end.
  static void world_runs(game_client& c) {
    if (c.bridge && c.bridge->registry)
      c.message("[game] world '%s' (mode %d) runs", c.bridge->get_name(), c.bridge->registry->mode);
  }

  // The flag lives in the bridge and ends with it, so a step that builds a new world has to set it
  // again. While it is false, pause does nothing.
  static void set_menu_enabled(game_client& c, bool on) {
    if (c.bridge) c.bridge->game_menu_enabled = on;
  }

  static void hide_console(game_client& c) {
    if (c.console_window) ui_whide(c.console_window);
  }

  // The callback is a plain function pointer, so a lambda passed here cannot capture; arg is the
  // way to hand it a value. Without a registry nothing runs.
  static void economy(game_client& c, void (*fn)(economy_calls_t&, int), int arg) {
    bridge_registry_t* r = c.bridge ? c.bridge->registry : nullptr;
    if (r) with_pinned<economy_calls_t>(r->economy, [&](economy_calls_t& e) { fn(e, arg); });
  }

  // The save named in the context was not loaded: a career as a new game's.
  static void new_career(game_client& c, def_obj_t* ctx) {
    take_new_game_values(ctx);
    economy(
        c, [](economy_calls_t& e, int) { e.start_new_career(); }, 0);
    place_truck(c);
  }

  static void place_truck(game_client& c) {
    economy(
        c, [](economy_calls_t& e, int) { e.place_player_truck(false); }, 0);
  }

  static void quit(game_client& c) {
    // Deleted on the spot, since stop_music(true) would only start a fade and leave the sound in
    // place.
    if (c.music) {
      if (vxapi::snd_playing(c.music)) vxapi::snd_stop(c.music);
      vxapi::snd_delete(c.music);
      c.music = nullptr;
    }
    vxapi::inp_unbind_command("game_menu");
    set_menu_enabled(c, false);
    ui_premove(0);
    if (c.console_window) {
      if (const client_ui_calls_t* ui = client_ui_calls(); ui && ui->wremove) ui->wremove(c.console_window);
      c.console_window = nullptr;
    }
    c.destroy_bridge();
    // Every command of the client goes, so none can reach a client that is
    // ending; the engine terminates the processes next.
    for (int i = 0; i < GAME_COMMAND_COUNT; ++i) vxapi::cmd_unregister_command(game_commands[i].name);
    vxapi::process_terminate_all();
  }

  // Without a name only the bindings and the menu flag are renewed, and the running world stays.
  static void map(game_client& c, const char* name) {
    restore_game_bindings();
    bind_menu_key();
    set_menu_enabled(c, true);
    const bool from_command_line = c.map_from_command_line;
    // Cleared before the early return, so the flag counts for one map command only.
    c.map_from_command_line = false;
    if (!*name) return;
    // Input stays off while the world is built; the failing branch has to turn it on again itself.
    vxapi::inp_set_active(false);
    // Begun before the old world closes, so the loading window can already cover that wait.
    c.begin_loading(MAP_LOADING_STAGES);
    c.destroy_bridge();
    def_obj_t* ctx = get_game_context();
    if (ctx) {
      // Only blanks are filled, so a face or mode chosen earlier survives.
      if (text_empty(ctx->get_value("face_img_name"))) ctx->set_value("face_img_name", "face05.mat");
      if (text_empty(ctx->get_value("mode"))) ctx->set_int("mode", 3);
    }
    new_world(c);
    // The flag set above went with the old bridge; the new one starts with the menu barred.
    c.bridge->game_menu_enabled = false;
    if (c.bridge->spawn_game_bridge(name, WORLD_GAME)) {
      world_runs(c);
      c.bridge->spawn_avatar(avatar_script);
      // Three ways lead on: a loaded save gets its after-load step, a refused or failed one
      // becomes a new career, and no save at all just places the truck.
      const char* save = ctx ? ctx->get_value("load_game_name") : nullptr;
      if (!text_empty(save)) {
        // The path comes from a file the player can edit: only a save in the saves folder.
        if (!is_save_game_path(save)) {
          c.error("'%.64s' is not a save game: the map starts without it", save);
          new_career(c, ctx);
        } else if (save_game_load(c.bridge->registry, save)) {
          save_game_after_load(c.bridge->registry);
        } else {
          // The load logged why and changed nothing: a new career on this map.
          c.error("The save %s cannot be loaded: a new career starts on the map.", save);
          new_career(c, ctx);
        }
      } else {
        place_truck(c);
      }
      hide_console(c);
    } else {
      c.end_loading();
      c.destroy_bridge();
      // Without a world the player could do nothing: back to the main menu,
      // as a preview goes back to the editor.
      vxapi::inp_set_active(true);
      c.error("The map %s cannot be started: back to the main menu.", name);
      // Lets whoever started the program with a map see the failure in the exit status.
      if (from_command_line) vx_set_exit_status(1);
      vxapi::cmd_execute("main_menu");
    }
    // After a failed start there is no bridge, and the call returns at once.
    c.show_fatigue_panel(game_opt_fatigue);
  }

  // Unlike map, this reads no save and shows no loading window. Coming from the editor,
  // destroy_bridge brings the game's bindings back.
  static void preview(game_client& c, const char* name) {
    bind_menu_key();
    set_menu_enabled(c, true);
    if (!*name) return;
    vxapi::inp_set_active(false);
    c.destroy_bridge();
    // Set outright, where map fills only blanks, so a preview does not depend on what the last
    // game left.
    if (def_obj_t* ctx = get_game_context()) {
      ctx->set_value("headq_name", "");
      ctx->set_value("face_img_name", "face05.mat");
      ctx->set_int("mode", 3);
    }
    new_world(c);
    c.bridge->game_menu_enabled = false;
    if (c.bridge->spawn_game_bridge(name, WORLD_PREVIEW)) {
      world_runs(c);
      c.bridge->spawn_avatar(avatar_script);
      place_truck(c);
    } else {
      c.destroy_bridge();
      // Without a world and with input off the player could do nothing:
      // back to the editor on the same map.
      vxapi::inp_set_active(true);
      c.error("The map %s cannot be previewed: back to the editor.", name);
      char line[160];
      v_snprintf0(line, sizeof line, "edit %s", name);
      vxapi::cmd_execute(line);
    }
    c.show_fatigue_panel(game_opt_fatigue);
  }

  static void exit(game_client& c) {
    if (!c.bridge) {
      vxapi::cmd_execute("main_menu");
      return;
    }
    const bool was_preview = c.bridge->registry && c.bridge->registry->mode == WORLD_PREVIEW;
    char name[128] = {};
    // Read before destroy_bridge, because the path belongs to the world about to end.
    if (was_preview) map_name_of(c.bridge->registry->map_path(), name, sizeof name);
    hide_console(c);
    c.destroy_bridge();
    if (was_preview) {
      hide_console(c);
      char line[128];
      v_snprintf0(line, sizeof line, "edit %s", name);
      vxapi::cmd_execute(line);
    } else {
      vxapi::cmd_execute("main_menu");
    }
  }

  // argc: the stored command's own word count.
  static void edit(game_client& c, int argc, const char* name) {
    restore_game_bindings();
    vxapi::inp_unbind_command("game_menu");
    set_menu_enabled(c, false);
    c.begin_loading(EDIT_LOADING_STAGES);
    c.destroy_bridge();
    // An earlier map or preview may have left input off.
    vxapi::inp_set_active(true);
    new_world(c);
    // An argument count of 2 is the command word plus a map name; any other count passes an empty
    // name.
    if (c.bridge->spawn_editor_bridge(argc == 2 ? name : "")) world_runs(c);
    hide_console(c);
    if (const registry_ui_calls_t* ui = registry_ui_calls(); ui && ui->pshow)
      ui->pshow(0);
    else
      ui_pshow(0);
    c.end_loading();
  }

  // The bridge must exist; pause checks it before calling.
  static void show_pause(game_client& c, bool on) {
    bridge_registry_t* r = c.bridge->registry;
    if (r) with_pinned<avatar_calls_t>(r->avatar, [&](avatar_calls_t& a) { a.show_pause(on); });
  }

  static void pause(game_client& c) {
    if (!c.bridge || !c.bridge->game_menu_enabled) return;
    // The result is the state just entered: true means paused, so the world's sounds go silent.
    if (c.bridge->toggle_pause()) {
      vxapi::snd_disable_tag(MODE_TAG_WORLD);
      show_pause(c, true);
    } else {
      show_pause(c, false);
      vxapi::_snd_enable_tag(MODE_TAG_WORLD, 0);
    }
  }

  // The main menu has a world of its own for its background, so a bridge exists here too.
  static void main_menu(game_client& c) {
    restore_game_bindings();
    vxapi::inp_unbind_command("game_menu");
    set_menu_enabled(c, false);
    c.destroy_bridge();
    menu_sound_tags();
    new_world(c);
    if (c.bridge->show_menu_background()) world_runs(c);
  }

  static void post_load(game_client& c) {
    if (!c.bridge) return;
    bridge_registry_t* r = c.bridge->registry;
    if (r && r->mode != WORLD_MENU) c.bridge->toggle_game_menu();
    if (!r) return;
    save_game_after_load(r);
    // Done last, once the loaded state is in place, so icons from before the load are not kept.
    invalidate_truck_icons(c.bridge);
  }
};

void game_client::run_pending_command() {
  // Cleared before the step runs, since the step may store a follow-up: a map that fails stores
  // "main_menu", and clearing afterwards would lose it.
  pending_command.set = false;
  // Points into the stored words, so it serves only to choose the step and must not be read once
  // one has run.
  const char* w = pending_command.word[0];
  // Kept for the command: a command it runs stores a new one over these words.
  char arg[128];
  strncpy_z(arg, pending_command.word[1], sizeof arg);
  const int argc = pending_command.argc;
  if (!strcasecmp(w, "quit"))
    mode_steps::quit(*this);
  else if (!strcasecmp(w, "map"))
    mode_steps::map(*this, arg);
  else if (!strcasecmp(w, "preview"))
    mode_steps::preview(*this, arg);
  else if (!strcasecmp(w, "exit"))
    mode_steps::exit(*this);
  else if (!strcasecmp(w, "edit"))
    mode_steps::edit(*this, argc, arg);
  else if (!strcasecmp(w, "pause"))
    mode_steps::pause(*this);
  else if (!strcasecmp(w, "main_menu"))
    mode_steps::main_menu(*this);
  else if (!strcasecmp(w, "game_menu")) {
    if (bridge) bridge->toggle_game_menu();
  } else if (!strcasecmp(w, "post_load"))
    mode_steps::post_load(*this);
}

void game_client::destroy_bridge() {
  if (!bridge) return;
  // The editor installed its own binding sets; the game's come back.
  if (bridge->registry && bridge->registry->mode == WORLD_EDITOR) restore_game_bindings();
  game_bridge_t* b = bridge;
  // Cleared before the world closes, so code reached during close_world finds no bridge. The
  // unlock comes last, and b must not be used after it.
  bridge = nullptr;
  message("[game] world '%s' ends", b->get_name());
  b->close_world();
  b->unlock();
}

void game_client::show_fatigue_panel(bool flag) {
  if (!bridge || !bridge->registry || bridge->registry->mode == WORLD_EDITOR) return;
  with_pinned<game_ctrl_calls_t>(bridge->registry->base_ctrl, [&](game_ctrl_calls_t& g) { g.show_hud_panel(flag); });
}

void game_client::cheat() {
  const int argc = vxapi::cmd_argc();
  // Everything below uses the bridge and its registry untested and relies on this check.
  if (argc < 2 || !world_command_can_run("cheat")) return;
  bridge_registry_t* r = bridge->registry;
  const char* word = vxapi::cmd_argv(1);
  // The numbers are apply_cheat's own codes: 1 drivers, 3 money, 4 star, 5 stars, 6 trailer.
  auto economy = [&](int which) {
    with_pinned<economy_calls_t>(r->economy, [&](economy_calls_t& e) { e.apply_cheat(which); });
  };
  if (!strcasecmp(word, "truck")) {
    if (argc == 3 && r->avatar) {
      char make[128];
      // Copied because a command run during the respawn could replace the argument words.
      strncpy_z(make, vxapi::cmd_argv(2), sizeof make);
      with_pinned<avatar_calls_t>(r->avatar, [&](avatar_calls_t& a) { a.respawn_as_make(make); });
    }
  } else if (!strcasecmp(word, "trailer")) {
    economy(6);
  } else if (!strcasecmp(word, "sky")) {
    if (argc == 3 && r->environment) {
      // Each bit stands for area parts: 5 sets bits 0 and 2.
      const uint32_t mask = static_cast<uint32_t>(v_atoi(vxapi::cmd_argv(2)));
      with_pinned<environment_area_parts_t>(r->environment,
                                            [&](environment_area_parts_t& e) { e.show_area_parts(mask); });
    }
  } else if (!strcasecmp(word, "money")) {
    economy(3);
  } else if (!strcasecmp(word, "dealers")) {
    if (r->mode == WORLD_PREVIEW || r->mode == WORLD_GAME)
      with_pinned<game_ctrl_calls_t>(r->base_ctrl, [&](game_ctrl_calls_t& g) {
        g.grant_all_dealers();
        // Inside the callback, so it is reported only when the controller was there to grant it.
        message("\\yAccess to all truck dealers was granted.");
      });
  } else if (!strcasecmp(word, "drivers")) {
    economy(1);
  } else if (!strcasecmp(word, "stars")) {
    economy(5);
  } else if (!strcasecmp(word, "star")) {
    economy(4);
  } else if (!strcasecmp(word, "all")) {
    // Each goes through the command engine and passes the checks above again; "cheat money" is
    // issued six times.
    vxapi::cmd_execute("cheat dealers");
    vxapi::cmd_execute("cheat drivers");
    for (int i = 0; i < 6; ++i) vxapi::cmd_execute("cheat money");
    vxapi::cmd_execute("cheat stars");
  }
}

void client_mode_handler() {
  if (current_client) current_client->run_pending_command();
}

void cheat_command() {
  if (current_client) current_client->cheat();
}
