/*
 * Holds the one factory pointer behind new_truck_model; setting it again replaces the former one.
 */
#include "base/actor_calls.h"

namespace {
truck_model_factory_t truck_model_factory = nullptr;
}

void set_truck_model_factory(truck_model_factory_t make) { truck_model_factory = make; }

truck_model_calls_t* new_truck_model() { return truck_model_factory ? truck_model_factory() : nullptr; }
