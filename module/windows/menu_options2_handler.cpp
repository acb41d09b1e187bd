/*
 * Lets the player rebind actions to triggers, pick the keyboard, mouse or a joystick as control
 * device, and tune axes and sliders. Changes go into the bindings and variables as they are made;
 * showing the page stores the bindings, and discarding puts that set and the variables' kept
 * values back. Rebinding spans several frames: handle() notes the target and opens a prompt
 * window, handler() waits until that window is no longer visible, and finish_capture() reads its
 * answer and removes it. The fill methods share input_device, so fill_mouse_joystick(), which sets
 * it, has to run before fill_joystick_axes().
 */
#include "windows/menu_options2_handler.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "actors/car_actor.h"
#include "base/bridge_registry.h"
#include "base/client_calls.h"
#include "base/engine_api.h"
#include "base/item_lock.h"
#include "base/text_util.h"
#include "ui/ui_button.h"
#include "ui/ui_dropdown.h"
#include "ui/ui_slider.h"
#include "vx/def.h"
#include "vx/inp.h"
#include "windows/menu_helpers.h"
#include "windows/menu_newgame_handler.h"
#include "windows/options_informer_handler.h"
#include "windows/window_views.h"

// A row's index here is also its place in the list and its data word, by which handle() finds it
// again. A row with a negative impulse is bound through its command instead, as "screenshot" is.
const binding_row_t binding_rows[BINDING_ROW_COUNT] = {
    {"@@o_im_forward@@", 100, nullptr, 200},
    {"@@o_im_backward@@", 101, nullptr, 208},
    {"@@o_im_left@@", 102, nullptr, 203},
    {"@@o_im_right@@", 103, nullptr, 205},
    {"@@o_im_gear_up@@", 150, nullptr, 30},
    {"@@o_im_gear_down@@", 151, nullptr, 44},
    {"@@o_im_jakebrake@@", 126, nullptr, 48},
    {"@@o_im_lights@@", 152, nullptr, 38},
    {"@@o_im_attach@@", 155, nullptr, 20},
    {"@@o_im_detach@@", 156, nullptr, 32},
    {"@@o_im_map@@", 160, nullptr, 50},
    {"@@o_im_notebook@@", 181, nullptr, 49},
    {"@@o_im_voice@@", 165, nullptr, 47},
    {"@@o_im_radio@@", 161, nullptr, 19},
    {"@@o_im_cruise_ctrl@@", 157, nullptr, 46},
    {"@@o_im_wipers@@", 166, nullptr, 17},
    {"@@o_im_engine@@", 158, nullptr, 18},
    {"@@o_im_lblinker@@", 153, nullptr, 26},
    {"@@o_im_rblinker@@", 154, nullptr, 27},
    {"@@o_im_use_key@@", 180, nullptr, 63},
    {"@@o_im_call911@@", 182, nullptr, 67},
    {"@@o_im_mirrors@@", 162, nullptr, 60},
    {"@@o_im_hidehud@@", 159, nullptr, 61},
    {"@@o_im_screenshot@@", -1, "screenshot", 68},
    {"@@o_im_horn@@", 163, nullptr, 35},
    {"@@o_im_handbrake@@", 125, nullptr, 57},
    {"@@o_im_4wflasher@@", 164, nullptr, 33},
    {"@@o_im_cam_rotate@@", 167, nullptr, 54},
    {"@@o_im_insidecam@@", 130, nullptr, 2},
    {"@@o_im_back1cam@@", 131, nullptr, 3},
    {"@@o_im_topcam@@", 132, nullptr, 4},
    {"@@o_im_uppercam@@", 133, nullptr, 5},
    {"@@o_im_freecam@@", 134, nullptr, 6},
    {"@@o_im_back2cam@@", 136, nullptr, 7},
    {"@@o_im_bumpercam@@", 137, nullptr, 8},
    {"@@o_im_tvcam@@", 138, nullptr, 9},
    {"@@o_im_leftmirrorplus@@", 184, nullptr, 199},
    {"@@o_im_leftmirrorminus@@", 185, nullptr, 207},
    {"@@o_im_rightmirrorplus@@", 186, nullptr, 201},
    {"@@o_im_rightmirrorminus@@", 187, nullptr, 209},
};

namespace {

// View ids of the page. The three axis buttons must stay 10 apart and in the order of axis_vars,
// because handle() computes the axis row from the id.
enum : int {
  LIST_BINDINGS = 10,
  SLIDER_MOUSE = 30,
  DROP_DEVICE = 40,
  BOX_COMBINE = 50,
  BOX_FF = 60,
  SLIDER_FF_GAIN = 70,
  SLIDER_STEER_SENS = 80,
  SLIDER_STEER_FUNC = 84,
  BUTTON_STEER_AXIS = 90,
  SLIDER_STEER_DZ = 92,
  BUTTON_THROTTLE_AXIS = 100,
  SLIDER_THROTTLE_DZ = 102,
  BUTTON_BRAKE_AXIS = 110,
  SLIDER_BRAKE_DZ = 112,
  VIEW_BRAKE = 116,
  BUTTON_CANCEL = 1000,
  BUTTON_BACK = 1001,
};

// Both are negative so that input_device >= 0 means a joystick index. The mouse value lives only
// in input_device and the dropdown; the variables hold it as i_joystick1 -1 with g_mouse_control
// 1.
enum : int { DEVICE_KEYBOARD = -1, DEVICE_MOUSE = -2 };

const menu_window_t PROMPT = {"options_dlg", "informer", "/ui/options/minformer.esc", 1};

// Ties a slider to its variable. The slider counts in hundredths of the variable, and lo is its
// lower end in those units; the upper end is 100 for all of them.
struct slider_var_t {
  int id;
  const char* cvar;
  int lo;
};
// With lo 5, the lower end of the g_joy_axis_steer_sens slider stands for 0.05. A slider added
// here is written by handle() without more code, but is filled only if fill_joystick_axes() names
// its id.
const slider_var_t slider_vars[] = {{SLIDER_FF_GAIN, "g_joy_ff_gain", 0},        {SLIDER_STEER_SENS, "g_joy_axis_steer_sens", 5},
                                    {SLIDER_STEER_FUNC, "g_steering_func_param", 0}, {SLIDER_STEER_DZ, "g_joy_axis_steer_dz", 0},
                                    {SLIDER_THROTTLE_DZ, "g_joy_axis_throttle_dz", 0}, {SLIDER_BRAKE_DZ, "g_joy_axis_brake_dz", 0}};

// Indexed by axis row: 0 steer, 1 throttle, 2 brake.
const char* const axis_vars[3] = {"g_joy_axis_steer", "g_joy_axis_throttle", "g_joy_axis_brake"};

// Every variable the page writes, which its cancel gives back.
const char* const page_vars[] = {"g_joy_axis_steer",      "g_joy_axis_throttle",    "g_joy_axis_brake",
                                 "g_joy_axis_steer_dz",   "g_joy_axis_throttle_dz", "g_joy_axis_brake_dz",
                                 "g_joy_axis_steer_sens", "g_steering_func_param",  "g_joy_ff_gain",
                                 "g_joy_axis_combine",    "g_joy_axis_ff",          "g_mouse_control",
                                 "i_joystick1",           "g_trans_auto",           "g_wipers_auto",
                                 "g_blinkers_auto"};

int int_of(const cvar_t* v) { return std::atoi(cvar_string_value(v)); }

void activate_view(const ui_handler_t* h, int id, bool on) {
  if (ui_view_t* v = window_view(h, id)) v->activate(on);
}

// The limits go in before the value, so the value is set against the new range and not the one
// left from before.
void set_slider(const ui_handler_t* h, int id, int lo, int hi, int value) {
  if (auto* s = dynamic_cast<ui_slider_t*>(window_view(h, id))) {
    s->min = lo;
    s->max = hi;
    s->set_value(value, false);
  }
}

inp_trigger_t* trigger_of(int code) { return vxapi::_inp_get_trigger_code(code); }

// With a null after this gives the first trigger of the row's action; with a trigger it found
// earlier, the next one. The impulse takes precedence over the command, and a row with neither
// gives null.
inp_trigger_t* first_trigger(const binding_row_t& row, inp_trigger_t* after) {
  if (row.impulse >= 0) return test_impulse(row.impulse, after);
  return row.command ? vxapi::_inp_search_trigger_command(row.command, after) : nullptr;
}

}  // namespace

// ---- the binding wrappers ----

void input_bind_command(int trigger_code, const char* command, int flag) {
  if (inp_trigger_t* t = trigger_of(trigger_code)) vxapi::_inp_bind_command(t, command, flag);
}

// A null name passes a null impulse on, which is how finish_capture() clears a trigger.
void input_bind_impulse_named(inp_trigger_t* trigger, const char* impulse_name) {
  if (trigger) vxapi::_inp_bind_impulse(trigger, impulse_name ? vxapi::_inp_get_impulse_name(impulse_name) : nullptr);
}

void input_bind_trigger_impulse(int trigger_code, const char* impulse_name) {
  input_bind_impulse_named(trigger_of(trigger_code), impulse_name);
}

// Both codes must be known. Unlike the variant by name, an unknown impulse leaves the trigger's
// binding as it was instead of clearing it.
void input_bind_trigger_impulse_code(int trigger_code, int impulse_code) {
  inp_trigger_t* t = trigger_of(trigger_code);
  inp_impulse_t* i = vxapi::_inp_get_impulse_code(impulse_code);
  if (t && i) vxapi::_inp_bind_impulse(t, i);
}

void input_unbind_impulse(int impulse_code) {
  if (inp_impulse_t* i = vxapi::_inp_get_impulse_code(impulse_code)) vxapi::_inp_unbind_impulse(i);
}

inp_trigger_t* test_impulse(int impulse_code, inp_trigger_t* after) {
  inp_impulse_t* i = vxapi::_inp_get_impulse_code(impulse_code);
  return i ? vxapi::_inp_search_trigger_impulse(i, after) : nullptr;
}

// A name without a registered variable is skipped, so the page can run where some of its variables
// do not exist.
void set_cvar_int_by_name(const char* name, int value) {
  if (vxapi::cvar_get(name)) set_cvar_int(name, value);
}

// Six significant digits hide the float's rounding: 0.35f, a little under 0.35 as a double, is
// stored as "0.35".
void set_cvar_float_by_name(const char* name, float value) {
  cvar_t* v = vxapi::cvar_get(name);
  if (!v) return;
  char text[32];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
  v->set(text);
}

// Names two triggers at most, the number finish_capture() leaves on an impulse. An action without
// a trigger gets the coloured "@@ui_na@@" text.
std::string binding_keys_text(const binding_row_t& row) {
  inp_trigger_t* first = first_trigger(row, nullptr);
  if (!first) return "<color value=FF0000FF>@@ui_na@@<color value=FFFFFFFF>";
  std::string text = first->name ? first->name : "";
  if (inp_trigger_t* second = first_trigger(row, first)) text = text + " or " + (second->name ? second->name : "");
  return text;
}

// ---- the page ----

menu_options2_handler_t::menu_options2_handler_t() = default;
// Defined where vx/def.h is included, since destroying shown_bindings_ needs the complete
// def_pool_t.
menu_options2_handler_t::~menu_options2_handler_t() = default;

// The bindings are stored before the player can change one, and anew on every show, so
// discard_changes() goes back to the state of the latest show.
void menu_options2_handler_t::on_wshow() {
  ui_handler_t::on_wshow();
  shown_bindings_ = std::make_unique<def_pool_t>();
  vxapi::inp_store_bindings(shown_bindings_.get());
  fill_bindings_list(false);
  fill_devices();
  fill_mouse_joystick();
  fill_joystick_axes();
}

// The player's truck takes up the joystick setup when the page closes. The entity is used only
// between acquire and release; if the item cannot be acquired, nothing is held and nothing needs
// releasing.
void menu_options2_handler_t::on_whide() {
  ui_handler_t::on_whide();
  bridge_registry_t* r = get_bridge_registry();
  c_item_t* truck = r ? r->avatar : nullptr;
  if (!truck || !citem_acquire(truck)) return;
  if (auto* car = dynamic_cast<car_actor_t*>(entity_of_item(truck))) car->setup_joystick();
  citem_release(truck);
}

// With keep the rows are rewritten in place, which needs an earlier call without it to have
// inserted them in the same order. Without keep the list is built from empty.
void menu_options2_handler_t::fill_bindings_list(bool keep) {
  auto* list = dynamic_cast<ui_list_t*>(window_view(this, LIST_BINDINGS));
  if (!list) return;
  if (!keep) list->clear();
  for (int r = 0; r < BINDING_ROW_COUNT; ++r) {
    ui_list_item_t row;
    // The cut applies to the whole row, text key and separator included, not to the trigger names
    // alone.
    row.zml = (std::string(binding_rows[r].key) + "|" + binding_keys_text(binding_rows[r])).substr(0, 264);
    row.data = static_cast<uint32_t>(r);
    row.mask = LIST_ZML | LIST_DATA;
    if (keep)
      list->set_item(r, row);
    else
      list->insert_item(row, list->row_count());
  }
  // Any row picked, the same one again too, is a new selection.
  list->select_item(-1, false);
}

void menu_options2_handler_t::fill_devices() {
  ui_dropdown_t* drop = window_dropdown(this, DROP_DEVICE);
  if (!drop) return;
  drop->clear_list();
  ui_list_t* list = drop->list();
  if (!list) return;
  auto add = [list](const std::string& zml, int data) {
    ui_list_item_t row;
    row.zml = zml;
    row.data = static_cast<uint32_t>(data);
    row.mask = LIST_ZML | LIST_DATA;
    list->append_item(row);
  };
  add("@@ui_keyboard@@", DEVICE_KEYBOARD);
  add("@@ui_mouse@@", DEVICE_MOUSE);
  // The row's data is the joystick index, not its place in the dropdown. If joystick 0 gives no
  // name it is skipped, and joystick 1 becomes the third row but still carries 1.
  for (int i = 0; i < vxapi::inp_joy_get_count(); ++i) {
    char name[265] = {};
    if (!vxapi::inp_joy_get_name(INP_JOYSTICK + i, name, sizeof name)) continue;
    std::string shown = name;
    // A name of 30 characters is shown as its first 24 followed by " ...".
    if (shown.size() > 24) shown = shown.substr(0, 24) + " ...";
    add(shown, i);
  }
}

// Derives input_device from the variables and brings the dropdown and the rows in line with it.
// The factor 30.3 undoes the 0.0330033 in handle(): a sensitivity of 1.0 puts the slider at 30,
// cut down from 30.3.
void menu_options2_handler_t::fill_mouse_joystick() {
  if (const cvar_t* v = vxapi::cvar_get("m_sensitivity"))
    set_slider(this, SLIDER_MOUSE, 2, 100, static_cast<int>(std::atof(cvar_string_value(v)) * 30.3));
  if (const cvar_t* v = vxapi::cvar_get("i_joystick1")) input_device = int_of(v);
  // Must follow the read of i_joystick1, which is -1 for the mouse as well as for the keyboard;
  // g_mouse_control tells the two apart.
  if (const cvar_t* v = vxapi::cvar_get("g_mouse_control"); v && int_of(v) == 1) input_device = DEVICE_MOUSE;
  layout_control_rows(input_device);
  ui_list_query_t q;
  q.word = static_cast<uint32_t>(input_device);
  q.mask = LIST_DATA;
  select_dropdown_row(window_dropdown(this, DROP_DEVICE), q);
  enable_joystick_rows(input_device >= 0);
}

// Shows the rows that mean something for the device. For a joystick this also shows the brake
// view, which fill_joystick_axes() may hide again, so that method has to run afterwards.
void menu_options2_handler_t::layout_control_rows(int device) {
  for (int id : {72, 94, 52, 116, 104}) show_view(this, id, device >= 0);
  show_view(this, 82, device >= 0 || device == DEVICE_MOUSE);
  show_view(this, 86, device >= 0 || device == DEVICE_KEYBOARD);
}

// Looks at input_device as well as the argument, so input_device must be set first. The keyboard
// keeps only the g_steering_func_param slider active, the mouse only the g_joy_axis_steer_sens
// one, a joystick both and the rest.
void menu_options2_handler_t::enable_joystick_rows(bool joystick) {
  for (int id : {BOX_COMBINE, BOX_FF, SLIDER_FF_GAIN}) activate_view(this, id, joystick);
  activate_view(this, SLIDER_STEER_SENS, input_device == DEVICE_MOUSE || joystick);
  activate_view(this, SLIDER_STEER_FUNC, input_device == DEVICE_KEYBOARD || joystick);
  for (int id : {BUTTON_STEER_AXIS, SLIDER_STEER_DZ, BUTTON_THROTTLE_AXIS, SLIDER_THROTTLE_DZ, BUTTON_BRAKE_AXIS,
                 SLIDER_BRAKE_DZ})
    activate_view(this, id, joystick);
}

void menu_options2_handler_t::fill_joystick_axes() {
  auto caption = [this](int id, const char* var) {
    const cvar_t* v = vxapi::cvar_get(var);
    if (!v) return;
    const int axis = int_of(v);
    std::string text = "\\r@@ui_no_axis@@";
    char name[128] = {};
    // Axis number 16 stands for no axis. It keeps the default text, as do the keyboard and a name
    // lookup that fails.
    if (axis != 16 && input_device != DEVICE_KEYBOARD &&
        vxapi::inp_joy_get_axis_name(INP_JOYSTICK + input_device, axis, name, sizeof name))
      text = name;
    set_view_text(this, id, "value", text);
  };
  auto slider = [this](int id) {
    // The variable is scaled to hundredths, so 0.5 puts the slider at 50. A variable that does not
    // exist leaves the slider untouched.
    for (const slider_var_t& s : slider_vars)
      if (s.id == id)
        if (const cvar_t* v = vxapi::cvar_get(s.cvar))
          set_slider(this, id, s.lo, 100, static_cast<int>(std::atof(cvar_string_value(v)) * 100.0));
  };
  caption(BUTTON_STEER_AXIS, axis_vars[0]);
  for (int id : {SLIDER_STEER_DZ, SLIDER_STEER_SENS, SLIDER_STEER_FUNC, SLIDER_FF_GAIN}) slider(id);
  caption(BUTTON_THROTTLE_AXIS, axis_vars[1]);
  for (int id : {SLIDER_BRAKE_DZ, SLIDER_THROTTLE_DZ}) slider(id);
  caption(BUTTON_BRAKE_AXIS, axis_vars[2]);
  // While this is set handle() ignores presses. A press raised by set_checked() would otherwise
  // write the variable back and call this method again.
  filling = true;
  if (const cvar_t* v = vxapi::cvar_get("g_joy_axis_combine")) {
    // A combined axis leaves no separate brake axis to choose, so its view is hidden. For other
    // devices layout_control_rows() has already hidden it.
    if (input_device >= 0) show_view(this, VIEW_BRAKE, int_of(v) == 0);
    if (auto* b = dynamic_cast<ui_button_t*>(window_view(this, BOX_COMBINE))) b->set_checked(int_of(v) != 0);
  }
  if (const cvar_t* v = vxapi::cvar_get("g_joy_axis_ff"))
    if (auto* b = dynamic_cast<ui_button_t*>(window_view(this, BOX_FF))) b->set_checked(int_of(v) != 0);
  filling = false;
}

// Success leaves prompt_window set, which starts the polling in handler(). On failure it stays
// null, so the player can try again at once.
bool menu_options2_handler_t::open_prompt(bool axis, int axis_row) {
  bridge_registry_t* r = get_bridge_registry();
  c_item_t* w = r ? r->insert_window(PROMPT.group, PROMPT.name, PROMPT.insert_word, PROMPT.script) : nullptr;
  ui_window_t* win = w ? ui_window_of(w) : nullptr;
  auto* prompt = win ? dynamic_cast<options_informer_handler_t*>(win->get_handler()) : nullptr;
  if (!prompt) {
    error("the key prompt %s cannot be opened: nothing is rebound", PROMPT.script);
    // The window may have been inserted yet carry another handler or none, so it has to be taken
    // out again.
    if (w) r->remove_window(w);
    return false;
  }
  prompt_window = w;
  if (axis)
    prompt->show_axis_prompt(axis_row);
  else
    prompt->show_key_prompt();
  registry_ui_calls()->wshow(w, UI_SHOW_FOCUS);
  prompt_axis_mode = axis ? 1 : 0;
  return true;
}

void menu_options2_handler_t::capture_key() { open_prompt(false, 0); }

void menu_options2_handler_t::capture_axis(int axis_row) { open_prompt(true, axis_row); }

// Polls for the end of the prompt. A window that is gone counts as closed too, and
// finish_capture() then only cleans up.
void menu_options2_handler_t::handler() {
  ui_game_handler_t::handler();
  if (!prompt_window) return;
  const ui_window_t* w = ui_window_of(prompt_window);
  if (w && w->visible) return;
  finish_capture();
}

// capture_impulse has two meanings here: the axis row after an axis prompt, an impulse code after
// a key prompt. prompt_axis_mode tells which one applies.
void menu_options2_handler_t::finish_capture() {
  const ui_window_t* w = ui_window_of(prompt_window);
  const auto* prompt = w ? dynamic_cast<const options_informer_handler_t*>(w->get_handler()) : nullptr;
  if (prompt && prompt_axis_mode) {
    set_cvar_int_by_name(axis_vars[capture_impulse == 0 ? 0 : capture_impulse == 1 ? 1 : 2], prompt->get_result());
    capture_impulse = -1;
    fill_joystick_axes();
  } else if (prompt) {
    const int code = prompt->get_state();
    // A negative state means no trigger was given, and the action then loses the triggers it had.
    if (code >= 0) {
      // The trigger is cleared first, which takes it from any other action and keeps it out of the
      // count of two below. With an action on A and B, pressing A again leaves only B to be found,
      // so B survives and A is bound back; otherwise B would be dropped as the second.
      input_bind_command(code, nullptr, 0);
      input_bind_trigger_impulse(code, nullptr);
      if (capture_impulse >= 0) {
        // An action keeps two triggers at most: the new one replaces the second.
        if (inp_trigger_t* first = test_impulse(capture_impulse, nullptr))
          if (inp_trigger_t* second = test_impulse(capture_impulse, first)) input_bind_impulse_named(second, nullptr);
        input_bind_trigger_impulse_code(code, capture_impulse);
      } else if (capture_command) {
        input_bind_command(code, capture_command, 0);
      }
    } else if (capture_impulse >= 0) {
      input_unbind_impulse(capture_impulse);
    } else if (capture_command) {
      vxapi::inp_unbind_command(capture_command);
    }
    // All rows are rewritten, since the trigger may have been taken from an action in another row.
    fill_bindings_list(true);
  }
  // Comes last because the prompt's handler, read above, belongs to this window. Clearing
  // prompt_window lets handle() accept the next capture.
  if (bridge_registry_t* r = get_bridge_registry()) r->remove_window(prompt_window);
  prompt_window = nullptr;
}

void menu_options2_handler_t::discard_changes() {
  // Null until the page has been shown once; there are no bindings to go back to then.
  if (shown_bindings_) {
    // The program's own Escape of the running game is not the player's and
    // is not in the set: it stays bound.
    std::vector<inp_trigger_t*> menu_keys;
    // The search continues from the trigger found last, so the whole set is gathered before
    // restore_controls() changes the bindings it walks over.
    for (inp_trigger_t* t = vxapi::_inp_search_trigger_command("game_menu", nullptr); t;
         t = vxapi::_inp_search_trigger_command("game_menu", t))
      menu_keys.push_back(t);
    restore_controls(shown_bindings_.get());
    for (inp_trigger_t* t : menu_keys) vxapi::_inp_bind_command(t, "game_menu", INP_CMD_PRIVILEGED);
  }
  // The kept texts as they stand, so the configuration keeps its bytes.
  for (const char* name : page_vars)
    if (cvar_t* v = vxapi::cvar_get(name)) v->set(cvar_final_value(v));
  // Handled apart from page_vars because the input system must get the number too. The text is set
  // after that call, so the variable ends with exactly the kept text and not a reformatted number.
  if (cvar_t* v = vxapi::cvar_get("m_sensitivity")) {
    const std::string kept = cvar_final_value(v);
    vxapi::inp_set_mouse_sensitivity(static_cast<float>(std::atof(kept.c_str())));
    v->set(kept.c_str());
  }
  fill_bindings_list(true);
  // Reads input_device back from the restored variables before the axis names are looked up with
  // it.
  fill_mouse_joystick();
  fill_joystick_axes();
}

// List and dropdown choices arrive as row selections, buttons, boxes and sliders as presses. Only
// the menu escape, cancel and back return true.
bool menu_options2_handler_t::handle(ui_view_t* view, int type, ui_act_param_t* param) {
  ui_game_handler_t::handle(view, type, param);
  const int id = view ? view->get_rid() : -1;
  if (escape_shows_menu(type, param)) return true;
  if (type == UI_ACT_ROW_SELECT) {
    const auto* row = param ? static_cast<const ui_list_row_param_t*>(param->data) : nullptr;
    if (!row) return false;
    // The data word is unsigned, so this one comparison also rejects a row carrying -1. A pick
    // made while a prompt is open is ignored, as it would change the target of the running
    // capture.
    if (id == LIST_BINDINGS && !prompt_window && row->data < static_cast<uint32_t>(BINDING_ROW_COUNT)) {
      capture_impulse = binding_rows[row->data].impulse;
      capture_command = binding_rows[row->data].command;
      capture_key();
    } else if (id == DROP_DEVICE) {
      input_device = static_cast<int32_t>(row->data);
      set_cvar_int_by_name("g_mouse_control", 0);
      // Picking the mouse gives -2, which must not reach i_joystick1. It is stored as -1 with
      // g_mouse_control 1, and fill_mouse_joystick() below turns input_device back into -2.
      if (input_device == DEVICE_MOUSE) {
        input_device = DEVICE_KEYBOARD;
        set_cvar_int_by_name("g_mouse_control", 1);
      }
      set_cvar_int_by_name("i_joystick1", input_device);
      fill_mouse_joystick();
      fill_joystick_axes();
    }
    return false;
  }
  if (type != UI_ACT_PRESS || filling) return false;
  // The low byte of the word carries the box's state; a press without a parameter counts as
  // unchecked.
  const int checked = param && (param->word & 0xFF) ? 1 : 0;
  switch (id) {
    case SLIDER_MOUSE:
      if (auto* s = dynamic_cast<ui_slider_t*>(view))
        vxapi::inp_set_mouse_sensitivity(static_cast<float>(s->get_value()) * 0.0330033f);
      return false;
    case BOX_COMBINE:
    case BOX_FF:
      set_cvar_int_by_name(id == BOX_COMBINE ? "g_joy_axis_combine" : "g_joy_axis_ff", checked);
      // The brake view depends on g_joy_axis_combine, so the page is refreshed after the write.
      fill_joystick_axes();
      return false;
    case BUTTON_STEER_AXIS:
    case BUTTON_THROTTLE_AXIS:
    case BUTTON_BRAKE_AXIS:
      if (prompt_window) return false;
      // Gives the index into axis_vars: the brake button, 110, becomes (110 - 90) / 10 = 2.
      capture_impulse = (id - BUTTON_STEER_AXIS) / 10;
      capture_axis(capture_impulse);
      return false;
    case BUTTON_CANCEL:
      ask_cancel_changes(this);
      return true;
    case BUTTON_BACK:
      // Nothing is stored here, as the changes were written when they were made.
      show_menu();
      return true;
    default:
      // The remaining sliders share one path: a value of 35 is written as 0.35. An id outside the
      // table does nothing.
      for (const slider_var_t& s : slider_vars)
        if (s.id == id)
          if (auto* sl = dynamic_cast<ui_slider_t*>(view))
            set_cvar_float_by_name(s.cvar, static_cast<float>(sl->get_value()) * 0.01f);
      return false;
  }
}
