// The engine services the road world calls: the bound functions, the engine's
// codes and text helpers, and the road world's own log lines.
#pragma once

#include "base/engine_api.h"
#include "vx/codes.h"
#include "vx/text.h"

// Error and message lines of the road world; before the engine is bound (the
// map tool, the fuzzer) they go to standard error.
void road_error(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void road_message(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
