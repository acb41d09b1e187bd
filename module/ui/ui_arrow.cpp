/*
 * Draws an arrow as textured quads: a shaft, a head and, on request, a truck picture. set_arrow
 * works out the corners and keeps them in positions_; draw converts them to pixels in drawn_ and
 * queues the quads. The packet callbacks read drawn_ and color_ straight from the arrow, so it has
 * to outlive the packets queued for it. The quads are made in init and released in destroy, both
 * at code 0.
 */
#include "ui/ui_arrow.h"

#include <algorithm>
#include <cmath>

namespace {

const int phase0[] = {0};
const level_list_t arrow_init_list = {&entity_t::init_list, 1, phase0};
const level_list_t arrow_destroy_list = {&entity_t::destroy_list, 1, phase0};

const char* const arrow_materials[ui_arrow_t::QUADS] = {"/materials/ui/white.mat", "/materials/ui/notebook/arrow.mat",
                                                        "/materials/ui/notebook/truck_full.mat"};
const uint32_t untinted = 0xFFFFFFFFu;

// The cast holds because init passes the ui_arrow_t itself as the owner of its quads.
const ui_arrow_t& arrow_of(const r_packet_t* p) { return *static_cast<const ui_arrow_t*>(p->owner); }

// The two variants share the name: the truck's quad is never tinted.
const r_packet_driver_t& uiarrow_vpd_vertex(bool tinted) {
  auto make = [](bool tint) {
    r_packet_driver_t v{};
    v.name = "uiarrow_vpd_vertex";
    v.places[GFX_FIBRE_POSITION] = {
        GFX_FMT_FLOAT3, [](const r_packet_t* p) -> const void* { return arrow_of(p).quad_positions(p->index); }};
    v.places[GFX_FIBRE_TEXCOORD0] = {GFX_FMT_FLOAT2, [](const r_packet_t*) -> const void* { return quad_texcoords; }};
    if (tint)
      v.places[GFX_FIBRE_COLOR] = {GFX_FMT_CONST_UBYTE4 | GFX_FMT_NORMALIZED,
                                   [](const r_packet_t* p) -> const void* { return arrow_of(p).color(); }};
    else
      v.places[GFX_FIBRE_COLOR] = {GFX_FMT_CONST_UBYTE4 | GFX_FMT_NORMALIZED,
                                   [](const r_packet_t*) -> const void* { return &untinted; }};
    v.count = [](const r_packet_t*) -> uint32_t { return 4; };
    return v;
  };
  // Function statics keep both drivers at fixed addresses, which init hands to the quads.
  static const r_packet_driver_t tinted_d = make(true), white_d = make(false);
  return tinted ? tinted_d : white_d;
}

}  // namespace

ui_arrow_t::ui_arrow_t() {
  drawing = static_cast<uint8_t>((drawing | UI_DRAW_LIVE) & ~UI_DRAW_CACHED);
  layer = 1;
}

const level_list_t* ui_arrow_t::get_init_list() const { return &arrow_init_list; }
const level_list_t* ui_arrow_t::get_destroy_list() const { return &arrow_destroy_list; }

int ui_arrow_t::init(int code) {
  const int r = ui_view_t::init(code);
  if (code != 0) return r;
  for (int i = 0; i < QUADS; ++i) {
    // The index i comes back as p->index and selects the quad's twelve floats in drawn_.
    protos_[i].make(&uiarrow_vpd_vertex(i != TRUCK), nullptr, this, i, get_item(), 1);
    protos_[i].take_material(arrow_materials[i]);
  }
  return r;
}

void ui_arrow_t::destroy(int code) {
  // The quads go before the base view is destroyed, the reverse of the order in init.
  if (code == 0)
    for (view_proto_t& p : protos_) p.release();
  ui_view_t::destroy(code);
}

void ui_arrow_t::draw(r_queue_t* queue) {
  if (!is_visible() || !shaft_) return;
  positions_to_pixels(this, positions_, drawn_, 4 * QUADS);
  protos_[SHAFT].queue(queue);
  protos_[HEAD].queue(queue);
  if (truck_) protos_[TRUCK].queue(queue);
}

// Builds the quads from the unit direction u and its normal n. From (0, 0) to (100, 0) with width
// 4, u is (1, 0) and n is (0, -1): the shaft spans x 0 to 68 and y -4 to 4, the head x 68 to 100
// and y -8 to 8. With t 0.5 the truck is centred on (50, 0).
void ui_arrow_t::set_arrow(int x1, int y1, int x2, int y2, int width, uint32_t colour, float t) {
  color_ = colour;
  const float ax = static_cast<float>(x1), ay = static_cast<float>(y1);
  const float bx = static_cast<float>(x2), by = static_cast<float>(y2);
  const float dx = bx - ax, dy = by - ay;
  const float length = std::sqrt(dx * dx + dy * dy);
  // Two points that coincide have no direction to draw along.
  shaft_ = length > 0.0f && std::isfinite(length);
  if (!shaft_) {
    truck_ = false;
    return;
  }
  const float ux = dx / length, uy = dy / length;
  const float nx = uy, ny = -ux;
  const float w = static_cast<float>(width);
  const float wx = nx * w, wy = ny * w;
  const float cx = bx - 32.0f * ux, cy = by - 32.0f * uy;  // where the head begins
  const float shaft[12] = {ax + wx, ay + wy, 0, ax - wx, ay - wy, 0, cx + wx, cy + wy, 0, cx - wx, cy - wy, 0};
  const float head[12] = {bx - 8 * nx, by - 8 * ny, 0, bx + 8 * nx, by + 8 * ny, 0,
                          cx - 8 * nx, cy - 8 * ny, 0, cx + 8 * nx, cy + 8 * ny, 0};
  std::copy(shaft, shaft + 12, positions_ + 12 * SHAFT);
  std::copy(head, head + 12, positions_ + 12 * HEAD);
  // t is not clamped, so 1.5 puts the truck past the end; a NaN fails the comparison and gives
  // none.
  truck_ = t >= 0.0f;
  if (!truck_) return;
  const float px = ax + ux * length * t, py = ay + uy * length * t;
  const float truck[12] = {px - 24, py + 12, 0, px + 24, py + 12, 0, px - 24, py - 12, 0, px + 24, py - 12, 0};
  std::copy(truck, truck + 12, positions_ + 12 * TRUCK);
}
