// What the player's truck asks of its neighbours that are reached through
// the bridge registry: the economy's job target (job_target_calls_t) and the
// police car's calls (police_calls_t) are the game's.
#pragma once

#include <cstdint>

#include "base/actor_calls.h"  // job_target_calls_t, police_calls_t

