/*
 * Checks the state views and windows keep between frames: layer caches, rectangles, visibility and
 * focus. Windows come from short scripts through the fixture, and the tests then call view methods
 * or edit fields directly. Just the focus check runs a frame, because an edit of a field takes
 * effect on the focus there.
 */
#include "ui_fixture.h"

namespace {

TEST_F(ui_test, layer_caches_stay_sorted_and_only_cached_views_dirty_them) {
  c_item_t* item = window("menu", "main", 0,
                          " def test.text { id:1 layer:3 }\n"
                          " def test.view { id:2 layer:7 }\n"
                          " def test.text { id:3 layer:1 }\n");
  ui_window_t* w = ui_window_of(item);
  // Inserting made the entries of the cached views' layers, in order.
  ASSERT_EQ(w->layer_caches.size(), 2u);
  // Asking with true makes the missing entry. Layer 2 has to land between 1 and 3, which an append
  // would not give.
  EXPECT_EQ(w->find_layer_cache(2, true)->layer, 2);
  std::vector<int> keys;
  for (auto& e : w->layer_caches) keys.push_back(e->layer);
  EXPECT_EQ(keys, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(w->find_layer_cache(7, false), nullptr);
  for (auto& e : w->layer_caches) e->dirty = false;
  w->mark_layer_dirty(w->find_view(2));  // not layer-cached: nothing
  for (auto& e : w->layer_caches) EXPECT_FALSE(e->dirty);
  w->mark_layer_dirty(w->find_view(1));
  EXPECT_TRUE(w->find_layer_cache(3, false)->dirty);
  EXPECT_FALSE(w->find_layer_cache(1, false)->dirty);
  w->select_layer_cache(w->find_view(3));
  EXPECT_EQ(w->current_cache, w->find_layer_cache(1, false));
  w->select_layer_cache(w->find_view(2));
  // Selecting a view that is not layer-cached clears the selection made before rather than keeping
  // it.
  EXPECT_EQ(w->current_cache, nullptr);
  // Moving a cached view to another layer makes that layer's entry.
  w->layer_change(w->find_view(1), 5);
  EXPECT_EQ(w->find_view(1)->layer, 5);
  EXPECT_TRUE(w->find_layer_cache(5, false) && w->find_layer_cache(5, false)->dirty);
}

TEST_F(ui_test, offsets_move_groups_with_their_views_and_the_area_on_request) {
  c_item_t* item = window("menu", "main", 0,
                          " def ui.comp.group {\n"
                          "  id:50 rect:\"0 100 100 0\"\n"
                          "  def test.view { id:1 rect:\"10 20 30 10\" area:\"12 18 28 12\" }\n"
                          " }\n");
  ui_window_t* w = ui_window_of(item);
  ui_view_t* g = w->find_view(50);
  ui_view_t* v = w->find_view(1);
  // Rectangles read x0 x1 y0 y1, with y0 the top. The child's 10 20 30 10 moves with its group to
  // x0 15 and y1 5.
  g->offset(5, -5, UI_OFFSET_MARKUP);
  EXPECT_FLOAT_EQ(g->rect.x0, 5);
  EXPECT_FLOAT_EQ(v->rect.x0, 15);
  EXPECT_FLOAT_EQ(v->rect.y1, 5);
  EXPECT_FLOAT_EQ(v->area.x0, 12);  // the area stays without UI_OFFSET_AREA
  g->offset(1, 1, UI_OFFSET_AREA);
  // The area moved by the second offset alone, from 12 to 13, while the rectangle has had both and
  // stands at 16.
  EXPECT_FLOAT_EQ(v->area.x0, 13);
  EXPECT_FLOAT_EQ(v->area.y0, 29);
  // move_to puts the left-bottom corner there, area and all.
  v->move_to(0, -20);
  // From x0 16 and y1 6 the move is -16 and -26, which takes y0 from 26 to 0 and the area's x0
  // from 13 to -3.
  EXPECT_FLOAT_EQ(v->rect.x0, 0);
  EXPECT_FLOAT_EQ(v->rect.y1, -20);
  EXPECT_FLOAT_EQ(v->rect.y0, 0);
  EXPECT_FLOAT_EQ(v->area.x0, -3);
  // The area now spans x -3 to 3 and the rectangle 0 to 10, so x 4 is in the second alone.
  EXPECT_TRUE(v->contains(0, -10));
  EXPECT_FALSE(v->contains(4, -10));  // inside the rectangle, outside the area
}

TEST_F(ui_test, visibility_and_activity_follow_the_parents_and_field_edits) {
  c_item_t* item = window("menu", "main", 0,
                          " def ui.comp.group {\n"
                          "  id:50\n"
                          "  def test.view { id:1 rect:\"0 800 600 0\" }\n"
                          " }\n");
  ui_wshow(item, 0);
  ui_window_t* w = ui_window_of(item);
  ui_view_t* g = w->find_view(50);
  ui_view_t* v = w->find_view(1);
  EXPECT_TRUE(v->is_visible());
  g->show(false);
  EXPECT_FALSE(v->is_visible());
  g->show(true);
  g->activate(false);
  EXPECT_FALSE(v->is_active());
  g->activate(true);
  // A focused view that is hidden through its field loses the focus at the next frame.
  w->focus(v);
  ui_trace().clear();
  ASSERT_TRUE(v->set_field("visible", "false"));
  // The edit changes the field and nothing else; the focus goes in the frame below, with action 1
  // sent to the handler.
  EXPECT_TRUE(v->focused);
  frame();
  EXPECT_FALSE(v->visible);
  EXPECT_EQ(w->get_focus(), nullptr);
  EXPECT_EQ(traced("action"), (std::vector<std::string>{"action main 1 1"}));
}

}  // namespace
