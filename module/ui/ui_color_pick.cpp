/*
 * Shows a hue bar and a saturation-value square and turns mouse positions in them into a colour.
 * The state is one hue, saturation and value; the vertex colours and the marker corners are
 * derived from it, by color_square and place_markers after a change. build_meshes lays out both
 * meshes in view units from the rectangle and the widths, and draw converts them to pixels. The
 * packets queued there read the pixel arrays back through callbacks, which find the picker by the
 * packet's owner and the piece by its index.
 */
#include "ui/ui_color_pick.h"

#include <algorithm>
#include <cmath>

namespace {

const int phase0[] = {0};
const level_list_t pick_init_list = {&entity_t::init_list, 1, phase0};
const level_list_t pick_destroy_list = {&entity_t::destroy_list, 1, phase0};

const int32_t deflt_hue_width = 32, deflt_sv_width = 64;
const uint32_t marker_white = 0xFFFFFFFFu;

const ui_color_pick_t& pick_of(const r_packet_t* p) { return *static_cast<const ui_color_pick_t*>(p->owner); }

// Both drivers are built once and serve all pickers, so they hold no picker's data, only callbacks
// that find it through the packet. The markers take one constant white for all corners; the meshes
// have a colour word for each vertex.
const r_packet_driver_t& color_pick_vpd_vertex(bool marker) {
  auto make = [](bool m) {
    r_packet_driver_t v{};
    v.name = "color_pick_vpd_vertex";
    v.places[GFX_FIBRE_POSITION] = {GFX_FMT_FLOAT3,
                                    [](const r_packet_t* p) -> const void* { return pick_of(p).positions(p->index); }};
    if (m) {
      v.places[GFX_FIBRE_COLOR] = {GFX_FMT_CONST_UBYTE4 | GFX_FMT_NORMALIZED,
                                   [](const r_packet_t*) -> const void* { return &marker_white; }};
    } else {
      v.places[GFX_FIBRE_COLOR] = {GFX_FMT_UBYTE4_NORM,
                                   [](const r_packet_t* p) -> const void* { return pick_of(p).colors(p->index); }};
    }
    v.places[GFX_FIBRE_TEXCOORD0] = {GFX_FMT_FLOAT2,
                                     [](const r_packet_t* p) -> const void* { return pick_of(p).texcoords(p->index); }};
    v.count = [](const r_packet_t* p) -> uint32_t {
      const int n = p->index == ui_color_pick_t::BAR      ? ui_color_pick_t::BAR_VERTICES
                    : p->index == ui_color_pick_t::SQUARE ? ui_color_pick_t::SQUARE_VERTICES
                                                          : 4;
      return static_cast<uint32_t>(n);
    };
    return v;
  };
  static const r_packet_driver_t mesh_d = make(false), marker_d = make(true);
  return marker ? marker_d : mesh_d;
}

// Only the bar and the square are indexed, as init gives the markers no index driver; so an index
// other than BAR can be read as the square.
const r_packet_driver_t& color_pick_ipd() {
  static const r_packet_driver_t d = [] {
    r_packet_driver_t v{};
    v.name = "color_pick_ipd";
    v.places[0] = {GFX_FMT_INDEX16, [](const r_packet_t* p) -> const void* { return pick_of(p).indices(p->index); }};
    v.count = [](const r_packet_t* p) -> uint32_t {
      return static_cast<uint32_t>(p->index == ui_color_pick_t::BAR ? ui_color_pick_t::BAR_INDICES
                                                                    : ui_color_pick_t::SQUARE_INDICES);
    };
    return v;
  }();
  return d;
}

// Clamping first keeps the result within 8 bits, so that rgb_word can join the channels without
// one spilling into the next; 0.5 becomes 127.5 and rounds to 128.
uint32_t channel(float c) {
  const float b = std::round(std::clamp(c, 0.0f, 1.0f) * 255.0f);
  return static_cast<uint32_t>(b);
}

uint32_t hsv_word(float h, float s, float v) {
  float rgb[3];
  hsv_to_rgb(h, s, v, rgb);
  return rgb_word(rgb);
}

bool in_rect(const ui_rect_t& r, float x, float y) {
  return x >= std::min(r.x0, r.x1) && x <= std::max(r.x0, r.x1) && y >= std::min(r.y0, r.y1) &&
         y <= std::max(r.y0, r.y1);
}

}  // namespace

void hsv_to_rgb(float h, float s, float v, float rgb[3]) {
  if (h == -1.0f) {
    rgb[0] = rgb[1] = rgb[2] = v;
    return;
  }
  // The sextant decides which channel is highest and which lowest; n is the one between, rising in
  // even sextants and falling in odd ones, hence the flipped f. With s and v at 1, h 0.25 gives i
  // 0, f 0.75 and n 0.25: red 1, green 0.25, blue 0.
  const int i = static_cast<int>(std::floor(h));
  float f = h - static_cast<float>(i);
  if (i % 2 == 0) f = 1.0f - f;
  const float m = v * (1.0f - s), n = v * (1.0f - s * f);
  float r = v, g = n, b = m;
  switch (i) {
    case 1:
      r = n, g = v, b = m;
      break;
    case 2:
      r = m, g = v, b = n;
      break;
    case 3:
      r = m, g = n, b = v;
      break;
    case 4:
      r = n, g = m, b = v;
      break;
    case 5:
      r = v, g = m, b = n;
      break;
    // Hue 6 has f 1 just as hue 0 has, so both ends of the bar give the same colour.
    default:
      break;  // 0 and 6
  }
  rgb[0] = r, rgb[1] = g, rgb[2] = b;
}

// The lowest channel picks the pair of sextants and the difference of the other two the place in
// it. Green (0, 1, 0) has red lowest and gives 3 - 1 = 2; pure red takes the second branch and
// gives 5 + 1 = 6, not 0.
void rgb_to_hsv(const float rgb[3], float* h, float* s, float* v) {
  const float r = rgb[0], g = rgb[1], b = rgb[2];
  const float hi = std::max({r, g, b}), lo = std::min({r, g, b});
  *v = hi;
  // Grey has no hue, and going on would divide by d, which is 0 here.
  if (hi == lo) {
    *h = 0.0f, *s = 0.0f;
    return;
  }
  const float d = hi - lo;
  if (r == lo)
    *h = 3.0f - (g - b) / d;
  else if (g == lo)
    *h = 5.0f - (b - r) / d;
  else
    *h = 1.0f - (r - g) / d;
  *s = d / hi;
}

uint32_t rgb_word(const float rgb[3]) {
  // Red sits in the lowest byte: (1, 0.5, 0) gives 0xFF0080FF.
  return 0xFF000000u | channel(rgb[2]) << 16 | channel(rgb[1]) << 8 | channel(rgb[0]);
}

// The records are chained by prev, and get_evalue_root gives out the last one; a field added at
// the end must become the new root. Each field has a change byte of its own, which handler polls.
#define PICK_FIELD(field, before, kind, editor, bytes, deflt)                                                 \
  const evalue_def_t ui_color_pick_t::evd_##field = {.prev = before,                                          \
                                                     .name = #field,                                          \
                                                     .def = deflt,                                            \
                                                     .type = kind,                                            \
                                                     .size = bytes,                                           \
                                                     .offset = VX_OFFSETOF(ui_color_pick_t, field),           \
                                                     .change = VX_OFFSETOF(ui_color_pick_t, field##_change_), \
                                                     .me = &editor};
PICK_FIELD(hue_width, &ui_view_t::evd_scaled, EV_INT, me_int, 4, &deflt_hue_width)
PICK_FIELD(sv_width, &evd_hue_width, EV_INT, me_int, 4, &deflt_sv_width)
PICK_FIELD(hue_cursor, &evd_sv_width, EV_STRING, me_string, 64, nullptr)
PICK_FIELD(sv_cursor, &evd_hue_cursor, EV_STRING, me_string, 64, nullptr)
#undef PICK_FIELD

ui_color_pick_t::ui_color_pick_t() {
  drawing = static_cast<uint8_t>((drawing | UI_DRAW_LIVE) & ~UI_DRAW_CACHED);
  layer = 3;
}

const evalue_def_t* ui_color_pick_t::get_evalue_root() const { return &evd_sv_cursor; }
const level_list_t* ui_color_pick_t::get_init_list() const { return &pick_init_list; }
const level_list_t* ui_color_pick_t::get_destroy_list() const { return &pick_destroy_list; }

const float* ui_color_pick_t::positions(int piece) const {
  switch (piece) {
    case BAR:
      return drawn_bar_;
    case SQUARE:
      return drawn_square_;
    default:
      return drawn_markers_[piece == SV_MARKER];
  }
}
const float* ui_color_pick_t::texcoords(int piece) const {
  return piece == BAR ? bar_texcoords_ : piece == SQUARE ? square_texcoords_ : quad_texcoords;
}
const uint32_t* ui_color_pick_t::colors(int piece) const { return piece == BAR ? bar_colors_ : square_colors_; }
const uint16_t* ui_color_pick_t::indices(int piece) const { return piece == BAR ? bar_indices_ : square_indices_; }

void ui_color_pick_t::handler() {
  ui_view_t::handler();
  // An edit of a width or a cursor only marks its byte; here it becomes a content change, and
  // clearing the bit makes it count once.
  for (uint8_t* change : {&hue_width_change_, &sv_width_change_, &hue_cursor_change_, &sv_cursor_change_}) {
    if (!(*change & EV_CHANGED)) continue;
    *change &= static_cast<uint8_t>(~EV_CHANGED);
    changed(UI_CHANGED_CONTENT);
  }
}

int ui_color_pick_t::init(int code) {
  const int r = ui_view_t::init(code);
  if (code != 0) return r;
  for (int i = 0; i < PIECES; ++i) {
    const bool mesh = i == BAR || i == SQUARE;
    protos_[i].make(&color_pick_vpd_vertex(!mesh), mesh ? &color_pick_ipd() : nullptr, this, i, get_item(), 1);
  }
  protos_[BAR].take_material("/materials/ui/white.mat");
  protos_[SQUARE].take_material("/materials/ui/white.mat");
  // build_meshes goes first: it takes the cursor materials whose size place_markers asks for, and
  // it sets square_rect_, which places the second marker.
  build_meshes();
  color_bar();
  color_square();
  place_markers();
  return r;
}

void ui_color_pick_t::destroy(int code) {
  if (code == 0)
    for (view_proto_t& p : protos_) p.release();
  ui_view_t::destroy(code);
}

void ui_color_pick_t::draw(r_queue_t* queue) {
  if (!is_visible()) return;
  // The packets read the drawn arrays through positions(), so these are filled before the first
  // one is queued. The view positions stay as they are, so repeated draws convert from the same
  // source.
  positions_to_pixels(this, bar_positions_, drawn_bar_, BAR_VERTICES);
  positions_to_pixels(this, square_positions_, drawn_square_, SQUARE_VERTICES);
  positions_to_pixels(this, markers_[0], drawn_markers_[0], 4);
  positions_to_pixels(this, markers_[1], drawn_markers_[1], 4);
  for (const view_proto_t& p : protos_) p.queue(queue);
}

void ui_color_pick_t::changed(uint32_t what) {
  if (what & (UI_CHANGED_RECT | UI_CHANGED_CONTENT)) build_meshes();
}

void ui_color_pick_t::build_meshes() {
  // An empty name takes no material, so one taken earlier stays.
  if (hue_cursor[0]) protos_[HUE_MARKER].take_material(hue_cursor);
  if (sv_cursor[0]) protos_[SV_MARKER].take_material(sv_cursor);
  const float left = rect.x0, right = rect.x1, top = rect.y0, bottom = rect.y1;
  // The bar is never wider than the view: with hue_width 32 in a view 20 wide it starts at the
  // left edge.
  const float bar_left = std::max(right - static_cast<float>(hue_width), left);
  for (int i = 0; i < BAR_ROWS; ++i) {
    const float y = bottom + static_cast<float>(i) * (top - bottom) / (BAR_ROWS - 1);
    float* l = bar_positions_ + 3 * i;
    float* r = bar_positions_ + 3 * (BAR_ROWS + i);
    l[0] = bar_left, l[1] = y, l[2] = 0;
    r[0] = right, r[1] = y, r[2] = 0;
  }
  uint16_t* out = bar_indices_;
  for (int i = 0; i < BAR_ROWS - 1; ++i) {
    // The left column holds vertices 0 to 127 from the bottom up, the right one 128 to 255; the
    // first strip is 128, 129, 0 and 0, 129, 1. The 127 strips of six indices fill the array
    // exactly.
    const uint16_t a = static_cast<uint16_t>(i), b = static_cast<uint16_t>(BAR_ROWS + i);
    const uint16_t tri[6] = {b, static_cast<uint16_t>(b + 1), a,
                             a, static_cast<uint16_t>(b + 1), static_cast<uint16_t>(a + 1)};
    out = std::copy(tri, tri + 6, out);
  }
  bar_rect_ = {bar_left, right, top, bottom};
  const float square_right = std::min(left + static_cast<float>(sv_width), right);
  for (int j = 0; j < SQUARE_EDGE; ++j)
    for (int i = 0; i < SQUARE_EDGE; ++i) {
      float* p = square_positions_ + 3 * (SQUARE_EDGE * j + i);
      p[0] = left + static_cast<float>(i) * (square_right - left) / (SQUARE_EDGE - 1);
      p[1] = bottom + static_cast<float>(j) * (top - bottom) / (SQUARE_EDGE - 1);
      p[2] = 0;
    }
  out = square_indices_;
  for (int j = 0; j < SQUARE_EDGE - 1; ++j)
    for (int i = 0; i < SQUARE_EDGE - 1; ++i) {
      const int b = SQUARE_EDGE * j;
      // b + i is the lower left vertex of a cell and b + 32 + i the one above it, so the literals
      // 32 and 33 depend on SQUARE_EDGE. The 31 x 31 cells of six indices make 5766.
      const int tri[6] = {b + 32 + i, b + 33 + i, b + i, b + i, b + 33 + i, b + i + 1};
      for (int k : tri) *out++ = static_cast<uint16_t>(k);
    }
  square_rect_ = {left, square_right, top, bottom};
}

// Each row is 6/128 of hue above the last: row 64 has hue 3, cyan, and the top row about 5.95. It
// depends on no state, so init runs it once.
void ui_color_pick_t::color_bar() {
  for (int i = 0; i < BAR_ROWS; ++i)
    bar_colors_[i] = bar_colors_[BAR_ROWS + i] = hsv_word(static_cast<float>(i) * 0.046875f, 1.0f, 1.0f);
}

// Must run after each change of hue_, the only state it reads; a new saturation or value just
// moves a marker. Column 31 has saturation 31/32.
void ui_color_pick_t::color_square() {
  for (int j = 0; j < SQUARE_EDGE; ++j)
    for (int i = 0; i < SQUARE_EDGE; ++i)
      square_colors_[SQUARE_EDGE * j + i] =
          hsv_word(hue_, static_cast<float>(i) / SQUARE_EDGE, static_cast<float>(j) / SQUARE_EDGE);
}

void ui_color_pick_t::place_markers() {
  const float left = rect.x0, right = rect.x1, top = rect.y0, bottom = rect.y1;
  int w = 0, h = 0;
  // A marker whose material gives no size keeps its earlier corners.
  if (protos_[HUE_MARKER].material_size(&w, &h)) {
    const float x0 = std::max(right - static_cast<float>(w), left);
    // The inverse of the step in pick: with bottom 100 and top 400, hue 3 lies at y 250.
    const float y = bottom + (top - bottom) * hue_ / 6.0f;
    const float hh = static_cast<float>(h / 2);
    const float q[12] = {x0, y - hh, 0, x0, y + hh, 0, right, y - hh, 0, right, y + hh, 0};
    std::copy(q, q + 12, markers_[0]);
  }
  if (protos_[SV_MARKER].material_size(&w, &h)) {
    const float hw = static_cast<float>(w / 2), hh = static_cast<float>(h / 2);
    const float fx = left + (square_rect_.x1 - left) * saturation_;
    const float fy = bottom + (top - bottom) * value_;
    const float q[12] = {fx - hw, fy - hh, 0, fx - hw, fy + hh, 0, fx + hw, fy - hh, 0, fx + hw, fy + hh, 0};
    std::copy(q, q + 12, markers_[1]);
  }
}

uint32_t ui_color_pick_t::get_color() const { return hsv_word(hue_, saturation_, value_); }

void ui_color_pick_t::set_color(uint32_t colour) {
  const float rgb[3] = {static_cast<float>(colour & 0xFF) / 255.0f, static_cast<float>(colour >> 8 & 0xFF) / 255.0f,
                        static_cast<float>(colour >> 16 & 0xFF) / 255.0f};
  // The top byte of the colour is not read. A grey sets hue_ to 0, which turns the square to reds.
  rgb_to_hsv(rgb, &hue_, &saturation_, &value_);
  color_square();
  place_markers();
}

void ui_color_pick_t::pick(float x, float y) {
  const float left = rect.x0, top = rect.y0, bottom = rect.y1;
  // A bar or square without height or width has no point to pick.
  const float height = top - bottom, width = square_rect_.x1 - left;
  // The bar is tested first, so it wins where a narrow view makes the two overlap.
  if (in_rect(bar_rect_, x, y)) {
    if (height == 0.0f) return;
    hue_ = (y - bottom) / height * 6.0f;
    color_square();
  } else if (in_rect(square_rect_, x, y)) {
    if (height == 0.0f || width == 0.0f) return;
    saturation_ = (x - left) / width;
    value_ = (y - bottom) / height;
  } else {
    return;
  }
  place_markers();
  color_changed = true;
}

bool ui_color_pick_t::action(ui_view_t* sender, int type, ui_act_param_t* param) {
  const bool r = ui_view_t::action(sender, type, param);
  if (!param) return r;
  ui_window_t* window = get_window();
  switch (type) {
    case UI_ACT_POINTER_DOWN:
      // held_ gathers the bits of the buttons that are down. The first one takes the pointer and
      // picks, whichever it is; later ones only join the mask.
      if (held_ == 0) {
        if (window) window->capture_events(this, true, true);
        pick(param->x, param->y);
      }
      held_ |= param->word;
      break;
    case UI_ACT_POINTER_MOVE:
      // Dragging picks only while bit 0 is held alone; a second button suspends it.
      if (held_ == 1) pick(param->x, param->y);
      break;
    case UI_ACT_POINTER_UP:
      held_ &= ~param->word;
      // The capture lasts until no button is left down.
      if (held_ == 0 && window) window->capture_events(this, false, true);
      break;
    default:
      break;
  }
  return r;
}
