// Terrain grids and the generator of terrain edges: a grid of columns that
// follow a cross-section profile out from the curve, roughened by noise
// table A, dressed with vegetation and welded to the terrain edges beside it.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/light_values.h"
#include "road/base_ctrl.h"
#include "road/engine_services.h"
#include "road/map/value_noise.h"
#include "road/resources/resource_server.h"
#include "road/segments/segment.h"
#include "road/segments/segment_grid.h"
#include "road/segments/segment_local.h"
#include "vx/render.h"

namespace {

using orvex::vec_t;

// Part slots used here: 8 is the visible railing, 11 its collision vertices and 13, the last, the
// grid.
constexpr int32_t terrain_parts = 14;
constexpr int32_t grid_part = 13;
constexpr float far_distance = 20000.0f;

// Accepts any index, so a node's missing neighbour can be passed in unchecked.
bool is_terrain_edge(const base_ctrl_t& ctrl, int32_t e) {
  if (e < 0 || e >= ctrl.map.edge_array.count()) return false;
  const edge_t& x = ctrl.map.edge_array[e];
  return x.type == EDGE_ROAD && (x.flags & EDGE_TERRAIN);
}


// One terrain edge's build: what the stages share, from reading the edge to
// welding its grid. Each stage runs once, in the order of run().
class terrain_build_t : edge_build_t {
 public:
  // The side block is held by reference, so the edge must stay in place while the build runs.
  terrain_build_t(segment_t& s, base_ctrl_t* ctrl, edge_t* e)
      : edge_build_t(s, ctrl, e, false), right(e->road.right) {}

  bool run() {
    if (!read_edge()) return false;
    count_railing();
    // Indices are 16-bit.
    if (T > 65536) {
      road_error("[road] terrain edge %d: %d grid vertices do not fit 16-bit indices", index, T);
      return false;
    }
    // The sizes must be final here: carve reads the vertex, index and piece counts that read_edge
    // and count_railing worked out.
    if (!alloc_geometry(s, [this](block_carver_t& c) { carve(c); })) {
      road_error("[road] terrain edge %d: no memory for its geometry", index);
      return false;
    }
    make_parts();
    // With neither columns nor a railing there is nothing to fill, and an empty segment still
    // counts as built.
    if (q == 0 && !rail) return true;
    setup_grid();
    cross_sections();
    // Row 0 meets the last row of the edge before, and row S meets the first row of the edge
    // after. Both welds need the finished positions and normals of cross_sections.
    weld(built_grid_segment(*ctrl, prev), 0, true);
    weld(built_grid_segment(*ctrl, next), S, false);
    light_sprites();
    return true;
  }

 private:
  // The edge, its steps, its neighbours and its grid's size.
  bool read_edge() {
    L = e->road.length;
    // Written as a negated comparison so that a length that is not a number is refused too.
    if (!(L >= 200.0f)) return false;
    n0 = e->nodes[0] >= 0 && e->nodes[0] < ctrl->map.node_array.count() ? &ctrl->map.node_array[e->nodes[0]] : nullptr;
    n1 = e->nodes[1] >= 0 && e->nodes[1] < ctrl->map.node_array.count() ? &ctrl->map.node_array[e->nodes[1]] : nullptr;
    if (!n0 || !n1) {
      road_error("[road] terrain edge %d has no end nodes", index);
      return false;
    }
    s.piece_count = 0;
    own_amp = static_cast<float>(road_noise_amplitude(e->flags, SIDE_RIGHT));
    ((vec_t(n0->position) + vec_t(n1->position)) * 0.5f).store(s.centre);
    // The 8 m flag wins when both are set; a longer step means fewer cross-sections.
    step = (e->flags & EDGE_SIDEWALK_RIGHT_8M) ? 1600.0f : (e->flags & EDGE_SIDEWALK_RIGHT_2M) ? 1200.0f : 400.0f;
    S = edge_steps(L, step);
    if (S < 0) {
      road_error("[road] terrain edge %d: length %g is longer than a map may hold", index, static_cast<double>(L));
      return false;
    }
    prev = is_terrain_edge(*ctrl, n0->backward_edge) ? n0->backward_edge : -1;
    next = is_terrain_edge(*ctrl, n1->forward_edge) ? n1->forward_edge : -1;
    // Without a terrain edge before this one, the start profile and amplitude equal its own and ts
    // stays 0. Otherwise they come from that edge, and the grid gets both ends of the transition.
    own = grid_profile(rs, right);
    start = own;
    start_amp = own_amp;
    if (prev >= 0) {
      const edge_t& p = ctrl->map.edge_array[prev];
      start = grid_profile(rs, p.road.right);
      ts = road_transition_steps(e->flags, SIDE_RIGHT);
      start_amp = static_cast<float>(road_noise_amplitude(p.flags, SIDE_RIGHT));
    }
    // One profile entry a column: 32 at most.
    q = side_quads(right);
    const int32_t W = q + 1;
    // For example, 4 quads across and 10 steps give 5 * 11 = 55 vertices and 6 * 4 * 10 = 240
    // indices. With no quads the grid is empty, though a railing may still be built.
    T = q > 0 ? W * (S + 1) : 0;
    I = 6 * q * S;
    pieces = s.assign_stamp_parts(rs, *e, nullptr);
    return true;
  }

  // Tells whether the railing runs on unbroken into a neighbour: same look, offset and inversion.
  // No neighbour counts as a different railing, so the row gets its end piece there.
  bool same_railing(int32_t other) const {
    if (other < 0) return false;
    const edge_t& o = ctrl->map.edge_array[other];
    return o.road.right.railing == right.railing && o.road.right.railing_offset == right.railing_offset &&
           (o.flags & EDGE_INVERT_RAILING_RIGHT) == (e->flags & EDGE_INVERT_RAILING_RIGHT);
  }

  // The right railing, bent one piece a cross-section, and its counts.
  void count_railing() {
    rail_look = rs.railing_looks && right.railing >= 0 && right.railing < rs.count(RS_RAILING_LOOKS)
                    ? &rs.railing_looks[right.railing]
                    : nullptr;
    rail = rail_look && rs.railing_models && rail_look->model >= 0 && rail_look->model < rs.count(RS_RAILING_MODELS)
               ? &rs.railing_models[rail_look->model]
               : nullptr;
    // The railing needs at least two steps; clearing the pointer here switches off every later
    // railing stage.
    if (S < 2) rail = nullptr;
    if (!rail) return;
    rail_step.model = rail;
    rail_step.start_piece = !same_railing(prev);
    rail_step.end_piece = !same_railing(next);
    rail_step.steps = S;
    rail_step.prev_offset = rail_step.offset = static_cast<float>(right.railing_offset);
    // A piece spans two cross-sections, so S steps make S pieces, counted from 1. Each kind has
    // its own size, so the sums must use the same rail_step settings that placing uses later.
    for (int32_t i = 1; i <= S; ++i) {
      const railing_piece_t& pc = rail->pieces[railing_piece_kind(i, rail_step)];
      Z += pc.visible.vertex_count;
      ZI += pc.visible.index_count;
      X += pc.coll_vertex_count;
      Y += pc.coll_index_count;
    }
    if (Z > 65536) rail = nullptr;  // its indices are 16-bit
  }

  // The one allocation: measured by a pass without a base, then carved.
  void carve(block_carver_t& c) {
    // The railing gets one more entry behind the stamp pieces in the counts, indices and packets.
    // The proto list has none for it, as its proto goes into part slot 8.
    const int32_t extra = rail ? 1 : 0;
    // The base is null in the measuring pass, so no address may be formed from it; the offset
    // moves on in both passes.
    c.offset += s.carve_part_arrays(c.base ? c.base + c.offset : nullptr, terrain_parts, 0);
    const size_t n = static_cast<size_t>(pieces);
    const size_t ne = n + static_cast<size_t>(extra);
    r_proto_t** protos = c.take<r_proto_t*>(n);
    int32_t* counts = c.take<int32_t>(ne);
    uint16_t** index_data = c.take<uint16_t*>(ne);
    r_packet_t** packets = c.take<r_packet_t*>(ne);
    positions = c.take<float>(static_cast<size_t>(T) * 3);
    normals = c.take<float>(static_cast<size_t>(T) * 3);
    colours = c.take<uint32_t>(static_cast<size_t>(T));
    marks = c.take<uint8_t>(static_cast<size_t>(T));
    indices = c.take<uint16_t>(static_cast<size_t>(I));
    float* rp = c.take<float>(static_cast<size_t>(Z) * 3);
    float* rn = c.take<float>(static_cast<size_t>(Z) * 3);
    float* ru = c.take<float>(static_cast<size_t>(Z) * 2);
    uint16_t* ri = c.take<uint16_t>(static_cast<size_t>(ZI));
    // The collision vertices, their 32-bit indices right behind them.
    float* cp = c.take<float>(static_cast<size_t>(X) * 3);
    uint32_t* ci = c.take<uint32_t>(static_cast<size_t>(Y));
    // Pointers go into the segment only in the pass with real memory.
    if (c.base && rail) {
      s.part_positions[8] = rp;
      s.part_normals[8] = rn;
      s.part_uvs[8] = ru;
      s.part_vertex_counts[8] = Z;
      index_data[n] = ri;
      counts[n] = ZI;
      s.part_positions[11] = cp;
      s.part_vertex_counts[11] = X;
      rail_indices = ci;
    }
    if (c.base) {
      s.piece_protos = protos;
      s.piece_index_counts = counts;
      s.piece_indices = index_data;
      s.piece_index_packets = packets;
      // The railing's extra entry is left out of this count; make_parts finds it at index
      // piece_count.
      s.piece_count = pieces;
    }
  }

  // The grid's part and layers, and the railing's packets and proto.
  void make_parts() {
    // The step count and the column count are kept in the segment because weld reads them from a
    // neighbour to find its rows.
    s.gen_count = S;
    s.gen_words[0] = q > 0 ? q + 1 : 0;
    s.part_positions[grid_part] = positions;
    s.part_normals[grid_part] = normals;
    s.part_colours[grid_part] = colours;
    s.part_vertex_counts[grid_part] = T;
    for (int32_t v = 0; v < T; ++v) colours[v] = 0xFFFFFFFFu;
    s.part_packets[grid_part] = vxapi::gfx_alloc_packet(&segment_vpd_coloured, &s, grid_part);

    // The right layer takes every quad: terrain edges draw no stamps.
    uint16_t* cursor = indices;
    s.build_terrain_layers(rs, *e, cursor, I, S, nullptr);
    // The collision index count and its array are set or cleared together, so a segment without a
    // railing shows neither.
    s.gen_words[2] = rail ? Y : 0;
    s.railing_collision_indices[0] = rail ? rail_indices : nullptr;
    matrix_set_identity(frame);
    // Flag bit 0: the railing's normals turn with the curve and are shaded.
    rail_frame = rail && (rail_look->flags & 0x01) ? frame : nullptr;
    if (!rail) return;
    const int32_t entry = s.piece_count;
    s.part_packets[8] = vxapi::gfx_alloc_packet(&segment_vpd_textured, &s, 8);
    s.piece_index_packets[entry] = vxapi::gfx_alloc_packet(&segment_ipd, &s, entry);
    // If no proto can be had, slot 8 is not given one here and the build goes on.
    if (r_proto_t* proto = vxapi::gfx_alloc_proto()) {
      proto->flags2 = 0;
      proto->set_vpacket(0, s.part_packets[8]);
      proto->set_ipacket(s.piece_index_packets[entry]);
      proto->set_material(rail_look->material);
      proto->draw = GFX_DRAW_TRIANGLES;
      s.part_protos[8] = proto;
    }
    // Where the piece placers write: visible vertices, their indices, then the collision data. It
    // points into the carved block, so it is filled after allocation.
    rail_out = {s.part_positions[8], s.part_normals[8], s.part_uvs[8], s.piece_indices[entry], s.part_positions[11],
                rail_indices};
  }

  // The curve, and the far curve 20000 to its right.
  void setup_grid() {
    p0 = vec_t(n0->position), p1 = vec_t(n1->position);
    // A third of the length scales the node directions, as in edge_curve_t.
    t0 = vec_t(n0->direction) * (L * 0.33333334f), t1 = vec_t(n1->direction) * (L * 0.33333334f);
    auto side_at = [&](float t) {
      float pt[3], tg[3];
      smooth_curve(p0.data(), t0.data(), p1.data(), t1.data(), t, pt, tg);
      return vec_t(-tg[2], 0.0f, tg[0]).normalized();
    };
    grid.q = q;
    grid.S = S;
    grid.positions = positions;
    grid.normals = normals;
    grid.marks = marks;
    grid.own = own;
    grid.start = start;
    grid.ts = ts;
    grid.amp = own_amp;
    grid.start_amp = start_amp;
    grid.step_length = step;
    // The far curve moves each end sideways by far_distance and shares the end tangents.
    grid.far0 = p0 + side_at(0.0f) * far_distance;
    grid.far1 = p1 + side_at(1.0f) * far_distance;
    grid.t0 = t0;
    grid.t1 = t1;
    grid.set_vegetation(rs, right.vegetation);
  }

  void cross_sections() {
    // The random sequence starts from the edge's index modulo 256, so edge 300 starts at 44 and a
    // rebuild starts at the same place.
    grid_random_t random{rs.random_table, static_cast<uint32_t>(index >= 0 ? index : 0) % 256u};
    for (int32_t i = 0; i <= S; ++i) {
      // The last section takes exactly 1, so it ends on the node without depending on the
      // division.
      const float t = i == S ? 1.0f : static_cast<float>(i) / static_cast<float>(S);
      float pt[3], tg[3];
      smooth_curve(p0.data(), t0.data(), p1.data(), t1.data(), t, pt, tg);
      const vec_t V(pt);
      if (rail) {
        // The last section's point and side must be saved before the new ones overwrite them,
        // since a piece spans both.
        std::memcpy(rail_step.prev_point, rail_step.point, sizeof rail_step.point);
        std::memcpy(rail_step.prev_side, rail_step.side, sizeof rail_step.side);
        V.store(rail_step.point);
        vec_t(-tg[2], 0.0f, tg[0]).normalized().store(rail_step.side);
        std::memcpy(rail_step.tangent, tg, sizeof tg);
        // An inverted railing stands on the left of the curve at the same offset.
        if (e->flags & EDGE_INVERT_RAILING_RIGHT)
          s.place_railing_piece_mirrored(i, rail_step, rail_out, rail_frame);
        else
          s.place_railing_piece(i, rail_step, rail_out, rail_frame);
      }
      // The index from before the section goes to end_section, so it has to be read before
      // cross_section draws numbers.
      const uint32_t before = random.index;
      grid.cross_section(s, rs, random, i, t, V);
      random.end_section(before);
    }
    // Normals wait until every row stands, as they depend on the finished positions.
    grid.compute_normals(s);
  }

  // Welding: the seam vertices of a built terrain neighbour follow this grid.
  void weld(segment_t* n, int32_t my_row, bool their_last) {
    // A neighbour that is not built yet is skipped.
    if (!n) return;
    // A neighbour without a grid has 0 columns, giving -1 here, and is left alone. When widths
    // differ only the shared columns are welded: 6 quads against 4 gives 4.
    const int32_t qn = n->gen_words[0] - 1;
    const int32_t m = qn < q ? qn : q;
    if (m <= 0) return;
    // Rows in the neighbour are qn + 1 vertices apart, its own width and not this grid's. The row
    // is its gen_count for the last one, or 0 for the first.
    grid.weld_row(s, my_row, n->part_positions[grid_part], n->part_normals[grid_part], 0, qn + 1,
                  their_last ? n->gen_count : 0, n->part_vertex_counts[grid_part], m);
    // Its collision follows the moved vertices when it is built again.
    n->destroy_collision(ctrl);
  }

  // Each sprite stands on its vertex's normal and takes the light of the hour.
  void light_sprites() {
    for (sprite_instance_t* sp : s.sprites) {
      // Until now the sprite's word holds the index of its vertex; the light colour then replaces
      // it. This stage therefore cannot be repeated on the same sprites, and it must follow the
      // normals.
      const uint32_t v = rs.get_sprite_word(sp);
      if (v < static_cast<uint32_t>(T)) rs.set_sprite_normal(sp, normals + v * 3);
      rs.set_sprite_word(sp, vegetation_light_colour);
    }
  }

  const side_block_t& right;

  float L = 0, step = 0, own_amp = 0, start_amp = 0;
  const node_t* n0 = nullptr;
  const node_t* n1 = nullptr;
  int32_t S = 0, prev = -1, next = -1, ts = 0;
  grid_profile_t own, start;
  int32_t q = 0, T = 0, I = 0, pieces = 0;

  const railing_look_t* rail_look = nullptr;
  const railing_model_t* rail = nullptr;
  railing_step_t rail_step;
  // Railing totals: visible vertices and indices, then collision vertices and indices.
  int32_t Z = 0, ZI = 0, X = 0, Y = 0;
  railing_cursor_t rail_out;
  float frame[16];
  // Null, or the address of frame in this same object, so a copied build would still point at the
  // first one's matrix.
  float* rail_frame = nullptr;

  float* positions = nullptr;
  float* normals = nullptr;
  uint32_t* rail_indices = nullptr;
  uint32_t* colours = nullptr;
  uint8_t* marks = nullptr;
  uint16_t* indices = nullptr;

  vec_t p0, p1, t0, t1;
  terrain_grid_t grid;
};

}  // namespace

// The build object lives only for this call; what remains is the block and the settings it left in
// the segment. False means no control or resource server, or an edge that could not be built.
bool segment_t::build_terrain(base_ctrl_t* ctrl, edge_t* e) {
  if (!ctrl || !ctrl->resource_server) return false;
  terrain_build_t build(*this, ctrl, e);
  return build.run();
}
