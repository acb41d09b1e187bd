// The material pieces of the terrain grids: a layer for each side and, for
// each stamp, a piece of its own material and a piece blended over the side's.
#include <cstring>
#include <vector>

#include "base/item_lock.h"
#include "road/engine_services.h"
#include "road/map/map_records.h"

#include "road/resources/resource_server.h"
#include "road/segments/segment.h"
#include "road/segments/segment_local.h"
#include "vx/item.h"
#include "vx/render.h"

namespace {

// Sorts the quads of both terrain grids into pieces by material and writes a triangle list for
// each piece. Protos and blend materials are set up first; then the quads are walked twice, once
// to count indices for each piece and once to fill them. Both walks use the same assignment, so
// the counts fit what is written. The lists lie one after another from the caller's cursor, which
// ends up past the last one.
constexpr int32_t grid_part = 13;
constexpr uint32_t transparent_corner = 0x00FFFFFFu;

c_item_t* terrain_material(const resource_server_t& rs, int32_t m) {
  // Index -1 is accepted, so the table must have a readable entry just before element 0.
  return rs.terrain_materials && m >= -1 && m < rs.count(RS_TERRAIN_MATERIALS) ? rs.terrain_materials[m] : nullptr;
}

// Which piece a quad goes to, and its corner mask (0: none).
struct quad_piece_t {
  int32_t piece;
  // Zero for quads drawn wholly in one material; otherwise the stamp's cell value, one bit a
  // corner.
  uint32_t mask;
};

}  // namespace

// The arrays of part 13 must be laid out with the right grid first and the left grid straight
// after it, S + 1 rows each. Indices are 16 bits wide, so both grids together have to stay within
// 65536 vertices.
void segment_t::build_terrain_layers(const resource_server_t& rs, const edge_t& e, uint16_t*& cursor,
                                     int32_t capacity, int32_t S, const stamp_t* stamps) {
  const int32_t qr = side_quads(e.road.right);
  const int32_t ql = kind == SEGMENT_ROAD ? side_quads(e.road.left) : 0;
  const int32_t W = qr + 1, WL = ql + 1;
  // Where the left grid starts: 8 quads and 10 steps on the right give 9 * 11 = 99. With no right
  // grid it is 0, although W is still 1.
  const int32_t TR = qr > 0 ? W * (S + 1) : 0;
  r_packet_t* vertices = part_count > grid_part && part_packets ? part_packets[grid_part] : nullptr;
  auto make_proto = [&](int32_t piece, c_item_t* material) {
    // The first material given to a piece stays: a later call for the same piece returns without a
    // change.
    if (piece < 0 || piece >= piece_count || piece_protos[piece]) return;
    r_proto_t* proto = vxapi::gfx_alloc_proto();
    if (!proto) return;
    proto->flags2 = 0;
    proto->set_vpacket(0, vertices);
    proto->set_ipacket(piece_index_packets[piece]);
    proto->set_material(material);
    proto->draw = GFX_DRAW_TRIANGLES;
    piece_protos[piece] = proto;
  };
  for (int32_t k = 0; k < piece_count; ++k) {
    piece_index_counts[k] = 0;
    // Has to come before make_proto, which hands these packets to the protos. A packet that is
    // already there is kept.
    if (!piece_index_packets[k]) piece_index_packets[k] = vxapi::gfx_alloc_packet(&segment_ipd, this, k);
  }
  if (qr != 0) make_proto(side_layer_parts[0], terrain_material(rs, e.road.right.terrain_material));
  // When both sides share a piece, the right side has already made it, unless the right has no
  // quads.
  if (ql != 0 && (side_layer_parts[1] != side_layer_parts[0] || qr == 0))
    make_proto(side_layer_parts[1], terrain_material(rs, e.road.left.terrain_material));

  // Stamp pieces: the stamp's material, and a blend reused by material and side.
  for (int k = 0; stamps && k < segment_stamps; ++k) {
    if (!stamp_defs[k] || stamp_parts[k] < 0) continue;
    const bool right_side = stamps[k].cell_z >= 1;
    const int32_t side_material = right_side ? e.road.right.terrain_material : e.road.left.terrain_material;
    make_proto(stamp_parts[k], terrain_material(rs, stamps[k].material));
    c_item_t* blend = nullptr;
    // A blend depends on the stamp's material and the side's, so an earlier stamp with the same
    // pair can lend its own, even from the other side of the road.
    for (int j = 0; j < k; ++j) {
      if (!stamp_defs[j] || stamp_parts[j] < 0 || !piece_materials) continue;
      c_item_t* earlier = piece_materials[stamp_parts[j] + 1];
      const int32_t earlier_side =
          stamps[j].cell_z >= 1 ? e.road.right.terrain_material : e.road.left.terrain_material;
      if (earlier && earlier->user_word == static_cast<uint32_t>(stamps[k].material) && earlier_side == side_material) {
        blend = earlier;
        break;
      }
    }
    const int32_t piece = stamp_parts[k] + 1;
    if (blend) {
      // Each slot in piece_materials owns one reference, so a shared blend needs one more.
      vxapi::ci_inc_refs(blend);
    } else {
      blend = generate_surface_transition_material(terrain_material(rs, stamps[k].material),
                                                   terrain_material(rs, side_material));
      if (blend) {
        // The tag is what the search above compares for later stamps.
        blend->user_word = static_cast<uint32_t>(stamps[k].material);
        if (auto* m = static_cast<material_t*>(citem_acquire(blend))) {
          if (m->instance) m->options |= shd_get_option(m->instance, "texgen0") | shd_get_option(m->instance, "texgen1");
          citem_release(blend);
        }
      }
    }
    make_proto(piece, blend);
    // The slot takes over the reference held here. If it is already filled, that reference is
    // dropped instead, which is why the proto is made first.
    if (piece_materials && piece < piece_count && !piece_materials[piece]) {
      piece_materials[piece] = blend;
    } else if (blend) {
      vxapi::ci_dec_refs(blend);  // the proto holds its own
    }
  }

  // Quad assignment: the first stamp covering a quad decides.
  auto assign = [&](bool right_grid, int32_t i, int32_t c) -> quad_piece_t {
    const quad_piece_t layer{side_layer_parts[right_grid ? 0 : 1], 0};
    for (int k = 0; stamps && k < segment_stamps; ++k) {
      const stamp_def_t* d = stamp_defs[k];
      if (!d || stamp_parts[k] < 0 || !d->cells || d->width <= 0 || d->height <= 0) continue;
      const int32_t zc = stamps[k].cell_z;
      // Positive cell_z belongs to the right grid and negative to the left; a stamp at 0 covers no
      // quad.
      if (right_grid ? zc <= 0 : zc >= 0) continue;
      const int32_t ox = stamps[k].cell_x - d->width / 2;
      // The stamp is centred on its cell and mirrored on the left: with height 4, cell_z 3 on the
      // right and -3 on the left both start at column 0.
      const int32_t oz = right_grid ? zc - d->height / 2 - 1 : -1 - d->height / 2 - zc;
      if (i < ox || i > ox + d->width - 1 || c < oz || c > oz + d->height - 1) continue;
      const int32_t cell = d->cells[(c - oz) * d->width + (i - ox)];
      // An empty cell still ends the search, so a later stamp cannot show through it. 15 has all
      // four corner bits set and takes the stamp's own material; other values go to the blend
      // piece.
      if (cell == 0) return layer;
      if (cell == 15) return {stamp_parts[k], 0};
      return {stamp_parts[k] + 1, static_cast<uint32_t>(cell)};
    }
    return layer;
  };
  auto each_quad = [&](auto visit) {
    for (int32_t i = 0; i < S; ++i) {
      for (int32_t c = 0; c < qr; ++c) visit(true, i, c, assign(true, i, c));
      for (int32_t c = 0; c < ql; ++c) visit(false, i, c, assign(false, i, c));
    }
  };
  int64_t total = 0;
  each_quad([&](bool, int32_t, int32_t, quad_piece_t q) {
    if (q.piece < 0 || q.piece >= piece_count) return;
    piece_index_counts[q.piece] += 6;
    total += 6;
  });
  // Checked before the cursor moves or an index is written. On failure each piece gets an empty
  // list at the unmoved cursor.
  if (total > capacity) {
    // The caller sized the lists from other counts: draw no terrain rather than write past them.
    road_error("[road] edge %d: %lld terrain indices do not fit the %d laid out", edge, static_cast<long long>(total),
               capacity);
    for (int32_t k = 0; k < piece_count; ++k) {
      piece_index_counts[k] = 0;
      piece_indices[k] = cursor;
    }
    return;
  }
  // Counts of 12, 0 and 6 start the lists at 0, 12 and 12 and move the cursor on by 18.
  for (int32_t k = 0; k < piece_count; ++k) {
    piece_indices[k] = cursor;
    cursor += piece_index_counts[k];
  }
  std::vector<int32_t> filled(static_cast<size_t>(piece_count), 0);
  uint32_t* colours = part_count > grid_part && part_colours ? part_colours[grid_part] : nullptr;
  each_quad([&](bool right_grid, int32_t i, int32_t c, quad_piece_t q) {
    if (q.piece < 0 || q.piece >= piece_count) return;
    uint16_t* out = piece_indices[q.piece] + filled[static_cast<size_t>(q.piece)];
    filled[static_cast<size_t>(q.piece)] += 6;
    if (right_grid) {
      const auto a = static_cast<uint16_t>(i * W + c);
      // With W = 9, quad (2, 3) has a = 21 and gives 21, 30, 22 and 22, 30, 31. The left grid
      // below swaps the order, because it runs the other way round and would otherwise face down.
      const uint16_t quad[6] = {a, static_cast<uint16_t>(a + W), static_cast<uint16_t>(a + 1),
                                static_cast<uint16_t>(a + 1), static_cast<uint16_t>(a + W),
                                static_cast<uint16_t>(a + W + 1)};
      std::memcpy(out, quad, sizeof quad);
    } else {
      const auto a = static_cast<uint16_t>(TR + i * WL + c);
      const uint16_t quad[6] = {a, static_cast<uint16_t>(a + 1), static_cast<uint16_t>(a + WL),
                                static_cast<uint16_t>(a + WL), static_cast<uint16_t>(a + 1),
                                static_cast<uint16_t>(a + WL + 1)};
      std::memcpy(out, quad, sizeof quad);
    }
    if (!q.mask || !colours) return;
    // Where the side's material shows through the blend.
    const int32_t first = right_grid ? 0 : TR, width = right_grid ? W : WL;
    // A mask of 10 is 8 + 2, the two corners on cross-section i. Vertices are shared, so
    // neighbouring quads see the change too; corners without a bit keep the colour they had.
    const int32_t corners[4][3] = {{8, i, c}, {4, i + 1, c}, {2, i, c + 1}, {1, i + 1, c + 1}};
    for (const auto& k : corners)
      if (q.mask & static_cast<uint32_t>(k[0])) colours[first + k[1] * width + k[2]] = transparent_corner;
  });
  // Vertices across, not quads; a side without a grid leaves its word as it was.
  if (qr != 0) gen_words[0] = qr + 1;
  if (ql != 0) gen_words[1] = ql + 1;
}
