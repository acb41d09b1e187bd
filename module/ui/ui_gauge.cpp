/*
 * Draws a needle whose angle shows value as a fraction of range, between min and max. The setters
 * only store numbers; draw() works out the target angle, moves angle_ towards it by the frame
 * time, rotates a quad about the pivot and queues it through proto_. proto_ is made in phase 0 of
 * init(), must hold a material before anything is drawn, and is released in destroy(). A changed
 * material field is noticed by handler() and loaded in refresh().
 */
#include "ui/ui_gauge.h"

#include <algorithm>
#include <cmath>

#include "base/engine_api.h"
#include "vx/math.h"

namespace {

const int phase0[] = {0};
const level_list_t gauge_init_list = {&entity_t::init_list, 1, phase0};
const level_list_t gauge_destroy_list = {&entity_t::destroy_list, 1, phase0};

const float deflt_min = -90.0f, deflt_max = 90.0f, deflt_range = 100.0f;
const bool yes = true;
constexpr float swing_degrees_per_second = 150.0f;

const r_packet_driver_t& ui_gauge_vpd_vertex() {
  static const r_packet_driver_t d = quad_driver<ui_gauge_t>("ui_gauge_vpd_vertex");
  return d;
}

// Angles outside 0 to 360 are pinned, not wrapped: 370 becomes 360.
float clamp_angle(float a) { return a < 0.0f ? 0.0f : (a > 360.0f ? 360.0f : a); }

}  // namespace

// change_at is -1 for the fields that draw() reads anew each time; the material needs a change
// mark because it has to be loaded again.
#define GAUGE_FIELD(field, before, kind, editor, bytes, deflt, change_at)                 \
  const evalue_def_t ui_gauge_t::evd_##field = {.prev = before,                           \
                                                .name = #field,                           \
                                                .def = deflt,                             \
                                                .type = kind,                             \
                                                .size = bytes,                            \
                                                .offset = VX_OFFSETOF(ui_gauge_t, field), \
                                                .change = change_at,                      \
                                                .me = &editor};
GAUGE_FIELD(min, &ui_view_t::evd_scaled, EV_REAL, me_real, 4, &deflt_min, -1)
GAUGE_FIELD(max, &evd_min, EV_REAL, me_real, 4, &deflt_max, -1)
GAUGE_FIELD(value, &evd_max, EV_REAL, me_real, 4, nullptr, -1)
GAUGE_FIELD(range, &evd_value, EV_REAL, me_real, 4, &deflt_range, -1)
GAUGE_FIELD(material, &evd_range, EV_STRING, me_string, 64, nullptr, VX_OFFSETOF(ui_gauge_t, material_change_))
GAUGE_FIELD(xref_pos, &evd_material, EV_INT, me_int, 4, nullptr, -1)
GAUGE_FIELD(yref_pos, &evd_xref_pos, EV_INT, me_int, 4, nullptr, -1)
GAUGE_FIELD(smooth_move, &evd_yref_pos, EV_BOOL, me_bool, 1, &yes, -1)
#undef GAUGE_FIELD

ui_gauge_t::ui_gauge_t() { drawing = static_cast<uint8_t>((drawing | UI_DRAW_LIVE) & ~UI_DRAW_CACHED); }

const evalue_def_t* ui_gauge_t::get_evalue_root() const { return &evd_smooth_move; }
const level_list_t* ui_gauge_t::get_init_list() const { return &gauge_init_list; }
const level_list_t* ui_gauge_t::get_destroy_list() const { return &gauge_destroy_list; }

void ui_gauge_t::handler() {
  ui_view_t::handler();
  if (material_change_ & EV_CHANGED) {
    material_change_ &= static_cast<uint8_t>(~EV_CHANGED);
    refresh(UI_CHANGED_CONTENT);
  }
}

int ui_gauge_t::init(int code) {
  const int r = ui_view_t::init(code);
  if (code != 0) return r;
  // The prototype has to be made before it takes the material, whose size then becomes the
  // needle's size in draw().
  proto_.make(&ui_gauge_vpd_vertex(), nullptr, this, 0, get_item(), 1);
  proto_.take_material(material);
  proto_.material_size(&width_, &height_);
  return r;
}

void ui_gauge_t::destroy(int code) {
  if (code == 0) proto_.release();
  ui_view_t::destroy(code);
}

void ui_gauge_t::refresh(uint32_t what) {
  if (what & UI_CHANGED_CONTENT) {
    proto_.take_material(material);
    if (proto_.material_size(&width_, &height_)) origin_[0] = origin_[1] = 0.0f;
  }
  ui_view_t::changed(what);
}

float ui_gauge_t::set_min(float angle) {
  const float old = min;
  min = clamp_angle(angle);
  return old;
}

float ui_gauge_t::set_max(float angle) {
  const float old = max;
  max = clamp_angle(angle);
  return old;
}

float ui_gauge_t::set_value(float v) {
  const float old = value;
  // Clamped against the current range, so a new range is to be set before the value that goes with
  // it.
  value = v < 0.0f ? 0.0f : (v > range ? range : v);
  return old;
}

float ui_gauge_t::set_range(float r) {
  const float old = range;
  range = r;
  return old;
}

int ui_gauge_t::set_user_word(int word) {
  user_word_ = word;
  return word;
}

float ui_gauge_t::set_value_at_once(float v) {
  const float old = set_value(v);
  // Stays set until a draw uses it: while the gauge is hidden, draw() returns before touching it.
  jump_ = true;
  return old;
}

float ui_gauge_t::target_angle() const {
  // A range of 0 has no fraction: the needle rests at min.
  if (range == 0.0f || !std::isfinite(value / range)) return min;
  // With min -90, max 90 and range 100, a value of 25 gives 180 * 0.25 - 90 = -45.
  return (max - min) * (value / range) + min;
}

void ui_gauge_t::draw(r_queue_t* queue) {
  if (!is_visible() || !proto_.has_material()) return;
  const float w = static_cast<float>(width_), h = static_cast<float>(height_);
  const float x = static_cast<float>(xref_pos), y = static_cast<float>(yref_pos);
  // Puts the pivot at the origin, xref_pos in from the left edge and yref_pos down from the top,
  // so that the rotation turns the needle about it. A needle 64 wide with xref_pos 32 spans -32 to
  // 32.
  const float quad[12] = {-x, y, 0, w - x, y, 0, -x, y - 1.1f * h, 0, w - x, y - 1.1f * h, 0};
  const float a = target_angle();
  if (!jump_ && smooth_move) {
    const float step = vxapi::sys_get_lastdelta() * swing_degrees_per_second;
    // max and min stop the swing at the target: a frame of 0.02 s allows 3 degrees, so from 10
    // towards 12 the needle lands on 12, not 13.
    angle_ = a <= angle_ ? std::max(a, angle_ - step) : std::min(a, angle_ + step);
  } else {
    angle_ = a;
    jump_ = false;
  }
  float m[16];
  const float ypr[3] = {0.0f, 0.0f, -angle_};
  matrix_set_rotate(m, ypr);
  float turned[12];
  _mult_point_matrix(turned, quad, m, 4);
  // The pivot goes to the middle of the rect, y1 being its lower edge.
  const float cx = rect.x0 + std::fabs(rect.x0 - rect.x1) / 2.0f;
  const float cy = rect.y1 + std::fabs(rect.y1 - rect.y0) / 2.0f;
  // The needle is sized in texels: only its pivot follows the window's scale.
  float sx = 1, sy = 1;
  view_pixel_scale(this, &sx, &sy);
  for (int i = 0; i < 4; ++i) {
    drawn_[3 * i] = turned[3 * i] + cx * sx;
    drawn_[3 * i + 1] = turned[3 * i + 1] + cy * sy;
    drawn_[3 * i + 2] = 0.0f;
  }
  const float u = origin_[0], v = origin_[1];
  const float t[8] = {u, v, u + 1, v, u, v + 1, u + 1, v + 1};
  std::copy(t, t + 8, texcoords_);
  proto_.queue(queue);
}
