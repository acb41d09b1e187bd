/*
 * Records what each model is built with and lists the factory's models, so that a test can inspect
 * them later.
 */
#include "doubles/truck_model_double.h"

#include "base/engine_api.h"

void double_truck_model_t::build(const char* m, const accessory_names_t names, int count, uint32_t c, const char* k,
                                 int v) {
  make = m ? m : "";
  kind = k ? k : "";
  colour = c;
  variant = v;
  // A rebuild replaces the parts; names "a", "", "b" leave two.
  parts.clear();
  for (int i = 0; names && i < count; ++i)
    if (names[i][0]) parts.emplace_back(names[i]);
  vxapi::message("[doubles] truck model %s %s variant %d parts %d", kind.c_str(), make.c_str(), variant,
                 static_cast<int>(parts.size()));
}

// The pointers are not owned: an entry dangles once its model is deleted.
std::vector<double_truck_model_t*>& double_truck_models() {
  static std::vector<double_truck_model_t*> made;
  return made;
}

truck_model_calls_t* new_double_truck_model() {
  auto* m = new double_truck_model_t;
  double_truck_models().push_back(m);
  return m;
}
