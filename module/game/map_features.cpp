// What a game takes from its map once it is loaded: the prefab edges whose
// look changes over time (road hazards), the prefabs that switch between two
// states, the No weather areas of prefabs and models, the boxes the
// environment places its weather regions in, and the dealer points with
// their brands. The hazards and switches then change on timers, only where
// the player cannot see it happen.
#include <algorithm>
#include <cstdlib>

#include "base/actor_calls.h"
#include "base/bridge_registry.h"
#include "game/game_ctrl.h"
#include "road/map/map_records.h"
#include "road/resources/def_loading.h"
#include "road/resources/model_records.h"
#include "road/resources/prefab_def.h"
#include "road/resources/resource_server.h"
#include "road/segments/segment.h"
#include "vx/def.h"
#include "vx/math.h"

namespace {

// Service-point types of a prefab's points.
constexpr uint32_t point_dealer = 7, point_no_weather_a = 8, point_no_weather_b = 9;
// The prefab that switches between two states.
constexpr int32_t switching_prefab = 35;

// A plan box over x and z.
struct plan_box_t {
  // The box starts inside out, so the first widen() sets both corners. A box that nothing widens
  // stays inverted, with x0 at 1e11 and x1 at -1e11.
  float x0 = 1e11f, z0 = 1e11f, x1 = -1e11f, z1 = -1e11f;
  void widen(const bounds5_t& b) {
    x0 = std::min(x0, b.min[0]), z0 = std::min(z0, b.min[2]);
    x1 = std::max(x1, b.max[0]), z1 = std::max(z1, b.max[2]);
  }
};

// One matching side is enough: a road with kind 9 on the left and anything on the right passes for
// 9.
bool side_kind_is(const road_area_t& r, int16_t a, int16_t b = -1) {
  for (int16_t k : {r.left.terrain_material, r.right.terrain_material})
    if (k == a || k == b) return true;
  return false;
}

// No root is taken, so limits compared with this must be squared: the 10.0 in find_dealer_point is
// a reach of about 3.16 units.
float distance2(const float a[3], const float b[3]) {
  const float x = a[0] - b[0], y = a[1] - b[1], z = a[2] - b[2];
  return x * x + y * y + z * z;
}

}  // namespace

// Row i holds the looks of "hazard<i>", split at semicolons and cut at hazard_max_looks. Its first
// look is the key by which load_prefab_hazards finds the edges the row applies to. Without the
// file there are no rows, and so no hazards.
std::vector<std::vector<int32_t>> game_ctrl_t::read_hazard_rows() const {
  std::vector<std::vector<int32_t>> rows;
  def_file_t file("/defs/world/prefabs.def", "prefabs");
  if (!file.object()) return rows;
  const int32_t n = file.read_count("road_hazard_count");
  // Sized up front so that a hazard without fields keeps its place as an empty row, which the
  // loader passes over.
  rows.resize(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    def_fields_t f(file.value("hazard%d", i), ";");
    for (int k = 0; k < f.count() && k < hazard_max_looks; ++k)
      rows[static_cast<size_t>(i)].push_back(std::atoi(f.field(k)));
  }
  return rows;
}

// Takes two opposite corners in world space, in any order. Point 1 becomes the lower corner, point
// 2 the upper one and point 0 the middle. When the map has no item to give, the area is dropped
// without a message.
void game_ctrl_t::add_no_weather_area(const float a[3], const float b[3]) {
  const int32_t i = map.alloc_misc_item();
  if (i < 0) return;
  misc_item_t& item = map.item_array[i];
  item.type = ITEM_NO_WEATHER;
  for (int k = 0; k < 3; ++k) {
    item.points[1][k] = std::min(a[k], b[k]);
    item.points[2][k] = std::max(a[k], b[k]);
    item.points[0][k] = 0.5f * (a[k] + b[k]);
  }
  bounds5_reset(item.bounds);
  bounds5_extend(item.bounds, a);
  bounds5_extend(item.bounds, b);
  item.editor_point = -1;
}

// The prefab's points are in its own space; the placement matrix takes them to the world. Dealer
// points are only gathered here, as edge and position, because load_prefab_hazards can size its
// array only after all edges have been walked.
void game_ctrl_t::prefab_points(int32_t e, const prefab_def_t& prefab,
                                std::vector<std::pair<int32_t, orvex::vec_t>>* dealers) {
  const prefab_def_t* p = &prefab;
  const edge_t& edge = map.edge_array[e];
  float m[16];
  prefab_placement(*this, edge, *p, m);
  // Both corners start at the same place, so a prefab without No weather points fails the distance
  // test below and gets no area. Of several points of one type the last one counts.
  float a[3] = {0, 0, 0}, b[3] = {0, 0, 0};
  for (int32_t k = 0; k < p->point_count; ++k) {
    const prefab_point_t& pt = p->points[k];
    if (pt.type == point_no_weather_a) std::copy(pt.position, pt.position + 3, a);
    if (pt.type == point_no_weather_b) std::copy(pt.position, pt.position + 3, b);
    // Dealers beyond max_dealer_points are left out, over all prefabs together.
    if (pt.type == point_dealer && static_cast<int32_t>(dealers->size()) < max_dealer_points) {
      orvex::vec_t w;
      _mult_point_matrix_fast(w.data(), pt.position, m);
      dealers->emplace_back(e, w);
    }
  }
  if (distance2(a, b) > 1.0f) {
    float wa[3], wb[3];
    // The corners are transformed before the box is made. The area of a turned prefab is therefore
    // aligned to the world's axes and spans the two transformed corners.
    _mult_point_matrix_fast(wa, a, m);
    _mult_point_matrix_fast(wb, b, m);
    add_no_weather_area(wa, wb);
  }
}

// Rebuilds all features in one walk over the edges. Roads widen the weather boxes, prefabs give
// dealers, hazards and switches, and models give No weather areas. The boxes and dealers are
// handed on after the loop, when they are complete.
void game_ctrl_t::load_prefab_hazards() {
  // The controller owns this array. Pointer and count are cleared together here, so the early
  // return for a map without dealers leaves a null array with count 0.
  delete[] dealer_points;
  dealer_points = nullptr;
  dealer_point_count = 0;
  hazards.remove_all();
  switching_prefabs.remove_all();
  const std::vector<std::vector<int32_t>> rows = read_hazard_rows();
  plan_box_t all, snow, dry;
  std::vector<std::pair<int32_t, orvex::vec_t>> dealers;
  const resource_server_t* rs = resource_server;
  const int32_t edges = map.edge_array.count();
  for (int32_t e = 0; e < edges; ++e) {
    edge_t& edge = map.edge_array[e];
    if (edge.type == EDGE_ROAD) {
      all.widen(edge.bounds);
      // A road with EDGE_TERRAIN counts for the box of all roads but not for the snow and dry
      // boxes.
      if (!(edge.flags & EDGE_TERRAIN)) {
        if (side_kind_is(edge.road, 1)) snow.widen(edge.bounds);
        if (side_kind_is(edge.road, 9, 10)) dry.widen(edge.bounds);
      }
    } else if (edge.type == EDGE_PREFAB) {
      if (const prefab_def_t* p = get_edge_prefab(&edge)) prefab_points(e, *p, &dealers);
      for (const std::vector<int32_t>& row : rows) {
        // The row is matched on the look the edge has now, before any hazard has changed it. An
        // edge gets one entry for each row that begins with its look.
        if (row.empty() || row[0] != edge.look) continue;
        hazard_entry_t h{};
        h.edge = e;
        for (int32_t look : row) {
          // A -1 ends the row early: 12;13;-1;14 gives the two looks 12 and 13.
          if (look == -1 || h.look_count == hazard_max_looks) break;
          h.looks[h.look_count++] = look;
        }
        // Slot 0 is the look the edge already has, as the row was matched on it.
        h.slot = 0;
        hazards.append(h);
      }
      if (rs && edge.look >= 0 && edge.look < rs->count(RS_PREFAB_LOOKS) &&
          rs->prefab_looks[edge.look].prefab == switching_prefab) {
        // The list keeps pointers into edge_array, and update_road_hazards turns them back into
        // indices by subtraction. The array must therefore stay where it is for as long as the
        // list is used.
        switching_prefabs.append(&edge);
        edge.prefab_word = 1;
      }
    } else if (edge.type == EDGE_MODEL && rs && rs->model_looks && edge.look >= 0 &&
               edge.look < rs->count(RS_MODEL_LOOKS) && map.node_array.valid(edge.nodes[0])) {
      const model_look_t& look = rs->model_looks[edge.look];
      // Corners no more than one unit apart mean that the look has no area.
      if (!(distance2(look.no_weather[0], look.no_weather[1]) > 1.0f)) continue;
      float s[16], r[16], m[16];
      matrix_set_scale(s, edge.model.scale);
      matrix_set_rotate(r, edge.model.rotation);
      // Scale and rotation are joined first and the position of the edge's first node is added
      // after them.
      mult_matrix_matrix_no(m, s, r);
      matrix_translate_right(m, map.node_array[edge.nodes[0]].position);
      float wa[3], wb[3];
      _mult_point_matrix_fast(wa, look.no_weather[0], m);
      _mult_point_matrix_fast(wb, look.no_weather[1], m);
      add_no_weather_area(wa, wb);
    }
  }
  bridge_registry_t* registry = registry_of(this);
  with_calls<environment_calls_t>(registry ? registry->environment : nullptr, [&](environment_calls_t& env) {
    // On a map without such roads the rectangle is passed on still inverted, its first corner
    // above its second.
    const float snow_rect[4] = {snow.x0, snow.z0, snow.x1, snow.z1};
    const float dry_rect[4] = {dry.x0, dry.z0, dry.x1, dry.z1};
    env.set_weather_rects(snow_rect, dry_rect);
    env.place_weather_regions(all.x0, all.z0, all.x1, all.z1);
  });
  if (dealers.empty()) return;
  dealer_point_count = static_cast<int32_t>(dealers.size());
  // The trailing parentheses zero every entry before the loop fills it.
  dealer_points = new dealer_point_t[dealers.size()]();
  def_file_t brands("/makes/brands.def", "brands");
  const int32_t brand_count = brands.object() ? brands.read_count("brand_count") : 0;
  for (int32_t i = 0; i < dealer_point_count; ++i) {
    dealer_point_t& d = dealer_points[i];
    const orvex::vec_t& w = dealers[static_cast<size_t>(i)].second;
    // Without brands a point still stands where it is, of brand 0.
    d.position[0] = w.x, d.position[1] = w.y, d.position[2] = w.z;
    d.flags = 0;
    // Brands are dealt out in turn: with 3 brands, points 0 to 4 get 0, 1, 2, 0, 1.
    d.brand = brand_count > 0 ? static_cast<uint32_t>(i % brand_count) : 0;
    // The edge remembers its dealer's index in prefab_word, the field that holds the state of a
    // switching prefab. With several dealers on one prefab the last index stands.
    map.edge_array[dealers[static_cast<size_t>(i)].first].prefab_word = static_cast<int16_t>(i);
  }
}

// The slot stored in the edge may since have gone to another edge, so the segment must name this
// edge in return before its flag counts. An edge without a segment is not visible.
bool game_ctrl_t::edge_segment_visible(int32_t e) const {
  if (!map.edge_array.valid(e) || !segments) return false;
  const int32_t slot = map.edge_array[e].segment;
  return slot >= 0 && slot < segment_count && segments[slot].edge == e && (segments[slot].flags & SEGMENT_VISIBLE);
}

// The same check in both directions as in edge_segment_visible keeps a stale slot from detaching
// another edge's segment.
void game_ctrl_t::drop_edge_segment(int32_t e) {
  if (!map.edge_array.valid(e) || !segments) return;
  const int32_t slot = map.edge_array[e].segment;
  // A cached segment is built again with the edge's new look when next needed.
  if (slot >= 0 && slot < segment_count && segments[slot].edge == e) segments[slot].detach(this);
}

void game_ctrl_t::update_road_hazards(float dt) {
  saved.hazard_timer += dt;
  if (saved.hazard_timer >= hazard_period) {
    // Subtracting the period instead of zeroing the timer carries the overshoot into the next one.
    // A call makes at most one round, however large dt is.
    saved.hazard_timer -= hazard_period;
    for (hazard_entry_t& h : hazards) {
      // An edge in view keeps its look and has to wait for a later round.
      if (h.look_count < 1 || edge_segment_visible(h.edge) || !map.edge_array.valid(h.edge)) continue;
      int32_t k = static_cast<int32_t>(randomizer.rand() * static_cast<float>(h.look_count));
      // The randomizer can return 1 itself: with 3 looks, 0.7 gives index 2, but 1.0 gives 3 and
      // is brought back to 2.
      if (k >= h.look_count) k = h.look_count - 1;
      map.edge_array[h.edge].look = h.looks[k];
      h.slot = k;
      drop_edge_segment(h.edge);
    }
  }
  switch_timer += dt;
  if (switch_timer < switch_period) return;
  switch_timer -= switch_period;
  const edge_t* first = map.edge_array.data();
  for (edge_t* edge : switching_prefabs) {
    const int32_t e = static_cast<int32_t>(edge - first);
    if (edge_segment_visible(e)) continue;
    // The state is drawn afresh, without regard to the old one: 1 in nine of ten rounds, else 0.
    // Drawing the same state again leaves the segments alone.
    const int16_t state = randomizer.rand() < 0.9f ? 1 : 0;
    if (state == edge->prefab_word) continue;
    edge->prefab_word = state;
    const auto node_edge = [&](int32_t n, bool forward) {
      if (!map.node_array.valid(n)) return -1;
      return forward ? map.node_array[n].forward_edge : map.node_array[n].backward_edge;
    };
    // What is rebuilt are the roads that meet the prefab: the one behind its first node and those
    // on both sides of its second.
    for (int32_t r :
         {node_edge(edge->nodes[0], false), node_edge(edge->nodes[1], false), node_edge(edge->nodes[1], true)})
      if (map.get_edge_type(r) == EDGE_ROAD) drop_edge_segment(r);
  }
}

// The first point in reach wins; -1 means that none is near enough.
int32_t game_ctrl_t::find_dealer_point(const float p[3]) const {
  for (int32_t i = 0; i < dealer_point_count; ++i)
    if (distance2(dealer_points[i].position, p) < 10.0f) return i;
  return -1;
}

void game_ctrl_t::prepare_map_features() { load_prefab_hazards(); }
void game_ctrl_t::update_hazards(float dt) { update_road_hazards(dt); }
