/*
 * Runs segment casts and box queries over triangle floors held by a physproc_t and checks which
 * hits reach its result list, and in what order. A test inserts geoms, casts through them, then
 * reads the returned contact and the list in the process, which a later cast replaces. A filter is
 * a function with a context pointer; its answer for a geom skips it, ends the list there or lets
 * the cast go on. The contact list is also tested alone with made-up contacts, and a filter that
 * casts again checks that nested casts keep their results apart.
 */
#include "world/physproc.h"

#include <algorithm>
#include <map>

#include "support/log_capture.h"
#include "world_fixture.h"

namespace {

// Filter results by geom; geoms not named get the fallback.
struct filter_table_t {
  std::map<cd_geo_t*, int32_t> by_geom;
  int32_t fallback = 1;
  int calls = 0;
  // It is static so that it fits a plain function pointer. The ctx must be the table that filter()
  // put in, since the cast back from void* checks nothing.
  static int32_t call(void* ctx, int zero, cd_geo_t* g) {
    auto* t = static_cast<filter_table_t*>(ctx);
    EXPECT_EQ(zero, 0);
    ++t->calls;
    // Presence in the map decides, not the value, so a geom listed with 0 is skipped and does not
    // get the fallback.
    auto it = t->by_geom.find(g);
    return it == t->by_geom.end() ? t->fallback : it->second;
  }
  // The filter points at this table, so the table must stay alive and in place for as long as
  // casts use the filter.
  physproc_filter_t filter() { return {call, this}; }
};

// Owns the process under test and one reference to each geom in geoms. A test that takes a geom
// out of the process itself must also add it to removed, or TearDown will try to remove it again.
class physproc_test : public world_test {
 protected:
  void SetUp() override {
    world_test::SetUp();
    proc = std::make_unique<physproc_t>();  // needs the bound engine
  }
  void TearDown() override {
    // Each geom leaves the process before its reference is dropped, and the process is destroyed
    // before the base fixture takes the engine down.
    for (tri_geo_t* g : geoms) {
      if (inserted(g)) physproc_remove(*proc, g);
      g->release();
    }
    proc.reset();
    world_test::TearDown();
  }
  // This goes by the test's own list and does not ask the process.
  bool inserted(tri_geo_t* g) { return std::find(removed.begin(), removed.end(), g) == removed.end(); }
  // A floor of two triangles at height y over x, z in [-50, 50], inserted.
  tri_geo_t* floor_at(float y, uint32_t surface = 0) {
    tri_geo_t* g = new tri_geo_t;
    g->add_floor(y, -50, 50, surface);
    g->build(1);
    physproc_insert(*proc, g);
    // The fixture keeps the reference from new and releases it in TearDown, so tests only borrow
    // the returned pointer.
    geoms.push_back(g);
    return g;
  }
  // The segment runs from y = 30 down to y = -10. Contact distances are squared, so a floor at 20
  // is at 100, one at 10 at 400 and one at 0 at 900. With x = 0, z = 1 keeps the hit off the
  // diagonals of the square floor, so it lies inside one triangle and not on their shared edge.
  cd_contact_t* cast_down(const physproc_filter_t* f, const std::vector<uint16_t>& codes = {}, float x = 0) {
    const float a[3] = {x, 30, 1}, b[3] = {x, -10, 1};
    return physproc_cast(*proc, a, b, f, codes.data(), static_cast<int>(codes.size()), 0);
  }
  // Keeps the order of the list, since that order is part of what the tests check.
  std::vector<float> result_heights() {
    std::vector<float> ys;
    for (const cd_contact_t& c : proc->results().entries) ys.push_back(c.point[1]);
    return ys;
  }

  std::unique_ptr<physproc_t> proc;
  std::vector<tri_geo_t*> geoms;
  std::vector<tri_geo_t*> removed;
};

TEST_F(physproc_test, the_default_filter_blocks_at_the_nearest_hit) {
  floor_at(0);
  // The nearest floor is inserted second, so neither the first nor the last insertion can pass for
  // the nearest hit.
  tri_geo_t* mid = floor_at(20);
  floor_at(10);
  cd_contact_t* c = cast_down(nullptr);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->geom, mid);
  EXPECT_FLOAT_EQ(c->point[1], 20.0f);
  // The distance is squared: from y = 30 to y = 20 is 10, which gives 100.
  EXPECT_FLOAT_EQ(c->distance, 100.0f);
  EXPECT_EQ(c->direction[1], -1.0f);
  EXPECT_EQ(c->orientation[0], 1.0f);
  EXPECT_EQ(c->part, CD_NO_ITEM);
  // A floor has two triangles, so the item is 0 or 1.
  EXPECT_LT(c->item, 2u);
  EXPECT_EQ(c->stored, 0);
  // The segment crosses three floors, but a blocking hit leaves nothing beyond it in the list.
  EXPECT_EQ(proc->results().size(), 1u);
}

TEST_F(physproc_test, filters_skip_block_or_pass_through) {
  tri_geo_t* g0 = floor_at(0);
  tri_geo_t* g10 = floor_at(10);
  tri_geo_t* g20 = floor_at(20);
  // The fallback is the answer for geoms missing from by_geom. With g10 blocking and a fallback of
  // 1, the floor at 20 passes through, the one at 10 ends the list and the one at 0 is left out,
  // giving 20, 10. A fallback of 2 blocks, so with g20 skipped the list is just 10.
  struct case_t {
    const char* what;
    std::map<cd_geo_t*, int32_t> by_geom;
    int32_t fallback;
    std::vector<float> heights;  // the result list, in order
  } cases[] = {
      {"all pass through: every hit, nearest first", {}, 1, {20, 10, 0}},
      {"any non-zero but 2 passes through", {}, -7, {20, 10, 0}},
      {"a blocking geom ends the list", {{g10, PHYSPROC_BLOCKING}}, 1, {20, 10}},
      {"skipped geoms are not hit", {{g20, PHYSPROC_SKIP}}, 1, {10, 0}},
      {"skipping the blocker reaches the next", {{g20, PHYSPROC_SKIP}}, 2, {10}},
      {"all skipped", {}, 0, {}},
      {"a far blocker keeps nearer pass-through hits", {{g0, PHYSPROC_BLOCKING}}, 1, {20, 10, 0}},
  };
  for (const case_t& k : cases) {
    filter_table_t t{k.by_geom, k.fallback};
    const physproc_filter_t f = t.filter();
    cd_contact_t* c = cast_down(&f);
    EXPECT_EQ(result_heights(), k.heights) << k.what;
    // A null return has to go together with an empty list; otherwise the returned contact is the
    // last one.
    if (k.heights.empty()) {
      EXPECT_EQ(c, nullptr) << k.what;
    } else {
      ASSERT_NE(c, nullptr) << k.what;
      EXPECT_EQ(c->point[1], k.heights.back()) << "the cast returns the last entry: " << k.what;
    }
  }
}

TEST_F(physproc_test, pass_through_hits_just_beyond_the_blocker_stay_within_the_window) {
  // Squared distances from the start (y = 30): 400.04 and 400.4 against the
  // blocker's 400; only what lies within 0.1 of it is kept.
  tri_geo_t* near = floor_at(9.999f);
  floor_at(9.99f);  // 400.4 away: beyond the window
  tri_geo_t* blocker = floor_at(10);
  filter_table_t t{{{blocker, PHYSPROC_BLOCKING}}, 1};
  const physproc_filter_t f = t.filter();
  cd_contact_t* c = cast_down(&f);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->geom, blocker);
  ASSERT_EQ(proc->results().size(), 2u);
  // The list is not strictly nearest first here: the pass-through hit at 400.04 stays in front of
  // the blocker at 400, because the blocker goes to the end. That is what lets the cast return the
  // last entry.
  EXPECT_EQ(proc->results()[0].geom, near);
}

TEST_F(physproc_test, skip_codes_let_a_cast_through_faces_and_surfaces) {
  floor_at(0, 3);
  floor_at(20, 7);  // normals point up (+y)
  struct case_t {
    const char* what;
    bool down;
    std::vector<uint16_t> codes;
    std::vector<float> heights;
  } cases[] = {
      {"no codes", true, {}, {20, 0}},
      {"front faces skipped from above", true, {PHYSPROC_SKIP_FRONT}, {}},
      {"back faces skipped, seen from above", true, {PHYSPROC_SKIP_BACK}, {20, 0}},
      {"back faces skipped from below", false, {PHYSPROC_SKIP_BACK}, {}},
      {"front faces skipped, seen from below", false, {PHYSPROC_SKIP_FRONT}, {0, 20}},
      {"a surface code", true, {7}, {0}},
      {"surface codes in a list", true, {9, 3, 7}, {}},
      {"a face code and a surface code", false, {PHYSPROC_SKIP_FRONT, 3}, {20}},
  };
  // Both floors pass through, so a height missing from the list can only be due to the codes.
  filter_table_t t{{}, 1};
  const physproc_filter_t f = t.filter();
  // The normals point up, so a cast from above meets front faces and one from below meets back
  // faces. In the last case the cast goes up: skipping front faces drops nothing, code 3 drops the
  // floor at 0, and 20 is left. An upward cast starts at y = -10, so it lists 0 before 20.
  for (const case_t& k : cases) {
    const float top[3] = {0, 30, 1}, bottom[3] = {0, -10, 1};
    physproc_cast(*proc, k.down ? top : bottom, k.down ? bottom : top, &f, k.codes.data(),
                  static_cast<int>(k.codes.size()), 0);
    EXPECT_EQ(result_heights(), k.heights) << k.what;
  }
}

TEST_F(physproc_test, flags_reach_the_segment_tests_and_a_zero_length_cast_finds_nothing) {
  tri_geo_t* g = floor_at(0);
  const float a[3] = {0, 10, 0}, b[3] = {0, -10, 0};
  ASSERT_NE(physproc_cast(*proc, a, b, nullptr, nullptr, 0, 0x1234), nullptr);
  // The floor records the flags its segment test was given, which shows that the cast hands them
  // on unchanged.
  EXPECT_EQ(g->last_flags, 0x1234u);
  const float c[3] = {0, 0.0005f, 0};
  EXPECT_EQ(physproc_cast(*proc, c, c, nullptr, nullptr, 0, 0), nullptr);
  // This segment is 0.0005 long and runs level just above the floor.
  const float d[3] = {0, 0.0005f, 0.0005f};
  EXPECT_EQ(physproc_cast(*proc, c, d, nullptr, nullptr, 0, 0), nullptr);
  // The first cast left a hit, so an empty list also shows that a cast that finds nothing clears
  // the earlier results.
  EXPECT_TRUE(proc->results().empty());
}

TEST_F(physproc_test, an_unbounded_geom_takes_part_in_every_query_its_filter_accepts) {
  tri_geo_t* g = new tri_geo_t;
  g->unbounded = true;
  g->add_floor(0, 5000, 5100);  // far from any box below, and not hashed
  g->build(1);
  physproc_insert(*proc, g);
  geoms.push_back(g);
  std::vector<cd_geo_t*> out;
  const float a[3] = {-10, -10, -10}, b[3] = {10, 10, 10};
  EXPECT_TRUE(physproc_query_box(*proc, a, b, out, nullptr));
  EXPECT_EQ(out, std::vector<cd_geo_t*>{g});
  filter_table_t none{{}, 0};
  const physproc_filter_t skip = none.filter();
  out.clear();
  // Being unbounded gets the geom past the box test but not past the filter, which answers 0 here.
  EXPECT_FALSE(physproc_query_box(*proc, a, b, out, &skip));
  // A cast over its triangles hits them though its box says nothing.
  const float top[3] = {5050, 10, 5050}, bottom[3] = {5050, -10, 5050};
  cd_contact_t* c = physproc_cast(*proc, top, bottom, nullptr, nullptr, 0, 0);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->geom, g);
  // The same segment hit the geom a moment ago, so only the filter can have kept it out.
  EXPECT_EQ(physproc_cast(*proc, top, bottom, &skip, nullptr, 0, 0), nullptr);
}

TEST_F(physproc_test, box_queries_test_the_bounding_sphere_inclusively_with_corners_in_any_order) {
  tri_geo_t* g = new tri_geo_t;
  g->add_floor(0, -10, 10);
  g->build(1);
  g->sphere_radius = 10.0f;  // centre (100, 0, 0) in the world
  g->position[0] = 100.0f;
  physproc_insert(*proc, g);
  geoms.push_back(g);
  // The sphere spans x from 90 to 110. A box ending at 90 just touches it and counts, one ending
  // at 89.99 misses by 0.01, and one ending at 150 reaches past it.
  struct case_t {
    float hi_x;
    bool found;
  } cases[] = {{90.0f, true}, {89.99f, false}, {150.0f, true}};
  for (const case_t& k : cases) {
    const float lo[3] = {0, -1, -1}, hi[3] = {k.hi_x, 1, 1};
    // The two low bits of order choose the swaps: 0 swaps nothing, 1 swaps x, 2 swaps y and 3
    // swaps both, so a need not be the low corner.
    for (int order = 0; order < 4; ++order) {
      // Swap the corners on x and on y independently.
      float a[3] = {lo[0], lo[1], lo[2]}, b[3] = {hi[0], hi[1], hi[2]};
      if (order & 1) std::swap(a[0], b[0]);
      if (order & 2) std::swap(a[1], b[1]);
      std::vector<cd_geo_t*> out;
      EXPECT_EQ(physproc_query_box(*proc, a, b, out, nullptr), k.found) << k.hi_x << " order " << order;
      EXPECT_EQ(out.size(), k.found ? 1u : 0u);
    }
  }
}

TEST_F(physproc_test, removing_a_geom_and_the_insert_and_remove_faults) {
  tri_geo_t* g = floor_at(0);
  {
    // This capture ends with its block, so the message about the second insert cannot mix with the
    // lines checked after the removal.
    log_capture_t log;
    physproc_insert(*proc, g);  // twice
    EXPECT_TRUE(log.contains("already inserted into physproc"));
    EXPECT_EQ(proc->geom_count(), 1u);
  }
  physproc_remove(*proc, g);
  // Without this entry TearDown would remove the geom a second time.
  removed.push_back(g);
  EXPECT_EQ(proc->geom_count(), 0u);
  EXPECT_EQ(cast_down(nullptr), nullptr);
  log_capture_t log;
  // The fixture still holds a reference, so g is a live object that is merely no longer in the
  // process.
  physproc_remove(*proc, g);
  ASSERT_FALSE(log.lines().empty());
  EXPECT_NE(log.lines().back().find("trying to remove geom not inserted into physproc ("), std::string::npos);
  // The question marks are escaped because two of them before a quote form a trigraph in older C++
  // standards and would become another character.
  EXPECT_NE(log.lines().back().find(" '\?\?')"), std::string::npos);
}

TEST_F(physproc_test, a_primitive_listed_twice_in_a_tree_gives_one_contact) {
  tri_geo_t* g = new tri_geo_t;
  g->add_floor(0, -50, 50);
  g->build(1, {0, 0, 1});  // item words repeated in further leaves
  physproc_insert(*proc, g);
  geoms.push_back(g);
  filter_table_t t{{}, 1};
  const physproc_filter_t f = t.filter();
  ASSERT_NE(cast_down(&f), nullptr);
  // The filter passes everything through, so a repeated hit would not be cut off by a blocker. The
  // list stays at one because a contact with the same geom and item replaces the entry already
  // there.
  EXPECT_EQ(proc->results().size(), 1u);
}

cd_contact_t contact(cd_geo_t* g, uint32_t item, float distance) {
  cd_contact_t c;
  contact_reset(c);
  c.geom = g;
  c.item = item;
  c.distance = distance;
  // A marker that the insert has to clear: the list test expects 0 in each stored entry.
  c.stored = 9;
  return c;
}

TEST(contact_list, sorted_and_append_inserts_keep_one_entry_per_primitive) {
  // These are made-up addresses that only tell two geoms apart, so the list may compare them but
  // must not follow them.
  auto* g = reinterpret_cast<cd_geo_t*>(0x1000);
  auto* h = reinterpret_cast<cd_geo_t*>(0x2000);
  // One insert. The window eps matters for CONTACT_APPEND; the sorted inserts here pass 0.
  struct op_t {
    cd_contact_t c;
    contact_insert_mode_t mode;
    float eps;
  };
  struct case_t {
    const char* what;
    std::vector<op_t> ops;
    std::vector<float> distances;
  } cases[] = {
      {"sorted",
       {{contact(g, 1, 5), CONTACT_SORTED, 0},
        {contact(g, 2, 1), CONTACT_SORTED, 0},
        {contact(g, 3, 3), CONTACT_SORTED, 0}},
       {1, 3, 5}},
      {"equal distances go after the equal ones",
       {{contact(g, 1, 2), CONTACT_SORTED, 0}, {contact(h, 1, 2), CONTACT_SORTED, 0}},
       {2, 2}},
      {"the same primitive replaces its entry",
       {{contact(g, 1, 5), CONTACT_SORTED, 0},
        {contact(g, 2, 3), CONTACT_SORTED, 0},
        {contact(g, 1, 1), CONTACT_SORTED, 0}},
       {1, 3}},
      {"another geom's item is another primitive",
       {{contact(g, 1, 5), CONTACT_SORTED, 0}, {contact(h, 1, 6), CONTACT_SORTED, 0}},
       {5, 6}},
      {"append drops what lies beyond the window",
       {{contact(g, 1, 1), CONTACT_SORTED, 0},
        {contact(g, 2, 4.05f), CONTACT_SORTED, 0},
        {contact(g, 3, 4.2f), CONTACT_SORTED, 0},
        {contact(h, 9, 4), CONTACT_APPEND, 0.1f}},
       {1, 4.05f, 4}},
  };
  // In the replace case 5 and 3 sort to 3, 5; then item 1 comes again at 1, its old entry at 5
  // goes and 1, 3 is left. In the append case the new contact is at 4 with a window of 0.1, so 4.2
  // is dropped, 4.05 stays, and the 4 goes to the end without being sorted in.
  for (const case_t& k : cases) {
    contact_list_t list;
    for (const op_t& o : k.ops) contact_list_insert(list, o.c, o.mode, o.eps);
    std::vector<float> got;
    for (const cd_contact_t& c : list.entries) {
      got.push_back(c.distance);
      EXPECT_EQ(c.stored, 0) << k.what;
    }
    EXPECT_EQ(got, k.distances) << k.what;
  }
}

// A filter that casts again on the same process for every geom it is asked about.
struct nesting_filter_t {
  physproc_t* proc;
  int inner_casts = 0;
  size_t inner_results = 0;
  static int32_t call(void* ctx, int, cd_geo_t*) {
    auto* n = static_cast<nesting_filter_t*>(ctx);
    const float a[3] = {0, 100, 1}, b[3] = {0, -100, 1};
    // The inner cast has no filter of its own, so it does not come back into this function and it
    // blocks at the nearest floor.
    if (physproc_cast(*n->proc, a, b, nullptr, nullptr, 0, 0)) ++n->inner_casts;
    // This must be read before returning, while the process still shows the inner cast's results.
    n->inner_results = n->proc->results().size();
    return 1;
  }
};

TEST_F(physproc_test, a_cast_inside_a_filter_keeps_its_callers_results) {
  floor_at(0);
  floor_at(10);
  floor_at(20);
  filter_table_t plain{{}, 1};
  const physproc_filter_t pf = plain.filter();
  cd_contact_t* first = cast_down(&pf);
  ASSERT_NE(first, nullptr);
  // Copied by value, because a later cast on the same process may change what the pointer refers
  // to.
  const cd_contact_t kept = *first;

  nesting_filter_t n{proc.get()};
  const physproc_filter_t nf{nesting_filter_t::call, &n};
  const float a[3] = {0, 30, 1}, b[3] = {0, -10, 1};
  cd_contact_t* c = physproc_cast(*proc, a, b, &nf, nullptr, 0, 0);
  // The filter is asked once for each of the three floors, and each time its inner cast finds a
  // hit.
  EXPECT_EQ(n.inner_casts, 3);
  EXPECT_EQ(n.inner_results, 1u) << "the inner cast sees its own (blocking) result";
  ASSERT_NE(c, nullptr);
  // Nothing of the inner casts (the floor at 20 seen from y = 100, 6400 away)
  // is left in the outer list.
  std::vector<float> distances;
  for (const cd_contact_t& e : proc->results().entries) distances.push_back(e.distance);
  EXPECT_EQ(distances, (std::vector<float>{100, 400, 900}));
  EXPECT_EQ(c->point[1], 0.0f);
  // Both casts pass through to the floor at 0, so both end at the squared distance 900.
  EXPECT_EQ(c->distance, kept.distance);
}

TEST_F(physproc_test, the_console_variable_is_registered_once) {
  cvar_t* v = vxapi::cvar_get("p_verbose");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->type, CVAR_TEXT);
  EXPECT_STREQ(v->def, "");
  EXPECT_EQ(v->store, 0);
  log_capture_t log;
  // A second process runs the constructor again while the fixture's one still exists. The same
  // variable and an empty log show that it was found and not registered anew.
  physproc_t second;
  EXPECT_EQ(vxapi::cvar_get("p_verbose"), v);
  EXPECT_TRUE(log.lines().empty());
}

}  // namespace
