// An HSV colour picker: a vertical hue bar at the right edge of the view and
// a saturation-value square at its left, each with a marker; a pick with the
// mouse sets the changed flag, which the owner polls and clears.
#pragma once

#include "ui/ui_geometry.h"

// Hue in sextants (0 to 6; -1 for none), saturation and value 0 to 1, to
// red, green, blue 0 to 1; and back.
void hsv_to_rgb(float h, float s, float v, float rgb[3]);
void rgb_to_hsv(const float rgb[3], float* h, float* s, float* v);
// The vertex colour word 0xFFBBGGRR of the channels (0 to 1).
uint32_t rgb_word(const float rgb[3]);

class ui_color_pick_t : public ui_view_t {
 public:
  enum : int { BAR = 0, SQUARE = 1, HUE_MARKER = 2, SV_MARKER = 3, PIECES = 4 };
  static constexpr int BAR_ROWS = 128, BAR_VERTICES = 256, BAR_INDICES = 762;
  static constexpr int SQUARE_EDGE = 32, SQUARE_VERTICES = 1024, SQUARE_INDICES = 5766;

  ui_color_pick_t();
  const evalue_def_t* get_evalue_root() const override;
  const level_list_t* get_init_list() const override;
  const level_list_t* get_destroy_list() const override;
  void handler() override;
  int init(int code) override;
  void destroy(int code) override;
  void draw(r_queue_t* queue) override;
  bool action(ui_view_t* sender, int type, ui_act_param_t* param) override;
  // Geometry or content: the meshes built again, the marker materials taken again.
  void changed(uint32_t what) override;

  uint32_t get_color() const;
  // Moves the markers and recolours the square; the changed flag stays.
  void set_color(uint32_t colour);

  float hue() const { return hue_; }
  float saturation() const { return saturation_; }
  float value() const { return value_; }
  // Set by a pick with the mouse; the owner clears it.
  bool color_changed = false;

  const float* positions(int piece) const;
  const float* texcoords(int piece) const;
  const uint32_t* colors(int piece) const;
  const uint16_t* indices(int piece) const;
  const ui_rect_t& bar_rect() const { return bar_rect_; }
  const ui_rect_t& square_rect() const { return square_rect_; }

  int32_t hue_width = 32;
  int32_t sv_width = 64;
  char hue_cursor[64] = {};
  char sv_cursor[64] = {};

  static const evalue_def_t evd_hue_width, evd_sv_width, evd_hue_cursor, evd_sv_cursor;

 private:
  void build_meshes();
  void color_bar();
  void color_square();
  void place_markers();
  void pick(float x, float y);

  uint8_t hue_width_change_ = 0, sv_width_change_ = 0, hue_cursor_change_ = 0, sv_cursor_change_ = 0;
  uint32_t held_ = 0;
  ui_rect_t bar_rect_, square_rect_;
  float bar_positions_[3 * BAR_VERTICES] = {};
  float bar_texcoords_[2 * BAR_VERTICES] = {};
  uint16_t bar_indices_[BAR_INDICES] = {};
  uint32_t bar_colors_[BAR_VERTICES] = {};
  float square_positions_[3 * SQUARE_VERTICES] = {};
  float square_texcoords_[2 * SQUARE_VERTICES] = {};
  uint16_t square_indices_[SQUARE_INDICES] = {};
  uint32_t square_colors_[SQUARE_VERTICES] = {};
  float markers_[2][12] = {};
  float hue_ = 3.0f, saturation_ = 0.0f, value_ = 0.0f;
  view_proto_t protos_[PIECES];
  // The positions as drawn, in pixels.
  float drawn_bar_[3 * BAR_VERTICES] = {};
  float drawn_square_[3 * SQUARE_VERTICES] = {};
  float drawn_markers_[2][12] = {};
};
