// The sample data set through the resource server: every definition loads
// without a loader error and gives the tables the data means, and the built
// files in data/ are those their tools make.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "base/item_lock.h"
#include "resource_fixture.h"
#include "vx/render.h"
#include "vx/vfs.h"

namespace {

namespace fs = std::filesystem;

class sample_data_test : public resource_test {
 protected:
  void SetUp() override {
    resource_test::SetUp();
    vx_vfs_reset();
    vx_host_set_option("data", KV_SOURCE_DIR "/data");
    ASSERT_TRUE(vfs_set_fallback_device(tree.home().c_str()));
  }
};

// Materials of the tables, each with the file it names.
void expect_material_loads(c_item_t* m, const std::string& where) {
  ASSERT_NE(m, nullptr) << where;
  const char* name = vxapi::ci_get_name(m);
  vfs_stat_t st{};
  EXPECT_TRUE(name && vxapi::vfs_stat(name, &st)) << where << ": " << (name ? name : "?");
  EXPECT_NE(citem_acquire(m), nullptr) << where << ": " << name;
  citem_release(m);
}

// The text of key:"..." in a definition file of the sample data; empty when it has none.
std::string data_value(const std::string& file, const std::string& key) {
  std::ifstream in(fs::path(KV_SOURCE_DIR "/data") / file);
  std::string line;
  while (std::getline(in, line))
    if (const size_t at = line.find(key + ":\""); at != std::string::npos)
      return line.substr(at + key.size() + 2, line.rfind('"') - at - key.size() - 2);
  return {};
}

// The bare number of KEY in a sample definition file, as text; empty when missing.
std::string data_value_int(const std::string& file, const std::string& key) {
  std::ifstream in(fs::path(KV_SOURCE_DIR "/data") / file);
  for (std::string line; std::getline(in, line);) {
    const size_t at = line.find(" " + key + ":");
    if (at != std::string::npos) return line.substr(at + key.size() + 2);
  }
  return {};
}

// A company's picture on its tabs and job rows shows that company: its own image, no plate shared.
TEST_F(sample_data_test, every_company_has_a_picture_of_its_own) {
  resource_server_t& s = load();
  std::set<std::string> images;
  for (int32_t i = 0; i < s.count(RS_COMPANIES); ++i) {
    SCOPED_TRACE(s.companies[i].name);
    const std::string texture = data_value(std::string("materials/ui/company/") + s.companies[i].icon, "texture");
    ASSERT_FALSE(texture.empty()) << s.companies[i].icon;
    const fs::path tobj = fs::path(texture).relative_path();
    const std::string image = data_value(tobj.string(), "image");
    EXPECT_TRUE(fs::is_regular_file(fs::path(KV_SOURCE_DIR "/data") / tobj.parent_path() / image)) << image;
    images.insert((tobj.parent_path() / image).string());
  }
  EXPECT_EQ(images.size(), static_cast<size_t>(s.count(RS_COMPANIES)));
}

// A dealer greets the player with its brand's name: the name the brand's truck
// models give themselves, not a folder name.
TEST_F(sample_data_test, each_dealer_brand_is_named_as_its_trucks_name_themselves) {
  const int brands = std::stoi(data_value_int("makes/brands.def", "brand_count"));
  ASSERT_GT(brands, 0);
  for (int b = 0; b < brands; ++b) {
    const std::string brand = data_value("makes/brands.def", "brand" + std::to_string(b));
    SCOPED_TRACE(brand);
    int models = 0;
    for (const fs::directory_entry& e : fs::directory_iterator(fs::path(KV_SOURCE_DIR "/data/makes/truck"))) {
      const std::string description = "makes/truck/" + e.path().filename().string() + "/description.def";
      if (data_value_int(description, "brand") != std::to_string(b)) continue;
      EXPECT_EQ(data_value(description, "name"), brand) << description;
      ++models;
    }
    EXPECT_GT(models, 0);
  }
}

TEST_F(sample_data_test, every_definition_loads_without_an_error_and_counts_as_meant) {
  resource_server_t& s = load();
  for (const std::string& l : log.lines()) {
    EXPECT_EQ(l.find("[resource server]"), std::string::npos) << l;
    EXPECT_EQ(l.find("wrong mover look"), std::string::npos) << l;
    EXPECT_EQ(l.find("Cannot open"), std::string::npos) << l;
    EXPECT_EQ(l.find("[zsm]"), std::string::npos) << l;
    EXPECT_EQ(l.find("wrong "), std::string::npos) << l;
    EXPECT_EQ(l.find("Wrong "), std::string::npos) << l;
    EXPECT_EQ(l.find("Prefab"), std::string::npos) << l;
    EXPECT_EQ(l.find("prefab version"), std::string::npos) << l;
    EXPECT_EQ(l.find("in prefab"), std::string::npos) << l;
    EXPECT_EQ(l.find("!= 2"), std::string::npos) << l;
  }
  struct count_t {
    resource_count_t kind;
    int32_t n;
  } const want[] = {{RS_ROAD_MATERIALS, 13}, {RS_SIDEWALK_MATERIALS, 1}, {RS_ROAD_LOOKS, 5}, {RS_ROAD_PROPS, 6},
                    {RS_ROAD_MODELS, 1},     {RS_DECALS, 1},            {RS_FLARES, 2},     {RS_TRAFFIC_LIGHT_MODELS, 1},
                    {RS_TERRAIN_MATERIALS, 11}, {RS_TERRAIN_PROFILES, 2}, {RS_STAMPS, 2},   {RS_STAMP_CELLS, 36},
                    {RS_MOVER_MODELS, 2},    {RS_MOVER_LOOKS, 2},       {RS_PARTICLE_LOOKS, 2}, {RS_CITIES, 6},
                    {RS_COMPANIES, 5},       {RS_VEGETATION_LOOKS, 2},  {RS_MODELS, 3},   {RS_MODEL_MATERIALS, 6},
                    {RS_MODEL_LOOKS, 4},     {RS_MODEL_FLARES, 2},      {RS_PREFABS, 37}, {RS_PREFAB_MATERIALS, 5},
                    {RS_PREFAB_LOOKS, 12},   {RS_RAILING_LOOKS, 2},     {RS_RAILING_MODELS, 2}, {RS_BUILDING_MODELS, 3},
                    {RS_BUILDING_MATERIALS, 5}, {RS_BUILDING_LOOKS, 4}, {RS_BUILDING_SCHEMES, 2}, {RS_SIGN_MODELS, 4},
                    {RS_SIGNS, 50},          {RS_HINGES, 2}};
  for (const count_t& c : want) EXPECT_EQ(s.count(c.kind), c.n) << c.kind;

  for (int32_t i = -1; i < s.count(RS_ROAD_MATERIALS); ++i) expect_material_loads(s.road_materials[i], "road material");
  for (int32_t i = 0; i < s.count(RS_TERRAIN_MATERIALS); ++i) expect_material_loads(s.terrain_materials[i], "terrain");
  for (c_item_t* m : s.acc_materials) expect_material_loads(m, "accessory");
  for (c_item_t* m : s.light_colors) expect_material_loads(m, "light colour");
  for (int32_t i = 0; i < s.count(RS_FLARES); ++i) expect_material_loads(s.flare_materials[i], "flare");
  expect_material_loads(s.sidewalk_materials[0], "sidewalk");
  expect_material_loads(s.decals[0].material, "decal");
  for (int32_t i = 0; i < s.count(RS_VEGETATION_LOOKS); ++i) expect_material_loads(s.vegetation_looks[i].material, "sprite");
  for (int32_t i = 0; i < s.count(RS_COMPANIES); ++i) expect_material_loads(s.companies[i].label, "company label");
  // The companies of editor-made maps stand at their idx, as the Prefab Edge dialog lists them.
  EXPECT_STREQ(s.companies[2].name, "Sawmill");
  EXPECT_STREQ(s.companies[3].name, "Factory");
  EXPECT_STREQ(s.companies[4].name, "Lakeside Depot");
  for (int32_t i = 0; i < s.count(RS_MOVER_LOOKS); ++i)
    for (int32_t k = 0; k < s.mover_looks[i].material_count; ++k) expect_material_loads(s.mover_looks[i].materials[k], "mover");
  for (c_item_t* t : s.transition_textures) EXPECT_TRUE(t && (t->flags & CI_F_RESIDENT));

  EXPECT_STREQ(s.road_looks[1].name, "divided highway");
  EXPECT_EQ(s.road_looks[1].flags & ROAD_LOOK_DIVIDED, ROAD_LOOK_DIVIDED);
  EXPECT_EQ(s.road_models[0].light_count, 2);
  const traffic_light_model_t& tl = s.traffic_light_models[0];
  EXPECT_EQ(tl.head_count, 3);
  EXPECT_EQ(tl.box_count, 2);
  EXPECT_TRUE(tl.physics);
  EXPECT_STREQ(s.stamps[0].name, "pond");
  EXPECT_EQ(s.stamps[0].width * s.stamps[0].height, 24);
  EXPECT_EQ(s.stamps[1].cells[5], 15);
  EXPECT_EQ(s.mover_looks[0].sound_flag, 1);
  // Particle systems load their definitions by item name: a path.
  EXPECT_STREQ(s.mover_looks[0].particles[0], "/defs/particles/wheel_water.def");
  EXPECT_STREQ(s.particle_looks[0].def_name, "/defs/particles/smoke.def");
  EXPECT_STREQ(s.cities[0].name, "Springfield");
  EXPECT_STREQ(s.cities[1].file_name, "riverton");
  // The career region's other cities stand at their idx, as its City items name them.
  EXPECT_STREQ(s.cities[2].name, "Stonebridge");
  EXPECT_STREQ(s.cities[3].name, "Timber Falls");
  EXPECT_STREQ(s.cities[4].name, "Valley Oaks");
  EXPECT_STREQ(s.cities[5].name, "Westport");
  ASSERT_NE(s.cities[0].shadow, nullptr);
  const auto* shadow = static_cast<const grey_image_t*>(s.cities[0].shadow->data);
  ASSERT_NE(shadow, nullptr);
  EXPECT_EQ(grey_image_pixels(shadow)[70 * 256 + 70], 150);
  EXPECT_EQ(s.cities[1].shadow, nullptr);
  EXPECT_STREQ(s.companies[1].name, "Riverton Mills");
  EXPECT_EQ(s.vegetation_looks[1].flags, VEGETATION_SOLID | VEGETATION_SORTED);
  EXPECT_EQ(s.vegetation_looks[0].variants, 4);
  for (int k = 0; k < TARGET_SLOTS; ++k) EXPECT_EQ(s.target_models[k] == nullptr, k == 4 || k == 8) << k;
  for (const headquarters_level_t& h : s.headquarters) EXPECT_EQ(h.box_count, 2);
  // The boat and the seven targets turn; the crane and the offices stand.
  EXPECT_EQ(s.animated_models.count(), 8);
  EXPECT_GT(total, 0);

  // Models, prefabs, railings, buildings, signs and hinges.
  const model_def_t& silo = s.models[0];
  EXPECT_EQ(silo.part_count, 2);
  EXPECT_GT(silo.meshes[COLL_MESH].index_count, 0);
  EXPECT_GT(silo.meshes[WCOLL_MESH].index_count, 0);
  EXPECT_EQ(s.model_looks[0].sound_flag, 1);
  EXPECT_GT(s.model_looks[0].no_weather[1][1], 0);
  EXPECT_EQ(s.model_flares[0].flags & MODEL_FLARE_BLINK, MODEL_FLARE_BLINK);
  for (int32_t i = 0; i < s.count(RS_MODEL_MATERIALS); ++i) expect_material_loads(s.model_materials[i], "model");
  for (int32_t i = 0; i < s.count(RS_PREFABS); ++i) EXPECT_GT(s.prefabs[i].part_count, 0) << i;
  for (int32_t i = 0; i < s.count(RS_PREFAB_MATERIALS); ++i) expect_material_loads(s.prefab_materials[i], "prefab");
  EXPECT_TRUE(prefab_has_dock_point(&s.prefabs[0]));
  // The small dock on a through road: two nodes 1000 apart, a lane each way
  // reaching the other node, a dock point and one trailer spot.
  const prefab_def_t& small = s.prefabs[8];
  ASSERT_EQ(small.node_count, 2);
  EXPECT_FLOAT_EQ(small.nodes[0].position[0], 0);
  EXPECT_FLOAT_EQ(small.nodes[1].position[0], 1000);
  EXPECT_TRUE(prefab_has_dock_point(&small));
  ASSERT_EQ(small.curve_count, 2);
  EXPECT_EQ(small.curves[0].flags, 2u) << "reaches node 1";
  EXPECT_EQ(small.curves[1].flags, 1u) << "reaches node 0";
  int spots = 0;
  for (int32_t k = 0; k < small.point_count; ++k) spots += small.points[k].type == PREFAB_POINT_SPAWN;
  EXPECT_EQ(spots, 1);
  EXPECT_STREQ(s.prefab_looks[9].name, "dock_small");
  EXPECT_EQ(s.prefab_looks[9].prefab, 8);
  // The deep dock: its two trailer spots one behind the other on the yard's
  // axis, the nearer first, facing the mouth as the plain dock's do.
  const prefab_def_t& deep = s.prefabs[12];
  EXPECT_TRUE(prefab_has_dock_point(&deep));
  std::vector<const prefab_point_t*> rows;
  for (int32_t k = 0; k < deep.point_count; ++k)
    if (deep.points[k].type == PREFAB_POINT_SPAWN) rows.push_back(&deep.points[k]);
  ASSERT_EQ(rows.size(), 2u);
  for (const prefab_point_t* p : rows) EXPECT_FLOAT_EQ(p->position[0], 0.0f);
  EXPECT_LT(rows[0]->position[2], rows[1]->position[2]);
  EXPECT_STREQ(s.prefab_looks[10].name, "dock_line");
  EXPECT_EQ(s.prefab_looks[10].prefab, 12);
  // The deep dock a truck drives into: its rows either side of the axis,
  // the dock point on the axis, deeper than the rows.
  const prefab_def_t& drive_in = s.prefabs[16];
  float dock_depth = 0.0f, row_depth = 0.0f;
  int beside = 0;
  for (int32_t k = 0; k < drive_in.point_count; ++k) {
    const prefab_point_t& p = drive_in.points[k];
    if (p.type == PREFAB_POINT_DOCK) {
      EXPECT_FLOAT_EQ(p.position[0], 0.0f);
      dock_depth = p.position[2];
    }
    if (p.type == PREFAB_POINT_SPAWN) {
      beside += p.position[0] != 0.0f;
      row_depth = std::max(row_depth, p.position[2]);
    }
  }
  EXPECT_EQ(beside, 2);
  EXPECT_GT(dock_depth, row_depth);
  EXPECT_STREQ(s.prefab_looks[11].name, "dock_deep");
  EXPECT_EQ(s.prefab_looks[11].prefab, 16);
  EXPECT_FALSE(prefab_has_dock_point(&s.prefabs[1]));
  EXPECT_EQ(s.prefabs[1].light_count, 3);
  EXPECT_EQ(s.prefabs[30].node_count, 3);
  bool weigh = false;
  for (int32_t k = 0; k < s.prefabs[35].point_count; ++k) weigh |= s.prefabs[35].points[k].type == PREFAB_POINT_WEIGH_STATION;
  EXPECT_TRUE(weigh);
  for (int32_t i = 0; i < s.count(RS_PREFAB_LOOKS); ++i) {
    const int32_t p = s.prefab_looks[i].prefab;
    ASSERT_TRUE(p >= 0 && p < s.count(RS_PREFABS)) << i;
    for (int32_t part = 0; part < s.prefabs[p].part_count; ++part) {
      const int32_t code = s.prefabs[p].parts[part].material;
      ASSERT_TRUE(code >= 0 && code < prefab_look_slots) << i;
      EXPECT_GE(s.prefab_looks[i].materials[code], 0) << "look " << i << " part " << part;
    }
  }
  EXPECT_EQ(s.railing_looks[0].flags, RAILING_ONE_FIELD_MATERIAL | RAILING_LOOK_FLAG);
  EXPECT_EQ(s.railing_looks[1].flags, 0);
  for (int32_t i = 0; i < s.count(RS_RAILING_MODELS); ++i) EXPECT_NE(s.railing_models[i].block, nullptr) << i;
  EXPECT_EQ(s.building_models[1].variant, 0);
  EXPECT_EQ(s.building_models[0].variant, 1);
  EXPECT_GT(s.building_models[1].width, 0);
  EXPECT_FLOAT_EQ(s.building_schemes[0].look_count, 3.0f);
  EXPECT_EQ(s.sign_models[0].board_rows, 3);
  EXPECT_EQ(s.sign_models[0].box_count, 2);
  EXPECT_EQ(s.sign_models[0].flare_count, 1);
  EXPECT_EQ(s.sign_models[1].kind, 1);
  EXPECT_EQ(s.sign_models[2].board_rows, -1);
  EXPECT_EQ(s.sign_models[3].kind, SIGN_KIND_FLAT);
  for (int32_t i = 0; i < s.count(RS_SIGNS); ++i) {
    ASSERT_TRUE(s.signs[i].model >= 0 && s.signs[i].model < s.count(RS_SIGN_MODELS)) << i;
    EXPECT_NE(s.sign_models[s.signs[i].model].model, nullptr) << i;
    expect_material_loads(s.signs[i].materials[0], "sign");
  }
  EXPECT_FLOAT_EQ(s.hinges[0].box_size[0], 400);
  EXPECT_FLOAT_EQ(s.hinges[1].box_size[0], 500);
}

// The lane network of every sample prefab: a node's entry lane starts at
// the node, its exit lane ends there, and every way a car can take from an
// entry (curves chained by their next ones) ends in a curve a node lists as
// its exit: a car never meets a dead end.
TEST_F(sample_data_test, every_prefab_lane_starts_or_ends_at_the_node_that_lists_it) {
  resource_server_t& s = load();
  auto near = [](const float* a, const float* b) {
    const float dx = a[0] - b[0], dz = a[2] - b[2];
    return dx * dx + dz * dz < 800.0f * 800.0f;
  };
  for (int32_t i = 0; i < s.count(RS_PREFABS); ++i) {
    const prefab_def_t& p = s.prefabs[i];
    std::vector<int> exits(static_cast<size_t>(p.curve_count), 0);
    for (int32_t n = 0; n < p.node_count; ++n)
      for (int l = 0; l < 3; ++l) {
        const int32_t in = p.nodes[n].lanes[0][l], out = p.nodes[n].lanes[1][l];
        if (in >= 0 && in < p.curve_count && p.curves[in].point_count > 0) {
          EXPECT_TRUE(near(p.curves[in].vectors[0][0], p.nodes[n].position))
              << "prefab " << i << " node " << n << " entry curve " << in;
        }
        if (out >= 0 && out < p.curve_count && p.curves[out].point_count > 0) {
          ++exits[static_cast<size_t>(out)];
          EXPECT_TRUE(near(p.curves[out].vectors[2][p.curves[out].point_count - 1], p.nodes[n].position))
              << "prefab " << i << " node " << n << " exit curve " << out;
        }
      }
    // The curves a car can reach from an entry lane.
    std::vector<int32_t> todo;
    std::vector<bool> reached(static_cast<size_t>(p.curve_count), false);
    for (int32_t n = 0; n < p.node_count; ++n)
      for (int32_t c : p.nodes[n].lanes[0])
        if (c >= 0 && c < p.curve_count) todo.push_back(c);
    while (!todo.empty()) {
      const int32_t c = todo.back();
      todo.pop_back();
      if (reached[static_cast<size_t>(c)]) continue;
      reached[static_cast<size_t>(c)] = true;
      for (int32_t n : p.curves[c].next)
        if (n >= 0 && n < p.curve_count) todo.push_back(n);
    }
    for (int32_t c = 0; c < p.curve_count; ++c) {
      const prefab_curve_t& k = p.curves[c];
      if (!reached[static_cast<size_t>(c)] || k.next[0] >= 0 || k.point_count <= 0) continue;
      EXPECT_EQ(exits[static_cast<size_t>(c)], 1) << "prefab " << i << " curve " << c << " leads nowhere";
    }
  }
}

// The sample T junction: from each of its three roads a car can reach both
// others, every curve runs on from where the one before it ends, in its
// direction, and the first of two ways on is the straight one where there is
// one (the one most cars take).
TEST_F(sample_data_test, the_t_junction_leads_from_every_road_to_both_others_along_joined_curves) {
  resource_server_t& s = load();
  const prefab_def_t* p = nullptr;
  for (int32_t i = 0; i < s.count(RS_PREFABS); ++i)
    if (std::string(s.prefabs[i].path).find("/t_junction.pfb") != std::string::npos) p = &s.prefabs[i];
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->node_count, 3);
  auto curve = [&](int32_t c) -> const prefab_curve_t& { return p->curves[c]; };
  auto exit_node = [&](int32_t c) {
    for (int32_t n = 0; n < p->node_count; ++n)
      if (p->nodes[n].lanes[1][0] == c) return n;
    return -1;
  };
  for (int32_t from = 0; from < p->node_count; ++from) {
    const int32_t entry = p->nodes[from].lanes[0][0];
    ASSERT_TRUE(entry >= 0 && entry < p->curve_count) << from;
    std::set<int32_t> reached;
    std::vector<int32_t> todo = {entry};
    for (int guard = 0; !todo.empty() && guard < 100; ++guard) {
      const int32_t c = todo.back();
      todo.pop_back();
      const prefab_curve_t& k = curve(c);
      ASSERT_GT(k.point_count, 0) << c;
      if (k.next[0] < 0) {
        reached.insert(exit_node(c));
        continue;
      }
      const float* end = k.vectors[2][k.point_count - 1];
      const float* out = k.vectors[3][k.point_count - 1];
      for (const int32_t n : k.next) {
        if (n < 0) continue;
        ASSERT_LT(n, p->curve_count);
        const float* start = curve(n).vectors[0][0];
        const float* in = curve(n).vectors[1][0];
        EXPECT_LT(std::hypot(end[0] - start[0], end[2] - start[2]), 1.0f) << "curve " << c << " to " << n;
        EXPECT_GT(out[0] * in[0] + out[2] * in[2], 0.999f) << "curve " << c << " to " << n;
        todo.push_back(n);
      }
      if (k.next[1] >= 0) {
        // Straight on keeps the heading; a turn does not.
        const prefab_curve_t& first = curve(k.next[0]);
        const float* a = first.vectors[1][0];
        const float* b = first.vectors[3][first.point_count - 1];
        const prefab_curve_t& second = curve(k.next[1]);
        const float* c2 = second.vectors[1][0];
        const float* d2 = second.vectors[3][second.point_count - 1];
        const bool first_straight = a[0] * b[0] + a[2] * b[2] > 0.99f;
        const bool second_straight = c2[0] * d2[0] + c2[2] * d2[2] > 0.99f;
        EXPECT_FALSE(second_straight && !first_straight) << "curve " << c << ": straight on first";
      }
    }
    std::set<int32_t> others;
    for (int32_t n = 0; n < p->node_count; ++n)
      if (n != from) others.insert(n);
    EXPECT_EQ(reached, others) << "from node " << from;
  }
}

std::string bytes_of(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

TEST(sample_data, the_models_stamps_and_textures_in_data_are_what_their_tools_make) {
  int files = 0;
  for (const char* dir : {"models", "stamps", "prefabs", "textures/road", "textures/terrain", "textures/vegetation",
                          "textures/cities", "textures/flares", "textures/specials", "textures/models", "materials"}) {
    const fs::path built = fs::path(KV_BUILD_DATA_DIR) / dir;
    ASSERT_TRUE(fs::exists(built)) << built;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(built)) {
      if (!e.is_regular_file()) continue;
      const fs::path committed = fs::path(KV_SOURCE_DIR "/data") / fs::relative(e.path(), KV_BUILD_DATA_DIR);
      EXPECT_EQ(bytes_of(committed), bytes_of(e.path()))
          << committed << " is older than its text: build update_sample_models, _stamps, _prefabs or _textures";
      ++files;
    }
  }
  EXPECT_GT(files, 20);
}

}  // namespace
