// The per-frame updates: movers along straight and curved paths with their
// waits, turns and state word, and the lazy particle systems of Particles items.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "resource_fixture.h"
#include "road/map/map_records.h"
#include "world/particle_system.h"

namespace {

// Drives the update methods without load(): a hand-sized server holds one mover look and one
// particle look, items stands in for the map's items, and list holds the indices of those to
// update. Tests add movers with mover(), advance time with step() and read the result from the
// item's state word and its instance.
class update_test : public resource_test {
 protected:
  void SetUp() override {
    resource_test::SetUp();
    server = std::make_unique<resource_server_t>();
    // The counts must be set before carve_tables, which sizes the tables from them.
    server->counts[RS_MOVER_LOOKS] = 1;
    server->counts[RS_PARTICLE_LOOKS] = 1;
    ASSERT_TRUE(server->carve_tables(0));
    // -1 means nothing is attached; the flare test sets an index instead.
    server->mover_looks[0].attached_model = -1;
  }
  void TearDown() override {
    // Must come before the base TearDown, which destroys the server that releases the instances.
    // The type check matters because a Particles item keeps a particle handle in the same field,
    // and the cast would be wrong for it.
    for (misc_item_t& i : items)
      if (i.instance && i.type == ITEM_MOVER) server->release_mover(static_cast<placed_instance_t*>(i.instance));
    resource_test::TearDown();
  }
  // A mover from (0, 0, 0) along +x, 1000 a segment; q the segment words.
  misc_item_t& mover(uint32_t flags, uint32_t speed, uint32_t wait, uint32_t q, uint32_t state = 0) {
    misc_item_t m{};
    m.type = ITEM_MOVER;
    for (int k = 0; k < 4; ++k) {
      m.points[k][0] = 1000.0f * static_cast<float>(k);
      m.directions[k][0] = 1.0f;
    }
    // Params 1 to 3 hold one word for each of the three segments between the four points.
    for (int k = 1; k <= 3; ++k) item_param(m, k) = q;
    // Speed takes the low 16 bits and the wait in seconds the high ones: speed 200 with wait 3
    // gives 200 + 3 * 65536 = 196808.
    item_param(m, 4) = speed | wait << 16;
    item_param(m, 7) = state;
    m.flags = flags;
    // The returned reference, and those from earlier calls, break if the vector grows, so tests
    // reserve room for all their movers first.
    items.push_back(m);
    list.append(static_cast<int32_t>(items.size() - 1));
    return items.back();
  }
  void step(float dt) { server->update_movers(dt, items.data(), static_cast<int32_t>(items.size()), list); }
  // The state word keeps the segment in its top 4 bits and a 28-bit count below. The count is the
  // progress, 1000000 for a whole segment, or the milliseconds left while the mover waits.
  static int segment(const misc_item_t& m) { return static_cast<int>(item_param(m, 7) >> 28); }
  static uint32_t count(const misc_item_t& m) { return item_param(m, 7) & 0x0FFFFFFF; }
  static const placed_instance_t& inst(const misc_item_t& m) { return *static_cast<placed_instance_t*>(m.instance); }
  static orvex::vec_t heading(const misc_item_t& m) { return inst(m).orientation.get_cartes(); }

  std::vector<misc_item_t> items;
  live_list_t list{8};
};

// With a segment word of 0 the mover never advances, so the first update makes and places its
// instance and later ones leave it alone.
TEST_F(update_test, a_standing_mover_is_placed_at_point_0_once) {
  items.reserve(4);
  misc_item_t& m = mover(1 | MOVER_FOLLOW_DIR, 0, 0, 0);
  step(0.5f);
  ASSERT_NE(m.instance, nullptr);
  EXPECT_FLOAT_EQ(inst(m).position[0], 0.0f);
  EXPECT_NEAR(heading(m).x, 1.0f, 1e-5);
  // Moving the point after the placement would show in the position if the second update placed
  // the mover again.
  m.points[0][0] = 500.0f;
  step(0.5f);
  EXPECT_FLOAT_EQ(inst(m).position[0], 0.0f);
  EXPECT_EQ(server->mover_pool.count(), 1);
}

TEST_F(update_test, movers_run_wrap_bounce_and_wait_as_their_words_say) {
  // What is expected after one step; the state carries over from frame to frame within a case.
  struct frame_t {
    float dt;
    int segment;
    uint32_t count;
    uint32_t flags;  // the run-time bits (backwards, waiting)
    float x;         // where the mover stands afterwards
  };
  struct case_t {
    const char* what;
    uint32_t flags, wait, q, state;
    std::vector<frame_t> frames;
  };
  // On these straight paths the segment word is progress per second. Wrap: 900000 + 0.4 * 500000 =
  // 1100000, which leaves 100000 in the next segment or back in the first. Bounce: 950000 + 100000
  // passes the end, so the mover turns and waits 3 s. Once the wait is over the whole 2 s frame
  // counts: 1000000 - 200000 = 800000. Then 9.5 s would take 950000, more than is left, so it
  // turns again at point 0.
  const case_t cases[] = {
      {"rate 500000 and dt 0.5", 1, 0, 500000, 0, {{0.5f, 0, 250000, 0, 250.0f}}},
      {"over the end starts again at point 0", 1, 0, 500000, 900000, {{0.4f, 0, 100000, 0, 100.0f}}},
      {"two segments cross into the second", 2, 0, 500000, 900000, {{0.4f, 1, 100000, 0, 1100.0f}}},
      {"a segment count of 0 runs one", 0, 0, 500000, 900000, {{0.4f, 0, 100000, 0, 100.0f}}},
      {"bounce with a 3 s wait",
       1 | MOVER_BOUNCE,
       3,
       100000,
       950000,
       {{1.0f, 0, 2999, MOVER_BACKWARDS | MOVER_WAITING, 0.0f},  // not placed while it waits
        {1.0f, 0, 1998, MOVER_BACKWARDS | MOVER_WAITING, 0.0f},  // milliseconds, truncated
        {2.0f, 0, 800000, MOVER_BACKWARDS, 800.0f},              // the wait ends and the mover runs this frame
        {9.5f, 0, 2999, MOVER_WAITING, 0.0f},                    // at point 0: forwards again, and waiting
        {3.0f, 0, 300000, 0, 300.0f}}},
  };
  for (const case_t& c : cases) {
    items.clear();
    items.reserve(1);
    misc_item_t& m = mover(c.flags, 200, c.wait, c.q, c.state);
    for (size_t f = 0; f < c.frames.size(); ++f) {
      const frame_t& want = c.frames[f];
      step(want.dt);
      const std::string at = std::string(c.what) + ", frame " + std::to_string(f);
      EXPECT_EQ(segment(m), want.segment) << at;
      // One unit of slack absorbs the float rounding of dt times rate and of the milliseconds.
      EXPECT_NEAR(static_cast<double>(count(m)), want.count, 1.0) << at;
      EXPECT_EQ(m.flags & (MOVER_BACKWARDS | MOVER_WAITING), want.flags) << at;
      // A waiting mover is not placed, and may not even have an instance yet, so the x of such
      // frames is not compared.
      if (m.instance && !(m.flags & MOVER_WAITING)) {
        EXPECT_NEAR(inst(m).position[0], want.x, 0.5f) << at;
      }
    }
    // Released by hand because the next case clears items and would lose the pointer. It is nulled
    // because the last case's item stays in the vector and TearDown would release it a second
    // time.
    server->release_mover(static_cast<placed_instance_t*>(m.instance));
    m.instance = nullptr;
    // Each case appends index 0 again; without this the one mover would be listed, and advanced,
    // several times a step.
    list.remove_all();
  }
}

TEST_F(update_test, a_curved_mover_faces_its_tangent_and_a_straight_one_turns_on_a_segment_change) {
  // Room for both movers, since curved is still used after the second one is added.
  items.reserve(2);
  // A quarter circle-ish curve from (0, 0, 0) heading +x to (1000, 0, -1000) heading -z.
  misc_item_t& curved = mover(1 | MOVER_CURVED | MOVER_FOLLOW_DIR, 200, 0, 1600);
  // mover() has already set point 0 to the origin heading +x, so only the far end needs changing.
  curved.points[1][0] = 1000.0f, curved.points[1][2] = -1000.0f;
  curved.directions[1][0] = 0.0f, curved.directions[1][2] = -1.0f;
  // Straight, two segments: +x, then +z.
  misc_item_t& straight = mover(2 | MOVER_FOLLOW_DIR, 200, 0, 500000, 0);
  // Point 1 stays at (1000, 0, 0), so the second segment runs from there along +z.
  straight.points[2][0] = 1000.0f, straight.points[2][2] = 1000.0f;
  step(0.1f);
  const orvex::vec_t early = heading(curved);
  step(3.0f);
  const orvex::vec_t late = heading(curved);
  EXPECT_GT(early.x, 0.9f);
  EXPECT_LT(late.z, early.z - 0.3f) << "the curved one turned towards -z with its tangent";
  // 3.1 s at half a segment a second: in segment 1, facing +z since the change.
  EXPECT_EQ(segment(straight), 1);
  // The item's direction vectors still all point along +x, so this heading can only come from the
  // segment's end points.
  EXPECT_NEAR(heading(straight).z, 1.0f, 1e-5);
  EXPECT_NEAR(heading(straight).x, 0.0f, 1e-5);
}

TEST_F(update_test, a_curved_segment_of_length_0_stands_still) {
  items.reserve(1);
  // Starts in segment 2 at half way, with segment words of 0. On a curved path that word is the
  // length, so a rate worked out by dividing by it would not be finite.
  misc_item_t& m = mover(3 | MOVER_CURVED, 200, 0, 0, 0x2u << 28 | 500000);
  step(0.5f);
  EXPECT_EQ(segment(m), 2);
  EXPECT_EQ(count(m), 500000u);
  ASSERT_NE(m.instance, nullptr);
  EXPECT_TRUE(std::isfinite(inst(m).position[0]));
  // Half way between point 2 at 2000 and point 3 at 3000.
  EXPECT_NEAR(inst(m).position[0], 2500.0f, 1.0f);
}

// Both attachments have to follow the mover: after 0.5 s at 500000 it stands at x = 250, and the
// particle system and the flare are expected there too.
TEST_F(update_test, a_mover_carries_its_particle_systems_and_its_flare) {
  items.reserve(1);
  mover_look_t& look = server->mover_looks[0];
  // An offset from the mover, 100 up, so the system should end at (250, 100).
  look.particle_points[0][1] = 100.0f;
  std::snprintf(look.particles[0], sizeof look.particles[0], "%s", "smoke");
  look.attached_model = 0;
  misc_item_t& m = mover(1, 200, 0, 500000);
  step(0.5f);
  const placed_instance_t& i = inst(m);
  ASSERT_NE(i.particles[0], nullptr);
  EXPECT_FLOAT_EQ(i.particles[0]->position[0], 250.0f);
  EXPECT_FLOAT_EQ(i.particles[0]->position[1], 100.0f);
  ASSERT_NE(i.flare, nullptr);
  // Element 3 of the matrix is the x translation.
  EXPECT_FLOAT_EQ(i.flare->matrix.m[3], 250.0f);
}

TEST_F(update_test, a_particles_item_gets_its_system_on_the_first_update_and_advances_every_frame) {
  def("/defs/particles/test.def", "particle", " max_count:\"8\"\n live_time:\"2\"\n");
  std::snprintf(server->particle_looks[0].def_name, sizeof server->particle_looks[0].def_name, "%s",
                "/defs/particles/test.def");
  // Param 5, the look index, stays 0 from the value initialisation and so names the one look there
  // is.
  misc_item_t p{};
  p.type = ITEM_PARTICLES;
  p.points[0][1] = 40.0f;
  p.directions[0][1] = 1.0f;
  misc_item_t bad = p;
  item_param(bad, 5) = 7;  // no such look
  items = {p, bad};
  list.append(0);
  list.append(1);
  server->update_particles(0.1f, items.data(), 2, list);
  ASSERT_NE(items[0].instance, nullptr);
  // The instance points at the pool's entry, which in turn points to the system, hence the double
  // dereference below.
  auto handle = static_cast<resource_server_t::particle_handle_t>(items[0].instance);
  EXPECT_FLOAT_EQ((*handle)->position[1], 40.0f);
  // Ten more updates after the first: enough to show that the system is reused, that it emits, and
  // that the bad item does not log again every frame.
  for (int f = 0; f < 10; ++f) server->update_particles(0.1f, items.data(), 2, list);
  EXPECT_EQ(static_cast<resource_server_t::particle_handle_t>(items[0].instance), handle) << "made once";
  EXPECT_GT((*handle)->live_count(), 0) << "advanced";
  EXPECT_EQ(items[1].instance, nullptr);
  int said = 0;
  for (const std::string& l : log.lines()) said += l.find("particle look 7 does not exist") != std::string::npos;
  EXPECT_EQ(said, 1) << "said once";
  // The item with the missing look must not take a place in the pool.
  EXPECT_EQ(server->particle_systems.count(), 1);
}

}  // namespace
