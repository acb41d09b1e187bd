// The truck makes under "/makes/".
#pragma once

#include <cstddef>

enum : int { MAKE_NAMES = 64, MAKE_NAME_SIZE = 32 };
using make_name_t = char[MAKE_NAME_SIZE];

// A plain folder or file name: not empty, no separator, not "." or "..".
bool is_plain_name(const char* name);
// The make folders of a kind joined with '|' (as many as fit in size).
void list_makes(char* out, size_t size, const char* kind);
// The names "access0", "access1", ... of the kind's object in the make's
// "description.def"; out holds 64 names of 32 bytes. Returns the count.
int get_make_accessories(make_name_t* out, const char* make, const char* kind);
// The make has its "description.def" under "/makes/KIND/", and part (when
// given) its "!desc.def" in the make's folder.
bool make_has(const char* kind, const char* make, const char* part = nullptr);
// Removes the first entry equal to name (any case); returns the non-empty entries.
int name_list_remove(make_name_t* names, const char* name);
