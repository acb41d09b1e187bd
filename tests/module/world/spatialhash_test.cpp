// The engine's spatial hash, checked against a plain scan.
#include "vx/spatialhash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

namespace {

struct box_t {
  float lo[3], hi[3];
};

// The ends belong to the boxes, so two boxes that share only a face or a corner still meet. This
// is the rule the hash is held to.
bool meets(const box_t& a, const box_t& b) {
  for (int i = 0; i < 3; ++i)
    if (a.lo[i] > b.hi[i] || a.hi[i] < b.lo[i]) return false;
  return true;
}

// Adds 1 so that box 0 does not become a null pointer.
void* id(size_t i) { return reinterpret_cast<void*>(i + 1); }

TEST(spatialhash, queries_find_exactly_the_boxes_that_meet_once_each_in_insertion_order) {
  // The fixed seed makes each run draw the same boxes and queries, so a failure can be repeated.
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> pos(-20000, 20000);
  // Small, medium, coarse-level and oversized boxes.
  const float extents[] = {10, 500, 5000, 50000, 2e6f};
  std::vector<box_t> boxes;
  spatialhash_t h(200.0f, 8.0f, 4, 3.0f);
  for (size_t i = 0; i < 3000; ++i) {
    box_t b;
    // The five extents take turns by index, and each is scaled by a factor from 0.1 to 1.
    const float e = extents[i % 5] * std::uniform_real_distribution<float>(0.1f, 1.0f)(rng);
    for (int a = 0; a < 3; ++a) {
      b.lo[a] = pos(rng);
      b.hi[a] = b.lo[a] + e;
    }
    boxes.push_back(b);
    ASSERT_TRUE(h.insert(id(i), b.lo, b.hi));
  }
  const float inf = std::numeric_limits<float>::infinity();
  const box_t everything = {{-inf, -inf, -inf}, {inf, inf, inf}};
  boxes.push_back(everything);
  ASSERT_TRUE(h.insert(id(boxes.size() - 1), everything.lo, everything.hi));
  EXPECT_FALSE(h.insert(id(0), everything.lo, everything.hi)) << "an item is in the index once";

  std::vector<bool> gone(boxes.size(), false);
  for (int round = 0; round < 2; ++round) {
    for (int q = 0; q < 300; ++q) {
      box_t query;
      // One query in ten is a million wide and covers the whole range of positions on many draws;
      // the rest are at most 3000 wide.
      const float e = q % 10 == 0 ? 1e6f : std::uniform_real_distribution<float>(0, 3000)(rng);
      for (int a = 0; a < 3; ++a) {
        query.lo[a] = pos(rng);
        query.hi[a] = query.lo[a] + e;
      }
      std::vector<void*> want;
      for (size_t i = 0; i < boxes.size(); ++i)
        if (!gone[i] && meets(boxes[i], query)) want.push_back(id(i));
      std::vector<void*> got{reinterpret_cast<void*>(~uintptr_t{0})};  // appended to, not replaced
      h.query(query.lo, query.hi, got);
      // Takes off the marker put in above. Had the query replaced the contents, this would drop a
      // real match and the comparison would fail.
      got.erase(got.begin());
      // Comparing whole vectors checks order and duplicates as well, since want is filled by
      // rising index, which is the insertion order.
      EXPECT_EQ(got, want) << "round " << round << " query " << q;
    }
    // Take out a third of the boxes and ask again.
    for (size_t i = static_cast<size_t>(round); i < boxes.size(); i += 3) {
      EXPECT_TRUE(h.remove(id(i)));
      gone[i] = true;
    }
    // Box 0 goes in round 0 with 3, 6 and so on; round 1 takes 1, 4, 7. So by this point box 0 is
    // already out in both rounds.
    EXPECT_FALSE(h.remove(id(0)));
  }
}

TEST(spatialhash, touching_boxes_meet) {
  spatialhash_t h(200.0f, 8.0f, 4, 3.0f);
  const float lo[3] = {0, 0, 0}, hi[3] = {200, 200, 200};
  h.insert(id(0), lo, hi);
  // The query shares only the corner (200, 200, 200) with the box.
  const float qlo[3] = {200, 200, 200}, qhi[3] = {300, 300, 300};
  std::vector<void*> out;
  h.query(qlo, qhi, out);
  EXPECT_EQ(out.size(), 1u);
  out.clear();
  // Now y and z overlap, and the gap of 0.01 on x alone must keep the boxes apart.
  const float qlo2[3] = {200.01f, 0, 0};
  h.query(qlo2, qhi, out);
  EXPECT_TRUE(out.empty());
}

}  // namespace
