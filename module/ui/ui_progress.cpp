/*
 * Keeps a quad in view units, which `set_value()` lays out from the current rectangle, and a pixel
 * copy that `draw()` refreshes before queueing the packet. The packet exists between init and
 * destroy with code 0; other codes reach just the base class.
 */
#include "ui/ui_progress.h"

#include <algorithm>

namespace {

const int phase0[] = {0};
const level_list_t progress_init_list = {&entity_t::init_list, 1, phase0};
const level_list_t progress_destroy_list = {&entity_t::destroy_list, 1, phase0};

const r_packet_driver_t& ui_progress_vpd_vertex() {
  static const r_packet_driver_t d = quad_driver<ui_progress_t>("ui_progress_vpd_vertex");
  return d;
}

}  // namespace

ui_progress_t::ui_progress_t() {
  drawing = static_cast<uint8_t>((drawing | UI_DRAW_LIVE) & ~UI_DRAW_CACHED);
  layer = 1;
}

const level_list_t* ui_progress_t::get_init_list() const { return &progress_init_list; }
const level_list_t* ui_progress_t::get_destroy_list() const { return &progress_destroy_list; }

int ui_progress_t::init(int code) {
  const int r = ui_view_t::init(code);
  if (code != 0) return r;
  if (has_action_target(this)) set_value(window_previews(this) ? 0.5f : 0.0f);
  proto_.make(&ui_progress_vpd_vertex(), nullptr, this, 0, get_item(), 1);
  proto_.take_material("/materials/ui/progress.mat");
  return r;
}

void ui_progress_t::destroy(int code) {
  if (code == 0) proto_.release();
  ui_view_t::destroy(code);
}

void ui_progress_t::draw(r_queue_t* queue) {
  if (!is_visible()) return;
  positions_to_pixels(this, positions_, drawn_, 4);
  proto_.queue(queue);
}

// The fraction is not stored, so outside a preview a changed rectangle shows in the bar only after
// the next `set_value()`.
void ui_progress_t::changed(uint32_t what) {
  if ((what & (UI_CHANGED_RECT | UI_CHANGED_CONTENT)) && window_previews(this)) set_value(0.5f);
  ui_view_t::changed(what);
}

void ui_progress_t::set_value(float f) {
  if (f > 1.0f) f = 1.0f;
  const float w = (rect.x1 - rect.x0) * f;
  const float left = rect.x0, right = rect.x0 + w, top = rect.y0, bottom = rect.y1;
  const float p[12] = {left, bottom, 0, left, top, 0, right, bottom, 0, right, top, 0};
  // The texture is cut, not squeezed: with f 0.25 on a view 200 wide, the quad is 50 wide and
  // shows the left quarter of the image.
  const float t[8] = {0, 1, 0, 0, f, 1, f, 0};
  std::copy(p, p + 12, positions_);
  std::copy(t, t + 8, texcoords_);
}
