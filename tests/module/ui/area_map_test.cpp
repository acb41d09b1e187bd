// The road map view over small maps in the map tool's text: the layers, the
// road and junction quads, the prefab icons, the blocks, the camera and the
// lazy labels, with the economy and the environment as doubles.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>

#include "base/class_record.h"
#include "doubles/map_holder_double.h"
#include "doubles/road_map_sources_double.h"
#include "map_text.h"
#include "road/base_ctrl.h"
#include "road/resources/prefab_def.h"
#include "road/resources/resource_records.h"
#include "ui/ui_area_map.h"
#include "ui_kit.h"
#include "vx/zml.h"

namespace {


// The search steps on by one character after each hit, so overlapping hits would count too. The
// tests pass file names or path ends, which makes the result the number of times an icon was
// written into the markup.
int count_of(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The fixture owns the tables the view reads: looks, prefabs, signs, cities, weather and economy.
// A test changes them in place and then calls rebuild() or frames(), since world() gathers them
// anew each time the view asks.
class area_map_test : public ui_kit_test {
 protected:
  void SetUp() override {
    ui_kit_test::SetUp();
    // Both records have to be registered before open(), which creates the map holder by its name
    // and the view through the window's script.
    ASSERT_TRUE(entity_register(&ui_area_map_record));
    ASSERT_TRUE(entity_register(&map_holder_double_record));
    for (const map_icon_info_t& i : area_map_icons) ui_material(i.material);
    for (const char* m : {road_material_path, arrow_material_path, "/materials/ui/map/city_icon.mat",
                          "/materials/ui/company/freight.mat"})
      ui_material(m);
    // Road look 0 has one lane and look 1 has two. The colour test relies on this when it writes
    // look=0 or look=1 into its map text.
    road_looks.resize(2);
    road_looks[0].lane_count = 1;
    road_looks[1].lane_count = 2;
    prefab_looks.resize(30);
    prefabs.resize(30);
    // Look i points at prefab i, so "look=5" on a prefab edge in the map text means the same
    // prefab as spots(5, ...).
    for (int i = 0; i < 30; ++i) prefab_looks[i].prefab = i;
    signs.resize(2);
    // Five bytes are the four characters and the terminating zero, so the name ends properly
    // inside its fixed-size field.
    std::memcpy(signs[0].name, "I-95", 5);
    std::memcpy(signs[1].name, "CI-7", 5);
    // The fourth number in the params of a city item is the index into this table; 0 is
    // Springfield. Tests with more cities resize the table before they open the map.
    cities.resize(1);
    std::strcpy(cities[0].name, "Springfield");
    companies.resize(1);
    std::strcpy(companies[0].file_name, "freight");
  }
  // The map has to go before the base class takes its own set-up down. close() clears both
  // pointers, so a test that has already closed its last map does no harm here.
  void TearDown() override {
    close();
    ui_kit_test::TearDown();
  }
  // The map and its window gone, for the next open.
  void close() {
    // The window goes first: its view holds a world source that reads through ctrl, so the map
    // holder has to outlive it.
    if (win) ui_wremove(win);
    win = nullptr;
    if (ctrl) entity_delete(ctrl);
    ctrl = nullptr;
  }
  // Writes a minimal material file. Paths that don't begin with a slash are passed over, and the
  // slash is cut off because put() is given paths relative to its root.
  void ui_material(const std::string& path) {
    if (path.rfind("/", 0) == 0) put(path.substr(1), "def material {\n shader:\"ui\"\n}\n");
  }

  // The map of the text with its trees; the view in a whole-window map.
  ui_area_map_t* open(const std::string& text) {
    // Returns null when the holder, the window or the view can't be made, so callers assert on the
    // result. ctrl and win are overwritten here, which is why a test that opens several maps calls
    // close() between them.
    ctrl = static_cast<map_holder_double_t*>(entity_create("test.map_holder"));
    if (!ctrl) return nullptr;
    map_sections_t sections;
    std::string why;
    EXPECT_TRUE(map_text_parse(text, ctrl->map, sections, &why)) << why;
    // The trees are built from the parsed map, and world() hands them to the view, so this has to
    // come after the parse and before the first rebuild.
    ctrl->rebuild_item_trees();
    c_item_t* w = window("map", "def ui.comp.area_map { id:1 rect:\"0 800 600 0\" }\n");
    if (!w) return nullptr;
    win = w;
    auto* v = view<ui_area_map_t>(w, 1);
    if (!v) return nullptr;
    // The world is built at each request and lives only until fn returns. That is why hazards,
    // weather or drivers set after open() still reach the next rebuild.
    v->set_world_source([this](const std::function<void(const area_map_world_t&)>& fn) { fn(world()); });
    // Fixed values that the expected numbers depend on: a road quad reaches 7000 to either side of
    // its line, and with follow at 0 the camera stands over x 0, z 0, so that point falls on the
    // middle of the window.
    v->zoom = 2280000.0f;
    v->road_half_width = 7000.0f;
    v->follow = 0;
    return v;
  }
  // Map, weather and economy go in as pointers to the fixture's own objects, so ctrl must be set
  // when this runs.
  area_map_world_t world() {
    area_map_world_t w;
    w.map = &ctrl->map;
    w.edge_tree = ctrl->edge_tree;
    w.item_tree = ctrl->item_tree;
    w.road_looks = road_looks;
    w.prefab_looks = prefab_looks;
    w.prefabs = prefabs;
    w.signs = signs;
    w.cities = cities;
    w.companies = companies;
    w.hazard_edges = hazards;
    // The point's number is ignored: one switch answers for every point, and a test turns them all
    // off at once.
    w.point_enabled = [this](int32_t) { return dealer_enabled; };
    w.weather = &weather;
    w.economy = &economy;
    return w;
  }
  // A box of plus and minus 1e9 on all five axes, far beyond any coordinate used in these maps, so
  // that a rebuild leaves nothing out for its place.
  static bounds5_t everything() {
    bounds5_t b{};
    for (int k = 0; k < 5; ++k) {
      b.min[k] = -1e9f;
      b.max[k] = 1e9f;
    }
    return b;
  }
  // The spots of prefab p, by kind.
  void spots(int p, std::vector<uint32_t> kinds) {
    // The prefab only points at its spots, so the storage stays in the fixture's map. Adding
    // another prefab's entry doesn't move this one, but resizing this vector may, hence the
    // pointer and the count are set again on each call.
    points[p].resize(kinds.size());
    for (size_t i = 0; i < kinds.size(); ++i) points[p][i].type = kinds[i];
    prefabs[p].points = points[p].data();
    prefabs[p].point_count = static_cast<int32_t>(kinds.size());
  }
  // The quads of the rebuilt blocks: each four corners (x, z).
  static std::vector<std::vector<std::pair<float, float>>> quads(const ui_area_map_t& v) {
    std::vector<std::vector<std::pair<float, float>>> out;
    for (const auto& b : v.blocks())
      for (uint32_t q = 0; q < b->vertex_count / 4; ++q) {
        out.emplace_back();
        for (int k = 0; k < 4; ++k) out.back().emplace_back(b->positions[3 * (4 * q + k)], b->positions[3 * (4 * q + k) + 2]);
      }
    return out;
  }
  // Keeps the order of the view's icon list, so tests compare order and number as well as kind.
  static std::vector<uint32_t> types(const ui_area_map_t& v) {
    std::vector<uint32_t> t;
    for (const map_icon_record_t& i : v.icons()) t.push_back(i.type);
    return t;
  }

  map_holder_double_t* ctrl = nullptr;
  c_item_t* win = nullptr;
  std::vector<road_look_t> road_looks;
  std::vector<prefab_look_t> prefab_looks;
  std::vector<prefab_def_t> prefabs;
  std::map<int, std::vector<prefab_point_t>> points;
  std::vector<road_prop_t> signs;
  std::vector<city_def_t> cities;
  std::vector<company_def_t> companies;
  std::vector<int32_t> hazards;
  bool dealer_enabled = true;
  road_map_weather_double_t weather;
  road_map_economy_double_t economy;
};

// Something of every kind near the origin: the services as map items, a
// weigh station and a company logo as prefab spots, a hazard, a cloud, the
// job target, the headquarters, a hired driver, a road sign and a city.
const char* every_layer_map =
    "node pos=0,0,0 dir=1,0,0 fwd=0 flags=0x2 road_name=0\n"
    "node pos=20000,0,0 dir=1,0,0 back=0\n"
    "node pos=-20000,0,20000 dir=1,0,0 fwd=1\n"
    "node pos=0,0,20000 dir=1,0,0 back=1\n"
    "edge road nodes=0,1 look=1\n"
    "edge prefab nodes=2,3 look=3 company=0\n"
    "item gas_station p0=1000,0,-10000\n"
    "item service p0=2000,0,-10000\n"
    "item dealer p0=3000,0,-10000\n"
    "item hotel p0=4000,0,-10000\n"
    "item headquarters p0=5000,0,-10000\n"
    "item city p0=-30000,0,-30000 p1=-30000,0,-30000 params=12000,12000,90,0,2,0,0,0\n";

// The map is rebuilt once, and after that only show_flags changes. So this also checks that the
// rebuild gathers the icons of every layer and that the bits choose among them in the label pass.
TEST_F(area_map_test, each_layer_bit_shows_its_icons_and_hazards_logos_target_and_headquarters_always_show) {
  ui_area_map_t* v = open(every_layer_map);
  ASSERT_TRUE(v);
  // On prefab 3, kind 6 gives the weigh station and kind 1 the company logo. The prefab edge in
  // the map names look 3 and company 0 to match.
  spots(3, {6, 1});
  // Edge numbers follow the order of the map text, so 0 is the road between the first two nodes.
  hazards = {0};
  weather.regions = {{6000, -10000, 0}};
  economy.has_target = true;
  economy.target[0] = 7000;
  economy.target[2] = -10000;
  // Items are counted from 0 in the order of the text: gas station, service, dealer, hotel, then
  // the headquarters at 4.
  economy.headquarters_item = 4;
  road_map_driver_t d;
  std::strcpy(d.name, "Joe");
  d.position[0] = 8000;
  d.position[2] = -10000;
  economy.drivers = {d};
  v->rebuild(everything());
  const std::string always[] = {"hazard_ico.mat", "company/freight.mat", "unload_point.mat", "hq.mat"};
  const struct {
    uint32_t flag;
    const char* shows;
  } layers[] = {{0x02, "road_sign_i.mat"}, {0x04, "dealer_ico.mat"}, {0x08, "gas_ico.mat"},
                {0x10, "service_ico.mat"},  {0x20, "weigh_ico.mat"},  {0x40, "hotel_ico.mat"},
                {0x80, "cloud.mat"},        {0x100, "notebook/truck.mat"}};
  // Marking the labels dirty forces a pass on the next frame, without which the markup could still
  // be that of the former flags. The lambda returns a copy of the string, so a result such as
  // "shown" outlives later passes.
  auto icons_with = [&](uint32_t flags) {
    v->show_flags = flags;
    v->labels_dirty = 1;
    frames(1);
    return v->label_markup(0);
  };
  // Each bit is tried alone and then with no bits at all, so an icon that ignored its bit, or hung
  // on another one, would fail one of the two counts.
  for (const auto& l : layers) {
    EXPECT_EQ(count_of(icons_with(l.flag), l.shows), 1) << l.shows;
    EXPECT_EQ(count_of(icons_with(0), l.shows), 0) << l.shows;
  }
  const std::string shown = icons_with(MAP_SHOW_DEFAULT);
  for (const char* hidden : {"dealer_ico.mat", "weigh_ico.mat", "cloud.mat", "notebook/truck.mat"})
    EXPECT_EQ(count_of(shown, hidden), 0) << hidden;
  for (const char* seen : {"gas_ico.mat", "service_ico.mat", "hotel_ico.mat", "road_sign_i.mat"})
    EXPECT_EQ(count_of(shown, seen), 1) << seen;
  for (uint32_t flags : {0u, static_cast<uint32_t>(MAP_SHOW_DEFAULT)})
    for (const std::string& a : always) EXPECT_EQ(count_of(icons_with(flags), a), 1) << a << " flags " << flags;
  // City names and the road sign's number with their bits.
  icons_with(MAP_SHOW_DEFAULT);
  // Markup 0 holds the icons, 1 the city pictures and 2 the texts. The sign "I-95" is written as
  // 95 alone, since its shield already tells the letter.
  EXPECT_NE(v->label_markup(2).find("Springfield"), std::string::npos);
  EXPECT_NE(v->label_markup(2).find(">95<"), std::string::npos);
  icons_with(0);
  EXPECT_EQ(v->label_markup(2).find("Springfield"), std::string::npos);
  // The city's picture stays when its name is switched off.
  EXPECT_EQ(count_of(v->label_markup(1), "city_icon.mat"), 1);
  icons_with(MAP_SHOW_DRIVERS);
  EXPECT_NE(v->label_markup(2).find("Joe"), std::string::npos);
}

TEST_F(area_map_test, weather_icons_follow_the_class_and_a_dry_rectangle_has_none) {
  ui_area_map_t* v = open("node pos=0,0,0 dir=1,0,0\n");
  ASSERT_TRUE(v);
  // The third number is the class. Four rectangles have to leave exactly three icons, so a class
  // that wrongly added one, or lost its own, changes the length of the list.
  weather.regions = {{0, 0, 0}, {10, 0, 1}, {20, 0, 2}, {30, 0, 3}};
  v->rebuild(everything());
  EXPECT_EQ(types(*v), (std::vector<uint32_t>{ICON_CLOUD, ICON_RAIN, ICON_SNOW}));
}

// With mode 1 the target comes from the pickup edge: the midpoint of (0, 0) and (10000, 4000) is
// (5000, 2000). Mode 2 with the same edge shows no target.
TEST_F(area_map_test, an_employee_without_a_job_sees_the_pickup_midpoint_as_the_target) {
  ui_area_map_t* v = open(
      "node pos=0,0,0 dir=1,0,0\nnode pos=10000,0,4000 dir=1,0,0\nedge road nodes=0,1 look=0\n");
  ASSERT_TRUE(v);
  economy.mode = 1;
  economy.pickup_edge = 0;
  v->rebuild(everything());
  ASSERT_EQ(types(*v), (std::vector<uint32_t>{ICON_TARGET}));
  EXPECT_FLOAT_EQ(v->icons()[0].x, 5000.0f);
  EXPECT_FLOAT_EQ(v->icons()[0].z, 2000.0f);
  economy.mode = 2;
  v->rebuild(everything());
  EXPECT_TRUE(types(*v).empty());
}

// With city_index -1 the camera is held to x from -1200000 to 850000 and z from -650000 to 650000;
// a centre beyond a limit lands on it. The last row has a city set, and there the centre is taken
// as it is.
TEST_F(area_map_test, in_whole_map_mode_the_camera_stays_over_the_continent) {
  ui_area_map_t* v = open("");
  ASSERT_TRUE(v);
  v->follow = 1;
  const struct {
    int city;
    float x, z, want_x, want_z;
  } rows[] = {{-1, 900000, 0, 850000, 0},      {-1, -1300000, 0, -1200000, 0}, {-1, 0, 700000, 0, 650000},
              {-1, 0, -700000, 0, -650000},   {3, 900000, 700000, 900000, 700000}};
  for (const auto& r : rows) {
    v->city_index = r.city;
    v->centre = orvex::vec_t(r.x, 100.0f, r.z);
    float c[3];
    v->camera_position(c);
    EXPECT_FLOAT_EQ(c[0], r.want_x);
    // The height is that of the centre plus the zoom, here 100 + 2280000 = 2280100.
    EXPECT_FLOAT_EQ(c[1], 100.0f + v->zoom);
    EXPECT_FLOAT_EQ(c[2], r.want_z);
  }
  // Without follow the centre plays no part: it is still at 900000, 700000 from the last row, yet
  // the camera stands at 0, 0.
  v->follow = 0;
  float c[3];
  v->camera_position(c);
  EXPECT_EQ(c[0], 0.0f);
  EXPECT_EQ(c[2], 0.0f);
}

// The icons spread about the prefab's first node, at x 1000: 24000 to either side for two, 60000
// for three, and none for a single one. In city mode both distances shrink by the same factor of
// about 4.21, as 24000 / 5694.915 and 60000 / 14237.288 show.
TEST_F(area_map_test, prefab_spot_icons_spread_along_x_by_their_count_and_mode) {
  ui_area_map_t* v = open(
      "node pos=1000,0,0 dir=1,0,0 fwd=0\nnode pos=3000,0,0 dir=1,0,0 back=0\nedge prefab nodes=0,1 look=5 company=0\n");
  ASSERT_TRUE(v);
  const struct {
    std::vector<uint32_t> kinds;
    int city;
    std::vector<float> xs;
  } rows[] = {
      {{3, 12}, -1, {1000 - 24000.0f, 1000 + 24000.0f}},
      {{3, 12}, 0, {1000 - 5694.915f, 1000 + 5694.915f}},
      {{3, 12, 4}, -1, {1000 - 60000.0f, 1000, 1000 + 60000.0f}},
      {{3, 12, 5}, 0, {1000 - 14237.288f, 1000, 1000 + 14237.288f}},
      // One of each type, spots without an icon skipped, at most three.
      {{2, 3, 3, 12, 9, 4, 6}, -1, {1000 - 60000.0f, 1000, 1000 + 60000.0f}},
      {{3}, -1, {1000}},
  };
  for (const auto& r : rows) {
    // The spots have to be set before the rebuild, which is what turns them into icons.
    spots(5, r.kinds);
    v->city_index = r.city;
    v->rebuild(everything());
    std::vector<float> xs;
    // The x values are compared in list order, so the icons must also come from left to right.
    for (const map_icon_record_t& i : v->icons()) xs.push_back(i.x);
    ASSERT_EQ(xs.size(), r.xs.size());
    for (size_t k = 0; k < xs.size(); ++k) EXPECT_NEAR(xs[k], r.xs[k], 0.01f);
  }
  // A company logo stands between the first two nodes; a disabled dealer point shows nothing.
  spots(5, {1});
  // The logo is placed by another rule than the spread icons: halfway between the nodes at 1000
  // and 3000, which is 2000.
  v->city_index = -1;
  v->rebuild(everything());
  ASSERT_EQ(v->icons().size(), 1u);
  EXPECT_FLOAT_EQ(v->icons()[0].x, 2000.0f);
  EXPECT_EQ(v->icons()[0].extra, 0u);
  // Kind 7 is the dealer point, the one that asks point_enabled. With the switch off it leaves no
  // icon at all.
  spots(5, {7});
  dealer_enabled = false;
  v->rebuild(everything());
  EXPECT_TRUE(v->icons().empty());
}

// take_block(vertices, indices) returns the last block if the request still fits and a new one if
// not. The test sets the counts by hand to stand right at the limits.
TEST_F(area_map_test, a_block_is_drawn_from_four_vertices_and_the_2462nd_vertex_opens_another) {
  ui_area_map_t* v = open("");
  ASSERT_TRUE(v);
  // Clearing the trace first leaves just this frame's lines; those starting with "# " are not
  // draws and don't count.
  auto draws_in_frame = [&] {
    gfx_rec_trace_clear();
    frames(1);
    int n = 0;
    for (const std::string& l : draws())
      if (l.rfind("# ", 0) != 0) ++n;
    return n;
  };
  // The baseline on an empty map. Later counts are compared with it, so whatever else a frame
  // draws drops out.
  const int arrow_only = draws_in_frame();
  map_block_t* b = v->take_block(3, 3);
  ASSERT_TRUE(b);
  // Three vertices can't make a quad, and such a block must add no draw; with four it adds exactly
  // one.
  b->vertex_count = 3;
  b->index_count = 3;
  EXPECT_EQ(draws_in_frame(), arrow_only);
  b->vertex_count = 4;
  EXPECT_EQ(draws_in_frame(), arrow_only + 1);
  b->vertex_count = 2460;
  // 2460 + 1 = 2461 vertices still fit, so the same block comes back. From 2461 one more would
  // make 2462, and a second block is opened.
  EXPECT_EQ(v->take_block(1, 1), b);
  b->vertex_count = 2461;
  map_block_t* second = v->take_block(1, 0);
  EXPECT_NE(second, b);
  EXPECT_EQ(v->blocks().size(), 2u);
  // Indices run out the same way.
  second->index_count = 2456;
  EXPECT_EQ(v->take_block(4, 5), second);
  map_block_t* third = v->take_block(4, 6);
  EXPECT_NE(third, second);
  EXPECT_EQ(v->blocks().size(), 3u);
}

// A road quad takes 4 vertices and 6 indices, so indices run out first: 410 quads use 2460 of the
// 2461, and the next would need 2466. The 411 roads thus fill one block with 1640 vertices and
// leave 4 for a second.
TEST_F(area_map_test, roads_take_their_colour_by_lanes_and_411_quads_fill_a_block) {
  std::string text;
  // One node more than there are roads, as each road joins node i to node i + 1. Only the first
  // road gets look 1, the one with two lanes.
  for (int i = 0; i <= 411; ++i) text += "node pos=" + std::to_string(i * 1000) + ",0,0 dir=1,0,0\n";
  for (int i = 0; i < 411; ++i)
    text += "edge road nodes=" + std::to_string(i) + "," + std::to_string(i + 1) + " look=" + (i ? "0" : "1") + "\n";
  ui_area_map_t* v = open(text);
  ASSERT_TRUE(v);
  v->rebuild(everything());
  ASSERT_EQ(v->blocks().size(), 2u);
  EXPECT_EQ(v->blocks()[0]->vertex_count, 1640u);
  EXPECT_EQ(v->blocks()[0]->index_count, 2460u);
  EXPECT_EQ(v->blocks()[1]->vertex_count, 4u);
  // Colours are counted by vertex over all blocks: 4 for the single two-lane road and 1640 for the
  // 410 one-lane roads. In city mode the lanes no longer matter and every vertex is white.
  std::multiset<uint32_t> colours;
  for (const auto& b : v->blocks()) colours.insert(b->colours, b->colours + b->vertex_count);
  EXPECT_EQ(colours.count(0xFF2198F9u), 4u);
  EXPECT_EQ(colours.count(0xFF08EAF7u), 410u * 4);
  v->city_index = 0;
  v->rebuild(everything());
  for (const auto& b : v->blocks())
    for (uint32_t k = 0; k < b->vertex_count; ++k) ASSERT_EQ(b->colours[k], 0xFFFFFFFFu);
}

// Nodes 0 and 1 are 20000 apart, while the third is about 12806 from either, so the through road
// runs from 0 to 1. The third node is tried on both sides of it, to check that the branch turns
// with it.
TEST_F(area_map_test, a_three_node_prefab_joins_its_farthest_pair_and_branches_to_the_side_of_the_third) {
  for (float kz : {8000.0f, -8000.0f}) {
    ui_area_map_t* v = open("node pos=0,0,0 dir=1,0,0 fwd=0\nnode pos=20000,0,0 dir=1,0,0 back=0\nnode pos=10000,0," +
                            std::to_string(static_cast<int>(kz)) + " dir=0,0,1 back=0\nedge prefab nodes=0,1,2 look=1\n");
    ASSERT_TRUE(v);
    v->rebuild(everything());
    const auto q = quads(*v);
    ASSERT_EQ(q.size(), 2u);
    // The through road from node 0 to node 1, 7000 to either side.
    EXPECT_EQ(q[0], (std::vector<std::pair<float, float>>{{0, 7000}, {0, -7000}, {20000, 7000}, {20000, -7000}}));
    // The branch from 900 beyond the third node to 0.55 w off the centre line, on its side.
    const float side = kz > 0 ? 1.0f : -1.0f;
    // The outer end lies at 8000 + 900 = 8900 and the inner one at 0.55 * 7000 = 3850, both with
    // the sign of the third node's side. In x the branch covers 10000 plus and minus 7000. The
    // corners are compared without tolerance, so the rounding of these products counts.
    const float e = side * 8900.0f, f = side * 0.55f * 7000.0f;
    EXPECT_EQ(q[1], (std::vector<std::pair<float, float>>{{17000, e}, {3000, e}, {17000, f}, {3000, f}}));
    // The next turn opens a new map and would overwrite the pointers to this one.
    close();
  }
}

// Nodes 0 and 2 are 20000 apart in both rows. In the first, nodes 1 and 3 are 16000 apart, so the
// road starts at node 0; in the second they are 40000 apart, so it starts at node 1, at (10000,
// 20000).
TEST_F(area_map_test, a_four_node_prefab_runs_its_through_road_between_the_pair_farther_apart) {
  const struct {
    int n1z, n3z;
    float through_x0, through_z0;  // the through road's first node
  } rows[] = {{10000, -6000, 0, 0}, {20000, -20000, 10000, 20000}};
  for (const auto& r : rows) {
    ui_area_map_t* v = open("node pos=0,0,0 dir=1,0,0 fwd=0\nnode pos=10000,0," + std::to_string(r.n1z) +
                            " dir=0,0,-1 fwd=0\nnode pos=20000,0,0 dir=-1,0,0 fwd=0\nnode pos=10000,0," +
                            std::to_string(r.n3z) + " dir=0,0,1 fwd=0\nedge prefab nodes=0,1,2,3 look=1\n");
    ASSERT_TRUE(v);
    v->rebuild(everything());
    const auto q = quads(*v);
    // One quad for the through road and one for each of the two nodes left over.
    ASSERT_EQ(q.size(), 3u);
    // The first two corners lie to either side of the road's first end, so their midpoint gives
    // back the node it started from.
    const float mx = 0.5f * (q[0][0].first + q[0][1].first), mz = 0.5f * (q[0][0].second + q[0][1].second);
    EXPECT_FLOAT_EQ(mx, r.through_x0);
    EXPECT_FLOAT_EQ(mz, r.through_z0);
    close();
  }
}

// The nodes stand at 1000 and 50000, the cities at 0 and 52000. On the whole map a plain road is
// drawn from city to city, and one with flag 0x800000 is left out. In city mode that same road is
// drawn, between its own nodes.
TEST_F(area_map_test, a_road_between_two_city_nodes_is_pulled_to_the_cities_or_left_out_as_a_city_edge) {
  const std::string nodes =
      "node pos=1000,0,0 dir=1,0,0 flags=0x1000000\nnode pos=50000,0,0 dir=1,0,0 flags=0x1000000\n"
      "item city p0=0,0,0 p1=0,0,0 params=12000,12000,0,0,2,0,0,0\n"
      "item city p0=52000,0,0 p1=52000,0,0 params=12000,12000,0,0,2,0,0,0\n";
  const struct {
    const char* flags;
    int city;
    size_t quads;
    float x0, x1;
  } rows[] = {{"0x0", -1, 1, 0, 52000}, {"0x800000", -1, 0, 0, 0}, {"0x800000", 0, 1, 1000, 50000}};
  for (const auto& r : rows) {
    ui_area_map_t* v = open(nodes + "edge road nodes=0,1 look=1 flags=" + r.flags + "\n");
    ASSERT_TRUE(v);
    v->city_index = r.city;
    v->rebuild(everything());
    const auto q = quads(*v);
    ASSERT_EQ(q.size(), r.quads) << r.flags;
    if (r.quads) {
      // Corners 0 and 2 are the two ends. The road runs along x, so both corners of an end have
      // the same x and one is enough.
      EXPECT_FLOAT_EQ(q[0][0].first, r.x0);
      EXPECT_FLOAT_EQ(q[0][2].first, r.x1);
    }
    close();
  }
}

// Two counters are watched: label_passes() counts the passes that write the markup,
// vx_zml_render_count() the layouts made from it. An idle frame must raise neither.
TEST_F(area_map_test, labels_render_once_after_a_whole_map_rebuild_and_in_city_mode_only_when_their_inputs_change) {
  ui_area_map_t* v = open(every_layer_map);
  ASSERT_TRUE(v);
  v->rebuild(everything());
  frames(1);
  const uint64_t before = vx_zml_render_count();
  const int passes = v->label_passes();
  frames(3);
  EXPECT_EQ(vx_zml_render_count(), before);
  EXPECT_EQ(v->label_passes(), passes);
  v->rebuild(everything());
  frames(3);
  // Three frames after one rebuild make a single pass: the first frame uses up the mark that the
  // rebuild left.
  EXPECT_EQ(v->label_passes(), passes + 1);
  v->city_index = 0;
  v->rebuild(everything());
  frames(1);
  const uint64_t city_laid = vx_zml_render_count();
  EXPECT_GT(city_laid, before);
  frames(2);
  // In city mode the view stands still: no pass, and nothing laid out again.
  EXPECT_EQ(v->label_passes(), passes + 2);
  EXPECT_EQ(vx_zml_render_count(), city_laid);
  // In city mode the chosen city's own name is set in the big font; on the whole map names use the
  // small one, which name_labels() looks for.
  EXPECT_NE(v->label_markup(2).find("fnt_big@@>Springfield"), std::string::npos);
}

// A city-mode pass is left out only while everything it reads is as it was:
// each change below makes one pass, and its texts follow the change.
TEST_F(area_map_test, a_city_mode_label_pass_follows_each_change_of_what_it_reads) {
  ui_area_map_t* v = open(every_layer_map);
  ASSERT_TRUE(v);
  road_map_driver_t d;
  std::strcpy(d.name, "Joe");
  d.position[0] = 8000;
  d.position[2] = -10000;
  economy.drivers = {d};
  // All nine low bits are on, so that signs and drivers are in the pass and a change to them can
  // matter.
  v->show_flags = 0x1FF;
  v->city_index = 0;
  v->rebuild(everything());
  frames(2);
  const struct {
    const char* what;
    std::function<void()> change;
  } cases[] = {
      {"the centre", [&] { v->centre.x += 500.0f; }},
      {"the zoom", [&] { v->zoom *= 0.9f; }},
      {"the heading",
       [&] {
         const float up[3] = {0, 1, 0};
         v->heading.set(up, 30.0f);
       }},
      {"the layers", [&] { v->show_flags &= ~0x02u; }},
      {"the name colour", [&] { v->city_label_colour = 0xFF00FF00u; }},
      {"a driver's place", [&] { economy.drivers[0].position[0] += 300.0f; }},
      {"a driver's name", [&] { std::strcpy(economy.drivers[0].name, "Ann"); }},
      {"the city", [&] { v->city_index = 1; }},
  };
  for (const auto& c : cases) {
    const int passes = v->label_passes();
    // A frame with nothing changed comes first, to show that the pass counted next is due to this
    // change and not left over from the one before.
    frames(1);
    EXPECT_EQ(v->label_passes(), passes) << "before " << c.what;
    c.change();
    frames(1);
    EXPECT_EQ(v->label_passes(), passes + 1) << c.what;
    frames(1);
    EXPECT_EQ(v->label_passes(), passes + 1) << "after " << c.what;
  }
  EXPECT_NE(v->label_markup(2).find("Ann"), std::string::npos);
}

// 400 separate roads in a grid, enough for a tree with several levels. The box leaves out roads on
// both sides in x and in z, so a walk that stopped at the first sibling outside it would lose
// some.
TEST_F(area_map_test, the_tree_walk_finds_every_edge_in_the_box_past_siblings_that_miss_it) {
  std::string text;
  int n = 0;
  for (int x = 0; x < 20; ++x)
    for (int z = 0; z < 20; ++z) {
      text += "node pos=" + std::to_string(x * 50000) + ",0," + std::to_string(z * 50000) + " dir=1,0,0\n";
      text += "node pos=" + std::to_string(x * 50000 + 10000) + ",0," + std::to_string(z * 50000) + " dir=1,0,0\n";
      text += "edge road nodes=" + std::to_string(n) + "," + std::to_string(n + 1) + " look=0\n";
      // Each road has two nodes of its own, so n stays the number of the next free node.
      n += 2;
    }
  ui_area_map_t* v = open(text);
  ASSERT_TRUE(v);
  // A box over a band of x and z: every edge whose box overlaps it.
  bounds5_t box = everything();
  // Going by the nodes alone, the columns from 150000 to 450000 and the rows from 350000 to 700000
  // meet the box: 7 times 8, or 56 roads.
  box.min[0] = 120000;
  box.max[0] = 480000;
  box.min[2] = 320000;
  box.max[2] = 720000;
  v->rebuild(box);
  // The expected number comes from testing every edge's stored bounds without the tree. Two boxes
  // meet when they overlap on all five axes, and touching counts.
  size_t want = 0;
  for (int32_t e = 0; e < ctrl->map.edge_array.count(); ++e) {
    const bounds5_t& b = ctrl->map.edge_array[e].bounds;
    bool in = true;
    for (int k = 0; k < 5; ++k) in = in && b.min[k] <= box.max[k] && b.max[k] >= box.min[k];
    want += in;
  }
  // Guards the comparison below, which would prove little if the box met only a few edges.
  EXPECT_GT(want, 20u);
  // Each road gives one quad, so a road missed by the walk or found twice would show in the count.
  EXPECT_EQ(quads(*v).size(), want);
}

TEST_F(area_map_test, sign_numbers_stay_inside_their_record_and_bad_indices_are_logged_once) {
  char full[8];
  // All eight bytes are letters and digits, with no terminating zero, so both functions have to
  // stop at the size they are given.
  std::memcpy(full, "MI123456", 8);
  EXPECT_EQ(sign_icon_type(full, sizeof full), static_cast<uint32_t>(ICON_SIGN_MI));
  EXPECT_EQ(sign_number(full, sizeof full, ICON_SIGN_MI), "123456");
  const struct {
    const char* text;
    uint32_t type;
    const char* number;
  } rows[] = {{"CI-7", ICON_SIGN_CI, "7"}, {"C-401", ICON_SIGN_C, "401"}, {"I-95", ICON_SIGN_I, "95"},
              {"M-15", ICON_SIGN_M, "15"}, {"MI-57", ICON_SIGN_MI, "57"}, {"US-1", ICON_SIGN, "US-1"},
              {"", ICON_SIGN, ""},         {"C", ICON_SIGN_C, ""}};
  // "CI" and "MI" have to be told from "C" and "M", whose letters they share. A text with no known
  // prefix keeps the plain sign and is written whole, as "US-1"; a bare "C" leaves an empty
  // number.
  for (const auto& r : rows) {
    char rec[8] = {};
    std::memcpy(rec, r.text, std::strlen(r.text));
    EXPECT_EQ(sign_icon_type(rec, sizeof rec), r.type) << r.text;
    EXPECT_EQ(sign_number(rec, sizeof rec, r.type), r.number) << r.text;
  }
  ui_area_map_t* v = open(
      "node pos=0,0,0 dir=1,0,0 flags=0x2 road_name=7\nnode pos=1000,0,0 dir=1,0,0 flags=0x2 road_name=9\n"
      "edge road nodes=0,1 look=0\nedge road nodes=1,0 look=0\nedge road nodes=0,1 look=5\n");
  ASSERT_TRUE(v);
  // Capturing starts before the rebuild, the step that meets the bad indices.
  log_capture_t log;
  v->rebuild(everything());
  int sign_lines = 0, look_lines = 0;
  for (const std::string& l : log.lines()) {
    sign_lines += l.find("sign 7 is outside") != std::string::npos || l.find("sign 9 is outside") != std::string::npos;
    look_lines += l.find("road look 5 is outside") != std::string::npos;
  }
  // Signs 7 and 9 are both outside the table of two, and their nodes are shared by three edges,
  // yet one line is logged in all. The road with look 5 is reported once and still drawn, which
  // makes the three quads.
  EXPECT_EQ(sign_lines, 1) << log.text();
  EXPECT_EQ(look_lines, 1) << log.text();
  EXPECT_EQ(quads(*v).size(), 3u);
  EXPECT_TRUE(v->icons().empty());
}

// The sample data's icons are pictures, not the plain white square: on the
// notebook's road map a gas station, a hotel and a city must be told apart.
TEST(area_map_sample, each_place_icon_has_a_picture_of_its_own) {
  namespace fs = std::filesystem;
  // Reads the project's own data folder and not the files that the fixture writes, so this test
  // needs no window.
  const fs::path data = KV_SOURCE_DIR "/data";
  // The leading slash is cut off because joining a path with an absolute one would drop the data
  // folder. A missing file or a material without a texture gives an empty string, which the assert
  // below catches.
  auto texture_of = [&](const std::string& material) {
    std::ifstream in(data / material.substr(1));
    std::string line, texture;
    while (std::getline(in, line))
      if (const size_t at = line.find("texture:\""); at != std::string::npos)
        texture = line.substr(at + 9, line.rfind('"') - at - 9);
    return texture;
  };
  std::vector<std::string> materials = {"/materials/ui/map/city_icon.mat", arrow_material_path};
  // The company entry is left out: its picture comes from each company's own material, as with
  // freight.mat above.
  for (uint32_t t = 0; t < ICON_TYPE_COUNT; ++t)
    if (t != ICON_COMPANY) materials.push_back(area_map_icons[t].material);
  std::map<std::string, std::string> owner;
  for (const std::string& m : materials) {
    const std::string texture = texture_of(m);
    ASSERT_FALSE(texture.empty()) << m;
    EXPECT_NE(texture, "/textures/2d/white.tobj") << m;
    std::ifstream tobj(data / texture.substr(1));
    std::string def((std::istreambuf_iterator<char>(tobj)), std::istreambuf_iterator<char>());
    const size_t at = def.find("image:\"");
    ASSERT_NE(at, std::string::npos) << texture;
    // The image's name runs from behind the 7 characters of the mark to the next quote. It is
    // looked up beside the texture file that names it.
    const std::string image = def.substr(at + 7, def.find('"', at + 7) - at - 7);
    EXPECT_TRUE(fs::exists((data / texture.substr(1)).parent_path() / image)) << texture << ": " << image;
    // Signs of one look may share a shield; places never share a picture.
    const bool sign = m.find("road_sign") != std::string::npos;
    // The textures are compared by path. The map keeps the first material that used each one, so
    // the failure can name both.
    if (!sign && owner.count(texture)) ADD_FAILURE() << m << " draws the picture of " << owner[texture];
    owner.emplace(texture, m);
  }
}

}  // namespace

namespace {

// A box in window pixels, with y growing downwards, so top is less than bottom.
struct label_box_t {
  std::string name;
  float left, top, right, bottom;
};

// The name labels of the markup: where each starts and the box its text takes
// in the small font (7 pixels a character, 12 a line).
std::vector<label_box_t> name_labels(const std::string& markup) {
  std::vector<label_box_t> out;
  const std::string mark = "<offset hshift=";
  for (size_t at = markup.find(mark); at != std::string::npos; at = markup.find(mark, at + 1)) {
    float x = 0, y = 0;
    // An offset without two readable numbers is no label and is passed over.
    if (std::sscanf(markup.c_str() + at, "<offset hshift=%g vshift=%g>", &x, &y) != 2) continue;
    // Takes the first small-font text after the offset; a name in the big font is not found. If
    // there is none, the search for the end starts from npos and fails as well, so the check below
    // covers both.
    const size_t font = markup.find("@@__fnt_sml@@>", at);
    const size_t end = markup.find("</font>", font);
    if (font == std::string::npos || end == std::string::npos) continue;
    // The mark is 14 characters long and the name starts right behind it. "Riverton" with its 8
    // characters gets a box 56 pixels wide and 12 high.
    const std::string name = markup.substr(font + 14, end - font - 14);
    out.push_back({name, x, y, x + 7.0f * static_cast<float>(name.size()), y + 12.0f});
  }
  return out;
}

}  // namespace

// A lone city's name stands centred 24 pixels over its icon; names of cities
// drawn close together at the whole map's zoom each find a place of their own,
// clear of the other names and of the icons.
TEST_F(area_map_test, city_names_stand_over_their_icons_and_never_over_one_another) {
  // Only names are added here; which city a square belongs to is the fourth of its params, 0 to 2
  // in the second map.
  cities.resize(3);
  std::strcpy(cities[1].name, "Riverton");
  std::strcpy(cities[2].name, "Millbrook");
  ui_area_map_t* v = open("item city p0=0,0,0 p1=0,0,0 params=12000,12000,90,0,2,0,0,0\n");
  ASSERT_TRUE(v);
  v->rebuild(everything());
  frames(1);
  std::vector<label_box_t> one = name_labels(v->label_markup(2));
  ASSERT_EQ(one.size(), 1u);
  // The city at 0, 0 falls on the middle of the 800 by 600 window. "Springfield" has 11
  // characters, and the view moves a name left by 3 pixels for each: 400 - 33 = 367, with the top
  // at 300 - 24 = 276.
  EXPECT_FLOAT_EQ(one[0].left, 400.0f - 3.0f * 11.0f);
  EXPECT_FLOAT_EQ(one[0].top, 300.0f - 24.0f);
  close();

  v = open("item city p0=0,0,0 p1=0,0,0 params=12000,12000,90,0,2,0,0,0\n"
           "item city p0=20000,0,0 p1=20000,0,0 params=12000,12000,90,1,2,0,0,0\n"
           "item city p0=40000,0,20000 p1=40000,0,20000 params=12000,12000,90,2,2,0,0,0\n");
  ASSERT_TRUE(v);
  v->rebuild(everything());
  frames(1);
  const std::vector<label_box_t> labels = name_labels(v->label_markup(2));
  ASSERT_EQ(labels.size(), 3u) << v->label_markup(2);
  // The icons, 32 pixels square, but for the top strip the rule's own place reaches.
  std::vector<label_box_t> icons;
  const std::string& markup = v->label_markup(1);
  for (size_t at = markup.find("<offset hshift="); at != std::string::npos; at = markup.find("<offset hshift=", at + 1)) {
    float x = 0, y = 0;
    ASSERT_EQ(std::sscanf(markup.c_str() + at, "<offset hshift=%g vshift=%g>", &x, &y), 2);
    // A name placed by the rule ends 12 pixels above the city's point, while a 32-pixel icon
    // centred there reaches 16 above it. Those 4 pixels of overlap are allowed, so the icon's box
    // starts 4 lower.
    icons.push_back({"icon", x, y + 4.0f, x + 32.0f, y + 32.0f});
  }
  ASSERT_EQ(icons.size(), 3u);
  // Every name is held against every icon, not just its own, since a name moved aside could land
  // on a neighbour's. The comparisons are strict, so boxes that only touch pass.
  for (const label_box_t& p : labels)
    for (const label_box_t& q : icons)
      EXPECT_FALSE(p.left < q.right && q.left < p.right && p.top < q.bottom && q.top < p.bottom)
          << p.name << " at " << p.left << "," << p.top << " over the icon at " << q.left << "," << q.top;
  // Starting b behind a takes each pair once and never holds a name against itself.
  for (size_t a = 0; a < labels.size(); ++a)
    for (size_t b = a + 1; b < labels.size(); ++b) {
      const label_box_t &p = labels[a], &q = labels[b];
      EXPECT_FALSE(p.left < q.right && q.left < p.right && p.top < q.bottom && q.top < p.bottom)
          << p.name << " at " << p.left << "," << p.top << " and " << q.name << " at " << q.left << "," << q.top;
    }
}

// Two squares of the map may belong to one city: each has its picture, the
// name is written once, at the first square in view.
TEST_F(area_map_test, a_city_of_two_squares_is_named_once) {
  // The second and third squares both carry index 1, so Riverton has two pictures but one name:
  // three icons and two labels.
  cities.resize(2);
  std::strcpy(cities[0].name, "Springfield");
  std::strcpy(cities[1].name, "Riverton");
  ui_area_map_t* v = open("item city p0=0,0,0 p1=0,0,0 params=12000,12000,90,0,2,0,0,0\n"
                          "item city p0=20000,0,0 p1=20000,0,0 params=12000,12000,90,1,2,0,0,0\n"
                          "item city p0=40000,0,20000 p1=40000,0,20000 params=12000,12000,90,1,2,0,0,0\n");
  ASSERT_TRUE(v);
  v->rebuild(everything());
  frames(1);
  EXPECT_EQ(count_of(v->label_markup(1), "city_icon.mat"), 3) << v->label_markup(1);
  const std::vector<label_box_t> labels = name_labels(v->label_markup(2));
  ASSERT_EQ(labels.size(), 2u) << v->label_markup(2);
  int rivertons = 0;
  for (const label_box_t& l : labels) rivertons += l.name == "Riverton";
  EXPECT_EQ(rivertons, 1) << v->label_markup(2);
  // A later pass names it again (the list of names is the pass's own).
  v->labels_dirty = 1;
  frames(1);
  EXPECT_EQ(name_labels(v->label_markup(2)).size(), 2u);
}
