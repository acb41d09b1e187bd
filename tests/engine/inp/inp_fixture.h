// The game's impulse table and a fresh input system for each test.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "vx/api.h"
#include "vx/def.h"
#include "vx/host.h"
#include "vx/inp.h"

namespace inp_fixture {

// Built on the first call and shared by later ones; an entry with code 0 and a null name ends it.
inline const inp_impulse_def_t* game_impulses() {
  // The table points into these strings, so they must live as long as it does and never move,
  // which a growing container would not promise.
  static std::string names[200];
  // 87 names and the end entry fill 88 of the 100 slots, and add does not check, so a longer list
  // needs a larger array.
  static inp_impulse_def_t table[100];
  static bool built = false;
  if (built) return table;
  built = true;
  int n = 0;
  auto add = [&](int code, const std::string& name) {
    names[n] = name;
    table[n] = {code, names[n].c_str()};
    ++n;
  };
  for (int i = 0; i < 27; ++i) add(50 + i, "edit_" + std::to_string(i + 1));
  // Each run gives its first code and then names for consecutive codes: horn, the 14th word of the
  // run at 150, gets 163.
  const char* runs[][2] = {{"100", "forward backward left right up down"},
                           {"110", "mleft mright mlookup mlookdown mleftbut mrightbut mwheelup mwheeldown"},
                           {"124", "backspace handbrake motorbrake"},
                           {"130", "camera1 camera2 camera3 camera4 camera5 camera6 camera7 camera8 camera9"},
                           {"142", "cycle"},
                           {"150",
                            "gearup geardown light lblinker rblinker attach detach cruise_ctrl start_engine ingame_hud "
                            "ingame_map radio hud_mirror horn 4wayflasher voice wipers camera_rotate"},
                           {"170", "vo_1 vo_2 vo_3 vo_4 vo_5 vo_6 vo_7 vo_close"},
                           {"180", "use_key notebook call911"},
                           {"184", "leftmirror+ leftmirror- rightmirror+ rightmirror-"}};
  for (auto& r : runs) {
    int code = std::stoi(r[0]);
    std::string words = r[1];
    size_t p = 0;
    while (p < words.size()) {
      size_t e = words.find(' ', p);
      // The last word has no blank after it and ends with the string.
      if (e == std::string::npos) e = words.size();
      add(code++, words.substr(p, e - p));
      p = e + 1;
    }
  }
  table[n] = {0, nullptr};
  return table;
}

// The name must be known, as null is not checked.
inline int code_of(const char* impulse) { return _inp_get_impulse_name(impulse)->code; }

class inp_test : public ::testing::Test {
 protected:
  // State is cleared first, in case something outside the fixture left any, and the fixed step
  // frees the tests from real time.
  void SetUp() override {
    vx_console_reset();
    vx_inp_reset();
    vx_clock_set_fixed_dt(0.02);
    ASSERT_TRUE(inp_init_devices());
    ASSERT_TRUE(inp_init_input(game_impulses()));
  }
  void TearDown() override {
    inp_shutdown_devices();
    vx_inp_reset();
    vx_console_reset();
    // Otherwise the next test's inp_init_devices would read this test's script.
    vx_host_set_option("input", nullptr);
    vx_clock_set_fixed_dt(0.0);
    for (const std::string& f : files) unlink(f.c_str());
  }
  std::unique_ptr<def_pool_t> pool(const char* text) {
    auto p = std::make_unique<def_pool_t>();
    EXPECT_TRUE(p->read_from(text, static_cast<uint32_t>(std::strlen(text)), "test"));
    return p;
  }
  // A script file whose frames are counted from the frame now running.
  std::string script(const std::string& text) {
    // An array and not a literal, because mkstemp writes the final name into it.
    char tmpl[] = "/tmp/kv_inp_XXXXXX";
    int fd = mkstemp(tmpl);
    if (fd >= 0) {
      ssize_t n = write(fd, text.data(), text.size());
      (void)n;
      close(fd);
    }
    files.push_back(tmpl);
    return tmpl;
  }
  // Only sends the event; its effect shows after the next sys_frame.
  void press(const char* trigger, bool down = true) {
    inp_event_t ev{down ? INP_EV_DOWN : INP_EV_UP, _inp_get_trigger_name(trigger)->code, 0, 0.0f, 0, 0};
    inp_event(&ev);
  }
  std::vector<std::string> files;
};

}  // namespace inp_fixture
