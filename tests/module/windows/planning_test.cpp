// The notebook's planning page over a map of docks in the map tool's text:
// the company tabs and filter, the four sort keys, rows planned by another
// driver, a hired driver's pick-up floor and planning a row, with the
// economy's planning as a double.
#include <algorithm>
#include <cstring>

#include "base/class_record.h"
#include "doubles/car_actor_double.h"
#include "doubles/map_holder_double.h"
#include "doubles/planning_economy_double.h"
#include "map_text.h"
#include "road/base_ctrl.h"
#include "road/resources/resource_records.h"
#include "road/resources/resource_server.h"
#include "support/economy_test_access.h"
#include "ui/ui_arrow.h"
#include "ui/ui_classes.h"
#include "ui/ui_common.h"
#include "ui/ui_list.h"
#include "windows/notebook.h"
#include "windows/window_classes.h"
#include "windows_kit.h"

namespace {

// Checks the notebook's planning page against a small fixed world of six docks, three city
// definitions, one cargo and two drivers, the player and a hired one. The fixture builds that
// world, registers the map and economy doubles, then opens the page's window and keeps its
// handler. Tests add jobs with offer, point the global notebook_current_truck at the truck the
// page should work for, and drive the handler directly or through buttons. Results are read back
// from list rows, view fields, the drivers' plans and the economy double's record of swaps.
const entity_reg_t planning_economy_record = class_record<planning_economy_double_t>("test.planning_economy", 0);

// Docks 0 to 4 in city 0 (companies 0 to 4), dock 5 in city 1; city 2 has none.
const char* dock_map =
    "node pos=0,0,0 dir=1,0,0\n"
    "edge prefab nodes=0 look=0 material=0 company=0 dock=0\n"
    "edge prefab nodes=0 look=0 material=0 company=1 dock=1\n"
    "edge prefab nodes=0 look=0 material=0 company=2 dock=2\n"
    "edge prefab nodes=0 look=0 material=0 company=3 dock=3\n"
    "edge prefab nodes=0 look=0 material=0 company=4 dock=4\n"
    "edge prefab nodes=0 look=0 material=1 company=5 dock=5\n"
    // Riverton with two squares; Westport is defined but placed by another map.
    "item city p0=0,0,0 p1=0,0,0 params=12000,12000,0,0,0,0,0,0\n"
    "item city p0=0,0,0 p1=0,0,0 params=12000,12000,0,1,0,0,0,0\n"
    "item city p0=9000,0,0 p1=9000,0,0 params=12000,12000,0,1,0,0,0,0\n";

// Holds the world that the tests share. The cities vector and the two drivers are plain members,
// so they are destroyed after TearDown has deleted the entities that point at them.
class planning_test : public windows_test {
 protected:
  // The order matters: classes are registered before entities of them are created, and the map,
  // cities and economy are in place before the window is inserted, so the page finds them when it
  // starts. Every ASSERT leaves SetUp early, and TearDown then runs with whatever was built so
  // far.
  void SetUp() override {
    windows_test::SetUp();
    for (const entity_reg_t* r :
         {&notebook_planning_handler_record, &planning_economy_record, &map_holder_double_record, &ui_arrow_record,
          &double_car_actor_record})
      ASSERT_TRUE(entity_register(r));
    sample("ui/notebook/planning.esc");
    // The file is named after the cargo record filled in below, "wood"; its icon and its display
    // name "Wood" are what the row and tooltip tests look for.
    put("defs/cargos/wood.def", "def cargo {\n ico:\"wood.mat\"\n name:\"Wood\"\n}\n");
    reg = world(WORLD_GAME);
    ctrl = static_cast<map_holder_double_t*>(entity_create("test.map_holder"));
    ASSERT_TRUE(ctrl);
    map_sections_t sections;
    std::string why;
    ASSERT_TRUE(map_text_parse(dock_map, ctrl->map, sections, &why)) << why;
    ASSERT_TRUE(reg->register_base_ctrl(ctrl->get_item()));
    // Two cities with their positions on the map picture.
    ctrl->resource_server = new (vxapi::mem_sys_alloc(sizeof(resource_server_t))) resource_server_t;
    // Three definitions, while the map text has city items for just the first two. That difference
    // is what the city button test relies on.
    cities.resize(3);
    std::strcpy(cities[0].file_name, "springfield");
    std::strcpy(cities[0].name, "Springfield");
    std::strcpy(cities[1].file_name, "riverton");
    std::strcpy(cities[1].name, "Riverton");
    std::strcpy(cities[2].file_name, "westport");
    std::strcpy(cities[2].name, "Westport");
    // The resource server borrows the vector's buffer instead of copying it, so cities must not be
    // resized after this line, and the count beside it has to match its size.
    ctrl->resource_server->cities = cities.data();
    ctrl->resource_server->counts[RS_CITIES] = 3;
    put("defs/cities/springfield.def", "def city {\n name:\"Springfield\"\n posx:\"0\"\n posy:\"0\"\n}\n");
    // Springfield at 0,0 and Riverton at 511,511 sit at opposite corners of the map picture, which
    // lets the button test check both ends of the scaling.
    put("defs/cities/riverton.def", "def city {\n name:\"Riverton\"\n posx:\"511\"\n posy:\"511\"\n}\n");
    put("defs/cities/westport.def", "def city {\n name:\"Westport\"\n posx:\"300\"\n posy:\"300\"\n}\n");
    economy = static_cast<planning_economy_double_t*>(entity_create("test.planning_economy"));
    ASSERT_TRUE(economy);
    ASSERT_TRUE(reg->register_economy(economy->get_item()));
    fields_of(economy).mode = CAREER_BOSS;
    fields_of(economy).dock_count = 6;
    fields_of(economy).docks = new loading_dock_t[6];
    // Dock number and edge number are the same here because the map text lists its edges in dock
    // order; dock 5 is edge_array[5].
    for (int i = 0; i < 6; ++i) fields_of(economy).docks[i].edge = i;
    fields_of(economy).city_count = 3;
    fields_of(economy).city_docks = new index_list_t[3];
    // Five docks go to city 0, one more than the page has tabs, and dock 5 goes to city 1. City
    // 2's list stays empty for the test without docks.
    for (uint32_t d = 0; d < 5; ++d) fields_of(economy).city_docks[0].append(d);
    fields_of(economy).city_docks[1].append(5);
    fields_of(economy).cargo_count = 1;
    fields_of(economy).cargos = new cargo_t[1];
    std::strcpy(fields_of(economy).cargos[0].name, "wood");
    own.flags = DRIVER_PLAYER;
    // Both drivers have prestige 50, so a job with a minimum of 51 is the smallest that must be
    // refused.
    own.prestige = 50;
    hired.flags = DRIVER_HIRED;
    hired.prestige = 50;
    owned_truck_t* t = fields_of(economy).profile.trucks.append();
    // The player's truck is the first in the profile; tests reach it through own_truck(). The
    // hired driver gets a truck only in the tests that need one.
    t->driver = &own;
    window = ui_winsert("notebook", "planning", 4, "/ui/notebook/planning.esc", true);
    ASSERT_TRUE(window);
    ui_wshow(window, 0);
    // One frame runs before the handler is fetched, so the tests start from a window that has been
    // through its first update.
    frames(1);
    page = handler_of<notebook_planning_handler_t>(window);
    ASSERT_TRUE(page);
  }
  // The window goes first, while the economy and map its handler works with still exist; the
  // doubles are deleted after the world that has them registered has ended. The null checks cover
  // a SetUp that stopped halfway.
  void TearDown() override {
    if (window) ui_wremove(window);
    end_world();
    if (economy) entity_delete(economy);
    if (ctrl) entity_delete(ctrl);
    windows_test::TearDown();
  }
  // Adds a job to the economy's offers and returns its address. Tests keep that pointer while
  // offering further jobs and compare it with the row data, so they count on append leaving
  // earlier elements where they are. The destination is fixed at dock 5, in the other city, and a
  // prestige of 0 asks nothing of the driver.
  job_t* offer(int32_t source, uint32_t ready, uint32_t deadline, int32_t pay, uint16_t prestige = 0) {
    job_t* j = fields_of(economy).offered_jobs.append();
    j->cargo = 0;
    j->source_dock = source;
    j->destination_dock = 5;
    j->ready_time = ready;
    j->deadline = deadline;
    j->pay = pay;
    j->minimum_prestige = prestige;
    return j;
  }
  ui_list_t* list() { return view<ui_list_t>(window, 130); }
  // Reads the list from the top until get_item reports no such row, giving the jobs in the order
  // shown. An empty list gives an empty vector.
  std::vector<job_t*> rows() {
    std::vector<job_t*> out;
    ui_list_item_t it;
    // The mask asks for the data field alone, which holds the job's address as an integer.
    it.mask = LIST_DATA;
    for (int r = 0; list()->get_item(r, &it); ++r) out.push_back(reinterpret_cast<job_t*>(it.data));
    return out;
  }

  bridge_registry_t* reg = nullptr;
  map_holder_double_t* ctrl = nullptr;
  planning_economy_double_t* economy = nullptr;
  c_item_t* window = nullptr;
  notebook_planning_handler_t* page = nullptr;
  driver_t own, hired;
  std::vector<city_def_t> cities;
};

// The three jobs are chosen so that no two agree on any key. Key 0 orders by pick-up time (100,
// 200, 300), key 1 by deadline (600, 900, 1200), key 2 by pay from the highest (9000, 7000, 5000)
// and key 3 by prestige (10, 20, 30).
TEST_F(planning_test, each_sort_key_orders_the_jobs_and_equal_pay_compares_even) {
  job_t* a = offer(0, 300, 900, 5000, 20);
  job_t* b = offer(1, 100, 1200, 9000, 10);
  job_t* c = offer(2, 200, 600, 7000, 30);
  page->show_city(0);
  page->fill_job_list(0);
  const struct {
    uint32_t key;
    std::vector<job_t*> order;
  } keys[] = {{0, {b, c, a}}, {1, {c, a, b}}, {2, {b, c, a}}, {3, {b, a, c}}};
  for (const auto& k : keys) {
    page->set_sort_key(k.key);
    EXPECT_EQ(rows(), k.order) << k.key;
  }
  // Now b and c both pay 9000. Their order in the list is then not fixed by the key, so their rows
  // are searched for instead of assumed.
  c->pay = 9000;
  page->set_sort_key(2);
  // compare_jobs is called without a page object and is given just the list and two row numbers,
  // so the key it compares by has to be in this global.
  job_sort_key = 2;
  const std::vector<job_t*> r = rows();
  const int bi = static_cast<int>(std::find(r.begin(), r.end(), b) - r.begin());
  const int ci = static_cast<int>(std::find(r.begin(), r.end(), c) - r.begin());
  EXPECT_EQ(notebook_planning_handler_t::compare_jobs(list(), bi, ci), 0);
}

TEST_F(planning_test, five_docks_give_four_tabs_and_a_tab_filters_by_its_dock) {
  job_t* a = offer(0, 100, 900, 5000);
  job_t* b = offer(1, 200, 900, 5000);
  job_t* c = offer(2, 300, 900, 5000);
  page->show_city(0);
  page->fill_job_list(0);
  for (int i = 0; i < 4; ++i) {
    // The tabs take the city's docks in list order, 0 to 3; dock 4 is the fifth and gets none.
    EXPECT_EQ(page->tab_docks[i], i);
    EXPECT_TRUE(view(window, 200 + i)->is_active()) << i;
  }
  EXPECT_EQ(rows(), (std::vector<job_t*>{a, b, c}));
  page->set_filter(1, true);
  EXPECT_EQ(rows(), (std::vector<job_t*>{b}));
  // Turning on tab 2 while tab 1 is still on replaces the filter: the row for dock 1 disappears.
  // Turning tab 2 off brings back all three jobs, not the filter of tab 1.
  page->set_filter(2, true);
  EXPECT_EQ(rows(), (std::vector<job_t*>{c}));
  page->set_filter(2, false);
  EXPECT_EQ(rows().size(), 3u);
  // No docks: four inactive tabs, no rows.
  page->show_city(2);
  page->fill_job_list(2);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(page->tab_docks[i], -1);
    EXPECT_FALSE(view(window, 200 + i)->is_active()) << i;
  }
  EXPECT_TRUE(rows().empty());
  log_capture_t log;
  // The valid indexes are 0 to 2, so 3 is the first one past the end. It must be logged and not
  // used to read a city.
  page->show_city(3);
  EXPECT_TRUE(log.contains("Incorrect city index")) << log.text();
  page->show_city(-2);
  EXPECT_EQ(page->tab_docks[0], -1);
}

TEST_F(planning_test, a_job_planned_by_another_driver_is_grey_and_the_own_plan_is_selected) {
  job_t* theirs = offer(0, 100, 900, 5000);
  job_t* mine = offer(1, 200, 900, 6000);
  // Both plans exist before the list is filled, because filling is when a row is greyed or
  // selected. The current truck is the player's, so the hired driver's plan counts as someone
  // else's.
  economy->plan_job(&hired, theirs);
  economy->plan_job(&own, mine);
  notebook_current_truck = fields_of(economy).profile.own_truck();
  page->show_city(0);
  page->fill_job_list(0);
  ui_list_item_t it;
  it.mask = LIST_ALL;
  ASSERT_TRUE(list()->get_item(0, &it));
  EXPECT_EQ(reinterpret_cast<job_t*>(it.data), theirs);
  EXPECT_FALSE(it.active);
  std::vector<std::string> fields;
  // Splits the row text at its bars. The condition is at <= size, so an empty last field is still
  // counted: 11 bars give 12 fields.
  for (size_t at = 0, next; at <= it.zml.size(); at = next + 1) {
    next = it.zml.find('|', at);
    if (next == std::string::npos) next = it.zml.size();
    fields.push_back(it.zml.substr(at, next - at));
  }
  ASSERT_EQ(fields.size(), 12u) << it.zml;
  // The grey colour code is looked for in three text fields; the icon in field 0 must stay the
  // bare file name.
  for (int f : {3, 6, 7}) EXPECT_NE(fields[f].find("808080"), std::string::npos) << f << " " << fields[f];
  EXPECT_EQ(fields[0], "wood.mat");
  ASSERT_TRUE(list()->get_item(1, &it));
  EXPECT_TRUE(it.active);
  EXPECT_EQ(it.zml.find("808080"), std::string::npos);
  EXPECT_EQ(list()->selected_row(), 1);
}

TEST_F(planning_test, a_hired_driver_on_a_job_sees_only_later_pick_ups) {
  // The hired driver is busy until 1000, the deadline of his present job. A pick-up at 999 is
  // dropped, one at exactly 1000 stays and so does 1500: the limit is inclusive.
  offer(0, 999, 2000, 5000);
  job_t* at = offer(0, 1000, 2000, 5000);
  job_t* later = offer(0, 1500, 2000, 5000);
  job_t hauled;
  hauled.deadline = 1000;
  hired.hauled_job = &hauled;
  owned_truck_t* t = fields_of(economy).profile.trucks.append();
  t->driver = &hired;
  notebook_current_truck = t;
  page->fill_job_list(0);
  EXPECT_EQ(rows(), (std::vector<job_t*>{at, later}));
  // The player hauls the same job, yet gets all three rows: the pick-up limit is applied to hired
  // drivers and not to him.
  own.hauled_job = &hauled;
  notebook_current_truck = fields_of(economy).profile.own_truck();
  page->fill_job_list(0);
  EXPECT_EQ(rows().size(), 3u);
}

TEST_F(planning_test, planning_replaces_the_plan_and_too_little_prestige_keeps_the_old_one) {
  job_t* first = offer(0, 100, 900, 5000, 10);
  job_t* second = offer(1, 200, 900, 6000, 20);
  job_t* proud = offer(2, 300, 900, 7000, 51);
  notebook_current_truck = fields_of(economy).profile.own_truck();
  page->fill_job_list(0);
  page->fill_current_jobs(false);
  std::string shown_text;
  view(window, 150)->get_field("value", shown_text);
  // With nothing planned, button 150 shows the "not available" text and is inactive; planning a
  // job must change both without another call to fill_current_jobs.
  EXPECT_NE(shown_text.find("@@ui_not_available@@"), std::string::npos) << shown_text;
  EXPECT_FALSE(view(window, 150)->is_active());
  page->plan_selected(first);
  view(window, 150)->get_field("value", shown_text);
  EXPECT_EQ(std::count(shown_text.begin(), shown_text.end(), '|'), 11) << shown_text;
  EXPECT_TRUE(view(window, 150)->is_active());
  page->plan_selected(second);
  EXPECT_EQ(own.planned_job, second);
  EXPECT_TRUE(second->flags & JOB_PLANNED);
  // Replacing a plan has to release the old job on both sides, its flag and its driver, or the
  // first job would still look taken.
  EXPECT_FALSE(first->flags & JOB_PLANNED);
  EXPECT_EQ(first->driver, nullptr);
  // 51 is above the player's 50, so nothing about the plan may change: second stays planned, the
  // refused job gets no flag, and the message box tells the player.
  page->plan_selected(proud);
  EXPECT_EQ(own.planned_job, second);
  EXPECT_FALSE(proud->flags & JOB_PLANNED);
  c_item_t* box = registry()->find_window("dialog", "msgbox");
  ASSERT_TRUE(box);
  EXPECT_TRUE(shown(box));
  ui_whide(box);
  // The selection also goes back to the row of the plan that was kept.
  EXPECT_EQ(rows()[static_cast<size_t>(list()->selected_row())], second);
}

TEST_F(planning_test, the_pointers_tip_names_the_hovered_jobs_cargo_and_is_blanked_after) {
  ASSERT_TRUE(entity_register(&ui_tooltip_record));
  sample("ui/pointers/main.esc");
  ASSERT_TRUE(ui_pinsert(0, "/ui/pointers/main.esc"));
  c_item_t* pointer = ui_pget(0);
  ASSERT_TRUE(pointer);
  ui_view_t* tip = view(pointer, 100);
  ASSERT_TRUE(tip);
  job_t* j = offer(0, 100, 900, 5000);
  ui_list_row_param_t row;
  // A list row event carries the row's data word, which on this page is the job's address, so the
  // handler can be called without moving a pointer.
  row.data = reinterpret_cast<uintptr_t>(j);
  ui_act_param_t p;
  p.data = &row;
  page->handle(list(), UI_ACT_ROW_FOCUS, &p);
  std::string text;
  tip->get_field("text", text);
  EXPECT_NE(text.find("@@__fnt_sml@@>Wood</font>"), std::string::npos) << text;
  EXPECT_NE(text.find("color=ff000000"), std::string::npos) << text;
  page->handle(list(), UI_ACT_UNFOCUS, nullptr);
  tip->get_field("text", text);
  // The blanked text is one space, not an empty string.
  EXPECT_EQ(text, " ");
}

// A city button's caption is "halign|valign|hoffset|name": its look draws
// the name, not the caption's fields, centred on the city (the button's
// middle), so that a city by the picture's left edge keeps its whole name.
TEST_F(planning_test, a_city_button_draws_its_citys_name_centred_on_the_city) {
  auto* a = dynamic_cast<ui_common_button_t*>(view(window, 10000));
  ASSERT_TRUE(a);
  // apply() builds the look from the button's fields, so it has to run before n_zml is read.
  a->apply();
  EXPECT_EQ(a->n_zml, "<align hstyle=center vstyle=center>Springfield</align>");
  EXPECT_EQ(a->n_zml.find('|'), std::string::npos);
}

// "No job" has no prestige to draw: the row's prestige picture is clear.
TEST_F(planning_test, a_row_without_a_job_draws_no_prestige_picture) {
  notebook_current_truck = fields_of(economy).profile.own_truck();
  // Neither a hauled nor a planned job is set, so both buttons, 140 and 150, are drawn in their
  // "no job" form.
  page->fill_current_jobs(true);
  page->fill_current_jobs(false);
  for (int id : {140, 150}) {
    auto* b = dynamic_cast<ui_common_button_t*>(view(window, id));
    ASSERT_TRUE(b);
    b->apply();
    for (const std::string* look : {&b->n_zml, &b->d_zml}) {
      const size_t img = look->find("prestige.mat");
      ASSERT_NE(img, std::string::npos) << id;
      // Cuts out the rest of the picture's tag, from the file name to the closing bracket, so that
      // a colour elsewhere in the look cannot satisfy the check.
      const std::string tag = look->substr(img, look->find('>', img) - img);
      EXPECT_NE(tag.find("color=00000000"), std::string::npos) << id << ": " << tag;
    }
  }
}

// The map picture names the cities this map places, each once: not a definition another map places.
TEST_F(planning_test, the_map_picture_has_a_button_for_each_city_the_map_places) {
  EXPECT_NE(view(window, 10000), nullptr);
  EXPECT_NE(view(window, 10001), nullptr);
  EXPECT_EQ(view(window, 10002), nullptr) << "Westport is no city of this map";
  int riverton = 0;
  // Scans a wide range of ids, so a second Riverton button would be found wherever it was
  // numbered. Ids without a view give null from the cast and are passed over.
  for (int id = 10000; id <= 11000; ++id)
    if (auto* b = dynamic_cast<ui_common_button_t*>(view(window, id))) {
      b->apply();
      riverton += b->n_zml.find("Riverton") != std::string::npos;
    }
  EXPECT_EQ(riverton, 1) << "a city of two squares is one button";
}

TEST_F(planning_test, city_buttons_stand_on_the_map_picture_and_a_hovered_row_draws_its_arrow) {
  // The picture of the sample script, "10 266 555 299": 256 wide, 256 high.
  ui_view_t* a = view(window, 10000);
  ui_view_t* b = view(window, 10001);
  ASSERT_TRUE(a && b);
  // The picture's y runs downwards from 555 to 299. Springfield at 0,0 is centred on 10,555 and
  // Riverton at 511,511 on 266,299; a button reaches 100 to either side and 16 up and down.
  // Springfield's left edge is therefore -90 and its upper edge 571.
  EXPECT_FLOAT_EQ(a->rect.x0, 10.0f - 100.0f);
  EXPECT_FLOAT_EQ(a->rect.y0, 555.0f + 16.0f);
  EXPECT_FLOAT_EQ(b->rect.x1, 266.0f + 100.0f);
  EXPECT_FLOAT_EQ(b->rect.y1, 299.0f - 16.0f);
  job_t* j = offer(0, 100, 900, 5000);
  notebook_current_truck = fields_of(economy).profile.own_truck();
  page->fill_job_list(0);
  auto* arrow = dynamic_cast<ui_arrow_t*>(entity_of_item(page->arrows[0]));
  ASSERT_TRUE(arrow);
  ui_list_row_param_t row;
  row.data = reinterpret_cast<uintptr_t>(j);
  ui_act_param_t p;
  p.data = &row;
  page->handle(list(), UI_ACT_ROW_FOCUS, &p);
  EXPECT_TRUE(arrow->has_arrow());
  EXPECT_TRUE(arrow->is_visible());
  EXPECT_EQ(*arrow->color(), 0xFF9E6343u);
  page->handle(list(), UI_ACT_UNFOCUS, nullptr);
  EXPECT_FALSE(arrow->is_visible());
  // A planned job's arrow takes the planned colour; a dock outside every city shows none.
  page->plan_selected(j);
  EXPECT_EQ(*arrow->color(), 0xFF0044D0u);
  EXPECT_TRUE(dynamic_cast<ui_view_t*>(entity_of_item(page->arrows[2]))->is_visible());
  // An edge's material number is its city here, and dock 5 is where the job goes. With -1 the
  // destination has no city, so there is no end point for the arrow and it must be hidden.
  ctrl->map.edge_array[5].material = -1;
  page->update_arrows(0, j);
  EXPECT_FALSE(arrow->is_visible());
}

// The box's button of that id, clicked.
void answer_box(c_item_t* box, int id) {
  ui_act_param_t p;
  ui_window_t* w = ui_window_of(box);
  // A failing ASSERT here leaves this helper alone; the calling test carries on and fails at its
  // next check.
  ASSERT_TRUE(w);
  w->get_handler()->handle(w->find_view(id), UI_ACT_PRESS, &p);
}

TEST_F(planning_test, the_swap_asks_only_while_the_player_hauls_and_remembers_whom_it_asked_about) {
  job_t mine, theirs;
  hired.hauled_job = &theirs;
  owned_truck_t* t = fields_of(economy).profile.trucks.append();
  t->driver = &hired;
  // The link is set both ways, truck to driver and driver to truck, because the later part of the
  // test breaks just the second one.
  hired.truck = t;
  notebook_current_truck = t;
  // Off a loading dock the button is disabled: with no truck under the player, and with the truck on an
  // edge that is not a loading dock.
  page->on_truck_selected();
  EXPECT_FALSE(view(window, 300)->is_active());
  auto* car = static_cast<double_car_actor_t*>(entity_create(double_car_actor_record.type_name));
  ASSERT_NE(car, nullptr);
  reg->set_avatar(car->get_item());
  car->edge = &ctrl->map.edge_array[0];
  ASSERT_FALSE(ctrl->is_loading_dock(car->edge));
  page->on_truck_selected();
  EXPECT_FALSE(view(window, 300)->is_active()) << "an edge that is no loading dock";
  // The avatar is cleared before the car is deleted, so the registry is not left with a pointer to
  // a deleted entity.
  reg->set_avatar(nullptr);
  entity_delete(car);
  // Not hauling himself, the player swaps at once.
  page->swap_with_driver();
  EXPECT_EQ(economy->swapped, (std::vector<driver_t*>{&hired}));
  economy->swapped.clear();
  // Hauling, he is asked; "no" changes nothing.
  own.hauled_job = &mine;
  notebook_current_truck = t;
  page->swap_with_driver();
  c_item_t* box = registry()->find_window("dialog", "msgbox");
  ASSERT_TRUE(box);
  EXPECT_TRUE(shown(box));
  EXPECT_EQ(page->pending_question, 1u);
  page->handler();
  // The handler polls the box. Until a button has been pressed the question must stay pending,
  // however often it is called.
  EXPECT_EQ(page->pending_question, 1u);
  answer_box(box, 30);
  frames(1);
  page->handler();
  EXPECT_EQ(page->pending_question, 0u);
  EXPECT_TRUE(economy->swapped.empty());
  // A yes after the bar moved on swaps the driver asked about.
  notebook_current_truck = t;
  page->swap_with_driver();
  // The current truck changes while the question is open. The swap must still go to the hired
  // driver, so the page has to remember him instead of reading the global again.
  notebook_current_truck = fields_of(economy).profile.own_truck();
  answer_box(box, 10);
  frames(1);
  page->handler();
  EXPECT_EQ(economy->swapped, (std::vector<driver_t*>{&hired}));
  // Nor a driver who has left his truck meanwhile.
  economy->swapped.clear();
  notebook_current_truck = t;
  page->swap_with_driver();
  // The driver loses his truck between the question and the yes, so the page has to check him
  // again when the answer arrives.
  hired.truck = nullptr;
  answer_box(box, 10);
  frames(1);
  page->handler();
  EXPECT_TRUE(economy->swapped.empty());
  // A driver hauling nothing is refused with a box.
  hired.truck = t;
  hired.hauled_job = nullptr;
  notebook_current_truck = t;
  page->swap_with_driver();
  EXPECT_TRUE(shown(box));
  EXPECT_EQ(page->pending_question, 0u);
  // The two jobs are locals of this test, while the drivers outlive it into TearDown, so the
  // pointers are dropped here.
  hired.hauled_job = nullptr;
  own.hauled_job = nullptr;
}

TEST_F(planning_test, the_hover_areas_give_their_quick_help) {
  ASSERT_TRUE(entity_register(&notebook_handler_record));
  sample("ui/notebook/notebook.esc");
  c_item_t* frame = registry()->insert_window("menu", "notebook", 1, "/ui/notebook/notebook.esc");
  ASSERT_TRUE(frame);
  frames(1);
  const struct {
    int id;
    int32_t mode;
    const char* help;
  } cases[] = {{141, CAREER_BOSS, "@@qh_pln_hauling_job@@"},
               {151, CAREER_BOSS, "@@qh_pln_focus_job@@"},
               {300, CAREER_BOSS, "@@qh_pln_swap_me@@"},
               {301, CAREER_OWNER, "@@qh_pln_swap_me_disabled_oo@@"},
               {301, CAREER_BOSS, "@@qh_pln_swap_me_disabled_cb@@"}};
  for (const auto& c : cases) {
    // The mode is set before the event because the help is chosen when the focus arrives: area 301
    // gives a different text to an owner and to a boss.
    fields_of(economy).mode = c.mode;
    page->handle(view(window, c.id), UI_ACT_FOCUS, nullptr);
    std::string text;
    // The help text appears in the notebook's frame window, view 200, and not on the planning
    // page, which is why this test opens the frame as well.
    view(frame, 200)->get_field("value", text);
    EXPECT_EQ(text, c.help) << c.id;
  }
}

// A plan refused with no plan before leaves no row selected; the plan made is checked; a company tab
// unchecks the other three; the outlook line names the truck's driver, when he has a name.
TEST_F(planning_test, the_plan_is_checked_a_tab_stands_alone_and_the_outlook_names_the_driver) {
  job_t* first = offer(0, 100, 900, 5000, 10);
  job_t* proud = offer(1, 200, 900, 7000, 51);
  notebook_current_truck = fields_of(economy).profile.own_truck();
  std::strcpy(fields_of(economy).profile.name, "Ann");
  page->show_city(0);
  page->fill_job_list(0);
  ASSERT_EQ(rows(), (std::vector<job_t*>{first, proud}));
  // The player's click on the row.
  ASSERT_NE(list()->row_button(1), nullptr);
  list()->row_button(1)->press();
  EXPECT_EQ(own.planned_job, nullptr);
  EXPECT_EQ(list()->selected_row(), -1) << "the refused row is not left selected";
  if (c_item_t* box = registry()->find_window("dialog", "msgbox")) ui_whide(box);
  auto* planned = view<ui_button_t>(window, 150);
  ASSERT_NE(planned, nullptr);
  EXPECT_FALSE(planned->is_checked());
  list()->row_button(0)->press();
  EXPECT_EQ(own.planned_job, first);
  EXPECT_EQ(list()->selected_row(), 0);
  EXPECT_TRUE(planned->is_checked());
  // These are checked directly, without a press, so the filter is untouched and the press on 201
  // is what has to uncheck them.
  for (int i : {0, 2, 3}) view<ui_button_t>(window, 200 + i)->set_checked(true);
  view<ui_button_t>(window, 201)->press();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(view<ui_button_t>(window, 200 + i)->is_checked(), i == 1) << i;
  EXPECT_EQ(rows(), (std::vector<job_t*>{proud}));
  page->on_truck_selected();
  std::string outlook;
  view(window, 155)->get_field("value", outlook);
  EXPECT_EQ(outlook, "@@ui_outlook_for@@ Ann");
  fields_of(economy).profile.name[0] = '\0';
  page->on_truck_selected();
  view(window, 155)->get_field("value", outlook);
  EXPECT_EQ(outlook, " ") << "a career begun without a name names nobody";
}

}  // namespace
