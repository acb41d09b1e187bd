// One physics step of the sample truck kt2000 driving (the world step on the
// road trimesh, then the vehicle's own step and its drivetrain tick) beside a bare ODE rig of the same
// five bodies, masses, hinge-2 joints and contact rules with no vehicle code,
// each in a world of its own. Prints both times a step, their ratio and the
// allocations a vehicle step makes.
#include <benchmark/benchmark.h>
#include <ode/ode.h>

#include <cstdio>

#include "actors/driven_vehicle.h"
#include "base/class_record.h"
#include "base/engine_api.h"
#include "bench_engine.h"
#include "base/makes.h"
#include "base/truck_model.h"
#include "doubles/physics_world_double.h"
#include "summary_reporter.h"
#include "support/counting_new.h"
#include "vx/entity.h"
#include "vx/host.h"
#include "vx/vfs.h"

namespace {

class bench_truck_t : public driven_vehicle_t {
 public:
  void update_cabin() override {}
};

const entity_reg_t records[] = {class_record<physics_world_double_t>("bench.physics_world", 0),
                                class_record<bench_truck_t>("bench.truck", 0)};

const orvex::vec_t start(0.0f, 190.0f, -3000.0f);
constexpr int steps_between_resets = 3000;

physics_world_double_t* new_world() {
  auto* w = static_cast<physics_world_double_t*>(entity_create("bench.physics_world"));
  // Only the physics of the controller: outside a bridge its registration fails.
  if (w) w->init(-10);
  return w;
}

// The sample truck on its own world, settled on the flat lane.
struct truck_rig_t {
  truck_rig_t() {
    world = new_world();
    truck = static_cast<bench_truck_t*>(entity_create("bench.truck"));
    truck->game_ctrl = world->get_item();
    vxapi::ci_inc_refs(truck->game_ctrl);
    truck->init(0);
    make_name_t names[MAKE_NAMES];
    const int n = get_make_accessories(names, "kt2000", "truck");
    ok = truck->create_truck("kt2000", names, n, 0xFFFFFFFF, start, {});
    world->vehicles = {truck};
    for (int i = 0; i < 60; ++i) world->step();
    // Driving at full throttle in the second gear, so the drivetrain works every step.
    truck->engine_state = ENGINE_RUNNING;
    truck->throttle_input = 1.0f;
    reset();
  }
  ~truck_rig_t() {
    truck->destroy(-1);
    truck->destroy(0);
    entity_delete(truck);
    entity_delete(world);
  }
  void reset() {
    truck->place_bodies(start, {}, true);
    truck->gear = 2;
    truck->gear_ratio = truck->model->gear_ratio(2);
  }
  physics_world_double_t* world;
  bench_truck_t* truck;
  bool ok = false;
};

// The same bodies with no vehicle code: what ODE alone costs.
struct bare_rig_t {
  explicit bare_rig_t(const truck_model_t& m) : model(m) {
    world = new_world();
    dWorldID w = world->physics_world();
    dSpaceID space = world->physics_space();
    chassis = dBodyCreate(w);
    dMass mass;
    dMassSetBox(&mass, 1, m.box_sizes[0].x, 200, m.box_sizes[0].z);
    dMassAdjust(&mass, 300);
    dBodySetMass(chassis, &mass);
    dBodySetAutoDisableFlag(chassis, 0);
    for (int i = 0; i < 2; ++i) {
      dGeomID g = dCreateBox(space, m.box_sizes[i].x, m.box_sizes[i].y, m.box_sizes[i].z);
      dGeomSetBody(g, chassis);
      dGeomSetOffsetPosition(g, m.box_centres[i].x, m.box_centres[i].y - 190, m.box_centres[i].z);
      dGeomSetCategoryBits(g, CAT_CHASSIS);
    }
    for (int i = 0; i < 4; ++i) {
      wheels[i] = dBodyCreate(w);
      dBodySetAutoDisableFlag(wheels[i], 0);
      dMassSetSphere(&mass, 1, wheel_radius);
      dMassAdjust(&mass, 50);
      dBodySetMass(wheels[i], &mass);
      dGeomID s = dCreateSphere(space, wheel_radius);
      dGeomSetBody(s, wheels[i]);
      dGeomSetCategoryBits(s, CAT_WHEEL);
    }
    place();
    for (int i = 0; i < 4; ++i) {
      const dReal* p = dBodyGetPosition(wheels[i]);
      dJointID j = dJointCreateHinge2(w, nullptr);
      dJointAttach(j, chassis, wheels[i]);
      dJointSetHinge2Anchor(j, p[0], p[1], p[2]);
      const dReal up[3] = {0, 1, 0}, axle[3] = {1, 0, 0};
      dJointSetHinge2Axes(j, up, axle);
      dJointSetHinge2Param(j, dParamSuspensionERP, 0.99);
      dJointSetHinge2Param(j, dParamSuspensionCFM, 0.0005);
      dJointSetHinge2Param(j, dParamLoStop, -0.01);
      dJointSetHinge2Param(j, dParamHiStop, 0.01);
    }
    for (int i = 0; i < 60; ++i) world->world_step();
  }
  ~bare_rig_t() { entity_delete(world); }
  void place() {
    dBodySetPosition(chassis, start.x, start.y, start.z);
    dBodySetLinearVel(chassis, 0, 0, 0);
    const orvex::vec_t at[4] = {model.front_wheel_points[0], model.front_wheel_points[1],
                                model.wheel_points[model.wheel_point_count - 2],
                                model.wheel_points[model.wheel_point_count - 1]};
    for (int i = 0; i < 4; ++i) {
      dBodySetPosition(wheels[i], start.x + at[i].x, start.y + at[i].y - 190, start.z + at[i].z);
      dBodySetLinearVel(wheels[i], 0, 0, 0);
    }
  }
  const truck_model_t& model;
  physics_world_double_t* world;
  dBodyID chassis;
  dBodyID wheels[4];
};

truck_rig_t* truck_rig = nullptr;
double vehicle_allocs_per_step = -1;

void kt2000_step(benchmark::State& state) {
  truck_rig_t& r = *truck_rig;
  int n = 0;
  for (auto _ : state) {
    r.world->step();
    if (++n == steps_between_resets) {
      n = 0;
      r.reset();
    }
  }
  // Allocations of the vehicle's own steps, after the warm-up above.
  alloc_counter_t::start();
  for (int i = 0; i < 300; ++i) r.truck->physics_step();
  vehicle_allocs_per_step = double(alloc_counter_t::stop()) / 300.0;
  state.counters["allocs_per_step"] = vehicle_allocs_per_step;
}
BENCHMARK(kt2000_step)->Unit(benchmark::kMicrosecond);

void bare_ode_rig_step(benchmark::State& state) {
  bare_rig_t r(*truck_rig->truck->model);
  int n = 0;
  for (auto _ : state) {
    r.world->world_step();
    if (++n == steps_between_resets) {
      n = 0;
      r.place();
    }
  }
}
BENCHMARK(bare_ode_rig_step)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (!bench_start_on_data("vehicle_physics_bench")) return 1;
  for (const entity_reg_t& r : records) entity_register(&r);
  truck_rig = new truck_rig_t;
  if (!truck_rig->ok) {
    std::fprintf(stderr, "vehicle_physics_bench: the sample truck could not be built\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  summary_reporter_t rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  if (rep.has("kt2000_step") && rep.has("bare_ode_rig_step"))
    std::printf("kt2000 step %.1f us, bare ODE rig %.1f us, ratio %.2f (goal at most 1.5); allocations a vehicle "
                "step: %g\n",
                rep.seconds["kt2000_step"] * 1e6, rep.seconds["bare_ode_rig_step"] * 1e6,
                rep.seconds["kt2000_step"] / rep.seconds["bare_ode_rig_step"], vehicle_allocs_per_step);
  delete truck_rig;
  benchmark::Shutdown();
  vx_processes_shutdown();
  return 0;
}
