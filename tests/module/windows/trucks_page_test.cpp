// The notebook's trucks page over two small makes built here: the part
// rows' actions and prices, the preview on the truck's record, the deals
// against the money, the shop of reached dealers, the driver dialog's rows
// and the colour dialog's ways out.
#include <cstring>
#include <map>
#include <string>

#include "base/class_record.h"
#include "base/game_text.h"
#include "base/save_calls.h"
#include "game/economy_ctrl.h"
#include "game/game_ctrl.h"
#include "support/economy_test_access.h"
#include "ui/ui_button.h"
#include "ui/ui_classes.h"
#include "ui/ui_color_pick.h"
#include "ui/ui_common.h"
#include "ui/ui_list.h"
#include "windows/dialog_color_handler.h"
#include "windows/dialog_driver_handler.h"
#include "windows/notebook.h"
#include "windows_kit.h"

namespace {

// Both records have static storage, so the addresses given to entity_register() stay valid for the
// whole run; entity_create() later finds the classes by these names.
const entity_reg_t trucks_economy_record = class_record<economy_ctrl_t>("test.trucks_economy", 0);
const entity_reg_t trucks_game_record = class_record<game_ctrl_t>("test.trucks_game", 0);

// Returns the text of one accessory description. The extra lines are pasted in as they are before
// the closing brace, so each must end with its own newline.
std::string part(const char* type, const char* shop, const char* extra = "") {
  return std::string("def accessory {\n type:\"") + type + "\"\n shop_type:\"" + shop + "\"\n" + extra + "}\n";
}

// Formats an amount with format_money(), so expected prices can be compared with the text in a
// row.
std::string money(int32_t v) {
  char b[64];
  format_money(v, b, sizeof b);
  return b;
}

// Sets up a world with a game, an economy in boss mode, four drivers and two trucks of make alpha,
// then opens the trucks page. Tests choose a truck with make_current(), act on the page's handler
// directly and check the economy's records, the money and the views.
class trucks_page_test : public windows_test {
 protected:
  void SetUp() override {
    windows_test::SetUp();
    // The classes must be registered before the entities are created by name and the page's window
    // is inserted.
    for (const entity_reg_t* r : {&notebook_trucks_handler_record, &dialog_driver_handler_record,
                                  &dialog_color_handler_record, &trucks_economy_record, &trucks_game_record,
                                  &ui_double_bar_record, &ui_color_pick_record})
      ASSERT_TRUE(entity_register(r));
    for (const char* f : {"ui/notebook/trucks.esc", "ui/dialogs/driver.esc", "ui/dialogs/color.esc"}) sample(f);
    put("makes/truck/alpha/description.def",
        "def truck {\n name:\"Alpha\"\n price:50000\n brand:1\n access0:\"engine\"\n access1:\"tires\"\n"
        " access2:\"paint\"\n access3:\"horn\"\n access4:\"visor\"\n}\n");
    // The alpha parts cover the kinds of deal: engine2 and tires2 compete with an installed part,
    // horn may be sold, visor lacks can_sell, and bell is not fitted to either truck.
    put("makes/truck/alpha/engine/!desc.def", part("engine", "engine", " power:300\n prestige:2\n name:\"V8\"\n"));
    put("makes/truck/alpha/engine2/!desc.def", part("engine", "engine", " power:345\n prestige:3\n"));
    put("makes/truck/alpha/tires/!desc.def", part("wheels", "tires", " handling:2\n"));
    put("makes/truck/alpha/tires2/!desc.def", part("wheels", "tires", " handling:4\n"));
    put("makes/truck/alpha/horn/!desc.def", part("horn", "accessory", " prestige:1\n can_sell:1\n"));
    put("makes/truck/alpha/visor/!desc.def", part("visor", "accessory", " prestige:1\n"));
    put("makes/truck/alpha/bell/!desc.def", part("bell", "accessory", " prestige:9\n"));
    put("makes/truck/alpha/paint/!desc.def", part("paint", "paint", " name:\"Plain\"\n"));
    put("makes/truck/alpha/paint2/!desc.def", part("paint", "paint", " name:\"Stripes\"\n"));
    put("makes/truck/alpha/color/!desc.def", part("paint", "paint", " name:\"Own colour\"\n"));
    put("makes/truck/alpha/interior/!desc.def", part("interior", "accessory"));
    put("makes/truck/alpha/shared/!desc.def", part("engine", "engine"));
    put("makes/truck/beta/description.def",
        "def truck {\n name:\"Beta\"\n price:80000\n brand:2\n access0:\"engine\"\n}\n");
    put("makes/truck/beta/engine/!desc.def", part("engine", "engine", " power:400\n maint:2\n"));
    for (const char* d : {"own", "ann", "bob", "cy"})
      put(std::string("defs/drivers/") + d + ".def",
          std::string("def driver {\n name:\"") + d + "\"\n img:\"face_" + d + ".mat\"\n}\n");
    // The world comes first, since the game and the economy are registered with the registry it
    // returns.
    reg = world(WORLD_GAME);
    game = static_cast<game_ctrl_t*>(entity_create("test.trucks_game"));
    ASSERT_TRUE(game);
    ASSERT_TRUE(reg->register_base_ctrl(game->get_item()));
    e = static_cast<economy_ctrl_t*>(entity_create("test.trucks_economy"));
    ASSERT_TRUE(e);
    ASSERT_TRUE(reg->register_economy(e->get_item()));
    // Buying a truck is refused in owner mode, so the tests start as a boss.
    fields_of(e).mode = CAREER_BOSS;
    fields_of(e).profile.money = 1000000;
    // 55 lies between the drivers' values: it is enough for bob at 49 and cy at 50 but not for ann
    // at 60.
    fields_of(e).profile.prestige = 55;
    fields_of(e).driver_count = 4;
    // The array length must match driver_count above; tests address drivers by index: 0 own, 1
    // ann, 2 bob, 3 cy.
    fields_of(e).drivers = new driver_t[4];
    const struct {
      const char* name;
      uint32_t flags;
      int16_t prestige;
    } drivers[4] = {{"own", DRIVER_PLAYER, 55}, {"ann", DRIVER_FOR_HIRE, 60}, {"bob", DRIVER_FOR_HIRE, 49},
                    {"cy", DRIVER_FOR_HIRE | DRIVER_HIRED, 50}};
    for (int i = 0; i < 4; ++i) {
      std::strcpy(fields_of(e).drivers[i].name, drivers[i].name);
      fields_of(e).drivers[i].flags = drivers[i].flags;
      fields_of(e).drivers[i].prestige = drivers[i].prestige;
      fields_of(e).drivers[i].salary = static_cast<int16_t>(500 + i);
    }
    fields_of(e).profile.drivers.append(&fields_of(e).drivers[0]);
    // Parts fill the slots in this order: engine 0, tires 1, paint 2, horn 3, visor 4. Tests read
    // slots 1 and 2 by number and expect the next purchase in slot 5, so the order matters.
    own = truck("alpha", {"engine", "tires", "paint", "horn", "visor"});
    // Truck and driver point at each other; both ends have to be set, as the hiring and selling
    // tests check both.
    own->driver = &fields_of(e).drivers[0];
    fields_of(e).drivers[0].truck = own;
    // This truck has no paint, which lets a test tell a first paint from a repaint.
    hired = truck("alpha", {"engine", "tires"});
    hired->driver = &fields_of(e).drivers[3];
    fields_of(e).drivers[3].truck = hired;
    window = reg->insert_window("notebook", "trucks", 4, "/ui/notebook/trucks.esc");
    ASSERT_TRUE(window);
    page = handler_of<notebook_trucks_handler_t>(window);
    ASSERT_TRUE(page);
    registry_ui_calls()->wshow(window, 0);
    frames(1);
  }
  void TearDown() override {
    // The option is a global that outlives the fixture, so a test that turns it on must not pass
    // it on to the next.
    game_opt_upgrade_anywhere = false;
    // The world ends before the two entities registered in it are deleted.
    end_world();
    // TearDown also runs after an assertion has stopped SetUp early, when either pointer may still
    // be null.
    if (e) entity_delete(e);
    if (game) entity_delete(game);
    windows_test::TearDown();
  }

  // Appends a truck to the profile, fills its slots from 0 on and gives it the next truck number.
  // The names are copied without a length check, so they must fit their slots. Tests keep the
  // returned pointer across later appends and so rely on the list leaving its entries in place.
  owned_truck_t* truck(const char* make, std::initializer_list<const char*> parts) {
    owned_truck_t* t = fields_of(e).profile.trucks.append();
    std::strcpy(t->make, make);
    int k = 0;
    for (const char* p : parts) std::strcpy(t->parts[k++], p);
    t->truck_number = static_cast<uint16_t>(fields_of(e).next_truck_number++);
    return t;
  }
  void make_current(owned_truck_t* t, int view_mode) {
    // Called while the old truck is still the current one. The new truck and the view mode are set
    // next, so that on_truck_selected() runs with both in place.
    page->before_truck_change();
    notebook_current_truck = t;
    page->view_mode = view_mode;
    page->on_truck_selected();
  }
  ui_list_t* parts() { return view<ui_list_t>(window, 225); }
  // One part row as read from the list: the action from the item's data, the price as shown text,
  // and the row number, which holds until the list is filled again.
  struct row_t {
    int action;
    std::string price;
    int index;
  };
  // The part list by part name.
  std::map<std::string, row_t> rows() {
    std::map<std::string, row_t> out;
    ui_list_item_t it;
    it.mask = LIST_ALL;
    // get_item() returns false past the last row, which ends the loop.
    for (int r = 0; parts()->get_item(r, &it); ++r) {
      const std::string zml = it.zml;
      // The item text is a category digit, a bar and the part name, so "1|engine" gives "engine".
      // The price is what follows the last bar of the markup.
      out[it.text.substr(2)] = {static_cast<int>(it.data), zml.substr(zml.rfind('|') + 1), r};
    }
    return out;
  }
  // Reads the list afresh, because a deal or a filter may have moved the rows. A name that is not
  // listed makes at() throw, which fails the test.
  void select(const char* name) { parts()->select_item(rows().at(name).index, true); }
  int32_t price(const char* p) const { return e->get_part_price("alpha", p, nullptr); }
  // An installed part counts for 80 percent of its price, with the fraction cut off: 1001 gives
  // 800.8 and so 800.
  int32_t trade_in(const char* p) const { return static_cast<int32_t>(0.8f * static_cast<float>(price(p))); }
  // Copies the slots into strings, so a snapshot keeps its contents when a preview writes into the
  // truck.
  std::vector<std::string> slots(const owned_truck_t* t) const {
    return std::vector<std::string>(std::begin(t->parts), std::end(t->parts));
  }
  // Hides the message box when it finds it shown, so a later call reports a new box and not the
  // old one.
  bool box_shown() {
    c_item_t* box = registry()->find_window("dialog", "msgbox");
    const bool on = box && shown(box);
    if (on) ui_whide(box);
    return on;
  }
  // Hands the press straight to the window's handler, without going through the button itself, so
  // the button's own checked state is not exercised.
  void press(c_item_t* w, int id) {
    ui_act_param_t p;
    window_handler_as<ui_handler_t>(w)->handle(view(w, id), UI_ACT_PRESS, &p);
  }
  // A key belongs to no view, hence the null; the key code travels in the parameter's word.
  void key(c_item_t* w, uint16_t code) {
    ui_act_param_t p;
    p.word = code;
    window_handler_as<ui_handler_t>(w)->handle(nullptr, UI_ACT_KEY_UP, &p);
  }

  bridge_registry_t* reg = nullptr;
  game_ctrl_t* game = nullptr;
  economy_ctrl_t* e = nullptr;
  owned_truck_t* own = nullptr;
  owned_truck_t* hired = nullptr;
  c_item_t* window = nullptr;
  notebook_trucks_handler_t* page = nullptr;
};

TEST_F(trucks_page_test, each_part_row_gets_its_action_and_price) {
  make_current(own, 1);
  const std::map<std::string, row_t> r = rows();
  // An installed part shows its full price, a rival part the difference: with an engine at 2000
  // and engine2 at 3000 the row would read 3000 - 1600 = 1400. The part named "color" costs the
  // fixed repaint_price.
  const struct {
    const char* part;
    int action;
    std::string price;
  } cases[] = {
      {"engine", PART_NONE, money(price("engine"))},
      {"engine2", PART_TRADE, money(price("engine2") - trade_in("engine"))},
      {"tires2", PART_TRADE, money(price("tires2") - trade_in("tires"))},
      {"horn", PART_SELL, money(price("horn"))},
      {"visor", PART_NONE, money(price("visor"))},
      {"bell", PART_BUY, money(price("bell"))},
      {"paint", PART_NONE, money(price("paint"))},
      {"paint2", PART_REPAINT, money(price("paint2"))},
      {"color", PART_REPAINT, money(repaint_price)},
  };
  for (const auto& c : cases) {
    // Stops here if the row is absent, since at() below would throw without naming the part.
    ASSERT_TRUE(r.count(c.part)) << c.part;
    EXPECT_EQ(r.at(c.part).action, c.action) << c.part;
    EXPECT_EQ(r.at(c.part).price, c.price) << c.part;
  }
  // These two parts exist on disk but must get no row.
  EXPECT_FALSE(r.count("shared"));
  EXPECT_FALSE(r.count("interior"));
  // Sorted by category, then name.
  ui_list_item_t first;
  first.mask = LIST_TEXT;
  ASSERT_TRUE(parts()->get_item(0, &first));
  EXPECT_EQ(first.text, "1|engine");
  // Paints on a truck without one are bought; the paint filter lists only them.
  make_current(hired, 1);
  // The same paint is a repaint on the own truck, which has one installed, and a first purchase
  // here.
  EXPECT_EQ(rows().at("paint2").action, PART_BUY_PAINT);
  // Writing the mask does not refresh the list, so fill_parts() has to follow.
  page->category_mask = 32;
  page->fill_parts();
  for (const auto& [name, row] : rows()) EXPECT_TRUE(name.rfind("paint", 0) == 0 || name == "color") << name;
}

// The row's first field is its colour: the list's look draws the part's
// name in it, with the price label and price, never the colour as text.
TEST_F(trucks_page_test, a_part_row_draws_the_parts_name_in_its_colour_and_its_price) {
  make_current(own, 0);
  frames(2);
  auto* row = dynamic_cast<ui_common_button_t*>(parts()->row_button(0));
  ASSERT_NE(row, nullptr);
  // Builds the markup of the button's looks, which the loop below then reads.
  row->apply();
  const std::string shown = money(price("engine"));
  for (const std::string* look : {&row->n_zml, &row->s_zml, &row->p_zml}) {
    EXPECT_NE(look->find("<color value=ff2fff3f>"), std::string::npos) << *look;
    EXPECT_NE(look->find("V8"), std::string::npos) << *look;
    EXPECT_NE(look->find("@@ui_value@@ " + shown), std::string::npos) << *look;
    // The colour value straight after a closing bracket would mean that it is printed as text
    // instead of being used as an attribute.
    EXPECT_EQ(look->find(">ff2fff3f"), std::string::npos) << *look;
  }
}

TEST_F(trucks_page_test, an_installed_engine_hides_the_action_and_changes_nothing) {
  make_current(own, 0);
  const std::vector<std::string> before = slots(own);
  select("engine");
  EXPECT_EQ(rows().at("engine").action, PART_NONE);
  EXPECT_FALSE(view(window, 242)->is_visible());
  EXPECT_EQ(slots(own), before);
  make_current(own, 1);
  // Unlike tires, an engine is not previewed: choosing another one leaves the slots untouched even
  // though the row offers a trade.
  select("engine2");
  EXPECT_EQ(slots(own), before);
}

TEST_F(trucks_page_test, a_tire_preview_holds_the_slots_until_it_ends) {
  make_current(own, 1);
  const std::vector<std::string> before = slots(own);
  // The preview writes into the truck's real slot 1 and remembers "tires" in kept_part_name, so
  // whoever reads the truck meanwhile sees the previewed part.
  select("tires2");
  EXPECT_EQ(std::string(own->parts[1]), "tires2");
  EXPECT_EQ(std::string(page->kept_part_name), "tires");
  // Row -1 clears the selection, which ends the preview and puts the kept part back.
  parts()->select_item(-1, true);
  EXPECT_EQ(slots(own), before);
  // A new accessory previews in the scratch slot.
  select("bell");
  // No installed part gives way to a bell, so its preview uses the slot set aside for that.
  EXPECT_EQ(std::string(own->parts[part_preview_slot]), "bell");
  // Hiding the page must end a preview as well, or the truck would keep a part that was not paid
  // for.
  page->on_whide();
  EXPECT_EQ(slots(own), before);
}

TEST_F(trucks_page_test, a_sellable_accessory_sells_at_full_price_and_the_row_is_let_go) {
  make_current(own, 0);
  const int32_t money_before = e->get_money();
  select("horn");
  page->part_action();
  // An outright sale brings the whole price; the 80 percent applies to a part given in trade.
  EXPECT_EQ(e->get_money(), money_before + price("horn"));
  EXPECT_FALSE(has_part(own->parts, "horn"));
  EXPECT_EQ(parts()->selected_row(), -1);
  // A part deal on the own truck leaves 1 here, while trading the whole truck leaves 2.
  EXPECT_EQ(page->rebuild_kind, 1);
}

TEST_F(trucks_page_test, a_deal_takes_money_equal_to_its_price_and_not_a_dollar_more) {
  make_current(own, 1);
  fields_of(e).profile.money = price("bell") - 1;
  // Taken before the row is selected, because the selection already writes the preview into the
  // slots.
  const std::vector<std::string> before = slots(own);
  select("bell");
  page->part_action();
  EXPECT_TRUE(box_shown());
  // The row is previewed again; ended, the truck is as it was.
  EXPECT_EQ(std::string(own->parts[part_preview_slot]), "bell");
  parts()->select_item(-1, true);
  EXPECT_EQ(slots(own), before);
  EXPECT_EQ(e->get_money(), price("bell") - 1);
  // Exactly the price is enough and leaves 0; one less was refused above.
  fields_of(e).profile.money = price("bell");
  select("bell");
  page->part_action();
  EXPECT_FALSE(box_shown());
  EXPECT_EQ(e->get_money(), 0);
  // Slots 0 to 4 hold the stock parts, so the bought bell goes into slot 5, the first free one,
  // and not where it was previewed.
  EXPECT_EQ(std::string(own->parts[5]), "bell");
  // A trade pays the difference to the installed part, on its slot alone.
  const int32_t due = price("tires2") - trade_in("tires");
  fields_of(e).profile.money = due;
  select("tires2");
  page->part_action();
  EXPECT_EQ(e->get_money(), 0);
  EXPECT_EQ(std::string(own->parts[1]), "tires2");
  EXPECT_FALSE(has_part(own->parts, "tires"));
  // A hired truck's deal leaves the own truck's rebuild alone.
  page->rebuild_kind = 0;
  make_current(hired, 1);
  fields_of(e).profile.money = 1000000;
  select("bell");
  page->part_action();
  EXPECT_EQ(page->rebuild_kind, 0);
}

TEST_F(trucks_page_test, no_purchase_lands_in_the_scratch_slot) {
  make_current(own, 1);
  // Fills each empty slot except the last, starting with "filler5" since five are taken. The one
  // left free is the scratch slot, which may show a preview but must not take a purchase.
  for (int k = 0; k < owned_truck_parts - 1; ++k)
    if (!own->parts[k][0]) std::snprintf(own->parts[k], 32, "filler%d", k);
  const int32_t money_before = e->get_money();
  select("bell");
  page->part_action();
  // The preview itself puts the bell into a slot, so it has to end before the slots are searched
  // for it.
  parts()->select_item(-1, true);
  EXPECT_EQ(e->get_money(), money_before);
  EXPECT_FALSE(has_part(own->parts, "bell"));
}

TEST_F(trucks_page_test, the_colour_part_opens_the_dialog_which_pays_once_per_paint) {
  make_current(own, 1);
  own->colour = 0x123456;
  const int32_t money_before = e->get_money();
  select("color");
  // Fits the "color" part in the paint slot and opens the dialog, but takes no money yet: the
  // dialog charges when the paint is confirmed.
  page->part_action();
  EXPECT_EQ(std::string(own->parts[2]), "color");
  EXPECT_EQ(e->get_money(), money_before);
  c_item_t* dialog = registry()->find_window("dialog", "color");
  ASSERT_TRUE(dialog);
  EXPECT_TRUE(shown(dialog));
  auto* colours = handler_of<dialog_color_handler_t>(dialog);
  ASSERT_TRUE(colours);
  // The dialog keeps the colour the truck had when it opened; cancelling restores from this value.
  EXPECT_EQ(colours->kept_color, 0x123456u);
  auto* pick = view<ui_color_pick_t>(dialog, 10);
  ASSERT_TRUE(pick);
  // Paint charges even for the same colour.
  press(dialog, 20);
  EXPECT_EQ(e->get_money(), money_before - repaint_price);
  // Previews are free; cancel and Escape put the old colour back.
  for (bool escape : {false, true}) {
    registry_ui_calls()->wshow(dialog, 0);
    frames(1);
    pick->set_color(0xFF00FF00u);
    // Stands in for a user's move on the picker: handler() sees the flag and passes the picker's
    // colour on to the truck.
    pick->color_changed = true;
    colours->handler();
    // Compared with what the picker returns and not with the value set, so a conversion inside the
    // picker does not matter.
    EXPECT_EQ(own->colour, pick->get_color());
    if (escape)
      key(dialog, UI_KEY_ESCAPE);
    else
      press(dialog, 21);
    EXPECT_EQ(own->colour, 0x123456u) << escape;
    EXPECT_EQ(e->get_money(), money_before - repaint_price) << escape;
  }
  // Enter pays like the paint button.
  registry_ui_calls()->wshow(dialog, 0);
  key(dialog, UI_KEY_ENTER);
  // Two paid confirmations in total, the button and Enter; the two cancelled turns between them
  // added nothing.
  EXPECT_EQ(e->get_money(), money_before - 2 * repaint_price);
  EXPECT_FALSE(shown(dialog));
}

TEST_F(trucks_page_test, the_shop_lists_the_makes_of_reached_dealers_and_makes_its_deals) {
  make_current(own, 2);
  // No dealer has been reached yet, so the shop is empty and view 156 is shown in its place.
  EXPECT_EQ(view<ui_list_t>(window, 235)->row_count(), 0);
  EXPECT_TRUE(view(window, 156)->is_visible());
  game->dealer_point_count = 3;
  // Two visited dealers of brand 2 and an unvisited one of brand 1: beta must be listed once, not
  // twice, and alpha not at all.
  game->dealer_points = new dealer_point_t[3]();
  game->dealer_points[0] = {{100, 0, 0}, DEALER_VISITED, 2};
  game->dealer_points[1] = {{200, 0, 0}, DEALER_VISITED, 2};
  game->dealer_points[2] = {{300, 0, 0}, 0, 1};
  // The dealers were written straight into the game, so the shop and the layout have to be brought
  // up to date by hand.
  page->fill_shop();
  page->layout();
  ui_list_t* shop = view<ui_list_t>(window, 235);
  ASSERT_EQ(shop->row_count(), 1);
  EXPECT_FALSE(view(window, 156)->is_visible());
  EXPECT_EQ(shop->selected_row(), 0);
  // Buying is a boss's.
  const int before = fields_of(e).profile.trucks.count();
  // In owner mode the purchase must be refused although the money would do.
  fields_of(e).mode = CAREER_OWNER;
  page->buy_truck();
  EXPECT_EQ(fields_of(e).profile.trucks.count(), before);
  fields_of(e).mode = CAREER_BOSS;
  // Takes the price from the row's data, so the deal is checked against the amount the shop itself
  // holds for the row.
  const int32_t beta_value = [&] {
    ui_list_item_t it;
    it.mask = LIST_DATA;
    shop->get_item(0, &it);
    return static_cast<int32_t>(it.data);
  }();
  int32_t money_before = e->get_money();
  page->buy_truck();
  ASSERT_EQ(fields_of(e).profile.trucks.count(), before + 1);
  EXPECT_EQ(std::string(fields_of(e).profile.trucks.last()->make), "beta");
  EXPECT_EQ(e->get_money(), money_before - beta_value);
  // The bar leaves out the own truck. With two trucks before, the new one is third in the profile
  // at index 2 and so second in the bar at row 1, which is before - 1.
  EXPECT_EQ(page->bar_select_row, before - 1);
  // Trading the own truck pays the difference and asks for a new vehicle.
  make_current(own, 2);
  // Read before the trade, because the trade changes this same record into a beta and its value
  // with it.
  const int32_t own_value = e->get_truck_value(own);
  money_before = e->get_money();
  page->trade_truck();
  EXPECT_EQ(std::string(own->make), "beta");
  EXPECT_EQ(e->get_money(), money_before + own_value - beta_value);
  // A new make calls for a whole new vehicle, hence 2 and not the 1 of a part deal.
  EXPECT_EQ(page->rebuild_kind, 2);
}

TEST_F(trucks_page_test, selling_a_hired_truck_fires_its_driver_and_the_own_truck_comes_back) {
  make_current(hired, 2);
  // The driver and the value are read first, since the sale removes the truck's record and hired
  // must not be used after it.
  driver_t* cy = hired->driver;
  const int32_t value = e->get_truck_value(hired);
  const int32_t money_before = e->get_money();
  const int before = fields_of(e).profile.trucks.count();
  // Set up before the sale, so that it catches what firing the driver writes to the log.
  log_capture_t log;
  page->sell_truck();
  EXPECT_EQ(fields_of(e).profile.trucks.count(), before - 1);
  EXPECT_EQ(e->get_money(), money_before + value);
  EXPECT_EQ(cy->truck, nullptr);
  EXPECT_FALSE(cy->flags & DRIVER_HIRED);
  EXPECT_TRUE(log.contains("No loading dock for driver cy")) << log.text();
  // With its truck gone, the page must not keep pointing at the removed record and goes back to
  // the own truck.
  EXPECT_EQ(notebook_current_truck, own);
  // The own truck is never sold.
  page->sell_truck();
  EXPECT_EQ(fields_of(e).profile.trucks.count(), before - 1);
}

TEST_F(trucks_page_test, hiring_moves_a_driver_and_frees_the_old_one_unrestarted) {
  make_current(hired, 0);
  driver_t* cy = &fields_of(e).drivers[3];
  driver_t* ann = &fields_of(e).drivers[1];
  // Gives ann a truck already, so hiring her has an old link to undo as well as a new one to make.
  owned_truck_t* third = truck("alpha", {"engine"});
  ann->truck = third;
  third->driver = ann;
  // The argument is an index into the economy's drivers, so 1 is ann; -1 leaves the truck without
  // a driver.
  page->assign_driver(1);
  EXPECT_EQ(hired->driver, ann);
  EXPECT_EQ(ann->truck, hired);
  EXPECT_TRUE(ann->flags & DRIVER_HIRED);
  // Both old links are cut: the truck ann came from has no driver, and the driver she replaces has
  // no truck and is no longer hired.
  EXPECT_EQ(third->driver, nullptr);
  EXPECT_EQ(cy->truck, nullptr);
  EXPECT_FALSE(cy->flags & DRIVER_HIRED);
  EXPECT_TRUE(view(window, 310)->is_visible());
  page->assign_driver(-1);
  EXPECT_EQ(hired->driver, nullptr);
  std::string text;
  view(window, 302)->get_field("value", text);
  EXPECT_EQ(text, "@@ui_no_driver@@");
  // Nobody is hired onto the own truck.
  make_current(own, 0);
  // bob is free and within the player's prestige, so the refusal comes from the truck being the
  // own one.
  page->assign_driver(2);
  EXPECT_EQ(own->driver, &fields_of(e).drivers[0]);
  EXPECT_FALSE(view(window, 310)->is_visible());
}

TEST_F(trucks_page_test, the_driver_dialog_lists_the_drivers_for_hire_and_hires_the_chosen_one) {
  make_current(hired, 0);
  page->open_driver_dialog();
  c_item_t* dialog = registry()->find_window("dialog", "driver");
  ASSERT_TRUE(dialog);
  frames(1);
  auto* list = view<ui_list_t>(dialog, 10);
  ASSERT_TRUE(list);
  // Four drivers less the player's own make three rows.
  ASSERT_EQ(list->row_count(), 3);
  // Looked up by name, so these checks do not depend on the order of the rows.
  std::map<std::string, ui_list_item_t> by_name;
  for (int r = 0; r < 3; ++r) {
    ui_list_item_t it;
    it.mask = LIST_ALL;
    list->get_item(r, &it);
    by_name[it.text] = it;
  }
  EXPECT_FALSE(by_name.count("own"));
  // ann asks for 60 and the profile has 55, so her row cannot be chosen; bob at 49 can.
  EXPECT_FALSE(by_name.at("ann").active);
  EXPECT_TRUE(by_name.at("bob").active);
  // The prestige figure changes colour between 49 and 50: bob's is white, cy's black.
  EXPECT_NE(by_name.at("bob").zml.find("<color value=ffffffff>49"), std::string::npos) << by_name.at("bob").zml;
  EXPECT_NE(by_name.at("cy").zml.find("<color value=ff000000>50"), std::string::npos);
  EXPECT_NE(by_name.at("cy").zml.find("@@ui_hired_by_you@@"), std::string::npos);
  EXPECT_FALSE(view(dialog, 30)->is_visible());
  // Equal prestige is enough: at 60 ann becomes available, and after the refill she heads the
  // list.
  fields_of(e).profile.prestige = 60;
  dialog_driver_handler_t* h = handler_of<dialog_driver_handler_t>(dialog);
  h->fill_drivers();
  ui_list_item_t first;
  first.mask = LIST_ALL;
  list->get_item(0, &first);
  EXPECT_EQ(first.text, "ann");
  EXPECT_TRUE(first.active);
  list->select_item(0, false);
  press(dialog, 20);
  // The dialog hires for the truck that was current when it was opened.
  EXPECT_EQ(hired->driver, &fields_of(e).drivers[1]);
  EXPECT_FALSE(shown(dialog));
}

// The three view tabs act as one choice: a click on the checked one keeps
// it, a click on another moves the check and the page's views with it,
// each view with the parts of the page that belong to it.
TEST_F(trucks_page_test, the_view_tabs_keep_one_checked_and_switch_the_views) {
  // Writes the three tabs as a string of digits, so "010" means that tab 201 alone is checked.
  auto checked = [&] {
    std::string out;
    for (int id : {200, 201, 202}) out += view<ui_button_t>(window, id)->is_checked() ? '1' : '0';
    return out;
  };
  // The second row clicks tab 201 again: the check must stay where it is instead of being toggled
  // off. Modes 0 and 1 show the parts, mode 2 the shop.
  const struct {
    int tab;
    const char* checked;
    int mode;
    bool parts_shown;
  } clicks[] = {{201, "010", 1, true}, {201, "010", 1, true}, {202, "001", 2, false}, {200, "100", 0, true}};
  for (const auto& c : clicks) {
    // Uses the button's own press, unlike the fixture's helper, because the change of its checked
    // state is part of the test.
    view<ui_button_t>(window, c.tab)->press();
    frames(1);
    EXPECT_EQ(checked(), c.checked) << c.tab;
    EXPECT_EQ(page->view_mode, c.mode) << c.tab;
    EXPECT_EQ(view(window, 220)->is_visible(), c.parts_shown) << c.tab;
    EXPECT_EQ(view(window, 230)->is_visible(), !c.parts_shown) << c.tab;
    // Each view shows only its own: the category tabs with the parts, the compare bars with the shop.
    EXPECT_EQ(view(window, 215)->is_visible(), c.parts_shown) << c.tab;
    EXPECT_EQ(view(window, 334)->is_visible(), !c.parts_shown) << c.tab;
  }
}

TEST_F(trucks_page_test, the_dealer_cover_lifts_with_upgrades_anywhere) {
  // No dealer point has been set up here, so the cover starts out shown.
  page->update_dealer_cover();
  EXPECT_TRUE(view(window, 400)->is_visible());
  game_opt_upgrade_anywhere = true;
  page->update_dealer_cover();
  EXPECT_FALSE(view(window, 400)->is_visible());
}

// The truck bar draws the trucks' pictures, not their names: the own truck's box checked or not, the
// other truck's row.
TEST_F(trucks_page_test, the_truck_bar_draws_each_trucks_picture_and_not_its_name) {
  // The files must exist before the markup is drawn, under names made from each truck's number.
  for (const owned_truck_t* t : {own, hired})
    put("materials/ui/truck_icon" + std::to_string(t->truck_number) + ".mat", "def material {\n shader:\"ui\"\n}\n");
  page->refresh_truck_bar();
  frames(1);
  auto* box = view<ui_button_t>(window, 1000);
  auto* bar = view<ui_list_t>(window, 1010);
  ASSERT_TRUE(box && bar);
  // Two trucks but one row, because the own truck has its box beside the bar.
  ASSERT_EQ(bar->row_count(), 1);
  ui_button_t* row = bar->row_button(0);
  ASSERT_TRUE(row);
  const struct {
    const ui_button_t* button;
    const std::string& markup;
    const owned_truck_t* truck;
  } cases[] = {{box, box->n_zml, own}, {box, box->p_zml, own}, {row, row->n_zml, hired}, {row, row->p_zml, hired}};
  // Draws each look of the box and the row, then checks that the truck's material is among the
  // pictures; the material's name among the glyphs would mean the markup was printed as text.
  for (const auto& c : cases) {
    const std::string path = "/materials/ui/truck_icon" + std::to_string(c.truck->truck_number) + ".mat";
    const drawn_markup_t d = draw_markup(c.markup, c.button->rect);
    ASSERT_TRUE(d.rendered) << c.markup;
    const c_item_t* m = mm_get_resource(path.c_str());
    EXPECT_TRUE(m && d.pictures.count(m)) << path << " in " << c.markup;
    EXPECT_EQ(d.glyphs.find("truck_icon"), std::string::npos) << d.glyphs;
  }
}

}  // namespace

// A paint named "color" is the factory paint, as the showroom reads it: the row shows that text,
// never the marker.
TEST_F(trucks_page_test, the_paint_named_color_shows_as_the_factory_paint) {
  // Replaces the fixture's description of this part, whose name was "Plain", before the page fills
  // its list again.
  put("makes/truck/alpha/paint/!desc.def", part("paint", "paint", " name:\"color\"\n"));
  make_current(own, 0);
  page->category_mask = 32;
  page->fill_parts();
  ui_list_item_t it;
  it.mask = LIST_ALL;
  bool found = false;
  for (int r = 0; parts()->get_item(r, &it); ++r) {
    // The text starts with the category digit and a bar, so the name begins at its third
    // character; the other paints are passed over.
    if (it.text.substr(2) != "paint") continue;
    found = true;
    // The bars around the text make this match a whole field of the row, so the word inside
    // another field does not count.
    EXPECT_NE(it.zml.find("|@@ui_no_paint@@|"), std::string::npos) << it.zml;
    EXPECT_EQ(it.zml.find("|color|"), std::string::npos) << it.zml;
  }
  // Without this the test would pass when the paint has no row, as the loop would then check
  // nothing.
  EXPECT_TRUE(found);
}
