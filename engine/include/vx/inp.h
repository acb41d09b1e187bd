// Input: triggers (keys, mouse buttons and axes, joystick flags and devices)
// drive impulses (the named actions the game polls) and console commands
// through bindings. Events come from the host: a window later, a script by
// frame now (the host's "input" option; format beside engine/inp/script.cpp).
#pragma once

#include <cstdint>
#include <string>

#include "vx/api_types.h"
#include "vx/codes.h"

#pragma GCC visibility push(default)

// One entry of the game's impulse table; the table ends with {0, null}.
struct inp_impulse_def_t {
  int32_t code;
  const char* name;
};

struct inp_impulse_t {
  int code;
  std::string name;
  // Engine state.
  float value = 0.0f;   // this frame's value; 0 while idle
  bool fired = false;   // became active this frame and was not asked yet
  float script = 0.0f;  // value a script gives it this frame
  float last = 0.0f;    // the value of the frame before
};

struct inp_trigger_t {
  int code;  // INP_* code space (vx/codes.h)
  const char* name;
  // Joystick devices (INP_JOYSTICK + n): axis positions -1..1 after the dead zone.
  float axes[INP_JOY_AXES];
  // Engine state.
  bool down = false;
  bool pressed = false;  // went down in this frame's events
  float move = 0.0f;     // mouse axes: movement in this frame's events
  inp_impulse_t* impulse = nullptr;
  std::string command;
  int command_flags = 0;  // INP_CMD_*
};

struct inp_event_t {
  int type;  // INP_EV_*
  int code;
  int axis;
  float value;
  int x, y;
};

// A recorded force-feedback call.
enum vx_inp_ff_op_t : int { VX_FF_CREATE, VX_FF_CHANGE, VX_FF_PLAY, VX_FF_STOP, VX_FF_DESTROY };
struct vx_inp_ff_call_t {
  vx_inp_ff_op_t op;
  int device_code;
  uint8_t effect;
  int kind;            // VX_FF_CREATE
  int32_t record[10];  // VX_FF_CHANGE
  int count, flags;    // VX_FF_PLAY
};

extern "C" {
// Plugs in a joystick (number 0..3) with a name; its axes are named "Axis 0" ...
bool vx_inp_add_joystick(int number, const char* name);
// Queued like a device event: the position shows from the next input frame.
void vx_inp_set_joy_axis(int number, int axis, float position);
// Force-feedback calls since the last clear, in order.
const vx_inp_ff_call_t* vx_inp_ff_calls(int* count);
void vx_inp_ff_clear(void);
// Whether an effect exists and was played and not stopped since.
bool vx_inp_ff_playing(int device_code, uint8_t effect);
// Loads a script of scripted input (a plain file, replacing the one before);
// false, with a log line naming the file, when it cannot be read or has a bad line.
bool vx_inp_load_script(const char* path);
// Impulses, bindings, joysticks, scripts and recordings forgotten (tests).
void vx_inp_reset(void);
// The triggers indexed by code (null where a code has none): the table of
// _inp_get_trigger_code, for a scan over every key each frame. It lasts for the run.
inp_trigger_t* const* vx_inp_trigger_table(int* count);
}

#pragma GCC visibility pop
