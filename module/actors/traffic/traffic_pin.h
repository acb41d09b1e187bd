// The base controller of the traffic's world, pinned for one use.
#pragma once

#include "actors/traffic/traffic.h"
#include "road/base_ctrl.h"

class traffic_ctrl_pin_t {
 public:
  explicit traffic_ctrl_pin_t(traffic_t& t) : t_(t), ctrl_(t.pin_ctrl()) {}
  ~traffic_ctrl_pin_t() {
    if (ctrl_) t_.unpin_ctrl();
  }
  traffic_ctrl_pin_t(const traffic_ctrl_pin_t&) = delete;
  traffic_ctrl_pin_t& operator=(const traffic_ctrl_pin_t&) = delete;
  base_ctrl_t* get() const { return ctrl_; }
  // The pinned controller as the traffic's world, cast once per controller entity.
  traffic_world_t* world() const { return ctrl_ ? t_.cast_traffic_world_ : nullptr; }
  base_ctrl_t* operator->() const { return ctrl_; }
  explicit operator bool() const { return ctrl_ != nullptr; }

 private:
  traffic_t& t_;
  base_ctrl_t* ctrl_;
};

// A random index below n: (int)(sys_rand() x n), truncated, held below n.
int32_t traffic_random_index(int32_t n);
