// The map file's bytes, on buffers.
#include "road/map/map_file.h"

#include <gtest/gtest.h>

#include <cmath>

#include "map_builders.h"

namespace {

// One record of every kind with every field set, all values distinct.
void build_every_record(map_data_t& m) {
  // The offset, round-trip and truncation tests share this map. With different values in
  // neighbouring fields, two swapped fields or a wrong offset show up as a wrong number.
  add_node(m, 1, 2, 3);
  add_node(m, 4000, 5, 6);
  add_node(m, 7, 8, 9000);
  node_t& n0 = m.node_array[0];
  n0.direction[1] = 0.5f;
  n0.flags = 0x8300212u;
  n0.road_name = 4;
  // The 9 is a type without a record tail of its own, to check that an unknown type is stored with
  // the common part.
  const int32_t types[] = {EDGE_BUILDINGS, EDGE_ROAD, EDGE_PREFAB, EDGE_MODEL, EDGE_EMPTY, 9};
  for (int32_t t : types) {
    // Every edge joins nodes 0 and 1, so node 0's forward link ends at the last one, 5. add_road
    // makes each a road first; the type is changed afterwards.
    int32_t i = add_road(m, 0, 1);
    edge_t& e = m.edge_array[i];
    e.type = t;
    e.look = 10 + i;
    e.material = 20 + i;
    e.flags = 0xF000F000u | static_cast<uint32_t>(i);
    e.nodes[2] = 2;
  }
  // References into the edge array are taken only now, when no more edges are added, so growth
  // cannot move the records under them.
  edge_t& b = m.edge_array[0];
  b.buildings = {1234.5f, -1, 77};
  edge_t& r = m.edge_array[1];
  // The two sides differ in each field, and both hold -1 somewhere to check that 16-bit fields
  // keep their sign.
  r.road.right = {-1, 30, 2, 40, 500, 3, 32, 1, 0.75f, 5, 6, -20};
  r.road.left = {7, -30, -1, -40, 600, 4, 0, 2, 1.25f, -1, -1, 20};
  r.road.centre_material = 65535;
  r.road.length = 4321.5f;
  r.road.component = 100000;
  int32_t s = m.alloc_sign();
  r.road.first_sign = s;
  r.road.first_stamp = m.alloc_stamp_block();
  edge_t& p = m.edge_array[2];
  for (int k = 0; k < 6; ++k) {
    p.prefab.slot_vegetation[k] = static_cast<int16_t>(k - 1);
    p.prefab.slot_terrain_material[k] = static_cast<int16_t>(10 + k);
    p.prefab.slot_profile_coef[k] = 0.125f * k;
    // The upper half is a pattern that must come through untouched. Slot 1 gives 0xABCD0103 and
    // slot 5 gives 0xABCD0507.
    p.prefab.slot_terrain[k] = 0xABCD0000u | static_cast<uint32_t>(k << 8 | (k + 2));
  }
  p.prefab.dock_number = 3;
  p.prefab.company = -1;
  for (int k = 0; k < 4; ++k) p.prefab.traffic_light_models[k] = static_cast<int16_t>(k * 2 - 1);
  p.prefab.traffic_lights = 1;
  p.prefab.origin = 2;
  p.prefab.rotation_y = -90;
  p.prefab.rotation_z = 5;
  edge_t& mo = m.edge_array[3];
  mo.model = {{10, 20, 30}, {1, 2, 0.5f}};

  sign_t& sg = m.sign_array[s];
  sg = {36, 1, -250, {0x80000003u, 0x00020001u, 0}, {0, 5, -1}, 0x1000123u, 0.5f, 300};
  // Entry 1 is {1, -1, 4, -1}. In memory the definition comes before the material, while the file
  // has the material first.
  for (int k = 0; k < 4; ++k) m.stamp_array[r.road.first_stamp + k] = {k, -1, 3 + k, k - 2};

  // Two types past the known ones are included, since they too must be stored in full. Each item's
  // index equals its type, which later tests use to find an item.
  for (int32_t t = 0; t < ITEM_TYPE_COUNT + 2; ++t) {
    int32_t i = add_item(m, t, 100.0f * t, 1, -100.0f * t);
    misc_item_t& it = m.item_array[i];
    // The number tells both type and parameter: type 2 has 201 for parameter 1 and 208 for
    // parameter 8.
    for (int k = 0; k < 8; ++k) it.params[k] = static_cast<uint32_t>(t * 100 + k + 1);
    it.flags = static_cast<uint32_t>(t) << 4;
    for (int k = 0; k < 4; ++k) {
      it.points[k][1] = 0.25f * k;
      it.directions[k][0] = 1.0f / (k + 1);
    }
  }
  m.start_position[0] = 11;
  m.start_position[1] = 12;
  m.start_position[2] = 13;
}

TEST(map_file, empty_map_is_36_bytes_and_two_nodes_with_a_road_270) {
  map_data_t empty;
  std::vector<uint8_t> e = encode(empty);
  // Version, five counts of four bytes for nodes, edges, signs, stamps and items, and the start
  // position of 12 bytes: 4 + 20 + 12 = 36.
  EXPECT_EQ(e.size(), 36u);
  EXPECT_EQ(u32_at(e, 0), 111u);
  map_data_t back;
  // Decoding returns the number of bytes it used, which for a file without extra data is the whole
  // size.
  EXPECT_EQ(map_decode(e, nullptr, back, nullptr), 36);

  map_data_t m;
  add_node(m, 0, 0, 0);
  add_node(m, 5000, 0, 0);
  add_road(m, 0, 1);
  std::vector<uint8_t> b = encode(m);
  EXPECT_EQ(b.size(), 270u);
  map_data_t back2;
  EXPECT_EQ(map_decode(b, nullptr, back2, nullptr), 270);
}

TEST(map_file, edges_are_stored_with_the_tail_of_their_type) {
  struct {
    int32_t type;
    // Each edge has 80 common bytes. The tails add 12 for buildings, 74 for a road, 92 for a
    // prefab and 24 for a model; types outside the known ones, such as 5 and -3, add none.
    size_t bytes;
  } cases[] = {{EDGE_EMPTY, 80}, {EDGE_BUILDINGS, 92}, {EDGE_ROAD, 154}, {EDGE_PREFAB, 172}, {EDGE_MODEL, 104}, {5, 80},
               {-3, 80}};
  for (auto& c : cases) {
    map_data_t m;
    add_node(m, 0, 0, 0);
    add_node(m, 1, 0, 0);
    add_road(m, 0, 1);
    m.edge_array[0].type = c.type;
    EXPECT_EQ(encode(m).size(), 36 + 2 * 40 + c.bytes) << c.type;
    EXPECT_EQ(map_edge_bytes(c.type), c.bytes);
  }
  map_data_t one;
  int32_t s = one.alloc_sign();
  // A sign that belongs to no edge, as this map has none.
  one.sign_array[s].edge = -1;
  one.alloc_stamp_block();
  add_item(one, ITEM_CITY, 0, 0, 0);
  // A sign takes 48 bytes, a stamp entry 16 with four to a block, and an item 176.
  EXPECT_EQ(encode(one).size(), 36 + 48 + 4 * 16 + 176u);
}

// Where the fields of each record sit in the file.
TEST(map_file, fields_sit_at_their_offsets) {
  map_data_t m;
  build_every_record(m);
  std::vector<uint8_t> b = encode(m);
  // The version and the node count come first, so nodes start at 8. Each later section is preceded
  // by its own four-byte count, which is the + 4 in the sums below.
  const size_t nodes = 8;
  const size_t edges = nodes + 3 * 40 + 4;
  // The edges follow in the order build_every_record made them, so each offset adds the size of
  // the edge before it. A change of that order or of a tail moves everything behind it.
  const size_t road = edges + 92, prefab = road + 154, model = prefab + 172;
  const size_t signs = model + 104 + 80 + 80 + 4;
  const size_t stamps = signs + 48 + 4;
  const size_t items = stamps + 4 * 16 + 4;
  // The gas station is type 2 and so the third item. After 48 bytes of type, flags and box come
  // four groups of 32: point, direction, then parameters k and k + 4. Parameter 5 therefore sits
  // right behind parameter 1.
  const size_t gas = items + 2 * 176;
  const size_t start = items + (ITEM_TYPE_COUNT + 2) * 176;
  ASSERT_EQ(b.size(), start + 12);
  // Negative values are compared by their bit pattern, so -1 is 0xFFFFFFFF. Sign boards and their
  // second cities alternate from offset 24, eight bytes a pair.
  struct {
    const char* what;
    size_t at;
    uint32_t want;
  } u32s[] = {
      {"node count", 4, 3},
      {"node backward", nodes + 0, 0xFFFFFFFF},
      {"node forward", nodes + 4, 5},
      {"node road name", nodes + 8, 4},
      {"node flags", nodes + 12, 0x8300212},
      {"edge count", edges - 4, 6},
      {"edge type", edges, EDGE_BUILDINGS},
      {"edge look", edges + 44, 10},
      {"edge material", edges + 48, 20},
      {"edge flags", edges + 52, 0xF000F000},
      {"edge node 2", edges + 64, 2},
      {"edge node 5", edges + 76, 0xFFFFFFFF},
      {"buildings first look", edges + 84, 0xFFFFFFFF},
      {"buildings seed", edges + 88, 77},
      {"road right height", road + 104, static_cast<uint32_t>(-20)},
      {"road left height", road + 132, 20},
      {"road component", road + 142, 100000},
      {"road first sign", road + 146, 0},
      {"road first stamp", road + 150, 0},
      {"prefab slot 1 terrain", prefab + 112, 0xABCD0103},
      {"prefab slot 5 terrain", prefab + 160, 0xABCD0507},
      {"sign count", signs - 4, 1},
      {"sign def", signs, 36},
      {"sign edge", signs + 4, 1},
      {"sign offset", signs + 8, static_cast<uint32_t>(-250)},
      {"sign selector", signs + 12, 0x1000123},
      {"sign board 0", signs + 24, 0x80000003},
      {"sign second city 1", signs + 36, 5},
      {"sign board 1", signs + 32, 0x20001},
      {"sign second city 2", signs + 44, 0xFFFFFFFF},
      {"stamp material", stamps + 16, 0xFFFFFFFF},
      {"stamp def", stamps + 20, 1},
      {"stamp cell x", stamps + 24, 4},
      {"stamp cell z", stamps + 28, static_cast<uint32_t>(-1)},
      {"item type", gas, ITEM_GAS_STATION},
      {"item flags", gas + 4, ITEM_GAS_STATION << 4},
      {"item param 1", gas + 48 + 24, 201},
      {"item param 5", gas + 48 + 28, 205},
      {"item param 4", gas + 48 + 96 + 24, 204},
      {"item param 8", gas + 48 + 96 + 28, 208},
  };
  for (auto& c : u32s) EXPECT_EQ(u32_at(b, c.at), c.want) << c.what;
  // The right side of a road fills 28 bytes from offset 80 and the left side the next 28 from 108.
  // The rotation -90 is 0xFFA6 in 16 bits.
  struct {
    const char* what;
    size_t at;
    uint16_t want;
  } u16s[] = {
      {"road right railing", road + 80, 0xFFFF},
      {"road right model distance", road + 88, 500},
      {"road right quad count", road + 92, 32},
      {"road right vegetation", road + 100, 5},
      {"road right sidewalk", road + 102, 6},
      {"road left railing", road + 108, 7},
      {"road left sidewalk", road + 130, 0xFFFF},
      {"road centre material", road + 136, 65535},
      {"prefab dock number", prefab + 80, 3},
      {"prefab company", prefab + 82, 0xFFFF},
      {"prefab light model 3", prefab + 90, 5},
      {"prefab lights", prefab + 92, 1},
      {"prefab origin", prefab + 94, 2},
      {"prefab rotation y", prefab + 96, 0xFFA6},
      {"prefab rotation z", prefab + 98, 5},
      {"prefab slot 0 material", prefab + 104, 10},
      {"prefab slot 0 vegetation", prefab + 110, 0xFFFF},
      {"prefab slot 5 vegetation", prefab + 170, 4},
  };
  for (auto& c : u16s) EXPECT_EQ(u16_at(b, c.at), c.want) << c.what;
  // The wanted numbers are exact in a float, so plain equality works. The road length lies at
  // offset 138, not a multiple of four, which is why the helpers read byte by byte. A box is five
  // minimums followed by five maximums; the last maximum comes from x = 4000, z = 6 and is 1997.
  struct {
    const char* what;
    size_t at;
    float want;
  } f32s[] = {
      {"node direction y", nodes + 20, 0.5f},
      {"node position x", nodes + 28, 1},
      {"node position z", nodes + 36, 3},
      {"edge bounds min x", edges + 4, 1},
      {"edge bounds max x", edges + 24, 4000},
      {"edge bounds max (x-z)/2", edges + 40, (4000 - 6) / 2.0f},
      {"buildings length", edges + 80, 1234.5f},
      {"road right coef", road + 96, 0.75f},
      {"road left coef", road + 124, 1.25f},
      {"road length", road + 138, 4321.5f},
      {"prefab slot 2 coef", prefab + 106 + 24, 0.25f},
      {"model rotation z", model + 88, 30},
      {"model scale z", model + 100, 0.5f},
      {"sign curve pos", signs + 16, 0.5f},
      {"sign height", signs + 20, 300},
      {"item bounds min x", gas + 8, 200},
      {"item point 0 x", gas + 48, 200},
      {"item point 1 y", gas + 48 + 32 + 4, 0.25f},
      {"item direction 3 x", gas + 48 + 96 + 12, 0.25f},
      {"start x", start, 11},
      {"start z", start + 8, 13},
  };
  for (auto& c : f32s) EXPECT_EQ(f32_at(b, c.at), c.want) << c.what;
}

TEST(map_file, round_trip_keeps_every_stored_field_and_resets_run_time_fields) {
  map_data_t m;
  build_every_record(m);
  // These three get values other than their defaults, so the checks below fail if such a field is
  // written to the file or left unreset on loading.
  m.edge_array[1].segment = 7;
  m.edge_array[2].prefab_word = 3;
  m.item_array[3].editor_point = 2;
  std::vector<uint8_t> b = encode(m);
  map_data_t back;
  ASSERT_EQ(map_decode(b, nullptr, back, nullptr), static_cast<int32_t>(b.size()));
  for (int32_t i = 0; i < back.edge_array.count(); ++i) EXPECT_EQ(back.edge_array[i].segment, -1);
  EXPECT_EQ(back.edge_array[2].prefab_word, -1);
  for (int32_t i = 0; i < back.item_array.count(); ++i) {
    const misc_item_t& it = back.item_array[i];
    EXPECT_EQ(it.editor_point, -1);
    EXPECT_EQ(it.list_node, nullptr);
    // In these three types parameter 8 refers to something alive in the running game, which means
    // nothing after a reload, so loading clears it. Other types keep it as data.
    bool stale = it.type == ITEM_MOVER || it.type == ITEM_PARTICLES || it.type == ITEM_HEADQUARTERS;
    EXPECT_EQ(item_param(it, 8), stale ? 0u : static_cast<uint32_t>(it.type * 100 + 8)) << it.type;
  }
  EXPECT_EQ(back.start_position[2], 13);
  // Apart from the live-instance words, which are not carried, the bytes come back.
  std::vector<uint8_t> again = encode(back);
  ASSERT_EQ(again.size(), b.size());
  // With the same word cleared in the source map, both encodings must agree to the last byte.
  for (int32_t t : {ITEM_MOVER, ITEM_PARTICLES, ITEM_HEADQUARTERS}) item_param(m.item_array[t], 8) = 0;
  EXPECT_EQ(encode(m), again);
}

TEST(map_file, import_at_an_offset_appends_and_shifts) {
  map_data_t m;
  build_chain(m, 8, 0);
  // Two loose nodes make node and edge counts differ, 10 and 7, so an index shifted by the wrong
  // count is noticed.
  add_node(m, 0, 0, 5000);
  add_node(m, 0, 0, 6000);
  m.start_position[0] = 555;
  map_data_t other;
  build_chain(other, 4, 0);
  add_node(other, 9000, 0, 0);
  int32_t cut = add_item(other, ITEM_CUT_PLANE, 100, 0, 0);
  misc_item_t& cp = other.item_array[cut];
  cp.points[1][0] = 100;
  cp.points[1][2] = 400;
  // Line through (100, 0) and (100, 400): -x + 100 = 0 on it.
  cp.directions[0][0] = -1;
  cp.directions[0][2] = 100;
  other.start_position[0] = 999;
  std::vector<uint8_t> b = encode(other);

  // Taken before the import, because these counts are where the new signs and stamp entries begin.
  const int32_t s0 = m.sign_array.count(), t0 = m.stamp_array.count();
  const float o[3] = {1000, 0, 0};
  ASSERT_EQ(map_decode(b, o, m, nullptr), static_cast<int32_t>(b.size()));
  EXPECT_EQ(m.node_array.count(), 15);
  EXPECT_EQ(m.edge_array.count(), 10);
  const edge_t& e = m.edge_array[7];
  const edge_t& src = other.edge_array[0];
  // Node 0 of the imported map becomes 10 and edge 0 becomes 7. Unused slots stay -1; adding 10 to
  // them would name a real node.
  EXPECT_EQ(e.nodes[0], 10);
  EXPECT_EQ(e.nodes[1], 11);
  EXPECT_EQ(e.nodes[2], -1);
  EXPECT_FLOAT_EQ(e.bounds.min[0], src.bounds.min[0] + 1000);
  EXPECT_FLOAT_EQ(e.bounds.max[0], src.bounds.max[0] + 1000);
  // The diagonal axes are halved sums, so a move of 1000 in x shifts them by 500.
  EXPECT_FLOAT_EQ(e.bounds.min[3], src.bounds.min[3] + 500);
  EXPECT_FLOAT_EQ(e.bounds.max[4], src.bounds.max[4] + 500);
  EXPECT_FLOAT_EQ(e.bounds.min[2], src.bounds.min[2]);
  EXPECT_EQ(e.road.first_sign, s0);
  EXPECT_EQ(e.road.first_stamp, t0);
  EXPECT_EQ(m.sign_array[s0].edge, 7);
  EXPECT_EQ(m.node_array[10].forward_edge, 7);
  EXPECT_EQ(m.node_array[10].backward_edge, -1);
  EXPECT_EQ(m.node_array[11].backward_edge, 7);
  EXPECT_FLOAT_EQ(m.node_array[12].position[0], 3000);
  // An import keeps the start position of the map it is added to; the 999 of the other map is
  // dropped.
  EXPECT_EQ(m.start_position[0], 555);
  // The imported cut line still passes through its moved points.
  const misc_item_t& moved = m.item_array[m.item_array.count() - 1];
  // Moving by 1000 in x turns the points' x into 1100, so c has to go from 100 to 1100: -1100 +
  // 1100 = 0. Shifting only the points would leave the line behind.
  const float* eq = moved.directions[0];
  for (int k = 0; k < 2; ++k) EXPECT_FLOAT_EQ(eq[0] * moved.points[k][0] + eq[1] * moved.points[k][2] + eq[2], 0) << k;
}

TEST(map_file, another_version_is_refused_and_the_map_stays) {
  map_data_t m;
  build_chain(m, 3, 0);
  std::vector<uint8_t> before = encode(m);
  std::vector<uint8_t> b = before;
  put_u32(b, 0, 110);
  map_decode_error_t err;
  EXPECT_EQ(map_decode(b, nullptr, m, &err), -1);
  // This flag separates an old or newer format from damage, so the caller can word its message
  // differently; the version found is handed back too.
  EXPECT_TRUE(err.bad_version);
  EXPECT_EQ(err.version, 110u);
  EXPECT_EQ(encode(m), before);
}

TEST(map_file, every_truncation_is_refused_and_the_map_stays) {
  map_data_t src;
  build_every_record(src);
  std::vector<uint8_t> b = encode(src);
  map_data_t m;
  build_chain(m, 4, -5000);
  std::vector<uint8_t> before = encode(m);
  const float o[3] = {1, 2, 3};
  // Each possible length is tried, so every field is once the one that is cut off.
  for (size_t cut = 0; cut < b.size(); ++cut) {
    std::span<const uint8_t> part(b.data(), cut);
    map_decode_error_t err;
    // Odd lengths go through the import path and even ones through the plain load, as both must
    // check before they touch the map.
    ASSERT_EQ(map_decode(part, cut % 2 ? o : nullptr, m, &err), -1) << cut;
    EXPECT_FALSE(err.cause.empty());
  }
  // One comparison after the loop is enough, since a change made by any of the attempts would
  // still be there.
  EXPECT_EQ(encode(m), before);
  // Bytes behind the records are the editor's: the records still read.
  b.insert(b.end(), editor_section_tag, editor_section_tag + 12);
  map_data_t full;
  // The return value leaves out the 12 added bytes, so a caller knows where the data behind the
  // records starts.
  EXPECT_EQ(map_decode(b, nullptr, full, nullptr), static_cast<int32_t>(b.size() - 12));
}

TEST(map_file, inconsistent_files_are_refused_and_the_map_stays) {
  map_data_t src;
  add_node(src, 0, 0, 0);
  add_node(src, 1000, 0, 0);
  int32_t e = add_road(src, 0, 1);
  src.edge_array[e].road.first_sign = src.alloc_sign();
  src.sign_array[0].edge = e;
  src.edge_array[e].road.first_stamp = src.alloc_stamp_block();
  const std::vector<uint8_t> good = encode(src);
  // Offsets in this small file. The last one is the stamp count, directly behind the single sign.
  const size_t node0 = 8, edge0 = 8 + 80 + 4, sign0 = edge0 + 154 + 4, stamps = sign0 + 48;
  struct {
    const char* what;
    size_t at;
    uint32_t value;
  } cases[] = {
      {"node count beyond the bytes", 4, 5000},
      {"node count far beyond", 4, 0xFFFFFFFF},
      {"edge count beyond the bytes", edge0 - 4, 0x7FFFFFFF},
      {"sign count beyond the bytes", sign0 - 4, 3},
      {"stamp count beyond the bytes", stamps, 0x10000000},
      {"node names a missing edge", node0 + 4, 1},
      {"node names edge -2", node0, 0xFFFFFFFE},
      {"edge names a missing node", edge0 + 60, 2},
      {"edge names node -5", edge0 + 76, 0xFFFFFFFB},
      {"road names a missing sign", edge0 + 146, 1},
      {"road stamps run past the entries", edge0 + 150, 1},
      {"road stamps start at the largest index", edge0 + 150, 0x7FFFFFFF},
      {"sign names a missing edge", sign0 + 4, 1},
  };
  for (auto& c : cases) {
    // Each case starts from the good bytes again, so one changed word is the only fault.
    std::vector<uint8_t> b = good;
    put_u32(b, c.at, c.value);
    map_data_t m;
    build_chain(m, 2, 0);
    std::vector<uint8_t> before = encode(m);
    map_decode_error_t err;
    EXPECT_EQ(map_decode(b, nullptr, m, &err), -1) << c.what;
    EXPECT_FALSE(err.bad_version);
    EXPECT_FALSE(err.cause.empty()) << c.what;
    EXPECT_EQ(encode(m), before) << c.what;
    EXPECT_LE(m.node_array.capacity(), 64) << c.what << ": nothing allocated for a lying count";
  }
}

TEST(map_file, refusal_names_stamp_entries_past_the_largest_index) {
  map_data_t src;
  add_node(src, 0, 0, 0);
  add_node(src, 1000, 0, 0);
  int32_t e = add_road(src, 0, 1);
  // The map holds no stamp entries. A road uses four in a row, so the last would be 2147483647 +
  // 3, more than a signed 32-bit index can hold; the sum needs a wider type to be refused and
  // printed correctly.
  src.edge_array[e].road.first_stamp = 0x7FFFFFFF;
  map_data_t m;
  map_decode_error_t err;
  EXPECT_EQ(map_decode(encode(src), nullptr, m, &err), -1);
  EXPECT_NE(err.cause.find("stamp entries 2147483647 to 2147483650 of 0"), std::string::npos) << err.cause;
}

TEST(map_file, loading_raises_capacities_in_steps_once) {
  map_data_t src;
  build_chain(src, 64, 0);
  map_data_t m;
  ASSERT_TRUE(m.init_storage());
  std::vector<uint8_t> b = encode(src);
  ASSERT_GT(map_decode(b, nullptr, m, nullptr), 0);
  EXPECT_EQ(m.node_array.capacity(), 128);  // (64 / 64 + 1) x 64
  EXPECT_EQ(m.edge_array.capacity(), 64);   // (63 / 32 + 1) x 32
  // 63 signs in steps of 16 give (63 / 16 + 1) x 16 = 64.
  EXPECT_EQ(m.sign_array.capacity(), 64);
  // 63 roads with four stamp entries each need 252.
  EXPECT_GE(m.stamp_array.capacity(), 252);
  // Even with no items one step is reserved: (0 / 16 + 1) x 16.
  EXPECT_EQ(m.item_array.capacity(), 16);
}

}  // namespace
