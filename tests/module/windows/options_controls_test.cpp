// The controls page and its key-capture prompt: rebinding through the
// prompt, the prompt's trigger codes and axis capture, the input device with
// its variables and rows, and the cancel that gives back what the page found.
#include "base/engine_api.h"
#include "frame/key_bindings.h"
#include "ui/ui_dropdown.h"
#include "vx/def.h"
#include "vx/inp.h"
#include "windows/menu_helpers.h"
#include "windows/menu_options2_handler.h"
#include "windows/options_informer_handler.h"
#include "windows_kit.h"

namespace {

// The defaults each test starts from. An axis of 16 means no axis, and a joystick of -1 means none
// is chosen.
struct control_vars_t {
  cvar_t vars[16] = {cvar_make_stored("g_joy_axis_steer", "16", CVAR_INT),
                     cvar_make_stored("g_joy_axis_throttle", "16", CVAR_INT),
                     cvar_make_stored("g_joy_axis_brake", "16", CVAR_INT),
                     cvar_make_stored("g_joy_axis_steer_dz", "0.0", CVAR_REAL),
                     cvar_make_stored("g_joy_axis_throttle_dz", "0.0", CVAR_REAL),
                     cvar_make_stored("g_joy_axis_brake_dz", "0.0", CVAR_REAL),
                     cvar_make_stored("g_joy_axis_steer_sens", "0.6", CVAR_REAL),
                     cvar_make_stored("g_steering_func_param", "0.0", CVAR_REAL),
                     cvar_make_stored("g_joy_ff_gain", "1.0", CVAR_REAL),
                     cvar_make_stored("g_joy_axis_combine", "0", CVAR_INT),
                     cvar_make_stored("g_joy_axis_ff", "0", CVAR_INT),
                     cvar_make_stored("g_mouse_control", "0", CVAR_INT),
                     cvar_make_stored("i_joystick1", "-1", CVAR_INT),
                     cvar_make_stored("m_sensitivity", "1.0", CVAR_REAL),
                     cvar_make_stored("g_trans_auto", "1", CVAR_INT),
                     cvar_make_stored("g_wipers_auto", "1", CVAR_INT)};
};

// Trigger codes, which are also the key codes that key events carry in their word.
enum : int { KEY_K = 37, KEY_L = 38, KEY_H = 35, KEY_J = 36, KEY_F1 = 59 };
// Row numbers in the bindings list, view 10.
enum : int { ROW_LIGHTS = 7, ROW_SCREENSHOT = 23, ROW_HORN = 24 };

// SetUp opens the page over the default bindings, with the variables at their defaults. Tests then
// play the player: choose() picks a row, which for the bindings list opens the prompt, and
// answer() gives the prompt one event and runs the frame in which the page takes the result.
// h->prompt_window tells whether the prompt is still open.
class options_controls_test : public windows_test {
 protected:
  void SetUp() override {
    windows_test::SetUp();
    for (const entity_reg_t* r :
         {&menu_options2_handler_record, &options_informer_handler_record, &ui_common_dropdown_record})
      ASSERT_TRUE(entity_register(r));
    for (const char* f : {"ui/options/moptions2.esc", "ui/options/minformer.esc", "defs/ui/sld.def"}) sample(f);
    put("ui/mmain.esc", "def ui.window { name:\"main\" }\n");
    vx_inp_reset();
    // Input is set up in this order because the restoring below fills the triggers from the
    // binding sets, which must have been created, and binds to the impulses given here.
    ASSERT_TRUE(vxapi::inp_init_input(game_impulses));
    create_key_binding_sets();
    vxapi::_inp_restore_bindings(default_game_bindings, user_bindings, nullptr);
    // Static because the variables are registered by address and stay registered after the test;
    // later tests find them by name and only set them back.
    static control_vars_t cv;
    for (cvar_t& v : cv.vars) {
      if (!vxapi::cvar_get(v.name)) vxapi::_cvar_register_variable(&v, 0);
      vxapi::cvar_get(v.name)->set(v.def);
    }
    vxapi::process_store_cfg("/config.cfg");
    world(WORLD_MENU);
    w = menu_window({"menu", "options2", "/ui/options/moptions2.esc", 0}, true);
    ASSERT_NE(w, nullptr);
    registry_ui_calls()->wshow(w, 0);
    h = handler_of<menu_options2_handler_t>(w);
    ASSERT_NE(h, nullptr);
  }
  void TearDown() override {
    // The base goes first, so that the page is finished with the binding sets before they are
    // freed.
    windows_test::TearDown();
    free_key_binding_sets();
    vx_inp_reset();
  }
  static std::string var(const char* name) { return vxapi::cvar_get(name)->string_value(); }
  // Builds the event a real list would send. View 10 is a list itself, while the other ids are
  // dropdowns with a list inside. The parameter points into item's strings, so item must outlive
  // the handler call.
  void choose(int id, int row) {
    ui_list_t* l = id == 10 ? view<ui_list_t>(w, 10) : view<ui_dropdown_t>(w, id)->list();
    ui_list_item_t item;
    item.mask = LIST_ALL;
    ASSERT_TRUE(l->get_item(row, &item));
    ui_list_row_param_t r{item.zml.c_str(), item.text.c_str(), item.data, row};
    ui_act_param_t p;
    p.data = &r;
    p.row = row;
    h->handle(view(w, id), UI_ACT_ROW_SELECT, &p);
  }
  options_informer_handler_t* prompt() {
    return h->prompt_window ? handler_of<options_informer_handler_t>(h->prompt_window) : nullptr;
  }
  // The prompt's answer to one event, then the frame in which the page finishes.
  bool answer(int type, uint32_t word) {
    ui_act_param_t p;
    p.word = word;
    // The result is kept before the frame runs, because the prompt may be closed by then. The
    // prompt must be open on entry, since prompt() is null otherwise.
    const bool consumed = prompt()->handle(view(h->prompt_window, 1), type, &p);
    frames(1);
    return consumed;
  }
  void rebind(int row, int key) {
    choose(10, row);
    ASSERT_NE(prompt(), nullptr);
    answer(UI_ACT_KEY_UP, static_cast<uint32_t>(key));
    ASSERT_EQ(h->prompt_window, nullptr);
  }
  static std::string bound(int code) {
    inp_trigger_t* t = vxapi::_inp_get_trigger_code(code);
    if (!t) return "<none>";
    return t->impulse ? t->impulse->name : t->command;
  }
  std::string row_text(int row) {
    ui_list_item_t item;
    item.mask = LIST_ZML;
    view<ui_list_t>(w, 10)->get_item(row, &item);
    return item.zml;
  }

  c_item_t* w = nullptr;
  menu_options2_handler_t* h = nullptr;
};

TEST_F(options_controls_test, a_key_moves_to_the_action_and_the_second_key_is_replaced) {
  ASSERT_EQ(bound(KEY_L), "light");
  rebind(ROW_HORN, KEY_L);
  EXPECT_EQ(bound(KEY_L), "horn");
  EXPECT_EQ(row_text(ROW_HORN), "@@o_im_horn@@|h or l");
  EXPECT_EQ(row_text(ROW_LIGHTS), "@@o_im_lights@@|<color value=FF0000FF>@@ui_na@@<color value=FFFFFFFF>")
      << "light lost its one key";
  rebind(ROW_HORN, KEY_K);
  EXPECT_EQ(bound(KEY_K), "horn");
  EXPECT_EQ(bound(KEY_L), "") << "the third key replaced the second";
  EXPECT_EQ(bound(KEY_H), "horn") << "and kept the first";
  // Three triggers of one action show the first two.
  vxapi::_inp_bind_impulse(vxapi::_inp_get_trigger_code(KEY_J), vxapi::_inp_get_impulse_name("horn"));
  h->fill_bindings_list(true);
  EXPECT_EQ(row_text(ROW_HORN), "@@o_im_horn@@|h or j");
}

TEST_F(options_controls_test, escape_in_the_prompt_clears_every_key_of_an_action_or_a_command) {
  // The horn gets a second key so that clearing is seen to take both. The screenshot row covers
  // the other kind of binding, a command text, which is searched for by its command and not by an
  // action.
  vxapi::_inp_bind_impulse(vxapi::_inp_get_trigger_code(KEY_K), vxapi::_inp_get_impulse_name("horn"));
  for (int row : {ROW_HORN, ROW_SCREENSHOT}) {
    rebind(row, UI_KEY_ESCAPE);
    EXPECT_NE(row_text(row).find("@@ui_na@@"), std::string::npos) << row_text(row);
  }
  EXPECT_EQ(bound(KEY_H), "");
  EXPECT_EQ(bound(KEY_K), "");
  EXPECT_EQ(vxapi::_inp_search_trigger_command("screenshot", nullptr), nullptr);
}

TEST_F(options_controls_test, the_prompt_turns_events_into_trigger_codes) {
  // A code of -1 means the event captures nothing: a key going down, or a joystick word of 0. The
  // pointer word 0x6 has two bits set and still gives a single code.
  const struct {
    int type;
    uint32_t word;
    int code;
  } cases[] = {
      {UI_ACT_KEY_UP, KEY_K, KEY_K},
      {UI_ACT_KEY_UP, UI_KEY_ESCAPE, options_informer_handler_t::CODE_CLEAR},
      {UI_ACT_KEY_DOWN, KEY_K, -1},
      {UI_ACT_POINTER_UP, 0x6, 263},
      {UI_ACT_MOUSE_AXIS, 0x1, 280},
      {UI_ACT_JOYSTICK, 0x00010001u, 295},
      {UI_ACT_JOYSTICK, 0x01010001u, 296},
      {UI_ACT_JOYSTICK, 0, -1},
  };
  for (const auto& c : cases) {
    ui_act_param_t p;
    p.word = c.word;
    EXPECT_EQ(options_informer_handler_t::trigger_code(c.type, &p), c.code) << c.type << " " << c.word;
  }
}

TEST_F(options_controls_test, reserved_keys_are_swallowed_and_a_press_alone_captures_nothing) {
  choose(10, ROW_HORN);
  ASSERT_NE(prompt(), nullptr);
  // Both keys are consumed, yet the prompt stays open, so they can never be bound. The key-down
  // after them passes through; the capture waits for the release.
  EXPECT_TRUE(answer(UI_ACT_KEY_UP, KEY_F1));
  EXPECT_TRUE(answer(UI_ACT_KEY_UP, 69));
  EXPECT_FALSE(answer(UI_ACT_KEY_DOWN, KEY_K));
  ASSERT_NE(h->prompt_window, nullptr) << "still open";
  EXPECT_TRUE(answer(UI_ACT_KEY_UP, KEY_K));
  EXPECT_EQ(h->prompt_window, nullptr);
  EXPECT_EQ(bound(KEY_K), "horn");
}

TEST_F(options_controls_test, the_prompt_words_follow_the_chosen_joystick) {
  for (const char* joy : {"-1", "0"}) {
    // Set before the row is chosen, because the prompt takes its words when it opens.
    vxapi::cvar_get("i_joystick1")->set(joy);
    choose(10, ROW_HORN);
    std::string text;
    view(h->prompt_window, 1)->get_field("value", text);
    EXPECT_EQ(text, std::string(joy[0] == '0' ? "@@mm_presskeymousejoy@@" : "@@mm_presskeymouse@@") +
                        "<br>@@mm_pressesctodelete@@");
    answer(UI_ACT_KEY_UP, UI_KEY_ESCAPE);
  }
}

TEST_F(options_controls_test, an_axis_is_found_past_half_a_unit_from_its_rest_after_arming) {
  ASSERT_TRUE(vx_inp_add_joystick(0, "Wheel"));
  vxapi::cvar_get("i_joystick1")->set("0");
  // The engine's own axis values, so writing here moves the stick.
  float* axes = vxapi::_inp_get_trigger_code(INP_JOYSTICK)->axes;
  // Case 1: the change of 0.02 arms the capture with a rest of 0.98, and the axis then goes to
  // 0.38, which is 0.6 away and found. Case 2 ends at 0.53, only 0.45 away. In case 3 the change
  // of 0.005 is noise, so the big move is the one that arms, and nothing is left to measure.
  const struct {
    float rest, first, to;
    int found;
  } cases[] = {{1.0f, 0.98f, 0.4f, 3}, {1.0f, 0.98f, 0.55f, -1}, {1.0f, 0.995f, 0.4f, -1}};
  for (const auto& c : cases) {
    for (int i = 0; i < INP_JOY_AXES; ++i) axes[i] = 0.0f;
    axes[3] = c.rest;
    // The page's field and the argument name the same axis: 0 steers, 1 is the throttle and 2 the
    // brake.
    h->capture_impulse = 0;
    h->capture_axis(0);
    ASSERT_NE(prompt(), nullptr);
    axes[3] = c.first;  // the first change only takes the rest again (or noise)
    frames(1);
    axes[3] = c.to - (c.rest - c.first);
    frames(1);
    frames(1);
    if (c.found >= 0) {
      EXPECT_EQ(var("g_joy_axis_steer"), std::to_string(c.found)) << c.to;
      EXPECT_EQ(h->prompt_window, nullptr);
    } else {
      EXPECT_NE(h->prompt_window, nullptr) << c.to;
      answer(UI_ACT_KEY_UP, UI_KEY_ESCAPE);
      EXPECT_EQ(var("g_joy_axis_steer"), "16") << "escape gives no axis";
    }
    // Back to no axis, so that the next case cannot pass on the result of this one.
    vxapi::cvar_get("g_joy_axis_steer")->set("16");
  }
  // Two axes past the mark in one frame: the lower.
  for (int i = 0; i < INP_JOY_AXES; ++i) axes[i] = 0.0f;
  h->capture_impulse = 1;
  h->capture_axis(1);
  ASSERT_NE(prompt(), nullptr);
  // A small move of another axis is enough to arm; the two axes that follow are then measured from
  // a rest of 0.
  axes[0] = 0.02f;
  frames(1);
  EXPECT_EQ(prompt()->armed, 1);
  axes[5] = axes[9] = 0.9f;
  frames(2);
  EXPECT_EQ(var("g_joy_axis_throttle"), "5");
}

TEST_F(options_controls_test, an_axis_capture_without_a_joystick_ends_at_once_with_no_axis) {
  // No joystick is added in this test, so number 2 does not exist. The old axis 4 is not kept: the
  // capture ends as if no axis had been found.
  vxapi::cvar_get("i_joystick1")->set("2");
  vxapi::cvar_get("g_joy_axis_brake")->set("4");
  h->capture_impulse = 2;
  h->capture_axis(2);
  frames(2);
  EXPECT_EQ(h->prompt_window, nullptr);
  EXPECT_EQ(var("g_joy_axis_brake"), "16");
}

TEST_F(options_controls_test, the_device_writes_its_variables_and_picks_the_rows) {
  ASSERT_TRUE(vx_inp_add_joystick(0, "A wheel with a very long name indeed"));
  // The page filled its devices when it was shown, before the joystick was added.
  h->fill_devices();
  ui_list_t* devices = view<ui_dropdown_t>(w, 40)->list();
  ASSERT_EQ(devices->row_count(), 3);
  ui_list_item_t item;
  item.mask = LIST_ZML;
  devices->get_item(2, &item);
  // The first 25 characters are kept, the last of them a space, and three dots follow.
  EXPECT_EQ(item.zml, "A wheel with a very long ...");
  // Row 1 is the mouse, row 2 the joystick, and row 0 neither. View 80 is active for the mouse and
  // the joystick, view 84 for whatever is not the mouse, and view 72 shows for the joystick alone.
  const struct {
    int row;
    const char* mouse;
    const char* joystick;
    bool sens, func;
  } cases[] = {{1, "1", "-1", true, false}, {0, "0", "-1", false, true}, {2, "0", "0", true, true}};
  for (const auto& c : cases) {
    choose(40, c.row);
    EXPECT_EQ(var("g_mouse_control"), c.mouse) << c.row;
    EXPECT_EQ(var("i_joystick1"), c.joystick) << c.row;
    EXPECT_EQ(view(w, 80)->is_active(), c.sens) << c.row;
    EXPECT_EQ(view(w, 84)->is_active(), c.func) << c.row;
    EXPECT_EQ(view(w, 72)->is_visible(), c.row == 2);
  }
  std::string caption;
  view(w, 90)->get_field("value", caption);
  EXPECT_EQ(caption, "\\r@@ui_no_axis@@");
  vxapi::cvar_get("g_joy_axis_steer")->set("1");
  // The variable was set directly, so the caption changes only once the page reads the axes again.
  h->fill_joystick_axes();
  view(w, 90)->get_field("value", caption);
  EXPECT_EQ(caption, "Axis 1");
}

TEST_F(options_controls_test, the_cancel_gives_back_the_bindings_and_variables_the_page_found) {
  // Made before the page opened: it must survive the cancel.
  registry_ui_calls()->whide(w);
  // Bound while the page is hidden: the page notes the bindings when it is shown, so this key
  // belongs to what the cancel must bring back.
  vxapi::_inp_bind_impulse(vxapi::_inp_get_trigger_code(KEY_J), vxapi::_inp_get_impulse_name("horn"));
  registry_ui_calls()->wshow(w, 0);
  // The horn already has H and J, so L replaces J and also leaves the lights without a key. The
  // cancel has to undo both effects, and the K given to the lights next.
  rebind(ROW_HORN, KEY_L);
  rebind(ROW_LIGHTS, KEY_K);
  choose(40, 1);
  ASSERT_EQ(var("g_mouse_control"), "1");
  h->discard_changes();
  EXPECT_EQ(bound(KEY_J), "horn");
  EXPECT_EQ(bound(KEY_H), "horn");
  EXPECT_EQ(bound(KEY_L), "light");
  EXPECT_EQ(bound(KEY_K), "");
  EXPECT_EQ(var("g_mouse_control"), "0");
  EXPECT_EQ(row_text(ROW_HORN), "@@o_im_horn@@|h or j");
}

}  // namespace
