// The editor's keys, read as input impulses by the active camera every
// frame: the top camera zooms and runs the editing keys, the free camera
// flies, steps the keyboard selection's height and cycles the overview map.
#include <algorithm>

#include "base/engine_api.h"
#include "editor/editor_camera.h"
#include "editor/editor_ctrl.h"
#include "editor/editor_hud.h"
#include "vx/math.h"
#include "vx/ui.h"

namespace {

// Impulse numbers of the game's impulse table.
constexpr int edit_impulse(int k) { return 49 + k; }  // "edit_1" is 50
enum : int {
  IMP_BUG_ENTRY = 90,
  IMP_FORWARD = 100,
  IMP_BACKWARD = 101,
  IMP_LEFT = 102,
  IMP_RIGHT = 103,
  IMP_UP = 104,
  IMP_DOWN = 105,
  IMP_MLEFT = 110,
  IMP_MRIGHT = 111,
  IMP_MLOOKUP = 112,
  IMP_MLOOKDOWN = 113,
  IMP_MWHEELUP = 116,
  IMP_MWHEELDOWN = 117,
  IMP_INGAME_MAP = 160,
};

// All guards go into one shared timer, so an accepted key holds back every other guarded key too:
// after a dialog key sets 0.2, the nudge keys also wait until it has run out.
constexpr float dialog_guard = 0.2f;
constexpr float nudge_guard = 0.1f;
constexpr float height_guard = 0.05f;
constexpr float map_guard = 0.25f;
// Scaled by frame time, so the full range 0 to 1 takes 2.5 time units at any frame rate. The wheel
// step is not scaled: each frame with the wheel active moves the zoom by 0.002.
constexpr float zoom_rate = 0.4f;
constexpr float wheel_step = 0.002f;
constexpr float fly_rate = 6000.0f;
constexpr float whole_area_zoom = 590000.0f;

float value(int impulse) { return vxapi::inp_impulse_value(impulse); }
bool active(int impulse) { return value(impulse) != 0.0f; }

// A guarded key acts while the shared timer has run out, and sets it.
bool guarded(float& timer, int impulse, float guard) {
  if (!active(impulse) || timer > 0.0f) return false;
  timer = guard;
  return true;
}

}  // namespace

void editor_top_camera_t::process_input() {
  // A copy from before the keys run; a zoom change aims the camera at this place.
  const orvex::vec_t p = position;
  const float dt = frame_time();
  const float before = zoom;
  // One branch acts per frame, in this order: the down key beats the up key, and both beat the
  // wheel. The clamps keep zoom within 0..1.
  if (active(IMP_DOWN))
    zoom = std::max(0.0f, zoom - dt * zoom_rate);
  else if (active(IMP_UP))
    zoom = std::min(1.0f, zoom + dt * zoom_rate);
  else if (active(IMP_MWHEELUP))
    zoom = std::max(0.0f, zoom - wheel_step);
  else if (active(IMP_MWHEELDOWN))
    zoom = std::min(1.0f, zoom + wheel_step);
  if (editor_ctrl_t* ctrl = controller()) ctrl->process_editor_keys(*this);
  // Compared after the editing keys, so a zoom changed by one of them also resets the target.
  if (zoom != before) set_target(p.data());
}

void editor_ctrl_t::process_editor_keys(editor_top_camera_t& cam) {
  float& timer = cam.key_timer;
  // These keys have no guard; the comparison keeps a held key from setting the same mode again
  // each frame.
  auto tool_if_other = [&](int impulse, int32_t mode) {
    if (active(impulse) && tool.edit_tool != mode) set_tool_mode(mode);
  };
  // k is both key number and tool mode, so keys 1 to 5 depend on the numeric values of the modes.
  for (int k = 1; k <= 5; ++k) tool_if_other(edit_impulse(k), k);
  if (active(edit_impulse(6)))
    cam.switch_camera_debounced(CAMERA_FREE);
  else
    cam.switch_timer = 0.0f;
  if (guarded(timer, edit_impulse(7), dialog_guard)) open_find_dialog();
  tool_if_other(edit_impulse(8), TOOL_NONE);
  // Guarded as the other dialog keys: held, the dialog would open again each frame.
  if (guarded(timer, edit_impulse(9), dialog_guard)) open_template_dialog();
  tool_if_other(edit_impulse(10), TOOL_PLACE_START);
  if (active(edit_impulse(11))) show_editor_help();
  tool_if_other(edit_impulse(12), TOOL_HEIGHT);
  if (guarded(timer, edit_impulse(13), dialog_guard)) prev_template_variant();
  if (guarded(timer, edit_impulse(14), dialog_guard)) next_template_variant();
  // The first accepted key sets the timer for the lines after it. With left and forward both held,
  // left nudges and forward is refused.
  if (guarded(timer, IMP_LEFT, nudge_guard)) nudge_selection(-1, 0);
  if (guarded(timer, IMP_RIGHT, nudge_guard)) nudge_selection(1, 0);
  if (guarded(timer, IMP_FORWARD, nudge_guard)) nudge_selection(0, -1);
  if (guarded(timer, IMP_BACKWARD, nudge_guard)) nudge_selection(0, 1);
  if (guarded(timer, edit_impulse(15), dialog_guard))
    set_tool_mode(tool.edit_tool == TOOL_ROTATE_X ? TOOL_ROTATE_Y : tool.edit_tool == TOOL_ROTATE_Y ? TOOL_ROTATE_Z : TOOL_ROTATE_X);
  tool_if_other(edit_impulse(16), TOOL_IMPORT);
  if (guarded(timer, edit_impulse(17), dialog_guard)) set_tool_mode(TOOL_BRUSH);
  // The order ties each type to its key: k = 0 is impulse 67 for EDGE_ROAD, k = 4 is impulse 71
  // for ITEM_TYPE_MISC.
  const int32_t types[] = {EDGE_ROAD, EDGE_PREFAB, EDGE_BUILDINGS, EDGE_MODEL, ITEM_TYPE_MISC};
  for (int k = 0; k < 5; ++k)
    if (active(edit_impulse(18 + k)) && tool.edit_item_type != types[k]) set_item_type(types[k]);
  if (guarded(timer, edit_impulse(26), dialog_guard)) {
    show_background_map = show_background_map ? 0 : 1;
    build_background_map();
  }
  if (guarded(timer, edit_impulse(27), dialog_guard)) refresh_whole_map();
  if (guarded(timer, IMP_BUG_ENTRY, dialog_guard)) next_bug_report_entry();
}

void editor_free_camera_t::process_input() {
  angles.x += value(IMP_MLOOKUP) - value(IMP_MLOOKDOWN);
  angles.y += value(IMP_MLEFT) - value(IMP_MRIGHT);
  const float s = frame_time() * fly_rate;
  // Movement in the camera's own axes, forward being -z; normal_rotate() then turns it by the
  // angles just updated. A frame time of 0.02 gives a step of 120.
  float v[3] = {(value(IMP_RIGHT) - value(IMP_LEFT)) * s, 0.0f, (value(IMP_BACKWARD) - value(IMP_FORWARD)) * s};
  normal_rotate(v, angles.data());
  position = orvex::vec_t(position.x + v[0], position.y + v[1], position.z + v[2]);
  if (active(edit_impulse(6)))
    switch_camera_debounced(CAMERA_TOP);
  else
    switch_timer = 0.0f;
  editor_ctrl_t* ctrl = controller();
  if (ctrl && guarded(key_timer, IMP_UP, height_guard)) ctrl->step_selection_height(true);
  if (ctrl && guarded(key_timer, IMP_DOWN, height_guard)) ctrl->step_selection_height(false);
  overview_map_state_t& m = overview_map_state();
  // The window is tested first, so without one the key does not use up the shared timer.
  if (!m.window || !guarded(key_timer, IMP_INGAME_MAP, map_guard)) return;
  // The key goes through three states: hidden, city view, whole area, hidden again. The comparison
  // is exact, so hiding depends on the map's zoom holding this very value; any other zoom leads to
  // the whole-area step.
  if (m.shown && m.zoom == whole_area_zoom) {
    ui_whide(m.window);
    m.shown = false;
  } else if (m.shown) {
    m.city_view = false;
    invalidate_overview_map();
  } else {
    m.city_view = true;
    invalidate_overview_map();
    ui_wshow(m.window, 0);
    m.shown = true;
  }
}
