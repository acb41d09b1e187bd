/*
 * Turns one target point into a batch of decal casts when code 1009 reaches init. The target
 * becomes an offset from the placer, and its length and angles serve every decal; three random
 * draws then tilt the angles for each one, and a cast of the same length goes to decal_place. The
 * placer counts as a placement user around the whole loop, so the shared decal state lasts from
 * one cast to the next.
 */
#include "world/decal_placer.h"

#include <cstring>

#include "vx/codes.h"
#include "vx/containers.h"
#include "world/decal_entity.h"
#include "world/decal_placement.h"
#include "world/world_types.h"

namespace {

const int init_codes[] = {1009};
const float default_target[3] = {0.0f, -10.0f, 0.0f};
const int32_t default_seed = 12345;
const int32_t default_count = 1;

#define PLACER_FIELD(field, before, ev_type, editor, bytes, def_value)                                  \
  const evalue_def_t decal_wrap_placer_t::evd_##field = {.prev = before,                               \
                                                         .name = #field,                               \
                                                         .def = def_value,                             \
                                                         .type = ev_type,                              \
                                                         .size = bytes,                                \
                                                         .offset = VX_OFFSETOF(decal_wrap_placer_t, field), \
                                                         .me = &editor};

}  // namespace

// Each record points to the one before it and get_evalue_root hands out the last, so a new field
// must be linked into this chain, and the root moved when it ends the chain.
PLACER_FIELD(project_direction, &game_entity_t::evd_useable, EV_POINT, me_point, 12, default_target)
PLACER_FIELD(fluctuation, &evd_project_direction, EV_POINT, me_point, 12, nullptr)
PLACER_FIELD(rand_seed, &evd_fluctuation, EV_INT, me_int, 4, &default_seed)
PLACER_FIELD(decal_count, &evd_rand_seed, EV_INT, me_int, 4, &default_count)
PLACER_FIELD(decal_script, &evd_decal_count, EV_STRING, me_string, decal_wrap_placer_t::SCRIPT_SIZE, nullptr)

const level_list_t decal_wrap_placer_t::init_list = {&game_entity_t::init_list, 1, init_codes};

const entity_reg_t decal_wrap_placer_record = world_class_record<decal_wrap_placer_t>("decals.wrap.placer", false);

const evalue_def_t* decal_wrap_placer_t::get_evalue_root() const { return &evd_decal_script; }
const char* decal_wrap_placer_t::get_default_name() const { return "decals.wrap.placer"; }
const level_list_t* decal_wrap_placer_t::get_init_list() const { return &init_list; }

int decal_wrap_placer_t::edit_set_initial(const evalue_def_t* field) {
  // Other fields get 1 and stay untouched; only the target depends on where the placer stands.
  if (!field || !field->name || std::strcmp(field->name, "project_direction") != 0) return 1;
  project_direction = position + orvex::vec_t(0.0f, -10.0f, 0.0f);
  return 0;
}

int decal_wrap_placer_t::init(int code) {
  if (int r = game_entity_t::init(code)) return r;
  if (code != 1009) return 0;
  decal_placement_acquire(-1);
  // From here the field holds an offset, no longer a world point: a placer at (5, 20, 0) with its
  // target at (5, 10, 0) keeps (0, -10, 0).
  project_direction = project_direction - position;
  const float length = project_direction.length();
  const orvex::vec_t angles = cartes_2_ypr(project_direction.data());
  randomizer_t random(static_cast<uint32_t>(rand_seed));
  for (int32_t i = 0; i < decal_count; ++i) {
    // The draws are taken in this order for each decal; swapping them would move the decals that a
    // given seed yields. A draw of 0.5 leaves its angle alone, and r2 = 0.75 with fluctuation.y =
    // 10 adds 5 degrees of pitch.
    const float r1 = random.rand(), r2 = random.rand(), r3 = random.rand();
    // cartes_2_ypr gives pitch first, then yaw.
    const float varied[3] = {angles.x + (r2 - 0.5f) * 2.0f * fluctuation.y,
                             angles.y + (r3 - 0.5f) * 2.0f * fluctuation.x,
                             angles.z + (r1 - 0.5f) * 2.0f * fluctuation.z};
    const orvex::vec_t unit = ypr_2_cartes(varied).normalized();
    const orvex::vec_t end = position + unit * length;
    decal_params_t params;
    params.angle = 0.0f;
    // A spread of -1 is not positive, so only the contact itself gets a decal, not the geoms
    // around it.
    decal_place(get_process(), position.data(), end.data(), nullptr, decal_script, &params, true, -1.0f);
  }
  decal_placement_release();
  return 0;
}
