// The map tool's readable form: build, dump and build again give the same bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>

#include "map/map_builders.h"
#include "map_text.h"

namespace {

// Checks that the text form of a map and its binary form convert into each other without loss, and
// that faulty text is refused with a message that says where. dump_and_build makes the round trip
// from bytes to text and back, and the tests compare its result with the bytes they started from.
// What a build produced is then read with map_decode and, for what follows the map data,
// map_sections_decode. read_text opens files in binary mode, so that no newline translation
// changes the bytes, and gives an empty string for a file it cannot open.
std::string read_text(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Failures are recorded with EXPECT, so the function still returns and the caller's comparison
// runs as well. Pass check_fields as false for maps that hold values the builder refuses by
// default; text, when given, receives the dump.
std::vector<uint8_t> dump_and_build(const std::vector<uint8_t>& bytes, std::string* text = nullptr,
                                    bool check_fields = true) {
  std::string t, error;
  EXPECT_TRUE(map_text_dump(bytes, t, &error)) << error;
  std::vector<uint8_t> again;
  EXPECT_TRUE(map_text_build(t, again, &error, check_fields)) << error << "\n" << t;
  if (text) *text = t;
  return again;
}

TEST(maptool, the_sample_map_builds_and_data_maps_holds_its_bytes) {
  std::string text = read_text(KV_MAPTOOL_MAPS "/usa.txt");
  // A file that cannot be opened reads as empty, so this stops the test with a clear cause before
  // the build.
  ASSERT_FALSE(text.empty());
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(map_text_build(text, bytes, &error)) << error;
  EXPECT_EQ(dump_and_build(bytes), bytes);
  std::string committed = read_text(KV_SOURCE_DIR "/data/maps/usa.mbd");
  EXPECT_EQ(std::vector<uint8_t>(committed.begin(), committed.end()), bytes)
      << "data/maps/usa.mbd is older than its text: build the target update_sample_maps";

  map_data_t m;
  // The result is the number of bytes the map data took; the sections begin right after them,
  // which is where the subspan below starts.
  int32_t n = map_decode(bytes, nullptr, m, nullptr);
  ASSERT_GT(n, 0);
  // The route's three nodes and four edges, then the row of buildings, the
  // silo, the two terrain edges, the four edges of the road showcase and
  // the four prefabs with their six roads, the southern T junction with
  // its two highways of ten edges each and its stem of two, and the
  // dealer's yard.
  EXPECT_EQ(m.node_array.count(), 61);
  EXPECT_EQ(m.edge_array.count(), 46);
  EXPECT_TRUE(m.node_array[16].flags & NODE_IN_CITY);
  // Compared for equality, not masked, so a stray extra flag on this edge fails too.
  EXPECT_EQ(m.edge_array[11].flags, uint32_t{EDGE_CITY_ROAD | EDGE_IN_CITY});
  EXPECT_EQ(m.sign_array.count(), 2);
  EXPECT_EQ(m.stamp_array.count(), 4);
  EXPECT_EQ(m.edge_array[4].type, EDGE_BUILDINGS);
  EXPECT_EQ(m.edge_array[5].type, EDGE_MODEL);
  EXPECT_TRUE(m.edge_array[7].flags & EDGE_TERRAIN);
  EXPECT_EQ(m.edge_array[1].road.length, 8000);
  map_sections_t s;
  map_sections_decode(std::span<const uint8_t>(bytes).subspan(static_cast<size_t>(n)), s);
  EXPECT_TRUE(s.has_editor);
  EXPECT_EQ(s.plans.dock_edges, (std::vector<uint32_t>{0, 3}));
  ASSERT_EQ(s.plans.routes.size(), 1u);
  EXPECT_TRUE(s.tail.empty());
}

TEST(maptool, every_field_and_section_survives_a_dump) {
  map_data_t m;
  build_chain(m, 3, 0);
  // build_chain has made edges 0 and 1, so the edges added here start at 2: buildings, prefab,
  // model, then the rest. The types 9 and -2 have no name here and must come through as plain
  // numbers.
  for (int32_t t : std::initializer_list<int32_t>{EDGE_BUILDINGS, EDGE_PREFAB, EDGE_MODEL, EDGE_EMPTY, 9, -2}) {
    int32_t e = add_road(m, 1, 2);
    m.edge_array[e].type = t;
    m.edge_array[e].flags = 0xFFFFFFFFu;
  }
  // The bytes are compared, so the sign of -0.0 counts: a dump that wrote it as 0 would fail.
  m.edge_array[2].buildings = {-0.0f, -1, 63};
  m.edge_array[3].prefab.slot_terrain[5] = 0xFFFF1F20u;
  // A NaN has no decimal form that keeps its bits, so the dump writes it as bits:0x7fc00000, which
  // is looked for below.
  m.edge_array[3].prefab.slot_profile_coef[2] = std::numeric_limits<float>::quiet_NaN();
  m.edge_array[3].prefab.dock_number = 65535;
  m.edge_array[3].prefab.rotation_y = -32768;
  m.edge_array[4].model = {{1e-30f, 3.4e38f, -7}, {1, 1, std::numeric_limits<float>::infinity()}};
  // The last value is the height offset of -2^31. It is written as a subtraction because
  // 2147483648 does not fit an int and the minus sign would be applied only afterwards.
  m.edge_array[0].road.right = {-1, 32767, 5, -3, 800, 2, 32, 1, 0.1f, 4, -1, -2147483647 - 1};
  m.sign_array[1].boards[2] = 0x80000003u;
  m.sign_array[1].second_cities[0] = -1;
  for (int32_t t : std::initializer_list<int32_t>{ITEM_SKY_SWITCH, ITEM_CUT_PLANE, ITEM_MOVER, ITEM_CITY,
                                                  ITEM_NO_WEATHER, 0, 16, -1}) {
    int32_t i = add_item(m, t, 1.5f, -2, 3);
    misc_item_t& it = m.item_array[i];
    it.params[0] = 0xFFFFFFFFu;
    it.params[7] = 0;
    it.params[3] = 0x7FFF1234u;
    it.flags = 0x1A5;
    // A float may need nine significant digits to come back as the same bits; a dump with fewer
    // would change this value.
    it.directions[3][2] = 0.333333343f;
  }
  m.start_position[1] = -12.5f;
  std::vector<uint8_t> bytes = encode(m);
  map_sections_t s;
  s.has_editor = true;
  s.editor.camera[0] = 1.25f;
  s.editor.zoom = 0.5f;
  s.has_routes = true;
  // Three docks go with three routes here, and two docks need one in text_errors_name_their_line:
  // one route for each pair of docks.
  s.plans.dock_edges = {4, 7, 9};
  // The routes cover the edge values: an ordinary one, one of zeros, and one with the largest
  // 32-bit length and 65535 in both lists. The two lists of a route have the same number of
  // entries.
  s.plans.routes = {{100, {1, 0}, {0, 100}}, {0, {0, 0}, {0, 0}}, {4294967295u, {65535, 2, 65535}, {0, 65535, 65535}}};
  // The zero byte shows that the tail is handled by its length and not as a C string; it is dumped
  // as 00ff10.
  s.tail = {0x00, 0xFF, 0x10};
  std::string error;
  ASSERT_TRUE(map_sections_encode(s, bytes, &error)) << error;
  std::string text;
  // Fields past what the game lays out (a NaN, an infinite scale, a height offset
  // of -2^31) dump and build as test files.
  EXPECT_EQ(dump_and_build(bytes, &text, false), bytes);
  std::string refused;
  std::vector<uint8_t> unused;
  // The same text as above, now with the default field check. The message is about edge 0, whose
  // height offset was set to -2^31.
  EXPECT_FALSE(map_text_build(text, unused, &refused));
  EXPECT_NE(refused.find("edge 0 (Road): right side height offset -2147483648 lies outside"), std::string::npos)
      << refused;
  EXPECT_NE(text.find("bits:0x7fc00000"), std::string::npos);
  EXPECT_NE(text.find("tail hex=00ff10"), std::string::npos);

  // Broken sections are kept as a tail.
  std::vector<uint8_t> broken = encode(m);
  const uint8_t half_route[] = {'r', '0', 'u', 't', '3', '2', 'h', '3', '4', 'd', '3', 'r', 2, 0, 99, 0, 0, 0};
  broken.insert(broken.end(), half_route, half_route + sizeof half_route);
  EXPECT_EQ(dump_and_build(broken, &text, false), broken);
  // dump_and_build has replaced text, so this looks at the dump of the broken map and not at the
  // earlier one, which did have routes.
  EXPECT_EQ(text.find("routes"), std::string::npos);
}

TEST(maptool, another_version_builds_for_test_files_and_dumps_back) {
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(map_text_build("version 110\nnode pos=1,2,3\n", bytes, &error)) << error;
  EXPECT_EQ(u32_at(bytes, 0), 110u);
  std::string text;
  EXPECT_EQ(dump_and_build(bytes, &text), bytes);
  EXPECT_NE(text.find("version 110"), std::string::npos);
  map_data_t m;
  // The text tool takes this version, but map_decode answers -1 for it, so such bytes serve only
  // to try how a reader refuses them.
  EXPECT_EQ(map_decode(bytes, nullptr, m, nullptr), -1);
}

TEST(maptool, defaults_and_auto_fields) {
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(
      map_text_build("node pos=0,0,0\nnode pos=300,0,400\nedge road nodes=0,1\n"
                     "item city p0=100,0,100 params=2000,1000,0,3,0,0,0,0\n",
                     bytes, &error))
      << error;
  map_data_t m;
  ASSERT_GT(map_decode(bytes, nullptr, m, nullptr), 0);
  const edge_t& e = m.edge_array[0];
  // The text gives no length, so it comes from the nodes: the distance from (0, 0) to (300, 400)
  // is 500.
  EXPECT_EQ(e.road.length, 500);
  EXPECT_EQ(e.nodes[2], -1);
  EXPECT_EQ(e.road.right.railing, -1);
  EXPECT_EQ(e.road.first_sign, -1);
  // The edge's bounds reach 2000 past its nodes: the least x is 0 - 2000 and the greatest z is 400
  // + 2000.
  EXPECT_EQ(e.bounds.min[0], -2000);
  EXPECT_EQ(e.bounds.max[2], 2400);
  const misc_item_t& c = m.item_array[0];
  // The first two parameters are the city's full width and depth, centred on p0. In x that is 100
  // - 1000 = -900 to 100 + 1000 = 1100, and in z the upper end is 100 + 500 = 600.
  EXPECT_EQ(c.bounds.min[0], -900);
  EXPECT_EQ(c.bounds.max[0], 1100);
  EXPECT_EQ(c.bounds.min[1], -10000);
  EXPECT_EQ(c.bounds.max[2], 600);
  // The first point lies exactly on the upper x and z limits and counts as inside; half a unit
  // further in x is outside.
  const float inside[3] = {1100, 0, 600}, outside[3] = {1100.5f, 0, 600};
  EXPECT_TRUE(bounds5_contains(c.bounds, inside));
  EXPECT_FALSE(bounds5_contains(c.bounds, outside));
  EXPECT_EQ(m.node_array[0].backward_edge, -1);
  EXPECT_EQ(m.node_array[0].road_name, -1);
}

TEST(maptool, text_errors_name_their_line) {
  // The numeric cases go one past what the field holds: 65536 for 16 bits and 0x100000000 for 32
  // bits. Faults that show only once the whole text is read, such as an edge to a missing node or
  // too few routes, name the record or the counts instead of a line.
  struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"node pos=0,0,0\nroad nodes=0\n", "line 2: unknown record road"},
      {"node pos=0,0\n", "line 1: bad value pos=0,0"},
      {"node pos=0,0,0 colour=red\n", "line 1: unknown field colour"},
      {"  pos=0,0,0\n", "line 1: a continued line"},
      {"edge lane nodes=0\n", "line 1: unknown kind lane"},
      {"node flags=0x100000000\n", "line 1: bad value flags"},
      {"edge prefab dock=65536\n", "line 1: bad value dock"},
      {"edge road nodes=0,1\n", "edge 0 names node 0 of 0"},
      {"dock edge=0\ndock edge=1\n", "2 docks need 1 routes, not 0"},
      {"route length=1 edges=1,2 metres=1\n", "line 1: edges and metres differ"},
      {"start 1,2\n", "line 1: bad start line"},
      {"tail hex=abc\n", "line 1: tail needs hex="},
      // What the editor would not read back is refused, not built.
      {"dock edge=0\ndock edge=1\nroute length=1 edges=1 metres=0\n", "a route does not fit the section"},
      {"editor camera=0,0,0 zoom=1.5\n", "zoom is outside 0 .. 1"},
  };
  for (auto& c : cases) {
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_FALSE(map_text_build(c.text, bytes, &error)) << c.text;
    // A search and not an equality, so the message may say more than the part listed in the case.
    EXPECT_NE(error.find(c.error), std::string::npos) << c.text << " gave: " << error;
  }
}

}  // namespace
