// A decoded map driving what it drives in a world, without a client: over the
// sample data's tables every edge of a map the load accepts gets its segment
// (render and collision), a box falls at the start position and at each sign
// the segments placed, and the physics steps once against the road space. Nothing reads or writes
// past an array (the sanitizers), ODE is handed only finite values (its own
// assertions abort) and every body comes out of the step finite. A map the
// load refuses only for its fields still has its segments drawn.
#include <dlfcn.h>
#include <ode/ode.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include "base/bridge_registry.h"
#include "base/engine_api.h"
#include "base/ode_runtime.h"
#include "road/base_ctrl.h"
#include "road/map/map_file.h"
#include "road/map/value_noise.h"
#include "road/resources/instances.h"
#include "road/resources/resource_server.h"
#include "road/segments/segment.h"
#include "support/fuzz.h"

namespace {

// The sign boards' windows are not made.
c_item_t* no_window(const char*, const char*, uint32_t, const char*, int) { return nullptr; }
void no_remove(c_item_t*) {}
const registry_ui_calls_t no_ui = {no_window, no_remove, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

// Where the world's bodies would stand: the start and each sign placed.
class fuzz_ctrl_t : public base_ctrl_t {
 public:
  fuzz_ctrl_t() : base_ctrl_t(0) {}
  int32_t get_day_minutes() const override { return 720; }
  void create_sign_physics(sign_instance_t* sign) override {
    base_ctrl_t::create_sign_physics(sign);
    if (sign) drops.push_back({sign->position[0], sign->position[1], sign->position[2]});
  }
  struct drop_t {
    float p[3];
  };
  std::vector<drop_t> drops;
};

struct contacts_t {
  dWorldID world;
  dJointGroupID group;
};

void near_callback(void* data, dGeomID a, dGeomID b) {
  auto* c = static_cast<contacts_t*>(data);
  if (dGeomIsSpace(a) || dGeomIsSpace(b)) {
    dSpaceCollide2(a, b, data, &near_callback);
    return;
  }
  dContact contact[8];
  const int n = dCollide(a, b, 8, &contact[0].geom, sizeof(dContact));
  for (int k = 0; k < n; ++k) {
    contact[k].surface.mode = dContactApprox1;
    contact[k].surface.mu = 1.0;
    dJointAttach(dJointCreateContact(c->world, c->group, &contact[k]), dGeomGetBody(a), dGeomGetBody(b));
  }
}

// One step of boxes dropped at the points against the road space.
void step_once(dSpaceID road, const std::vector<fuzz_ctrl_t::drop_t>& drops) {
  dWorldID world = dWorldCreate();
  dWorldSetGravity(world, 0, -1962, 0);
  dSpaceID movers = dHashSpaceCreate(nullptr);
  std::vector<dBodyID> bodies;
  for (const auto& d : drops) {
    dBodyID b = dBodyCreate(world);
    dMass m;
    dMassSetBoxTotal(&m, 1000, 200, 200, 200);
    dBodySetMass(b, &m);
    dBodySetPosition(b, d.p[0], d.p[1] + 50, d.p[2]);
    dGeomSetBody(dCreateBox(movers, 200, 200, 200), b);
    bodies.push_back(b);
  }
  contacts_t c{world, dJointGroupCreate(0)};
  dSpaceCollide2(reinterpret_cast<dGeomID>(movers), reinterpret_cast<dGeomID>(road), &c, &near_callback);
  dWorldQuickStep(world, 0.02);
  for (dBodyID b : bodies) {
    const dReal* p = dBodyGetPosition(b);
    FUZZ_CHECK(std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]));
  }
  dJointGroupDestroy(c.group);
  dSpaceDestroy(movers);  // and its geoms
  dWorldDestroy(world);    // and its bodies
}

resource_server_t* start() {
  FUZZ_CHECK(bind_engine_api(dlopen("libvxshared.so", RTLD_NOW | RTLD_GLOBAL)));
  fuzz_quiet();
  set_registry_ui_calls(&no_ui);
  vx_vfs_reset();
  vx_host_set_option("data", KV_SOURCE_DIR "/data");
  FUZZ_CHECK(ode_acquire());
  FUZZ_CHECK(acquire_noise_tables());
  // Given back before the engine's own exit handlers run (they were set first).
  static resource_server_t* rs = new resource_server_t;
  FUZZ_CHECK(rs->load() > 0);
  std::atexit([] {
    delete rs;
    release_noise_tables();
    ode_release();
  });
  return rs;
}

// A map whose fields the load would refuse, built anyway (as the editor
// builds its own edges): the builders still stay inside their arrays. Render
// only: collision and physics take only maps the load accepts.
void build_unchecked(resource_server_t* rs, std::span<const uint8_t> bytes) {
  fuzz_ctrl_t ctrl;
  FUZZ_CHECK(ctrl.map.init_storage());
  if (map_decode(bytes, nullptr, ctrl.map, nullptr, false) < 0) return;
  ctrl.resource_server = rs;
  for (int32_t i = 0; i < ctrl.map.edge_array.count(); ++i) {
    segment_t s;
    s.build(&ctrl, &ctrl.map.edge_array[i], false);
    s.release(&ctrl);
  }
  ctrl.resource_server = nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static resource_server_t* const rs = start();
  const std::span<const uint8_t> bytes(data, size);
  fuzz_ctrl_t ctrl;
  FUZZ_CHECK(ctrl.map.init_storage());
  if (map_decode(bytes, nullptr, ctrl.map, nullptr) < 0) {
    build_unchecked(rs, bytes);
    return 0;
  }
  ctrl.resource_server = rs;
  ctrl.rebuild_item_trees();
  dSpaceID road = dHashSpaceCreate(nullptr);
  ctrl.road_collision_world = road;
  ctrl.drops.push_back({{ctrl.map.start_position[0], ctrl.map.start_position[1], ctrl.map.start_position[2]}});
  const int32_t edges = ctrl.map.edge_array.count();
  std::vector<std::unique_ptr<segment_t>> built;
  for (int32_t i = 0; i < edges; ++i) {
    edge_t& e = ctrl.map.edge_array[i];
    auto s = std::make_unique<segment_t>();
    if (s->build(&ctrl, &e, false)) {
      s->build_collision(&ctrl, &e, road);
      s->compute_edge_bounds(&ctrl, &e);
    }
    built.push_back(std::move(s));
  }
  step_once(road, ctrl.drops);
  for (auto& s : built) s->release(&ctrl);
  built.clear();
  ctrl.road_collision_world = nullptr;
  dSpaceDestroy(road);
  ctrl.resource_server = nullptr;
  return 0;
}
