// The showroom over makes and cargos built in the file tree (the sample
// script without its 3D view), and the credits' roll.
#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "doubles/scene_double.h"
#include "ui/ui_button.h"
#include "ui/ui_dropdown.h"
#include "ui/ui_list.h"
#include "ui/ui_text.h"
#include "windows/mbackground_handler.h"
#include "windows/menu_credits_handler.h"
#include "windows/menu_helpers.h"
#include "windows/showroom_handler.h"
#include "windows_kit.h"

namespace {

// Parts are numbered in the order given, so {"base", "interior"} becomes access0:"base" and
// access1:"interior". The make view tests read the parts back by the same index.
std::string truck_desc(const std::string& name, const std::vector<std::string>& parts) {
  std::string s = "def truck {\n name:\"" + name + "\"\n";
  for (size_t i = 0; i < parts.size(); ++i) s += " access" + std::to_string(i) + ":\"" + parts[i] + "\"\n";
  return s + "}\n";
}
// Only the type and the name vary, since those two decide whether a folder of the make is listed
// as a paint scheme. The material is a fixed filler.
std::string paint(const std::string& type, const std::string& name) {
  return "def accessory {\n type:\"" + type + "\"\n name:\"" + name + "\"\n material0:\"body:red.mat\"\n}\n";
}
// Both lists are colon-separated, so one cargo can name several trailers and several variants:
// "0:1" holds the variants 0 and 1.
std::string cargo(const std::string& name, const std::string& trailers, const std::string& variants) {
  return "def cargo {\n name:\"" + name + "\"\n trailer:\"" + trailers + "\"\n variant:\"" + variants + "\"\n}\n";
}
// Splits a joined row name at ", " into a set, so the tests don't depend on the order of the
// cargos. For "Apples, Bricks" the first cut ends at 6 and the next name starts at 8; no further
// separator is found, so std::min turns npos into the length 14 and the loop ends. An empty string
// gives an empty set, not a set holding an empty name.
std::set<std::string> names_of(const std::string& joined) {
  std::set<std::string> out;
  for (size_t at = 0; !joined.empty() && at <= joined.size();) {
    const size_t end = std::min(joined.find(", ", at), joined.size());
    out.insert(joined.substr(at, end - at));
    at = end + 2;
  }
  return out;
}

class showroom_test : public windows_test {
 protected:
  void SetUp() override {
    windows_test::SetUp();
    // The types have to be known before a script that uses them is loaded, so they are registered
    // ahead of the background scene and of every window.
    for (const entity_reg_t* r : {&showroom_handler_record, &menu_credits_handler_record, &ui_common_dropdown_record,
                                  &double_scene_view_record})
      ASSERT_TRUE(entity_register(r));
    for (const char* f : {"ui/mmain.esc", "ui/mcredits.esc", "ui/mbackground.esc"}) sample(f);
    scene_background();
    // The sample showroom without its make view (the view's own tests draw it).
    std::ifstream in(KV_SOURCE_DIR "/data/ui/showroom.esc");
    std::string script((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The definition is cut out as one whole line, its newline included. The assertion stops the
    // set-up if the sample script no longer has this text, as the view would otherwise stay in
    // unnoticed.
    const size_t at = script.find(" def ui.comp.make");
    ASSERT_NE(at, std::string::npos);
    script.erase(at, script.find('\n', at) - at + 1);
    put("ui/showroom.esc", script);

    // Each folder below stands for one rule of the make list or the scheme list. In alpha only Red
    // and Blue become schemes: "Color" is dropped by its name, wheels by its type and .paint9 by
    // its leading dot, while the type "PAINT" still counts as paint.
    put("makes/truck/alpha/description.def", truck_desc("Alpha", {"base", "interior", "paint"}));
    put("makes/truck/alpha/paint/!desc.def", paint("paint", "Color"));
    put("makes/truck/alpha/paint0/!desc.def", paint("paint", "Red"));
    put("makes/truck/alpha/paint1/!desc.def", paint("PAINT", "Blue"));
    put("makes/truck/alpha/wheels/!desc.def", paint("wheels", "Wheels"));
    put("makes/truck/alpha/.paint9/!desc.def", paint("paint", "Hidden"));
    // The only scheme of beta is called "color" in small letters, so it is dropped as alpha's
    // "Color" is, and beta is left with the no-paint row alone.
    put("makes/truck/beta/description.def", truck_desc("Beta", {"base"}));
    put("makes/truck/beta/paint/!desc.def", paint("paint", "color"));
    // Both spellings must stay out of the list, which shows that the folder name is compared
    // without regard to case.
    put("makes/truck/police/description.def", truck_desc("Police", {"base"}));
    put("makes/truck/PoLiCe/description.def", truck_desc("Police 2", {"base"}));
    put("makes/truck/.hidden/description.def", truck_desc("Hidden", {"base"}));
    // Three entries that must not become makes: a folder without a description, a description that
    // defines a trailer among the trucks, and a plain file.
    put("makes/truck/empty/readme.txt", "no description");
    put("makes/truck/wrong/description.def", "def trailer {\n name:\"Wrong\"\n}\n");
    put("makes/truck/afile", "a file, not a make");
    // The materials after "body:" set how many variants a trailer has: box has two and gets the
    // rows 0 and 1, flat has three and gets three rows.
    put("makes/trailer/box/description.def", "def trailer {\n name:\"Box\"\n access0:\"box\"\n access1:\"wheels\"\n}\n");
    put("makes/trailer/box/base/!desc.def", "def accessory {\n type:\"base\"\n material0:\"body:w.mat:r.mat\"\n}\n");
    put("makes/trailer/flat/description.def", "def trailer {\n name:\"Flat\"\n access0:\"deck\"\n}\n");
    put("makes/trailer/flat/base/!desc.def",
        "def accessory {\n type:\"base\"\n material0:\"body:w.mat:r.mat:g.mat\"\n}\n");
    // Apples covers both variants of box and Bricks only variant 0. The last three files must add
    // no name: two because of the first character of the file name, one because it defines
    // something other than a cargo.
    put("defs/cargos/a.def", cargo("Apples", "box:BOX", "0:1"));
    put("defs/cargos/b.def", cargo("Bricks", "box", "0"));
    put("defs/cargos/d.def", cargo("Flour", "flat", "1"));
    put("defs/cargos/!x.def", cargo("Bang", "box", "0"));
    put("defs/cargos/.y.def", cargo("Dot", "box", "0"));
    put("defs/cargos/c.def", "def other {\n name:\"Other\"\n trailer:\"box\"\n variant:\"0\"\n}\n");
  }

  // The menu page over the shown background, as the main menu opens it.
  template <class T>
  T* open_page(const menu_window_t& which) {
    // The world is made by the first call only, so a test can open a page again over the same
    // registry and the same windows.
    if (!registry()) world(WORLD_MENU);
    bg = menu_window(MENU_BACKGROUND, true);
    // The background goes up before the page because the pages change it as they are shown: the
    // showroom hides it, the credits hide its item 100.
    registry_ui_calls()->wshow(bg, 0);
    c_item_t* w = menu_window(which, true);
    registry_ui_calls()->wshow(w, 0);
    return handler_of<T>(w);
  }
  showroom_handler_t* open() { return open_page<showroom_handler_t>(MENU_SHOWROOM); }
  // Null when the item is missing or is no dropdown; rows() then returns an empty vector, and the
  // comparison fails instead of the test crashing.
  ui_list_t* list(showroom_handler_t* h, int id) {
    auto* d = view<ui_dropdown_t>(h->get_window_item(), id);
    return d ? d->list() : nullptr;
  }
  // Reads one column of the list: "zml" for the markup, "text" for the path, and any other word
  // for the row's data as a decimal string. One vector of strings can thus be compared in all
  // three cases.
  std::vector<std::string> rows(showroom_handler_t* h, int id, const char* what = "zml") {
    std::vector<std::string> out;
    ui_list_t* l = list(h, id);
    for (int i = 0; l && i < l->row_count(); ++i) {
      ui_list_item_t r;
      r.mask = LIST_ALL;
      l->get_item(i, &r);
      out.push_back(std::string(what) == "zml" ? r.zml : std::string(what) == "text" ? r.text : std::to_string(r.data));
    }
    return out;
  }
  // The press goes straight to the handler, so neither a pointer position nor a frame is needed.
  void click(showroom_handler_t* h, int id) {
    ui_act_param_t p;
    h->handle(view(h->get_window_item(), id), UI_ACT_PRESS, &p);
  }
  // The make row whose markup is name, selected as the player would.
  void pick_make(showroom_handler_t* h, const std::string& name) {
    // The row is looked up by name each time, because the list is sorted and is filled anew when
    // trucks and trailers are switched.
    const std::vector<std::string> r = rows(h, 130);
    // A failed assertion leaves only this helper, not the calling test, which then goes on with
    // the old selection.
    const auto it = std::find(r.begin(), r.end(), name);
    ASSERT_NE(it, r.end()) << name;
    // The callers read list 140 right afterwards, so this selection has to refill the accessories
    // before it returns.
    list(h, 130)->select_item(static_cast<int>(it - r.begin()), true);
  }
  // The background of the latest open_page call, kept so that tests can check when it is hidden
  // and when it comes back.
  c_item_t* bg = nullptr;
};

TEST_F(showroom_test, the_makes_leave_out_police_dot_names_and_makes_without_their_object) {
  showroom_handler_t* h = open();
  ASSERT_TRUE(h);
  EXPECT_TRUE(h->show_trucks);
  EXPECT_EQ(rows(h, 130), (std::vector<std::string>{"Alpha", "Beta"}));
  // The text of a row is the make's folder, which is what showroom_model_for later takes apart.
  EXPECT_EQ(rows(h, 130, "text"), (std::vector<std::string>{"/makes/truck/alpha", "/makes/truck/beta"}));
  // The choice is random, so the test can ask only that some row is selected, not which one.
  EXPECT_GE(list(h, 130)->selected_row(), 0) << "a random make is selected";
  EXPECT_FALSE(shown(bg)) << "the showroom draws its own scene";
  EXPECT_TRUE(view<ui_button_t>(h->get_window_item(), 160)->is_checked());
  click(h, 180);
  EXPECT_FALSE(h->show_trucks);
  EXPECT_EQ(rows(h, 130), (std::vector<std::string>{"Box", "Flat"}));
  click(h, 170);
  EXPECT_EQ(rows(h, 130), (std::vector<std::string>{"Alpha", "Beta"}));
}

// With the sample button looks, which give each look its own size, the
// buttons of the top and bottom bars stand apart: no step button runs into
// the next one.
TEST_F(showroom_test, the_buttons_of_the_sample_looks_do_not_overlap) {
  // The looks must be in the tree before the page opens, since the test is about the sizes they
  // give the buttons.
  sample("defs/ui/btn.def");
  showroom_handler_t* h = open();
  ASSERT_TRUE(h);
  const int ids[] = {150, 160, 170, 180, 200, 210, 220, 230};
  for (int a : ids)
    for (int b : ids) {
      // Takes each pair once and skips a button against itself: eight buttons make 28 pairs.
      if (a >= b) continue;
      const ui_rect_t& ra = view(h->get_window_item(), a)->rect;
      const ui_rect_t& rb = view(h->get_window_item(), b)->rect;
      // Two rectangles are apart when one ends where the other begins or earlier. The vertical
      // tests are turned round because y grows upwards here, with y0 as the upper edge and y1 as
      // the lower. Edges that merely touch count as apart.
      const bool apart = ra.x1 <= rb.x0 || rb.x1 <= ra.x0 || ra.y1 >= rb.y0 || rb.y1 >= ra.y0;
      EXPECT_TRUE(apart) << a << " [" << ra.x0 << " " << ra.x1 << "] overlaps " << b << " [" << rb.x0 << " " << rb.x1
                         << "]";
    }
  // Shows that the sample look was really applied; without this the loop could pass on buttons of
  // some other size.
  EXPECT_FLOAT_EQ(view(h->get_window_item(), 200)->rect.x1 - view(h->get_window_item(), 200)->rect.x0, 40)
      << "the step look's width";
}

TEST_F(showroom_test, paint_schemes_list_the_no_paint_row_first_and_one_row_leaves_the_steps_inactive) {
  showroom_handler_t* h = open();
  ASSERT_TRUE(h);
  pick_make(h, "Alpha");
  // Blue comes before Red although its folder is paint1 and Red's is paint0: the order follows the
  // names, not the folders.
  EXPECT_EQ(rows(h, 140), (std::vector<std::string>{" @@ui_no_paint@@", "Blue", "Red"}));
  // The no-paint row carries the make's own folder, the other rows the folder of their scheme.
  EXPECT_EQ(rows(h, 140, "text"),
            (std::vector<std::string>{"/makes/truck/alpha", "/makes/truck/alpha/paint1", "/makes/truck/alpha/paint0"}));
  // The data tells the two kinds of row apart: 0 for no paint, 1 for a scheme. It is the second
  // argument that showroom_model_for is given for a row.
  EXPECT_EQ(rows(h, 140, "data"), (std::vector<std::string>{"0", "1", "1"}));
  EXPECT_EQ(list(h, 140)->selected_row(), 0);
  for (int id : {220, 230}) EXPECT_TRUE(view(h->get_window_item(), id)->is_active()) << id;
  pick_make(h, "Beta");
  // With a single row a step would lead back to the same row, so both step buttons are switched
  // off.
  EXPECT_EQ(rows(h, 140), std::vector<std::string>{" @@ui_no_paint@@"});
  for (int id : {220, 230}) EXPECT_FALSE(view(h->get_window_item(), id)->is_active()) << id;
}

TEST_F(showroom_test, trailer_variants_are_named_by_the_cargos_hauling_them) {
  showroom_handler_t* h = open();
  ASSERT_TRUE(h);
  click(h, 180);
  pick_make(h, "Box");
  // The list sorts by name; the data keeps each row's variant.
  const std::vector<std::string> names = rows(h, 140), data = rows(h, 140, "data");
  // Compared as a set, because the rows are ordered by their joined names and variant 1 may come
  // before variant 0.
  ASSERT_EQ(std::set<std::string>(data.begin(), data.end()), (std::set<std::string>{"0", "1"}));
  for (size_t i = 0; i < names.size(); ++i) {
    const std::set<std::string> want =
        data[i] == "0" ? std::set<std::string>{"Apples", "Bricks"} : std::set<std::string>{"Apples"};
    EXPECT_EQ(names_of(names[i]), want) << names[i];
  }
  // Flour hauls flat with variant 1 only. Asking for variant 0 finds nothing, in whatever case the
  // trailer is written.
  EXPECT_EQ(showroom_handler_t::cargo_names("flat", 1), "Flour");
  EXPECT_EQ(showroom_handler_t::cargo_names("flat", 2), "") << "a variant no cargo uses";
  EXPECT_EQ(showroom_handler_t::cargo_names("FLAT", 0), "");
  pick_make(h, "Flat");
  // Three materials give three rows, though only variant 1 has a cargo: a variant that no cargo
  // uses is still listed.
  EXPECT_EQ(rows(h, 140).size(), 3u);
}

TEST_F(showroom_test, cargo_names_are_cut_at_their_buffer) {
  // The length is chosen so that the long name fits only by itself. With ", " and "Apples" it
  // would take 120 + 2 + 6 = 128 characters, one more than the 127 allowed, while "Apples, Bricks"
  // needs just 14.
  const std::string long_name(120, 'n');
  put("defs/cargos/long.def", cargo(long_name, "box", "0"));
  const std::string joined = showroom_handler_t::cargo_names("box", 0);
  EXPECT_LE(joined.size(), 127u);
  // Whole names only: one that does not fit is left out, never cut.
  for (const std::string& n : names_of(joined))
    EXPECT_TRUE(n.empty() || n == "Apples" || n == "Bricks" || n == long_name) << joined;
  // At least one of the three names has to be missing, as all of them together would take 136
  // characters.
  EXPECT_LT(names_of(joined).count("Apples") + names_of(joined).count("Bricks") + names_of(joined).count(long_name),
            3u) << joined;
}

TEST_F(showroom_test, stepping_wraps_around_both_ways) {
  showroom_handler_t* h = open();
  ASSERT_TRUE(h);
  auto* makes = view<ui_dropdown_t>(h->get_window_item(), 130);
  // Starts on the last of the two makes, so the step by button 200 has to wrap to row 0.
  makes->select_item(1);
  click(h, 200);
  EXPECT_EQ(list(h, 130)->selected_row(), 0);
  EXPECT_EQ(rows(h, 140).front(), " @@ui_no_paint@@");
  EXPECT_EQ(rows(h, 140).size(), 3u) << "the accessories follow the make";
  // With two makes a step either way lands on the same row. The direction is settled further down,
  // where list 140 has three rows.
  click(h, 210);
  EXPECT_EQ(list(h, 130)->selected_row(), 1);
  click(h, 210);
  EXPECT_EQ(list(h, 130)->selected_row(), 0);
  // Forward from row 0 to 1; the two steps back then go 1, 0, 2. Steps in the wrong direction
  // would end on row 0 instead.
  click(h, 220);
  EXPECT_EQ(list(h, 140)->selected_row(), 1);
  click(h, 230);
  click(h, 230);
  EXPECT_EQ(list(h, 140)->selected_row(), 2);
}

// What the make view is given: the parts of the make's description with
// "interior" left empty, a scheme's folder after them, the colours.
TEST_F(showroom_test, a_row_gives_the_make_view_its_parts_scheme_and_colour) {
  // No page is opened: the function is called directly, with the path, data and kind that a
  // selected row would supply.
  world(WORLD_MENU);
  const showroom_model_t scheme = showroom_model_for("/makes/truck/alpha/paint1", 1, true);
  EXPECT_EQ(scheme.make, "alpha");
  EXPECT_STREQ(scheme.kind, "truck");
  EXPECT_EQ(scheme.colour, 0xFF16117Fu);
  // "interior" keeps its place as an empty string, so the later parts don't move up. The scheme's
  // folder takes the first index after the described parts, here 3.
  const std::vector<std::string> want = {"base", "", "paint", "paint1", ""};
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(scheme.parts[i], want[i]) << i;
  // The path of the no-paint row ends at the make's folder, so nothing follows the three described
  // parts.
  const showroom_model_t plain = showroom_model_for("/makes/truck/alpha", 0, true);
  EXPECT_EQ(plain.make, "alpha");
  EXPECT_STREQ(plain.parts[3], "");
  // For a trailer the second argument is the variant and is handed on in flag; it adds no part.
  const showroom_model_t trailer = showroom_model_for("/makes/trailer/box", 1, false);
  EXPECT_EQ(trailer.make, "box");
  EXPECT_STREQ(trailer.kind, "trailer");
  EXPECT_EQ(trailer.colour, 0xFFFFFFFFu);
  EXPECT_EQ(trailer.flag, 1);
  EXPECT_STREQ(trailer.parts[1], "wheels");
  // A make folder longer than a name is cut at 31 characters.
  const std::string folder(40, 'q');
  put("makes/truck/" + folder + "/description.def", truck_desc("Long", {"base"}));
  EXPECT_EQ(showroom_model_for("/makes/truck/" + folder, 0, true).make, std::string(31, 'q'));
}

TEST_F(showroom_test, back_and_escape_return_to_the_menu_and_the_background) {
  // Both ways run in one world, so the second pass also shows that the page opens properly again
  // after it was left.
  for (const char* way : {"back", "escape"}) {
    SCOPED_TRACE(way);
    showroom_handler_t* h = open();
    ASSERT_TRUE(h);
    EXPECT_FALSE(shown(bg));
    ui_act_param_t p;
    if (std::string(way) == "back") {
      EXPECT_TRUE(h->handle(view(h->get_window_item(), 150), UI_ACT_PRESS, &p));
    } else {
      // Escape acts when the key is released, and it is sent with the window itself as its source.
      p.word = UI_KEY_ESCAPE;
      EXPECT_TRUE(h->handle(h->get_window(), UI_ACT_KEY_UP, &p));
    }
    EXPECT_FALSE(shown(h->get_window_item()));
    EXPECT_TRUE(shown(bg));
    EXPECT_TRUE(shown(menu_window(MENU_MAIN, false)));
  }
}

// ---- credits ----

class credits_test : public showroom_test {
 protected:
  menu_credits_handler_t* open_credits() { return open_page<menu_credits_handler_t>(MENU_CREDITS); }
  ui_view_t* text(menu_credits_handler_t* h) { return view(h->get_window_item(), 10); }
  // Takes the smaller of the two edges, so the result is the lower one whichever of y0 and y1
  // holds it.
  float bottom(menu_credits_handler_t* h) { return std::min(text(h)->rect.y0, text(h)->rect.y1); }
};

TEST_F(credits_test, the_text_rolls_fifty_units_a_second_and_restarts_above_the_screen) {
  menu_credits_handler_t* h = open_credits();
  ASSERT_TRUE(h);
  ASSERT_TRUE(h->credits_view);
  // One frame runs first, so that the start is measured on a window that is already rolling.
  frames(1);
  const float start = bottom(h);
  h->handler();  // a frame of 0.02 s
  // 50 units a second times 0.02 s is one unit, and downwards, so the value falls.
  EXPECT_FLOAT_EQ(bottom(h), start - 1.0f);
  // Hidden and shown again: the roll starts with the text above the screen.
  registry_ui_calls()->whide(h->get_window_item());
  // The position is already reset when the window hides, before it is shown again.
  EXPECT_FLOAT_EQ(bottom(h), 600.0f);
  registry_ui_calls()->wshow(h->get_window_item(), 0);
  // Once the whole text has passed below the screen it starts again.
  const float height = std::abs(text(h)->rect.y0 - text(h)->rect.y1);
  // Puts the text half a unit past the point where its whole height is below 0, so the very next
  // frame has to restart it.
  text(h)->move_to(0, -height - 0.5f);
  h->handler();
  EXPECT_FLOAT_EQ(bottom(h), 600.0f);
}

TEST_F(credits_test, a_key_or_a_button_returns_to_the_menu_and_the_version_hides_while_shown) {
  for (int action : {UI_ACT_KEY_UP, UI_ACT_POINTER_UP}) {
    SCOPED_TRACE(action);
    menu_credits_handler_t* h = open_credits();
    ASSERT_TRUE(h);
    // Item 100 of the background is the version text; it would otherwise stand over the rolling
    // credits.
    EXPECT_FALSE(view(bg, 100)->visible);
    ui_act_param_t p;
    // Both branches are made uint32_t, since the two constants need not share a type.
    p.word = action == UI_ACT_KEY_UP ? uint32_t{UI_KEY_SPACE} : uint32_t{UI_BUTTON_1};
    // The release of what opened them leaves the credits rolling.
    h->handle(h->get_window(), action, &p);
    frames(1);
    EXPECT_TRUE(shown(h->get_window_item()));
    // The press is consumed but closes nothing; it only makes the next release count. A release
    // without it, as above, is left without effect.
    EXPECT_TRUE(h->handle(h->get_window(), action == UI_ACT_KEY_UP ? UI_ACT_KEY_DOWN : UI_ACT_POINTER_DOWN, &p));
    EXPECT_TRUE(shown(h->get_window_item()));
    EXPECT_TRUE(h->handle(h->get_window(), action, &p));
    EXPECT_FALSE(shown(h->get_window_item()));
    EXPECT_TRUE(shown(menu_window(MENU_MAIN, false)));
    // 80 frames of 0.02 s are 1.6 s, long enough for the slide to finish.
    frames(80);  // the main menu's panels slide in; then the version returns
    EXPECT_TRUE(view(bg, 100)->visible);
  }
}

}  // namespace
