// The video page: the mode read from the variables into the lists, apply and
// the graphics test's keep and revert, the gamma, the device's settings with
// the presets, and the cancel that puts every setting back.
#include <cstring>

#include "base/engine_api.h"
#include "ui/ui_button.h"
#include "ui/ui_dropdown.h"
#include "ui/ui_slider.h"
#include "vx/gfx.h"
#include "vx/gfx_rec.h"
#include "windows/dialog_gfxtest_handler.h"
#include "windows/menu_helpers.h"
#include "windows/menu_options1_handler.h"
#include "windows_kit.h"

namespace {

struct video_vars_t {
  // The mode text is width, height, depth and refresh rate joined by "x"; a rate of 0 names no
  // particular rate.
  cvar_t vars[8] = {cvar_make_stored("r_mode", "800x600x32x0", CVAR_TEXT),
                    cvar_make_stored("r_fullscreen", "1", CVAR_INT),
                    cvar_make_stored("r_driver", "rec", CVAR_TEXT),
                    cvar_make_stored("r_device", "rec", CVAR_TEXT),
                    cvar_make_stored("r_path", "0", CVAR_INT),
                    cvar_make_stored("r_gamma", "1.0", CVAR_REAL),
                    cvar_make_stored("g_view_dist", "1.0", CVAR_REAL),
                    cvar_make_stored("g_quality", "0", CVAR_INT)};
};

// Chosen to exercise the filters: 640 x 400 is too low for the list, 800 x 600 and 1024 x 768 come
// at two rates, and two modes have 16 bits. The sizes are out of order, so a sorted list would
// show up.
const std::vector<gfx_mode_t> test_modes = {{640, 400, 32, 60},  {800, 600, 32, 60}, {640, 480, 32, 60},
                                            {800, 600, 16, 60},  {800, 600, 32, 75}, {1024, 768, 32, 60},
                                            {1024, 768, 32, 75}, {640, 480, 16, 60}};

class options_video_test : public windows_test {
 protected:
  void SetUp() override {
    windows_test::SetUp();
    for (const entity_reg_t* r : {&menu_options1_handler_record, &dialog_gfxtest_handler_record,
                                  &ui_common_dropdown_record})
      ASSERT_TRUE(entity_register(r));
    for (const char* f : {"ui/options/moptions1.esc", "ui/dialogs/gfxtest.esc", "defs/ui/sld.def"}) sample(f);
    put("ui/mmain.esc", "def ui.window { name:\"main\" }\n");
    // Must come before show_page, which fills the page's lists from these modes.
    gfx_rec_set_modes(test_modes);
    static video_vars_t vv;
    for (cvar_t& v : vv.vars) {
      // The variables are static and stay registered between tests, so a later test only sets them
      // back to their defaults, through the registered object.
      if (!vxapi::cvar_get(v.name)) vxapi::_cvar_register_variable(&v, 0);
      vxapi::cvar_get(v.name)->set(v.def);
    }
    vxapi::process_store_cfg("/config.cfg");
    world(WORLD_MENU);
    show_page();
  }
  // The ASSERT macros return from the function they stand in, so this helper has to be void, and a
  // failure ends the helper and not its caller.
  void show_page() {
    w = menu_window({"menu", "options1", "/ui/options/moptions1.esc", 0}, true);
    ASSERT_NE(w, nullptr);
    registry_ui_calls()->wshow(w, 0);
    h = handler_of<menu_options1_handler_t>(w);
    ASSERT_NE(h, nullptr);
  }
  // The page reads the variables when it is shown, so a test that changes one behind its back
  // hides and shows it to have it read again.
  void show_again() {
    registry_ui_calls()->whide(w);
    registry_ui_calls()->wshow(w, 0);
  }
  static std::string var(const char* name) { return vxapi::cvar_get(name)->string_value(); }
  static void set_var(const char* name, const char* text) { vxapi::cvar_get(name)->set(text); }
  bool press(int id, uint32_t word = 0) {
    ui_act_param_t p;
    p.word = word;
    return h->handle(view(w, id), UI_ACT_PRESS, &p);
  }
  // The row is read into item before anything is told to the page, because a pick can refill the
  // lists: choosing a rate rebuilds the list of sizes. The event points into the strings of item,
  // which therefore has to outlive the handle call.
  void choose(int id, int row) {
    ui_list_item_t item;
    item.mask = LIST_ALL;
    ASSERT_TRUE(list(id)->get_item(row, &item)) << "drop-down " << id << " row " << row;
    // The row the player clicks is the list's selected one, as the page hears it.
    view<ui_dropdown_t>(w, id)->select_item(row);
    ui_list_row_param_t r{item.zml.c_str(), item.text.c_str(), item.data, row};
    ui_act_param_t p;
    p.data = &r;
    p.row = row;
    h->handle(view(w, id), UI_ACT_ROW_SELECT, &p);
  }
  ui_list_t* list(int id) { return view<ui_dropdown_t>(w, id)->list(); }
  std::vector<std::string> rows(int id) {
    std::vector<std::string> out;
    for (int i = 0; i < list(id)->row_count(); ++i) {
      ui_list_item_t item;
      item.mask = LIST_ZML;
      list(id)->get_item(i, &item);
      out.push_back(item.zml);
    }
    return out;
  }
  int selected(int id) { return list(id)->selected_row(); }
  bool apply_enabled() { return view(w, 1000)->is_active(); }
  c_item_t* test_dialog() { return registry()->find_window("dialog", "gfx_test"); }
  // Gives the live setting of the first driver's first device, not a copy: a test writes values,
  // ranges and the unavailable flag through it, and the page then works with them.
  static gfx_hw_setting_t* hw(const char* name) {
    return vxapi::gfx_device_get_hw_state(gfx_device_get(gfx_driver_get(0), 0))->find(name);
  }
  static gfx_device_t* rec_device() { return gfx_device_get(gfx_driver_get(0), 0); }

  c_item_t* w = nullptr;
  menu_options1_handler_t* h = nullptr;
};

TEST_F(options_video_test, the_variables_fill_both_records_and_the_lists) {
  // From "800x600x32x0": the third field is 1 for 32 bits and the fourth is the rate 0. The 1
  // after it comes from r_fullscreen, and the last two stand for the first driver and its first
  // device.
  const video_mode_choice want{800, 600, 1, 0, 1, 0, 0};
  EXPECT_TRUE(h->chosen == want);
  EXPECT_TRUE(h->kept == want);
  // 640 x 400 falls below the smallest size, the 16-bit modes don't count at this depth, and the
  // second 800 x 600 and 1024 x 768 add nothing.
  EXPECT_EQ(rows(30), (std::vector<std::string>{"800 x 600", "640 x 480", "1024 x 768"}))
      << "each 32-bit size from 640 x 480 once, in mode order";
  EXPECT_EQ(selected(30), 0);
  EXPECT_EQ(rows(32), (std::vector<std::string>{"60 Hz", "75 Hz"}));
  EXPECT_EQ(selected(32), 0) << "no row says 0 Hz";
  // Showing the 60 Hz row must not write 60 into the choice: the selection is only what the list
  // displays until the player picks a row.
  EXPECT_EQ(h->chosen.refresh, 0);
  EXPECT_EQ(selected(40), 1);
  EXPECT_TRUE(view<ui_button_t>(w, 50)->is_checked());
  EXPECT_TRUE(view(w, 70)->is_active()) << "gamma only in fullscreen";
  EXPECT_TRUE(view(w, 71)->is_visible());
  EXPECT_FALSE(apply_enabled());
  // The gamma controls depend on this variable, so the page is shown again in windowed mode to see
  // them go off.
  set_var("r_fullscreen", "0");
  show_again();
  EXPECT_FALSE(view(w, 70)->is_active());
  EXPECT_FALSE(view(w, 71)->is_visible());
}

TEST_F(options_video_test, mode_texts_read_as_four_parts_with_the_depth_32_unless_16) {
  const struct {
    const char* text;
    video_mode_choice want;
  } cases[] = {
      {"1024x768x24x75", {1024, 768, 1, 75, 0, 0, 0}},
      {"640x480x16x60", {640, 480, 0, 60, 0, 0, 0}},
      {"800x600", {800, 600, 1, 0, 0, 0, 0}},
      {"1280", {1280, 480, 1, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    video_mode_choice got;
    parse_video_mode(c.text, &got);
    EXPECT_TRUE(got == c.want) << c.text << ": " << got.width << " " << got.height << " " << got.depth32 << " "
                               << got.refresh;
  }
  char text[128];
  // Only the 32-bit flag is kept, so the 24 parsed above is written back as 32.
  format_video_mode(cases[0].want, text, sizeof text);
  EXPECT_STREQ(text, "1024x768x32x75");
}

TEST_F(options_video_test, drivers_list_first_devices_first_and_name_their_device) {
  // Zeroed so that the unused device slots are null. They are locals, so they have to leave the
  // driver registry before this test returns.
  gfx_driver_t a{}, b{};
  gfx_device_t a0{}, a1{}, b0{};
  std::strcpy(a.name, "A");
  std::strcpy(a.description, "A");
  std::strcpy(b.name, "B");
  std::strcpy(b.description, "B");
  for (auto [dev, name] : {std::pair{&a0, "a0"}, {&a1, "a1"}, {&b0, "b0"}}) {
    std::strcpy(dev->name, name);
    std::strcpy(dev->description, name);
  }
  a.devices[0] = &a0;
  a.devices[1] = &a1;
  a.device_count = 2;
  b.devices[0] = &b0;
  b.device_count = 1;
  // Only these two drivers, for the length of the test.
  std::vector<gfx_driver_t*> own;
  // Takes the driver at index 0 until none is left, which keeps them in own in their registered
  // order.
  while (gfx_driver_count() > 0) {
    own.push_back(gfx_driver_get(0));
    gfx_driver_unregister(own.back());
  }
  ASSERT_TRUE(gfx_driver_register(&a));
  ASSERT_TRUE(gfx_driver_register(&b));
  h->fill_drivers();
  // The rows are copied while the two drivers are still registered; the comparison waits until the
  // registry is restored.
  const std::vector<std::string> got = rows(10);
  gfx_driver_unregister(&a);
  gfx_driver_unregister(&b);
  // Registered again in the saved order, so that index 0 is once more the driver that hw and
  // rec_device look up.
  for (gfx_driver_t* d : own) gfx_driver_register(d);
  // First the first device of each driver, then the remaining ones. B has a single device, so its
  // row carries no device name.
  EXPECT_EQ(got, (std::vector<std::string>{"A / a0", "B", "A / a1"}));
}

TEST_F(options_video_test, picking_rows_changes_the_choice_and_the_apply_button_follows_the_fields) {
  choose(30, 2);  // 1024 x 768
  EXPECT_EQ(h->chosen.width, 1024);
  EXPECT_EQ(h->chosen.height, 768);
  EXPECT_TRUE(apply_enabled());
  EXPECT_EQ(rows(32), (std::vector<std::string>{"60 Hz", "75 Hz"}));
  // 640 x 480 exists only at 60 Hz and leaves the list, so 1024 x 768 moves from row 2 to row 1.
  // Row numbers are valid only for the list as it stands.
  choose(32, 1);  // 75 Hz: only the sizes offered at 75
  EXPECT_EQ(h->chosen.refresh, 75);
  EXPECT_EQ(rows(30), (std::vector<std::string>{"800 x 600", "1024 x 768"}));
  choose(30, 0);  // back to the size in effect
  EXPECT_FALSE(apply_enabled()) << "the size in effect again, though the rate changed";
  choose(40, 0);  // 16 bits
  EXPECT_EQ(h->chosen.depth32, 0);
  // The choice still holds 75 Hz and both 16-bit modes run at 60, so no size is left to offer.
  EXPECT_EQ(rows(30), (std::vector<std::string>{}));
}

TEST_F(options_video_test, apply_without_a_change_or_with_only_a_path_shows_no_dialog) {
  press(1000);
  EXPECT_EQ(test_dialog(), nullptr);
  // take_video_switch tells whether a mode change was asked for and also removes the request, so a
  // second call answers false until there is a new one.
  EXPECT_FALSE(client.take_video_switch());
  ASSERT_GT(list(85)->row_count(), 0);
  choose(85, 1);
  ui_list_item_t item;
  item.mask = LIST_DATA;
  list(85)->get_item(1, &item);
  // The pick alone writes the variable; apply is not needed for it. The expected number is read
  // from the row, so the test doesn't depend on which paths the device offers.
  EXPECT_EQ(var("r_path"), std::to_string(item.data));
  EXPECT_TRUE(press(1000));
  EXPECT_EQ(test_dialog(), nullptr);
  EXPECT_FALSE(client.take_video_switch());
}

TEST_F(options_video_test, apply_writes_the_mode_asks_for_it_and_a_revert_brings_the_old_one) {
  // A depth that the page reads as 32, set before the page is shown again so that it becomes part
  // of the mode in effect.
  set_var("r_mode", "800x600x24x0");
  show_again();
  choose(30, 2);
  EXPECT_TRUE(press(1000));
  EXPECT_EQ(var("r_mode"), "1024x768x32x0");
  // Pausing is held off while the new mode is on trial; both keep and revert allow it again.
  EXPECT_FALSE(registry_pause_allowed(registry()));
  video_mode_request r;
  ASSERT_TRUE(client.take_video_switch(&r));
  EXPECT_EQ(r.width, 1024);
  EXPECT_STREQ(r.driver, "rec");
  ASSERT_NE(test_dialog(), nullptr);
  EXPECT_TRUE(shown(test_dialog()));
  // Works like an apply in the other direction: it writes the kept mode to the variable, asks for
  // a second switch and puts the lists back on the old size.
  h->revert_video_mode();
  EXPECT_EQ(var("r_mode"), "800x600x32x0") << "the depth read as 32 is written as 32";
  ASSERT_TRUE(client.take_video_switch(&r));
  EXPECT_EQ(r.width, 800);
  EXPECT_EQ(selected(30), 0);
  EXPECT_TRUE(registry_pause_allowed(registry()));
  EXPECT_FALSE(apply_enabled());
}

TEST_F(options_video_test, keep_makes_the_applied_mode_the_one_in_effect) {
  choose(30, 2);
  press(1000);
  // Takes the request made by the apply, so that it is not left pending.
  client.take_video_switch();
  // Copies the choice into the kept record. discard_changes goes back to the kept record, so after
  // this it returns to 1024 x 768 and not to the size the test began with.
  h->keep_video_mode();
  EXPECT_EQ(h->kept.width, 1024);
  EXPECT_TRUE(h->kept == h->chosen);
  EXPECT_TRUE(registry_pause_allowed(registry()));
  // The cancel leaves a kept mode.
  h->discard_changes();
  EXPECT_EQ(var("r_mode"), "1024x768x32x0");
  EXPECT_EQ(h->chosen.width, 1024);
}

TEST_F(options_video_test, a_missing_driver_or_device_asks_for_nothing) {
  choose(30, 2);
  // Points past the devices of the driver. The lookup has to fail before anything is written,
  // which is why r_mode keeps its old text below.
  h->chosen.device = 3;
  press(1000);
  EXPECT_FALSE(client.take_video_switch());
  EXPECT_EQ(test_dialog(), nullptr);
  EXPECT_EQ(var("r_mode"), "800x600x32x0");
  // A revert looks up the kept record and not the choice, so the bad index goes there this time.
  h->kept.driver = 9;
  h->revert_video_mode();
  EXPECT_FALSE(client.take_video_switch());
}

TEST_F(options_video_test, the_gamma_slider_runs_from_two_and_a_half_down_to_a_half) {
  auto* s = view<ui_slider_t>(w, 70);
  EXPECT_EQ(s->get_value(), 100);
  // The slider counts in hundredths: 50 is a gamma of 0.5 and 250 is 2.5. Each step is checked on
  // the device as well as in the variable, since both have to follow.
  s->set_value(50, true);
  EXPECT_FLOAT_EQ(gfx_rec_gamma(rec_device()), 0.5f);
  EXPECT_EQ(var("r_gamma"), "0.5");
  s->set_value(250, true);
  EXPECT_FLOAT_EQ(gfx_rec_gamma(rec_device()), 2.5f);
  EXPECT_EQ(var("r_gamma"), "2.5");
  h->discard_changes();
  EXPECT_EQ(var("r_gamma"), "1.0") << "the kept text as it stands";
  EXPECT_FLOAT_EQ(gfx_rec_gamma(rec_device()), 1.0f);
}

// The test dialog over the page: countdown, keep, revert.
class gfx_test_dialog_test : public options_video_test {
 protected:
  // Leaves every test with 1024 x 768 applied, the dialog open and the request of that apply
  // already taken. A request found later in a test therefore comes from a revert or from a new
  // apply.
  void SetUp() override {
    options_video_test::SetUp();
    choose(30, 2);
    press(1000);
    ASSERT_TRUE(client.take_video_switch());
    d = handler_of<dialog_gfxtest_handler_t>(test_dialog());
    ASSERT_NE(d, nullptr);
  }
  std::string countdown_text() {
    std::string text;
    view(test_dialog(), 10)->get_field("value", text);
    return text;
  }
  // One frame of the given length.
  void frame_of(double seconds) {
    // Makes a single frame last as long as asked and then returns to steps of 0.02, so later
    // frames don't rush the countdown.
    vx_clock_set_fixed_dt(seconds);
    frames(1);
    vx_clock_set_fixed_dt(0.02);
  }
  dialog_gfxtest_handler_t* d = nullptr;
};

TEST_F(gfx_test_dialog_test, counts_down_from_twenty_and_reverts_once_at_zero) {
  EXPECT_FLOAT_EQ(d->countdown, 20.0f);
  frame_of(0.02);
  // 19.98 seconds are left and the text says 20, so the number is not cut off.
  EXPECT_EQ(countdown_text(), "@@ui_reverting_in@@ : 20 @@ui_sec@@");
  frame_of(19.58);
  EXPECT_NEAR(d->countdown, 0.4f, 1e-3);
  // 0.4 seconds read as 0, so the number is not rounded up either: it goes to the nearest whole
  // second. The revert follows the real countdown and not the text, so nothing has been asked for
  // yet.
  EXPECT_EQ(countdown_text(), "@@ui_reverting_in@@ : 0 @@ui_sec@@");
  EXPECT_FALSE(client.take_video_switch());
  frame_of(0.4);
  EXPECT_TRUE(client.take_video_switch()) << "reverted on the first frame at 0 or less";
  // The parked value keeps the countdown from reaching zero again; without it the 30-second frame
  // below would revert a second time.
  EXPECT_FLOAT_EQ(d->countdown, dialog_gfxtest_handler_t::COUNTDOWN_PARKED);
  EXPECT_FALSE(shown(test_dialog()));
  EXPECT_EQ(var("r_mode"), "800x600x32x0");
  frame_of(30);
  EXPECT_FALSE(client.take_video_switch()) << "no second revert";
}

TEST_F(gfx_test_dialog_test, a_long_frame_reverts_at_once_and_a_new_apply_restarts_the_count) {
  // Longer than the whole countdown: one step takes 20 to -5, and the revert must happen in that
  // same frame.
  frame_of(25);
  EXPECT_TRUE(client.take_video_switch());
  frame_of(25);
  EXPECT_FALSE(client.take_video_switch());
  // The revert has put the old size back, and an apply without a change opens no dialog, so a
  // different size has to be picked first.
  choose(30, 2);
  press(1000);
  EXPECT_FLOAT_EQ(d->countdown, 20.0f);
}

TEST_F(gfx_test_dialog_test, escape_reverts_and_is_consumed_buttons_act_unconsumed_enter_does_nothing) {
  ui_act_param_t enter;
  enter.word = 0x1C;
  // A key the dialog has no use for: it is not consumed and the dialog stays open.
  EXPECT_FALSE(d->handle(view(test_dialog(), 20), UI_ACT_KEY_UP, &enter));
  EXPECT_TRUE(shown(test_dialog()));
  ui_act_param_t esc;
  esc.word = UI_KEY_ESCAPE;
  EXPECT_TRUE(d->handle(view(test_dialog(), 20), UI_ACT_KEY_UP, &esc));
  EXPECT_TRUE(client.take_video_switch());
  EXPECT_FLOAT_EQ(d->countdown, dialog_gfxtest_handler_t::COUNTDOWN_PARKED) << "parked by a revert by hand too";
  choose(30, 2);
  press(1000);
  // Removes the request of the second apply; otherwise the last check of this test would find it
  // and take it for a revert.
  client.take_video_switch();
  ui_act_param_t click;
  // Button 20 keeps the mode. The result is false although the button has acted, so false here
  // doesn't mean that nothing happened.
  EXPECT_FALSE(d->handle(view(test_dialog(), 20), UI_ACT_PRESS, &click));
  EXPECT_EQ(h->kept.width, 1024);
  EXPECT_FLOAT_EQ(d->countdown, dialog_gfxtest_handler_t::COUNTDOWN_PARKED);
  frame_of(30);
  EXPECT_FALSE(client.take_video_switch()) << "a kept mode is never reverted later";
}

// The device's settings on the lower half of the page.
TEST_F(options_video_test, filter_settings_pick_their_row_and_the_custom_row_is_held_once) {
  const struct {
    int mipmap, linear_1, linear_2;
    int row;
  } cases[] = {{0, 1, 1, 0}, {1, 1, 1, 1}, {1, 0, 1, 2}};
  for (const auto& c : cases) {
    hw("filter_mipmap")->value = c.mipmap;
    hw("filter_linear_1")->value = c.linear_1;
    hw("filter_linear_2")->value = c.linear_2;
    h->show_device_settings(rec_device());
    // Called twice on purpose: a page that added the custom row on each call would have four rows
    // after this.
    h->show_device_settings(rec_device());
    EXPECT_EQ(selected(100), c.row) << c.mipmap << c.linear_1 << c.linear_2;
    EXPECT_EQ(list(100)->row_count(), c.row == 2 ? 3 : 2) << "the custom row once";
  }
  // The counter belongs to the device and keeps counting, so the checks compare with this starting
  // number.
  const int flushes = gfx_rec_hw_flushes(rec_device());
  choose(100, 2);
  EXPECT_EQ(hw("filter_linear_1")->value, 0) << "the custom row writes nothing";
  EXPECT_EQ(gfx_rec_hw_flushes(rec_device()), flushes);
  choose(100, 0);
  EXPECT_EQ(hw("filter_mipmap")->value, 0);
  EXPECT_EQ(hw("filter_linear_1")->value, 1);
  EXPECT_EQ(list(100)->row_count(), 2) << "the custom row goes";
  // One flush for the whole pick, although a filter row covers several settings.
  EXPECT_EQ(gfx_rec_hw_flushes(rec_device()), flushes + 1);
  EXPECT_TRUE(h->hw_changed);
}

TEST_F(options_video_test, presets_write_their_table_and_the_level_range) {
  const struct {
    int lo, hi, preset, level, quality, depth, mipmap;
    const char* view_dist;
  } cases[] = {{1, 16, 0, 1, 2, 1, 0, "0.15"},  {1, 16, 1, 8, 1, 0, 0, "0.75"},
               {1, 16, 2, 16, 0, 2, 1, "1"},    {1, 8, 1, 4, 1, 0, 0, "0.75"}};
  for (const auto& c : cases) {
    hw("level_setting")->min = c.lo;
    hw("level_setting")->max = c.hi;
    // Lets the page take in the new range before the preset is pressed.
    h->show_device_settings(rec_device());
    // The preset buttons are 150, 160 and 170.
    press(150 + 10 * c.preset);
    EXPECT_EQ(hw("level_setting")->value, c.level) << c.lo << ".." << c.hi << " preset " << c.preset;
    EXPECT_EQ(hw("texture_quality")->value, c.quality);
    EXPECT_EQ(hw("texture_depth")->value, c.depth);
    EXPECT_EQ(hw("filter_mipmap")->value, c.mipmap);
    EXPECT_EQ(var("g_view_dist"), c.view_dist);
    EXPECT_EQ(var("g_quality"), "-1");
    // No show call stands between the press and this check, so the preset itself has to refresh
    // the page.
    EXPECT_EQ(view<ui_slider_t>(w, 110)->get_value(), c.level) << "the page shows the preset";
    EXPECT_EQ(selected(90), c.quality);
  }
}

TEST_F(options_video_test, the_switch_writes_without_a_flush_and_an_unavailable_level_is_left_alone) {
  const int flushes = gfx_rec_hw_flushes(rec_device());
  press(60, 0);
  EXPECT_EQ(hw("switch_setting")->value, 0);
  press(60, 1);
  EXPECT_EQ(hw("switch_setting")->value, 1);
  // Unlike a pick in the filter list, which flushes once, the switch writes its setting and leaves
  // the flush count alone.
  EXPECT_EQ(gfx_rec_hw_flushes(rec_device()), flushes);
  hw("level_setting")->unavailable = true;
  const int level = hw("level_setting")->value;
  h->show_device_settings(rec_device());
  EXPECT_FALSE(view(w, 110)->is_active());
  // The highest preset would write the top of the range, but it has to skip a setting marked as
  // unavailable.
  press(170);
  EXPECT_EQ(hw("level_setting")->value, level);
  // The flag sits on the registered device and not in the fixture, so it is taken back by hand.
  hw("level_setting")->unavailable = false;
}

TEST_F(options_video_test, the_cancel_puts_the_settings_and_what_a_preset_wrote_back) {
  // The cancel returns a setting to its saved value, so that is made equal to the current value
  // first and the checks know what to expect.
  for (gfx_hw_setting_t* s : {hw("level_setting"), hw("texture_quality"), hw("texture_depth")}) s->saved = s->value;
  const int level = hw("level_setting")->value, quality = hw("texture_quality")->value;
  // The lowest preset also writes g_view_dist and g_quality, so the cancel has to bring back two
  // variables besides the device's settings.
  press(150);
  ASSERT_EQ(var("g_view_dist"), "0.15");
  ASSERT_TRUE(h->hw_changed);
  h->discard_changes();
  EXPECT_EQ(hw("level_setting")->value, level);
  EXPECT_EQ(hw("texture_quality")->value, quality);
  EXPECT_EQ(var("g_view_dist"), "1.0");
  EXPECT_EQ(var("g_quality"), "0");
  EXPECT_EQ(view<ui_slider_t>(w, 110)->get_value(), level);
  EXPECT_FALSE(h->hw_changed) << "nothing left for the file";
}

}  // namespace

namespace {

// Uses real mouse input at screen positions, where choose calls the handler directly, because the
// closing of the drop-down is what is being tested.
TEST_F(options_video_test, a_click_on_the_row_shown_closes_the_drop_down) {
  auto* d = view<ui_dropdown_t>(w, 30);
  frames(2);
  input({"cursor 420 172", "down mouse1", "up mouse1", ""});
  ASSERT_TRUE(d->is_open());
  // The first row of the open list, 800 x 600. The third, 1024 x 768, is clicked 48 lower at 252,
  // so the rows are 24 apart.
  input({"cursor 420 204", "down mouse1", "up mouse1", ""});
  EXPECT_FALSE(d->is_open()) << "the row the page selected itself";
  EXPECT_EQ(h->chosen.width, 800);
  // The first round changes the size. The second clicks the row that is already selected, which
  // must close the list just the same.
  for (int again = 0; again < 2; ++again) {
    input({"cursor 420 172", "down mouse1", "up mouse1", ""});
    ASSERT_TRUE(d->is_open());
    input({"cursor 420 252", "down mouse1", "up mouse1", ""});
    EXPECT_FALSE(d->is_open()) << "the row the player chose, time " << again;
    EXPECT_EQ(h->chosen.width, 1024);
  }
}

}  // namespace
