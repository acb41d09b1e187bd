#include "world/zba_scan.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/vfs/temp_tree.h"
#include "module/frame/module_fixture.h"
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
    put("models/boat.zsm", source_file("data/models/world/boat.zsm"));
    put("models/boat.zsa", source_file("data/models/world/boat.zsa"));
    put("models/sky.zsa", source_file("data/models/world/sky.zsa"));
    saved_error_ = vxapi::error;
    vxapi::error = capture;
    logged.clear();
  }
  void TearDown() override {
    zba_scan_discard_buffer();
    zba_pop_all_includes();
    vxapi::error = saved_error_;
    temp_tree_t::unmount();
    module_test::TearDown();
  }
  void put(const std::string& rel, const std::string& text) { temp_tree_t::put(tree.base(), rel, text); }
  void begin(const std::string& text, const char* base = "/models", const char* name = "/models/a.zba") {
    zba_begin_scan(base, name);
    zba_scan_push_buffer(text.data(), text.size());
  }
  std::vector<tok_t> scan_all(const std::string& text) {
    begin(text);
    std::vector<tok_t> out;
    for (int t; (t = zba_scan()) != ZBA_END;) {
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
    zba_parse_reset();
    const int r = zba_parse();
    zba_scan_discard_buffer();
    zba_pop_all_includes();
    zba_clear_names();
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
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[0].token, ZBA_INT);
  EXPECT_EQ(t[1].token, ZBA_ARROW);
  EXPECT_EQ(t[2].token, ZBA_DOT);
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0], "\\r[zba scan] /models/a.zba:1 unknown token : '-'");
}

TEST_F(zba_scan_test, the_longest_keyword_wins_and_the_rest_is_stray) {
  const std::vector<tok_t> t = scan_all("animations animation s_weight single_frame groups");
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
  const std::string s63(63, 'a'), s64 = std::string(63, 'b') + "c";
  std::vector<tok_t> t = scan_all("\"" + s63 + "\"");
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].text, s63);
  EXPECT_TRUE(logged.empty());
  t = scan_all("\"" + s64 + "\" {");
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0].text, std::string(63, 'b'));
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0], "\\r[zba scan] /models/a.zba:1 string length exceeds buffer size (64 bytes)");
}

TEST_F(zba_scan_test, comments_and_lines_are_counted) {
  begin("# one\n// two\n\"a\nb\" : // end without a line feed");
  EXPECT_EQ(zba_scan(), ZBA_STRING);
  EXPECT_EQ(zba_scan_line(), 3);  // the line feed inside the string is not counted
  EXPECT_EQ(zba_scan(), ZBA_COLON);
  EXPECT_EQ(zba_scan(), ZBA_END);
  EXPECT_STREQ(zba_scan_last_text(), ":");
}

TEST_F(zba_scan_test, an_unterminated_string_ends_the_input) {
  const std::vector<tok_t> t = scan_all("{ \"open");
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
    for (int i = 1; i <= levels; ++i)
      put("models/n" + std::to_string(i) + ".zba",
          i < levels ? "@include \"n" + std::to_string(i + 1) + ".zba\"" : std::string("\"deep\""));
    const std::vector<tok_t> t = scan_all("@include \"n1.zba\" {");
    if (levels == 10) {
      ASSERT_EQ(t.size(), 2u);
      EXPECT_EQ(t[0].text, "deep");
      EXPECT_TRUE(logged.empty());
    } else {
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
  EXPECT_EQ(logged[0].rfind("\\r[zba scan] /models/a.zba:1 can't load : /models/gone.zba (", 0), 0u) << logged[0];
  logged.clear();
  // 56 characters join the folder to 64: never opened cut.
  put("models/" + std::string(55, 'x'), "\"cut\"");
  t = scan_all("@include \"" + std::string(56, 'x') + "\" :");
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].token, ZBA_COLON);
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_NE(logged[0].find("can't load"), std::string::npos);
  logged.clear();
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
  zba_begin_scan("/models", "/models/b.zba");
  EXPECT_EQ(zba_scan_depth(), 0);
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0], "\\r[zba scan] scan section already active");
  EXPECT_FALSE(zba_pop_include());
}

const char* const minimal_head = "\"def\" : \"boat.zsm\" { features { \"door\" { \"open\" \"shut\" } } animations { } ";

TEST_F(zba_scan_test, the_grammar_accepts_and_rejects_by_form) {
  struct row_t {
    std::string body;
    int result;
  };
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
  EXPECT_EQ(parse("\"d\" : \"m\" { animations { } behaviors { } }"), 1);
}

TEST_F(zba_scan_test, a_syntax_error_names_file_line_and_token) {
  EXPECT_EQ(parse("\"d\" :\n{"), 1);
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0], "\\m[zba parse] /models/a.zba:2 syntax error [ token '{' ]\n");
}

TEST_F(zba_scan_test, long_lists_keep_the_parser_stack_shallow) {
  std::string text = minimal_head;
  text += "behaviors { \"b\" { channels { \"c\" { ";
  for (int i = 0; i < 2000; ++i) text += "1 warp { warp : \"1\" } ";
  text += "} } } } }";
  EXPECT_EQ(parse(text), 0);
  EXPECT_TRUE(logged.empty());
}
