/*
 * Turns SDL events into the engine's input events, activation calls and quit command, and holds
 * SDL's video and joystick subsystems while a window is open. Opening stores the window in one
 * shared state. The pump polls only while that window is set and passes each event to the handler,
 * which translates SDL's codes and posts the result. Joysticks are opened as SDL announces them,
 * and two maps tie the engine's numbers to SDL's handles and instance ids. Closing releases
 * joysticks, window and subsystems, so each successful open needs one matching close.
 */
#include "gfx/sdl_window.h"

#include <cstdlib>
#include <map>

#include "vx/api.h"
#include "vx/inp.h"
#include "vx/oswindow.h"

namespace vx::gfx {
namespace {

struct window_state_t {
  SDL_Window* window = nullptr;
  std::map<SDL_JoystickID, int> joysticks;  // SDL's instance to the engine's number
  // Open handles by the engine's number; the lowest number missing here is the one the next
  // joystick takes.
  std::map<int, SDL_Joystick*> open;
};

window_state_t& ws() {
  static window_state_t w;
  return w;
}

// SDL's scan codes to the engine's (the PC keyboard's set 1 codes).
int engine_key(SDL_Scancode sc) {
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return 2 + (sc - SDL_SCANCODE_1);
  // F1 to F10 run from 59 to 68, but F11 and F12 jump to 87 and 88, so those two need table
  // entries.
  if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F10) return 59 + (sc - SDL_SCANCODE_F1);
  // Keys that the PC keyboard sends with an extended prefix carry the plain key's code plus 128:
  // keypad enter is 28 + 128 = 156, right control 29 + 128 = 157.
  static const std::map<SDL_Scancode, int> table = {
      {SDL_SCANCODE_ESCAPE, 1},       {SDL_SCANCODE_0, 11},
      {SDL_SCANCODE_MINUS, 12},       {SDL_SCANCODE_EQUALS, 13},
      {SDL_SCANCODE_BACKSPACE, 14},   {SDL_SCANCODE_TAB, 15},
      {SDL_SCANCODE_Q, 16},           {SDL_SCANCODE_W, 17},
      {SDL_SCANCODE_E, 18},           {SDL_SCANCODE_R, 19},
      {SDL_SCANCODE_T, 20},           {SDL_SCANCODE_Y, 21},
      {SDL_SCANCODE_U, 22},           {SDL_SCANCODE_I, 23},
      {SDL_SCANCODE_O, 24},           {SDL_SCANCODE_P, 25},
      {SDL_SCANCODE_LEFTBRACKET, 26}, {SDL_SCANCODE_RIGHTBRACKET, 27},
      {SDL_SCANCODE_RETURN, 28},      {SDL_SCANCODE_LCTRL, 29},
      {SDL_SCANCODE_A, 30},           {SDL_SCANCODE_S, 31},
      {SDL_SCANCODE_D, 32},           {SDL_SCANCODE_F, 33},
      {SDL_SCANCODE_G, 34},           {SDL_SCANCODE_H, 35},
      {SDL_SCANCODE_J, 36},           {SDL_SCANCODE_K, 37},
      {SDL_SCANCODE_L, 38},           {SDL_SCANCODE_SEMICOLON, 39},
      {SDL_SCANCODE_APOSTROPHE, 40},  {SDL_SCANCODE_GRAVE, 41},
      {SDL_SCANCODE_LSHIFT, 42},      {SDL_SCANCODE_BACKSLASH, 43},
      {SDL_SCANCODE_Z, 44},           {SDL_SCANCODE_X, 45},
      {SDL_SCANCODE_C, 46},           {SDL_SCANCODE_V, 47},
      {SDL_SCANCODE_B, 48},           {SDL_SCANCODE_N, 49},
      {SDL_SCANCODE_M, 50},           {SDL_SCANCODE_COMMA, 51},
      {SDL_SCANCODE_PERIOD, 52},      {SDL_SCANCODE_SLASH, 53},
      {SDL_SCANCODE_RSHIFT, 54},      {SDL_SCANCODE_KP_MULTIPLY, 55},
      {SDL_SCANCODE_LALT, 56},        {SDL_SCANCODE_SPACE, 57},
      {SDL_SCANCODE_CAPSLOCK, 58},    {SDL_SCANCODE_NUMLOCKCLEAR, 69},
      {SDL_SCANCODE_SCROLLLOCK, 70},  {SDL_SCANCODE_KP_7, 71},
      {SDL_SCANCODE_KP_8, 72},        {SDL_SCANCODE_KP_9, 73},
      {SDL_SCANCODE_KP_MINUS, 74},    {SDL_SCANCODE_KP_4, 75},
      {SDL_SCANCODE_KP_5, 76},        {SDL_SCANCODE_KP_6, 77},
      {SDL_SCANCODE_KP_PLUS, 78},     {SDL_SCANCODE_KP_1, 79},
      {SDL_SCANCODE_KP_2, 80},        {SDL_SCANCODE_KP_3, 81},
      {SDL_SCANCODE_KP_0, 82},        {SDL_SCANCODE_KP_PERIOD, 83},
      {SDL_SCANCODE_F11, 87},         {SDL_SCANCODE_F12, 88},
      {SDL_SCANCODE_KP_ENTER, 156},   {SDL_SCANCODE_RCTRL, 157},
      {SDL_SCANCODE_KP_DIVIDE, 181},  {SDL_SCANCODE_PRINTSCREEN, 183},
      {SDL_SCANCODE_RALT, 184},       {SDL_SCANCODE_PAUSE, 197},
      {SDL_SCANCODE_HOME, 199},       {SDL_SCANCODE_UP, 200},
      {SDL_SCANCODE_PAGEUP, 201},     {SDL_SCANCODE_LEFT, 203},
      {SDL_SCANCODE_RIGHT, 205},      {SDL_SCANCODE_END, 207},
      {SDL_SCANCODE_DOWN, 208},       {SDL_SCANCODE_PAGEDOWN, 209},
      {SDL_SCANCODE_INSERT, 210},     {SDL_SCANCODE_DELETE, 211},
      {SDL_SCANCODE_LGUI, 219},       {SDL_SCANCODE_RGUI, 220},
  };
  auto it = table.find(sc);
  // No key maps to 0, so 0 can stand for "no engine code", and the handler drops such keys.
  return it == table.end() ? 0 : it->second;
}

// The event lives on this stack frame, so its address is good only until inp_event returns.
void post(int type, int code, float value = 0.0f, int axis = 0, int x = 0, int y = 0) {
  inp_event_t ev{type, code, axis, value, x, y};
  inp_event(&ev);
}

// Each direction has its own code and the value is a distance without sign: a delta of -7 on pair
// 0 posts code +0 with 7, a delta of 3 on pair 2 posts code +3 with 3. A zero delta posts nothing.
void move(int negative_axis, int delta) {
  if (delta)
    post(INP_EV_MOVE, INP_MOUSE_AXIS + negative_axis + (delta > 0), static_cast<float>(delta < 0 ? -delta : delta));
}

// SDL counts left, middle, right as 1, 2, 3, while the engine wants left, right, middle as 0, 1,
// 2. Other buttons up to 8 just drop by one, so 4 becomes 3; the rest give -1.
int mouse_button(uint8_t b) {
  switch (b) {
    case SDL_BUTTON_LEFT:
      return 0;
    case SDL_BUTTON_RIGHT:
      return 1;
    case SDL_BUTTON_MIDDLE:
      return 2;
    default:
      return b <= 8 ? b - 1 : -1;
  }
}

void joystick_added(int device) {
  window_state_t& w = ws();
  int number = 0;
  while (number < INP_JOYSTICK_COUNT && w.open.count(number)) ++number;
  // Checked before opening, so a joystick beyond the limit leaves no handle behind.
  if (number == INP_JOYSTICK_COUNT) return;
  SDL_Joystick* j = SDL_JoystickOpen(device);
  if (!j) return;
  w.open[number] = j;
  // The added event names a device index, but later events carry the instance id, so that id is
  // the key to keep.
  w.joysticks[SDL_JoystickInstanceID(j)] = number;
  vx_inp_add_joystick(number, SDL_JoystickName(j));
}

// Gives -1 for a joystick that was never taken in, and the handler then ignores its events.
int joystick_number(SDL_JoystickID id) {
  auto it = ws().joysticks.find(id);
  return it == ws().joysticks.end() ? -1 : it->second;
}

}  // namespace

void sdl_window_handle(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT:
      cmd_execute("quit");
      break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) vx_oswindow_set_active(false);
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) vx_oswindow_set_active(true);
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      // Held keys repeat in SDL; only the first press is passed on.
      if (e.key.repeat) break;
      if (int k = engine_key(e.key.keysym.scancode)) post(e.type == SDL_KEYDOWN ? INP_EV_DOWN : INP_EV_UP, k);
      break;
    case SDL_MOUSEMOTION:
      post(INP_EV_CURSOR, 0, 0.0f, 0, e.motion.x, e.motion.y);
      move(0, e.motion.xrel);
      move(2, e.motion.yrel);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      if (int b = mouse_button(e.button.button); b >= 0)
        post(e.type == SDL_MOUSEBUTTONDOWN ? INP_EV_DOWN : INP_EV_UP, INP_MOUSE_BUTTON + b);
      break;
    case SDL_MOUSEWHEEL:
      // The wheel uses the codes after the two motion pairs: y = 2 posts +4 with value 2, y = -2
      // posts +5 with value 2.
      if (e.wheel.y)
        post(INP_EV_MOVE, INP_MOUSE_AXIS + (e.wheel.y > 0 ? 4 : 5),
             static_cast<float>(e.wheel.y > 0 ? e.wheel.y : -e.wheel.y));
      break;
    case SDL_JOYDEVICEADDED:
      joystick_added(e.jdevice.which);
      break;
    case SDL_JOYAXISMOTION:
      if (int n = joystick_number(e.jaxis.which); n >= 0 && e.jaxis.axis < INP_JOY_AXES)
        vx_inp_set_joy_axis(n, e.jaxis.axis, static_cast<float>(e.jaxis.value) / 32767.0f);
      break;
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
      if (int n = joystick_number(e.jbutton.which); n >= 0 && e.jbutton.button < 4)
        post(e.type == SDL_JOYBUTTONDOWN ? INP_EV_DOWN : INP_EV_UP, INP_JOY_FLAG + e.jbutton.button);
      break;
    default:
      break;
  }
}

SDL_Window* sdl_window_open() {
  // Only a display's own drivers: SDL's off-screen ones would make a window nobody sees.
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  // The hint must be set before the video subsystem starts, since SDL picks its driver then.
  SDL_SetHint(SDL_HINT_VIDEODRIVER, wayland && *wayland ? "wayland,x11" : "x11");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK) != 0) return nullptr;
  // SDL reads the GL attributes when it creates the window, so they have to come first.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
  SDL_Window* w = SDL_CreateWindow("Kolvar", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640, 480,
                                   SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (!w) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK);
    return nullptr;
  }
  ws().window = w;
  return w;
}

void sdl_window_close(SDL_Window* window) {
  window_state_t& w = ws();
  // Handles are closed while the joystick subsystem is still up.
  for (auto& kv : w.open) SDL_JoystickClose(kv.second);
  w.open.clear();
  w.joysticks.clear();
  if (window) SDL_DestroyWindow(window);
  if (w.window == window) w.window = nullptr;
  SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK);
}

void sdl_window_pump() {
  if (!ws().window) return;
  SDL_Event e;
  while (SDL_PollEvent(&e)) sdl_window_handle(e);
}

}  // namespace vx::gfx
