// The notebook's trucks page: its views and their layout, the dealer cover,
// the truck shop, the info panel of the current truck, its driver and its
// colour. The part list is notebook_parts.cpp.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/bridge_registry.h"
#include "base/engine_api.h"
#include "base/game_tables.h"
#include "base/game_text.h"
#include "base/game_window_calls.h"
#include "base/item_lock.h"
#include "base/makes.h"
#include "base/message_box.h"
#include "base/save_calls.h"
#include "game/economy_ctrl.h"
#include "game/game_ctrl.h"
#include "road/resources/def_loading.h"
#include "ui/ui_button.h"
#include "ui/ui_double_bar.h"
#include "ui/ui_list.h"
#include "ui/ui_make.h"
#include "windows/dialog_color_handler.h"
#include "windows/dialog_driver_handler.h"
#include "windows/notebook.h"
#include "windows/window_views.h"
#include "vx/vfs.h"

namespace {

// Several ids are bases for arithmetic, so their neighbours must stay consecutive. RADIO_MY_TRUCK
// + view_mode gives 200 to 202, FIRST_CATEGORY + k gives the button of category k, and FIRST_BAR +
// 2 * k with the id after it gives the two bars of one figure, 330 to 337.
enum : int {
  VIEW_TRUCK = 100,
  TEXT_TRUCK_NAME = 105,
  VIEW_NOT_SHOP = 107,
  VIEW_SHOP_TRUCK = 150,
  TEXT_SHOP_TRUCK_NAME = 155,
  VIEW_SHOP_EMPTY = 156,
  RADIO_MY_TRUCK = 200,
  RADIO_PART_SHOW = 201,
  RADIO_SHOP = 202,
  FIRST_CATEGORY = 210,
  VIEW_PART_PANEL = 220,
  LIST_PARTS = 225,
  VIEW_SHOP_PANEL = 230,
  LIST_SHOP = 235,
  BUTTON_BUY = 240,
  BUTTON_SELL = 241,
  BUTTON_ACTION = 242,
  HOVER_BUY = 250,
  HOVER_SELL = 251,
  HOVER_ACTION = 252,
  BUTTON_FACE = 300,
  TEXT_DRIVER = 302,
  TEXT_SALARY = 304,
  TEXT_PRESTIGE_PICTURE = 306,
  TEXT_PRESTIGE = 307,
  BUTTON_HIRE = 310,
  BUTTON_FIRE = 315,
  TEXT_POWER = 320,
  TEXT_HANDLING = 322,
  TEXT_PARTS_PRESTIGE = 324,
  TEXT_MAINTENANCE = 326,
  FIRST_BAR = 330,
  VIEW_COMPARE = 340,
  TEXT_VALUE = 350,
  TEXT_TRADE_PRICE = 351,
  VIEW_DEALER_COVER = 400,
};
// The values of view_mode. They equal the offset of each radio button from RADIO_MY_TRUCK, and
// layout's test for the part panel needs the shop to be the highest.
enum : int { VIEW_MY_TRUCK = 0, VIEW_PART_SHOW = 1, VIEW_SHOP = 2 };

const char* const truck_makes = "/makes/truck";
// Indexed by the action number a part row carries in its data. The caption of a single space is a
// signal to set_action_caption to hide the button, not a text to show.
const char* const action_captions[6] = {"@@ui_buy@@", "@@ui_sell@@", "@@ui_trade@@", "@@ui_repaint@@", " ",
                                        "@@ui_repaint@@"};

// A null view gives -1, which lies outside all id ranges that handle tests.
int view_id(const ui_view_t* view) { return view ? view->get_rid() : -1; }

void activate(const ui_handler_t* page, int id, bool on) {
  if (ui_view_t* v = window_view(page, id)) v->activate(on);
}

// A missing view and a view of another type both come back as null, so one pointer test covers
// both cases.
template <class T>
T* page_view(const ui_handler_t* page, int id) {
  return dynamic_cast<T*>(window_view(page, id));
}

std::string money_text(int32_t value) {
  char b[128];
  format_money(value, b, sizeof b);
  return b;
}

// The "name" of a make's "truck" object; empty without it.
std::string make_display_name(const char* make) {
  // The make becomes a part of a path, so it must pass as a plain name before the path is built.
  // Null is tested first.
  if (!make || !is_plain_name(make)) return "";
  const std::string path = std::string(truck_makes) + "/" + make + "/description.def";
  vfs_stat_t st{};
  if (!vxapi::vfs_stat(path.c_str(), &st)) return "";
  def_file_t file(path.c_str(), "truck");
  return file.object() ? file.value("name") : "";
}

// The four floats are percentages: they are printed with a percent sign and scaled by 0.01 for the
// bars. The value is an amount of money.
struct truck_figures_t {
  int32_t value = 0;
  float prestige = 0, power = 0, handling = 0, maintenance = 0;
};

truck_figures_t figures_of(const economy_ctrl_t& e, const owned_truck_t* truck) {
  truck_figures_t f;
  e.get_truck_stats(truck, &f.value, &f.prestige, &f.power, &f.handling, &f.maintenance);
  return f;
}

// Fills a temporary new truck of the make and measures it with the same call as an owned one, so
// that shop figures and owned figures can be subtracted from each other.
truck_figures_t model_figures(const economy_ctrl_t& e, const char* make) {
  owned_truck_t t;
  fill_new_truck(t, make);
  return figures_of(e, &t);
}

// The selected row of a list, with the fields of the mask; false for none.
bool selected_row(const ui_handler_t* page, int id, uint8_t mask, ui_list_item_t* out, int* index = nullptr) {
  auto* list = page_view<ui_list_t>(page, id);
  const int row = list ? list->selected_row() : -1;
  // Written before the early return, so a caller that asks for the index gets -1 when no row is
  // selected, while the item stays untouched.
  if (index) *index = row;
  if (row < 0) return false;
  out->mask = mask;
  return list->get_item(row, out);
}

bool is_own(const economy_ctrl_t& e, const owned_truck_t* t) { return t && t == e.player().own_truck(); }

// Sets two flags: one on the truck, for its own picture, and one in the registry, which handler()
// waits on before it redraws the bar. The registry flag is set even for a null truck.
void mark_icon_stale(owned_truck_t* t) {
  if (t) t->icon_dirty = 1;
  if (bridge_registry_t* r = get_bridge_registry()) r->truck_icons_dirty = true;
}

uint32_t random_car_colour() {
  const bridge_registry_t* r = get_bridge_registry();
  // No colour table: plain white.
  if (!r || r->color_count <= 0 || !r->colors) return 0xFFFFFFFFu;
  // The count is above zero here, so the cast to unsigned cannot turn a negative count into a huge
  // range.
  return r->colors[v_rand_u(static_cast<uint32_t>(r->color_count))];
}

// The window of group and name, inserted (the registry keeps it) when missing.
c_item_t* dialog_window(const char* name, const char* script) {
  bridge_registry_t* r = get_bridge_registry();
  if (!r) return nullptr;
  c_item_t* w = r->find_window("dialog", name);
  return w ? w : r->insert_window("dialog", name, 1, script);
}

void short_of_money() { show_message_box("@@ui_warning@@", "@@ui_not_enough_money@@", MSGBOX_CLOSE, false); }

// Gives the help text for the view under the pointer, or null for an id that has none. The shared
// action button needs the view mode and the category, because its meaning changes with them.
const char* trucks_help(int id, int view_mode, uint32_t category_mask) {
  switch (id) {
    case VIEW_TRUCK: return "@@qh_tp_my_truck_preview@@";
    case VIEW_SHOP_TRUCK: return "@@qh_tp_new_truck_preview@@";
    case RADIO_MY_TRUCK: return "@@qh_tp_my_truck@@";
    case RADIO_PART_SHOW: return "@@qh_tp_part_show@@";
    case RADIO_SHOP: return "@@qh_tp_truck_shop@@";
    case 210: return "@@qh_tp_engine_cat@@";
    case 211: return "@@qh_tp_trans_cat@@";
    case 212: return "@@qh_tp_brakes_cat@@";
    case 213: return "@@qh_tp_tires_cat@@";
    case 214: return "@@qh_tp_acc_cat@@";
    case 215: return "@@qh_tp_paint_cat@@";
    case BUTTON_BUY: return "@@qh_tp_buy_truck@@";
    case BUTTON_SELL: return "@@qh_tp_sell_truck@@";
    case BUTTON_ACTION:
      if (view_mode == VIEW_SHOP) return "@@qh_tp_trade_truck@@";
      // The mask 32 is 1 << 5, the bit of button 215, which is the paint category.
      return category_mask == 32 ? "@@qh_tp_trade_paint@@" : "@@qh_tp_trade_item@@";
    case HOVER_BUY: return "@@qh_tp_buy_truck_disabled@@";
    case HOVER_SELL: return "@@qh_tp_sell_truck_disabled@@";
    case HOVER_ACTION: return "@@qh_tp_trade_item_disabled@@";
    case BUTTON_HIRE: return "@@qh_tp_hire_driver@@";
    case BUTTON_FIRE: return "@@qh_tp_fire_driver@@";
    default: return nullptr;
  }
}

}  // namespace

// ---- the page ----

void notebook_trucks_handler_t::on_wshow() {
  economy_ctrl_t* e = notebook_economy();
  // The shop opens to careers above employee, but layout turns the buy button on for a boss alone.
  // The careers between them can still trade.
  activate(this, RADIO_SHOP, e && e->get_career_mode() > CAREER_EMPLOYEE);
  update_dealer_cover();
  fill_shop();
  // Cleared on show, so that on_whide refreshes the player's truck only for changes made while the
  // page was open.
  rebuild_kind = 0;
  require_driver = 0;
  notebook_page_t::on_wshow();
  // view_mode survives from the last time the page was shown, so its button is checked again: mode
  // 2 gives 202, the shop. The layout call then makes the views match.
  if (auto* b = page_view<ui_button_t>(this, RADIO_MY_TRUCK + view_mode)) b->set_checked(true);
  layout();
  // Comes after layout, which selects the first shop row in the shop view; the comparison reads
  // that selection.
  show_truck_compare();
}

void notebook_trucks_handler_t::on_whide() {
  // The preview ends before the refresh below, so that the truck is not rebuilt with a part that
  // was only being looked at.
  preview_part(nullptr);
  ui_handler_t::on_whide();
  if (rebuild_kind == 0) return;
  // The refresh waits until the page closes, so several changes to the player's truck cost one
  // rebuild. The value in rebuild_kind is the last one set.
  if (economy_ctrl_t* e = notebook_economy())
    if (notebook_current_truck) e->refresh_player_truck(rebuild_kind);
  rebuild_kind = 0;
}

void notebook_trucks_handler_t::before_truck_change() { preview_part(nullptr); }

// Everything refilled here reads notebook_current_truck. Layout belongs to it because the sell
// button depends on whether the truck is the player's own.
void notebook_trucks_handler_t::on_truck_selected() {
  show_truck_info();
  fill_parts();
  layout();
}

// Finishes what buy_truck and trade_truck start. They mark a picture stale and set
// bar_refresh_pending; once the registry flag has been cleared, the bar is redrawn here, and only
// then is the wanted row selected, since a bought truck has no row before the redraw.
void notebook_trucks_handler_t::handler() {
  notebook_page_t::handler();
  bridge_registry_t* r = get_bridge_registry();
  // The bar waits for the new truck pictures.
  if (!bar_refresh_pending || !r || r->truck_icons_dirty) return;
  refresh_truck_bar();
  bar_refresh_pending = 0;
  // A row of -1 means that no selection was asked for. A trade leaves it so, because it adds no
  // truck.
  if (bar_select_row == -1) return;
  if (auto* bar = page_view<ui_list_t>(this, 1010)) bar->select_item(bar_select_row, true);
  bar_select_row = -1;
}

// Turns view events into actions of the page, after the base page has seen them. The result is
// false for every event, whether it was handled here or not.
bool notebook_trucks_handler_t::handle(ui_view_t* view, int type, ui_act_param_t* param) {
  notebook_page_t::handle(view, type, param);
  const int id = view_id(view);
  switch (type) {
    case UI_ACT_FOCUS:
      // An id without a help text leaves the help that is showing as it is; only losing the focus
      // clears it.
      if (const char* help = trucks_help(id, view_mode, category_mask)) show_quick_help(help);
      break;
    case UI_ACT_UNFOCUS:
      show_quick_help(nullptr);
      break;
    case UI_ACT_PRESS:
      if (id >= RADIO_MY_TRUCK && id <= RADIO_SHOP) {
        // The preview has to end while the old view mode still stands. Layout then shows the right
        // panel before the part list is filled.
        preview_part(nullptr);
        view_mode = id - RADIO_MY_TRUCK;
        layout();
        fill_parts();
      } else if (id >= FIRST_CATEGORY && id < FIRST_CATEGORY + part_category_count) {
        preview_part(nullptr);
        // The category buttons exclude each other, but unlike the radio buttons they may all be
        // off. The others are unchecked here, and the pressed one keeps its own state.
        for (int k = 0; k < part_category_count; ++k)
          if (FIRST_CATEGORY + k != id)
            if (auto* b = page_view<ui_button_t>(this, FIRST_CATEGORY + k)) b->set_checked(false);
        // The new button state arrives either as a byte behind data or, without data, in word. A
        // null param counts as off.
        const bool on = param && (param->data ? *static_cast<const uint8_t*>(param->data) != 0 : param->word != 0);
        // One bit for each category: button 212 gives 1 << 2, which is 4. Switching the button off
        // gives 0, no category.
        category_mask = on ? 1u << (id - FIRST_CATEGORY) : 0;
        fill_parts();
      } else if (id == BUTTON_BUY) {
        buy_truck();
      } else if (id == BUTTON_SELL) {
        sell_truck();
      } else if (id == BUTTON_ACTION) {
        if (view_mode == VIEW_SHOP)
          trade_truck();
        else
          part_action();
      } else if (id == BUTTON_HIRE) {
        open_driver_dialog();
      } else if (id == BUTTON_FIRE) {
        // A negative index means to fire the driver, not to hire one.
        assign_driver(-1);
      }
      break;
    case UI_ACT_ROW_SELECT:
      if (id == LIST_PARTS && param && param->data) {
        const auto* row = static_cast<const ui_list_row_param_t*>(param->data);
        // A part row carries its part in text and its action number in data. The action picks the
        // caption, so the button changes with each selected part.
        preview_part(row->text);
        set_action_caption(static_cast<int>(row->data));
      } else if (id == LIST_SHOP) {
        show_truck_compare();
      }
      break;
    case UI_ACT_ROW_DESELECT:
      if (id == LIST_PARTS) preview_part(nullptr);
      break;
    default:
      break;
  }
  return false;
}

// Brings visibility, button states and the truck view's size in line with view_mode and the
// current truck. It must run after either of them changes.
void notebook_trucks_handler_t::layout() {
  show_view(this, VIEW_PART_PANEL, view_mode < VIEW_SHOP);
  show_view(this, VIEW_SHOP_PANEL, view_mode == VIEW_SHOP);
  show_view(this, VIEW_NOT_SHOP, view_mode != VIEW_SHOP);
  economy_ctrl_t* e = notebook_economy();
  // True for a current truck that is not the player's own. Only such a truck can be sold, and
  // sell_truck tests this again.
  const bool hired = e && notebook_current_truck && !is_own(*e, notebook_current_truck);
  show_view(this, BUTTON_ACTION, view_mode != VIEW_MY_TRUCK);
  show_view(this, HOVER_ACTION, view_mode != VIEW_MY_TRUCK);
  auto* shop = page_view<ui_list_t>(this, LIST_SHOP);
  const bool shop_rows = shop && shop->row_count() > 0;
  activate(this, BUTTON_SELL, hired);
  if (view_mode == VIEW_SHOP) {
    activate(this, BUTTON_BUY, e && e->get_career_mode() == CAREER_BOSS);
    show_view(this, VIEW_SHOP_EMPTY, !shop_rows);
    show_view(this, VIEW_COMPARE, true);
    // Each layout of the shop view goes back to the first row, so buying and trading have a row to
    // work on. A row picked earlier does not survive a change of truck.
    if (shop_rows) shop->select_item(0, true);
    set_action_caption(PART_TRADE);
  } else {
    activate(this, BUTTON_BUY, false);
    show_view(this, VIEW_SHOP_EMPTY, false);
    show_view(this, VIEW_COMPARE, false);
    // No part is selected after a layout, so the caption starts from no action until a row
    // selection sets it.
    set_action_caption(PART_NONE);
  }
  // The window's vertical axis grows upward: the bottom edge lies below the top.
  if (ui_view_t* v = window_view(this, VIEW_TRUCK)) {
    // The truck view is shorter in the shop to leave room for the second truck. With y0 at 700 the
    // bottom is 350 in the shop and 100 in the other views.
    const float height = view_mode == VIEW_SHOP ? 350.0f : 600.0f;
    const float bottom = v->rect.y0 - height;
    // A difference of up to 10 counts as already placed, so repeated layouts do not report a
    // rectangle change each time.
    if (std::abs(v->rect.y1 - bottom) > 10.0f) {
      v->rect.y1 = bottom;
      v->changed(UI_CHANGED_RECT);
    }
  }
}

// An action outside 0 to 5 falls back to the single space, which hides the button just as the
// blank entry at index 4 does. This call overrides the visibility that layout gave the button
// before.
void notebook_trucks_handler_t::set_action_caption(int action) {
  const char* caption = action >= 0 && action < 6 ? action_captions[action] : " ";
  show_view(this, BUTTON_ACTION, caption[0] != ' ');
  set_view_text(this, BUTTON_ACTION, "value", caption);
}

namespace {

// The dealer point the player stands at; -1 for none.
int32_t dealer_at_player(const game_ctrl_t& g) {
  float p[3] = {0, 0, 0};
  g.get_viewer_position(p);
  return g.find_dealer_point(p);
}

}  // namespace

// The cover starts on and is lifted by any one of three things: the player's edge is a loading
// dock, the player stands at a dealer point, or upgrades are allowed anywhere. Without a registry
// or a running game the first two cannot apply.
void notebook_trucks_handler_t::update_dealer_cover() {
  bool cover = true;
  if (bridge_registry_t* r = get_bridge_registry())
    with_pinned<base_ctrl_t>(r->base_ctrl, [&](base_ctrl_t& c) {
      auto* g = dynamic_cast<game_ctrl_t*>(&c);
      // Leaves the lambda only; the option below is still tested.
      if (!g) return;
      const edge_t* edge = g->get_player_edge();
      if (edge && c.is_loading_dock(edge)) cover = false;
      if (dealer_at_player(*g) != -1) cover = false;
    });
  if (game_opt_upgrade_anywhere) cover = false;
  show_view(this, VIEW_DEALER_COVER, cover);
}

// ---- the truck shop ----

void notebook_trucks_handler_t::fill_shop() {
  auto* list = page_view<ui_list_t>(this, LIST_SHOP);
  economy_ctrl_t* e = notebook_economy();
  bridge_registry_t* r = get_bridge_registry();
  if (!list) return;
  // Cleared before the economy and the registry are tested, so that a failure leaves an empty list
  // and no rows from an earlier show.
  list->clear();
  if (!e || !r) return;
  char names[2048] = "";
  list_makes(names, sizeof names, "truck");
  std::vector<std::string> makes;
  // Splits the names at each bar and skips empty ones. For "aa|b" the pointer moves by 3, past the
  // bar, and then by 1, onto the terminator that ends the loop.
  for (const char* p = names; *p;) {
    const char* bar = std::strchr(p, '|');
    const size_t n = bar ? static_cast<size_t>(bar - p) : std::strlen(p);
    if (n) makes.emplace_back(p, n);
    p += n + (bar ? 1 : 0);
  }
  with_pinned<base_ctrl_t>(r->base_ctrl, [&](base_ctrl_t& c) {
    const auto* g = dynamic_cast<const game_ctrl_t*>(&c);
    if (!g || !g->dealer_points) return;
    std::vector<std::string> listed;
    for (int32_t k = 0; k < g->dealer_point_count; ++k) {
      const dealer_point_t& dealer = g->dealer_points[k];
      // Only dealers the player has already visited offer their makes.
      if (!(dealer.flags & DEALER_VISITED)) continue;
      for (const std::string& make : makes) {
        const std::string path = std::string(truck_makes) + "/" + make + "/description.def";
        vfs_stat_t st{};
        if (!is_plain_name(make.c_str()) || !vxapi::vfs_stat(path.c_str(), &st)) continue;
        def_file_t file(path.c_str(), "truck");
        // A dealer sells the makes whose description names the dealer's brand number. A
        // description without a truck object is passed over.
        if (!file.object() || std::strtoul(file.value("brand"), nullptr, 10) != dealer.brand) continue;
        // Two reached dealers of one brand list its makes once.
        bool seen = false;
        for (const std::string& l : listed) seen = seen || l == make;
        if (seen) continue;
        listed.push_back(make);
        const truck_figures_t f = model_figures(*e, make.c_str());
        char price[32], zml[1024];
        format_money(f.value, price, sizeof price);
        std::snprintf(zml, sizeof zml, "%s|%.1f%%|%.1f%%|%.1f%%|%.1f%%|%s", file.value("name"),
                      static_cast<double>(f.power), static_cast<double>(f.prestige), static_cast<double>(f.handling),
                      static_cast<double>(f.maintenance), price);
        // The row keeps the make in text and the price in data besides its visible line. Buying
        // and trading read these two back, so they charge the price that was listed.
        ui_list_item_t row;
        row.zml = zml;
        row.text = make.substr(0, 31);
        // The price goes through uint32_t so that a negative value is not sign-extended into the
        // wider field. buy_truck and trade_truck undo the casts in reverse order.
        row.data = static_cast<uintptr_t>(static_cast<uint32_t>(f.value));
        row.mask = LIST_ZML | LIST_TEXT | LIST_DATA;
        list->append_item(row);
      }
    }
  });
}

// Sets the current truck against the selected shop row. Without a row the shop truck is hidden,
// its texts are blanked and the second bar of each pair is emptied, while the current truck's own
// figures still show.
void notebook_trucks_handler_t::show_truck_compare() {
  economy_ctrl_t* e = notebook_economy();
  if (!e || !notebook_current_truck) return;
  ui_list_item_t row;
  const bool chosen = selected_row(this, LIST_SHOP, LIST_TEXT, &row);
  const std::string make = chosen ? row.text.substr(0, 31) : std::string();
  if (chosen) {
    owned_truck_t shown;
    fill_new_truck(shown, make.c_str());
    // A new colour is drawn on each call and kept, because buying and trading pass it on: the
    // player gets the truck in the colour last shown.
    shop_truck_color = random_car_colour();
    if (auto* v = page_view<ui_make_t>(this, VIEW_SHOP_TRUCK))
      v->set_model(make.c_str(), shown.parts, shop_truck_color, "truck", 0);
  }
  show_view(this, VIEW_SHOP_TRUCK, chosen);
  const truck_figures_t mine = figures_of(*e, notebook_current_truck);
  truck_figures_t changes;
  if (chosen) {
    set_view_text(this, TEXT_SHOP_TRUCK_NAME, "value", make_display_name(make.c_str()));
    const truck_figures_t next = model_figures(*e, make.c_str());
    // The trade price is the difference of the two values: 120000 against 80000 gives 40000. It is
    // negative when the new truck is worth less.
    set_view_text(this, TEXT_TRADE_PRICE, "value", "@@ui_trade_price@@ : " + money_text(next.value - mine.value));
    changes.power = next.power - mine.power;
    changes.handling = next.handling - mine.handling;
    changes.prestige = next.prestige - mine.prestige;
    changes.maintenance = next.maintenance - mine.maintenance;
  } else {
    set_view_text(this, TEXT_SHOP_TRUCK_NAME, "value", " ");
    set_view_text(this, TEXT_TRADE_PRICE, "value", " ");
  }
  // The order fixes which bars show which figure, and maintenance must stay at index 3, which the
  // loop tests.
  const struct {
    float base, change;
  } bars[4] = {{mine.power, changes.power},
               {mine.handling, changes.handling},
               {mine.prestige, changes.prestige},
               {mine.maintenance, changes.maintenance}};
  for (int k = 0; k < 4; ++k) {
    // Even ids show the current truck alone, odd ids the same base with the change. Power 40 with
    // a change of 15 gives 0.4 and then 0.4 with 0.15.
    if (auto* b = page_view<ui_double_bar_t>(this, FIRST_BAR + 2 * k)) b->set_values(bars[k].base * 0.01f, 0, false);
    if (auto* b = page_view<ui_double_bar_t>(this, FIRST_BAR + 2 * k + 1)) {
      // A rise of maintenance is the worse way.
      if (chosen)
        b->set_values(bars[k].base * 0.01f, bars[k].change * 0.01f, k == 3);
      else
        b->set_values(0, 0, false);
    }
  }
  set_view_text(this, TEXT_VALUE, "value", "@@ui_truck_value@@ : " + money_text(mine.value));
}

void notebook_trucks_handler_t::buy_truck() {
  economy_ctrl_t* e = notebook_economy();
  ui_list_item_t row;
  // The career is tested here as well as in layout, so the rule does not hang on the state of the
  // button.
  if (!e || e->get_career_mode() != CAREER_BOSS || !selected_row(this, LIST_SHOP, LIST_TEXT | LIST_DATA, &row)) return;
  const int32_t price = static_cast<int32_t>(static_cast<uint32_t>(row.data));
  owned_truck_t* t = e->buy_truck(row.text.substr(0, 31).c_str(), price, shop_truck_color);
  if (!t) {
    // The money message appears only when the price exceeds the player's money; a purchase refused
    // for another reason ends silently.
    if (price > e->get_money()) short_of_money();
    return;
  }
  mark_icon_stale(t);
  bar_refresh_pending = 1;
  refresh_notebook_money();
  // Leaves the shop through the radio button itself, so that the checked button and the view mode
  // change together.
  if (auto* b = page_view<ui_button_t>(this, RADIO_PART_SHOW)) b->press();
  // Kept for handler(), as the bar has not been redrawn yet. With 5 trucks this is row 3.
  bar_select_row = static_cast<int32_t>(e->player().trucks.count()) - 2;
}

void notebook_trucks_handler_t::sell_truck() {
  economy_ctrl_t* e = notebook_economy();
  owned_truck_t* t = notebook_current_truck;
  if (!e || !t || is_own(*e, t)) return;
  // No driver keeps a removed truck.
  if (t->driver) assign_driver(-1);
  if (!e->sell_truck(t)) return;
  refresh_notebook_money();
  // The sold truck must not be used again, so the pointer is dropped before the bar is redrawn. No
  // new picture is needed, so the redraw does not wait for handler().
  notebook_current_truck = nullptr;
  refresh_truck_bar();
}

// The trade changes the current truck in place: the same pointer is used afterwards for the
// picture, the info panel and the test for the player's own truck.
void notebook_trucks_handler_t::trade_truck() {
  economy_ctrl_t* e = notebook_economy();
  owned_truck_t* t = notebook_current_truck;
  ui_list_item_t row;
  if (!e || !t || !selected_row(this, LIST_SHOP, LIST_TEXT | LIST_DATA, &row)) return;
  const int32_t price = static_cast<int32_t>(static_cast<uint32_t>(row.data));
  if (!e->trade_truck(t, row.text.substr(0, 31).c_str(), price, shop_truck_color)) {
    short_of_money();
    return;
  }
  mark_icon_stale(t);
  bar_refresh_pending = 1;
  show_truck_info();
  // The player's own truck is also the one being driven, so its rebuild is left to on_whide.
  if (is_own(*e, t)) rebuild_kind = 2;
  refresh_notebook_money();
  if (auto* b = page_view<ui_button_t>(this, RADIO_PART_SHOW)) b->press();
}

// ---- the info panel, drivers and colour ----

void notebook_trucks_handler_t::show_truck_info() {
  economy_ctrl_t* e = notebook_economy();
  owned_truck_t* t = notebook_current_truck;
  if (!e || !t) return;
  if (auto* v = page_view<ui_make_t>(this, VIEW_TRUCK)) v->set_model(t->make, t->parts, t->colour, "truck", 0);
  set_view_text(this, TEXT_TRUCK_NAME, "value", make_display_name(t->make));
  const bool own = is_own(*e, t);
  const driver_t* d = t->driver;
  // These defaults stand for a truck without a driver; get_driver_name replaces both when there is
  // one.
  char name[128] = "@@ui_no_driver@@", face[128] = "face00.mat";
  if (d) e->get_driver_name(d->name, name, sizeof name, face, sizeof face);
  int32_t prestige = 0;
  // On the player's own truck the player's name replaces the driver's, and the prestige comes from
  // the economy. There is no salary, and hiring and firing are hidden.
  if (own) {
    std::snprintf(name, sizeof name, "%s", e->player().name);
    prestige = e->get_prestige();
  } else if (d) {
    char salary[128];
    format_money(d->salary, salary, sizeof salary);
    set_view_text(this, TEXT_SALARY, "value", std::string("@@ui_salary@@ : ") + salary);
    prestige = d->prestige;
  }
  char text[256];
  std::snprintf(text, sizeof text, "<img src=/materials/ui/hud/prestige.mat xscale=stretch yscale=stretch %s>",
                quarter_image_span(prestige));
  set_view_text(this, TEXT_PRESTIGE_PICTURE, "text", text);
  // The number is white below 50 and black from 50 on: 49 prints white, 50 black.
  std::snprintf(text, sizeof text, "<color value=%x>%d", prestige < 50 ? 0xFFFFFFFFu : 0xFF000000u, prestige);
  set_view_text(this, TEXT_PRESTIGE, "value", text);
  show_view(this, TEXT_PRESTIGE_PICTURE, d != nullptr);
  show_view(this, TEXT_SALARY, !own && d);
  show_view(this, BUTTON_HIRE, !own);
  show_view(this, BUTTON_FIRE, !own);
  set_view_text(this, TEXT_DRIVER, "value", name);
  set_view_text(this, BUTTON_FACE, "value", face);
  const truck_figures_t f = figures_of(*e, t);
  const struct {
    int id;
    const char* label;
    float figure;
  } rows[4] = {{TEXT_POWER, "@@ui_power@@ :", f.power},
               {TEXT_HANDLING, "@@ui_handling@@ :", f.handling},
               {TEXT_PARTS_PRESTIGE, "@@ui_prestige@@ :", f.prestige},
               {TEXT_MAINTENANCE, "@@ui_maintenance@@ :", f.maintenance}};
  for (const auto& r : rows) {
    std::snprintf(text, sizeof text, "<align hstyle=left>%s</align><ret><align hstyle=right>%.1f %%</align>", r.label,
                  static_cast<double>(r.figure));
    set_view_text(this, r.id, "value", text);
  }
}

void notebook_trucks_handler_t::open_driver_dialog() {
  c_item_t* w = dialog_window("driver", "/ui/dialogs/driver.esc");
  if (!w) return;
  // The dialog is prepared before it is shown, since the window may be one kept from an earlier
  // use.
  if (auto* h = window_handler_as<dialog_driver_handler_t>(w)) h->setup();
  registry_ui_calls()->wshow(w, 0x20000000);
}

// A negative index fires the driver, any other is passed on as the driver to hire. The player's
// own truck is left alone. The info panel is refilled at once, as name, face and salary depend on
// the driver.
void notebook_trucks_handler_t::assign_driver(int32_t index) {
  economy_ctrl_t* e = notebook_economy();
  owned_truck_t* t = notebook_current_truck;
  if (!e || !t || is_own(*e, t)) return;
  if (index < 0)
    e->fire_driver(t);
  else
    e->hire_driver(t, index);
  show_truck_info();
}

void notebook_trucks_handler_t::open_color_dialog(uint32_t colour) {
  c_item_t* w = dialog_window("color", "/ui/dialogs/color.esc");
  if (!w) return;
  // Handed over before the window is shown, so the dialog holds this colour from the start.
  if (auto* h = window_handler_as<dialog_color_handler_t>(w)) h->kept_color = colour;
  registry_ui_calls()->wshow(w, 0);
}

// Colours the current truck and its view at once and marks its picture stale. With charge false
// the colour changes without payment.
void notebook_trucks_handler_t::repaint_truck(uint32_t colour, bool charge) {
  owned_truck_t* t = notebook_current_truck;
  if (!notebook_economy() || !t) return;
  t->colour = colour;
  if (auto* v = page_view<ui_make_t>(this, VIEW_TRUCK)) v->set_color(colour);
  mark_icon_stale(t);
  // The amount is a change of the player's money, so a cost goes in as a negative number.
  if (charge) pay_and_refresh(-repaint_price);
}
