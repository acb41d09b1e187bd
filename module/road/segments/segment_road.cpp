// The generator of road edges: carriageways, verges or kerbs and sidewalks,
// markings, railings, the terrain grids of both sides and what stands along
// the road, continuous with the road edges before and after it.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "base/light_values.h"
#include "road/base_ctrl.h"
#include "road/engine_services.h"
#include "road/resources/resource_server.h"
#include "road/resources/sign_boards.h"
#include "road/segments/segment.h"
#include "road/segments/segment_grid.h"
#include "road/segments/segment_local.h"
#include "vx/item.h"
#include "vx/render.h"

namespace {

using orvex::vec_t;

// Parts 0 and 1 are the right and left verge or sidewalk, 2 the centre strip's borders, 3 the
// carriageway, 4 to 6 the centre, lane and edge lines, 7 the centre ground, 8 and 9 the railings,
// 10 the kerbs, 11 and 12 the railings' collision, 13 the grids and 14 the walls.
constexpr int32_t road_parts = 15;
constexpr int32_t grid_part = 13;
constexpr int32_t wall_part = 14;
constexpr float far_beyond = 20100.0f;
constexpr uint32_t opaque = 0xFFFFFFFFu;
// The two colours differ in the top byte alone. The verges and centre borders run from one to the
// other, which blends the ground into the road surface.
constexpr uint32_t clear = 0x00FFFFFFu;
constexpr float kerb_rise = 20.0f;

// Fixed sign definitions of the roadside (metric ones second).
constexpr int32_t sign_city_speed[2] = {37, 47};
constexpr int32_t sign_welcome = 38;
constexpr int32_t sign_speed_narrow[2] = {36, 48};  // lane count below 2
constexpr int32_t sign_speed_wide[2] = {25, 49};
constexpr int32_t sign_weigh_open = 45;
constexpr int32_t sign_weigh_closed = 38;
constexpr int32_t weigh_station_prefab = 35;

// A prefab's terrain strip a road grid welds to: the prefab edge, its part,
// boundary points (columns) and steps (rows).
struct weld_partner_t {
  // An edge of -1 means no partner, and weld_prefab returns at once on it.
  int32_t edge = -1;
  int32_t part = -1;
  int32_t columns = 0;
  int32_t rows = 0;
};

// Equals the cross product of the tangent with the up axis, so a positive offset lies on the right
// of the road. The result is level, but its length is that of the tangent's level part.
vec_t side_of(const vec_t& t) { return vec_t(-t.z, 0.0f, t.x); }

// Table indices the map names and the tables lack: one line per edge.
class bad_indices_t {
 public:
  explicit bad_indices_t(int32_t edge) : edge_(edge) {}
  // Whether k lies in 0 .. n - 1 (or is -1 when none is allowed); notes it otherwise.
  bool check(const char* what, int32_t k, int32_t n, bool none_ok = true) {
    // Failures are gathered as text and not printed one by one, so an edge with several bad
    // indices yields one line.
    if ((k >= 0 && k < n) || (none_ok && k == -1)) return true;
    if (!text_.empty()) text_ += ", ";
    text_ += std::string(what) + " " + std::to_string(k);
    return false;
  }
  void report(resource_server_t& rs) const {
    if (text_.empty() || !rs.first_report("road edge " + std::to_string(edge_) + ": " + text_)) return;
    road_error("[road] road edge %d names what the tables lack: %s", edge_, text_.c_str());
  }

 private:
  int32_t edge_;
  std::string text_;
};

// One part's arrays as the cross-sections write them.
struct strip_t {
  // Positions and normals must be present to use put or copy. Texture coordinates and colours may
  // be null and are then skipped.
  float* pos = nullptr;
  float* nrm = nullptr;
  float* uv = nullptr;
  uint32_t* col = nullptr;
  int32_t count = 0;
  void put(int32_t v, const vec_t& p, const vec_t& n, float u, float tv, uint32_t c = opaque) const {
    p.store(pos + v * 3);
    n.store(nrm + v * 3);
    if (uv) {
      uv[v * 2] = u;
      uv[v * 2 + 1] = tv;
    }
    if (col) col[v] = c;
  }
  void copy(int32_t to, int32_t from) const {
    std::memcpy(pos + to * 3, pos + from * 3, 3 * sizeof(float));
    std::memcpy(nrm + to * 3, nrm + from * 3, 3 * sizeof(float));
    if (uv) std::memcpy(uv + to * 2, uv + from * 2, 2 * sizeof(float));
    if (col) col[to] = col[from];
  }
  // The joining vertices of a two-sided strip of 4S + 6.
  void join(int32_t S) const {
    // The right run fills 0 .. 2S + 1 and the left 2S + 4 .. 4S + 5. Doubling the vertices on both
    // sides of the gap makes triangles without area, so one strip draws both runs. With S 10,
    // vertex 22 repeats 21 and 23 repeats 24.
    copy(2 * S + 2, 2 * S + 1);
    copy(2 * S + 3, 2 * S + 4);
  }
  vec_t at(int32_t v) const { return vec_t(pos + v * 3); }
  vec_t normal(int32_t v) const { return vec_t(nrm + v * 3); }
};

// A side's railing: the look, its model, the end pieces and the counts.
struct rail_side_t {
  // A null model means this side has no railing; make_railing and railings both test for it.
  const railing_look_t* look = nullptr;
  const railing_model_t* model = nullptr;
  railing_step_t step;
  int32_t vertices = 0, indices = 0, coll_vertices = 0, coll_indices = 0;
  railing_cursor_t out;
  float frame[16];
  bool inverted = false;
  float offset = 0;
};

// When look, offset and inversion agree, the railing runs on across the node and its end pieces
// there are dropped.
bool same_railing(const edge_t& a, const edge_t& b, bool left) {
  const side_block_t& x = left ? a.road.left : a.road.right;
  const side_block_t& y = left ? b.road.left : b.road.right;
  const uint32_t bit = left ? EDGE_INVERT_RAILING_LEFT : EDGE_INVERT_RAILING_RIGHT;
  return x.railing == y.railing && x.railing_offset == y.railing_offset && (a.flags & bit) == (b.flags & bit);
}

int sidewalk_size(uint32_t flags, bool left) {
  // Bits 8 and 9 belong to the left side, 10 and 11 to the right. Neither bit set gives 400, the
  // upper one alone 200.
  const uint32_t b = (flags >> (left ? 8 : 10)) & 3u;
  if (b & 1u) return 800;  // both bits: 800
  return (b & 2u) ? 200 : 400;
}

c_item_t* table_material(c_item_t** table, int32_t k, int32_t n) {
  if (!table) return nullptr;
  return table[k >= 0 && k < n ? k : -1];  // entry -1: the not-found material
}

// One road edge's build: what the stages share, from reading the edge to
// welding the grids. Each stage runs once, in the order of run().
class road_build_t : edge_build_t {
 public:
  road_build_t(segment_t& s, base_ctrl_t* ctrl, edge_t* e, bool no_edge)
      : edge_build_t(s, ctrl, e, no_edge), bad(index), right(e->road.right), left(e->road.left) {}

  // Neighbours come before the counts because they decide the railings' end pieces and so their
  // vertices. place_signs starts the random sequence that the cross-sections go on with,
  // make_parts sets the railing cursors, and welding needs the finished grid normals.
  bool run() {
    if (!read_edge()) return false;
    read_neighbours();
    if (!count_parts()) return false;
    count_signs();
    if (!alloc_geometry(s, [this](block_carver_t& c) { carve(c); })) {
      road_error("[road] road edge %d: no memory for its geometry", index);
      return false;
    }
    publish_parts();
    bad.report(rs);
    place_signs();
    if (model_slots) s.place_road_models(ctrl, *e, curve, model_slots);
    make_parts();
    setup_grids();
    cross_sections();
    join_strips();
    weld();
    finish();
    return true;
  }

 private:
  // The edge, its look, its nodes and its steps.
  bool read_edge() {
    half_step = (e->flags & EDGE_HALF_ROAD_STEP) != 0;
    // Half steps give twice the cross-sections. The texture advances half as much at each, so it
    // repeats over the same 800 units either way.
    step = half_step ? 400.0f : 800.0f;
    vstep = half_step ? 0.5f : 1.0f;
    L = e->road.length;
    // Written as a negated test so that a length that is not a number is refused as well.
    if (!(L >= 200.0f)) return false;
    s.piece_count = 0;
    if (!bad.check("road look", e->look, rs.road_looks ? rs.count(RS_ROAD_LOOKS) : 0, false)) {
      bad.report(rs);
      return false;
    }
    look = &rs.road_looks[e->look];
    // d0 is the width of a divided road's carriageway, or half the width of an undivided one. d2
    // is where the surface texture starts across the road and d3 how much of it is used.
    d0 = look->dims[0], d2 = look->dims[2], d3 = look->dims[3];
    // d1_own is the centre's half width from this edge's look; the running d1 may start from the
    // neighbour's and arrive here.
    d1_own = look->dims[1];
    divided = (look->flags & ROAD_LOOK_DIVIDED) != 0;
    wide = (look->flags & ROAD_LOOK_WIDE) != 0;
    city = (e->flags & EDGE_CITY_ROAD) != 0;
    const int sw_r = sidewalk_size(e->flags, false), sw_l = sidewalk_size(e->flags, true);
    // The distance from the carriageway's edge to the outer edge of verge or sidewalk. In a city
    // the first 100 are left for the kerb, so a sidewalk of 400 gives 500.
    wR = city ? static_cast<float>(sw_r) + 100.0f : 100.0f;
    wL = city ? static_cast<float>(sw_l) + 100.0f : 100.0f;
    // Keeps one texture repeat for 400 units of sidewalk. The inner edge is 0 on the right and 1
    // on the left, so a width of 800 ends at 2 or at -1, and one of 200 at 0.5.
    auto city_u = [](int size, bool l) {
      if (size == 800) return l ? -1.0f : 2.0f;
      if (size == 200) return 0.5f;
      return l ? 0.0f : 1.0f;
    };
    uR = city ? city_u(sw_r, false) : 0.25f;
    uL = city ? city_u(sw_l, true) : 0.75f;
    tr = road_transition_steps(e->flags, SIDE_RIGHT);
    tl = road_transition_steps(e->flags, SIDE_LEFT);

    const int32_t nodes = ctrl->map.node_array.count();
    if (e->nodes[0] < 0 || e->nodes[0] >= nodes || e->nodes[1] < 0 || e->nodes[1] >= nodes) {
      road_error("[road] road edge %d has no end nodes", index);
      return false;
    }
    n0 = &ctrl->map.node_array[e->nodes[0]];
    n1 = &ctrl->map.node_array[e->nodes[1]];
    ((vec_t(n0->position) + vec_t(n1->position)) * 0.5f).store(s.centre);
    // A report only; the build goes on with the nodes as they are.
    if (n0->forward_edge == n1->forward_edge) road_error("Wrong road node indexing ! Edge #%d", index);
    if (n0->backward_edge == n1->backward_edge) road_error("Wrong road node indexing ! Edge #%d", index);
    S = edge_steps(L, step);
    if (S < 0) {
      road_error("[road] road edge %d: length %g is longer than a map may hold", index, static_cast<double>(L));
      return false;
    }
    s.gen_count = S;
    curve = edge_curve_t(n0->position, n0->direction, n1->position, n1->direction, L);
    return true;
  }

  // A road or prefab edge that is no terrain edge.
  edge_t* neighbour(int32_t k) const {
    // An index of -1, the usual sign of no edge, ends here too, so callers need not test it.
    if (k < 0 || k >= ctrl->map.edge_array.count()) return nullptr;
    edge_t& x = ctrl->map.edge_array[k];
    if (x.type == EDGE_ROAD && !(x.flags & EDGE_TERRAIN)) return &x;
    if (x.type == EDGE_PREFAB) return &x;
    return nullptr;
  }

  // What the neighbours hand on: widths, heights, profiles, materials and
  // railing ends, from a road or a prefab at either end.
  void read_neighbours() {
    // The road runs from node 0 to node 1, so the edge before it hangs on the first node's
    // backward link and the one after on the second node's forward link.
    prev_index = n0->backward_edge, next_index = n1->forward_edge;
    prev = neighbour(prev_index);
    next = neighbour(next_index);
    prev_road = prev && prev->type == EDGE_ROAD;
    next_road = next && next->type == EDGE_ROAD;
    prev_prefab = prev && prev->type == EDGE_PREFAB;
    next_prefab = next && next->type == EDGE_PREFAB;

    h_r = static_cast<float>(right.height_offset), h_l = static_cast<float>(left.height_offset);
    d1 = d1_own;
    const int32_t terrain_n = rs.terrain_profiles ? rs.count(RS_TERRAIN_PROFILES) : 0;
    bad.check("right terrain profile", right.terrain_profile, terrain_n);
    bad.check("left terrain profile", left.terrain_profile, terrain_n);
    // Start and end begin as this edge's own profile, so a side without a neighbour has no
    // transition; the code below replaces the ends that do have one.
    grid_r.own = grid_r.start = grid_r.end = grid_profile(rs, right);
    grid_l.own = grid_l.start = grid_l.end = grid_profile(rs, left);
    grid_r.amp = grid_r.start_amp = static_cast<float>(road_noise_amplitude(e->flags, SIDE_RIGHT));
    grid_l.amp = grid_l.start_amp = static_cast<float>(road_noise_amplitude(e->flags, SIDE_LEFT));
    // Both end pieces are assumed until a neighbouring road turns out to carry the same railing.
    rail[0].step.start_piece = rail[0].step.end_piece = true;
    rail[1].step.start_piece = rail[1].step.end_piece = true;
    road_material = table_material(rs.road_materials, e->material, rs.count(RS_ROAD_MATERIALS));
    bad.check("road material", e->material, rs.count(RS_ROAD_MATERIALS), false);
    if (prev_road) road_before();
    if (next_road) {
      if (same_railing(*next, *e, false)) rail[0].step.end_piece = false;
      if (same_railing(*next, *e, true)) rail[1].step.end_piece = false;
    }
    // Prefab neighbours: profiles from the prefab's nodes, the strips to weld
    // to, zero noise at the seam (their noise bits set) and the weigh station.
    if (prev_prefab) {
      grid_r.ts = tr;
      grid_l.ts = tl;
      // Has to run before the amplitudes are read, because it sets the noise bits in the prefab's
      // flags that they come from.
      prefab_neighbour(*prev, e->nodes[0], false);
      grid_r.start_amp = static_cast<float>(road_noise_amplitude(prev->flags, SIDE_RIGHT));
      grid_l.start_amp = static_cast<float>(road_noise_amplitude(prev->flags, SIDE_LEFT));
    }
    if (next_prefab) {
      // The row where the change to the prefab's profile begins. With S 20 and 6 transition steps
      // it is 14; a road of 4 steps would give -2, so it starts at row 1.
      grid_r.e_start = std::max<int32_t>(1, S - tr);
      grid_l.e_start = std::max<int32_t>(1, S - tl);
      grid_r.end_flat = grid_l.end_flat = true;
      prefab_neighbour(*next, e->nodes[1], true);
    }
  }

  // The road before: the centre width and heights run from its values to
  // ours, the grids start on its profiles, and a changed material blends in.
  void road_before() {
    if (divided && prev->look != e->look) {
      const road_look_dims_t p = road_look_dimensions(rs, prev->look);
      // The centre width can run from one road to the other only if both are divided. From 200 to
      // 600 over 10 steps, d1 grows by 40 at each cross-section.
      if (p.divided) {
        d1 = p.dims[1];
        d1_step = (d1_own - d1) / static_cast<float>(S);
      }
    }
    if (divided && (prev->road.right.height_offset != right.height_offset ||
                    prev->road.left.height_offset != left.height_offset)) {
      // The heights start at the neighbour's values and reach this edge's own at the last
      // cross-section, so the carriageways meet without a step.
      h_r = static_cast<float>(prev->road.right.height_offset);
      h_l = static_cast<float>(prev->road.left.height_offset);
      h_r_step = (static_cast<float>(right.height_offset) - h_r) / static_cast<float>(S);
      h_l_step = (static_cast<float>(left.height_offset) - h_l) / static_cast<float>(S);
    }
    grid_r.start = grid_profile(rs, prev->road.right);
    grid_l.start = grid_profile(rs, prev->road.left);
    grid_r.start_amp = static_cast<float>(road_noise_amplitude(prev->flags, SIDE_RIGHT));
    grid_l.start_amp = static_cast<float>(road_noise_amplitude(prev->flags, SIDE_LEFT));
    grid_r.ts = tr;
    grid_l.ts = tl;
    if (prev->material != e->material) {
      // Unpaved roads blend with the third mask and no repeat.
      auto unpaved = [](int32_t m) { return m == 0 || m == 9 || m == 12; };
      // Picks the transition mask: the first for ordinary roads, the second for divided ones or
      // those with d0 above 1000.
      int k = 0;
      uint32_t repeat = 2;
      if (unpaved(e->material) || unpaved(prev->material)) {
        k = 2;
        repeat = 0;
      } else if (divided || d0 > 1000.0f) {
        k = 1;
      }
      c_item_t* before = table_material(rs.road_materials, prev->material, rs.count(RS_ROAD_MATERIALS));
      // A material here also tells finish to leave the carriageway's first band to the transition
      // quads.
      s.materials[3] = generate_road_transition_material(road_material, before, rs.transition_textures[k]);
      if (s.materials[3]) s.materials[3]->user_word = repeat;
    }
    if (same_railing(*prev, *e, false)) rail[0].step.start_piece = false;
    if (same_railing(*prev, *e, true)) rail[1].step.start_piece = false;
  }

  void prefab_neighbour(edge_t& pe, int32_t my_node, bool at_end) {
    const prefab_def_t* pd = ctrl->get_edge_prefab(&pe);
    const int32_t prefab_index = rs.prefab_looks && pe.look >= 0 && pe.look < rs.count(RS_PREFAB_LOOKS)
                                     ? rs.prefab_looks[pe.look].prefab
                                     : -1;
    if (prefab_index == weigh_station_prefab) {
      // The start of the road is looked at first, so with a weigh station at both ends the sign is
      // placed for the one at the start.
      if (!weigh_due) weigh_at_end = at_end;
      weigh_due = true;
      weigh_open = pe.prefab_word != 0;
    }
    // A prefab that could not be found gives 0 nodes, and the loop is passed over.
    const int32_t Nc = pd && pd->nodes ? pd->node_count : 0;
    for (int32_t k = 0; k < Nc && k < 6; ++k) {
      pe.flags |= EDGE_NOISE_LEFT_0 | EDGE_NOISE_RIGHT_0;
      // Looks for the slot that holds the shared node; its index k names one of the two strips
      // that meet the road, and k + 1 the other.
      if (pe.nodes[k] != my_node) continue;
      // The same rotation as in the prefab's own build, so slot k finds the same prefab node in
      // both.
      const int32_t rot = ((pe.prefab.origin % Nc) + Nc) % Nc;
      const prefab_node_t& j = pd->nodes[(rot + k) % Nc];
      const prefab_node_t& j1 = pd->nodes[(rot + k + 1) % Nc];
      const int32_t k1 = (k + 1) % Nc;
      auto slot_profile = [&](int32_t slot) {
        return slot < 6 ? grid_profile(rs, prefab_slot_profile(pe.prefab.slot_terrain[slot]),
                                       pe.prefab.slot_profile_coef[slot])
                        : grid_profile_t{};
      };
      // A node's tables come in pairs, heights and then steps: 0 and 1 for one side, 2 and 3 for
      // the other.
      auto table_profile = [&](const prefab_node_t& n, int t) {
        grid_profile_t g;
        std::memcpy(g.heights, n.tables[t], sizeof g.heights);
        std::memcpy(g.steps, n.tables[t + 1], sizeof g.steps);
        return g;
      };
      auto steps_of = [&](int32_t slot) { return slot < 6 ? slot_quads(pe.prefab.slot_terrain[slot]) : 0; };
      const int32_t pe_index = static_cast<int32_t>(&pe - ctrl->map.edge_array.data());
      // The first side's profile comes from slot k, the other's from slot k + 1.
      terrain_grid_t& g_k = at_end ? grid_r : grid_l;
      terrain_grid_t& g_k1 = at_end ? grid_l : grid_r;
      grid_profile_t& p_k = at_end ? g_k.end : g_k.start;
      grid_profile_t& p_k1 = at_end ? g_k1.end : g_k1.start;
      weld_partner_t* partners = at_end ? partner_end : partner_start;
      // Partner 0 is the one for the right grid and 1 for the left, at either end; weld relies on
      // this.
      weld_partner_t& w_k = partners[at_end ? 0 : 1];
      weld_partner_t& w_k1 = partners[at_end ? 1 : 0];
      // With boundary points the prefab builds a terrain strip and the seam follows that slot's
      // profile. Without them there is nothing to weld, and the node's own tables give the
      // profile.
      if (j.boundary_count > 0) {
        p_k = slot_profile(k);
        // The part number matches the prefab's layout, where the strips follow the model parts in
        // slot order.
        w_k = {pe_index, pd->part_count + k, j.boundary_count, steps_of(k)};
      } else {
        p_k = table_profile(j, 2);
      }
      if (j1.boundary_count > 0) {
        p_k1 = slot_profile(k1);
        if (steps_of(k1) != 0) w_k1 = {pe_index, pd->part_count + k1, j1.boundary_count, steps_of(k1)};
      } else {
        p_k1 = table_profile(j, 0);
      }
      break;
    }
  }

  // The vertex counts of every part; false when the grids outgrow 16-bit indices.
  bool count_parts() {
    // V2 is one band, two vertices at S + 1 cross-sections; V4 is two such bands and two joining
    // vertices. With S 10 they are 22 and 46.
    V2 = 2 * S + 2, V4 = 4 * S + 6;
    counts[0] = counts[1] = V2;
    if (divided) counts[2] = V4;
    counts[3] = divided ? V4 : V2;
    if (look->flags & ROAD_LOOK_CENTRE_LINES) counts[4] = V4;
    // A wide road has two lane lines on either carriageway: four bands and three joins of two
    // vertices, 8S + 14 in all.
    if (look->flags & ROAD_LOOK_LANE_LINES) counts[5] = wide ? 2 * V4 + 2 : V4;
    if (look->flags & ROAD_LOOK_EDGE_LINES) counts[6] = V4;
    if (divided) counts[7] = V2;
    // Six bands, top, face and gutter on both sides, with five joins of two: 6 * (2S + 2) + 10.
    if (city) counts[10] = 12 * S + 22;
    terrain_materials_n = rs.count(RS_TERRAIN_MATERIALS);
    bad.check("right terrain material", right.terrain_material, terrain_materials_n);
    bad.check("left terrain material", left.terrain_material, terrain_materials_n);
    qR = side_quads(right), qL = side_quads(left);
    // The right grid comes first, so TR is also where the left grid starts. A side without quads
    // takes no vertices.
    TR = qR ? (qR + 1) * (S + 1) : 0;
    const int32_t TL = qL ? (qL + 1) * (S + 1) : 0;
    T = TR + TL;
    counts[grid_part] = T;
    // Two wall vertices a cross-section on either side, whether or not that side has a grid.
    counts[wall_part] = 4 * S + 4;
    terrain_indices = 6 * (qR + qL) * S;
    // The edge's stamps are used if the whole run lies inside the map's array; otherwise the
    // pointer stays null.
    if (e->road.first_stamp >= 0 && e->road.first_stamp + segment_stamps <= ctrl->map.stamp_array.count())
      stamps = &ctrl->map.stamp_array[e->road.first_stamp];
    if (T != 0) pieces = s.assign_stamp_parts(rs, *e, stamps);
    for (int side = 0; side < 2; ++side) count_railing(side);
    counts[8] = rail[0].vertices;
    counts[9] = rail[1].vertices;
    counts[11] = rail[0].coll_vertices;
    counts[12] = rail[1].coll_vertices;
    // Exactly 65536 vertices still fit, as the highest index is then 65535.
    if (T > 65536) {
      road_error("[road] road edge %d: %d grid vertices do not fit 16-bit indices", index, T);
      bad.report(rs);
      return false;
    }
    for (int side = 0; side < 2; ++side) {
      const side_block_t& b = side ? left : right;
      bad.check(side ? "left vegetation" : "right vegetation", b.vegetation,
                rs.vegetation_looks ? rs.count(RS_VEGETATION_LOOKS) : 0);
      bad.check(side ? "left road model" : "right road model", b.model, rs.count(RS_ROAD_MODELS));
    }
    grid_r.set_vegetation(rs, right.vegetation);
    grid_l.set_vegetation(rs, left.vegetation);
    return true;
  }

  // A side's railing and its counts; railings need two cross-sections.
  void count_railing(int side) {
    const side_block_t& b = side ? left : right;
    rail_side_t& r = rail[side];
    // A bad index leaves the model null, and the road is built without this railing.
    if (!bad.check(side ? "left railing" : "right railing", b.railing,
                   rs.railing_looks ? rs.count(RS_RAILING_LOOKS) : 0))
      return;
    if (b.railing < 0 || S < 2) return;
    r.look = &rs.railing_looks[b.railing];
    if (!rs.railing_models || r.look->model < 0 || r.look->model >= rs.count(RS_RAILING_MODELS)) {
      r.look = nullptr;
      return;
    }
    r.model = &rs.railing_models[r.look->model];
    r.step.model = r.model;
    r.step.steps = S;
    r.inverted = (e->flags & (side ? EDGE_INVERT_RAILING_LEFT : EDGE_INVERT_RAILING_RIGHT)) != 0;
    r.offset = static_cast<float>(b.railing_offset);
    // Pieces are chosen as they will be when they are laid, so the arrays fit exactly. The
    // end-piece flags must therefore be final by now.
    for (int32_t i = 1; i <= S; ++i) {
      const railing_piece_t& pc = r.model->pieces[railing_piece_kind(i, r.step)];
      r.vertices += pc.visible.vertex_count;
      r.indices += pc.visible.index_count;
      r.coll_vertices += pc.coll_vertex_count;
      r.coll_indices += pc.coll_index_count;
    }
    // Render indices are 16-bit.
    if (r.vertices > 65536) {
      r.look = nullptr;
      r.model = nullptr;
      r.vertices = r.indices = r.coll_vertices = r.coll_indices = 0;
    }
  }

  // Signs: the map's run of the edge, then the roadside ones; and the road models.
  void count_signs() {
    if (!no_edge && e->road.first_sign >= 0 && e->road.first_sign < ctrl->map.sign_array.count()) {
      // The signs of an edge lie next to each other in the map's array, so the run ends at the
      // first sign with another owner.
      const int32_t owner = ctrl->map.sign_array[e->road.first_sign].edge;
      for (int32_t k = e->road.first_sign; k < ctrl->map.sign_array.count() && ctrl->map.sign_array[k].edge == owner;
           ++k)
        ++map_signs;
    }
    in0 = (n0->flags & NODE_IN_CITY) != 0, in1 = (n1->flags & NODE_IN_CITY) != 0;
    // True when exactly one end is inside a city, so the road passes the city's limit.
    crossing = in0 != in1;
    speed_due = !no_edge && !(e->flags & EDGE_NO_SPEED_SIGNS) &&
                (crossing || (prev_prefab && !(e->flags & EDGE_IN_CITY)));
    weigh_sign = !no_edge && weigh_due;
    // Room for the largest number of signs; a definition that cannot be spawned leaves sign_count
    // below it.
    sign_slots = map_signs + (weigh_sign ? 1 : 0) + (speed_due ? 2 : 0);
    // A bad model index on either side leaves out the models of both.
    const bool models_ok = !no_edge && (right.model < 0 || right.model < rs.count(RS_ROAD_MODELS)) &&
                           (left.model < 0 || left.model < rs.count(RS_ROAD_MODELS));
    model_slots = models_ok ? segment_t::road_model_slots(*e, L) : 0;
  }

  // The one allocation: measured by a pass without a base, then carved.
  void carve(block_carver_t& c) {
    // One entry for each part number: whether it carries texture coordinates and, in the table
    // below, vertex colours. A new part needs its entry in both.
    static constexpr bool textured[road_parts] = {true, true, true, true, true, true, true, false,
                                                  true, true, true, false, false, false, false};
    static constexpr bool coloured[road_parts] = {true, true, true, false, false, false, false, false,
                                                  false, false, false, false, false, true, false};
    c.offset += s.carve_part_arrays(c.base ? c.base + c.offset : nullptr, road_parts, 1);
    const size_t np = static_cast<size_t>(pieces);
    r_proto_t** protos = c.take<r_proto_t*>(np);
    c_item_t** piece_mats = c.take<c_item_t*>(np);
    sign_instance_t** sign_array = c.take<sign_instance_t*>(static_cast<size_t>(sign_slots));
    // Two entries beyond the terrain pieces, for the index lists of the right and left railing.
    int32_t* index_counts = c.take<int32_t>(np + 2);
    uint16_t** index_data = c.take<uint16_t*>(np + 2);
    r_packet_t** index_packets = c.take<r_packet_t*>(np + 2);
    placed_instance_t** object_array = c.take<placed_instance_t*>(static_cast<size_t>(model_slots));
    // The road collision reads the positions of parts 10, 0, 1 and 2 as one array.
    for (int p : {10, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14})
      part[p].pos = c.take<float>(static_cast<size_t>(counts[p]) * 3);
    for (int p = 0; p < road_parts; ++p) {
      // These three parts, the railings' collision and the walls, have positions and nothing else.
      if (p == 11 || p == 12 || p == wall_part) continue;
      part[p].nrm = c.take<float>(static_cast<size_t>(counts[p]) * 3);
      if (textured[p]) part[p].uv = c.take<float>(static_cast<size_t>(counts[p]) * 2);
      if (coloured[p]) part[p].col = c.take<uint32_t>(static_cast<size_t>(counts[p]));
    }
    terrain_index_data = c.take<uint16_t>(static_cast<size_t>(terrain_indices));
    for (int side = 0; side < 2; ++side) {
      rail_indices[side] = c.take<uint16_t>(static_cast<size_t>(rail[side].indices));
      rail_coll_indices[side] = c.take<uint32_t>(static_cast<size_t>(rail[side].coll_indices));
    }
    marks = c.take<uint8_t>(static_cast<size_t>(T));
    // The pointers kept so far are overwritten by the second pass. The segment's fields are set
    // only when there is memory behind them.
    if (!c.base) return;
    s.piece_protos = protos;
    s.piece_materials = piece_mats;
    s.signs = sign_slots ? sign_array : nullptr;
    s.piece_index_counts = index_counts;
    s.piece_indices = index_data;
    s.piece_index_packets = index_packets;
    s.objects = model_slots ? object_array : nullptr;
    s.piece_count = pieces;
  }

  void publish_parts() {
    for (int p = 0; p < road_parts; ++p) {
      part[p].count = counts[p];
      // An absent part leaves the segment's entries alone, and make_part passes it over for the
      // same reason.
      if (!counts[p]) continue;
      s.part_vertex_counts[p] = counts[p];
      s.part_positions[p] = part[p].pos;
      s.part_normals[p] = part[p].nrm;
      s.part_uvs[p] = part[p].uv;
      s.part_colours[p] = part[p].col;
    }
  }

  void roadside_sign(int32_t def, float t, float offset, bool facing_back, const char* text) {
    float p[3], tg[3];
    curve.at(t, p, tg);
    const vec_t tangent(tg), side = side_of(tangent);
    // The tangent is flattened before use, so a sign stands upright on a slope.
    vec_t facing(tangent.x, 0.0f, tangent.z);
    facing.normalize();
    if (facing_back) facing = -facing;
    // A positive offset stands on the right of the road, a negative one on the left.
    const vec_t at = vec_t(p) + side * offset;
    orvex::quat_t q;
    q.set_cartes(facing.data());
    sign_instance_t* inst = rs.spawn_sign(def, at.data(), q);
    if (!inst) return;  // a definition the data lacks
    inst->sign_record = -1;
    if (text && inst->boards[0]) set_board_text(inst->boards[0], text);
    ctrl->create_sign_physics(inst);
    s.signs[s.sign_count++] = inst;
  }

  // The map's signs, then the weigh station's, the speed limits and the city's welcome.
  void place_signs() {
    // The map's signs come first in the array; roadside_sign appends after them by raising
    // sign_count.
    if (sign_slots) s.sign_count = s.place_edge_signs(ctrl, *e, curve, map_signs);
    // Decided by the first letter of the road name at the start node. Without a usable name the
    // first definition of each pair is taken.
    const bool metric = [&] {
      const int32_t r = n0->road_name;
      if (!rs.road_props || r < 0 || r >= rs.count(RS_ROAD_PROPS)) return false;
      const char c0 = rs.road_props[r].name[0];
      return c0 == 'M' || c0 == 'C';
    }();
    // Must be set before the draws below. The cross-sections continue this same sequence, so more
    // draws here would change their vegetation.
    random = grid_random_t{rs.random_table, static_cast<uint32_t>(index >= 0 ? index : 0) % 256u};
    const float sign_b = city ? 150.0f : 100.0f, sign_c = city ? 500.0f : 600.0f;
    if (weigh_sign) {
      const char* text =
          weigh_open ? "<color value=FFFFFFFF>@@ui_scales_open@@" : "<color value=FF000000>@@ui_scales_closed@@";
      const int32_t def = weigh_open ? sign_weigh_open : sign_weigh_closed;
      // The sign stands near the end away from the station, on the right for traffic heading to
      // it: at 0.1 on the right when the station is at the end, at 0.9 on the left when it is at
      // the start.
      if (!weigh_at_end)
        roadside_sign(def, 0.9f, -(d0 + d1_own + sign_c), true, text);
      else
        roadside_sign(def, 0.1f, d0 + d1_own + sign_c, false, text);
    }
    if (speed_due && !crossing) {
      const int32_t def = look->lane_count < 2 ? sign_speed_narrow[metric ? 1 : 0] : sign_speed_wide[metric ? 1 : 0];
      for (int k = 0; k < 2; ++k) {
        // A draw of 0 gives 0.35 along the road and a draw of 1 gives 0.65, so both signs stand
        // near the middle. They are drawn separately and need not face each other.
        const float t = (random.next() - 0.5f) * 0.3f + 0.5f;
        const float offset = random.next() * 80.0f + d0 + d1_own + 130.0f;
        roadside_sign(def, t, k == 0 ? offset : -offset, k == 1, nullptr);
      }
    }
    if (speed_due && crossing) {
      const float b = sign_b, c = sign_c;
      const float out = d0 + d1_own;
      // Heading into the city, the welcome stands at the outer end and the speed sign at the city
      // end. The other branch mirrors this for a road that leaves, seen by those who drive in
      // against its direction.
      if (!in0) {
        roadside_sign(sign_city_speed[metric ? 1 : 0], 1.0f, out + b, false, nullptr);
        roadside_sign(sign_welcome, 0.0f, out + c, false, ctrl->city_welcome_text(n1->position));
      } else {
        roadside_sign(sign_city_speed[metric ? 1 : 0], 0.0f, -(out + b), true, nullptr);
        roadside_sign(sign_welcome, 1.0f, -(out + c), true, ctrl->city_welcome_text(n0->position));
      }
    }
  }

  void make_part(int32_t p, const r_packet_driver_t& driver, c_item_t* material) {
    // Without vertices the part gets neither packet nor proto.
    if (!counts[p]) return;
    s.part_packets[p] = vxapi::gfx_alloc_packet(&driver, &s, p);
    r_proto_t* proto = vxapi::gfx_alloc_proto();
    if (!proto) return;
    // The cross-sections lay each pair from the right edge to the left, which the collision indexes
    // as laid: seen from above that winds every strip clockwise.
    proto->flags |= GFX_PROTO_CLOCKWISE;
    proto->flags2 = 0;
    proto->set_vpacket(0, s.part_packets[p]);
    proto->set_material(material);
    proto->draw = GFX_DRAW_TRIANGLE_STRIP;
    s.part_protos[p] = proto;
  }

  // Packets, protos and materials of the parts, the terrain layers and the railings.
  void make_parts() {
    auto terrain_material = [&](int32_t k) { return table_material(rs.terrain_materials, k, terrain_materials_n); };
    c_item_t* sidewalk_r = table_material(rs.sidewalk_materials, right.sidewalk, rs.count(RS_SIDEWALK_MATERIALS));
    c_item_t* sidewalk_l = table_material(rs.sidewalk_materials, left.sidewalk, rs.count(RS_SIDEWALK_MATERIALS));
    c_item_t** materials = s.materials;
    // Slot 0 is the right side's blend of ground into road. Slots 1 and 2 are made only when the
    // left side or the centre has a ground of its own, and the choices below fall back to the slot
    // already made.
    materials[0] = generate_surface_transition_material(terrain_material(right.terrain_material), road_material);
    if (left.terrain_material != right.terrain_material)
      materials[1] = generate_surface_transition_material(terrain_material(left.terrain_material), road_material);
    // The cast brings back the sign of a value kept in 16 bits, so 65535 reads as -1 and leads to
    // the not-found material.
    const int32_t centre_shader = static_cast<int16_t>(e->road.centre_material);
    if (divided && centre_shader != right.terrain_material && centre_shader != left.terrain_material)
      materials[2] = generate_surface_transition_material(terrain_material(centre_shader), road_material);
    make_part(3, segment_vpd_textured, road_material);
    make_part(0, segment_vpd_textured_coloured, city ? sidewalk_r : materials[0]);
    make_part(1, segment_vpd_textured_coloured,
              city ? sidewalk_l : materials[left.terrain_material != right.terrain_material ? 1 : 0]);
    make_part(10, segment_vpd_textured, rs.acc_materials[3]);
    make_part(2, segment_vpd_textured_coloured,
              materials[centre_shader == right.terrain_material ? 0
                        : centre_shader == left.terrain_material ? (materials[1] ? 1 : 0)
                                                                 : 2]);
    make_part(7, segment_vpd_plain, terrain_material(centre_shader));
    make_part(4, segment_vpd_textured, rs.acc_materials[0]);
    make_part(6, segment_vpd_textured, rs.acc_materials[2]);
    make_part(5, segment_vpd_textured, rs.acc_materials[1]);
    // The grid gets a packet but no proto here. Its colours start opaque, before the terrain
    // layers are built over it.
    if (T) {
      s.part_packets[grid_part] = vxapi::gfx_alloc_packet(&segment_vpd_coloured, &s, grid_part);
      for (int32_t v = 0; v < T; ++v) part[grid_part].col[v] = opaque;
    }
    uint16_t* cursor = terrain_index_data;
    if (s.piece_count) s.build_terrain_layers(rs, *e, cursor, terrain_indices, S, stamps);
    // Railings come after the terrain layers because their index lists take the two entries behind
    // the terrain pieces.
    for (int side = 0; side < 2; ++side) make_railing(side);
  }

  void make_railing(int side) {
    rail_side_t& r = rail[side];
    const int32_t p = 8 + side;
    if (!r.model) return;
    s.part_packets[p] = vxapi::gfx_alloc_packet(&segment_vpd_textured, &s, p);
    // With 3 terrain pieces, the right railing uses entry 3 and the left entry 4.
    const int32_t entry = s.piece_count + side;
    s.piece_index_counts[entry] = r.indices;
    s.piece_indices[entry] = rail_indices[side];
    s.piece_index_packets[entry] = vxapi::gfx_alloc_packet(&segment_ipd, &s, entry);
    if (r_proto_t* proto = vxapi::gfx_alloc_proto()) {
      proto->flags2 = 0;
      proto->set_vpacket(0, s.part_packets[p]);
      proto->set_ipacket(s.piece_index_packets[entry]);
      proto->set_material(r.look->material);
      proto->draw = GFX_DRAW_TRIANGLES;
      s.part_protos[p] = proto;
    }
    s.gen_words[2 + side] = r.coll_indices;
    s.railing_collision_indices[side] = rail_coll_indices[side];
    // Sets the write position to the start of this side's arrays; each piece laid then moves it
    // on.
    r.out = {part[p].pos, part[p].nrm, part[p].uv, rail_indices[side], part[11 + side].pos, rail_coll_indices[side]};
    matrix_set_identity(r.frame);
  }

  // The grids of both sides, reaching far out from the curve's ends.
  void setup_grids() {
    float p0[3], t0[3], p1[3], t1[3];
    curve.at(0.0f, p0, t0);
    curve.at(1.0f, p1, t1);
    const vec_t s0 = side_of(vec_t(t0)).normalized(), s1 = side_of(vec_t(t1)).normalized();
    // The far points lie this distance out from the centre line at both ends of the road, well
    // past the carriageway.
    const float far = d0 + far_beyond;
    auto setup_grid = [&](terrain_grid_t& g, int32_t q, int32_t first, bool is_left) {
      g.q = q;
      g.S = S;
      g.first = first;
      g.road = true;
      g.left = is_left;
      g.positions = part[grid_part].pos;
      g.normals = part[grid_part].nrm;
      g.marks = marks;
      // The right side's walls fill the first 2S + 2 vertices of the part and the left side's
      // follow. A side without quads gets null.
      g.walls = q ? part[wall_part].pos + (is_left ? (2 * S + 2) * 3 : 0) : nullptr;
      g.step_length = step;
      const float sign = is_left ? -1.0f : 1.0f;
      g.far0 = vec_t(p0) + s0 * (sign * far);
      g.far1 = vec_t(p1) + s1 * (sign * far);
      g.t0 = vec_t(curve.v0);
      g.t1 = vec_t(curve.v1);
    };
    setup_grid(grid_r, qR, 0, false);
    setup_grid(grid_l, qL, TR, true);
  }

  // One cross-section's frame: the curve's point, tangent, side and up, the
  // carriageways' heights and outer edge, and the markings' heights.
  struct section_t {
    int32_t i = 0;
    float v = 0;
    // P is the point on the curve, PR and PL the same point at the heights of the right and left
    // carriageway, MR and ML at those of the markings. Sv points to the right.
    vec_t P, Tn, Sv, N, PR, PL, MR, ML;
    float yR = 0, yL = 0, inner = 0;
    // Verges and kerbs attach to these vertices. The left one moves in a divided road, where the
    // left band runs backwards.
    int32_t edge_r = 0, edge_l = 0;  // part 3's vertices at the outer edges
  };

  // As in the grids, the terrain shade is stored as the length of the normal.
  vec_t nrm(const section_t& x, const vec_t& at) const { return x.N * terrain_shade(s, at.data()); }

  void cross_sections() {
    const float t_step = 1.0f / static_cast<float>(S);
    float t = 0.0f;
    for (int32_t i = 0; i <= S; ++i, t += t_step) {
      const uint32_t r_before = random.index;
      // Summing t_step leaves a small rounding error, and the last cross-section has to land
      // exactly on the end node.
      if (i == S) t = 1.0f;
      section_t x;
      // The order is fixed: verges copy the carriageway's edge vertices, and kerbs read both the
      // carriageway's and the verges'.
      frame_section(x, i, t);
      carriageways(x);
      verges(x);
      if (city) kerbs(x);
      railings(x);
      markings(x);
      // Terrain grids from the verges' outer edges, at the curve's height.
      const float dO = divided ? d0 + d1_own : d0;  // d0': the outer carriageway edge
      grid_r.cross_section(s, rs, random, i, t, x.P + x.Sv * (dO + wR));
      grid_l.cross_section(s, rs, random, i, t, x.P - x.Sv * (dO + wL));
      // Closes the section's draws with the index it started from, once for each cross-section.
      random.end_section(r_before);
    }
  }

  void frame_section(section_t& x, int32_t i, float t) {
    const vec_t up(0, 1, 0);
    float pt[3], tg[3];
    curve.at(t, pt, tg);
    x.i = i;
    x.P = vec_t(pt), x.Tn = vec_t(tg);
    x.Sv = x.Tn.cross(up).normalized();
    x.N = x.Sv.cross(x.Tn);
    x.v = static_cast<float>(i) * vstep;
    // The first cross-section keeps the starting values. Later ones add a step, and the last is
    // set outright so that rounding leaves no gap to the next road.
    if (divided && i > 0) {
      if (i == S) {
        d1 = d1_own;
        h_r = static_cast<float>(right.height_offset);
        h_l = static_cast<float>(left.height_offset);
      } else {
        d1 += d1_step;
        h_r += h_r_step;
        h_l += h_l_step;
      }
    }
    const vec_t& P = x.P;
    x.yR = divided ? P.y + h_r : P.y, x.yL = divided ? P.y + h_l : P.y;
    x.PR = vec_t(P.x, x.yR, P.z), x.PL = vec_t(P.x, x.yL, P.z);
    x.inner = divided ? d0 + d1 : d0;  // outer carriageway edge of this cross-section
    x.edge_r = 2 * i, x.edge_l = 2 * i + 1;
    // Markings float 1 above the surface so that they do not flicker against it. In a city they
    // lie at the side's height offset instead, and the kerbs and railings start from the same
    // height.
    float mR = divided ? x.yR + 1.0f : P.y + 1.0f, mL = divided ? x.yL + 1.0f : P.y + 1.0f;
    if (city) {
      mR = P.y + static_cast<float>(right.height_offset);
      mL = P.y + static_cast<float>(left.height_offset);
    }
    x.MR = vec_t(P.x, mR, P.z), x.ML = vec_t(P.x, mL, P.z);
  }

  void carriageways(section_t& x) {
    // The left band is written from the last vertex backwards, so the strip runs up the right and
    // back down the left. Cross-section 0 takes 4S + 5 and 4S + 4, the last one 2S + 5 and 2S + 4.
    const int32_t i = x.i, last4 = V4 - 1;
    const float v = x.v;
    const vec_t& Sv = x.Sv;
    const strip_t& road = part[3];
    if (!divided) {
      const vec_t a = x.P + Sv * d0, b = x.P - Sv * d0;
      road.put(2 * i, a, nrm(x, a), d2 + d3, v);
      road.put(2 * i + 1, b, nrm(x, b), d2, v);
      return;
    }
    const vec_t a = x.PR + Sv * (d0 + d1), b = x.PR + Sv * d1;
    road.put(2 * i, a, nrm(x, a), d2 + d3, v);
    road.put(2 * i + 1, b, nrm(x, b), d2, v);
    const vec_t c = x.PL - Sv * d1, dd = x.PL - Sv * (d0 + d1);
    road.put(last4 - 2 * i, c, nrm(x, c), d2 + d3, v);
    road.put(last4 - 2 * i - 1, dd, nrm(x, dd), d2, v);
    // The outer edge of the left carriageway is now in the backward band, so the default index
    // from frame_section no longer fits.
    x.edge_l = last4 - 2 * i - 1;
    // Two borders 100 wide lie inside the carriageways, clear at the road and opaque towards the
    // middle. Part 7 fills what is left between them and reuses their inner points and normals.
    const strip_t& res = part[2];
    const vec_t r0 = x.PR + Sv * d1, r1 = x.PR + Sv * (d1 - 100.0f);
    const vec_t l0 = x.PL - Sv * (d1 - 100.0f), l1 = x.PL - Sv * d1;
    res.put(2 * i, r0, nrm(x, r0), 1.0f, v, clear);
    res.put(2 * i + 1, r1, nrm(x, r1), 0.75f, v, opaque);
    res.put(last4 - 2 * i, l0, nrm(x, l0), 0.25f, v, opaque);
    res.put(last4 - 2 * i - 1, l1, nrm(x, l1), 0.0f, v, clear);
    part[7].put(2 * i, r1, res.normal(2 * i + 1), 0, v);
    part[7].put(2 * i + 1, l0, res.normal(last4 - 2 * i), 0, v);
  }

  // Verges, or sidewalks.
  void verges(const section_t& x) {
    const int32_t i = x.i;
    const float v = x.v;
    const vec_t &P = x.P, &Sv = x.Sv;
    const strip_t& road = part[3];
    const strip_t& vr = part[0];
    const strip_t& vl = part[1];
    if (!city) {
      const vec_t a = vec_t(P.x, x.yR, P.z) + Sv * (x.inner + wR);
      vr.put(2 * i, a, nrm(x, a), uR, v, opaque);
      // Takes the carriageway's own edge vertex instead of computing it again, so that no crack
      // can open between road and verge.
      vr.put(2 * i + 1, road.at(x.edge_r), road.normal(x.edge_r), 0.0f, v, clear);
      const vec_t b = vec_t(P.x, x.yL, P.z) - Sv * (x.inner + wL);
      vl.put(2 * i, road.at(x.edge_l), road.normal(x.edge_l), 1.0f, v, clear);
      vl.put(2 * i + 1, b, nrm(x, b), uL, v, opaque);
    } else {
      const vec_t a = vec_t(P.x, x.yR + kerb_rise, P.z) + Sv * (x.inner + wR);
      // The sidewalk starts 100 out from the carriageway and kerb_rise above it; the kerbs fill
      // the gap.
      const vec_t a_in = vec_t(P.x, x.yR + kerb_rise, P.z) + Sv * (x.inner + 100.0f);
      vr.put(2 * i, a, nrm(x, a), uR, v, opaque);
      vr.put(2 * i + 1, a_in, nrm(x, a_in), 0.0f, v, clear);
      const vec_t b = vec_t(P.x, x.yL + kerb_rise, P.z) - Sv * (x.inner + wL);
      const vec_t b_in = vec_t(P.x, x.yL + kerb_rise, P.z) - Sv * (x.inner + 100.0f);
      vl.put(2 * i, b_in, nrm(x, b_in), 1.0f, v, clear);
      vl.put(2 * i + 1, b, nrm(x, b), uL, v, opaque);
    }
  }

  // Kerbs of a city road.
  void kerbs(const section_t& x) {
    const int32_t i = x.i;
    const float v = x.v;
    const vec_t& Sv = x.Sv;
    const strip_t& road = part[3];
    const strip_t& vr = part[0];
    const strip_t& vl = part[1];
    const strip_t& k = part[10];
    // The kerb stands halfway across the 100 units between road and sidewalk: 50 of gutter, then
    // the face, then 50 of top.
    const float K = x.inner + 50.0f;
    const vec_t g_r = x.MR + Sv * K, top_r = g_r + vec_t(0, kerb_rise, 0);
    const vec_t g_l = x.ML - Sv * K, top_l = g_l + vec_t(0, kerb_rise, 0);
    // The face looks towards the road, so the right one takes the reversed side vector. Edge
    // points are put twice with different normals to keep the corner sharp.
    const vec_t face_r = -Sv * terrain_shade(s, g_r.data());
    const vec_t face_l = Sv * terrain_shade(s, g_l.data());
    const int32_t er = x.edge_r, el = x.edge_l;
    // Six bands of 2S + 2 vertices, each followed by two joining ones, start at 0, 2S + 4, 4S + 8,
    // 6S + 12, 8S + 16 and 10S + 20. Every second band runs backwards so that it starts where the
    // one before ended. Texture thirds go to top, face and gutter.
    k.put(2 * i, vr.at(2 * i + 1), vr.normal(2 * i + 1), 0.0f, v);
    k.put(2 * i + 1, top_r, vr.normal(2 * i + 1), 1.0f / 3.0f, v);
    k.put(4 * S + 5 - 2 * i, top_r, face_r, 1.0f / 3.0f, v);
    k.put(4 * S + 4 - 2 * i, g_r, face_r, 2.0f / 3.0f, v);
    k.put(4 * S + 8 + 2 * i, g_r, road.normal(er), 2.0f / 3.0f, v);
    k.put(4 * S + 9 + 2 * i, road.at(er), road.normal(er), 1.0f, v);
    k.put(8 * S + 13 - 2 * i, road.at(el), road.normal(el), 1.0f, v);
    k.put(8 * S + 12 - 2 * i, g_l, road.normal(el), 2.0f / 3.0f, v);
    k.put(8 * S + 16 + 2 * i, g_l, face_l, 2.0f / 3.0f, v);
    k.put(8 * S + 17 + 2 * i, top_l, face_l, 1.0f / 3.0f, v);
    k.put(12 * S + 21 - 2 * i, top_l, vl.normal(2 * i), 1.0f / 3.0f, v);
    k.put(12 * S + 20 - 2 * i, vl.at(2 * i), vl.normal(2 * i), 0.0f, v);
  }

  void railings(const section_t& x) {
    for (int side = 0; side < 2; ++side) {
      rail_side_t& r = rail[side];
      if (!r.model) continue;
      railing_step_t& st = r.step;
      // The last cross-section's values must be moved aside before the new ones are written, since
      // a piece is bent between the two.
      std::memcpy(st.prev_point, st.point, sizeof st.point);
      std::memcpy(st.prev_side, st.side, sizeof st.side);
      st.prev_offset = st.offset;
      (side ? x.ML : x.MR).store(st.point);
      x.Sv.store(st.side);
      x.Tn.store(st.tangent);
      // Without flag 0x01 in its look, the railing keeps the model's own normals.
      float* frame = (r.look->flags & 0x01) ? r.frame : nullptr;
      // The left railing stands mirrored; an inverted one turns the model round on its side.
      const bool mirrored = side == 0 ? r.inverted : !r.inverted;
      // The negated offset cancels the sign change of the mirroring, so an inverted railing stays
      // on its side. On the right, offset 900 and d1 100 give -1000, and mirroring turns that into
      // 1000 to the right.
      st.offset = r.inverted ? -r.offset - d1 : r.offset + d1;
      if (mirrored)
        s.place_railing_piece_mirrored(x.i, st, r.out, frame);
      else
        s.place_railing_piece(x.i, st, r.out, frame);
    }
  }

  // Bands a .. b out from the centre line on each carriageway.
  void band(const section_t& x, const strip_t& st, float a, float b, int32_t right_base, int32_t left_last,
            float tv) const {
    const int32_t i = x.i;
    const vec_t ra = x.MR + x.Sv * a, rb = x.MR + x.Sv * b, la = x.ML - x.Sv * a, lb = x.ML - x.Sv * b;
    // Outer vertex first on the right, inner first in the reversed left band; both then wind the
    // same way once the strip turns back.
    st.put(right_base + 2 * i, rb, nrm(x, rb), 1.0f, tv);
    st.put(right_base + 2 * i + 1, ra, nrm(x, ra), 0.0f, tv);
    st.put(left_last - 2 * i, la, nrm(x, la), 1.0f, tv);
    st.put(left_last - 2 * i - 1, lb, nrm(x, lb), 0.0f, tv);
  }

  void markings(const section_t& x) {
    const int32_t i = x.i, last4 = V4 - 1;
    const float v = x.v;
    // The offsets start from the running d1, so the lines follow the centre as its width changes.
    if (counts[4]) band(x, part[4], d1 + 4.0f, d1 + 24.0f, 0, last4, v);
    if (counts[6]) {
      const float a = wide ? d1 + 1168.0f : d1 + 768.0f;
      band(x, part[6], a, a + 16.0f, 0, last4, v);
    }
    if (!counts[5]) return;
    const strip_t& st = part[5];
    if (!wide) {
      // Half the advance along the road stretches the dashes to twice the length of the other
      // markings' texture.
      band(x, st, d1 + 384.0f, d1 + 400.0f, 0, last4, v * 0.5f);
      return;
    }
    // Outer right, inner left, inner right, outer left is the order in the strip. The outer pair
    // takes the first and the last band, and the two inner lines fill the bands between.
    band(x, st, d1 + 784.0f, d1 + 800.0f, 0, 8 * S + 13, v * 0.5f);
    const float a = d1 + 384.0f, b = d1 + 400.0f;
    const vec_t la = x.ML - x.Sv * a, lb = x.ML - x.Sv * b, ra = x.MR + x.Sv * a, rb = x.MR + x.Sv * b;
    st.put(4 * S + 5 - 2 * i, la, nrm(x, la), 0.0f, v * 0.5f);
    st.put(4 * S + 4 - 2 * i, lb, nrm(x, lb), 1.0f, v * 0.5f);
    // Outer edge first, as every other band: laid inner first, this one line faced down.
    st.put(4 * S + 8 + 2 * i, rb, nrm(x, rb), 1.0f, v * 0.5f);
    st.put(4 * S + 9 + 2 * i, ra, nrm(x, ra), 0.0f, v * 0.5f);
  }

  // The joining vertices of the two-sided strips, and the grids' normals.
  void join_strips() {
    for (int p : {4, 6}) {
      if (counts[p]) part[p].join(S);
    }
    // Undivided roads have a single carriageway band and no centre, so there is no gap to bridge.
    if (divided) {
      part[2].join(S);
      part[3].join(S);
    }
    if (counts[5]) {
      const strip_t& st = part[5];
      if (!wide) {
        st.join(S);
      } else {
        // Three gaps between four bands, with the two vertices of each gap repeating the ones
        // beside it.
        st.copy(2 * S + 2, 2 * S + 1);
        st.copy(2 * S + 3, 2 * S + 4);
        st.copy(4 * S + 6, 4 * S + 5);
        st.copy(4 * S + 7, 4 * S + 8);
        st.copy(6 * S + 10, 6 * S + 9);
        st.copy(6 * S + 11, 6 * S + 12);
      }
    }
    if (city) {
      const strip_t& k = part[10];
      // The same for the kerbs' six bands: five gaps of two vertices, at 2S + 2, 4S + 6, 6S + 10,
      // 8S + 14 and 10S + 18.
      k.copy(2 * S + 2, 2 * S + 1);
      k.copy(4 * S + 6, 4 * S + 4);
      k.copy(2 * S + 3, 2 * S + 4);
      k.copy(4 * S + 7, 4 * S + 8);
      k.copy(6 * S + 10, 6 * S + 9);
      k.copy(8 * S + 14, 8 * S + 13);
      k.copy(6 * S + 11, 6 * S + 12);
      k.copy(8 * S + 15, 8 * S + 16);
      k.copy(10 * S + 18, 10 * S + 17);
      k.copy(10 * S + 19, 10 * S + 20);
    }
    // Needs the positions of all cross-sections, and welding in turn needs these normals.
    grid_r.compute_normals(s);
    grid_l.compute_normals(s);
  }

  // Welding with the built road edge k before or after.
  void weld_road(int32_t k, bool before) {
    if (k < 0) return;
    segment_t* n = built_grid_segment(*ctrl, k);
    if (!n || n->kind != SEGMENT_ROAD || n->part_count < road_parts) return;
    const int32_t Sn = n->gen_count;
    // The neighbour's vertices in one row of its right and left grid; 0 means that side has no
    // grid.
    const int32_t wr = n->gen_words[0], wl = n->gen_words[1];
    const int32_t tr_n = wr ? wr * (Sn + 1) : 0;
    // The seam joins this road's first row to the last row of the road before, or its last row to
    // the first row of the road after.
    const int32_t my_row = before ? 0 : S, their_row = before ? Sn : 0;
    float* pos = n->part_positions[grid_part];
    float* nn = n->part_normals[grid_part];
    const int32_t total = n->part_vertex_counts[grid_part];
    // The number of quads welded is limited by the narrower of the two grids: 8 here against a row
    // of 6 vertices there gives 5.
    if (qR && wr) grid_r.weld_row(s, my_row, pos, nn, 0, wr, their_row, total, std::min(qR, wr - 1));
    if (qL && wl) grid_l.weld_row(s, my_row, pos, nn, tr_n, wl, their_row, total, std::min(qL, wl - 1));
    // Its verges' outer vertices at the seam follow this grid's first column.
    auto verge = [&](int32_t p, int32_t v, const terrain_grid_t& g) {
      if (!g.q || !n->part_positions[p] || v >= n->part_vertex_counts[p]) return;
      const int32_t src = g.index(my_row, 0);
      std::memcpy(n->part_positions[p] + v * 3, g.positions + src * 3, 3 * sizeof(float));
      std::memcpy(n->part_normals[p] + v * 3, g.normals + src * 3, 3 * sizeof(float));
    };
    // The right verge keeps its outer vertex at the even index and the left at the odd one, hence
    // 2Sn and 2Sn + 1 at the neighbour's last cross-section.
    verge(0, before ? 2 * Sn : 0, grid_r);
    verge(1, before ? 2 * Sn + 1 : 1, grid_l);
    // The neighbour's vertices have moved, so a collision made from the old ones no longer fits.
    n->destroy_collision(ctrl);
  }

  // The strip of a prefab at one end; the prefab's collision follows it.
  void weld_prefab(const weld_partner_t& w, terrain_grid_t& g, int32_t my_row, bool last_column) {
    if (w.edge < 0 || !g.q || w.rows <= 0 || !ctrl->segments) return;
    const int32_t slot = ctrl->map.edge_array[w.edge].segment;
    if (slot < 0 || slot >= ctrl->segment_count) return;
    segment_t& n = ctrl->segments[slot];
    // The segment must still belong to that edge and be a built prefab, and the strip's part must
    // exist in it.
    if (n.edge != w.edge || n.kind != SEGMENT_PREFAB || n.gen_count == 0 || w.part >= n.part_count) return;
    // The prefab stores its strip column by column. With 5 columns and 8 steps the last column
    // starts at 4 * 9 = 36.
    const int32_t first = last_column ? (w.columns - 1) * (w.rows + 1) : 0;
    g.weld_row(s, my_row, n.part_positions[w.part], n.part_normals[w.part], first, 0, 0, n.part_vertex_counts[w.part],
               std::min(g.q, w.rows));
    n.destroy_collision(ctrl);
  }

  void weld() {
    if (prev_road) weld_road(prev_index, true);
    if (next_road) weld_road(next_index, false);
    // On the right the road's start meets the last column of a prefab strip, and its end the first
    // column of one; on the left it is the other way round. Partners that were not found have edge
    // -1 and do nothing.
    weld_prefab(partner_start[0], grid_r, 0, true);
    weld_prefab(partner_start[1], grid_l, 0, false);
    weld_prefab(partner_end[0], grid_r, S, false);
    weld_prefab(partner_end[1], grid_l, S, true);
  }

  // Verge normals, sprites, the transition's first band and the turn arrows.
  void finish() {
    // The verges' outer normals from the grids' first columns.
    for (int32_t i = 0; i <= S; ++i) {
      // Read after welding, so the verges share the welded normals and the light runs on from
      // verge to grid.
      if (qR) std::memcpy(part[0].nrm + (2 * i) * 3, grid_r.normals + grid_r.index(i, 0) * 3, 3 * sizeof(float));
      if (qL) std::memcpy(part[1].nrm + (2 * i + 1) * 3, grid_l.normals + grid_l.index(i, 0) * 3, 3 * sizeof(float));
    }
    // Each sprite stands on its vertex's normal and takes the light of the hour.
    for (sprite_instance_t* sp : s.sprites) {
      const uint32_t vtx = rs.get_sprite_word(sp);
      if (vtx < static_cast<uint32_t>(T)) rs.set_sprite_normal(sp, part[grid_part].nrm + vtx * 3);
      rs.set_sprite_word(sp, vegetation_light_colour);
    }
    // With a road transition the carriageway's first band is drawn by the transition quads.
    if (s.materials[3] && counts[3] > 4) {
      s.part_positions[3] += 2 * 3;
      s.part_normals[3] += 2 * 3;
      s.part_uvs[3] += 2 * 2;
      s.part_vertex_counts[3] -= divided ? 4 : 2;
    }
    // Turn arrows of a two-lane city road before a junction.
    if (city && look->lane_count == 2 && !divided) {
      // Cleared before the two calls, which add their share only if the arrows were made.
      s.arrow_vertex_count = s.arrow_index_count = 0;
      turn_arrows(prev, *n0, false);
      turn_arrows(next, *n1, true);
    }
  }

  void turn_arrows(const edge_t* pe, const node_t& node, bool at_end) {
    if (!pe || pe->type != EDGE_PREFAB || (node.flags & NODE_NO_CITY_ARROW)) return;
    if (!rs.prefab_looks || pe->look < 0 || pe->look >= rs.count(RS_PREFAB_LOOKS)) return;
    if (rs.prefab_looks[pe->look].prefab == 30) return;
    const prefab_def_t* pd = ctrl->get_edge_prefab(pe);
    if (!pd) return;
    // The end of the road is handled with the curve reversed, so the distances count from the
    // junction in both cases. On a road of 5000 they are 0.01 and 0.18.
    if (s.add_turn_arrows(*e, *pe, *pd, at_end ? curve.reversed() : curve, d1_own, 50.0f / L, 900.0f / L, at_end)) {
      s.arrow_vertex_count += 8;
      s.arrow_index_count += 12;
    }
  }

  bad_indices_t bad;
  const side_block_t& right;
  const side_block_t& left;

  // The edge.
  bool half_step = false;
  float step = 0, vstep = 0, L = 0;
  const road_look_t* look = nullptr;
  // Dimensions from the look that stay fixed for the whole build, unlike d1 further down.
  float d0 = 0, d2 = 0, d3 = 0, d1_own = 0;
  bool divided = false, wide = false, city = false;
  float wR = 0, wL = 0, uR = 0, uL = 0;
  int32_t tr = 0, tl = 0;
  const node_t* n0 = nullptr;
  const node_t* n1 = nullptr;
  int32_t S = 0;
  edge_curve_t curve;

  // The neighbours and what runs from theirs to ours.
  int32_t prev_index = -1, next_index = -1;
  edge_t* prev = nullptr;
  edge_t* next = nullptr;
  bool prev_road = false, next_road = false, prev_prefab = false, next_prefab = false;
  // The running heights of the two sides and their change at one cross-section; the steps stay 0
  // unless a divided road before has other heights.
  float h_r = 0, h_l = 0, h_r_step = 0, h_l_step = 0;
  float d1 = 0, d1_step = 0;
  terrain_grid_t grid_r, grid_l;
  rail_side_t rail[2];
  c_item_t* road_material = nullptr;
  weld_partner_t partner_start[2], partner_end[2];
  bool weigh_due = false, weigh_at_end = false, weigh_open = false;

  // The counts.
  int32_t V2 = 0, V4 = 0;
  // Vertices by part number, and 0 for a part this road does not have.
  int32_t counts[road_parts] = {};
  int32_t terrain_materials_n = 0;
  // Quads outward on the right and left, the right grid's vertices, and the vertices of both grids
  // together.
  int32_t qR = 0, qL = 0, TR = 0, T = 0;
  int32_t terrain_indices = 0;
  const stamp_t* stamps = nullptr;
  int32_t pieces = 0;
  int32_t map_signs = 0;
  bool in0 = false, in1 = false, crossing = false, speed_due = false, weigh_sign = false;
  int32_t sign_slots = 0, model_slots = 0;

  // The arrays carved from the one allocation.
  strip_t part[road_parts];
  uint16_t* terrain_index_data = nullptr;
  uint8_t* marks = nullptr;
  uint32_t* rail_coll_indices[2] = {};
  uint16_t* rail_indices[2] = {};

  // Started in place_signs and drawn from in order, so the sequence of the stages is part of what
  // makes a rebuild come out the same.
  grid_random_t random;
};

}  // namespace

bool segment_t::build_road(base_ctrl_t* ctrl, edge_t* e, bool no_edge) {
  // Nothing is built without the resource tables. A false from run() means that the edge was
  // refused or that its memory could not be had.
  if (!ctrl || !ctrl->resource_server || !e) return false;
  road_build_t build(*this, ctrl, e, no_edge);
  return build.run();
}
