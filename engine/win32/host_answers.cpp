// The host's --win32 FILE: the answers of a host run's Win32 prompts, taken
// in order by the scripted backend. One answer a line:
//
//   msgbox BUTTON              a message box: ok, cancel, abort, retry, ignore,
//                              yes, no, or the button's number (IDOK 1 ...)
//   file NAME | file cancel    a file dialog: the name (alone: in the dialog's
//                              initial folder), or Cancel
//   color RRGGBB | color cancel  the colour chooser: red, green, blue in hex
//   dialog ID ACTION [; ACTION]...  a modal dialog of resource ID, the actions
//                              in the verbs of w32::dialog_script_t:
//       type CONTROL TEXT      (TEXT: the rest of the action, may be empty)
//       pick CONTROL DATA      pick_text CONTROL TEXT    select CONTROL ROW
//       click CONTROL          scroll CONTROL CODE [POSITION]
//       expect_text CONTROL TEXT    expect_enabled CONTROL 0|1
//       expect_visible CONTROL 0|1  expect_check CONTROL STATE
//       expect_data CONTROL DATA    ok    cancel
//
// Blank lines and lines beginning with '#' are skipped. A file with a bad
// line is refused whole, naming the file and the line. At the end of the run
// every prompt that found no fitting answer and every answer left over is a
// failure.
#include <strings.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "vx/api.h"
#include "vx/text.h"
#include "vx/win32_script.h"

namespace {

std::string trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

// The first word of s, and the rest after it (trimmed).
std::string split_word(const std::string& s, std::string* rest) {
  const std::string t = trim(s);
  size_t e = 0;
  while (e < t.size() && !std::isspace(static_cast<unsigned char>(t[e]))) ++e;
  if (rest) *rest = trim(t.substr(e));
  return t.substr(0, e);
}

bool number_of(const std::string& t, long* out) {
  if (t.empty()) return false;
  char* end = nullptr;
  const long v = std::strtol(t.c_str(), &end, 0);
  if (!end || *end) return false;
  *out = v;
  return true;
}

bool button_of(const std::string& t, int* out) {
  static const struct {
    const char* name;
    int id;
  } names[] = {{"ok", IDOK}, {"cancel", IDCANCEL}, {"abort", IDABORT}, {"retry", IDRETRY},
               {"ignore", IDIGNORE}, {"yes", IDYES}, {"no", IDNO}};
  for (const auto& n : names)
    if (!strcasecmp(t.c_str(), n.name)) return *out = n.id, true;
  long v = 0;
  if (!number_of(t, &v) || v < 1 || v > 11) return false;
  *out = static_cast<int>(v);
  return true;
}

// One action of a dialog line into the script; false with the cause.
bool add_action(w32::dialog_script_t& d, const std::string& action, std::string* cause) {
  std::string rest;
  const std::string verb = split_word(action, &rest);
  if (verb == "ok") return rest.empty() ? (d.ok(), true) : (*cause = "ok takes nothing", false);
  if (verb == "cancel") return rest.empty() ? (d.cancel(), true) : (*cause = "cancel takes nothing", false);
  std::string tail;
  long id = 0;
  if (!number_of(split_word(rest, &tail), &id)) {
    *cause = "'" + verb + "' needs a control id";
    return false;
  }
  const int c = static_cast<int>(id);
  long a = 0, b = 0;
  std::string more;
  const std::string first = split_word(tail, &more);
  auto one_number = [&](long* v) { return number_of(first, v) && more.empty(); };
  if (verb == "type") return d.type(c, tail), true;
  if (verb == "pick_text") return d.pick_text(c, tail), true;
  if (verb == "expect_text") return d.expect_text(c, tail), true;
  if (verb == "click") return tail.empty() ? (d.click(c), true) : (*cause = "click takes a control id", false);
  if (verb == "pick" && one_number(&a)) return d.pick(c, static_cast<intptr_t>(a)), true;
  if (verb == "select" && one_number(&a)) return d.select(c, static_cast<int>(a)), true;
  if (verb == "expect_data" && one_number(&a)) return d.expect_data(c, static_cast<intptr_t>(a)), true;
  if (verb == "expect_check" && one_number(&a)) return d.expect_check(c, static_cast<int>(a)), true;
  if ((verb == "expect_enabled" || verb == "expect_visible") && one_number(&a) && (a == 0 || a == 1)) {
    if (verb == "expect_enabled")
      d.expect_enabled(c, a == 1);
    else
      d.expect_visible(c, a == 1);
    return true;
  }
  if (verb == "scroll" && number_of(first, &a)) {
    if (more.empty()) return d.scroll(c, static_cast<int>(a)), true;
    if (number_of(more, &b)) return d.scroll(c, static_cast<int>(a), static_cast<int>(b)), true;
  }
  *cause = "'" + action + "' is not a dialog action";
  return false;
}

struct parsed_t {
  enum kind_t { MSGBOX, FILE_NAME, FILE_CANCEL, COLOR, COLOR_CANCEL, DIALOG } kind;
  int button = 0;
  std::string name;
  COLORREF color = 0;
  w32::dialog_script_t dialog{0};
};

bool parse_line(const std::string& line, parsed_t* out, std::string* cause) {
  std::string rest;
  const std::string verb = split_word(line, &rest);
  if (verb == "msgbox") {
    out->kind = parsed_t::MSGBOX;
    if (button_of(rest, &out->button)) return true;
    *cause = "msgbox takes a button";
    return false;
  }
  if (verb == "file") {
    if (rest.empty()) return *cause = "file takes a name or cancel", false;
    out->kind = rest == "cancel" ? parsed_t::FILE_CANCEL : parsed_t::FILE_NAME;
    out->name = rest;
    return true;
  }
  if (verb == "color") {
    if (rest == "cancel") return out->kind = parsed_t::COLOR_CANCEL, true;
    long v = 0;
    if (rest.size() != 6 || !number_of("0x" + rest, &v)) return *cause = "color takes RRGGBB or cancel", false;
    out->kind = parsed_t::COLOR;
    // COLORREF keeps red in the low byte.
    const auto rgb = static_cast<uint32_t>(v);
    out->color = ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
    return true;
  }
  if (verb == "dialog") {
    std::string actions;
    long id = 0;
    if (!number_of(split_word(rest, &actions), &id)) return *cause = "dialog takes a resource id", false;
    out->kind = parsed_t::DIALOG;
    out->dialog = w32::dialog_script_t(static_cast<int>(id));
    size_t at = 0;
    while (at <= actions.size() && !actions.empty()) {
      size_t semi = actions.find(';', at);
      if (semi == std::string::npos) semi = actions.size();
      const std::string action = trim(actions.substr(at, semi - at));
      if (action.empty()) return *cause = "an empty dialog action", false;
      if (!add_action(out->dialog, action, cause)) return false;
      at = semi + 1;
    }
    return true;
  }
  *cause = "'" + verb + "' is not an answer";
  return false;
}

}  // namespace

extern "C" bool vx_win32_load_answers(const char* path) {
  if (!path || !*path) return false;
  uint32_t size = 0;
  char* text = static_cast<char*>(v_readfile(path, &size));
  if (!text) {
    ::error("[w32] Cannot read the Win32 answers '%s'", path);
    return false;
  }
  std::vector<parsed_t> answers;
  const char* p = text;
  const char* end = text + size;
  int no = 0;
  std::string cause;
  bool ok = true;
  while (ok && p < end) {
    const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
    if (!nl) nl = end;
    const std::string line = trim(std::string(p, static_cast<size_t>(nl - p)));
    p = nl + 1;
    ++no;
    if (line.empty() || line[0] == '#') continue;
    parsed_t a;
    ok = parse_line(line, &a, &cause);
    if (ok) answers.push_back(std::move(a));
  }
  v_freefile(text);
  if (!ok) {
    ::error("[w32] The Win32 answers '%s' are refused: line %d: %s", path, no, cause.c_str());
    return false;
  }
  w32::begin_script();
  for (parsed_t& a : answers) switch (a.kind) {
      case parsed_t::MSGBOX:
        w32::answer_message_box(a.button);
        break;
      case parsed_t::FILE_NAME:
        w32::answer_file(a.name);
        break;
      case parsed_t::FILE_CANCEL:
        w32::cancel_file();
        break;
      case parsed_t::COLOR:
        w32::answer_color(a.color);
        break;
      case parsed_t::COLOR_CANCEL:
        w32::cancel_color();
        break;
      case parsed_t::DIALOG:
        w32::answer_dialog(std::move(a.dialog));
        break;
    }
  ::message("[w32] %d Win32 answers from '%s'", static_cast<int>(answers.size()), path);
  return true;
}

extern "C" int vx_win32_finish(void) {
  if (!w32::scripted()) return 0;
  const std::vector<std::string> failures = w32::end_script();
  for (const std::string& f : failures) ::error("[w32] %s", f.c_str());
  return static_cast<int>(failures.size());
}
