// A base controller that only holds a map and its trees, outside any world:
// the road map view's and the planning page's tests fill its records.
#pragma once

#include "base/class_record.h"
#include "road/base_ctrl.h"

class map_holder_double_t : public base_ctrl_t {
 public:
  map_holder_double_t() : base_ctrl_t(game_segment_count) {}
  int32_t get_day_minutes() const override { return 480; }
};

inline const entity_reg_t map_holder_double_record = class_record<map_holder_double_t>("test.map_holder", 0);
