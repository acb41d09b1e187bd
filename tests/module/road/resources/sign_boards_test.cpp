// Sign boards over the sample data: which stack each slot borrows from, what
// happens when a stack runs dry, and what the composition writes into the
// elements of the real board scripts.
#include <gtest/gtest.h>

#include <string>

#include "board_windows.h"
#include "doubles/singletons.h"
#include "resource_fixture.h"
#include "road/map/map_records.h"
#include "road/resources/sign_boards.h"
#include "vx/vfs.h"

namespace {

// Spawns signs from the loaded sample tables and checks the board stacks, the flare pool and the
// log around each spawn and release. A sign definition names a model, and the model's board_rows
// decides which stacks lend a board to the sign's three slots; a release or a clear returns them.
// The later tests go through the controller, whose composition returns a sign with compass word,
// shield, cities and arrow written into the elements of its boards. A test calls load() before
// controller(), because the controller borrows the server.
class sign_board_test : public resource_test {
 protected:
  void SetUp() override {
    resource_test::SetUp();
    vx_vfs_reset();
    vx_host_set_option("data", KV_SOURCE_DIR "/data");
    ASSERT_TRUE(vfs_set_fallback_device(tree.home().c_str()));
    // Created last. If the assertion above fails, gtest skips the test body but still runs
    // TearDown, whose resets accept the null pointers left behind.
    ui = std::make_unique<board_ui_t>();
  }
  void TearDown() override {
    // The controller holds a plain pointer to a server that the fixture owns, so it is unhooked
    // before the controller's destructor runs. ctrl stays null in tests that never call
    // controller().
    if (ctrl) ctrl->resource_server = nullptr;
    ctrl.reset();
    server.reset();
    ui.reset();
    resource_test::TearDown();
  }
  // A controller around the loaded server, for the composition.
  base_ctrl_t& controller() {
    ctrl = std::make_unique<double_base_ctrl_t>();
    // Borrowed from the fixture: without an earlier load() this would hand over a null server.
    ctrl->resource_server = server.get();
    return *ctrl;
  }
  // The first sample sign definition on a model with n board rows.
  int32_t sign_with_rows(int32_t n) const {
    for (int32_t d = 0; d < server->count(RS_SIGNS); ++d) {
      const int32_t m = server->signs[d].model;
      // The model index is checked against its table before it is used, so a definition without a
      // valid model is passed over.
      if (m >= 0 && m < server->count(RS_SIGN_MODELS) && server->sign_models[m].board_rows == n) return d;
    }
    // This records a failure without leaving the function. The -1 then goes on to spawn_sign,
    // which answers null for it, and the caller's own null check ends the test.
    ADD_FAILURE() << "no sample sign with " << n << " rows";
    return -1;
  }
  int exhausted(const char* which) const {
    int n = 0;
    // Adds 1 for a line that contains the text, however often it occurs within that line.
    for (const std::string& l : log.lines()) n += l.find(which) != std::string::npos;
    return n;
  }

  std::unique_ptr<board_ui_t> ui;
  std::unique_ptr<double_base_ctrl_t> ctrl;
  const float at[3] = {100, 0, 200};
  // Left at its default, which serves as no rotation: a sign that is not flat is expected to keep
  // 1 in matrix element 5.
  const orvex::quat_t q;
};

TEST_F(sign_board_test, each_board_count_borrows_from_its_stacks_and_gives_back) {
  resource_server_t& s = load();
  const struct {
    // 0 borrows nothing, -1 borrows one free-text board, and 3 borrows one left and two right
    // boards.
    int32_t rows;
    int text, left, right;  // taken from each stack
    bool slots[3];
  } cases[] = {{0, 0, 0, 0, {false, false, false}},
               {-1, 1, 0, 0, {true, false, false}},
               {3, 0, 1, 2, {true, true, true}}};
  for (const auto& c : cases) {
    sign_instance_t* sign = s.spawn_sign(sign_with_rows(c.rows), at, q);
    ASSERT_NE(sign, nullptr) << c.rows;
    EXPECT_EQ(s.sign_text_boards.count(), sign_text_board_count - c.text) << c.rows;
    EXPECT_EQ(s.left_boards.count(), left_board_count - c.left) << c.rows;
    EXPECT_EQ(s.right_boards.count(), right_board_count - c.right) << c.rows;
    for (int k = 0; k < 3; ++k) EXPECT_EQ(sign->boards[k] != nullptr, c.slots[k]) << c.rows << " slot " << k;
    // Kept before the release, because the sign instance goes back to its pool there and should
    // not be read afterwards.
    c_item_t* first = sign->boards[0];
    s.release_sign(sign);
    // Full counts here are also what the next case starts from, since its expectations subtract
    // from the same constants.
    EXPECT_EQ(s.sign_text_boards.count(), sign_text_board_count);
    EXPECT_EQ(s.left_boards.count(), left_board_count);
    EXPECT_EQ(s.right_boards.count(), right_board_count);
    EXPECT_TRUE(s.sign_pool.empty());
    // Given back at the back of its own stack.
    if (c.rows == -1) {
      EXPECT_EQ(*s.sign_text_boards.last(), first);
    }
    if (c.rows == 3) {
      // One board left this stack, so the last entry has to be the one from slot 0. The right
      // stack gets two back, and their order is not checked.
      EXPECT_EQ(*s.left_boards.last(), first);
    }
  }
}

TEST_F(sign_board_test, the_forty_first_three_board_sign_finds_the_right_stack_empty) {
  resource_server_t& s = load();
  const int32_t d = sign_with_rows(3);
  // Each sign takes two right boards and one left, so 40 signs use up 80 right boards but only 40
  // left ones.
  for (int i = 0; i < 40; ++i) ASSERT_NE(s.spawn_sign(d, at, q), nullptr);
  EXPECT_TRUE(s.right_boards.empty());
  EXPECT_EQ(exhausted("Right board stack exhausted."), 0);
  sign_instance_t* last = s.spawn_sign(d, at, q);
  // A dry stack does not stop the sign from being placed; the slots it could not fill stay null.
  ASSERT_NE(last, nullptr);
  EXPECT_NE(last->boards[0], nullptr);
  EXPECT_EQ(last->boards[1], nullptr);
  EXPECT_EQ(last->boards[2], nullptr);
  // One line for each of the two right slots that found nothing. Unlike the unknown definition
  // below, this message is repeated.
  EXPECT_EQ(exhausted("Right board stack exhausted."), 2);
  EXPECT_EQ(exhausted("Left board stack exhausted."), 0);
  // A clear gives every borrowed board back.
  s.clear_instances();
  EXPECT_EQ(s.right_boards.count(), right_board_count);
  EXPECT_EQ(s.left_boards.count(), left_board_count);
}

TEST_F(sign_board_test, a_definition_outside_the_table_places_no_sign_and_is_told_once) {
  resource_server_t& s = load();
  // Valid indices run from 0 to count - 1, so count itself is the first one past the end. It is
  // listed twice to show that asking again adds no second log line.
  for (int32_t d : {-1, s.count(RS_SIGNS), s.count(RS_SIGNS), 1000}) EXPECT_EQ(s.spawn_sign(d, at, q), nullptr) << d;
  // The 50 is the number of signs in the sample table, so this text has to follow if that table
  // grows or shrinks.
  EXPECT_EQ(exhausted("sign definition 50 does not exist"), 1);
  EXPECT_EQ(exhausted("sign definition -1 does not exist"), 1);
  EXPECT_EQ(exhausted("sign definition 1000 does not exist"), 1);
  EXPECT_TRUE(s.sign_pool.empty());
  sign_t record{};
  // 77 lies past the 50 sample signs, and the composition passes the refusal on as a null sign.
  record.sign_def = 77;
  EXPECT_EQ(controller().compose_sign_board(at, q, record), nullptr);
}

TEST_F(sign_board_test, a_flat_sign_is_turned_and_raised_and_a_flare_sign_gets_its_lamps) {
  resource_server_t& s = load();
  for (int32_t d = 0; d < s.count(RS_SIGNS); ++d) {
    const sign_model_t& m = s.sign_models[s.signs[d].model];
    sign_instance_t* sign = s.spawn_sign(d, at, q);
    ASSERT_NE(sign, nullptr);
    EXPECT_EQ(sign->flags, INSTANCE_VISIBLE);
    EXPECT_EQ(sign->model_type, m.kind);
    const bool flat = m.kind == SIGN_KIND_FLAT;
    // The position has y 0, so this element holds just the lift: half the box's third size for a
    // flat sign, for example 5 for a size of 10.
    EXPECT_FLOAT_EQ(sign->matrix.m[7], flat ? m.box_sizes[0][2] * 0.5f : 0.0f) << d;
    // Turned about x: the model's y axis lies along z.
    EXPECT_NEAR(sign->matrix.m[5], flat ? 0.0f : 1.0f, 1e-6f) << d;
    // A flare of -1 means no lamps. The second lamp also needs a flare_count of 2.
    EXPECT_EQ(sign->flares[0] != nullptr, m.flare != -1) << d;
    EXPECT_EQ(sign->flares[1] != nullptr, m.flare != -1 && m.flare_count == 2) << d;
    s.release_sign(sign);
  }
  // The signs were released one by one in the loop, and their flares must have gone back with
  // them.
  EXPECT_TRUE(s.flare_pool.empty());
}

TEST_F(sign_board_test, format_shield_by_the_first_letters_of_the_road) {
  const struct {
    const char* name;
    const char* want;
  } cases[] = {
      {"I80", "<img src=/materials/signs/board_i.mat>|ffffffff|80|1.15|1.25"},
      {"C1", "<img src=/materials/signs/board_can.mat>|ff000000|1|1|1"},
      {"CI5", "<img src=/materials/signs/board_can_i.mat>|ff008000|5|1|1"},
      {"M15", "<img src=/materials/signs/board_mex.mat>|ff000000|15|1.15|1.25"},
      {"MI2", "<img src=/materials/signs/board_mex_i.mat>|ff000000|2|1.15|1.25"},
      {"US66", "<img src=/materials/signs/board_us.mat>|ff000000|US66|1.15|1.25"},
      {"", " |ff000000|  "},
  };
  for (const auto& c : cases) {
    char out[256];
    format_shield(c.name, out, sizeof out);
    EXPECT_STREQ(out, c.want) << c.name;
  }
  char small[8];
  format_shield("I80", small, sizeof small);
  // Eight bytes hold 7 characters and the terminator, so a shield that is too long is cut and
  // still ends properly.
  EXPECT_EQ(std::string(small).size(), 7u);
}

TEST_F(sign_board_test, references_and_selectors_past_their_tables) {
  resource_server_t& s = load();
  EXPECT_STREQ(board_road_name(s, 0), "");
  // References count from 1, with 0 for none: reference 1 reads row 0, and count + 1 is the first
  // one past the table.
  EXPECT_STREQ(board_road_name(s, 1), s.road_props[0].name);
  EXPECT_STREQ(board_road_name(s, static_cast<uint32_t>(s.count(RS_ROAD_PROPS)) + 1), "");
  EXPECT_STREQ(board_city_name(s, static_cast<uint32_t>(s.count(RS_CITIES)) + 1), "");
  EXPECT_STREQ(board_compass_word(0), " ");
  EXPECT_STREQ(board_compass_word(4), "@@ui3d_west@@");
  EXPECT_STREQ(board_compass_word(5), " ");
  EXPECT_STREQ(board_compass_word(15), " ");
}

TEST_F(sign_board_test, composition_writes_every_element_of_each_board) {
  resource_server_t& s = load();
  base_ctrl_t& c = controller();
  ASSERT_GE(s.count(RS_ROAD_PROPS), 1);
  ASSERT_GE(s.count(RS_CITIES), 1);
  char shield[256];
  // The expected shield comes from format_shield itself, whose output has its own test; here it
  // matters which element receives it.
  format_shield(s.road_props[0].name, shield, sizeof shield);
  char empty_shield[256];
  format_shield("", empty_shield, sizeof empty_shield);
  for (int32_t d = 0; d < s.count(RS_SIGNS); ++d) {
    sign_t r{};
    // In the selector below, arrows take two bits a board from bit 0 (1 left, 0 none, 3 up), and
    // compass words take four bits a board from bit 8 (1 north, 0 blank, 4 west).
    r.sign_def = d;
    // Board 0: left arrow, north, road 1 with the top bit, city 1 and city 1;
    // board 1: nothing; board 2: up, west, road 1 without it, no city.
    r.selector = 1 | 3 << 4 | 1 << 8 | 4 << 16;
    // The upper half carries the road and the lower half the city. Boards 0 and 2 expect the same
    // shield, so the top bit must be masked off before the road is looked up.
    r.boards[0] = 0x80010000u | 1;
    r.boards[2] = 0x00010000u;
    r.second_cities[0] = 1;
    sign_instance_t* sign = c.compose_sign_board(at, q, r);
    ASSERT_NE(sign, nullptr) << d;
    EXPECT_EQ(sign->sign_record, -1) << "a record outside the map's array";
    const std::string city = s.cities[0].name;
    const struct {
      // Element 100 takes the compass word, 110 the shield, 120 and 130 the two cities, and 140
      // the arrow.
      int board, id;
      std::string want;
    } elements[] = {
        {0, 100, "@@ui3d_north@@"},
        {0, 110, shield},
        {0, 120, city},
        {0, 130, city},
        {0, 140, "<img src=/materials/signs/leftarrow.mat xscale=stretch yscale=stretch>"},
        {1, 100, " "},
        {1, 110, empty_shield},
        {1, 120, " "},
        {1, 130, " "},
        {1, 140, ""},
        {2, 100, "@@ui3d_west@@"},
        {2, 110, shield},
        {2, 120, " "},
        {2, 140, "<img src=/materials/signs/uparrow.mat xscale=stretch yscale=stretch>"},
    };
    for (const auto& e : elements) {
      c_item_t* board = sign->boards[e.board];
      if (!board) continue;  // fewer rows: nothing to write
      EXPECT_EQ(board_ui_t::element(board, e.id), e.want) << "sign " << d << " board " << e.board << " element " << e.id;
    }
    EXPECT_EQ(sign->flags & INSTANCE_AWAKE, 0);
    EXPECT_EQ(sign->body, nullptr);
    s.release_sign(sign);
  }
}

TEST_F(sign_board_test, a_composed_map_sign_keeps_its_record_index_and_free_text_fills_element_100) {
  resource_server_t& s = load();
  base_ctrl_t& c = controller();
  // A first record is allocated and left alone, so that the index under test is not simply that of
  // the first record.
  c.alloc_sign();
  const int32_t i = c.alloc_sign();
  sign_t& r = c.map.sign_array[i];
  r.sign_def = sign_with_rows(-1);
  sign_instance_t* sign = c.compose_sign_board(at, q, r);
  ASSERT_NE(sign, nullptr);
  // The call is not given the index; it has to come from where the record lies in the map's array.
  // The local record in the test above therefore got -1.
  EXPECT_EQ(sign->sign_record, i);
  set_board_text(sign->boards[0], "Springfield 12");
  EXPECT_EQ(board_ui_t::element(sign->boards[0], 100), "Springfield 12");
  // Unused slots and dry stacks leave null boards, so callers may pass one; the test passes by
  // getting beyond this call.
  set_board_text(nullptr, "skipped");
  s.release_sign(sign);
}

}  // namespace
