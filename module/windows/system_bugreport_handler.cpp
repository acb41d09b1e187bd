/*
 * Takes a typed line and adds it to the bug report file, together with a position handed in
 * beforehand. set_report_position() stores that position, on_wshow() displays it, and
 * write_bug_report() puts it into the line built by bug_report_line(). Confirming writes the
 * report and hides the window; cancelling or Escape just hides it. The file is replaced by way of
 * a temporary copy, so its old contents are read in full first.
 */
#include "windows/system_bugreport_handler.h"

#include <cmath>
#include <cstdio>

#include "base/engine_api.h"
#include "ui/ui_inputline.h"
#include "vx/vfs.h"
#include "windows/window_views.h"

namespace {

enum : int { TEXT_POSITION = 100, INPUT_TEXT = 110, BUTTON_CANCEL = 120, BUTTON_OK = 130 };

// Halves go away from zero: 2.5 gives 3 and -3.5 gives -4.
int rounded(float v) { return static_cast<int>(std::lround(v)); }

// The whole file, or empty when it is missing; false when it exists and
// cannot be read.
bool read_old_report(std::string& out) {
  out.clear();
  vfs_stat_t st{};
  // A missing file counts as success with no bytes, so the first report can create it.
  if (!vxapi::vfs_stat(bug_report_path, &st)) return true;
  vfs_file_t* f = vxapi::_vfs_open(bug_report_path, VFS_O_READ, 0x1b6);
  if (!f) return false;
  char block[4096];
  int n = 0;
  while ((n = vxapi::vfs_read(f, block, sizeof block)) > 0) out.append(block, static_cast<size_t>(n));
  vxapi::vfs_close(f);
  // Only 0 means the end was reached; a negative result makes the read fail, and the partial bytes
  // must not replace the file.
  return n == 0;
}

}  // namespace

bool system_local_clock(std::tm* out) {
  const std::time_t now = std::time(nullptr);
  return now != static_cast<std::time_t>(-1) && localtime_r(&now, out) != nullptr;
}

std::string bug_report_line(const std::string& text, const std::tm* when, const float position[3]) {
  char date[128] = "";
  // strftime leaves the buffer undefined when it returns 0, so it is emptied again.
  if (when && std::strftime(date, sizeof date, "%d/%m/%Y  %H:%M", when) == 0) date[0] = 0;
  char tail[256];
  std::snprintf(tail, sizeof tail, " ; [%s] ;%d;%d;%d\r\n", date, rounded(position[0]), rounded(position[1]),
                rounded(position[2]));
  std::string line = " ";
  // The tail is reserved first and only the text is cut: a 31-character tail leaves 2047 - 1 - 31
  // = 2015 characters.
  const size_t room = bug_report_line_max - line.size() - std::string(tail).size();
  for (size_t i = 0; i < text.size() && i < room; ++i) {
    const char c = text[i];
    line += (c == ';' || c == '\r' || c == '\n') ? ',' : c;
  }
  return line + tail;
}

void system_bugreport_handler_t::set_report_position(const float position[3]) {
  for (int i = 0; i < 3; ++i) report_position[i] = position[i];
}

void system_bugreport_handler_t::on_wshow() {
  ui_handler_t::on_wshow();
  show_pointer(0);
  pause_.take();
  char text[128];
  std::snprintf(text, sizeof text, "Position : < %d %d %d >", rounded(report_position[0]), rounded(report_position[1]),
                rounded(report_position[2]));
  set_view_text(this, TEXT_POSITION, "value", text);
  if (auto* input = dynamic_cast<ui_inputline_t*>(window_view(this, INPUT_TEXT))) {
    input->set_text("", false);
    if (ui_window_t* w = get_window()) w->focus(input);
  }
}

void system_bugreport_handler_t::on_whide() {
  show_pointer(-1);
  ui_handler_t::on_whide();
  pause_.give();
}

void system_bugreport_handler_t::write_bug_report() {
  const auto* input = dynamic_cast<const ui_inputline_t*>(window_view(this, INPUT_TEXT));
  std::tm when{};
  const bool have_time = local_clock && local_clock(&when);
  const std::string line = bug_report_line(input ? input->get_text() : "", have_time ? &when : nullptr,
                                           report_position);
  std::string bytes;
  const bool old_ok = read_old_report(bytes);
  bytes += line;
  const std::string temp = std::string(bug_report_path) + ".tmp";
  // If the old report could not be read, nothing is opened and the existing file stays as it is.
  vfs_file_t* f = old_ok ? vxapi::_vfs_open(temp.c_str(), VFS_O_REPLACE, 0x1b6) : nullptr;
  bool ok = f != nullptr;
  if (f) {
    ok = vxapi::vfs_write(f, bytes.data(), static_cast<uint32_t>(bytes.size())) == static_cast<int>(bytes.size());
    // The close comes first in the expression so that it runs even after a short write.
    ok = vxapi::vfs_close(f) && ok;
    if (ok) ok = vxapi::vfs_rename(temp.c_str(), bug_report_path);
    if (!ok) vxapi::vfs_unlink(temp.c_str());
  }
  if (!ok) error("BUGREPORT: cannot open '%s' file", bug_report_path);
}

bool system_bugreport_handler_t::handle(ui_view_t* view, int type, ui_act_param_t* param) {
  ui_game_handler_t::handle(view, type, param);
  const int id = view ? view->get_rid() : -1;
  // A press from the input line counts as BUTTON_OK.
  if (type == UI_ACT_PRESS && (id == BUTTON_OK || id == INPUT_TEXT)) {
    write_bug_report();
    hide_own_window(this);
    return true;
  }
  if (type == UI_ACT_PRESS && id == BUTTON_CANCEL) {
    hide_own_window(this);
    return true;
  }
  // Escape counts only when it comes from a view of this window.
  if (type == UI_ACT_KEY_UP && param && param->word == UI_KEY_ESCAPE && view && view->get_window() == get_window()) {
    hide_own_window(this);
    return true;
  }
  return false;
}
