// The notebook in a world of the real economy controller: the frame's pages
// and tabs, the pause it holds, the page base's truck bar, the road-map
// page's layers and the economy page's loans and career changes, over the
// sample window scripts.
#include "windows/notebook.h"

#include <cstring>

#include "base/class_record.h"
#include "doubles/map_holder_double.h"
#include "frame/game_client.h"
#include "frame/game_defs.h"
#include "game/economy_ctrl.h"
#include "support/economy_test_access.h"
#include "ui/ui_area_map.h"
#include "ui/ui_button.h"
#include "ui/ui_list.h"
#include "windows/menu_newgame_handler.h"
#include "windows_kit.h"

namespace {

// A page with the truck bar, noting its hooks.
class bar_page_t : public notebook_page_t {
 public:
  // Both hooks write to one list, so a test can check their order as well as that they ran.
  void on_truck_selected() override { seen.push_back("selected"); }
  void before_truck_change() override { seen.push_back("before"); }
  std::vector<std::string> seen;
};
// The window script in the truck bar test names its handler by this string, so the two must match.
const entity_reg_t bar_page_record = class_record<bar_page_t>("test.bar_page", 0);

// Each test starts as an employee with one truck, number 0, and the notebook inserted but hidden.
// Tests change the career and the profile directly through fields_of() and then let a page react.
// open() and close() show and hide the notebook and run a frame, so that work left to the next
// frame is done before a check.
class notebook_test : public windows_test {
 protected:
  void SetUp() override {
    windows_test::SetUp();
    for (const entity_reg_t* r : {&notebook_handler_record, &notebook_roadmap_handler_record,
                                  &notebook_economy_handler_record, &ui_area_map_record, &economy_ctrl_record,
                                  &bar_page_record})
      ASSERT_TRUE(entity_register(r));
    for (const char* f : {"ui/notebook/notebook.esc", "ui/notebook/roadmap.esc", "ui/notebook/economy.esc",
                          "ui/notebook/trucks.esc", "ui/notebook/planning.esc"})
      sample(f);
    reg = world(WORLD_GAME);
    economy = static_cast<economy_ctrl_t*>(entity_create("economy.ctrl"));
    ASSERT_TRUE(economy);
    // The controller is registered before the notebook is inserted, because the pages are created
    // along with the notebook and work on its profile.
    ASSERT_TRUE(reg->register_economy(economy->get_item()));
    fields_of(economy).mode = CAREER_EMPLOYEE;
    fields_of(economy).profile.trucks.append()->truck_number = 0;
    frame_window = reg->insert_window("menu", "notebook", 4, "/ui/notebook/notebook.esc");
    ASSERT_TRUE(frame_window);
  }
  void TearDown() override {
    // The order matters: the notebook is hidden while the world and the controllers still exist,
    // since closing gives back the pause; then the world ends, and only then are the controllers
    // deleted that it had registered.
    if (frame_window && shown(frame_window)) ui_whide(frame_window);
    end_world();
    if (economy) entity_delete(economy);
    if (map_ctrl) entity_delete(map_ctrl);
    windows_test::TearDown();
  }
  notebook_handler_t* frame() { return handler_of<notebook_handler_t>(frame_window); }
  // Null when the window has no handler, so a failed insertion shows up as a failed check and not
  // as a crash.
  c_item_t* page(int i) { return frame() ? frame()->pages[i] : nullptr; }
  void open() {
    ui_wshow(frame_window, 0x20000000);
    frames(1);
  }
  void close() {
    ui_whide(frame_window);
    frames(1);
  }
  template <class T = ui_view_t>
  T* frame_view(int id) {
    return view<T>(frame_window, id);
  }
  std::string help() { return field(frame_view(200), "value"); }
  // A missing view reads as an empty text.
  static std::string field(const ui_view_t* v, const char* name) {
    std::string out;
    if (v) v->get_field(name, out);
    return out;
  }

  bridge_registry_t* reg = nullptr;
  economy_ctrl_t* economy = nullptr;
  entity_t* map_ctrl = nullptr;  // a base controller a test registers
  c_item_t* frame_window = nullptr;
};

TEST_F(notebook_test, the_first_opening_shows_the_road_map_and_a_reopening_the_last_page) {
  ASSERT_TRUE(frame());
  for (int i = 0; i < notebook_page_count; ++i) EXPECT_TRUE(page(i)) << i;
  // The pages exist before the first opening, but none is current yet; -1 is what makes that
  // opening choose page 0.
  EXPECT_EQ(frame()->current_page, -1);
  open();
  EXPECT_EQ(frame()->current_page, 0);
  EXPECT_TRUE(shown(page(0)));
  // Opening takes three things at once: one pause, the permission to pause, and the drawing of the
  // world. The closing below must give back all three.
  EXPECT_EQ(registry_pause_count(reg), 1);
  EXPECT_FALSE(registry_pause_allowed(reg));
  EXPECT_FALSE(bridge->draw_world);
  frame()->show_page(1);
  EXPECT_FALSE(shown(page(0)));
  EXPECT_TRUE(shown(page(1)));
  close();
  EXPECT_FALSE(shown(page(1)));
  EXPECT_EQ(registry_pause_count(reg), 0);
  EXPECT_TRUE(registry_pause_allowed(reg));
  EXPECT_TRUE(bridge->draw_world);
  open();
  EXPECT_EQ(frame()->current_page, 1);
  EXPECT_TRUE(shown(page(1)));
  EXPECT_FALSE(shown(page(0)));
}

// The driving HUD is a window of its own under the notebook's see-through
// panel: it must not show through while the notebook is up.
TEST_F(notebook_test, the_notebook_covers_the_hud_and_gives_it_back_on_closing) {
  // Any script will do for these two windows. One is shown and one stays hidden, to prove that
  // closing brings back what the notebook itself hid and not the whole "game1" group.
  c_item_t* hud = reg->insert_window("game1", "hud", 4, "/ui/notebook/roadmap.esc");
  c_item_t* hidden = reg->insert_window("game1", "other", 4, "/ui/notebook/roadmap.esc");
  ASSERT_TRUE(hud && hidden);
  ui_wshow(hud, 0);
  open();
  EXPECT_TRUE(shown(frame_window));
  EXPECT_TRUE(shown(page(0)));
  EXPECT_FALSE(shown(hud));
  close();
  EXPECT_TRUE(shown(hud));
  EXPECT_FALSE(shown(hidden));
  EXPECT_FALSE(shown(frame_window));
}

TEST_F(notebook_test, the_trucks_and_planning_tabs_open_with_the_owner_operators_career) {
  open();
  EXPECT_FALSE(frame_view(102)->is_active());
  EXPECT_FALSE(frame_view(103)->is_active());
  // The help comes from views 110 and 111, not from the inactive tabs 102 and 103. The parameter
  // is null, so the handler must answer a focus event without reading it.
  frame()->handle(frame_view(110), UI_ACT_FOCUS, nullptr);
  EXPECT_EQ(help(), "@@qh_planning_page_disabled@@");
  frame()->handle(frame_view(111), UI_ACT_FOCUS, nullptr);
  EXPECT_EQ(help(), "@@qh_trucks_page_disabled@@");
  frame()->handle(frame_view(111), UI_ACT_UNFOCUS, nullptr);
  EXPECT_EQ(help(), " ");
  // The economy page's career change turns both tabs on at once.
  fields_of(economy).profile.money = 100000;
  frame()->show_page(1);
  auto* page = handler_of<notebook_economy_handler_t>(this->page(1));
  ASSERT_TRUE(page);
  // The 100000 just set is exactly what the step from employee to owner costs in prestige-free
  // terms: the career test below shows 99999 refused.
  page->change_player_mode();
  EXPECT_EQ(fields_of(economy).mode, CAREER_OWNER);
  EXPECT_TRUE(frame_view(102)->is_active());
  EXPECT_TRUE(frame_view(103)->is_active());
}

TEST_F(notebook_test, the_economy_pages_loan_buttons_follow_the_loan_the_limit_and_the_money) {
  open();
  frame()->show_page(1);
  auto* page = handler_of<notebook_economy_handler_t>(this->page(1));
  ASSERT_TRUE(page);
  player_profile_t& p = fields_of(economy).profile;
  p.prestige = 10;  // a limit of 100000
  const int32_t limit = p.get_loan_limit();
  // A step is 10000, cut to what is left. Borrowing at 95000 under a limit of 100000 adds only
  // 5000, giving a loan of 100000 and money of 25000, and turns borrowing off. Repaying a loan of
  // 3000 takes 3000, leaves 17000 and turns repaying off. The last two rows move the full 10000.
  const struct {
    int32_t loan, money;
    bool repay;
    int32_t loan_after, money_after;
    bool borrow_on, repay_on;
  } rows[] = {
      {limit - 5000, 20000, false, limit, 25000, false, true},
      {3000, 20000, true, 0, 17000, true, false},
      {20000, 11000, false, 30000, 21000, true, true},
      {0, 50000, false, 10000, 60000, true, true},
  };
  for (const auto& r : rows) {
    p.loan = r.loan;
    p.money = r.money;
    page->change_loan(r.repay);
    EXPECT_EQ(p.loan, r.loan_after);
    EXPECT_EQ(p.money, r.money_after);
    EXPECT_EQ(view(this->page(1), 300)->is_active(), r.borrow_on) << r.loan;
    EXPECT_EQ(view(this->page(1), 310)->is_active(), r.repay_on) << r.loan;
  }
  // Repay waits for more than 11000.
  for (int32_t money : {11000, 11001}) {
    p.loan = 5000;
    p.money = money;
    // The money was changed behind the page's back, so the buttons have to be brought up to date
    // by hand; change_loan does that itself.
    page->fill_statistics();
    EXPECT_EQ(view(this->page(1), 310)->is_active(), money > 11000);
  }
  // A limit below the loan never takes money.
  p.loan = limit + 20000;
  p.money = 50000;
  // The room left is -20000. Used as a step it would lower the loan and take the player's money,
  // so borrowing must do nothing here.
  page->change_loan(false);
  EXPECT_EQ(p.money, 50000);
  EXPECT_EQ(p.loan, limit + 20000);
  EXPECT_FALSE(view(this->page(1), 300)->is_active());
  p.loan = 0;
  page->fill_statistics();
  EXPECT_NE(field(view(this->page(1), 50), "value").find("ffffffff"), std::string::npos);
}

TEST_F(notebook_test, a_career_change_needs_its_money_or_prestige_and_never_lowers_the_level) {
  open();
  frame()->show_page(1);
  auto* page = handler_of<notebook_economy_handler_t>(this->page(1));
  ASSERT_TRUE(page);
  // The career change reads and writes g_level, which may not be registered yet when this test
  // runs first.
  for (int i = 0; i < GAME_VARIABLE_COUNT; ++i)
    if (!vxapi::cvar_get(game_variables[i].name)) vxapi::_cvar_register_variable(&game_variables[i], 0);
  cvar_t* level = vxapi::cvar_get("g_level");
  ASSERT_TRUE(level);
  // Becoming the owner takes 100000 in money, becoming the boss a prestige of 50 and no money. The
  // level rises to 1 or 2 with the career but is never lowered: in the third row a new owner at
  // level 2 keeps the 2.
  const struct {
    int32_t mode, money, prestige;
    const char* level_before;
    int32_t mode_after;
    const char* level_after;
  } rows[] = {
      {CAREER_EMPLOYEE, 99999, 0, "0", CAREER_EMPLOYEE, "0"},
      {CAREER_EMPLOYEE, 100000, 0, "0", CAREER_OWNER, "1"},
      {CAREER_EMPLOYEE, 100000, 0, "2", CAREER_OWNER, "2"},
      {CAREER_OWNER, 0, 49, "1", CAREER_OWNER, "1"},
      {CAREER_OWNER, 0, 50, "1", CAREER_BOSS, "2"},
  };
  for (const auto& r : rows) {
    fields_of(economy).mode = r.mode;
    fields_of(economy).profile.money = r.money;
    fields_of(economy).profile.prestige = static_cast<int16_t>(r.prestige);
    level->set(r.level_before);
    page->change_player_mode();
    EXPECT_EQ(fields_of(economy).mode, r.mode_after) << r.money << " " << r.prestige;
    EXPECT_STREQ(level->string_value(), r.level_after) << r.money << " " << r.prestige;
    // A refused change tells the player so in the message box. It is hidden again so that the next
    // refused row cannot pass on the box of this one.
    if (r.mode_after == r.mode) {
      c_item_t* box = registry()->find_window("dialog", "msgbox");
      ASSERT_TRUE(box && shown(box)) << r.money << " " << r.prestige;
      ui_whide(box);
    }
  }
}

TEST_F(notebook_test, the_road_map_page_keeps_its_layers_and_gives_the_map_its_defaults_back) {
  open();
  auto* page = handler_of<notebook_roadmap_handler_t>(this->page(0));
  ASSERT_TRUE(page);
  auto* map = view<ui_area_map_t>(this->page(0), 100);
  ASSERT_TRUE(map);
  for (int i = 0; i < 9; ++i)
    EXPECT_EQ(view<ui_button_t>(this->page(0), 200 + 10 * i)->is_checked(), i == 0 || i == 3) << i;
  // Layer i is bit i and button 200 + 10 * i, so the two checked buttons, 0 and 3, give 1 + 8 = 9.
  EXPECT_EQ(map->show_flags, 9u);
  // This test registers no map controller, so there are no nodes to fit and the zoom is the one
  // for the largest world.
  EXPECT_EQ(map->zoom, 2280000.0f);
  EXPECT_EQ(map->follow, 0);
  // The weather toggle on.
  ui_act_param_t on;
  on.word = 1;
  // Button 270 is layer 7, so bit 0x80 joins the 9.
  page->handle(view(this->page(0), 270), UI_ACT_PRESS, &on);
  EXPECT_EQ(page->road_map_layers, 9u | 0x80u);
  EXPECT_EQ(map->show_flags, 9u | 0x80u);
  EXPECT_EQ(help(), "@@qh_sh_weather@@");
  // A press on the map itself changes the help text and must leave the layers alone, although it
  // carries the same word as the toggle.
  page->handle(view(this->page(0), 100), UI_ACT_PRESS, &on);
  EXPECT_EQ(page->road_map_layers, 9u | 0x80u);
  EXPECT_EQ(help(), "@@qh_road_map@@");
  close();
  // The map gets its own flags back on closing, while the page keeps the player's choice in
  // road_map_layers and applies it again on the next opening.
  EXPECT_EQ(map->show_flags, 0x5Bu);
  open();
  EXPECT_TRUE(view<ui_button_t>(this->page(0), 270)->is_checked());
  EXPECT_EQ(map->show_flags, 9u | 0x80u);
}

// A map smaller than the largest world is seen from just high enough to hold its farthest node, its roads
// and the player's arrow drawn a few pixels wide.
TEST_F(notebook_test, the_road_map_page_fits_a_small_map) {
  // The class may already be registered by another test in the same program, so it is looked up
  // before it is registered.
  ASSERT_TRUE(entity_find_class(map_holder_double_record.type_name) || entity_register(&map_holder_double_record));
  auto* ctrl = static_cast<map_holder_double_t*>(entity_create(map_holder_double_record.type_name));
  ASSERT_TRUE(ctrl);
  // Handed to the fixture at once, so that TearDown deletes the controller even when a later
  // assertion ends the test.
  map_ctrl = ctrl;
  ASSERT_TRUE(reg->register_base_ctrl(ctrl->get_item()));
  const int32_t first = ctrl->map.node_array.append(2);
  ctrl->map.node_array[first].position[0] = 30000.0f;
  // North is the negative direction of position[2], so the fit has to go by the distance and not
  // by the signed value.
  ctrl->map.node_array[first + 1].position[2] = -40000.0f;
  open();
  auto* map = view<ui_area_map_t>(this->page(0), 100);
  ASSERT_TRUE(map);
  // The farthest node (40000 north; 30000 east is nearer for the view's wider side) inside the view's
  // 70-degree height (tan 35 = 0.7), with room for the names.
  EXPECT_FLOAT_EQ(map->zoom, 40000.0f / 0.7f * 1.3f);
  // Both sizes follow the zoom, which keeps them equally wide on the screen at any height. At a
  // zoom of about 74286 the half width is about 594 and the arrow about 4457.
  EXPECT_FLOAT_EQ(map->road_half_width, map->zoom * 0.008f);
  EXPECT_FLOAT_EQ(map->arrow_size, map->zoom * 0.06f);
  // A city standing past the last node (a dock's yard beyond its road) is inside the view as well.
  const int32_t city = ctrl->map.item_array.append();
  ctrl->map.item_array[city].type = ITEM_CITY;
  ctrl->map.item_array[city].points[0][2] = 50000.0f;
  // The fit is worked out when the page is shown, so hiding and showing the page alone is enough
  // to take in the new city; the zoom goes from about 74286 to about 92857.
  ui_whide(page(0));
  ui_wshow(page(0), 0);
  EXPECT_FLOAT_EQ(map->zoom, 50000.0f / 0.7f * 1.3f);
}

TEST_F(notebook_test, the_truck_bar_lists_the_other_trucks_and_falls_back_on_the_own_one) {
  // The page base finds its bar by the ids 1000 and 1010, so a window with just these two views is
  // enough to run it.
  put("ui/bar.esc",
      "def ui.window {\n handler:\"test.bar_page\"\n"
      " def ui.comp.common.button { id:1000 look:\"check\" rect:\"0 100 100 50\" value:\"\" }\n"
      " def ui.comp.common.list { id:1010 look:\"row\" rect:\"100 700 100 0\" }\n}\n");
  c_item_t* w = ui_winsert("notebook", "bar", 4, "/ui/bar.esc", true);
  ASSERT_TRUE(w);
  auto* page = handler_of<bar_page_t>(w);
  ASSERT_TRUE(page);
  ui_wshow(w, 0);
  frames(1);
  auto* list = view<ui_list_t>(w, 1010);
  ASSERT_TRUE(list);
  // Only the own truck: no rows, the own truck current, both hooks run.
  EXPECT_EQ(list->row_count(), 0);
  EXPECT_EQ(notebook_current_truck, fields_of(economy).profile.own_truck());
  EXPECT_EQ(page->seen, (std::vector<std::string>{"before", "selected"}));
  // Two more, one without a driver: its row is inactive while drivers are required.
  driver_t driver;
  owned_truck_t* second = fields_of(economy).profile.trucks.append();
  second->truck_number = 1;
  // The truck holds the address of a local driver. The truck is removed further down, before the
  // driver goes out of scope, so the profile that TearDown deletes no longer points to it.
  second->driver = &driver;
  fields_of(economy).profile.trucks.append()->truck_number = 2;
  // The rows are filled on showing, so the new trucks appear only after the window is shown again.
  ui_whide(w);
  ui_wshow(w, 0);
  frames(1);
  ASSERT_EQ(list->row_count(), 2);
  ui_list_item_t row;
  row.mask = LIST_ALL;
  ASSERT_TRUE(list->get_item(0, &row));
  // The own truck, number 0, is left out, so row 0 is truck 1 and row numbers are not truck
  // numbers.
  EXPECT_EQ(row.zml, "truck_icon1");
  EXPECT_TRUE(row.active);
  ASSERT_TRUE(list->get_item(1, &row));
  EXPECT_FALSE(row.active);
  // The second truck chosen, then sold: the own truck again, both hooks run.
  page->seen.clear();
  list->select_item(0, true);
  EXPECT_EQ(notebook_current_truck, second);
  EXPECT_EQ(page->seen, (std::vector<std::string>{"before", "selected"}));
  fields_of(economy).profile.trucks.remove(second);
  page->seen.clear();
  // The current truck was the one just removed. The refresh must notice that the profile no longer
  // has it and go through the same two hooks as a choice by hand, so that a page drops what it
  // kept of the old truck.
  page->refresh_truck_bar();
  EXPECT_EQ(notebook_current_truck, fields_of(economy).profile.own_truck());
  EXPECT_EQ(page->seen, (std::vector<std::string>{"before", "selected"}));
  // TearDown hides only the notebook window, so this one is removed here, before the world ends.
  ui_wremove(w);
}

}  // namespace
