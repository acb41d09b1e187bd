/*
 * Stateless lookups: two membership tests and a clamped index into four constant strings.
 */
#include "base/game_tables.h"

bool is_unbindable_key(int code) { return code == 1 || code == 59 || code == 69; }

bool is_render_path_id(int id) {
  switch (id) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 6:
    case 7:
    case 13:
      return true;
    default:
      return false;
  }
}

const char* quarter_image_span(int value) {
  static const char* const spans[4] = {"left=0 right=0.25", "left=0.25 right=0.5", "left=0.5 right=0.75",
                                       "left=0.75 right=1"};
  // The two clamps keep the index in 0..3: 100 becomes 99, and 99 / 25 is 3.
  if (value >= 100) value = 99;
  if (value < 0) value = 0;
  return spans[value / 25];
}
