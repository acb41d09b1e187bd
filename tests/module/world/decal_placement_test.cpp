// The decal placement manager and the placer in worlds of a test process:
// one decal entity per script and world, the class trim with limit 0, the
// expiry after the last piece, casts that miss, and the placer's seeded
// directions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/item_lock.h"
#include "engine/vfs/temp_tree.h"
#include "frame/net_client_proc.h"
#include "support/log_capture.h"
#include "vx/item.h"
#include "world/decal_entity.h"
#include "world/decal_placement.h"
#include "world/decal_placer.h"
#include "world/physproc.h"
#include "world/world_types.h"
#include "world_fixture.h"

namespace {

// Its two worlds differ in the serial stored as bridge_serial. queue_insert is overridden with an
// empty body, so a proto handed to the process is dropped and the tests look at entities and
// pieces alone.
class world_proc_t : public net_client_proc {
 public:
  explicit world_proc_t(uint32_t serial) : net_client_proc(0) { bridge_serial = serial; }
  void queue_insert(r_proto_t*) override {}
};

// Two worlds, indexed 0 and 1, share one floor. Each test places decals through place(),
// decal_place() or a placer script, then reads them back through pieces() and spots(). TearDown
// checks that nothing is left behind.
class decal_placement_test : public module_test {
 protected:
  void SetUp() override {
    module_test::SetUp();
    tree.mount();
    entity_register(&decal_wrap_record);
    entity_register(&decal_plain_record);
    entity_register(&decal_wrap_placer_record);
    put("/scripts/decals/a.esc", "def decals.wrap { type_class:\"1\" x_scale:\"100\" y_scale:\"100\" }\n");
    put("/scripts/decals/b.esc", "def decals.wrap { type_class:\"2\" x_scale:\"100\" y_scale:\"100\" }\n");
    put("/scripts/decals/free.esc", "def decals.wrap { type_class:\"0x1FF\" x_scale:\"100\" y_scale:\"100\" }\n");
    put("/scripts/decals/not_a_decal.esc", "def decals.wrap.placer { decal_count:\"0\" }\n");
    // The floor lies at y 0 and spans -5000 to 5000, wide enough for all the contacts and downward
    // casts below.
    geo = new tri_geo_t;
    geo->add_floor(0.0f, -5000.0f, 5000.0f);
    geo->build();
    for (uint32_t serial : {7u, 8u}) {
      auto* p = new world_proc_t(serial);
      p->set_name("world");
      vxapi::process_add(p, 0);
      physproc_insert(p->physics, geo);
      worlds.push_back(p);
    }
  }
  // The blocks go first, while the geometry is still in its world, and the counters are read only
  // once both worlds are empty. A use or a cache entry that outlives its decal therefore fails
  // whichever test caused it. The fixture's own reference to geo is dropped after the base
  // teardown.
  void TearDown() override {
    for (world_proc_t* p : worlds) {
      p->destroy_all_eblocks();
      physproc_remove(p->physics, geo);
    }
    EXPECT_EQ(decal_placement_users(), 0) << "every decal gave its use back";
    EXPECT_EQ(decal_placement_cache_size(), 0u);
    module_test::TearDown();
    geo->release();
    vx_entity_classes_reset();
    vx_mm_reset();
    temp_tree_t::unmount();
  }
  void put(const std::string& path, const std::string& text) { temp_tree_t::put(tree.base(), path, text); }
  // Only x, z and the geometry are chosen here. The y of the point stays as contact_reset leaves
  // it, and the direction points down onto the floor.
  cd_contact_t contact_at(float x, float z) {
    cd_contact_t c;
    contact_reset(c);
    c.geom = geo;
    c.point[0] = x, c.point[2] = z;
    c.direction[1] = -1;
    return c;
  }
  c_item_t* place(int world, const char* script, float x, bool keep = false) {
    return decal_placement_apply(worlds[static_cast<size_t>(world)], contact_at(x, 0), script, nullptr, keep);
  }
  // Gives null for a null item and also for an entity of another class, so pieces() answers 0 in
  // both cases as well as for a decal without pieces.
  static decal_wrap_t* decal(c_item_t* item) { return item ? dynamic_cast<decal_wrap_t*>(entity_of_item(item)) : nullptr; }
  static size_t pieces(c_item_t* item) {
    decal_wrap_t* d = decal(item);
    return d ? static_cast<size_t>(d->piece_list().count()) : 0;
  }
  // The centres of the decal's pieces, x and z.
  static std::vector<std::pair<float, float>> spots(c_item_t* item) {
    // Vertices are packed as x, y, z, so the sum reads offsets 0 and 2 of each triple and skips
    // the height. Corners at x 250, 250, 350 and 350 average to 300.
    std::vector<std::pair<float, float>> out;
    if (decal_wrap_t* d = decal(item))
      for (decal_piece_t& p : d->piece_list()) {
        float x = 0, z = 0;
        for (uint32_t i = 0; i < p.vertex_count; ++i) x += p.vertices[3 * i], z += p.vertices[3 * i + 2];
        out.emplace_back(x / static_cast<float>(p.vertex_count), z / static_cast<float>(p.vertex_count));
      }
    return out;
  }
  // Runs a placer script in a world; the decal item its script made, if any.
  c_item_t* run_placer(int world, const std::string& fields) {
    // The same path is rewritten on each call, and the lookup afterwards is by a.esc, so the
    // fields have to name that script for the result to mean anything. The item found may also
    // come from an earlier call in the same world; a test that runs the placer twice in one world
    // clears it in between.
    put("/scripts/placer.esc", "def decals.wrap.placer { " + fields + " }\n");
    world_proc_t* p = worlds[static_cast<size_t>(world)];
    eblock_t* b = p->spawn_entity("/scripts/placer.esc");
    EXPECT_NE(b, nullptr);
    if (b) {
      EXPECT_TRUE(p->init_eblock(b));
    }
    return decal_placement_find(p, "/scripts/decals/a.esc");
  }

  temp_tree_t tree;
  tri_geo_t* geo = nullptr;
  std::vector<world_proc_t*> worlds;
};

TEST_F(decal_placement_test, one_script_shares_a_decal_per_world_and_another_world_spawns_its_own) {
  c_item_t* a = place(0, "/scripts/decals/a.esc", 0);
  ASSERT_NE(a, nullptr);
  // Neither the new position nor the keep flag is part of the identity: the same script in the
  // same world returns the same item.
  EXPECT_EQ(place(0, "/scripts/decals/a.esc", 500, true), a);
  EXPECT_EQ(decal_placement_cache_size(), 1u);
  EXPECT_STREQ(decal(a)->script, "/scripts/decals/a.esc");
  c_item_t* other = place(1, "/scripts/decals/a.esc", 0);
  ASSERT_NE(other, nullptr);
  EXPECT_NE(other, a);
  EXPECT_EQ(decal_placement_cache_size(), 2u);
}

TEST_F(decal_placement_test, scripts_whose_paths_differ_past_sixty_three_characters_keep_their_own_decals) {
  // The stem is 16 + 60 = 76 characters long, so the two paths first differ at the 77th. A key cut
  // at 63 characters would hand the second call the first decal.
  const std::string stem = "/scripts/decals/" + std::string(60, 'x');
  for (const char* end : {"1.esc", "2.esc"})
    put(stem + end, "def decals.wrap { type_class:\"3\" x_scale:\"100\" y_scale:\"100\" }\n");
  c_item_t* one = place(0, (stem + "1.esc").c_str(), 0, true);
  c_item_t* two = place(0, (stem + "2.esc").c_str(), 0, true);
  ASSERT_NE(one, nullptr);
  ASSERT_NE(two, nullptr);
  EXPECT_NE(one, two);
  EXPECT_EQ(decal_placement_cache_size(), 2u);
}

TEST_F(decal_placement_test, a_script_that_makes_no_decal_gives_null_and_leaves_the_cache) {
  // One good decal is cached first, so the checks below show that a failure neither adds an entry
  // nor removes the existing one.
  place(0, "/scripts/decals/a.esc", 0);
  log_capture_t log;
  EXPECT_EQ(place(0, "/scripts/decals/missing.esc", 0), nullptr);
  EXPECT_EQ(place(0, "/scripts/decals/not_a_decal.esc", 0), nullptr);
  EXPECT_EQ(decal_placement_cache_size(), 1u);
  EXPECT_TRUE(log.contains("not_a_decal.esc")) << log.text();
  // This segment crosses the floor, so the cast does find a contact and the null result comes from
  // the script that cannot be spawned.
  const float start[3] = {0, 100, 0}, end[3] = {0, -100, 0};
  EXPECT_EQ(decal_place(worlds[0], start, end, nullptr, "/scripts/decals/missing.esc", nullptr, false, -1), nullptr);
  EXPECT_EQ(decal_placement_cache_size(), 1u);
}

TEST_F(decal_placement_test, with_limit_zero_unkept_pieces_last_until_their_class_places_again) {
  c_item_t* a = place(0, "/scripts/decals/a.esc", 0);
  EXPECT_EQ(pieces(a), 1u);
  place(0, "/scripts/decals/a.esc", 300);
  EXPECT_EQ(pieces(a), 1u) << "the earlier piece gave way";
  EXPECT_EQ(spots(a)[0].first, 300.0f);
  c_item_t* b = place(0, "/scripts/decals/b.esc", -300);
  EXPECT_EQ(pieces(a), 1u) << "another class leaves it";
  EXPECT_EQ(pieces(b), 1u);
  // Placing the kept piece at 600 pushes out the unkept one at 300. Placing at 900 then finds only
  // a kept piece, so 600 and 900 remain and the class list counts 2.
  place(0, "/scripts/decals/a.esc", 600, true);
  place(0, "/scripts/decals/a.esc", 900, true);
  EXPECT_EQ(pieces(a), 2u) << "the unkept one went, the kept ones stay";
  EXPECT_EQ(decal_placement_class_size(1), 2u);

  // 0x1FF is 511, and its low byte is 255, the class the script ends up in.
  c_item_t* free = place(0, "/scripts/decals/free.esc", 0);
  place(0, "/scripts/decals/free.esc", 200);
  EXPECT_EQ(pieces(free), 2u) << "class 255 has no list and is never trimmed";
}

TEST_F(decal_placement_test, an_expired_decal_goes_three_seconds_later_unless_it_wraps_again) {
  c_item_t* a = place(0, "/scripts/decals/a.esc", 0);
  world_proc_t* w = worlds[0];
  // Removing the only piece leaves the decal empty, which starts the three second countdown in
  // life.
  ASSERT_TRUE(decal(a)->remove_pieces(1));
  EXPECT_FLOAT_EQ(decal(a)->life, 3.0f);
  EXPECT_EQ(decal_placement_class_size(1), 0u) << "out of the class list";
  // Each handler call now takes 2 seconds off. After the first one 1 second is left, so the decal
  // must still be found in the cache.
  w->timer.delta = 2.0f;
  decal(a)->handler();
  EXPECT_EQ(place(0, "/scripts/decals/a.esc", 0), a) << "still cached within the three seconds";
  EXPECT_FLOAT_EQ(decal(a)->life, -1.0f) << "the wrap made it permanent";
  // With life at -1 the countdown is off, and this call must not end the decal even though 2 more
  // seconds pass.
  decal(a)->handler();
  // The countdown starts afresh from 3: the next handler call leaves 1 and the decal stays cached,
  // the one after passes zero and ends the block.
  ASSERT_TRUE(decal(a)->remove_pieces(1));
  decal(a)->handler();
  EXPECT_EQ(decal_placement_cache_size(), 1u);
  decal(a)->handler();
  EXPECT_EQ(decal_placement_cache_size(), 0u) << "the block ended and left the cache";
  // The old item is not read from here on, since its block has ended. The new placement has to
  // spawn a fresh decal, which holds just its own piece.
  c_item_t* again = place(0, "/scripts/decals/a.esc", 0);
  EXPECT_NE(again, nullptr);
  EXPECT_EQ(pieces(again), 1u);
}

TEST_F(decal_placement_test, a_cast_that_misses_places_nothing_and_a_hit_lays_at_the_contact) {
  // The first segment stops at y 50, above the floor at 0. The second runs from 100 to -100 and
  // meets the floor halfway, straight below its start at x 200.
  const float start[3] = {200, 100, 0}, miss[3] = {200, 50, 0}, hit[3] = {200, -100, 0};
  EXPECT_EQ(decal_place(worlds[0], start, miss, nullptr, "/scripts/decals/a.esc", nullptr, false, -1), nullptr);
  EXPECT_EQ(decal_placement_cache_size(), 0u);
  c_item_t* a = decal_place(worlds[0], start, hit, nullptr, "/scripts/decals/a.esc", nullptr, false, -1);
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(spots(a).size(), 1u);
  EXPECT_FLOAT_EQ(spots(a)[0].first, 200.0f);
  c_item_t* spread = decal_place(worlds[0], start, hit, nullptr, "/scripts/decals/b.esc", nullptr, true, 50.0f);
  EXPECT_EQ(pieces(spread), 1u) << "one geom in the spread";
}

TEST_F(decal_placement_test, the_placer_casts_its_count_from_one_seed) {
  EXPECT_EQ(run_placer(0, "decal_count:\"0\" decal_script:\"/scripts/decals/a.esc\" position:\"0 100 0\" "
                          "project_direction:\"0 -100 0\""),
            nullptr)
      << "a count of 0 places nothing";

  // World 1 is used so that world 0 shows what the zero count left behind: the final cache size of
  // 1 is this decal alone. All three pieces stay, although unkept pieces of class 1 placed by
  // place() would give way to one another.
  c_item_t* still = run_placer(1, "decal_count:\"3\" decal_script:\"/scripts/decals/a.esc\" position:\"0 100 0\" "
                                  "project_direction:\"0 -100 0\"");
  ASSERT_EQ(spots(still).size(), 3u) << "no fluctuation: three pieces on one decal";
  for (const auto& s : spots(still)) {
    EXPECT_NEAR(s.first, 0.0f, 1e-3f);
    EXPECT_NEAR(s.second, 0.0f, 1e-3f);
  }
  EXPECT_EQ(decal_placement_cache_size(), 1u);
}

TEST_F(decal_placement_test, the_editor_starts_the_target_just_below_the_placer) {
  // This entity is created directly and belongs to no world, so the test deletes it itself.
  auto* p = dynamic_cast<decal_wrap_placer_t*>(entity_create("decals.wrap.placer"));
  ASSERT_NE(p, nullptr);
  p->position = orvex::vec_t(10, 20, 30);
  // A result of 0 means the field was given a starting value: y 20 becomes 10 while x and z are
  // copied from the position. The count field has no such value and returns nonzero.
  EXPECT_EQ(p->edit_set_initial(&decal_wrap_placer_t::evd_project_direction), 0);
  EXPECT_EQ(p->project_direction, orvex::vec_t(10, 10, 30));
  EXPECT_NE(p->edit_set_initial(&decal_wrap_placer_t::evd_decal_count), 0);
  entity_delete(p);
}

TEST_F(decal_placement_test, one_seed_gives_one_sequence_and_a_miss_places_nothing) {
  const std::string fields = "decal_count:\"4\" decal_script:\"/scripts/decals/a.esc\" position:\"0 100 0\" "
                             "project_direction:\"0 -100 0\" fluctuation:\"30 30 0\" ";
  // The two runs use separate worlds so that each starts without a decal. The spots are compared
  // exactly, because the same seed must repeat the same arithmetic.
  const auto first = spots(run_placer(0, fields + "rand_seed:\"99\""));
  const auto second = spots(run_placer(1, fields + "rand_seed:\"99\""));
  ASSERT_EQ(first.size(), 4u);
  EXPECT_EQ(first, second);
  // Without this check, a placer that ignored the fluctuation would pass the comparison above with
  // four equal spots.
  EXPECT_NE(first[0], first[1]) << "the directions vary";
  // World 1 still holds the four pieces of the second run. Left in place, they would be counted
  // with those of seed 100.
  worlds[1]->destroy_all_eblocks();
  const auto third = spots(run_placer(1, fields + "rand_seed:\"100\""));
  EXPECT_NE(third, first);

  // World 0 is cleared for the same reason: the lookup would otherwise find the first run's decal
  // with its four pieces.
  worlds[0]->destroy_all_eblocks();
  c_item_t* none = run_placer(0, "decal_count:\"2\" decal_script:\"/scripts/decals/a.esc\" position:\"0 100 0\" "
                                 "project_direction:\"0 300 0\"");
  EXPECT_EQ(pieces(none), 0u) << "aimed up: nothing is hit";
}

}  // namespace
