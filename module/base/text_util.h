// Small string routines: a terminating copy, a console variable's text and
// the test of a plain name.
#pragma once

#include <cstddef>

#include "vx/core_types.h"

// At most n - 1 characters and a zero; returns the zero's position. With
// n = 0 nothing is written and dst is returned.
char* strncpy_z(char* dst, const char* src, size_t n);

// The value text at the end of the variable's link chain; "" for none.
const char* cvar_string_value(const cvar_t* cvar);

// A plain folder or file name: not empty, no separator, not "." or "..".
bool is_plain_name(const char* name);

// A path on the mounted device it names: absolute, no empty, "." or ".."
// component, no '\\' and no device prefix (':').
bool is_device_path(const char* path);
