/*
 * Chains three settable fields and two init levels onto the engine entity's tables, and builds the
 * entity's world matrices. Each field record points to the one before it through prev, so the root
 * getter hands out the last record.
 */
#include "base/game_entity.h"

namespace {

const float default_volume = 1.0f;
const int init_codes[] = {-10, 10};

}  // namespace

const evalue_def_t game_entity_t::evd_volume = {
    .prev = &entity_t::evd_rid,
    .name = "volume",
    .def = &default_volume,
    .type = EV_REAL,
    .size = 4,
    .offset = VX_OFFSETOF(game_entity_t, volume),
    .me = &me_real,
};

const evalue_def_t game_entity_t::evd_position = {
    .prev = &game_entity_t::evd_volume,
    .name = "position",
    .def = nullptr,
    .type = EV_POINT,
    .size = 12,
    .offset = VX_OFFSETOF(game_entity_t, position),
    .me = &me_point,
};

const evalue_def_t game_entity_t::evd_useable = {
    .prev = &game_entity_t::evd_position,
    .name = "useable",
    .def = nullptr,
    .type = EV_BOOL,
    .size = 1,
    .offset = VX_OFFSETOF(game_entity_t, useable),
    .me = &me_bool,
};

// The 2 counts the entries of init_codes, so both change together.
const level_list_t game_entity_t::init_list = {&entity_t::init_list, 2, init_codes};

game_entity_t::game_entity_t() {
  draw_flags |= ENT_DRAW;
  flags |= ENT_F_GAME;
  words[0] = 1;
  pending_transform.identity();
}

game_entity_t::~game_entity_t() = default;

const evalue_def_t* game_entity_t::get_evalue_root() const { return &evd_useable; }

const char* game_entity_t::get_default_name() const { return "object_e"; }

int game_entity_t::init(int code) {
  // Taken before the base init runs, so later changes to position do not show in the copy.
  if (code == -10) initial_position = position;
  return entity_t::init(code);
}

const level_list_t* game_entity_t::get_init_list() const { return &init_list; }

void game_entity_t::get_placement(placement_t* out) const {
  out->position = position;
  out->scale = 1.0f;
  out->rotation.set_ypr(orientation);
}

// The qualified call bypasses virtual dispatch: a subclass that overrides only get_placement keeps
// this camera view.
void game_entity_t::get_camera_placement(placement_t* out) const { game_entity_t::get_placement(out); }

void game_entity_t::get_matrices(float out_matrix[16], float out_inverse[16]) {
  axial_t a;
  a.identity();
  a.translate(position.data());
  a.rotate(orientation.data());
  // A second call gives the plain placement again, so a caller that needs the same matrices twice
  // must keep them.
  if (pending_transform_set) {
    a.mult(pending_transform.matrix, pending_transform.inverse);
    pending_transform.identity();
    pending_transform_set = false;
  }
  matrix_copy(out_matrix, a.matrix);
  matrix_copy(out_inverse, a.inverse);
}

void game_entity_t::set_pending_transform(const axial_t& t) {
  // Replaces a transform still waiting; the two are not combined.
  pending_transform = t;
  pending_transform_set = true;
}
