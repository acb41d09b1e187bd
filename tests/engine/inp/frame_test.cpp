/*
 * Drives the input system frame by frame, from script files and from pressed keys, and checks what
 * impulses, commands, cursor, key codes, joysticks and force feedback then report. Script lines
 * carry frame numbers built from vx_frame_number at loading; sys_frame takes in the events due,
 * and the queries after it describe that frame. Several tests add one character per frame to a
 * string, so a failure shows which frame was off. Commands report through globals, which a test
 * clears before it reads them.
 */
#include "engine/def/binding_texts.h"
#include "engine/inp/inp_fixture.h"
#include "support/log_capture.h"

namespace {

using inp_fixture::code_of;
using inp_fixture::inp_test;

// Scripts take absolute frame numbers, so tests add their offsets to the frame running at loading.
// After a wait line the numbers are relative and are written out plainly.
std::string at(uint64_t frame) { return std::to_string(frame); }

// The command handler takes no parameters and returns nothing, so its results have to go through
// globals.
int runs = 0;
std::vector<std::string> ran;
// Keeps the first argument, so "rec plain" leaves "plain".
void rec() {
  ++runs;
  ran.push_back(cmd_argv(1));
}

TEST_F(inp_test, a_scripted_impulse_is_active_for_exactly_its_frame) {
  auto game = pool(binding_texts::game);
  _inp_restore_bindings(game.get(), nullptr, nullptr);
  const uint64_t f = vx_frame_number();
  // The line for f + 2 stands last in the file, so lines need not be in frame order to run on
  // time.
  vx_host_set_option(
      "input", script("# horn twice, then half throttle\n" + at(f + 3) + " impulse horn\n" + at(f + 5) + " tap h\n" +
                      at(f + 7) + "-" + at(f + 9) + " impulse forward 0.5\n" + at(f + 2) + " impulse 91 -1\n")
                   .c_str());
  vx_inp_reset();  // the devices read the host's script when they start
  ASSERT_TRUE(inp_init_devices());
  ASSERT_TRUE(inp_init_input(inp_fixture::game_impulses()));
  // Bound again after the reset, because "tap h" reaches the horn only through the binding of h.
  _inp_restore_bindings(game.get(), nullptr, nullptr);
  const int horn = code_of("horn"), forward = code_of("forward");
  std::string fired, held, fwd, fly;
  // After the i-th call the frame is f + i, so the i-th character of each string stands for script
  // offset i.
  for (int i = 1; i <= 10; ++i) {
    ASSERT_TRUE(sys_frame());
    ASSERT_EQ(vx_frame_number(), f + static_cast<uint64_t>(i));
    // Asked once and kept, because the question itself uses up the press.
    bool first = inp_impulse_is_activated(horn);
    // A press fires once: the second question in the same frame is answered no.
    EXPECT_FALSE(inp_impulse_is_activated(horn));
    fired += first ? '1' : '.';
    held += inp_impulse_value(horn) != 0.0f ? '1' : '.';
    // F marks the frame in which the impulse fires, h a frame in which it only holds its value.
    fwd += inp_impulse_value(forward) == 0.5f ? (inp_impulse_is_activated(forward) ? 'F' : 'h') : '.';
    fly += inp_impulse_value(91) == -1.0f ? '1' : '.';  // an impulse the table leaves unnamed
  }
  // Offset 3 comes from the impulse line and offset 5 from the tapped key; each lasts a single
  // frame.
  EXPECT_EQ(fired, "..1.1.....");
  EXPECT_EQ(held, "..1.1.....");
  // The range includes both its ends, 7 to 9. It fires on the first frame only but keeps 0.5
  // through all three.
  EXPECT_EQ(fwd, "......Fhh.");
  EXPECT_EQ(fly, ".1........");
}

// Lookups by code find every impulse named so far, one named after the
// table below its codes and one above the table's range included, and none
// of those a reset dropped.
TEST_F(inp_test, an_impulse_is_found_by_code_whenever_it_was_named) {
  // The fixture's table runs from 50 to 187 with gaps: 7 lies below it, 140 in the gap between
  // camera9 at 138 and cycle at 142, and 9000 far above.
  const struct {
    int code;
    const char* name;
  } late[] = {{7, "late_low"}, {140, "late_between"}, {9000, "late_far"}};
  for (const auto& l : late) {
    // Asked before the naming too, so a failed lookup must not be remembered once the code gets
    // its name.
    EXPECT_EQ(_inp_get_impulse_code(l.code), nullptr) << l.code;
    inp_impulse_t* made = _inp_name_impulse(l.code, l.name);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(_inp_get_impulse_code(l.code), made) << l.code;
    EXPECT_EQ(_inp_get_impulse_name(l.name), made);
  }
  EXPECT_EQ(_inp_get_impulse_code(code_of("horn"))->name, "horn");
  vx_inp_reset();
  for (const auto& l : late) EXPECT_EQ(_inp_get_impulse_code(l.code), nullptr) << l.code;
  // The table's own codes are dropped by the reset as well, until inp_init_input names them again.
  EXPECT_EQ(_inp_get_impulse_code(100), nullptr);
  ASSERT_TRUE(inp_init_input(inp_fixture::game_impulses()));
  EXPECT_EQ(_inp_get_impulse_code(100), _inp_get_impulse_name("forward"));
}

TEST_F(inp_test, a_held_key_fires_once_and_holds_its_value) {
  auto game = pool(binding_texts::game);
  _inp_restore_bindings(game.get(), nullptr, nullptr);
  const int light = code_of("light");
  std::string seen;
  for (int i = 0; i < 6; ++i) {
    // Events sent before sys_frame count in that same frame: the press at i = 1 gives F in the
    // second place, and the release at i = 4 already gives a dot in the fifth.
    if (i == 1) press("l");
    if (i == 4) press("l", false);
    sys_frame();
    seen += inp_impulse_value(light) == 1.0f ? (inp_impulse_is_activated(light) ? 'F' : 'h') : '.';
  }
  EXPECT_EQ(seen, ".Fhh..");
  // Down and up within one frame still counts for that frame.
  press("l");
  press("l", false);
  sys_frame();
  EXPECT_TRUE(inp_impulse_is_activated(light));
  sys_frame();
  // The release came in the same frame as the press, yet it must not be lost, or the key would
  // stay held here.
  EXPECT_EQ(inp_impulse_value(light), 0.0f);
}

TEST_F(inp_test, inactive_and_frozen_input) {
  cmd_t rec_cmd{"rec", rec, nullptr};
  ASSERT_TRUE(cmd_register_command(&rec_cmd));
  ran.clear();
  _inp_bind_command(_inp_get_trigger_name("f11"), "rec plain", 0);
  _inp_bind_command(_inp_get_trigger_name("f12"), "rec privileged", INP_CMD_PRIVILEGED);
  _inp_bind_impulse(_inp_get_trigger_name("space"), _inp_get_impulse_name("handbrake"));
  // The releases are sent after the frame has run, so the next sys_frame takes them in. That is
  // why a further frame follows before the keys are used again.
  auto tap_all = [&] {
    for (const char* t : {"f11", "f12", "space"}) press(t);
    sys_frame();
    for (const char* t : {"f11", "f12", "space"}) press(t, false);
  };
  tap_all();
  EXPECT_EQ(ran, (std::vector<std::string>{"plain", "privileged"}));
  EXPECT_TRUE(inp_impulse_is_activated(code_of("handbrake")));
  sys_frame();

  inp_set_active(false);
  EXPECT_FALSE(inp_is_active());
  ran.clear();
  tap_all();
  // Inactive input still runs privileged commands, while plain commands and impulses stay silent.
  EXPECT_EQ(ran, (std::vector<std::string>{"privileged"}));
  EXPECT_FALSE(inp_impulse_is_activated(code_of("handbrake")));
  EXPECT_EQ(inp_impulse_value(code_of("handbrake")), 0.0f);
  inp_set_active(true);
  sys_frame();

  // Frozen devices take nothing, and what was held is let go.
  press("space");
  sys_frame();
  EXPECT_EQ(inp_impulse_value(code_of("handbrake")), 1.0f);
  inp_freeze_input();
  // The held value drops at once, with no frame run in between.
  EXPECT_EQ(inp_impulse_value(code_of("handbrake")), 0.0f);
  ran.clear();
  press("f12");
  sys_frame();
  // Freezing stops privileged commands too, unlike making input inactive.
  EXPECT_TRUE(ran.empty());
  EXPECT_TRUE(inp_thaw_input());
  sys_frame();
  // No release of space was ever sent, so its old press must not come back to life after the thaw.
  EXPECT_EQ(inp_impulse_value(code_of("handbrake")), 0.0f);
  cmd_unregister_command("rec");
}

TEST_F(inp_test, mouse_cursor_and_key_codes_from_a_script) {
  auto game = pool(binding_texts::game);
  _inp_restore_bindings(game.get(), nullptr, nullptr);
  inp_set_mouse_sensitivity(0.5f);
  EXPECT_FLOAT_EQ(inp_get_mouse_sensitivity(), 0.5f);
  // The setter and the console variable share one value, so a change shows in both.
  EXPECT_STREQ(cvar_get("m_sensitivity")->string_value(), "0.5");
  const uint64_t f = vx_frame_number();
  ASSERT_TRUE(vx_inp_load_script(
      script(at(f + 1) + " move mouseleft 4\n" + at(f + 1) + " cursor 320 200\n" + at(f + 2) + " tap a\n").c_str()));
  sys_frame();
  // The amount moved is multiplied by the sensitivity: 4 * 0.5 = 2.
  EXPECT_FLOAT_EQ(inp_impulse_value(code_of("mleft")), 2.0f);
  int x = 0, y = 0;
  inp_cursor_info(&x, &y);
  EXPECT_EQ(x, 320);
  EXPECT_EQ(y, 200);
  sys_frame();
  // Movement counts only in its own frame and needs no release to end.
  EXPECT_EQ(inp_impulse_value(code_of("mleft")), 0.0f);
  // Fetching takes the code away. A tap leaves one code, 30 for a, and 0 then says that nothing is
  // waiting.
  EXPECT_EQ(inp_fetch_keycode(), 30);
  EXPECT_EQ(inp_fetch_keycode(), 0);
  // Takes effect without a frame in between.
  inp_cursor_info_set(5, 6);
  inp_cursor_info(&x, &y);
  EXPECT_EQ(x, 5);
}

TEST_F(inp_test, joysticks_dead_zones_and_force_feedback) {
  // The device number is also a trigger code, which is how the axes are reached further down.
  const int dev = INP_JOYSTICK + 0;
  // With no joystick present the calls fail quietly: no devices, effect number 0 and no name.
  EXPECT_EQ(inp_joy_get_count(), 0);
  EXPECT_EQ(inp_force_create(dev, INP_FF_STEADY), 0);
  char name[265];
  EXPECT_FALSE(inp_joy_get_name(dev, name, sizeof name));

  const uint64_t f = vx_frame_number();
  ASSERT_TRUE(vx_inp_load_script(script(at(f + 1) + " joystick 0 Big Wheel Pro\n" + at(f + 1) + " joyaxis 0 0 0.05\n" +
                                        at(f + 1) + " joyaxis 0 1 0.55\n" + at(f + 1) + " joyaxis 0 2 -1\n")
                                     .c_str()));
  _inp_joy_set_dead_zone(dev, 0.1f, 0);
  _inp_joy_set_dead_zone(dev, 0.1f, 1);
  _inp_joy_set_dead_zone(dev, 0.1f, 16);  // "no axis": nothing
  sys_frame();
  EXPECT_EQ(inp_joy_get_count(), 1);
  ASSERT_TRUE(inp_joy_get_name(dev, name, sizeof name));
  EXPECT_STREQ(name, "Big Wheel Pro");
  EXPECT_TRUE(inp_joy_get_axis_name(dev, 3, name, sizeof name));
  EXPECT_FALSE(inp_joy_get_axis_name(dev, 16, name, sizeof name));
  _inp_joy_set_dead_zone(dev, 0.1f, 0);
  _inp_joy_set_dead_zone(dev, 0.1f, 1);
  const float* axes = _inp_get_trigger_code(dev)->axes;
  // Within the dead zone of 0.1 the position 0.05 reads as zero. Beyond it the rest is stretched
  // to the full range: (0.55 - 0.1) / (1 - 0.1) = 0.5. Axis 2 was given no dead zone and keeps -1.
  EXPECT_FLOAT_EQ(axes[0], 0.0f);
  EXPECT_FLOAT_EQ(axes[1], 0.5f);
  EXPECT_FLOAT_EQ(axes[2], -1.0f);
  EXPECT_FLOAT_EQ(inp_joy_get_dead_zone(dev, 1), 0.1f);

  // Empties the record of calls, so that index 0 below is the first create.
  vx_inp_ff_clear();
  uint8_t steady = inp_force_create(dev, INP_FF_STEADY);
  uint8_t rumble = inp_force_create(dev, INP_FF_RUMBLE);
  ASSERT_NE(steady, 0);
  ASSERT_NE(rumble, steady);
  int32_t rec[10] = {3000, 3000, 0, 0, 0, 8000, 8000, 10000, 10000, 0};
  inp_force_change(dev, steady, rec);
  inp_force_play(dev, steady, 1, 0);
  EXPECT_TRUE(vx_inp_ff_playing(dev, steady));
  EXPECT_FALSE(vx_inp_ff_playing(dev, rumble));
  // Destroyed while still playing, without a stop before it, and it must no longer count as
  // playing.
  inp_force_destroy(dev, steady);
  EXPECT_FALSE(vx_inp_ff_playing(dev, steady));
  int n = 0;
  const vx_inp_ff_call_t* calls = vx_inp_ff_calls(&n);
  // Two creates, a change, a play and a destroy, recorded in call order.
  ASSERT_EQ(n, 5);
  EXPECT_EQ(calls[0].op, VX_FF_CREATE);
  EXPECT_EQ(calls[0].kind, INP_FF_STEADY);
  EXPECT_EQ(calls[2].op, VX_FF_CHANGE);
  EXPECT_EQ(calls[2].record[5], 8000);
  EXPECT_EQ(calls[3].op, VX_FF_PLAY);
  EXPECT_EQ(calls[3].count, 1);
  EXPECT_EQ(calls[4].op, VX_FF_DESTROY);
  EXPECT_EQ(calls[4].effect, steady);
}

// Lines after a wait count from the frame of the log line it saw; a wait
// that sees nothing in time ends the program with status 1.
TEST_F(inp_test, a_wait_counts_the_later_lines_from_the_log_line_it_saw) {
  const uint64_t f = vx_frame_number();
  ASSERT_TRUE(vx_inp_load_script(script(at(f + 1) + " wait \"world 'x' runs\" 20\n2 tap a\n").c_str()));
  std::string keys;
  uint64_t seen = 0;
  for (int i = 1; i <= 10; ++i) {
    ASSERT_TRUE(sys_frame());
    // Logged after frame f + 4 has run but before the next begins, so the line belongs to frame 4
    // and the tap two frames on falls in frame 6.
    if (i == 4) {
      vx_log(VX_LOG_MESSAGE, "[game] world 'x' runs");
      seen = vx_frame_number();
    }
    keys += inp_fetch_keycode() == 30 ? 'a' : '.';
  }
  EXPECT_EQ(seen, f + 4);
  EXPECT_EQ(keys, ".....a....") << "two frames after the line (frame 4 + 2)";
  EXPECT_EQ(vx_exit_status(), 0);

  log_capture_t log;
  const uint64_t g = vx_frame_number();
  ASSERT_TRUE(vx_inp_load_script(script(at(g + 1) + " wait \"never said\" 3\n1 tap a\n").c_str()));
  // Six frames go well past the three that the wait allows from g + 1.
  for (int i = 1; i <= 6; ++i) sys_frame();
  EXPECT_TRUE(log.contains("line 1: no line holding \"never said\" within 3 frames")) << log.text();
  EXPECT_EQ(vx_exit_status(), 1);
  EXPECT_TRUE(vx_quit_requested());
  // The request undone for the tests after this one.
  vx_processes_shutdown();
  vx_set_exit_status(0);
}

// A console line runs once, whole, in its frame (after a wait, counted from the log line).
TEST_F(inp_test, a_console_line_runs_in_its_frame_as_typed) {
  cmd_t rec_cmd{"rec", rec, nullptr};
  ASSERT_TRUE(cmd_register_command(&rec_cmd));
  ran.clear();
  runs = 0;
  const uint64_t f = vx_frame_number();
  // The first line ends in blanks and the second has a quoted argument, to show what reaches the
  // command.
  ASSERT_TRUE(vx_inp_load_script(script(at(f + 2) + " console rec first  \n" + at(f + 3) +
                                        " wait \"world 'x' runs\" 20\n2 console rec \"two words\"\n")
                                     .c_str()));
  std::string frames;
  for (int i = 1; i <= 9; ++i) {
    // Compared with the count after the frame, so the string shows in which frame a command ran.
    const int before = runs;
    ASSERT_TRUE(sys_frame());
    if (i == 5) vx_log(VX_LOG_MESSAGE, "[game] world 'x' runs");
    frames += runs > before ? 'c' : '.';
  }
  EXPECT_EQ(frames, ".c....c..") << "frame 2, then two frames after the line (frame 5 + 2)";
  // Exactly two runs: the trailing blanks add nothing to the first argument, and the quotes keep
  // two words as one.
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "two words"}));
  cmd_unregister_command("rec");
}

TEST_F(inp_test, bad_scripts_are_refused_naming_the_file_and_line) {
  // Each row is one faulty line and a part of the message it must cause. Frames count from 1, so 0
  // is refused, and so is a range that runs backwards, such as 9-3.
  struct {
    const char* line;
    const char* cause;
  } cases[] = {
      {"x down a", "frame number"},
      {"0 down a", "frame number"},
      {"9-3 tap a", "frame number"},
      {"5", "no verb"},
      {"5 press a", "unknown verb"},
      {"5 down nokey", "unknown trigger"},
      {"5 down a b", "wrong number of arguments"},
      {"5 move a 3", "not a mouse axis"},
      {"5 move mouseleft much", "expected an amount"},
      {"5 impulse horn loud", "expected a value"},
      {"5 cursor 1", "wrong number of arguments"},
      {"5 joystick 4 Wheel", "joystick number"},
      {"5 joyaxis 0 16 0.5", "axis 0..15"},
      {"5 joyaxis 0 1 2", "position -1..1"},
      {"5 wait ready 10", "\"TEXT\" and a frame count"},
      {"5 wait \"ready\"", "\"TEXT\" and a frame count"},
      {"5-6 wait \"ready\" 10", "one frame"},
      {"5 console", "a console line"},
      {"5-7 console rec x", "a console line"},
  };
  for (auto& c : cases) {
    // The faulty line stands second, between a comment and a good line: comments count towards the
    // line number, and one bad line refuses the whole file.
    std::string path = script("# first line\n" + std::string(c.line) + "\n9 tap a\n");
    log_capture_t log;
    EXPECT_FALSE(vx_inp_load_script(path.c_str())) << c.line;
    EXPECT_TRUE(log.contains("[inp] Cannot use input script '" + path + "' (line 2: ")) << c.line;
    EXPECT_TRUE(log.contains(c.cause)) << c.line << ": " << (log.lines().empty() ? "" : log.lines().back());
  }
  // Lines of white space of any kind are blank, not lines without a frame.
  log_capture_t blank_log;
  EXPECT_TRUE(vx_inp_load_script(script("\v\n\f \t\r\n9 tap a\n").c_str()));
  // The one tap is all that was read, and it counts as a single event although it presses and
  // releases.
  EXPECT_TRUE(blank_log.contains(": 1 events")) << (blank_log.lines().empty() ? "" : blank_log.lines().back());
  log_capture_t log;
  EXPECT_FALSE(vx_inp_load_script("/tmp/kv_no_such_script"));
  EXPECT_TRUE(log.contains("[inp] Cannot read input script '/tmp/kv_no_such_script'"));
}

}  // namespace
