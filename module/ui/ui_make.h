// A truck or trailer in 3D inside the view's rectangle: the showroom shows
// the makes on a turntable in a small scene with a mirrored floor, the
// notebook's trucks page the player's truck alone. The model turns by
// itself or by a drag with the left button; a new model makes the camera
// glide to a distance that suits its length.
#pragma once

#include "base/truck_model.h"
#include "vx/math.h"
#include "vx/render.h"
#include "vx/ui.h"

class ui_make_t : public ui_view_t {
 public:
  ui_make_t();
  ~ui_make_t() override;
  const level_list_t* get_init_list() const override;
  const level_list_t* get_destroy_list() const override;
  void handler() override;
  int init(int code) override;
  void destroy(int code) override;
  void draw(r_queue_t* queue) override;
  void handle_event(ui_event_t* ev) override;
  bool action(ui_view_t* sender, int type, ui_act_param_t* param) override;

  // Builds and shows a new model: names are 64 variant names of 32 bytes
  // (empty ones skipped, "interior" left out); kind "truck" or "trailer";
  // flag goes to the assembly.
  void set_model(const char* make, const char (*names)[TRUCK_VARIANT_NAME_SIZE], uint32_t colour, const char* kind,
                 int flag);
  // The model's colour, made opaque.
  void set_color(uint32_t colour);
  void load_showroom_scene();

  // The users of the class's shared light and fog.
  static int shared_users();
  static const r_light_t* shared_light();

  uint32_t scene_shown = 0;
  int32_t scene_part_count = 0;
  c_item_t* scene_model = nullptr;
  c_item_t* reflection_texture = nullptr;
  truck_model_t truck;
  float model_depth = -1500.0f;
  orvex::vec_t model_angles{0.0f, 225.0f, 0.0f};
  orvex::vec_t camera_offset{0.0f, 0.0f, -250.0f};
  int32_t drag_start_x = 0, drag_start_y = 0;
  float glide_time = 0.0f;
  orvex::vec_t glide_end, glide_start;
  orvex::vec_t drag_start_angles;
  uint32_t pressed_buttons = 0;
  uint8_t turning = 0;
  uint8_t turning_before_drag = 0;

  static constexpr float glide_seconds = 1.5f;

 private:
  void draw_truck(const float eye[3], queue_table_t* table);
  void capture_pointer(bool on);
};
