// The sound page: what each control writes and whether it applies or
// restarts, the device rows, and the cancel that puts every setting back.
#include "base/engine_api.h"
#include "ui/ui_dropdown.h"
#include "ui/ui_slider.h"
#include "vx/snd.h"
#include "windows/menu_helpers.h"
#include "windows/menu_options3_handler.h"
#include "windows/msgbox_handler.h"
#include "windows_kit.h"

namespace {

// The stubs that SetUp installs are lambdas without captures, because they are stored in plain
// function pointers. They cannot reach the fixture, so they log here instead. The vector outlives
// each test, which is why SetUp clears it.
std::vector<std::string>& sound_calls() {
  static std::vector<std::string> c;
  return c;
}

// Listed with "primary" first, the opposite of the order by description, so a page that kept this
// order would fail the sorting test. Not const, because the stubbed getter hands out plain
// pointers.
snd_device_t test_devices[] = {{"primary", "Primary"}, {"alpha", "Alpha"}};

struct sound_vars_t {
  // The third text is both the value SetUp sets and the one a cancel is checked against.
  cvar_t vars[8] = {cvar_make_stored("s_device", "primary", CVAR_TEXT),
                    cvar_make_stored("s_mix_rate", "44100", CVAR_INT),
                    cvar_make_stored("s_music_volume", "0.8", CVAR_REAL),
                    cvar_make_stored("s_sfx_volume", "0.356", CVAR_REAL),
                    cvar_make_stored("s_reverse_stereo", "0", CVAR_INT),
                    cvar_make_stored("s_music_enabled", "1", CVAR_INT),
                    cvar_make_stored("s_sfx_enabled", "1", CVAR_INT),
                    cvar_make_stored("s_3d_emulated", "0", CVAR_INT)};
};

class options_sound_test : public windows_test {
 protected:
  void SetUp() override {
    windows_test::SetUp();
    for (const entity_reg_t* r : {&menu_options3_handler_record, &ui_common_dropdown_record})
      ASSERT_TRUE(entity_register(r));
    for (const char* f : {"ui/options/moptions3.esc", "defs/ui/sld.def"}) sample(f);
    put("ui/mmain.esc", "def ui.window { name:\"main\" }\n");
    static sound_vars_t sv;
    for (cvar_t& v : sv.vars) {
      // A name registered by an earlier test is left as it is. The next line therefore sets the
      // value through cvar_get, which reaches whichever object is registered, and that need not be
      // v.
      if (!vxapi::cvar_get(v.name)) vxapi::_cvar_register_variable(&v, 0);
      vxapi::cvar_get(v.name)->set(v.def);
    }
    // Saved after the reset and before any change, so the file holds the defaults.
    vxapi::process_store_cfg("/config.cfg");
    // Read before the pointers are replaced, in the member order of the struct below; TearDown
    // puts them back so that later tests don't call these stubs.
    saved = {vxapi::snd_restart, vxapi::snd_apply, vxapi::snd_device_count, vxapi::snd_device_get};
    vxapi::snd_restart = [] {
      sound_calls().push_back("restart");
      return true;
    };
    vxapi::snd_apply = [] { sound_calls().push_back("apply"); };
    vxapi::snd_device_count = [] { return 2; };
    vxapi::snd_device_get = [](int i) -> snd_device_t* { return i >= 0 && i < 2 ? &test_devices[i] : nullptr; };
    sound_calls().clear();
    world(WORLD_MENU);
    w = menu_window({"menu", "options3", "/ui/options/moptions3.esc", 0}, true);
    registry_ui_calls()->wshow(w, 0);
    h = handler_of<menu_options3_handler_t>(w);
    ASSERT_NE(h, nullptr);
    // Cleared a second time because showing the page may have logged calls; from here the log
    // holds only what the test itself causes.
    sound_calls().clear();
  }
  void TearDown() override {
    vxapi::snd_restart = saved.restart;
    vxapi::snd_apply = saved.apply;
    vxapi::snd_device_count = saved.count;
    vxapi::snd_device_get = saved.get;
    windows_test::TearDown();
  }
  static std::string var(const char* name) { return vxapi::cvar_get(name)->string_value(); }
  bool press(int id, uint32_t word = 0) {
    ui_act_param_t p;
    p.word = word;
    return h->handle(view(w, id), UI_ACT_PRESS, &p);
  }
  // Builds the row event from the list's own item and hands it straight to the page, without
  // changing the drop-down's selection. The event points into the strings of item, so item must
  // live until handle returns.
  void choose(int id, int row) {
    ui_list_item_t item;
    item.mask = LIST_ALL;
    view<ui_dropdown_t>(w, id)->list()->get_item(row, &item);
    ui_list_row_param_t r{item.zml.c_str(), item.text.c_str(), item.data, row};
    ui_act_param_t p;
    p.data = &r;
    p.row = row;
    h->handle(view(w, id), UI_ACT_ROW_SELECT, &p);
  }

  struct {
    bool (*restart)();
    void (*apply)();
    int (*count)();
    snd_device_t* (*get)(int);
  } saved{};
  c_item_t* w = nullptr;
  menu_options3_handler_t* h = nullptr;
};

TEST_F(options_sound_test, each_control_writes_its_variable_and_applies_or_restarts) {
  // 0.356 times 100 is 35.6, so the slider rounds; cutting off the fraction would give 35.
  EXPECT_EQ(view<ui_slider_t>(w, 130)->get_value(), 36) << "0.356 shows as 36";
  EXPECT_EQ(view<ui_slider_t>(w, 120)->get_value(), 80);
  // This check box is the reverse of its variable: word 1 writes "0". The one at 140 writes the
  // word as it is.
  press(150, 1);
  EXPECT_EQ(var("s_music_enabled"), "0");
  press(150, 0);
  EXPECT_EQ(var("s_music_enabled"), "1");
  press(140, 1);
  EXPECT_EQ(var("s_reverse_stereo"), "1");
  view<ui_slider_t>(w, 120)->set_value(35, true);
  EXPECT_EQ(var("s_music_volume"), "0.35");
  press(170, 1);
  EXPECT_EQ(var("s_3d_emulated"), "1");
  // In order: two presses of 150 restart, the stereo box and the volume slider apply, and 170
  // restarts.
  EXPECT_EQ(sound_calls(),
            (std::vector<std::string>{"restart", "restart", "apply", "apply", "restart"}));
  EXPECT_TRUE(press(1001));
}

TEST_F(options_sound_test, devices_sort_by_description_after_the_no_sound_row) {
  ui_list_t* list = view<ui_dropdown_t>(w, 100)->list();
  // Two stubbed devices and the no-sound row. Asserted because the loop below reads exactly three
  // rows.
  ASSERT_EQ(list->row_count(), 3);
  std::vector<std::string> rows;
  for (int i = 0; i < 3; ++i) {
    ui_list_item_t item;
    item.mask = LIST_ALL;
    list->get_item(i, &item);
    rows.push_back(item.zml + "/" + item.text);
  }
  EXPECT_EQ(rows, (std::vector<std::string>{"@@ui_no_sound@@/", "Alpha/alpha", "Primary/primary"}));
  EXPECT_EQ(list->selected_row(), 2) << "the variable's device";
  choose(100, 0);
  EXPECT_EQ(var("s_device"), "");
  choose(110, 1);
  EXPECT_EQ(var("s_mix_rate"), "22050");
  EXPECT_EQ(sound_calls(), (std::vector<std::string>{"restart", "restart"}));
}

TEST_F(options_sound_test, yes_to_cancel_restores_every_setting_in_order_3d_emulation_too) {
  choose(100, 1);
  choose(110, 2);
  press(150, 1);
  press(160, 1);
  press(140, 1);
  view<ui_slider_t>(w, 120)->set_value(10, true);
  view<ui_slider_t>(w, 130)->set_value(20, true);
  press(170, 1);
  // Drops the calls made by the eight changes above, so the list checked below belongs to the
  // cancel alone.
  sound_calls().clear();
  EXPECT_TRUE(press(1000));
  frames(1);
  c_item_t* box = registry()->find_window("dialog", "msgbox");
  ui_act_param_t p;
  handler_of<msgbox_handler_t>(box)->handle(view(box, 10), UI_ACT_PRESS, &p);
  frames(2);
  // The order is part of the check: the last restart comes after the three applies.
  EXPECT_EQ(sound_calls(), (std::vector<std::string>{"restart", "restart", "restart", "apply", "apply", "apply",
                                                     "restart"}));
  for (const char* name : {"s_device", "s_mix_rate", "s_music_enabled", "s_sfx_enabled", "s_reverse_stereo",
                           "s_3d_emulated"})
    EXPECT_EQ(var(name), vxapi::cvar_get(name)->def) << name;
  EXPECT_EQ(var("s_music_volume"), "0.8");
  // The slider shows this value as 36, so a restore that went through the slider would leave 0.36
  // here.
  EXPECT_EQ(var("s_sfx_volume"), "0.356");
  EXPECT_EQ(view<ui_slider_t>(w, 120)->get_value(), 80);
}

}  // namespace
