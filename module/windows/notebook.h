// The notebook: the career window of a running game. Its frame
// ("ui.handler.notebook", group "menu", name "notebook") holds the tabs, the
// status line (money, prestige, clock) and the quick-help line, and switches
// four page windows of group "notebook" that lie over it; the pages derive
// from notebook_page_t, which closes the notebook on Escape and on the
// notebook key and gives the pages with a truck bar the current truck.
#pragma once

#include <cstdint>
#include <string>

#include "ui/ui_game_handler.h"

struct owned_truck_t;
struct job_t;
class ui_list_t;
class economy_ctrl_t;
struct driver_t;

inline constexpr int notebook_impulse = 181;
inline constexpr int notebook_page_count = 4;

// The truck every page and dialog works on: one of the economy's owned
// trucks (the first is the player's own), or null until a bar chose one.
extern owned_truck_t* notebook_current_truck;

class notebook_handler_t : public ui_game_handler_t {
 public:
  void handler() override;
  bool handle(ui_view_t* view, int type, ui_act_param_t* param) override;
  void on_wcreate() override;
  void on_wshow() override;
  void on_whide() override;
  const char* get_type() const override { return "ui.handler.notebook"; }

  // Shows page index (0 .. 3) and hides the one shown before; the page
  // already shown is left alone.
  void show_page(int index);
  // The quick-help line; null writes a blank.
  void set_help(const char* text);
  // Money, prestige and clock of the status line, and the two tabs of the careers above employee.
  void refresh_notebook_status();

  c_item_t* pages[notebook_page_count] = {};  // held by the registry; null when not inserted
  int32_t current_page = -1;
  bool raise_page = false;  // the page goes over the frame at the next step
};

class notebook_page_t : public ui_game_handler_t {
 public:
  notebook_page_t();
  void handler() override;
  bool handle(ui_view_t* view, int type, ui_act_param_t* param) override;
  void on_wshow() override;

  // Rebuilds the bar from the economy's owned trucks and chooses the current truck again.
  virtual void refresh_truck_bar();
  virtual void on_truck_selected() {}
  virtual void before_truck_change() {}

  // Scrolls the bar's list one row (-1 on, +1 back).
  void scroll_bar(int step);
  // A current truck without a driver gives way to the own truck.
  void ensure_driven_truck();

  uint8_t require_driver = 1;
};

// The quick-help line of the notebook's frame (null: a blank); nothing without the frame.
void show_quick_help(const char* text);
void hide_notebook();
// Gives (or, negative, takes) money and rewrites the frame's status line. Checks nothing.
void pay_and_refresh(int32_t amount);
// The frame's status line, after an economy deal changed the money.
void refresh_notebook_money();
// The economy controller of the current world, or null.
economy_ctrl_t* notebook_economy();

class notebook_roadmap_handler_t : public notebook_page_t {
 public:
  bool handle(ui_view_t* view, int type, ui_act_param_t* param) override;
  void on_wcreate() override;
  void on_wshow() override;
  void on_whide() override;
  void refresh_truck_bar() override {}
  const char* get_type() const override { return "ui.handler.notebook.roadmap"; }

  uint32_t road_map_layers = 9;
};

class notebook_economy_handler_t : public notebook_page_t {
 public:
  bool handle(ui_view_t* view, int type, ui_act_param_t* param) override;
  void on_wshow() override;
  void refresh_truck_bar() override {}
  const char* get_type() const override { return "ui.handler.notebook.economy"; }

  void fill_trucks_list();
  void fill_statistics();
  void show_mode();
  // One step of 10000 (less at the ends): repay or borrow.
  void change_loan(bool repay);
  void change_player_mode();
};

// The sort key of the job list while it is sorted (the list's comparator has no context).
extern uint32_t job_sort_key;

class notebook_planning_handler_t : public notebook_page_t {
 public:
  void handler() override;
  bool handle(ui_view_t* view, int type, ui_act_param_t* param) override;
  void on_wshow() override;
  void on_truck_selected() override;
  void on_wcreate() override;
  const char* get_type() const override { return "ui.handler.notebook.planning"; }

  // One button 10000 + i per city with a position on the map picture (view 110).
  void spawn_city_buttons();
  // Arrow k (0 hovered, 1 hauled, 2 planned) between the cities of the
  // job's docks; a null job, or a dock outside every city, hides it.
  void update_arrows(int k, const job_t* job);
  // The pointer's tooltip names the job's cargo in a box (a blank for none).
  void show_cargo(const job_t* job);

  // The company tabs of a city (-1 clears them); an index outside the
  // economy's cities is refused with "Incorrect city index".
  void show_city(int32_t city);
  void set_filter(int tab, bool pressed);
  void set_sort_key(uint32_t key);
  // The offered jobs picked up in the city, filtered, sorted and marked.
  void fill_job_list(int32_t city);
  static int compare_jobs(ui_list_t* list, int a, int b);
  void select_job_row();
  void fill_current_jobs(bool hauled);
  void show_outlook();
  // The job of the selected row becomes the driver's plan (action 22).
  void plan_selected(job_t* job);
  // The 12 fields of a job's row; false when its cargo has no definition.
  bool job_row(const job_t& job, bool greyed, char* out, size_t size) const;

  // Button 300: the player takes over the current truck's driver's truck,
  // asked first while the player hauls a job himself.
  void swap_with_driver();

  c_item_t* arrows[3] = {};  // views of the window
  uint8_t first_show = 1;
  uint32_t pending_question = 0;
  // The driver the open swap question is about: the bar may change before the answer.
  driver_t* pending_swap_driver = nullptr;
  int32_t current_city = -1;
  int32_t dock_filter[4] = {-1, -1, -1, -1};
  int32_t tab_docks[4] = {-1, -1, -1, -1};
  uint32_t sort_key = 0;
};

// ---- the trucks page ----

// The part categories in the order of their filter buttons (210 + index).
inline constexpr int part_category_count = 6;
extern const char* const part_categories[part_category_count];
// The index of a "shop_type" (case matters); -1 for none of them.
int part_category_index(const char* text);
using part_slots_t = char[32];
// Whether one of the 64 slots holds exactly the name.
bool has_part(const part_slots_t* slots, const char* name);
// The "type" of the truck make's part; empty without its definition.
std::string get_part_type(const owned_truck_t* truck, const char* part);
// The first slot from 0 whose part is of that type; -1 for none.
int find_part_slot_of_type(const owned_truck_t* truck, const part_slots_t* slots, const char* type);
// The part folders of the truck's make (not "shared", nothing hidden): the
// first 64 into out (64 names, zeroed first); their count.
int list_part_dirs(const owned_truck_t* truck, part_slots_t* out);
// The part list's order: the rows' texts, byte by byte.
int compare_part_rows(ui_list_t* list, int a, int b);

// What a part row's action button does with the part.
enum part_row_action : int {
  PART_BUY = 0,
  PART_SELL = 1,
  PART_TRADE = 2,
  PART_REPAINT = 3,
  PART_NONE = 4,
  PART_BUY_PAINT = 5,
};
inline constexpr int part_preview_slot = 63;  // the preview's scratch slot; never bought into
inline constexpr int32_t repaint_price = 100;

class notebook_trucks_handler_t : public notebook_page_t {
 public:
  void handler() override;
  bool handle(ui_view_t* view, int type, ui_act_param_t* param) override;
  void on_wshow() override;
  void on_whide() override;
  void on_truck_selected() override;
  void before_truck_change() override;
  const char* get_type() const override { return "ui.handler.notebook.trucks"; }

  void layout();
  // Caption and visibility of the action button for a row action (0 .. 5).
  void set_action_caption(int action);
  // The cover over the deals unless the player may deal here.
  void update_dealer_cover();

  // The truck shop: the makes of the brands whose dealers were reached.
  void fill_shop();
  void show_truck_compare();
  void buy_truck();
  // Never the own truck; a driver on it is fired first.
  void sell_truck();
  void trade_truck();

  // The parts: installed ones (view 0) or every part of the make (view 1).
  void fill_parts();
  void fill_accessory_list(const owned_truck_t* truck, ui_list_t* list, const part_slots_t* names);
  // The row's part put on the truck's record until the preview ends (null ends it).
  void preview_part(const char* text);
  void part_action();
  int32_t part_price(const owned_truck_t* truck, const char* part) const;

  // The info panel of the current truck.
  void show_truck_info();
  void open_driver_dialog();
  // Hires the driver at that index of the economy's drivers onto the current truck; -1 fires.
  void assign_driver(int32_t index);
  void open_color_dialog(uint32_t colour);
  // The current truck's colour; a charged repaint costs repaint_price.
  void repaint_truck(uint32_t colour, bool charge);

  int32_t rebuild_kind = 0;  // 1 parts or colour, 2 make: the own truck rebuilt on hiding
  uint8_t bar_refresh_pending = 0;
  int32_t bar_select_row = -1;
  uint32_t category_mask = 0;
  int32_t view_mode = 1;
  uint32_t shop_truck_color = 0xFFFFFFFFu;
  int32_t preview_slot = part_preview_slot;
  char kept_part_name[128] = {};
};
