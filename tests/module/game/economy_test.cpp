// The economy controller in a game world: its records and small
// operations, its definitions and the player's standing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/world_calls.h"
#include "game/economy_ctrl.h"
#include "game_fixture.h"
#include "road/resources/resource_server.h"
#include "support/economy_test_access.h"

namespace {

// The trailer models the definitions asked for.
std::vector<std::string>& builds() {
  // A static inside the function is built on the first call and then lives to the end of the run,
  // so entries of one test would still be there in the next; SetUp empties it.
  static std::vector<std::string> b;
  return b;
}

// Stands in for a trailer's model without loading anything: build writes one line of kind, make
// and variant, such as "trailer flatbed 1", and part_count answers 1 whatever was asked for. The
// accessory names are ignored here.
class model_double_t : public truck_model_calls_t {
 public:
  void build(const char* make, const accessory_names_t, int, uint32_t, const char* kind, int variant) override {
    builds().push_back(std::string(kind) + " " + make + " " + std::to_string(variant));
  }
  void set_wheel_detail(bool) override {}
  void release() override {}
  int part_count() const override { return 1; }
};

truck_model_calls_t* make_model_double() { return new model_double_t; }

// Prepares the definition files and the model factory, but leaves the world unstarted until a test
// calls economy(). A test can therefore still replace a file first.
class economy_test : public game_world_test {
 protected:
  void SetUp() override {
    game_world_test::SetUp();
    use_real_economy();
    set_truck_model_factory(make_model_double);
    // The list is shared by the whole run, and one test compares it as a whole, so leftovers would
    // break that comparison.
    builds().clear();
    put("defs/cargos/wood.def", "def cargo {\n trailer:\"boxtrailer\"\n variant:\"2\"\n income:7\n prestige:30\n}\n");
    // The extension in capitals checks that the file search ignores case. Two makes and two
    // variants, each parted by a colon, ask for two trailers, and the income is too large for the
    // bits kept for it.
    put("defs/cargos/glass.DEF",
        "def cargo {\n trailer:\"boxtrailer:flatbed\"\n variant:\"0:1\"\n fragile:1\n prestige:75\n"
        " income:536870917\n}\n");
    // The variant -1 asks for no trailer at all: the make is named, yet no model is built for it.
    put("defs/cargos/sand.def", "def cargo {\n trailer:\"boxtrailer\"\n variant:\"-1\"\n can_overweight:1\n}\n");
    // This one ends in .bak, so it must not become a record; otherwise the cargo count would be 5.
    put("defs/cargos/old.def.bak", "def cargo { income:1 }\n");
    put("defs/cargos/Empty.def", "def other { }\n");
    put("defs/drivers/ann.def", "def driver {\n name:\"Ann Lee\"\n img:\"face05.mat\"\n voice:1\n prestige:0\n}\n");
    // Bob has the top prestige of 100, which fixes his salary at 1000 whatever his name gives.
    put("defs/drivers/bob.def", "def driver {\n name:\"Bob\"\n voice:3\n prestige:100\n}\n");
    put("scripts/game/game.esc", economy_script);
    // The arrow's two files are copied from the source data into the test's tree; the arrow test
    // needs the model to be there when the controller starts.
    for (const char* f : {"arrow.zsm", "arrow.mat"})
      put(std::string("models/game/") + f, temp_tree_t::get(std::string(KV_SOURCE_DIR "/data/models/game/") + f));
    // The variable is static because its address is handed over on registering and must outlive
    // this call. The lookup before it keeps a later SetUp from registering it twice.
    static cvar_t target_arrow{"g_target_arrow", "1", CVAR_INT, 0, 0, nullptr, nullptr, nullptr, false};
    if (!vxapi::cvar_get("g_target_arrow")) vxapi::_cvar_register_variable(&target_arrow, 0);
    // The value outlives a test, so it is set back to 1 here in case one stopped after switching
    // the arrow off.
    vxapi::cmd_execute("g_target_arrow 1");
  }
  void TearDown() override {
    set_truck_model_factory(nullptr);
    game_world_test::TearDown();
  }
  // Starts the world on the first call and reuses it afterwards, so files must be put in place
  // before that call. Gives null if the start failed or the registered entity is no
  // economy_ctrl_t; the tests assert on it before going on.
  economy_ctrl_t* economy() {
    if (!bridge) start(nullptr);
    return bridge && bridge->registry
               ? dynamic_cast<economy_ctrl_t*>(entity_of_item(bridge->registry->economy))
               : nullptr;
  }
  // Hides the base fixture's start and never reads its argument: the script is the one SetUp, or
  // the test, has put in game.esc. The member bridge is set only once the world and the avatar are
  // spawned, so a failed spawn leaves it null.
  game_bridge_t* start(const char*) {
    game_bridge_t* b = new_bridge();
    if (!b->spawn_game_bridge("road", WORLD_GAME)) return nullptr;
    b->spawn_avatar("/scripts/game/test_car.esc");
    bridge = b;
    return b;
  }
  // Looks a record up by its exact name, so that a test need not rely on the numbering. Gives null
  // when there is none.
  const cargo_t* cargo(economy_ctrl_t* e, const char* name) {
    for (int32_t i = 0; i < fields_of(e).cargo_count; ++i)
      if (std::string(fields_of(e).cargos[i].name) == name) return &fields_of(e).cargos[i];
    return nullptr;
  }
};

TEST_F(economy_test, a_new_controller_has_the_career_defaults) {
  economy_ctrl_t* e = economy();
  ASSERT_NE(e, nullptr);
  EXPECT_STREQ(e->get_default_name(), "economy_ctrl");
  EXPECT_EQ(e->get_money(), 10000);
  EXPECT_EQ(e->get_prestige(), 0);
  EXPECT_STREQ(fields_of(e).profile.name, "Player");
  EXPECT_TRUE(fields_of(e).profile.drivers.empty());
  EXPECT_TRUE(fields_of(e).profile.trucks.empty());
  // Index 0 is a valid record, so "no headquarters" has to be -1.
  EXPECT_EQ(fields_of(e).profile.headquarters_item, -1);
  EXPECT_EQ(fields_of(e).profile.headquarters_city, -1);
  EXPECT_TRUE(fields_of(e).on_route);
  EXPECT_TRUE(fields_of(e).heading_snap);
  EXPECT_EQ(fields_of(e).route_look_ahead, 1u);
  EXPECT_TRUE(fields_of(e).job_ready_notice);
  EXPECT_EQ(fields_of(e).mode, CAREER_NONE);
}

TEST_F(economy_test, a_second_economy_is_refused) {
  put("scripts/game/game.esc",
      "def game.ctrl {\n name:\"game\"\n def economy.ctrl { name:\"first\" }\n def economy.ctrl { name:\"second\" }\n}\n");
  // The capture must begin before economy(), because the refusal is logged while the world starts.
  log_capture_t log;
  economy_ctrl_t* e = economy();
  ASSERT_NE(e, nullptr);
  EXPECT_STREQ(e->get_name(), "first");
  EXPECT_TRUE(log.contains("<game_bridge_t> economy controller already registered"));
}

// Saves keep the indices: the reverse of the names sorted without case.
TEST_F(economy_test, records_are_numbered_in_the_reverse_of_the_sorted_names) {
  economy_ctrl_t* e = economy();
  ASSERT_NE(e, nullptr);
  // Five files lie in the folder: the .bak is passed over and the .DEF is taken, which leaves
  // four.
  ASSERT_EQ(fields_of(e).cargo_count, 4);
  const char* order[] = {"wood", "sand", "glass", ""};  // Empty.def has no cargo object: an empty record
  for (int i = 0; i < 4; ++i) EXPECT_STREQ(fields_of(e).cargos[i].name, order[i]) << i;
  ASSERT_EQ(fields_of(e).driver_count, 2);
  // Sorted the names are ann, bob, and reversed bob, ann. The tests below rely on this: drivers[0]
  // is bob and drivers[1] is ann.
  EXPECT_STREQ(fields_of(e).drivers[0].name, "bob");
  EXPECT_STREQ(fields_of(e).drivers[1].name, "ann");
}

TEST_F(economy_test, cargo_definitions_pack_their_flags_and_build_their_trailers) {
  economy_ctrl_t* e = economy();
  ASSERT_NE(e, nullptr);
  const cargo_t* wood = cargo(e, "wood");
  const cargo_t* glass = cargo(e, "glass");
  const cargo_t* sand = cargo(e, "sand");
  ASSERT_TRUE(wood && glass && sand);
  EXPECT_EQ(wood->minimum_prestige(), 0);  // 30 is no level
  EXPECT_EQ(wood->income(), 7u);
  EXPECT_EQ(glass->minimum_prestige(), 75);
  // Only the low 28 bits of the income are kept: 536870917 is 0x20000005, so 5 is left and the
  // higher bits must not spill into the flags.
  EXPECT_EQ(glass->income(), 536870917u & 0x0FFFFFFFu);
  EXPECT_TRUE(glass->flags & CARGO_FRAGILE);
  EXPECT_TRUE(sand->flags & CARGO_CAN_OVERWEIGHT);
  EXPECT_NE(wood->trailers[0], nullptr);
  EXPECT_EQ(wood->trailers[1], nullptr);
  // Makes and variants are paired by position: "boxtrailer:flatbed" with "0:1" gives boxtrailer in
  // variant 0 and flatbed in variant 1.
  EXPECT_NE(glass->trailers[1], nullptr);
  EXPECT_EQ(sand->trailers[0], nullptr);
  // The models are built in the order of the records: wood, then sand, which builds none, then
  // glass with its two.
  EXPECT_EQ(builds(), (std::vector<std::string>{"trailer boxtrailer 2", "trailer boxtrailer 0", "trailer flatbed 1"}));
}

TEST_F(economy_test, salaries_are_fixed_per_name_and_grow_with_prestige) {
  economy_ctrl_t* e = economy();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(fields_of(e).drivers[0].salary, 1000);  // prestige 100
  EXPECT_EQ(driver_salary("bob", 100), 1000);
  for (const char* name : {"ann", "x", "someone", "another driver", "z9"}) {
    // With prestige 0 the name alone decides, so only the range, the step of 10 and the same
    // answer on a second call can be checked, not a fixed sum.
    const int16_t s = driver_salary(name, 0);
    EXPECT_GE(s, 100) << name;
    EXPECT_LE(s, 1000) << name;
    EXPECT_EQ(s % 10, 0) << name;
    EXPECT_EQ(driver_salary(name, 0), s) << name;
  }
  // Half the prestige lifts the lowest salary half the way from 100 to 1000: 100 + 450 = 550.
  EXPECT_GE(driver_salary("x", 50), 550);
  EXPECT_EQ(fields_of(e).drivers[1].voice, 1);
}

TEST_F(economy_test, driver_names_come_from_their_files_or_the_profile) {
  economy_ctrl_t* e = economy();
  ASSERT_NE(e, nullptr);
  // "Ann Lee" has seven characters and fills the eight bytes exactly with its terminator. The "?"
  // shows whether a call wrote at all.
  char name[8] = "?", img[32] = "?";
  // A null driver means the player, whose name comes from the profile. A null image buffer of size
  // 0 is allowed and skips the image.
  e->get_driver_name(nullptr, name, sizeof name, nullptr, 0);
  EXPECT_STREQ(name, "Player");
  e->get_driver_name("ann", name, sizeof name, img, sizeof img);
  EXPECT_STREQ(name, "Ann Lee");
  EXPECT_STREQ(img, "face05.mat");
  std::strcpy(name, "kept");
  // A name that leads out of the drivers' folder is refused although ann.def exists, and an
  // unknown one finds no file. Both must leave the buffer as it was, so one check after the two
  // calls is enough.
  e->get_driver_name("../ann", name, sizeof name, nullptr, 0);
  e->get_driver_name("nobody", name, sizeof name, nullptr, 0);
  EXPECT_STREQ(name, "kept");
}

TEST_F(economy_test, events_stay_sorted_and_a_later_one_of_the_same_time_comes_first) {
  economy_ctrl_t* e = economy();
  ASSERT_NE(e, nullptr);
  driver_t* d = &fields_of(e).drivers[0];
  e->add_timed_event(d, 100, EVENT_ARRIVAL);
  e->add_timed_event(d, 50, EVENT_MID_TRIP);
  // Same time as the arrival added before it, so it goes in front of that one: 50, then 100 (pick
  // up), 100 (arrival), 200.
  e->add_timed_event(d, 100, EVENT_PICK_UP);
  e->add_timed_event(&fields_of(e).drivers[1], 200, EVENT_NEXT_JOB);
  std::vector<uint32_t> kinds;
  for (const timed_event_t& t : fields_of(e).events) kinds.push_back(t.kind);
  EXPECT_EQ(kinds, (std::vector<uint32_t>{EVENT_MID_TRIP, EVENT_PICK_UP, EVENT_ARRIVAL, EVENT_NEXT_JOB}));
  e->remove_timed_events_of_kind(d, EVENT_PICK_UP);
  EXPECT_EQ(fields_of(e).events.count(), 3);
  // Without a kind all of this driver's events go: bob's two remaining ones are dropped and ann's
  // at 200 stays.
  e->remove_timed_events(d);
  EXPECT_EQ(fields_of(e).events.count(), 1);
}

TEST_F(economy_test, the_911_price_and_jobs_allowed_by_mode) {
  economy_ctrl_t* e = economy();
  ASSERT_NE(e, nullptr);
  // Ann becomes the player's own driver, by the flag and by the profile's list; bob stays a hired
  // one.
  driver_t& own = fields_of(e).drivers[1];
  own.flags |= DRIVER_PLAYER;
  fields_of(e).profile.drivers.append(&own);
  job_t own_job, hired_job;
  own_job.driver = &own;
  hired_job.driver = &fields_of(e).drivers[0];
  struct {
    int32_t mode;
    int32_t price;
    // An employee may take only his own jobs and pays 500; in the two other modes hired drivers'
    // jobs are allowed too and the price is 5000.
    bool own, hired;
  } cases[] = {{CAREER_EMPLOYEE, 500, true, false}, {CAREER_OWNER, 5000, true, true}, {CAREER_BOSS, 5000, true, true}};
  for (const auto& k : cases) {
    fields_of(e).mode = k.mode;
    EXPECT_EQ(e->get_call911_price(), k.price) << k.mode;
    EXPECT_EQ(e->job_allowed(&own_job), k.own) << k.mode;
    EXPECT_EQ(e->job_allowed(&hired_job), k.hired) << k.mode;
    EXPECT_FALSE(e->job_allowed(nullptr));
  }
  // The voice is that of the profile's own driver: ann's definition has voice 1, which counts as
  // female.
  EXPECT_EQ(e->get_player_voice(), 1);
  EXPECT_TRUE(e->player_voice_female());
}

TEST_F(economy_test, unplanning_a_job_frees_job_and_driver_and_drops_a_hired_drivers_events) {
  economy_ctrl_t* e = economy();
  ASSERT_NE(e, nullptr);
  driver_t* d = &fields_of(e).drivers[0];
  job_t* job = fields_of(e).offered_jobs.append();
  // Both sides are linked by hand, job to driver and driver to job, since unplan_job has to clear
  // both. JOB_SHOWN is set as well, to prove that only the planned bit is taken away.
  job->driver = d, job->flags = JOB_PLANNED | JOB_SHOWN;
  d->planned_job = job;
  e->add_timed_event(d, 10, EVENT_MID_TRIP);
  e->add_timed_event(d, 10, EVENT_PICK_UP);
  e->add_timed_event(d, 10, EVENT_ARRIVAL);
  e->unplan_job(d);
  EXPECT_EQ(job->driver, nullptr);
  EXPECT_EQ(job->flags, JOB_SHOWN);
  EXPECT_EQ(d->planned_job, nullptr);
  // Of the three events one survives, so unplanning does not simply wipe all that the driver has
  // waiting.
  EXPECT_EQ(fields_of(e).events.count(), 1);
  // Neither a null driver nor one whose job is already gone may do harm; the second call is the
  // repeated case.
  e->unplan_job(nullptr);
  e->unplan_job(d);
}

TEST_F(economy_test, route_steps_stop_at_either_end) {
  const uint16_t edges[3] = {10, 11, 12};
  driver_t d;
  // From index 1 of 3 the next step is index 2 (edge 12) and the second would be index 3, past the
  // end, so -1. Driven from the end the steps go down: index 0 (edge 10), then -1.
  d.route_edges = edges, d.route_edge_count = 3, d.current_route_index = 1;
  EXPECT_EQ(driver_next_route_edge(&d), 12);
  EXPECT_EQ(driver_second_route_edge(&d), -1);
  d.route_flags = ROUTE_FROM_END;
  EXPECT_EQ(driver_next_route_edge(&d), 10);
  EXPECT_EQ(driver_second_route_edge(&d), -1);
  EXPECT_EQ(driver_next_route_edge(nullptr), -1);
  driver_set_spawned(&d, true);
  // Setting and clearing the spawned bit must leave the direction bit alone.
  EXPECT_EQ(d.route_flags, ROUTE_FROM_END | ROUTE_SPAWNED);
  driver_set_spawned(&d, false);
  EXPECT_EQ(d.route_flags, ROUTE_FROM_END);
  driver_set_spawned(nullptr, true);
}

TEST_F(economy_test, the_arrow_is_drawn_only_when_shown_switched_on_and_not_in_a_mirror) {
  economy_ctrl_t* e = economy();
  ASSERT_NE(e, nullptr);
  ASSERT_NE(fields_of(e).arrow_model, nullptr);
  fields_of(e).arrow_shown = true;
  const float poison = -7.0f;
  // Drawing rewrites the arrow's matrix, so a value put in beforehand tells whether draw got that
  // far: if it is still there, nothing was drawn.
  auto drawn = [&] {
    fields_of(e).arrow_matrix[3] = poison;
    e->draw();
    return fields_of(e).arrow_matrix[3] != poison;
  };
  EXPECT_TRUE(drawn());
  vxapi::cmd_execute("g_target_arrow 0");
  EXPECT_FALSE(drawn());
  vxapi::cmd_execute("g_target_arrow 1");
  mirror_pass = 1;
  EXPECT_FALSE(drawn());
  // Back to 0 before the last check, so that only arrow_shown can be the reason there, and because
  // the variable is global and would reach later tests.
  mirror_pass = 0;
  fields_of(e).arrow_shown = false;
  EXPECT_FALSE(drawn());
}

}  // namespace

namespace {

// The lists keep their nodes in pools on the heap and point nowhere into
// the controller: a move of the entity leaves every one of them usable.
TEST_F(economy_test, a_moved_controller_keeps_every_list_usable) {
  economy_ctrl_t* e = economy();
  ASSERT_NE(e, nullptr);
  fields_of(e).offered_jobs.append()->pay = 1;
  fields_of(e).hauled_jobs.append()->pay = 2;
  e->add_timed_event(&fields_of(e).drivers[0], 5, EVENT_ARRIVAL);
  fields_of(e).profile.drivers.append(&fields_of(e).drivers[0]);
  fields_of(e).profile.trucks.append()->truck_number = 3;
  e->mem_move(4096);
  // Appending after the move makes the pool hand out a node again, which would fail if it still
  // pointed into the old place.
  fields_of(e).offered_jobs.append()->pay = 10;
  int sum = 0;
  for (const job_t& j : fields_of(e).offered_jobs) sum += j.pay;
  for (const job_t& j : fields_of(e).hauled_jobs) sum += j.pay;
  // 1 and 10 from the offered jobs plus 2 from the hauled one: both the old nodes and the new one
  // are reached.
  EXPECT_EQ(sum, 13);
  EXPECT_EQ(fields_of(e).events.first()->kind, EVENT_ARRIVAL);
  EXPECT_EQ(fields_of(e).profile.own_driver(), &fields_of(e).drivers[0]);
  EXPECT_EQ(fields_of(e).profile.own_truck()->truck_number, 3);
  fields_of(e).profile.drivers.remove_all();
}

}  // namespace
