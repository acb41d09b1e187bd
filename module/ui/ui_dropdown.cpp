/*
 * Runs a drop-down as a group view that joins a check button it makes itself with a list found
 * among its children. build() makes the button once, adopts the list and places it; handler()
 * calls it again when changed() or an edit of list_management has set rebuild_. A press on the
 * button arrives in action(), which toggles open() and the window's event capture, and while the
 * list is shown handle_event() hands pointer events to the view under them. A selected row also
 * comes back through action(), where it becomes the caption and current_ before the list closes.
 */
#include "ui/ui_dropdown.h"

#include <algorithm>
#include <cmath>

#include "ui/ui_button.h"

namespace {

const bool no = false;
const char* const format_default = "%s";

const int phase0[] = {0};
const level_list_t dropdown_destroy_list = {&entity_t::destroy_list, 1, phase0};

// The topmost view below root that takes the pointer at the point.
ui_view_t* view_under(ui_view_t* root, float x, float y) {
  // Depth first: a hit inside a child stands for that child, which is tested itself only when
  // nothing below it takes the point. On equal layers the later view wins because of the >=. The
  // root is never a result.
  ui_view_t* best = nullptr;
  for (int i = 0; i < root->view_count(); ++i) {
    ui_view_t* v = root->view_at(i);
    if (!v || !v->is_visible() || !v->is_active()) continue;
    if (ui_view_t* below = view_under(v, x, y)) {
      if (!best || below->layer >= best->layer) best = below;
    } else if ((v->input & UI_IN_POINTER) && v->contains(x, y) && (!best || v->layer >= best->layer)) {
      best = v;
    }
  }
  return best;
}

// The highest layer of the views from v down, leaving out the subtree of skip.
int top_layer(const ui_view_t* v, const ui_view_t* skip) {
  int top = v->layer;
  for (int i = 0; i < v->view_count(); ++i)
    if (const ui_view_t* c = v->view_at(i); c && c != skip) top = std::max(top, top_layer(c, skip));
  return top;
}

void move_to_layer(ui_window_t* w, ui_view_t* v, int layer) {
  w->layer_change(v, layer);
  for (int i = 0; i < v->view_count(); ++i)
    if (ui_view_t* c = v->view_at(i)) move_to_layer(w, c, layer);
}

bool is_pointer_event(const ui_event_t* ev) {
  return ev->type == UI_EV_MOUSE || ev->type == UI_EV_MOVE || ev->type == UI_EV_WHEEL;
}

}  // namespace

const evalue_def_t ui_dropdown_t::evd_fitting_again = {.prev = &ui_group_t::evd_fitting,
                                                       .name = "fitting",
                                                       .def = &no,
                                                       .type = EV_BOOL,
                                                       .flags = EVF_REDECLARE,
                                                       .size = 1,
                                                       .offset = VX_OFFSETOF(ui_dropdown_t, fitting),
                                                       .me = &me_bool};
const evalue_def_t ui_dropdown_t::evd_list_management = {.prev = &evd_fitting_again,
                                                         .name = "list_management",
                                                         .type = EV_BOOL,
                                                         .size = 1,
                                                         .offset = VX_OFFSETOF(ui_dropdown_t, list_management),
                                                         .change = VX_OFFSETOF(ui_dropdown_t, list_change_),
                                                         .me = &me_bool};
#define DROP_FORMAT(field, before)                                                                      \
  const evalue_def_t ui_dropdown_t::evd_##field = {.prev = before,                                      \
                                                   .name = #field,                                      \
                                                   .def = format_default,                               \
                                                   .type = EV_DSTRING,                                  \
                                                   .size = sizeof(std::string),                         \
                                                   .offset = VX_OFFSETOF(ui_dropdown_t, field),         \
                                                   .change = VX_OFFSETOF(ui_dropdown_t, formats_change_), \
                                                   .me = &me_dstring};
DROP_FORMAT(n_zml, &evd_list_management)
DROP_FORMAT(s_zml, &evd_n_zml)
DROP_FORMAT(p_zml, &evd_s_zml)
DROP_FORMAT(d_zml, &evd_p_zml)
#undef DROP_FORMAT

ui_dropdown_t::ui_dropdown_t() {
  view_flags |= UI_VF_DROPDOWN;
  fitting = false;
}

ui_dropdown_t::~ui_dropdown_t() = default;

const evalue_def_t* ui_dropdown_t::get_evalue_root() const { return &evd_d_zml; }
const level_list_t* ui_dropdown_t::get_destroy_list() const { return &dropdown_destroy_list; }

void ui_dropdown_t::destroy(int code) {
  if (code == 0) {
    drop_.release();
    list_.release();
  }
  ui_group_t::destroy(code);
}

bool ui_dropdown_t::public_component(c_item_t* item) {
  // The null test comes first so that a null item does not match a drop_ that holds nothing yet.
  if (item && item == drop_.item()) return false;
  return ui_group_t::public_component(item);
}

c_item_t* ui_dropdown_t::spawn_drop_button() {
  c_item_t* item = ui_spawn_ci("ui.comp.button");
  if (auto* b = dynamic_cast<ui_button_t*>(entity_of_item(item))) {
    format_button_looks(b, n_zml, s_zml, p_zml, d_zml, "", false);
    b->button_type = BUTTON_CHECK;
  }
  return item;
}

void ui_dropdown_t::set_button_markup(ui_button_t* button, const std::string& caption) {
  format_button_looks(button, n_zml, s_zml, p_zml, d_zml, caption, true);
  button->changed(UI_CHANGED_CONTENT);
}

void ui_dropdown_t::clear_list() {
  if (ui_button_t* b = drop_button()) set_button_markup(b, "");
  if (ui_list_t* l = list()) l->clear();
}

bool ui_dropdown_t::select_item(int row) {
  ui_list_t* l = list();
  if (!l) return false;
  // While busy_ is set, a row select reaching action() still updates the caption and current_ but
  // stops there instead of going on to the group, so the caller does not hear its own choice.
  busy_ = true;
  const bool done = l->select_item(row, true);
  busy_ = false;
  return done;
}

void ui_dropdown_t::open(bool on) {
  shown_ = on;
  if (ui_button_t* b = drop_button()) b->set_checked(on);
  raise_list(on);
  if (ui_list_t* l = list()) l->show(on);
}

void ui_dropdown_t::raise_list(bool on) {
  ui_list_t* l = list();
  ui_window_t* w = get_window();
  // Raising twice would store the raised layer as list_layer_ and lose the list's own. The test
  // also makes the first open(false) from build() leave the layers alone.
  if (!l || !w || on == raised_) return;
  if (on) {
    list_layer_ = l->layer;
    // The list is left out of the maximum: with the other views up to layer 5 it goes to 6,
    // whatever layer it had.
    move_to_layer(w, l, top_layer(w, l) + 1);
  } else {
    move_to_layer(w, l, list_layer_);
  }
  raised_ = on;
}

void ui_dropdown_t::close_and_release() {
  open(false);
  if (ui_window_t* w = get_window()) w->capture_events(this, false, true);
}

void ui_dropdown_t::build() {
  ui_window_t* window = get_window();
  // Without a window rebuild_ keeps its value, so a requested build is tried again on a later
  // handler() step.
  if (!window) return;
  if (!made_) {
    // Set before the button is spawned, so there is a single attempt in the view's life, even when
    // the item is not a ui_button_t.
    made_ = true;
    c_item_t* bi = spawn_drop_button();
    if (auto* b = dynamic_cast<ui_button_t*>(entity_of_item(bi))) {
      // Geometry, layer and tab are copied before the item is initialised and inserted, so its
      // setup starts from the final values. The global ui_setup needs its :: because the member of
      // the same name hides it.
      b->rect = rect;
      b->area = rect;
      b->layer = layer;
      b->tab = tab;
      b->tooltip = tooltip;
      b->set_name("_drop button");
      ui_init_ci(bi);
      drop_.hold(bi);
      window->insert_view(b, this);
      ::ui_setup(bi);
    }
  }
  if (!list_.item()) {
    for (int i = 0; i < view_count(); ++i)
      if (auto* l = dynamic_cast<ui_list_t*>(view_at(i)); l && (l->view_flags & UI_VF_LIST)) {
        list_.hold(l->get_item());
        break;
      }
    if (list_.item()) open(false);
    // Without a list there is nothing to open, so the drop-down is inactive until a later build
    // finds one.
    activate(list_.item() != nullptr);
  } else if (ui_list_t* l = list(); !l || l->parent_view() != this) {
    // The held list is gone or has moved to another parent: the choice and the raised state
    // belonged to it and go with it.
    list_.release();
    has_choice_ = false;
    raised_ = false;
    activate(false);
  }
  if (ui_list_t* l = list(); l && list_management) {
    // The list keeps its height and hangs from the drop-down's lower edge, y growing upwards: with
    // rect.y1 = 40 and a list 80 high, y0 becomes 40 and y1 becomes -40.
    const float h = std::fabs(l->rect.y1 - l->rect.y0);
    l->rect.x0 = rect.x0;
    l->rect.x1 = rect.x0 + (rect.x1 - rect.x0);
    l->rect.y0 = rect.y1;
    l->rect.y1 = l->rect.y0 - h;
    l->area = l->rect;
    l->changed(UI_CHANGED_RECT | UI_CHANGED_AREA);
  }
  rebuild_ = false;
}

void ui_dropdown_t::ui_setup() {
  ui_group_t::ui_setup();
  build();
}

void ui_dropdown_t::handler() {
  ui_group_t::handler();
  if (list_change_ & EV_CHANGED) {
    list_change_ &= static_cast<uint8_t>(~EV_CHANGED);
    rebuild_ = true;
  }
  if (rebuild_) build();
}

void ui_dropdown_t::changed(uint32_t what) {
  if (what & UI_CHANGED_RECT) {
    if (ui_button_t* b = drop_button()) {
      b->rect = rect;
      b->area = rect;
      b->changed(UI_CHANGED_RECT | UI_CHANGED_AREA);
    }
    rebuild_ = list_management;
  }
  if (what & UI_CHANGED_CHILDREN) rebuild_ = true;
  if (what & UI_CHANGED_LAYER)
    if (ui_window_t* w = get_window())
      if (ui_button_t* b = drop_button()) w->layer_change(b, layer);
  ui_view_t::changed(what);
}

void ui_dropdown_t::handle_event(ui_event_t* ev) {
  if (!ev || ev->type == UI_EV_NONE) return;
  if (shown_ && (ui_get_ctrlcallback(ev) & UI_CTRL_DISMISS)) {
    close_and_release();
    ev->clear();
    return;
  }
  // While open the window's events come here: the pointer's go on to the
  // row or the button under it, as the window would pass them.
  if (shown_ && is_pointer_event(ev)) {
    ui_view_t* v = view_under(this, ev->x, ev->y);
    ui_window_t* w = get_window();
    if (v && w) {
      // Focus follows moves and button presses only; a release or the wheel leaves it where it is.
      if (ev->type == UI_EV_MOVE || (ev->type == UI_EV_MOUSE && ev->pressed)) w->focus(v);
      v->mouse_x = ev->x;
      v->mouse_y = ev->y;
      v->handle_event(ev);
      return;
    }
  }
  ui_group_t::handle_event(ev);
}

bool ui_dropdown_t::action(ui_view_t* sender, int type, ui_act_param_t* param) {
  // Keys are passed up with the drop-down as sender, whichever child they came from, so the window
  // sees one control.
  if (type == UI_ACT_KEY_DOWN || type == UI_ACT_KEY_UP) return ui_group_t::action(this, type, param);
  ui_list_t* l = list();
  if (l && sender == l) {
    switch (type) {
      case UI_ACT_ROW_FOCUS:
      case UI_ACT_ROW_UNFOCUS:
      case UI_ACT_ROW_DESELECT:
        return ui_group_t::action(this, type, param);
      case UI_ACT_ROW_SELECT: {
        has_choice_ = true;
        current_ = ui_list_item_t{};
        current_.mask = LIST_ALL;
        // Without a param row -1 is asked for. current_ was reset just before, so nothing of the
        // previous choice remains in it.
        l->get_item(param ? param->row : -1, &current_);
        if (ui_button_t* b = drop_button()) set_button_markup(b, current_.zml);
        // Closed before the action is passed on, so its receivers find the list shut, the caption
        // set and current_ filled.
        if (shown_) close_and_release();
        return busy_ ? true : ui_group_t::action(this, type, param);
      }
      default:
        return true;
    }
  }
  ui_button_t* b = drop_button();
  if (b && sender == b) {
    switch (type) {
      case UI_ACT_FOCUS:
      case UI_ACT_UNFOCUS:
        return ui_group_t::action(this, type, param);
      case UI_ACT_PRESS:
        // open() updates shown_, and the capture below follows the new value: taken when the list
        // is now open, given back when it is closed.
        open(!shown_);
        if (ui_window_t* w = get_window()) {
          if (shown_)
            w->capture_events(this, true, false);
          else
            w->capture_events(this, false, false);
        }
        return true;
      default:
        return true;
    }
  }
  return ui_group_t::action(sender, type, param);
}
