/*
 * Builds and tears down the ODE bodies, geoms and joints of a truck, police car or trailer, and
 * answers for their pose, damage and hitch point. The create methods clear the old physics, set
 * the model and go through setup_physics, which checks the input, builds the bodies and has
 * place_bodies pose them. Code -2 of init has to come first, because it takes the game controller
 * that supplies the physics world; the building, placing and tearing down lock that controller.
 * The destroy codes let go of the physics first and the controller last.
 */
#include "actors/vehicle.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "actors/vehicle_world.h"
#include "base/bridge_registry.h"
#include "base/engine_api.h"
#include "base/item_lock.h"
#include "base/makes.h"
#include "base/text_util.h"
#include "base/truck_model.h"
#include "road/base_ctrl.h"
#include "vx/entity.h"
#include "vx/matter.h"
#include "world/particle_system.h"

namespace {

const int init_codes[] = {-2, 0};
const int destroy_codes[] = {-1, 0};

const char* const shadow_material_name = "/materials/decals/blob_shadow.mat";
const char* const light_material_name = "/materials/decals/truck_light.mat";
const char* const spray_def = "/defs/particles/wheel_water.def";

constexpr float chassis_mass = 300.0f;
constexpr float wheel_mass = 50.0f;
constexpr float chassis_height = 200.0f;
constexpr float ground_ray_length = 300.0f;
constexpr float drop_ray_length = 1000.0f;
// ODE refuses degenerate boxes; a side never gets smaller than this.
constexpr float min_box_side = 1.0f;

bool finite(const orvex::vec_t& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool finite(const orvex::quat_t& q) {
  return std::isfinite(q.w) && std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z);
}

// The quaternion of a half turn about y, applied to wheels 0 and 2.
const orvex::quat_t half_turn_y(0.0f, 0.0f, 1.0f, 0.0f);

// ODE takes the quaternion as w, x, y, z. With reset the body also loses its speed and spin;
// without it a moved body carries on with its old velocities.
void set_body(dBodyID b, const orvex::vec_t& p, const orvex::quat_t& q, bool reset) {
  dBodySetPosition(b, p.x, p.y, p.z);
  const dReal dq[4] = {q.w, q.x, q.y, q.z};
  dBodySetQuaternion(b, dq);
  if (reset) {
    dBodySetLinearVel(b, 0, 0, 0);
    dBodySetAngularVel(b, 0, 0, 0);
  }
}

// A NaN fails the finite test, so it becomes 1 just as a zero or negative side does.
float box_side(float f) { return std::isfinite(f) && f > min_box_side ? f : min_box_side; }

}  // namespace

const level_list_t vehicle_t::init_list = {&game_entity_t::init_list, 2, init_codes};
const level_list_t vehicle_t::destroy_list = {&entity_t::destroy_list, 2, destroy_codes};

// The faces of the box count as inside. The condition is written in the negative so that a NaN
// coordinate fails it and falls outside.
bool point_in_box(const misc_item_t& place, const float point[3]) {
  for (int i = 0; i < 3; ++i)
    if (!(place.bounds.min[i] <= point[i] && point[i] <= place.bounds.max[i])) return false;
  return true;
}

vehicle_t::vehicle_t() = default;

vehicle_t::~vehicle_t() {
  // A vehicle ended without its destroy phases still lets go of what it made.
  destroy_physics_model();
  if (ground_ray) dGeomDestroy(ground_ray);
  ground_ray = nullptr;
}

const level_list_t* vehicle_t::get_init_list() const { return &init_list; }
const level_list_t* vehicle_t::get_destroy_list() const { return &destroy_list; }

// Code -2 takes a reference on the game controller, without which no bodies can be built; code 0
// makes the ray, materials and particle systems. A non-zero result from the parent ends the phase
// early.
int vehicle_t::init(int code) {
  if (int r = game_entity_t::init(code)) return r;
  if (code == -2) {
    if (bridge_registry_t* r = registry_of(this))
      if (r->base_ctrl) {
        game_ctrl = r->base_ctrl;
        vxapi::ci_inc_refs(game_ctrl);
      }
  } else if (code == 0) {
    // The ray belongs to no space, so it does not go with the physics world and has to be
    // destroyed on its own.
    ground_ray = dCreateRay(nullptr, ground_ray_length);
    dGeomSetCategoryBits(ground_ray, CAT_RAY);
    shadow_material = vxapi::mm_precache(shadow_material_name);
    light_material = vxapi::mm_precache(light_material_name);
    matter_count = std::clamp(get_used_matter_count(), 0, static_cast<int>(MATTER_MAX));
    // Two slots for each matter, one per side: matter 3 has slots 6 and 7. The trailing
    // parentheses set them to null, and a matter without a wheel particle stays that way.
    if (matter_count) surface_particles = new particle_system_t*[2 * static_cast<size_t>(matter_count)]();
    for (int k = 0; k < matter_count; ++k) {
      const matter_data_t* m = matter_get_data(k);
      if (!m || !m->wheel_particle[0]) continue;
      for (int side = 0; side < 2; ++side) {
        auto* p = new particle_system_t;
        p->load_def(m->wheel_particle);
        p->emitting = false;
        surface_particles[2 * k + side] = p;
      }
    }
    for (particle_system_t*& p : spray_particles) {
      p = new particle_system_t;
      p->load_def(spray_def);
      p->emitting = false;
    }
  }
  return 0;
}

// Code -1 ends the physics; code 0 gives back the rest. The decals are released through the
// controller, so the reference to it goes last.
void vehicle_t::destroy(int code) {
  if (code == -1) {
    destroy_physics_model();
  } else if (code == 0) {
    base_ctrl_t* ctrl = controller();
    for (projected_mark_t*& m : tyre_marks) {
      if (m && ctrl) ctrl->release_decal(m);
      m = nullptr;
    }
    if (ground_ray) dGeomDestroy(ground_ray);
    ground_ray = nullptr;
    for (c_item_t** item : {&shadow_material, &light_material}) {
      if (*item) vxapi::ci_dec_refs(*item);
      *item = nullptr;
    }
    // Relies on matter_count still being the number the array was made with; empty slots are null,
    // which delete accepts.
    for (int i = 0; surface_particles && i < 2 * matter_count; ++i) delete surface_particles[i];
    delete[] surface_particles;
    surface_particles = nullptr;
    for (particle_system_t*& p : spray_particles) {
      delete p;
      p = nullptr;
    }
    for (projected_mark_t** m : {&shadow_mark, &light_mark}) {
      if (*m && ctrl) ctrl->release_decal(*m);
      *m = nullptr;
    }
    if (game_ctrl) vxapi::ci_dec_refs(game_ctrl);
    game_ctrl = nullptr;
  }
  entity_t::destroy(code);
}

base_ctrl_t* vehicle_t::controller() const {
  return game_ctrl ? ctrl_cast_(entity_of_item(game_ctrl)) : nullptr;
}

vehicle_world_t* vehicle_t::world() const {
  return game_ctrl ? world_cast_(entity_of_item(game_ctrl)) : nullptr;
}

// The height added to model points to bring them into the chassis's frame. Boxes, wheels and hitch
// point use the same value, so they stay in line with one another.
float vehicle_t::wheel_drop() const { return engine_driven && !police_car ? truck_wheel_drop : light_wheel_drop; }

// ---- creation ----

bool vehicle_t::create_truck(const char* make, const char (*variants)[32], int count, uint32_t colour,
                             const orvex::vec_t& position, const orvex::quat_t& orientation) {
  // The old physics and an owned model go before the pointer is overwritten, or nothing could free
  // them later.
  destroy_physics_model();
  model = new truck_model_t;
  model_owned = true;
  model->build(make, variants, count, colour, "truck", 0);
  // The detail setting is called on the class and not on this model.
  truck_model_t::set_wheel_detail(!std::strcmp(cvar_string_value(vxapi::cvar_get("g_game_details")), "2"));
  const bool ok = setup_physics(position, orientation);
  update_cabin();
  return ok;
}

bool vehicle_t::create_from_desc(const char* description, const orvex::vec_t& position,
                                 const orvex::quat_t& orientation) {
  destroy_physics_model();
  model = new truck_model_t;
  model_owned = true;
  load_description(description, nullptr, nullptr);
  return setup_physics(position, orientation);
}

// Borrows the model: model_owned stays false, so destroy_physics_model will not delete it. The
// argument must not be a model this vehicle owns, since the first line would delete it before it
// is used.
bool vehicle_t::create_with_model(truck_model_t* m, const orvex::vec_t& position, const orvex::quat_t& orientation) {
  destroy_physics_model();
  model = m;
  model_owned = false;
  return setup_physics(position, orientation);
}

// Replaces what the current model holds and does not touch the bodies. The accessories are looked
// up by make and kind and handed to build with their number.
void vehicle_t::load_description(const char* description, const char* make, const char* kind) {
  if (!model) return;
  // Without a make the description names it; without a kind the vehicle's own.
  const char* make_name = make ? make : description;
  const char* kind_name = kind ? kind : (engine_driven ? "truck" : "trailer");
  make_name_t names[MAKE_NAMES];
  const int n = get_make_accessories(names, make_name, kind_name);
  model->build(make_name, names, n, 0xFFFFFFFF, kind_name, 0);
  truck_model_t::set_wheel_detail(!std::strcmp(cvar_string_value(vxapi::cvar_get("g_game_details")), "2"));
  update_cabin();
}

bool vehicle_t::setup_physics(const orvex::vec_t& position, const orvex::quat_t& orientation) {
  if (!model || model->unfit) {
    error("the model %s cannot carry bodies", model && model->make[0] ? model->make : "(none)");
    return false;
  }
  // A NaN handed to a body would spread through the simulation, so the placement is refused before
  // anything is built.
  if (!finite(position) || !finite(orientation)) {
    error("a placement that is not finite is refused");
    return false;
  }
  const orvex::vec_t& box = model->box_sizes[0];
  shadow_box = {0.55f * box.x, 300.0f, 1.1f * model->half_length};
  light_box = {5.0f * box.x, 650.0f, 2.5f * box.z};
  // With a box 600 long the light box gets 1500 in z, and the distance is 300 + 1500 = 1800.
  light_distance = 0.5f * box.z + light_box.z;
  if (!build_physics_model(position)) return false;
  place_bodies(position, orientation, true);
  // A trailer starts with its bodies at rest and out of the simulation. Its wheels are numbers 2
  // and 3; it has no front ones.
  if (!engine_driven) {
    dBodyDisable(chassis);
    for (int i = 2; i < 4; ++i)
      if (wheels[i]) dBodyDisable(wheels[i]);
  }
  build_torque_table();
  fuel = model->fuel_tank;
  return true;
}

bool vehicle_t::build_physics_model(const orvex::vec_t& position) {
  vehicle_world_t* w = world();
  if (!w || !w->physics_world() || !w->physics_space()) {
    error("no physics world to build the bodies in");
    return false;
  }
  citem_lock_t pin;
  citem_lock(pin, game_ctrl);
  dWorldID ode_world = w->physics_world();
  dSpaceID space = w->physics_space();
  const float d = wheel_drop();
  current.position = previous.position = drawn.position = position;

  chassis = dBodyCreate(ode_world);
  // ODE would otherwise be free to put a body that hardly moves to sleep by itself.
  dBodySetAutoDisableFlag(chassis, 0);
  dBodySetPosition(chassis, position.x, position.y, position.z);
  dMass mass;
  // The density of 1 is a placeholder: the box gives the inertia its proportions, and dMassAdjust
  // then scales the whole to a mass of 300.
  dMassSetBox(&mass, 1, box_side(model->box_sizes[0].x), chassis_height, box_side(model->box_sizes[0].z));
  dMassAdjust(&mass, chassis_mass);
  dBodySetMass(chassis, &mass);
  dBodySetLinearVel(chassis, 0, 0, 0);

  const uint32_t category = is_player_truck() ? CAT_PLAYER_CHASSIS : CAT_CHASSIS;
  for (int i = 0; i < 2; ++i) {
    const orvex::vec_t& s = model->box_sizes[i];
    boxes[i] = dCreateBox(space, box_side(s.x), box_side(s.y), box_side(s.z));
    // The body has to be set before the offset, because ODE keeps an offset only for a geom that
    // has a body.
    dGeomSetBody(boxes[i], chassis);
    const orvex::vec_t& c = model->box_centres[i];
    dGeomSetOffsetPosition(boxes[i], c.x, c.y + d, c.z);
    dGeomSetCategoryBits(boxes[i], category);
    // The item on the geom lets code that holds just the geom get back to the vehicle.
    dGeomSetData(boxes[i], get_item());
  }
  const orvex::vec_t& s = model->box_sizes[0];
  corners[0] = {-s.x, -s.y, -s.z};
  corners[1] = {s.x, -s.y, -s.z};
  corners[2] = {-s.x, -s.y, s.z};
  corners[3] = {s.x, -s.y, s.z};

  const int count = model->wheel_point_count;
  const orvex::vec_t drop(0.0f, d, 0.0f);
  orvex::vec_t at[4];
  if (engine_driven) {
    at[0] = model->front_wheel_points[0];
    at[1] = model->front_wheel_points[1];
  } else {
    // The third point a standing trailer rests on: below the coupling point in x and z, and at the
    // height of its wheel centres, so it stands level.
    support = dCreateSphere(space, wheel_radius);
    dGeomSetBody(support, chassis);
    dGeomSetOffsetPosition(support, model->truck_point.x, d + model->wheel_points[count - 2].y, model->truck_point.z);
    dGeomSetCategoryBits(support, CAT_SUPPORT);
    dGeomSetData(support, get_item());
  }
  // The last two wheel points carry the rear pair: with six points these are 4 and 5. At least two
  // points are needed.
  at[2] = model->wheel_points[count - 2];
  at[3] = model->wheel_points[count - 1];
  for (int i = engine_driven ? 0 : 2; i < 4; ++i) {
    dBodyID b = wheels[i] = dBodyCreate(ode_world);
    dBodySetAutoDisableFlag(b, 0);
    const orvex::vec_t p = position + at[i] + drop;
    // The even wheels, 0 and 2, are turned half round; place_bodies has to use the same rule or
    // the wheels would jump.
    set_body(b, p, i % 2 == 0 ? half_turn_y : orvex::quat_t(), true);
    dMassSetSphere(&mass, 1, wheel_radius);
    dMassAdjust(&mass, wheel_mass);
    dBodySetMass(b, &mass);
    spheres[i] = dCreateSphere(space, wheel_radius);
    dGeomSetBody(spheres[i], b);
    dGeomSetCategoryBits(spheres[i], CAT_WHEEL);

    // Axis 1 (steering and suspension) is the chassis's up, axis 2 its axle,
    // so the wheel rolls freely; the tyre forces act on the chassis.
    dJointID j = wheel_joints[i] = dJointCreateHinge2(ode_world, nullptr);
    // Attached before the anchor and axes are set, since ODE stores those relative to the bodies
    // where they stand at that moment.
    dJointAttach(j, chassis, b);
    dJointSetHinge2Anchor(j, p.x, p.y, p.z);
    const dReal up[3] = {0, 1, 0}, axle[3] = {1, 0, 0};
    dJointSetHinge2Axes(j, up, axle);
    // The lower ERP and higher CFM make a trailer's suspension softer than that of a vehicle with
    // an engine.
    dJointSetHinge2Param(j, dParamSuspensionERP, engine_driven ? 0.99 : 0.85);
    dJointSetHinge2Param(j, dParamSuspensionCFM, engine_driven ? 0.0005 : 0.001);
    // The stops allow 0.01 radian, about half a degree, to either side, so the wheels stay
    // practically straight on the chassis.
    dJointSetHinge2Param(j, dParamLoStop, -0.01);
    dJointSetHinge2Param(j, dParamHiStop, 0.01);
  }
  if (!engine_driven) {
    // Braces down while the trailer stands uncoupled.
    const truck_part_t* base =
        model->base_part >= 0 && model->base_part < static_cast<int>(model->parts.size())
            ? model->parts[static_cast<size_t>(model->base_part)].get()
            : nullptr;
    if (base && base->model) {
      if (model->brace_on_part >= 0) vxapi::zsm_part_set_visible(base->model, model->brace_on_part, true);
      if (model->brace_off_part >= 0) vxapi::zsm_part_set_visible(base->model, model->brace_off_part, false);
    }
  }
  citem_unlock(pin);
  return true;
}

// Moves chassis and wheels together, so the joints are not pulled apart. With reset they also
// stop. Without a chassis, or with a placement that is not finite, it returns false and moves
// nothing.
bool vehicle_t::place_bodies(const orvex::vec_t& position, const orvex::quat_t& orientation, bool reset) {
  if (!chassis) return false;
  if (!finite(position) || !finite(orientation)) {
    error("a placement that is not finite is refused");
    return false;
  }
  citem_lock_t pin;
  citem_lock(pin, game_ctrl);
  orvex::quat_t q = orientation;
  // A quaternion that is not of unit length would also scale the rotated wheel offsets.
  q.normalize();
  wheel_rolling_angle = 0.0f;
  set_body(chassis, position, q, reset);
  // Every wheel as it was built relative to the chassis, front wheel 1 like 0.
  const float d = wheel_drop();
  const int count = model->wheel_point_count;
  const orvex::vec_t at[4] = {model->front_wheel_points[0], model->front_wheel_points[1],
                              model->wheel_points[count - 2], model->wheel_points[count - 1]};
  for (int i = 0; i < 4; ++i) {
    // A trailer has null in slots 0 and 1.
    if (!wheels[i]) continue;
    const orvex::vec_t p = position + q.rotate(at[i] + orvex::vec_t(0.0f, d, 0.0f));
    set_body(wheels[i], p, i % 2 == 0 ? q * half_turn_y : q, reset);
  }
  // The three poses are made equal, and the points below likewise, so no difference between old
  // and new place is left to blend across.
  current = previous = drawn = {position, q};
  for (orvex::vec_t& a : tyre_anchors) a = position;
  update_wheel_points(false);
  for (int i = 0; i < 8; ++i) previous_points[i] = drawn_points[i] = current_points[i];
  citem_unlock(pin);
  return true;
}

// Drops a ray from above the chassis and sets the vehicle on the road it meets, keeping its
// orientation. If nothing is hit, the vehicle stays where it is and the result is false.
bool vehicle_t::place_on_ground() {
  vehicle_world_t* w = world();
  if (!chassis || !w) return false;
  citem_lock_t pin;
  citem_lock(pin, game_ctrl);
  const dReal* p = dBodyGetPosition(chassis);
  dGeomID ray = dCreateRay(nullptr, drop_ray_length);
  dGeomSetCategoryBits(ray, CAT_RAY);
  // Starts 300 above the chassis with a length of 1000, so it finds a road up to 700 below, or one
  // the vehicle has sunk under by less than 300.
  dGeomRaySet(ray, p[0], p[1] + 300.0, p[2], 0, -1, 0);
  w->prepare_segments_around(ray);
  road_probe_t hit;
  bool moved = false;
  if (w->probe_road(ray, &hit)) {
    // Height of the chassis over the road: with the road at 100, a truck goes to 290, a trailer to
    // 280 and a police car to 270.
    const float raise = !engine_driven ? 180.0f : police_car ? 170.0f : 190.0f;
    // place_bodies locks the controller again inside this lock, so the lock has to bear nesting.
    moved = place_bodies({hit.point[0], hit.point[1] + raise, hit.point[2]}, get_orientation(), true);
  }
  dGeomDestroy(ray);
  citem_unlock(pin);
  return moved;
}

// May be called repeatedly: the handles are set to null as they go, so a second call finds nothing
// to destroy. The create methods, destroy code -1 and the destructor rely on this.
void vehicle_t::destroy_physics_model() {
  pursuing = waiting = false;
  citem_lock_t pin;
  if (game_ctrl) citem_lock(pin, game_ctrl);
  // A borrowed model is neither deleted nor cleared here; the pointer stays.
  if (model_owned) delete model;
  if (model_owned) model = nullptr;
  model_owned = false;
  // A physics world that has ended took its bodies, joints and geoms with it.
  vehicle_world_t* w = world();
  // In that case the handles point to freed memory, so they are forgotten and not passed to ODE.
  if (chassis && (!w || !w->physics_world())) {
    chassis = nullptr;
    support = nullptr;
    hitch_joint = nullptr;
    for (int i = 0; i < 4; ++i) {
      wheels[i] = nullptr;
      spheres[i] = nullptr;
      wheel_joints[i] = nullptr;
    }
    boxes[0] = boxes[1] = nullptr;
  }
  // The joints go before the bodies they join.
  if (hitch_joint) dJointDestroy(hitch_joint);
  hitch_joint = nullptr;
  for (dJointID& j : wheel_joints) {
    if (j) dJointDestroy(j);
    j = nullptr;
  }
  // The support sphere is in the list because it is a geom of the chassis, and destroying a body
  // does not destroy its geoms.
  for (dGeomID* g : {&support, &boxes[0], &boxes[1], &spheres[0], &spheres[1], &spheres[2], &spheres[3]}) {
    if (*g) dGeomDestroy(*g);
    *g = nullptr;
  }
  for (dBodyID* b : {&chassis, &wheels[0], &wheels[1], &wheels[2], &wheels[3]}) {
    if (*b) dBodyDestroy(*b);
    *b = nullptr;
  }
  if (game_ctrl) citem_unlock(pin);
}

// ---- queries ----

orvex::vec_t vehicle_t::get_velocity() const {
  if (!chassis) return {};
  return ode_vec(dBodyGetLinearVel(chassis));
}

orvex::vec_t vehicle_t::get_position() const {
  // Without a chassis the last recorded pose answers, so a caller gets a usable value after the
  // bodies have gone.
  if (!chassis) return current.position;
  return ode_vec(dBodyGetPosition(chassis));
}

orvex::quat_t vehicle_t::get_orientation() const {
  if (!chassis) return current.orientation;
  const dReal* q = dBodyGetQuaternion(chassis);
  return {static_cast<float>(q[0]), static_cast<float>(q[1]), static_cast<float>(q[2]), static_cast<float>(q[3])};
}

orvex::vec_t vehicle_t::get_forward() const { return get_orientation().rotate(orvex::vec_t(0.0f, 0.0f, -1.0f)); }

void vehicle_t::set_damage(float value) {
  // A value that is not finite is ignored and the former damage stays; others are held to 0 .. 1.
  if (std::isfinite(value)) damage = std::clamp(value, 0.0f, 1.0f);
}

void vehicle_t::add_damage(float amount) {
  if (amount < 0) error("Negative damage!!!");
  set_damage(damage + amount);
}

// Only a vehicle without an engine takes damage here, and not from a sign; the point is recorded
// in either case.
void vehicle_t::on_impact(const float point[3], uint32_t other_category) {
  impact_point = orvex::vec_t(point);
  if (engine_driven || (other_category & CAT_SIGN)) return;
  float impact = speed;
  // A trailer that hardly moves has no speed of its own to measure the blow by, so the speed of
  // the player's truck is added.
  if (impact < 100.0f) {
    bridge_registry_t* r = registry_of(this);
    citem_lock_t pin;
    if (r && r->avatar && citem_lock(pin, r->avatar).data)
      if (auto* truck = dynamic_cast<vehicle_t*>(entity_of_item(r->avatar))) impact += truck->get_velocity().length();
    if (r && r->avatar) citem_unlock(pin);
  }
  // Nothing happens up to 800. A blow at 1500 adds 0.00054; the call is virtual, so a trailer with
  // fragile cargo makes that 0.0027.
  if (impact > 800.0f) add_damage(impact * 3.6e-07f);
}

void vehicle_t::recover() { place_bodies(truck_safe.position, truck_safe.orientation, true); }

// Disabled geoms keep their place in the space but take no part in collisions. The support sphere
// is not included.
void vehicle_t::disable_geoms() {
  for (dGeomID g : {boxes[0], boxes[1], spheres[0], spheres[1], spheres[2], spheres[3]})
    if (g) dGeomDisable(g);
}

void vehicle_t::enable_geoms() {
  for (dGeomID g : {boxes[0], boxes[1], spheres[0], spheres[1], spheres[2], spheres[3]})
    if (g) dGeomEnable(g);
}

orvex::vec_t vehicle_t::hitch_world_point() {
  if (!chassis || !model) return hitch_world;
  // A truck couples at trailer_point, a trailer or police car at truck_point. The result is also
  // kept in hitch_world, which answers when there is no chassis.
  orvex::vec_t p = engine_driven && !police_car ? model->trailer_point : model->truck_point;
  p.y += wheel_drop();
  dVector3 out;
  dBodyGetRelPointPos(chassis, p.x, p.y, p.z, out);
  hitch_world = ode_vec(out);
  return hitch_world;
}

orvex::vec_t vehicle_t::hitch_point(const orvex::quat_t& orientation) const {
  // An offset turned to the given orientation, without a position added. shadow_box.z is 1.1 times
  // the half length, so a half length of 600 puts it 660 ahead, forward being -z.
  return orientation.rotate(orvex::vec_t(0.0f, 135.0f, -shadow_box.z));
}

void vehicle_t::get_traffic_info(orvex::vec_t* front, orvex::vec_t* back, orvex::vec_t* trailer_position,
                                 float* out_speed) {
  if (chassis && model) {
    // Front and back lie 0.35 of the box length from the chassis's origin: 350 units each way for
    // a box of 1000. Without a chassis or model both outputs keep what the caller put there.
    const dReal l = 0.35 * model->box_sizes[0].z;
    dVector3 f, b;
    dBodyGetRelPointPos(chassis, 0, 0, -l, f);
    dBodyGetRelPointPos(chassis, 0, 0, l, b);
    if (front) *front = ode_vec(f);
    if (back) *back = ode_vec(b);
  }
  if (out_speed) *out_speed = speed;
  // Written only when a coupled trailer can be reached, so the caller sets a starting value first.
  if (trailer_position && coupled_trailer) {
    citem_lock_t pin;
    if (citem_lock(pin, coupled_trailer).data)
      if (auto* t = dynamic_cast<vehicle_t*>(entity_of_item(coupled_trailer))) *trailer_position = t->get_position();
    citem_unlock(pin);
  }
}
