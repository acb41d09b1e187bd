// The signs of road edges: adding, removing and dragging them while every
// sign index (edges' first signs, live board instances) stays consistent.
#include <cmath>
#include <cstring>

#include "base/vec_math.h"
#include "editor/dialogs/editor_dialog.h"
#include "editor/editor_ctrl.h"

// Turns a record pointer back into its index; a pointer outside the array, such as one to a copy,
// gives -1.
int32_t editor_ctrl_t::edge_index_of(const edge_t* edge) const {
  const edge_t* first = map.edge_array.data();
  if (!edge || !first || edge < first || edge >= first + map.edge_array.count()) return -1;
  return static_cast<int32_t>(edge - first);
}

// Appends a record, then moves it to the end of its edge's run, because a run must stay unbroken.
// With sign edges 4, 4, 7, adding to edge 4 starts at n = 3 and stops at i = 2; edge 7's sign
// moves to 3 and its first_sign follows. Returns the final index, or -1 on failure.
int32_t editor_ctrl_t::add_edge_sign(edge_t* edge) {
  const int32_t e = edge_index_of(edge);
  if (e < 0 || edge->type != EDGE_ROAD) return -1;
  const int32_t n = alloc_sign();
  if (n < 0) return -1;
  edge = &map.edge_array[e];
  int32_t i = n;
  if (edge->road.first_sign == -1) {
    edge->road.first_sign = n;
  } else {
    map.sign_array[n].edge = -1;
    i = edge->road.first_sign;
    while (i < n && map.sign_array[i].edge == e) ++i;
    sign_t* s = map.sign_array.data();
    std::memmove(s + i + 1, s + i, sizeof(sign_t) * static_cast<size_t>(n - i));
    const int32_t own = edge->road.first_sign;
    for (int32_t k = 0; k < map.edge_array.count(); ++k) {
      // Runs that start after this one move up by one. This edge's own start stays, since the new
      // sign joins at the end of its run.
      edge_t& o = map.edge_array[k];
      if (o.type == EDGE_ROAD && o.road.first_sign > own) ++o.road.first_sign;
    }
    if (road_world) road_world->shift_sign_instances(i, 1);
  }
  sign_t& s = map.sign_array[i];
  std::memset(&s, 0, sizeof s);
  s.edge = e;
  // No model until one is chosen: index 0 would name the first sign model.
  s.sign_def = -1;
  return i;
}

void editor_ctrl_t::remove_edge_sign(edge_t* edge, int32_t sign) {
  check_sign_indices();
  const int32_t e = edge_index_of(edge);
  const int32_t count = map.sign_array.count();
  if (e < 0 || sign < 0 || sign >= count) return;
  // Only starts above the removed index go down. An equal start stays, because the edge's next
  // sign slides into that place.
  for (int32_t k = 0; k < map.edge_array.count(); ++k) {
    edge_t& o = map.edge_array[k];
    if (o.type == EDGE_ROAD && o.road.first_sign > sign) --o.road.first_sign;
  }
  if (road_world) road_world->shift_sign_instances(sign + 1, -1);
  sign_t* s = map.sign_array.data();
  std::memmove(s + sign, s + sign + 1, sizeof(sign_t) * static_cast<size_t>(count - sign - 1));
  map.sign_array.set_count(count - 1);
  edge = &map.edge_array[e];
  // If the record that slid in belongs to another edge, or there is none, this was the edge's last
  // sign.
  if (edge->type == EDGE_ROAD && edge->road.first_sign == sign &&
      !(map.sign_array.valid(sign) && map.sign_array[sign].edge == e))
    edge->road.first_sign = -1;
  rebuild_edge(e);
  check_sign_indices();
}

// ---- signs ----

bool editor_ctrl_t::check_sign_indices() const {
  // Reports, without repairing, each road whose first sign is out of range or names another edge;
  // -1 means no signs and passes.
  bool ok = true;
  for (int32_t i = 0; i < map.edge_array.count(); ++i) {
    const edge_t& e = map.edge_array[i];
    if (e.type != EDGE_ROAD || e.road.first_sign == -1) continue;
    if (map.sign_array.valid(e.road.first_sign) && map.sign_array[e.road.first_sign].edge == i) continue;
    error("Edge %d has wrong sign id", i);
    show_warning_box("Sign indexing problem!");
    ok = false;
  }
  return ok;
}

// Cuts out the edge's whole run at once. With sign edges 4, 4, 7, removing edge 4's signs gives
// first 0, j 2 and c 2, so edge 7's start goes from 2 to 0. If the first sign belongs to another
// edge, c is 0 and only this edge's index is reset.
void editor_ctrl_t::remove_edge_signs(int32_t edge) {
  check_sign_indices();
  edge_t* e = edge_at(edge);
  if (!e || e->type != EDGE_ROAD || !map.sign_array.valid(e->road.first_sign)) return;
  const int32_t first = e->road.first_sign;
  const int32_t count = map.sign_array.count();
  int32_t j = first;
  while (j < count && map.sign_array[j].edge == edge) ++j;
  const int32_t c = j - first;
  for (int32_t i = 0; i < map.edge_array.count(); ++i) {
    edge_t& o = map.edge_array[i];
    if (o.type != EDGE_ROAD || o.road.first_sign < j) continue;
    o.road.first_sign -= c;
    if (o.road.first_sign < -1) o.road.first_sign = -1;
  }
  sign_t* s = map.sign_array.data();
  std::memmove(s + first, s + j, sizeof(sign_t) * static_cast<size_t>(count - j));
  e->road.first_sign = -1;
  map.sign_array.set_count(count - c);
  if (road_world && c > 0) road_world->shift_sign_instances(j, -c);
  check_sign_indices();
}

namespace {

// The sign's road curve: node 0 to node 1, end tangents a third of the length.
struct sign_curve_t {
  float p0[3], v0[3], p1[3], v1[3];

  // The tangent serves as the plane's normal, so the plane cuts across the road at t.
  void at(float t, float point[3], float plane[4]) const {
    float tangent[3];
    smooth_curve(p0, v0, p1, v1, t, point, tangent);
    construct_equation(plane, point, tangent);
  }
};

}  // namespace

// Finds the place on the road curve level with the cursor and stores it as curve_pos, with the
// sideways distance as offset. Beyond either end of the road the sign stays unchanged.
void editor_ctrl_t::move_sign_to_cursor(int32_t sign, const float c[3]) {
  if (!map.sign_array.valid(sign)) return;
  sign_t& s = map.sign_array[sign];
  const edge_t* e = edge_at(s.edge);
  if (!e || e->type != EDGE_ROAD) return;
  const node_t* a = node_at(e->nodes[0]);
  const node_t* b = node_at(e->nodes[1]);
  if (!a || !b) return;
  sign_curve_t curve;
  std::memcpy(curve.p0, a->position, sizeof curve.p0);
  std::memcpy(curve.p1, b->position, sizeof curve.p1);
  vec_scaled(a->direction, curve.v0, e->road.length * 0.33333334f);
  vec_scaled(b->direction, curve.v1, e->road.length * 0.33333334f);
  float point[3], plane[4];
  curve.at(0.0f, point, plane);
  if (point_left(c, plane, 1.0f)) return;  // before the start
  curve.at(1.0f, point, plane);
  if (point_right(c, plane, 1.0f)) return;  // past the end
  // Halving search over t: a cursor near 0.69 is approached as 0.5, 0.75, 0.625, 0.6875. It moves
  // forward while the cursor lies ahead of the cross plane and back otherwise.
  float t = 0.5f, step = 0.25f;
  for (;;) {
    curve.at(t, point, plane);
    if (point_on_plane(c, plane, 1.0f)) break;
    const float next = point_right(c, plane, 1.0f) ? t + step : t - step;
    // Below the precision of t the search has ended.
    if (next == t) break;
    t = next;
    step *= 0.5f;
  }
  s.curve_pos = t;
  float tangent[3];
  smooth_curve(curve.p0, curve.v0, curve.p1, curve.v1, t, point, tangent);
  const float up[3] = {0.0f, 1.0f, 0.0f};
  float normal[3], side[4], d[3];
  // Crossing with up gives a horizontal normal, so the side plane stands upright along the road.
  vec_normalize(vec_cross(normal, tangent, up));
  construct_equation(side, point, normal);
  const bool left_sign = (s.selector & SIGN_LEFT_SIDE) != 0;
  // The offset is positive on the sign's own side and negative across the road: a left sign
  // dragged 6.4 to the right gets -6.
  const float factor = point_right(c, side) == !left_sign ? 1.0f : -1.0f;
  s.offset = static_cast<int32_t>(std::lround(std::sqrt(vec_length_sq(vec_sub(c, d, point))) * factor));
  rebuild_edge(s.edge);
}

void editor_ctrl_t::edit_edge_signs(int32_t edge) {
  edge_t* e = edge_at(edge);
  if (!e) return;
  const int32_t hovered = tool.hot_kind == HOT_SIGN && map.sign_array.valid(tool.hot_index) ? tool.hot_index + 1 : 0;
  if (run_property_dialog(e, this, DIALOG_SIGNS, hovered) <= 0) return;
  rebuild_edge(edge);
  changed = 1;
  // Adding or removing signs moves records, so the remembered index and pointer may no longer name
  // the hovered sign.
  tool.hot_index = -1;
  tool.hot_kind = HOT_NONE;
  tool.hot_record = nullptr;
}
