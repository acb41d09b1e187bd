/*
 * Runs a small ODE world for the vehicles and answers what they ask of the road. init builds the
 * world, a main space with the road space nested inside, and three trimesh lanes shaped by
 * road_height. Each world step collides the main space, where the near callback turns touching
 * pairs into contact joints and tells vehicles and traffic cars about hits, then integrates and
 * empties the joints. Road probes cast a ray against the road space alone. Marks and draw calls
 * are only recorded, as structs and text lines, for tests to read back.
 */
#include "doubles/physics_world_double.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "actors/traffic/traffic.h"
#include "actors/vehicle.h"
#include "base/engine_api.h"
#include "base/item_lock.h"
#include "vx/entity.h"

namespace {

// Travels through the collide call as its user data: the ray's origin goes in, the nearest hit so
// far comes out.
struct probe_state_t {
  dVector3 origin;
  road_probe_t best;
  float best_d2;
  bool found;
};

// Runs once per candidate pair and keeps the hit closest to the ray's origin, so the order in
// which ODE offers the geoms does not matter.
void probe_ray_callback(void* data, dGeomID g1, dGeomID g2) {
  auto* s = static_cast<probe_state_t*>(data);
  const uint32_t c1 = dGeomGetCategoryBits(g1), c2 = dGeomGetCategoryBits(g2);
  if ((c1 | c2) & 0x4100) return;
  dContactGeom c;
  if (dCollide(g1, g2, 1, &c, sizeof c) < 1) return;
  // ODE may hand over the pair in either order; the ray is told apart by a category of exactly
  // CAT_RAY.
  const dGeomID road = c1 == CAT_RAY ? g2 : g1;
  const double dx = c.pos[0] - s->origin[0], dy = c.pos[1] - s->origin[1], dz = c.pos[2] - s->origin[2];
  const float d2 = static_cast<float>(dx * dx + dy * dy + dz * dz);
  // On a tie the earlier hit stays.
  if (d2 >= s->best_d2) return;
  s->best_d2 = d2;
  s->found = true;
  for (int i = 0; i < 3; ++i) s->best.point[i] = static_cast<float>(c.pos[i]);
  const uint32_t cat = dGeomGetCategoryBits(road);
  // A category of exactly 15 is reported as 0; others, such as ROAD_BUMP's 0x11, pass unchanged.
  s->best.category = cat == 15 ? 0 : cat;
  s->best.data = dGeomGetData(road);
}

bool has_chassis(uint32_t c) { return c & (CAT_CHASSIS | CAT_PLAYER_CHASSIS); }

// Reports a hit to the vehicle behind a chassis geom, whose data pointer must be its item or null.
// The item is locked while on_impact runs, and the unlock follows whether or not the lock gave
// data.
void tell_vehicle(dGeomID g, const dContactGeom& c, uint32_t other) {
  auto* item = static_cast<c_item_t*>(dGeomGetData(g));
  if (!item) return;
  citem_lock_t pin;
  if (citem_lock(pin, item).data)
    if (auto* v = dynamic_cast<vehicle_t*>(entity_of_item(item))) {
      const float p[3] = {static_cast<float>(c.pos[0]), static_cast<float>(c.pos[1]), static_cast<float>(c.pos[2])};
      v->on_impact(p, other);
    }
  citem_unlock(pin);
}

// The geom's data names the owning traffic entity and the car's index within it; without an owner
// nothing happens.
void stop_traffic_car(dGeomID g) {
  const auto* data = static_cast<const traffic_geom_data_t*>(dGeomGetData(g));
  if (!data || !data->owner) return;
  citem_lock_t pin;
  if (citem_lock(pin, data->owner).data)
    if (auto* t = dynamic_cast<traffic_t*>(static_cast<entity_t*>(pin.data))) t->stop_car(data->index);
  citem_unlock(pin);
}

// Reaches each nested call of the near callback unchanged, so contacts found in the road space
// join the same group.
struct near_data_t {
  dWorldID world;
  dJointGroupID group;
};

// The game's contact rules by category pair.
void world_near_callback(void* data, dGeomID g1, dGeomID g2) {
  auto* nd = static_cast<near_data_t*>(data);
  // The road space arrives here as a single geom of the main space; descending into it is what
  // lets bodies meet the lanes.
  if (dGeomIsSpace(g1) || dGeomIsSpace(g2)) {
    dSpaceCollide2(g1, g2, data, world_near_callback);
    return;
  }
  dBodyID b1 = dGeomGetBody(g1), b2 = dGeomGetBody(g2);
  // Bodies already linked by a joint other than a contact, such as parts of one vehicle, must not
  // push each other apart.
  if (b1 && b2 && dAreConnectedExcluding(b1, b2, dJointTypeContact)) return;
  const uint32_t c1 = dGeomGetCategoryBits(g1), c2 = dGeomGetCategoryBits(g2);
  dContact contact[16];
  int max = 10;
  dSurfaceParameters s = {};
  const bool wheel = c1 == CAT_WHEEL || c2 == CAT_WHEEL;
  // The branches run in order and the first match wins. Wheels come first, so the 0x200 rules
  // below never see one: 0x200 is part of the 0x5280 mask, and such a pair makes no contact.
  if (wheel && !((c1 | c2) & 0x5280)) {
    max = 9;
    s.mode = dContactBounce | dContactSlip1 | dContactSlip2 | dContactApprox1_1 | dContactApprox1_2;
    s.mu = s.mu2 = FLT_MAX;
    s.bounce = s.bounce_vel = 0.1;
    s.slip1 = s.slip2 = 1.0;
  } else if (wheel) {
    return;
  } else if ((c1 == 0x200 || c2 == 0x200) && has_chassis(c1 | c2)) {
    max = 9;
    s.mode = dContactBounce | dContactSoftERP | dContactSoftCFM;
    s.mu = 150000;
    s.bounce = 1.0;
    s.bounce_vel = 0.05;
    s.soft_erp = 0.9;
    s.soft_cfm = 0.001;
  } else if (c1 == 0x200 || c2 == 0x200) {
    // No branch may ask for more than 16, the size of the contact array.
    max = c1 == c2 ? 9 : 16;
    s.mode = dContactBounce | dContactSoftERP | dContactSoftCFM;
    s.mu = c1 == c2 ? 80000 : 20000;
    s.bounce = 1.0;
    s.bounce_vel = c1 == c2 ? 1e-6 : 1e-4;
    s.soft_erp = 1.0;
    s.soft_cfm = 0.001;
  } else if (c1 == CAT_SIGN || c2 == CAT_SIGN) {
    max = 8;
    s.mode = dContactBounce | dContactSoftERP | dContactSoftCFM;
    const int k1 = dGeomGetClass(g1), k2 = dGeomGetClass(g2);
    const bool round = k1 == dSphereClass || k2 == dSphereClass || k1 == dCapsuleClass || k2 == dCapsuleClass;
    s.mu = round ? 100000 : 1500;
    s.bounce = round ? 1.0 : has_chassis(c1 | c2) ? 2.0 : 1.0;
    s.bounce_vel = 0.1;
    s.soft_erp = 1.0;
    s.soft_cfm = 0.001;
  } else if (has_chassis(c1 | c2) && (c1 == CAT_SUPPORT || c2 == CAT_SUPPORT)) {
    return;
  } else if (has_chassis(c1 | c2)) {
    max = 8;
    s.mode = dContactSoftERP | dContactSoftCFM;
    s.mu = 30000;
    s.soft_erp = 0.9;
    s.soft_cfm = 0.001;
  } else {
    s.mode = dContactBounce;
    s.mu = 2e8;
    s.bounce = 1e-8;
    s.bounce_vel = 0.01;
  }
  // dCollide writes only the geom part of each contact, so the stride has to be the whole
  // dContact.
  const int n = dCollide(g1, g2, max, &contact[0].geom, sizeof(dContact));
  if (n <= 0) return;
  // Brakes a chassis on touching these categories. Upward speed is dropped first, then a squared
  // speed above 400000 is scaled down: (1000, 50, 0) becomes (1000, 0, 0), and 1000000 exceeds the
  // limit, so x ends at 1, or at 0.01 when c1 is exactly 0x4000.
  if (has_chassis(c2) && (c1 & 0x4080) && b2) {
    const dReal* lv = dBodyGetLinearVel(b2);
    dReal v[3] = {lv[0], lv[1] > 0 ? 0 : lv[1], lv[2]};
    if (v[0] * v[0] + v[1] * v[1] + v[2] * v[2] > 400000) {
      const dReal k = c1 == 0x4000 ? 1e-5 : 0.001;
      for (dReal& x : v) x *= k;
    }
    dBodySetLinearVel(b2, v[0], v[1], v[2]);
  }
  for (int i = 0; i < n; ++i) {
    contact[i].surface = s;
    // The joints belong to the group that world_step empties, so they last for one step.
    dJointID j = dJointCreateContact(nd->world, nd->group, &contact[i]);
    dJointAttach(j, b1, b2);
  }
  // One report per chassis and pair, with the first contact point, however many contacts were
  // made. Two touching chassis are both told.
  if (has_chassis(c2)) tell_vehicle(g2, contact[0].geom, c1);
  if (has_chassis(c1)) tell_vehicle(g1, contact[0].geom, c2);
  // A traffic car a chassis touches is stopped, as the game's callback does.
  if (c1 == 0x200 && has_chassis(c2)) stop_traffic_car(g1);
  if (c2 == 0x200 && has_chassis(c1)) stop_traffic_car(g2);
}

}  // namespace

physics_world_double_t::physics_world_double_t() = default;

// Marks are freed only here, so pointers handed to vehicles stay valid after release_decal.
physics_world_double_t::~physics_world_double_t() {
  end_world();
  for (recorded_mark_t* m : marks) delete m;
}

// Lane geoms go before the mesh data they refer to, and the nested road space before its parent.
// Everything is nulled afterwards, so a second call, as from the destructor, does nothing.
void physics_world_double_t::end_world() {
  for (lane_t& l : lanes_) {
    if (l.geom) dGeomDestroy(l.geom);
    if (l.data) dGeomTriMeshDataDestroy(l.data);
    l.geom = nullptr;
    l.data = nullptr;
  }
  // The spaces take the geoms still in them.
  if (road_collision_world) dSpaceDestroy(road_collision_world);
  if (collision_world) dSpaceDestroy(collision_world);
  if (contacts_) dJointGroupDestroy(contacts_);
  if (world_) dWorldDestroy(world_);
  road_collision_world = collision_world = nullptr;
  contacts_ = nullptr;
  world_ = nullptr;
}

// Also shapes the lane meshes, so the answer and the collision surface agree at the mesh's
// vertices. On the slope z = -1000 gives 100.
float physics_world_double_t::road_height(float x, float z) {
  if (std::fabs(x - road_layout_t::slope_x) <= road_layout_t::lane_half_width)
    return -z * road_layout_t::slope_rise;
  if (std::fabs(x - road_layout_t::bump_x) <= road_layout_t::lane_half_width && z >= road_layout_t::bump_from_z &&
      z <= road_layout_t::bump_to_z) {
    // A ramp up over the first quarter, a plateau, a ramp down over the last quarter.
    const float len = road_layout_t::bump_to_z - road_layout_t::bump_from_z;
    // t runs from 0 to 1 along the ridge: z = -950 gives 50 / 400 = 0.125, so up is 0.5 and the
    // height 15.
    const float t = (z - road_layout_t::bump_from_z) / len;
    const float up = std::min({1.0f, t * 4.0f, (1.0f - t) * 4.0f});
    return road_layout_t::bump_height * up;
  }
  return 0.0f;
}

void physics_world_double_t::add_lane(lane_t& lane, float x, float z_from, float z_to, float cell,
                                      uint32_t category) {
  // z rows from z_to (far, negative) up to z_from, with fine rows over the bump.
  std::vector<float> rows;
  for (float z = z_to; z < z_from; z += cell) rows.push_back(z);
  if (category == ROAD_BUMP)
    for (float z = road_layout_t::bump_from_z; z <= road_layout_t::bump_to_z; z += 50.0f) rows.push_back(z);
  rows.push_back(z_from);
  std::sort(rows.begin(), rows.end());
  // The bump's fine rows can repeat a coarse one: z = -1000 comes from both loops. A doubled row
  // would make triangles of no area.
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  const float xs[3] = {x - road_layout_t::lane_half_width, x, x + road_layout_t::lane_half_width};
  for (float z : rows)
    for (float vx : xs) {
      lane.vertices.push_back(vx);
      lane.vertices.push_back(road_height(vx, z));
      lane.vertices.push_back(z);
    }
  for (size_t r = 0; r + 1 < rows.size(); ++r)
    for (dTriIndex c = 0; c < 2; ++c) {
      // Three vertices per row: a and b are neighbours across the lane, d and e the same columns
      // one row on. Row 1, column 1 gives 4, 5, 7 and 8.
      const dTriIndex a = static_cast<dTriIndex>(r * 3 + c), b = a + 1, d = a + 3, e = d + 1;
      // Counter-clockwise seen from above: the normals point up.
      for (dTriIndex i : {a, d, b, b, d, e}) lane.indices.push_back(i);
    }
  lane.data = dGeomTriMeshDataCreate();
  // ODE keeps pointers to these arrays instead of copying them, so the lane's vectors must stay
  // unchanged while its mesh exists.
  dGeomTriMeshDataBuildSingle(lane.data, lane.vertices.data(), 3 * sizeof(float),
                              static_cast<int>(lane.vertices.size() / 3), lane.indices.data(),
                              static_cast<int>(lane.indices.size()), 3 * sizeof(dTriIndex));
  lane.geom = dCreateTriMesh(road_collision_world, lane.data, nullptr, nullptr, nullptr);
  dGeomSetCategoryBits(lane.geom, category);
}

int physics_world_double_t::init(int code) {
  // Only code -10 builds the world, and only if ODE is held and no world exists yet; every code is
  // then passed on to the base.
  if (code == -10 && ode_.held() && !world_) {
    world_ = dWorldCreate();
    collision_world = dHashSpaceCreate(nullptr);
    road_collision_world = dHashSpaceCreate(collision_world);
    dWorldSetAutoDisableFlag(world_, 1);
    contacts_ = dJointGroupCreate(0);
    dWorldSetGravity(world_, 0, -1962, 0);
    dWorldSetCFM(world_, 1e-6);
    dWorldSetERP(world_, 0.8);
    dWorldSetQuickStepNumIterations(world_, 10);
    add_lane(lanes_[0], road_layout_t::flat_x, 10000.0f, -600000.0f, 2500.0f, ROAD_FLAT);
    add_lane(lanes_[1], road_layout_t::bump_x, 10000.0f, -20000.0f, 1000.0f, ROAD_BUMP);
    add_lane(lanes_[2], road_layout_t::slope_x, 10000.0f, -20000.0f, 1000.0f, ROAD_SLOPE);
  }
  return double_base_ctrl_t::init(code);
}

// Returns false and leaves out untouched when there is no road space, no ray or no hit.
bool physics_world_double_t::probe_road(dxGeom* ray, road_probe_t* out) {
  if (!road_collision_world || !ray) return false;
  probe_state_t s;
  dVector3 dir;
  dGeomRayGet(ray, s.origin, dir);
  s.best_d2 = 3.37e38f;
  s.found = false;
  dSpaceCollide2(ray, reinterpret_cast<dGeomID>(road_collision_world), &s, probe_ray_callback);
  if (!s.found) return false;
  *out = s.best;
  // Origin and distance are not part of the callback's best hit, so they are filled in after the
  // copy.
  for (int i = 0; i < 3; ++i) out->origin[i] = static_cast<float>(s.origin[i]);
  out->distance2 = s.best_d2;
  return true;
}

void physics_world_double_t::world_step() {
  if (!world_) return;
  near_data_t nd = {world_, contacts_};
  // Contacts must exist before the quick step solves them, and be emptied after it, or old joints
  // would hold bodies in the next step.
  dSpaceCollide(collision_world, &nd, world_near_callback);
  dWorldQuickStep(world_, 0.033);
  dJointGroupEmpty(contacts_);
}

// Vehicles step after the world, so they read the positions and hits of this step, with the time
// into it back at zero.
void physics_world_double_t::step() {
  world_step();
  into_step = 0.0f;
  for (vehicle_t* v : vehicles) v->physics_step();
}

projected_mark_t* physics_world_double_t::project_onto_road(const float position[3], const float size[3],
                                                            const orvex::quat_t&, bool large) {
  // The scratch record is shared and never enters marks: it has index -1 and is not counted as
  // live.
  if (!keep_marks) return reinterpret_cast<projected_mark_t*>(&scratch_mark);
  auto* m = new recorded_mark_t{{position[0], position[1], position[2]}, {size[0], size[1], size[2]}, large};
  marks.push_back(m);
  // Host runs see the marks in the log: the double draws none.
  vxapi::verbose("[road double] mark at %.0f %.0f %.0f size %.0f %.0f %.0f", position[0], position[1], position[2],
                 size[0], size[1], size[2]);
  return reinterpret_cast<projected_mark_t*>(m);
}

void physics_world_double_t::release_decal(projected_mark_t* mark) {
  // Only flags the record; it keeps its place, so indices already written to draws still fit.
  if (mark) reinterpret_cast<recorded_mark_t*>(mark)->released = true;
}

// Compares addresses; null or a mark not in the list gives -1.
int physics_world_double_t::mark_index(const projected_mark_t* mark) const {
  for (size_t i = 0; i < marks.size(); ++i)
    if (reinterpret_cast<const projected_mark_t*>(marks[i]) == mark) return static_cast<int>(i);
  return -1;
}

int physics_world_double_t::live_marks() const {
  return static_cast<int>(std::count_if(marks.begin(), marks.end(), [](const recorded_mark_t* m) { return !m->released; }));
}

void physics_world_double_t::set_decal_fade(float far_distance2, float near_distance2, const float*) {
  char line[96];
  // %g shortens large values: 4000000 is recorded as 4e+06, which expected texts have to match.
  std::snprintf(line, sizeof line, "fade %g %g", far_distance2, near_distance2);
  draws.push_back(line);
}

void physics_world_double_t::draw_decal_faded(projected_mark_t* mark, c_item_t*, float factor) {
  char line[96];
  // The factor has three decimals: mark 2 at 0.5 gives "faded 2 0.500".
  std::snprintf(line, sizeof line, "faded %d %.3f", mark_index(mark), factor);
  draws.push_back(line);
}

void physics_world_double_t::draw_decal_tinted(projected_mark_t* mark, c_item_t*, const uint32_t*) {
  draws.push_back("tinted " + std::to_string(mark_index(mark)));
}
