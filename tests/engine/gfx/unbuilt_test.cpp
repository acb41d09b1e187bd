// The graphics, window and hardware families have no name left unbuilt.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "vx/api.h"
#include "vx/host.h"

namespace {

// Both macros turn an entry into its name as a string, so the table takes in every entry of the
// three lists, built or not.
#define VX_BUILT(r, n, p) #n,
#define VX_UNBUILT(r, n, p) #n,
const char* const family_names[] = {
#include "vx/api/04_gfx.inc"
#include "vx/api/12_oswindow.inc"
#include "vx/api/13_hw.inc"
};
#undef VX_BUILT
#undef VX_UNBUILT

TEST(gfx_family, NoNameOfGraphicsWindowOrHardwareIsUnbuilt) {
  int count = 0;
  const char* const* unbuilt = vx_unbuilt_names(&count);
  // Without this count an empty list would pass the loop below unnoticed.
  EXPECT_EQ(std::size(family_names), 113u + 16u + 8u);
  for (const char* name : family_names)
    for (int i = 0; i < count; ++i) EXPECT_STRNE(unbuilt[i], name);
}

}  // namespace
