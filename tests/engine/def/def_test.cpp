/*
 * Checks the reader and writer of def text and the getters and setters of its objects. Many of the
 * tests parse a text or build a pool, write it out, parse the result again and compare the two.
 * Each test has its own pools, so they share no state, and refusals are checked both by the
 * returned value and by the line captured from the log.
 */
#include "vx/def.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/def/binding_texts.h"
#include "support/log_capture.h"

namespace {

// Hands over the length with the text, so a zero byte inside it reaches the reader instead of
// ending the text early.
bool parse(def_pool_t& pool, const std::string& text, const char* name = "/test.def") {
  return pool.read_from(text.data(), static_cast<uint32_t>(text.size()), name);
}

TEST(def_reader, the_four_built_in_binding_texts_read_and_round_trip) {
  struct {
    const char* name;
    const char* text;
    int commands, impulses;
    const char* trigger;
    const char* impulse;
  } sets[] = {
      {"game", binding_texts::game, 3, 43, "key6", "camera7"},
      {"editor", binding_texts::editor, 1, 36, "a", "edit_26"},
      {"free camera", binding_texts::free_camera, 1, 14, "m", "ingame_map"},
      {"voice", binding_texts::voice, 0, 8, "esc", "vo_close"},
  };
  for (auto& s : sets) {
    def_pool_t pool;
    ASSERT_TRUE(pool.read_from(s.text, static_cast<uint32_t>(std::strlen(s.text)), "")) << s.name;
    // The voice set has no commands, yet its text must still hold an empty "commands" object
    // beside "impulses".
    ASSERT_EQ(pool.object_count(), 2) << s.name;
    def_obj_t* cmds = pool.find("commands");
    def_obj_t* imps = pool.find("impulses");
    ASSERT_TRUE(cmds && imps) << s.name;
    EXPECT_EQ(cmds->entry_count(), s.commands) << s.name;
    EXPECT_EQ(imps->entry_count(), s.impulses) << s.name;
    for (int i = 0; i < imps->entry_count(); ++i) {
      // Everything under "impulses" must itself be an object, named after its trigger and holding
      // an impulse; a plain value there would give null.
      ASSERT_NE(imps->object_at(i), nullptr);
      EXPECT_NE(imps->object_at(i)->get_value("impulse"), nullptr) << imps->object_at(i)->get_name();
    }
    EXPECT_STREQ(imps->find_object(s.trigger)->get_value("impulse"), s.impulse) << s.name;
    // Skipped for the voice set, which has no entry to look up.
    if (s.commands) {
      def_obj_t* grave = cmds->find_object("grave");
      ASSERT_NE(grave, nullptr);
      EXPECT_STREQ(grave->get_value("command"), "ui t console:system_02");
      EXPECT_EQ(grave->get_int("privileged"), 1);
    }
    std::string written;
    ASSERT_TRUE(pool.write_text(written)) << s.name;
    def_pool_t back;
    ASSERT_TRUE(parse(back, written)) << written;
    // Compares the pools and not the texts, since the writer need not keep the layout or comments
    // of the original.
    EXPECT_TRUE(back.equals(pool)) << s.name << "\n" << written;
  }
  def_pool_t game;
  // The reader refuses a text with a zero byte in it, so the array's closing one is left out of
  // the length.
  ASSERT_TRUE(game.read_from(binding_texts::game, sizeof binding_texts::game - 1, ""));
  def_obj_t* cmds = game.find("commands");
  // A command without the key is told apart from one that sets it: get_value gives null here,
  // where get_int would give 0.
  EXPECT_EQ(cmds->find_object("f10")->get_value("privileged"), nullptr);
  EXPECT_EQ(cmds->find_object("pause")->get_int("privileged"), 1);
}

TEST(def_reader, layouts_the_syntax_allows) {
  using namespace std::string_literals;
  struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"compact", "def a{def t{command:\"x y\" privileged:1}}"},
      {"LF and blanks around the colon", "def a {\n def t {\n  command : \"x y\"\n  privileged:1\n }\n}\n"},
      {"comments", "// bindings\ndef a { // the set\n def t { command:\"x y\" privileged:1 } // one\n}\n"},
  };
  // The same object in the CRLF layout is the measure for all the cases.
  def_pool_t want;
  ASSERT_TRUE(parse(want, "def a {\r\n def t { command:\"x y\" privileged:1 }\r\n}\r\n"));
  for (auto& c : cases) {
    def_pool_t pool;
    ASSERT_TRUE(parse(pool, c.text)) << c.what;
    EXPECT_TRUE(pool.equals(want)) << c.what;
  }
}

TEST(def_reader, quoted_values_read_back_exactly) {
  // Several of these hold characters that mean something to the syntax, such as quotes, braces and
  // comment marks. They survive only if the reader undoes exactly the escaping that the writer
  // applied.
  const char* values[] = {
      "cargo:0.5|wood:0.25|steel",
      "a;b;c;-1;-2.5",
      "name:model:mat1-mat2-mat3:0:x|sound",
      "<color value=ff0000ff>$1,000<color value=FFFFFFFF>",
      "quote \" and backslash \\ and C:\\new",
      "line\nbreak",
      "  blanks kept  ",
      "",
      "{ braces } and // not a comment",
  };
  def_pool_t pool;
  def_obj_t* obj = pool.new_object("roads");
  pool.add_object(obj);
  for (int i = 0; i < int(sizeof values / sizeof values[0]); ++i)
    ASSERT_TRUE(obj->set_value(("k" + std::to_string(i)).c_str(), values[i]));
  std::string text;
  ASSERT_TRUE(pool.write_text(text));
  def_pool_t back;
  ASSERT_TRUE(parse(back, text)) << text;
  for (int i = 0; i < int(sizeof values / sizeof values[0]); ++i)
    EXPECT_STREQ(back.find("roads")->get_value(("k" + std::to_string(i)).c_str()), values[i]) << text;
  // Hand-written text: a backslash before any other character stands for itself.
  def_pool_t hand;
  ASSERT_TRUE(parse(hand, "def m { path:\"models\\truck.zsm\" list:a;b|c-d:e }"));
  EXPECT_STREQ(hand.find("m")->get_value("path"), "models\\truck.zsm");
  // Without quotes the value runs to the next blank, so the colon in "c-d:e" belongs to it and
  // starts no new key.
  EXPECT_STREQ(hand.find("m")->get_value("list"), "a;b|c-d:e");
}

TEST(def_reader, a_value_with_a_carriage_return_is_not_written) {
  def_pool_t pool;
  def_obj_t* obj = pool.new_object("o");
  pool.add_object(obj);
  obj->set_value("k", "a\rb");
  log_capture_t log;
  std::string text;
  EXPECT_FALSE(pool.write_text(text));
  // A refused write hands back no partial text that a caller could store by mistake.
  EXPECT_TRUE(text.empty());
  EXPECT_TRUE(log.contains("it holds a carriage return"));
}

TEST(def_obj, missing_keys_read_as_the_getters_defaults) {
  def_pool_t pool;
  ASSERT_TRUE(parse(pool, "def city { name:\"Boston\" posx:12.5 count:7 flag:TRUE off:0 }"));
  def_obj_t* c = pool.find("city");
  ASSERT_NE(c, nullptr);
  // Filled with 9 so that the zeros below prove a missing point is cleared although the call
  // returns false.
  float p[4] = {9, 9, 9, 9};
  EXPECT_EQ(c->get_value("nothing"), nullptr);
  EXPECT_EQ(c->get_int("nothing"), 0);
  // The second argument is the index, where -1 takes the first value, and the third is the default
  // for a missing key.
  EXPECT_EQ(c->get_int("nothing", -1, 5), 5);
  EXPECT_EQ(c->get_real("nothing"), 0.0f);
  EXPECT_FALSE(c->get_bool("nothing"));
  EXPECT_FALSE(c->get_point("nothing", p));
  EXPECT_EQ(p[0], 0.0f);
  EXPECT_EQ(p[2], 0.0f);
  // The key exists but "Boston" is no number, so it reads as 0.
  EXPECT_EQ(c->get_int("name"), 0);
  EXPECT_EQ(c->get_int("count"), 7);
  EXPECT_FLOAT_EQ(c->get_real("posx"), 12.5f);
  EXPECT_TRUE(c->get_bool("flag"));
  // The key is present, so its own 0 wins over the default of true.
  EXPECT_FALSE(c->get_bool("off", -1, true));
  EXPECT_EQ(c->find("count", 1), nullptr);
  EXPECT_EQ(pool.find("City"), nullptr);
  // Names are matched by exact case unless the third argument is true.
  EXPECT_EQ(pool.find("City", -1, true), c);
}

TEST(def_obj, repeated_keys_and_objects_are_picked_by_index) {
  def_pool_t pool;
  ASSERT_TRUE(parse(pool, "def template { id:0 }\ndef other { }\ndef template { id:1 v:a v:b }\n"));
  int n = 0;
  while (pool.find("template", n)) ++n;
  // The index counts only objects of the asked name: "other" stands between the two templates but
  // takes no number, so they are 0 and 1.
  EXPECT_EQ(n, 2);
  def_obj_t* t1 = pool.find("template", 1);
  EXPECT_EQ(pool.find("template", -1)->get_int("id"), 0);
  EXPECT_EQ(t1->get_int("id"), 1);
  EXPECT_EQ(t1->value_count("v"), 2);
  EXPECT_STREQ(t1->get_value("v", 1), "b");
  // An index equal to the count appends: with a and b present, 2 adds a third value. After that 4
  // is refused, because it would leave a gap at 3.
  EXPECT_TRUE(t1->set_value("v", "c", 2));
  EXPECT_FALSE(t1->set_value("v", "x", 4));
  EXPECT_STREQ(t1->get_value("v", 2), "c");
  EXPECT_TRUE(t1->remove("v", 0));
  // Removing a moves the later values down, so b is now the first.
  EXPECT_STREQ(t1->get_value("v"), "b");
}

TEST(def_obj, setters_write_what_the_getters_read) {
  def_pool_t pool;
  def_obj_t* ctx = pool.find("context");
  ASSERT_EQ(ctx, nullptr);
  ctx = pool.new_object("context");
  pool.add_object(ctx);
  const float v[3] = {1.5f, -2.25f, 0.1f};
  EXPECT_TRUE(ctx->set_int("mode", 3));
  EXPECT_TRUE(ctx->set_real("gamma", 0.1f));
  EXPECT_TRUE(ctx->set_bool("police", true));
  EXPECT_TRUE(ctx->set_point("pos", v));
  EXPECT_TRUE(ctx->set_value("player_name", "Jo"));
  // Setting a key without an index replaces its value instead of adding a second one, which the
  // count of 1 below confirms.
  EXPECT_TRUE(ctx->set_value("player_name", "Ann"));
  // A key with a blank or a colon, or an empty one, could not be read back from the written text,
  // so the setter refuses it.
  EXPECT_FALSE(ctx->set_value("bad key", "x"));
  EXPECT_FALSE(ctx->set_value("", "x"));
  EXPECT_FALSE(ctx->set_value("a:b", "x"));
  std::string text;
  ASSERT_TRUE(pool.write_text(text));
  def_pool_t back;
  ASSERT_TRUE(parse(back, text)) << text;
  def_obj_t* b = back.find("context");
  float p[3];
  EXPECT_EQ(b->get_int("mode"), 3);
  // Compared exactly, so the writer must put out enough digits for 0.1f to come back as the same
  // float.
  EXPECT_EQ(b->get_real("gamma"), 0.1f);
  EXPECT_TRUE(b->get_bool("police"));
  ASSERT_TRUE(b->get_point("pos", p));
  EXPECT_EQ(p[0], v[0]);
  EXPECT_EQ(p[1], v[1]);
  EXPECT_EQ(p[2], v[2]);
  EXPECT_STREQ(b->get_value("player_name"), "Ann");
  EXPECT_EQ(b->value_count("player_name"), 1);
  back.clear();
  EXPECT_EQ(back.object_count(), 0);
}

TEST(def_reader, bad_text_fails_with_the_line_and_leaves_the_pool_as_it_was) {
  const std::string long_key(300, 'k');
  std::string deep;
  for (int i = 0; i < 40; ++i) deep += "def d {\n";
  struct {
    // A std::string, since one case has a zero byte inside: 13 characters, the zero and 13 more
    // make its length of 27, and the reader must name offset 13.
    std::string text;
    const char* says;
  } cases[] = {
      {"def a {\n k:\"abc\n}\n", "/bad.def:2: unterminated string"},
      {"def a {\n k:\"abc", "/bad.def:2: unterminated string"},
      {"def a {\n k:1\n def b {\n", "/bad.def:4: the text ends inside 'def b' (opened on line 3)"},
      {"def a { }\n}\n", "/bad.def:2: '}' without its object"},
      {"key:1\n", "/bad.def:1: the value 'key' stands outside any object"},
      {"def a {\n\n k \"x\"\n}", "/bad.def:3: ':' expected after 'k'"},
      {"def {\n}", "/bad.def:1: 'def' without a name"},
      {"def a\n k:1\n", "/bad.def:2: '{' expected after 'def a'"},
      {"def a { " + long_key + ":1 }",
       "/bad.def:1: the name 'kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk...' is too long (300 characters, at most 255)"},
      {"def a { k:{ }", "/bad.def:1: unexpected '{' in the value of 'k'"},
      {deep, "/bad.def:33: objects nested deeper than 32 levels"},
      // Ending the text at a zero byte would lose the rest when the file is written back.
      {std::string("def a { k:1 }\0def b { k:2 }", 27), "/bad.def: a zero byte at offset 13: not a text file"},
  };
  for (auto& c : cases) {
    def_pool_t pool;
    // Something must be in the pool beforehand to show that a refused text neither replaces it nor
    // adds to it.
    ASSERT_TRUE(parse(pool, "def kept { k:\"v\" }"));
    log_capture_t log;
    EXPECT_FALSE(parse(pool, c.text, "/bad.def")) << c.says;
    EXPECT_TRUE(log.contains(std::string("[def] ") + c.says))
        << c.says << " got: " << (log.lines().empty() ? "" : log.lines()[0]);
    ASSERT_EQ(pool.object_count(), 1) << c.says;
    EXPECT_STREQ(pool.find("kept")->get_value("k"), "v");
  }
  log_capture_t log;
  def_pool_t pool;
  EXPECT_FALSE(parse(pool, "def a {", ""));
  // A text read without a name is called "(text)" in messages.
  EXPECT_TRUE(log.contains("[def] (text):1: the text ends inside 'def a'"));
}

}  // namespace
