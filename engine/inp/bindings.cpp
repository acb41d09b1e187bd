// Bindings: a trigger holds at most one impulse and at most one command.
// Searches walk the triggers in code order, so "the first" and "the second"
// trigger of an impulse are always the same ones.
#include <strings.h>

#include "inp/inp_state.h"
#include "vx/api.h"

using namespace vx::inp;

namespace {

// Case is ignored, and a trigger without a command matches nothing.
bool same_command(const inp_trigger_t* t, const char* command) {
  return !t->command.empty() && strcasecmp(t->command.c_str(), command) == 0;
}

// Finds the first trigger beyond after that match accepts; a null after starts at the front.
// Position is judged by code, so the list must stand in ascending code order: with codes 10, 20,
// 30 and after at 20, i stops at 2 and 30 is the first one tested.
template <class P>
inp_trigger_t* next_after(const inp_trigger_t* after, P match) {
  auto& v = state().triggers;
  size_t i = 0;
  if (after) {
    while (i < v.size() && v[i]->code <= after->code) ++i;
  }
  for (; i < v.size(); ++i)
    if (match(v[i].get())) return v[i].get();
  return nullptr;
}

}  // namespace

extern "C" bool _inp_bind_command(inp_trigger_t* trigger, const char* command, int flags) {
  inp_trigger_t* t = trigger_of(trigger);
  if (!t) return false;
  if (!command || !*command) {
    t->command.clear();
    // The flags go with the text, so no privilege outlives the command it came with.
    t->command_flags = 0;
  } else {
    t->command = command;
    t->command_flags = flags;
  }
  return true;
}

extern "C" bool _inp_bind_impulse(inp_trigger_t* trigger, inp_impulse_t* impulse) {
  inp_trigger_t* t = trigger_of(trigger);
  // A null impulse passes and unbinds the trigger; any other must be a record in the impulse list.
  if (!t || (impulse && !impulse_of(impulse))) return false;
  t->impulse = impulse;
  return true;
}

extern "C" void _inp_unbind_impulse(inp_impulse_t* impulse) {
  if (!impulse) return;
  for (auto& t : state().triggers)
    if (t->impulse == impulse) t->impulse = nullptr;
}

extern "C" void inp_unbind_command(const char* command) {
  if (!command || !*command) return;
  for (auto& t : state().triggers)
    if (same_command(t.get(), command)) {
      t->command.clear();
      t->command_flags = 0;
    }
}

// Passing each result back as after walks the impulse's triggers until null.
extern "C" inp_trigger_t* _inp_search_trigger_impulse(inp_impulse_t* impulse, inp_trigger_t* after) {
  if (!impulse) return nullptr;
  return next_after(after, [&](const inp_trigger_t* t) { return t->impulse == impulse; });
}

extern "C" inp_trigger_t* _inp_search_trigger_command(const char* command, inp_trigger_t* after) {
  if (!command || !*command) return nullptr;
  return next_after(after, [&](const inp_trigger_t* t) { return same_command(t, command); });
}
