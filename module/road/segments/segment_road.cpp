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

constexpr int32_t road_parts = 15;
constexpr int32_t grid_part = 13;
constexpr int32_t wall_part = 14;
constexpr float far_beyond = 20100.0f;
constexpr uint32_t opaque = 0xFFFFFFFFu;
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
  int32_t edge = -1;
  int32_t part = -1;
  int32_t columns = 0;
  int32_t rows = 0;
};

vec_t side_of(const vec_t& t) { return vec_t(-t.z, 0.0f, t.x); }

// Table indices the map names and the tables lack: one line per edge.
class bad_indices_t {
 public:
  explicit bad_indices_t(int32_t edge) : edge_(edge) {}
  // Whether k lies in 0 .. n - 1 (or is -1 when none is allowed); notes it otherwise.
  bool check(const char* what, int32_t k, int32_t n, bool none_ok = true) {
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
    copy(2 * S + 2, 2 * S + 1);
    copy(2 * S + 3, 2 * S + 4);
  }
  vec_t at(int32_t v) const { return vec_t(pos + v * 3); }
  vec_t normal(int32_t v) const { return vec_t(nrm + v * 3); }
};

// A side's railing: the look, its model, the end pieces and the counts.
struct rail_side_t {
  const railing_look_t* look = nullptr;
  const railing_model_t* model = nullptr;
  railing_step_t step;
  int32_t vertices = 0, indices = 0, coll_vertices = 0, coll_indices = 0;
  railing_cursor_t out;
  float frame[16];
  bool inverted = false;
  float offset = 0;
};

bool same_railing(const edge_t& a, const edge_t& b, bool left) {
  const side_block_t& x = left ? a.road.left : a.road.right;
  const side_block_t& y = left ? b.road.left : b.road.right;
  const uint32_t bit = left ? EDGE_INVERT_RAILING_LEFT : EDGE_INVERT_RAILING_RIGHT;
  return x.railing == y.railing && x.railing_offset == y.railing_offset && (a.flags & bit) == (b.flags & bit);
}

int sidewalk_size(uint32_t flags, bool left) {
  const uint32_t b = (flags >> (left ? 8 : 10)) & 3u;
  if (b & 1u) return 800;  // both bits: 800
  return (b & 2u) ? 200 : 400;
}

c_item_t* table_material(c_item_t** table, int32_t k, int32_t n) {
  if (!table) return nullptr;
  return table[k >= 0 && k < n ? k : -1];  // entry -1: the not-found material
}

}  // namespace

bool segment_t::build_road(base_ctrl_t* ctrl, edge_t* e, bool no_edge) {
  if (!ctrl || !ctrl->resource_server || !e) return false;
  resource_server_t& rs = *ctrl->resource_server;
  const int32_t index = edge_index_of(ctrl, e);
  const bool half_step = (e->flags & EDGE_HALF_ROAD_STEP) != 0;
  const float step = half_step ? 400.0f : 800.0f;
  const float vstep = half_step ? 0.5f : 1.0f;
  const float L = e->road.length;
  if (!(L >= 200.0f)) return false;
  piece_count = 0;
  bad_indices_t bad(index);
  if (!bad.check("road look", e->look, rs.road_looks ? rs.count(RS_ROAD_LOOKS) : 0, false)) {
    bad.report(rs);
    return false;
  }
  const road_look_t& look = rs.road_looks[e->look];
  const float d0 = look.dims[0], d2 = look.dims[2], d3 = look.dims[3];
  const float d1_own = look.dims[1];
  const bool divided = (look.flags & ROAD_LOOK_DIVIDED) != 0;
  const bool wide = (look.flags & ROAD_LOOK_WIDE) != 0;
  const bool city = (e->flags & EDGE_CITY_ROAD) != 0;
  const side_block_t& right = e->road.right;
  const side_block_t& left = e->road.left;
  const int sw_r = sidewalk_size(e->flags, false), sw_l = sidewalk_size(e->flags, true);
  const float wR = city ? static_cast<float>(sw_r) + 100.0f : 100.0f;
  const float wL = city ? static_cast<float>(sw_l) + 100.0f : 100.0f;
  auto city_u = [](int size, bool l) {
    if (size == 800) return l ? -1.0f : 2.0f;
    if (size == 200) return 0.5f;
    return l ? 0.0f : 1.0f;
  };
  const float uR = city ? city_u(sw_r, false) : 0.25f;
  const float uL = city ? city_u(sw_l, true) : 0.75f;
  const float amp_r = static_cast<float>(road_noise_amplitude(e->flags, SIDE_RIGHT));
  const float amp_l = static_cast<float>(road_noise_amplitude(e->flags, SIDE_LEFT));
  const int32_t tr = road_transition_steps(e->flags, SIDE_RIGHT);
  const int32_t tl = road_transition_steps(e->flags, SIDE_LEFT);

  const int32_t nodes = ctrl->map.node_array.count();
  if (e->nodes[0] < 0 || e->nodes[0] >= nodes || e->nodes[1] < 0 || e->nodes[1] >= nodes) {
    road_error("[road] road edge %d has no end nodes", index);
    return false;
  }
  const node_t& n0 = ctrl->map.node_array[e->nodes[0]];
  const node_t& n1 = ctrl->map.node_array[e->nodes[1]];
  ((vec_t(n0.position) + vec_t(n1.position)) * 0.5f).store(centre);
  if (n0.forward_edge == n1.forward_edge) road_error("Wrong road node indexing ! Edge #%d", index);
  if (n0.backward_edge == n1.backward_edge) road_error("Wrong road node indexing ! Edge #%d", index);
  const int32_t S = edge_steps(L, step);
  if (S < 0) {
    road_error("[road] road edge %d: length %g is longer than a map may hold", index, static_cast<double>(L));
    return false;
  }
  gen_count = S;
  const edge_curve_t curve(n0.position, n0.direction, n1.position, n1.direction, L);

  // Neighbours: a road or prefab edge that is no terrain edge.
  auto neighbour = [&](int32_t k) -> edge_t* {
    if (k < 0 || k >= ctrl->map.edge_array.count()) return nullptr;
    edge_t& x = ctrl->map.edge_array[k];
    if (x.type == EDGE_ROAD && !(x.flags & EDGE_TERRAIN)) return &x;
    if (x.type == EDGE_PREFAB) return &x;
    return nullptr;
  };
  const int32_t prev_index = n0.backward_edge, next_index = n1.forward_edge;
  edge_t* prev = neighbour(prev_index);
  edge_t* next = neighbour(next_index);
  const bool prev_road = prev && prev->type == EDGE_ROAD;
  const bool next_road = next && next->type == EDGE_ROAD;
  const bool prev_prefab = prev && prev->type == EDGE_PREFAB;
  const bool next_prefab = next && next->type == EDGE_PREFAB;

  // ---- neighbour setup ----
  float h_r = static_cast<float>(right.height_offset), h_l = static_cast<float>(left.height_offset);
  float h_r_step = 0, h_l_step = 0;
  float d1 = d1_own, d1_step = 0;
  const int32_t terrain_n = rs.terrain_profiles ? rs.count(RS_TERRAIN_PROFILES) : 0;
  bad.check("right terrain profile", right.terrain_profile, terrain_n);
  bad.check("left terrain profile", left.terrain_profile, terrain_n);
  terrain_grid_t grid_r, grid_l;
  grid_r.own = grid_r.start = grid_r.end = grid_profile(rs, right);
  grid_l.own = grid_l.start = grid_l.end = grid_profile(rs, left);
  grid_r.amp = grid_r.start_amp = amp_r;
  grid_l.amp = grid_l.start_amp = amp_l;
  rail_side_t rail[2];
  rail[0].step.start_piece = rail[0].step.end_piece = true;
  rail[1].step.start_piece = rail[1].step.end_piece = true;
  c_item_t* road_material = table_material(rs.road_materials, e->material, rs.count(RS_ROAD_MATERIALS));
  bad.check("road material", e->material, rs.count(RS_ROAD_MATERIALS), false);
  if (prev_road) {
    if (divided && prev->look != e->look) {
      const road_look_dims_t p = road_look_dimensions(rs, prev->look);
      if (p.divided) {
        d1 = p.dims[1];
        d1_step = (d1_own - d1) / static_cast<float>(S);
      }
    }
    if (divided && (prev->road.right.height_offset != right.height_offset ||
                    prev->road.left.height_offset != left.height_offset)) {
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
      int k = 0;
      uint32_t repeat = 2;
      if (unpaved(e->material) || unpaved(prev->material)) {
        k = 2;
        repeat = 0;
      } else if (divided || d0 > 1000.0f) {
        k = 1;
      }
      c_item_t* before = table_material(rs.road_materials, prev->material, rs.count(RS_ROAD_MATERIALS));
      materials[3] = generate_road_transition_material(road_material, before, rs.transition_textures[k]);
      if (materials[3]) materials[3]->user_word = repeat;
    }
    if (same_railing(*prev, *e, false)) rail[0].step.start_piece = false;
    if (same_railing(*prev, *e, true)) rail[1].step.start_piece = false;
  }
  if (next_road) {
    if (same_railing(*next, *e, false)) rail[0].step.end_piece = false;
    if (same_railing(*next, *e, true)) rail[1].step.end_piece = false;
  }
  // Prefab neighbours: profiles from the prefab's nodes, the strips to weld
  // to, zero noise at the seam (their noise bits set) and the weigh station.
  weld_partner_t partner_start[2], partner_end[2];
  bool weigh_due = false, weigh_at_end = false, weigh_open = false;
  auto prefab_neighbour = [&](edge_t& pe, int32_t my_node, bool at_end) {
    const prefab_def_t* pd = ctrl->get_edge_prefab(&pe);
    const int32_t prefab_index = rs.prefab_looks && pe.look >= 0 && pe.look < rs.count(RS_PREFAB_LOOKS)
                                     ? rs.prefab_looks[pe.look].prefab
                                     : -1;
    if (prefab_index == weigh_station_prefab) {
      if (!weigh_due) weigh_at_end = at_end;
      weigh_due = true;
      weigh_open = pe.prefab_word != 0;
    }
    const int32_t Nc = pd && pd->nodes ? pd->node_count : 0;
    for (int32_t k = 0; k < Nc && k < 6; ++k) {
      pe.flags |= EDGE_NOISE_LEFT_0 | EDGE_NOISE_RIGHT_0;
      if (pe.nodes[k] != my_node) continue;
      const int32_t rot = ((pe.prefab.origin % Nc) + Nc) % Nc;
      const prefab_node_t& j = pd->nodes[(rot + k) % Nc];
      const prefab_node_t& j1 = pd->nodes[(rot + k + 1) % Nc];
      const int32_t k1 = (k + 1) % Nc;
      auto slot_profile = [&](int32_t slot) {
        return slot < 6 ? grid_profile(rs, prefab_slot_profile(pe.prefab.slot_terrain[slot]),
                                       pe.prefab.slot_profile_coef[slot])
                        : grid_profile_t{};
      };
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
      weld_partner_t& w_k = partners[at_end ? 0 : 1];
      weld_partner_t& w_k1 = partners[at_end ? 1 : 0];
      if (j.boundary_count > 0) {
        p_k = slot_profile(k);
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
  };
  if (prev_prefab) {
    grid_r.ts = tr;
    grid_l.ts = tl;
    prefab_neighbour(*prev, e->nodes[0], false);
    grid_r.start_amp = static_cast<float>(road_noise_amplitude(prev->flags, SIDE_RIGHT));
    grid_l.start_amp = static_cast<float>(road_noise_amplitude(prev->flags, SIDE_LEFT));
  }
  if (next_prefab) {
    grid_r.e_start = std::max<int32_t>(1, S - tr);
    grid_l.e_start = std::max<int32_t>(1, S - tl);
    grid_r.end_flat = grid_l.end_flat = true;
    prefab_neighbour(*next, e->nodes[1], true);
  }

  // ---- counts ----
  const int32_t V2 = 2 * S + 2, V4 = 4 * S + 6;
  int32_t counts[road_parts] = {};
  counts[0] = counts[1] = V2;
  if (divided) counts[2] = V4;
  counts[3] = divided ? V4 : V2;
  if (look.flags & ROAD_LOOK_CENTRE_LINES) counts[4] = V4;
  if (look.flags & ROAD_LOOK_LANE_LINES) counts[5] = wide ? 2 * V4 + 2 : V4;
  if (look.flags & ROAD_LOOK_EDGE_LINES) counts[6] = V4;
  if (divided) counts[7] = V2;
  if (city) counts[10] = 12 * S + 22;
  const int32_t terrain_materials_n = rs.count(RS_TERRAIN_MATERIALS);
  bad.check("right terrain material", right.terrain_material, terrain_materials_n);
  bad.check("left terrain material", left.terrain_material, terrain_materials_n);
  const int32_t qR = side_quads(right), qL = side_quads(left);
  const int32_t TR = qR ? (qR + 1) * (S + 1) : 0, TL = qL ? (qL + 1) * (S + 1) : 0;
  const int32_t T = TR + TL;
  counts[grid_part] = T;
  counts[wall_part] = 4 * S + 4;
  const int32_t terrain_indices = 6 * (qR + qL) * S;
  const stamp_t* stamps = nullptr;
  if (e->road.first_stamp >= 0 && e->road.first_stamp + segment_stamps <= ctrl->map.stamp_array.count())
    stamps = &ctrl->map.stamp_array[e->road.first_stamp];
  int32_t pieces = 0;
  if (T != 0) pieces = assign_stamp_parts(rs, *e, stamps);
  // Railings need two cross-sections.
  for (int side = 0; side < 2; ++side) {
    const side_block_t& b = side ? left : right;
    rail_side_t& r = rail[side];
    if (!bad.check(side ? "left railing" : "right railing", b.railing, rs.railing_looks ? rs.count(RS_RAILING_LOOKS) : 0))
      continue;
    if (b.railing < 0 || S < 2) continue;
    r.look = &rs.railing_looks[b.railing];
    if (!rs.railing_models || r.look->model < 0 || r.look->model >= rs.count(RS_RAILING_MODELS)) {
      r.look = nullptr;
      continue;
    }
    r.model = &rs.railing_models[r.look->model];
    r.step.model = r.model;
    r.step.steps = S;
    r.inverted = (e->flags & (side ? EDGE_INVERT_RAILING_LEFT : EDGE_INVERT_RAILING_RIGHT)) != 0;
    r.offset = static_cast<float>(b.railing_offset);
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
  counts[8] = rail[0].vertices;
  counts[9] = rail[1].vertices;
  counts[11] = rail[0].coll_vertices;
  counts[12] = rail[1].coll_vertices;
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

  // Signs: the map's run of the edge, then the roadside ones.
  int32_t map_signs = 0;
  if (!no_edge && e->road.first_sign >= 0 && e->road.first_sign < ctrl->map.sign_array.count()) {
    const int32_t owner = ctrl->map.sign_array[e->road.first_sign].edge;
    for (int32_t k = e->road.first_sign; k < ctrl->map.sign_array.count() && ctrl->map.sign_array[k].edge == owner; ++k)
      ++map_signs;
  }
  const bool in0 = (n0.flags & NODE_IN_CITY) != 0, in1 = (n1.flags & NODE_IN_CITY) != 0;
  const bool crossing = in0 != in1;
  const bool speed_due = !no_edge && !(e->flags & EDGE_NO_SPEED_SIGNS) &&
                         (crossing || (prev_prefab && !(e->flags & EDGE_IN_CITY)));
  const bool weigh_sign = !no_edge && weigh_due;
  const int32_t sign_slots = map_signs + (weigh_sign ? 1 : 0) + (speed_due ? 2 : 0);
  const bool models_ok = !no_edge && (right.model < 0 || right.model < rs.count(RS_ROAD_MODELS)) &&
                         (left.model < 0 || left.model < rs.count(RS_ROAD_MODELS));
  const int32_t model_slots = models_ok ? road_model_slots(*e, L) : 0;

  // ---- the one allocation ----
  strip_t part[road_parts];
  uint16_t* terrain_index_data = nullptr;
  uint8_t* marks = nullptr;
  uint32_t* rail_coll_indices[2] = {};
  uint16_t* rail_indices[2] = {};
  const bool textured[road_parts] = {true, true, true, true, true, true, true, false,
                                     true, true, true, false, false, false, false};
  const bool coloured[road_parts] = {true, true, true, false, false, false, false, false,
                                     false, false, false, false, false, true, false};
  auto carve = [&](block_carver_t& c) {
    c.offset += carve_part_arrays(c.base ? c.base + c.offset : nullptr, road_parts, 1);
    const size_t np = static_cast<size_t>(pieces);
    r_proto_t** protos = c.take<r_proto_t*>(np);
    c_item_t** piece_mats = c.take<c_item_t*>(np);
    sign_instance_t** sign_array = c.take<sign_instance_t*>(static_cast<size_t>(sign_slots));
    int32_t* index_counts = c.take<int32_t>(np + 2);
    uint16_t** index_data = c.take<uint16_t*>(np + 2);
    r_packet_t** index_packets = c.take<r_packet_t*>(np + 2);
    placed_instance_t** object_array = c.take<placed_instance_t*>(static_cast<size_t>(model_slots));
    // The road collision reads the positions of parts 10, 0, 1 and 2 as one array.
    for (int p : {10, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14})
      part[p].pos = c.take<float>(static_cast<size_t>(counts[p]) * 3);
    for (int p = 0; p < road_parts; ++p) {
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
    if (!c.base) return;
    piece_protos = protos;
    piece_materials = piece_mats;
    signs = sign_slots ? sign_array : nullptr;
    piece_index_counts = index_counts;
    piece_indices = index_data;
    piece_index_packets = index_packets;
    objects = model_slots ? object_array : nullptr;
    piece_count = pieces;
  };
  if (!alloc_geometry(*this, carve)) {
    road_error("[road] road edge %d: no memory for its geometry", index);
    return false;
  }
  for (int p = 0; p < road_parts; ++p) {
    part[p].count = counts[p];
    if (!counts[p]) continue;
    part_vertex_counts[p] = counts[p];
    part_positions[p] = part[p].pos;
    part_normals[p] = part[p].nrm;
    part_uvs[p] = part[p].uv;
    part_colours[p] = part[p].col;
  }
  bad.report(rs);

  // ---- signs and road models ----
  if (sign_slots) sign_count = place_edge_signs(ctrl, *e, curve, map_signs);
  const bool metric = [&] {
    const int32_t r = n0.road_name;
    if (!rs.road_props || r < 0 || r >= rs.count(RS_ROAD_PROPS)) return false;
    const char c0 = rs.road_props[r].name[0];
    return c0 == 'M' || c0 == 'C';
  }();
  grid_random_t random{rs.random_table, static_cast<uint32_t>(index >= 0 ? index : 0) % 256u};
  auto roadside_sign = [&](int32_t def, float t, float offset, bool facing_back, const char* text) {
    float p[3], tg[3];
    curve.at(t, p, tg);
    const vec_t T(tg), side = side_of(T);
    vec_t facing(T.x, 0.0f, T.z);
    facing.normalize();
    if (facing_back) facing = -facing;
    const vec_t at = vec_t(p) + side * offset;
    orvex::quat_t q;
    q.set_cartes(facing.data());
    sign_instance_t* inst = rs.spawn_sign(def, at.data(), q);
    if (!inst) return;  // a definition the data lacks
    inst->sign_record = -1;
    if (text && inst->boards[0]) set_board_text(inst->boards[0], text);
    ctrl->create_sign_physics(inst);
    signs[sign_count++] = inst;
  };
  const float sign_b = city ? 150.0f : 100.0f, sign_c = city ? 500.0f : 600.0f;
  if (weigh_sign) {
    const char* text = weigh_open ? "<color value=FFFFFFFF>@@ui_scales_open@@" : "<color value=FF000000>@@ui_scales_closed@@";
    const int32_t def = weigh_open ? sign_weigh_open : sign_weigh_closed;
    if (!weigh_at_end)
      roadside_sign(def, 0.9f, -(d0 + d1_own + sign_c), true, text);
    else
      roadside_sign(def, 0.1f, d0 + d1_own + sign_c, false, text);
  }
  if (speed_due && !crossing) {
    const int32_t def = look.lane_count < 2 ? sign_speed_narrow[metric ? 1 : 0] : sign_speed_wide[metric ? 1 : 0];
    for (int k = 0; k < 2; ++k) {
      const float t = (random.next() - 0.5f) * 0.3f + 0.5f;
      const float offset = random.next() * 80.0f + d0 + d1_own + 130.0f;
      roadside_sign(def, t, k == 0 ? offset : -offset, k == 1, nullptr);
    }
  }
  if (speed_due && crossing) {
    const float b = sign_b, c = sign_c;
    const float out = d0 + d1_own;
    if (!in0) {
      roadside_sign(sign_city_speed[metric ? 1 : 0], 1.0f, out + b, false, nullptr);
      roadside_sign(sign_welcome, 0.0f, out + c, false, ctrl->city_welcome_text(n1.position));
    } else {
      roadside_sign(sign_city_speed[metric ? 1 : 0], 0.0f, -(out + b), true, nullptr);
      roadside_sign(sign_welcome, 1.0f, -(out + c), true, ctrl->city_welcome_text(n0.position));
    }
  }
  if (model_slots) place_road_models(ctrl, *e, curve, model_slots);

  // ---- packets, protos and materials ----
  auto make_part = [&](int32_t p, const r_packet_driver_t& driver, c_item_t* material) {
    if (!counts[p]) return;
    part_packets[p] = vxapi::gfx_alloc_packet(&driver, this, p);
    r_proto_t* proto = vxapi::gfx_alloc_proto();
    if (!proto) return;
    // The cross-sections lay each pair from the right edge to the left, which the collision indexes
    // as laid: seen from above that winds every strip clockwise.
    proto->flags |= GFX_PROTO_CLOCKWISE;
    proto->flags2 = 0;
    proto->set_vpacket(0, part_packets[p]);
    proto->set_material(material);
    proto->draw = GFX_DRAW_TRIANGLE_STRIP;
    part_protos[p] = proto;
  };
  auto terrain_material = [&](int32_t k) { return table_material(rs.terrain_materials, k, terrain_materials_n); };
  c_item_t* sidewalk_r = table_material(rs.sidewalk_materials, right.sidewalk, rs.count(RS_SIDEWALK_MATERIALS));
  c_item_t* sidewalk_l = table_material(rs.sidewalk_materials, left.sidewalk, rs.count(RS_SIDEWALK_MATERIALS));
  materials[0] = generate_surface_transition_material(terrain_material(right.terrain_material), road_material);
  if (left.terrain_material != right.terrain_material)
    materials[1] = generate_surface_transition_material(terrain_material(left.terrain_material), road_material);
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
  if (T) {
    part_packets[grid_part] = vxapi::gfx_alloc_packet(&segment_vpd_coloured, this, grid_part);
    for (int32_t v = 0; v < T; ++v) part[grid_part].col[v] = opaque;
  }
  uint16_t* cursor = terrain_index_data;
  if (piece_count) build_terrain_layers(rs, *e, cursor, terrain_indices, S, stamps);
  for (int side = 0; side < 2; ++side) {
    rail_side_t& r = rail[side];
    const int32_t p = 8 + side;
    if (!r.model) continue;
    part_packets[p] = vxapi::gfx_alloc_packet(&segment_vpd_textured, this, p);
    const int32_t entry = piece_count + side;
    piece_index_counts[entry] = r.indices;
    piece_indices[entry] = rail_indices[side];
    piece_index_packets[entry] = vxapi::gfx_alloc_packet(&segment_ipd, this, entry);
    if (r_proto_t* proto = vxapi::gfx_alloc_proto()) {
      proto->flags2 = 0;
      proto->set_vpacket(0, part_packets[p]);
      proto->set_ipacket(piece_index_packets[entry]);
      proto->set_material(r.look->material);
      proto->draw = GFX_DRAW_TRIANGLES;
      part_protos[p] = proto;
    }
    gen_words[2 + side] = r.coll_indices;
    railing_collision_indices[side] = rail_coll_indices[side];
    r.out = {part[p].pos, part[p].nrm, part[p].uv, rail_indices[side], part[11 + side].pos, rail_coll_indices[side]};
    matrix_set_identity(r.frame);
  }

  // ---- the grids ----
  float p0[3], t0[3], p1[3], t1[3];
  curve.at(0.0f, p0, t0);
  curve.at(1.0f, p1, t1);
  const vec_t s0 = side_of(vec_t(t0)).normalized(), s1 = side_of(vec_t(t1)).normalized();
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

  // ---- cross-sections ----
  const vec_t up(0, 1, 0);
  const float dO = divided ? d0 + d1_own : d0;  // d0': the outer carriageway edge
  const float t_step = 1.0f / static_cast<float>(S);
  float t = 0.0f;
  const int32_t last4 = V4 - 1;
  for (int32_t i = 0; i <= S; ++i, t += t_step) {
    const uint32_t r_before = random.index;
    if (i == S) t = 1.0f;
    float pt[3], tg[3];
    curve.at(t, pt, tg);
    const vec_t P(pt), Tn(tg);
    const vec_t Sv = Tn.cross(up).normalized();
    const vec_t N = Sv.cross(Tn);
    auto nrm = [&](const vec_t& at) { return N * terrain_shade(*this, at.data()); };
    const float v = static_cast<float>(i) * vstep;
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
    const float yR = divided ? P.y + h_r : P.y, yL = divided ? P.y + h_l : P.y;
    const vec_t PR(P.x, yR, P.z), PL(P.x, yL, P.z);
    const float inner = divided ? d0 + d1 : d0;  // outer carriageway edge of this cross-section
    // Carriageway(s).
    const strip_t& road = part[3];
    int32_t edge_r = 2 * i, edge_l = 2 * i + 1;  // part 3's vertices at the outer edges
    if (!divided) {
      const vec_t a = P + Sv * d0, b = P - Sv * d0;
      road.put(2 * i, a, nrm(a), d2 + d3, v);
      road.put(2 * i + 1, b, nrm(b), d2, v);
    } else {
      const vec_t a = PR + Sv * (d0 + d1), b = PR + Sv * d1;
      road.put(2 * i, a, nrm(a), d2 + d3, v);
      road.put(2 * i + 1, b, nrm(b), d2, v);
      const vec_t c = PL - Sv * d1, dd = PL - Sv * (d0 + d1);
      road.put(last4 - 2 * i, c, nrm(c), d2 + d3, v);
      road.put(last4 - 2 * i - 1, dd, nrm(dd), d2, v);
      edge_l = last4 - 2 * i - 1;
      const strip_t& res = part[2];
      const vec_t r0 = PR + Sv * d1, r1 = PR + Sv * (d1 - 100.0f);
      const vec_t l0 = PL - Sv * (d1 - 100.0f), l1 = PL - Sv * d1;
      res.put(2 * i, r0, nrm(r0), 1.0f, v, clear);
      res.put(2 * i + 1, r1, nrm(r1), 0.75f, v, opaque);
      res.put(last4 - 2 * i, l0, nrm(l0), 0.25f, v, opaque);
      res.put(last4 - 2 * i - 1, l1, nrm(l1), 0.0f, v, clear);
      part[7].put(2 * i, r1, res.normal(2 * i + 1), 0, v);
      part[7].put(2 * i + 1, l0, res.normal(last4 - 2 * i), 0, v);
    }
    // Verges, or sidewalks.
    const strip_t& vr = part[0];
    const strip_t& vl = part[1];
    if (!city) {
      const vec_t a = vec_t(P.x, yR, P.z) + Sv * (inner + wR);
      vr.put(2 * i, a, nrm(a), uR, v, opaque);
      vr.put(2 * i + 1, road.at(edge_r), road.normal(edge_r), 0.0f, v, clear);
      const vec_t b = vec_t(P.x, yL, P.z) - Sv * (inner + wL);
      vl.put(2 * i, road.at(edge_l), road.normal(edge_l), 1.0f, v, clear);
      vl.put(2 * i + 1, b, nrm(b), uL, v, opaque);
    } else {
      const vec_t a = vec_t(P.x, yR + kerb_rise, P.z) + Sv * (inner + wR);
      const vec_t a_in = vec_t(P.x, yR + kerb_rise, P.z) + Sv * (inner + 100.0f);
      vr.put(2 * i, a, nrm(a), uR, v, opaque);
      vr.put(2 * i + 1, a_in, nrm(a_in), 0.0f, v, clear);
      const vec_t b = vec_t(P.x, yL + kerb_rise, P.z) - Sv * (inner + wL);
      const vec_t b_in = vec_t(P.x, yL + kerb_rise, P.z) - Sv * (inner + 100.0f);
      vl.put(2 * i, b_in, nrm(b_in), 1.0f, v, clear);
      vl.put(2 * i + 1, b, nrm(b), uL, v, opaque);
    }
    // Marking heights.
    float mR = divided ? yR + 1.0f : P.y + 1.0f, mL = divided ? yL + 1.0f : P.y + 1.0f;
    if (city) {
      mR = P.y + static_cast<float>(right.height_offset);
      mL = P.y + static_cast<float>(left.height_offset);
    }
    const vec_t MR(P.x, mR, P.z), ML(P.x, mL, P.z);
    // Kerbs of a city road.
    if (city) {
      const strip_t& k = part[10];
      const float K = inner + 50.0f;
      const vec_t g_r = MR + Sv * K, top_r = g_r + vec_t(0, kerb_rise, 0);
      const vec_t g_l = ML - Sv * K, top_l = g_l + vec_t(0, kerb_rise, 0);
      const vec_t face_r = -Sv * terrain_shade(*this, g_r.data());
      const vec_t face_l = Sv * terrain_shade(*this, g_l.data());
      k.put(2 * i, vr.at(2 * i + 1), vr.normal(2 * i + 1), 0.0f, v);
      k.put(2 * i + 1, top_r, vr.normal(2 * i + 1), 1.0f / 3.0f, v);
      k.put(4 * S + 5 - 2 * i, top_r, face_r, 1.0f / 3.0f, v);
      k.put(4 * S + 4 - 2 * i, g_r, face_r, 2.0f / 3.0f, v);
      k.put(4 * S + 8 + 2 * i, g_r, road.normal(edge_r), 2.0f / 3.0f, v);
      k.put(4 * S + 9 + 2 * i, road.at(edge_r), road.normal(edge_r), 1.0f, v);
      k.put(8 * S + 13 - 2 * i, road.at(edge_l), road.normal(edge_l), 1.0f, v);
      k.put(8 * S + 12 - 2 * i, g_l, road.normal(edge_l), 2.0f / 3.0f, v);
      k.put(8 * S + 16 + 2 * i, g_l, face_l, 2.0f / 3.0f, v);
      k.put(8 * S + 17 + 2 * i, top_l, face_l, 1.0f / 3.0f, v);
      k.put(12 * S + 21 - 2 * i, top_l, vl.normal(2 * i), 1.0f / 3.0f, v);
      k.put(12 * S + 20 - 2 * i, vl.at(2 * i), vl.normal(2 * i), 0.0f, v);
    }
    // Railings.
    for (int side = 0; side < 2; ++side) {
      rail_side_t& r = rail[side];
      if (!r.model) continue;
      railing_step_t& st = r.step;
      std::memcpy(st.prev_point, st.point, sizeof st.point);
      std::memcpy(st.prev_side, st.side, sizeof st.side);
      st.prev_offset = st.offset;
      (side ? ML : MR).store(st.point);
      Sv.store(st.side);
      Tn.store(st.tangent);
      float* frame = (r.look->flags & 0x01) ? r.frame : nullptr;
      // The left railing stands mirrored; an inverted one turns the model round on its side.
      const bool mirrored = side == 0 ? r.inverted : !r.inverted;
      st.offset = r.inverted ? -r.offset - d1 : r.offset + d1;
      if (mirrored)
        place_railing_piece_mirrored(i, st, r.out, frame);
      else
        place_railing_piece(i, st, r.out, frame);
    }
    // Markings: bands a .. b out from the centre line on each carriageway.
    auto band = [&](const strip_t& s, float a, float b, int32_t right_base, int32_t left_last, float tv) {
      const vec_t ra = MR + Sv * a, rb = MR + Sv * b, la = ML - Sv * a, lb = ML - Sv * b;
      s.put(right_base + 2 * i, rb, nrm(rb), 1.0f, tv);
      s.put(right_base + 2 * i + 1, ra, nrm(ra), 0.0f, tv);
      s.put(left_last - 2 * i, la, nrm(la), 1.0f, tv);
      s.put(left_last - 2 * i - 1, lb, nrm(lb), 0.0f, tv);
    };
    if (counts[4]) band(part[4], d1 + 4.0f, d1 + 24.0f, 0, last4, v);
    if (counts[6]) {
      const float a = wide ? d1 + 1168.0f : d1 + 768.0f;
      band(part[6], a, a + 16.0f, 0, last4, v);
    }
    if (counts[5]) {
      const strip_t& s = part[5];
      if (!wide) {
        band(s, d1 + 384.0f, d1 + 400.0f, 0, last4, v * 0.5f);
      } else {
        band(s, d1 + 784.0f, d1 + 800.0f, 0, 8 * S + 13, v * 0.5f);
        const float a = d1 + 384.0f, b = d1 + 400.0f;
        const vec_t la = ML - Sv * a, lb = ML - Sv * b, ra = MR + Sv * a, rb = MR + Sv * b;
        s.put(4 * S + 5 - 2 * i, la, nrm(la), 0.0f, v * 0.5f);
        s.put(4 * S + 4 - 2 * i, lb, nrm(lb), 1.0f, v * 0.5f);
        // Outer edge first, as every other band: laid inner first, this one line faced down.
        s.put(4 * S + 8 + 2 * i, rb, nrm(rb), 1.0f, v * 0.5f);
        s.put(4 * S + 9 + 2 * i, ra, nrm(ra), 0.0f, v * 0.5f);
      }
    }
    // Terrain grids from the verges' outer edges, at the curve's height.
    grid_r.cross_section(*this, rs, random, i, t, P + Sv * (dO + wR));
    grid_l.cross_section(*this, rs, random, i, t, P - Sv * (dO + wL));
    random.end_section(r_before);
  }

  // ---- after the cross-sections ----
  for (int p : {4, 6}) {
    if (counts[p]) part[p].join(S);
  }
  if (divided) {
    part[2].join(S);
    part[3].join(S);
  }
  if (counts[5]) {
    const strip_t& s = part[5];
    if (!wide) {
      s.join(S);
    } else {
      s.copy(2 * S + 2, 2 * S + 1);
      s.copy(2 * S + 3, 2 * S + 4);
      s.copy(4 * S + 6, 4 * S + 5);
      s.copy(4 * S + 7, 4 * S + 8);
      s.copy(6 * S + 10, 6 * S + 9);
      s.copy(6 * S + 11, 6 * S + 12);
    }
  }
  if (city) {
    const strip_t& k = part[10];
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
  grid_r.compute_normals(*this);
  grid_l.compute_normals(*this);

  // Welding with the built road edges before and after.
  auto weld_road = [&](int32_t k, bool before) {
    if (k < 0) return;
    segment_t* n = built_grid_segment(*ctrl, k);
    if (!n || n->kind != SEGMENT_ROAD || n->part_count < road_parts) return;
    const int32_t Sn = n->gen_count;
    const int32_t wr = n->gen_words[0], wl = n->gen_words[1];
    const int32_t tr_n = wr ? wr * (Sn + 1) : 0;
    const int32_t my_row = before ? 0 : S, their_row = before ? Sn : 0;
    float* pos = n->part_positions[grid_part];
    float* nn = n->part_normals[grid_part];
    const int32_t total = n->part_vertex_counts[grid_part];
    if (qR && wr) grid_r.weld_row(*this, my_row, pos, nn, 0, wr, their_row, total, std::min(qR, wr - 1));
    if (qL && wl) grid_l.weld_row(*this, my_row, pos, nn, tr_n, wl, their_row, total, std::min(qL, wl - 1));
    // Its verges' outer vertices at the seam follow this grid's first column.
    auto verge = [&](int32_t p, int32_t v, const terrain_grid_t& g) {
      if (!g.q || !n->part_positions[p] || v >= n->part_vertex_counts[p]) return;
      const int32_t src = g.index(my_row, 0);
      std::memcpy(n->part_positions[p] + v * 3, g.positions + src * 3, 3 * sizeof(float));
      std::memcpy(n->part_normals[p] + v * 3, g.normals + src * 3, 3 * sizeof(float));
    };
    verge(0, before ? 2 * Sn : 0, grid_r);
    verge(1, before ? 2 * Sn + 1 : 1, grid_l);
    n->destroy_collision(ctrl);
  };
  if (prev_road) weld_road(prev_index, true);
  if (next_road) weld_road(next_index, false);
  // The strips of the prefabs at either end; the prefab's collision follows them.
  auto weld_prefab = [&](const weld_partner_t& w, terrain_grid_t& g, int32_t my_row, bool last_column) {
    if (w.edge < 0 || !g.q || w.rows <= 0 || !ctrl->segments) return;
    const int32_t slot = ctrl->map.edge_array[w.edge].segment;
    if (slot < 0 || slot >= ctrl->segment_count) return;
    segment_t& n = ctrl->segments[slot];
    if (n.edge != w.edge || n.kind != SEGMENT_PREFAB || n.gen_count == 0 || w.part >= n.part_count) return;
    const int32_t first = last_column ? (w.columns - 1) * (w.rows + 1) : 0;
    g.weld_row(*this, my_row, n.part_positions[w.part], n.part_normals[w.part], first, 0, 0,
               n.part_vertex_counts[w.part], std::min(g.q, w.rows));
    n.destroy_collision(ctrl);
  };
  weld_prefab(partner_start[0], grid_r, 0, true);
  weld_prefab(partner_start[1], grid_l, 0, false);
  weld_prefab(partner_end[0], grid_r, S, false);
  weld_prefab(partner_end[1], grid_l, S, true);

  // The verges' outer normals from the grids' first columns.
  for (int32_t i = 0; i <= S; ++i) {
    if (qR) std::memcpy(part[0].nrm + (2 * i) * 3, grid_r.normals + grid_r.index(i, 0) * 3, 3 * sizeof(float));
    if (qL) std::memcpy(part[1].nrm + (2 * i + 1) * 3, grid_l.normals + grid_l.index(i, 0) * 3, 3 * sizeof(float));
  }
  // Each sprite stands on its vertex's normal and takes the light of the hour.
  for (sprite_instance_t* sp : sprites) {
    const uint32_t vtx = rs.get_sprite_word(sp);
    if (vtx < static_cast<uint32_t>(T)) rs.set_sprite_normal(sp, part[grid_part].nrm + vtx * 3);
    rs.set_sprite_word(sp, vegetation_light_colour);
  }
  // With a road transition the carriageway's first band is drawn by the transition quads.
  if (materials[3] && counts[3] > 4) {
    part_positions[3] += 2 * 3;
    part_normals[3] += 2 * 3;
    part_uvs[3] += 2 * 2;
    part_vertex_counts[3] -= divided ? 4 : 2;
  }
  // Turn arrows of a two-lane city road before a junction.
  if (city && look.lane_count == 2 && !divided) {
    arrow_vertex_count = arrow_index_count = 0;
    auto arrows = [&](const edge_t* pe, const node_t& node, bool at_end) {
      if (!pe || pe->type != EDGE_PREFAB || (node.flags & NODE_NO_CITY_ARROW)) return;
      if (!rs.prefab_looks || pe->look < 0 || pe->look >= rs.count(RS_PREFAB_LOOKS)) return;
      if (rs.prefab_looks[pe->look].prefab == 30) return;
      const prefab_def_t* pd = ctrl->get_edge_prefab(pe);
      if (!pd) return;
      if (add_turn_arrows(*e, *pe, *pd, at_end ? curve.reversed() : curve, d1_own, 50.0f / L, 900.0f / L, at_end)) {
        arrow_vertex_count += 8;
        arrow_index_count += 12;
      }
    };
    arrows(prev, n0, false);
    arrows(next, n1, true);
  }
  return true;
}
