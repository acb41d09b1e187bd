// The editor's map files: saving with the editor and route-plan sections,
// opening (staged, so a broken file leaves the map as it was), new map,
// preview, quit, import, the file dialog and the map bug files.
#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/client_calls.h"
#include "base/engine_api.h"
#include "editor/bug_report.h"
#include "editor/dialogs/editor_dialog.h"
#include "editor/editor_camera.h"
#include "editor/editor_ctrl.h"
#include "editor/editor_hud.h"
#include "road/map/map_file.h"
#include "road/map/map_sections.h"
#include "vx/zml.h"

namespace {

constexpr const char* save_question = "Do you want to save current map ?";

// A plain file name: no folder, no "..", not empty.
bool plain_name(const std::string& name) {
  // Both slash kinds are refused, so a name joined to "/maps/" cannot lead into another folder.
  return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos;
}

bool ends_with_bug(const std::string& name) {
  // The size test comes first, as the pointer would otherwise start before the string.
  return name.size() >= 3 && strcasecmp(name.c_str() + name.size() - 3, "bug") == 0;
}

// Every byte of a file of the engine's file system; false when it cannot be read.
bool read_file(const char* path, std::vector<uint8_t>& out) {
  out.clear();
  vfs_file_t* f = vxapi::_vfs_open(path, VFS_O_READ, 0666);
  if (!f) return false;
  uint8_t chunk[4096];
  int n;
  while ((n = vxapi::vfs_read(f, chunk, sizeof chunk)) > 0) out.insert(out.end(), chunk, chunk + n);
  vxapi::vfs_close(f);
  // A read of 0 is the end of the file, a negative one an error. After an error out still holds
  // the bytes read so far, so callers must go by the result.
  return n == 0;
}

}  // namespace

// Runs the system's file dialog and turns the chosen path into one of the engine's file system,
// such as "/maps/a.mbd". With a usable buffer, out is an empty string whenever the result is
// false.
bool pick_map_file(char* out, size_t size, bool open, bool prefab_folder) {
  if (!out || size < 2) return false;
  out[0] = 0;
  const char* root = vxapi::vfs_get_fallback_device();
  const std::string folder = std::string(prefab_folder ? "prefabs" : "maps");
  const std::string initial = std::string(root ? root : "") + folder + "/";
  // The dialog reads file as the name to start with, so it must begin as an empty string.
  char file[256] = {}, title[256] = {};
  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof ofn;
  // The filter is a list of label and pattern strings closed by an empty one: the written \0 ends
  // the last pattern, the literal's own terminator ends the list.
  ofn.lpstrFilter = open ? "Map Binary Data Files (*.mbd)\0*.mbd\0Map Bug Report Files (*.bug)\0*.bug\0All Files (*.*)\0*.*\0"
                         : "Map Binary Data Files (*.mbd)\0*.mbd\0All Files (*.*)\0*.*\0";
  ofn.lpstrFile = file;
  ofn.nMaxFile = sizeof file;
  ofn.lpstrFileTitle = title;
  ofn.nMaxFileTitle = sizeof title;
  ofn.lpstrInitialDir = initial.c_str();
  ofn.Flags = OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
  ofn.lpstrDefExt = "mbd";
  SetCursor(LoadCursorA(nullptr, IDC_ARROW));
  // ShowCursor counts, and the cursor shows from 0 upwards. A count of -3 is raised to 0 here, and
  // the single hide after the dialog brings it to -1, hidden again.
  while (ShowCursor(TRUE) < 0) {
  }
  const BOOL chosen = open ? GetOpenFileNameA(&ofn) : GetSaveFileNameA(&ofn);
  ShowCursor(FALSE);
  if (!chosen) return false;
  // The file as the engine's file system names it: under the fallback device, no "..".
  const std::string full = file, name = title;
  const std::string base = root ? root : "";
  std::string vfs;
  // The root has to end in its separator: "/data/" and "/data/maps/a.mbd" give "/maps/a.mbd". A
  // file outside the root leaves vfs empty and is refused below.
  if (!base.empty() && full.compare(0, base.size(), base) == 0) vfs = "/" + full.substr(base.size());
  // The title must also be the tail of the path, since the expected path is built from it. The
  // length test before the compare keeps the subtraction from wrapping.
  const bool inside = !vfs.empty() && vfs.find("/../") == std::string::npos && vfs.find("/./") == std::string::npos &&
                      plain_name(name) && vfs.size() > name.size() && vfs.compare(vfs.size() - name.size(), name.size(), name) == 0;
  const std::string expected = "/" + folder + "/" + name;
  // Bug files open from the folder chosen; maps and prefabs only from their own.
  const bool ok = inside && (vfs == expected || (open && !prefab_folder && ends_with_bug(name)));
  // The extra 1 is the terminator. A path too long for the buffer is refused, not cut, as a cut
  // path would name another file.
  if (!ok || vfs.size() + 1 > size) {
    char text[320];
    std::snprintf(text, sizeof text, "%s must be a file of the %s folder.", name.empty() ? full.c_str() : name.c_str(),
                  folder.c_str());
    show_warning_box(text);
    return false;
  }
  std::memcpy(out, vfs.c_str(), vfs.size() + 1);
  return true;
}

bool editor_ctrl_t::editor_section_bytes_of(uint8_t out[editor_section_size]) const {
  const map_view_camera_t* cam = active_camera ? dynamic_cast<map_view_camera_t*>(entity_of_item(active_camera)) : nullptr;
  const editor_top_camera_t* t = top_camera ? dynamic_cast<editor_top_camera_t*>(entity_of_item(top_camera)) : nullptr;
  // The zoom comes from the top camera, the position from whichever camera is active. A missing
  // camera leaves zeros, so a section can always be written.
  editor_section_t s{{0, 0, 0}, t ? t->zoom : 0.0f};
  if (cam) cam->get_position(s.camera);
  editor_section_encode(s, out);
  return true;
}

int32_t editor_ctrl_t::write_editor_section(const char* path, int64_t offset) const {
  uint8_t bytes[editor_section_size];
  editor_section_bytes_of(bytes);
  vfs_file_t* f = vxapi::_vfs_open(path, VFS_O_WRITE | VFS_O_CREATE, 0666);
  if (!f) return 0;
  int n = 0;
  // Written only if the seek landed exactly on the offset; elsewhere the bytes would overwrite
  // other data.
  if (vxapi::vfs_seek(f, offset, VFS_SEEK_SET) == offset) n = vxapi::vfs_write(f, bytes, sizeof bytes);
  // A failed close counts as a failed write, as the data may not have reached the file.
  if (!vxapi::vfs_close(f)) n = 0;
  return n > 0 ? n : 0;
}

bool editor_ctrl_t::save_map(const char* name, bool route_plans) {
  progress_status("Saving ....");
  std::string path;
  // A given name goes under /maps/, otherwise the open map's path is used, and only a map without
  // a path brings up the dialog.
  if (name) {
    if (!plain_name(name)) {
      warning("Map not saved: %s is not a plain file name", name);
      return false;
    }
    path = std::string("/maps/") + name;
  } else if (map_path[0]) {
    path = map_path;
  } else {
    char chosen[256];
    if (!pick_map_file(chosen, sizeof chosen, false, false)) {
      warning("Map not saved: no file was chosen");
      return false;
    }
    path = chosen;
  }
  // These passes work on the map in memory, so they come before the plans are built and the
  // records written; moved below, the file could hold the state before them.
  number_road_components();
  prepare_misc_items();
  delete_small_edges();
  update_node_traffic_flags();
  check_loading_docks(!route_plans);
  // The editor section comes first in the tail and the plans follow it, because open_map() looks
  // for the editor tag directly behind the records.
  std::vector<uint8_t> tail(editor_section_size);
  editor_section_bytes_of(tail.data());
  // Without plans the map still saves, and says it holds none.
  std::string no_plans;
  if (route_plans) {
    std::vector<uint8_t> plans;
    // no_plans doubles as the failure flag below, so a failure without a reason gets a general
    // one; left empty, it would be reported as a plain "Saved.".
    if (build_route_plans(plans, &no_plans))
      tail.insert(tail.end(), plans.begin(), plans.end());
    else if (no_plans.empty())
      no_plans = "they could not be compiled";
  }
  // One new file for the records and both sections: a failure leaves the old one whole.
  if (map_save(map, path.c_str(), tail) < 1) {
    show_warning_box("The map could not be saved!");
    return false;
  }
  // Path and flag change only after a successful write, so a failed save still counts the map as
  // changed and keeps its former path.
  std::snprintf(map_path, sizeof map_path, "%s", path.c_str());
  changed = 0;
  if (!no_plans.empty()) {
    redraw_status("Saved without route plans.");
    show_warning_box(("The map was saved without route plans: " + no_plans + ".").c_str());
    // The records are on disk by now, so missing plans still count as a saved map.
    return true;
  }
  redraw_status("Saved.");
  return true;
}

bool editor_ctrl_t::save_if_asked() {
  // True means the caller may go on: nothing changed, the user declined, or the save worked. Only
  // a failed or cancelled save gives false, and open, new, preview and quit then stop.
  if (!changed || !ask_yes_no(save_question)) return true;
  return save_map(nullptr, false);
}

void editor_ctrl_t::open_map(const char* given) {
  if (!save_if_asked()) return;
  std::string path;
  if (given) {
    path = given;
  } else {
    char chosen[256];
    if (!pick_map_file(chosen, sizeof chosen, true, false)) return;
    path = chosen;
    if (ends_with_bug(path)) {
      // A bug file is only remembered, with its entry count back at 0; the open map stays, and
      // next_bug_report_entry() does the reading.
      std::snprintf(bug_file_path, sizeof bug_file_path, "%s", path.c_str());
      bug_entry = 0;
      return;
    }
  }
  // Staged: a broken file (logged by the reader) leaves the map and its path.
  {
    map_data_t staged;
    if (map_load(staged, path.c_str(), nullptr) < 1) {
      staged.release();
      return;
    }
    staged.release();
  }
  clear_map();
  // The result is also the length of the records in bytes, which is where the sections are looked
  // for below.
  const int32_t n = load_map(path.c_str(), nullptr);
  if (n < 1) {
    // The old map is already cleared here; with an empty path the next save asks for a file and
    // does not write over the previous one.
    map_path[0] = 0;
    return;
  }
  std::snprintf(map_path, sizeof map_path, "%s", path.c_str());
  std::vector<uint8_t> bytes;
  // The size test keeps the tag comparison inside the buffer. A file without the tag opens
  // silently, one with a tag that cannot be decoded gives a warning, and the map stays open either
  // way.
  if (read_file(path.c_str(), bytes) && bytes.size() >= static_cast<size_t>(n) + section_tag_size &&
      std::memcmp(bytes.data() + n, editor_section_tag, section_tag_size) == 0) {
    editor_section_t s;
    const char* cause = nullptr;
    if (!editor_section_decode(bytes.data() + n, bytes.size() - static_cast<size_t>(n), s, &cause)) {
      warning("Editor section of %s ignored: %s", path.c_str(), cause);
    } else {
      if (auto* cam = active_camera ? dynamic_cast<map_view_camera_t*>(entity_of_item(active_camera)) : nullptr)
        cam->set_position(s.camera);
      if (auto* t = top_camera ? dynamic_cast<editor_top_camera_t*>(entity_of_item(top_camera)) : nullptr) {
        t->zoom = s.zoom;
        t->set_target(s.camera);
      }
      build_start_marker();
    }
  }
  check_sign_indices();
}

void editor_ctrl_t::ask_new_map() {
  if (!save_if_asked()) return;
  clear_map();
  if (overlay_icons) overlay_icons->reset();
  if (overlay_labels) overlay_labels->reset();
  rebuild_item_trees();
  // Without a path the next save asks for a file, so the new map cannot overwrite the one before.
  map_path[0] = 0;
}

void editor_ctrl_t::ask_preview() {
  // The preview command takes the name of a saved file, so a map that has no path yet is not
  // previewed.
  if (!map_path[0] || !save_if_asked()) return;
  std::string name = map_path;
  // "/maps/city.v2.mbd" becomes "city.v2": the text after the last slash, cut at the last dot.
  // Without a slash, npos + 1 wraps to 0 and the whole string is kept.
  name = name.substr(name.find_last_of('/') + 1);
  if (const size_t dot = name.find_last_of('.'); dot != std::string::npos) name.resize(dot);
  char line[128];
  std::snprintf(line, sizeof line, "preview %s", name.c_str());
  vxapi::cmd_execute(line);
}

void editor_ctrl_t::ask_quit() {
  if (!save_if_asked()) return;
  vxapi::cmd_execute("quit");
}

void editor_ctrl_t::import_map(const float offset[3]) {
  char chosen[256];
  if (!pick_map_file(chosen, sizeof chosen, true, true)) return;
  // Nothing is cleared first, so the prefab is loaded, moved by the offset, into the map already
  // open.
  if (load_map(chosen, offset) < 1) return;
  // pick_map_file() returns only paths that begin with a slash, so strrchr() finds one here.
  const char* name = std::strrchr(chosen, '/') + 1;
  message("map %s was imported with <%g %g %g> offset", name, static_cast<double>(offset[0]),
          static_cast<double>(offset[1]), static_cast<double>(offset[2]));
  // The open map's path is left alone, so the next save writes the imported items into that map's
  // own file.
  changed = 1;
  rebuild_item_trees();
}

void editor_ctrl_t::read_bug_report(const char* path) {
  std::vector<uint8_t> bytes;
  if (!path || !read_file(path, bytes)) return;
  bug_report_entry_t e;
  // An entry that cannot be read or has no place moves no camera and leaves the status line as it
  // was.
  if (!bug_report_read_entry(bytes.data(), bytes.size(), bug_entry, e) || !e.has_place) return;
  if (auto* t = top_camera ? dynamic_cast<editor_top_camera_t*>(entity_of_item(top_camera)) : nullptr)
    t->set_position(e.place);
  redraw_status(e.status.c_str());
}

void editor_ctrl_t::next_bug_report_entry() {
  if (bug_file_path[0]) read_bug_report(bug_file_path);
}

void editor_ctrl_t::redraw_status(const char* text) const {
  // Passed through "%s" so that a percent sign in the text, from a bug file for instance, is not
  // taken as a format.
  message("%s", text);
  if (editor_hud_handler_t* hud = editor_hud()) hud->show_status(text);
}

void editor_ctrl_t::progress_status(const char* text) const {
  redraw_status(text);
  // The operation blocks the frame loop: only a frame drawn now shows the text.
  if (editor_hud()) redraw_frame();
}
