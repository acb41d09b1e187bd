// A kept cast follows the object it is asked about: the same answer as a
// fresh dynamic_cast for each object in turn, and null for none.
#include <gtest/gtest.h>

#include <new>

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

// A freed object's address taken by an object of another class: the cast
// must follow the class, not the address.
TEST(kept_cast_test, an_object_of_another_class_at_a_freed_ones_address_is_cast_afresh) {
  alignas(wheel_t) alignas(box_t) unsigned char place[sizeof(wheel_t) > sizeof(box_t) ? sizeof(wheel_t) : sizeof(box_t)];
  kept_cast_t<round_t> cast;
  shape_t* s = new (place) wheel_t;
  EXPECT_EQ(cast(s), dynamic_cast<round_t*>(s));
  EXPECT_NE(cast(s), nullptr);
  s->~shape_t();
  s = new (place) box_t;
  EXPECT_EQ(cast(s), nullptr);
  s->~shape_t();
  s = new (place) wheel_t;
  EXPECT_EQ(cast(s), dynamic_cast<round_t*>(s));
  s->~shape_t();
}

}  // namespace
