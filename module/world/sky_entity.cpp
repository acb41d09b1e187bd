/*
 * Draws a mesh list that stays centred on the camera and registers it as the world's reflection
 * entity. Init at -10 reads the meshes before registering, and destroy at 0 undoes the
 * registration before the base class tears down. Drawing goes through draw_skybox, as the
 * constructor clears the ordinary draw flag.
 */
#include "world/sky_entity.h"

#include <cstring>

#include "vx/codes.h"
#include "vx/gfx.h"
#include "vx/math.h"
#include "world/world_types.h"

namespace {
const int init_codes[] = {-10};
const int destroy_codes[] = {0};
}  // namespace

const level_list_t sky_e::init_list = {&map_e::init_list, 1, init_codes};
const level_list_t sky_e::destroy_list = {&map_e::destroy_list, 1, destroy_codes};

sky_e::sky_e() { draw_flags &= static_cast<uint8_t>(~ENT_DRAW); }

sky_e::~sky_e() = default;

const char* sky_e::get_type() const { return "world.sky"; }
const level_list_t* sky_e::get_init_list() const { return &init_list; }
const level_list_t* sky_e::get_destroy_list() const { return &destroy_list; }

int sky_e::init(int code) {
  if (int r = game_entity_t::init(code)) return r;
  if (code != -10) return 0;
  if (!read_mesh_list()) return -1;
  world_set_reflection_entity(this, get_item());
  return 0;
}

void sky_e::destroy(int code) {
  // Init registers only after the mesh list was read, so without a list there is nothing to reset.
  if (code == 0 && mesh_list()) world_reset_reflection_entity(this, get_item());
  map_e::destroy(code);
}

const float* sky_e::frame_matrix(const float* matrix) {
  auto* copy = static_cast<float*>(world_frame_alloc(this, 16 * sizeof(float)));
  if (copy) std::memcpy(copy, matrix, 16 * sizeof(float));
  return copy;
}

void sky_e::draw() {
  gfx_push_identity();
  const orvex::vec_t eye = mult_zero_matrix(gfx_camera_inverse());
  // Moves the entity's position onto the eye: eye (10, 2, 0) and position (0, 0, 5) give (10, 2,
  // -5).
  const float shift[3] = {eye.x - position.x, eye.y - position.y, eye.z - position.z};
  gfx_translate(shift);
  proto_matrix = frame_matrix(gfx_world_matrix());
  draw_visible();
  proto_matrix = nullptr;
  gfx_pop();
}

void sky_e::draw_skybox(int) { draw(); }

void sky_e::draw_sun(int) {}

const entity_reg_t sky_record = world_class_record<sky_e>("world.sky", false);
