// Every plain function the engine exports by name, with C linkage, family by
// family. The lists in api/ are the one source of these signatures: the engine
// defines them, the module binds a pointer to each.
#pragma once

#include "vx/api_types.h"
#include "vx/core_types.h"

#define VX_BUILT(r, n, p) extern "C" r n p;
#define VX_UNBUILT(r, n, p) extern "C" r n p;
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
