// The notebook's planning page: the jobs offered in a city, filtered by
// company and sorted by a key, and the plan of the current truck's driver.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <string>

#include "base/bridge_registry.h"
#include "base/engine_api.h"
#include "base/game_tables.h"
#include "base/game_text.h"
#include "base/item_lock.h"
#include "base/job_planning_calls.h"
#include "base/message_box.h"
#include "game/economy_ctrl.h"
#include "game/game_ctrl.h"
#include "road/base_ctrl.h"
#include "road/resources/def_loading.h"
#include "road/resources/resource_records.h"
#include "road/resources/resource_server.h"
#include "ui/ui_arrow.h"
#include "ui/ui_button.h"
#include "ui/ui_list.h"
#include "windows/notebook.h"
#include "windows/window_views.h"
#include "vx/gfx.h"
#include "vx/zml.h"

// The comparison function gets only the list and two row numbers, so the page's sort_key is copied
// here just before each sort.
uint32_t job_sort_key = 0;

namespace {

enum : int {
  MAP_PICTURE = 110,
  // A city's button has the id 10000 plus its index, so city 12 is 10012. Presses are turned back
  // into an index by the same subtraction.
  FIRST_CITY_BUTTON = 10000,
  LAST_CITY_BUTTON = 11000,
  TEXT_CITY = 120,
  LIST_JOBS = 130,
  BUTTON_HAULED = 140,
  BUTTON_PLANNED = 150,
  TEXT_OUTLOOK = 155,
  // Four ids in a row from here belong to the company tabs, and four from FIRST_SORT to the sort
  // buttons.
  FIRST_TAB = 200,
  FIRST_SORT = 250,
  BUTTON_SWAP = 300,
  HOVER_SWAP = 301,
};

inline constexpr uint32_t grey = 0xFF808080u;
inline constexpr uint32_t white = 0xFFFFFFFFu;
// A row without a job has no prestige either: its prestige picture (field 8) is drawn clear.
const char* const not_available =
    "!empty.mat|!empty.mat| | |!empty.mat| | | |color=00000000| | | |@@ui_not_available@@";
// The row for a transfer job, with its fields laid out like those of not_available.
const char* const passage = "!empty.mat|!empty.mat| | |!empty.mat| | | |color=00000000| | | |@@ui_passage@@";

// Where a dock lies: its edge's city and company (-1 for none).
struct dock_place_t {
  int32_t city = -1;
  int32_t company = -1;
};

base_ctrl_t* base_ctrl() {
  bridge_registry_t* r = get_bridge_registry();
  return r && r->base_ctrl ? dynamic_cast<base_ctrl_t*>(entity_of_item(r->base_ctrl)) : nullptr;
}

// Both numbers stay -1 unless the dock exists, its edge index is within the map and the edge is a
// prefab. Callers test for -1 instead of handling an error.
dock_place_t place_of(const economy_ctrl_t& e, const base_ctrl_t* ctrl, int32_t dock) {
  dock_place_t p;
  const loading_dock_t* d = e.dock_at(dock);
  if (!ctrl || !d) return p;
  const int32_t edge = d->edge;
  if (edge < 0 || edge >= ctrl->map.edge_array.count()) return p;
  const edge_t& ed = ctrl->map.edge_array[edge];
  if (ed.type != EDGE_PREFAB) return p;
  // A dock's prefab edge keeps its city in the material word.
  p.city = ed.material;
  p.company = ed.prefab.company;
  return p;
}

// An index outside the table gives an empty text, so the -1 of an unknown place can be passed
// straight in.
const char* city_name(const base_ctrl_t* ctrl, int32_t city) {
  const resource_server_t* rs = ctrl ? ctrl->resource_server : nullptr;
  return rs && rs->cities && city >= 0 && city < rs->count(RS_CITIES) ? rs->cities[city].name : "";
}
const char* company_icon(const base_ctrl_t* ctrl, int32_t company) {
  const resource_server_t* rs = ctrl ? ctrl->resource_server : nullptr;
  return rs && rs->companies && company >= 0 && company < rs->count(RS_COMPANIES) ? rs->companies[company].icon : "";
}

// Null when no truck is selected or the selected one has no driver.
driver_t* current_driver() { return notebook_current_truck ? notebook_current_truck->driver : nullptr; }

// A missing view gives -1, which matches none of the ids above.
int view_id(const ui_view_t* view) { return view ? view->get_rid() : -1; }

// Indexed by arrow: 0 is the job pointed at in the list, 1 the hauled job and 2 the planned one.
const uint32_t arrow_colours[3] = {0xFF9E6343u, 0xFF0002FFu, 0xFF002268u};
inline constexpr uint32_t planned_arrow_colour = 0xFF0044D0u;

}  // namespace

// Makes the three arrows once and keeps them hidden until update_arrows has a job to draw.
void notebook_planning_handler_t::on_wcreate() {
  notebook_page_t::on_wcreate();
  ui_window_t* w = get_window();
  for (c_item_t*& a : arrows) {
    a = ui_spawn_ci("ui.comp.arrow");
    auto* v = a ? dynamic_cast<ui_view_t*>(entity_of_item(a)) : nullptr;
    if (!v || !ui_init_ci(a) || !w || !w->insert_view(v, nullptr)) {
      // An arrow that failed any step is left null, and update_arrows passes over it.
      a = nullptr;
      continue;
    }
    v->ui_setup();
    v->show(false);
  }
}

// Builds one button for each placed city that has a readable definition. on_wshow calls it on the
// first show alone, as a second call would add the buttons again.
void notebook_planning_handler_t::spawn_city_buttons() {
  const base_ctrl_t* ctrl = base_ctrl();
  ui_view_t* picture = window_view(this, MAP_PICTURE);
  ui_window_t* w = get_window();
  const resource_server_t* rs = ctrl ? ctrl->resource_server : nullptr;
  if (!notebook_economy() || !picture || !w || !rs || !rs->cities) return;
  const ui_rect_t r = picture->rect;
  // City positions are given on a grid from 0 to 511 over the picture, and the factors stretch it
  // to the picture's real size. The y factor is y0 - y1, because y0 is the upper edge and y grows
  // upwards.
  const float sx = (r.x1 - r.x0) / 511.0f, sy = (r.y0 - r.y1) / 511.0f;
  // The map picture names the cities this map places: the definitions serve every map.
  for (const int32_t i : ctrl->placed_cities()) {
    // A larger index would give an id beyond LAST_CITY_BUTTON, which handle does not take for a
    // city.
    if (i > LAST_CITY_BUTTON - FIRST_CITY_BUTTON) break;
    const std::string path = std::string("/defs/cities/") + rs->cities[i].file_name + ".def";
    def_file_t city(path.c_str(), "city");
    if (!city.object()) continue;
    // With a picture from x0 = 100 to x1 = 611 the factor is 1, and a posx of 50 lands at 150.
    const float px = r.x0 + std::strtof(city.value("posx"), nullptr) * sx;
    const float py = r.y0 - std::strtof(city.value("posy"), nullptr) * sy;
    c_item_t* item = ui_spawn_ci("ui.comp.common.button");
    auto* b = item ? dynamic_cast<ui_view_t*>(entity_of_item(item)) : nullptr;
    if (!b) continue;
    char text[512];
    // The rectangle is written as left, right, top, bottom, 200 wide and 32 high around the city's
    // point: a point at 150, 550 gives "50 250 566 534".
    std::snprintf(text, sizeof text, "%g %g %g %g", static_cast<double>(px - 100), static_cast<double>(px + 100),
                  static_cast<double>(py + 16), static_cast<double>(py - 16));
    b->set_field("rect", text);
    std::snprintf(text, sizeof text, "%d", FIRST_CITY_BUTTON + i);
    b->set_field("id", text);
    b->set_field("look", "6");
    b->set_field("layer", "3");
    // The value joins the two alignments, the offset as a whole number and the name shown, in that
    // order.
    std::snprintf(text, sizeof text, "%s|%s|%d|%s", city.value("halign"), city.value("valign"),
                  std::atoi(city.value("hoffset")), city.value("name"));
    b->set_field("value", text);
    // The fields are set before the button is initialised, and it is set up only once it is in the
    // window.
    if (ui_init_ci(item) && w->insert_view(b, nullptr)) b->ui_setup();
  }
}

// Draws arrow k from the button of the city where the job starts to that of the city where it
// ends. A null job hides the arrow, so callers also use this to clear it.
void notebook_planning_handler_t::update_arrows(int k, const job_t* job) {
  if (k < 0 || k > 2 || !arrows[k]) return;
  auto* arrow = dynamic_cast<ui_arrow_t*>(entity_of_item(arrows[k]));
  if (!arrow) return;
  economy_ctrl_t* e = notebook_economy();
  const base_ctrl_t* ctrl = base_ctrl();
  // Without a job or an economy both places stay at -1, and the arrow is hidden below.
  const dock_place_t from = job && e ? place_of(*e, ctrl, job->source_dock) : dock_place_t{};
  const dock_place_t to = job && e ? place_of(*e, ctrl, job->destination_dock) : dock_place_t{};
  ui_view_t* a = from.city >= 0 ? window_view(this, FIRST_CITY_BUTTON + from.city) : nullptr;
  ui_view_t* b = to.city >= 0 ? window_view(this, FIRST_CITY_BUTTON + to.city) : nullptr;
  // A dock outside every city (or a city without its button) has nowhere to point.
  if (!job || !a || !b) {
    arrow->show(false);
    return;
  }
  // Only the list's arrow changes colour for a planned job; the other two keep theirs.
  const uint32_t colour = k == 0 && (job->flags & JOB_PLANNED) ? planned_arrow_colour : arrow_colours[k];
  // The marker stays at -1 unless the load is picked up and the selected truck belongs to a hired
  // driver. Then it is that driver's progress on the route.
  float marker = -1.0f;
  const owned_truck_t* own = e ? e->player().own_truck() : nullptr;
  if ((job->flags & JOB_PICKED_UP) && notebook_current_truck && notebook_current_truck != own &&
      notebook_current_truck->driver)
    marker = notebook_current_truck->driver->route_progress;
  // The middle of a button, cut to whole numbers: edges at 50 and 250 give 150.
  auto centre = [](const ui_view_t* v, int* x, int* y) {
    *x = static_cast<int>((v->rect.x0 + v->rect.x1) * 0.5f);
    *y = static_cast<int>((v->rect.y0 + v->rect.y1) * 0.5f);
  };
  int x1, y1, x2, y2;
  centre(a, &x1, &y1);
  centre(b, &x2, &y2);
  arrow->set_arrow(x1, y1, x2, y2, 4, colour, marker);
  arrow->show(true);
}

// Writes the cargo's name into view 100 of the pointer's window, so the tip belongs to the pointer
// and not to this page. A null job blanks it.
void notebook_planning_handler_t::show_cargo(const job_t* job) {
  c_item_t* pointer = ui_pget(0);
  ui_window_t* pw = pointer ? ui_window_of(pointer) : nullptr;
  ui_view_t* tip = pw ? pw->find_view(100) : nullptr;
  if (!tip) return;
  if (!job) {
    tip->set_field("text", " ");
    return;
  }
  economy_ctrl_t* e = notebook_economy();
  const cargo_t* c = e ? e->cargo_at(job->cargo) : nullptr;
  if (!c) return;
  const std::string path = std::string("/defs/cargos/") + c->name + ".def";
  def_file_t cargo(path.c_str(), "cargo");
  if (!cargo.object()) return;
  // The cargo's name is shown as text, never as markup.
  std::string name;
  // Dropping both brackets is enough to keep tags out: "Coal <b>" becomes "Coal b".
  for (const char* c = cargo.value("name"); *c; ++c)
    if (*c != '<' && *c != '>') name += *c;
  int ww = 0, wh = 0;
  if (r_context_t* context = ui_context()) vxapi::gfx_get_window_size(context, &ww, &wh);
  // The bounds have to be set before the text is measured below.
  zml_set_bounds(ww, wh, &tip->rect, tip->scaled);
  char text[1024];
  // Measured in the same font as the final text, so that the boxes fit the name.
  std::snprintf(text, sizeof text, "<font @@__fnt_sml@@>%s</font>", name.c_str());
  ui_rect_t b;
  const float width = zml_get_bounds(text, &b) ? std::fabs(b.x1 - b.x0) : 0.0f;
  // Two boxes lie under the name: a black one and, moved in by 2, a light one smaller by 4, which
  // leaves a border of 2 on each side. A name 80 wide gives boxes of 100 by 28 and 96 by 24.
  std::snprintf(text, sizeof text,
                "<img src=/materials/ui/white.mat color=ff000000 width=%.1f height=%.1f><ret><offset hshift=2 "
                "vshift=2><img src=/materials/ui/white.mat color=ffF1FFFF width=%.1f height=%.1f><ret><offset "
                "hshift=8 vshift=8><color value=ff000000><font @@__fnt_sml@@>%s</font>",
                static_cast<double>(width + 20), 28.0, static_cast<double>(width + 16), 24.0, name.c_str());
  tip->set_field("text", text);
}

// Writes the twelve fields of a job's row, split by '|', for both the list and the two job
// buttons. It returns false and leaves out untouched when the cargo or its definition cannot be
// found.
bool notebook_planning_handler_t::job_row(const job_t& job, bool greyed, char* out, size_t size) const {
  economy_ctrl_t* e = notebook_economy();
  const base_ctrl_t* ctrl = base_ctrl();
  const cargo_t* c = e ? e->cargo_at(job.cargo) : nullptr;
  if (!c) return false;
  const std::string cargo_file = std::string("/defs/cargos/") + c->name + ".def";
  def_file_t cargo(cargo_file.c_str(), "cargo");
  if (!cargo.object()) return false;
  char icon[128];
  std::snprintf(icon, sizeof icon, "%s", cargo.value("ico"));
  const dock_place_t from = place_of(*e, ctrl, job.source_dock), to = place_of(*e, ctrl, job.destination_dock);
  char pickup[128], delivery[128], pay[128];
  // The times and the pay carry their own colour, so greying a row means formatting them
  // differently here.
  format_game_time(static_cast<int>(job.ready_time), pickup, sizeof pickup, greyed ? grey : white);
  format_game_time(static_cast<int>(job.deadline), delivery, sizeof delivery, greyed ? grey : white);
  if (greyed)
    format_money_colored(job.pay, pay, sizeof pay, grey);
  else
    format_money(job.pay, pay, sizeof pay);
  // A set flag becomes -1, which %x prints as ffffffff; a clear one prints as 0.
  auto bit = [&](uint32_t f) { return (job.flags & f) ? -1 : 0; };
  std::snprintf(out, size, "%s|%s|%s|%s|%s|%s|%s|%s|%s|%x|%x|%x", icon, company_icon(ctrl, from.company),
                city_name(ctrl, from.city), pickup, company_icon(ctrl, to.company), city_name(ctrl, to.city), delivery,
                pay, quarter_image_span(static_cast<int16_t>(job.minimum_prestige)), bit(JOB_OVERWEIGHT),
                bit(JOB_FRAGILE), bit(JOB_TIMED));
  return true;
}

void notebook_planning_handler_t::on_wshow() {
  // Set ahead of the base call so that it is in place when the base page is shown.
  require_driver = 1;
  notebook_page_t::on_wshow();
  // The city buttons have to exist before a city is pressed further down.
  if (first_show) {
    spawn_city_buttons();
    // Pressed as the player would, so the button shows the order the list has.
    if (auto* sort = dynamic_cast<ui_button_t*>(window_view(this, FIRST_SORT + static_cast<int>(sort_key))))
      sort->press();
    else
      set_sort_key(sort_key);
    first_show = 0;
  }
  // Sets up the tabs and clears the dock filter for the city last shown, which may be -1 for none.
  show_city(current_city);
  // The page opens on the city the player stands in.
  int32_t city = -1;
  if (bridge_registry_t* r = get_bridge_registry())
    with_pinned<base_ctrl_t>(r->base_ctrl, [&](base_ctrl_t& c) {
      // Only a game controller knows the player's city; with another controller it stays -1.
      if (const auto* g = dynamic_cast<const game_ctrl_t*>(&c)) city = g->get_player_city();
    });
  // When the city has no button, the branch below makes the two calls that a press leads to in
  // handle.
  auto* city_button = city >= 0 ? dynamic_cast<ui_button_t*>(window_view(this, FIRST_CITY_BUTTON + city)) : nullptr;
  if (city_button) {
    city_button->press();
  } else if (city >= 0) {
    show_city(city);
    fill_job_list(city);
  } else {
    fill_job_list(current_city);
  }
  // No row is pointed at yet. The next two calls bring the other arrows up to date.
  update_arrows(0, nullptr);
  fill_current_jobs(true);
  fill_current_jobs(false);
  ensure_driven_truck();
  show_outlook();
}

// The offers depend on the driver, through his free time and his plan, so a new truck means a new
// list as well as new job buttons.
void notebook_planning_handler_t::on_truck_selected() {
  for (int k = 0; k < 3; ++k) update_arrows(k, nullptr);
  fill_job_list(current_city);
  fill_current_jobs(true);
  fill_current_jobs(false);
  // A swap happens only while the player's truck stands on a loading dock.
  economy_ctrl_t* e = notebook_economy();
  // Stays false without an economy, without a truck, for the player's own truck and when the
  // player is on no edge.
  bool can_swap = false;
  if (bridge_registry_t* r = get_bridge_registry(); r && e && notebook_current_truck &&
                                                    notebook_current_truck != e->player().own_truck()) {
    const edge_t* edge = player_edge_of(r);
    if (edge)
      with_pinned<base_ctrl_t>(r->base_ctrl, [&](base_ctrl_t& c) { can_swap = c.is_loading_dock(edge); });
  }
  if (ui_view_t* swap = window_view(this, BUTTON_SWAP)) swap->activate(can_swap);
  show_outlook();
}

// Waits for the answer to the question swap_with_driver asked. While the box is open it returns
// and looks again on the next call.
void notebook_planning_handler_t::handler() {
  notebook_page_t::handler();
  if (!pending_question) return;
  const uint32_t answer = message_box_answer();
  if (answer & MSGBOX_OPEN) return;
  driver_t* d = pending_swap_driver;
  // Only question 1 with the first button counts as a yes.
  const bool yes = pending_question == 1 && (answer & MSGBOX_FIRST);
  // Both fields are cleared before anything is done, so one answer cannot start two swaps.
  pending_question = 0;
  pending_swap_driver = nullptr;
  economy_ctrl_t* e = notebook_economy();
  // The driver asked about, as long as he still drives one of the hired trucks.
  if (!yes || !e || !d || !d->truck || d->truck == e->player().own_truck()) return;
  // The planning calls are a separate interface of the economy; without it no swap is made.
  if (auto* planner = dynamic_cast<job_planning_calls_t*>(e)) planner->swap_with_driver(d);
  refresh_truck_bar();
}

// Swaps the player with the selected truck's driver. It does nothing for the player's own truck or
// one without a driver, and a driver without a load is refused with a message.
void notebook_planning_handler_t::swap_with_driver() {
  economy_ctrl_t* e = notebook_economy();
  owned_truck_t* t = notebook_current_truck;
  if (!e || !t || t == e->player().own_truck() || !t->driver) return;
  driver_t* d = t->driver;
  if (!d->hauled_job) {
    show_message_box("@@ui_warning@@", "@@ui_driver_not_hauling@@", MSGBOX_CLOSE, false);
    return;
  }
  const owned_truck_t* own_truck = e->player().own_truck();
  const driver_t* own = own_truck ? own_truck->driver : nullptr;
  if (!own) {
    error("Driver reference broken !");
    return;
  }
  // The player would lose the job he hauls, so he is asked first. The driver is remembered, and
  // handler() finishes the swap after a yes.
  if (own->hauled_job) {
    show_message_box("@@ui_warning@@", "@@ui_cancel_your_job@@", MSGBOX_YES_NO, false);
    pending_question = 1;
    pending_swap_driver = d;
    return;
  }
  if (auto* planner = dynamic_cast<job_planning_calls_t*>(e)) planner->swap_with_driver(d);
  refresh_truck_bar();
}

// Fills the four company tabs from the city's docks and drops any filter. It does not touch the
// job list, so callers refill that afterwards.
void notebook_planning_handler_t::show_city(int32_t city) {
  economy_ctrl_t* e = notebook_economy();
  const int32_t count = e ? e->city_total() : 0;
  // -1 is accepted and stands for no city.
  if (city < -1 || city >= count) {
    error("Incorrect city index");
    return;
  }
  const base_ctrl_t* ctrl = base_ctrl();
  const index_list_t* docks = e->docks_of_city(city);
  // There are four tabs, so a city with six docks shows the first four.
  const int n = docks ? static_cast<int>(std::min<uint32_t>(docks->count, 4)) : 0;
  for (int i = 0; i < 4; ++i) {
    ui_view_t* tab = window_view(this, FIRST_TAB + i);
    // An unused tab keeps -1, the same value that means no filter.
    tab_docks[i] = i < n ? static_cast<int32_t>(docks->items[i]) : -1;
    const char* icon = i < n ? company_icon(ctrl, place_of(*e, ctrl, tab_docks[i]).company) : "!empty.mat";
    if (tab) {
      tab->set_field("value", icon);
      tab->set_field("value2", icon);
      tab->activate(i < n);
    }
    // The old filter names docks of the city shown before and would hide all the jobs of the new
    // one.
    dock_filter[i] = -1;
    if (auto* b = dynamic_cast<ui_button_t*>(tab)) b->set_checked(false);
  }
}

// One tab at most filters the list. With tab docks 7, 9, 12 and -1, pressing tab 2 gives the
// filter -1, -1, 12, -1, and releasing it gives four times -1.
void notebook_planning_handler_t::set_filter(int tab, bool pressed) {
  for (int i = 0; i < 4; ++i) dock_filter[i] = i == tab && pressed ? tab_docks[i] : -1;
  fill_job_list(current_city);
}

void notebook_planning_handler_t::set_sort_key(uint32_t key) {
  // A key outside 0 to 3 falls back to 0, the order by ready time.
  sort_key = key < 4 ? key : 0;
  fill_job_list(current_city);
}

// Rebuilds the job list for a city and makes it the current one, which later filter, sort and
// truck changes reuse.
void notebook_planning_handler_t::fill_job_list(int32_t city) {
  current_city = city;
  economy_ctrl_t* e = notebook_economy();
  const base_ctrl_t* ctrl = base_ctrl();
  driver_t* driver = current_driver();
  // A hired driver takes his next load only after he delivered the one he hauls.
  uint32_t earliest = 0;
  if (driver && driver->hauled_job && !(driver->flags & DRIVER_PLAYER)) earliest = driver->hauled_job->deadline;
  auto* list = dynamic_cast<ui_list_t*>(window_view(this, LIST_JOBS));
  // Emptied before the early return, so choosing no city leaves no old rows behind.
  if (list) list->clear();
  if (city < 0 || !e) {
    set_view_text(this, TEXT_CITY, "value", " ");
    select_job_row();
    return;
  }
  set_view_text(this, TEXT_CITY, "value", city_name(ctrl, city));
  // Four times -1 means no tab is pressed, and then jobs from all the city's docks pass.
  bool filtered = false;
  for (int32_t f : dock_filter) filtered = filtered || f != -1;
  for (job_t& job : e->offers()) {
    const dock_place_t from = place_of(*e, ctrl, job.source_dock), to = place_of(*e, ctrl, job.destination_dock);
    // Both ends must lie in a city and belong to a company, and the job must start in the city
    // shown.
    if (from.city < 0 || from.company < 0 || to.city < 0 || to.company < 0 || from.city != city) continue;
    if (filtered) {
      bool match = false;
      for (int32_t f : dock_filter) match = match || (f != -1 && f == job.source_dock);
      if (!match) continue;
    }
    // With a delivery due at 600, a job ready at 540 is left out and one ready at 600 stays.
    if (job.ready_time < earliest) continue;
    // A job planned for another driver is still listed, but grey and inactive.
    const bool greyed = (job.flags & JOB_PLANNED) && job.driver != driver;
    char row[2048];
    if (!job_row(job, greyed, row, sizeof row)) continue;
    if (!list) continue;
    ui_list_item_t item;
    item.zml = row;
    item.active = !greyed;
    // The row carries the address of the offer itself, which is why the loop runs by reference.
    // Focus, selection and sorting all turn it back into a job, so the rows hold good only while
    // the offers stay where they are.
    item.data = reinterpret_cast<uintptr_t>(&job);
    item.mask = LIST_ZML | LIST_ACTIVE | LIST_DATA;
    list->insert_item_after(item, -1);
  }
  if (list) {
    job_sort_key = sort_key;
    list->sort(&compare_jobs);
  }
  // Comes after the sort, since the sort changes the row numbers.
  select_job_row();
}

// Orders two rows through the jobs behind them. A row that cannot be read or has no job compares
// as equal.
int notebook_planning_handler_t::compare_jobs(ui_list_t* list, int a, int b) {
  ui_list_item_t ra, rb;
  ra.mask = rb.mask = LIST_DATA;
  if (!list || !list->get_item(a, &ra) || !list->get_item(b, &rb) || !ra.data || !rb.data) return 0;
  const job_t& x = *reinterpret_cast<const job_t*>(ra.data);
  const job_t& y = *reinterpret_cast<const job_t*>(rb.data);
  // Compares instead of subtracting, which could overflow or wrap around.
  auto order = [](auto p, auto q) { return p < q ? -1 : q < p ? 1 : 0; };
  switch (job_sort_key) {
    case 1: return order(x.deadline, y.deadline);
    // The operands are swapped so that the best pay comes first: 300 stands before 100.
    case 2: return order(y.pay, x.pay);
    case 3: return order(static_cast<int16_t>(x.minimum_prestige), static_cast<int16_t>(y.minimum_prestige));
    default: return order(x.ready_time, y.ready_time);
  }
}

// Marks the row of the job already planned for the current driver, found by the job's address.
// Without a planned job the selection is left alone.
void notebook_planning_handler_t::select_job_row() {
  auto* list = dynamic_cast<ui_list_t*>(window_view(this, LIST_JOBS));
  driver_t* driver = current_driver();
  if (!list || !driver || !driver->planned_job) return;
  ui_list_query_t q;
  q.word = reinterpret_cast<uintptr_t>(driver->planned_job);
  q.mask = LIST_DATA;
  list->select_item(list->find_item(q, 0), false);
}

// Fills the button of the hauled or the planned job and draws its arrow, 1 or 2.
void notebook_planning_handler_t::fill_current_jobs(bool hauled) {
  const int id = hauled ? BUTTON_HAULED : BUTTON_PLANNED;
  ui_view_t* v = window_view(this, id);
  if (!v) return;
  driver_t* driver = current_driver();
  const job_t* job = driver ? (hauled ? driver->hauled_job : driver->planned_job) : nullptr;
  const int arrow = hauled ? 1 : 2;
  // Without a job, or on a transfer, there is no cargo to describe: a fixed row is shown and the
  // button is switched off.
  if (!job || (job->flags & JOB_TRANSFER)) {
    const char* text = job ? passage : not_available;
    v->set_field("value", text);
    v->set_field("value2", text);
    v->activate(false);
    update_arrows(arrow, job);
    return;
  }
  char row[2048];
  if (!job_row(*job, false, row, sizeof row)) return;
  update_arrows(arrow, job);
  v->set_field("value", row);
  v->activate(true);
  if (!hauled)
    if (auto* b = dynamic_cast<ui_button_t*>(v)) b->set_checked(true);
}

void notebook_planning_handler_t::show_outlook() {
  // Blanked first, so that each early return below leaves no name from the driver shown before.
  set_view_text(this, TEXT_OUTLOOK, "value", " ");
  economy_ctrl_t* e = notebook_economy();
  driver_t* driver = current_driver();
  if (!e || !driver) return;
  char name[128] = "";
  // The player's name comes from his own record, a hired driver's is looked up by the economy.
  if (driver->flags & DRIVER_PLAYER)
    std::snprintf(name, sizeof name, "%s", e->player().name);
  else
    e->get_driver_name(driver->name, name, sizeof name, nullptr, 0);
  // A career begun without a name has nobody to name: no "Jobs for" left hanging.
  if (!name[0]) return;
  char text[256];
  std::snprintf(text, sizeof text, "@@ui_outlook_for@@ %s", name);
  set_view_text(this, TEXT_OUTLOOK, "value", text);
}

// Plans the chosen job for the current driver. A refusal of any kind ends in the lines at the
// bottom, which put the page back to the plan that still stands.
void notebook_planning_handler_t::plan_selected(job_t* job) {
  economy_ctrl_t* e = notebook_economy();
  driver_t* driver = current_driver();
  if (e && driver && job) {
    // The requirement may be met exactly: a job asking for 50 accepts a driver with 50 and refuses
    // one with 49.
    if (static_cast<int16_t>(job->minimum_prestige) > driver->prestige) {
      show_message_box("@@ui_warning@@", "@@ui_prestige_too_low@@", MSGBOX_CLOSE, false);
    } else if (auto* planner = dynamic_cast<job_planning_calls_t*>(e)) {
      // A driver has one planned job, so the old plan is released before the new one is made.
      e->unplan_job(driver);
      planner->plan_job(driver, job);
      update_arrows(0, job);
      update_arrows(2, job);
      fill_current_jobs(false);
      return;
    } else {
      error("jobs cannot be planned: the economy has no planning");
    }
  }
  // Refused: the list goes back to the plan as it stands, or to no row at all.
  if (auto* list = dynamic_cast<ui_list_t*>(window_view(this, LIST_JOBS))) list->select_item(-1, true);
  update_arrows(0, nullptr);
  select_job_row();
  fill_current_jobs(false);
}

// Sorts the page's events by type and then by view id. The base page sees each event first, and
// the answer is false in every case.
bool notebook_planning_handler_t::handle(ui_view_t* view, int type, ui_act_param_t* param) {
  notebook_page_t::handle(view, type, param);
  const int id = view_id(view);
  if (type == UI_ACT_FOCUS) {
    if (id == LIST_JOBS) show_quick_help("@@qh_pln_job_list@@");
    if (id >= FIRST_TAB && id < FIRST_TAB + 4) show_quick_help("@@qh_pln_company@@");
    static const char* const sorts[4] = {"@@qh_pln_sort1@@", "@@qh_pln_sort2@@", "@@qh_pln_sort3@@",
                                         "@@qh_pln_sort4@@"};
    if (id >= FIRST_SORT && id < FIRST_SORT + 4) show_quick_help(sorts[id - FIRST_SORT]);
    if (id >= FIRST_CITY_BUTTON && id <= LAST_CITY_BUTTON) show_quick_help("@@qh_pln_city@@");
    // The two job buttons report focus under the id after their own, 141 and 151.
    if (id == BUTTON_HAULED + 1) show_quick_help("@@qh_pln_hauling_job@@");
    if (id == BUTTON_PLANNED + 1) show_quick_help("@@qh_pln_focus_job@@");
    if (id == BUTTON_SWAP) show_quick_help("@@qh_pln_swap_me@@");
    if (id == HOVER_SWAP) {
      const economy_ctrl_t* e = notebook_economy();
      // Without an economy the second text is used.
      show_quick_help(e && e->get_career_mode() == CAREER_OWNER ? "@@qh_pln_swap_me_disabled_oo@@"
                                                   : "@@qh_pln_swap_me_disabled_cb@@");
    }
  } else if (type == UI_ACT_UNFOCUS || (type == UI_ACT_ROW_UNFOCUS && id == LIST_JOBS)) {
    if (id == LIST_JOBS) {
      // Leaving the list or one of its rows takes away what pointing at the row had shown.
      update_arrows(0, nullptr);
      show_cargo(nullptr);
    }
    show_quick_help(nullptr);
  } else if (type == UI_ACT_ROW_FOCUS && id == LIST_JOBS && param && param->data) {
    const auto* row = static_cast<const ui_list_row_param_t*>(param->data);
    // The row's data is the job address that fill_job_list stored there.
    update_arrows(0, reinterpret_cast<const job_t*>(row->data));
    show_cargo(reinterpret_cast<const job_t*>(row->data));
    show_quick_help("@@qh_pln_job_list@@");
  } else if (type == UI_ACT_PRESS) {
    if (id >= FIRST_CITY_BUTTON && id <= LAST_CITY_BUTTON) {
      // This order matters: show_city clears the dock filter that fill_job_list reads.
      show_city(id - FIRST_CITY_BUTTON);
      fill_job_list(id - FIRST_CITY_BUTTON);
    } else if (id >= FIRST_TAB && id < FIRST_TAB + 4) {
      // The other tabs are released so that one at most looks pressed, in step with set_filter.
      for (int i = 0; i < 4; ++i)
        if (i != id - FIRST_TAB)
          if (auto* b = dynamic_cast<ui_button_t*>(window_view(this, FIRST_TAB + i))) b->set_checked(false);
      // The new state comes from the byte behind data if there is one, and from word otherwise.
      // Without a parameter the tab counts as released.
      const bool on = param && (param->data ? *static_cast<const uint8_t*>(param->data) != 0 : param->word != 0);
      set_filter(id - FIRST_TAB, on);
    } else if (id >= FIRST_SORT && id < FIRST_SORT + 4) {
      set_sort_key(static_cast<uint32_t>(id - FIRST_SORT));
    } else if (id == BUTTON_SWAP) {
      swap_with_driver();
    }
  } else if (type == UI_ACT_POINTER_DOWN && id == BUTTON_PLANNED + 1) {
    // Pressing the pointer on the planned job cancels the plan, and both arrows that may show it
    // are hidden.
    economy_ctrl_t* e = notebook_economy();
    if (driver_t* driver = current_driver(); e && driver) e->unplan_job(driver);
    update_arrows(0, nullptr);
    update_arrows(2, nullptr);
    fill_current_jobs(false);
  } else if (type == UI_ACT_ROW_SELECT && id == LIST_JOBS && param && param->data) {
    const auto* row = static_cast<const ui_list_row_param_t*>(param->data);
    plan_selected(reinterpret_cast<job_t*>(row->data));
  }
  return false;
}
