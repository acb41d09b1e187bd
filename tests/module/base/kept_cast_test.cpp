// A kept cast follows the object it is asked about: the same answer as a
// fresh dynamic_cast for each object in turn, and null for none.
#include <gtest/gtest.h>

#include "base/kept_cast.h"

namespace {

struct shape_t {
  virtual ~shape_t() = default;
};
struct round_t {
  virtual ~round_t() = default;
};
struct wheel_t : shape_t, round_t {};
struct box_t : shape_t {};

TEST(kept_cast_test, each_object_asked_about_gets_its_own_cast) {
  wheel_t w1, w2;
  box_t b;
  kept_cast_t<round_t> cast;
  shape_t* const order[] = {&w1, &w1, &b, &w2, nullptr, &w1, &b, &b};
  for (shape_t* s : order) EXPECT_EQ(cast(s), s ? dynamic_cast<round_t*>(s) : nullptr);
  EXPECT_EQ(cast(static_cast<shape_t*>(&w2)), static_cast<round_t*>(&w2));
}

}  // namespace
