// The input frame: events of the frame are applied, then every impulse takes
// its value from its triggers. An impulse fires in the frame its value leaves
// 0; inp_impulse_is_activated answers true once for it, in that frame only.
#include <strings.h>

#include <algorithm>
#include <cmath>

#include "inp/inp_state.h"
#include "vx/api.h"
#include "vx/host.h"

namespace vx::inp {

namespace {

// A window that stops being read must not grow the queues without bound.
constexpr size_t max_events = 4096;
constexpr size_t max_keycodes = 64;

void press(inp_trigger_t* t) {
  inp_state_t& s = state();
  // A repeated DOWN of a held trigger ends here: no second keycode and no second run of its
  // command.
  if (t->down) return;
  // pressed outlives an UP in the same frame, so a tap shorter than a frame still counts in
  // compute_impulses().
  t->down = t->pressed = true;
  if (t->code <= INP_KEY_LAST) {
    if (s.keycodes.size() == max_keycodes) s.keycodes.pop_front();
    s.keycodes.push_back(t->code);
  }
  // Privileged commands (the console key, pause) work in menus too.
  if (!t->command.empty() && (s.active || (t->command_flags & INP_CMD_PRIVILEGED))) {
    std::string line = t->command;  // the command may rebind this trigger
    cmd_execute(line.c_str());
  }
}

void apply(const inp_event_t& ev) {
  inp_state_t& s = state();
  inp_trigger_t* t = _inp_get_trigger_code(ev.code);
  switch (ev.type) {
    case INP_EV_DOWN:
      if (t) press(t);
      break;
    case INP_EV_UP:
      if (t) t->down = false;
      break;
    case INP_EV_MOVE:
      // Moves add up over the frame; one NaN or infinity would spoil the whole sum.
      if (t && std::isfinite(ev.value)) t->move += ev.value;
      break;
    case INP_EV_CURSOR:
      s.cursor_x = ev.x;
      s.cursor_y = ev.y;
      break;
    case INP_EV_JOY_AXIS: {
      int n = ev.code - INP_JOYSTICK;
      if (n < 0 || n >= INP_JOYSTICK_COUNT || ev.axis < 0 || ev.axis >= INP_JOY_AXES || !std::isfinite(ev.value)) break;
      s.joys[n].raw[ev.axis] = ev.value < -1.0f ? -1.0f : ev.value > 1.0f ? 1.0f : ev.value;
      apply_dead_zones(n);
      break;
    }
    default:
      break;
  }
}

// Each impulse starts from its script value, and a bound trigger replaces it only when strictly
// larger in magnitude. A held key gives 1; an axis moved by -3 at sensitivity 0.5 gives -1.5 and
// wins, sign kept. While input is inactive or frozen every value is 0.
void compute_impulses() {
  inp_state_t& s = state();
  const bool live = s.active && !s.frozen;
  for (auto& ip : s.impulses) {
    inp_impulse_t* i = ip.get();
    i->fired = false;
    i->value = live ? i->script : 0.0f;
  }
  if (live) {
    const float sens = inp_get_mouse_sensitivity();
    for (auto& tp : s.triggers) {
      inp_trigger_t* t = tp.get();
      if (!t->impulse) continue;
      bool axis = t->code >= INP_MOUSE_AXIS && t->code < INP_MOUSE_AXIS + 6;
      float v = axis ? t->move * sens : (t->down || t->pressed) ? 1.0f : 0.0f;
      // Several triggers of one impulse: the strongest counts.
      if (std::fabs(v) > std::fabs(t->impulse->value)) t->impulse->value = v;
    }
  }
}

}  // namespace

// Does its work once per frame number. The query functions call it first, so whichever asks first
// in a frame brings the state up to date and later calls return at once.
void update() {
  inp_state_t& s = state();
  uint64_t frame = vx_frame_number();
  if (frame == s.updated_frame) return;
  // Marked before events are applied: a command run by press() may call back into the input
  // functions, which must not start the frame again.
  s.updated_frame = frame;
  // A game that asks for input without starting the devices still gets the host's script.
  load_host_script();
  for (auto& i : s.impulses) {
    // Kept before the values are recomputed; the firing test below compares the two.
    i->last = i->value;
    i->script = 0.0f;
  }
  for (auto& t : s.triggers) {
    // down is left alone, since a held trigger stays held across frames.
    t->pressed = false;
    t->move = 0.0f;
  }
  feed_script(frame);
  while (!s.events.empty()) {
    // Copied and removed before it is applied, because a command may add events or clear the
    // queue.
    inp_event_t ev = s.events.front();
    s.events.pop_front();
    // Events met while frozen are discarded, not saved for the thaw.
    if (!s.frozen) apply(ev);
  }
  compute_impulses();
  // Values of 0, 1, 1, 0, 1 over five frames fire in the second and the fifth.
  for (auto& i : s.impulses) i->fired = i->value != 0.0f && i->last == 0.0f;
  if (s.events.empty()) s.overflow_said = false;
}

// A full queue loses its oldest event. The warning is given once, until update() has emptied the
// queue.
void push_event(const inp_event_t& ev) {
  inp_state_t& s = state();
  if (s.events.size() >= max_events) {
    if (!s.overflow_said) ::warning("[inp] input events are not read: dropping the oldest");
    s.overflow_said = true;
    s.events.pop_front();
  }
  s.events.push_back(ev);
}

namespace {

std::vector<std::unique_ptr<inp_impulse_t>>::iterator lower_bound_of(int code) {
  auto& v = state().impulses;
  return std::lower_bound(v.begin(), v.end(), code,
                          [](const std::unique_ptr<inp_impulse_t>& i, int c) { return i->code < c; });
}

}  // namespace

// Codes inside the index table are answered directly, null for gaps; others take a binary search.
// With a table of 11 entries, code 5 is a plain lookup and code 20 is searched for.
inp_impulse_t* impulse_coded(int code) {
  const auto& index = state().impulse_by_code;
  if (code >= 0 && static_cast<size_t>(code) < index.size()) return index[static_cast<size_t>(code)];
  auto it = lower_bound_of(code);
  return it != state().impulses.end() && (*it)->code == code ? it->get() : nullptr;
}

// Confirms that the pointer is the registered record of its code. It reads the code through the
// pointer, which must therefore be readable.
inp_impulse_t* impulse_of(const inp_impulse_t* i) {
  if (!i) return nullptr;
  inp_impulse_t* found = impulse_coded(i->code);
  return found == i ? found : nullptr;
}

inp_impulse_t* impulse_named(const char* name) {
  if (!name || !*name) return nullptr;
  for (auto& i : state().impulses)
    if (strcasecmp(i->name.c_str(), name) == 0) return i.get();
  return nullptr;
}

}  // namespace vx::inp

using namespace vx::inp;

extern "C" bool inp_init_input(const inp_impulse_def_t* impulses) {
  if (!impulses) return false;
  // Records stay for the run: the game keeps pointers to them.
  for (const inp_impulse_def_t* d = impulses; d->name; ++d) _inp_name_impulse(d->code, d->name);
  return true;
}

// A known code keeps its record and at most changes its name, so pointers to it hold. A new one
// goes in at its sorted place, which the binary search depends on.
extern "C" inp_impulse_t* _inp_name_impulse(int code, const char* name) {
  auto it = lower_bound_of(code);
  if (it == state().impulses.end() || (*it)->code != code) {
    auto r = std::make_unique<inp_impulse_t>();
    r->code = code;
    if (code >= 0 && code < impulse_index_limit) {
      auto& index = state().impulse_by_code;
      if (static_cast<size_t>(code) >= index.size()) index.resize(static_cast<size_t>(code) + 1, nullptr);
      // Must come before the insert, which moves r into the list and leaves it null.
      index[static_cast<size_t>(code)] = r.get();
    }
    it = state().impulses.insert(it, std::move(r));
  }
  if (name) (*it)->name = name;
  return it->get();
}

extern "C" inp_impulse_t* _inp_get_impulse_name(const char* name) { return impulse_named(name); }

extern "C" inp_impulse_t* _inp_get_impulse_code(int code) { return impulse_coded(code); }

extern "C" float inp_impulse_value(int code) {
  update();
  inp_impulse_t* i = _inp_get_impulse_code(code);
  return i ? i->value : 0.0f;
}

extern "C" bool inp_impulse_is_activated(int code) {
  update();
  inp_impulse_t* i = _inp_get_impulse_code(code);
  if (!i || !i->fired) return false;
  // Asking uses up the activation: a second caller in the same frame gets false.
  i->fired = false;
  return true;
}

extern "C" void inp_handle_impulses(void) { update(); }

extern "C" bool inp_is_active(void) { return state().active; }

extern "C" void inp_set_active(bool active) {
  inp_state_t& s = state();
  update();
  s.active = active;
  // Values drop to 0 at once, not at the next frame. Triggers stay down, so a key held until input
  // is active again fires its impulse anew.
  if (!active) compute_impulses();
}

extern "C" void inp_freeze_input(void) {
  inp_state_t& s = state();
  // Applies this frame's waiting events first; those arriving after it are cleared below.
  update();
  s.frozen = true;
  // The devices are let go: nothing stays held through the gap.
  for (auto& t : s.triggers) t->down = t->pressed = false;
  s.events.clear();
  compute_impulses();
}

extern "C" bool inp_thaw_input(void) {
  state().frozen = false;
  return true;
}

extern "C" void inp_event(const inp_event_t* event) {
  if (event) push_event(*event);
}

extern "C" int inp_fetch_keycode(void) {
  inp_state_t& s = state();
  update();
  if (s.keycodes.empty()) return 0;
  int c = s.keycodes.front();
  s.keycodes.pop_front();
  return c;
}

extern "C" void inp_cursor_info(int* x, int* y) {
  update();
  if (x) *x = state().cursor_x;
  if (y) *y = state().cursor_y;
}

extern "C" void inp_cursor_info_set(int x, int y) {
  // Run first, so that cursor events already queued cannot overwrite the new position later.
  update();
  state().cursor_x = x;
  state().cursor_y = y;
}
