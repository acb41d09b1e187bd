// The game controller's physics world, until the real one lands: a real ODE
// world (gravity, CFM and ERP of the game), a main space with the road
// collision space nested in it, a road of three trimeshes (a flat lane, a
// lane with a bump, a lane on a slope), the road probe, the contact rules of
// the game's near callback and the world step followed by each vehicle's
// physics step. Registered as the world's base controller. Tests only.
#pragma once

#include <ode/ode.h>

#include <string>
#include <vector>

#include "actors/vehicle_world.h"
#include "base/ode_runtime.h"
#include "doubles/singletons.h"

class vehicle_t;

// Road surface categories: the matter in the low bits plus 0x10.
enum : uint32_t { ROAD_FLAT = 0x10, ROAD_BUMP = 0x11, ROAD_SLOPE = 0x12 };

// Lanes of the double's road (centimetres). The flat lane runs along -z from
// z = 10000 to z = -600000 at height 0; the bump lane holds a ridge 30 high
// between z = -1000 and z = -600; the slope rises by 1 in 10 along -z.
struct road_layout_t {
  static constexpr float flat_x = 0.0f;
  static constexpr float bump_x = 20000.0f;
  static constexpr float slope_x = 40000.0f;
  static constexpr float lane_half_width = 2000.0f;
  static constexpr float bump_height = 30.0f;
  static constexpr float bump_from_z = -1000.0f, bump_to_z = -600.0f;
  static constexpr float slope_rise = 0.1f;  // per centimetre along -z
};

// One mark the vehicles asked the road for.
struct recorded_mark_t {
  float centre[3];
  float half_extents[3];
  bool large;
  bool released = false;
};

class physics_world_double_t : public double_base_ctrl_t, public vehicle_world_t {
 public:
  physics_world_double_t();
  ~physics_world_double_t() override;
  int init(int code) override;

  dxWorld* physics_world() override { return world_; }
  dxSpace* physics_space() override { return collision_world; }
  bool probe_road(dxGeom* ray, road_probe_t* out) override;
  void prepare_segments_around(dxGeom*) override { ++prepared; }
  float time_into_step() const override { return into_step; }
  bool is_night() const override { return night; }
  bool edge_has_roadside(const void*) const override { return roadside; }
  bool in_city_shadow(const float*) const override { return city_shadow; }

  // Marks are recorded, never drawn; the record is the mark.
  projected_mark_t* project_onto_road(const float position[3], const float size[3], const orvex::quat_t& orientation,
                                      bool large) override;
  void release_decal(projected_mark_t* mark) override;
  void set_decal_fade(float far_distance2, float near_distance2, const float camera[3]) override;
  void draw_decal_faded(projected_mark_t* mark, c_item_t* material, float factor) override;
  void draw_decal_tinted(projected_mark_t* mark, c_item_t* material, const uint32_t* colour) override;

  // One physics step: collide, quick step of 0.033 s with 10 iterations,
  // empty the contacts, then each listed vehicle's physics step.
  void step();
  // The world step alone.
  void world_step();

  // Ends the ODE world, its spaces and everything in them, as a controller
  // that goes first would.
  void end_world();

  // The road height under a plan point of the double's lanes.
  static float road_height(float x, float z);

  std::vector<vehicle_t*> vehicles;
  int prepared = 0;
  float into_step = 0.0f;
  bool night = false;
  bool roadside = false;
  bool city_shadow = false;
  // Marks in the order they were made (they live as long as the double).
  std::vector<recorded_mark_t*> marks;
  // false: every mark is one scratch record, so that making marks allocates nothing.
  bool keep_marks = true;
  recorded_mark_t scratch_mark{};
  // Draw calls, in order: "faded <mark> <factor>", "tinted <mark>", "fade <far2> <near2>".
  std::vector<std::string> draws;
  int mark_index(const projected_mark_t* mark) const;
  int live_marks() const;

 private:
  struct lane_t {
    std::vector<float> vertices;  // x, y, z
    std::vector<dTriIndex> indices;
    dTriMeshDataID data = nullptr;
    dGeomID geom = nullptr;
  };
  void add_lane(lane_t& lane, float x, float z_from, float z_to, float cell, uint32_t category);

  ode_hold_t ode_;
  dWorldID world_ = nullptr;
  dJointGroupID contacts_ = nullptr;
  lane_t lanes_[3];
};
