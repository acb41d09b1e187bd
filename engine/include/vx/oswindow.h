// The operating-system window. This build has no windowing system: windows
// are records that keep what they were asked (style, size, visibility), and
// the application's activation is scripted (vx_oswindow_set_active) so that
// tests and host runs can drive focus changes. Bound calls: vx/api/12_oswindow.inc.
#pragma once

#include <cstdint>

#include "vx/api_types.h"
#include "vx/codes.h"

#pragma GCC visibility push(default)

struct oswindow_props_t {
  int x;
  int y;
  int width;
  int height;
  int style;  // OSWIN_STYLE_*
  bool fullscreen;
  bool visible;
  char title[128];
};

struct oswindow_t {
  oswindow_props_t props;
  uint32_t flags;
  uint32_t pixel_format;
  void* native;  // what oswindow_attach was given
  uint32_t serial;
};

extern "C" {
// The answer oswindow_is_application_active gives from now on (true at start).
void vx_oswindow_set_active(bool active);
// Scripted activation: from the given engine frame on, the application is
// active or not. Entries are kept in frame order; up to 64.
void vx_oswindow_script_active(uint64_t frame, bool active);
// Forgets windows, scripts and the title (tests).
void vx_oswindow_reset(void);
int vx_oswindow_count(void);
}

#pragma GCC visibility pop
