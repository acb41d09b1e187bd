// "decals.wrap.placer": when its world starts, places a number of decals
// from one script along a direction, each direction turned by a seeded
// random amount up to the fluctuation.
#pragma once

#include <cstdint>

#include "base/game_entity.h"

class decal_wrap_placer_t : public game_entity_t {
 public:
  const evalue_def_t* get_evalue_root() const override;
  // "project_direction" starts below the placer.
  int edit_set_initial(const evalue_def_t* field) override;
  const char* get_default_name() const override;
  // At 1009: the placements.
  int init(int code) override;
  const level_list_t* get_init_list() const override;

  enum : int { SCRIPT_SIZE = 64 };

  orvex::vec_t project_direction{0.0f, -10.0f, 0.0f};  // the target point
  orvex::vec_t fluctuation{0.0f, 0.0f, 0.0f};         // degrees of yaw, pitch and roll
  int32_t rand_seed = 12345;
  int32_t decal_count = 1;
  char decal_script[SCRIPT_SIZE] = {};

  static const evalue_def_t evd_project_direction, evd_fluctuation, evd_rand_seed, evd_decal_count, evd_decal_script;
  static const level_list_t init_list;
};

extern const entity_reg_t decal_wrap_placer_record;
