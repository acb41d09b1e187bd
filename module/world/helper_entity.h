// Helpers: markers that world scripts and the editor place to name a spot or
// a volume. They do no work; code that uses one reads its fields.
#pragma once

#include <cstdint>
#include <string>

#include "vx/entity.h"
#include "vx/math.h"

class helper_t : public entity_t {
 public:
  helper_t();
  ~helper_t() override;

  // "text", "draw_color", "size", "position", then the engine entity's.
  const evalue_def_t* get_evalue_root() const override;
  const char* get_default_name() const override;

  orvex::vec_t position;
  orvex::vec_t size;
  orvex::vec_t draw_color;
  std::string text;
  uint32_t spare = 0;

  static const evalue_def_t evd_position, evd_size, evd_draw_color, evd_text;
};

// "helpers.box_helper": a box of the given size, drawn by the editor as a wire box.
class box_helper_t : public helper_t {
 public:
  box_helper_t();

  // The twelve edges in one primitive; 0 when out has no room for them.
  int edit_draw(edit_draw_t* out) override;
  const char* get_default_name() const override;

  // The colour word of the wire box: red in the low byte, then green and blue.
  uint32_t color_word() const;
};

extern const entity_reg_t box_helper_record;
