// Console commands and variables: registration, the command-line parser of
// console lines, and the built-ins "set" and "exec".
#include <strings.h>

#include <cctype>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/console_store.h"
#include "vx/api.h"
#include "vx/codes.h"
#include "vx/host.h"
#include "vx/text.h"
#include "vx/vfs.h"

namespace {

// Transparent: a lookup by a plain name (a variable read every frame) makes
// no string of it.
struct nocase_less {
  using is_transparent = void;
  // Names that differ only in case are one key, so "Volume" finds "volume". The three overloads
  // must keep the same order, or a lookup by plain text would miss entries stored by string.
  bool operator()(const std::string& a, const std::string& b) const { return strcasecmp(a.c_str(), b.c_str()) < 0; }
  bool operator()(const std::string& a, const char* b) const { return strcasecmp(a.c_str(), b) < 0; }
  bool operator()(const char* a, const std::string& b) const { return strcasecmp(a, b.c_str()) < 0; }
};

// Holds everything the console shares between calls. The maps keep pointers to records, not
// copies, so a record must stay alive while it is registered.
struct con_state_t {
  std::map<std::string, cmd_t*, nocase_less> cmds;
  std::map<std::string, cvar_t*, nocase_less> vars;
  // Values set before their variable exists, applied when it registers.
  std::map<std::string, std::string, nocase_less> pending;
  // Only the records cmd_add allocated. The others in cmds belong to whoever registered them and
  // are not freed here.
  std::vector<cmd_t*> owned_cmds;
  std::vector<const char*> cmd_names, var_names;
  // Both start dirty so that the first request builds the list with its closing null, which
  // name_list counts on when it subtracts one.
  bool cmd_names_dirty = true, var_names_dirty = true;
  // The words of the commands being run; a command may run others.
  std::vector<std::vector<std::string>> argv_stack;
  // The files being executed, outermost first, and the execs the outermost
  // block has started: files that exec each other must end.
  std::vector<std::string> exec_stack;
  int execs_started = 0;
  int block_depth = 0;
  // Files that exist but could not be run: not to be replaced by a store.
  std::set<std::string> unreadable;

  // The records cmd_add made for commands still registered at exit.
  ~con_state_t() {
    for (cmd_t* c : owned_cmds) {
      std::free(const_cast<char*>(c->name));
      delete c;
    }
  }
};

// Built at the first call, so code that registers during static initialisation already finds a
// complete state.
con_state_t& con() {
  static con_state_t s;
  return s;
}

constexpr int max_exec_depth = 16;
// The depth limit alone does not bound the work: 16 levels of distinct files with two execs each
// could start 2 + 4 + ... + 65536 = 131070 runs.
constexpr int max_execs_per_block = 256;
// Console files are a few lines; anything larger is not one.
constexpr size_t max_exec_file = size_t(16) << 20;

char* dup_text(const char* s) {
  size_t n = std::strlen(s);
  char* d = static_cast<char*>(std::malloc(n + 1));
  std::memcpy(d, s, n + 1);
  return d;
}

// The copy is made before the old text is freed, so text may point into the slot's own string. A
// null slot is fine, as free accepts it.
void set_text(char*& slot, const char* text) {
  char* d = dup_text(text);
  std::free(slot);
  slot = d;
}

// Follows the links to the variable that really holds the value. Reads and writes both go through
// here, so every name of a chain shows the same value.
const cvar_t* chain_end(const cvar_t* v) {
  // A link cycle must not hang a read: give up after a bound.
  for (int i = 0; v->link && i < 32; ++i) v = v->link;
  return v;
}

// A whole number that a 32-bit word holds: decimal within int, hexadecimal
// (flags) up to 0xffffffff.
bool int_fits(const char* text) {
  const char* s = text;
  while (*s == ' ' || *s == '\t') ++s;
  const bool neg = *s == '-';
  if (*s == '-' || *s == '+') ++s;
  const bool hex = s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
  if (hex) s += 2;
  unsigned long long v = 0;
  // The negative side reaches one further: "-2147483648" fits, while "2147483648" does not.
  const unsigned long long cap = hex ? 0xffffffffull : neg ? 2147483648ull : 2147483647ull;
  for (; *s; ++s) {
    const unsigned char c = static_cast<unsigned char>(*s);
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (hex && std::isxdigit(c))
      d = std::tolower(c) - 'a' + 10;
    else
      break;
    v = v * (hex ? 16 : 10) + static_cast<unsigned>(d);
    // Checked after each digit, so v is at most 0xffffffff before the next step and v * 16 + 15
    // cannot overflow 64 bits.
    if (v > cap) return false;
  }
  return true;
}

// A finite real that a float holds.
bool real_fits(const char* text) {
  const double v = v_atof(text);
  return std::isfinite(v) && std::fabs(v) <= FLT_MAX;
}

// Why text does not fit a variable of type, or null when it does.
const char* misfit(int type, const char* text) {
  if (type == CVAR_INT) {
    if (!v_is_int(text)) return "a whole number";
    if (!int_fits(text)) return "a whole number from -2147483648 to 2147483647 (or up to 0xffffffff)";
  } else if (type == CVAR_REAL) {
    if (!v_is_real(text)) return "a number";
    if (!real_fits(text)) return "a finite number within the range of a float";
  }
  return nullptr;
}

bool valid_for_type(int type, const char* text) { return misfit(type, text) == nullptr; }

// Splits one console line into words: blanks separate, double quotes group,
// "//" starts a comment outside quotes. Inside quotes \" and \\ stand for
// a quote and a backslash (what the configuration store writes); a backslash
// before anything else stands for itself.
std::vector<std::string> split_words(const char* s, const char* end) {
  std::vector<std::string> words;
  while (s < end) {
    while (s < end && (*s == ' ' || *s == '\t' || *s == '\r')) ++s;
    if (s >= end) break;
    if (s + 1 < end && s[0] == '/' && s[1] == '/') break;
    std::string w;
    if (*s == '"') {
      ++s;
      while (s < end && *s != '"') {
        // Steps over the backslash so that the next line takes the escaped character itself: "a
        // \"b\"" becomes the word a "b", and the inner quotes do not end it.
        if (*s == '\\' && s + 1 < end && (s[1] == '"' || s[1] == '\\')) ++s;
        w += *s++;
      }
      // Skips the closing quote. Without one, the word runs to the end of the statement.
      if (s < end) ++s;
    } else {
      while (s < end && *s != ' ' && *s != '\t' && *s != '\r') w += *s++;
    }
    // Pushed even when empty: set NAME "" yields three words, which is how a value can be set to
    // nothing.
    words.push_back(std::move(w));
  }
  return words;
}

// Declared early because the calls are circular: run_statements calls run_words, which may reach
// builtin_exec, which calls run_block again.
void run_words(std::vector<std::string> words);

// Runs each statement of a block: lines, and ';' outside quotes within a line.
void run_statements(const char* text, size_t size);

// The outermost block starts the count of its execs afresh.
void run_block(const char* text, size_t size) {
  con_state_t& s = con();
  // Only depth 0 resets the count. Text run by an exec or by a command's handler counts towards
  // the block that started it, otherwise nested files would each get a fresh allowance.
  if (s.block_depth++ == 0) s.execs_started = 0;
  run_statements(text, size);
  --s.block_depth;
}

// Finds the end q of each statement, then lets split_words cut [p, q) into words. The text needs
// no terminator; a zero byte before the end stops the run.
void run_statements(const char* text, size_t size) {
  const char* p = text;
  const char* end = text + size;
  while (p < end) {
    const char* q = p;
    bool quoted = false;
    // A line break ends the statement even inside quotes, so a forgotten quote spoils one line and
    // not the rest of the file. Only ';' is protected by quotes.
    while (q < end && *q != '\n' && *q != '\0' && (quoted || *q != ';')) {
      // An escaped quote must not toggle quoted. In set a "x\";y" the ';' would otherwise split
      // the value.
      if (quoted && *q == '\\' && q + 1 < end && (q[1] == '"' || q[1] == '\\')) {
        q += 2;
        continue;
      }
      if (*q == '"') quoted = !quoted;
      // A comment runs to the end of the line, ';' and all.
      if (!quoted && *q == '/' && q + 1 < end && q[1] == '/') break;
      ++q;
    }
    std::vector<std::string> words = split_words(p, q);
    // The scan stops on a slash only for a comment. The rest of the line is skipped here, so a ';'
    // within it starts no statement.
    if (q < end && *q == '/') {
      while (q < end && *q != '\n' && *q != '\0') ++q;
    }
    if (!words.empty()) run_words(std::move(words));
    if (q < end && *q == '\0') break;
    p = q + 1;
  }
}

void print_var(const cvar_t* v) { ::message("\"%s\" is \"%s\" (default \"%s\")", v->name, v->string_value(), v->def); }

void builtin_set(const std::vector<std::string>& w) {
  if (w.size() < 3) {
    ::warning("[con] usage: set NAME VALUE");
    return;
  }
  std::string value = w[2];
  // Unquoted words are joined by single blanks: set a x   y stores "x y". Quotes keep the spacing.
  for (size_t i = 3; i < w.size(); ++i) value += " " + w[i];
  if (cvar_t* v = cvar_get(w[1].c_str())) {
    v->set(value.c_str());
    return;
  }
  // A registered name needs room for its terminator, so no variable could ever claim a pending
  // value under a longer name.
  if (w[1].size() >= sizeof(cvar_t::name)) {
    ::warning("[con] variable name '%s' is too long", w[1].c_str());
    return;
  }
  // The type is not known yet, so the value is kept unchecked; registration passes it through
  // cvar_t::set. A later set of the same name replaces it.
  con().pending[w[1]] = value;
}

// The text of a console file, or false with the cause logged; a file that
// exists but cannot be run is remembered as unreadable.
bool read_exec_file(const std::string& name, std::string& text) {
  con_state_t& s = con();
  auto unreadable = [&](const char* why) {
    ::error("[con] exec: cannot run '%s': %s; the file is kept as it is", name.c_str(), why);
    s.unreadable.insert(name);
    return false;
  };
  vfs_file_t* f = _vfs_open(name.c_str(), VFS_O_READ, 0666);
  if (!f) {
    const int err = errno;
    if (err != ENOENT) return unreadable(v_strerror(err));
    // A file not made yet (the stored configuration at a first start) is no fault.
    ::message("[con] exec: cannot open '%s': there is no such file", name.c_str());
    // A missing file holds nothing to protect, so an earlier mark is lifted and process_store_cfg
    // may write it.
    s.unreadable.erase(name);
    return false;
  }
  char buf[4096];
  int n;
  // Reading ends once the text has passed the limit, so a huge file costs at most one buffer more
  // than the limit before it is refused below.
  while ((n = vfs_read(f, buf, sizeof buf)) > 0 && text.size() <= max_exec_file)
    text.append(buf, static_cast<size_t>(n));
  // Saved before the close, which may change errno.
  const int err = errno;
  vfs_close(f);
  if (n < 0) return unreadable(v_strerror(err));
  if (text.size() > max_exec_file) return unreadable("the file is too large");
  // run_statements would stop at a zero byte and drop the rest unnoticed, so the file is refused
  // whole before any line has run.
  const size_t zero = text.find('\0');
  if (zero != std::string::npos) {
    char why[64];
    std::snprintf(why, sizeof why, "a zero byte at offset %zu", zero);
    return unreadable(why);
  }
  s.unreadable.erase(name);
  return true;
}

void builtin_exec(const std::vector<std::string>& w) {
  if (w.size() < 2) {
    ::warning("[con] usage: exec FILE");
    return;
  }
  con_state_t& s = con();
  char canon[4200];
  // Running files and unreadable marks are compared by normalized name, so two spellings of one
  // path count as the same file.
  if (!vx_vfs_normalize(w[1].c_str(), canon, sizeof canon)) {
    ::warning("[con] exec '%s': not a name of the file system: not run", w[1].c_str());
    return;
  }
  const std::string name = canon;
  if (s.exec_stack.size() >= static_cast<size_t>(max_exec_depth)) {
    ::error("[con] exec '%s': files execute each other too deeply", name.c_str());
    return;
  }
  for (const std::string& running : s.exec_stack)
    if (running == name) {
      ::error("[con] exec '%s': the file is already being executed", name.c_str());
      return;
    }
  if (s.execs_started >= max_execs_per_block) {
    ::error("[con] exec '%s': one block may start at most %d execs", name.c_str(), max_execs_per_block);
    return;
  }
  // Counted before the file is read, so missing and refused files use up the allowance too.
  ++s.execs_started;
  std::string text;
  if (!read_exec_file(name, text)) return;
  s.exec_stack.push_back(name);
  run_block(text.data(), text.size());
  s.exec_stack.pop_back();
}

// Looks a name up in a fixed order: the built-ins, then commands, then variables. A variable's
// name alone prints it; with words after it, they become its value.
void run_words(std::vector<std::string> words) {
  con_state_t& s = con();
  const std::string& name = words[0];
  if (strcasecmp(name.c_str(), "set") == 0) return builtin_set(words);
  if (strcasecmp(name.c_str(), "exec") == 0) return builtin_exec(words);
  auto c = s.cmds.find(name);
  if (c != s.cmds.end()) {
    // The handler is copied out first because it may unregister its own command, which would leave
    // c invalid.
    cmd_handler_t h = c->second->handler;
    // While the handler runs, cmd_argc and cmd_argv read this top entry. A nested command pushes
    // its own, and the pop brings the outer words back.
    s.argv_stack.push_back(std::move(words));
    if (h) h();
    s.argv_stack.pop_back();
    return;
  }
  auto v = s.vars.find(name);
  if (v != s.vars.end()) {
    if (words.size() == 1) return print_var(v->second);
    std::string value = words[1];
    for (size_t i = 2; i < words.size(); ++i) value += " " + words[i];
    v->second->set(value.c_str());
    return;
  }
  ::warning("[con] Unknown command \"%s\"", name.c_str());
}

void mark_dirty() {
  con().cmd_names_dirty = true;
  con().var_names_dirty = true;
}

template <class M>
const char* const* name_list(const M& m, std::vector<const char*>& out, bool& dirty, int* count) {
  if (dirty) {
    out.clear();
    for (auto& kv : m) out.push_back(kv.first.c_str());
    out.push_back(nullptr);
    dirty = false;
  }
  if (count) *count = static_cast<int>(out.size()) - 1;
  return out.data();
}

}  // namespace

// Checks against the end of the link chain, whose type and limit apply, and writes there. A
// refused text leaves the old value in place.
bool cvar_t::set(const char* text) {
  if (!text) text = "";
  cvar_t* target = const_cast<cvar_t*>(chain_end(this));
  const char* want = misfit(target->type, text);
  // limit is asked only about text that already fits the type. Like misfit, it returns null to
  // accept or the wording of what is wanted.
  if (!want && target->limit) want = target->limit(text);
  if (want) {
    ::warning("[con] \"%s\" takes %s, not \"%s\"", target->name, want, text);
    return false;
  }
  set_text(target->value, text);
  return true;
}

const char* cvar_t::string_value() const {
  const cvar_t* v = chain_end(this);
  // value is null before registration and after a reset; the default then stands in.
  return v->value ? v->value : v->def;
}

// Reads the kept text, set at registration and again after a successful store, so changes made
// since then do not show.
const char* cvar_t::final_value() const {
  const cvar_t* v = chain_end(this);
  return v->kept ? v->kept : v->def;
}

cvar_t cvar_make_stored(const char* name, const char* def, int type) {
  cvar_t v{};
  v_stpncpy(v.name, name, sizeof v.name);
  v_stpncpy(v.def, def, sizeof v.def);
  v.type = type;
  // The mark for_each_stored_var looks for when the configuration is written.
  v.store = 1;
  return v;
}

void cvar_t::kept_from_value() {
  // The console frees kept only for registered variables, so an unregistered record is given none.
  if (registered) set_text(kept, string_value());
}

namespace vx::core {

bool exec_file_unreadable(const char* path) {
  char canon[4200];
  return vx_vfs_normalize(path, canon, sizeof canon) && con().unreadable.count(canon) > 0;
}

void for_each_stored_var(void (*fn)(cvar_t*, void*), void* user) {
  for (auto& kv : con().vars)
    if (kv.second->store == 1 && !kv.second->link) fn(kv.second, user);
}

}  // namespace vx::core

extern "C" void cmd_execute(const char* text) {
  if (text) run_block(text, std::strlen(text));
}

extern "C" void _cmd_execute_block(const char* text, uint32_t size) {
  if (text) run_block(text, size);
}

extern "C" int cmd_argc(void) {
  auto& st = con().argv_stack;
  return st.empty() ? 0 : static_cast<int>(st.back().size());
}

extern "C" const char* cmd_argv(int index) {
  auto& st = con().argv_stack;
  if (st.empty() || index < 0 || static_cast<size_t>(index) >= st.back().size()) return "";
  return st.back()[static_cast<size_t>(index)].c_str();
}

extern "C" bool cmd_register_command(cmd_t* cmd) {
  if (!cmd || !cmd->name || !*cmd->name) return false;
  con_state_t& s = con();
  // The built-in names are refused because run_words tests them before the map; such a command
  // could never run.
  if (s.cmds.count(cmd->name) || strcasecmp(cmd->name, "set") == 0 || strcasecmp(cmd->name, "exec") == 0) {
    ::warning("[con] command \"%s\" is already registered", cmd->name);
    return false;
  }
  s.cmds[cmd->name] = cmd;
  mark_dirty();
  return true;
}

extern "C" bool cmd_unregister_command(const char* name) {
  con_state_t& s = con();
  auto it = s.cmds.find(name ? name : "");
  if (it == s.cmds.end()) return false;
  cmd_t* c = it->second;
  s.cmds.erase(it);
  for (size_t i = 0; i < s.owned_cmds.size(); ++i)
    if (s.owned_cmds[i] == c) {
      // Only a record made by cmd_add is freed; one registered directly stays with its caller.
      std::free(const_cast<char*>(c->name));
      delete c;
      s.owned_cmds.erase(s.owned_cmds.begin() + static_cast<long>(i));
      break;
    }
  mark_dirty();
  return true;
}

// Makes a record with its own copy of the name, so the caller's text need not outlive the call. If
// registration refuses it, both are freed at once.
extern "C" bool cmd_add(const char* name, cmd_handler_t handler) {
  if (!name || !*name) return false;
  cmd_t* c = new cmd_t{dup_text(name), handler, nullptr};
  if (!cmd_register_command(c)) {
    std::free(const_cast<char*>(c->name));
    delete c;
    return false;
  }
  con().owned_cmds.push_back(c);
  return true;
}

extern "C" cmd_t* cmd_get(const char* name) {
  auto it = con().cmds.find(name ? name : "");
  return it == con().cmds.end() ? nullptr : it->second;
}

extern "C" const char* const* cmd_get_list(int* count) {
  con_state_t& s = con();
  return name_list(s.cmds, s.cmd_names, s.cmd_names_dirty, count);
}

extern "C" bool _cvar_register_variable(cvar_t* var, int flags) {
  (void)flags;
  if (!var) return false;
  // The record comes from the caller, so both arrays are searched for a terminator within their
  // size before anything reads them as strings.
  if (!std::memchr(var->name, 0, sizeof var->name) || !std::memchr(var->def, 0, sizeof var->def) || !var->name[0]) {
    ::error("[con] a console variable record without a terminated name or default");
    return false;
  }
  con_state_t& s = con();
  if (s.vars.count(var->name) || s.cmds.count(var->name)) {
    ::warning("[con] variable \"%s\" is already registered", var->name);
    return false;
  }
  if (!valid_for_type(var->type, var->def))
    ::warning("[con] \"%s\": default \"%s\" does not fit its type", var->name, var->def);
  // The default goes in first, so a pending value that does not fit leaves a usable value behind.
  set_text(var->value, var->def);
  auto p = s.pending.find(var->name);
  if (p != s.pending.end()) {
    var->set(p->second.c_str());
    // Dropped whether it was accepted or not, so it cannot be applied twice.
    s.pending.erase(p);
  }
  // Taken after the pending value, so a setting from the configuration counts as kept, not as a
  // change.
  set_text(var->kept, var->value);
  var->registered = true;
  s.vars[var->name] = var;
  mark_dirty();
  return true;
}

extern "C" bool cvar_link(cvar_t* var, cvar_t* target) {
  if (!var || var == target) return false;
  // Walks the target's own chain looking for var. With a linked to b, linking b to a visits a,
  // then b, and is refused. A null target skips the walk and removes the link.
  for (const cvar_t* t = target; t; t = t->link)
    if (t == var) {
      ::warning("[con] linking \"%s\" would make a cycle", var->name);
      return false;
    }
  var->link = target;
  return true;
}

extern "C" cvar_t* cvar_get(const char* name) {
  auto it = con().vars.find(name ? name : "");
  return it == con().vars.end() ? nullptr : it->second;
}

extern "C" const char* const* cvar_get_list(int* count) {
  con_state_t& s = con();
  return name_list(s.vars, s.var_names, s.var_names_dirty, count);
}

// Variable records belong to their registrants, so only the strings are freed and the fields
// cleared; the same records can register again. The stacks of running commands and files stay, as
// their callers still pop them.
extern "C" void vx_console_reset(void) {
  con_state_t& s = con();
  for (auto& kv : s.vars) {
    cvar_t* v = kv.second;
    std::free(v->value);
    std::free(v->kept);
    v->value = v->kept = nullptr;
    v->registered = false;
    v->link = nullptr;
  }
  s.vars.clear();
  for (cmd_t* c : s.owned_cmds) {
    std::free(const_cast<char*>(c->name));
    delete c;
  }
  s.owned_cmds.clear();
  s.cmds.clear();
  s.pending.clear();
  s.unreadable.clear();
  // The cached lists point into the keys just freed and must be rebuilt before use.
  mark_dirty();
}
