// The editor's two cameras on their common base: the top camera looks
// straight down, snaps the cursor to its grid and keeps the grid step; the
// free camera flies through the map. The active one is the world's avatar
// and keeps the overview map centred on itself.
#pragma once

#include <cstdint>

#include "base/game_entity.h"
#include "vx/entity.h"
#include "vx/math.h"

class editor_ctrl_t;
class area_map_view_t;
struct c_item_t;

enum camera_kind_t : int32_t { CAMERA_KIND_BASE = 0, CAMERA_KIND_TOP = 1, CAMERA_KIND_FREE = 2 };

inline constexpr float camera_switch_delay = 0.2f;

class map_view_camera_t : public game_entity_t {
 public:
  map_view_camera_t();
  ~map_view_camera_t() override;

  // 0: the overview window, found or inserted once per process.
  int init(int code) override;
  // 0: lets the overview window go.
  void destroy(int code) override;
  const level_list_t* get_init_list() const override;
  const level_list_t* get_destroy_list() const override;

  // x and z from the point; the height stays.
  virtual void set_position(const float p[3]);
  virtual void get_position(float out[3]) const;
  // The ground point under a screen position (-1 .. 1 across the viewport),
  // p.y giving the ground's height; the base writes (0, 0, 0).
  virtual void screen_to_ground(float x, float y, float p[3], bool no_snap);
  // The matrix from map points to screen units; null when there is none.
  virtual const float* get_view_matrix() const;
  // The camera's keys, read each frame while it is the avatar.
  virtual void process_input();

  // The camera-switch key, each frame while it is held: after the delay the
  // camera of mode becomes active where this one stands.
  void switch_camera_debounced(int32_t mode);
  // Moves the overview map with the camera; rebuilds it after 2000 cm.
  void update_overview_map();

  // Whether the world's avatar is this camera.
  bool is_avatar() const;
  // The editor controller of the camera's world, or null.
  editor_ctrl_t* controller() const;
  float frame_time() const;

  // position (the entity's) in cm; angles in degrees: pitch, yaw, roll.
  orvex::vec_t angles;
  uint8_t moved = 1;
  float switch_timer = camera_switch_delay;
  int32_t camera_kind = CAMERA_KIND_BASE;

  static const level_list_t init_list;
  static const level_list_t destroy_list;
};

class editor_camera_t : public map_view_camera_t {
 public:
  editor_camera_t();
  // Position, weight 1 and the rotation of angles.
  void get_camera_placement(placement_t* out) const override;
  // Translated by position, rotated by angles; the inverse beside it.
  void get_matrices(float out_matrix[16], float out_inverse[16]) override;
  const level_list_t* get_init_list() const override;

  static const level_list_t init_list;
};

class editor_free_camera_t : public editor_camera_t {
 public:
  editor_free_camera_t();
  int init(int code) override;
  void handler() override;
  // Look, fly, the camera switch, the height step and the overview map key.
  void process_input() override;

  // The view's far plane from the controller (50000 without one).
  void apply_far_plane();

  float key_timer = 0.0f;
};

class editor_top_camera_t : public editor_camera_t {
 public:
  editor_top_camera_t();
  int init(int code) override;
  void handler() override;
  // Zoom, then the editing keys.
  void process_input() override;
  // Keeps the view-projection matrix of the frame for the hit tests.
  void draw() override;
  void screen_to_ground(float x, float y, float p[3], bool no_snap) override;
  const float* get_view_matrix() const override;

  // Over the point at the height of zoom; raises the far plane to suit.
  void set_target(const float p[3]);
  // The height zoom gives: 0.1 -> 2500, 1 -> 250000, never below 10 m.
  static constexpr float min_top_height = 1000.0f;
  static float height_for_zoom(float zoom);

  float zoom = 0.1f;
  int32_t grid_step = 100;
  float grid_step_inverse = 0.01f;
  orvex::mat_sq_t view_projection;
  bool projection_valid = false;  // a draw has set view_projection
  float key_timer = 0.0f;
};

// The far plane the top camera needs at a height, given the current one.
int32_t top_camera_far_plane(float height, int32_t far_plane);

// ---- the overview map, shared by the cameras of every editor world ----

struct overview_map_state_t {
  c_item_t* window = nullptr;  // group "gameui_map", name "map"
  c_item_t* map = nullptr;     // its component 1000
  bool shown = false;
  bool city_view = false;
  orvex::vec_t last_position;
  float zoom = 140000.0f;
  int32_t city = -1;
};

overview_map_state_t& overview_map_state();
// The next update rebuilds.
void invalidate_overview_map();

// The module's view of the area-map component, or null.
area_map_view_t* overview_view();

extern const entity_reg_t editor_top_camera_record;
extern const entity_reg_t editor_free_camera_record;
