#include "base/ode_runtime.h"

#include <gtest/gtest.h>
#include <ode/ode.h>

// Holds nest: ODE stays usable until the last one goes, and stray releases
// cannot close it under a holder.
TEST(ode_runtime, holds_nest_and_stray_releases_are_ignored) {
  ASSERT_EQ(ode_holds(), 0);
  ode_release();
  EXPECT_EQ(ode_holds(), 0);
  {
    ode_hold_t outer;
    ASSERT_TRUE(outer.held());
    {
      ode_hold_t inner;
      EXPECT_EQ(ode_holds(), 2);
    }
    EXPECT_EQ(ode_holds(), 1);
    dWorldID w = dWorldCreate();
    dSpaceID s = dHashSpaceCreate(nullptr);
    dGeomID g = dCreateSphere(s, 1.0);
    EXPECT_NE(g, nullptr);
    dSpaceDestroy(s);
    dWorldDestroy(w);
  }
  EXPECT_EQ(ode_holds(), 0);
}
