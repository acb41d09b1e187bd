// The window-handler base (the message-box wait) and the shared view
// operations (rectangles, the action target, the layer caches).
#include <cmath>
#include <limits>

#include "doubles/msgbox_double.h"
#include "ui/view_ops.h"
#include "ui_kit.h"

namespace {

class handler_test : public ui_kit_test {};

// The wait ends at the first frame the box is no longer open; only its
// first button discards, and only once.
TEST_F(handler_test, the_wait_ends_when_the_box_closes_and_only_yes_discards) {
  // An answer of the box and the number of entries the probe log must then hold.
  struct row_t {
    uint32_t answer;
    int discards;
  } rows[] = {{MSGBOX_FIRST, 1}, {MSGBOX_SECOND, 0}, {MSGBOX_THIRD, 0}, {MSGBOX_CLOSED, 0}};
  for (const row_t& row : rows) {
    SCOPED_TRACE(row.answer);
    double_msgbox_t box(tree.base());
    c_item_t* w = window("page", "");
    ASSERT_NE(w, nullptr);
    probe_handler_t* h = probe(w);
    // The log is shared by all rows and may hold entries from opening the window, so it is emptied
    // just before the request.
    probe_log().clear();
    ask_cancel_changes(h);
    EXPECT_EQ(box.requests, 1);
    EXPECT_EQ(box.title, "@@ui_warning@@");
    EXPECT_EQ(box.text, "@@ui_cancel_changes@@");
    EXPECT_EQ(box.buttons, MSGBOX_YES_NO);
    EXPECT_FALSE(box.pause);
    EXPECT_TRUE(h->msgbox_wait);
    box.answer = MSGBOX_OPEN;
    frames(3);
    EXPECT_TRUE(h->msgbox_wait) << "an open box keeps the handler waiting";
    EXPECT_TRUE(probe_log().empty());
    box.answer = row.answer;
    // Running on for three frames after the answer would show a second discard as an extra log
    // entry.
    frames(3);
    EXPECT_FALSE(h->msgbox_wait);
    EXPECT_EQ(static_cast<int>(probe_log().size()), row.discards);
    ui_wremove(w);
    frames(1);
  }
}

TEST_F(handler_test, the_base_handle_consumes_nothing) {
  c_item_t* w = window("page", " def ui.comp.button { id:5 rect:\"10 50 590 570\" }\n");
  probe_handler_t* h = probe(w);
  ui_act_param_t p;
  for (int type : {UI_ACT_FOCUS, UI_ACT_PRESS, UI_ACT_KEY_UP})
    EXPECT_FALSE(h->ui_game_handler_t::handle(view(w, 5), type, &p));
}

TEST(view_ops, point_in_rect_takes_edges_and_corners_and_refuses_nan) {
  const ui_rect_t r{10, 20, 40, 30};
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct {
    float x, y;
    bool in;
  } cases[] = {{10, 30, true},  {20, 40, true},  {10, 40, true}, {20, 30, true}, {15, 35, true},
               {9.99f, 35, false}, {20.01f, 35, false}, {15, 40.01f, false}, {15, 29.99f, false},
               {nan, 35, false}, {15, nan, false}};
  for (const auto& c : cases) EXPECT_EQ(point_in_rect(r, c.x, c.y), c.in) << c.x << " " << c.y;
  // A comparison with NaN is false, so a rectangle with a NaN edge must contain no point.
  EXPECT_FALSE(point_in_rect({nan, 20, 40, 30}, 15, 35));
  ui_rect_t moved = r;
  rect_offset(moved, 5, -10);
  EXPECT_EQ(moved.x0, 15);
  EXPECT_EQ(moved.x1, 25);
  EXPECT_EQ(moved.y0, 30);
  EXPECT_EQ(moved.y1, 20);
}

TEST_F(handler_test, a_window_is_its_own_action_target_and_a_view_looks_its_window_up_once) {
  c_item_t* w = window("page", " def ui.comp.group { id:7\n  def ui.comp.text { id:8 }\n }\n");
  c_item_t* other = window("other", "");
  ui_window_t* win = ui_window_of(w);
  EXPECT_EQ(find_action_target(win), w);
  ui_view_t* text = view(w, 8);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->owner_window, nullptr);
  EXPECT_EQ(find_action_target(text), w);
  EXPECT_EQ(text->owner_window, w);
  // Kept from then on: a second lookup does not walk the tree again.
  text->owner_window = other;
  // A wrong window is planted on purpose: getting it back shows that the remembered pointer was
  // used.
  EXPECT_EQ(find_action_target(text), other);
  text->owner_window = w;
  // A view in no window has none.
  c_item_t* loose = ui_spawn_ci("ui.comp.text");
  EXPECT_EQ(find_action_target(dynamic_cast<ui_view_t*>(entity_of_item(loose))), nullptr);
}

TEST_F(handler_test, layer_caches_are_the_windows_own_list) {
  c_item_t* w = window("page", " def ui.comp.text { id:8 layer:2 }\n");
  ui_window_t* win = ui_window_of(w);
  ui_layer_cache_t* two = find_layer_cache(win, 2, false);
  ASSERT_NE(two, nullptr) << "a cached view's layer has its entry";
  EXPECT_EQ(find_layer_cache(win, 1, false), nullptr);
  ui_layer_cache_t* one = find_layer_cache(win, 1, true);
  ASSERT_EQ(win->layer_caches.size(), 2u);
  EXPECT_EQ(win->layer_caches[0].get(), one) << "sorted by layer";
  EXPECT_TRUE(one->dirty);
  EXPECT_TRUE(one->fresh);
  EXPECT_EQ(one->spare, 0u);
  frames(1);
  EXPECT_FALSE(two->dirty);
  ui_view_t* text = view(w, 8);
  select_layer_cache(win, text);
  EXPECT_EQ(win->current_cache, two);
  select_layer_cache(win, nullptr);
  mark_layer_dirty(win, text);
  EXPECT_TRUE(two->dirty);
  frames(1);
  // A view that is not layer-cached changes nothing.
  ui_view_t* group = win;
  // With its drawing flags cleared the window counts as not layer-cached. The frame before left
  // both caches clean, so a mark made by mistake would show.
  const uint8_t was = group->drawing;
  group->drawing = 0;
  mark_layer_dirty(win, group);
  EXPECT_FALSE(two->dirty);
  EXPECT_FALSE(one->dirty);
  group->drawing = was;
  // Without a view, both of the window's caches are marked.
  mark_layer_dirty(win, nullptr);
  EXPECT_TRUE(one->dirty && two->dirty);
}

}  // namespace
