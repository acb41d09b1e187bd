// Binary markup buffers: quads in window pixels, batched by material in
// drawing order, kept between frames by the windows' layer caches.
#include <algorithm>
#include <vector>

#include "vx/api.h"
#include "vx/drawn_text.h"
#include "zml/zml_private.h"

// Copies the visible items of markup buffers into batches of quads that can be drawn again without
// the source buffer. precache scales the positions once and appends, so several buffers can share
// one set of batches; draw and draw3d then only shift, transform or tint them. Each batch in use
// holds one reference on its material, and reset gives it back and parks the batch for reuse.
struct zml_bin_buffer_t::batch_t {
  c_item_t* material = nullptr;  // held by reference
  std::vector<float> xy;         // x0 y0 x1 y1 per quad
  std::vector<float> uv;
  std::vector<uint32_t> colors;
};

using namespace vx::zml;

// Text lines kept beside the quads, allocated only once text noting is on during a precache.
struct zml_bin_buffer_t::drawn_t {
  std::vector<drawn_line_t> lines;
};

zml_bin_buffer_t::zml_bin_buffer_t() = default;

zml_bin_buffer_t::~zml_bin_buffer_t() {
  reset();
  // reset has just moved every batch in use to the spare list, so this loop frees them all.
  for (batch_t* b : spare_) delete b;
  delete drawn_;
}

void zml_bin_buffer_t::reset() {
  // Last first, so the next build takes each batch back in the same place.
  for (auto at = batches_.rbegin(); at != batches_.rend(); ++at) {
    batch_t* b = *at;
    if (b->material) ci_dec_refs(b->material);
    b->material = nullptr;
    // Clearing keeps the vectors' capacity, so a rebuild of similar size need not allocate again.
    b->xy.clear();
    b->uv.clear();
    b->colors.clear();
    spare_.push_back(b);
  }
  batches_.clear();
  quads_ = 0;
  if (drawn_) drawn_->lines.clear();
}

// Materials A A B A make three batches, since the last A must still be drawn over B.
void zml_bin_buffer_t::add_quad(const zml_item_t& it, float sx, float sy, float x, float y) {
  batch_t* b = batches_.empty() ? nullptr : batches_.back();
  // Only a run of one material shares a batch: drawing order is kept.
  if (!b || b->material != it.material) {
    if (spare_.empty()) {
      b = new batch_t;
    } else {
      b = spare_.back();
      spare_.pop_back();
    }
    b->material = it.material;
    ci_inc_refs(it.material);
    batches_.push_back(b);
  }
  // The offset is added before scaling, so it is in the item's units: x0 10, offset 5 and scale 2
  // give 30.
  const float q[4] = {(it.rect.x0 + x) * sx, (it.rect.y0 + y) * sy, (it.rect.x1 + x) * sx, (it.rect.y1 + y) * sy};
  b->xy.insert(b->xy.end(), q, q + 4);
  b->uv.insert(b->uv.end(), it.uv, it.uv + 4);
  b->colors.push_back(it.color);
  ++quads_;
}

// Starts at the buffer's current position and adds to what is already here; call reset first for a
// fresh build.
bool zml_bin_buffer_t::precache(const zml_buffer_t* buffer, float x, float y) {
  if (!buffer) return false;
  for (int i = buffer->get_position(); i < buffer->count(); ++i) {
    const zml_item_t* it = buffer->item(i);
    if (!it->material || (it->flags & ZML_ITEM_HIDDEN)) continue;
    add_quad(*it, buffer->scale_x(), buffer->scale_y(), x, y);
  }
  if (vx_drawn_text_on()) {
    if (!drawn_) drawn_ = new drawn_t;
    static std::vector<drawn_line_t> more;
    drawn_lines(*buffer, x, y, &more);
    drawn_->lines.insert(drawn_->lines.end(), more.begin(), more.end());
  }
  return true;
}

// The shift here is in final pixels, because the stored positions are already scaled.
void zml_bin_buffer_t::draw(r_queue_t* queue, float dx, float dy, uint32_t color) const {
  for (const batch_t* b : batches_)
    emit_quads(queue, b->material, static_cast<int>(b->colors.size()), b->xy.data(), b->uv.data(), b->colors.data(), dx,
               dy, nullptr, color);
  // A fully transparent draw shows nothing.
  if (drawn_ && queue && (color >> 24) != 0)
    for (const drawn_line_t& l : drawn_->lines)
      vx_drawn_text_note(l.x + dx, l.y + dy, l.text.data(), static_cast<unsigned>(l.text.size()));
}

void zml_bin_buffer_t::draw3d(r_queue_t* queue, const float m[12], uint32_t color) const {
  for (const batch_t* b : batches_)
    emit_quads(queue, b->material, static_cast<int>(b->colors.size()), b->xy.data(), b->uv.data(), b->colors.data(), 0,
               0, m, color);
}

bool zml_bin_buffer_t::get_bounds(ui_rect_t* out) const {
  bool any = false;
  ui_rect_t r;
  for (const batch_t* b : batches_)
    for (size_t i = 0; i + 3 < b->xy.size(); i += 4) {
      const float x0 = std::min(b->xy[i], b->xy[i + 2]), x1 = std::max(b->xy[i], b->xy[i + 2]);
      // y0 takes the larger value and y1 the smaller: a quad from y 0 to 20 gives y0 20 and y1 0.
      const float y0 = std::max(b->xy[i + 1], b->xy[i + 3]), y1 = std::min(b->xy[i + 1], b->xy[i + 3]);
      if (!any) {
        r = {x0, x1, y0, y1};
        any = true;
      } else {
        r.x0 = std::min(r.x0, x0), r.x1 = std::max(r.x1, x1), r.y0 = std::max(r.y0, y0), r.y1 = std::min(r.y1, y1);
      }
    }
  // With no quads, out receives a default rectangle and the result is false.
  if (out) *out = r;
  return any;
}
