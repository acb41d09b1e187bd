/*
 * Starts and ends the client process in a fixed order and holds what lives as long as the client
 * does. Start-up mounts the files, runs the command files, registers commands and variables,
 * starts the devices, opens the video and finally executes a first console command. Mode commands
 * do not run where they arrive: they are copied into the single pending_command slot for later
 * handling. Shutdown stores the configuration first, then ends windows, video and devices. Surface
 * materials sit in one array indexed by matter, and its records are also passed to the matter
 * database.
 */
#include "frame/game_client.h"

#include <strings.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "actors/environment/env_commands.h"
#include "base/bridge_registry.h"
#include "base/engine_api.h"
#include "base/folder_names.h"
#include "base/item_lock.h"
#include "base/screenshot.h"
#include "base/text_util.h"
#include "frame/client_frame.h"
#include "frame/game_bridge.h"
#include "frame/game_defs.h"
#include "frame/key_bindings.h"
#include "frame/mode_commands.h"
#include "frame/module_state.h"
#include "frame/save_game.h"
#include "frame/translate.h"
#include "vx/def.h"
#include "vx/host.h"
#include "vx/item.h"
#include "vx/lcl.h"
#include "vx/text.h"
#include "vx/ui.h"
#include "vx/win32.h"

const char* const game_title = "Kolvar";
const char* const game_version = "1.07";
const char* const game_revision = "6619";

// Handlers left null belong to services that are not part of the game yet;
// the engine runs a null handler as a command that does nothing.
cmd_t game_commands[GAME_COMMAND_COUNT] = {
    {"quit", client_mode_command, nullptr},
    {"map", client_mode_command, nullptr},
    {"preview", client_mode_command, nullptr},
    {"exit", client_mode_command, nullptr},
    {"edit", client_mode_command, nullptr},
    {"pause", client_mode_command, nullptr},
    {"main_menu", client_mode_command, nullptr},
    {"game_menu", client_mode_command, nullptr},
    {"post_load", client_mode_command, nullptr},
    {"cheat", cheat_command, nullptr},
    {"g_set_time", set_time_command, nullptr},
    {"g_set_fov", set_fov_command, nullptr},
    {"g_set_fp", set_far_plane_command, nullptr},
    {"g_set_cloud", set_cloud_command, nullptr},
    {"screenshot", request_screenshot, nullptr},
};

namespace {

// Every one of the game's variables is part of the stored configuration.
cvar_t stored_var(const char* name, const char* def, cvar_type_t type) {
  // Value-initialized, so that no field is left unset; limited_var adds its check to the finished
  // variable.
  cvar_t v{};
  strncpy_z(v.name, name, sizeof v.name);
  strncpy_z(v.def, def, sizeof v.def);
  v.type = type;
  v.store = 1;
  return v;
}

// The new-game window's face: -1 for none chosen, else a row of its list,
// one for each driver under "/defs/drivers/", counted from 1.
const char* face_limit(const char* text) {
  int faces = 0;
  // The folder is read again at each check, so the limit follows the files present now. A name
  // must be longer than four characters, so a bare ".def" is not counted.
  for (const std::string& name : folder_names("/defs/drivers"))
    faces += name.size() > 4 && name.compare(name.size() - 4, 4, ".def") == 0;
  const int n = v_atoi(text);
  // Null accepts the value, and any other return is the text of what would be accepted. With three
  // drivers "-1", "1" and "3" pass, while "0" and "4" give "-1 or a face from 1 to 3".
  if (n == -1 || (n >= 1 && n <= faces)) return nullptr;
  // Static because the caller receives a pointer to it; the next rejected value overwrites the
  // text.
  static char want[64];
  if (faces > 0)
    std::snprintf(want, sizeof want, "-1 or a face from 1 to %d", faces);
  else
    std::snprintf(want, sizeof want, "-1 (there are no faces)");
  return want;
}

cvar_t limited_var(const char* name, const char* def, cvar_type_t type, const char* (*limit)(const char*)) {
  cvar_t v = stored_var(name, def, type);
  v.limit = limit;
  return v;
}

}  // namespace

// The order matters, because the variables are registered by index range: 0 to 41 before the
// devices start, and from r_driver at index 42 after them. A variable added before r_driver must
// raise first_video_variable along with GAME_VARIABLE_COUNT, or r_driver would be registered too
// early.
cvar_t game_variables[GAME_VARIABLE_COUNT] = {
    stored_var("g_console", "0", CVAR_INT),
    stored_var("g_minicon", "0", CVAR_INT),
    stored_var("g_fps", "0", CVAR_INT),
    stored_var("g_colbox", "0", CVAR_INT),
    stored_var("g_traffic", "1", CVAR_INT),
    stored_var("g_flyspeed", "5000.0", CVAR_REAL),
    stored_var("g_level", "0", CVAR_INT),
    stored_var("g_quality", "0", CVAR_INT),
    stored_var("g_player_name", "Player", CVAR_TEXT),
    limited_var("g_player_face", "-1", CVAR_INT, face_limit),
    stored_var("g_player_hq", "", CVAR_TEXT),
    stored_var("g_career_map", "region", CVAR_TEXT),
    stored_var("g_player_mode", "0", CVAR_INT),
    stored_var("g_game_details", "2", CVAR_INT),
    stored_var("g_traffic_density", "1.0", CVAR_REAL),
    stored_var("g_target_arrow", "1", CVAR_INT),
    stored_var("g_trans_auto", "1", CVAR_INT),
    stored_var("g_wipers_auto", "1", CVAR_INT),
    stored_var("g_blinkers_auto", "1", CVAR_INT),
    stored_var("g_cb_enabled", "1", CVAR_INT),
    stored_var("g_fatigue", "0", CVAR_INT),
    stored_var("g_police", "1", CVAR_INT),
    stored_var("g_time_cargo", "1", CVAR_INT),
    stored_var("g_upgrade_anywhere", "0", CVAR_INT),
    stored_var("g_view_dist", "1.0", CVAR_REAL),
    stored_var("g_joy_axis_steer", "16", CVAR_INT),
    stored_var("g_joy_axis_steer_dz", "0.0", CVAR_REAL),
    stored_var("g_joy_axis_steer_sens", "0.6", CVAR_REAL),
    stored_var("g_joy_axis_combine", "0", CVAR_INT),
    stored_var("g_joy_axis_ff", "0", CVAR_INT),
    stored_var("g_joy_axis_throttle", "16", CVAR_INT),
    stored_var("g_joy_axis_throttle_dz", "0.0", CVAR_REAL),
    stored_var("g_joy_ff_gain", "1.0", CVAR_REAL),
    stored_var("g_joy_axis_brake", "16", CVAR_INT),
    stored_var("g_joy_axis_brake_dz", "0.0", CVAR_REAL),
    stored_var("g_steering_func_param", "0.0", CVAR_REAL),
    stored_var("g_mouse_control", "0", CVAR_INT),
    stored_var("g_ode_timings", "0", CVAR_INT),
    stored_var("g_bsizex", "3000000", CVAR_INT),
    stored_var("g_bsizey", "3000000", CVAR_INT),
    stored_var("g_boffx", "0", CVAR_INT),
    stored_var("g_boffy", "0", CVAR_INT),
    stored_var("r_driver", "gl", CVAR_TEXT),
    stored_var("r_device", "gl", CVAR_TEXT),
    stored_var("r_mode", "800x600x32x0", CVAR_TEXT),
    stored_var("r_fullscreen", "1", CVAR_INT),
    stored_var("r_path", "3", CVAR_INT),
    stored_var("r_gamma", "1.0", CVAR_REAL),
};

namespace {

// The game's variables up to here are registered before the devices start,
// the video ones after.
constexpr int first_video_variable = 42;

const char* const reflection_name = "/procedural/reflection.tobj";
const char* const generic_reflection_name = "/materials/reflections/generic.tobj";

// The system band (above dialogs; events stop at it).
constexpr uint32_t CONSOLE_WINDOW_FLAGS = UI_WIN_DIALOG | UI_WIN_SYSTEM;

const char* var_text(const char* name) { return cvar_string_value(vxapi::cvar_get(name)); }

// The material's three factors, or false with the key named: a value that is
// not a finite number would reach the physics as one.
bool surface_factors(const def_obj_t* mat, const char* file, float out[3]) {
  const char* const keys[3] = {"slippery", "brakery", "slowery"};
  for (int k = 0; k < 3; ++k) {
    const char* text = mat->get_value(keys[k]);
    if (!text) {
      // A missing key is a valid zero, whereas a key with bad text rejects the whole material.
      out[k] = 0.0f;
      continue;
    }
    // Text that is not a number becomes NAN, so the one test below catches it together with
    // infinities and values too large for a float. 1e300, for example, is finite as a double but
    // lies past FLT_MAX.
    const double v = v_is_real(text) ? v_atof(text) : NAN;
    if (!std::isfinite(v) || std::fabs(v) > FLT_MAX) {
      vxapi::error("[game] %s: %s is \"%.32s\", not a finite number: the material is left out", file, keys[k], text);
      return false;
    }
    out[k] = static_cast<float>(v);
  }
  return true;
}

// A word of the command line that the console would not split or run as
// more than one command.
bool plain_word(const char* w, size_t limit) {
  size_t n = std::strlen(w);
  // The limit counts the terminating zero, so the longest accepted word has limit - 1 characters.
  if (n == 0 || n >= limit) return false;
  // The cast to unsigned matters where char is signed: bytes above 127 would otherwise be
  // negative, compare below the space and make names with accented letters fail.
  for (const char* c = w; *c; ++c)
    if (static_cast<unsigned char>(*c) <= ' ' || *c == ';' || *c == '"') return false;
  return true;
}

}  // namespace

game_client::game_client() : common_proc(-100) {
  set_name("game");
  current_client = this;
  gfx_view_reset();
}

game_client::~game_client() {
  // Another client may have taken the pointer over by now, and clearing it blindly would cut that
  // one off from its commands.
  if (current_client == this) current_client = nullptr;
  // Already null after release_surface_materials, and delete[] on null does nothing; this covers a
  // client that ends without its shutdown.
  delete[] surfaces;
}

void game_client::system() {
  // The client's own shutdown runs before the base class handles the same message.
  if (system_code() == SYS_MSG_SHUTDOWN) client_shutdown();
  common_proc::system();
}

void game_client::mount(const char* title) {
  common_proc::mount(title);
  // Comes after the base has mounted the home directory at "/", since these folders are made
  // inside it.
  for (const char* dir : {"/maps", "/saves", "/screenshots", "/music"}) vxapi::_vfs_mkdir(dir, 0777);
  remove_stale_temporaries();
}

void game_client::register_commands() {
  for (cmd_t& c : game_commands) vxapi::cmd_register_command(&c);
}

void game_client::register_variables(int first, int last) {
  // The last index is excluded, so the range 0 to 42 ends with variable 41 and the next call can
  // start at 42 without registering one twice.
  for (int i = first; i < last; ++i) vxapi::_cvar_register_variable(&game_variables[i], 0);
}

void game_client::client_startup() {
  // Set before anything else, so that client_shutdown also cleans up after a start-up that stopped
  // halfway, as it does when no video opens.
  started = true;
  message("%s init ver.%s (rev. %s) retail version.", game_title, game_version, game_revision);
  mount(game_title);
  exec_init_cfg();
  exec_autoexec_cfg();
  vxapi::oswindow_init(game_title, "game", 10);
  register_commands();
  register_variables(0, first_video_variable);
  load_local_def();
  vxapi::snd_init_devices();
  vxapi::gfx_init_devices();
  vxapi::inp_init_devices();
  ui_init();
  register_variables(first_video_variable, GAME_VARIABLE_COUNT);

  // Materials naming the procedural reflection show the generic one until a
  // world points the item at its own cube.
  reflection_item = vxapi::mm_sys_get_new_item(nullptr);
  if (reflection_item) {
    reflection_item->flags |= CI_F_NO_FILE | CI_F_KEEP | CI_F_LOADED | CI_F_NO_MLRU;
    vxapi::ci_set_name(reflection_item, reflection_name);
    // This reference is held until client_shutdown. If the item cannot be had, the procedural one
    // simply gets no alias.
    generic_reflection = vxapi::mm_precache(generic_reflection_name);
    if (generic_reflection) vxapi::ci_set_alias(reflection_item, generic_reflection);
  }

  const char* fullscreen = var_text("r_fullscreen");
  // The first character alone decides: "0" asks for a window, while "1" and even an empty text ask
  // for fullscreen.
  video_mode_request req(var_text("r_driver"), var_text("r_device"), var_text("r_mode"), fullscreen[0] != '0');
  if (!init_video(req, true)) {
    // Nothing after this point can run without a window.
    abort_no_graphics();
    return;
  }
  vxapi::oswindow_activate_main_window();
  vxapi::inp_init_input(game_impulses);
  vxapi::snd_distance_factor(100.0f);
  vxapi::snd_def_mm_distances(2000.0f, 50000.0f);
  create_game_def_pool();
  load_surface_materials();
  set_client_mode_handler(client_mode_handler);
  // A missing script is logged by the user interface; the game runs without it.
  if (var_text("g_console")[0] != '0')
    console_window = ui_winsert("system_02", "console", CONSOLE_WINDOW_FLAGS, "/ui/system/console.esc", true);
  ui_pinsert(0, "/ui/pointers/main.esc");
  ui_pshow(UI_POINTER_NONE);
  // Comes last, so that the first command finds the video, the definitions, the surface materials
  // and the mode handler in place.
  run_first_mode();
}

void game_client::run_first_mode() {
  if (vxapi::_cdl_param("-map", 1) > 0) {
    char line[256];
    const char* name = vxapi::cdl_argc() >= 2 ? vxapi::cdl_argv(1) : "";
    // The word becomes a console line: it must stay one command with one argument.
    if (!*name) {
      warning("-map needs a map name after it: ignored");
    } else if (!plain_word(name, sizeof line - 5)) {
      warning("-map: '%.64s' is not a map name: ignored", name);
    } else {
      // The text fits uncut: "map" and the space take 4 characters and plain_word let through at
      // most 250, which with the terminating zero makes 255 of the 256 bytes.
      v_snprintf0(line, sizeof line, "%s %s", "map", name);
      map_from_command_line = true;
      vxapi::cmd_execute(line);
      // Leaves before the -edit test, so a usable -map wins when both options are given.
      return;
    }
  }
  // Also reached when -map was given with a missing or unusable name, so such a start still leads
  // to the editor or the main menu.
  vxapi::cmd_execute(vxapi::_cdl_param("-edit", 1) > 0 ? "edit" : "main_menu");
}

void game_client::client_shutdown() {
  // Does nothing before a start-up and nothing the second time, so a repeated shutdown message
  // releases no reference twice.
  if (!started || shut_down) return;
  shut_down = true;
  if (loading_window) {
    // Through the calls that made it.
    const client_ui_calls_t* ui = client_ui_calls();
    if (ui->set_splash) ui->set_splash(nullptr);
    if (ui->wremove) ui->wremove(loading_window);
    loading_window = nullptr;
  }
  // Written before the windows, the video and the devices are taken down.
  vxapi::process_store_cfg("/config.cfg");
  if (generic_reflection) {
    // The alias is lifted before the reference is given back; in the other order it could point at
    // an item that is already gone.
    if (reflection_item) vxapi::ci_set_alias(reflection_item, nullptr);
    vxapi::ci_dec_refs(generic_reflection);
    generic_reflection = nullptr;
  }
  if (reflection_item) {
    // Repeated for the case where there was no generic reflection and the block above was skipped.
    vxapi::ci_set_alias(reflection_item, nullptr);
    vxapi::ci_dec_refs(reflection_item);
    reflection_item = nullptr;
  }
  // The windows end while the video they drew with and the game's classes
  // behind their handlers are still there.
  ui_shutdown();
  console_window = nullptr;
  // The video closes before the devices it was opened on, and the window system, which was started
  // before them, ends last.
  shutdown_video();
  vxapi::gfx_shutdown_devices();
  vxapi::snd_device_shutdown();
  release_surface_materials();
  release_game_def_pool();
  vxapi::oswindow_shutdown();
}

void game_client::store_command() {
  pending_command_t& p = pending_command;
  // There is one slot, so a second command stored before the first is handled replaces it.
  p.argc = vxapi::cmd_argc();
  // The words are copied because they are read after this command has returned. Missing words
  // become empty and those past the third are dropped, while argc keeps the full count: "map a b
  // c" stores "map", "a" and "b" with argc 4.
  for (int i = 0; i < 3; ++i) strncpy_z(p.word[i], i < p.argc ? vxapi::cmd_argv(i) : "", sizeof p.word[i]);
  p.set = true;
  verbose("[game] stored \"%s%s%s%s%s\" for the next frame", p.word[0], *p.word[1] ? " " : "", p.word[1],
          *p.word[2] ? " " : "", p.word[2]);
}

bool game_client::world_command_can_run(const char* name) const {
  const pending_command_t& p = pending_command;
  bool changes_world = false;
  for (const char* w : {"map", "preview", "edit", "exit", "main_menu", "quit"})
    changes_world = changes_world || strcasecmp(p.word[0], w) == 0;
  // A waiting "map" refuses the command, which would otherwise act on a world about to be
  // replaced. A waiting "pause" is stored in the same slot but refuses nothing. p.set is tested
  // too, because the word alone does not show that a command is still waiting.
  if (p.set && changes_world) {
    vxapi::message("[game] \"%s\" did not run: \"%s%s%s\" changes the world at the end of this frame; give it again then",
                   name, p.word[0], *p.word[1] ? " " : "", p.word[1]);
    return false;
  }
  if (!bridge || !bridge->registry) {
    vxapi::message("[game] \"%s\" did not run: no world runs", name);
    return false;
  }
  return true;
}

void client_mode_command() {
  // Nine entries of game_commands share this handler; the stored first word tells them apart
  // later. Without a client the command is ignored.
  if (current_client) current_client->store_command();
}

void game_client::load_surface_materials() {
  // The database is requested once however often the materials are loaded, to match the single
  // release in release_surface_materials.
  if (!matters_requested) {
    matter_db_request();
    matters_requested = true;
  }
  delete[] surfaces;
  surfaces = nullptr;
  // One record per matter index, so filling and releasing walk the same slots.
  surface_count = get_used_matter_count();
  if (surface_count < 0) surface_count = 0;
  // The count is held between 0 and MATTER_MAX, and this one number sizes the array and bounds
  // both the filling and the releasing loop.
  if (surface_count > MATTER_MAX) surface_count = MATTER_MAX;
  // The trailing parentheses value-initialize the records, so a slot skipped below has no decal
  // for the release to give back.
  if (surface_count) surfaces = new surface_data_t[surface_count]();
  for (int i = 0; i < surface_count; ++i) {
    const char* name = matter_idx2name(i);
    // A skipped matter leaves its slot empty instead of closing the gap, so a record's position
    // stays equal to its matter index.
    if (!*name) continue;
    char path[256];
    v_snprintf0(path, sizeof path, "/defs/materials/%s.def", name);
    c_item_t* item = vxapi::mm_precache(path);
    if (!item) continue;
    // From here two holds are in play, the reference from mm_precache and this acquire. The
    // failure path below gives back the first, and the end of the loop gives back both.
    auto* pool = static_cast<def_pool_t*>(citem_acquire(item));
    if (!pool) {
      vxapi::ci_dec_refs(item);
      continue;
    }
    const def_obj_t* mat = pool->find("material", -1, false);
    float factors[3];
    if (mat && surface_factors(mat, path, factors)) {
      surface_data_t& rec = surfaces[i];
      rec.slippery = factors[0];
      rec.brakery = factors[1];
      rec.slowery = factors[2];
      const char* decal = mat->get_value("decal");
      // This reference outlives the definition file it was read from; release_surface_materials
      // gives it back.
      if (decal && *decal) rec.decal = vxapi::mm_precache(decal);
      const char* particle = mat->get_value("wheel_particle");
      strncpy_z(rec.wheel_particle, particle ? particle : "", sizeof rec.wheel_particle);
      // Passed on once the record is complete. A material that is missing or has a bad factor does
      // not get this far, so its matter has no data set here.
      matter_set_data(i, &rec);
    }
    citem_release(item);
    vxapi::ci_dec_refs(item);
  }
}

void game_client::release_surface_materials() {
  // With no array the loop ends at once, so a release without a load, or a second release, touches
  // no record.
  for (int i = 0; surfaces && i < surface_count; ++i) {
    surface_data_t& rec = surfaces[i];
    if (!rec.decal) continue;
    vxapi::ci_dec_refs(rec.decal);
    rec.decal = nullptr;
    // The engine's copy must not keep the item that was just let go.
    matter_set_data(i, &rec);
  }
  // Follows the loop, because matter_set_data there still needs the database.
  if (matters_requested) matter_db_release();
  matters_requested = false;
  delete[] surfaces;
  surfaces = nullptr;
  surface_count = 0;
}

void abort_no_graphics() {
  const char* text = lcl_translate("@@sys_no_graphics@@", nullptr, 0);
  vxapi::error("[vid] %s", text);
  // There is no owner window to block, since the video did not open, hence the task-modal flag.
  MessageBoxA(nullptr, text, game_title, MB_TASKMODAL | MB_ICONERROR);
  // Not abort(): the processes end in order, so the configuration is still
  // stored, and the host exits with a failure status.
  vx_request_exit(1);
}
