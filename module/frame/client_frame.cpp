// The client's frame: statistics, the world and the user interface, the
// music fade, a change of rendering path, the focus, a pending change of the
// display mode and, last, the pending console command. Also the client's
// video overrides, the view record, the gamma and the reflection cubes.
#include "frame/client_frame.h"

#include <cstring>

#include "base/bridge_registry.h"
#include "base/engine_api.h"
#include "base/game_tables.h"
#include "base/item_lock.h"
#include "base/text_util.h"
#include "base/world_calls.h"
#include "frame/game_bridge.h"
#include "frame/game_client.h"
#include "frame/render_frame.h"
#include "render/shdlib.h"
#include "ui/ui_progress.h"
#include "vx/gfx.h"
#include "vx/render.h"
#include "vx/text.h"
#include "vx/ui.h"
#include "windows/truck_icons.h"

namespace {

// The engine's user interface, and the game's progress bar moved while its
// view is pinned.
const client_ui_calls_t engine_ui_calls = {
    [] { ui_recache(); },
    [](gfx_fbuffer_t* fb) { ui_process(fb); },
    [](const char* group, const char* name, uint32_t word, const char* script, int add) {
      return ui_winsert(group, name, word, script, add != 0);
    },
    [](c_item_t* window) { ui_wremove(window); },
    [](c_item_t* window) { ui_set_splash(window); },
    [](c_item_t* view, float value) {
      // The view has to be acquired before its entity is looked at. If that fails there is nothing
      // to release, hence the early return; after it, the release runs even when the entity is not
      // a progress bar.
      if (!view || !citem_acquire(view)) return;
      if (auto* bar = dynamic_cast<ui_progress_t*>(entity_of_item(view))) bar->set_value(value);
      citem_release(view);
    },
};

const client_ui_calls_t* ui_calls = &engine_ui_calls;
client_mode_handler_fn mode_handler = nullptr;

void recache_ui() {
  if (ui_calls->recache) ui_calls->recache();
}

enum : int { WORLD_CUBE_EDGE = 256, WATER_CUBE_EDGE = 64 };

// A cube the world renders into, with clamped edges and mipmaps.
texobj_t cube_description(uint32_t edge) {
  texobj_t d{};
  d.kind = TEXOBJ_KIND_CUBE;
  d.wrap[0] = d.wrap[1] = d.wrap[2] = TEXOBJ_WRAP_CLAMP;
  d.width = d.height = d.depth = edge;
  d.min_filter = TEXOBJ_FILTER_LINEAR_MIPMAP_LINEAR;
  d.mag_filter = TEXOBJ_FILTER_LINEAR;
  d.format = TEXOBJ_FORMAT_RGBA8;
  d.quality = TEXOBJ_QUALITY_FULL;
  d.usage = TEXOBJ_TARGET;
  return d;
}

// The world's background colour, or black without one.
void clear_colour_of(const game_bridge_t* bridge, float out[4]) {
  for (int i = 0; i < 4; ++i) out[i] = 0.0f;
  if (bridge && bridge->registry) std::memcpy(out, bridge->registry->get_background_color().rgba, sizeof(float[4]));
}

}  // namespace

// Only the pointer is kept, so a table passed in must outlive its use here. Members of it may be
// null for recache and process, which are tested before each call in this code.
void set_client_ui_calls(const client_ui_calls_t* calls) { ui_calls = calls ? calls : &engine_ui_calls; }
const client_ui_calls_t* client_ui_calls() { return ui_calls; }
void set_client_mode_handler(client_mode_handler_fn handler) { mode_handler = handler; }

// Draws first, then makes at most one of three changes: a display mode switch, a new rendering
// path or a change of focus. A change that loses out is found again at the next call, because its
// flag or the value it is compared with has not moved. The two failure exits return before the
// pending command is run.
void game_client::handler() {
  const float dt = vxapi::sys_get_lastdelta();
  if (vxapi::gfx_is_active()) {
    const char* fps = cvar_string_value(vxapi::cvar_get("g_fps"));
    // Only the first character is tested, so "0.5" turns the line off just as "0" does.
    if (fps[0] != '0' && bridge) {
      uint32_t triangles = 0;
      vxapi::gfx_query(fbuffer, GFX_Q_TRIANGLES, &triangles);
      vxapi::gfx_reset_stats();
      // A frame time of zero gives a rate of 0 instead of a division by zero. With dt 0.02 and
      // 200000 triangles the line shows 20.0 ms, 50.0 fps and 10.0 M triangles a second.
      const float rate = dt > 0.0f ? 1.0f / dt : 0.0f;
      verbose("%-5.1f ms / %-5.1f fps / tc:%d / TPS: %-5.1f M", static_cast<double>(dt * 1000.0f),
              static_cast<double>(rate), static_cast<int>(triangles),
              static_cast<double>(triangles) * static_cast<double>(rate) * 0.000001);
    }
    draw_frame(true);
    if (music && music_fade > 0.0f) {
      // Loses half a unit per second, so a fade from 1 takes two seconds. The volume is set only
      // while the value is above zero; the step that reaches zero stops the music instead.
      music_fade -= dt * 0.5f;
      if (music_fade > 0.0f)
        vxapi::snd_volume(music, music_fade);
      else
        stop_music(false);
    }
  }

  // Starting from the current path means that without a device, as while the video is suspended,
  // no path change is seen.
  int wanted = render_path;
  bool path_changed = false;
  if (device) {
    wanted = choose_render_path();
    path_changed = wanted != render_path;
  }
  const bool active = vxapi::oswindow_is_application_active();
  // A path change while active goes before the focus. If both come in one frame, app_active keeps
  // its old value, and the next frame, with the path settled, activates.
  const bool activation_changed = !(active && path_changed) && active != app_active;

  if (active && video_switch_pending) {
    // A copy is needed because restore_video overwrites request, even when it then fails; without
    // it there would be no earlier mode to go back to.
    const video_mode_request kept = request;
    suspend_video();
    if (!restore_video(video_switch)) {
      error("Failed to switch video mode.");
      if (!restore_video(kept)) {
        error("Failed to switch back to previous video mode.");
        video_switch_pending = false;
        abort_no_graphics();
        return;
      }
    }
    recache_ui();
    // The icons were rendered by the device that went away.
    invalidate_truck_icons(bridge);
    video_switch_pending = false;
  } else if (active && path_changed) {
    // The old path's shaders are shut down before render_path changes, since that member is what
    // tells which set is running.
    gfx_shutdown_shaders(static_cast<gfx_path_t>(render_path), fbuffer);
    render_path = wanted;
    gfx_init_shaders(static_cast<gfx_path_t>(render_path), fbuffer);
    recache_ui();
    // The cubes still hold pictures drawn by the old path, so both are marked to be drawn again.
    if (bridge) bridge->cube_dirty_world = bridge->cube_dirty_water = true;
  } else if (activation_changed) {
    if (!activate(active)) {
      abort_no_graphics();
      return;
    }
    // The pause follows the focus only in a world of mode WORLD_GAME; other modes are left as they
    // are.
    if (bridge && bridge->registry && bridge->registry->mode == WORLD_GAME) bridge->set_paused(!active, false);
  }

  // Last: the command may end the world drawn above.
  if (pending_command.set && mode_handler) mode_handler();
}

// Draws one whole frame, from the reflection cubes to the buffer swap. The cubes come before the
// update of the window's frame buffer begins, so the two targets do not mix. sweep is true for the
// regular frame from handler; redraw_frame passes false, so a frame drawn in the middle of a long
// operation leaves the cache unswept.
void game_client::draw_frame(bool sweep) {
  float clear[4];
  clear_colour_of(bridge, clear);
  vxapi::gfx_begin_frame(device);
  if (bridge) render_reflection_cubes(bridge);
  vxapi::gfx_begin_update(fbuffer, static_cast<gfx_path_t>(render_path));
  // The masks are opened ahead of the clear, as a mask left closed by an earlier pass would keep
  // old contents in the buffer.
  vxapi::gfx_depth_mask(fbuffer, true);
  vxapi::gfx_color_mask(fbuffer, true, true, true, true);
  vxapi::gfx_clear_color(fbuffer, clear);
  vxapi::gfx_clear(fbuffer, true, true, true, false);
  vxapi::gfx_viewport(fbuffer, &view_params);
  gfx_view_push(&view_params);
  if (bridge) {
    bridge->pass_paused_frame_time(vxapi::sys_get_lastdelta());
    render_frame(bridge, fbuffer);
    if (sweep) vxapi::gfx_cache_sweep();
  }
  // The world's view is popped before the user interface runs, matching the push above.
  gfx_view_pop();
  ui_pass(fbuffer);
  vxapi::gfx_end_update(fbuffer);
  vxapi::gfx_end_frame(device);
  vxapi::gfx_try_capture(fbuffer);
  vxapi::gfx_swapbuffers(fbuffer);
  if (bridge && bridge->registry && bridge->pause_count > 0) {
    const float dt = vxapi::sys_get_lastdelta();
    with_pinned<avatar_calls_t>(bridge->registry->avatar, [&](avatar_calls_t& a) { a.update_pause_blink(dt); });
  }
}

// Draws the interface over the finished world. Fog is switched to none and both matrices go back
// to identity, so nothing of the world's camera carries over, and the cache push and pop enclose
// the whole pass.
void game_client::ui_pass(gfx_fbuffer_t* fb) {
  shdlib_proxy_fog(fb, nullptr);
  vxapi::gfx_cache_push();
  vxapi::gfx_matrix_identity(fb, GFX_MATRIX_CAMERA);
  vxapi::gfx_matrix_identity(fb, GFX_MATRIX_MODEL);
  vxapi::gfx_depth_mask(fb, true);
  vxapi::gfx_clear(fb, false, true, true, false);
  if (ui_calls->process) ui_calls->process(fb);
  vxapi::gfx_cache_pop();
}

// Falls back in steps: a value that is no path id becomes the ARB path, a path the device lacks
// also becomes ARB, and if ARB is missing too the result is GL1X, which is returned without a
// further test.
int game_client::choose_render_path() {
  int path = v_atoi(cvar_string_value(vxapi::cvar_get("r_path")));
  if (!is_render_path_id(path)) path = GFX_PATH_ARB;
  if (!vxapi::gfx_is_path_available(device, static_cast<gfx_path_t>(path))) {
    path = GFX_PATH_ARB;
    if (!vxapi::gfx_is_path_available(device, GFX_PATH_ARB)) path = GFX_PATH_GL1X;
  }
  return path;
}

// The base class goes first because the cubes, the view and the shaders need its device and frame
// buffer. The path is chosen before the shaders start, as they are started for that path.
bool game_client::init_video(const video_mode_request& r, bool ignored_style) {
  (void)ignored_style;  // the game's window always has the framed style
  if (!common_proc::init_video(r, true)) return false;
  if (!create_reflection_cubes()) return false;
  setup_view();
  render_path = choose_render_path();
  gfx_init_shaders(static_cast<gfx_path_t>(render_path), fbuffer);
  apply_gamma();
  return true;
}

// Counterpart of suspend_video: it builds the same things as init_video and also thaws the input
// frozen there. The window style from init_video stays in use.
bool game_client::restore_video(const video_mode_request& r) {
  if (!common_proc::restore_video(r)) return false;
  if (!create_reflection_cubes()) return false;
  setup_view();
  render_path = choose_render_path();
  gfx_init_shaders(static_cast<gfx_path_t>(render_path), fbuffer);
  if (!vxapi::inp_thaw_input()) return false;
  apply_gamma();
  return true;
}

// Shaders and cubes go while the device is still open; the base class closes it last.
void game_client::shutdown_video() {
  // Without a frame buffer no shaders were started.
  if (fbuffer) gfx_shutdown_shaders(static_cast<gfx_path_t>(render_path), fbuffer);
  release_reflection_cubes();
  common_proc::shutdown_video();
}

void game_client::suspend_video() {
  vxapi::inp_freeze_input();
  if (fbuffer) gfx_shutdown_shaders(static_cast<gfx_path_t>(render_path), fbuffer);
  release_reflection_cubes();
  common_proc::suspend_video();
}

// Sets the view afresh from the window's size, so values given through set_view are lost whenever
// the video reopens. An 800 by 600 window gives the rectangle 0, 800, 600, 0 for both viewport and
// scissor.
void game_client::setup_view() {
  int w = 0, h = 0;
  vxapi::gfx_get_window_size(fbuffer, &w, &h);
  view_params.z_near = 64.0f;
  view_params.z_far = view_far_distance;
  view_params.fov = 50.0f;
  view_params.flags[0] = view_params.flags[1] = 0;
  const float rect[4] = {0.0f, static_cast<float>(w), static_cast<float>(h), 0.0f};
  std::memcpy(view_params.viewport, rect, sizeof rect);
  std::memcpy(view_params.scissor, rect, sizeof rect);
}

void game_client::get_view(gfx_view_t* out) const {
  if (out) *out = view_params;
}

void game_client::set_view(const gfx_view_t* view) {
  if (view) view_params = *view;
}

void game_client::apply_gamma() {
  if (const cvar_t* gamma = vxapi::cvar_get("r_gamma")) vxapi::gfx_set_gamma(device, v_atof(cvar_string_value(gamma)));
}

// A cube that cannot be made is logged and left null, and the result is still true, so the game
// opens without that reflection. A device with no cube maps returns before any attempt.
bool game_client::create_reflection_cubes() {
  uint8_t cubes = 0;
  vxapi::gfx_query(fbuffer, GFX_Q_CUBE_MAPS, &cubes);
  if (!cubes) return true;
  struct cube_t {
    const char* name;
    uint32_t edge;
    // References to the client's own members, so what the loop assigns stays after the list is
    // gone.
    c_item_t*& texture;
    gfx_drawable_t*& drawable;
    const char* failure;
  } list[] = {
      {"/procedural/environment.tobj", WORLD_CUBE_EDGE, world_cube_texture, world_cube,
       "[game_client] World reflection cube creation failed."},
      {"/procedural/water_env.tobj", WATER_CUBE_EDGE, water_cube_texture, water_cube,
       "[game_client] Water reflection cube creation failed."},
  };
  for (cube_t& c : list) {
    if (c.drawable) continue;  // still there from an earlier opening
    const texobj_t desc = cube_description(c.edge);
    // A texture left from an attempt whose drawable failed is used again instead of being created
    // twice.
    if (!c.texture) c.texture = r_texobj_create(c.name, &desc);
    c.drawable = c.texture ? vxapi::gfx_drawable_create(device, GFX_DRAWABLE_TEXTURE, c.texture) : nullptr;
    if (!c.drawable) error("%s", c.failure);
  }
  // The world renders into the new cubes at its next frame.
  if (bridge) bridge->cube_dirty_world = bridge->cube_dirty_water = true;
  return true;
}

// Nulling both pointers is what lets create_reflection_cubes build new ones; with a drawable left
// set it would skip that cube.
void game_client::release_reflection_cubes() {
  if (bridge) bridge->cube_dirty_world = bridge->cube_dirty_water = true;
  struct cube_t {
    c_item_t*& texture;
    gfx_drawable_t*& drawable;
  } list[] = {{water_cube_texture, water_cube}, {world_cube_texture, world_cube}};
  for (cube_t& c : list) {
    if (c.texture) vxapi::ci_dec_refs(c.texture);
    if (c.drawable) vxapi::gfx_drawable_destroy(c.drawable);
    c.texture = nullptr;
    c.drawable = nullptr;
  }
}

// Only records the wish; handler carries it out after a frame, once the application is active. A
// second request before then replaces the first.
void game_client::request_video_switch(const char* driver_name, const char* device_name, const char* mode,
                                       bool fullscreen) {
  video_switch = video_mode_request(driver_name, device_name, mode, fullscreen);
  video_switch_pending = true;
}
