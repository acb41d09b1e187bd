/*
 * Defines the engine function pointers and fills them by symbol name at run time. The same
 * per-family name lists are included three times under different macro definitions: to define the
 * pointers, to bind them, and to build a table of names and addresses. Binding starts with the
 * engine library, whose own loader functions then supply the handle of the model library for the
 * last family. Until bind_engine_api has run, each pointer is null and must not be called.
 */
#include "base/engine_api.h"

#include <dlfcn.h>

#include <cstdio>
#include <initializer_list>

namespace vxapi {
// The parameter r is the return type, n the name and p the parenthesised parameter list, so each
// entry becomes one null function pointer.
#define VX_BUILT(r, n, p) r(*n) p = nullptr;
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

namespace {

// The slot is overwritten even on failure, so a name that does not resolve ends up null rather
// than keeping an earlier address.
template <class F>
bool bind_one(void* lib, const char* name, F& slot) {
  // A null handle is not passed on, because dlsym may take it as a search of the whole process and
  // find a symbol of the same name elsewhere.
  void* sym = lib ? dlsym(lib, name) : nullptr;
  slot = reinterpret_cast<F>(sym);
  if (sym) return true;
  // The error channel may be the missing name itself.
  if (vxapi::error)
    vxapi::error("[game] engine function %s not found: the module cannot load", name);
  else
    fprintf(stderr, "[game] engine function %s not found: the module cannot load\n", name);
  return false;
}

// The call stands left of && so that it runs even when ok is already false; swapped, the first
// missing name would stop the rest of the family from being bound. #n makes the symbol looked up
// the same as the pointer's name.
#define VX_BUILT(r, n, p) ok = bind_one(lib, #n, vxapi::n) && ok;
#define VX_UNBUILT VX_BUILT
bool bind_log(void* lib) {
  bool ok = true;
#include "vx/api/01_log.inc"
  return ok;
}
bool bind_sys(void* lib) {
  bool ok = true;
#include "vx/api/02_sys.inc"
  return ok;
}
bool bind_mm(void* lib) {
  bool ok = true;
#include "vx/api/03_mm.inc"
  return ok;
}
bool bind_gfx(void* lib) {
  bool ok = true;
#include "vx/api/04_gfx.inc"
  return ok;
}
bool bind_snd(void* lib) {
  bool ok = true;
#include "vx/api/05_snd.inc"
  return ok;
}
bool bind_con(void* lib) {
  bool ok = true;
#include "vx/api/06_con.inc"
  return ok;
}
bool bind_proc(void* lib) {
  bool ok = true;
#include "vx/api/07_proc.inc"
  return ok;
}
bool bind_inp(void* lib) {
  bool ok = true;
#include "vx/api/08_inp.inc"
  return ok;
}
bool bind_vfs(void* lib) {
  bool ok = true;
#include "vx/api/09_vfs.inc"
  return ok;
}
bool bind_net(void* lib) {
  bool ok = true;
#include "vx/api/10_net.inc"
  return ok;
}
bool bind_dll(void* lib) {
  bool ok = true;
#include "vx/api/11_dll.inc"
  return ok;
}
bool bind_oswindow(void* lib) {
  bool ok = true;
#include "vx/api/12_oswindow.inc"
  return ok;
}
bool bind_hw(void* lib) {
  bool ok = true;
#include "vx/api/13_hw.inc"
  return ok;
}
// Unlike the other families, this one takes the model library's handle, not the engine's.
bool bind_zsm(void* lib) {
  bool ok = true;
#include "vx/api/14_zsm.inc"
  return ok;
}
#undef VX_BUILT
#undef VX_UNBUILT

// FAMILY_NO is expanded where each list is included, so it takes the number defined just before
// that include. The lambda reads the pointer when called, so the table shows the current address,
// null before binding.
#define VX_BUILT(r, n, p) {FAMILY_NO, #n, [] { return reinterpret_cast<void*>(vxapi::n); }},
#define VX_UNBUILT VX_BUILT
const bound_name_t bound_names[] = {
#define FAMILY_NO 1
#include "vx/api/01_log.inc"
#undef FAMILY_NO
#define FAMILY_NO 2
#include "vx/api/02_sys.inc"
#undef FAMILY_NO
#define FAMILY_NO 3
#include "vx/api/03_mm.inc"
#undef FAMILY_NO
#define FAMILY_NO 4
#include "vx/api/04_gfx.inc"
#undef FAMILY_NO
#define FAMILY_NO 5
#include "vx/api/05_snd.inc"
#undef FAMILY_NO
#define FAMILY_NO 6
#include "vx/api/06_con.inc"
#undef FAMILY_NO
#define FAMILY_NO 7
#include "vx/api/07_proc.inc"
#undef FAMILY_NO
#define FAMILY_NO 8
#include "vx/api/08_inp.inc"
#undef FAMILY_NO
#define FAMILY_NO 9
#include "vx/api/09_vfs.inc"
#undef FAMILY_NO
#define FAMILY_NO 10
#include "vx/api/10_net.inc"
#undef FAMILY_NO
#define FAMILY_NO 11
#include "vx/api/11_dll.inc"
#undef FAMILY_NO
#define FAMILY_NO 12
#include "vx/api/12_oswindow.inc"
#undef FAMILY_NO
#define FAMILY_NO 13
#include "vx/api/13_hw.inc"
#undef FAMILY_NO
#define FAMILY_NO 14
#include "vx/api/14_zsm.inc"
#undef FAMILY_NO
};
#undef VX_BUILT
#undef VX_UNBUILT

}  // namespace

const bound_name_t* engine_bound_names(int* count) {
  if (count) *count = static_cast<int>(sizeof bound_names / sizeof bound_names[0]);
  return bound_names;
}

bool bind_engine_api(void* engine) {
  // Every family is bound even after a failure, so the log names every
  // missing function at once.
  bool ok = true;
  for (bool (*bind)(void*) :
       {bind_log, bind_sys, bind_mm, bind_gfx, bind_snd, bind_con, bind_proc, bind_inp, bind_vfs, bind_net})
    ok = bind(engine) && ok;
  ok = bind_dll(engine) && ok;
  ok = bind_oswindow(engine) && ok;
  ok = bind_hw(engine) && ok;
  // Both pointers are called next, so going on without either would be a call through null.
  if (!vxapi::dll_register || !vxapi::dll_handle) return false;
  void* zsm = vxapi::dll_handle(vxapi::dll_register("lib/zsm"));
  if (!zsm) {
    if (vxapi::error) vxapi::error("[game] the model library lib/zsm cannot be registered");
    return false;
  }
  // The last family is bound even when ok is false: one name missing from family 4 still lets
  // families 5 to 14 bind, and the result is false.
  return bind_zsm(zsm) && ok;
}
