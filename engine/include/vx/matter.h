// Surface matters: up to 256 named surfaces of the world (asphalt, gravel ...)
// and the physical record the game hands in for each.
#pragma once

#include <cstddef>

#include "vx/api_types.h"

#pragma GCC visibility push(default)

enum : int { MATTER_MAX = 256, MATTER_NAME_MAX = 63 };

// The physical data of one matter, set by the game and read by its vehicles.
struct matter_data_t {
  float slippery;   // grip: 1 grips fully
  float brakery;    // 1 or more: throws no dust
  float slowery;    // rolling resistance
  c_item_t* decal;  // the tyre-mark material, or null for none
  char wheel_particle[64];
};

extern "C" {
// Counted: the first request reads the names, the last release forgets names and data.
void matter_db_request(void);
void matter_db_release(void);
// One past the highest named matter index; 0 while the names are not read.
int get_used_matter_count(void);
// The matter's name; "" for an unused index. Never null.
const char* matter_idx2name(int index);
// -1 when no matter has that name.
int matter_name2idx(const char* name);
// The engine keeps a copy of the record.
void matter_set_data(int index, const matter_data_t* data);
// null for an index without data.
const matter_data_t* matter_get_data(int index);
}

#pragma GCC visibility pop
