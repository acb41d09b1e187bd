// The scripted backend: the answer queue, the dialog scripts and what tests read.
#include <utility>

#include "win32/state.h"

using namespace w32i;

namespace w32 {

// Builds dialog scripts as ordered lists of actions and keeps prepared answers for the prompts
// that a test expects. begin_script clears what an earlier script left, the answer and cancel
// functions append to one queue in the shared state, and end_script reports what is still queued
// and leaves scripted mode. Between the two, a test reads the recorded calls and the failures from
// that same state. The builder methods all go through add and return the script itself, so that
// steps can be chained.
dialog_script_t& dialog_script_t::add(action_t a) {
  actions_.push_back(std::move(a));
  return *this;
}

dialog_script_t& dialog_script_t::type(int id, std::string text) { return add({TYPE, id, std::move(text), 0, 0, {}}); }
dialog_script_t& dialog_script_t::pick(int id, intptr_t data) { return add({PICK, id, {}, data, 0, {}}); }
dialog_script_t& dialog_script_t::pick_text(int id, std::string text) {
  return add({PICK_TEXT, id, std::move(text), 0, 0, {}});
}
// The row travels in the same slot as the data value of pick; only the action's kind tells the two
// apart.
dialog_script_t& dialog_script_t::pick_row(int id, int row) { return add({PICK_ROW, id, {}, row, 0, {}}); }
dialog_script_t& dialog_script_t::select(int id, int row) { return add({SELECT, id, {}, row, 0, {}}); }
dialog_script_t& dialog_script_t::click(int id) { return add({CLICK, id, {}, 0, 0, {}}); }
// Uses both number slots: the code goes in the first and the position in the second.
dialog_script_t& dialog_script_t::scroll(int id, int code, int position) {
  return add({SCROLL, id, {}, code, position, {}});
}
dialog_script_t& dialog_script_t::expect_text(int id, std::string text) {
  return add({EXPECT_TEXT, id, std::move(text), 0, 0, {}});
}
dialog_script_t& dialog_script_t::expect_enabled(int id, bool enabled) {
  return add({EXPECT_ENABLED, id, {}, enabled, 0, {}});
}
dialog_script_t& dialog_script_t::expect_visible(int id, bool visible) {
  return add({EXPECT_VISIBLE, id, {}, visible, 0, {}});
}
dialog_script_t& dialog_script_t::expect_check(int id, int state) { return add({EXPECT_CHECK, id, {}, state, 0, {}}); }
dialog_script_t& dialog_script_t::expect_data(int id, intptr_t data) { return add({EXPECT_DATA, id, {}, data, 0, {}}); }
dialog_script_t& dialog_script_t::run(std::function<void(HWND)> fn) { return add({RUN, 0, {}, 0, 0, std::move(fn)}); }

namespace {

// Live windows, registered templates, the desk and the handle counter are not touched here, so
// they carry over from one script to the next.
void reset(bool scripted) {
  state_t& s = st();
  s.scripted = scripted;
  s.answers.clear();
  s.calls.clear();
  s.calls_dropped = 0;
  s.failures.clear();
  s.folders.clear();
  s.cursor_count = 0;
  s.cursor = nullptr;
  s.dialog_error = 0;
  clipboard_reset();
}

const char* kind_name(answer_t::kind_t k) {
  switch (k) {
    case answer_t::MESSAGE_BOX:
      return "message box";
    case answer_t::DIALOG:
      return "dialog";
    case answer_t::FILE:
      return "file dialog";
    case answer_t::COLOR:
      return "colour chooser";
  }
  return "?";
}

void queue(answer_t a) { st().answers.push_back(std::move(a)); }

}  // namespace

void begin_script() { reset(true); }

// Leftover answers go only into the returned copy, not into the list that failures() reads. An
// unused answer for dialog 101 gives "the answer for a dialog 101 was never asked for".
std::vector<std::string> end_script() {
  state_t& s = st();
  std::vector<std::string> out = s.failures;
  for (const answer_t& a : s.answers) {
    std::string what = std::string("the answer for a ") + kind_name(a.kind);
    // Only dialog answers carry a script; for the other kinds the pointer is null, so the kind is
    // tested before it is followed.
    if (a.kind == answer_t::DIALOG) what += " " + std::to_string(a.script->resource_id());
    out.push_back(what + " was never asked for");
  }
  s.answers.clear();
  s.scripted = false;
  return out;
}

bool scripted() { return st().scripted; }

void set_desk(desk_t* d) { st().desk = d; }
desk_t* desk() { return st().desk; }

void answer_message_box(int button) {
  answer_t a;
  a.kind = answer_t::MESSAGE_BOX;
  a.button = button;
  queue(std::move(a));
}

void answer_dialog(dialog_script_t script) {
  answer_t a;
  a.kind = answer_t::DIALOG;
  a.script = std::make_shared<dialog_script_t>(std::move(script));
  queue(std::move(a));
}

void answer_file(std::string name) {
  answer_t a;
  a.kind = answer_t::FILE;
  a.name = std::move(name);
  queue(std::move(a));
}

void cancel_file() {
  answer_t a;
  a.kind = answer_t::FILE;
  a.cancel = true;
  queue(std::move(a));
}

void answer_color(COLORREF color) {
  answer_t a;
  a.kind = answer_t::COLOR;
  a.color = color;
  queue(std::move(a));
}

void cancel_color() {
  answer_t a;
  a.kind = answer_t::COLOR;
  a.cancel = true;
  queue(std::move(a));
}

// This is the live record, not a copy: a later call can move or erase its entries, so take
// calls_of or a copy to keep them.
const std::vector<call_t>& calls() { return st().calls; }

std::vector<call_t> calls_of(const std::string& fn) {
  std::vector<call_t> out;
  for (const call_t& c : st().calls)
    if (c.fn == fn) out.push_back(c);
  return out;
}

std::vector<std::string> failures() { return st().failures; }

// Counting the cleared calls as dropped keeps call numbers rising. After five calls the next one
// is number 5, and a late result for number 3 is ignored instead of landing on a newer call.
void clear_calls() {
  st().calls_dropped += st().calls.size();
  st().calls.clear();
}

void set_special_folder(int csidl, std::string path) {
  // An empty path removes the override, so the next lookup falls back to the environment.
  if (path.empty())
    st().folders.erase(csidl);
  else
    st().folders[csidl] = std::move(path);
}

int cursor_display_count() { return st().cursor_count; }

}  // namespace w32
