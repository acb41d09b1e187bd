// What a vehicle asks of the game controller that holds its physics world:
// the ODE world and the dynamic space its bodies and geoms live in, the road
// probe and the streaming of road segments under a geom, and the few road
// and time queries drawing needs. The game controller implements it; a
// vehicle under a base controller without it builds no bodies.
#pragma once

#include <cstdint>

struct dxWorld;
struct dxSpace;
struct dxGeom;

// The nearest road hit of a probe.
struct road_probe_t {
  float origin[3];   // the probe's position
  float point[3];    // the hit
  uint32_t category; // the road geom's category: surface kind in the low four bits
  void* data;        // the road geom's data (its edge record), may be null
  float distance2;   // from origin to point, squared
};

class vehicle_world_t {
 public:
  virtual dxWorld* physics_world() = 0;
  // The space the vehicles' geoms go into (the road space is nested in it).
  virtual dxSpace* physics_space() = 0;
  // The nearest hit of a ray with the road space; false without one.
  virtual bool probe_road(dxGeom* ray, road_probe_t* out) = 0;
  // Between these, probes may be answered from one read of the road space:
  // the caller changes nothing in it in between (no segments prepared, no
  // geom of it moved).
  virtual void begin_road_probes() {}
  virtual void end_road_probes() {}
  // Builds the road segments around the geom's box, so that a probe finds them.
  virtual void prepare_segments_around(dxGeom* geom) = 0;
  // Seconds since the last world step.
  virtual float time_into_step() const = 0;
  // Game hours 21 to 5.
  virtual bool is_night() const = 0;
  // A road edge with a roadside on either side (data: a road geom's data).
  virtual bool edge_has_roadside(const void* data) const = 0;
  virtual bool in_city_shadow(const float position[3]) const = 0;
  // For the roadside camera: whether the road geom's edge is a road, and a
  // spot beside it (position written; false without one).
  virtual bool edge_is_road(const void*) const { return false; }
  virtual bool roadside_spot(const void*, float[3]) { return false; }

 protected:
  ~vehicle_world_t() = default;
};
