// The template sets of the common components: the files, the look-up with
// the caption put in, the `look` enumeration and the life of a class's set.
#include "ui/ui_common.h"
#include "ui/ui_template_set.h"
#include "ui_kit.h"
#include "vx/api.h"
#include "vx/item.h"

namespace {

// Puts the captured lines in one string, so a failed check prints the whole log.
std::string joined(const log_capture_t& log) {
  std::string out;
  for (const std::string& l : log.lines()) out += l + "\n";
  return out;
}

class template_set_test : public ui_kit_test {
 protected:
  static std::string templ(const std::string& name, const std::string& keys) {
    return "def template {\n name:\"" + name + "\"\n" + keys + "}\n";
  }
  // The references of a file's item (0 when the manager holds none).
  static int refs(const char* file) {
    c_item_t* item = mm_get_resource(file);
    return item ? item->refs : 0;
  }
};

TEST_F(template_set_test, templates_number_in_file_order_and_captions_fill_their_placeholders) {
  // Longer than the 63 characters a listed name keeps, so the list must cut it.
  const std::string long_name(70, 'n');
  // The "other" block between two templates takes no number: "small" is 1, not 2.
  put("defs/ui/t.def", templ("big", " text:\"%2-%1-%0\"\n") + "def other { name:\"skipped\" }\n" +
                           templ("small", " text:\"%0\"\n") + templ(long_name, " text:\"%0 and %1 %10\"\n"));
  ui_template_set_t set;
  set.load("/defs/ui/t.def");
  ASSERT_EQ(set.entries().size(), 3u);
  EXPECT_STREQ(set.list()[0].name, "big");
  EXPECT_EQ(set.list()[0].value, 0);
  EXPECT_STREQ(set.list()[1].name, "small");
  EXPECT_EQ(set.list()[1].value, 1);
  EXPECT_EQ(std::string(set.list()[2].name), long_name.substr(0, 63));
  // An entry with a null name ends the list, one past the last template.
  EXPECT_EQ(set.list()[3].name, nullptr);

  // Part 0 of the caption goes in first, then part 1 into the result: "%1|x" turns "%0" into "%1"
  // and that into "x". A placeholder has one digit, so "%10" is %1 followed by 0 and gives "No0".
  // A null caption leaves the placeholders standing, while an empty one blanks them.
  struct row_t {
    int look;
    const char* caption;
    const char* want;  // null: none
  } rows[] = {
      {0, "X|Y|Z", "Z-Y-X"},  {0, nullptr, "%2-%1-%0"}, {1, "%1|x", "x"},  {1, "", ""}, {0, "X", "--X"},  // no part: blank
      {1, "Yes|No", "Yes"},   {1, "|", ""},             {0, "a||c", "c--a"}, {2, "Yes|No", "Yes and No No0"},
      {1, "%0", "%0"},        {1, "a%0", "a%0"},  // a part is not searched for its own placeholder
      {3, "anything", nullptr}, {-1, "anything", nullptr},
  };
  for (const row_t& r : rows) {
    const std::optional<std::string> got = set.lookup(r.look, "text", r.caption);
    if (!r.want) {
      EXPECT_FALSE(got) << r.look;
    } else {
      ASSERT_TRUE(got) << r.look << " " << r.caption;
      EXPECT_EQ(*got, r.want) << r.look << " " << (r.caption ? r.caption : "(none)");
    }
  }
  // A key the template lacks gives no value, which differs from the empty string a blank caption
  // gives.
  EXPECT_FALSE(set.lookup(0, "nosuch", "x"));
  // Releasing drops the entries and also the set's reference to the file.
  set.release();
  EXPECT_EQ(set.entries().size(), 0u);
  EXPECT_EQ(refs("/defs/ui/t.def"), 0);
}

TEST_F(template_set_test, a_missing_file_is_silent_and_an_unreadable_one_is_named) {
  log_capture_t log;
  ui_template_set_t set;
  set.load("/defs/ui/none.def");
  EXPECT_FALSE(set.loaded());
  // The list has its end marker even when nothing was loaded, so it can be walked without asking
  // loaded() first.
  EXPECT_EQ(set.list()[0].name, nullptr);
  // front() on an empty log is not reached, because gtest evaluates the message only when the
  // check fails.
  EXPECT_TRUE(log.lines().empty()) << log.lines().front();
  // The closing brace is missing, so the file exists but does not parse.
  put("defs/ui/bad.def", "def template { name:\"x\"\n");
  set.load("/defs/ui/bad.def");
  EXPECT_FALSE(set.loaded());
  EXPECT_TRUE(set.entries().empty());
  EXPECT_TRUE(log.contains("/defs/ui/bad.def")) << joined(log);
}

TEST_F(template_set_test, a_class_set_lives_from_its_first_instance_to_its_last) {
  put("defs/ui/btn.def", templ("push", ""));
  put("defs/ui/txt.def", templ("title", ""));
  const std::string buttons = " def ui.comp.common.button { id:1 rect:\"0 100 100 0\" }\n"
                              " def ui.comp.common.button { id:2 rect:\"0 100 300 200\" }\n";
  c_item_t* a = window("a", buttons);
  c_item_t* t = window("t", " def ui.comp.common.text { id:3 rect:\"0 100 100 0\" }\n");
  // Uses count instances, not windows: two buttons here, four once b is open, and the text view
  // counts in its own class's set.
  EXPECT_EQ(common_button_templates().uses(), 2u);
  EXPECT_TRUE(common_button_templates().set().loaded());
  EXPECT_EQ(refs("/defs/ui/btn.def"), 1) << "one set, one reference";
  c_item_t* b = window("b", buttons);
  EXPECT_EQ(common_button_templates().uses(), 4u);
  ui_wremove(a);
  // The count is checked after a frame has followed the removal, as with the other windows below.
  frames(1);
  EXPECT_EQ(common_button_templates().uses(), 2u);
  EXPECT_TRUE(common_button_templates().set().loaded());
  ui_wremove(b);
  frames(1);
  EXPECT_EQ(common_button_templates().uses(), 0u);
  // The last button takes the set with it, and the file's reference goes as well.
  EXPECT_FALSE(common_button_templates().set().loaded());
  EXPECT_EQ(refs("/defs/ui/btn.def"), 0);
  EXPECT_TRUE(common_text_templates().set().loaded()) << "the texts keep their own set";
  EXPECT_EQ(refs("/defs/ui/txt.def"), 1);
  ui_wremove(t);
  frames(1);
  EXPECT_EQ(refs("/defs/ui/txt.def"), 0);
}

TEST_F(template_set_test, a_look_is_a_template_name_or_any_whole_number) {
  put("defs/ui/txt.def", templ("title", " text:\"<color value=ff0000ff>%0\"\n") + templ("caption", " text:\"%0\"\n"));
  c_item_t* w = window("looks", " def ui.comp.common.text { id:1 look:\"caption\" }\n"
                                " def ui.comp.common.text { id:2 look:\"7\" }\n"
                                " def ui.comp.common.text { id:3 look:\"nosuch\" }\n");
  EXPECT_EQ(view<ui_common_text_t>(w, 1)->look, 1);
  // Accepted although the file has two templates, so a look may be out of range and lookup() has
  // to cope with it, as the first test shows for 3 and -1.
  EXPECT_EQ(view<ui_common_text_t>(w, 2)->look, 7);
  EXPECT_EQ(view<ui_common_text_t>(w, 3)->look, 0) << "a name that is no template keeps the default";
  std::string back;
  EXPECT_TRUE(view<ui_common_text_t>(w, 1)->get_field("look", back));
  // Read back as the template's name, not as the number 1 that is stored.
  EXPECT_EQ(back, "caption");
}

TEST_F(template_set_test, a_size_that_is_not_a_number_is_ignored_with_the_file_and_template_named) {
  // One bad key of each kind beside a good one: "height" must still work, and the single "x" in
  // "areaoff" makes all four numbers void.
  put("defs/ui/btn.def", templ("push", " width:\"wide\"\n height:\"30\"\n areaoff:\"1 2 x 4\"\n"));
  // Starts before the window is made, since the sizes are read while the button is created.
  log_capture_t log;
  c_item_t* w = window("sizes", " def ui.comp.common.button { id:1 rect:\"100 200 400 300\" }\n");
  auto* b = view<ui_common_button_t>(w, 1);
  EXPECT_TRUE(log.contains("/defs/ui/btn.def: \"width\" of template 0 is not a number")) << joined(log);
  EXPECT_TRUE(log.contains("/defs/ui/btn.def: \"areaoff\" of template 0 is not four numbers")) << joined(log);
  EXPECT_EQ(b->size_flags, UI_SIZE_NO_WIDTH);
  EXPECT_FLOAT_EQ(b->rect.x1, 200) << "the script's width stays";
  // 300 + 30, so the template's height moves the top down from the script's 400 and leaves the
  // bottom in place.
  EXPECT_FLOAT_EQ(b->rect.y0, 330) << "top = bottom + height";
  EXPECT_TRUE(ui_view_t::is_unset(b->area));
}

}  // namespace
