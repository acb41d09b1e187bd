/*
 * Checks the small helpers of the engine: ids handed out and taken back, seeded random numbers, an
 * owning string and a splitter of text. The tests for ids and splitting run tables of cases, and
 * the random tests compare two sequences from one seed or check ranges over many draws. Each test
 * makes its own objects, except the one for the engine-wide generator, which seeds it before use.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "vx/containers.h"

namespace {

TEST(id_sys, hands_out_ids_and_reuses_released_ones_by_mode) {
  struct {
    bool fifo;
    // The ids are released as 1, 3, 2: without fifo the newest comes back first, giving 2, 3, 1,
    // and with it the oldest, giving 1, 3, 2.
    std::vector<int> reused;
  } cases[] = {{false, {2, 3, 1}}, {true, {1, 3, 2}}};
  for (auto& c : cases) {
    id_sys_t ids;
    ids.set_fifo(c.fifo);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(ids.get(-1), i);
    ids.release(1);
    ids.release(3);
    ids.release(2);
    ids.release(3);  // already free: ignored
    std::vector<int> got;
    for (int i = 0; i < 3; ++i) got.push_back(ids.get(-1));
    EXPECT_EQ(got, c.reused) << c.fifo;
    // The three released ids are used up. Had the second release of 3 counted, 3 would come out
    // again here instead of 5.
    EXPECT_EQ(ids.get(-1), 5);
    EXPECT_EQ(ids.count(), 6);
  }
}

TEST(id_sys, claims_given_ids_and_refuses_taken_or_outside_ones) {
  id_sys_t ids(10);
  EXPECT_EQ(ids.get(4), 4);
  EXPECT_EQ(ids.get(4), -1);   // in use
  EXPECT_EQ(ids.get(10), -1);  // outside the range
  // The ids skipped over are free and come first.
  std::set<int> got;
  // A set, because the order in which skipped ids come out is not part of this check.
  for (int i = 0; i < 4; ++i) got.insert(ids.get(-1));
  EXPECT_EQ(got, (std::set<int>{0, 1, 2, 3}));
  EXPECT_EQ(ids.get(-1), 5);
  ids.release(2);
  EXPECT_EQ(ids.get(2), 2);  // a released id claimed by number
  // Claiming 2 by number must also take it off the free ids, or it would be handed out here before
  // 6.
  for (int i = 6; i < 10; ++i) EXPECT_EQ(ids.get(-1), i);
  EXPECT_EQ(ids.get(-1), -1);  // full
  ids.clear();
  EXPECT_EQ(ids.get(-1), 0);
}

TEST(id_sys, keeps_data_per_id_in_use_only) {
  id_sys_t ids;
  int block = 0;
  int id = ids.get(-1);
  ids.set_data(id, &block);
  EXPECT_EQ(ids.get_data(id), &block);
  ids.release(id);
  EXPECT_EQ(ids.get_data(id), nullptr);
  ids.set_data(id, &block);  // free: ignored
  EXPECT_EQ(ids.get(-1), id);
  // The pointer set before the release must not show up under the reissued id.
  EXPECT_EQ(ids.get_data(id), nullptr);
  EXPECT_EQ(ids.get_data(-1), nullptr);
  EXPECT_EQ(ids.get_data(1 << 20), nullptr);
}

TEST(randomizer, repeats_its_sequence_for_a_seed) {
  randomizer_t a(730403), b;
  b.seed(730403);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(a.rand(), b.rand());
  randomizer_t c(730404);
  a.seed(730403);
  int same = 0;
  for (int i = 0; i < 100; ++i) same += a.rand() == c.rand();
  // Different seeds may still meet on a value now and then, so a few matches pass.
  EXPECT_LT(same, 5);
  // Generated data depends on these values: they must never change.
  randomizer_t g(730403);
  const uint32_t first[4] = {g.next_u32(), g.next_u32(), g.next_u32(), g.next_u32()};
  randomizer_t g2(730403);
  for (uint32_t v : first) EXPECT_EQ(g2.next_u32(), v);
  randomizer_t pinned(42);
  EXPECT_EQ(pinned.next_u32(), 0xc2f57bd6u);
}

TEST(randomizer, stays_in_its_ranges) {
  randomizer_t r(1);
  double sum = 0;
  for (int i = 0; i < 20000; ++i) {
    float f = r.rand();
    ASSERT_GE(f, 0.0f);
    ASSERT_LT(f, 1.0f);
    sum += f;
  }
  EXPECT_NEAR(sum / 20000, 0.5, 0.02);
  int seen[4] = {};
  for (int i = 0; i < 1000; ++i) {
    uint32_t u = r.rand_u(4);
    ASSERT_LT(u, 4u);
    ++seen[u];
  }
  // About 250 of the 1000 draws fall on each value; 150 leaves room for chance.
  for (int n : seen) EXPECT_GT(n, 150);
  EXPECT_EQ(r.rand_u(0), 0u);
  EXPECT_EQ(r.rand_u(1), 0u);
  EXPECT_LT(r.rand_u(0xFFFFFFFFu), 0xFFFFFFFFu);
}

TEST(randomizer, engine_generator_repeats_after_seeding) {
  v_srand(5);
  const float a = v_rand();
  const uint32_t b = v_rand_u(1000);
  v_srand(5);
  EXPECT_EQ(v_rand(), a);
  EXPECT_EQ(v_rand_u(1000), b);
  EXPECT_LT(b, 1000u);
}

TEST(dstring, owns_and_grows_its_text) {
  dstring_t s;
  EXPECT_STREQ(s.get(), "");
  EXPECT_TRUE(s.empty());
  s = "truck";
  s.append(" and trailer");
  EXPECT_EQ(s, "truck and trailer");
  EXPECT_EQ(s.length(), 17u);
  // The source lies in the buffer that append may have to replace, so its text must survive the
  // growth.
  s.append(s.get());  // its own text
  EXPECT_EQ(s, "truck and trailertruck and trailer");
  s.set(s.get() + 6, 3);  // a part of itself
  EXPECT_EQ(s, "and");
  dstring_t copy = s, moved = std::move(copy);
  // A string that was moved from can be assigned again without touching the one that took its
  // text.
  copy = "x";
  EXPECT_EQ(moved, "and");
  EXPECT_EQ(copy, "x");
  moved = copy;
  EXPECT_TRUE(moved == copy);
  moved.set(nullptr);
  EXPECT_STREQ(moved.c_str(), "");
  moved.clear();
  EXPECT_EQ(moved.length(), 0u);
}

TEST(arg, separates_at_every_separator) {
  struct {
    const char* text;
    const char* sep;
    // Each separator ends a part, so n separators give n + 1 parts, empty ones included: "a;;b;"
    // gives four. Empty text gives none. Every character of sep separates by itself, and an empty
    // sep leaves the text whole.
    std::vector<std::string> parts;
  } cases[] = {
      {"800x600x32x0", "x", {"800", "600", "32", "0"}},
      {"", "x", {}},
      {"1024", "x", {"1024"}},
      {"a;;b;", ";", {"a", "", "b", ""}},
      {";", ";", {"", ""}},
      {" a ; b", ";", {" a ", " b"}},
      {"a:b|c", ":|", {"a", "b", "c"}},
      {"a;b", "", {"a;b"}},
  };
  for (auto& c : cases) {
    arg_t a;
    EXPECT_EQ(a.separate(c.text, c.sep), static_cast<int>(c.parts.size())) << c.text;
    std::vector<std::string> got;
    for (int i = 0; i < a.argc(); ++i) got.push_back(a.argv(i));
    EXPECT_EQ(got, c.parts) << c.text;
    // An index outside the parts gives empty text, not null.
    EXPECT_STREQ(a.argv(a.argc()), "");
    EXPECT_STREQ(a[-1], "");
  }
  // The same text split again at another separator.
  arg_t m("1x2;3x4");
  EXPECT_EQ(m.separate(";"), 2);
  // The split starts from the whole text again, not from the parts left by the first one: "1",
  // "2;3", "4".
  EXPECT_EQ(m.separate("x"), 3);
  EXPECT_STREQ(m[1], "2;3");
  EXPECT_EQ(arg_t().separate("x"), 0);
}

}  // namespace
