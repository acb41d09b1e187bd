// The triggers and their names: keys by DirectInput scan code, the mouse's
// buttons and axes, the joystick flags and the joystick devices.
#include <strings.h>

#include <cstring>

#include "inp/inp_state.h"
#include "vx/api.h"

namespace vx::inp {

namespace {

// Turns a fixed table of codes and names into one heap record per row, owned by the trigger list
// and indexed by code through raw pointers. This happens once, when state() is first used. The
// lookups then hand out those same records, and a reset blanks their contents without replacing
// them, so a trigger pointer can be kept and compared by address.
struct trigger_name_t {
  int code;
  const char* name;
};

// clang-format off
const trigger_name_t trigger_names[] = {
    {1, "esc"}, {2, "key1"}, {3, "key2"}, {4, "key3"}, {5, "key4"}, {6, "key5"}, {7, "key6"}, {8, "key7"},
    {9, "key8"}, {10, "key9"}, {11, "key0"}, {12, "minus"}, {13, "equals"}, {14, "backspace"}, {15, "tab"},
    {16, "q"}, {17, "w"}, {18, "e"}, {19, "r"}, {20, "t"}, {21, "y"}, {22, "u"}, {23, "i"}, {24, "o"}, {25, "p"},
    {26, "lbracket"}, {27, "rbracket"}, {28, "enter"}, {29, "lctrl"}, {30, "a"}, {31, "s"}, {32, "d"}, {33, "f"},
    {34, "g"}, {35, "h"}, {36, "j"}, {37, "k"}, {38, "l"}, {39, "semicolon"}, {40, "apostrophe"}, {41, "grave"},
    {42, "lshift"}, {43, "backslash"}, {44, "z"}, {45, "x"}, {46, "c"}, {47, "v"}, {48, "b"}, {49, "n"}, {50, "m"},
    {51, "comma"}, {52, "period"}, {53, "slash"}, {54, "rshift"}, {55, "nummul"}, {56, "lalt"}, {57, "space"},
    {58, "capslock"}, {59, "f1"}, {60, "f2"}, {61, "f3"}, {62, "f4"}, {63, "f5"}, {64, "f6"}, {65, "f7"},
    {66, "f8"}, {67, "f9"}, {68, "f10"}, {69, "numlock"}, {70, "scroll"}, {71, "num7"}, {72, "num8"}, {73, "num9"},
    {74, "numminus"}, {75, "num4"}, {76, "num5"}, {77, "num6"}, {78, "numplus"}, {79, "num1"}, {80, "num2"},
    {81, "num3"}, {82, "num0"}, {83, "numdecimal"}, {87, "f11"}, {88, "f12"}, {156, "numenter"}, {157, "rctrl"},
    {181, "numslash"}, {183, "sysrq"}, {184, "ralt"}, {197, "pause"}, {199, "home"}, {200, "uarrow"}, {201, "pgup"},
    {203, "larrow"}, {205, "rarrow"}, {207, "end"}, {208, "darrow"}, {209, "pgdn"}, {210, "insert"},
    {211, "delete"}, {219, "lwin"}, {220, "rwin"}, {221, "apps"}, {262, "mouse1"}, {263, "mouse2"}, {264, "mouse3"},
    {265, "mouse4"}, {266, "mouse5"}, {267, "mouse6"}, {268, "mouse7"}, {269, "mouse8"}, {280, "mouseleft"},
    {281, "mouseright"}, {282, "mouseup"}, {283, "mousedown"}, {284, "mousewheelup"}, {285, "mousewheeldown"},
    {293, "joy1"}, {294, "joy2"}, {295, "joy3"}, {296, "joy4"}, {323, "joystick0"}, {324, "joystick1"},
    {325, "joystick2"}, {326, "joystick3"},
};
// clang-format on

void build(inp_state_t& s) {
  // The list takes the order of the table, so a new row belongs at its place by code to keep the
  // list in code order.
  for (const trigger_name_t& t : trigger_names) {
    auto r = std::make_unique<inp_trigger_t>();
    r->code = t.code;
    r->name = t.name;
    std::memset(r->axes, 0, sizeof r->axes);
    if (t.code >= 0) {
      // Codes without a row, such as 84 to 86, stay null in the index.
      if (static_cast<size_t>(t.code) >= s.by_code.size()) s.by_code.resize(static_cast<size_t>(t.code) + 1, nullptr);
      // The raw pointer must be taken before the move below, which leaves r empty.
      s.by_code[static_cast<size_t>(t.code)] = r.get();
    }
    s.triggers.push_back(std::move(r));
  }
}

}  // namespace

// Fills a local state because calling state() from here would re-enter the static it is
// initializing. The records are on the heap, so the index stays valid when the result is returned.
inp_state_t built_state() {
  inp_state_t s;
  build(s);
  return s;
}

inp_trigger_t* trigger_of(const inp_trigger_t* t) {
  if (!t) return nullptr;
  // Reads t->code, so t must point to a readable record. A copy with a valid code still gives
  // null, since the addresses differ.
  inp_trigger_t* found = _inp_get_trigger_code(t->code);
  return found == t ? found : nullptr;
}

inp_trigger_t* trigger_named(const char* name) {
  if (!name) return nullptr;
  // Walks the list ignoring case, so "ESC" finds "esc".
  for (auto& t : state().triggers)
    if (strcasecmp(t->name, name) == 0) return t.get();
  return nullptr;
}

// Clears input and bindings but keeps codes and names. vx_inp_reset calls it before it frees the
// impulses, so no trigger is left pointing at a freed one.
void reset_triggers() {
  for (auto& t : state().triggers) {
    inp_trigger_t* r = t.get();
    r->down = r->pressed = false;
    r->move = 0.0f;
    r->impulse = nullptr;
    r->command.clear();
    r->command_flags = 0;
    std::memset(r->axes, 0, sizeof r->axes);
  }
}

}  // namespace vx::inp

using namespace vx::inp;

extern "C" inp_trigger_t* _inp_get_trigger_name(const char* name) { return trigger_named(name); }

extern "C" inp_trigger_t* _inp_get_trigger_code(int code) {
  const auto& m = state().by_code;
  // Null for a negative code, one past the end, or a gap in the table.
  return code >= 0 && static_cast<size_t>(code) < m.size() ? m[static_cast<size_t>(code)] : nullptr;
}

extern "C" inp_trigger_t* const* vx_inp_trigger_table(int* count) {
  // The count is the highest code plus one, 327 with this table, and not the number of triggers;
  // callers must expect null entries.
  const auto& m = state().by_code;
  *count = static_cast<int>(m.size());
  return m.data();
}
