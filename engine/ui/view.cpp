// Views and groups: published fields, visibility and activity through the
// parents, actions up the tree, offsets, focus order.
#include <algorithm>
#include <cmath>

#include "ui/ui_private.h"
#include "vx/api.h"

namespace {

// Gives views and groups their common behaviour. Published fields are described by a chain of
// evalue_def_t records, and handler() turns edits made through them into the calls that code would
// make directly. Input becomes an action that climbs from parent to parent until something accepts
// it, while offsets and notices go the other way, from a group down to its children. Visibility,
// activity and the owning window are not stored per view but found by walking up the parents at
// each question, so they need no update when a parent changes.
constexpr float unset_value = -3.37e38f;
// The field records keep the address of this value as their default, so it must have static
// storage.
const bool yes = true;
const ui_rect_t unset_rect = {unset_value, unset_value, unset_value, unset_value};

}  // namespace

const float ui_view_t::unset = unset_value;

// One unset coordinate makes the whole rectangle unset: {unset, 0, 10, 10} counts as unset
// although three sides are given. The test is <=, so values below the mark count as well.
bool ui_view_t::is_unset(const ui_rect_t& r) {
  return r.x0 <= unset_value || r.x1 <= unset_value || r.y0 <= unset_value || r.y1 <= unset_value;
}

// Each record points back to the one before it through prev, and get_evalue_root returns the last,
// so a new field must be linked in and the root moved to it. Where change is given, it locates the
// byte in which handler() looks for EV_CHANGED.
const evalue_def_t ui_view_t::evd_rect = {.prev = &entity_t::evd_rid,
                                          .name = "rect",
                                          .type = EV_RECT,
                                          .size = sizeof(ui_rect_t),
                                          .offset = VX_OFFSETOF(ui_view_t, rect),
                                          .change = VX_OFFSETOF(ui_view_t, rect_change_),
                                          .me = &me_rect};
const evalue_def_t ui_view_t::evd_area = {.prev = &evd_rect,
                                          .name = "area",
                                          .def = &unset_rect,
                                          .type = EV_RECT,
                                          .size = sizeof(ui_rect_t),
                                          .offset = VX_OFFSETOF(ui_view_t, area),
                                          .change = VX_OFFSETOF(ui_view_t, area_change_),
                                          .me = &me_rect};
const evalue_def_t ui_view_t::evd_layer = {.prev = &evd_area,
                                           .name = "layer",
                                           .type = EV_INT,
                                           .size = 4,
                                           .offset = VX_OFFSETOF(ui_view_t, layer),
                                           .change = VX_OFFSETOF(ui_view_t, layer_change_),
                                           .me = &me_int};
// Has no change byte, so handler() does not react to an edit; tab_order reads the value afresh
// each time the focus is stepped.
const evalue_def_t ui_view_t::evd_tab = {
    .prev = &evd_layer, .name = "tab", .type = EV_INT, .size = 4, .offset = VX_OFFSETOF(ui_view_t, tab), .me = &me_int};
const evalue_def_t ui_view_t::evd_tooltip = {.prev = &evd_tab,
                                             .name = "tooltip",
                                             .type = EV_DSTRING,
                                             .size = sizeof(std::string),
                                             .offset = VX_OFFSETOF(ui_view_t, tooltip),
                                             .me = &me_dstring};
const evalue_def_t ui_view_t::evd_visible = {.prev = &evd_tooltip,
                                             .name = "visible",
                                             .def = &yes,
                                             .type = EV_BOOL,
                                             .size = 1,
                                             .offset = VX_OFFSETOF(ui_view_t, visible),
                                             .change = VX_OFFSETOF(ui_view_t, visible_change_),
                                             .me = &me_bool};
const evalue_def_t ui_view_t::evd_active = {.prev = &evd_visible,
                                            .name = "active",
                                            .def = &yes,
                                            .type = EV_BOOL,
                                            .size = 1,
                                            .offset = VX_OFFSETOF(ui_view_t, active),
                                            .change = VX_OFFSETOF(ui_view_t, active_change_),
                                            .me = &me_bool};
const evalue_def_t ui_view_t::evd_scaled = {.prev = &evd_active,
                                            .name = "scaled",
                                            .def = &yes,
                                            .type = EV_BOOL,
                                            .size = 1,
                                            .offset = VX_OFFSETOF(ui_view_t, scaled),
                                            .me = &me_bool};

// Matches the default in evd_area: until an area is given, contains() falls back to rect.
ui_view_t::ui_view_t() : area(unset_rect) {}

namespace vx::ui {
// Starts at 0 while a new id_index_t starts at the highest value, so the first search of a window
// builds its index.
uint64_t tree_generation = 0;
}  // namespace vx::ui

// A tree lost this view: kept searches look again.
ui_view_t::~ui_view_t() { ++vx::ui::tree_generation; }

// The end of the view's chain. ui_group_t and ui_window_t each hang one more field behind
// evd_scaled and return that one, so moving this root means changing their prev too.
const evalue_def_t* ui_view_t::get_evalue_root() const { return &evd_scaled; }

const char* ui_view_t::get_default_name() const { return "view"; }

void ui_view_t::handler() {
  // Edits through the field system act at the next frame, as calls would:
  // the edited value is put back and handed to show or activate.
  if (visible_change_ & EV_CHANGED) {
    // The flag is cleared before show() runs, so an edit is acted on once and a flag raised during
    // the call is kept for the next time.
    visible_change_ &= static_cast<uint8_t>(~EV_CHANGED);
    const bool wanted = visible;
    visible = !wanted;
    show(wanted);
  }
  if (active_change_ & EV_CHANGED) {
    active_change_ &= static_cast<uint8_t>(~EV_CHANGED);
    const bool wanted = active;
    active = !wanted;
    activate(wanted);
  }
  // Edits of rect and area are gathered into a single changed() call; a layer edit is reported by
  // its own call afterwards.
  uint32_t what = 0;
  if (rect_change_ & EV_CHANGED) what |= UI_CHANGED_RECT;
  if (area_change_ & EV_CHANGED) what |= UI_CHANGED_AREA;
  rect_change_ &= static_cast<uint8_t>(~EV_CHANGED);
  area_change_ &= static_cast<uint8_t>(~EV_CHANGED);
  if (what) changed(what);
  if (layer_change_ & EV_CHANGED) {
    layer_change_ &= static_cast<uint8_t>(~EV_CHANGED);
    changed(UI_CHANGED_LAYER);
  }
}

void ui_view_t::ui_setup() {}

void ui_view_t::zml_precache() {}

void ui_view_t::draw(r_queue_t*) {}

// Translates an input event into an action sent from this view. The event is cleared only when the
// action was accepted; otherwise it is left as it was for the caller. Event types outside the
// switch return untouched.
void ui_view_t::handle_event(ui_event_t* ev) {
  if (!ev || ev->type == UI_EV_NONE) return;
  ui_act_param_t p;
  p.modifiers = ev->modifiers;
  p.x = ev->x;
  p.y = ev->y;
  int type = -1;
  switch (ev->type) {
    case UI_EV_KEY:
      type = ev->pressed ? UI_ACT_KEY_DOWN : UI_ACT_KEY_UP;
      p.word = ev->key;
      break;
    case UI_EV_MOUSE:
      type = ev->pressed ? UI_ACT_POINTER_DOWN : UI_ACT_POINTER_UP;
      p.word = ev->buttons;
      break;
    case UI_EV_MOVE:
      type = UI_ACT_POINTER_MOVE;
      p.word = ev->buttons;
      break;
    case UI_EV_WHEEL:
      // Only the sign of the wheel is used: 3 scrolls up, and 0 or less scrolls down. The word
      // stays at its default.
      type = ev->wheel > 0 ? UI_ACT_SCROLL_UP : UI_ACT_SCROLL_DOWN;
      break;
    default:
      return;
  }
  if (action(this, type, &p)) ev->clear();
}

// Hands the action to the parent with the sender unchanged, so whoever accepts it still knows
// where it began. The climb ends at a window, which asks its handler, or with false at a root that
// has no parent view.
bool ui_view_t::action(ui_view_t* sender, int type, ui_act_param_t* param) {
  ui_view_t* up = parent_view();
  return up ? up->action(sender, type, param) : false;
}

// rect moves in every case; area moves only if the mode asks for it, area_follows is on and an
// area is set. Both are changed before changed() is called, so it sees the final geometry.
void ui_view_t::offset(float dx, float dy, uint32_t mode) {
  rect.x0 += dx, rect.x1 += dx, rect.y0 += dy, rect.y1 += dy;
  uint32_t what = UI_CHANGED_RECT;
  if ((mode & UI_OFFSET_AREA) && area_follows && !is_unset(area)) {
    area.x0 += dx, area.x1 += dx, area.y0 += dy, area.y1 += dy;
    what |= UI_CHANGED_AREA;
  }
  changed(what);
}

void ui_view_t::notify(uint32_t) {}

// The flag drops before forget() runs, so an unfocus hook called from there already finds the view
// inactive. Focus or capture held by a view further down is given up too, and switching on again
// restores neither.
void ui_view_t::activate(bool on) {
  if (active == on) return;
  active = on;
  if (!on)
    if (ui_window_t* w = get_window()) ui_access::forget(w, this);
}

// Works as activate() does. The early return for an equal value is the reason handler() flips the
// field back before calling this.
void ui_view_t::show(bool on) {
  if (visible == on) return;
  visible = on;
  if (!on)
    if (ui_window_t* w = get_window()) ui_access::forget(w, this);
}

// Acts on the press of Tab only. The event is cleared even when no view can take the focus, so
// inside a window the key goes no further; outside a window it is left alone.
void ui_view_t::handle_tab(ui_event_t* ev) {
  if (!ev || ev->type != UI_EV_KEY || !ev->pressed || ev->key != UI_KEY_TAB) return;
  ui_window_t* w = get_window();
  if (!w) return;
  ui_view_t* to = (ev->modifiers & UI_MOD_SHIFT) ? prev_focus() : next_focus();
  if (to) {
    w->focus(to);
    ui_access::focus_by_pointer(w) = false;
  }
  ev->clear();
}

namespace {

// The views Tab reaches, in tab order (ties in tree order).
std::vector<ui_view_t*> tab_order(ui_window_t* w) {
  std::vector<ui_view_t*> v;
  // A negative tab keeps a view out of the order. is_visible() and is_active() look through the
  // parents, so a hidden or inactive window yields an empty list.
  vx::ui::walk(w, [&](ui_view_t* x) {
    if (x != w && x->tab >= 0 && (x->input & UI_IN_KEYS) && x->is_visible() && x->is_active()) v.push_back(x);
  });
  // The sort must be stable: tabs 2, 0, 2, 1 in tree order come out as 0, 1, and then the two 2s
  // in their first order.
  std::stable_sort(v.begin(), v.end(), [](ui_view_t* a, ui_view_t* b) { return a->tab < b->tab; });
  return v;
}

// dir is 1 or -1. The list is made anew on each call, so views added, hidden or renumbered since
// the last step are taken into account.
ui_view_t* step_focus(ui_view_t* from, int dir) {
  ui_window_t* w = from->get_window();
  if (!w) return nullptr;
  std::vector<ui_view_t*> v = tab_order(w);
  if (v.empty()) return nullptr;
  auto it = std::find(v.begin(), v.end(), from);
  // The start may be the window itself or a view outside the order; stepping forward then enters
  // at the first view and backward at the last.
  if (it == v.end()) return dir > 0 ? v.front() : v.back();
  const long n = static_cast<long>(v.size());
  // Adding n keeps the left side from going negative. With three views, back from 0 is (0 - 1 + 3)
  // % 3 = 2, and forward from 2 is (2 + 1 + 3) % 3 = 0.
  const long i = ((it - v.begin()) + dir + n) % n;
  return v[static_cast<size_t>(i)];
}

}  // namespace

// Asked of a window, the step starts from its focused view; with no focus it starts from the
// window, which is not in the order, and so gives the first view.
ui_view_t* ui_view_t::next_focus() {
  ui_window_t* w = get_window();
  return step_focus(w && w == this && w->get_focus() ? w->get_focus() : this, 1);
}

ui_view_t* ui_view_t::prev_focus() {
  ui_window_t* w = get_window();
  return step_focus(w && w == this && w->get_focus() ? w->get_focus() : this, -1);
}

// Only a layer change matters here. The view's former layer is no longer known at this point, so
// every cache of the window is marked rather than two; ui_window_t::layer_change knows both and
// marks just those.
void ui_view_t::changed(uint32_t what) {
  if (!(what & UI_CHANGED_LAYER)) return;
  if (ui_window_t* w = get_window()) {
    // The caches follow the view to its layer.
    w->mark_layer_dirty(nullptr);
    if (drawing & UI_DRAW_CACHED) w->find_layer_cache(layer, true);
  }
}

// True only if the view and all views above it are visible, the window included, so nothing in a
// hidden window counts as visible.
bool ui_view_t::is_visible() const {
  for (const ui_view_t* v = this; v; v = v->parent_view())
    if (!v->visible) return false;
  return true;
}

// The same climb over the active flags; visibility plays no part in it.
bool ui_view_t::is_active() const {
  for (const ui_view_t* v = this; v; v = v->parent_view())
    if (!v->active) return false;
  return true;
}

// Puts the lower corner at (x, y), keeping the size and the order of the corners. For x0 = 50, x1
// = 10 and x = 0, left is 10, the shift is -10 and the result is x0 = 40, x1 = 0. Going through
// offset() takes a group's children along.
void ui_view_t::move_to(float x, float y) {
  const float left = std::fmin(rect.x0, rect.x1), bottom = std::fmin(rect.y0, rect.y1);
  offset(x - left, y - bottom, UI_OFFSET_AREA | UI_OFFSET_MARKUP);
}

// A set area replaces rect for hits, whether larger or smaller. Corners may come in either order,
// and the edges count as inside, so two views sharing an edge both contain a point on it.
// Visibility is not considered.
bool ui_view_t::contains(float x, float y) const {
  const ui_rect_t& r = is_unset(area) ? rect : area;
  return x >= std::fmin(r.x0, r.x1) && x <= std::fmax(r.x0, r.x1) && y >= std::fmin(r.y0, r.y1) &&
         y <= std::fmax(r.y0, r.y1);
}

// Starts with the view itself, so a window returns itself, and a view not yet linked into one gets
// null. The cast relies on UI_VF_WINDOW being set on ui_window_t objects alone.
ui_window_t* ui_view_t::get_window() const {
  for (const ui_view_t* v = this; v; v = v->parent_view())
    if (v->view_flags & UI_VF_WINDOW) return const_cast<ui_window_t*>(static_cast<const ui_window_t*>(v));
  return nullptr;
}

ui_view_t* ui_view_t::parent_view() const {
  entity_t* p = get_parent();
  return p ? p->as_view() : nullptr;
}

// Counts every child entity, so view_at() can give null for an index below this count and callers
// must test each result.
int ui_view_t::view_count() const { return child_count(); }

ui_view_t* ui_view_t::view_at(int i) const {
  entity_t* c = child_at(i);
  return c ? c->as_view() : nullptr;
}

// ---- groups ----

ui_group_t::ui_group_t() {
  view_flags |= UI_VF_GROUP;
  // A group is a frame for its children; they take the pointer.
  input = 0;
}

const evalue_def_t ui_group_t::evd_fitting = {.prev = &evd_scaled,
                                              .name = "fitting",
                                              .def = &yes,
                                              .type = EV_BOOL,
                                              .size = 1,
                                              .offset = VX_OFFSETOF(ui_group_t, fitting),
                                              .me = &me_bool};

const evalue_def_t* ui_group_t::get_evalue_root() const { return &evd_fitting; }

const char* ui_group_t::get_default_name() const { return "group"; }

bool ui_group_t::is_group() const { return true; }

bool ui_group_t::public_component(c_item_t*) { return true; }

// insert_view calls this after linking a view directly into the group.
void ui_group_t::group_changed() { changed(UI_CHANGED_CHILDREN); }

void ui_group_t::group_update() {}

// Children's rectangles are in the same coordinates as the group's, not relative to it, so each
// has to be shifted by the same amount. Nested groups pass it on in turn.
void ui_group_t::offset(float dx, float dy, uint32_t mode) {
  ui_view_t::offset(dx, dy, mode);
  for (int i = 0; i < view_count(); ++i)
    if (ui_view_t* c = view_at(i)) c->offset(dx, dy, mode);
}

// The group hears the notice first, then each child, and so on down through nested groups.
void ui_group_t::notify(uint32_t what) {
  ui_view_t::notify(what);
  for (int i = 0; i < view_count(); ++i)
    if (ui_view_t* c = view_at(i)) c->notify(what);
}
