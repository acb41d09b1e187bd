// Console internals shared with the process family (private to the core).
#pragma once

#include "vx/core_types.h"

namespace vx::core {

// Every registered variable with the store flag, by name.
void for_each_stored_var(void (*fn)(cvar_t*, void*), void* user);

}  // namespace vx::core
