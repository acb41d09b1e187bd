// What the lane paths ask of the traffic controller, which owns the cars and
// their lanes: its calls are one set, traffic_calls_t of base/actor_calls.h.
#pragma once

#include "base/actor_calls.h"
