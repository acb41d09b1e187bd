// The notebook's road-map page and economy page.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <string>

#include "base/bridge_registry.h"
#include "base/engine_api.h"
#include "base/game_text.h"
#include "base/item_lock.h"
#include "base/message_box.h"
#include "game/economy_ctrl.h"
#include "road/base_ctrl.h"
#include "road/resources/resource_records.h"
#include "road/resources/resource_server.h"
#include "ui/area_map_view.h"
#include "ui/ui_button.h"
#include "ui/ui_list.h"
#include "windows/menu_newgame_handler.h"
#include "windows/notebook.h"
#include "windows/window_views.h"

namespace {

// The toggles are ten ids apart: toggle i is view 200 + 10 * i, up to 280.
enum : int { MAP_VIEW = 100, FIRST_TOGGLE = 200, TOGGLE_COUNT = 9 };

// The half extent of the largest world the road map shows whole, in map units.
constexpr float world_reach = 2280000.0f;

// Entry i belongs to toggle i and to bit i of road_map_layers; the three must keep the same order.
const char* const layer_help[TOGGLE_COUNT] = {
    "@@qh_sh_city_name@@", "@@qh_sh_road_name@@", "@@qh_sh_dealers@@", "@@qh_sh_gas_stations@@",
    "@@qh_sh_services@@",  "@@qh_sh_scales@@",    "@@qh_sh_hotels@@",  "@@qh_sh_weather@@",
    "@@qh_sh_your_trucks@@"};

// Null when the view is absent or is not a map; the callers then leave out the map work and still
// handle the rest of the page.
area_map_view_t* map_of(const ui_handler_t* page) {
  return dynamic_cast<area_map_view_t*>(window_view(page, MAP_VIEW));
}

int view_id(const ui_view_t* view) { return view ? view->get_rid() : -1; }

}  // namespace

// ---- road map ----

void notebook_roadmap_handler_t::on_wcreate() {
  notebook_page_t::on_wcreate();
  // Set when the window is created and not when it is shown, so the layers the player picks last
  // from one showing to the next.
  road_map_layers = MAP_SHOW_CITY_NAMES | MAP_SHOW_GAS;
}

void notebook_roadmap_handler_t::on_wshow() {
  if (area_map_view_t* map = map_of(this)) {
    bridge_registry_t* r = get_bridge_registry();
    // Stays at the origin when the base controller cannot be reached; reach then stays 0 too, and
    // the height falls back to the largest world.
    float p[3] = {0, 0, 0};
    orvex::quat_t q;
    // The camera over the origin sees as far as it stands high: a map smaller than the largest world
    // is seen from just above its farthest node or city, with room round it for the names, so that its
    // roads and cities can be told apart. The
    // view's field of view (70 degrees, tan 35 = 0.7) spans its height; its width is wider by the aspect.
    float reach = 0.0f;
    // map_of has just found this same view, so the pointer is not null here.
    const ui_rect_t& box = window_view(this, MAP_VIEW)->rect;
    // The absolute values make the result independent of which way the box's y runs. A box without
    // height counts as square, which avoids a division by zero.
    const float aspect = std::fabs(box.y0 - box.y1) > 0.0f ? std::fabs(box.x1 - box.x0) / std::fabs(box.y0 - box.y1) : 1.0f;
    if (r)
      with_pinned<base_ctrl_t>(r->base_ctrl, [&](base_ctrl_t& c) {
        c.get_viewer_position(p);
        c.get_viewer_orientation(&q);
        auto reach_to = [&](const float* at) {
          // Distances are taken from the origin along x and z, and x is divided by the aspect
          // because a wider view covers more of it. At aspect 2 a node at x 800000 counts as
          // 400000.
          reach = std::fmax(reach, std::fmax(std::fabs(at[0]) / aspect, std::fabs(at[2])));
        };
        for (int32_t i = 0; i < c.map.node_array.count(); ++i) reach_to(c.map.node_array[i].position);
        // A city's picture may stand past the last node (a dock's yard reaches beyond its road).
        for (int32_t i = 0; i < c.map.item_array.count(); ++i)
          if (c.map.item_array.valid(i) && c.map.item_array[i].type == ITEM_CITY) reach_to(c.map.item_array[i].points[0]);
      });
    // The factor 1.3 is the room for the names. A reach of 700000 gives 1000000 and then 1300000;
    // a reach of 1400000 would give 2600000 and is held at world_reach. A reach of 0, with no node
    // or city found, takes world_reach as well.
    const float height = reach > 0.0f ? std::fmin(world_reach, reach / 0.7f * 1.3f) : world_reach;
    map->centre = orvex::vec_t(p[0], p[1], p[2]);
    map->heading = q;
    map->zoom = height;
    map->city_index = -1;
    // Roads keep a width that reads at the map's scale: a few pixels however small the map.
    map->road_half_width = std::fmax(7000.0f * height / world_reach, height * 0.008f);
    // The player's arrow likewise, and larger than a city's picture, which it stands on at the start.
    map->arrow_size = std::fmax(21000.0f * height / world_reach, height * 0.06f);
    map->follow = 0;
    map->labels_dirty = 1;
    // The rebuild covers the full world on all five axes whatever the zoom, so its content does
    // not depend on the height chosen above.
    bounds5_t world{};
    for (int k = 0; k < 5; ++k) {
      world.min[k] = -world_reach;
      world.max[k] = world_reach;
    }
    map->rebuild(world);
    map->show_flags = road_map_layers;
    map->city_label_colour = 0xFFFFFFFFu;
    map->labels_dirty = 1;
  }
  // The buttons are set from the stored bits at each showing, so they match the layers given to
  // the map. A missing button is skipped.
  for (int i = 0; i < TOGGLE_COUNT; ++i)
    if (auto* b = dynamic_cast<ui_button_t*>(window_view(this, FIRST_TOGGLE + 10 * i)))
      b->set_checked((road_map_layers >> i) & 1);
  notebook_page_t::on_wshow();
}

void notebook_roadmap_handler_t::on_whide() {
  if (area_map_view_t* map = map_of(this)) {
    // Only the view is put back to its defaults; road_map_layers keeps the player's choice, and
    // on_wshow writes it into the view again.
    map->show_flags = MAP_SHOW_DEFAULT;
    map->city_label_colour = 0xFFFFFFFFu;
    map->labels_dirty = 1;
  }
  ui_handler_t::on_whide();
}

bool notebook_roadmap_handler_t::handle(ui_view_t* view, int type, ui_act_param_t* param) {
  notebook_page_t::handle(view, type, param);
  const int id = view_id(view);
  const int offset = id - FIRST_TOGGLE;
  // Accepts exactly the nine toggle ids: 230 has offset 30 and index 3, while 235 fails the
  // remainder, 290 fails the count, and a missing view (-1) gives a negative offset.
  const bool toggle = offset >= 0 && offset % 10 == 0 && offset / 10 < TOGGLE_COUNT;
  if (type == UI_ACT_PRESS && toggle) {
    const uint32_t bit = 1u << (offset / 10);
    // The new state comes from the byte behind data when there is one, otherwise from the word;
    // without a parameter the toggle counts as off.
    const bool on = param && (param->data ? *static_cast<const uint8_t*>(param->data) != 0 : param->word != 0);
    // Only the pressed layer's bit changes. Button 230 sets or clears bit 3, the value 8, and the
    // other layers stay.
    road_map_layers = on ? road_map_layers | bit : road_map_layers & ~bit;
    if (area_map_view_t* map = map_of(this)) {
      map->show_flags = road_map_layers;
      map->city_label_colour = 0xFFFFFFFFu;
      map->labels_dirty = 1;
    }
  }
  // The help is written on a press too, so a toggle names its layer even if the line was blanked
  // since it got the focus.
  if (type == UI_ACT_FOCUS || type == UI_ACT_PRESS) {
    if (id == MAP_VIEW) show_quick_help("@@qh_road_map@@");
    if (toggle) show_quick_help(layer_help[offset / 10]);
  } else if (type == UI_ACT_UNFOCUS) {
    show_quick_help(nullptr);
  }
  return false;
}

// ---- economy ----

namespace {

enum : int {
  TEXT_TOTAL_JOBS = 10,
  TEXT_TOTAL_DISTANCE = 20,
  TEXT_TOTAL_INCOME = 30,
  TEXT_BALANCE = 40,
  TEXT_LOAN = 50,
  TEXT_GROSS = 60,
  TEXT_COSTS = 70,
  TEXT_LOAN_COST = 80,
  TEXT_NET = 90,
  LIST_TRUCKS = 100,
  VIEW_DRIVER_STATS = 101,
  BUTTON_MODE = 150,
  TEXT_MODE_HINT = 165,
  VIEW_MODE_CHANGE = 170,
  VIEW_OWNER = 200,
  TEXT_HQ_CITY = 210,
  TEXT_MODE = 220,
  BUTTON_BORROW = 300,
  BUTTON_REPAY = 310,
};

inline constexpr int32_t owner_price = 100000;
// Prestige needed to become boss; exactly 50 is enough, since the test refuses only lower values.
// The same holds for owner_price and the balance.
inline constexpr int32_t boss_prestige = 50;

const char* economy_help(int id, int32_t mode) {
  switch (id) {
    case TEXT_TOTAL_JOBS: return "@@qh_ep_total_jobs@@";
    case TEXT_TOTAL_DISTANCE: return "@@qh_ep_total_dist@@";
    case TEXT_TOTAL_INCOME: return "@@qh_ep_total_income@@";
    case TEXT_BALANCE: return "@@qh_ep_acount_bal@@";
    case TEXT_LOAN: return "@@qh_ep_loan_dept@@";
    case TEXT_GROSS: return "@@qh_ep_lw_gross@@";
    case TEXT_COSTS: return "@@qh_ep_lw_costs@@";
    case TEXT_LOAN_COST: return "@@qh_ep_lw_loan_cost@@";
    case TEXT_NET: return "@@qh_ep_lw_net_income@@";
    case VIEW_DRIVER_STATS: return "@@qh_ep_driver_stats@@";
    // The one button offers the next career, so its help depends on the present one: an employee
    // is told about owner, any other mode about boss.
    case BUTTON_MODE: return mode == CAREER_EMPLOYEE ? "@@qh_ep_change_mode_oo@@" : "@@qh_ep_change_mode_cb@@";
    case BUTTON_BORROW: return "@@qh_ep_borrow_but@@";
    case BUTTON_REPAY: return "@@qh_ep_repay_but@@";
    default: return nullptr;
  }
}

// Returns a string of its own, so several amounts can stand in one call without sharing a buffer.
std::string money(int32_t value) {
  char b[64];
  format_money(value, b, sizeof b);
  return b;
}

void activate(const ui_handler_t* page, int id, bool on) {
  if (ui_view_t* v = window_view(page, id)) v->activate(on);
}

}  // namespace

// The base goes first: it uses up the key press that opened the notebook. The three fills then
// read the economy afresh, so nothing from an earlier showing remains.
void notebook_economy_handler_t::on_wshow() {
  notebook_page_t::on_wshow();
  fill_trucks_list();
  fill_statistics();
  show_mode();
}

bool notebook_economy_handler_t::handle(ui_view_t* view, int type, ui_act_param_t* param) {
  notebook_page_t::handle(view, type, param);
  economy_ctrl_t* e = notebook_economy();
  const int id = view_id(view);
  if (type == UI_ACT_FOCUS) {
    if (const char* help = economy_help(id, e ? e->get_career_mode() : CAREER_NONE)) show_quick_help(help);
  } else if (type == UI_ACT_UNFOCUS) {
    show_quick_help(nullptr);
  } else if (type == UI_ACT_PRESS && e) {
    // Reached only with an economy; without one the presses are ignored, while the help texts
    // still work.
    if (id == BUTTON_MODE) change_player_mode();
    if (id == BUTTON_BORROW) change_loan(false);
    if (id == BUTTON_REPAY) change_loan(true);
  }
  return false;
}

void notebook_economy_handler_t::fill_statistics() {
  economy_ctrl_t* e = notebook_economy();
  if (!e) return;
  const player_profile_t& p = e->player();
  char b[1024];
  set_view_text(this, TEXT_TOTAL_INCOME, "value", money(p.income_total));
  std::snprintf(b, sizeof b, "%d", p.jobs_total);
  set_view_text(this, TEXT_TOTAL_JOBS, "value", b);
  format_number_colored(p.distance_total, b, sizeof b, 0xFFFFFFFFu);
  set_view_text(this, TEXT_TOTAL_DISTANCE, "value", b);
  set_view_text(this, TEXT_COSTS, "value", money(p.last_week_costs));
  // Summed in 64 bits and then held to the 32-bit range that money takes: two trucks with
  // 1500000000 each make 3000000000, shown as 2147483647 instead of wrapping to a negative amount.
  int64_t gross = 0;
  for (const owned_truck_t& t : p.trucks) gross += t.income_last_week;
  const int32_t gross32 = static_cast<int32_t>(std::clamp<int64_t>(gross, INT32_MIN, INT32_MAX));
  set_view_text(this, TEXT_GROSS, "value", money(gross32));
  set_view_text(this, TEXT_LOAN_COST, "value", money(p.loan_cost));
  // Uses the held gross, so the net agrees with the figures shown beside it: gross 5000, loan cost
  // 300 and costs 1200 give 3500. The subtraction is done in 64 bits and its lower end is held
  // before the cast.
  const int64_t net = static_cast<int64_t>(gross32) - p.loan_cost - p.last_week_costs;
  set_view_text(this, TEXT_NET, "value", money(static_cast<int32_t>(std::max<int64_t>(net, INT32_MIN))));
  set_view_text(this, TEXT_BALANCE, "value", money(e->get_money()));
  // A loan above zero is written in another colour than a loan that is paid off.
  format_money_colored(p.loan, b, sizeof b, p.loan <= 0 ? 0xFFFFFFFFu : 0xFF0000FFu);
  set_view_text(this, TEXT_LOAN, "value", b);
  // Both buttons get a state at every fill, so neither stays as it was.
  activate(this, BUTTON_REPAY, e->can_repay());
  activate(this, BUTTON_BORROW, e->can_borrow());
}

void notebook_economy_handler_t::change_loan(bool repay) {
  economy_ctrl_t* e = notebook_economy();
  if (!e) return;
  // The frame's status line is rewritten only when the economy reports an amount above zero. The
  // page's own figures are filled in either case, which also renews the state of both loan
  // buttons.
  if ((repay ? e->repay(economy_ctrl_t::loan_step) : e->borrow(economy_ctrl_t::loan_step)) > 0) refresh_notebook_money();
  fill_statistics();
}

// Moves the player one career up, from employee to owner by money or otherwise to boss by
// prestige. A refused change shows a warning and returns before anything is stored or redrawn.
void notebook_economy_handler_t::change_player_mode() {
  economy_ctrl_t* e = notebook_economy();
  if (!e) return;
  int level = 0;
  if (e->get_career_mode() == CAREER_EMPLOYEE) {
    if (e->get_money() < owner_price) {
      show_message_box("@@ui_warning@@", "@@ui_earn_10000_to_change@@", MSGBOX_CLOSE, false);
      return;
    }
    e->change_mode(CAREER_OWNER);
    level = 1;
  } else {
    if (e->get_prestige() < boss_prestige) {
      show_message_box("@@ui_warning@@", "@@ui_silver_star@@", MSGBOX_CLOSE, false);
      return;
    }
    e->change_mode(CAREER_BOSS);
    level = 2;
  }
  // The careers a later game offers never shrink.
  const cvar_t* stored = vxapi::cvar_get("g_level");
  // A missing variable counts as 0. The larger value is stored, so reaching owner (1) in one game
  // keeps a 2 earned in another.
  const int had = stored ? std::atoi(stored->string_value()) : 0;
  set_cvar_int("g_level", std::max(had, level));
  // Stored after the variable is set, so that the configuration written has the new level.
  vxapi::process_store_cfg("/config.cfg");
  show_mode();
  // Called for more than the rows: it also changes the caption and hint of the mode button and
  // hides or shows the views that depend on the career.
  fill_trucks_list();
  // The frame decides from the career whether the trucks and planning tabs are active, so without
  // this refresh they would keep their old state until the next one.
  if (bridge_registry_t* r = get_bridge_registry())
    if (c_item_t* frame = r->find_window("menu", "notebook"))
      if (ui_window_t* w = ui_window_of(frame))
        if (auto* h = dynamic_cast<notebook_handler_t*>(w->get_handler())) h->refresh_notebook_status();
}

void notebook_economy_handler_t::fill_trucks_list() {
  economy_ctrl_t* e = notebook_economy();
  if (!e) return;
  if (auto* list = dynamic_cast<ui_list_t*>(window_view(this, LIST_TRUCKS))) {
    list->clear();
    for (const owned_truck_t& t : e->player().trucks) {
      // These defaults stand for a truck without a driver.
      char name[128] = "@@ui_no_driver@@", face[128] = "face00.mat";
      if (const driver_t* d = t.driver) {
        // The defaults are emptied first, so a driver whose name is not found is not listed as a
        // missing driver.
        name[0] = face[0] = 0;
        e->get_driver_name(d->name, name, sizeof name, face, sizeof face);
        // The player's row takes the name from the profile but keeps the face looked up above.
        if (d->flags & DRIVER_PLAYER) std::snprintf(name, sizeof name, "%s", e->player().name);
      }
      char row[4096];
      // Twelve fields divided by bars, in the order the row's layout reads them: truck picture,
      // face and name, then jobs, income and distance for last week, this week and in total. The
      // format and the arguments must change together.
      std::snprintf(row, sizeof row, "truck_icon%d|%s|%s|%u|%s|%u|%u|%s|%u|%u|%s|%u", static_cast<int>(t.truck_number),
                    face, name, static_cast<unsigned>(t.jobs_last_week), money(t.income_last_week).c_str(),
                    t.distance_last_week, static_cast<unsigned>(t.jobs_this_week),
                    money(t.income_this_week).c_str(), t.distance_this_week, t.jobs_total,
                    money(t.income_total).c_str(), t.distance_total);
      ui_list_item_t item;
      item.zml = row;
      item.mask = LIST_ZML;
      list->append_item(item);
    }
  }
  // Only these two careers have a next one; in other modes the view for changing it is hidden.
  if (e->get_career_mode() == CAREER_EMPLOYEE || e->get_career_mode() == CAREER_OWNER) {
    const bool employee = e->get_career_mode() == CAREER_EMPLOYEE;
    set_view_text(this, BUTTON_MODE, "value", employee ? "@@ui_switch_to_owner@@" : "@@ui_switch_to_boss@@");
    set_view_text(this, TEXT_MODE_HINT, "value", employee ? "@@ui_switch_to_owner_hlp@@" : "@@ui_switch_to_boss_hlp@@");
    show_view(this, VIEW_MODE_CHANGE, true);
  } else {
    show_view(this, VIEW_MODE_CHANGE, false);
  }
  show_view(this, VIEW_OWNER, e->get_career_mode() > CAREER_EMPLOYEE);
}

void notebook_economy_handler_t::show_mode() {
  economy_ctrl_t* e = notebook_economy();
  if (!e) return;
  static const char* const sentences[] = {"@@ui_currently_in@@ @@ui_employee@@ @@ui_mode@@",
                                          "@@ui_currently_in@@ @@ui_owner_op@@ @@ui_mode@@",
                                          "@@ui_currently_in@@ @@ui_boss@@ @@ui_mode@@"};
  // The sentences start at employee, so the index is the mode less one. A mode outside the range
  // leaves the text as it was.
  if (e->get_career_mode() >= CAREER_EMPLOYEE && e->get_career_mode() <= CAREER_BOSS) set_view_text(this, TEXT_MODE, "value", sentences[e->get_career_mode() - 1]);
  // The blank remains whenever a later test fails, so the field does not keep a city from an
  // earlier showing.
  std::string city = " ";
  bridge_registry_t* r = get_bridge_registry();
  const int32_t hq = e->player().headquarters_item;
  if (r && hq >= 0)
    with_pinned<base_ctrl_t>(r->base_ctrl, [&](base_ctrl_t& c) {
      // The headquarters is kept as an index into the map's items, so it is checked against the
      // present count before use.
      if (hq >= c.map.item_array.count()) return;
      const float* at = c.map.item_array[hq].points[0];
      // Larger than the distances expected on a map, so the first city found replaces it. The
      // comparison is strict: of two equally near cities the earlier one stays.
      double best = 1e18;
      int32_t found = -1;
      for (int32_t i = 0; i < c.map.item_array.count(); ++i) {
        const misc_item_t& it = c.map.item_array[i];
        if (it.type != ITEM_CITY) continue;
        const double dx = it.points[0][0] - at[0], dy = it.points[0][1] - at[1], dz = it.points[0][2] - at[2];
        const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
        if (d < best) {
          best = d;
          found = i;
        }
      }
      const resource_server_t* rs = c.resource_server;
      if (found < 0 || !rs || !rs->cities) return;
      // The item's parameter 4 is the index of its city record. It is checked against the table
      // before use, and a record with an empty name leaves the blank.
      const int32_t def = static_cast<int32_t>(item_param(c.map.item_array[found], 4));
      if (def >= 0 && def < rs->count(RS_CITIES) && rs->cities[def].name[0]) city = rs->cities[def].name;
    });
  set_view_text(this, TEXT_HQ_CITY, "value", city);
}
