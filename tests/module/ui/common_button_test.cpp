// The common button and text: the template's markups with the captions,
// its type, sizes and area, and the built-in looks without a template; the
// message box's window from its sample script.
#include <filesystem>
#include <set>
#include <vector>

#include "ui/ui_common.h"
#include "ui_kit.h"

namespace {

namespace fs = std::filesystem;

// The start of the built-in normal look; the caption and a closing align tag follow it. The tests
// use it both to build the whole expected markup and to tell the normal look from the focused one.
const char builtin_n[] =
    "<img src=/materials/2d/uidefault.mat xscale=repeat yscale=repeat color=30ffffff><ret>"
    "<align hstyle=center vstyle=center>";

class common_button_test : public ui_kit_test {
 protected:
  void SetUp() override {
    // The sample fonts before the kit starts the markup, so that captions ink.
    for (const char* dir : {"fonts", "materials/2d", "textures/2d"})
      for (const auto& e : fs::directory_iterator(fs::path(KV_SOURCE_DIR "/data") / dir))
        sample(std::string(dir) + "/" + e.path().filename().string());
    ui_kit_test::SetUp();
  }
  // The text of one template for a definition file. The closing brace follows keys directly, so
  // keys has to end with a line break. Results can be joined, and their order matters where a test
  // picks a look by number.
  static std::string templ(const std::string& name, const std::string& keys) {
    return "def template {\n name:\"" + name + "\"\n" + keys + "}\n";
  }
  // Each look begins with its own letter and then takes the caption at %0, so the finished text
  // tells both which key reached which field and which caption went in.
  static std::string lettered(const char* type) {
    return std::string(" type:\"") + type +
           "\"\n n_zml:\"n:%0\"\n s_zml:\"s:%0\"\n s2_zml:\"s2:%0\"\n p_zml:\"p:%0\"\n d_zml:\"d:%0\"\n";
  }
  // The order is n, s, s2, d, p, with d before p, unlike in lettered; the expected strings in the
  // rows are written in this order.
  static std::string looks(const ui_button_t* b) {
    return b->n_zml + " " + b->s_zml + " " + b->s2_zml + " " + b->d_zml + " " + b->p_zml;
  }
};

// The template's type wins over the script's, in any letter case ("RADIO"), and decides the
// captions. A check button takes value2 for its checked and pressed looks, a radio takes value
// throughout, and a normal button leaves s2_zml as the script set it.
TEST_F(common_button_test, the_looks_take_their_captions_by_button_type) {
  put("defs/ui/btn.def", templ("check", lettered("check")) + templ("radio", lettered("RADIO")) +
                             templ("push", lettered("normal")) + templ("untyped", " n_zml:\"n:%0\"\n"));
  struct row_t {
    const char* look;
    // Differs from the template's type wherever the template has one, so the test can tell which
    // of the two was used.
    const char* script_type;
    int type;
    const char* looks;  // n s s2 d p
  } rows[] = {
      {"check", "normal", BUTTON_CHECK, "n:On s:On s2:Off d:On p:Off"},
      {"radio", "normal", BUTTON_RADIO, "n:On s:On s2:On d:On p:On"},
      {"push", "check", BUTTON_NORMAL, "n:On s:On s2:keep d:On p:On"},
      {"untyped", "menu", BUTTON_MENU, "n:On"},
  };
  for (const row_t& r : rows) {
    // The script's own "s2:keep" shows whether the template wrote s2_zml: it is replaced for check
    // and radio and survives for normal.
    c_item_t* w = window("b", std::string(" def ui.comp.common.button { id:1 look:\"") + r.look +
                                  "\" button_type:\"" + r.script_type +
                                  "\" s2_zml:\"s2:keep\" value:\"On\" value2:\"Off\" rect:\"100 300 500 400\" }\n");
    frames(1);
    auto* b = view<ui_common_button_t>(w, 1);
    EXPECT_EQ(b->button_type, r.type) << r.look;
    // The untyped row is the only one whose template has no type and just the normal look. The
    // script's menu type stays, and the looks without a key come from the built-in set, so they
    // are not compared as plain letters.
    if (r.type == BUTTON_MENU) {
      EXPECT_EQ(b->n_zml, "n:On");
      // Position 0 would mean that the focused look had been filled with the normal built-in one.
      EXPECT_EQ(b->s_zml.rfind(builtin_n, 0), std::string::npos) << "the focused default: " << b->s_zml;
      EXPECT_NE(b->s_zml.find(">On</align>"), std::string::npos) << b->s_zml;
    } else {
      EXPECT_EQ(looks(b), r.looks) << r.look;
    }
    ui_wremove(w);
    // A frame runs between the removal and the next window, which takes the same name.
    frames(1);
  }
}

TEST_F(common_button_test, without_its_template_a_button_draws_the_built_in_looks_with_the_caption_centred) {
  // The file holds one template, so look "3" finds none. The width and the n_zml given here would
  // show in the button if this template were taken by mistake.
  put("defs/ui/btn.def", templ("push", " width:\"50\"\n n_zml:\"n:%0\"\n"));
  c_item_t* w = window("b", " def ui.comp.common.button { id:1 look:\"3\" button_type:\"check\" value:\"Go%s%d\""
                            " value2:\"Stop\" rect:\"100 300 500 400\" }\n");
  // Keeps the pointer off the button, so the frames draw its unfocused look.
  input({"cursor 700 550", ""});
  auto* b = view<ui_common_button_t>(w, 1);
  EXPECT_EQ(b->button_type, BUTTON_CHECK) << "no template: the type stays";
  // The script's rectangle ends at 300; the template's width would have put the edge at 100 + 50 =
  // 150.
  EXPECT_FLOAT_EQ(b->rect.x1, 300) << "and the size is the script's";
  EXPECT_FLOAT_EQ(b->rect.y0, 500);
  // The caption goes in as text: its own "%s" and "%d" stay as they are.
  EXPECT_EQ(b->n_zml, std::string(builtin_n) + "Go%s%d</align>");
  // On a check button the pressed and the checked look carry value2, "Stop", just as they do with
  // a template, while the disabled look below carries value.
  EXPECT_NE(b->p_zml.find("color=3000ff00><ret><align hstyle=center vstyle=center>Stop</align>"), std::string::npos);
  EXPECT_NE(b->s2_zml.find("color=3000ffff><ret><align hstyle=center vstyle=center>Stop</align>"), std::string::npos);
  EXPECT_NE(b->d_zml.find("color=30404040><ret><align hstyle=center vstyle=center>Go%s%d</align>"),
            std::string::npos);
  // Adds a frame with the checked look to the trace that the golden compares.
  b->set_checked(true);
  input({""});
  expect_golden("common_button_builtin", draws_by_frame());
}

TEST_F(common_button_test, a_template_sizes_the_button_and_insets_its_area) {
  put("defs/ui/btn.def", templ("push", " width:\"100\"\n height:\"40\"\n areaoff:\"5 10 15 20\"\n"));
  c_item_t* w = window("b", " def ui.comp.common.button { id:1 look:\"push\" rect:\"100 300 500 400\" }\n");
  frames(1);
  auto* b = view<ui_common_button_t>(w, 1);
  // No flag is left because the template gives both sizes. A template without one of them leaves
  // the matching flag set, as the text and frame tests show.
  EXPECT_EQ(b->size_flags, 0);
  // The left and bottom edges of the script's rectangle stay and the size is measured from them:
  // 100 + 100 = 200 across and 400 + 40 = 440 up.
  EXPECT_FLOAT_EQ(b->rect.x1, 200);
  EXPECT_FLOAT_EQ(b->rect.y0, 440);
  // The insets are left, right, top and bottom, taken from the resized rectangle of 100 to 200 by
  // 440 to 400: 100 + 5, 200 - 10, 440 - 15 and 400 + 20.
  EXPECT_FLOAT_EQ(b->area.x0, 105);
  EXPECT_FLOAT_EQ(b->area.x1, 190);
  EXPECT_FLOAT_EQ(b->area.y0, 425);
  EXPECT_FLOAT_EQ(b->area.y1, 420);
  // A new rectangle from the script keeps the template's size and insets.
  ASSERT_TRUE(b->set_field("rect", "0 10 100 80"));
  frames(1);
  // Worked from the new corner (0, 80): 0 + 100 = 100 and 80 + 40 = 120 for the rectangle, then 0
  // + 5 = 5 and 80 + 20 = 100 for the area.
  EXPECT_FLOAT_EQ(b->rect.x1, 100);
  EXPECT_FLOAT_EQ(b->rect.y0, 120);
  EXPECT_FLOAT_EQ(b->area.x0, 5);
  EXPECT_FLOAT_EQ(b->area.y1, 100);
}

TEST_F(common_button_test, a_text_takes_its_template_and_falls_back_to_the_yellow_default) {
  // The one template has number 0, so look "1" of the second text finds nothing and falls back to
  // the built-in markup.
  put("defs/ui/txt.def", templ("title", " text:\"<color value=ff0000ff>%0</color>\"\n height:\"25\"\n"));
  c_item_t* w = window("t", " def ui.comp.common.text { id:1 look:\"title\" value:\"A|B\" rect:\"0 100 100 0\" }\n"
                            " def ui.comp.common.text { id:2 look:\"1\" value:\"Hi\" rect:\"0 100 100 0\" }\n");
  frames(1);
  auto* t = view<ui_common_text_t>(w, 1);
  // A bar splits the caption into parts, and %0 takes the first, so "B" is not drawn by this
  // template.
  EXPECT_EQ(t->text, "<color value=ff0000ff>A</color>");
  // Measured up from the bottom edge at 0, so the script's top of 100 becomes 25; the width has no
  // key and keeps the script's value.
  EXPECT_FLOAT_EQ(t->rect.y0, 25);
  EXPECT_EQ(t->size_flags, UI_SIZE_NO_WIDTH);
  auto* d = view<ui_common_text_t>(w, 2);
  EXPECT_EQ(d->text,
            "<img src=/materials/2d/uidefault.mat xscale=repeat yscale=repeat color=30ffffff><ret>"
            "<align hstyle=center vstyle=center>\\yHi</align>");
  // A caption edit through the field applies the template again, before bounds too.
  ASSERT_TRUE(t->set_field("value", "C"));
  ui_rect_t bounds;
  // No frame has run since the edit, so asking for the bounds must itself bring the markup up to
  // date.
  t->get_bounds(ui_context(), &bounds);
  EXPECT_EQ(t->text, "<color value=ff0000ff>C</color>");
}

TEST_F(common_button_test, a_steady_window_of_common_views_applies_and_renders_nothing_more) {
  // The sample files define the looks "panel", "title", "push" and "check" used below.
  for (const char* f : {"defs/ui/btn.def", "defs/ui/txt.def", "defs/ui/frm.def"}) sample(f);
  window("steady", " def ui.comp.common.frame { id:1 look:\"panel\" rect:\"0 800 600 0\" }\n"
                   " def ui.comp.common.text { id:2 look:\"title\" value:\"T\" rect:\"0 800 600 500\" }\n"
                   " def ui.comp.common.button { id:3 look:\"push\" value:\"B\" rect:\"100 200 300 270\" }\n"
                   " def ui.comp.common.button { id:4 look:\"check\" value:\"C\" rect:\"100 300 200 180\" }\n");
  // Lets the window apply its templates and draw before the counters are read; only later work
  // would then raise them.
  input({"cursor 700 550", ""});
  const uint64_t renders = vx_zml_render_count(), rebuilds = vx_ui_layer_rebuilds();
  input({"", "", "", ""});
  EXPECT_EQ(vx_zml_render_count(), renders);
  EXPECT_EQ(vx_ui_layer_rebuilds(), rebuilds);
}

// A look set each frame to the template it has (by its number, as the job
// card sets it) renders nothing; another template, or the caption, renders.
TEST_F(common_button_test, a_look_set_again_to_the_same_template_renders_nothing_and_another_renders) {
  for (const char* f : {"defs/ui/btn.def", "defs/ui/txt.def", "defs/ui/frm.def"}) sample(f);
  c_item_t* w = window("card", " def ui.comp.common.frame { id:1 look:\"panel\" rect:\"0 800 600 0\" }\n"
                               " def ui.comp.common.text { id:2 look:\"title\" value:\"T\" rect:\"0 800 600 500\" }\n");
  input({"", ""});
  auto* frame = view<ui_common_frame_t>(w, 1);
  auto* text = view<ui_common_text_t>(w, 2);
  ASSERT_TRUE(frame && text);
  // The script gave the looks by name, and after the first frames the fields hold their numbers.
  // The cases use these rather than fixed numbers, so they do not depend on the order of the
  // templates in the sample files.
  const int32_t panel = frame->look, title = text->look;
  const struct {
    const char* what;
    ui_view_t* view;
    std::string look;
    // Whether setting the look must raise the render count.
    bool renders;
  } cases[] = {
      {"the frame's own look by number", frame, std::to_string(panel), false},
      {"the frame's own look by name", frame, "panel", false},
      {"the text's own look", text, std::to_string(title), false},
      {"another look for the frame", frame, std::to_string(panel == 0 ? 1 : 0), true},
      {"the frame's first look back", frame, std::to_string(panel), true},
  };
  // The cases share one window and run in order: the last one renders only because the case before
  // it moved the frame to another look.
  for (const auto& c : cases) {
    // Read again for each case, so a rendering caused by one case is not charged to the next.
    const uint64_t renders = vx_zml_render_count();
    ASSERT_TRUE(c.view->set_field("look", c.look.c_str())) << c.what;
    input({"", ""});
    EXPECT_EQ(vx_zml_render_count() > renders, c.renders) << c.what;
  }
  const uint64_t renders = vx_zml_render_count();
  ASSERT_TRUE(text->set_field("value", "U"));
  input({"", ""});
  EXPECT_GT(vx_zml_render_count(), renders) << "a caption edit applies the template again";
  EXPECT_NE(text->text.find('U'), std::string::npos);
}

// The sample message box: its captions set through `value`, and a click on
// each of its buttons reaching the handler as action 2 from that button.
TEST_F(common_button_test, the_message_box_shows_its_captions_and_passes_its_clicks_on) {
  for (const char* f : {"ui/dialogs/msgbox.esc", "defs/ui/btn.def", "defs/ui/txt.def", "defs/ui/frm.def"}) sample(f);
  c_item_t* w = ui_winsert("dialog", "msgbox", 0, "/ui/dialogs/msgbox.esc", true);
  ASSERT_NE(w, nullptr);
  ui_wshow(w, 0);
  // The views that take a caption, by their ids in the sample script; 10, 20 and 30 are the
  // buttons clicked below.
  const struct {
    int id;
    const char* value;
  } captions[] = {{100, "Question"}, {110, "Go on?"}, {10, "Yes"}, {20, "Menu"}, {30, "No"}};
  for (const auto& c : captions) {
    ui_view_t* v = view(w, c.id);
    ASSERT_NE(v, nullptr) << c.id;
    ASSERT_TRUE(v->set_field("value", c.value)) << c.id;
  }
  // The pointer rests far above the buttons, which lie around screen y 370, so the golden frame
  // shows none of them focused.
  input({"cursor 700 50", ""});
  expect_golden("msgbox", {draws_by_frame().back()});
  // Drops what the set-up logged, leaving the clicks alone to be compared.
  probe_log().clear();
  // Three full clicks from left to right, on buttons 10, 20 and 30; the last field of each
  // expected action is 0 because none of them is checked.
  input({"cursor 270 370", "down mouse1", "up mouse1", "cursor 400 370", "down mouse1", "up mouse1",
         "cursor 530 370", "down mouse1", "up mouse1", ""});
  EXPECT_EQ(actions(UI_ACT_PRESS), (std::vector<std::string>{"action 2 10 0", "action 2 20 0", "action 2 30 0"}));
}

}  // namespace

// The sample looks that carry pictures draw a caption's material names as pictures: the rendered markup
// holds an image of each named material and no glyphs of its name or of a placeholder.
TEST_F(common_button_test, the_sample_picture_looks_draw_the_named_materials_and_not_their_names) {
  for (const char* dir : {"materials/ui/driver", "materials/ui/cargo", "materials/ui/company", "textures/ui"})
    for (const auto& e : fs::directory_iterator(fs::path(KV_SOURCE_DIR "/data") / dir))
      if (e.is_regular_file()) sample(std::string(dir) + "/" + e.path().filename().string());
  sample("defs/ui/btn.def");
  sample("materials/ui/hud/prestige.mat");
  const std::string driver = "/materials/ui/driver/", company = "/materials/ui/company/",
                    cargo = "/materials/ui/cargo/";
  const struct {
    const char* look;
    // Parts are separated by bars. In the "job" row, parts 0, 1 and 4 name materials: the first is
    // looked for among the cargo pictures, the other two among the company ones.
    const char* caption;
    // Full paths of the materials that must be drawn. The caption holds only file names, so the
    // template has to supply the folder.
    std::vector<std::string> pictures;
    const char* words;  // glyphs that must be drawn
  } cases[] = {
      {"face", "face01.mat", {driver + "face01.mat"}, ""},
      {"face_drop", "face05.mat", {driver + "face05.mat"}, ""},
      {"face_row", "face02.mat", {driver + "face02.mat"}, ""},
      {"company", "factory.mat", {company + "factory.mat"}, ""},
      {"company", "!empty.mat", {company + "!empty.mat"}, ""},
      {"job",
       "logs.mat|sawmill.mat|Springfield|10:00|factory.mat|Riverton|12:00|$500|left=0 right=0.25|0|0|0",
       {cargo + "logs.mat", company + "sawmill.mat", company + "factory.mat"},
       "Springfield"},
      {"job_check", "!empty.mat|!empty.mat| | |!empty.mat| | | | | | | |No job", {company + "!empty.mat"}, "No job"},
  };
  for (const auto& c : cases) {
    // Adds the look and its caption to any failure inside the loop, since the checks below are the
    // same for every case.
    SCOPED_TRACE(std::string(c.look) + " " + c.caption);
    // value2 repeats value, because on a check button the pressed look takes its caption from
    // value2; without it that markup would have no material names to draw.
    c_item_t* w = window("p", std::string(" def ui.comp.common.button { id:1 look:\"") + c.look + "\" value:\"" +
                                  c.caption + "\" value2:\"" + c.caption + "\" rect:\"100 600 500 400\" }\n");
    frames(1);
    auto* b = view<ui_common_button_t>(w, 1);
    ASSERT_NE(b, nullptr);
    // The normal and the pressed look together cover both captions.
    for (const std::string* markup : {&b->n_zml, &b->p_zml}) {
      // Draws the markup by itself in the button's rectangle, which gives the glyphs and pictures
      // of this one look whatever state the button is in.
      const drawn_markup_t d = draw_markup(*markup, b->rect);
      ASSERT_TRUE(d.rendered) << *markup;
      const std::string& glyphs = d.glyphs;
      const std::set<const c_item_t*>& drawn = d.pictures;
      // A material name that went in as text instead of as an image source would leave ".mat"
      // among the glyphs; a placeholder that was not filled in would leave a percent sign.
      EXPECT_EQ(glyphs.find(".mat"), std::string::npos) << glyphs;
      EXPECT_EQ(glyphs.find('%'), std::string::npos) << glyphs;
      EXPECT_NE(glyphs.find(c.words), std::string::npos) << glyphs;
      for (const std::string& path : c.pictures) {
        // Pictures are compared as resource pointers, not by path. The null check makes a material
        // that cannot be found a failure in itself.
        const c_item_t* m = mm_get_resource(path.c_str());
        EXPECT_TRUE(m && drawn.count(m)) << path << " in " << *markup;
      }
    }
    ui_wremove(w);
    frames(1);
  }
}
