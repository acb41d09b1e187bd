// The live world-object instances of the resource server: plain records in
// lists whose addresses are the handles their spawners keep. Every list
// appends at its end, so walks go in creation order.
#pragma once

#include <cstdint>

#include "vx/math.h"

struct c_item_t;
struct dxGeom;   // ODE's dGeomID
struct dxBody;   // ODE's dBodyID
struct dxJoint;  // ODE's dJointID
struct snd_handle_t;
struct particle_system_t;
struct projected_mark_t;

// The common placement: position, orientation and the matrix R p + position.
struct instance_place_t {
  float position[3] = {0, 0, 0};
  orvex::quat_t orientation;
  orvex::mat_sq_t matrix;

  // Stores both and rebuilds the matrix.
  void place(const float p[3], const orvex::quat_t& q);
  // Rebuilds the matrix from the orientation and p, leaving the stored position.
  void orient(const float p[3], const orvex::quat_t& q);
};

// One record for road models, target markers, flares, movers and
// headquarters; each kind uses its own fields below.
struct placed_instance_t : instance_place_t {
  // Road model index, target kind, flare index, mover look or headquarters level.
  int32_t index = 0;
  uint8_t visible = 1;
  snd_handle_t* sound = nullptr;             // mover: its looping sound
  projected_mark_t* decal = nullptr;         // road model: its night decal
  float blink_timer = 0.0f;                  // flare, seconds
  particle_system_t* particles[3] = {};      // mover; a null slot is skipped, not an end
  placed_instance_t* flare = nullptr;        // mover: its flare instance
  dxGeom* boxes[4] = {};                     // headquarters: one box a bone box
};

enum : uint8_t {
  INSTANCE_VISIBLE = 0x01,
  INSTANCE_AWAKE = 0x02,          // in the collision space, drawn from its physics state
  LIGHT_SAME_SIGNAL = 0x04,       // traffic light: every head shows the main signal
  LIGHT_GROUP_B = 0x08,           // traffic light: follows light group B
};

struct sign_instance_t : instance_place_t {
  int32_t sign_record = -1;  // the map's sign_t when composed from one
  uint8_t flags = INSTANCE_VISIBLE;
  float model_offset[3] = {0, 0, 0};  // body to model origin
  float physics_position[2][3] = {};  // previous, current
  orvex::quat_t physics_orientation[2];
  int32_t sign_def = -1;
  c_item_t* boards[3] = {};  // null where no board was had
  int32_t model_type = 0;    // 0 static; others a movable body
  placed_instance_t* flares[2] = {};
  void* body = nullptr;  // ODE body, or the second geom of a static sign
  dxGeom* geom = nullptr;
};

struct traffic_light_instance_t : instance_place_t {
  int32_t model = 0;
  float physics_position[2][3] = {};
  orvex::quat_t physics_orientation[2];
  uint8_t flags = INSTANCE_VISIBLE;
  dxBody* body = nullptr;
  dxGeom* geoms[2] = {};
  dxGeom* inner_boxes[2] = {};
  float centre_offset[3] = {0, 0, 0};
};

struct hinge_instance_t : instance_place_t {
  int32_t hinge_def = 0;
  uint8_t flags = INSTANCE_VISIBLE;
  float pivot[2][3] = {};  // previous, current
  orvex::quat_t physics_orientation[2];
  dxBody* body = nullptr;
  dxGeom* geom = nullptr;
  dxJoint* joints[2] = {};
};

struct sprite_instance_t {
  float position[3] = {0, 0, 0};  // foot of the sprite
  float normal[3] = {0, 1, 0};    // ground normal, for relighting
  float scale = 1.0f;
  int32_t look = 0;
  int32_t variant = 0;
  uint8_t visible = 1;  // 1 exactly while in the active list
  uint32_t word = 0;    // first the ground normal's index, then the ARGB colour
  sprite_instance_t** list_pos = nullptr;  // its node in the active or the inactive list
};
