// What every view component of the game shares: rectangle tests, the
// lookup of a view's window (the target of its actions), and the window's
// layer caches through which layer-cached components publish their markup.
#pragma once

#include "vx/ui.h"

// Inclusive on every edge (y0 is the top); false when a value is NaN.
bool point_in_rect(const ui_rect_t& rect, float x, float y);
void rect_offset(ui_rect_t& rect, float dx, float dy);
// Moves the view's rectangle, and its area with UI_OFFSET_AREA when the area
// follows it; the changed bits for the base's changed.
uint32_t offset_view_rects(ui_view_t* view, float dx, float dy, uint32_t mode);

// The item of the window the view is in (the view itself when it is a
// window), or null. Looked up once and kept in the view; callers pin it
// while they use it.
c_item_t* find_action_target(ui_view_t* view);

// The window's own list of layer caches serves these: the entry of the
// layer (made with create); every entry dirty (null view) or the entry of a
// layer-cached view's layer; the entry of the view's layer selected.
ui_layer_cache_t* find_layer_cache(ui_window_t* window, int layer, bool create);
void mark_layer_dirty(ui_window_t* window, ui_view_t* view);
void select_layer_cache(ui_window_t* window, ui_view_t* view);

// The layer-cache protocol of a component, through its window: its layer is
// rebuilt at the next draw; and, while the window rebuilds that layer, the
// buffer goes into it (nothing when the window has no entry for the layer).
void mark_view_dirty(ui_view_t* view);
void precache_view(ui_view_t* view, const zml_buffer_t* buffer);
// A built component's move without a render: its rectangles and the count
// buffers move, the base's changed hears of it, and the layer takes the
// moved markup.
void move_built_markup(ui_view_t* view, zml_buffer_t* buffers, int count, float dx, float dy, uint32_t mode);
