// The configuration store and "exec" go through the file system.
#include "engine/vfs/temp_tree.h"
#include "support/log_capture.h"

namespace {

class config_test : public ::testing::Test {
 protected:
  void SetUp() override {
    // Run on both sides of a test, because the variables registered below are function statics
    // that live on after the fixture is gone.
    vx_console_reset();
    tree.mount();
  }
  void TearDown() override {
    temp_tree_t::unmount();
    vx_console_reset();
  }
  temp_tree_t tree;
};

TEST_F(config_test, stored_variables_are_written_and_exec_reads_them_back) {
  // The 1 after the 0 is what name and gamma share and fps lacks; fps is then missing from the
  // written file.
  static cvar_t name{"g_player_name", "Player", CVAR_TEXT, 0, 1, nullptr, nullptr, nullptr, false};
  static cvar_t gamma{"r_gamma", "1.0", CVAR_REAL, 0, 1, nullptr, nullptr, nullptr, false};
  static cvar_t fps{"g_fps", "0", CVAR_INT, 0, 0, nullptr, nullptr, nullptr, false};
  ASSERT_TRUE(_cvar_register_variable(&name, 0));
  ASSERT_TRUE(_cvar_register_variable(&gamma, 0));
  ASSERT_TRUE(_cvar_register_variable(&fps, 0));
  // Covers both ways to change a variable, with "set" and by bare name; the quotes keep "Jo
  // Trucker" one value despite its space.
  cmd_execute("set g_player_name \"Jo Trucker\"; r_gamma 1.25; g_fps 1");
  // An older stored value, so the store has to replace the file: if the 9 survived, the exec below
  // could not give 1.25.
  temp_tree_t::put(tree.home(), "config.cfg", "set r_gamma 9\n");

  ASSERT_TRUE(process_store_cfg("/config.cfg"));
  std::string text = temp_tree_t::get(tree.home() + "/config.cfg");
  EXPECT_NE(text.find("set g_player_name \"Jo Trucker\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("set r_gamma \"1.25\"\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("g_fps"), std::string::npos) << "not a stored variable";
  EXPECT_FALSE(temp_tree_t::exists(tree.home() + "/config.cfg.tmp"));
  EXPECT_FALSE(temp_tree_t::exists(tree.base() + "/config.cfg"));

  // Moves both variables off their stored values; otherwise the checks after exec would pass even
  // if it read nothing.
  cmd_execute("set g_player_name Other; set r_gamma 2");
  cmd_execute("exec /config.cfg");
  EXPECT_STREQ(name.string_value(), "Jo Trucker");
  EXPECT_STREQ(gamma.string_value(), "1.25");
}

TEST_F(config_test, a_store_without_a_writable_device_fails_and_keeps_the_old_file) {
  static cvar_t v{"g_store_me", "1", CVAR_INT, 0, 1, nullptr, nullptr, nullptr, false};
  ASSERT_TRUE(_cvar_register_variable(&v, 0));
  temp_tree_t::put(tree.base(), "config.cfg", "set g_store_me 5\n");
  // Drops the home folder that SetUp mounted, which leaves base: readable, but not a place for the
  // store to write.
  vfs_reset_fallback_device();
  log_capture_t log;
  EXPECT_FALSE(process_store_cfg("/config.cfg"));
  EXPECT_TRUE(log.contains("[cfg] Cannot save '/config.cfg'"));
  EXPECT_EQ(temp_tree_t::get(tree.base() + "/config.cfg"), "set g_store_me 5\n");
  // The variable still holds its initial "1" here, so a "5" can come only from the old file in
  // base.
  cmd_execute("exec /config.cfg");
  EXPECT_STREQ(v.string_value(), "5");
}

}  // namespace
