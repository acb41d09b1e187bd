// What the menus ask of the menu scene view: whether its camera flight
// still runs, cutting it short, and the wheel detail of its vehicles.
#pragma once

class scene_flight_t {
 public:
  virtual ~scene_flight_t() = default;
  // The flight has not reached its end (it runs while the view is shown).
  virtual bool is_flying() const = 0;
  // The next step ends the flight at its end placement.
  virtual void skip_flight() = 0;
  virtual void set_wheel_detail(bool high) = 0;
};
