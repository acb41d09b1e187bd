// Drivers, devices, modes, pixel formats, paths, queries, settings, windows.
#include <gmock/gmock.h>

#include <cstring>

#include "engine/gfx/gfx_fixture.h"

namespace {

// The three tries the video start-up makes, as the game makes them.
bool choose_like_the_game(gfx_device_t* dev, int bits, uint32_t* chosen) {
  // Only the first try depends on bits: 32 or more asks for 32 bit colour, anything less, 24
  // included, for 16. With bits at 24 the first two tries are therefore the same 16/24 request,
  // and refusing it leads to 16/16.
  const uint32_t tries[3][2] = {{bits >= 32 ? 32u : 16u, 24}, {16, 24}, {16, 16}};
  for (const auto& t : tries) {
    gfx_pixelformat_t req{};
    req.flags = GFX_PF_GAME_REQUEST;
    req.color_bits = t[0];
    req.depth_bits = t[1];
    req.double_buffer = 1;
    req.swap_method = 2;
    req.accelerated = 1;
    req.window_target = 1;
    // The first format accepted ends the search, so the order of the table is the order of
    // preference; false means all three were refused.
    if (gfx_pixelformat_choose(dev, &req, chosen)) return true;
  }
  return false;
}

TEST_F(gfx_test, DriversAndDevicesAreFoundByNameAndDeviceStateIsPerDevice) {
  // The fixture's SetUp has already made its devices, so they go first; the scripted names are in
  // place before the next gfx_init_devices asks for them.
  gfx_shutdown_devices();
  gfx_rec_set_drivers({"rec", "gl"});
  gfx_rec_set_devices({"first", "second"});
  ASSERT_TRUE(gfx_init_devices());
  ASSERT_EQ(gfx_driver_count(), 2);
  EXPECT_STREQ(gfx_driver_name(gfx_driver_get(1)), "gl");
  EXPECT_EQ(gfx_driver_get(2), nullptr);
  gfx_driver_t* rec = gfx_driver_get(0);
  ASSERT_EQ(gfx_device_count(rec), 2);
  gfx_device_t* second = gfx_device_get(rec, 1);
  EXPECT_STREQ(second->name, "second");
  EXPECT_EQ(gfx_device_get(rec, 2), nullptr);
  ASSERT_TRUE(gfx_device_init(second));
  EXPECT_EQ(gfx_get_device(), second);
  gfx_set_gamma(second, 1.4f);
  // The refused value must leave the 1.4 of the line before in place, and the first device must
  // still read 1.0.
  gfx_set_gamma(second, -1.0f);  // refused, logged
  EXPECT_FLOAT_EQ(gfx_rec_gamma(second), 1.4f);
  EXPECT_FLOAT_EQ(gfx_rec_gamma(gfx_device_get(rec, 0)), 1.0f);
  gfx_device_shutdown(second);
  EXPECT_EQ(gfx_get_device(), nullptr);
  // The pointer dates from before the shutdown above. TearDown works from fb and window and does
  // not read it.
  device = nullptr;

  // Asked for a real GL driver, the recorder no longer answers to "gl": the OpenGL device does.
  gfx_shutdown_devices();
  gfx_rec_set_drivers({});
  vx_host_set_option("gfx", "gl");
  ASSERT_TRUE(gfx_init_devices());
  // Cleared as soon as the devices exist, so that the option does not steer the gfx_init_devices
  // of later tests.
  vx_host_set_option("gfx", nullptr);
  ASSERT_EQ(gfx_driver_count(), 2);
  EXPECT_STREQ(gfx_driver_name(gfx_driver_get(0)), "rec");
  EXPECT_THAT(gfx_driver_get(0)->description, ::testing::HasSubstr("recording"));
  EXPECT_STREQ(gfx_driver_name(gfx_driver_get(1)), "gl");
  EXPECT_THAT(gfx_driver_get(1)->description, ::testing::HasSubstr("OpenGL"));
}

// Each row scripts its refusals and then runs choose_like_the_game. With {GFX_REC_ANY, 24} refused
// and 32 bits asked, 32/24 and 16/24 both fail and the third try gives 16/16.
TEST_F(gfx_test, PixelFormatTriesFollowTheRefusalsScripted) {
  struct case_t {
    const char* name;
    std::vector<std::pair<int, int>> refused;
    int bits;
    bool ok;
    uint32_t color, depth;
  } cases[] = {
      {"32 bits first", {}, 32, true, 32, 24},
      {"24 bits try 16 first", {}, 24, true, 16, 24},
      {"32x24 refused", {{32, 24}}, 32, true, 16, 24},
      {"depth 24 refused", {{GFX_REC_ANY, 24}}, 32, true, 16, 16},
      {"all refused", {{GFX_REC_ANY, GFX_REC_ANY}}, 32, false, 0, 0},
  };
  for (const case_t& c : cases) {
    // Reset comes before the devices are made and the refusals are added, so a row meets only its
    // own refusals; the device is fetched anew for the same reason.
    gfx_rec_reset();
    ASSERT_TRUE(gfx_init_devices());
    gfx_device_t* dev = gfx_device_get(gfx_driver_get(0), 0);
    for (auto r : c.refused) gfx_rec_refuse_pixelformat(r.first, r.second);
    uint32_t chosen = 0;
    ASSERT_EQ(choose_like_the_game(dev, c.bits, &chosen), c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(gfx_pixelformat_color_bits(chosen), c.color) << c.name;
      EXPECT_EQ(gfx_pixelformat_depth_bits(chosen), c.depth) << c.name;
    }
  }
  // A request that does not ask for a window target is no format at all.
  gfx_pixelformat_t bare{};
  bare.color_bits = 32, bare.depth_bits = 24;
  EXPECT_FALSE(gfx_pixelformat_choose(gfx_device_get(gfx_driver_get(0), 0), &bare, nullptr));
  device = nullptr;
}

TEST_F(gfx_test, ModeListAndScriptedModeRefusals) {
  gfx_rec_set_modes({{640, 480, 16, 60}, {1280, 720, 32, 75}});
  ASSERT_EQ(gfx_mode_count(device), 2);
  gfx_mode_t m{};
  ASSERT_TRUE(gfx_mode_get(device, 1, &m));
  EXPECT_EQ(m.width, 1280);
  EXPECT_EQ(m.bits, 32);
  EXPECT_EQ(m.refresh, 75);
  EXPECT_FALSE(gfx_mode_get(device, 2, &m));

  // A windowed mode that refuses any refresh but the default, then any windowed mode.
  gfx_rec_refuse_mode(-1, 60, GFX_REC_ANY);
  EXPECT_FALSE(gfx_mode_init(device, -1, 60, false));
  EXPECT_TRUE(gfx_mode_init(device, -1, 0, false));
  gfx_rec_refuse_mode(-1, GFX_REC_ANY, 0);
  EXPECT_FALSE(gfx_mode_init(device, -1, 0, false));
  EXPECT_FALSE(gfx_mode_init(device, -1, 0, true)) << "fullscreen needs a mode of the list";
  EXPECT_TRUE(gfx_mode_init(device, 1, 0, true));
  int refresh = -1;
  // Starts as false, so the true expected below can only have been written by gfx_rec_mode.
  bool full = false;
  EXPECT_EQ(gfx_rec_mode(device, &refresh, &full), 1);
  EXPECT_TRUE(full);
  EXPECT_FALSE(gfx_mode_init(device, 5, 0, true));
}

TEST_F(gfx_test, PathsAndQueriesAnswerAsConfigured) {
  // Each set bit is a path number. Three bits give a count of 3, index 2 is the last of them and
  // index 3, past the end, answers GFX_PATH_NONE.
  gfx_rec_set_paths((1u << 1) | (1u << 3) | (1u << 13));
  EXPECT_EQ(gfx_available_path_count(device), 3);
  EXPECT_EQ(gfx_available_path(device, 2), GFX_PATH_R2XX_FVP);
  EXPECT_EQ(gfx_available_path(device, 3), GFX_PATH_NONE);
  EXPECT_TRUE(gfx_is_path_available(device, GFX_PATH_ARB));
  EXPECT_FALSE(gfx_is_path_available(device, GFX_PATH_ARB2));
  EXPECT_FALSE(gfx_is_path_available(device, static_cast<gfx_path_t>(15)));

  gfx_rec_set_query(GFX_Q_TEXTURE_UNITS, 2);
  gfx_rec_set_query(GFX_Q_CROSSBAR, 0);
  uint32_t units = 0;
  // Starts at 7, a value no check expects, so the 0 read for the crossbar must come from the
  // query. The width written depends on the query: four bytes for the unit count, one for a flag.
  uint8_t flag = 7;
  ASSERT_TRUE(gfx_query(fb, GFX_Q_TEXTURE_UNITS, &units));
  EXPECT_EQ(units, 2u);
  ASSERT_TRUE(gfx_query(fb, GFX_Q_CROSSBAR, &flag));
  EXPECT_EQ(flag, 0);
  // Not scripted above, so this is the recorder's own default.
  ASSERT_TRUE(gfx_query(fb, GFX_Q_COMBINE4, &flag));
  EXPECT_EQ(flag, 1);
  EXPECT_FALSE(gfx_query(fb, 77, &units));
}

TEST_F(gfx_test, HardwareSettingsKeepTextAndTheValueOfTheModeStart) {
  gfx_hw_state_t* hs = gfx_device_get_hw_state(device);
  ASSERT_TRUE(hs);
  gfx_hw_setting_t* level = hs->find("level_setting");
  ASSERT_TRUE(level);
  char buf[64];
  level->get_min(buf, sizeof buf);
  const std::string min = buf;
  // Text is rounded to the nearest whole step, not cut off: 6.6 becomes 7.
  EXPECT_TRUE(level->set("6.6"));
  level->get(buf, sizeof buf);
  EXPECT_STREQ(buf, "7");
  EXPECT_TRUE(level->set("999"));
  level->get(buf, sizeof buf);
  // The buffer is shared: the current value stays at its start and the maximum goes into the upper
  // 32 bytes, so both can be compared as text.
  level->get_max(buf + 32, 32);
  EXPECT_STREQ(buf, buf + 32) << "clamped to the maximum";
  EXPECT_FALSE(level->set("fast"));
  // The saved value dates from the gfx_mode_init in SetUp; the set calls above moved the current
  // value and left this one alone.
  level->get_saved(buf, sizeof buf);
  EXPECT_STREQ(buf, "4") << "saved when the mode was set";
  EXPECT_TRUE(hs->find("extra_level_setting")->unavailable);
  EXPECT_EQ(hs->find("no_such"), nullptr);
  gfx_hw_flush(device);
  EXPECT_EQ(gfx_rec_hw_flushes(device), 1);
  // SetUp clears the trace as its last step, so the one flush above is the only one that can be
  // found.
  EXPECT_EQ(gfx_rec_trace_calls(gfx_rec_trace(), {"hw_flush"}).size(), 1u);
  (void)min;
}

TEST_F(gfx_test, PlaceholderWindowNeverBecomesMainAndActivationIsScripted) {
  EXPECT_EQ(oswindow_get_window(OSWIN_MAIN), window);
  oswindow_t* holder = oswindow_create(OSWIN_STYLE_PLACEHOLDER, 0, 0, 1, 1, false);
  oswindow_hide(nullptr);
  oswindow_props_t p{};
  ASSERT_TRUE(oswindow_get_properties(nullptr, &p));
  EXPECT_FALSE(p.visible);
  // The placeholder still exists here, yet the next line finds no main window: it does not move up
  // when the main one goes.
  oswindow_destroy(nullptr);  // the main window
  EXPECT_EQ(oswindow_get_window(OSWIN_MAIN), nullptr);
  oswindow_t* again = oswindow_create(OSWIN_STYLE_FRAMED, 0, 0, 320, 200, false);
  EXPECT_EQ(oswindow_get_window(OSWIN_MAIN), again);
  oswindow_destroy(holder);
  EXPECT_EQ(vx_oswindow_count(), 1);
  // The fixture's first window is gone, so TearDown must be given the new one to destroy.
  window = again;

  EXPECT_TRUE(oswindow_is_application_active());
  vx_oswindow_set_active(false);
  EXPECT_FALSE(oswindow_is_application_active());
  oswindow_hold_reactions(true);
  vx_oswindow_set_active(true);
  EXPECT_FALSE(oswindow_is_application_active()) << "a held change is not reported";
  oswindow_hold_reactions(false);
  EXPECT_TRUE(oswindow_is_application_active());
  vx_oswindow_script_active(vx_frame_number(), false);
  // Five frames ahead, so not yet due: the entry for the current frame decides and the application
  // counts as inactive.
  vx_oswindow_script_active(vx_frame_number() + 5, true);
  EXPECT_FALSE(oswindow_is_application_active());
}

TEST_F(gfx_test, HardwareDevicesSuspendAndRevive) {
  // Static, because the lambdas below become plain function pointers and so cannot capture locals.
  static int suspends = 0;
  static bool revive_ok = false;
  hw_device_t extra{"extra", nullptr, [](hw_device_t*) { ++suspends; }, [](hw_device_t*) { return revive_ok; },
                    false,   -1};
  const int before = hw_device_count();
  EXPECT_GE(before, 1) << "the graphics device is one";
  EXPECT_EQ(hw_device_insert(&extra), before);
  EXPECT_EQ(hw_device_insert(&extra), before) << "inserted once";
  hw_suspend();
  // The device is already suspended, so the second call must pass it over; the count stays at 1.
  hw_suspend();
  EXPECT_EQ(suspends, 1);
  // While the callback returns false the device stays suspended, which is why a later hw_revive
  // tries it again.
  EXPECT_FALSE(hw_revive());
  revive_ok = true;
  EXPECT_TRUE(hw_revive());
  EXPECT_FALSE(extra.suspended);
  // The device is a local of this test and was inserted by address, so it has to leave the list
  // before the function returns.
  hw_device_remove(&extra);
  EXPECT_EQ(hw_device_count(), before);
}

}  // namespace
