// "particles.particle_wrapper": a particle system placed by a world script or
// a map at a fixed spot. The placement is taken once, at init.
#pragma once

#include "base/game_entity.h"
#include "world/particle_system.h"

class particle_wrapper_t : public game_entity_t {
 public:
  particle_wrapper_t();
  ~particle_wrapper_t() override;

  const evalue_def_t* get_evalue_root() const override;
  // The spawn box (two rectangles and their edges) and three circles of the
  // visibility sphere: 129 points, 6 primitives.
  int edit_draw(edit_draw_t* out) override;
  // The spawn box's two corners, rotated and moved by the placement.
  bool edit_get_range(float lower[3], float upper[3]) const override;
  const char* get_default_name() const override;
  // Advances the system by the process's frame time.
  void handler() override;
  // At 0: makes the system from "def_name" and places it.
  int init(int code) override;
  void destroy(int code) override;
  // Queues the system when its visibility sphere is in view.
  void draw() override;
  const level_list_t* get_init_list() const override;
  const level_list_t* get_destroy_list() const override;

  enum : int { DEF_NAME_SIZE = 64, EDIT_POINTS = 129, EDIT_PRIMS = 6 };

  float displacement[3] = {0.0f, 0.0f, 0.0f};
  bool use_partlab_displacement = true;
  bool rotate_speed_acc = true;
  char def_name[DEF_NAME_SIZE] = {};
  float visible_radius = 1.0f;
  particle_system_t* system = nullptr;

  static const evalue_def_t evd_position;
  static const evalue_def_t evd_rotation;
  static const evalue_def_t evd_displacement;
  static const evalue_def_t evd_use_partlab_displacement;
  static const evalue_def_t evd_rotate_speed_acc;
  static const evalue_def_t evd_def_name;
  static const evalue_def_t evd_visible_radius;
  static const level_list_t init_list;
  static const level_list_t destroy_list;

 private:
  orvex::quat_t rotation_quat() const;
};
