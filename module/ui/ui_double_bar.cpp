/*
 * Draws a horizontal bar as two coloured quads: a base part from the left edge, and beside it the
 * stretch that a change would add or take away. set_values turns the fractions into corner
 * positions, a vertex count and the second quad's colour. Phase 0 of init builds a packet whose
 * drivers read those arrays back through the packet's owner, and draw converts the positions to
 * pixels just before queueing it. Colour edits arrive through a change byte that handler polls.
 */
#include "ui/ui_double_bar.h"

#include <algorithm>
#include <cmath>

namespace {

const int phase0[] = {0};
const level_list_t bar_init_list = {&entity_t::init_list, 1, phase0};
const level_list_t bar_destroy_list = {&entity_t::destroy_list, 1, phase0};

const uint32_t deflt_normal = 0xFFFFFFFFu, deflt_better = 0xFF20F020u, deflt_worse = 0xFF2020F0u;
// Both quads list their corners as bottom left, top left, bottom right, top right, so these tables
// and the positions in set_values must keep the same order.
const float bar_texcoords[16] = {0, 0, 1, 0, 0, 1, 1, 1, 0, 0, 1, 0, 0, 1, 1, 1};
const uint16_t bar_indices[12] = {0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7};

// The cast relies on init giving the packet this component as its owner.
const ui_double_bar_t& bar_of(const r_packet_t* p) { return *static_cast<const ui_double_bar_t*>(p->owner); }

const r_packet_driver_t& ui_doublebar_vpd_vertex() {
  static const r_packet_driver_t d = [] {
    r_packet_driver_t v{};
    v.name = "ui_doublebar_vpd_vertex";
    v.places[GFX_FIBRE_POSITION] = {GFX_FMT_FLOAT3,
                                    [](const r_packet_t* p) -> const void* { return bar_of(p).positions(); }};
    v.places[GFX_FIBRE_TEXCOORD0] = {GFX_FMT_FLOAT2, [](const r_packet_t*) -> const void* { return bar_texcoords; }};
    v.places[GFX_FIBRE_COLOR] = {GFX_FMT_UBYTE4_NORM,
                                 [](const r_packet_t* p) -> const void* { return bar_of(p).colors(); }};
    v.count = [](const r_packet_t* p) -> uint32_t { return bar_of(p).vertex_count(); };
    return v;
  }();
  return d;
}

const r_packet_driver_t& ui_doublebar_ipd() {
  static const r_packet_driver_t d = [] {
    r_packet_driver_t v{};
    v.name = "ui_doublebar_ipd";
    v.places[0] = {GFX_FMT_INDEX16, [](const r_packet_t*) -> const void* { return bar_indices; }};
    // Four vertices mean that the second quad is left out, so its six indices must go too.
    v.count = [](const r_packet_t* p) -> uint32_t { return bar_of(p).vertex_count() == 4 ? 6u : 12u; };
    return v;
  }();
  return d;
}

}  // namespace

// The fields form a chain through prev that ends in the base view's fields. get_evalue_root
// returns the last link, so a field added after it must become the new root. The three colours
// share one change byte.
#define BAR_FIELD(field, before, deflt)                                                                      \
  const evalue_def_t ui_double_bar_t::evd_##field = {.prev = before,                                         \
                                                     .name = #field,                                         \
                                                     .def = deflt,                                           \
                                                     .type = EV_HEX,                                         \
                                                     .size = 4,                                              \
                                                     .offset = VX_OFFSETOF(ui_double_bar_t, field),          \
                                                     .change = VX_OFFSETOF(ui_double_bar_t, colors_change_), \
                                                     .me = &me_hex};
BAR_FIELD(normal_color, &ui_view_t::evd_scaled, &deflt_normal)
BAR_FIELD(better_color, &evd_normal_color, &deflt_better)
BAR_FIELD(worse_color, &evd_better_color, &deflt_worse)
#undef BAR_FIELD

ui_double_bar_t::ui_double_bar_t() {
  drawing = static_cast<uint8_t>((drawing | UI_DRAW_LIVE) & ~UI_DRAW_CACHED);
  layer = 1;
  fill_colors(0, normal_color);
  fill_colors(1, better_color);
}

const evalue_def_t* ui_double_bar_t::get_evalue_root() const { return &evd_worse_color; }
const level_list_t* ui_double_bar_t::get_init_list() const { return &bar_init_list; }
const level_list_t* ui_double_bar_t::get_destroy_list() const { return &bar_destroy_list; }

void ui_double_bar_t::fill_colors(int quad, uint32_t color) {
  std::fill(colors_ + 4 * quad, colors_ + 4 * quad + 4, color);
}

void ui_double_bar_t::handler() {
  ui_view_t::handler();
  // The bit is cleared first, then the vertex colours are refilled, as they are copies of the
  // fields.
  if (colors_change_ & EV_CHANGED) {
    colors_change_ &= static_cast<uint8_t>(~EV_CHANGED);
    fill_colors(0, normal_color);
    fill_colors(1, better_color);
    changed(UI_CHANGED_CONTENT);
  }
}

int ui_double_bar_t::init(int code) {
  const int r = ui_view_t::init(code);
  if (code != 0) return r;
  if (has_action_target(this)) {
    if (window_previews(this))
      set_values(0.5f, 0.2f, false);
    else
      set_values(0.0f, 0.0f, false);
  }
  proto_.make(&ui_doublebar_vpd_vertex(), &ui_doublebar_ipd(), this, 0, get_item(), 0);
  proto_.take_material("/materials/ui/white.mat");
  return r;
}

void ui_double_bar_t::destroy(int code) {
  // Released before the base class tears down its part, the reverse of init.
  if (code == 0) proto_.release();
  ui_view_t::destroy(code);
}

void ui_double_bar_t::draw(r_queue_t* queue) {
  if (!is_visible()) return;
  // positions_ stays in the units of rect; the pixel result goes to drawn_, so repeated draws
  // don't convert twice.
  positions_to_pixels(this, positions_, drawn_, 8);
  proto_.queue(queue);
}

void ui_double_bar_t::changed(uint32_t what) {
  if ((what & (UI_CHANGED_RECT | UI_CHANGED_CONTENT)) && window_previews(this)) set_values(0.5f, 0.2f, false);
  ui_view_t::changed(what);
}

// Works from rect as it is at the call. Base and change are fractions of the width.
void ui_double_bar_t::set_values(float base, float change, bool lower_is_better) {
  if (base > 1.0f) base = 1.0f;
  float c = change;
  // With base 0.9 and change 0.3 the sum passes 1, so c becomes 0.1 and the bar stops at the right
  // edge.
  if (std::fabs(base + change) > 1.0f) c = change < 0.0f ? -(1.0f - base) : 1.0f - base;
  const float left = rect.x0, top = rect.y0, bottom = rect.y1, width = rect.x1 - rect.x0;
  const float s = base * width, e = (base + c) * width;
  // m is where the quads meet and k is the far end. At width 100 and base 0.5, a change of 0.2
  // gives quads 0 to 50 and 50 to 70; -0.2 gives 0 to 30 and 30 to 50.
  const float m = c <= 0.0f ? e : s, k = c <= 0.0f ? s : e;
  const float p[24] = {left,     bottom, 0, left,     top, 0, left + m, bottom, 0, left + m, top, 0,
                       left + m, bottom, 0, left + m, top, 0, left + k, bottom, 0, left + k, top, 0};
  std::copy(p, p + 24, positions_);
  if (std::fabs(c) < 0.001f) {
    count_ = 4;
    return;
  }
  count_ = 8;
  // A rise counts as better unless lower_is_better flips it.
  const bool better = (c > 0.0f) != lower_is_better;
  fill_colors(1, better ? better_color : worse_color);
}
