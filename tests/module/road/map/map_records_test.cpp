/*
 * Checks how packed map words are taken apart: edge flags into the values of one road side, sign
 * and prefab words into their fields, and type numbers into names and marker kinds. Each test
 * passes literal words to free functions and compares the results, so the tests share no state and
 * can run in any order. The inputs also set bits that a reader must ignore and type numbers past
 * the end of the tables.
 */
#include "road/map/map_records.h"

#include <gtest/gtest.h>

namespace {

TEST(map_records, side_fields_of_the_edge_flags) {
  // In each of the three lowest hex digits the low two bits belong to the left side and the high
  // two to the right. A side whose bits are clear gets 150, 16 and 400, whatever the other side
  // holds.
  struct {
    uint32_t flags;
    edge_side_t side;
    int noise, transition, sidewalk;
  } cases[] = {
      {0, SIDE_LEFT, 150, 16, 400},
      {0, SIDE_RIGHT, 150, 16, 400},
      {EDGE_NOISE_LEFT_50 | EDGE_TRANSITION_LEFT_8 | EDGE_SIDEWALK_LEFT_8M, SIDE_LEFT, 85, 8, 800},
      {EDGE_NOISE_LEFT_50 | EDGE_TRANSITION_LEFT_8 | EDGE_SIDEWALK_LEFT_8M, SIDE_RIGHT, 150, 16, 400},
      {EDGE_NOISE_RIGHT_0 | EDGE_TRANSITION_RIGHT_4 | EDGE_SIDEWALK_RIGHT_2M, SIDE_RIGHT, 0, 4, 200},
      // Both bits of a side: the higher one wins.
      {0x3 | 0x30 | 0x300, SIDE_LEFT, 0, 4, 200},
      {0xC | 0xC0 | 0xC00, SIDE_RIGHT, 0, 4, 200},
      {0xC | 0xC0 | 0xC00, SIDE_LEFT, 150, 16, 400},
  };
  for (auto& c : cases) {
    EXPECT_EQ(road_noise_amplitude(c.flags, c.side), c.noise) << std::hex << c.flags << " " << c.side;
    EXPECT_EQ(road_transition_steps(c.flags, c.side), c.transition) << std::hex << c.flags;
    EXPECT_EQ(road_sidewalk_size(c.flags, c.side), c.sidewalk) << std::hex << c.flags;
  }
  EXPECT_EQ(road_kind(0), ROAD_KIND_ROAD);
  EXPECT_EQ(road_kind(EDGE_CITY_ROAD), ROAD_KIND_CITY);
  // With both bits set, terrain takes precedence over city.
  EXPECT_EQ(road_kind(EDGE_TERRAIN | EDGE_CITY_ROAD), ROAD_KIND_TERRAIN);
}

TEST(map_records, sign_words_and_item_kinds) {
  // Bit 31 is no part of either reference.
  EXPECT_EQ(sign_reference_index(sign_board_city(0x80000003u)), 2);
  // References are stored plus one. The low half 3 gives city index 2; the high half 0x8000
  // without bit 31 is 0, so there is no road and the index is -1.
  EXPECT_EQ(sign_reference_index(sign_board_road(0x80000003u)), -1);
  EXPECT_EQ(sign_reference_index(sign_board_road(0x7FFF0000u)), 0x7FFE);
  // The compass values start at bit 8, four bits apart: 4, 1 and 3 for rows 0 to 2.
  const uint32_t selector = 3 | 1 << 2 | 2 << 4 | 4 << 8 | 1 << 12 | 3 << 16 | SIGN_LEFT_SIDE;
  EXPECT_EQ(sign_row_arrow(selector, 0), SIGN_ARROW_STRAIGHT);
  EXPECT_EQ(sign_row_arrow(selector, 1), SIGN_ARROW_LEFT);
  EXPECT_EQ(sign_row_arrow(selector, 2), SIGN_ARROW_RIGHT);
  EXPECT_EQ(sign_row_compass(selector, 0), 4);
  EXPECT_EQ(sign_row_compass(selector, 1), 1);
  EXPECT_EQ(sign_row_compass(selector, 2), 3);
  // The low byte 0x10 is the count and the next byte 5 the profile; the upper half 0xABCD must not
  // leak into either.
  EXPECT_EQ(prefab_slot_quad_count(0xABCD0510u), 0x10);
  EXPECT_EQ(prefab_slot_profile(0xABCD0510u), 5);

  // Indexed by item type, with -1 for a type that has no marker.
  const int markers[ITEM_TYPE_COUNT] = {-1, -1, 0, 1, 2, 3, -1, -1, -1, -1, 4, -1, -1, -1, 5, 8};
  for (int32_t t = 0; t < ITEM_TYPE_COUNT; ++t) EXPECT_EQ(item_marker_kind(t), markers[t]) << t;
  EXPECT_EQ(item_marker_kind(16), -1);
  EXPECT_STREQ(item_type_name(ITEM_SKY_SWITCH), "Sky switch");
  EXPECT_STREQ(item_type_name(ITEM_CUSTOM_STOP), "Custom stop");
  // A type without a display name and a number out of range both give an empty string, not null.
  EXPECT_STREQ(item_type_name(ITEM_DEALER), "");
  EXPECT_STREQ(item_type_name(99), "");
  EXPECT_STREQ(edge_type_name(EDGE_PREFAB), "Prefab");
  EXPECT_STREQ(edge_type_name(-1), "");

  misc_item_t mover{};
  // Speed is in the low bits and the delay starts at bit 16. Bit 31 is set to show that it stays
  // out of the delay.
  item_param(mover, 4) = 250 | 12u << 16 | 0x80000000u;
  EXPECT_EQ(mover_speed(mover), 250u);
  EXPECT_EQ(mover_delay_at_end(mover), 12u);
}

}  // namespace
