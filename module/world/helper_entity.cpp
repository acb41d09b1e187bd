/*
 * Puts editable markers into the world and lets the editor draw one kind of them as a wire box.
 * The field definitions form one chain, followed through prev from get_evalue_root back to the
 * engine entity's own fields, so a field added at the end must also become the new root. Drawing
 * only appends to buffers the caller supplies and reads position, size and colour afresh on each
 * call.
 */
#include "world/helper_entity.h"

#include <cmath>

#include "vx/codes.h"
#include "world/world_types.h"

namespace {

const float default_color[3] = {128.0f, 128.0f, 128.0f};

#define HELPER_FIELD(field, before, ev_type, editor, bytes, def_value)                \
  const evalue_def_t helper_t::evd_##field = {.prev = before,                         \
                                              .name = #field,                         \
                                              .def = def_value,                       \
                                              .type = ev_type,                        \
                                              .size = bytes,                          \
                                              .offset = VX_OFFSETOF(helper_t, field), \
                                              .me = &editor};

// Corner i takes the minus side on x, y and z where bits 0, 1 and 2 are clear.
const int box_edges[12][2] = {{0, 1}, {1, 3}, {3, 2}, {2, 0}, {4, 5}, {5, 7},
                              {7, 6}, {6, 4}, {4, 0}, {1, 5}, {2, 6}, {3, 7}};

// The colour is edited in 0..255 but drawn as if it ran in 0..1: each
// channel is clamped so that it never spills into the next.
uint32_t channel(float c) {
  // Rounding takes 0.5 to 128 (127.5 goes away from zero). The negated test below also sends NaN
  // to 0; a plain v <= 0 would let it through to the cast.
  float v = std::round(c * 255.0f);
  if (!(v > 0.0f)) return 0;
  return v >= 255.0f ? 255u : static_cast<uint32_t>(v);
}

}  // namespace

HELPER_FIELD(position, &entity_t::evd_rid, EV_POINT, me_point, 12, nullptr)
HELPER_FIELD(size, &evd_position, EV_POINT, me_point, 12, nullptr)
HELPER_FIELD(draw_color, &evd_size, EV_POINT, me_point, 12, default_color)
HELPER_FIELD(text, &evd_draw_color, EV_DSTRING, me_dstring, sizeof(std::string), nullptr)

const entity_reg_t box_helper_record = world_class_record<box_helper_t>("helpers.box_helper", false);

helper_t::helper_t() : position{}, size{}, draw_color{default_color[0], default_color[1], default_color[2]} {
  flags |= ENT_F_HELPER;
}

helper_t::~helper_t() = default;

const evalue_def_t* helper_t::get_evalue_root() const { return &evd_text; }
const char* helper_t::get_default_name() const { return "helper"; }

box_helper_t::box_helper_t() { size = {100.0f, 100.0f, 100.0f}; }

const char* box_helper_t::get_default_name() const { return "dummy_box"; }

uint32_t box_helper_t::color_word() const {
  return channel(draw_color.x) | channel(draw_color.y) << 8 | channel(draw_color.z) << 16;
}

int box_helper_t::edit_draw(edit_draw_t* out) {
  if (!out || !out->points || !out->prims) return 0;
  // Twelve edges with two ends each need 24 points. Both limits are tested before anything is
  // written, so a refusal leaves the counts as they were.
  if (out->point_count + 24 > out->max_points || out->prim_count + 1 > out->max_prims) return 0;
  float corners[8][3];
  const float half[3] = {size.x * 0.5f, size.y * 0.5f, size.z * 0.5f};
  const float centre[3] = {position.x, position.y, position.z};
  // Bit n of i picks the sign on axis n: corner 5 (binary 101) is plus x, minus y, plus z.
  for (int i = 0; i < 8; ++i)
    for (int axis = 0; axis < 3; ++axis) corners[i][axis] = centre[axis] + ((i >> axis) & 1 ? half[axis] : -half[axis]);
  edit_prim_t& prim = out->prims[out->prim_count++];
  // point_count is read before the loop appends, so it is the index of the box's first point.
  prim = {1, out->point_count, 12, color_word()};
  for (const auto& edge : box_edges)
    for (int end : edge) {
      float* p = out->points[out->point_count++];
      for (int axis = 0; axis < 3; ++axis) p[axis] = corners[end][axis];
    }
  return 1;
}
