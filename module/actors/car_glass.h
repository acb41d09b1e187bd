// One windshield drop layer of the player's truck: drops that rain puts on
// the glass, that run off with the speed and that the wipers sweep.
#pragma once

class car_glass_t {
 public:
  car_glass_t() = default;
  // The layer at the interior's glass placement.
  void draw(const float* matrix) { (void)matrix; }
};
