// A truck or trailer model in place of the vehicles' own: it keeps what it
// was built with (make, the non-empty part names, kind, variant) and logs
// "[doubles] truck model KIND MAKE variant V parts N". Its part count is
// the count of non-empty names, as if every named part had loaded.
#pragma once

#include <string>
#include <vector>

#include "base/actor_calls.h"

class double_truck_model_t : public truck_model_calls_t {
 public:
  void build(const char* make, const accessory_names_t names, int count, uint32_t colour, const char* kind,
             int variant) override;
  void set_wheel_detail(bool high) override { high_detail = high; }
  void release() override { released = true; }
  int part_count() const override { return static_cast<int>(parts.size()); }

  std::string make, kind;
  std::vector<std::string> parts;
  uint32_t colour = 0;
  int variant = -1;
  bool high_detail = false, released = false;
};

// For set_truck_model_factory: a new double, its builds kept in double_truck_models().
truck_model_calls_t* new_double_truck_model();
// Every double the factory made since the last clear (the economy owns them).
std::vector<double_truck_model_t*>& double_truck_models();
