// The text view: rendered once, handed to its window's layer cache, moved
// without a render.
#include "ui/ui_text.h"
#include "ui_kit.h"
#include "vx/evalue.h"

namespace {

// Checks when a text view runs its markup through the renderer and when it reuses what it has
// built. Most tests open a window from a script, read the render counter, change one thing, run
// frames and compare the counter with the earlier reading, so only the difference counts. Which
// text was drawn is told by its quad's colour in the recorded draw lines.
class text_test : public ui_kit_test {
 protected:
  // Sets the text by its key through the view's evalue root instead of writing the field. A failed
  // assertion here leaves only this helper, so the test itself would run on.
  static void set_text(ui_text_t* t, const std::string& text) {
    ASSERT_TRUE(evalue_set(t->get_evalue_root(), t, "text", text.c_str()));
  }
  // The rect and text go between double quotes unescaped, so neither may hold a double quote;
  // quad() writes its attributes without any.
  static std::string text_view(int id, const char* rect, const std::string& text, const char* extra = "") {
    return std::string(" def ui.comp.text { id:") + std::to_string(id) + " rect:\"" + rect + "\" text:\"" + text +
           "\" " + extra + "}\n";
  }
};

TEST_F(text_test, fields_and_defaults) {
  c_item_t* w = window("page", " def ui.comp.text { id:1 }\n");
  auto* t = view<ui_text_t>(w, 1);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->tab, -1);
  EXPECT_TRUE(t->view_flags & UI_VF_TEXT);
  EXPECT_EQ(t->input, 0) << "a text takes no events";
  EXPECT_EQ(t->drawing, UI_DRAW_CACHED);
  EXPECT_EQ(t->text, "");
}

TEST_F(text_test, an_empty_text_still_enters_the_cache_and_dirties_its_layer) {
  c_item_t* w = window("page", text_view(1, "100 300 500 400", "", "layer:3"));
  ui_layer_cache_t* e = ui_window_of(w)->find_layer_cache(3, false);
  ASSERT_NE(e, nullptr);
  const uint64_t renders = vx_zml_render_count(), rebuilds = vx_ui_layer_rebuilds();
  // Cleared by hand so that the rebuild counted below has to come from the text's own render in
  // that frame.
  e->dirty = false;
  frames(1);
  EXPECT_EQ(vx_zml_render_count(), renders + 1);
  EXPECT_EQ(vx_ui_layer_rebuilds(), rebuilds + 1) << "the empty text marked its layer";
  EXPECT_TRUE(e->buffer.empty());
}

TEST_F(text_test, a_text_set_while_hidden_renders_when_shown_and_bounds_render_at_once) {
  c_item_t* w = window("page", text_view(1, "100 300 500 400", quad("FF0000FF"), "visible:false"));
  auto* t = view<ui_text_t>(w, 1);
  frames(2);
  set_text(t, quad("FF00FF00"));
  const uint64_t renders = vx_zml_render_count();
  frames(3);
  EXPECT_EQ(vx_zml_render_count(), renders) << "nothing renders while hidden";
  // Two frames and then three make this the fifth; nothing after the colon means that the frame
  // drew nothing.
  EXPECT_EQ(draws_by_frame().back(), "frame 5:");
  ui_rect_t b;
  // Asking for the bounds builds the markup even while the view is hidden, which is the one extra
  // render.
  ASSERT_TRUE(t->get_bounds(ui_context(), &b));
  EXPECT_EQ(vx_zml_render_count(), renders + 1);
  EXPECT_FLOAT_EQ(b.x1 - b.x0, 40);
  EXPECT_FLOAT_EQ(b.y0 - b.y1, 20);
  // Built already: showing it renders nothing more and draws the new look.
  t->show(true);
  frames(1);
  EXPECT_EQ(vx_zml_render_count(), renders + 1);
  const std::string last = draws_by_frame().back();
  EXPECT_NE(last.find("color ff00ff00"), std::string::npos) << last;
  t->show(false);
  frames(1);
  EXPECT_EQ(draws_by_frame().back(), "frame 7:") << "hiding it empties its layer";
}

TEST_F(text_test, a_built_text_moves_its_markup_without_a_render) {
  c_item_t* w = window("page", text_view(1, "100 300 500 400", quad("FF0000FF")));
  auto* t = view<ui_text_t>(w, 1);
  frames(1);
  const uint64_t renders = vx_zml_render_count();
  t->offset(50, -100, UI_OFFSET_MARKUP | UI_OFFSET_AREA);
  frames(1);
  EXPECT_EQ(vx_zml_render_count(), renders);
  // 100 from the script plus the offset of 50.
  EXPECT_FLOAT_EQ(t->rect.x0, 150);
  EXPECT_FLOAT_EQ(t->rect.y0, 400);
  expect_golden("text_offset", draws_by_frame());
  // Without the markup bit the base moves it and the text renders again.
  t->offset(10, 0, 0);
  frames(1);
  EXPECT_EQ(vx_zml_render_count(), renders + 1);
}

TEST_F(text_test, an_edit_or_a_rebuild_notice_renders_again) {
  c_item_t* w = window("page", text_view(1, "100 300 500 400", quad("FF0000FF")));
  auto* t = view<ui_text_t>(w, 1);
  frames(1);
  const uint64_t renders = vx_zml_render_count();
  set_text(t, quad("FFFF0000"));
  frames(1);
  EXPECT_EQ(vx_zml_render_count(), renders + 1);
  // The text is unchanged here, so this render comes from the notice alone.
  ui_window_of(w)->notify(UI_NOTIFY_REBUILD);
  frames(1);
  EXPECT_EQ(vx_zml_render_count(), renders + 2);
  const std::string last = draws_by_frame().back();
  EXPECT_NE(last.find("color ffff0000"), std::string::npos) << last;
}

}  // namespace
