// The size test of the localisation table "/scripts/local.def".
#pragma once

#include <cstdint>

// False, logging "Game data corrupted !" with the file and its size, when
// "/scripts/local.def" is larger than limit bytes; the caller refuses the file.
bool check_local_def_size(uint64_t limit);
