// A bordered box: four corners cut from one material, left and right
// borders from a second, top and bottom from a third, an inside fill from a
// fourth, one colour over all and a markup text on top; rendered once into
// a buffer that its window's layer cache draws.
#pragma once

#include <string>

#include "vx/ui.h"

class ui_frame_t : public ui_view_t {
 public:
  // A material's use in the box: whether it resolved, and the size of the
  // piece its texture gives (integer halves where the texture holds two).
  struct piece_t {
    bool present = false;
    int width = 0;
    int height = 0;
  };

  ui_frame_t();
  ~ui_frame_t() override;

  const evalue_def_t* get_evalue_root() const override;
  const level_list_t* get_init_list() const override;
  void handler() override;
  // Phase 0 looks the materials up.
  int init(int code) override;
  void zml_precache() override;
  // With UI_OFFSET_MARKUP a built frame moves its markup without a render.
  void offset(float dx, float dy, uint32_t mode) override;
  void notify(uint32_t what) override;
  // Geometry or content: rendered again; content: the materials looked up again.
  void changed(uint32_t what) override;

  const zml_buffer_t& markup() const { return buffer_; }
  bool has_content() const { return content_; }
  const piece_t& corner_piece() const { return pieces_[0]; }
  const piece_t& vline_piece() const { return pieces_[1]; }
  const piece_t& hline_piece() const { return pieces_[2]; }
  const piece_t& inside_piece() const { return pieces_[3]; }

  uint32_t color = 0xFFFFFFFFu;
  char corner[64] = {};
  char inside[64] = {};
  bool inside_inset = true;
  bool inside_tile = false;
  char vline[64] = {};
  char hline[64] = {};
  bool tile = true;
  std::string text;

  static const evalue_def_t evd_tab, evd_area, evd_color, evd_corner, evd_inside, evd_inside_inset, evd_inside_tile,
      evd_vline, evd_hline, evd_tile, evd_text;

 protected:
  void load_pieces();
  void rebuild();
  // One piece of markup laid out in the box and appended to the buffer.
  void append(const char* markup, int window_w, int window_h);

  uint8_t fields_change_ = 0;  // of color .. text

 private:
  bool content_ = false;
  zml_buffer_t buffer_;
  piece_t pieces_[4];  // corner, vertical line, horizontal line, inside
  bool rebuild_ = true;
  bool shown_ = false;
};
