// Markup buffers: laid-out items with the references of their materials.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "vx/api.h"
#include "vx/drawn_text.h"
#include "zml/zml_private.h"

using namespace vx::zml;

// Keeps laid-out items in one array with a position in it, and turns the items from that position
// on into draw calls and readable text lines. Every stored item with a material holds a reference
// on it, taken in insert and given back in reset, so items must enter through insert. A byte limit
// of zero means no limit.
zml_buffer_t::zml_buffer_t(size_t bytes) : bytes_(bytes) {}

zml_buffer_t::~zml_buffer_t() { reset(); }

// The scale and the byte limit survive a reset.
void zml_buffer_t::reset() {
  for (zml_item_t& it : items_)
    if (it.material) ci_dec_refs(it.material);
  items_.clear();
  pos_ = 0;
}

const zml_item_t* zml_buffer_t::item(int i) const {
  return i >= 0 && i < count() ? &items_[static_cast<size_t>(i)] : nullptr;
}

zml_item_t* zml_buffer_t::item(int i) { return i >= 0 && i < count() ? &items_[static_cast<size_t>(i)] : nullptr; }

// A position equal to count() is allowed and means the end, where next returns null.
void zml_buffer_t::set_position(int i) { pos_ = std::clamp(i, 0, count()); }

// The pointer lasts only until an insert or a reset, which can move or destroy the items.
zml_item_t* zml_buffer_t::next() {
  if (pos_ >= count()) return nullptr;
  return &items_[static_cast<size_t>(pos_++)];
}

// Covers all items, including hidden ones and those before the position. y0 ends up as the largest
// y and y1 as the smallest, even if a rectangle is flipped.
bool zml_buffer_t::get_bounds(ui_rect_t* out) const {
  ui_rect_t b;
  if (items_.empty()) {
    if (out) *out = b;
    return false;
  }
  b = items_[0].rect;
  for (const zml_item_t& it : items_) {
    b.x0 = std::min({b.x0, it.rect.x0, it.rect.x1});
    b.x1 = std::max({b.x1, it.rect.x0, it.rect.x1});
    b.y0 = std::max({b.y0, it.rect.y0, it.rect.y1});
    b.y1 = std::min({b.y1, it.rect.y0, it.rect.y1});
  }
  if (out) *out = b;
  return true;
}

// Moves only the items from the position on, so a caller can shift what it has just added and
// leave the rest.
void zml_buffer_t::offset(float dx, float dy) {
  for (size_t i = static_cast<size_t>(pos_); i < items_.size(); ++i) {
    ui_rect_t& r = items_[i].rect;
    r.x0 += dx, r.x1 += dx, r.y0 += dy, r.y1 += dy;
  }
}

// Counts a fixed size per item: a limit worth ten items that already holds eight accepts two more
// but not three.
bool zml_buffer_t::room_for(size_t n) const { return bytes_ == 0 || (items_.size() + n) * ZML_ITEM_BYTES <= bytes_; }

bool zml_buffer_t::insert(const zml_item_t& item) {
  if (!room_for(1)) return false;
  items_.push_back(item);
  if (item.material) ci_inc_refs(item.material);
  return true;
}

bool zml_buffer_t::insert_quad(const ui_rect_t& rect, c_item_t* material, uint32_t color, const float* uv) {
  zml_item_t it;
  it.kind = ZML_KIND_NONE;
  it.flags = ZML_ITEM_IMAGE;
  it.rect = rect;
  it.color = color;
  it.material = material;
  // Without uv the item keeps its default texture coordinates.
  if (uv) std::copy(uv, uv + 4, it.uv);
  return insert(it);
}

bool zml_buffer_t::append(const zml_buffer_t& other) {
  // Room is checked for the whole lot first, so an append is never half done. Appending to itself
  // is refused because insert would grow the array being walked.
  if (&other == this || !room_for(other.items_.size())) return false;
  // Only an empty buffer takes over the other's scale; otherwise the new items are drawn with the
  // scale already set here.
  if (items_.empty()) set_scale(other.sx_, other.sy_);
  for (const zml_item_t& it : other.items_) insert(it);
  return true;
}

// Zero, negative, infinite and NaN factors become 1.
void zml_buffer_t::set_scale(float sx, float sy) {
  sx_ = std::isfinite(sx) && sx > 0 ? sx : 1.0f;
  sy_ = std::isfinite(sy) && sy > 0 ? sy : 1.0f;
}

void zml_buffer_t::flush(r_queue_t* queue, float x, float y) const {
  if (!queue) return;
  // Scratch kept between calls: a warm frame allocates nothing here.
  static std::vector<float> xy, uv;
  static std::vector<uint32_t> colors;
  xy.clear(), uv.clear(), colors.clear();
  c_item_t* run = nullptr;
  auto emit = [&]() {
    emit_quads(queue, run, static_cast<int>(colors.size()), xy.data(), uv.data(), colors.data(), 0, 0, nullptr,
               0xFFFFFFFFu);
    xy.clear(), uv.clear(), colors.clear();
  };
  for (size_t i = static_cast<size_t>(pos_); i < items_.size(); ++i) {
    const zml_item_t& it = items_[i];
    if (!it.material || (it.flags & ZML_ITEM_HIDDEN)) continue;
    // Materials A A B send two quads when B arrives, and the call after the loop sends the last
    // one. The test for colors keeps the first item from sending an empty run.
    if (it.material != run && !colors.empty()) emit();
    run = it.material;
    const float q[4] = {(it.rect.x0 + x) * sx_, (it.rect.y0 + y) * sy_, (it.rect.x1 + x) * sx_, (it.rect.y1 + y) * sy_};
    xy.insert(xy.end(), q, q + 4);
    uv.insert(uv.end(), it.uv, it.uv + 4);
    colors.push_back(it.color);
  }
  if (!colors.empty()) emit();
  if (vx_drawn_text_on()) {
    static std::vector<drawn_line_t> lines;
    drawn_lines(*this, x, y, &lines);
    for (const drawn_line_t& l : lines)
      vx_drawn_text_note(l.x, l.y, l.text.data(), static_cast<unsigned>(l.text.size()));
  }
}

void vx::zml::drawn_lines(const zml_buffer_t& b, float x, float y, std::vector<drawn_line_t>* out) {
  out->clear();
  drawn_line_t line;
  float last_x = 0, last_y = 0;
  auto end_line = [&]() {
    while (!line.text.empty() && line.text.back() == ' ') line.text.pop_back();
    if (!line.text.empty()) out->push_back(line);
    line.text.clear();
  };
  const float sx = b.scale_x(), sy = b.scale_y();
  for (int i = b.get_position(); i < b.count(); ++i) {
    const zml_item_t& it = *b.item(i);
    if ((it.flags & (ZML_ITEM_HIDDEN | ZML_ITEM_IMAGE)) || it.kind < 0) continue;
    // A blank joins the line it stands in, wherever the font puts its box.
    if (it.kind == ' ') {
      if (!line.text.empty()) line.text.push_back(' ');
      continue;
    }
    const float gx = (it.rect.x0 + x) * sx, gy = (it.rect.y1 + y) * sy;
    // A line ends where the next glyph stands on another baseline or back to the left.
    if (!line.text.empty() && (std::fabs(gy - last_y) > 0.5f || gx + 0.5f < last_x)) end_line();
    if (line.text.empty()) line.x = gx, line.y = gy;
    // Blanks do not get here, so the next glyph is compared with the last visible one. After
    // glyphs at x 10 and 18, another at 10 starts a new line, while one at 17.6 stays, within the
    // half pixel allowed.
    last_x = gx, last_y = gy;
    line.text.push_back(it.kind >= 32 && it.kind < 127 ? static_cast<char>(it.kind) : '?');
  }
  end_line();
}
