/*
 * Exercises the engine's console through its public calls: splitting text into commands and words,
 * registering commands and variables, checking typed values, linking variables and reading the
 * command line. Test commands record the words they receive in a shared list, which the tests
 * compare with what they typed. The console's registry is global, so the fixture resets it around
 * each test. Variables and commands are registered by address and must stay alive until that
 * reset.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/log_capture.h"
#include "vx/api.h"
#include "vx/host.h"

namespace {

// Global because a command handler takes no arguments and so has no other way to hand its words to
// the test.
std::vector<std::vector<std::string>> calls;

// Copies the words into strings, since the argument pointers belong to the command now running and
// the list is read after it has ended.
void record_words() {
  std::vector<std::string> w;
  for (int i = 0; i < cmd_argc(); ++i) w.emplace_back(cmd_argv(i));
  calls.push_back(w);
}

// Adds two entries in a fixed order: the inner command's own words, then what this command still
// sees as its first argument.
void nested_cmd() {
  cmd_execute("rec inner");
  // The caller's words are still there after a nested command ran.
  calls.push_back({std::string("after:") + cmd_argv(1)});
}

class console_test : public ::testing::Test {
 protected:
  // Clears the recorded calls as well, as they would otherwise carry over from the test before.
  void SetUp() override {
    vx_console_reset();
    calls.clear();
  }
  // Runs while the fixture's cmd_t members still exist, so the registry does not keep their
  // addresses after they are destroyed.
  void TearDown() override { vx_console_reset(); }
  cmd_t rec{"rec", record_words, nullptr};
  cmd_t nest{"nest", nested_cmd, nullptr};
};

TEST_F(console_test, splits_lines_statements_quotes_and_comments) {
  ASSERT_TRUE(cmd_register_command(&rec));
  // A semicolon parts commands except inside quotes, and a comment runs to the end of its line,
  // semicolons included: "rec h" and "rec nothing; rec" never run. The blank line adds no call,
  // which leaves four. REC finds rec regardless of case but is recorded as typed.
  cmd_execute("rec a b; rec \"c; d\" e\nREC   f // g; rec h\n// rec nothing; rec\n\nrec");
  std::vector<std::vector<std::string>> want = {{"rec", "a", "b"}, {"rec", "c; d", "e"}, {"REC", "f"}, {"rec"}};
  EXPECT_EQ(calls, want);
  // Outside a running command there are no words, and asking for one yields an empty string, not
  // null.
  EXPECT_EQ(cmd_argc(), 0);
  EXPECT_STREQ(cmd_argv(0), "");
}

TEST_F(console_test, block_stops_at_its_size) {
  ASSERT_TRUE(cmd_register_command(&rec));
  const char text[] = "rec one\nrec two";
  // Eight bytes are exactly "rec one" and its newline. The second command lies beyond them in the
  // same array, so a reader that went on to the terminating zero would record two calls.
  _cmd_execute_block(text, 8);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0][1], "one");
}

TEST_F(console_test, nested_command_keeps_callers_words) {
  ASSERT_TRUE(cmd_register_command(&rec));
  ASSERT_TRUE(cmd_register_command(&nest));
  cmd_execute("nest outer");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0], (std::vector<std::string>{"rec", "inner"}));
  EXPECT_EQ(calls[1][0], "after:outer");
}

TEST_F(console_test, register_twice_and_unregister) {
  ASSERT_TRUE(cmd_register_command(&rec));
  // Differs from the registered name only in case, which counts as the same name. Being refused,
  // this local object is not left in the registry.
  cmd_t again{"REC", record_words, nullptr};
  EXPECT_FALSE(cmd_register_command(&again));
  EXPECT_EQ(cmd_get("rec"), &rec);
  EXPECT_TRUE(cmd_add("zeta", record_words));
  int n = 0;
  const char* const* names = cmd_get_list(&n);
  ASSERT_EQ(n, 2);
  EXPECT_STREQ(names[0], "rec");
  EXPECT_STREQ(names[1], "zeta");
  EXPECT_TRUE(cmd_unregister_command("rec"));
  EXPECT_TRUE(cmd_unregister_command("zeta"));
  EXPECT_FALSE(cmd_unregister_command("rec"));
  EXPECT_EQ(cmd_get("rec"), nullptr);
}

TEST_F(console_test, unknown_command_is_logged_and_harmless) {
  log_capture_t log;
  cmd_execute("no_such_thing 1 2");
  EXPECT_TRUE(log.contains("Unknown command \"no_such_thing\""));
}

TEST_F(console_test, value_set_before_registration_is_applied) {
  // A value for a name not yet registered is held back: the lookup below still finds nothing, and
  // registration then replaces the default 800x600x32x0 in both the current and the kept text.
  cmd_execute("set r_mode 1024x768x32x0");
  static cvar_t mode{"r_mode", "800x600x32x0", CVAR_TEXT, 0, 1, nullptr, nullptr, nullptr, false};
  EXPECT_EQ(cvar_get("r_mode"), nullptr);
  ASSERT_TRUE(_cvar_register_variable(&mode, 0));
  EXPECT_STREQ(mode.string_value(), "1024x768x32x0");
  EXPECT_STREQ(mode.final_value(), "1024x768x32x0");
  EXPECT_EQ(cvar_get("R_MODE"), &mode);
}

TEST_F(console_test, typed_variables_refuse_text) {
  // Static, because the reset in TearDown comes after the body has returned, when a local variable
  // would already be gone.
  static cvar_t fps{"g_fps", "0", CVAR_INT, 0, 1, nullptr, nullptr, nullptr, false};
  static cvar_t gamma{"r_gamma", "1.0", CVAR_REAL, 0, 1, nullptr, nullptr, nullptr, false};
  ASSERT_TRUE(_cvar_register_variable(&fps, 0));
  ASSERT_TRUE(_cvar_register_variable(&gamma, 0));
  // Text that is no number and a number out of range get different refusals. These two are the
  // range ones, ending just before the quoted value that each case appends.
  const char* const whole = "\"g_fps\" takes a whole number from -2147483648 to 2147483647 (or up to 0xffffffff), not ";
  const char* const finite = "\"r_gamma\" takes a finite number within the range of a float, not ";
  struct {
    cvar_t* var;
    const char* line;
    const char* want;
    std::string says;  // the refusal, when the line is refused
  } cases[] = {
      {&fps, "set g_fps 0x10", "0x10", ""},
      {&fps, "g_fps abc", "0x10", "\"g_fps\" takes a whole number, not \"abc\""},
      {&fps, "set g_fps 12", "12", ""},
      {&fps, "set g_fps 1.5", "12", "\"g_fps\" takes a whole number, not \"1.5\""},
      {&fps, "set g_fps 2147483647", "2147483647", ""},
      {&fps, "set g_fps -2147483648", "-2147483648", ""},
      {&fps, "set g_fps 0xffffffff", "0xffffffff", ""},
      {&fps, "set g_fps 2147483648", "0xffffffff", std::string(whole) + "\"2147483648\""},
      {&fps, "set g_fps 12345678901234567890", "0xffffffff", std::string(whole) + "\"12345678901234567890\""},
      {&fps, "set g_fps 0x100000000", "0xffffffff", std::string(whole) + "\"0x100000000\""},
      {&gamma, "r_gamma 1.25", "1.25", ""},
      {&gamma, "r_gamma bright", "1.25", "\"r_gamma\" takes a number, not \"bright\""},
      {&gamma, "set r_gamma -2e-1", "-2e-1", ""},
      {&gamma, "set r_gamma 1e999", "-2e-1", std::string(finite) + "\"1e999\""},
      {&gamma, "set r_gamma nan", "-2e-1", std::string(finite) + "\"nan\""},
      {&gamma, "set r_gamma -inf", "-2e-1", std::string(finite) + "\"-inf\""},
      {&gamma, "set r_gamma 1e39", "-2e-1", std::string(finite) + "\"1e39\""},
  };
  // The cases build on each other, so their order matters: a refused line expects the text of the
  // last accepted one. After "0x10" is set, "abc" must leave "0x10", kept as typed and not turned
  // into 16. Decimal 2147483648 is refused though 0xffffffff is taken, and 1e39 is refused because
  // a float ends near 3.4e38.
  for (auto& c : cases) {
    // A new capture for each case, so an accepted line can be required to log nothing at all.
    log_capture_t log;
    cmd_execute(c.line);
    EXPECT_STREQ(c.var->string_value(), c.want) << c.line;
    if (c.says.empty()) {
      EXPECT_TRUE(log.lines().empty()) << c.line;
    } else {
      EXPECT_TRUE(log.contains(c.says)) << c.line << ": " << (log.lines().empty() ? "" : log.lines()[0]);
    }
  }
  // A set that changes the current text leaves the kept one alone.
  EXPECT_STREQ(fps.final_value(), "0");
}

TEST_F(console_test, second_registration_is_refused) {
  static cvar_t a{"g_a", "1", CVAR_INT, 0, 1, nullptr, nullptr, nullptr, false};
  static cvar_t b{"g_a", "2", CVAR_INT, 0, 1, nullptr, nullptr, nullptr, false};
  ASSERT_TRUE(_cvar_register_variable(&a, 0));
  EXPECT_FALSE(_cvar_register_variable(&b, 0));
  // The refused second variable must not displace the first under their shared name.
  EXPECT_EQ(cvar_get("g_a"), &a);
}

TEST_F(console_test, links_follow_the_chain_and_refuse_cycles) {
  static cvar_t a{"g_la", "a", CVAR_TEXT, 0, 0, nullptr, nullptr, nullptr, false};
  static cvar_t b{"g_lb", "b", CVAR_TEXT, 0, 0, nullptr, nullptr, nullptr, false};
  ASSERT_TRUE(_cvar_register_variable(&a, 0));
  ASSERT_TRUE(_cvar_register_variable(&b, 0));
  // From here a reads and writes through b: its own text "a" is hidden, and setting a changes b.
  // Linking b back to a would close a loop, so that is refused.
  ASSERT_TRUE(cvar_link(&a, &b));
  EXPECT_STREQ(a.string_value(), "b");
  EXPECT_TRUE(a.set("via a"));
  EXPECT_STREQ(b.string_value(), "via a");
  EXPECT_FALSE(cvar_link(&b, &a));
}

TEST_F(console_test, command_line_groups) {
  const char* argv[] = {"kolvar", "-map", "usa", "extra", "-edit", "-project"};
  vx_host_start(6, argv);
  // The result is the switch's index in argv, or 0 when it is not found. The group runs up to the
  // next switch: -map, usa and extra make 3, while -edit is followed at once by -project and makes
  // 1.
  EXPECT_EQ(_cdl_param("-map", 1), 1);
  EXPECT_EQ(cdl_argc(), 3);
  EXPECT_STREQ(cdl_argv(1), "usa");
  EXPECT_STREQ(cdl_argv(3), "");
  EXPECT_EQ(_cdl_param("-edit", 1), 4);
  EXPECT_EQ(cdl_argc(), 1);
  // A switch without its word is found but its group has no word.
  EXPECT_EQ(_cdl_param("-project", 1), 5);
  EXPECT_EQ(cdl_argc(), 1);
  // The second argument is the least group size, the switch itself included. -project stands
  // alone, so 1 finds it and 2 does not.
  EXPECT_EQ(_cdl_param("-project", 2), 0);
  EXPECT_EQ(_cdl_param("-homeless", 1), 0);
  EXPECT_EQ(cdl_argc(), 0);
  // Replaces the command line with an empty one before the local argv array goes out of scope.
  vx_host_start(0, nullptr);
}

}  // namespace
