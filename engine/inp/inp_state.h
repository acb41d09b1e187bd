// The input family's state (private).
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "vx/inp.h"

namespace vx::inp {

// Impulse codes below this are looked up through a table; the game's are small.
constexpr int impulse_index_limit = 4096;

// One binding slot of a trigger as a set gives it.
struct slot_t {
  inp_impulse_t* impulse = nullptr;
  std::string command;
  int flags = 0;
  bool operator==(const slot_t& o) const { return impulse == o.impulse && command == o.command && flags == o.flags; }
};

struct joystick_t {
  bool present = false;
  std::string name;
  float raw[INP_JOY_AXES] = {};
  float dead_zone[INP_JOY_AXES] = {};
};

struct effect_t {
  int kind = 0;
  int32_t record[10] = {};
  bool playing = false;
};

// One line of an input script (script.cpp).
struct script_line_t {
  int line = 0;
  uint64_t first = 0, last = 0;  // frames
  std::string verb;
  int code = 0;         // trigger, or the joystick number
  std::string impulse;  // impulse: a name or a code in digits
  float value = 0.0f;
  int axis = 0, x = 0, y = 0;
  std::string text;
  // Its frames count from the base of this part of the script: 0 for the
  // first, then the frame of the log line each wait saw.
  int segment = 0;
  uint64_t wait_frames = 0;  // wait: how long it looks for its text
};

struct inp_state_t {
  std::vector<std::unique_ptr<inp_trigger_t>> triggers;  // in code order
  // Indexed by code (the codes are small): the UI polls every key a frame.
  std::vector<inp_trigger_t*> by_code;
  // In code order: the frame walks them all.
  std::vector<std::unique_ptr<inp_impulse_t>> impulses;
  // Indexed by code, for the codes below impulse_index_limit: the game asks
  // for impulses by code many times a frame. Records stay for the run, so
  // naming a new impulse is the only change the index follows.
  std::vector<inp_impulse_t*> impulse_by_code;

  bool active = true;
  bool frozen = false;
  bool devices_up = false;
  bool loop_registered = false;
  bool script_tried = false;
  bool mouse_delta = true;
  float sensitivity = 1.0f;  // while m_sensitivity is not registered
  uint64_t updated_frame = ~0ull;
  std::deque<inp_event_t> events;
  bool overflow_said = false;
  std::deque<int> keycodes;
  int cursor_x = 0, cursor_y = 0;
  int joystick = -1;

  joystick_t joys[INP_JOYSTICK_COUNT];
  std::map<std::pair<int, int>, effect_t> effects;  // (device code, handle)
  std::vector<vx_inp_ff_call_t> ff_calls;

  std::vector<script_line_t> script;
  std::string script_name;
  uint64_t script_fed = 0;  // the last frame whose events were fed
  std::vector<uint64_t> script_bases;  // per segment; ~0 until its wait saw its text

  // What the last restore installed without the player's set, to tell the
  // player's changes apart when storing.
  std::map<int, slot_t> ref_impulses, ref_commands;
  std::set<int> extra_impulses, extra_commands;
  bool user_applied = false;
};

inp_state_t built_state();
// Inline so that the per-trigger lookups of a frame cost no call.
inline inp_state_t& state() {
  static inp_state_t s = built_state();
  return s;
}
// The impulse with that code, or null.
inp_impulse_t* impulse_coded(int code);
inp_trigger_t* trigger_of(const inp_trigger_t* t);  // null unless it is one of ours
inp_trigger_t* trigger_named(const char* name);
inp_impulse_t* impulse_of(const inp_impulse_t* i);
inp_impulse_t* impulse_named(const char* name);
void reset_triggers();

// Brings the input state to the current engine frame (once per frame).
void update();
void push_event(const inp_event_t& ev);
void apply_dead_zones(int joystick);
// Queues the script's events of the frames up to frame and gives its
// impulses their values for frame.
void feed_script(uint64_t frame);
// The host's "input" script, once: a script that was asked for and cannot be
// used ends the program with a failure (a run without it proves nothing).
void load_host_script();

}  // namespace vx::inp
