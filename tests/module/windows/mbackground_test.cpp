// The menu background: the intro's states by frame time, skipping with a
// key, the main menu at the end of the flight, and the in-game background.
#include "doubles/scene_double.h"
#include "ui/ui_text.h"
#include "windows/mbackground_handler.h"
#include "windows/menu_helpers.h"
#include "windows_kit.h"

namespace {

// Drives the menu background's handler mostly by calling step() with chosen frame times, then
// looks at its state, the visible views and the page markup. intro_state runs from 1 to 8 and ends
// at 0: states 2 to 4 belong to the page in view 250, 5 to 7 to the one in view 260, and 0 shows
// the scene in view 300. Whole frames are run where the scene's flight or the menu's slide has to
// advance. show() comes first in each test, because it sets the window and handler that the other
// helpers use.
class mbackground_test : public windows_test {
 protected:
  void SetUp() override {
    windows_test::SetUp();
    ASSERT_TRUE(entity_register(&double_scene_view_record));
    for (const char* f : {"ui/mbackground.esc", "ui/mgbackground.esc", "ui/mmain.esc"}) sample(f);
    scene_background();
    put("ui/mgame.esc", "def ui.window { name:\"game\" }\n");
  }
  // The handler is taken before the window is shown, so the state a test finds afterwards is the
  // one that showing the window started.
  void show(int mode, const menu_window_t& which) {
    world(mode);
    bg = menu_window(which, true);
    ASSERT_NE(bg, nullptr);
    h = handler_of<mbackground_handler_t>(bg);
    ASSERT_NE(h, nullptr);
    registry_ui_calls()->wshow(bg, 0);
  }
  bool visible(int id) { return view(bg, id)->visible; }
  std::string page(int id) { return view<ui_text_t>(bg, id)->text; }
  double_scene_view_t* scene() { return view<double_scene_view_t>(bg, 300); }
  // Hands the key straight to the handler and returns whether it was consumed. The page changes on
  // the following step, not in this call.
  bool press() {
    ui_act_param_t p;
    p.word = UI_KEY_SPACE;
    return h->handle(h->get_window(), UI_ACT_KEY_DOWN, &p);
  }
  c_item_t* main_menu() { return registry()->find_window("menu", "main"); }

  c_item_t* bg = nullptr;
  mbackground_handler_t* h = nullptr;
};

TEST_F(mbackground_test, the_intro_fades_two_pages_then_shows_the_scene) {
  show(WORLD_MENU, MENU_BACKGROUND);
  EXPECT_EQ(h->intro_state, 1);
  EXPECT_FALSE(visible(100));
  // The version is filled in at once, although its view stays hidden until the main menu has slid
  // in.
  EXPECT_EQ(view<ui_common_text_t>(bg, 100)->value, "1.07");
  for (int id : {250, 260, 300}) EXPECT_FALSE(visible(id)) << id;
  h->step(0.02f);
  EXPECT_EQ(h->intro_state, 2);
  EXPECT_TRUE(visible(250));
  // The alpha is written in hex without a leading zero, so a fully transparent white has seven
  // digits.
  EXPECT_NE(page(250).find("<color value=0ffffff>"), std::string::npos) << page(250);
  h->step(0.5f);
  // Half of the one second fade: 0.5 * 255 is 127, or 7f. The 0.02 s of the step that opened the
  // page is not counted; 0.52 s would give 84.
  EXPECT_NE(page(250).find("<color value=7fffffff>"), std::string::npos) << page(250);
  // A frame over 1 s ends the fade with the page fully shown.
  h->step(1.5f);
  EXPECT_EQ(h->intro_state, 3);
  EXPECT_NE(page(250).find("<color value=ffffffff>"), std::string::npos);
  // The page stays for about 2 s and fades out in about 1 s; each step is just long enough to end
  // one state, and no step moves on by more than one.
  h->step(2.01f);
  EXPECT_EQ(h->intro_state, 4);
  h->step(1.01f);
  EXPECT_EQ(h->intro_state, 5);
  EXPECT_FALSE(visible(250));
  EXPECT_TRUE(visible(260));
  EXPECT_NE(page(260).find("logo_product.mat"), std::string::npos);
  // The same three lengths take page two through states 5, 6 and 7.
  for (float dt : {1.01f, 2.01f, 1.01f}) h->step(dt);
  EXPECT_EQ(h->intro_state, 8);
  EXPECT_FALSE(visible(260));
  EXPECT_FALSE(visible(300));
  // State 8 lasts one step with neither page nor scene visible; the next step shows the scene.
  h->step(0.02f);
  EXPECT_EQ(h->intro_state, 0);
  EXPECT_TRUE(visible(300));
  EXPECT_EQ(main_menu(), nullptr) << "the menu waits for the flight";
  EXPECT_TRUE(h->menu_pending);
}

// Each page at full alpha, laid out in its view's box: the ground, every logo
// and the line under them are inside the box and drawn; page two's logo
// stands in the middle of the screen.
TEST_F(mbackground_test, both_pages_show_their_logos_inside_the_screen) {
  show(WORLD_MENU, MENU_BACKGROUND);
  // The first step opens page one and the second ends its fade, so the text is copied at full
  // alpha in state 3. The next three steps do the same for page two, ending in state 6.
  for (float dt : {0.02f, 1.01f}) h->step(dt);
  const std::string one = page(250);
  for (float dt : {2.01f, 1.01f, 1.01f}) h->step(dt);
  const std::string two = page(260);
  struct {
    std::string text;
    int images;
  } pages[] = {{one, 3}, {two, 2}};
  for (const auto& pg : pages) {
    SCOPED_TRACE(pg.text);
    zml_set_bounds(800, 600, &view(bg, 250)->rect, true);
    ASSERT_TRUE(zml_render(pg.text.c_str()));
    zml_buffer_t b;
    ASSERT_TRUE(zml_buffer_get(&b, false));
    int images = 0, glyphs = 0;
    for (int i = 0; i < b.count(); ++i) {
      const zml_item_t* it = b.item(i);
      EXPECT_FALSE(it->flags & ZML_ITEM_HIDDEN) << "item " << i << " lies beyond the screen";
      (it->flags & ZML_ITEM_IMAGE ? images : glyphs) += 1;
    }
    EXPECT_EQ(images, pg.images);
    EXPECT_EQ(glyphs > 0, pg.images == 3) << "page one's line under the logos";
    if (pg.images == 2) {
      // Item 0 is the ground, so the logo is item 1. The middle of an 800 x 600 screen is (400,
      // 300).
      const zml_item_t* logo = b.item(1);
      EXPECT_NEAR((logo->rect.y0 + logo->rect.y1) / 2, 300, 2) << "the product's logo in the middle";
      EXPECT_NEAR((logo->rect.x0 + logo->rect.x1) / 2, 400, 2);
    }
  }
}

TEST_F(mbackground_test, a_key_ends_the_current_page_then_the_flight) {
  show(WORLD_MENU, MENU_BACKGROUND);
  h->step(0.02f);
  h->step(0.3f);
  EXPECT_TRUE(press());
  // The key jumps from state 2 to 5, past the rest of the fade, the hold and the fade out.
  h->step(0.02f);
  EXPECT_EQ(h->intro_state, 5) << "a key in page one: page two next frame";
  EXPECT_TRUE(visible(260));
  EXPECT_TRUE(press());
  h->step(0.02f);
  EXPECT_EQ(h->intro_state, 8);
  h->step(0.02f);
  EXPECT_TRUE(visible(300));
  // The flight runs while the scene is shown; a key cuts it short and the
  // main menu opens on the next frame.
  frames(3);
  EXPECT_TRUE(scene()->is_flying());
  EXPECT_EQ(main_menu(), nullptr);
  EXPECT_TRUE(press());
  frames(2);
  ASSERT_NE(main_menu(), nullptr);
  EXPECT_TRUE(shown(main_menu()));
  EXPECT_FALSE(h->menu_pending);
  // Other actions pass.
  ui_act_param_t p;
  EXPECT_FALSE(h->handle(h->get_window(), UI_ACT_KEY_UP, &p));
}

TEST_F(mbackground_test, the_main_menu_shows_the_version_once_slid_in_and_reset_shows_the_scene) {
  show(WORLD_MENU, MENU_BACKGROUND);
  h->step(0.02f);
  // Opens the menu directly, without waiting for the intro or the flight.
  h->open_menu();
  frames(80);  // 1.6 s: both panels in
  EXPECT_TRUE(visible(100));
  h->show_panel(false);
  EXPECT_FALSE(visible(100));
  // Set by hand so that reset_scene() has an unfinished intro to end.
  h->intro_state = 3;
  h->reset_scene();
  EXPECT_EQ(h->intro_state, 0);
  EXPECT_TRUE(visible(300));
}

TEST_F(mbackground_test, a_menu_world_without_its_scene_opens_the_main_menu_at_once) {
  // Replaces the sample script before show() loads it. This one has no view 300, so there is no
  // scene to wait for and the menu opens without a single step.
  put("ui/mbackground.esc",
      "def ui.window {\n name:\"background\"\n handler:\"ui.handler.mbackground\"\n"
      " def ui.comp.common.text { id:100 look:\"caption\" visible:false }\n}\n");
  show(WORLD_MENU, MENU_BACKGROUND);
  EXPECT_EQ(h->intro_state, 0);
  ASSERT_NE(main_menu(), nullptr);
  EXPECT_TRUE(shown(main_menu()));
  EXPECT_EQ(registry()->find_window("menu", "game"), nullptr);
}

TEST_F(mbackground_test, the_in_game_background_opens_the_in_game_menu_at_once) {
  show(WORLD_GAME, MENU_GAME_BACKGROUND);
  EXPECT_EQ(h->intro_state, 0);
  c_item_t* game = registry()->find_window("menu", "game");
  ASSERT_NE(game, nullptr);
  EXPECT_TRUE(shown(game));
  EXPECT_FALSE(h->menu_pending);
  EXPECT_TRUE(press()) << "consumed, nothing else";
  EXPECT_EQ(h->intro_state, 0);
}

}  // namespace
