// The engine's plain functions, reached through one pointer per name that
// dl_ops_load_api binds by name, family by family.
#pragma once

#include "vx/api_types.h"
#include "vx/core_types.h"

namespace vxapi {
#define VX_BUILT(r, n, p) extern r(*n) p;
#define VX_UNBUILT VX_BUILT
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
#include "vx/api/14_zsm.inc"
#undef VX_BUILT
#undef VX_UNBUILT
}  // namespace vxapi

// One bound name: its family (1 to 14) and the address its pointer holds.
struct bound_name_t {
  int family;
  const char* name;
  void* (*address)();
};

// Every bound name in binding order.
const bound_name_t* engine_bound_names(int* count);

// Binds families 1 to 13 from the engine library, registers "lib/zsm" and
// binds family 14 from it. False, with a log line naming it, when a name does
// not resolve or the model library cannot be registered.
bool bind_engine_api(void* engine);
