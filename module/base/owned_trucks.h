// What the frame's truck icons read and write of the economy's owned trucks:
// the economy controller (the registry's economy entity) answers it.
#pragma once

#include <cstdint>

struct c_item_t;

enum : int { OWNED_TRUCK_ACCESSORIES = 64, OWNED_TRUCK_NAME_SIZE = 32 };

// One owned truck's fields, pointing into its record.
struct owned_truck_icon_t {
  const char* make = nullptr;
  const char (*accessories)[OWNED_TRUCK_NAME_SIZE] = nullptr;  // OWNED_TRUCK_ACCESSORIES names
  uint32_t colour = 0;
  c_item_t** icon_material = nullptr;  // null until made; the record keeps it
  uint8_t* icon_dirty = nullptr;
  int16_t icon_index = 0;
};

class owned_trucks_t {
 public:
  virtual ~owned_trucks_t() = default;
  virtual int owned_truck_count() const = 0;
  // False (out untouched) for an index outside 0 .. count - 1.
  virtual bool owned_truck_icon(int index, owned_truck_icon_t* out) = 0;
};
