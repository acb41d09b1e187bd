// The game controller's side of the resource server's live world objects:
// their bodies come and go with the instances, and every physics step hands
// each awake one its new placement.
#include <ode/ode.h>

#include "game/game_ctrl.h"
#include "game/world_bodies.h"
#include "road/map/map_records.h"
#include "road/resources/instances.h"
#include "road/resources/model_records.h"
#include "road/resources/resource_records.h"
#include "road/resources/resource_server.h"

namespace {

// Ties sign, traffic light and hinge instances to their ODE bodies. Creation looks up the model or
// definition, builds the body, then copies its handles and starting placement into the instance.
// The later steps turn those stored handles back into an object_body_t through handles_of, which
// is what the destroy and damping calls work on. INSTANCE_AWAKE decides which instances the update
// touches, and destruction clears it. Each instance keeps two placements, previous in slot 0 and
// current in slot 1, which follow shifts along.
const sign_model_t* sign_model_of(const resource_server_t* rs, const sign_instance_t& sign) {
  if (!rs || !rs->signs || !rs->sign_models) return nullptr;
  if (sign.sign_def < 0 || sign.sign_def >= rs->counts[RS_SIGNS]) return nullptr;
  const int32_t m = rs->signs[sign.sign_def].model;
  // The model index comes from the definition, so it needs its own range check. With 3 sign
  // models, 0 to 2 give a record, while -1 and 3 give null.
  return m >= 0 && m < rs->counts[RS_SIGN_MODELS] ? &rs->sign_models[m] : nullptr;
}

const traffic_light_model_t* light_model_of(const resource_server_t* rs, const traffic_light_instance_t& light) {
  if (!rs || !rs->traffic_light_models) return nullptr;
  const int32_t m = light.model;
  return m >= 0 && m < rs->counts[RS_TRAFFIC_LIGHT_MODELS] ? &rs->traffic_light_models[m] : nullptr;
}

// Null means no usable definition, and create_hinge_physics then leaves the hinge without a body.
const hinge_def_t* hinge_def_of(const resource_server_t* rs, const hinge_instance_t& hinge) {
  if (!rs || !rs->hinges) return nullptr;
  const int32_t d = hinge.hinge_def;
  return d >= 0 && d < rs->counts[RS_HINGES] ? &rs->hinges[d] : nullptr;
}

// The complement and the mask are computed as int, hence the cast back to the byte; the other
// flags keep their values.
void asleep(uint8_t& flags) { flags = static_cast<uint8_t>(flags & ~INSTANCE_AWAKE); }

// ODE stores quaternions as w, x, y, z, so element 0 is the scalar part.
orvex::quat_t from_dquat(const dReal* q) {
  orvex::quat_t r;
  r.w = static_cast<float>(q[0]), r.x = static_cast<float>(q[1]), r.y = static_cast<float>(q[2]),
  r.z = static_cast<float>(q[3]);
  return r;
}

// previous = current; current = the body's placement, or the geom's
// without a body (a fixed object, which stays where it was put).
void follow(float positions[2][3], orvex::quat_t orientations[2], dBodyID body, dGeomID geom) {
  // The shift comes before the null check: with neither body nor geom, both slots end up equal and
  // the object reads as standing still.
  for (int k = 0; k < 3; ++k) positions[0][k] = positions[1][k];
  orientations[0] = orientations[1];
  const dReal* p = body ? dBodyGetPosition(body) : geom ? dGeomGetPosition(geom) : nullptr;
  if (!p) return;
  dQuaternion q;
  if (body) {
    // ODE returns a pointer to a body's quaternion but fills a caller's array for a geom, so both
    // cases end in q.
    const dReal* b = dBodyGetQuaternion(body);
    for (int k = 0; k < 4; ++k) q[k] = b[k];
  } else {
    dGeomGetQuaternion(geom, q);
  }
  for (int k = 0; k < 3; ++k) positions[1][k] = static_cast<float>(p[k]);
  orientations[1] = from_dquat(q);
}

// The sign's body field is untyped, and model_type alone says whether it holds a geom or a body.
// The two must therefore be set together, or the cast yields the wrong kind of handle.
object_body_t handles_of(const sign_instance_t& s) {
  object_body_t b;
  if (s.model_type == SIGN_FIXED_BOX)
    b.geoms[1] = static_cast<dGeomID>(s.body);
  else
    b.body = static_cast<dBodyID>(s.body);
  b.geoms[0] = s.geom;
  return b;
}

object_body_t handles_of(const traffic_light_instance_t& l) {
  object_body_t b;
  b.body = l.body;
  b.geoms[0] = l.geoms[0], b.geoms[1] = l.geoms[1];
  return b;
}

object_body_t handles_of(const hinge_instance_t& h) {
  object_body_t b;
  b.body = h.body;
  b.geoms[0] = h.geom;
  b.joints[0] = h.joints[0], b.joints[1] = h.joints[1];
  return b;
}

}  // namespace

void game_ctrl_t::create_sign_physics(sign_instance_t* sign) {
  base_ctrl_t::create_sign_physics(sign);
  if (!sign || !world) return;
  const sign_model_t* model = sign_model_of(resource_server, *sign);
  if (!model) return;
  object_body_t b;
  create_sign_body(world, *model, sign->position, sign->orientation, &b);
  // A fixed sign keeps its second box where a movable one keeps its body.
  sign->model_type = model->kind;
  // The reverse of the cast in handles_of: without a body, the second box goes into the shared
  // field.
  sign->body = b.body ? static_cast<void*>(b.body) : static_cast<void*>(b.geoms[1]);
  sign->geom = b.geoms[0];
  // Both slots get the same placement, so the sign shows no movement before its first update.
  for (int s = 0; s < 2; ++s) {
    for (int k = 0; k < 3; ++k) sign->physics_position[s][k] = b.position[k];
    sign->physics_orientation[s] = b.orientation;
  }
}

void game_ctrl_t::destroy_sign_physics(sign_instance_t* sign) {
  if (!sign) return;
  // The handles are gathered before the fields are cleared. Clearing them afterwards means a
  // repeated call finds only null handles.
  object_body_t b = handles_of(*sign);
  destroy_object_body(&b);
  asleep(sign->flags);
  sign->body = nullptr;
  sign->geom = nullptr;
}

void game_ctrl_t::create_traffic_light_physics(traffic_light_instance_t* light) {
  base_ctrl_t::create_traffic_light_physics(light);
  if (!light || !world) return;
  const traffic_light_model_t* model = light_model_of(resource_server, *light);
  if (!model) return;
  object_body_t b;
  create_traffic_light_body(world, *model, light->position, light->orientation, &b);
  light->body = b.body;
  light->geoms[0] = b.geoms[0], light->geoms[1] = b.geoms[1];
  // The boxes sit on the body by their offsets: no inner boxes.
  light->inner_boxes[0] = light->inner_boxes[1] = nullptr;
  // How far the body's origin lies from the light's own position, along world axes. A light at
  // (10, 0, 5) with its body at (10, 2.5, 5) gets (0, 2.5, 0).
  for (int k = 0; k < 3; ++k) light->centre_offset[k] = b.position[k] - light->position[k];
  for (int s = 0; s < 2; ++s) {
    for (int k = 0; k < 3; ++k) light->physics_position[s][k] = b.position[k];
    light->physics_orientation[s] = b.orientation;
  }
}

void game_ctrl_t::destroy_traffic_light_physics(traffic_light_instance_t* light) {
  if (!light) return;
  object_body_t b = handles_of(*light);
  destroy_object_body(&b);
  asleep(light->flags);
  light->body = nullptr;
  light->geoms[0] = light->geoms[1] = nullptr;
}

void game_ctrl_t::create_hinge_physics(misc_item_t* item) {
  base_ctrl_t::create_hinge_physics(item);
  if (!item || !world) return;
  auto* hinge = static_cast<hinge_instance_t*>(item->instance);
  const hinge_def_t* def = hinge ? hinge_def_of(resource_server, *hinge) : nullptr;
  if (!def) return;
  // Weight and the two limits are whole numbers of the item's words.
  const auto word = [item](int n) { return static_cast<float>(static_cast<int32_t>(item_param(*item, n))); };
  object_body_t b;
  // The words pass through int32_t to keep their sign: 0xFFFFFFA6 becomes -90, not 4294967206.
  create_hinge_body(world, *def, hinge->position, hinge->orientation, word(2), word(3), word(4),
                    (item->flags & HINGE_HORIZONTAL) != 0, &b);
  hinge->body = b.body;
  hinge->geom = b.geoms[0];
  hinge->joints[0] = b.joints[0], hinge->joints[1] = b.joints[1];
  for (int s = 0; s < 2; ++s) {
    // For a hinge, pivot is the previous and current position pair that follow later shifts.
    for (int k = 0; k < 3; ++k) hinge->pivot[s][k] = b.position[k];
    hinge->physics_orientation[s] = b.orientation;
  }
}

void game_ctrl_t::destroy_hinge_physics(hinge_instance_t* hinge) {
  if (!hinge) return;
  object_body_t b = handles_of(*hinge);
  destroy_object_body(&b);
  asleep(hinge->flags);
  hinge->body = nullptr;
  hinge->geom = nullptr;
  hinge->joints[0] = hinge->joints[1] = nullptr;
}

// Visits the pools' slots whether awake or not. ODE frees a world's bodies along with the world,
// so this must run while the world still exists.
void game_ctrl_t::destroy_all_object_physics() {
  if (!resource_server) return;
  for (sign_instance_t& s : resource_server->sign_pool) destroy_sign_physics(&s);
  for (auto& pool : resource_server->traffic_light_pools)
    for (traffic_light_instance_t& l : pool) destroy_traffic_light_physics(&l);
  for (hinge_instance_t& h : resource_server->hinge_pool) destroy_hinge_physics(&h);
}

// Belongs after the physics step, since it reads the placements that step produced. Sleeping
// instances are skipped and keep both slots unchanged.
void game_ctrl_t::update_physical_instances() {
  if (!resource_server) return;
  for (sign_instance_t& s : resource_server->sign_pool) {
    if (!(s.flags & INSTANCE_AWAKE)) continue;
    const object_body_t b = handles_of(s);
    follow(s.physics_position, s.physics_orientation, b.body, b.geoms[0]);
    // The sign's static model instances are not kept apart from the board,
    // so a sign set moving has nothing more to let go of.
    (void)damp_object_body(OBJECT_SIGN, b);
  }
  for (auto& pool : resource_server->traffic_light_pools)
    for (traffic_light_instance_t& l : pool) {
      if (!(l.flags & INSTANCE_AWAKE)) continue;
      const object_body_t b = handles_of(l);
      // Without a body a light's slots are not even shifted, whereas signs and hinges fall back to
      // their first geom.
      if (b.body) follow(l.physics_position, l.physics_orientation, b.body, nullptr);
      damp_object_body(OBJECT_TRAFFIC_LIGHT, b);
    }
  for (hinge_instance_t& h : resource_server->hinge_pool) {
    if (!(h.flags & INSTANCE_AWAKE)) continue;
    const object_body_t b = handles_of(h);
    follow(h.pivot, h.physics_orientation, b.body, b.geoms[0]);
    damp_object_body(OBJECT_HINGE, b);
  }
}
