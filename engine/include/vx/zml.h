// Text markup ("zml"): texts with tags laid out into lines of glyph and image
// quads inside a view's rectangle, kept in markup buffers and drawn through
// render queues. The tags, the layout rules and the ".font" format are
// described in engine/zml/format.md.
//
// Coordinates: a layout works in window pixels and hands its quads out in
// the units of the view rectangle it was given (reference units when the
// view is reference-scaled, else pixels), with y growing upward. Binary
// buffers keep quads in window pixels, ready to draw.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "vx/api_types.h"

#pragma GCC visibility push(default)

// A rectangle of the user interface: x0 left, x1 right, y0 top, y1 bottom;
// y grows upward, so y0 >= y1 for a rectangle the right way up.
struct ui_rect_t {
  float x0 = 0.0f;
  float x1 = 0.0f;
  float y0 = 0.0f;
  float y1 = 0.0f;
};

// ---- fonts ----

// A bitmap font: a grid of glyph cells in one texture, drawn through its
// material. The item type of ".font" files gives one as the item's data.
struct zml_font_t {
  int height = 0;    // pixels of a line of the font, without the leading
  int leading = 0;   // pixels added between lines
  int baseline = 0;  // pixels from the cell's top to the baseline
  int cell_y = 0;    // pixels from a line's top down to its cells' top (0 or less)
  int scale = 1;     // screen pixels per texel
  int first = 32;    // the character of the first cell
  int count = 0;     // cells
  int columns = 1;   // cells per row of the texture
  int cell_w = 0;    // texels
  int cell_h = 0;
  int atlas_w = 1;  // texture size in texels, for texture coordinates
  int atlas_h = 1;
  uint8_t advance[256] = {};  // texels each character advances (0: not in the font)
  int origin = 0;             // texels from a cell's left edge to the pen
  uint16_t ink_x[256] = {};   // texels from a cell's left edge to the part drawn
  uint16_t ink_w[256] = {};   // texels of the part drawn (0: nothing)
  // Pen shifts between two characters (texels), sorted by pair (first << 8 | second).
  struct kern_t {
    uint16_t pair;
    int16_t shift;
  };
  std::vector<kern_t> kerning;
  c_item_t* material = nullptr;  // held by reference; null: glyphs are laid out, not drawn

  // Screen pixels the character advances.
  int width_of(unsigned char c) const { return advance[c] * scale; }
  // Screen pixels from the pen to the left edge of the part drawn, and its width.
  int ink_left(unsigned char c) const { return (ink_x[c] - origin) * scale; }
  int ink_width(unsigned char c) const { return ink_w[c] * scale; }
  // Screen pixels the pen moves between the two characters (0 for most pairs).
  int kerning_of(unsigned char a, unsigned char b) const;
  // Texture coordinates of the part of the character's cell drawn (u0 v0 u1 v1, v down).
  bool uv_of(unsigned char c, float out[4]) const;
};

// The ".font" item type (registered by zml_init).
c_item_ops* zml_font_ops();
// The font a "<font NAME>" tag or a default names: "/fonts/default.font" for
// null, otherwise the loaded font; the engine's built-in font when it cannot
// be loaded. Valid until zml_shutdown.
const zml_font_t* zml_find_font(const char* name);
// The built-in font (no material).
const zml_font_t* zml_builtin_font();

// ---- items and buffers ----

// zml_item_t::kind: the character of a glyph, or none.
enum : int { ZML_KIND_NONE = -1 };
// zml_item_t::flags.
enum : uint32_t {
  ZML_ITEM_HIDDEN = 0x01,  // outside the layout box (or hidden by its owner): not drawn
  ZML_ITEM_IMAGE = 0x04,   // an image or a quad, not a glyph
};

struct zml_item_t {
  int kind = ZML_KIND_NONE;
  uint32_t flags = 0;
  ui_rect_t rect;                // in the buffer's units
  float uv[4] = {0, 0, 1, 1};    // u0 v0 u1 v1
  uint32_t color = 0xFFFFFFFFu;  // RGBA bytes, red lowest
  c_item_t* material = nullptr;  // held by reference while in a buffer
};

// The size of one item in a buffer's byte budget.
enum : size_t { ZML_ITEM_BYTES = 64 };

class zml_buffer_t {
 public:
  // bytes: the most the buffer may hold (ZML_ITEM_BYTES per item); 0 for no limit.
  explicit zml_buffer_t(size_t bytes = 0);
  ~zml_buffer_t();
  zml_buffer_t(const zml_buffer_t&) = delete;
  zml_buffer_t& operator=(const zml_buffer_t&) = delete;

  // Empties the buffer and rewinds it.
  void reset();
  int count() const { return static_cast<int>(items_.size()); }
  bool empty() const { return items_.empty(); }
  const zml_item_t* item(int i) const;
  // Callers may change an item's rect, flags or colour (not its material).
  zml_item_t* item(int i);
  // The item walk: the read position, and the item at it (advancing), null at the end.
  void set_position(int i);
  int get_position() const { return pos_; }
  zml_item_t* next();
  // The union of every item's rect; false (and an empty rect) without items.
  bool get_bounds(ui_rect_t* out) const;
  // Moves the items from the read position on.
  void offset(float dx, float dy);
  // An item as it stands (the buffer takes a reference of its material);
  // false when the buffer is full.
  bool insert(const zml_item_t& item);
  // A quad in the buffer's units; false when the buffer is full.
  bool insert_quad(const ui_rect_t& rect, c_item_t* material, uint32_t color, const float* uv = nullptr);
  // Appends another buffer's items (its scale comes along when this one is empty).
  bool append(const zml_buffer_t& other);
  // Inserts the drawable items from the read position on into the queue,
  // moved by (x, y) buffer units.
  void flush(r_queue_t* queue, float x, float y) const;

  // Window pixels per buffer unit, set by zml_buffer_get from the bounds.
  float scale_x() const { return sx_; }
  float scale_y() const { return sy_; }
  void set_scale(float sx, float sy);
  size_t capacity_bytes() const { return bytes_; }

 private:
  friend bool zml_buffer_get(zml_buffer_t* buffer, bool append);
  bool room_for(size_t n) const;
  std::vector<zml_item_t> items_;
  size_t bytes_;
  int pos_ = 0;
  float sx_ = 1.0f, sy_ = 1.0f;
};

// Quads ready to draw, in window pixels, batched by material in order: what
// a window's layer cache holds between rebuilds.
class zml_bin_buffer_t {
 public:
  zml_bin_buffer_t();
  ~zml_bin_buffer_t();
  zml_bin_buffer_t(const zml_bin_buffer_t&) = delete;
  zml_bin_buffer_t& operator=(const zml_bin_buffer_t&) = delete;

  void reset();
  // Appends the shown items of the buffer from its read position on, moved
  // by (x, y) of the buffer's units.
  bool precache(const zml_buffer_t* buffer, float x, float y);
  bool empty() const { return quads_ == 0; }
  int quad_count() const { return quads_; }
  int batch_count() const { return static_cast<int>(batches_.size()); }
  // One proto per batch into the queue, moved by (dx, dy) pixels, colours
  // multiplied by color. The protos use frame-cache memory (gfx_cache_*).
  void draw(r_queue_t* queue, float dx, float dy, uint32_t color = 0xFFFFFFFFu) const;
  // The same with every point (x, y) taken to world space by the affine map
  // m (3 rows of 4: world = m * (x, y, 0, 1)).
  void draw3d(r_queue_t* queue, const float m[12], uint32_t color = 0xFFFFFFFFu) const;
  // The union of the quads, in pixels; false when empty.
  bool get_bounds(ui_rect_t* out) const;

 private:
  struct batch_t;
  struct drawn_t;  // the glyphs' lines, kept only for the drawn-text record
  void add_quad(const zml_item_t& it, float sx, float sy, float x, float y);
  std::vector<batch_t*> batches_;
  // Batches of earlier builds with their storage, reused by the next build:
  // a layer rebuilt every frame allocates nothing once they have grown.
  std::vector<batch_t*> spare_;
  drawn_t* drawn_ = nullptr;
  int quads_ = 0;
};

// ---- the markup system ----

// Start-up and shutdown (the module's guard process calls both).
void zml_init();
void zml_shutdown();
// Whether renders translate "@@key@@" through lcl_translate first (on after zml_init).
void zml_localized(bool on);
bool zml_is_localized();
// The user interface's reference area (ui_init sets it): the units of
// reference-scaled rectangles.
void zml_set_reference_mode(int width, int height);
void zml_get_reference_mode(int* width, int* height);

// The layout box of the following renders: the window's size in pixels
// (0 or less: the reference size), the view rectangle, and whether the
// rectangle is in reference units (else in pixels).
void zml_set_bounds(int window_w, int window_h, const ui_rect_t* rect, bool reference_scaled);
// Lays the text out into the current result (replacing it). False for a null
// text. A malformed tag is logged with the text and left out.
bool zml_render(const char* text);
// Empties the current result.
void zml_reset();
// Copies the current result into the buffer, after its items (append) or in
// their place; false when the buffer cannot hold it (it is left as it was).
bool zml_buffer_get(zml_buffer_t* buffer, bool append);
void zml_buffer_flush(const zml_buffer_t* buffer, r_queue_t* queue, float x, float y);
// The bounds of the text laid out in the current box (the current result is kept).
bool zml_get_bounds(const char* text, ui_rect_t* out);

// Tests and benchmarks: renders since the library loaded (null texts too).
uint64_t vx_zml_render_count();

#pragma GCC visibility pop
