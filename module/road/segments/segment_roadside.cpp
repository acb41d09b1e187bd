// What the road generators place beside and on the carriageway: road models
// along both sides, turn arrows before a junction and the map's own signs.
#include <cmath>

#include "road/base_ctrl.h"
#include "road/engine_services.h"
#include "road/resources/resource_server.h"
#include "road/segments/segment.h"
#include "road/segments/segment_local.h"

namespace {

using orvex::vec_t;

// The side of a tangent, T x up, not normalised.
vec_t side_of(const float t[3]) { return vec_t(-t[2], 0.0f, t[0]); }

// One side's road models, copied out of the edge with distance and offset already in float. The
// counting pass and the placing pass both start from this, so they see the same values.
struct model_side_t {
  int16_t model;
  float distance;
  float offset;
  bool shifted;
  bool left;
};

// Picks the block and the matching shift flag for the side asked for. The flag moves the whole row
// by half a distance, which each_model_place works out.
model_side_t model_side(const edge_t& e, bool left) {
  const side_block_t& b = left ? e.road.left : e.road.right;
  return {b.model, static_cast<float>(b.model_distance), static_cast<float>(b.model_offset),
          (e.flags & (left ? EDGE_SHIFT_MODELS_LEFT : EDGE_SHIFT_MODELS_RIGHT)) != 0, left};
}

// The curve parameters of one side's models, in placing order.
template <class F>
void each_model_place(const model_side_t& m, float length, F place) {
  // A distance of nothing would never leave its loop.
  if (m.model == -1 || !(m.distance > 0.0f) || !(length > 0.0f)) return;
  // Places run from the middle back to the start, then from the middle on to the end, both ends
  // excluded. With length 1000 and distance 300 that gives 500, 200, 800; shifted by 150 it gives
  // 350, 50, 650, 950.
  const float half = length * 0.5f;
  const float shift = m.shifted ? m.distance / 2 : 0.0f;
  for (float s = half - shift; s > 0; s -= m.distance) place(s);
  for (float s = half + m.distance - shift; s < length; s += m.distance) place(s);
}

}  // namespace

edge_curve_t::edge_curve_t(const float n0[3], const float d0[3], const float n1[3], const float d1[3], float len)
    : length(len) {
  for (int k = 0; k < 3; ++k) {
    p0[k] = n0[k];
    p1[k] = n1[k];
    // The end directions are scaled by a third of the length, so the curve's end tangents grow
    // with the edge.
    v0[k] = d0[k] * len * 0.33333334f;
    v1[k] = d1[k] * len * 0.33333334f;
  }
}

// Swaps the ends and swaps and negates the tangents, because a walk from p1 to p0 leaves each end
// in the opposite direction.
edge_curve_t edge_curve_t::reversed() const {
  edge_curve_t r = *this;
  for (int k = 0; k < 3; ++k) {
    r.p0[k] = p1[k];
    r.p1[k] = p0[k];
    r.v0[k] = -v1[k];
    r.v1[k] = -v0[k];
  }
  return r;
}

void edge_curve_t::at(float t, float point[3], float tangent[3]) const { smooth_curve(p0, v0, p1, v1, t, point, tangent); }

// Counts with the same walk that place_road_models uses, so a capacity taken from here fits what
// that method can place for the same edge and length.
int32_t segment_t::road_model_slots(const edge_t& e, float length) {
  int32_t n = 0;
  for (bool left : {false, true}) each_model_place(model_side(e, left), length, [&](float) { ++n; });
  return n;
}

// Fills objects from slot 0, right side first. A model that fails to spawn takes no slot, so the
// list has no gaps and object_count is the number really placed.
void segment_t::place_road_models(base_ctrl_t* ctrl, const edge_t& e, const edge_curve_t& curve, int32_t capacity) {
  resource_server_t* rs = ctrl ? ctrl->resource_server : nullptr;
  int32_t n = 0;
  for (bool left : {false, true}) {
    const model_side_t m = model_side(e, left);
    each_model_place(m, curve.length, [&](float s) {
      if (!rs || !objects || n >= capacity) return;
      float p[3], t[3];
      // The walk gives a distance along the edge; dividing by the length turns it into the curve
      // parameter.
      curve.at(s / curve.length, p, t);
      vec_t side = side_of(t);
      if (left) side = -side;
      const vec_t at = vec_t(p) + side * m.offset;
      // The model faces the road.
      const vec_t facing = -vec_t(side.x, 0.0f, side.z).normalized();
      orvex::quat_t q;
      q.set_cartes(facing.data());
      if (placed_instance_t* inst = rs->spawn_road_model(m.model, at.data(), q)) objects[n++] = inst;
    });
  }
  object_count = n;
}

// Writes two quads of four vertices behind arrow_vertex_count, stretched between curve parameters
// ta and tb. It returns false without writing vertices if the prefab has fewer than three nodes, a
// parameter reaches 1 or the block is full. It does not advance the count itself.
bool segment_t::add_turn_arrows(const edge_t& e, const edge_t& pe, const prefab_def_t& pd, const edge_curve_t& curve,
                                float d1, float ta, float tb, bool at_end) {
  if (pe.nodes[2] == -1 || ta >= 1.0f || tb >= 1.0f) return false;
  // Images by the prefab node this edge meets; a four-way junction always 3 and 0.
  int images[2] = {3, 0};
  if (pe.nodes[3] == -1) {
    const int32_t nc = pd.node_count;
    const int32_t mine = at_end ? e.nodes[1] : e.nodes[0];
    int32_t found = -1;
    for (int32_t j = 0; j < 3 && nc > 0; ++j) {
      // The second modulo keeps the slot from going negative: with 3 nodes and origin 5, j = 0
      // gives -2, then 1. The position counted from the origin, not the raw slot, selects the
      // images.
      const int32_t slot = (((nc - pe.prefab.origin + j) % nc) + nc) % nc;
      if (slot < 6 && pe.nodes[slot] == mine) {
        found = j;
        break;
      }
    }
    static const int by_node[3][2] = {{1, 0}, {3, 1}, {3, 2}};
    if (found < 0) return false;  // the prefab does not hold this edge's node
    images[0] = by_node[found][0];
    images[1] = by_node[found][1];
  }
  if (!alloc_arrow_arrays()) return false;
  const int32_t n = arrow_vertex_count;
  if (n + 8 > arrow_block_vertices) return false;
  // Lateral edges of the two quads, each 320 wide with 80 between them. They are subtracted along
  // the side vector, so the arrows lie on the side place_road_models treats as left.
  const float offsets[4] = {d1 + 40, d1 + 360, d1 + 440, d1 + 760};
  for (int end = 0; end < 2; ++end) {
    float p[3], t[3];
    curve.at(end ? tb : ta, p, t);
    const vec_t T(t), sv = side_of(t).normalized(), normal = sv.cross(T);
    for (int k = 0; k < 4; ++k) {
      // Quad 1 (inner lane) is n .. n + 3, quad 2 n + 4 .. n + 7; each: (inner, ta), (outer, ta), (inner, tb), (outer, tb).
      const int32_t v = n + (k / 2) * 4 + end * 2 + (k % 2);
      const vec_t at = vec_t(p) - sv * offsets[k];
      at.store(arrow_positions + v * 3);
      (normal * terrain_shade(*this, at.data())).store(arrow_normals + v * 3);
      const int image = images[k / 2];
      // Four images share the texture's width, so image 3 covers u from 0.75 to 1.
      arrow_uvs[v * 2] = static_cast<float>(image + (k % 2)) / 4.0f;
      arrow_uvs[v * 2 + 1] = static_cast<float>(end);
    }
  }
  return true;
}

int32_t segment_t::place_edge_signs(base_ctrl_t* ctrl, const edge_t& e, const edge_curve_t& curve, int32_t capacity) {
  if (!ctrl || !signs || e.road.first_sign == -1) return 0;
  const record_array_t<sign_t, 16>& all = ctrl->map.sign_array;
  const int32_t first = e.road.first_sign;
  if (first < 0 || first >= all.count()) return 0;
  const resource_server_t* rs = ctrl->resource_server;
  int32_t k = 0;
  // An edge's signs lie next to each other in the array, so the run ends at the first sign of
  // another edge.
  for (int32_t i = first; i < all.count() && all[i].edge == all[first].edge && k < capacity; ++i) {
    const sign_t& s = all[i];
    float p[3], t[3];
    curve.at(s.curve_pos, p, t);
    vec_t T(t);
    // Turning the tangent round moves the sign across the road and also turns its facing, since
    // both come from T.
    if (s.selector & SIGN_LEFT_SIDE) T = -T;
    vec_t at = vec_t(p) + side_of(T.data()) * static_cast<float>(s.offset);
    at.y += s.height;
    const int32_t m = rs && rs->signs && s.sign_def >= 0 && s.sign_def < rs->count(RS_SIGNS) ? rs->signs[s.sign_def].model : -1;
    // Upright models drop the slope of the road from their facing; the position is already fixed
    // by then.
    if (m >= 0 && m < rs->count(RS_SIGN_MODELS) && rs->sign_models[m].upright) T.y = 0;
    orvex::quat_t q;
    q.set_cartes(T.data());
    // A sign whose definition the data lacks is not placed.
    if (sign_instance_t* inst = ctrl->compose_sign_board(at.data(), q, s)) signs[k++] = inst;
  }
  return k;
}
