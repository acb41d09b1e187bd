/*
 * Drives the field functions on a plain struct described by a chain of records, without any
 * entity. Each record points to the one before it through prev, and root is the newest, so a
 * search by name starts at the end of the list. Values go in as text and are checked as text or
 * directly in the struct, which covers both directions of conversion. The fixture owns one zeroed
 * sample and releases it after each test; a test that fills another sample must release that one
 * itself.
 */
#include "vx/evalue.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace {

// A plain record with one field of every family, two arrays and a compound.
struct sample_t {
  bool flag;
  int32_t count;
  uint32_t number;
  uint32_t word;
  uint32_t mask;
  float speed;
  float where[3];
  float area[4];
  // Room for seven characters and the terminator: "abcdefg" fits, while "12345678" is refused.
  char label[8];
  std::string text;
  int32_t mode;
  int32_t style;
  // The arrays start as null with a count of zero. The field functions allocate them, and
  // evalue_release gives them back.
  int32_t* marks;
  int32_t mark_count;
  std::string* words;
  int32_t word_count;
  // Change bytes are named by a record's change offset. Only the speed records and marks have one
  // here, with rows_changed serving marks.
  uint8_t speed_changed;
  uint8_t rows_changed;
};

// The entry with a null name ends the table, so it must stay last.
const evalue_enum_t modes[] = {{"left", 0}, {"center", 1}, {"right", 2}, {nullptr, 0}};
// The values start at 10, so they can't be mistaken for table positions: the text "10" selects
// "plain".
const evalue_enum_t styles_a[] = {{"plain", 10}, {"fancy", 11}, {nullptr, 0}};
// This family gets its table from a call instead of a pointer in the record. The argument is
// ignored here.
const evalue_enum_t* styles(const void*) { return styles_a; }
const float speed_default = 3.0f;

// Takes size and offset from the same member, so the two can't disagree. Extra designators land
// between offset and me, because C++ requires them in declaration order, and __VA_OPT__ adds their
// trailing comma only when there are some.
#define F(prev_, name_, type_, me_, member, ...)                                   \
  evalue_def_t {                                                                   \
    .prev = prev_, .name = name_, .type = type_, .size = sizeof(sample_t::member), \
    .offset = offsetof(sample_t, member), __VA_ARGS__ __VA_OPT__(, ).me = &me_     \
  }

const evalue_def_t d_flag = F(nullptr, "flag", EV_BOOL, me_bool, flag);
const evalue_def_t d_count = F(&d_flag, "count", EV_INT, me_int, count);
const evalue_def_t d_number = F(&d_count, "number", EV_UNSIGNED, me_unsigned, number);
const evalue_def_t d_word = F(&d_number, "word", EV_U32, me_u32, word);
const evalue_def_t d_mask = F(&d_word, "mask", EV_HEX, me_hex, mask);
// Written out because def has to stand before type, a place F can't fill with its extra arguments.
const evalue_def_t d_speed = {.prev = &d_mask,
                              .name = "speed",
                              .def = &speed_default,
                              .type = EV_REAL,
                              .size = 4,
                              .offset = offsetof(sample_t, speed),
                              .change = offsetof(sample_t, speed_changed),
                              .me = &me_real};
const evalue_def_t d_where = F(&d_speed, "where", EV_POINT, me_point, where);
const evalue_def_t d_area = F(&d_where, "area", EV_RECT, me_rect, area);
const evalue_def_t d_label = F(&d_area, "label", EV_STRING, me_string, label);
const evalue_def_t d_text = F(&d_label, "text", EV_DSTRING, me_dstring, text);
const evalue_def_t d_mode = F(&d_text, "mode", EV_ENUM, me_enum, mode, .enums = modes);
const evalue_def_t d_style = F(&d_mode, "style", EV_TENUM, me_tenum, style, .tenum = styles);
// F would take the size of the pointer here, while an array record needs the size of one element,
// 4.
const evalue_def_t d_marks = {.prev = &d_style,
                              .name = "marks",
                              .type = EV_INT,
                              .flags = EVF_ARRAY,
                              .size = 4,
                              .offset = offsetof(sample_t, marks),
                              .change = offsetof(sample_t, rows_changed),
                              .count = offsetof(sample_t, mark_count),
                              .me = &me_int};
// The default applies to each new element, so an inserted word reads "?" until it is set.
const evalue_def_t d_words = {.prev = &d_marks,
                              .name = "words",
                              .def = "?",
                              .type = EV_DSTRING,
                              .flags = EVF_ARRAY,
                              .size = sizeof(std::string),
                              .offset = offsetof(sample_t, words),
                              .count = offsetof(sample_t, word_count),
                              .me = &me_dstring};
const evalue_def_t d_rows = {.prev = &d_words,
                             .name = "rows",
                             .type = EV_COMPOUND,
                             .flags = EVF_COMPOUND,
                             .members = "marks words",
                             .me = &me_compound};
// A re-declared field hides the base record of the same name.
const float fast = 9.0f;
// Shares its offset with d_speed, so both describe the same float, but the default is 9 instead of
// 3. The search from root meets this record first.
const evalue_def_t d_speed2 = {.prev = &d_rows,
                               .name = "speed",
                               .def = &fast,
                               .type = EV_REAL,
                               .flags = EVF_REDECLARE,
                               .size = 4,
                               .offset = offsetof(sample_t, speed),
                               .change = offsetof(sample_t, speed_changed),
                               .me = &me_real};
const evalue_def_t* root = &d_speed2;

class evalue_test : public ::testing::Test {
 protected:
  // The arrays are raw pointers that the struct's destructor won't free, so they need this call.
  void TearDown() override { evalue_release(root, &s); }
  // The index -1 addresses the field as a whole, not an element. A failed read is reported with
  // EXPECT because ASSERT can't be used in a function that returns a value.
  std::string get(const char* name, int index = -1) {
    std::string out;
    EXPECT_TRUE(evalue_get(root, &s, name, out, index)) << name;
    return out;
  }
  // The braces zero every member; the array functions depend on null pointers and zero counts at
  // the start.
  sample_t s{};
};

TEST_F(evalue_test, text_sets_and_reads_back_in_each_family) {
  // The text read back is normalised and may differ from the text set: "ff" is taken as hex and
  // returns "0xff", and "Right" returns "right". A style value without a name is kept as a number,
  // so "12" returns "12".
  struct row_t {
    const char* field;
    const char* text;
    const char* back;
  } rows[] = {
      {"flag", "TRUE", "true"},        {"flag", "0", "false"},
      {"count", "-12", "-12"},         {"count", "0x10", "16"},
      {"number", "42", "42"},          {"word", "0xffffffff", "4294967295"},
      {"mask", "ff", "0xff"},          {"mask", "0x1A", "0x1a"},
      {"speed", "2.5", "2.5"},         {"speed", " 0.1 ", "0.1"},
      {"where", "1 2,3", "1 2 3"},     {"area", "0;-1 2.25 3", "0 -1 2.25 3"},
      {"label", "abcdefg", "abcdefg"}, {"text", "a \"b\" c", "a \"b\" c"},
      {"mode", "Right", "right"},      {"mode", "1", "center"},
      {"style", "fancy", "fancy"},     {"style", "10", "plain"},
      {"style", "12", "12"},
  };
  for (const row_t& r : rows) {
    // Stops at the first refused text, since the read-back would otherwise compare a value left by
    // an earlier row.
    ASSERT_TRUE(evalue_set(root, &s, r.field, r.text)) << r.field << " <- " << r.text;
    EXPECT_EQ(get(r.field), r.back) << r.field << " <- " << r.text;
  }
}

TEST_F(evalue_test, a_text_of_the_wrong_type_changes_nothing) {
  ASSERT_TRUE(evalue_set(root, &s, "count", "7"));
  ASSERT_TRUE(evalue_set(root, &s, "where", "1 2 3"));
  ASSERT_TRUE(evalue_set(root, &s, "label", "ok"));
  const sample_t before = s;
  // Several rows fail on range, not form: 99999999999 exceeds 32 bits, "123456789" has nine hex
  // digits, and 1e39 is beyond the largest float, about 3.4e38. Points need exactly three numbers,
  // and an enum refuses 7 because no mode has that value.
  struct row_t {
    const char* field;
    const char* text;
  } rows[] = {
      {"flag", "maybe"},    {"count", "abc"},      {"count", "1.5"},      {"count", "99999999999"}, {"number", "-1"},
      {"mask", "xyz"},      {"mask", "123456789"}, {"speed", "fast"},     {"speed", "1e39"},        {"where", "1 2"},
      {"where", "1 2 3 4"}, {"where", "1 x 3"},    {"label", "12345678"}, {"mode", "up"},           {"mode", "7"},
      {"style", "left"},    {"rows", "1"},         {"nosuch", "1"},
  };
  for (const row_t& r : rows) EXPECT_FALSE(evalue_set(root, &s, r.field, r.text)) << r.field << " <- " << r.text;
  EXPECT_EQ(s.count, before.count);
  EXPECT_EQ(s.where[0], 1.0f);
  EXPECT_EQ(s.where[2], 3.0f);
  EXPECT_STREQ(s.label, "ok");
  // Refused texts must not mark the field as changed either; two of the rows aim at speed.
  EXPECT_EQ(s.speed_changed, 0);
}

TEST_F(evalue_test, an_edit_sets_only_the_change_bit_of_its_field) {
  // Presets a bit other than EV_CHANGED to show that setting and clearing the flag both leave the
  // rest of the byte alone.
  s.speed_changed = 0x01;
  ASSERT_TRUE(evalue_set(root, &s, "speed", "4"));
  EXPECT_EQ(s.speed_changed, 0x01 | EV_CHANGED);
  EXPECT_EQ(s.rows_changed, 0);
  const evalue_def_t* d = evalue_find(root, "speed");
  evalue_clear_changed(d, &s);
  EXPECT_EQ(evalue_change_byte(d, &s), 0x01);
  ASSERT_TRUE(evalue_set(root, &s, "count", "4"));  // no change byte: nothing else moves
  EXPECT_EQ(s.speed_changed, 0x01);
}

TEST_F(evalue_test, a_redeclared_field_hides_its_base_record) {
  EXPECT_EQ(evalue_find(root, "speed"), &d_speed2);
  // The value equals the newer default, so the first record sees no difference, while the hidden
  // base record compares with 3 and does.
  s.speed = 9.0f;
  EXPECT_FALSE(d_speed2.me->diff_orig(&d_speed2, &s, -1));
  EXPECT_TRUE(d_speed.me->diff_orig(&d_speed, &s, -1));
}

TEST_F(evalue_test, arrays_insert_and_remove_elements_at_an_index) {
  for (const char* v : {"1", "2", "3"}) {
    // Without an index the new element goes to the end, so mark_count - 1 is its position.
    ASSERT_TRUE(evalue_insert(root, &s, "marks"));
    ASSERT_TRUE(evalue_set(root, &s, "marks", v, s.mark_count - 1));
  }
  // Inserting at 0 turns {1, 2, 3} into {0, 1, 2, 3}. Removing index 2 then drops the value 2 and
  // leaves {0, 1, 3}.
  ASSERT_TRUE(evalue_insert(root, &s, "marks", 0));
  EXPECT_EQ(get("marks", 0), "0");  // a new element takes the default
  ASSERT_TRUE(evalue_remove(root, &s, "marks", 2));
  ASSERT_EQ(s.mark_count, 3);
  EXPECT_EQ(s.marks[0], 0);
  EXPECT_EQ(s.marks[1], 1);
  EXPECT_EQ(s.marks[2], 3);
  // With three elements the valid indexes are 0 to 2, so removing or setting at 3 fails, as does
  // inserting at 5. "count" is refused because it isn't an array.
  EXPECT_FALSE(evalue_remove(root, &s, "marks", 3));
  EXPECT_FALSE(evalue_insert(root, &s, "marks", 5));
  EXPECT_FALSE(evalue_set(root, &s, "marks", "9", 3));
  EXPECT_FALSE(evalue_insert(root, &s, "count"));
  EXPECT_TRUE(s.rows_changed & EV_CHANGED);
}

TEST_F(evalue_test, a_compound_grows_and_shrinks_its_members_together) {
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(evalue_insert(root, &s, "rows"));
  // "middle" starts at index 1, moves to 2 when a row is inserted at 0, and returns to 1 when row
  // 1 is removed. The counts go from 3 to 4 and back to 3.
  ASSERT_TRUE(evalue_set(root, &s, "words", "middle", 1));
  ASSERT_TRUE(evalue_insert(root, &s, "rows", 0));
  EXPECT_EQ(evalue_count(evalue_find(root, "rows"), &s), 4);
  EXPECT_EQ(s.word_count, 4);
  EXPECT_EQ(get("words", 0), "?");
  EXPECT_EQ(get("words", 2), "middle");
  ASSERT_TRUE(evalue_remove(root, &s, "rows", 1));
  EXPECT_EQ(s.mark_count, 3);
  EXPECT_EQ(get("words", 1), "middle");
  // A bad index is refused before any member changes.
  EXPECT_FALSE(evalue_remove(root, &s, "rows", 3));
  EXPECT_EQ(s.word_count, 3);
}

TEST_F(evalue_test, store_and_restore_round_trip_and_a_short_stream_changes_nothing) {
  ASSERT_TRUE(evalue_set(root, &s, "text", "hello"));
  ASSERT_TRUE(evalue_set(root, &s, "where", "1 2 3"));
  ASSERT_TRUE(evalue_insert(root, &s, "rows"));
  ASSERT_TRUE(evalue_set(root, &s, "words", "w", 0));
  evalue_stream_t st;
  ASSERT_TRUE(evalue_store(root, &s, &st));

  // The target has no arrays yet, so restoring must create the elements as well as fill them.
  sample_t t{};
  ASSERT_TRUE(evalue_restore(root, &t, &st));
  EXPECT_EQ(t.text, "hello");
  EXPECT_EQ(t.where[1], 2.0f);
  ASSERT_EQ(t.word_count, 1);
  EXPECT_EQ(t.words[0], "w");

  evalue_stream_t cut;
  // Dropping the last three bytes leaves a stream whose beginning is still intact. The checks on u
  // show that none of that readable part is kept after the failure.
  cut.bytes.assign(st.bytes.begin(), st.bytes.end() - 3);
  sample_t u{};
  ASSERT_TRUE(evalue_set(root, &u, "text", "kept"));
  EXPECT_FALSE(evalue_restore(root, &u, &cut));
  EXPECT_EQ(u.text, "kept");
  EXPECT_EQ(u.word_count, 0);
  EXPECT_EQ(u.where[1], 0.0f);
  // TearDown releases only s, so the extra samples are released here.
  evalue_release(root, &t);
  evalue_release(root, &u);
}

TEST_F(evalue_test, copy_takes_every_field_with_its_elements) {
  ASSERT_TRUE(evalue_set(root, &s, "label", "lbl"));
  ASSERT_TRUE(evalue_insert(root, &s, "rows"));
  ASSERT_TRUE(evalue_set(root, &s, "words", "x", 0));
  sample_t t{};
  ASSERT_TRUE(evalue_copy(root, &t, &s));
  EXPECT_STREQ(t.label, "lbl");
  ASSERT_EQ(t.word_count, 1);
  EXPECT_EQ(t.words[0], "x");
  // The copy needs storage of its own. With a shared pointer, releasing t and later s would free
  // the same array twice.
  EXPECT_NE(t.words, s.words);
  evalue_release(root, &t);
}

}  // namespace
