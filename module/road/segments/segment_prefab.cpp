// The generator of prefab edges: the prefab's parts placed on the map nodes,
// terrain strips out from its nodes' boundary points (welded to the road
// grids that meet them), its sign boards, traffic lights and targets.
#include <cmath>
#include <cstring>
#include <vector>

#include "base/light_values.h"
#include "road/base_ctrl.h"
#include "road/engine_services.h"
#include "road/resources/resource_server.h"
#include "road/resources/sign_boards.h"
#include "road/segments/segment.h"
#include "road/segments/segment_grid.h"
#include "road/segments/segment_local.h"
#include "vx/render.h"

namespace {

using orvex::vec_t;

// An edge keeps six node slots. A prefab with more nodes still gets a strip entry for each, but
// the tests of k < max_slots leave the extra ones without terrain, vegetation or a map node for
// the signs.
constexpr int32_t max_slots = 6;
constexpr int32_t light_slots = 4;
// Serves twice in strip_grid: as the distance the wall line keeps inside the strip's outer reach,
// and as the height the wall runs above and below its boundary point.
constexpr float wall_depth = 3200.0f;
constexpr float wall_min = 800.0f;

vec_t transform_point(const float m[16], const float p[3]) {
  float out[3];
  _mult_point_matrix_fast(out, p, m);
  return vec_t(out);
}

// Dropping y before normalizing keeps the outward directions level, so a height difference between
// a node and its boundary point neither tilts the strip nor shortens its steps.
vec_t flat_unit(const vec_t& v) {
  vec_t d(v.x, 0.0f, v.z);
  d.normalize();
  return d;
}

// The target kind of a point type, -1 for none.
int32_t target_kind(uint32_t type) {
  // A type without a case falls to -1, which place_targets takes as a point to leave out, so a new
  // kind of target needs its case here.
  switch (type) {
    case 3: return 0;
    case 4: return 1;
    case 6: return 3;
    case 7: return 4;
    case 12: return 5;
    case 13: return 8;
    case 14: return 6;
    default: return -1;
  }
}


// Sizes of a node's terrain strip: boundary points, quads out, the node.
struct node_strip_t {
  // Both stay 0 for a node without a strip, and build_strip takes either zero as nothing to build.
  int32_t n = 0, s = 0;
  const prefab_node_t* node = nullptr;
};

// Pairs a sprite with the part it grows on, because the sprite's word is a vertex index counted
// from that part's first vertex. light_sprites needs both to find the normal.
struct strip_sprite_t {
  sprite_instance_t* sprite;
  int32_t part;
};

// One prefab edge's build: what the stages share, from placing the prefab
// on its nodes to its targets. Each stage runs once, in the order of run().
class prefab_build_t : edge_build_t {
 public:
  prefab_build_t(segment_t& s, base_ctrl_t* ctrl, edge_t* e, bool no_edge, const prefab_def_t* pd)
      : edge_build_t(s, ctrl, e, no_edge), pd(pd), look(rs.prefab_looks[e->look]) {}

  // read_slots sets the counts and the rotation that later stages index with, size_strips fixes
  // the sizes that carve takes, and build_strip uses them up. The sprites are lit after the strips
  // are welded, so they get the final normals.
  bool run() {
    if (!read_slots()) return false;
    place();
    size_strips();
    if (!alloc_geometry(s, [this](block_carver_t& c) { carve(c); })) {
      road_error("[road] prefab edge %d: no memory for its geometry", index);
      return false;
    }
    build_parts();
    // Starting from the edge index makes a rebuilt edge repeat the same draws. Edge 300 starts at
    // 300 % 256 = 44, and an edge without an index at 0.
    random = grid_random_t{rs.random_table, static_cast<uint32_t>(index >= 0 ? index : 0) % 256u};
    previous_random = random.index;
    for (int32_t k = 0; k < Nc; ++k) build_strip(k);
    light_sprites();
    place_signs();
    if (lights_n) place_traffic_lights();
    place_targets();
    return true;
  }

 private:
  // Slot k counts from the node that lands on slot 0. With 4 nodes and rotation 3, slot 2 holds
  // prefab node (3 + 2) % 4 = 1.
  int32_t prefab_node_of(int32_t k) const { return Nc > 0 ? (rotation + k) % Nc : 0; }
  // The inverse of prefab_node_of. The % of a negative number is not positive in C++, so Nc is
  // added before the second one: with 4 nodes and rotation 3, node 1 gives (-2 + 4) % 4 = slot 2.
  int32_t slot_of_node(int32_t j) const { return Nc > 0 ? ((j - rotation) % Nc + Nc) % Nc : 0; }

  // Node slots: an empty slot takes the node of the slot before it.
  bool read_slots() {
    vec_t sum(0, 0, 0);
    // Counts the filled slots alone, so repeated nodes do not pull the centre towards them. Once
    // slot 0 is known to be filled it is at least 1, and the division below is defined.
    int32_t used = 0;
    for (int k = 0; k < max_slots; ++k) {
      if (const node_t* n = slot_node_of(ctrl, e->nodes[k], no_edge && k == 0)) {
        slot_node[k] = n;
        sum = sum + vec_t(slot_node[k]->position);
        ++used;
      } else {
        // When slot 0 is filled no later entry can be null, and the strips look up the nodes at
        // their two ends on that footing.
        slot_node[k] = k > 0 ? slot_node[k - 1] : nullptr;
      }
    }
    if (!slot_node[0]) {
      road_error("[road] prefab edge %d has no first node", index);
      return false;
    }
    (sum * (1.0f / static_cast<float>(used))).store(s.centre);
    P = pd->part_count;
    Nc = pd->node_count;
    // For a prefab gen_count holds the prefab's own part count, where a road keeps its number of
    // steps. A road that welds to this segment takes 0 as nothing to weld to.
    s.gen_count = P;
    // Brings the origin into 0 .. Nc - 1 even when it is negative: origin -1 with 4 nodes gives
    // rotation 3.
    rotation = Nc > 0 ? ((e->prefab.origin % Nc) + Nc) % Nc : 0;
    return true;
  }

  // Placement: prefab node `rotation` lands on slot 0's map node.
  void place() {
    float r1[16], r2[16], m[16];
    const float yaw[3] = {0.0f, static_cast<float>(e->prefab.rotation_y), 0.0f};
    const float roll[3] = {0.0f, 0.0f, static_cast<float>(e->prefab.rotation_z)};
    matrix_set_rotate(r1, yaw);
    matrix_set_rotate(r2, roll);
    mult_matrix_matrix_no(m, r2, r1);
    // The node is turned first and the translation taken from where it ends up, so the turn cannot
    // carry it off the map node. A prefab without nodes has its own origin placed there instead.
    const vec_t origin = Nc > 0 ? transform_point(m, pd->nodes[rotation].position) : vec_t(0, 0, 0);
    const vec_t move = vec_t(slot_node[0]->position) - origin;
    float t[16];
    matrix_set_translate(t, move.data());
    mult_matrix_matrix_no(s.prefab_matrix, m, t);
  }

  void size_strips() {
    for (int32_t k = 0; k < Nc; ++k) {
      // strips is indexed by slot, while the boundary belongs to the prefab node that the rotation
      // puts in that slot.
      const prefab_node_t& node = pd->nodes[prefab_node_of(k)];
      const int32_t q = k < max_slots ? slot_quads(e->prefab.slot_terrain[k]) : 0;
      strips[k].node = &node;
      // A skipped node keeps its zero sizes but still has a part number, so strip k is part P + k
      // whatever the other nodes have.
      if (node.boundary_count <= 0 || q <= 0 || !node.boundary) continue;
      strips[k].n = node.boundary_count;
      strips[k].s = q;
      // One column for a boundary point and q + 1 rows: 5 points and 8 quads need 45 vertices, 4 *
      // 8 * 6 = 192 indices and 10 wall vertices. build_strip moves its cursors by the same sums,
      // so the two must change together.
      strip_vertices += (q + 1) * node.boundary_count;
      strip_indices += (node.boundary_count - 1) * q * 6;
      walls += 2 * node.boundary_count;
    }
    parts = P + Nc;
    // These are upper limits for the arrays. The segment's own counts grow later, as instances are
    // really spawned.
    signs_n = no_edge ? 0 : pd->sign_count;
    lights_n = e->prefab.traffic_lights != 0 ? Nc : 0;
    points_n = no_edge ? 0 : pd->point_count;
  }

  // The one allocation: measured by a pass without a base, then carved.
  void carve(block_carver_t& c) {
    // Both passes must take the same sizes in the same order, or the second would outgrow what the
    // first measured. In the measuring pass the pointers lead to no memory, so writes stand behind
    // the tests of c.base while the takes stand before them.
    sign_instance_t** sign_array = c.take<sign_instance_t*>(static_cast<size_t>(signs_n));
    traffic_light_instance_t** light_array = c.take<traffic_light_instance_t*>(static_cast<size_t>(lights_n));
    placed_instance_t** object_array = c.take<placed_instance_t*>(static_cast<size_t>(points_n));
    int32_t* counts = c.take<int32_t>(static_cast<size_t>(parts));
    uint16_t** index_data = c.take<uint16_t*>(static_cast<size_t>(parts));
    r_packet_t** packets = c.take<r_packet_t*>(static_cast<size_t>(parts));
    float(*centres)[3] = reinterpret_cast<float(*)[3]>(c.take<float>(3 * static_cast<size_t>(parts)));
    float* radii = c.take<float>(static_cast<size_t>(parts));
    c.offset += s.carve_part_arrays(c.base ? c.base + c.offset : nullptr, parts, 1);
    for (int32_t i = 0; i < P; ++i) {
      const prefab_part_t& part = pd->parts[i];
      const size_t v = static_cast<size_t>(part.vertex_count);
      float* pos = c.take<float>(v * 3);
      float* nrm = c.take<float>(v * 3);
      float* uv = c.take<float>(v * 2);
      uint16_t* idx = c.take<uint16_t>(static_cast<size_t>(part.index_count));
      if (!c.base) continue;
      s.part_positions[i] = pos;
      s.part_normals[i] = nrm;
      s.part_uvs[i] = uv;
      s.part_vertex_counts[i] = part.vertex_count;
      index_data[i] = idx;
      counts[i] = part.index_count;
    }
    float* sp = c.take<float>(static_cast<size_t>(strip_vertices) * 3);
    float* sn = c.take<float>(static_cast<size_t>(strip_vertices) * 3);
    uint16_t* si = c.take<uint16_t>(static_cast<size_t>(strip_indices));
    float* wp = c.take<float>(static_cast<size_t>(walls) * 3);
    if (!c.base) return;
    s.signs = signs_n ? sign_array : nullptr;
    s.traffic_lights = lights_n ? light_array : nullptr;
    s.objects = points_n ? object_array : nullptr;
    s.piece_index_counts = counts;
    s.piece_indices = index_data;
    s.piece_index_packets = packets;
    s.piece_centres = centres;
    s.piece_radii = radii;
    s.piece_count = parts;
    strip_pos = sp;
    strip_nrm = sn;
    strip_idx = si;
    wall_positions = wp;
    // The wall positions go into the entry just past the last part, which stays null when no node
    // has a strip.
    s.part_positions[parts] = walls ? wp : nullptr;
  }

  // The part's packets must already be in the segment, since the proto is handed them here. When
  // no proto can be had, the part's entry is left as it was.
  void make_proto(int32_t i, c_item_t* material) {
    r_proto_t* proto = vxapi::gfx_alloc_proto();
    if (!proto) return;
    proto->flags2 = 0;
    proto->set_vpacket(0, s.part_packets[i]);
    proto->set_ipacket(s.piece_index_packets[i]);
    proto->set_material(material);
    proto->draw = GFX_DRAW_TRIANGLES;
    s.part_protos[i] = proto;
  }

  // The prefab's parts, moved onto the map and shaded.
  void build_parts() {
    const float* matrix = s.prefab_matrix;
    const int32_t prefab_materials = rs.count(RS_PREFAB_MATERIALS);
    for (int32_t i = 0; i < P; ++i) {
      const prefab_part_t& part = pd->parts[i];
      s.part_packets[i] = vxapi::gfx_alloc_packet(&segment_vpd_textured, &s, i);
      s.piece_index_packets[i] = vxapi::gfx_alloc_packet(&segment_ipd, &s, i);
      // A collision-only part gets no proto and so is not drawn, but its geometry is still filled
      // in below.
      if (!(part.flags & PREFAB_PART_COLLISION_ONLY)) {
        const int32_t code = part.material;
        // The part names a slot of the look, and the look names the material. A code outside the
        // look becomes -1, which is an index the table accepts: it has an entry before its first.
        const int32_t m = code >= 0 && code < prefab_look_slots ? look.materials[code] : -1;
        make_proto(i, rs.prefab_materials && m >= -1 && m < prefab_materials ? rs.prefab_materials[m] : nullptr);
      }
      const int32_t v = part.vertex_count;
      if (part.uvs) std::memcpy(s.part_uvs[i], part.uvs, static_cast<size_t>(v) * 2 * sizeof(float));
      if (part.indices) std::memcpy(s.piece_indices[i], part.indices, static_cast<size_t>(part.index_count) * 2);
      if (part.positions) _mult_point_matrix_fast(s.part_positions[i], part.positions, matrix, v);
      if (part.normals) _mult_normal_matrix_fast(s.part_normals[i], part.normals, matrix, v);
      // The shade is stored as the length of the normal, so these normals are not unit vectors;
      // code that needs directions has to normalize them first, as weld_strip does.
      for (int32_t k = 0; k < v; ++k) {
        float* n = s.part_normals[i] + k * 3;
        const float shade = terrain_shade(s, s.part_positions[i] + k * 3);
        for (int a = 0; a < 3; ++a) n[a] *= shade;
      }
      // The matrix turns and moves but does not scale, so the model's radius still fits and the
      // centre is all that needs transforming.
      transform_point(matrix, part.centre).store(s.piece_centres[i]);
      s.piece_radii[i] = part.radius;
    }
    // A dock's yard in its company's colours.
    if (P > 0 && s.part_protos[0] && prefab_has_dock_point(pd) && e->prefab.company != -1 && rs.companies &&
        e->prefab.company >= 0 && e->prefab.company < rs.count(RS_COMPANIES) && rs.companies[e->prefab.company].label)
      s.part_protos[0]->set_material(rs.companies[e->prefab.company].label);
  }

  // One terrain strip under construction: node k's part and arrays.
  struct strip_at_t {
    // Part p is P + k, n counts the columns along the boundary, s the quads outward, and rows is s
    // + 1. here is the map node at the first column and before the one at the last.
    int32_t k = 0, p = 0, n = 0, s = 0, rows = 0;
    float* pos = nullptr;
    float* nrm = nullptr;
    uint16_t* idx = nullptr;
    const node_t* here = nullptr;
    const node_t* before = nullptr;
    grid_profile_t profile;
    vec_t lo, hi;
    // Vertices lie column by column: with 9 rows, column 2 row 3 is vertex 2 * 9 + 3 = 21.
    vec_t vert(int32_t c, int32_t r) const { return vec_t(pos + (c * rows + r) * 3); }
  };

  // The terrain strip out from node k's boundary points.
  void build_strip(int32_t k) {
    const int32_t p = P + k;
    const node_strip_t& st = strips[k];
    // The packets are made ahead of the test for an empty strip, so a node without terrain has
    // them under its part number too.
    s.part_packets[p] = vxapi::gfx_alloc_packet(&segment_vpd_plain, &s, p);
    s.piece_index_packets[p] = vxapi::gfx_alloc_packet(&segment_ipd, &s, p);
    if (!st.n || !st.s) return;
    strip_at_t x;
    x.k = k, x.p = p, x.n = st.n, x.s = st.s, x.rows = st.s + 1;
    if (k < segment_gen_words) s.gen_words[k] = x.s + 1;
    // The strips lie back to back in shared arrays. v_at and i_at say where this one starts, and
    // the end of the method moves them on for the next.
    x.pos = strip_pos + v_at * 3;
    x.nrm = strip_nrm + v_at * 3;
    x.idx = strip_idx + i_at;
    s.part_positions[p] = x.pos;
    s.part_normals[p] = x.nrm;
    s.part_vertex_counts[p] = x.n * x.rows;
    s.piece_indices[p] = x.idx;
    s.piece_index_counts[p] = (x.n - 1) * x.s * 6;
    const int32_t terrain_n = rs.count(RS_TERRAIN_MATERIALS);
    // The index needs no guard here: a strip with quads has k below max_slots, because size_strips
    // gives the other slots 0 quads.
    const int32_t tm = e->prefab.slot_terrain_material[k];
    make_proto(p, rs.terrain_materials && tm >= -1 && tm < terrain_n ? rs.terrain_materials[tm] : nullptr);
    x.profile = grid_profile(rs, prefab_slot_profile(e->prefab.slot_terrain[k]), e->prefab.slot_profile_coef[k]);
    x.here = slot_node[k];
    // The strip reaches from slot k's node to the node of the slot before it, wrapping at slot 0:
    // with 4 nodes, strip 0 lies between slots 0 and 3.
    const int32_t kb = k == 0 ? Nc - 1 : k - 1;
    x.before = slot_node[kb < max_slots ? kb : max_slots - 1];
    // The order of the stages matters. Vegetation reads the vertices and fills marks, the normals
    // read both, and welding blends finished normals with the road's.
    strip_grid(x, st);
    // Darkened ground, one a strip vertex.
    std::vector<uint8_t> marks;
    strip_vegetation(x, marks);
    strip_normals(x, marks);
    // Seams with the road grids that meet the strip's two end columns.
    if (!no_edge) {
      weld_strip(x, 0, x.here, true);
      weld_strip(x, x.n - 1, x.before, false);
    }
    // A sphere round the box that strip_grid gathered: the middle of the box, and half its
    // diagonal as the radius.
    const vec_t mid = (x.lo + x.hi) * 0.5f;
    mid.store(s.piece_centres[p]);
    s.piece_radii[p] = (x.hi - mid).length();
    v_at += x.n * x.rows;
    i_at += (x.n - 1) * x.s * 6;
    w_at += 2 * x.n;
  }

  // The strip's vertices and indices, its bounds and its walls.
  void strip_grid(strip_at_t& x, const node_strip_t& st) {
    const float* matrix = s.prefab_matrix;
    const int32_t n = x.n, rows = x.rows;
    const grid_profile_t& profile = x.profile;
    // Directions out from the node, turning from its first boundary point to its last.
    const vec_t first = transform_point(matrix, st.node->boundary[0]);
    const vec_t last = transform_point(matrix, st.node->boundary[n - 1]);
    const vec_t d_start = flat_unit(first - vec_t(x.here ? x.here->position : first.data()));
    const vec_t d_end = flat_unit(last - vec_t(x.before ? x.before->position : last.data()));
    orvex::quat_t q_start, q_end;
    q_start.set_cartes(d_start.data());
    q_end.set_cartes(d_end.data());
    // The box starts inside out, so the first vertex sets both corners.
    x.lo = vec_t(1e8f, 1e8f, 1e8f), x.hi = vec_t(-1e8f, -1e8f, -1e8f);
    float reach = 0.0f;
    for (int32_t r = 0; r < x.s && r < TERRAIN_PROFILE_ENTRIES; ++r) reach += profile.steps[r];
    for (int32_t c = 0; c < n; ++c) {
      const vec_t Pc = transform_point(matrix, st.node->boundary[c]);
      // The fraction is c / n and the last column takes the end direction outright. Five columns
      // use 0, 0.2, 0.4 and 0.6 of the turn, then d_end itself.
      const vec_t D = c == n - 1 ? d_end
                                 : orvex::quat_t::slerp(q_start, q_end, static_cast<float>(c) / static_cast<float>(n))
                                       .get_cartes();
      float dist = 0.0f;
      for (int32_t r = 0; r < rows; ++r) {
        vec_t at = Pc;
        if (r > 0) {
          // Steps add up from row to row, but a height is measured from the boundary point and
          // does not accumulate. Row 0 is that point itself, and rows past the end of the profile
          // repeat its last entry.
          const int32_t m = r - 1 < TERRAIN_PROFILE_ENTRIES ? r - 1 : TERRAIN_PROFILE_ENTRIES - 1;
          dist += profile.steps[m];
          at = Pc + D * dist;
          at.y += profile.heights[m];
        }
        at.store(x.pos + (c * rows + r) * 3);
        x.lo = vec_t(std::fmin(x.lo.x, at.x), std::fmin(x.lo.y, at.y), std::fmin(x.lo.z, at.z));
        x.hi = vec_t(std::fmax(x.hi.x, at.x), std::fmax(x.hi.y, at.y), std::fmax(x.hi.z, at.z));
        // A cell is written when its far corner is reached, as two triangles sharing the edge from
        // (c, r - 1) to (c - 1, r). With 8 quads, column 2 row 3 writes at (1 * 8 + 2) * 6 = 60.
        // strip_vegetation depends on this choice of diagonal.
        if (c >= 1 && r >= 1) {
          const auto v = [&](int32_t cc, int32_t rr) { return static_cast<uint16_t>(cc * rows + rr); };
          const uint16_t tri[6] = {v(c - 1, r - 1), v(c, r - 1), v(c - 1, r), v(c - 1, r), v(c, r - 1), v(c, r)};
          std::memcpy(x.idx + ((c - 1) * x.s + (r - 1)) * 6, tri, sizeof tri);
        }
      }
      // A reach of 5000 puts the wall 1800 out from the boundary. A reach of 3500 would leave 300,
      // so the minimum of 800 holds.
      const float wd = reach - wall_depth;
      const vec_t wall = Pc + D * (wd > wall_min ? wd : wall_min);
      (wall - vec_t(0, wall_depth, 0)).store(wall_positions + (w_at + 2 * c) * 3);
      (wall + vec_t(0, wall_depth, 0)).store(wall_positions + (w_at + 2 * c + 1) * 3);
    }
  }

  // Vegetation over the strip's cells: along the boundary, out across the rows.
  void strip_vegetation(const strip_at_t& x, std::vector<uint8_t>& marks) {
    const int32_t k = x.k, n = x.n, rows = x.rows;
    const grid_profile_t& profile = x.profile;
    const int32_t veg = k < max_slots ? e->prefab.slot_vegetation[k] : -1;
    const vegetation_look_t* vl =
        !no_edge && rs.vegetation_looks && veg >= 0 && veg < rs.count(RS_VEGETATION_LOOKS) ? &rs.vegetation_looks[veg]
                                                                                           : nullptr;
    // A spacing of nothing would never end its loops.
    if (vl && !(vl->along_spacing > 0.0f && vl->across_spacing > 0.0f)) vl = nullptr;
    // Leaves marks empty, which strip_normals reads as no darkened vertex.
    if (!vl) return;
    marks.assign(static_cast<size_t>(n * rows), 0);
    // along and length run on over the whole boundary, so the spacing carries from one column to
    // the next. The first line of sprites stands half a spacing in.
    float along = vl->along_spacing * 0.5f, length = 0.0f;
    // row_dist[r] is the distance of row r from the boundary, summed with the same repeat of the
    // last entry as in strip_grid.
    float row_dist[TERRAIN_PROFILE_ENTRIES + 1] = {};
    for (int32_t r = 1; r < rows; ++r)
      row_dist[r] =
          row_dist[r - 1] + profile.steps[r - 1 < TERRAIN_PROFILE_ENTRIES ? r - 1 : TERRAIN_PROFILE_ENTRIES - 1];
    auto mark = [&](int32_t c, int32_t r) {
      if (c >= 0 && c < n && r >= 0 && r < rows) marks[static_cast<size_t>(c * rows + r)] = 1;
    };
    for (int32_t c = 1; c < n; ++c) {
      const float span = (x.vert(c, 0) - x.vert(c - 1, 0)).length();
      length += span;
      float across = vl->across_start;
      // Both span and step are divided by below, so a cell without width or depth is passed over.
      for (int32_t r = 1; r < rows && span > 0.0f; ++r) {
        const float step = profile.steps[r - 1 < TERRAIN_PROFILE_ENTRIES ? r - 1 : TERRAIN_PROFILE_ENTRIES - 1];
        if (!(step > 0.0f)) continue;
        int32_t placed = 0;
        // Runs on a copy of along, so that the rows of this column share the same lines. along
        // itself moves on after the rows are done.
        for (float a = along; a < length; a += vl->along_spacing) {
          placed = 0;
          // u is 1 at column c - 1 and 0 at column c, while t below is 0 at row r - 1 and 1 at row
          // r.
          float u = (length - a) / span;
          for (float w = across; w < row_dist[r] && !(w > vl->across_end); w += vl->across_spacing) {
            float t = 1.0f - (row_dist[r] - w) / step;
            if (vl->flags & 0x01) {
              // A draw of 0.5 moves nothing and a draw of 1 moves 0.4 of a spacing. Clamping keeps
              // the sprite inside this cell, where the interpolation below is valid.
              u = clamp_float(u + (random.next() - 0.5f) * 0.8f * vl->along_spacing / span, 0.0f, 1.0f);
              t = clamp_float(t + (random.next() - 0.5f) * 0.8f * vl->across_spacing / step, 0.0f, 1.0f);
            }
            const vec_t A = x.vert(c - 1, r - 1), B = x.vert(c, r - 1), E = x.vert(c - 1, r), F = x.vert(c, r);
            // Picks the triangle of the cell that holds the point, so the sprite stands on the
            // drawn surface. With u 0.25 and t 0.75 it is the outer one: F plus a quarter of the
            // way to B and a quarter of the way to E.
            const vec_t at = t > u ? F + (B - F) * (1.0f - t) + (E - F) * u : A + (E - A) * t + (B - A) * (1.0f - u);
            // The darkening covers the cell's four corners and the next column on either side;
            // mark drops what falls off the strip.
            if (vl->flags & 0x04) {
              for (int32_t cc : {c - 1, c})
                for (int32_t rr : {r - 1, r}) mark(cc, rr);
              if (c > 1) mark(c - 2, r - 1), mark(c - 2, r);
              if (c < n - 1) mark(c + 1, r - 1), mark(c + 1, r);
            }
            const float scale = (vl->flags & 0x02) ? 0.8f + 0.4f * random.next() : 1.0f;
            const int32_t variant =
                vl->variants > 1 ? static_cast<int32_t>(static_cast<float>(vl->variants) * random.next()) : 0;
            // The last argument becomes the sprite's word: vertex (c, r) counted within the strip.
            // light_sprites reads it back and then overwrites it.
            if (sprite_instance_t* sp =
                    rs.spawn_sprite(veg, at.data(), scale, variant, static_cast<uint32_t>(c * rows + r))) {
              strip_sprites.push_back({sp, x.p});
              s.sprites.append(sp);
            }
            random.end_section(previous_random);
            previous_random = random.index;
            ++placed;
          }
        }
        // The next row goes on where the last line of this one stopped. From 100 with a spacing of
        // 300 and a row ending at 1000, three sprites stand at 100, 400 and 700, and the next row
        // starts at 1000.
        across += static_cast<float>(placed) * vl->across_spacing;
      }
      while (along < length) along += vl->along_spacing;
    }
  }

  // Face normals summed at the vertices, shaded, darker where marked.
  void strip_normals(const strip_at_t& x, const std::vector<uint8_t>& marks) {
    const int32_t n = x.n, rows = x.rows;
    // The sums are added to what the array holds and nothing here clears it, so the strip's
    // normals must be zero on entry.
    float* nrm = x.nrm;
    for (int32_t c = 0; c + 1 < n; ++c)
      for (int32_t r = 0; r < x.s; ++r) {
        const vec_t a = x.vert(c, r);
        // One normal stands for the whole quad and goes to its four corners. It is not normalized,
        // so a large quad weighs more in the sum than a small one.
        const vec_t fn = (x.vert(c, r + 1) - a).cross(x.vert(c + 1, r) - a);
        for (int32_t w : {c * rows + r, c * rows + r + 1, (c + 1) * rows + r, (c + 1) * rows + r + 1})
          (vec_t(nrm + w * 3) + fn).store(nrm + w * 3);
      }
    for (int32_t w = 0; w < n * rows; ++w)
      (vec_t(nrm + w * 3).normalized() * terrain_shade(s, x.pos + w * 3) *
       (!marks.empty() && marks[static_cast<size_t>(w)] ? 0.6f : 1.0f))
          .store(nrm + w * 3);
  }

  // The seam of one end column with the road grid at node.
  void weld_strip(const strip_at_t& x, int32_t column, const node_t* node, bool first_column) {
    if (!node) return;
    const int32_t me = index;
    // A node joins two edges; whichever is not this prefab is the candidate for the seam.
    const int32_t other = node->forward_edge == me ? node->backward_edge : node->forward_edge;
    segment_t* road = built_grid_segment(*ctrl, other);
    if (!road || road->kind != SEGMENT_ROAD) return;
    const edge_t& re = ctrl->map.edge_array[other];
    // True when the road starts at this node. That decides which of its sides faces the strip, and
    // whether its first or its last row of vertices lies on the seam.
    const bool same = re.nodes[0] >= 0 && &ctrl->map.node_array[re.nodes[0]] == node;
    const int32_t qr = re.road.right.quad_count, ql = re.road.left.quad_count;
    const int32_t q = first_column ? (same ? ql : qr) : (same ? qr : ql);
    // Where the two are of different width, the rows they have in common are welded.
    const int32_t m = q < x.s ? q : x.s;
    if (m <= 0) return;
    const int32_t Sr = road->gen_count;
    // The road's grid vertices at this node: its left grid's first row or
    // its right grid's last where the first column meets it, its right
    // grid's first row or its left grid's last at the other end.
    const int32_t right_count = qr ? (qr + 1) * (Sr + 1) : 0;
    // The part holds the right grid and then the left, one row for a cross-section. With qr 8 and
    // Sr 10 the right grid has 99 vertices: its last row starts at 90 and the left grid's first
    // row at 99.
    int32_t start = 0;
    if (first_column)
      start = qr ? (qr + 1) * (same ? Sr + 1 : Sr) : 0;
    else
      start = same ? 0 : right_count + (ql ? (ql + 1) * Sr : 0);
    float* rp = road->part_positions[13];
    float* rn = road->part_normals[13];
    const int32_t total = road->part_vertex_counts[13];
    for (int32_t r = 0; r <= m; ++r) {
      const int32_t o = start + r;
      if (!rp || o >= total) break;
      float* sv = x.pos + (column * x.rows + r) * 3;
      float* sn = x.nrm + (column * x.rows + r) * 3;
      // Both sides get the same averaged normal, so the light does not break at the seam. The
      // position is taken from the road, whose own vertices stay where they are.
      const vec_t both =
          (vec_t(sn).normalized() + vec_t(rn + o * 3).normalized()).normalized() * terrain_shade(s, rp + o * 3);
      both.store(sn);
      both.store(rn + o * 3);
      std::memcpy(sv, rp + o * 3, 3 * sizeof(float));
    }
  }

  // Each sprite stands on its vertex's normal and takes the light of the hour.
  void light_sprites() {
    for (const strip_sprite_t& ss : strip_sprites) {
      // The word is still the vertex index from strip_vegetation. It is replaced by the light
      // colour below, so the normal has to be looked up first.
      const uint32_t v = rs.get_sprite_word(ss.sprite);
      if (v < static_cast<uint32_t>(s.part_vertex_counts[ss.part]))
        rs.set_sprite_normal(ss.sprite, s.part_normals[ss.part] + v * 3);
      rs.set_sprite_word(ss.sprite, vegetation_light_colour);
    }
  }

  void place_signs() {
    for (int32_t k = 0; k < signs_n; ++k) {
      const prefab_sign_t& rec = pd->signs[k];
      const vec_t at = transform_point(s.prefab_matrix, rec.position);
      float rm[16], om[16];
      rec.orientation.get_matrix(rm);
      // The sign's own orientation is applied before the prefab's matrix, so a sign turns along
      // with its prefab.
      mult_matrix_matrix_no(om, rm, s.prefab_matrix);
      orvex::quat_t q;
      q.set_matrix(om);
      sign_instance_t* inst = rs.spawn_sign(rec.sign, at.data(), q);
      if (!inst) continue;
      sign_boards(rec, inst);
      inst->sign_record = -1;
      ctrl->create_sign_physics(inst);
      s.signs[s.sign_count++] = inst;
    }
  }

  // A sign's boards name the roads and cities of the node pairs of its rows.
  void sign_boards(const prefab_sign_t& rec, sign_instance_t* inst) const {
    uint32_t shields[3] = {}, cities[3] = {}, row3[3] = {};
    int directions[3] = {};
    for (int row = 0; row < 3; ++row) {
      const uint32_t pair = rec.node_pairs[row];
      // All bits set mark a row without text. Otherwise the low byte is the first prefab node and
      // the next byte the second: 0x0201 pairs node 1 with node 2.
      if (pair == 0xFFFFFFFFu) continue;
      const int32_t a = static_cast<int32_t>(pair & 0xFF), b = static_cast<int32_t>((pair >> 8) & 0xFF);
      // A prefab node outside the prefab names no map node: an empty row.
      if (a >= Nc || b >= Nc) continue;
      // The record counts prefab nodes but the map nodes are kept by slot, so the rotation has to
      // be undone first.
      const int32_t sa = slot_of_node(a), sb = slot_of_node(b);
      const node_t* A = sa < max_slots ? slot_node[sa] : nullptr;
      const node_t* B = sb < max_slots ? slot_node[sb] : nullptr;
      if (!A) continue;
      // Shifted by one because 0 stands for an empty row: a road name of -1 ends up as 0.
      shields[row] = static_cast<uint32_t>(A->road_name + 1);
      directions[row] = static_cast<int>((A->flags & NODE_DIRECTION_MASK) >> NODE_DIRECTION_SHIFT);
      cities[row] = (A->flags & NODE_CITY1_MASK) >> NODE_CITY1_SHIFT;
      // A pair that names one node twice shows that node's second city. Two different nodes show
      // the first city of the other one.
      row3[row] = a == b ? (A->flags & NODE_CITY2_MASK) >> NODE_CITY2_SHIFT
                         : B ? (B->flags & NODE_CITY1_MASK) >> NODE_CITY1_SHIFT : 0u;
    }
    set_board_shields(inst->boards, shields, rs);
    set_board_cities(inst->boards, cities, rs);
    set_board_cities_row3(inst->boards, row3, rs);
    set_board_directions(inst->boards, directions);
    const int arrows[3] = {static_cast<int>(rec.board_rows[0]), static_cast<int>(rec.board_rows[1]),
                           static_cast<int>(rec.board_rows[2])};
    set_board_arrows(inst->boards, arrows);
  }

  // The edge keeps a choice for slots 0 to 3; only the lights placed are
  // listed: a slot without a choice leaves no hole.
  void place_traffic_lights() {
    for (int32_t k = 0; k < Nc && k < light_slots; ++k) {
      const int32_t m = e->prefab.traffic_light_models[k];
      if (m == -1 || m < 0 || m >= rs.count(RS_TRAFFIC_LIGHT_MODELS) || !rs.traffic_light_models) continue;
      const int32_t j = prefab_node_of(k);
      vec_t at;
      float rm[16], om[16];
      // Without a light record the node's position is mirrored through the prefab's origin, which
      // puts the light across the junction, and it is turned by the node's direction.
      if (pd->light_count > j && pd->lights) {
        at = transform_point(s.prefab_matrix, pd->lights[j].position);
        pd->lights[j].orientation.get_matrix(rm);
      } else {
        const vec_t opposite = -vec_t(pd->nodes[j].position);
        at = transform_point(s.prefab_matrix, opposite.data());
        const vec_t ypr = cartes_2_ypr(pd->nodes[j].direction);
        matrix_set_rotate(rm, ypr.data());
      }
      mult_matrix_matrix_no(om, rm, s.prefab_matrix);
      orvex::quat_t q;
      q.set_matrix(om);
      const traffic_light_model_t& model = rs.traffic_light_models[m];
      uint32_t same = model.flags == 1 ? 1u : 0u;
      // Even and odd nodes fall into different groups, so nodes 0 and 2 of a four-way junction go
      // together. With three nodes, 0 and 1 share group 1 and node 2 has group 0.
      uint32_t group_b = static_cast<uint32_t>(j % 2);
      if (Nc == 3) {
        if (j == 0) same = 1;
        group_b = j == 0 || j == 1 ? 1u : 0u;
      }
      traffic_light_instance_t* inst = rs.spawn_traffic_light(m, at.data(), q, group_b, same);
      if (!inst) continue;
      s.traffic_lights[s.traffic_light_count++] = inst;
      if (model.physics) ctrl->create_traffic_light_physics(inst);
    }
  }

  void place_targets() {
    for (int32_t k = 0; k < points_n; ++k) {
      const prefab_point_t& pt = pd->points[k];
      const int32_t kind = target_kind(pt.type);
      // A prefab_word of 0 means a closed weigh station, as the road generator reads it too, and a
      // closed one gets no target.
      if (kind < 0 || (pt.type == PREFAB_POINT_WEIGH_STATION && e->prefab_word == 0)) continue;
      const vec_t at = transform_point(s.prefab_matrix, pt.position);
      if (placed_instance_t* inst = rs.spawn_target(kind, at.data())) s.objects[s.object_count++] = inst;
    }
  }

  const prefab_def_t* const pd;
  const prefab_look_t& look;

  // The map nodes by slot, with gaps filled from the slot before.
  const node_t* slot_node[max_slots] = {};
  int32_t P = 0, Nc = 0, rotation = 0;

  // Indexed by slot like slot_node, not by the prefab's own node number.
  node_strip_t strips[prefab_max_nodes];
  int32_t strip_vertices = 0, strip_indices = 0, walls = 0;
  int32_t parts = 0, signs_n = 0, lights_n = 0, points_n = 0;

  float* wall_positions = nullptr;
  float* strip_pos = nullptr;
  float* strip_nrm = nullptr;
  uint16_t* strip_idx = nullptr;

  grid_random_t random;
  uint32_t previous_random = 0;
  std::vector<strip_sprite_t> strip_sprites;
  // How much of the shared vertex, index and wall arrays the strips built so far have used.
  int32_t v_at = 0, i_at = 0, w_at = 0;
};

}  // namespace

// The builder lives for this call alone; what must outlast it is written into the segment. A
// prefab without its block is refused before anything is touched.
bool segment_t::build_prefab(base_ctrl_t* ctrl, edge_t* e, bool no_edge) {
  if (!ctrl || !ctrl->resource_server || !e) return false;
  const prefab_def_t* pd = ctrl->get_edge_prefab(e);
  if (!pd || !pd->block) return false;
  prefab_build_t build(*this, ctrl, e, no_edge, pd);
  return build.run();
}
