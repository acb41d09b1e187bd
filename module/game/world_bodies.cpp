/*
 * Builds, damps and destroys the ODE bodies, geoms and joints of world objects. Each create
 * function resets the output, makes the box sizes usable, works out a world placement from the
 * model's box centres, and leaves any body it makes disabled. Geoms are created in no space, and
 * objects without a body are placed directly in the world. The category bits given at creation
 * matter later, because the damping reads them to tell the two sorts of hinged object apart.
 */
#include "game/world_bodies.h"

#include <cmath>

#include "base/geom_category.h"
#include "road/resources/model_records.h"
#include "road/resources/resource_records.h"

namespace {

constexpr float degrees_to_radians = 0.017453292f;

// What ODE is handed must be finite and positive.
dReal side(float v) { return std::isfinite(v) && v > 0.0f ? v : sign_min_side; }
// The negated comparison sends NaN to lo; a plain v < lo would let it through.
dReal clamp(dReal v, dReal lo, dReal hi) { return !(v >= lo) ? lo : v > hi ? hi : v; }

// ODE keeps w first.
void to_dquat(const orvex::quat_t& q, dQuaternion out) { out[0] = q.w, out[1] = q.x, out[2] = q.y, out[3] = q.z; }

// point_rotate works in place, so the vector is copied first and the model's data stays as it is.
void turned(const orvex::quat_t& q, const float v[3], float out[3]) {
  for (int k = 0; k < 3; ++k) out[k] = v[k];
  point_rotate(out, q);
}

// For geoms without a body only: on an attached geom ODE would move the body instead.
void place(dGeomID g, const float p[3], const orvex::quat_t& q) {
  dQuaternion dq;
  to_dquat(q, dq);
  dGeomSetQuaternion(g, dq);
  dGeomSetPosition(g, p[0], p[1], p[2]);
}

void place_body(dBodyID b, const float p[3], const orvex::quat_t& q) {
  dQuaternion dq;
  to_dquat(q, dq);
  dBodySetQuaternion(b, dq);
  dBodySetPosition(b, p[0], p[1], p[2]);
}

// dMassAdjust scales mass and inertia together, so the density of 1 that callers pass sets only
// the proportions and total decides the weight.
dBodyID new_body(dWorldID world, dMass& m, dReal total) {
  dBodyID b = dBodyCreate(world);
  dMassAdjust(&m, total);
  dBodySetMass(b, &m);
  return b;
}

}  // namespace

void create_sign_body(dWorldID world, const sign_model_t& model, const float position[3],
                      const orvex::quat_t& rotation, object_body_t* out) {
  *out = object_body_t{};
  const float* s = model.box_sizes[0];
  const int32_t kind = model.kind;
  const dReal sx = side(s[0]), sy = side(s[1]), sz = side(s[2]);
  const dReal radius = std::sqrt(sx * sx + sy * sy + sz * sz);
  // ODE's capsule length leaves out the round ends: a box 20 wide and 100 high gives radius 10 and
  // 120 from end to end.
  const dReal cap_radius = sx * 0.5, cap_length = sy;
  float offset[3];
  // The box centre turns with the sign. The body's origin is put there because ODE wants the
  // centre of mass at the origin, and the mass shapes below are centred on it.
  turned(rotation, model.box_centres[0], offset);
  for (int k = 0; k < 3; ++k) out->position[k] = position[k] + offset[k];
  out->orientation = rotation;
  if (kind == SIGN_FIXED_BOX) {
    // A fixed sign gets no body. Its thin sides are widened, so 5 becomes 15 here, while a movable
    // box keeps 5.
    out->geoms[0] = dCreateBox(nullptr, std::fmax(sign_min_side, sx), std::fmax(sign_min_side, sy),
                               std::fmax(sign_min_side, sz));
    dGeomSetCategoryBits(out->geoms[0], GEOM_STATIC);
    place(out->geoms[0], out->position, rotation);
    if (model.box_count == 2) {
      const float* t = model.box_sizes[1];
      out->geoms[1] = dCreateBox(nullptr, std::fmax(sign_min_side, side(t[0])), std::fmax(sign_min_side, side(t[1])),
                                 std::fmax(sign_min_side, side(t[2])));
      dGeomSetCategoryBits(out->geoms[1], GEOM_STATIC);
      float p[3];
      // The second box is placed from the sign's own position, not from the first box's centre in
      // out->position.
      turned(rotation, model.box_centres[1], p);
      for (int k = 0; k < 3; ++k) p[k] += position[k];
      place(out->geoms[1], p, rotation);
    }
    return;
  }
  dMass m;
  // The weight follows the sum of the sides: 300 + 300 + 600 gives about 40, and the limits are 20
  // and 60. The raw sizes are used, so a NaN among them ends at 20.
  dReal total = clamp((s[0] + s[1] + s[2]) * 0.0333, 20, 60);
  if (kind == SIGN_SPHERE) {
    dMassSetSphere(&m, 1, radius);
  } else if (kind == SIGN_CAPSULE) {
    dMassSetCapsule(&m, 1, 2, cap_radius, cap_length);  // along y
    total = 15;
  } else {
    dMassSetBox(&m, 1, sx, sy, sz);
  }
  out->body = new_body(world, m, total);
  place_body(out->body, out->position, rotation);
  dBodyDisable(out->body);
  dGeomID g = kind == SIGN_SPHERE    ? dCreateSphere(nullptr, radius)
              : kind == SIGN_CAPSULE ? dCreateCapsule(nullptr, cap_radius, cap_length)
                                     : dCreateBox(nullptr, sx, sy, sz);
  // The geom must be on the body before the offset below is set, since ODE accepts offsets only
  // for attached geoms.
  dGeomSetBody(g, out->body);
  if (kind == SIGN_CAPSULE) {
    // ODE's capsule lies along its z axis; the mass lies along y.
    dMatrix3 r;
    // A quarter turn about x brings the geom's z axis onto the body's y axis.
    dRFromAxisAndAngle(r, 1, 0, 0, -M_PI / 2);
    dGeomSetOffsetRotation(g, r);
  }
  dGeomSetCategoryBits(g, GEOM_MOVABLE);
  out->geoms[0] = g;
}

void create_traffic_light_body(dWorldID world, const traffic_light_model_t& model, const float position[3],
                               const orvex::quat_t& rotation, object_body_t* out) {
  *out = object_body_t{};
  // The object's origin is the second box's centre moved 100 along z, and both boxes are measured
  // from it. A centre of (0, 50, 0) gives the origin (0, 50, 100), which leaves that box at (0, 0,
  // -100).
  const float centre[3] = {model.box_centres[1][0], model.box_centres[1][1], model.box_centres[1][2] + 100.0f};
  for (int k = 0; k < 3; ++k) out->position[k] = position[k] + centre[k];
  out->orientation = rotation;
  if (model.physics) {
    const float* s = model.box_sizes[0];
    dMass m;
    // The mass is spread over a 500 x 500 footprint whatever the boxes measure. This shapes only
    // the inertia; the weight comes from the first box's sides, held between 80 and 100.
    dMassSetBox(&m, 1, 500, side(s[1]), 500);
    out->body = new_body(world, m, clamp((s[0] + s[1] + s[2]) * 0.0333, 80, 100));
    place_body(out->body, out->position, rotation);
    dBodyDisable(out->body);
  }
  for (int i = 0; i < 2; ++i) {
    const float* s = model.box_sizes[i];
    dGeomID g = dCreateBox(nullptr, side(s[0]), side(s[1]), side(s[2]));
    dGeomSetCategoryBits(g, GEOM_MOVABLE);
    const float local[3] = {model.box_centres[i][0] - centre[0], model.box_centres[i][1] - centre[1],
                            model.box_centres[i][2] - centre[2]};
    if (out->body) {
      // On the body the box follows its placement as it moves.
      dGeomSetBody(g, out->body);
      dGeomSetOffsetPosition(g, local[0], local[1], local[2]);
    } else {
      float p[3];
      // Does by hand what ODE does for an offset on a body: turn the local centre, then add the
      // object's origin.
      turned(rotation, local, p);
      for (int k = 0; k < 3; ++k) p[k] += out->position[k];
      place(g, p, rotation);
    }
    out->geoms[i] = g;
  }
}

void create_hinge_body(dWorldID world, const hinge_def_t& def, const float position[3], const orvex::quat_t& rotation,
                       float mass, float high_degrees, float low_degrees, bool horizontal, object_body_t* out) {
  *out = object_body_t{};
  const dReal sx = side(def.box_size[0]), sy = side(def.box_size[1]), sz = side(def.box_size[2]);
  dMass m;
  dMassSetBox(&m, 1, sx, sy, sz);
  // A weight of 0 or less keeps the box's own mass.
  const dReal total = std::isfinite(mass) && mass > 0.0f ? mass : m.mass;
  float offset[3];
  turned(rotation, def.box_centre, offset);
  for (int k = 0; k < 3; ++k) out->position[k] = position[k] + offset[k];
  out->orientation = rotation;
  out->body = new_body(world, m, total);
  place_body(out->body, out->position, rotation);
  dBodyDisable(out->body);
  dGeomID g = dCreateBox(nullptr, sx, sy, sz);
  dGeomSetBody(g, out->body);
  // damp_object_body reads this category back to choose the damping, so the two must change
  // together.
  dGeomSetCategoryBits(g, horizontal ? GEOM_MOVABLE : GEOM_DOOR);
  out->geoms[0] = g;
  const float x = position[0], y = position[1], z = position[2];
  const dReal base = def.box_centre[1];
  float anchors[2][3];
  float axis[3];
  if (!horizontal) {
    const float a0[3] = {x, static_cast<float>(y - base + sy), z}, a1[3] = {x, static_cast<float>(y - base - sy), z};
    for (int k = 0; k < 3; ++k) anchors[0][k] = a0[k], anchors[1][k] = a1[k];
    const float up[3] = {0, 1, 0};
    turned(rotation, up, axis);
  } else {
    const float h = static_cast<float>(y - base - sy * 0.5);
    const float along[3] = {0, 0, static_cast<float>(2 * sz)};
    float d[3];
    // The second anchor lies 2 * sz from the first along the turned z axis, which is also the
    // hinge axis.
    turned(rotation, along, d);
    const float a0[3] = {x, h, z}, a1[3] = {x + d[0], h + d[1], z + d[2]};
    for (int k = 0; k < 3; ++k) anchors[0][k] = a0[k], anchors[1][k] = a1[k];
    const float fwd[3] = {0, 0, 1};
    turned(rotation, fwd, axis);
  }
  // Converts to radians and keeps the result within half a turn: 90 becomes about 1.571 and 270
  // becomes pi. A value that is not finite becomes 0.
  const auto stop = [](float degrees) {
    const dReal r = std::isfinite(degrees) ? degrees * degrees_to_radians : 0.0;
    return clamp(r, -M_PI, M_PI);
  };
  // Both hinges tie the body to the static world about the same axis. Each is attached before its
  // anchor and axis are set, because ODE stores those relative to the body. The body must already
  // be placed, since its pose at this point counts as angle 0 for the stops.
  for (int i = 0; i < 2; ++i) {
    dJointID j = dJointCreateHinge(world, nullptr);
    dJointAttach(j, out->body, nullptr);
    dJointSetHingeAnchor(j, anchors[i][0], anchors[i][1], anchors[i][2]);
    dJointSetHingeAxis(j, axis[0], axis[1], axis[2]);
    // Full error correction and no softness make the stops hard.
    dJointSetHingeParam(j, dParamStopERP, 1.0);
    dJointSetHingeParam(j, dParamStopCFM, 0.0);
    dJointSetHingeParam(j, dParamLoStop, stop(low_degrees));
    dJointSetHingeParam(j, dParamHiStop, stop(high_degrees));
    out->joints[i] = j;
  }
}

void destroy_object_body(object_body_t* b) {
  // Joints go first because destroying a body does not destroy the joints attached to it. The
  // handles are cleared, so a second call does nothing.
  for (dJointID& j : b->joints)
    if (j) dJointDestroy(j), j = nullptr;
  for (dGeomID& g : b->geoms)
    if (g) dGeomDestroy(g), g = nullptr;
  if (b->body) dBodyDestroy(b->body);
  b->body = nullptr;
}

bool damp_object_body(object_kind_t kind, const object_body_t& b) {
  // Fixed signs and traffic lights without physics have no body to damp.
  if (!b.body) return false;
  const auto scale = [&](bool angular, dReal f) {
    // ODE returns a pointer into the body's own state, so the scaled values are worked out before
    // the setter writes there.
    const dReal* v = angular ? dBodyGetAngularVel(b.body) : dBodyGetLinearVel(b.body);
    const dReal w[3] = {v[0] * f, v[1] * f, v[2] * f};
    if (angular)
      dBodySetAngularVel(b.body, w[0], w[1], w[2]);
    else
      dBodySetLinearVel(b.body, w[0], w[1], w[2]);
  };
  bool moving = false;
  switch (kind) {
    case OBJECT_SIGN: {
      scale(true, 0.9);
      const dReal* v = dBodyGetLinearVel(b.body);
      // Measured before the linear damping: a speed of 1.05 gives 1.1025 and counts as moving,
      // though the next line lowers it to 0.945. The other kinds always return false.
      moving = v[0] * v[0] + v[1] * v[1] + v[2] * v[2] > 1.0;
      scale(false, 0.9);
      break;
    }
    case OBJECT_TRAFFIC_LIGHT:
      scale(true, 0.9);
      scale(false, 0.999);
      break;
    case OBJECT_HINGE:
      // GEOM_MOVABLE marks a horizontal barrier, which loses only spin; a door has its linear
      // speed damped too.
      if (b.geoms[0] && dGeomGetCategoryBits(b.geoms[0]) == GEOM_MOVABLE) {
        scale(true, 0.97);
      } else {
        scale(true, 0.95);
        scale(false, 0.93);
      }
      break;
  }
  return moving;
}
