/*
 * Adds a ring of past lines and name completion to the input line. A press action from the line
 * itself stores its text and empties it; up and down then move browse_ and copy that entry back
 * into the line. The base still sees the event before it is cleared.
 */
#include "ui/ui_historyline.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/engine_api.h"

namespace {

const size_t name_max = 63;

// The match ignores case, and an empty prefix matches every name in the list.
void collect(const char* const* names, int count, const std::string& prefix, std::vector<std::string>* out) {
  for (int i = 0; names && i < count; ++i)
    if (names[i] && strncasecmp(names[i], prefix.c_str(), prefix.size()) == 0)
      out->emplace_back(names[i], strnlen(names[i], name_max));
}

}  // namespace

ui_historyline_t::ui_historyline_t() { view_flags |= UI_VF_HISTORYLINE; }

void ui_historyline_t::add_history(const char* text) {
  char* entry = history_[write_];
  std::strncpy(entry, text ? text : "", entry_bytes - 1);
  entry[entry_bytes - 1] = '\0';
  write_ = (write_ + 1) % history_size;
  // Browsing restarts at the slot after the newest entry, so the next up finds that entry: after
  // three lines browse_ is 3 and up gives 2. With a full ring write_ may be 0, and up wraps to 24.
  browse_ = write_;
  if (count_ < history_size) ++count_;
}

bool ui_historyline_t::action(ui_view_t* sender, int type, ui_act_param_t* param) {
  const bool r = ui_inputline_t::action(sender, type, param);
  if (type != UI_ACT_PRESS || sender != this) return r;
  add_history(get_text().c_str());
  reset();
  return true;
}

void ui_historyline_t::recall() {
  set_text(history_[browse_], false);
  set_cursor(0, true);
}

void ui_historyline_t::complete() {
  const std::string prefix = get_text();
  std::vector<std::string> found;
  found.reserve(8);
  int n = 0;
  const char* const* cmds = vxapi::cmd_get_list(&n);
  collect(cmds, n, prefix, &found);
  const char* const* vars = vxapi::cvar_get_list(&n);
  collect(vars, n, prefix, &found);
  if (found.size() == 1) {
    set_text(found[0].c_str(), false);
    // insert_text leaves the cursor alone, so it is moved to the end afterwards.
    insert_text(static_cast<uint32_t>(get_text().size()), " ");
    set_cursor(0, true);
  } else if (found.size() > 1) {
    // A stable sort keeps a command ahead of a variable whose name differs by case alone.
    std::stable_sort(found.begin(), found.end(),
                     [](const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) < 0; });
    for (const std::string& name : found) vxapi::verbose("%s", name.c_str());
  }
}

void ui_historyline_t::handle_event(ui_event_t* ev) {
  if (!ev) return;
  bool consumed = false;
  const uint32_t ctrl = ui_get_ctrlcallback(ev);
  if (ctrl & UI_CTRL_UP) {
    if (count_) {
      browse_ = browse_ == 0 ? count_ - 1 : browse_ - 1;
      recall();
    }
    consumed = true;
  } else if (ctrl & UI_CTRL_DOWN) {
    if (count_) {
      // Past the entries in use (fewer than 25 stored) is back to the first.
      if (++browse_ >= count_) browse_ = 0;
      recall();
    }
    consumed = true;
  } else if (ev->type == UI_EV_KEY && ev->pressed && ev->key == UI_KEY_TAB) {
    complete();
  }
  ui_inputline_t::handle_event(ev);
  if (consumed) ev->clear();
}
