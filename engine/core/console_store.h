// Console internals shared with the process family (private to the core).
#pragma once

#include "vx/core_types.h"

namespace vx::core {

// Every registered variable with the store flag, by name.
void for_each_stored_var(void (*fn)(cvar_t*, void*), void* user);
// True when an exec found path but could not run it (unreadable, a zero
// byte, not a regular file) and no later exec ran it.
bool exec_file_unreadable(const char* path);

}  // namespace vx::core
