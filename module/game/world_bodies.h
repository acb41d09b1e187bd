// The rigid bodies of world objects: sign boards, traffic-light posts and
// hinged gates and barriers. Each lies disabled until something hits it;
// its geoms belong to no space until the world's draw puts them near the
// player into the main space.
#pragma once

#include <ode/ode.h>

#include <cstdint>

#include "vx/math.h"

struct sign_model_t;
struct traffic_light_model_t;
struct hinge_def_t;

// Shape kinds of a sign model.
enum sign_shape_t : int32_t { SIGN_FIXED_BOX = 0, SIGN_BOX = 1, SIGN_SPHERE = 2, SIGN_CAPSULE = 3 };

// The smallest side of a fixed sign's box, and the size a non-positive side takes.
inline constexpr float sign_min_side = 15.0f;

// The ODE handles of one world object and where it starts.
struct object_body_t {
  dBodyID body = nullptr;
  dGeomID geoms[2] = {nullptr, nullptr};
  dJointID joints[2] = {nullptr, nullptr};
  float position[3] = {0, 0, 0};
  orvex::quat_t orientation;
};

// A sign board of the model at a placement.
void create_sign_body(dWorldID world, const sign_model_t& model, const float position[3],
                      const orvex::quat_t& rotation, object_body_t* out);
// A traffic light's post: a body when the model has one, and its two boxes.
void create_traffic_light_body(dWorldID world, const traffic_light_model_t& model, const float position[3],
                               const orvex::quat_t& rotation, object_body_t* out);
// A hinged object of the definition: mass and stops (whole degrees) from
// its Hinge item; horizontal: a barrier turning about z, else a door about y.
void create_hinge_body(dWorldID world, const hinge_def_t& def, const float position[3], const orvex::quat_t& rotation,
                       float mass, float high_degrees, float low_degrees, bool horizontal, object_body_t* out);
enum object_kind_t : int { OBJECT_SIGN, OBJECT_TRAFFIC_LIGHT, OBJECT_HINGE };
// The damping each physics step gives a body by its kind; for a sign,
// whether it moves fast enough that its static models give way to it.
bool damp_object_body(object_kind_t kind, const object_body_t& b);
// Destroys whatever of the object exists and clears its handles.
void destroy_object_body(object_body_t* b);
