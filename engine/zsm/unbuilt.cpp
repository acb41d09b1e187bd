// Model functions that are not built yet.
#include "vx/unbuilt.h"

#include "vx/api.h"

#pragma GCC diagnostic ignored "-Wunused-parameter"

// The function list is included twice: first its unbuilt entries become function bodies, then
// their names, in a null-ended table whose reported count leaves out the null.
#define VX_BUILT(r, n, p)
#define VX_UNBUILT VX_UNBUILT_BODY
#include "vx/api/14_zsm.inc"
#undef VX_UNBUILT

#define VX_UNBUILT(r, n, p) #n,
static const char* const zsm_unbuilt[] = {
#include "vx/api/14_zsm.inc"
    nullptr};
#undef VX_UNBUILT
#undef VX_BUILT

extern "C" const char* const* zsm_unbuilt_names(int* count) {
  if (count) *count = static_cast<int>(sizeof zsm_unbuilt / sizeof zsm_unbuilt[0]) - 1;
  return zsm_unbuilt;
}
