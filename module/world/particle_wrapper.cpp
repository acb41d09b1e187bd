/*
 * Puts a particle system into the world as an entity whose placement and definition are editable
 * values. Init at code 0 creates the system, loads the definition and then lays the entity's own
 * settings over it; handler advances it and draw queues its quads. The system exists only from
 * that init until destroy at code 0 or the destructor, so handler and draw test for null. The
 * editor functions use just the entity's values and work without a system.
 */
#include "world/particle_wrapper.h"

#include <cmath>

#include "base/bridge_registry.h"
#include "base/engine_api.h"
#include "vx/gfx.h"
#include "vx/render.h"

namespace {

// The value entries below keep the addresses of these defaults, so they need static storage.
const bool default_true = true;
const float default_radius = 1.0f;
const int level_codes[] = {0};

constexpr uint32_t white = 0xFFFFFFFFu;
constexpr uint32_t circle_colour = 0xFFFF00FFu;

}  // namespace

// "position" and "rotation" name the game entity's own storage.
const evalue_def_t particle_wrapper_t::evd_position = {
    .prev = &game_entity_t::evd_useable,
    .name = "position",
    .def = nullptr,
    .type = EV_POINT,
    .size = 12,
    .offset = VX_OFFSETOF(particle_wrapper_t, position),
    .me = &me_point,
};

const evalue_def_t particle_wrapper_t::evd_rotation = {
    .prev = &particle_wrapper_t::evd_position,
    .name = "rotation",
    .def = nullptr,
    .type = EV_POINT,
    .size = 12,
    .offset = VX_OFFSETOF(particle_wrapper_t, orientation),
    .me = &me_point,
};

const evalue_def_t particle_wrapper_t::evd_displacement = {
    .prev = &particle_wrapper_t::evd_rotation,
    .name = "displacement",
    .def = nullptr,
    .type = EV_POINT,
    .size = 12,
    .offset = VX_OFFSETOF(particle_wrapper_t, displacement),
    .me = &me_point,
};

const evalue_def_t particle_wrapper_t::evd_use_partlab_displacement = {
    .prev = &particle_wrapper_t::evd_displacement,
    .name = "use_partlab_displacement",
    .def = &default_true,
    .type = EV_BOOL,
    .size = 1,
    .offset = VX_OFFSETOF(particle_wrapper_t, use_partlab_displacement),
    .me = &me_bool,
};

const evalue_def_t particle_wrapper_t::evd_rotate_speed_acc = {
    .prev = &particle_wrapper_t::evd_use_partlab_displacement,
    .name = "rotate_speed_acc",
    .def = &default_true,
    .type = EV_BOOL,
    .size = 1,
    .offset = VX_OFFSETOF(particle_wrapper_t, rotate_speed_acc),
    .me = &me_bool,
};

// The text lives in the entity itself, with DEF_NAME_SIZE as its limit.
const evalue_def_t particle_wrapper_t::evd_def_name = {
    .prev = &particle_wrapper_t::evd_rotate_speed_acc,
    .name = "def_name",
    .def = nullptr,
    .type = EV_STRING,
    .size = particle_wrapper_t::DEF_NAME_SIZE,
    .offset = VX_OFFSETOF(particle_wrapper_t, def_name),
    .me = &me_string,
};

const evalue_def_t particle_wrapper_t::evd_visible_radius = {
    .prev = &particle_wrapper_t::evd_def_name,
    .name = "visible_radius",
    .def = &default_radius,
    .type = EV_REAL,
    .size = 4,
    .offset = VX_OFFSETOF(particle_wrapper_t, visible_radius),
    .me = &me_real,
};

const level_list_t particle_wrapper_t::init_list = {&game_entity_t::init_list, 1, level_codes};
// Continues with entity_t's list, not game_entity_t's, matching the base call in destroy.
const level_list_t particle_wrapper_t::destroy_list = {&entity_t::destroy_list, 1, level_codes};

particle_wrapper_t::particle_wrapper_t() = default;

particle_wrapper_t::~particle_wrapper_t() {
  delete system;
  system = nullptr;
}

// The entries are linked backwards through prev, so the root must be the last one. An entry added
// after visible_radius has to be returned here instead, or it is not reached.
const evalue_def_t* particle_wrapper_t::get_evalue_root() const { return &evd_visible_radius; }

const char* particle_wrapper_t::get_default_name() const { return "particle_wrapper"; }

const level_list_t* particle_wrapper_t::get_init_list() const { return &init_list; }

const level_list_t* particle_wrapper_t::get_destroy_list() const { return &destroy_list; }

orvex::quat_t particle_wrapper_t::rotation_quat() const {
  orvex::quat_t q;
  q.set_ypr(orientation);
  return q;
}

int particle_wrapper_t::init(int code) {
  if (const int r = game_entity_t::init(code)) return r;
  if (code != 0) return 0;
  // Lets init run again without leaking the earlier system.
  delete system;
  system = new particle_system_t();
  // The result may be ignored: after a failed load the system has no budget or buffer, so it emits
  // and draws nothing.
  system->load_def(def_name);
  for (int i = 0; i < 3; ++i) system->position[i] = position[i];
  const orvex::quat_t q = rotation_quat();
  // This and the displacement below must follow load_def, which overwrites the same fields from
  // the definition.
  if (rotate_speed_acc) {
    normal_rotate(system->flow_speed, q);
    normal_rotate(system->flow_acc, q);
  }
  system->orientation = q;
  q.get_matrix(system->orientation_matrix);
  if (!use_partlab_displacement)
    for (int i = 0; i < 3; ++i) system->displacement[i] = displacement[i];
  return 0;
}

void particle_wrapper_t::handler() {
  // Before init there is no system to run.
  if (!system) return;
  entity_proc_t* proc = get_process();
  // Without a process the step is 0 seconds, so no particle ages.
  system->update(proc ? proc->get_frame_time() : 0.0f);
}

void particle_wrapper_t::draw() {
  if (!system) return;
  // The test uses a sphere around the entity, not the particles themselves, so visible_radius has
  // to cover how far they drift. Handler does not depend on it and keeps the simulation running
  // out of view.
  if (!gfx_sphere_visible(position.data(), visible_radius, nullptr)) return;
  r_proto_t* proto = system->draw();
  if (!proto) return;
  world_queue_insert(this, proto);
  // Gives back the reference that system->draw added; otherwise the count would grow with each
  // drawn frame.
  vxapi::gfx_free_proto(proto);
}

void particle_wrapper_t::destroy(int code) {
  if (code == 0) {
    delete system;
    system = nullptr;
  }
  entity_t::destroy(code);
}

// Gives two opposite corners of a box centred on the entity, turned and then moved into place: a
// displacement of 30 runs from -15 to 15 before the rotation.
bool particle_wrapper_t::edit_get_range(float lower[3], float upper[3]) const {
  const orvex::quat_t q = rotation_quat();
  for (int i = 0; i < 3; ++i) {
    lower[i] = -displacement[i] / 2.0f;
    upper[i] = displacement[i] / 2.0f;
  }
  point_rotate(lower, q);
  point_rotate(upper, q);
  for (int i = 0; i < 3; ++i) {
    lower[i] += position[i];
    upper[i] += position[i];
  }
  return true;
}

// Appends the displacement box and three circles of visible_radius, and returns the number of
// primitives added. If either array lacks room it returns 0 and writes nothing.
int particle_wrapper_t::edit_draw(edit_draw_t* out) {
  if (!out || !out->points || !out->prims) return 0;
  if (out->max_points - out->point_count < EDIT_POINTS || out->max_prims - out->prim_count < EDIT_PRIMS) return 0;
  const int base = out->point_count;
  float(*pt)[3] = out->points + base;
  const orvex::quat_t q = rotation_quat();
  const float x = displacement[0] / 2.0f, y = displacement[1] / 2.0f, z = displacement[2] / 2.0f;
  const float corners[5][2] = {{-x, -z}, {x, -z}, {x, z}, {-x, z}, {-x, -z}};
  // Points 0 to 4 are the ring at -y and 5 to 9 the ring at +y; each repeats its first corner to
  // close the outline.
  for (int r = 0; r < 2; ++r) {
    for (int k = 0; k < 5; ++k) {
      float* p = pt[r * 5 + k];
      p[0] = corners[k][0], p[1] = r ? y : -y, p[2] = corners[k][1];
      point_rotate(p, q);
      for (int i = 0; i < 3; ++i) p[i] += position[i];
    }
  }
  // Points 10 to 17 are the four upright edges as pairs: k = 1 copies points 1 and 6 to 12 and 13.
  for (int k = 0; k < 4; ++k) {
    for (int i = 0; i < 3; ++i) {
      pt[10 + 2 * k][i] = pt[k][i];
      pt[11 + 2 * k][i] = pt[k + 5][i];
    }
  }
  const float rad = visible_radius;
  // 37 points in steps of 10 degrees, the last closing the circle. They are moved but not rotated,
  // as a sphere looks the same in every orientation.
  for (int s = 0; s <= 36; ++s) {
    const float a = static_cast<float>(s) * 0.17453294f;
    const float sn = std::sin(a) * rad, cs = std::cos(a) * rad;
    const float circles[3][3] = {{sn, cs, 0.0f}, {sn, 0.0f, cs}, {0.0f, sn, cs}};
    for (int c = 0; c < 3; ++c)
      for (int i = 0; i < 3; ++i) pt[18 + 37 * c + s][i] = circles[c][i] + position[i];
  }
  // Indices start at base, so shapes already in the arrays stay intact. The outlines count points
  // (5 or 37), while the upright edges count pairs: 4 for 8 points.
  const edit_prim_t prims[EDIT_PRIMS] = {
      {2, base + 0, 5, white},          {2, base + 5, 5, white},          {1, base + 10, 4, white},
      {2, base + 18, 37, circle_colour}, {2, base + 55, 37, circle_colour}, {2, base + 92, 37, circle_colour},
  };
  for (const edit_prim_t& p : prims) out->prims[out->prim_count++] = p;
  out->point_count += EDIT_POINTS;
  return EDIT_PRIMS;
}
