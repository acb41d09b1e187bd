// The editor and route-plan sections, byte for byte.
#include "road/map/map_sections.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Encodes plans that are expected to fit. A refusal is recorded but does not end the calling test,
// so the layout tests assert the size before they read bytes.
std::vector<uint8_t> encoded(const route_plans_t& plans) {
  std::vector<uint8_t> out;
  const char* cause = nullptr;
  EXPECT_TRUE(route_plan_encode(plans, out, &cause)) << cause;
  return out;
}

// The fixed part is a 12-byte tag, a 2-byte dock count and a 4-byte count of pair bytes, 18 in
// all. Each dock adds a 4-byte edge index, and a single dock has no pair, so no route follows.
TEST(route_plan_section, no_docks_18_bytes_one_dock_22) {
  route_plans_t none;
  std::vector<uint8_t> a = encoded(none);
  ASSERT_EQ(a.size(), 18u);
  EXPECT_EQ(std::memcmp(a.data(), "r0ut32h34d3r", 12), 0);
  route_plans_t one;
  one.dock_edges = {7};
  std::vector<uint8_t> b = encoded(one);
  ASSERT_EQ(b.size(), 22u);
  EXPECT_EQ(b[12], 1);
  EXPECT_EQ(b[18], 7);
}

TEST(route_plan_section, two_docks_joined_by_a_road_of_2550_cm_make_44_bytes) {
  route_plans_t two;
  two.dock_edges = {0, 2};
  // The route runs from the second dock's edge 2 back to the first dock's edge 0. 2550 cm is
  // stored as 25 whole metres.
  two.routes.push_back(route_plan_t{35, {2, 1, 0}, {0, 25, 35}});
  const std::vector<uint8_t> b = encoded(two);
  // Numbers are little-endian. The pair bytes count the route record alone: 2 + 4 + 3 * 2 + 3 * 2
  // = 18, and with the 18 fixed bytes and 8 of dock edges that makes 44.
  const uint8_t want[] = {'r', '0', 'u', 't', '3', '2', 'h', '3', '4', 'd', '3', 'r',  // tag
                          2, 0, 18, 0, 0, 0,                                          // docks, pair bytes
                          0, 0, 0, 0, 2, 0, 0, 0,                                     // dock edges
                          3, 0, 35, 0, 0, 0,                                          // n, metres
                          2, 0, 1, 0, 0, 0,                                           // edges
                          0, 0, 25, 0, 35, 0};                                        // cumulative metres
  ASSERT_EQ(b.size(), sizeof want);
  EXPECT_EQ(std::memcmp(b.data(), want, sizeof want), 0);
  route_plans_t back;
  size_t used = 0;
  const char* cause = nullptr;
  ASSERT_TRUE(route_plan_decode(b.data(), b.size(), back, &used, &cause)) << cause;
  EXPECT_EQ(used, 44u);
  EXPECT_EQ(back.routes[0].edges, (std::vector<uint16_t>{2, 1, 0}));
  EXPECT_EQ(back.routes[0].metres, (std::vector<uint32_t>{0, 25, 35}));
  // Every shorter run of the bytes is refused.
  for (size_t n = 0; n < b.size(); ++n) EXPECT_FALSE(route_plan_decode(b.data(), n, back, &used, &cause)) << n;
}

// Three docks form three pairs but only one route is given; the other plan has a route of 1001
// entries.
TEST(route_plan_section, plans_that_do_not_fit_are_refused) {
  route_plans_t missing;
  missing.dock_edges = {0, 1, 2};
  missing.routes.push_back(route_plan_t{1, {0, 1}, {0, 1}});
  route_plans_t long_route;
  long_route.dock_edges = {0, 1};
  long_route.routes.push_back(route_plan_t{1, std::vector<uint16_t>(1001, 0), std::vector<uint32_t>(1001, 0)});
  // Filled beforehand, so that finding it empty shows a refusal clears the output.
  std::vector<uint8_t> out{1, 2, 3};
  const char* cause = nullptr;
  for (const route_plans_t* p : {&missing, &long_route}) {
    EXPECT_FALSE(route_plan_encode(*p, out, &cause));
    EXPECT_TRUE(out.empty());
  }
}

TEST(route_plan_section, metres_past_65535_wrap_in_the_file_and_come_back_whole) {
  // 40 km steps: 0, 40000, 80000 (stored 14464), 120000 (stored 54464), 160000 (stored 28928).
  route_plans_t far;
  far.dock_edges = {0, 4};
  far.routes.push_back(route_plan_t{160000, {4, 3, 2, 1, 0}, {0, 40000, 80000, 120000, 160000}});
  const std::vector<uint8_t> b = encoded(far);
  // The five 2-byte metre values end the section, so they start 10 bytes before its end and the
  // third is at offset 4 from there.
  const size_t metres_at = b.size() - 10;
  EXPECT_EQ(b[metres_at + 4] | b[metres_at + 5] << 8, 80000 - 65536);
  route_plans_t back;
  size_t used = 0;
  const char* cause = nullptr;
  ASSERT_TRUE(route_plan_decode(b.data(), b.size(), back, &used, &cause)) << cause;
  EXPECT_EQ(back.routes[0].length, 160000u);
  // A stored value below the one before it means a wrap was passed: after 54464 comes 28928, the
  // second drop, so 28928 + 2 * 65536 = 160000.
  EXPECT_EQ(back.routes[0].metres, (std::vector<uint32_t>{0, 40000, 80000, 120000, 160000}));
  // A step the 16 bits cannot tell from a shorter one, or a route running back, is refused.
  std::vector<uint8_t> out{1};
  // A step of 65536 would be stored as 0, the same as no step. Going from 500 back to 400 would
  // read as a wrap, 65936.
  for (std::vector<uint32_t> metres : {std::vector<uint32_t>{0, 65536}, {0, 500, 400}}) {
    route_plans_t bad;
    bad.dock_edges = {0, 1};
    bad.routes.push_back(route_plan_t{metres.back(), {1, 0}, {}});
    // The edge list gets the same length as the metres, so a mismatch in counts is not what causes
    // the refusal.
    bad.routes[0].edges.resize(metres.size(), 0);
    bad.routes[0].metres = metres;
    EXPECT_FALSE(route_plan_encode(bad, out, &cause)) << metres.back();
    EXPECT_TRUE(out.empty());
  }
}

TEST(editor_section, round_trip_and_the_refusals) {
  const editor_section_t in{{100.5f, 2000, -3.25f}, 0.5f};
  uint8_t bytes[editor_section_size];
  editor_section_encode(in, bytes);
  EXPECT_EQ(std::memcmp(bytes, "3d1t0rh34d3r", 12), 0);
  editor_section_t out{};
  const char* cause = nullptr;
  ASSERT_TRUE(editor_section_decode(bytes, sizeof bytes, out, &cause)) << cause;
  EXPECT_EQ(out.camera[2], -3.25f);
  EXPECT_EQ(out.zoom, 0.5f);
  // The tag takes 12 bytes and the four floats 16, so 27 is one byte short.
  EXPECT_FALSE(editor_section_decode(bytes, 27, out, &cause));
  // Zoom has to lie within 0 .. 1. NaN is tried as well because it compares false with both limits
  // and would slip past a check for values outside them.
  for (float bad : {std::numeric_limits<float>::quiet_NaN(), 1.5f, -0.1f}) {
    editor_section_t b = in;
    b.zoom = bad;
    // The encoder writes the bad zoom as it is; the refusal is the decoder's.
    editor_section_encode(b, bytes);
    out = editor_section_t{};
    EXPECT_FALSE(editor_section_decode(bytes, sizeof bytes, out, &cause)) << bad;
    // The value was reset before the call, so zero here means the refused zoom was not handed out.
    EXPECT_EQ(out.zoom, 0.0f);
  }
}

}  // namespace
