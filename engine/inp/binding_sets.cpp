// Binding sets in definition pools: an object "commands" with one object per
// trigger name holding "command" (and "privileged":1), an object "impulses"
// with one object per trigger name holding "impulse". An empty text unbinds
// the trigger, so a later set can take away what an earlier one bound.
//
// Restoring installs base, then user, then extra, each overriding the ones
// before it trigger by trigger. Storing writes into the user set what the
// player changed against base + extra; where the user set was not in force
// (no user set given, or extra covers the trigger) its old entries are kept,
// and privileged commands, which the program binds itself, are never taken
// for the player's.
#include "inp/inp_state.h"
#include "vx/api.h"
#include "vx/def.h"

using namespace vx::inp;

namespace {

enum section_t { impulses_section, commands_section };

struct entry_t {
  section_t section;
  int code;
  slot_t slot;
};

// Triggers and impulses a set names that do not exist are logged and skipped.
std::vector<entry_t> read_set(const def_pool_t* pool) {
  std::vector<entry_t> out;
  if (!pool) return out;
  for (section_t sec : {commands_section, impulses_section}) {
    const char* sname = sec == commands_section ? "commands" : "impulses";
    for (int n = 0;; ++n) {
      def_obj_t* o = pool->find(sname, n);
      if (!o) break;
      for (int i = 0; i < o->entry_count(); ++i) {
        def_obj_t* t = o->object_at(i);
        if (!t) continue;
        inp_trigger_t* trig = trigger_named(t->get_name());
        if (!trig) {
          ::warning("[inp] Unknown trigger '%s' in bindings", t->get_name());
          continue;
        }
        entry_t e{sec, trig->code, {}};
        if (sec == commands_section) {
          const char* c = t->get_value("command");
          e.slot.command = c ? c : "";
          if (!e.slot.command.empty()) e.slot.flags = t->get_int("privileged") ? INP_CMD_PRIVILEGED : 0;
        } else {
          const char* name = t->get_value("impulse");
          if (name && *name) {
            e.slot.impulse = impulse_named(name);
            if (!e.slot.impulse) {
              ::warning("[inp] Unknown impulse '%s' in bindings", name);
              continue;
            }
          }
        }
        out.push_back(std::move(e));
      }
    }
  }
  return out;
}

void install(const std::vector<entry_t>& set) {
  for (const entry_t& e : set) {
    inp_trigger_t* t = _inp_get_trigger_code(e.code);
    if (e.section == impulses_section) {
      t->impulse = e.slot.impulse;
    } else {
      t->command = e.slot.command;
      t->command_flags = e.slot.flags;
    }
  }
}

void note(const std::vector<entry_t>& set, std::map<int, slot_t>& imp, std::map<int, slot_t>& cmd,
          std::set<int>* imp_codes, std::set<int>* cmd_codes) {
  for (const entry_t& e : set) {
    (e.section == impulses_section ? imp : cmd)[e.code] = e.slot;
    if (imp_codes) (e.section == impulses_section ? *imp_codes : *cmd_codes).insert(e.code);
  }
}

def_obj_t* section_of(def_pool_t* pool, def_obj_t*& obj, const char* name) {
  if (!obj) {
    obj = pool->new_object(name);
    pool->add_object(obj);
  }
  return obj;
}

}  // namespace

extern "C" void _inp_restore_bindings(def_pool_t* base, def_pool_t* user, def_pool_t* extra) {
  inp_state_t& s = state();
  std::vector<entry_t> b = read_set(base), u = read_set(user), x = read_set(extra);
  for (auto& t : s.triggers) {
    t->impulse = nullptr;
    t->command.clear();
    t->command_flags = 0;
  }
  install(b);
  install(u);
  install(x);
  s.ref_impulses.clear();
  s.ref_commands.clear();
  s.extra_impulses.clear();
  s.extra_commands.clear();
  note(b, s.ref_impulses, s.ref_commands, nullptr, nullptr);
  note(x, s.ref_impulses, s.ref_commands, &s.extra_impulses, &s.extra_commands);
  s.user_applied = user != nullptr;
}

extern "C" void inp_store_bindings(def_pool_t* user) {
  if (!user) return;
  inp_state_t& s = state();
  std::map<int, slot_t> prev_imp, prev_cmd;
  note(read_set(user), prev_imp, prev_cmd, nullptr, nullptr);
  std::map<int, slot_t> out_imp, out_cmd;
  auto keep_prev = [](const std::map<int, slot_t>& prev, std::map<int, slot_t>& out, int code) {
    auto it = prev.find(code);
    if (it != prev.end()) out[code] = it->second;
  };
  for (auto& tp : s.triggers) {
    const inp_trigger_t* t = tp.get();
    const int c = t->code;
    slot_t cur_imp{t->impulse, {}, 0}, cur_cmd{nullptr, t->command, t->command_flags};
    auto ri = s.ref_impulses.find(c);
    auto rc = s.ref_commands.find(c);
    slot_t ref_imp = ri == s.ref_impulses.end() ? slot_t{} : ri->second;
    slot_t ref_cmd = rc == s.ref_commands.end() ? slot_t{} : rc->second;
    bool imp_hidden = !s.user_applied || s.extra_impulses.count(c);
    bool cmd_hidden = !s.user_applied || s.extra_commands.count(c);

    if (cur_imp == ref_imp) {
      if (imp_hidden) keep_prev(prev_imp, out_imp, c);
    } else {
      out_imp[c] = cur_imp;
    }
    if (cur_cmd == ref_cmd) {
      if (cmd_hidden) keep_prev(prev_cmd, out_cmd, c);
    } else if (cur_cmd.flags & INP_CMD_PRIVILEGED) {
      keep_prev(prev_cmd, out_cmd, c);
    } else {
      out_cmd[c] = cur_cmd;
    }
  }
  user->clear();
  def_obj_t* commands = nullptr;
  def_obj_t* impulses = nullptr;
  for (auto& kv : out_cmd) {
    def_obj_t* o = new def_obj_t(_inp_get_trigger_code(kv.first)->name);
    o->set_value("command", kv.second.command.c_str());
    if (kv.second.flags & INP_CMD_PRIVILEGED) o->set_int("privileged", 1);
    section_of(user, commands, "commands")->add_object(o);
  }
  for (auto& kv : out_imp) {
    def_obj_t* o = new def_obj_t(_inp_get_trigger_code(kv.first)->name);
    o->set_value("impulse", kv.second.impulse ? kv.second.impulse->name.c_str() : "");
    section_of(user, impulses, "impulses")->add_object(o);
  }
}
