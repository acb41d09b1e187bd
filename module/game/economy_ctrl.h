// The trucking career of a game world ("economy.ctrl"): the player's
// profile, the cargo and driver tables, the loading docks, the offered and
// hauled jobs, the owned trucks, the timed driver events and the target
// arrow. Exactly one per world, registered as the world's economy; others
// reach it through the registry, read it through its accessors and change
// it through its operations.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "base/actor_calls.h"
#include "base/economy_records.h"
#include "base/fn_ref.h"
#include "base/game_calls.h"
#include "base/game_entity.h"
#include "base/game_window_calls.h"
#include "base/job_planning_calls.h"
#include "base/owned_trucks.h"
#include "base/road_map_calls.h"
#include "base/save_section.h"
#include "game/job_book.h"
#include "vx/containers.h"
#include "vx/math.h"

class car_hud_calls_t;
class hud_job_card_calls_t;
class base_ctrl_t;
struct edge_t;
struct placed_instance_t;
struct route_plan_t;
struct economy_staged_t;
// Frees a staged load where the record is known (economy_section.cpp).
struct economy_staged_free_t {
  void operator()(economy_staged_t* s) const;
};

// One route between two docks, pointing into the economy's route table.
struct plan_view_t {
  uint16_t count = 0;
  uint32_t length = 0;
  const uint16_t* edges = nullptr;
  const uint32_t* metres = nullptr;
  // The route is travelled from its end (route flag 0x1): the source is the earlier dock.
  bool from_end = false;
};

// The messages of money, prestige and the career modes.
extern const char* const msg_can_change_to_owner;  // "@@ui_you_can_change_to_oo@@"
extern const char* const msg_can_change_to_boss;   // "@@ui_you_can_change_to_cb@@"
extern const char* const msg_changed_to_owner;     // "@@ui_changed_to_owner@@"
extern const char* const msg_changed_to_boss;      // "@@ui_changed_to_boss@@"

inline constexpr int32_t owner_threshold = 100000;
inline constexpr int32_t win_threshold = 10000000;
inline constexpr int32_t change_mode_price = 100000;
// The level parameter of a Headquarters map item.
inline constexpr int headquarters_level_param = 5;

// A driver's route steps: the entry after the current one, or two after,
// in the travel direction; -1 past either end.
int32_t driver_next_route_edge(const driver_t* d);
int32_t driver_second_route_edge(const driver_t* d);
// The salary of a driver of that name and prestige: fixed per name,
// 100 + 900 p .. 1000 in steps of 10 (p = prestige / 100).
int16_t driver_salary(const char* name, int32_t prestige);

// The make with its default parts, as a new truck of it comes.
void fill_new_truck(owned_truck_t& t, const char* make);

class economy_ctrl_t : public game_entity_t,
                       public economy_calls_t,
                       public career_money_calls_t,
                       public road_map_economy_calls_t,
                       public trailer_economy_calls_t,
                       public job_target_calls_t,
                       public cb_crew_calls_t,
                       public job_planning_calls_t,
                       public police_fine_calls_t,
                       public owned_trucks_t,
                       public save_section_t {
 public:
  economy_ctrl_t();
  ~economy_ctrl_t() override;

  const char* get_default_name() const override;
  int init(int code) override;
  void destroy(int code) override;
  void draw() override;
  const level_list_t* get_init_list() const override;
  const level_list_t* get_destroy_list() const override;
  // No mem_move of its own: its lists keep their nodes in pools on the heap.

  // ---- small operations ----

  int32_t get_money() const { return profile.money; }
  int32_t get_prestige() const override { return profile.prestige; }
  int32_t get_career_mode() const override { return mode; }
  int32_t get_call911_price() const override { return mode == CAREER_EMPLOYEE ? 500 : 5000; }
  bool job_allowed(const job_t* job) const override;
  int32_t get_player_voice() const override;
  bool player_voice_female() const;
  int32_t get_job_pickup_item() const;
  timed_event_t* add_timed_event(driver_t* driver, uint32_t time, uint32_t kind);
  void remove_timed_events(const driver_t* driver);
  void remove_timed_events_of_kind(const driver_t* driver, uint32_t kind);
  void unplan_job(driver_t* driver);
  // The vehicle step of every job trailer; the game controller's physics step runs it.
  void step_job_trailers();

  // ---- definitions ----

  // The cargo table with its trailer models, the driver table and the arrow model.
  void load_economy_defs();
  // The display name (and image) of a driver definition; the player's name for null.
  void get_driver_name(const char* driver, char* name, size_t name_size, char* image, size_t image_size) const override;

  // ---- docks and route plans ----

  // The route-plan section of the map file behind the map's records (offset),
  // read whole and checked before any of it replaces the docks, the route
  // table and the city dock lists; the bytes read, 0 when the file does not open.
  uint32_t load_route_plans(const char* path, int64_t offset);
  // The route of the job's dock pair; false (logged) for equal docks or
  // indices outside the table.
  bool get_plan(const job_t* job, plan_view_t* out) const;
  // get_plan, and for a job whose two docks are one the empty route, without an error.
  bool route_of(const job_t* job, plan_view_t* out) const;
  // The first map node of the dock's edge, for the road map; zero outside the table.
  void get_dock_position(int32_t dock, float out[3]) const;
  // The first city whose dock list holds the dock; -1 for none.
  int32_t get_dock_city(int32_t dock) const;
  // Whether both docks' edges carry the same city index.
  bool docks_in_same_city(int32_t a, int32_t b) const;

  // ---- companies and job creation ----

  // What each dock's company produces and accepts, and the dock's job rows
  // and delivery point from its prefab; the start of every career.
  void load_companies();
  // A produced cargo drawn under the dock's probabilities and an accepting
  // dock outside the dock's city; false when none is found.
  bool pick_cargo_and_destination(int32_t dock, uint32_t* cargo, int32_t* destination);
  // A new offered job in slot 2 of the row, ready after slot 1's deadline.
  void create_dock_job(int32_t dock, int32_t row);
  // Three jobs in every row of every dock.
  void fill_initial_jobs();
  // Closes the row up and offers new jobs in its free slots, each following
  // the row's last job, so slot 0 always leads while the row has a job.
  void top_up_dock_row(int32_t dock, int32_t row);
  // The first waiting, unplanned slot-0 job of the city's docks for the driver.
  void assign_city_job(driver_t* driver, int32_t city);
  // An empty trip from the job's destination to a dock of another city.
  void create_transfer_job(driver_t* driver, const job_t* from, uint32_t time);
  // The cities that have loading docks, in city order: the ones a driver can
  // be sent to (the city definitions are shared by every map, so a map may
  // leave some of them without docks).
  std::vector<int32_t> cities_with_docks() const;

  // ---- pay, trailers and job cards ----

  // The pay (and the property flags it brings) of a job of its cargo and distance.
  void job_pay(job_t* job) const;
  // The hauled job's pay, and the fines the caller subtracts; time 0: now.
  int32_t get_delivery_income(const driver_t* driver, float damage, int32_t* damage_fine, int32_t* late_fine,
                              uint32_t time) const;
  int32_t get_delivery_prestige(const driver_t* driver, float damage) const;
  // The job's trailer, set up and placed; null when the script cannot be made.
  c_item_t* spawn_job_trailer(job_t* job, const float position[3], const orvex::quat_t& orientation);
  void remove_job_trailer(job_t* job);
  // The game controller's prefab hooks: the dock's jobs are shown or hidden.
  void on_dock_shown(const edge_t* edge);
  void on_dock_hidden(const edge_t* edge);
  // The card of a job in a view (the HUD's or the trailer's window).
  void fill_job_card(c_item_t* view, const job_t* job, bool in_window, bool pickup_card) const override;
  void update_job_status(c_item_t* view, const job_t* job, uint32_t now, bool in_window) const;
  void set_job_card_look(c_item_t* view, const job_t* job, bool in_window, int32_t career, int32_t prestige) const;
  // The game clock in minutes; 0 without a base controller.
  uint32_t clock() const;

  // ---- the job life cycle ----

  // False when refused (no driver or job, or the job already planned).
  bool plan_job(driver_t* driver, job_t* job) override;
  // The driver's planned job picked up (a transfer first when it waits in
  // another city); time 0 schedules no events.
  void start_trip(driver_t* driver, uint32_t time);
  // The earliest free job of the city the hauled job ends in, ready after its deadline.
  bool plan_job_in_city(driver_t* driver, uint32_t time);
  // The earliest free job of the dock's city ready after the given time;
  // true when the driver has a planned job.
  bool plan_job_after(driver_t* driver, int32_t at_dock, uint32_t after);
  // An empty trip between two docks, planned and started at once.
  void start_transfer(driver_t* driver, int32_t from, int32_t to, uint32_t time);
  // The employee's next job, from the city he stands in onwards.
  void assign_employee_job(driver_t* driver, uint32_t time);
  // The per-frame checks: the player's planned job, trailers left behind, offers past their deadline.
  void check_planned_job(uint32_t time);
  void abandon_job(uint32_t time);
  void expire_offers(uint32_t time);
  // The trailer at its row's spot of the built dock segment.
  void place_job_trailer(job_t* job);

  // ---- hitching and delivery ----

  // From the trailer: the player's truck hitched it.
  void on_trailer_hitched(job_t* job) override;
  // From the trailer: its braces went down at position, after uncoupling.
  void on_trailer_unhitched(job_t* job, const float position[3]) override;
  // Strictly within 700 units of the standing target.
  bool near_target(const float position[3]) const override;

  // The frame of the career: the upgrade, the week's accounting, the job
  // and trip steps, the route arrow, the target marker, the HUD's job card
  // and the answer of the win box.
  void handler() override;
  // The frame's steps at that clock.
  void run_frame(uint32_t time);

  // ---- the save section (economy_section.cpp) ----

  const char* section_name() const override { return "economy"; }
  bool save(save_writer_t& out) override;
  // Every index, serial and word checked; nothing live changes here.
  bool load(save_reader_t& in, uint32_t version) override;
  void apply() override;
  void discard() override;
  void after_load() override;

  // ---- a new career (economy_career.cpp) ----

  // The game controller's hook once the map and route plans are in: the
  // companies always, then (unless a save is to be loaded) the new-game
  // values of the context, jobs, drivers, the first truck and the start place.
  void economy_new_game();
  // The career part of a new game: jobs, drivers, the first truck, the start place.
  void start_career();
  // The player's own record by its face image, and a job in a city for every other driver.
  void setup_drivers(const char* face);
  // Salaries, fuel, maintenance and the loan's tenth; the trucks' week counters roll over.
  void weekly_accounting(uint32_t time);
  // The arrow's heading towards three route entries ahead; hidden off the route's ends.
  void update_route_arrow();
  void update_route_arrow(float frame_time);
  // Towards a (degrees) the short way by at most 20 degrees a second; at once after a snap.
  void turn_arrow_towards(float a, float dt);
  // The statistics of a make with its default accessories.
  void get_truck_model_stats(const char* make, int32_t* value, float* prestige, float* power, float* handling,
                             float* maintenance) const;

  // ---- trucks ----

  // trunc("price") of the make's description; 0 without one.
  int32_t get_truck_price(const char* make) const;
  // From the accessory's points and the base price (the make's when null),
  // in hundreds, at least 100, brakes at most 7000 and wheels 5000, plus a
  // share of up to a tenth fixed by the names.
  int32_t get_part_price(const char* make, const char* accessory, const int32_t* base) const;
  // Base price and every accessory; the player's own truck for null.
  int32_t get_truck_value(const owned_truck_t* truck) const;
  void get_truck_stats(const owned_truck_t* truck, int32_t* value, float* prestige, float* power, float* handling,
                       float* maintenance) const;
  // A new career's truck for the player's own driver ("p351" for an employee,
  // "fcl" otherwise, the make's defaults, a colour drawn); nothing without a driver.
  void create_first_truck();
  // The same truck for the same driver's name: a make, its defaults and a colour.
  void pick_random_truck(const driver_t* driver, char (&make)[32], char (*parts)[32], uint32_t* colour) const;
  // The own truck's make, parts and colour into the player's truck: kind 2
  // replaces it at its place, any other rebuilds its model.
  void refresh_player_truck(int32_t kind);
  // The HUD's line of a new make (accessory null) or a new accessory.
  void announce_upgrade(const char* make, const char* accessory) const;
  // The employee's next accessory level, or the next make once all are reached.
  void upgrade_player_truck();
  // owned_trucks_t: the trucks' icons for the frame's truck pictures.
  int owned_truck_count() const override { return profile.trucks.count(); }
  bool owned_truck_icon(int index, owned_truck_icon_t* out) override;
  // Every truck's model and icon let go.
  void release_truck_items();
  // A hired driver's place along his route; his truck on the road when it is near the player.
  void update_driver_truck(driver_t* driver);

  // ---- the career's deals (economy_deals.cpp) ----

  // The driver of that index drives the truck (his old truck and its old
  // driver let go) and starts from the headquarters; false for the own
  // truck, the player's record or no such driver.
  bool hire_driver(owned_truck_t* truck, int32_t driver_index);
  // The truck's driver leaves it and starts again from the headquarters;
  // false for the own truck or a truck without a driver.
  bool fire_driver(owned_truck_t* truck);
  // The loan moves by loan_step a press, up to the limit of the prestige;
  // repaying needs more than repay_money_floor in hand.
  static constexpr int32_t loan_step = 10000;
  static constexpr int32_t repay_money_floor = 11000;
  bool can_borrow() const;
  bool can_repay() const;
  // Up to amount more within the limit, paid out; what was lent.
  int32_t borrow(int32_t amount);
  // Up to amount of the loan back out of the money; what was repaid.
  int32_t repay(int32_t amount);
  // A new record of the fleet: those parts, or the make's defaults for null.
  owned_truck_t* add_truck(const char* make, const char (*parts)[32], uint32_t colour);
  // A boss's new truck of the make for price; null when not a boss or short of money.
  owned_truck_t* buy_truck(const char* make, int32_t price, uint32_t colour);
  // A truck but the own one sold for its value, its driver let go.
  bool sell_truck(owned_truck_t* truck);
  // The truck becomes a new one of the make for price less its value; false when short of money.
  bool trade_truck(owned_truck_t* truck, const char* make, int32_t price, uint32_t colour);
  // The books of one delivery of the net pay: the truck's week (when there
  // is one) and the career's totals.
  void record_delivery(owned_truck_t* truck, const job_t& job, int32_t net);

  // ---- hired drivers ----

  // Every event due by time, in list order, also those added while handling.
  void run_timed_events(uint32_t time);
  // One driver a frame, at the driver cursor.
  void advance_driver_trip(uint32_t time);
  // The arrival of the driver's trip.
  void deliver_job(driver_t* driver, uint32_t time);
  // The driver starts again from the headquarters city.
  void restart_driver_at_hq(driver_t* driver);
  // The player takes over the driver's truck, route and load at a loading dock.
  void swap_with_driver(driver_t* driver) override;

  // ---- standing ----

  // Saturates at the i32 limits.
  void add_money(int32_t amount, c_item_t* window) override;
  void add_prestige(int32_t delta, c_item_t* window);
  // police_fine_calls_t
  void take_fine(int32_t money, int32_t prestige) override {
    add_money(-money, nullptr);
    add_prestige(-prestige, nullptr);
  }
  void update_headquarters_level();
  void change_mode(int32_t new_mode);
  // economy_calls_t
  void apply_cheat(int which) override;
  void place_player_truck(bool flag) override;
  void start_new_career() override;
  // road_map_economy_calls_t (economy_road_map.cpp)
  bool road_map_job_target(float out[3]) const override;
  int32_t road_map_career_mode() const override { return mode; }
  int32_t road_map_pickup_edge() const override { return get_job_pickup_item(); }
  int32_t road_map_headquarters_item() const override { return profile.headquarters_item; }
  bool road_map_driver(int index, road_map_driver_t* out) const override;

  // ---- what the notebook and the test library read ----

  const player_profile_t& player() const { return profile; }
  // The tables' entries; null outside their tables.
  int32_t driver_total() const { return drivers ? driver_count : 0; }
  const driver_t* driver_at(int32_t index) const;
  driver_t* driver_at(int32_t index);
  int32_t dock_total() const { return docks ? dock_count : 0; }
  const loading_dock_t* dock_at(int32_t index) const;
  int32_t cargo_total() const { return cargos ? cargo_count : 0; }
  const cargo_t* cargo_at(uint32_t index) const;
  int32_t city_total() const { return city_docks ? city_count : 0; }
  const index_list_t* docks_of_city(int32_t city) const;
  const vdatalist_t<job_t>& offers() const { return jobs.offered(); }
  const vptrlist_t<c_item_t>& standing_trailers() const { return job_trailers; }

  static const level_list_t init_list;
  static const level_list_t destroy_list;

 private:
  // Read and written by the economy alone; its tests reach them through
  // their own face (tests/support/economy_test_access.h).
  friend struct economy_test_access;

  bool target_on = false;
  float target_position[3] = {0, 0, 0};
  uint32_t week_index = 0;
  uint32_t next_truck_number = 0;
  bool cheat_used = false;
  int32_t cargo_count = 0;
  cargo_t* cargos = nullptr;
  randomizer_t randomizer;
  vptrlist_t<c_item_t> job_trailers{8};
  uint16_t dock_count = 0;
  route_plan_t* route_plans = nullptr;  // dock pairs (i, j), i < j, by i then j
  loading_dock_t* docks = nullptr;
  float start_position[3] = {0, 0, 0};
  bool arrow_shown = false;
  bool on_route = true;
  float off_route_timer = 0.0f;
  c_item_t* arrow_model = nullptr;
  float arrow_matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float arrow_heading = 0.0f;
  bool heading_snap = true;
  uint32_t route_look_ahead = 1;
  job_book_t jobs;
  vdatalist_t<timed_event_t> events{64};
  int32_t driver_count = 0;
  driver_t* drivers = nullptr;
  int32_t mode = CAREER_NONE;
  player_profile_t profile;
  placed_instance_t* target_marker = nullptr;  // the resource server's, kind 7
  index_list_t* city_docks = nullptr;
  int32_t city_count = 0;
  bool job_ready_notice = true;
  bool upgrade_pending = false;
  uint32_t cheat_cargo_step = 0;
  bool win_pending = false;
  bool won = false;
  orvex::quat_t start_orientation;
  c_item_t* arrow_material = nullptr;  // with a reference, while the model shows it
  orvex::quat_t arrow_orientation;
  uint32_t driver_cursor = 0;  // the hired driver whose trip moves on this frame

  void free_tables();
  // The truck makes and each one's defaults, listed once: a hired driver's
  // truck is picked again on every try to set out near the player.
  struct shelf_make_t {
    char name[32];
    char parts[owned_truck_parts][32];
  };
  mutable std::vector<shelf_make_t> truck_shelf;
  mutable bool truck_shelf_filled = false;
  void fill_truck_shelf() const;
  std::unique_ptr<economy_staged_t, economy_staged_free_t> staged_;
  // The dock slots and drivers the job book keeps pointing at a moved job.
  job_holders_t job_holders();
  // The job's route into the driver's route fields; false (logged) without one.
  bool read_route(driver_t* driver, const job_t* job);
  void deliver(job_t* job, driver_t* player);
  void release_target_marker();
  // The target marker near the viewer and the HUD's job card, each frame.
  void show_target_and_card(uint32_t time);
  // The HUD's job card, pinned; nothing without one.
  void with_job_card(fn_ref<void(c_item_t* view, hud_job_card_calls_t&)> fn) const;
  // fn on the world's base controller, pinned; nothing without one.
  void with_base(fn_ref<void(base_ctrl_t&)> fn) const;
  // The game controller's map window redraws: the target or the hauled job changed.
  void redraw_map() const;
  // fn on the player truck's HUD, pinned; nothing without one.
  void with_hud(fn_ref<void(car_hud_calls_t&)> fn) const;
  void hud_message(const char* text) const;
  // fn on the player's truck, pinned; nothing without one.
  void with_player_truck(fn_ref<void(car_actor_calls_t&)> fn) const;
  // The driver plans the earliest job of the city his placeholder or last job
  // ended in (a pick-up event for it), or sets out on an empty transfer.
  void plan_next_or_transfer(driver_t* driver, const job_t* from, uint32_t time);
};

// The slots after slot move one place down; slot 2 becomes empty.
void dock_remove_job_slot(loading_dock_t& dock, int32_t row, int32_t slot);
// Moves the row's jobs to its first slots, keeping their order; the job count.
int32_t dock_compact_row(loading_dock_t& dock, int32_t row);
// The first name beginning with the prefix; -1 for none.
int32_t name_list_find_prefix(const char (*names)[32], int32_t count, const char* prefix);
// Hides the card's group (element 1000).
void hide_job_card(c_item_t* view);

inline constexpr int dock_rows = 4;
inline constexpr const char* job_trailer_script = "/scripts/game/trailer.esc";

extern const entity_reg_t economy_ctrl_record;
