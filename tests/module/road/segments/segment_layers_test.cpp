// The terrain layer pieces: which quads a stamp takes, and where its blend
// lets the side's material show.
#include <vector>

#include "segment_fixture.h"
#include "vx/item.h"
#include "vx/render.h"

namespace {

// A segment's part arrays carved into its own block, and the piece arrays
// the generators would carve, held by the test.
struct piece_tables_t {
  piece_tables_t(segment_t& s, size_t n) : protos(n), counts(n), indices(n), packets(n), materials(n) {
    const size_t bytes = s.carve_part_arrays(nullptr, 14, 0);
    s.geometry = vxapi::mem_sys_alloc(bytes);
    s.carve_part_arrays(s.geometry, 14, 0);
    s.piece_protos = protos.data();
    s.piece_index_counts = counts.data();
    s.piece_indices = indices.data();
    s.piece_index_packets = packets.data();
    s.piece_materials = materials.data();
  }
  std::vector<r_proto_t*> protos;
  std::vector<int32_t> counts;
  std::vector<uint16_t*> indices;
  std::vector<r_packet_t*> packets;
  std::vector<c_item_t*> materials;
};

TEST_F(segment_test, stamp_cells_15_take_the_whole_quad_and_8_clear_one_corner) {
  resource_server_t& rs = tables();
  stamp_def_t def{};
  int32_t cells[9] = {15, 0, 0, 0, 8, 0, 0, 0, 0};  // [(c - oz) * 3 + (i - ox)]
  def.width = def.height = 3;
  def.cells = cells;
  rs.stamps = &def;
  rs.counts[RS_STAMPS] = 1;

  edge_t e{};
  e.road.right.quad_count = 4;
  e.road.right.terrain_material = 0;
  stamp_t entries[4] = {{0, 3, 2, 2}, {-1, -1, 0, 0}, {-1, -1, 0, 0}, {-1, -1, 0, 0}};
  segment_t& s = fresh();
  s.kind = SEGMENT_ROAD;
  piece_tables_t t(s, 3);
  std::vector<uint32_t> colours(25, 0xFFFFFFFFu);
  s.part_colours[13] = colours.data();
  s.part_vertex_counts[13] = 25;
  const int32_t pieces = s.assign_stamp_parts(rs, e, entries);
  ASSERT_EQ(pieces, 3);
  ASSERT_EQ(s.stamp_parts[0], 1);
  s.piece_count = pieces;
  const std::vector<int32_t>& counts = t.counts;
  const std::vector<uint16_t*>& indices = t.indices;
  std::vector<uint16_t> buffer(6 * 16);
  uint16_t* cursor = buffer.data();
  s.build_terrain_layers(rs, e, cursor, 6 * 16, 4, entries);

  EXPECT_EQ(cursor - buffer.data(), 6 * 16);
  // Stamp centred at step 2, column 2: it covers steps 1 .. 3 and columns 0 .. 2.
  EXPECT_EQ(counts[1], 6);
  EXPECT_EQ(std::vector<uint16_t>(indices[1], indices[1] + 6), (std::vector<uint16_t>{5, 10, 6, 6, 10, 11}));
  EXPECT_EQ(counts[2], 6);
  EXPECT_EQ(indices[2][0], 2 * 5 + 1);
  EXPECT_EQ(counts[0], 6 * 14);
  EXPECT_EQ(colours[2 * 5 + 1], 0x00FFFFFFu) << "corner (i, c)";
  for (int v : {3 * 5 + 1, 2 * 5 + 2, 3 * 5 + 2}) EXPECT_EQ(colours[v], 0xFFFFFFFFu) << v;
  for (int k = 0; k < 3; ++k) EXPECT_NE(t.protos[k], nullptr) << k;
  ASSERT_NE(t.materials[2], nullptr);
  EXPECT_EQ(t.materials[2]->user_word, 3u) << "the blend names the stamp's material";
  EXPECT_EQ(s.gen_words[0], 5);
  s.release(ctrl.get());
  rs.stamps = nullptr;
  rs.counts[RS_STAMPS] = 0;
}

// The lists are carved from room the caller sized: a side count past any
// grid is laid out as the widest grid, and lists that would not fit the room
// stay empty instead of running past it.
TEST_F(segment_test, terrain_layers_write_no_index_past_the_room_they_are_given) {
  resource_server_t& rs = tables();
  constexpr int32_t S = 3, fits = 6 * 32 * S;
  const struct {
    int16_t quads;
    int32_t capacity, written;
  } cases[] = {{16392, fits, fits}, {32, fits, fits}, {32, fits - 6, 0}, {-7, fits, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.quads);
    SCOPED_TRACE(c.capacity);
    log.clear();
    edge_t e{};
    e.road.right.quad_count = c.quads;
    segment_t& s = fresh();
    s.kind = SEGMENT_TERRAIN;
    piece_tables_t t(s, 2);
    s.piece_count = s.assign_stamp_parts(rs, e, nullptr);
    // A guard word behind the room.
    std::vector<uint16_t> buffer(static_cast<size_t>(c.capacity) + 1, 0xBEEF);
    uint16_t* cursor = buffer.data();
    s.build_terrain_layers(rs, e, cursor, c.capacity, S, nullptr);
    EXPECT_EQ(cursor - buffer.data(), c.written);
    EXPECT_EQ(buffer.back(), 0xBEEF);
    if (s.piece_count) {
      EXPECT_EQ(t.counts[0], c.written);
    }
    EXPECT_EQ(log.contains("do not fit"), c.written == 0 && c.quads > 0) << log.text();
    s.release(ctrl.get());
  }
}

}  // namespace
