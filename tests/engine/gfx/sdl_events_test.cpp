// The window's events as the engine sees them: keys by the engine's scan
// codes, mouse buttons, axes and the cursor, focus, and a close.
#include <gtest/gtest.h>

#include "gfx/sdl_window.h"
#include "vx/api.h"
#include "vx/host.h"
#include "vx/inp.h"
#include "vx/oswindow.h"

namespace {

// Feeds hand-built SDL events straight to sdl_window_handle and checks what the engine's input,
// activation and command calls report afterwards. Key and mouse events are sent first and read
// back after sys_frame, while focus and close are checked right after the call that handles them.
// Input and window state outlives a test, so the fixture resets both before and after each one.
int quits = 0;
void count_quit() { ++quits; }

class sdl_events_test : public ::testing::Test {
 protected:
  void SetUp() override {
    vx_inp_reset();
    vx_oswindow_reset();
    ASSERT_TRUE(inp_init_devices());
  }
  void TearDown() override {
    vx_inp_reset();
    vx_oswindow_reset();
  }
  static void key(SDL_Scancode sc, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.scancode = sc;
    vx::gfx::sdl_window_handle(e);
  }
};

TEST_F(sdl_events_test, KeysArriveWithTheEnginesScanCodes) {
  struct case_t {
    SDL_Scancode sc;
    int code;
  } cases[] = {{SDL_SCANCODE_ESCAPE, 1},   {SDL_SCANCODE_1, 2},         {SDL_SCANCODE_0, 11},
               {SDL_SCANCODE_A, 30},       {SDL_SCANCODE_F1, 59},       {SDL_SCANCODE_F10, 68},
               {SDL_SCANCODE_F12, 88},     {SDL_SCANCODE_RETURN, 28},   {SDL_SCANCODE_UP, 200},
               {SDL_SCANCODE_DELETE, 211}, {SDL_SCANCODE_KP_ENTER, 156}};
  for (const case_t& c : cases) key(c.sc, true);
  key(SDL_SCANCODE_A, true);  // a held key's repeats arrive as more downs: still one press
  ASSERT_TRUE(sys_frame());
  for (const case_t& c : cases) {
    EXPECT_EQ(inp_fetch_keycode(), c.code) << SDL_GetScancodeName(c.sc);
    EXPECT_TRUE(_inp_get_trigger_code(c.code)->down);
  }
  // Eleven codes have been fetched in the order pressed, so a second 30 from the repeated A would
  // turn up here instead of 0.
  EXPECT_EQ(inp_fetch_keycode(), 0);
  key(SDL_SCANCODE_A, false);
  ASSERT_TRUE(sys_frame());
  inp_fetch_keycode();
  EXPECT_FALSE(_inp_get_trigger_code(30)->down);
}

TEST_F(sdl_events_test, MouseButtonsMovesWheelAndCursor) {
  SDL_Event e{};
  e.type = SDL_MOUSEBUTTONDOWN;
  // SDL numbers the middle button 2 and the right one 3, so subtracting one would not give the
  // button 1 expected below.
  e.button.button = SDL_BUTTON_RIGHT;
  vx::gfx::sdl_window_handle(e);
  // SDL_Event is a union, so without clearing it the button's bytes could be read as motion
  // fields.
  e = SDL_Event{};
  e.type = SDL_MOUSEMOTION;
  e.motion.x = 120, e.motion.y = 45, e.motion.xrel = -7, e.motion.yrel = 3;
  vx::gfx::sdl_window_handle(e);
  e = SDL_Event{};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.y = 2;
  vx::gfx::sdl_window_handle(e);
  ASSERT_TRUE(sys_frame());
  int x = 0, y = 0;
  inp_cursor_info(&x, &y);
  EXPECT_EQ(x, 120);
  EXPECT_EQ(y, 45);
  EXPECT_TRUE(_inp_get_trigger_code(INP_MOUSE_BUTTON + 1)->down) << "the right button is button 1";
  // Each direction has its own axis with a positive amount: xrel -7 gives 7 on axis 0 and leaves
  // axis 1 at 0.
  EXPECT_FLOAT_EQ(_inp_get_trigger_code(INP_MOUSE_AXIS + 0)->move, 7.0f) << "left";
  EXPECT_FLOAT_EQ(_inp_get_trigger_code(INP_MOUSE_AXIS + 1)->move, 0.0f);
  EXPECT_FLOAT_EQ(_inp_get_trigger_code(INP_MOUSE_AXIS + 3)->move, 3.0f) << "down";
  EXPECT_FLOAT_EQ(_inp_get_trigger_code(INP_MOUSE_AXIS + 4)->move, 2.0f) << "wheel up";
}

TEST_F(sdl_events_test, FocusReachesTheActivationAndACloseAsksTheGameToQuit) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  vx::gfx::sdl_window_handle(e);
  EXPECT_FALSE(oswindow_is_application_active());
  e.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
  vx::gfx::sdl_window_handle(e);
  EXPECT_TRUE(oswindow_is_application_active());

  static cmd_t quit{"quit", count_quit, nullptr};
  cmd_register_command(&quit);
  // The counter is global, so it is cleared to count this close alone, even when the tests are
  // repeated in one process.
  quits = 0;
  e = SDL_Event{};
  e.type = SDL_QUIT;
  vx::gfx::sdl_window_handle(e);
  EXPECT_EQ(quits, 1);
  vx_console_reset();
}

}  // namespace
