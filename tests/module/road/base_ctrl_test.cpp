// The base controller as a world runs it: started from the world's script,
// registered, loading its map, stepping the light phase by the frame time,
// clearing and ending.
#include "road/base_ctrl.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/bridge_registry.h"
#include "doubles/world_fixture.h"
#include "frame/class_registry.h"
#include "map/map_builders.h"
#include "resources/prefab_bytes.h"
#include "road/resources/resource_server.h"
#include "vx/host.h"

namespace {

// The static outlives the controllers that write to it, so the destroy lines can still be read
// once those entities are gone. It also outlives each test, which is why SetUp empties it.
std::vector<std::string>& trace() {
  static std::vector<std::string> t;
  return t;
}

// A derived controller as the game's does it: registers at -10, loads the
// registry's map at 10, and notes what the base left at each destroy code.
class test_ctrl_t : public base_ctrl_t {
 public:
  test_ctrl_t() : base_ctrl_t(game_segment_count) {}
  // The code is noted before the base runs, so a code the base refuses still leaves its line in
  // the trace. Any nonzero result from the base is passed on, and the steps below it are then
  // skipped.
  int init(int code) override {
    trace().push_back("init " + std::to_string(code));
    if (int r = base_ctrl_t::init(code)) return r;
    // Called after the base so that it records what the base has just done to the resource server.
    // The return value is not needed here.
    init_step(code);
    // The result is kept in a flag and not returned, so a refused registration does not fail init:
    // the second controller of a world stays alive, unregistered.
    if (code == -10) registered = register_in_bridge_registry();
    if (code == 10) {
      bridge_registry_t* r = bridge_of(this)->registry;
      clear_map();
      // Null means no offset. A negative result is a failed load, and the -1 returned for it makes
      // the world start fail, so start() gives null.
      if (load_map(r->map_path(), nullptr) < 0) return -1;
    }
    return 0;
  }
  int init_step(int code) {
    // The three words stand for no server, a server whose road materials are still null, and one
    // that has them.
    server_at.push_back(!resource_server ? "none" : resource_server->road_materials ? "loaded" : "made");
    return code;
  }
  // The base goes first, so the line describes what is left after its release for that code.
  // Capacities are printed and not counts, since clear_map brings counts to zero while keeping the
  // storage.
  void destroy(int code) override {
    base_ctrl_t::destroy(code);
    // The segment cache list is not one of the live lists, so it is added by hand. A sum of 0
    // means that list and all the live lists are empty.
    int listed = segment_lru.count();
    for (int k = 0; k < live_list_count; ++k) listed += live_list(k)->count();
    trace().push_back("destroy " + std::to_string(code) + " nodes " + std::to_string(map.node_array.capacity()) +
                      " items " + std::to_string(map.item_array.capacity()) + " listed " + std::to_string(listed) +
                      " order " + (segment_order ? "kept" : "freed") + " trees " +
                      (edge_tree || item_tree ? "kept" : "freed") + " server " +
                      (!resource_server ? "freed" : resource_server->road_materials ? "loaded" : "unloaded"));
  }
  int32_t get_day_minutes() const override { return 480; }
  bool registered = false;
  std::vector<std::string> server_at;  // the resource server after each init code
};

// An environment that takes the registry's slot and records the area parts shown.
class test_env_t : public game_entity_t, public environment_area_parts_t {
 public:
  int init(int code) override {
    if (code == -10) bridge_of(this)->registry->register_environment(get_item());
    return game_entity_t::init(code);
  }
  void show_area_parts(uint32_t mask) override {
    shown.push_back(mask);
    // Sampled inside the call because the pin is gone again by the time update_area_bits returns.
    // A later call overwrites the value.
    locked_while_shown = get_item()->locks > 0;
  }
  std::vector<uint32_t> shown;
  bool locked_while_shown = false;
};

// The names in these records must match the def names in the scripts below. SetUp hands out the
// records' addresses, and file scope keeps those valid for the whole run.
const entity_reg_t ctrl_record = class_record<test_ctrl_t>("test.base_ctrl", 0);
const entity_reg_t env_record = class_record<test_env_t>("test.env", 0);

const char* world_script = "def test.base_ctrl {\n name:\"ctrl\"\n def test.env { name:\"env\" }\n}\n";

// Built from a range and not from a C string, so zero bytes inside the binary map do not cut it
// short.
std::string bytes_of(const map_data_t& m) {
  std::vector<uint8_t> b = encode(m);
  return std::string(b.begin(), b.end());
}

class base_ctrl_test : public world_test {
 protected:
  void SetUp() override {
    world_test::SetUp();
    ASSERT_TRUE(entity_register(&ctrl_record));
    ASSERT_TRUE(entity_register(&env_record));
    trace().clear();
    // A chain of 3 nodes has 2 edges, the counts the tests below rely on. The file has to be in
    // place before start(), because the controller loads it during init.
    map_data_t m;
    build_chain(m, 3, 0);
    put("maps/road.mbd", bytes_of(m));
  }
  void TearDown() override {
    // Undoes the fixed frame time set by the light phase test, so that it does not carry over into
    // the next one.
    vx_clock_set_fixed_dt(0);
    vx_clock_reset();
    world_test::TearDown();
  }
  // A game world on "road" from the given world script; null when it did not start.
  game_bridge_t* start(const char* script = world_script) {
    put("scripts/game/game.esc", script);
    game_bridge_t* b = new_bridge();
    // A failed spawn becomes null here, which ctrl_of passes through, so a test can write
    // ctrl_of(start()) and check a single pointer.
    return b->spawn_game_bridge("road", WORLD_GAME) ? b : nullptr;
  }
  static test_ctrl_t* ctrl_of(game_bridge_t* b) {
    return b && b->registry ? static_cast<test_ctrl_t*>(entity_of_item(b->registry->base_ctrl)) : nullptr;
  }
  static test_env_t* env_of(game_bridge_t* b) {
    // Has no null checks, unlike ctrl_of: call it on a bridge that has started from a script with
    // an environment in it.
    return static_cast<test_env_t*>(entity_of_item(b->registry->environment));
  }
  // Active items as the streaming lists them.
  static void list_item(base_ctrl_t* c, live_list_t& list, int32_t i) {
    // The item keeps the node that append returns, and the list holds the item's index. Both
    // directions have to be set together for the item to count as listed.
    c->map.item_array[i].list_node = list.append(i);
  }
};

TEST_F(base_ctrl_test, a_game_world_starts_the_controller_registered_with_its_map_loaded) {
  game_bridge_t* b = start();
  test_ctrl_t* c = ctrl_of(b);
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(c->registered);
  const std::vector<std::string> codes = {"init -10", "init 0", "init 10"};
  EXPECT_EQ(trace(), codes);
  EXPECT_EQ(c->map.node_array.count(), 3);
  EXPECT_EQ(c->map.edge_array.count(), 2);
  EXPECT_EQ(c->map.node_array.capacity(), 64);
  // The bridge leaves the map's drawing to the derived controller.
  EXPECT_EQ(c->draw_flags & ENT_DRAW, 0);
  EXPECT_EQ(b->draw_list.find_ptr(c->get_item()), nullptr);
  EXPECT_STREQ(c->get_default_name(), "object_e");
  ASSERT_NE(c->segment_order, nullptr);
  // The cache order starts as the identity, slot i holding segment i.
  for (int32_t i = 0; i < c->segment_count; ++i) ASSERT_EQ(c->segment_order[i], i);
  EXPECT_EQ(c->segment_count, 256);
  EXPECT_EQ(c->get_day_minutes(), 480);
}

TEST_F(base_ctrl_test, a_second_controller_is_refused_and_the_first_keeps_the_slot) {
  log_capture_t log;
  game_bridge_t* b = start("def test.base_ctrl {\n name:\"first\"\n def test.base_ctrl { name:\"second\" }\n}\n");
  ASSERT_NE(b, nullptr);
  test_ctrl_t* first = ctrl_of(b);
  EXPECT_STREQ(first->get_name(), "first");
  EXPECT_TRUE(first->registered);
  // Entity 0 of the block is the outer controller and entity 1 the nested one. The world starts
  // although the nested one was refused.
  auto* second = static_cast<test_ctrl_t*>(b->eblock_at(0)->entity(1));
  EXPECT_FALSE(second->registered);
  EXPECT_TRUE(log.contains("<game_bridge_t> base controller already registered"));
}

TEST_F(base_ctrl_test, a_controller_outside_a_world_cannot_register) {
  log_capture_t log;
  auto* c = static_cast<test_ctrl_t*>(entity_create("test.base_ctrl"));
  ASSERT_NE(c, nullptr);
  EXPECT_FALSE(c->register_in_bridge_registry());
  EXPECT_TRUE(log.contains("base controller outside a world"));
  // No world owns this controller, so the test has to delete it itself.
  entity_delete(c);
}

TEST_F(base_ctrl_test, a_map_that_does_not_load_stops_the_world_start) {
  std::string bytes = vfs_text("/maps/road.mbd");
  // Dropping the last 5 bytes leaves the file short of its final record data. load_map then
  // returns a negative value, init(10) returns -1 and the spawn fails.
  put("maps/road.mbd", bytes.substr(0, bytes.size() - 5));
  log_capture_t log;
  EXPECT_EQ(start(), nullptr);
  EXPECT_TRUE(log.contains("Map file /maps/road.mbd is broken"));
}

// The first frame advances at once (the timer starts at 10); an odd phase
// lasts 6.5 s, so a frame that lands the timer on 8.0 waits one more.
TEST_F(base_ctrl_test, each_frame_steps_the_light_phase_by_the_bridge_frame_time) {
  test_ctrl_t* c = ctrl_of(start());
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->light_mask(), 0x80);
  struct step_t {
    // Entering an odd phase sets the timer to 1.5 and an even one to 0, whatever was left over:
    // 8.0 + 0.25 gives 0.0, not 0.25. These times are exact in binary, so 1.5 + 6.5 lands on 8.0
    // precisely. The mask is 0x80 shifted right by the phase, so phase 3 gives 0x10.
    double dt;
    int phase;
    float timer;
    uint8_t mask;
  } steps[] = {{0.25, 1, 1.5f, 0x40}, {6.5, 1, 8.0f, 0x40}, {0.25, 2, 0.0f, 0x20}, {8.25, 3, 1.5f, 0x10}};
  for (const step_t& s : steps) {
    SCOPED_TRACE(s.dt);
    // Set before the frame runs, since the frame takes its time step from the clock.
    vx_clock_set_fixed_dt(s.dt);
    ASSERT_TRUE(vxapi::sys_frame());
    EXPECT_EQ(c->map.light_phase.phase, s.phase);
    EXPECT_FLOAT_EQ(c->map.light_phase.timer, s.timer);
    EXPECT_EQ(c->light_mask(), s.mask);
  }
}

TEST_F(base_ctrl_test, clear_map_empties_records_lists_and_trees_but_keeps_storage_and_start) {
  test_ctrl_t* c = ctrl_of(start());
  ASSERT_NE(c, nullptr);
  int32_t city = add_item(c->map, ITEM_CITY, 0, 0, 0);
  int32_t hq = add_item(c->map, ITEM_HEADQUARTERS, 10, 0, 0);
  list_item(c, c->live_cities, city);
  list_item(c, c->live_headquarters, hq);
  c->segment_lru.append(0);
  // Stand-in trees in place of those the load built.
  for (aabb_node_t* t : {c->edge_tree, c->item_tree})
    if (t) vxapi::mem_sys_free(t);
  // Taken from the same allocator the loop above frees to, because clear_map disposes of whatever
  // these pointers hold.
  c->edge_tree = static_cast<aabb_node_t*>(vxapi::mem_sys_alloc(64));
  c->item_tree = static_cast<aabb_node_t*>(vxapi::mem_sys_alloc(64));
  c->map.start_position[0] = 5;
  // Read after the items are added, since adding them may have grown the storage.
  const int32_t item_capacity = c->map.item_array.capacity();

  c->clear_map();
  EXPECT_EQ(c->map.node_array.count() + c->map.edge_array.count() + c->map.sign_array.count() +
                c->map.stamp_array.count() + c->map.item_array.count(),
            0);
  EXPECT_EQ(c->map.node_array.capacity(), 64);
  EXPECT_EQ(c->map.item_array.capacity(), item_capacity);
  for (int k = 0; k < base_ctrl_t::live_list_count; ++k) EXPECT_TRUE(c->live_list(k)->empty()) << k;
  EXPECT_EQ(c->edge_tree, nullptr);
  EXPECT_EQ(c->item_tree, nullptr);
  // The segment cache list is not a live list, so its entry survives the clear.
  EXPECT_EQ(c->segment_lru.count(), 1);
  EXPECT_EQ(c->map.start_position[0], 5);

  // The same map loads again behind the clear, with nothing listed.
  EXPECT_GT(c->load_map("/maps/road.mbd", nullptr), 0);
  EXPECT_EQ(c->map.node_array.count(), 3);
  EXPECT_TRUE(c->live_headquarters.empty());
}

TEST_F(base_ctrl_test, a_save_and_an_import_go_through_the_controller) {
  test_ctrl_t* c = ctrl_of(start());
  ASSERT_NE(c, nullptr);
  // The result is the number of bytes written, and load_map returns the same number when it reads
  // them back.
  const int32_t saved = c->save_map("/maps/copy.mbd");
  EXPECT_EQ(static_cast<size_t>(saved), vfs_text("/maps/road.mbd").size());
  const float offset[3] = {10000, 0, 0};
  EXPECT_EQ(c->load_map("/maps/copy.mbd", offset), saved);
  EXPECT_EQ(c->map.node_array.count(), 6);
  // The import appends: edges 0 and 1 were there already, so edge 2 is the first new one. Its node
  // 0 has been moved up by the 3 nodes already present and becomes 3.
  EXPECT_EQ(c->map.edge_array[2].nodes[0], 3);
  EXPECT_EQ(c->load_map("/maps/missing.mbd", nullptr), -1);
  EXPECT_EQ(c->map.node_array.count(), 6);
}

// Sky-switch ends count within 3000 in x and in z, faces included; each
// match reaches the registered environment, pinned, in list order.
TEST_F(base_ctrl_test, sky_switches_of_the_live_list_reach_the_pinned_environment) {
  game_bridge_t* b = start();
  test_ctrl_t* c = ctrl_of(b);
  ASSERT_NE(c, nullptr);
  test_env_t* env = env_of(b);
  auto sky = [&](float x, float z, uint32_t mask0, uint32_t mask1) {
    int32_t i = add_item(c->map, ITEM_SKY_SWITCH, x, 0, z);
    // The second end lies 100000 away in x, so a position can be near one end without being near
    // the other. Parameter 1 is the mask shown for the first end and parameter 3 the one for the
    // second.
    c->map.item_array[i].points[1][0] = x + 100000;
    item_param(c->map.item_array[i], 1) = mask0;
    item_param(c->map.item_array[i], 3) = mask1;
    return i;
  };
  int32_t near = sky(3000, -3000, LAYER_HILLS, LAYER_SEA);
  int32_t far = sky(3000.1f, 0, LAYER_DESERT, LAYER_MOUNTAINS);
  sky(0, 0, LAYER_DESERT, LAYER_DESERT);  // not active: never looked at
  // Listed in the reverse of the order they were added, so the expected masks prove that the list
  // decides the order and not the item array.
  list_item(c, c->live_sky_switches, far);
  list_item(c, c->live_sky_switches, near);
  const int locks_before = env->get_item()->locks;
  const float p[3] = {0, 0, 0};
  c->update_area_bits(p);
  EXPECT_EQ(env->shown, std::vector<uint32_t>{LAYER_HILLS});
  EXPECT_TRUE(env->locked_while_shown);
  EXPECT_EQ(env->get_item()->locks, locks_before);

  // Near both far ends: each mask in list order, and the last one stays.
  env->shown.clear();
  const float q[3] = {103000, 0, 0};
  c->update_area_bits(q);
  const std::vector<uint32_t> both = {LAYER_MOUNTAINS, LAYER_SEA};
  EXPECT_EQ(env->shown, both);
}

TEST_F(base_ctrl_test, find_place_without_a_name_gives_the_start_and_no_headquarters) {
  test_ctrl_t* c = ctrl_of(start());
  ASSERT_NE(c, nullptr);
  add_item(c->map, ITEM_HEADQUARTERS, 10, 0, 0);
  add_item(c->map, ITEM_HEADQUARTERS, -10, 0, 0);
  int32_t near = add_item(c->map, ITEM_HEADQUARTERS, 1, 0, 1);
  c->map.start_position[0] = 2;
  float pos[3] = {7, 7, 7};
  orvex::quat_t q(0, 1, 0, 0);
  // The -1 comes back even though three headquarters exist: without a name none is looked for. The
  // position and rotation start with other values to show that both are overwritten.
  EXPECT_EQ(c->find_place_by_name(nullptr, pos, &q), -1);
  EXPECT_EQ(pos[0], 2);
  EXPECT_EQ(q.w, 1);
  EXPECT_EQ(q.x, 0);

  // A city no item has leaves the place as given; the nearest headquarters still answers.
  q = orvex::quat_t(0, 0, 1, 0);
  pos[0] = pos[1] = pos[2] = 0;
  // From the origin, the item at (1, 1) is about 1.4 away and the others 10, so it is the one
  // returned.
  EXPECT_EQ(c->find_place_by_name("Nowhere", pos, &q), near);
  EXPECT_EQ(pos[0], 0);
  EXPECT_EQ(q.y, 1);
}

TEST_F(base_ctrl_test, the_base_bodies_answer_as_a_world_without_a_game) {
  test_ctrl_t* c = ctrl_of(start());
  ASSERT_NE(c, nullptr);
  float v[3] = {1, 2, 3};
  c->get_viewer_position(v);
  EXPECT_EQ(v[0] + v[1] + v[2], 0);
  c->camera_position[1] = 42;
  c->get_camera_position(v);
  EXPECT_EQ(v[1], 42);
  orvex::quat_t q(0, 1, 1, 1);
  c->get_viewer_orientation(&q);
  EXPECT_EQ(q.w, 1);
  EXPECT_EQ(q.x + q.y + q.z, 0);
  misc_item_t item{};
  EXPECT_TRUE(c->accept_mover(item));
  EXPECT_TRUE(c->accept_particles(item));
  EXPECT_TRUE(c->is_point_enabled(3));
  EXPECT_EQ(c->add_edge_sign(&c->map.edge_array[0]), -1);
  EXPECT_EQ(c->project_onto_road(v, v, q, false), nullptr);
  EXPECT_TRUE(c->get_hazard_list() == nullptr);
  EXPECT_STREQ(c->city_welcome_text(v), "<color value=ff000000>Welcome");
  // Missing edges are of no type.
  struct edge_case_t {
    int32_t index;
    int32_t type;
  } edges[] = {{-1, EDGE_EMPTY}, {0, EDGE_ROAD}, {2, EDGE_EMPTY}, {1 << 30, EDGE_EMPTY}};
  // The map has edges 0 and 1, so 2 is the first index past the end.
  for (const edge_case_t& e : edges) EXPECT_EQ(c->get_edge_type(e.index), e.type) << e.index;
}

TEST_F(base_ctrl_test, the_resource_server_is_made_at_minus_10_loaded_at_0_and_names_the_cities) {
  put("defs/cities/austin.def", "def city {\n idx:\"1\"\n name:\"Austin\"\n welcome:\"Howdy\"\n}\n");
  put("defs/cities/boise.def", "def city {\n idx:\"0\"\n name:\"Boise\"\n}\n");
  put("defs/world/roads.def", "def roads {\n road_look_count:\"2\"\n road_look_data1:\"1;1;0;1;;;;;;1;two\"\n}\n");
  test_ctrl_t* c = ctrl_of(start());
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->server_at, (std::vector<std::string>{"made", "loaded", "loaded"}));
  ASSERT_EQ(c->resource_server->count(RS_CITIES), 2);

  int32_t austin = add_item(c->map, ITEM_CITY, 0, 0, 0);
  // Parameter 4 of a city item is matched against the idx in the city files. No file has idx 7, so
  // the other item falls back to the default welcome.
  item_param(c->map.item_array[austin], 4) = 1;
  int32_t unnamed = add_item(c->map, ITEM_CITY, 50, 0, 0);
  item_param(c->map.item_array[unnamed], 4) = 7;
  list_item(c, c->live_cities, austin);
  list_item(c, c->live_cities, unnamed);
  const float at_austin[3] = {0, 0, 0}, at_unnamed[3] = {50, 0, 0};
  EXPECT_STREQ(c->city_welcome_text(at_austin), "Howdy");
  EXPECT_STREQ(c->city_welcome_text(at_unnamed), "<color value=ff000000>Welcome");
  float pos[3] = {9, 9, 9};
  orvex::quat_t q;
  c->find_place_by_name("AUSTIN", pos, &q);
  // The name matches regardless of case, and the place given is the item's second point.
  EXPECT_EQ(pos[0], c->map.item_array[austin].points[1][0]);

  struct look_case_t {
    int32_t look;
    const char* name;
  } looks[] = {{1, "two"}, {0, ""}, {-1, nullptr}, {2, nullptr}, {1 << 30, nullptr}};
  for (const look_case_t& l : looks) {
    edge_t e = c->map.edge_array[0];
    e.look = l.look;
    const road_look_t* r = c->get_edge_road_look(&e);
    // Look 0 is within the count of 2 but has no data, so it exists with an empty name.
    // EXPECT_STREQ tells that apart from null, which is the answer for an index out of range.
    EXPECT_STREQ(r ? r->name : nullptr, l.name) << l.look;
  }
}

TEST_F(base_ctrl_test, a_prefab_edge_names_its_prefab_through_its_look_and_a_dock_by_its_first_102_points) {
  prefab_bytes_t dock, far;
  dock.point_types = {5, PREFAB_POINT_DOCK};
  far.point_types.assign(103, 5);
  // Index 102 is the 103rd point, the first one beyond the 102 that are searched, so this prefab
  // is found but is no dock.
  far.point_types[102] = PREFAB_POINT_DOCK;
  put("prefabs/dock.pfb", dock.text());
  put("prefabs/far.pfb", far.text());
  put("defs/world/prefabs.def",
      "def prefabs {\n prefab_count:\"2\"\n prefab0:\"/prefabs/dock.pfb\"\n prefab1:\"/prefabs/far.pfb\"\n"
      " look_count:\"4\"\n look0:\"dock:0\"\n look1:\"far:1\"\n look2:\"lost:5\"\n look3:\"none:-1\"\n}\n");
  test_ctrl_t* c = ctrl_of(start());
  ASSERT_NE(c, nullptr);
  const resource_server_t& rs = *c->resource_server;
  struct prefab_case_t {
    int32_t type;
    int32_t look;
    const prefab_def_t* prefab;
    bool dock;
  } cases[] = {{EDGE_PREFAB, 0, &rs.prefabs[0], true}, {EDGE_PREFAB, 1, &rs.prefabs[1], false},
               {EDGE_PREFAB, 2, nullptr, false},       {EDGE_PREFAB, 3, nullptr, false},
               {EDGE_PREFAB, -1, nullptr, false},      {EDGE_PREFAB, 4, nullptr, false},
               {EDGE_ROAD, 0, nullptr, false}};
  for (const prefab_case_t& k : cases) {
    edge_t e{};
    e.type = k.type;
    e.look = k.look;
    // Compares addresses, so the answer must be the server's own entry. Null covers a look naming
    // prefab 5 or -1, a look index outside the 4 defined, and a road edge whose look would
    // otherwise be valid.
    EXPECT_EQ(c->get_edge_prefab(&e), k.prefab) << k.type << " " << k.look;
    EXPECT_EQ(c->is_loading_dock(&e), k.dock) << k.type << " " << k.look;
  }
  EXPECT_EQ(c->get_edge_prefab(nullptr), nullptr);
}

// Destroy 0 lets go of the map and the lists, 10 of the cache order and the trees.
TEST_F(base_ctrl_test, the_destroy_codes_release_the_map_then_the_cache) {
  game_bridge_t* b = start();
  test_ctrl_t* c = ctrl_of(b);
  ASSERT_NE(c, nullptr);
  list_item(c, c->live_movers, add_item(c->map, ITEM_MOVER, 0, 0, 0));
  c->segment_lru.append(3);
  if (c->edge_tree) vxapi::mem_sys_free(c->edge_tree);
  c->edge_tree = static_cast<aabb_node_t*>(vxapi::mem_sys_alloc(64));
  // Drops the three init lines so that the comparison sees the destroy codes alone.
  trace().clear();
  // The controller goes with its block, so c must not be used after this. What it left behind is
  // read from the trace.
  b->destroy_all_eblocks();
  const std::vector<std::string> want = {
      "destroy 0 nodes 0 items 0 listed 0 order kept trees kept server unloaded",
      "destroy 10 nodes 0 items 0 listed 0 order freed trees freed server freed"};
  EXPECT_EQ(trace(), want);
}

}  // namespace
