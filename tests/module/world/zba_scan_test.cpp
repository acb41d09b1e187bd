/*
 * Feeds behaviour text to the scanner and parser and checks the tokens, the messages and the
 * binary record that result. Scanner, parser and record are global, so calls keep an order: begin
 * the scan, push the text, reset, parse, then discard the buffer, pop includes and clear names. A
 * parse result of 0 leaves a record that must be released. The first fixture releases it at once,
 * the second keeps it for the test to read, and the third lowers the size limit. Offsets in the
 * record count from its start, from a block or from the word itself.
 */
#include "world/zba_scan.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/vfs/temp_tree.h"
#include "module/frame/module_fixture.h"
#include "base/item_lock.h"
#include "world/world_types.h"
#include "world/zba_info.h"
#include "world/zba_parse.h"

namespace {

std::vector<std::string> logged;

void capture(const char* fmt, ...) {
  char line[512];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(line, sizeof line, fmt, ap);
  va_end(ap);
  logged.emplace_back(line);
}

std::string source_file(const std::string& rel) {
  std::ifstream in(std::string(KV_SOURCE_DIR) + "/" + rel, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Copies the value out, because zba_token_value is a single global that the next scan may
// overwrite.
struct tok_t {
  int token;
  std::string text;  // value of a STRING, or the number printed
};

}  // namespace

class zba_scan_test : public module_test {
 protected:
  void SetUp() override {
    module_test::SetUp();
    tree.mount();
    // The parser loads the model a text names, and the animations too, so the texts below need
    // these files in the tree to be accepted.
    put("models/boat.zsm", source_file("data/models/world/boat.zsm"));
    put("models/boat.zsa", source_file("data/models/world/boat.zsa"));
    put("models/sky.zsa", source_file("data/models/world/sky.zsa"));
    saved_error_ = vxapi::error;
    vxapi::error = capture;
    logged.clear();
  }
  void TearDown() override {
    // Some tests stop before the end of their text or inside an include. Dropping what is left
    // keeps it from reaching the next test.
    zba_scan_discard_buffer();
    zba_pop_all_includes();
    vxapi::error = saved_error_;
    temp_tree_t::unmount();
    module_test::TearDown();
  }
  void put(const std::string& rel, const std::string& text) { temp_tree_t::put(tree.base(), rel, text); }
  // base is the folder that relative names are joined to, and name is what messages print before
  // the line number.
  void begin(const std::string& text, const char* base = "/models", const char* name = "/models/a.zba") {
    zba_begin_scan(base, name);
    zba_scan_push_buffer(text.data(), text.size());
  }
  std::vector<tok_t> scan_all(const std::string& text) {
    begin(text);
    std::vector<tok_t> out;
    for (int t; (t = zba_scan()) != ZBA_END;) {
      // Keywords and punctuation keep this empty text. 80 bytes hold the longest string token, 63
      // characters and its end, without a cut.
      char v[80] = "";
      if (t == ZBA_STRING) std::snprintf(v, sizeof v, "%s", zba_token_value.str.text);
      if (t == ZBA_INT) std::snprintf(v, sizeof v, "%d", zba_token_value.i);
      if (t == ZBA_FLOAT) std::snprintf(v, sizeof v, "%g", double(zba_token_value.f));
      out.push_back({t, v});
    }
    return out;
  }
  // Parses a file; the result of zba_parse.
  int parse(const std::string& text) {
    begin(text);
    // Reset before and cleanup after, on success and failure alike, let one test parse many texts
    // in a row.
    zba_parse_reset();
    const int r = zba_parse();
    zba_scan_discard_buffer();
    zba_pop_all_includes();
    zba_clear_names();
    // There is a record to give back only when the parse returned 0.
    if (r == 0) zba_record()->release();
    return r;
  }
  bool logged_has(const std::string& part) const {
    for (const std::string& l : logged)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }

  temp_tree_t tree;
  void (*saved_error_)(const char*, ...) = nullptr;
};

TEST_F(zba_scan_test, numbers_take_their_token_by_form) {
  struct row_t {
    const char* text;
    int token;
    const char* value;
  };
  // A null value means that just the token is compared, as for the hexadecimal and octal forms.
  // The other values are compared as printed by %d or %g, so "1." reads back as "1" and "2e3" as
  // "2000".
  const row_t rows[] = {
      {"0x1F", ZBA_INT, nullptr}, {"017", ZBA_INT, nullptr}, {"08", ZBA_INT, nullptr},     {"12", ZBA_INT, "12"},
      {"1.", ZBA_FLOAT, "1"},     {".5", ZBA_FLOAT, "0.5"},  {"1.5e-3f", ZBA_FLOAT, "0.0015"}, {"2e3", ZBA_FLOAT, "2000"},
  };
  for (const row_t& r : rows) {
    const std::vector<tok_t> t = scan_all(r.text);
    ASSERT_EQ(t.size(), 1u) << r.text;
    EXPECT_EQ(t[0].token, r.token) << r.text;
    if (r.value) {
      EXPECT_EQ(t[0].text, r.value) << r.text;
    }
  }
  EXPECT_TRUE(logged.empty());
}

TEST_F(zba_scan_test, a_minus_is_a_stray_character_before_its_number) {
  const std::vector<tok_t> t = scan_all("-1 -> .");
  // The lone minus is logged and dropped, leaving the number unsigned, while the one in "->" is
  // part of the arrow: three tokens and one message.
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[0].token, ZBA_INT);
  EXPECT_EQ(t[1].token, ZBA_ARROW);
  EXPECT_EQ(t[2].token, ZBA_DOT);
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0], "\\r[zba scan] /models/a.zba:1 unknown token : '-'");
}

TEST_F(zba_scan_test, the_longest_keyword_wins_and_the_rest_is_stray) {
  const std::vector<tok_t> t = scan_all("animations animation s_weight single_frame groups");
  // Five words still give five tokens. "animation" is no keyword, so the scanner takes "anim" and
  // meets a, t, i, o and n as strays, one message each; that makes the five messages.
  ASSERT_EQ(t.size(), 5u);
  EXPECT_EQ(t[0].token, ZBA_K_ANIMATIONS);
  EXPECT_EQ(t[1].token, ZBA_K_ANIM);
  EXPECT_EQ(t[2].token, ZBA_K_S_WEIGHT);
  EXPECT_EQ(t[3].token, ZBA_K_SINGLE_FRAME);
  EXPECT_EQ(t[4].token, ZBA_K_GROUPS);
  ASSERT_EQ(logged.size(), 5u);
  EXPECT_EQ(logged[0], "\\r[zba scan] /models/a.zba:1 unknown token : 'a'");
  EXPECT_EQ(logged[4], "\\r[zba scan] /models/a.zba:1 unknown token : 'n'");
}

TEST_F(zba_scan_test, strings_keep_63_characters) {
  // 63 characters and the end fill the 64-byte buffer exactly. The longer string has one more, and
  // its different last letter shows that the end is what gets cut.
  const std::string s63(63, 'a'), s64 = std::string(63, 'b') + "c";
  std::vector<tok_t> t = scan_all("\"" + s63 + "\"");
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].text, s63);
  EXPECT_TRUE(logged.empty());
  t = scan_all("\"" + s64 + "\" {");
  // The overlong string still comes back as a token, and scanning goes on after its closing quote,
  // so the brace is seen.
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0].text, std::string(63, 'b'));
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0], "\\r[zba scan] /models/a.zba:1 string length exceeds buffer size (64 bytes)");
}

TEST_F(zba_scan_test, comments_and_lines_are_counted) {
  // Two comment lines bring the count to 3 at the opening quote. The string runs on to the fourth
  // line of the text, but the count stays at 3.
  begin("# one\n// two\n\"a\nb\" : // end without a line feed");
  EXPECT_EQ(zba_scan(), ZBA_STRING);
  EXPECT_EQ(zba_scan_line(), 3);  // the line feed inside the string is not counted
  EXPECT_EQ(zba_scan(), ZBA_COLON);
  EXPECT_EQ(zba_scan(), ZBA_END);
  // Reaching the end does not replace the last text, so a message about an early end can still
  // name the token before it.
  EXPECT_STREQ(zba_scan_last_text(), ":");
}

TEST_F(zba_scan_test, an_unterminated_string_ends_the_input) {
  const std::vector<tok_t> t = scan_all("{ \"open");
  // Just the brace arrives: the open string yields a message and then the end, not a token of the
  // text read so far.
  ASSERT_EQ(t.size(), 1u);
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0], "\\r[zba scan] /models/a.zba:1 unterminated string constant");
}

TEST_F(zba_scan_test, an_include_on_the_next_line_is_read_and_its_line_feed_not_counted) {
  put("models/inc.zba", "\"in\"\n:");
  begin("@include\n\"inc.zba\" {\n}");
  EXPECT_EQ(zba_scan(), ZBA_STRING);
  EXPECT_STREQ(zba_scan_file(), "/models/inc.zba");
  EXPECT_EQ(zba_scan(), ZBA_COLON);
  // The include has a count of its own; the outer file's line is taken up again when the include
  // ends.
  EXPECT_EQ(zba_scan_line(), 2);
  EXPECT_EQ(zba_scan(), ZBA_LBRACE);
  EXPECT_STREQ(zba_scan_file(), "/models/a.zba");
  EXPECT_EQ(zba_scan_line(), 1);
  EXPECT_EQ(zba_scan(), ZBA_RBRACE);
  EXPECT_EQ(zba_scan_line(), 2);
  EXPECT_EQ(zba_scan(), ZBA_END);
  EXPECT_TRUE(logged.empty());
}

TEST_F(zba_scan_test, ten_nested_includes_pass_and_eleven_fail) {
  // Relative names in every include resolve against the outermost file's folder.
  for (int levels : {10, 11}) {
    logged.clear();
    // File n1 includes n2 and so on, and the last one holds a string. With 10 levels n10 is that
    // last file; with 11 it is written again to include n11, one level too many.
    for (int i = 1; i <= levels; ++i)
      put("models/n" + std::to_string(i) + ".zba",
          i < levels ? "@include \"n" + std::to_string(i + 1) + ".zba\"" : std::string("\"deep\""));
    const std::vector<tok_t> t = scan_all("@include \"n1.zba\" {");
    if (levels == 10) {
      ASSERT_EQ(t.size(), 2u);
      EXPECT_EQ(t[0].text, "deep");
      EXPECT_TRUE(logged.empty());
    } else {
      // Nesting too deep ends the whole scan: not even the brace in the outer file is returned,
      // and no include is left open.
      EXPECT_TRUE(t.empty());
      ASSERT_EQ(logged.size(), 1u);
      EXPECT_EQ(logged[0], "\\r[zba scan] /models/n10.zba:1 include nested too deeply");
      EXPECT_EQ(zba_scan_depth(), 0);
    }
  }
}

TEST_F(zba_scan_test, a_missing_or_overlong_include_is_skipped_with_its_message) {
  std::vector<tok_t> t = scan_all("@include \"gone.zba\" {");
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].token, ZBA_LBRACE);
  ASSERT_EQ(logged.size(), 1u);
  // rfind with position 0 tests for a prefix. The reason in the brackets is left out, as the test
  // does not fix its wording.
  EXPECT_EQ(logged[0].rfind("\\r[zba scan] /models/a.zba:1 can't load : /models/gone.zba (", 0), 0u) << logged[0];
  logged.clear();
  // 56 characters join the folder to 64: never opened cut.
  put("models/" + std::string(55, 'x'), "\"cut\"");
  // "/models/" is 8 characters, so 56 more make 64, one above what fits. The file with 55 x is the
  // name a cut path would reach; its string "cut" must not show up among the tokens.
  t = scan_all("@include \"" + std::string(56, 'x') + "\" :");
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].token, ZBA_COLON);
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_NE(logged[0].find("can't load"), std::string::npos);
  logged.clear();
  // Here the name itself is too long, before any folder is joined. The message starts with \\g,
  // not the \\r of the other scanner messages, and the colon after the name is still scanned.
  t = scan_all("@include \"" + std::string(64, 'y') + "\" :");
  ASSERT_EQ(t.size(), 1u);
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0], "\\g[zba scan] /models/a.zba:1 string length exceeds buffer size (64 bytes)");
}

TEST_F(zba_scan_test, a_new_scan_section_pops_open_includes) {
  put("models/inc.zba", "\"in\"");
  begin("@include \"inc.zba\"");
  EXPECT_EQ(zba_scan(), ZBA_STRING);
  EXPECT_EQ(zba_scan_depth(), 1);
  // Starts a new section while the include is open. The leftover is popped and reported instead of
  // being read as part of the new file.
  zba_begin_scan("/models", "/models/b.zba");
  EXPECT_EQ(zba_scan_depth(), 0);
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0], "\\r[zba scan] scan section already active");
  EXPECT_FALSE(zba_pop_include());
}

// Ends inside the open brace of the definition, so each body below has to supply the last closing
// brace.
const char* const minimal_head = "\"def\" : \"boat.zsm\" { features { \"door\" { \"open\" \"shut\" } } animations { } ";

TEST_F(zba_scan_test, the_grammar_accepts_and_rejects_by_form) {
  struct row_t {
    std::string body;
    int result;
  };
  // The rows mark where the grammar draws its lines. A behaviour may be empty, but one with
  // attributes alone, without channels, is refused; so is a channel with a probability and no
  // items. A features line may leave out the state before the arrow. "groups" scans as a keyword
  // but is refused here, and so is a definition without its last brace.
  const row_t rows[] = {
      {"behaviors { } }", 0},
      {"behaviors { \"b\" { } } }", 0},
      {"behaviors { \"b\" { attributes { } } } }", 1},
      {"behaviors { \"b\" { attributes { } features { \"door\" : -> \"open\" } channels { } } } }", 0},
      {"behaviors { \"b\" { channels { \"c\" { probability : \"1\" 1:30 warp { warp : \"2\" } 0:2.5 anim { "
       "proportional : \"yes\" } } } } } }",
       0},
      {"behaviors { \"b\" { channels { \"c\" { probability : \"1\" } } } } }", 1},
      {"behaviors { } transitions { simple { \"door\" : \"open\" { single_frame : \"y\" } } complex { \"t\" { } } } }",
       0},
      {"behaviors { } groups }", 1},
      {"behaviors { }", 1},
  };
  for (const row_t& r : rows) {
    logged.clear();
    EXPECT_EQ(parse(minimal_head + r.body), r.result) << r.body;
    if (r.result == 1) {
      EXPECT_TRUE(logged_has("syntax error")) << r.body;
    }
  }
  EXPECT_EQ(parse("\"d\" : \"m\" { groups animations { } behaviors { } }"), 1);
  // Neither features nor attributes come before the animations, and the grammar refuses that.
  EXPECT_EQ(parse("\"d\" : \"m\" { animations { } behaviors { } }"), 1);
}

TEST_F(zba_scan_test, a_syntax_error_names_file_line_and_token) {
  EXPECT_EQ(parse("\"d\" :\n{"), 1);
  ASSERT_EQ(logged.size(), 1u);
  // The brace is on the second line, hence 2. The message ends with a line feed of its own, which
  // the comparison includes.
  EXPECT_EQ(logged[0], "\\m[zba parse] /models/a.zba:2 syntax error [ token '{' ]\n");
}

TEST_F(zba_scan_test, long_lists_keep_the_parser_stack_shallow) {
  std::string text = minimal_head;
  text += "behaviors { \"b\" { channels { \"c\" { ";
  // A list rule that kept each item on the parser stack would grow with the list. The warp items
  // take 12 bytes each, about 24000 together, which still fits in the record; 2800 of them do not,
  // as a later test shows.
  for (int i = 0; i < 2000; ++i) text += "1 warp { warp : \"1\" } ";
  text += "} } } } }";
  EXPECT_EQ(parse(text), 0);
  EXPECT_TRUE(logged.empty());
}

// The record tests keep the record (bound) until the test ends.
class zba_record_test : public zba_scan_test {
 protected:
  void TearDown() override {
    // The record goes before the base teardown unmounts the tree and takes down the engine that
    // its model came from.
    if (bound_) zba_record()->release();
    zba_scan_test::TearDown();
  }
  // Parses and keeps the record; the parse result.
  int build(const std::string& text) {
    begin(text);
    zba_parse_reset();
    const int r = zba_parse();
    zba_scan_discard_buffer();
    zba_pop_all_includes();
    zba_clear_names();
    // Set from this result alone, so a test that builds again after a success has to release the
    // earlier record first, or nothing will.
    bound_ = r == 0;
    return r;
  }
  const uint8_t* rec() const { return reinterpret_cast<const uint8_t*>(zba_record()); }
  int32_t word(int32_t off) const { return zba_word(rec(), off); }
  float real(int32_t off) const { return zba_float(rec(), off); }
  // The behaviour table holds 4-byte offsets from the start of the record.
  int32_t behavior(int i) const { return word(zba_record()->behavior_table + i * 4); }
  int32_t channel(int b, int c) const {
    // Two steps, both relative to the behaviour. In the layout test below the behaviour is at
    // h+89: the word at 20 is 71, which leads to the channel table at h+160, and its entry 41
    // leads to the channel at h+130.
    const int32_t br = behavior(b);
    return br + word(br + word(br + 20) + c * 4);
  }
  // The word at 4 of a channel is the distance to its items: 18 from h+130 gives h+148 in the same
  // layout.
  int32_t first_item(int b, int c) const { return channel(b, c) + word(channel(b, c) + 4); }

  bool bound_ = false;
};

// Like minimal_head but without the animations section, so a test can write its own.
const char* const head = "\"def\" : \"boat.zsm\" { features { \"door\" { \"open\" \"shut\" } } ";

TEST_F(zba_record_test, a_missing_model_file_yields_no_record) {
  // The text is well formed, yet the parse returns 1: loading the model is part of building the
  // record.
  EXPECT_EQ(build("\"d\" : \"none.zsx\" { features { \"f\" { \"s\" } } animations { } behaviors { } }"), 1);
  EXPECT_TRUE(logged_has("[zsm_info_t::init] cannot allocate zsx_info for '/models/none.zsx'"));
}

TEST_F(zba_record_test, name_checks_refuse_duplicates_with_their_message) {
  struct row_t {
    const char* meta;
    const char* message;  // null: accepted
  };
  // State names have to differ within one feature but may repeat in another, and attribute types
  // are matched without regard to case.
  const row_t rows[] = {
      {"features { \"f\" { \"a\" } \"f\" { \"b\" } }", "feature 'f' already defined"},
      {"features { \"f\" { \"a\" \"b\" } \"g\" { \"a\" \"b\" } }", nullptr},
      {"features { \"f\" { \"a\" \"a\" } }", "feature 'f' state 'a' already defined"},
      {"attributes { \"x\" : \"Float\" { } \"y\" : \"STRING\" { } }", nullptr},
      {"attributes { \"x\" : \"double\" { } }", "unknown attribute type 'double'"},
      {"attributes { \"x\" : \"int\" { } \"x\" : \"int\" { } }", "attribute 'x' already defined"},
  };
  for (const row_t& r : rows) {
    logged.clear();
    // An accepted row leaves a bound record, which has to go before the next build replaces
    // bound_.
    if (bound_) zba_record()->release();
    const int result = build(std::string("\"d\" : \"boat.zsm\" { ") + r.meta + " animations { } behaviors { } }");
    EXPECT_EQ(result, r.message ? 1 : 0) << r.meta;
    if (r.message) {
      EXPECT_TRUE(logged_has(std::string("\\m[zba parse] /models/a.zba:1 ") + r.message)) << r.meta;
    }
  }
}

TEST_F(zba_record_test, behaviour_slots_hold_given_values_or_the_defaults) {
  ASSERT_EQ(build("\"d\" : \"boat.zsm\" { attributes { \"n\" : \"int\" { init : \"7\" } \"s\" : \"string\" { init : "
                  "\"def\" } \"f\" : \"float\" { init : \"0.5\" } } animations { } behaviors { "
                  "\"a\" { attributes { \"n\" : \"3\" \"s\" : \"hi\" } channels { } } \"b\" { } } }"),
            0);
  const zsm_info_t* h = zba_record();
  ASSERT_EQ(h->attribute_count, 3);
  const int32_t sattr = word(h->attribute_table + 4);
  // The offset to a string counts from the word that holds it, at sattr + 4, not from the start of
  // the attribute.
  EXPECT_STREQ(zba_text(rec(), sattr + 4 + word(sattr + 4)), "def");
  const int32_t a = behavior(0), b = behavior(1);
  // The word at 12 of a behaviour leads to its values, one 4-byte slot for each attribute in the
  // order of declaration.
  const int32_t av = a + word(a + 12), bv = b + word(b + 12);
  EXPECT_EQ(word(av), 3);
  EXPECT_STREQ(zba_text(rec(), av + 4 + word(av + 4)), "hi");
  // Behaviour "a" gives no value for "f", so its slot holds the declared 0.5, just as in "b".
  EXPECT_EQ(real(av + 8), 0.5f);
  EXPECT_EQ(word(bv), 7);
  // A string without a value is left as 0 and does not copy the default's text; a reader has to
  // turn to the attribute for it.
  EXPECT_EQ(word(bv + 4), 0);
  EXPECT_EQ(real(bv + 8), 0.5f);
  // The behaviour table of two entries follows the last behaviour.
  EXPECT_EQ(word(b) + 8, int32_t(zba_record_size()) - b);
}

TEST_F(zba_record_test, flags_times_and_empty_channels) {
  ASSERT_EQ(build(std::string(head) +
                  "animations { \"rock\" : \"boat.zsa\" } behaviors { \"b\" { features { \"door\" : -> \"shut\" } "
                  "channels { \"empty\" { } \"c\" { "
                  "1:30 anim { proportional : \"yes\" } 0:2.5 anim { proportional : \"True\" } "
                  "0 anim { proportional : \"1\" } 0 anim { proportional : \"\" } } } } } }"),
            0);
  const int32_t b = behavior(0);
  EXPECT_EQ(word(b + 16), 1) << "the empty channel is not counted";
  // Bit 0 of the word at 4 is set for this behaviour, which has a features section.
  EXPECT_EQ(word(b + 4) & 1, 1);
  const uint8_t* fs = rec() + b + word(b + 8);
  // 255 stands for the state left out before the arrow; 1 is the index of "shut" after it.
  EXPECT_EQ(fs[0], 255);
  EXPECT_EQ(fs[1], 1);
  EXPECT_STREQ(zba_text(rec(), channel(0, 0) + 16), "c");
  const int32_t it = first_item(0, 0);
  // The part before the colon is minutes: 1:30 is 60 + 30 = 90 s, and 0:2.5 is 2.5 s.
  const float times[] = {90.0f, 2.5f, 0.0f, 0.0f};
  // "yes" and "True" set the flag, while "1" and the empty text do not.
  const int flags[] = {1, 1, 0, 0};
  for (int i = 0; i < 4; ++i) {
    // An animation item takes 28 bytes, with its time at 4 and its flag at 24; a warp item is
    // shorter.
    EXPECT_EQ(real(it + i * 28 + 4), times[i]) << i;
    EXPECT_EQ(word(it + i * 28 + 24), flags[i]) << i;
  }
}

TEST_F(zba_record_test, a_proportional_animation_shifts_the_items_after_it) {
  ASSERT_EQ(build(std::string(head) +
                  "animations { \"rock\" : \"boat.zsa\" } behaviors { \"b\" { channels { \"c\" { "
                  "0 anim { anim : \"rock\" length : \"2\" proportional : \"y\" } 1 warp { warp : \"2\" } } } } } }"),
            0);
  const int32_t anim = word(zba_record()->animation_table);
  // The entry holds the animation's index at 8 and, at 12, its length as taken from the model.
  ASSERT_EQ(word(anim + 8), 0);
  ASSERT_EQ(real(anim + 12), 2.0f) << "boat.zsa lasts 2 s";
  // real = 2 * 2 = 4, shift 2; the warp starts at 3: the channel lasts 4 s.
  EXPECT_EQ(real(channel(0, 0) + 12), 4.0f);
  // The behaviour's length at 24 follows its one channel. Without the shift the warp would have
  // stayed at 1 s, inside the stretched animation.
  EXPECT_EQ(real(behavior(0) + 24), 4.0f);
}

TEST_F(zba_record_test, a_second_simple_transition_for_one_state_fails) {
  const std::string body = std::string(head) +
                           "animations { \"rock\" : \"boat.zsa\" } behaviors { } transitions { simple { "
                           "\"door\" : \"shut\" { anim : \"rock\" single_frame : \"y\" } ";
  ASSERT_EQ(build(body + "} } }"), 0);
  // This offset counts from the start of the record. The entry holds the feature's index, the
  // state's index, the single frame byte at 8 and the animation's index at 20.
  const int32_t st = zba_record()->simple_table;
  EXPECT_EQ(word(st), 0);
  EXPECT_EQ(word(st + 4), 1);
  EXPECT_EQ(rec()[st + 8], 1);
  EXPECT_EQ(word(st + 20), 0);
  const int32_t f = word(zba_record()->feature_table);
  // The word at 8 of a feature leads to a table with one entry per state: "shut", state 1, points
  // at simple transition 0, and "open" has -1 for none.
  EXPECT_EQ(word(f + word(f + 8) + 4), 0);
  EXPECT_EQ(word(f + word(f + 8)), -1);
  // There is one global record, so it is given back before the next parse builds into it.
  zba_record()->release();
  bound_ = false;
  // The repeat is refused by feature and state, even though its contents are different.
  EXPECT_EQ(build(body + "\"door\" : \"shut\" { length : \"1\" } } } }"), 1);
  EXPECT_TRUE(logged_has("simple transition for 'door':'shut' was already defined"));
}

TEST_F(zba_record_test, relative_paths_in_an_include_join_the_outer_folder) {
  put("models/sub/anims.inc", "\"rock\" : \"boat.zsa\"");
  ASSERT_EQ(build(std::string(head) + "animations { @include \"sub/anims.inc\" } behaviors { } }"), 0);
  const int32_t anim = word(zba_record()->animation_table);
  // The include is in models/sub, yet the path is /models/boat.zsa: names are joined to the folder
  // of the outermost file, not that of the include.
  EXPECT_STREQ(zba_text(rec(), anim + word(anim)), "/models/boat.zsa");
}

TEST_F(zba_record_test, lists_above_the_table_fail_in_the_parser_form) {
  std::string states;
  // 129 names are more than the parser's table takes. The message names the closing brace, the
  // last token read when the list was stored.
  for (int i = 0; i < 129; ++i) states += "\"" + std::to_string(i) + "\" ";
  EXPECT_EQ(build("\"d\" : \"boat.zsm\" { features { \"f\" { " + states + "} } animations { } behaviors { } }"), 1);
  EXPECT_TRUE(logged_has("INTERNAL: table overflow [meta_feature] [ token '}' ]"));
  logged.clear();
  std::string items;
  // At 12 bytes each, 2800 items need 33600 bytes, more than the record may hold, so here the
  // record buffer runs out and not a table.
  for (int i = 0; i < 2800; ++i) items += "0 warp { warp : \"1\" } ";
  EXPECT_EQ(build(std::string(head) + "animations { } behaviors { \"b\" { channels { \"c\" { " + items + "} } } } }"), 1);
  EXPECT_TRUE(logged_has("INTERNAL: tbuf overflow [channel_item:1a]"));
  logged.clear();
  std::string channels;
  // Each channel carries an item because an empty one is not counted and would never fill the
  // table.
  for (int i = 0; i < 129; ++i) channels += "\"c\" { 0 warp { warp : \"1\" } } ";
  EXPECT_EQ(build(std::string(head) + "animations { } behaviors { \"b\" { channels { " + channels + "} } } }"), 1);
  EXPECT_TRUE(logged_has("INTERNAL: table overflow [channels]"));
}

TEST_F(zba_record_test, the_item_manager_maps_the_sample_boat) {
  // The boat's own file needs these in addition to the model and animation that SetUp has copied.
  for (const char* leaf : {"boat.zba", "boat_animations.inc", "boat_bob.zsa"})
    put(std::string("models/") + leaf, source_file(std::string("data/models/world/") + leaf));
  vxapi::ci_makeup_ops(&zba_item_ops);
  mm_loader_t* loader = vxapi::mm_register_loader(0, zba_item_create, nullptr);
  ASSERT_NE(loader, nullptr);
  // The name has to end in the extension itself; a longer one that merely begins with it gets no
  // item.
  EXPECT_EQ(zba_item_create(nullptr, nullptr, "/models/boat.zbax"), nullptr);
  c_item_t* item = vxapi::mm_map("/models/boat.zba", 0);
  ASSERT_NE(item, nullptr);
  ASSERT_EQ(item->ops, &zba_item_ops);
  const auto* info = static_cast<const zsm_info_t*>(citem_acquire(item));
  ASSERT_NE(info, nullptr) << (logged.empty() ? "" : logged[0]);
  // The record points back at the item that holds it, and zsx shows that the model was bound
  // during the load.
  EXPECT_EQ(info->owner, item);
  EXPECT_NE(info->zsx, nullptr);
  EXPECT_STREQ(zba_text(info, info->name), "boat");
  EXPECT_STREQ(zba_text(info, info->model_path), "/models/boat.zsm");
  ASSERT_EQ(info->animation_count, 2);
  const int32_t bob = zba_word(info, info->animation_table + 4);
  // The path offset counts from the start of the animation's entry, not of the record.
  EXPECT_STREQ(zba_text(info, bob + zba_word(info, bob)), "/models/boat_bob.zsa");
  EXPECT_EQ(zba_word(info, bob + 8), 1);
  EXPECT_EQ(zba_float(info, bob + 12), 1.0f);
  EXPECT_EQ(info->behavior_count, 3);
  EXPECT_EQ(info->simple_count, 1);
  EXPECT_EQ(info->complex_count, 1);
  // drift: rock (2 s) at length 3, proportional: 6 s, beside a 6 s swell;
  // moored: bob 4 s, the weight at 2; cast_off: bob 2 s.
  EXPECT_EQ(zba_float(info, zba_word(info, info->behavior_table) + 24), 6.0f);
  EXPECT_EQ(zba_float(info, zba_word(info, info->behavior_table + 4) + 24), 4.0f);
  EXPECT_EQ(zba_float(info, zba_word(info, info->behavior_table + 8) + 24), 2.0f);
  // The acquired record is released first, then the reference dropped; after that the unreferenced
  // item can be freed and its type and loader removed.
  citem_release(item);
  vxapi::ci_dec_refs(item);
  vxapi::mm_mem_free_unreferenced_ops(&zba_item_ops);
  vxapi::mm_remove_unreferenced_ops(&zba_item_ops);
  vxapi::mm_unregister_loader(loader);
  EXPECT_TRUE(logged.empty()) << logged[0];
}

TEST_F(zba_record_test, feature_lines_name_known_features_and_states) {
  struct row_t {
    const char* line;
    const char* message;
  };
  // The state after the arrow is checked as well as the one before it.
  const row_t rows[] = {
      {"\"lid\" : \"open\" .", "unknown feature 'lid'"},
      {"\"door\" : \"ajar\" .", "unknown state 'ajar'"},
      {"\"door\" : \"open\" -> \"ajar\"", "unknown state 'ajar'"},
  };
  for (const row_t& r : rows) {
    logged.clear();
    EXPECT_EQ(build(std::string(head) + "animations { } behaviors { \"b\" { features { " + r.line +
                    " } channels { } } } }"),
              1)
        << r.line;
    EXPECT_TRUE(logged_has(r.message)) << r.line;
  }
  logged.clear();
  // Transitions look up their state through the same kind of check and give the same message.
  EXPECT_EQ(build(std::string(head) + "animations { } behaviors { } transitions { simple { \"door\" : \"ajar\" { "
                                      "length : \"1\" } } } }"),
            1);
  EXPECT_TRUE(logged_has("unknown state 'ajar'"));
}

TEST_F(zba_record_test, a_small_file_lays_out_its_record_to_the_byte) {
  ASSERT_EQ(build("\"d\" : \"boat.zsm\" { features { \"f\" { \"a\" } } animations { } behaviors { } }"), 0);
  const int32_t h = int32_t(sizeof(zsm_info_t));
  // Lays out an int as it is in memory, the same way the record stores it.
  auto le = [](int32_t v) {
    std::string s(4, '\0');
    std::memcpy(s.data(), &v, 4);
    return s;
  };
  // The lengths 19 and 4 are given because a string built from a plain literal would end at its
  // first zero. The feature starts at h+19: 16 leads to the state name table at h+35, whose 14
  // leads to "a" at h+33, and 20 leads to the transition table at h+39. The feature table follows
  // at h+43.
  const std::string expected = std::string("d\0/models/boat.zsm\0", 19) +  // name, model path
                               le(1) + le(16) + le(20) +                     // feature: states, names, transitions
                               std::string("f\0a\0", 4) +                    // its name and state
                               le(14) + le(-1) +                             // state name table, transition table
                               le(h + 19);                                   // the feature table
  // The size is asserted first, so the byte comparison does not read past the record.
  ASSERT_EQ(zba_record_size(), size_t(h) + expected.size());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(rec()) + h, expected.size()), expected);
  const zsm_info_t* i = zba_record();
  EXPECT_EQ(i->name, h);
  EXPECT_EQ(i->model_path, h + 2);
  EXPECT_EQ(i->feature_count, 1);
  EXPECT_EQ(i->feature_table, h + 43);
  // Tables that were not written are marked -1, except the simple transitions, which use 0.
  EXPECT_EQ(i->attribute_table, -1);
  EXPECT_EQ(i->animation_table, -1);
  EXPECT_EQ(i->behavior_count, 0);
  EXPECT_EQ(i->behavior_table, -1);
  EXPECT_EQ(i->complex_table, -1);
  EXPECT_EQ(i->simple_table, 0);
}

// A file that writes at every place of the record: features, attributes,
// animations, a behaviour with values, feature states and items, and both
// kinds of transition.
const char* const every_place =
    "\"d\" : \"boat.zsm\" {\n"
    " features { \"door\" { \"open\" \"shut\" } }\n"
    " attributes { \"t\" : \"string\" { init : \"hi\" } \"n\" : \"int\" { } }\n"
    " animations { \"rock\" : \"boat.zsa\" }\n"
    " behaviors { \"b\" { attributes { \"t\" : \"yo\" } features { \"door\" : \"open\" . }\n"
    "   channels { \"c\" { 0 anim { anim : \"rock\" } 1 warp { warp : \"2\" } } } } }\n"
    " transitions { simple { \"door\" : \"open\" { length : \"1\" } }\n"
    "   complex { \"x\" { channels { \"c\" { 0 warp { warp : \"1\" } } } } } }\n"
    "}\n";

class zba_limit_test : public zba_record_test {
 protected:
  void TearDown() override {
    // The limit is global, so a lowered one would cut the records of the tests that run later.
    zba_record_limit = ZBA_RECORD_MAX;
    zba_record_test::TearDown();
  }
};

// Lowering the limit byte by byte stops the parse at each place in turn:
// every write is bounded, each with its own message, and nothing else is said.
TEST_F(zba_limit_test, every_place_that_passes_the_limit_ends_the_parse_with_its_message) {
  std::set<std::string> places;
  const size_t header = sizeof(zsm_info_t);
  size_t limit = header;
  for (;; ++limit) {
    // Ends the loop if no limit below the maximum ever lets the text pass.
    ASSERT_LT(limit, size_t(ZBA_RECORD_MAX));
    logged.clear();
    zba_record_limit = limit;
    const int r = parse(every_place);
    if (r == 0) break;
    ASSERT_EQ(r, 1) << limit;
    ASSERT_EQ(logged.size(), 1u) << limit;
    const std::string& line = logged[0];
    const size_t at = line.find("INTERNAL: tbuf overflow [");
    ASSERT_NE(at, std::string::npos) << line;
    EXPECT_EQ(line.rfind("\\m[zba parse] /models/a.zba:", 0), 0u) << line;
    // 25 is the length of "INTERNAL: tbuf overflow [", so this cuts out what stands between the
    // brackets, such as "input:1a". A set is used because many neighbouring limits stop at the
    // same place.
    places.insert(line.substr(at + 25, line.find(']', at) - at - 25));
  }
  EXPECT_TRUE(logged.empty()) << logged[0];
  const std::set<std::string> all = {
      "input:1a",           "input:1b",           "meta_feature:1a",       "meta_feature:1b",
      "meta_features:1a",   "meta_features:1c",   "meta_features:1d",      "meta_attribute:1a",
      "meta_attribute:1b",  "meta_attributes:1a", "meta_attributes:1b",    "animations:1a",
      "animation_header:1a", "animation_header:1b", "behavior_header:1a",  "behavior_header:1b",
      "behavior_header:1c", "behavior_header:1d", "attribute_map:1a",      "channels:1a",
      "channel_header:1a",  "channel_item:1a",    "complex_transitions:1a", "simple_transition:1a"};
  // Equality works in both directions: a place that never overflows fails here, and so does one
  // that is not in the list.
  EXPECT_EQ(places, all);
  // The record that passes is the one the limit held back: it ends just below it.
  zba_record_limit = ZBA_RECORD_MAX;
  ASSERT_EQ(build(every_place), 0);
  // The limit itself is out of reach: a record of 500 bytes needs a limit of 501. The text is
  // built again because parse had already released its record.
  EXPECT_EQ(zba_record_size() + 1, limit);
}

TEST_F(zba_limit_test, the_string_list_holds_511_bytes_per_list) {
  const std::string s63(63, 's'), s62(62, 's');
  std::string states, inits, full, pairs;
  // Each name is 62 characters and its end, 63 bytes. Eight take 504 of the 511 bytes, and the
  // ninth does not fit.
  for (int i = 0; i < 9; ++i) states += "\"" + std::to_string(i) + s62.substr(0, 61) + "\" ";
  // Each init takes 64 bytes with its end. Seven make 448, and the eighth would need 512, one byte
  // too many.
  for (int i = 0; i < 9; ++i) inits += "\"a" + std::to_string(i) + "\" : \"string\" { init : \"" + s63 + "\" } ";
  // 7 x 64 + 63 bytes: the list is full, and an attribute without init has no room for its empty default.
  for (int i = 0; i < 7; ++i) full += "\"a" + std::to_string(i) + "\" : \"string\" { init : \"" + s63 + "\" } ";
  full += "\"a7\" : \"string\" { init : \"" + s62 + "\" } \"a8\" : \"string\" { } ";
  // The same sum as for the inits, this time with values given inside a behaviour.
  for (int i = 0; i < 9; ++i) pairs += "\"t\" : \"" + s63 + "\" ";
  struct case_t {
    const char* name;
    std::string text;
    const char* message;
  } cases[] = {
      {"state names of a feature", "\"d\" : \"boat.zsm\" { features { \"f\" { " + states + "} } animations { } behaviors { } }",
       "INTERNAL: sbuf overflow [ token"},
      {"attribute inits", "\"d\" : \"boat.zsm\" { attributes { " + inits + "} animations { } behaviors { } }",
       "INTERNAL: sbuf overflow [meta attribute_prop:1a]"},
      {"the empty default", "\"d\" : \"boat.zsm\" { attributes { " + full + "} animations { } behaviors { } }",
       "INTERNAL: sbuf overflow [meta attribute:1a]"},
      {"a behaviour's string values",
       "\"d\" : \"boat.zsm\" { attributes { \"t\" : \"string\" { } } animations { } behaviors { \"b\" { attributes { " +
           pairs + "} channels { } } } }",
       "INTERNAL: sbuf overflow [meta_attributes:1b]"},
  };
  for (const case_t& c : cases) {
    logged.clear();
    EXPECT_EQ(parse(c.text), 1) << c.name;
    // The overflow message is the only one: the parse stops there and adds no syntax error.
    ASSERT_EQ(logged.size(), 1u) << c.name;
    EXPECT_NE(logged[0].find(c.message), std::string::npos) << c.name << ": " << logged[0];
  }
  // One byte less in each list passes: 7 x 64 + 63.
  logged.clear();
  std::string fits;
  for (int i = 0; i < 7; ++i) fits += "\"a" + std::to_string(i) + "\" : \"string\" { init : \"" + s63 + "\" } ";
  // The eighth init is one character shorter, so the sum is exactly 511 and nothing is left over.
  fits += "\"a7\" : \"string\" { init : \"" + s62 + "\" } ";
  EXPECT_EQ(parse("\"d\" : \"boat.zsm\" { attributes { " + fits + "} animations { } behaviors { } }"), 0);
  EXPECT_TRUE(logged.empty()) << logged[0];
}

// Attributes, an animation bound by the model, a behaviour with values and a channel.
TEST_F(zba_record_test, a_file_with_values_and_a_channel_lays_out_its_record_to_the_byte) {
  ASSERT_EQ(build("\"s\" : \"boat.zsm\" { attributes { \"t\" : \"string\" { init : \"hi\" } \"n\" : \"int\" { init : "
                  "\"7\" } } animations { \"r\" : \"boat.zsa\" } behaviors { \"b\" { attributes { \"t\" : \"yo\" } "
                  "channels { \"c\" { 1.5 warp { warp : \"2\" } } } } } }"),
            0)
      << (logged.empty() ? "" : logged[0]);
  const int32_t h = int32_t(sizeof(zsm_info_t));
  auto le = [](int32_t v) {
    std::string s(4, '\0');
    std::memcpy(s.data(), &v, 4);
    return s;
  };
  // Gives the float's own bits, not a converted number, as they are compared byte by byte.
  auto lf = [](float v) {
    std::string s(4, '\0');
    std::memcpy(s.data(), &v, 4);
    return s;
  };
  // Behaviour "b" shows how the offsets work: it starts at h+89 and its size of 75 ends at h+164,
  // where the behaviour table lies. Both 30s point to h+119, because no feature states were
  // written ahead of the values. The value 8 counts from its own slot at h+119 and reaches "yo" at
  // h+127.
  const std::string expected =
      std::string("s\0/models/boat.zsm\0", 19) +                             // h: name, model path
      le(2) + le(24) + std::string("t\0", 2) +                               // h+19: string "t", its default 24 on
      le(1) + le(7) + std::string("n\0", 2) +                                // h+29: int "n" = 7
      le(h + 19) + le(h + 29) + std::string("hi\0", 3) +                     // h+39: attribute table, defaults
      le(18) + le(0) + le(0) + lf(2.0f) +                                    // h+50: "r": path, priority, index, length
      std::string("r\0/models/boat.zsa\0", 19) + le(h + 50) +                // h+66: name, path; h+85 animation table
      le(75) + le(0) + le(30) + le(30) + le(1) + le(71) + lf(1.5f) +         // h+89: behaviour "b"
      std::string("b\0", 2) + le(8) + le(7) + std::string("yo\0", 3) +       // h+117: name, values, their text
      le(1) + le(18) + lf(-1.0f) + lf(1.5f) + std::string("c\0", 2) +        // h+130: channel "c"
      le(ZBA_ITEM_WARP) + lf(1.5f) + lf(2.0f) +                              // h+148: the warp item
      le(41) + le(h + 89);                                                   // h+160: channel table, behaviour table
  ASSERT_EQ(zba_record_size(), size_t(h) + expected.size());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(rec()) + h, expected.size()), expected);
  const zsm_info_t* i = zba_record();
  EXPECT_EQ(i->name, h);
  EXPECT_EQ(i->model_path, h + 2);
  EXPECT_EQ(i->feature_count, 0);
  EXPECT_EQ(i->feature_table, -1);
  EXPECT_EQ(i->attribute_count, 2);
  EXPECT_EQ(i->attribute_table, h + 39);
  EXPECT_EQ(i->animation_count, 1);
  EXPECT_EQ(i->animation_table, h + 85);
  EXPECT_EQ(i->behavior_count, 1);
  // The channel table's single entry at h+160 sits between the items and this table.
  EXPECT_EQ(i->behavior_table, h + 164);
  EXPECT_EQ(i->complex_count, 0);
  EXPECT_EQ(i->complex_table, -1);
  EXPECT_EQ(i->simple_count, 0);
  EXPECT_EQ(i->simple_table, 0);
}

// Paths that climb out of their device are refused before anything opens them.
TEST_F(zba_record_test, paths_with_a_parent_part_are_refused_with_the_cant_load_message) {
  // Put where the climbing path would lead, so a scanner that followed it would return the string
  // "up" and not just the colon.
  put("up.zba", "\"up\"");
  const std::vector<tok_t> t = scan_all("@include \"../up.zba\" :");
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].token, ZBA_COLON);
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].rfind("\\r[zba scan] /models/a.zba:1 can't load : /models/../up.zba (", 0), 0u) << logged[0];
  struct case_t {
    std::string text;
    const char* path;
  } cases[] = {
      {"\"d\" : \"../boat.zsm\" { features { \"f\" { \"s\" } } animations { } behaviors { } }", "/models/../boat.zsm"},
      {std::string(head) + "animations { \"r\" : \"x/../../boat.zsa\" } behaviors { } }", "/models/x/../../boat.zsa"},
      {std::string(head) + "animations { \"r\" : \"/models\\..\\boat.zsa\" } behaviors { } }", "/models\\..\\boat.zsa"},
  };
  for (const case_t& c : cases) {
    logged.clear();
    // For a model or an animation the refused path fails the whole parse, while a refused include
    // is skipped and scanning goes on.
    EXPECT_EQ(build(c.text), 1) << c.path;
    ASSERT_EQ(logged.size(), 1u) << c.path;
    EXPECT_NE(logged[0].find(std::string("can't load : ") + c.path + " ("), std::string::npos) << logged[0];
  }
  // Dots inside a name are no parent part.
  put("models/a..b.zsa", source_file("data/models/world/boat.zsa"));
  logged.clear();
  EXPECT_EQ(build(std::string(head) + "animations { \"r\" : \"a..b.zsa\" } behaviors { } }"), 0);
  EXPECT_TRUE(logged.empty()) << logged[0];
}
