// The category bits of every geom of a game world (set with
// dGeomSetCategoryBits by whoever makes the geom; collide bits stay all
// ones): the contact rules choose by them.
#pragma once

#include <cstdint>

enum geom_category : uint32_t {
  GEOM_SURFACE_MASK = 0xF,         // road strips and prefab parts: the surface kind s
  GEOM_ROAD_SURFACE = 0x10,        // + s
  GEOM_VEHICLE_RAY = 0x20,         // wheel and ground rays of vehicles
  GEOM_WHEEL = 0x40,               // wheel spheres
  GEOM_STATIC = 0x80,              // hulls, prefab boxes, bodiless sign boards
  GEOM_MOVABLE = 0x100,            // traffic lights, sign boards with a body, barriers
  GEOM_TRAFFIC_CAR = 0x200,
  GEOM_CHASSIS = 0x400,
  GEOM_PROBE = 0x800,              // the game controller's road probe
  GEOM_VEHICLE_PART = 0x1000,
  GEOM_DOOR = 0x2000,              // hinged doors
  GEOM_OBSTACLE = 0x4000,          // side walls, building pairs, trees, road-model boxes
  GEOM_TERRAIN = 0x8000,           // + s: terrain grids, some railings and model meshes
  GEOM_CHASSIS_2 = 0x10000,        // also a chassis
  GEOM_CHASSIS_MASK = GEOM_CHASSIS | GEOM_CHASSIS_2,  // 0x10400: every chassis test
  // What a wheel never touches: obstacles, vehicle parts, traffic cars, the static world.
  GEOM_WHEEL_EXCLUDED = GEOM_OBSTACLE | GEOM_VEHICLE_PART | GEOM_TRAFFIC_CAR | GEOM_STATIC,  // 0x5280
  // What brakes a chassis that runs into it.
  GEOM_BRAKING = GEOM_OBSTACLE | GEOM_STATIC,  // 0x4080
  // What the road probe's rays skip, and its triangle callback.
  GEOM_PROBE_SKIPPED = GEOM_OBSTACLE | GEOM_MOVABLE,  // 0x4100
};
