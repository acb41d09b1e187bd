// Names of the engine's families that are not built yet.
#include "vx/unbuilt.h"

#include "vx/api.h"
#include "vx/host.h"

#pragma GCC diagnostic ignored "-Wunused-parameter"

// Warns about a call to an unbuilt engine function, once for each flag the caller supplies, and
// lists such names. The .inc lists are expanded twice: first through VX_UNBUILT_BODY, then as
// strings for the table.
extern "C" void vx_unbuilt_hit(const char* name, bool* said) {
  if (*said) return;
  *said = true;
  ::warning("[vx] %s is not available", name);
}

#define VX_BUILT(r, n, p)
#define VX_UNBUILT VX_UNBUILT_BODY
#include "vx/api/03_mm.inc"
#include "vx/api/04_gfx.inc"
#include "vx/api/05_snd.inc"
#include "vx/api/08_inp.inc"
#include "vx/api/09_vfs.inc"
#include "vx/api/12_oswindow.inc"
#include "vx/api/13_hw.inc"
#undef VX_UNBUILT

#define VX_UNBUILT(r, n, p) #n,
// The closing null ends the table for readers without a count, and keeps it from being empty when
// no list adds a name.
static const char* const unbuilt_names[] = {
#include "vx/api/01_log.inc"
#include "vx/api/02_sys.inc"
#include "vx/api/03_mm.inc"
#include "vx/api/04_gfx.inc"
#include "vx/api/05_snd.inc"
#include "vx/api/06_con.inc"
#include "vx/api/07_proc.inc"
#include "vx/api/08_inp.inc"
#include "vx/api/09_vfs.inc"
#include "vx/api/10_net.inc"
#include "vx/api/11_dll.inc"
#include "vx/api/12_oswindow.inc"
#include "vx/api/13_hw.inc"
    nullptr};
#undef VX_UNBUILT
#undef VX_BUILT

extern "C" const char* const* vx_unbuilt_names(int* count) {
  // Leaves out the closing null.
  if (count) *count = static_cast<int>(sizeof unbuilt_names / sizeof unbuilt_names[0]) - 1;
  return unbuilt_names;
}
