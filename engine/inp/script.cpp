// Scripted input (the host's --input FILE): one event a line, by engine frame
// (vx_frame_number; the first frame is 1).
//
//   FRAME[-LAST] VERB ARGUMENTS
//
//   down TRIGGER           the trigger goes down (a key, a mouse button, a joystick flag)
//   up TRIGGER             it comes up
//   tap TRIGGER            down in FRAME, up again after LAST (after FRAME without a range)
//   impulse NAME|CODE [V]  the impulse has the value V (default 1) in each frame FRAME..LAST
//   move TRIGGER AMOUNT    a mouse axis moves AMOUNT in each frame FRAME..LAST
//   cursor X Y             the cursor stands at X, Y (screen pixels)
//   joystick N NAME...     joystick N (0..3) is plugged in, named by the rest of the line
//   joyaxis N AXIS V       axis AXIS (0..15) of joystick N stands at V (-1..1)
//   console LINE...        the console line LINE runs in FRAME, as typed into the console
//   wait "TEXT" FRAMES     from FRAME, look up to FRAMES frames for a log line
//                          holding TEXT; the lines after it count their frames
//                          from that line's frame. A wait that runs out ends
//                          the program with status 1.
//
// Trigger names are the engine's (esc, a, key1, f10, space, mouse1, mouseleft,
// joy1 ...). Blank lines and lines beginning with '#' are skipped. A script
// with a bad line is refused whole, with the file and the line in the log.
#include <strings.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "inp/inp_state.h"
#include "vx/api.h"
#include "vx/host.h"
#include "vx/log.h"
#include "vx/text.h"

namespace vx::inp {

namespace {

constexpr uint64_t max_frame = 1000000000ull;

std::vector<std::string> words_of(const std::string& line, size_t* rest_at, int rest_word) {
  std::vector<std::string> w;
  size_t p = 0;
  while (p < line.size()) {
    while (p < line.size() && std::isspace(static_cast<unsigned char>(line[p]))) ++p;
    if (p >= line.size()) break;
    if (static_cast<int>(w.size()) == rest_word && rest_at) *rest_at = p;
    size_t b = p;
    while (p < line.size() && !std::isspace(static_cast<unsigned char>(line[p]))) ++p;
    w.push_back(line.substr(b, p - b));
  }
  return w;
}

bool frame_of(const std::string& t, uint64_t* out) {
  if (t.empty() || t.size() > 10) return false;
  for (char c : t)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  *out = std::strtoull(t.c_str(), nullptr, 10);
  return *out >= 1 && *out <= max_frame;
}

bool int_of(const std::string& t, int lo, int hi, int* out) {
  if (!v_is_int(t.c_str())) return false;
  long v = std::strtol(t.c_str(), nullptr, 10);
  if (v < lo || v > hi) return false;
  *out = static_cast<int>(v);
  return true;
}

bool real_of(const std::string& t, float* out) {
  if (!v_is_real(t.c_str())) return false;
  *out = static_cast<float>(v_atof(t.c_str()));
  return std::isfinite(*out);
}

// Parses one line that is not blank; the cause of a refusal in *err.
bool parse_line(const std::string& line, script_line_t* l, const char** err) {
  size_t rest = 0;
  std::vector<std::string> w = words_of(line, &rest, 3);
  const std::string& range = w[0];
  size_t dash = range.find('-');
  bool frames_ok = frame_of(range.substr(0, dash), &l->first);
  l->last = l->first;
  if (frames_ok && dash != std::string::npos) frames_ok = frame_of(range.substr(dash + 1), &l->last);
  if (!frames_ok || l->last < l->first) {
    *err = "expected a frame number 1.. or a range FIRST-LAST";
    return false;
  }
  if (w.size() < 2) {
    *err = "no verb";
    return false;
  }
  l->verb = w[1];
  const std::string& v = l->verb;
  auto need = [&](size_t lo, size_t hi) {
    if (w.size() < lo || w.size() > hi) *err = "wrong number of arguments";
    return w.size() >= lo && w.size() <= hi;
  };
  auto trigger = [&](const std::string& name, bool axis) {
    inp_trigger_t* t = trigger_named(name.c_str());
    bool is_axis = t && t->code >= INP_MOUSE_AXIS && t->code < INP_MOUSE_AXIS + 6;
    if (!t || t->code >= INP_JOYSTICK || is_axis != axis) {
      *err = axis ? "not a mouse axis" : "unknown trigger";
      return false;
    }
    l->code = t->code;
    return true;
  };
  if (v == "down" || v == "up" || v == "tap") return need(3, 3) && trigger(w[2], false);
  if (v == "move") {
    if (!need(4, 4) || !trigger(w[2], true)) return false;
    if (!real_of(w[3], &l->value)) *err = "expected an amount";
    return real_of(w[3], &l->value);
  }
  if (v == "impulse") {
    if (!need(3, 4)) return false;
    l->impulse = w[2];
    l->value = 1.0f;
    if (w.size() == 4 && !real_of(w[3], &l->value)) {
      *err = "expected a value";
      return false;
    }
    return true;
  }
  if (v == "cursor") {
    if (!need(4, 4)) return false;
    if (!int_of(w[2], -100000, 100000, &l->x) || !int_of(w[3], -100000, 100000, &l->y)) {
      *err = "expected two whole numbers";
      return false;
    }
    return true;
  }
  if (v == "joystick") {
    if (w.size() < 4 || !int_of(w[2], 0, INP_JOYSTICK_COUNT - 1, &l->code)) {
      *err = "expected a joystick number 0..3 and a name";
      return false;
    }
    l->text = line.substr(rest);
    while (!l->text.empty() && std::isspace(static_cast<unsigned char>(l->text.back()))) l->text.pop_back();
    return true;
  }
  if (v == "console") {
    if (w.size() < 3 || l->last != l->first) {
      *err = "expected one frame and a console line";
      return false;
    }
    size_t from = 0;
    words_of(line, &from, 2);
    l->text = line.substr(from);
    while (!l->text.empty() && std::isspace(static_cast<unsigned char>(l->text.back()))) l->text.pop_back();
    return true;
  }
  if (v == "wait") {
    const size_t open = line.find('"'), close = line.rfind('"');
    uint64_t frames = 0;
    const std::string after = close == std::string::npos ? std::string() : line.substr(close + 1);
    const std::vector<std::string> tail = words_of(after, nullptr, -1);
    if (open == std::string::npos || close <= open + 1 || tail.size() != 1 || !frame_of(tail[0], &frames)) {
      *err = "expected \"TEXT\" and a frame count";
      return false;
    }
    if (l->last != l->first) {
      *err = "a wait starts at one frame";
      return false;
    }
    l->text = line.substr(open + 1, close - open - 1);
    l->wait_frames = frames;
    return true;
  }
  if (v == "joyaxis") {
    if (!need(5, 5)) return false;
    if (!int_of(w[2], 0, INP_JOYSTICK_COUNT - 1, &l->code) || !int_of(w[3], 0, INP_JOY_AXES - 1, &l->axis) ||
        !real_of(w[4], &l->value) || l->value < -1.0f || l->value > 1.0f) {
      *err = "expected a joystick 0..3, an axis 0..15 and a position -1..1";
      return false;
    }
    return true;
  }
  *err = "unknown verb";
  return false;
}

// A code reaches impulses the game's table leaves unnamed too.
inp_impulse_t* impulse_for(const std::string& t) {
  if (v_is_int(t.c_str())) return _inp_name_impulse(v_atoi(t.c_str()), nullptr);
  return impulse_named(t.c_str());
}

void event(int type, int code, int axis = 0, float value = 0.0f, int x = 0, int y = 0) {
  push_event(inp_event_t{type, code, axis, value, x, y});
}

constexpr uint64_t unseen = ~0ull;

// The wait whose text is looked for now: its segment has begun, the next has not.
script_line_t* open_wait(inp_state_t& s) {
  for (script_line_t& l : s.script)
    if (l.verb == "wait" && s.script_bases[static_cast<size_t>(l.segment)] != unseen &&
        s.script_bases[static_cast<size_t>(l.segment) + 1] == unseen)
      return &l;
  return nullptr;
}

void watch_log(int, const char* text, void*) {
  inp_state_t& s = state();
  script_line_t* w = s.script_bases.size() > 1 ? open_wait(s) : nullptr;
  if (!w || !text || !std::strstr(text, w->text.c_str())) return;
  // Not before the wait's own frame.
  const uint64_t now = vx_frame_number();
  if (now < s.script_bases[static_cast<size_t>(w->segment)] + w->first) return;
  s.script_bases[static_cast<size_t>(w->segment) + 1] = now;
}

}  // namespace

void feed_script(uint64_t frame) {
  inp_state_t& s = state();
  if (s.script.empty()) return;
  const uint64_t from = s.script_fed;
  s.script_fed = frame;
  if (script_line_t* w = open_wait(s)) {
    const uint64_t start = s.script_bases[static_cast<size_t>(w->segment)] + w->first;
    if (frame > start + w->wait_frames) {
      ::error("[inp] input script '%s' line %d: no line holding \"%s\" within %llu frames: the program ends",
              s.script_name.c_str(), w->line, w->text.c_str(), static_cast<unsigned long long>(w->wait_frames));
      s.script.clear();
      s.script_bases.clear();
      vx_request_exit(1);
      return;
    }
  }
  // Frames that passed without an input update still deliver their presses and releases.
  auto due = [&](uint64_t f) { return f > from && f <= frame; };
  for (const script_line_t& l : s.script) {
    const uint64_t base = s.script_bases[static_cast<size_t>(l.segment)];
    if (base == unseen) continue;
    const uint64_t first = l.first + base, last = l.last + base;
    const std::string& v = l.verb;
    if (v == "down" && due(first)) event(INP_EV_DOWN, l.code);
    if (v == "up" && due(first)) event(INP_EV_UP, l.code);
    if (v == "tap") {
      if (due(first)) event(INP_EV_DOWN, l.code);
      if (due(last + 1)) event(INP_EV_UP, l.code);
    }
    if (v == "cursor" && due(first)) event(INP_EV_CURSOR, 0, 0, 0.0f, l.x, l.y);
    if (v == "joystick" && due(first)) vx_inp_add_joystick(l.code, l.text.c_str());
    if (v == "console" && due(first)) cmd_execute(l.text.c_str());
    if (v == "joyaxis" && due(first)) event(INP_EV_JOY_AXIS, INP_JOYSTICK + l.code, l.axis, l.value);
    if (frame < first || frame > last) continue;
    if (v == "move") event(INP_EV_MOVE, l.code, 0, l.value);
    if (v == "impulse") {
      inp_impulse_t* i = impulse_for(l.impulse);
      if (i)
        i->script = l.value;
      else if (frame == first)
        ::warning("[inp] input script '%s' line %d: no impulse '%s'", s.script_name.c_str(), l.line, l.impulse.c_str());
    }
  }
}

void load_host_script() {
  inp_state_t& s = state();
  if (s.script_tried) return;
  s.script_tried = true;
  const char* path = vx_host_option("input");
  if (!path || vx_inp_load_script(path)) return;
  ::error("[inp] The input script '%s' was asked for and cannot be used: the program ends", path);
  vx_request_exit(1);
}

}  // namespace vx::inp

using namespace vx::inp;

extern "C" bool vx_inp_load_script(const char* path) {
  if (!path || !*path) return false;
  uint32_t size = 0;
  char* text = static_cast<char*>(v_readfile(path, &size));
  if (!text) {
    ::error("[inp] Cannot read input script '%s'", path);
    return false;
  }
  std::vector<script_line_t> lines;
  bool ok = true;
  int no = 0;
  for (const char* p = text; ok && p < text + size;) {
    const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(text + size - p)));
    if (!nl) nl = text + size;
    std::string line(p, static_cast<size_t>(nl - p));
    p = nl + 1;
    ++no;
    // Blank as the word splitter sees it: a line of only vertical tabs or
    // form feeds has no words either.
    size_t b = 0;
    while (b < line.size() && std::isspace(static_cast<unsigned char>(line[b]))) ++b;
    if (b == line.size() || line[b] == '#') continue;
    script_line_t l;
    l.line = no;
    const char* err = "";
    if (!parse_line(line, &l, &err)) {
      ::error("[inp] Cannot use input script '%s' (line %d: %s)", path, no, err);
      ok = false;
    }
    lines.push_back(std::move(l));
  }
  v_freefile(text);
  if (!ok) return false;
  inp_state_t& s = state();
  int segment = 0;
  for (script_line_t& l : lines) {
    l.segment = segment;
    if (l.verb == "wait") ++segment;
  }
  s.script_bases.assign(static_cast<size_t>(segment) + 1, unseen);
  s.script_bases[0] = 0;
  static bool watching = false;
  if (segment > 0 && !watching) {
    vx_log_add_sink(watch_log, nullptr);
    watching = true;
  }
  s.script = std::move(lines);
  s.script_name = path;
  s.script_fed = s.updated_frame == ~0ull ? 0 : s.updated_frame;
  ::message("[inp] input script '%s': %d events", path, static_cast<int>(s.script.size()));
  return true;
}

extern "C" void vx_inp_reset(void) {
  inp_state_t& s = state();
  reset_triggers();
  s.impulses.clear();
  s.impulse_by_code.clear();
  s.active = true;
  s.frozen = false;
  s.script_tried = false;
  s.mouse_delta = true;
  s.sensitivity = 1.0f;
  s.updated_frame = ~0ull;
  s.events.clear();
  s.overflow_said = false;
  s.keycodes.clear();
  s.cursor_x = s.cursor_y = 0;
  s.joystick = -1;
  for (joystick_t& j : s.joys) j = joystick_t{};
  s.effects.clear();
  s.ff_calls.clear();
  s.script.clear();
  s.script_bases.clear();
  s.script_name.clear();
  s.script_fed = 0;
  s.ref_impulses.clear();
  s.ref_commands.clear();
  s.extra_impulses.clear();
  s.extra_commands.clear();
  s.user_applied = false;
}
