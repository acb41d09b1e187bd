// The notebook's frame and the base of its pages.
#include "windows/notebook.h"

#include <cstdio>

#include "base/bridge_registry.h"
#include "base/engine_api.h"
#include "base/item_lock.h"
#include "game/economy_ctrl.h"
#include "game/game_ctrl.h"
#include "ui/ui_button.h"
#include "ui/ui_list.h"
#include "windows/menu_helpers.h"
#include "windows/window_views.h"

// Shared by the pages. Constructing a page object sets it back to null, and refresh_truck_bar then
// falls back to the own truck.
owned_truck_t* notebook_current_truck = nullptr;

namespace {

enum : int {
  BUTTON_CLOSE = 10,
  TAB_FIRST = 100,
  TAB_TRUCKS = 102,
  TAB_PLANNING = 103,
  COVER_PLANNING = 110,
  COVER_TRUCKS = 111,
  TEXT_HELP = 200,
  TEXT_CLOCK = 700,
};
// The own truck has a button of its own (BAR_OWN); the other trucks are rows of BAR_LIST, which
// BAR_ON and BAR_BACK scroll.
enum : int { BAR_OWN = 1000, BAR_LIST = 1010, BAR_ON = 1015, BAR_BACK = 1020 };

// The order is that of the tab buttons: tab 100 + i shows entry i, so a reordering here must go
// with the tab ids and frame_help.
const struct {
  const char* name;
  const char* script;
} page_windows[notebook_page_count] = {{"roadmap", "/ui/notebook/roadmap.esc"},
                                       {"economy", "/ui/notebook/economy.esc"},
                                       {"trucks", "/ui/notebook/trucks.esc"},
                                       {"planning", "/ui/notebook/planning.esc"}};

const char* frame_help(int id) {
  switch (id) {
    case BUTTON_CLOSE: return "@@qh_close_notebook@@";
    case 100: return "@@qh_roadmap_page@@";
    case 101: return "@@qh_economy_page@@";
    case 102: return "@@qh_trucks_page@@";
    case 103: return "@@qh_planning_page@@";
    case COVER_PLANNING: return "@@qh_planning_page_disabled@@";
    case COVER_TRUCKS: return "@@qh_trucks_page_disabled@@";
    default: return nullptr;
  }
}

c_item_t* frame_window() {
  bridge_registry_t* r = get_bridge_registry();
  return r ? r->find_window("menu", "notebook") : nullptr;
}

// fn on the frame's handler, its window pinned; nothing without the frame.
template <class Fn>
void with_frame(Fn&& fn) {
  c_item_t* w = frame_window();
  // Returning before the pin is taken needs no release; after it, the release below is reached
  // whether or not the window has a notebook handler.
  if (!w || !citem_acquire(w)) return;
  if (ui_window_t* window = ui_window_of(w))
    if (auto* h = dynamic_cast<notebook_handler_t*>(window->get_handler())) fn(*h);
  citem_release(w);
}

int view_id(const ui_view_t* view) { return view ? view->get_rid() : -1; }


}  // namespace

// The item is not pinned here, so the pointer is for use at once and is asked for again at each
// call rather than kept.
economy_ctrl_t* notebook_economy() {
  bridge_registry_t* r = get_bridge_registry();
  return r && r->economy ? dynamic_cast<economy_ctrl_t*>(entity_of_item(r->economy)) : nullptr;
}

// ---- the frame ----

void notebook_handler_t::on_wcreate() {
  ui_game_handler_t::on_wcreate();
  bridge_registry_t* r = get_bridge_registry();
  for (int i = 0; i < notebook_page_count; ++i) {
    // A page window already in the registry is reused, so creating the frame again inserts no
    // second copy. Without a registry the entries become null, which the code showing and hiding
    // pages tests for.
    c_item_t* w = r ? r->find_window("notebook", page_windows[i].name) : nullptr;
    // The registry holds what it inserted until the world ends.
    if (!w && r) w = r->insert_window("notebook", page_windows[i].name, 4, page_windows[i].script);
    pages[i] = w;
  }
  // No page is shown yet; the first on_wshow takes this as the sign to press the first tab.
  current_page = -1;
}

void notebook_handler_t::on_wshow() {
  // The notebook is a page of its own: the driving HUD and the small map step aside until it closes.
  if (bridge_registry_t* r = get_bridge_registry())
    r->hide_windows(get_window_item());
  unbind_game_menu();
  interface_sounds();
  registry_ui_calls()->pshow(0);
  ui_handler_t::on_wshow();
  // A page chosen earlier is shown again directly, because show_page would ignore an index equal
  // to current_page. On the first showing the tab button is pressed instead, so that the button
  // and the page agree.
  if (current_page != -1) {
    if (pages[current_page]) registry_ui_calls()->wshow(pages[current_page], 0);
  } else if (auto* tab = dynamic_cast<ui_button_t*>(window_view(this, TAB_FIRST))) {
    filling = true;
    tab->press();
    filling = false;
  }
  if (bridge_registry_t* r = get_bridge_registry(); r && r->bridge) {
    // Pausing comes first and is then locked; on_whide undoes the two in the opposite order, under
    // the same test for a bridge.
    registry_set_paused(r, true, true);
    registry_allow_pause(r, false);
  }
  refresh_notebook_status();
  set_help(nullptr);
  // The frame is focused, and so raised, after this: its page goes back over it at the next step.
  raise_page = true;
}

void notebook_handler_t::handler() {
  ui_game_handler_t::handler();
  if (!raise_page) return;
  // Cleared before the page is shown, so the raising happens once for each showing of the frame
  // and not at every step.
  raise_page = false;
  if (current_page >= 0 && pages[current_page]) registry_ui_calls()->wshow(pages[current_page], 0);
}

void notebook_handler_t::on_whide() {
  // Blanks the pointer's tooltip, which would otherwise keep the text a page last gave it after
  // the notebook is gone.
  if (c_item_t* pointer = ui_pget(0))
    if (ui_window_t* pw = ui_window_of(pointer))
      if (ui_view_t* tip = pw->find_view(100)) tip->set_field("text", " ");
  ui_handler_t::on_whide();
  world_sounds();
  registry_ui_calls()->pshow(UI_POINTER_NONE);
  // current_page keeps its value, so the next showing of the notebook opens on the same page.
  if (current_page >= 0 && pages[current_page]) registry_ui_calls()->whide(pages[current_page]);
  if (bridge_registry_t* r = get_bridge_registry()) r->show_windows();
  if (bridge_registry_t* r = get_bridge_registry(); r && r->bridge) {
    // Pausing is allowed again before the pause is lifted, the reverse of on_wshow.
    registry_allow_pause(r, true);
    registry_set_paused(r, false, false);
  }
  if (bridge_registry_t* r = get_bridge_registry())
    with_pinned<economy_ctrl_t>(r->economy, [](economy_ctrl_t& e) { e.add_money(0, nullptr); });
  bind_game_menu();
}

bool notebook_handler_t::handle(ui_view_t* view, int type, ui_act_param_t* param) {
  ui_game_handler_t::handle(view, type, param);
  const int id = view_id(view);
  if (type == UI_ACT_FOCUS) {
    // Views without a help text leave the line as it is; the blank comes with the unfocus.
    if (const char* help = frame_help(id)) set_help(help);
  } else if (type == UI_ACT_UNFOCUS) {
    set_help(nullptr);
  } else if (type == UI_ACT_PRESS) {
    if (id == BUTTON_CLOSE) {
      if (c_item_t* w = get_window_item()) registry_ui_calls()->whide(w);
    } else if (id >= TAB_FIRST && id < TAB_FIRST + notebook_page_count) {
      show_page(id - TAB_FIRST);
    }
  }
  return false;
}

void notebook_handler_t::show_page(int index) {
  if (index < 0 || index >= notebook_page_count || index == current_page) return;
  // The old page is hidden while current_page still names it. A page whose window is null is
  // skipped, yet its index becomes current all the same.
  if (current_page != -1 && pages[current_page]) registry_ui_calls()->whide(pages[current_page]);
  current_page = index;
  if (pages[index]) registry_ui_calls()->wshow(pages[index], 0);
}

void notebook_handler_t::set_help(const char* text) { set_view_text(this, TEXT_HELP, "value", text ? text : " "); }

void notebook_handler_t::refresh_notebook_status() {
  bridge_registry_t* r = get_bridge_registry();
  if (!r) return;
  // Stays 0 when the economy cannot be reached, which leaves both career tabs inactive below.
  int32_t mode = 0;
  c_item_t* frame = get_window_item();
  with_pinned<economy_ctrl_t>(r->economy, [&](economy_ctrl_t& e) {
    // Amounts of zero: the calls are made for the figures they write into the frame passed along,
    // not to change money or prestige.
    e.add_money(0, frame);
    e.add_prestige(0, frame);
    mode = e.get_career_mode();
  });
  with_pinned<game_ctrl_t>(r->base_ctrl, [&](game_ctrl_t& g) {
    g.show_clock(static_cast<uint32_t>(g.get_day_minutes()), frame);
  });
  // Runs at every status refresh, so a change of career opens these tabs without the notebook
  // being shown again.
  for (int tab : {TAB_PLANNING, TAB_TRUCKS})
    if (ui_view_t* v = window_view(this, tab)) v->activate(mode > CAREER_EMPLOYEE);
}

// ---- module operations of the pages ----

void show_quick_help(const char* text) {
  with_frame([&](notebook_handler_t& h) { h.set_help(text); });
}

void hide_notebook() {
  if (c_item_t* w = frame_window()) registry_ui_calls()->whide(w);
}

void pay_and_refresh(int32_t amount) {
  bridge_registry_t* r = get_bridge_registry();
  // The money is changed first, and the status line is rewritten afterwards even when no economy
  // was found.
  if (r) with_pinned<economy_ctrl_t>(r->economy, [&](economy_ctrl_t& e) { e.add_money(amount, nullptr); });
  refresh_notebook_money();
}

void refresh_notebook_money() {
  with_frame([](notebook_handler_t& h) { h.refresh_notebook_status(); });
}

// ---- the page base ----

notebook_page_t::notebook_page_t() { notebook_current_truck = nullptr; }

void notebook_page_t::on_wshow() {
  ui_handler_t::on_wshow();
  // Read once so that the press that opened the notebook does not close it.
  vxapi::inp_impulse_is_activated(notebook_impulse);
  refresh_truck_bar();
}

void notebook_page_t::handler() {
  ui_game_handler_t::handler();
  // Polled at each step of a page, so the key that opened the notebook closes it as well.
  if (vxapi::inp_impulse_is_activated(notebook_impulse)) hide_notebook();
}

bool notebook_page_t::handle(ui_view_t* view, int type, ui_act_param_t* param) {
  ui_game_handler_t::handle(view, type, param);
  const int id = view_id(view);
  switch (type) {
    case UI_ACT_FOCUS:
      if (id == BAR_OWN) show_quick_help("@@qh_truck_slot0@@");
      if (id == BAR_ON || id == BAR_BACK) show_quick_help("@@qh_scroll_trucks@@");
      return false;
    case UI_ACT_UNFOCUS:
      show_quick_help(nullptr);
      return false;
    case UI_ACT_PRESS:
      if (id == BAR_OWN) {
        // The order matters to pages that override these two: before_truck_change still finds the
        // old truck in notebook_current_truck, on_truck_selected already finds the new one.
        before_truck_change();
        economy_ctrl_t* e = notebook_economy();
        notebook_current_truck = e ? e->player().own_truck() : nullptr;
        // Row -1 clears the selection in the list, so the own truck and a row are not marked
        // together.
        if (auto* list = dynamic_cast<ui_list_t*>(window_view(this, BAR_LIST))) list->select_item(-1, true);
        on_truck_selected();
      } else if (id == BAR_ON) {
        // The list moves against the sign of the step: -1 advances it by one row.
        scroll_bar(-1);
      } else if (id == BAR_BACK) {
        scroll_bar(1);
      }
      return false;
    case UI_ACT_KEY_DOWN:
      if (param && param->word == UI_KEY_ESCAPE) {
        hide_notebook();
        return true;
      }
      return false;
    case UI_ACT_ROW_FOCUS:
      if (id == BAR_LIST) show_quick_help("@@qh_truck_slotx@@");
      return false;
    case UI_ACT_ROW_UNFOCUS:
      if (id == BAR_LIST) show_quick_help(nullptr);
      return false;
    case UI_ACT_ROW_SELECT:
      if (id == BAR_LIST && param && param->data) {
        before_truck_change();
        // A bar row's data is its owned-truck record.
        notebook_current_truck = reinterpret_cast<owned_truck_t*>(static_cast<const ui_list_row_param_t*>(param->data)->data);
        // The counterpart of the list's cleared selection above: choosing a row takes the check
        // off the own truck's button.
        if (auto* own = dynamic_cast<ui_button_t*>(window_view(this, BAR_OWN))) own->set_checked(false);
        on_truck_selected();
      }
      return false;
    default:
      return false;
  }
}

// Splits the owned trucks between the button, which gets the first, and the list, which gets the
// rest, then chooses a truck again. With three trucks the button shows truck 0 and the list has
// rows 0 and 1 for trucks 1 and 2.
void notebook_page_t::refresh_truck_bar() {
  economy_ctrl_t* e = notebook_economy();
  auto* list = dynamic_cast<ui_list_t*>(window_view(this, BAR_LIST));
  auto* own = dynamic_cast<ui_button_t*>(window_view(this, BAR_OWN));
  if (list) list->clear();
  bool first = true;
  if (e)
    for (owned_truck_t& t : e->player().trucks) {
      char text[64];
      std::snprintf(text, sizeof text, "truck_icon%d", static_cast<int>(t.truck_number));
      if (first) {
        // Checked or not, the box shows the truck's picture.
        if (own) {
          own->set_field("value", text);
          own->set_field("value2", text);
        }
        first = false;
        continue;
      }
      if (!list) continue;
      ui_list_item_t row;
      row.zml = text;
      // A page that requires a driver shows a driverless truck as an inactive row; clearing
      // require_driver makes all rows active.
      row.active = !require_driver || t.driver != nullptr;
      // The row keeps the address of the record itself, so the bar must be rebuilt once the owned
      // trucks have moved or changed in number.
      row.data = reinterpret_cast<uintptr_t>(&t);
      row.mask = LIST_ZML | LIST_ACTIVE | LIST_DATA;
      list->append_item(row);
    }
  // The current truck is looked up by its record address. The own truck has no row, so for it, for
  // null and for a truck no longer listed the result is -1 and the own button is pressed.
  int found = -1;
  if (notebook_current_truck && list) {
    ui_list_query_t q;
    q.word = reinterpret_cast<uintptr_t>(notebook_current_truck);
    q.mask = LIST_DATA;
    found = list->find_item(q, 0);
  }
  if (found >= 0)
    list->select_item(found, true);
  else if (own)
    own->press();
}

void notebook_page_t::scroll_bar(int step) {
  auto* list = dynamic_cast<ui_list_t*>(window_view(this, BAR_LIST));
  // A top row of -1 leaves the list where it is. Otherwise, from top row 2, step -1 scrolls to row
  // 3 and step +1 to row 1.
  if (list && list->top_row() != -1) list->scroll_to(list->top_row() - step);
}

void notebook_page_t::ensure_driven_truck() {
  // Null is left alone as well: only a chosen truck that lacks a driver is replaced. The press
  // goes through the button, so the usual change calls run with it.
  if (!notebook_current_truck || notebook_current_truck->driver) return;
  if (auto* own = dynamic_cast<ui_button_t*>(window_view(this, BAR_OWN))) own->press();
}
