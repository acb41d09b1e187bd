// The trucks page's two dialogs: hiring a driver and repainting the truck.
#include <cstdio>
#include <strings.h>

#include "base/bridge_registry.h"
#include "base/game_tables.h"
#include "base/game_text.h"
#include "base/game_window_calls.h"
#include "base/item_lock.h"
#include "game/economy_ctrl.h"
#include "ui/ui_color_pick.h"
#include "ui/ui_list.h"
#include "windows/dialog_color_handler.h"
#include "windows/dialog_driver_handler.h"
#include "windows/modal_pause.h"
#include "windows/notebook.h"
#include "windows/window_views.h"

namespace {

// The two dialogs number their views separately: 10, 20 and 21 occur in both, so an id means
// something only within its own window.
enum : int { LIST_DRIVERS = 10, BUTTON_HIRE = 20, BUTTON_CLOSE = 21, VIEW_EMPTY = 30 };
enum : int { PICKER = 10, BUTTON_PAINT = 20, BUTTON_CANCEL = 21 };

// No view gives -1, which matches none of the ids above.
int view_id(const ui_view_t* view) { return view ? view->get_rid() : -1; }

// fn on the trucks page's handler, its window pinned; nothing without it.
template <class Fn>
void with_trucks_page(Fn&& fn) {
  bridge_registry_t* r = get_bridge_registry();
  c_item_t* w = r ? r->find_window("notebook", "trucks") : nullptr;
  // A failed acquire leaves before the release below, so pins and releases stay paired.
  if (!w || !citem_acquire(w)) return;
  // The page is pinned only while fn runs; fn must not keep the reference.
  if (auto* page = window_handler_as<notebook_trucks_handler_t>(w)) fn(*page);
  citem_release(w);
}

bool enter_key(const ui_act_param_t* param) {
  return param && (param->word == UI_KEY_ENTER || param->word == UI_KEY_PAD_ENTER);
}

}  // namespace

// ---- the driver dialog ----

void dialog_driver_handler_t::setup() { set_view_text(this, BUTTON_HIRE, "value", "@@ui_hire@@"); }

void dialog_driver_handler_t::on_wshow() {
  ui_handler_t::on_wshow();
  fill_drivers();
}

int dialog_driver_handler_t::compare_driver_rows(ui_list_t* list, int a, int b) {
  ui_list_item_t ra, rb;
  // Only the text is asked for; fill_drivers() stores the plain name there, apart from the markup.
  // A row that cannot be read compares as equal.
  ra.mask = rb.mask = LIST_TEXT;
  if (!list || !list->get_item(a, &ra) || !list->get_item(b, &rb)) return 0;
  return strcasecmp(ra.text.c_str(), rb.text.c_str());
}

void dialog_driver_handler_t::fill_drivers() {
  auto* list = dynamic_cast<ui_list_t*>(window_view(this, LIST_DRIVERS));
  if (!list) return;
  list->clear();
  // The notice starts visible and the first appended row hides it, so it stays up when no driver
  // passes the filter or the economy is not reached.
  show_view(this, VIEW_EMPTY, true);
  bridge_registry_t* r = get_bridge_registry();
  if (!r) return;
  with_pinned<economy_ctrl_t>(r->economy, [&](economy_ctrl_t& e) {
    const int32_t prestige = e.get_prestige();
    for (int32_t i = 0; i < e.driver_total(); ++i) {
      const driver_t& d = *e.driver_at(i);
      // The player's own driver is left out even if marked for hire. One already hired stays
      // listed as long as the for-hire flag is set, and gets a note in the fifth column.
      if (!(d.flags & DRIVER_FOR_HIRE) || (d.flags & DRIVER_PLAYER)) continue;
      char name[128] = "", face[128] = "", salary[128] = "", zml[512];
      e.get_driver_name(d.name, name, sizeof name, face, sizeof face);
      format_money(d.salary, salary, sizeof salary);
      // Six columns parted by '|': face, name, salary, prestige picture, hired note, prestige
      // number. The number is white below 50 and black from 50 on, so 49 prints with ffffffff and
      // 50 with ff000000.
      std::snprintf(zml, sizeof zml, "%s|%s|%s|%s|<color value=FF203099>%s|<color value=%x>%d", face, name, salary,
                    quarter_image_span(d.prestige), (d.flags & DRIVER_HIRED) ? "@@ui_hired_by_you@@" : " ",
                    d.prestige < 50 ? 0xFFFFFFFFu : 0xFF000000u, d.prestige);
      ui_list_item_t row;
      row.zml = zml;
      row.text = name;
      // The driver's index in the economy, not the row number: sorting moves the rows, and
      // assign() hands this index to the trucks page.
      row.data = static_cast<uintptr_t>(i);
      // Equal prestige is enough: with 40 the player gets a driver of 40 as an active row, while
      // one of 41 is listed but inactive.
      row.active = prestige >= d.prestige;
      row.mask = LIST_ZML | LIST_ACTIVE | LIST_TEXT | LIST_DATA;
      list->append_item(row);
      show_view(this, VIEW_EMPTY, false);
    }
  });
  list->sort(compare_driver_rows);
}

void dialog_driver_handler_t::assign() {
  auto* list = dynamic_cast<ui_list_t*>(window_view(this, LIST_DRIVERS));
  const int row = list ? list->selected_row() : -1;
  // Without a list or a selection the row is negative and nothing is assigned; handle() hides the
  // dialog all the same.
  if (row < 0) return;
  ui_list_item_t item;
  item.mask = LIST_DATA;
  if (!list->get_item(row, &item)) return;
  with_trucks_page([&](notebook_trucks_handler_t& page) { page.assign_driver(static_cast<int32_t>(item.data)); });
}

bool dialog_driver_handler_t::handle(ui_view_t* view, int type, ui_act_param_t* param) {
  ui_game_handler_t::handle(view, type, param);
  if (type == UI_ACT_PRESS) {
    const int id = view_id(view);
    if (id == BUTTON_HIRE) assign();
    // Hire falls through to the hiding below, just like close; presses on other views leave the
    // dialog open.
    if (id != BUTTON_HIRE && id != BUTTON_CLOSE) return false;
    hide_own_window(this);
    return true;
  }
  if (type != UI_ACT_KEY_UP || !param) return false;
  if (enter_key(param)) assign();
  if (!enter_key(param) && param->word != UI_KEY_ESCAPE) return false;
  hide_own_window(this);
  return true;
}

// ---- the colour dialog ----

void dialog_color_handler_t::on_wshow() {
  ui_handler_t::on_wshow();
  // The picker opens on kept_color, the same colour that apply() paints back on a cancel.
  if (auto* pick = dynamic_cast<ui_color_pick_t*>(window_view(this, PICKER))) pick->set_color(kept_color);
}

void dialog_color_handler_t::handler() {
  ui_game_handler_t::handler();
  auto* pick = dynamic_cast<ui_color_pick_t*>(window_view(this, PICKER));
  if (!pick || !pick->color_changed) return;
  // Cleared before painting, so that one change is painted once and not again on each later frame.
  pick->color_changed = false;
  // A free preview on the truck itself; the charge comes only with the paint button or Enter.
  apply(false, false);
}

void dialog_color_handler_t::apply(bool restore, bool charge) {
  const auto* pick = dynamic_cast<const ui_color_pick_t*>(window_view(this, PICKER));
  // A missing picker also falls back to kept_color, so there is always a colour to paint with.
  const uint32_t colour = restore || !pick ? kept_color : pick->get_color();
  with_trucks_page([&](notebook_trucks_handler_t& page) { page.repaint_truck(colour, charge); });
}

// Enter pays like the paint button and Escape restores like cancel, so no
// way out keeps a colour for nothing.
bool dialog_color_handler_t::handle(ui_view_t* view, int type, ui_act_param_t* param) {
  ui_game_handler_t::handle(view, type, param);
  if (type == UI_ACT_PRESS) {
    const int id = view_id(view);
    if (id == BUTTON_PAINT) apply(false, true);
    if (id == BUTTON_CANCEL) apply(true, false);
    // The colour is applied before the window hides, because apply() reads it from this window's
    // picker.
    if (id == BUTTON_PAINT || id == BUTTON_CANCEL) hide_own_window(this);
    return false;
  }
  if (type != UI_ACT_KEY_UP || !param) return false;
  if (enter_key(param)) apply(false, true);
  else if (param->word == UI_KEY_ESCAPE) apply(true, false);
  else return false;
  hide_own_window(this);
  return true;
}
