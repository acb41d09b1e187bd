// The game controller's section of a saved game, read back into a staged
// copy and made live only by apply.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "game_fixture.h"

namespace {

// Section bytes as the save writes them, built field by field.
struct section_bytes_t {
  std::string b;
  // The terminating zero goes in with the text, so the 14 characters of the section tag take 15
  // bytes.
  void tag(const char* t) { b.append(t, std::strlen(t) + 1); }
  void u32(uint32_t v) {
    // Low byte first, whatever the byte order of the machine: 900, which is 0x384, becomes 84 03
    // 00 00.
    for (int k = 0; k < 4; ++k) b.push_back(static_cast<char>(v >> (8 * k)));
  }
  void f32(float v) {
    uint32_t u;
    // The bit pattern of the float is copied, not its value converted, so 0.25f is written as its
    // four bytes.
    std::memcpy(&u, &v, 4);
    u32(u);
  }
  // Items 2 to 17 of a fresh game at clock c.
  void fields(uint32_t c) {
    // Sixteen values of four bytes each. The clock goes in twice, as the second and the ninth, and
    // the tests see it again as saved.clock after apply.
    f32(0.25f), u32(c), f32(0), u32(1), u32(0), f32(90000), u32(3), f32(0.5f), u32(c);
    f32(10), f32(20), u32(0), u32(1), u32(0), u32(1), f32(4);
  }
};

class game_section_test : public game_world_test {
 protected:
  void SetUp() override {
    game_world_test::SetUp();
    c = ctrl_of(start());
    ASSERT_NE(c, nullptr);
  }
  // The section as save writes it.
  std::string saved_bytes() {
    const std::string path = "/section.bin";
    vfs_file_t* f = vxapi::_vfs_open(path.c_str(), VFS_O_REPLACE, 0666);
    EXPECT_NE(f, nullptr);
    save_writer_t w(f);
    EXPECT_TRUE(c->save(w));
    // The file has to be closed before its bytes are read back through the host path.
    vxapi::vfs_close(f);
    return temp_tree_t::get(tree.home() + path);
  }
  bool load(const std::string& bytes) {
    save_reader_t r(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    return c->load(r, 2111);
  }
  hazard_entry_t* add_hazard(int32_t edge, int32_t count) {
    hazard_entry_t* h = c->hazards.append();
    *h = hazard_entry_t{};
    h->edge = edge, h->look_count = count;
    // Slot k of the entry shows look 10 + k, so a look found on the edge tells which slot was
    // applied.
    for (int32_t k = 0; k < count; ++k) h->looks[k] = 10 + k;
    return h;
  }
  game_ctrl_t* c = nullptr;
};

TEST_F(game_section_test, a_round_trip_gives_the_same_bytes_and_fields) {
  c->saved.clock = 2345, c->saved.clock_fraction = 0.75f, c->saved.fatigue = 0.4f, c->saved.current_city = 2;
  c->saved.map_zoomed_in = false, c->saved.weighed = true, c->saved.hazard_timer = 3.5f;
  add_hazard(0, 3)->slot = 2;
  c->dealer_points = new dealer_point_t[2]{{{1, 2, 3}, 1, 4}, {{5, 6, 7}, 0, 8}};
  c->dealer_point_count = 2;
  const std::string first = saved_bytes();
  // 15 for the tag, 64 for the sixteen fields, 4 for the hazard count, 4 for the one hazard word,
  // 4 for the dealer count and 2 * 20 for the dealers make 131 bytes.
  ASSERT_EQ(first.size(), 15u + 16 * 4 + 4 + 4 + 4 + 2 * 20);
  EXPECT_EQ(std::memcmp(first.data(), "g4m3ctrlh34d3r\0", 15), 0);

  // The live state goes back to its defaults, with the clock at 480, so the values checked after
  // apply can come only from the bytes.
  c->saved = game_saved_t{};
  c->hazards.first()->slot = 0;
  ASSERT_TRUE(load(first));
  EXPECT_EQ(c->saved.clock, 480u);  // staged only
  c->apply();
  EXPECT_EQ(c->saved.clock, 2345u);
  EXPECT_FLOAT_EQ(c->saved.fatigue, 0.4f);
  EXPECT_EQ(c->hazards.first()->slot, 2);
  // Applying the slot also puts its look on the edge: slot 2 of edge 0 gives 10 + 2.
  EXPECT_EQ(c->map.edge_array[0].look, 12);
  ASSERT_EQ(c->dealer_point_count, 2);
  EXPECT_FLOAT_EQ(c->dealer_points[1].position[2], 7.0f);
  EXPECT_EQ(c->dealer_points[1].brand, 8u);
  // A second save compares the whole section, which also covers the fields not checked one by one
  // above.
  EXPECT_EQ(saved_bytes(), first);
  // The count is not folded into one day: 2345 stays above the 1440 minutes of a day.
  EXPECT_EQ(c->day_minutes(), 2345u);
}

TEST_F(game_section_test, a_wrong_tag_or_bad_counts_fail_and_change_nothing) {
  c->saved.clock = 777;
  std::string good = saved_bytes();
  std::string wrong_tag = good;
  wrong_tag[3] = 'x';
  std::string no_zero = good;
  // Index 14 is the zero that ends the tag. The text before it is intact, so this case fails on
  // the terminator alone.
  no_zero[14] = 'x';
  // The count written and the number of records that follow are separate, so a section can claim
  // three dealers and hold only two.
  auto with_dealers = [](int32_t m, int records) {
    section_bytes_t s;
    s.tag("g4m3ctrlh34d3r");
    s.fields(900);
    s.u32(0);
    s.u32(static_cast<uint32_t>(m));
    // A dealer record is five words, 20 bytes: three for the position and two for the integers
    // after it.
    for (int i = 0; i < records * 5; ++i) s.u32(0);
    return s.b;
  };
  section_bytes_t many_hazards;
  many_hazards.tag("g4m3ctrlh34d3r");
  many_hazards.fields(900);
  // This many words of four bytes are 2^32 bytes, which wraps to 0 in 32 bits, so the count must
  // be refused without trusting a 32-bit product.
  many_hazards.u32(0x40000000);
  struct {
    const char* what;
    std::string bytes;
    const char* line;
  } cases[] = {
      {"a wrong tag", wrong_tag, "Game ctrl header not found ! Save file corrupted."},
      {"no zero after the tag", no_zero, "Game ctrl header not found ! Save file corrupted."},
      {"truncated", good.substr(0, good.size() - 3), "save file corrupted"},
      {"dealer count -1", with_dealers(-1, 0), "-1 dealer points"},
      {"dealer count 129", with_dealers(129, 129), "129 dealer points"},
      {"dealers past the bytes", with_dealers(3, 2), "3 dealer points"},
      {"hazards past the bytes", many_hazards.b, "save file corrupted"},
  };
  for (const auto& k : cases) {
    // A new capture for each case, so a line logged by an earlier case cannot satisfy this one.
    log_capture_t log;
    EXPECT_FALSE(load(k.bytes)) << k.what;
    EXPECT_TRUE(log.contains(k.line)) << k.what;
    // Apply after a failed load must find nothing staged: the clock stays 777 and does not become
    // the 900 of the built sections.
    c->apply();
    EXPECT_EQ(c->saved.clock, 777u) << k.what;
  }
  // A well-formed section from the same builder loads, so the refusals above come from the counts,
  // and a failed load does not block a later one.
  ASSERT_TRUE(load(with_dealers(2, 2)));
  c->apply();
  EXPECT_EQ(c->saved.clock, 900u);
  EXPECT_EQ(c->dealer_point_count, 2);
}

// Two words, one entry: the first applies; a word naming no look of its
// entry is dropped.
TEST_F(game_section_test, hazard_words_apply_in_list_order_and_bad_slots_are_dropped) {
  auto bytes = [](std::initializer_list<int32_t> slots) {
    section_bytes_t s;
    s.tag("g4m3ctrlh34d3r");
    s.fields(900);
    s.u32(static_cast<uint32_t>(slots.size()));
    for (int32_t w : slots) s.u32(static_cast<uint32_t>(w));
    s.u32(0);
    return s.b;
  };
  hazard_entry_t* h = add_hazard(1, 2);
  // If the second word won, the entry would end on slot 0 with look 10 instead of slot 1 with look
  // 11.
  ASSERT_TRUE(load(bytes({1, 0})));
  c->apply();
  EXPECT_EQ(h->slot, 1);
  EXPECT_EQ(c->map.edge_array[1].look, 11);
  // With two looks the slots are 0 and 1, so 2 is the first one past the end. The load still
  // succeeds, and the entry keeps slot 1 from the apply above.
  for (int32_t bad : {2, -1, 9}) {
    ASSERT_TRUE(load(bytes({bad})));
    c->apply();
    EXPECT_EQ(h->slot, 1) << bad;
    EXPECT_EQ(c->map.edge_array[1].look, 11) << bad;
  }
}

TEST_F(game_section_test, after_load_shows_or_hides_the_map_and_the_fatigue_panel_by_the_option) {
  // The option is a global that outlives the fixture, so it is put back at the end for the tests
  // that follow.
  const bool was = game_opt_fatigue;
  struct {
    bool map_shown;
    bool fatigue;
    const char* call;
  } cases[] = {{false, true, "hide map"}, {true, false, "show map 0"}};
  for (const auto& k : cases) {
    ui_trace().clear();
    c->saved.map_shown = k.map_shown;
    game_opt_fatigue = k.fatigue;
    // The panel starts in the opposite state, so the check passes only if after_load really sets
    // it.
    car()->fatigue_panel = !k.fatigue;
    c->after_load();
    EXPECT_EQ(ui_trace(), (std::vector<std::string>{k.call})) << k.call;
    EXPECT_EQ(car()->fatigue_panel, k.fatigue) << k.call;
  }
  game_opt_fatigue = was;
}

TEST_F(game_section_test, no_dealer_points_write_and_read_only_the_count) {
  const std::string s = saved_bytes();
  // With no hazards and no dealers the section is 15 + 64 + 4 + 4 = 87 bytes: both counts are
  // written even when they are zero.
  EXPECT_EQ(s.size(), 15u + 16 * 4 + 4 + 4);
  ASSERT_TRUE(load(s));
  c->apply();
  EXPECT_EQ(c->dealer_point_count, 0);
  EXPECT_EQ(c->dealer_points, nullptr);
}

}  // namespace
