// What the dialogs list from the resource server over the sample data.
#include "editor/dialogs/dialog_tables.h"

#include <gtest/gtest.h>

#include <string>

#include <memory>

#include "doubles/world_fixture.h"
#include "road/resources/resource_server.h"
#include "vx/host.h"
#include "vx/vfs.h"

namespace {

// Puts the sample data behind the world fixture's file system and owns the server that the tables
// read.
class dialog_tables_test : public world_test {
 protected:
  // The base comes first because the fallback device is the home of its tree.
  void SetUp() override {
    world_test::SetUp();
    vx_vfs_reset();
    vx_host_set_option("data", KV_SOURCE_DIR "/data");
    ASSERT_TRUE(vfs_set_fallback_device(tree.home().c_str()));
  }
  // The server is destroyed by hand because members outlive TearDown, and by then the world
  // beneath it would be gone.
  void TearDown() override {
    server.reset();
    world_test::TearDown();
  }
  // The reference is good until the next load or TearDown, whichever comes first.
  resource_server_t& load() {
    server = std::make_unique<resource_server_t>();
    server->load();
    return *server;
  }
  std::unique_ptr<resource_server_t> server;
};

TEST_F(dialog_tables_test, every_table_reads_the_servers_rows) {
  resource_server_t& s = load();
  resource_dialog_tables_t t(&s);
  // Pairs each dialog table with the server count it must equal.
  struct {
    dialog_table_t table;
    resource_count_t kind;
  } rows[] = {{TABLE_ROAD_LOOKS, RS_ROAD_LOOKS},         {TABLE_ROAD_MATERIALS, RS_ROAD_MATERIALS},
              {TABLE_TERRAIN_MATERIALS, RS_TERRAIN_MATERIALS}, {TABLE_SIDEWALK_MATERIALS, RS_SIDEWALK_MATERIALS},
              {TABLE_TERRAIN_PROFILES, RS_TERRAIN_PROFILES}, {TABLE_RAILINGS, RS_RAILING_LOOKS},
              {TABLE_ROAD_MODELS, RS_ROAD_MODELS},       {TABLE_VEGETATION, RS_VEGETATION_LOOKS},
              {TABLE_BUILDING_SCHEMES, RS_BUILDING_SCHEMES}, {TABLE_BUILDING_LOOKS, RS_BUILDING_LOOKS},
              {TABLE_PREFAB_LOOKS, RS_PREFAB_LOOKS},     {TABLE_TRAFFIC_LIGHT_MODELS, RS_TRAFFIC_LIGHT_MODELS},
              {TABLE_COMPANIES, RS_COMPANIES},           {TABLE_MODELS, RS_MODEL_LOOKS},
              {TABLE_ROAD_NAMES, RS_ROAD_PROPS},         {TABLE_CITIES, RS_CITIES}};
  for (const auto& r : rows) {
    // Requires rows in every table, so the comparison with the server can't pass as 0 against 0,
    // and index 0 can be read below.
    EXPECT_GT(t.count(r.table), 0) << r.table;
    EXPECT_EQ(t.count(r.table), s.count(r.kind)) << r.table;
    // Both ends are out of range: -1, which stands for no choice, and the index one past the last
    // row.
    EXPECT_EQ(t.name(r.table, -1), nullptr) << r.table;
    EXPECT_EQ(t.name(r.table, t.count(r.table)), nullptr) << r.table;
  }
  EXPECT_STREQ(t.name(TABLE_ROAD_LOOKS, 0), s.road_looks[0].name);
  EXPECT_STREQ(t.name(TABLE_PREFAB_LOOKS, 2), "crossing");
  const std::string material = t.name(TABLE_ROAD_MATERIALS, 0);
  EXPECT_EQ(material.front(), '/');
  EXPECT_EQ(material.substr(material.size() - 4), ".mat");
  EXPECT_EQ(t.road_look_flags(0), s.road_looks[0].flags);
  EXPECT_EQ(t.road_look_flags(-1), 0);

  // Without a server the tables are simply empty, and the prefab query fails before it needs the
  // null output.
  resource_dialog_tables_t none(nullptr);
  EXPECT_EQ(none.count(TABLE_ROAD_LOOKS), 0);
  EXPECT_FALSE(none.prefab_of_look(0, nullptr));
}

TEST_F(dialog_tables_test, prefab_looks_give_their_prefabs_nodes_and_dock) {
  resource_server_t& s = load();
  resource_dialog_tables_t t(&s);
  dialog_prefab_t dock, crossing;
  ASSERT_TRUE(t.prefab_of_look(0, &dock));
  ASSERT_TRUE(t.prefab_of_look(2, &crossing));
  EXPECT_TRUE(dock.has_dock);
  EXPECT_FALSE(crossing.has_dock);
  // A look names its prefab by index, so the definition is reached in two steps.
  const prefab_def_t& def = s.prefabs[s.prefab_looks[2].prefab];
  // Checked fatally, since the loop below indexes the dialog's nodes by the definition's count.
  ASSERT_EQ(crossing.nodes.size(), static_cast<size_t>(def.node_count));
  for (int32_t k = 0; k < def.node_count; ++k)
    EXPECT_EQ(crossing.nodes[static_cast<size_t>(k)].terrain != 0, def.nodes[k].boundary_count > 0) << k;
  EXPECT_FALSE(t.prefab_of_look(-1, &dock));
  EXPECT_FALSE(t.prefab_of_look(t.count(TABLE_PREFAB_LOOKS), &dock));
}

// The sample T junction has a traffic-light point at each of its three
// nodes; the crossing has none.
TEST_F(dialog_tables_test, prefab_nodes_carry_the_traffic_light_points_of_the_prefab_file) {
  resource_server_t& s = load();
  resource_dialog_tables_t t(&s);
  // Looks are found by file name, so the test doesn't depend on their order. The -1 survives if no
  // path matches and fails the checks after the loop. The slash before crossing keeps out longer
  // names that merely end the same way.
  int32_t junction = -1, crossing = -1;
  for (int32_t i = 0; i < t.count(TABLE_PREFAB_LOOKS); ++i) {
    const prefab_def_t& def = s.prefabs[s.prefab_looks[i].prefab];
    if (std::string(def.path).find("t_junction.pfb") != std::string::npos) junction = i;
    if (std::string(def.path).find("/crossing.pfb") != std::string::npos) crossing = i;
  }
  ASSERT_GE(junction, 0);
  ASSERT_GE(crossing, 0);
  dialog_prefab_t p;
  ASSERT_TRUE(t.prefab_of_look(junction, &p));
  ASSERT_EQ(p.nodes.size(), 3u);
  for (int32_t k = 0; k < 3; ++k) {
    // Node k carries light point k in its first place, and -1 marks the unused second one.
    EXPECT_EQ(p.nodes[static_cast<size_t>(k)].lights[0], k) << k;
    EXPECT_EQ(p.nodes[static_cast<size_t>(k)].lights[1], -1) << k;
  }
  ASSERT_TRUE(t.prefab_of_look(crossing, &p));
  for (const dialog_prefab_node_t& n : p.nodes) EXPECT_EQ(n.lights[0], -1);
}

}  // namespace
