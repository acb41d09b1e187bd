// What the markup family's units share.
#pragma once

#include <string>
#include <vector>

#include "vx/zml.h"

namespace vx::zml {

// The layout box of the next renders (zml_set_bounds).
struct bounds_t {
  float left = 0.0f, top = 0.0f;  // the box's top-left corner, in rect units
  float width = 0.0f;             // pixels; 0: no width (nothing wraps or overflows sideways)
  float height = 0.0f;            // pixels; 0: no height
  float sx = 1.0f, sy = 1.0f;     // rect units per pixel
};

const bounds_t& current_bounds();

// Lays the text out into out (replacing its items) in the box.
void layout(const char* text, const bounds_t& box, zml_buffer_t* out);

// "/fonts/x.font" from a font tag's value; empty when it cannot name a font.
std::string font_path(const char* name);
void register_font_type();
void release_fonts();

// A file name relative to another file's folder; false for names that leave
// their device ("..", empty parts).
bool relative_name(const char* base_file, const char* name, std::string* out);

// Logs a malformed tag once per text (a bounded memory of texts).
void report(const char* text, const char* what);
void forget_reports();

// Material items by name for images, held until zml_shutdown. Null when the
// name does not give a material.
c_item_t* image_material(const char* name);
void release_materials();

// Quads of one material into the queue as protos over frame-cache arrays.
// xy: x0 y0 x1 y1 per quad (pixels, y up; y0 the top); uv: u0 v0 u1 v1 per
// quad; colors: one per quad. The points are moved by (dx, dy), or taken
// through m (3 rows of 4) when it is given; colours are multiplied by tint.
void emit_quads(r_queue_t* queue, c_item_t* material, int count, const float* xy, const float* uv,
                const uint32_t* colors, float dx, float dy, const float* m, uint32_t tint);

// The drawn-text record's view of a buffer: its visible glyphs from the read
// position on as lines, moved by (x, y) buffer units, in window pixels.
struct drawn_line_t {
  float x = 0, y = 0;
  std::string text;
};
void drawn_lines(const zml_buffer_t& b, float x, float y, std::vector<drawn_line_t>* out);

}  // namespace vx::zml
