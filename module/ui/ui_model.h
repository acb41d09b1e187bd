// The main menu's 3D backdrop: a scene model from "/defs/menu/menu1.def"
// with a truck and a trailer of random makes standing in it, seen by a
// camera that flies once from a start to an end placement marked by the
// scene's bones "camera0".."camera3", swinging sideways on the way.
#pragma once

#include <memory>

#include "base/truck_model.h"
#include "ui/scene_flight.h"
#include "vx/containers.h"
#include "vx/math.h"
#include "vx/render.h"
#include "vx/ui.h"

class ui_model_t : public ui_view_t, public scene_flight_t {
 public:
  ui_model_t();
  ~ui_model_t() override;
  const evalue_def_t* get_evalue_root() const override;
  const level_list_t* get_init_list() const override;
  const level_list_t* get_destroy_list() const override;
  void handler() override;
  int init(int code) override;
  void destroy(int code) override;
  void draw(r_queue_t* queue) override;

  bool is_flying() const override { return flight_time < move_length; }
  // The next step ends the flight at the end placement.
  void skip_flight() override { flight_time = move_length - 0.001f; }
  void set_wheel_detail(bool high) override;

  // Camera at position fraction u and rotation fraction r of the flight.
  void place_camera(float u, float r);
  void load_menu_scene();
  // Builds vehicle from the make's own variants (a truck without its interior,
  // with a random paint), colour -1.
  void build_menu_vehicle(truck_model_t& vehicle, const char* make, const char* kind, int flag);
  // The paint variants of a trailer make: items of "material0" of its base, minus 1, at least 1.
  static int trailer_paint_count(const char* make);

  // The users of the class's shared light and fog.
  static int shared_users();
  static const r_light_t* shared_light();
  static const fog_params_t* shared_fog();

  uint8_t move_length_change = 0;
  uint8_t rot_delay_change = 0;
  float move_length = 10.0f;
  float rot_delay = 4.5f;
  float flight_time = 0.0f;
  float camera_matrix[16];
  orvex::vec_t start_position, end_position;
  orvex::quat_t start_rotation, end_rotation;
  c_item_t* scene_model = nullptr;
  orvex::vec_t truck_position;
  orvex::vec_t trailer_position;
  orvex::vec_t camera_position;
  orvex::quat_t camera_rotation;
  float fov = 60.0f;
  c_item_t* reflection_texture = nullptr;
  std::unique_ptr<truck_model_t[]> vehicles;
  randomizer_t randomizer;

  static const evalue_def_t evd_move_length, evd_rot_delay;

 private:
  void pick_vehicles();
};
