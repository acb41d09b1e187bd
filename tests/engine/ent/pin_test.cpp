// Pins: the generic boolean pin, the lock from pin_gen_init to
// pin_gen_ent_unlock, and writes by name through pin_io.
#include "vx/pin.h"

#include <gtest/gtest.h>

#include "vx/entity.h"

namespace {

class switch_t : public entity_t {
 public:
  const pin_def_t* get_pin_root() const override { return &pin_on; }
  // Both start values differ from the reset state, so the checks after pin_gen_init prove that it
  // clears the pin and its change byte.
  bool on = true;
  uint8_t on_changed = 0x80;
  bool lamp = false;
  static const pin_def_t pin_lamp, pin_on;
};

// The null pointer ends the chain, and -1 stands for a pin without a change byte.
const pin_def_t switch_t::pin_lamp = {nullptr, "lamp",       PIN_BOOL,       VX_OFFSETOF(switch_t, lamp),
                                      -1,      mp_gen_reset, mp_gen_set_bool};
const pin_def_t switch_t::pin_on = {
    &pin_lamp,    "on",           PIN_BOOL, VX_OFFSETOF(switch_t, on), VX_OFFSETOF(switch_t, on_changed),
    mp_gen_reset, mp_gen_set_bool};

TEST(pin, writes_reach_the_pins_only_between_unlock_and_destroy) {
  switch_t s;
  pin_gen_init(&s, s.get_pin_root());
  EXPECT_FALSE(s.on);
  EXPECT_EQ(s.on_changed, 0);
  EXPECT_TRUE(pin_gen_locked(&s));
  // The pins are still locked, so the write is refused and the value stays false.
  EXPECT_FALSE(s.pin_io("on", "1"));
  EXPECT_FALSE(s.on);
  pin_gen_ent_unlock(&s, s.get_pin_root());
  struct row_t {
    const char* pin;
    const char* value;
    bool accepted, on, lamp;
  };
  // Rows build on each other, so a refused write must show the previous state. Values ignore case
  // ("On", "FALSE") but pin names don't: "Lamp" is refused. A null value is refused too.
  const row_t rows[] = {{"on", "1", true, true, false},     {"on", "FALSE", true, false, false},
                        {"on", "On", true, true, false},    {"on", "yes", false, true, false},
                        {"lamp", "true", true, true, true}, {"Lamp", "0", false, true, true},
                        {"off", "1", false, true, true},    {"on", nullptr, false, true, true}};
  for (const row_t& r : rows) {
    s.on_changed = 0;
    EXPECT_EQ(s.pin_io(r.pin, r.value), r.accepted) << r.pin;
    EXPECT_EQ(s.on, r.on) << r.pin;
    EXPECT_EQ(s.lamp, r.lamp) << r.pin;
    // A write sets bit 0 of the change byte, even when the value stays.
    EXPECT_EQ(s.on_changed, r.accepted && r.pin[0] == 'o' ? PIN_CHANGED : 0) << r.pin;
  }
  pin_gen_destroy(&s, s.get_pin_root());
  EXPECT_FALSE(pin_gen_locked(&s));
  // A bare entity has no pin called "on", so the write fails without any lock being involved.
  entity_t plain;
  EXPECT_FALSE(plain.pin_io("on", "1"));
}

}  // namespace
