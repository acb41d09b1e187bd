// The window-less stand-in of the operating-system window.
#include "vx/oswindow.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "gfx/gfx_private.h"
#include "gfx/sdl_window.h"
#include "vx/api.h"
#include "vx/host.h"

namespace {

// All the state behind the functions below. The vector owns the windows, while main and last only
// point into it and must be cleared whenever their window goes.
struct windows_t {
  bool up = false;
  char title[128] = {};
  // Held through pointers so that a window's address, which callers keep, survives the growth of
  // the vector.
  std::vector<std::unique_ptr<oswindow_t>> all;
  oswindow_t* main = nullptr;
  oswindow_t* last = nullptr;
  uint32_t serial = 0;
  bool active = true;
  bool held = false;
  bool reported = true;  // what callers were told last
  struct step_t {
    uint64_t frame;
    bool active;
  };
  // Kept sorted by frame; scripted_active depends on that order.
  std::vector<step_t> script;
};

windows_t& ws() {
  static windows_t w;
  return w;
}

// A null window stands for the main one, and the result is still null when there is no main
// window.
oswindow_t* target(oswindow_t* window) { return window ? window : ws().main; }

// The last step whose frame has been reached wins, and before the first step the plain active flag
// holds. With steps {10, false} and {20, true}, frame 15 gives false and frame 25 gives true.
bool scripted_active() {
  windows_t& w = ws();
  bool a = w.active;
  const uint64_t now = vx_frame_number();
  for (const windows_t::step_t& s : w.script)
    if (s.frame <= now) a = s.active;
  return a;
}

}  // namespace

// The script is dropped too, since a step already reached would otherwise override the new value.
extern "C" void vx_oswindow_set_active(bool active) {
  ws().active = active;
  ws().script.clear();
}

// Steps may be added in any order. One for a frame already listed goes after the earlier entry and
// so overrides it. Once 64 steps are held, further ones are silently ignored.
extern "C" void vx_oswindow_script_active(uint64_t frame, bool active) {
  auto& s = ws().script;
  if (s.size() >= 64) return;
  auto at = s.begin();
  while (at != s.end() && at->frame <= frame) ++at;
  s.insert(at, {frame, active});
}

// Returns everything to its starting state except serial, which keeps counting so that later
// windows do not repeat earlier numbers.
extern "C" void vx_oswindow_reset(void) {
  windows_t& w = ws();
  w.all.clear();
  w.main = w.last = nullptr;
  w.up = false;
  w.title[0] = '\0';
  w.active = w.reported = true;
  w.held = false;
  w.script.clear();
}

extern "C" int vx_oswindow_count(void) { return static_cast<int>(ws().all.size()); }

// Makes no window: the title is only stored, cut to 127 characters, for oswindow_create to copy
// into windows made later.
extern "C" bool oswindow_init(const char* title, const char* class_name, int icon) {
  windows_t& w = ws();
  std::snprintf(w.title, sizeof w.title, "%s", title ? title : "");
  w.up = true;
  vx::gfx::trace(nullptr, "oswindow_init %s %s %d", w.title, class_name ? class_name : "", icon);
  return true;
}

// Destroys every window, so pointers handed out earlier become invalid. The title, the activation
// script and the hold stay as they were.
extern "C" void oswindow_shutdown(void) {
  windows_t& w = ws();
  vx::gfx::trace(nullptr, "oswindow_shutdown");
  w.all.clear();
  w.main = w.last = nullptr;
  w.up = false;
}

extern "C" void oswindow_activate_main_window(void) { vx::gfx::trace(nullptr, "oswindow_activate_main_window"); }

extern "C" void oswindow_main_window_pos(int* x, int* y) {
  oswindow_t* m = ws().main;
  if (x) *x = m ? m->props.x : 0;
  if (y) *y = m ? m->props.y : 0;
}

// The queue is the window's events where there is a window, and the scripted activation.
extern "C" bool oswindow_process_message_queue(void) {
  vx::gfx::sdl_window_pump();
  // False tells the caller to stop, once a quit has been requested.
  return !vx_quit_requested();
}

// Asked once a frame: the window's events are read here too.
extern "C" bool oswindow_is_application_active(void) {
  vx::gfx::sdl_window_pump();
  windows_t& w = ws();
  // During a hold the answer freezes at the last one given. The script still advances with the
  // frame number, so the first call after the hold jumps to the current state.
  if (!w.held) w.reported = scripted_active();
  return w.reported;
}

extern "C" void oswindow_hold_reactions(bool hold) {
  vx::gfx::trace(nullptr, "oswindow_hold_reactions %d", hold ? 1 : 0);
  ws().held = hold;
}

extern "C" oswindow_t* oswindow_get_window(int which) {
  return which == OSWIN_MAIN ? ws().main : which == OSWIN_LAST_CREATED ? ws().last : nullptr;
}

// Sides from 1 to 16384 are accepted; anything else gives null. The window stays owned by the
// list, so callers release it through oswindow_destroy and never delete it.
extern "C" oswindow_t* oswindow_create(int style, uint32_t flags, uint32_t pixel_format, int width, int height,
                                       bool fullscreen) {
  windows_t& w = ws();
  vx::gfx::trace(nullptr, "oswindow_create %d %u 0x%x %d %d %d", style, flags, pixel_format, width, height,
                 fullscreen ? 1 : 0);
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384) {
    ::error("[oswindow] cannot make a %dx%d window", width, height);
    return nullptr;
  }
  auto win = std::make_unique<oswindow_t>();
  // Clears every field, so the window starts hidden, at position 0,0 and without a native handle.
  std::memset(win.get(), 0, sizeof(oswindow_t));
  win->props.width = width;
  win->props.height = height;
  win->props.style = style;
  win->props.fullscreen = fullscreen;
  std::snprintf(win->props.title, sizeof win->props.title, "%s", w.title);
  win->flags = flags;
  win->pixel_format = pixel_format;
  // Incremented before use, so the first window gets 1 and 0 is left for none, short of a wrap.
  win->serial = ++w.serial;
  // Taken before the move below empties win.
  oswindow_t* raw = win.get();
  w.all.push_back(std::move(win));
  w.last = raw;
  // A placeholder holds the application; it never becomes the main window.
  if (!w.main && style != OSWIN_STYLE_PLACEHOLDER) w.main = raw;
  return raw;
}

// Null destroys the main window. No other window is promoted in its place: main stays null until
// the next window that is not a placeholder is created.
extern "C" void oswindow_destroy(oswindow_t* window) {
  windows_t& w = ws();
  oswindow_t* t = target(window);
  vx::gfx::trace(nullptr, "oswindow_destroy %s", window ? "window" : "main");
  if (!t) return;
  for (auto it = w.all.begin(); it != w.all.end(); ++it)
    if (it->get() == t) {
      // Both pointers are compared and cleared before the erase, which deletes the window.
      if (w.main == t) w.main = nullptr;
      if (w.last == t) w.last = nullptr;
      w.all.erase(it);
      return;
    }
}

// Null is refused here and does not mean the main window, unlike in the show, hide and property
// calls.
extern "C" bool oswindow_attach(oswindow_t* window, void* native_handle) {
  if (!window) return false;
  window->native = native_handle;
  return true;
}

extern "C" void oswindow_detach(oswindow_t* window) {
  if (window) window->native = nullptr;
}

extern "C" void oswindow_show(oswindow_t* window) {
  vx::gfx::trace(nullptr, "oswindow_show %s", window ? "window" : "main");
  if (oswindow_t* t = target(window)) t->props.visible = true;
}

extern "C" void oswindow_hide(oswindow_t* window) {
  vx::gfx::trace(nullptr, "oswindow_hide %s", window ? "window" : "main");
  if (oswindow_t* t = target(window)) t->props.visible = false;
}

// Replaces all the properties at once, visibility and style included, so a caller changing one
// field should start from oswindow_get_properties.
extern "C" bool oswindow_set_properties(oswindow_t* window, const oswindow_props_t* props) {
  oswindow_t* t = target(window);
  if (!t || !props || props->width <= 0 || props->height <= 0) return false;
  t->props = *props;
  // The caller's title array may come without a terminator.
  t->props.title[sizeof t->props.title - 1] = '\0';
  return true;
}

extern "C" bool oswindow_get_properties(oswindow_t* window, oswindow_props_t* out) {
  oswindow_t* t = target(window);
  if (!t || !out) return false;
  *out = t->props;
  return true;
}
