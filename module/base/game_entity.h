// The game-side base of nearly every entity: a place in the world (position
// and yaw-pitch-roll), the fields scripts and the editor set ("position",
// "volume", "useable"), and the world matrix with a one-shot pending
// transform.
#pragma once

#include "vx/entity.h"
#include "vx/math.h"

class game_entity_t : public entity_t {
 public:
  game_entity_t();
  ~game_entity_t() override;

  // The "useable" record; the chain runs "useable", "position", "volume",
  // then the engine entity's.
  const evalue_def_t* get_evalue_root() const override;
  const char* get_default_name() const override;
  // At -10 the position becomes the initial position; then the engine's init.
  int init(int code) override;
  // -10 and 10 after the engine entity's.
  const level_list_t* get_init_list() const override;

  // Position, 1.0 and the rotation of the orientation.
  virtual void get_placement(placement_t* out) const;
  // The view this entity gives as the world's avatar; the base gives its placement.
  virtual void get_camera_placement(placement_t* out) const;
  // Translate by position, rotate by orientation, then the pending transform
  // once: the first call after it is set applies it and clears it.
  virtual void get_matrices(float out_matrix[16], float out_inverse[16]);

  // Makes the next get_matrices apply t (position and orientation stay).
  void set_pending_transform(const axial_t& t);

  orvex::vec_t initial_position;  // position as it was at init -10
  orvex::vec_t position;          // map centimetres
  orvex::vec_t orientation;       // yaw-pitch-roll, as quat_t::set_ypr takes it
  float volume = 1.0f;
  bool useable = false;
  axial_t pending_transform;
  bool pending_transform_set = false;

  static const evalue_def_t evd_volume;
  static const evalue_def_t evd_position;
  static const evalue_def_t evd_useable;
  static const level_list_t init_list;
};
