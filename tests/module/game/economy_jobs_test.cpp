// Companies behind the docks, job creation, pay, delivery income and
// prestige, job trailers, the docks' shown flags and the job cards.
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "base/game_tables.h"
#include "base/save_calls.h"
#include "doubles/trailer_double.h"
#include "economy_fixture.h"
#include "module/road/resources/board_windows.h"
#include "road/resources/def_loading.h"
#include "road/resources/prefab_def.h"
#include "road/resources/resource_records.h"
#include "support/economy_test_access.h"
#include "ui/ui_classes.h"
#include "ui/ui_double_bar.h"
#include "vx/esc.h"

namespace {

// Reads the network the fixture has already built, first from the docks' side, then from the
// cargos', then the rows and points. A company name that matches no cargo costs only that entry
// and a log line: dock 0 still ends with its two valid cargos.
TEST_F(jobs_test, companies_fill_the_docks_the_cargos_and_the_rows) {
  loading_dock_t* d = fields_of(economy).docks;
  const int32_t boxes = cargo("boxes"), glass = cargo("glass"), steel = cargo("steel"), gold = cargo("gold");
  ASSERT_EQ(d[0].produced.count, 2u);
  EXPECT_EQ(d[0].produced.items[0], static_cast<uint32_t>(boxes));
  EXPECT_EQ(d[0].produced.items[1], static_cast<uint32_t>(glass));
  // Runs parallel to the produced list: entry k is the chance of produced cargo k, so boxes have
  // 1.0 and glass 0.5. The two must keep the same length and order.
  EXPECT_EQ(d[0].chances, (std::vector<float>{1.0f, 0.5f}));
  // Copies the index list into a vector so that it can be compared whole, order included. It goes
  // through the economy's fields at each call, so it also shows the state after the second load
  // below.
  auto accepting = [&](int32_t c) {
    const index_list_t& l = fields_of(economy).cargos[c].accepting_docks;
    return std::vector<uint32_t>(l.items, l.items + l.count);
  };
  EXPECT_EQ(accepting(boxes), (std::vector<uint32_t>{1, 2}));
  EXPECT_EQ(accepting(glass), (std::vector<uint32_t>{1}));
  EXPECT_EQ(accepting(steel), (std::vector<uint32_t>{0}));
  EXPECT_TRUE(accepting(gold).empty());
  EXPECT_TRUE(logged("Unknown produced cargo nothing in company shipper"));
  EXPECT_TRUE(logged("Unknown accepted cargo junk in company receiver"));
  // The log names the dock by its edge in the map, first_dock + 3, and not by its index 3 in the
  // docks array.
  EXPECT_TRUE(logged("No company assigned to loading dock " + std::to_string(first_dock + 3)));
  EXPECT_TRUE(logged("Cargo subsystem initialized in"));
  // Rows: two spots; six clamped to four (logged); one cargo gives one row.
  EXPECT_EQ(d[0].row_count, 2);
  EXPECT_EQ(d[1].row_count, 4);
  EXPECT_TRUE(logged("has 6 trailer rows"));
  EXPECT_EQ(d[2].row_count, 1);
  // Without a company the dock keeps its rows and point; without its file it gets neither.
  EXPECT_EQ(d[3].row_count, 2);
  EXPECT_EQ(d[4].row_count, 0);
  EXPECT_EQ(d[4].produced.count, 0u);
  EXPECT_EQ(d[4].position[0] + d[4].position[1] + d[4].position[2], 0.0f);
  // The dock point placed as the edge places its prefab.
  EXPECT_NEAR(d[0].position[0], node1()[0], 0.01f);
  EXPECT_NEAR(d[0].position[2], node1()[2] + 2600.0f, 0.01f);
  EXPECT_NEAR(d[3].position[0], node1()[0], 0.1f);
  EXPECT_NEAR(d[3].position[2], node1()[2] - 2600.0f, 0.1f);
  // Loading again builds the same network, not a second copy.
  economy->load_companies();
  // If loading did not start from empty lists, this would read 1, 2, 1, 2 and the next count would
  // be 4.
  EXPECT_EQ(accepting(boxes), (std::vector<uint32_t>{1, 2}));
  EXPECT_EQ(d[0].produced.count, 2u);
}

// The ready time and the pause between two jobs are drawn at random, so the checks give ranges and
// the whole sequence is repeated 40 times.
TEST_F(jobs_test, a_rows_jobs_follow_each_other_and_their_route) {
  every_route(10000);
  for (int run = 0; run < 40; ++run) {
    loading_dock_t& d = fields_of(economy).docks[0];
    // Empties the row, so that the first job of each run has no predecessor to wait for and draws
    // its ready time from 480 to 539.
    d.job_slots[0][0] = d.job_slots[0][1] = d.job_slots[0][2] = nullptr;
    economy->create_dock_job(0, 0);
    job_t* first = d.job_slots[0][2];
    ASSERT_NE(first, nullptr);
    EXPECT_GE(first->ready_time, 480u);
    EXPECT_LE(first->ready_time, 539u);
    // The time allowed depends on the route and not on the drawn start: with every route at 10000
    // it is 62 + 1620 = 1682 minutes. A job ready at 500 is thus due at 2182.
    EXPECT_EQ(first->deadline - first->ready_time, 62u + 60u * 27u);
    EXPECT_EQ(first->distance, 10000);
    EXPECT_EQ(first->source_dock, 0);
    EXPECT_TRUE(first->destination_dock == 1 || first->destination_dock == 2);
    // A new job always lands in slot 2, so the first one is moved up by hand to stand as the
    // predecessor. Slot 2 keeps the same pointer until the next call replaces it.
    d.job_slots[0][1] = first;
    first->flags |= JOB_SHOWN;
    economy->create_dock_job(0, 0);
    const job_t* second = d.job_slots[0][2];
    ASSERT_NE(second, nullptr);
    // The next job starts 10 to 19 minutes after the deadline of the one before, so two jobs of a
    // row never overlap. With a deadline of 2182 it is ready between 2192 and 2201.
    EXPECT_GE(second->ready_time, first->deadline + 10);
    EXPECT_LE(second->ready_time, first->deadline + 19);
    // Nothing here sets the flag on the second job: creation has to carry it over, or a job added
    // while the dock is on view would count as hidden.
    EXPECT_TRUE(second->flags & JOB_SHOWN);
  }
}

TEST_F(jobs_test, probabilities_0_and_1_and_an_acceptor_in_the_own_city) {
  loading_dock_t& d = fields_of(economy).docks[0];
  const int32_t glass = cargo("glass");
  d.chances = {0.0f, 1.0f};
  for (int run = 0; run < 30; ++run) {
    // Both start at values that are wrong answers, so a pick that returns true without writing
    // them fails the checks.
    uint32_t c = 99;
    int32_t to = -1;
    ASSERT_TRUE(economy->pick_cargo_and_destination(0, &c, &to));
    EXPECT_EQ(c, static_cast<uint32_t>(glass));
    EXPECT_EQ(to, 1);
  }
  // With no cargo drawn there is no job at all: creation leaves the offered list as it was instead
  // of falling back to some cargo.
  d.chances = {0.0f, 0.0f};
  const int before = fields_of(economy).offered_jobs.count();
  for (int run = 0; run < 30; ++run) economy->create_dock_job(0, 0);
  EXPECT_EQ(fields_of(economy).offered_jobs.count(), before);
  // Steel of dock 2 is accepted by dock 0 alone, which now lies in dock 2's city.
  ctrl->map.edge_array[first_dock].material = 1;
  // An acceptor in the source's own city is no valid destination. With no other acceptor for
  // steel, every attempt must end without a job and leave the row's slot null.
  for (int run = 0; run < 30; ++run) economy->create_dock_job(2, 0);
  EXPECT_EQ(fields_of(economy).offered_jobs.count(), before);
  EXPECT_EQ(fields_of(economy).docks[2].job_slots[0][2], nullptr);
}

// Three producing rows of three slots each give the nine jobs. Within a row the slots are in time
// order, slot 0 being the next job to leave.
TEST_F(jobs_test, the_first_jobs_fill_every_row_in_order_of_readiness) {
  lines.clear();
  // The sink is attached for this one call and removed right after it. It holds a pointer to the
  // fixture's lines, so it must not stay behind once the test is over.
  vx_log_add_sink(&keep_lines, &lines);
  economy->fill_initial_jobs();
  vx_log_remove_sink(&keep_lines, &lines);
  // Two rows at dock 0, one at dock 2; the others produce nothing.
  EXPECT_EQ(fields_of(economy).offered_jobs.count(), 9);
  EXPECT_TRUE(logged("Initial job count = 9"));
  for (auto [dock, row] : {std::pair{0, 0}, {0, 1}, {2, 0}}) {
    job_t* const* r = fields_of(economy).docks[dock].job_slots[row];
    for (int k = 0; k < 3; ++k) ASSERT_NE(r[k], nullptr) << dock << " " << row << " " << k;
    // Strictly later than the deadline before it: the initial fill keeps the same pause between
    // jobs as single creation does.
    EXPECT_GT(r[1]->ready_time, r[0]->deadline);
    EXPECT_GT(r[2]->ready_time, r[1]->deadline);
    EXPECT_EQ(r[0]->row, row);
  }
  job_t** r = fields_of(economy).docks[0].job_slots[0];
  job_t* second = r[1];
  // Removing slot 0 moves the later jobs one place forward and leaves the last slot null. As r
  // points into the row itself, the checks below see the shift without fetching it again.
  dock_remove_job_slot(fields_of(economy).docks[0], 0, 0);
  EXPECT_EQ(r[0], second);
  EXPECT_EQ(r[2], nullptr);
}

// Planning links job and driver both ways and queues the pick-up event; the transfer then starts
// from the dock where the hauled job ends.
TEST_F(jobs_test, a_driver_takes_a_waiting_job_of_a_city_and_then_a_transfer) {
  every_route(10000);
  economy->fill_initial_jobs();
  driver_t d;
  economy->assign_city_job(&d, 0);
  job_t* job = fields_of(economy).docks[0].job_slots[0][0];
  ASSERT_EQ(d.planned_job, job);
  EXPECT_EQ(job->driver, &d);
  EXPECT_EQ(d.dock, 0);
  // Planning one job queues exactly one event, a pick-up timed at the minute the job becomes
  // ready.
  ASSERT_EQ(fields_of(economy).events.count(), 1);
  EXPECT_EQ(fields_of(economy).events.first()->kind, EVENT_PICK_UP);
  EXPECT_EQ(fields_of(economy).events.first()->time, job->ready_time);
  // A second driver takes the next free row.
  driver_t other;
  economy->assign_city_job(&other, 0);
  // The first job of row 0 already has a driver, so the search moves on to row 1 of the same dock
  // and does not take a later job of row 0.
  EXPECT_EQ(other.planned_job, fields_of(economy).docks[0].job_slots[1][0]);
  // City 1 (the receiver and the single dock): the transfer from there goes to city 0.
  economy->unplan_job(&d);
  // Set by hand, as if the driver had picked the job up. The plan had to be dropped first, because
  // the transfer takes the planned place.
  d.hauled_job = job;
  economy->create_transfer_job(&d, job, 1000);
  job_t* transfer = d.planned_job;
  ASSERT_NE(transfer, nullptr);
  EXPECT_EQ(transfer->source_dock, job->destination_dock);
  EXPECT_EQ(economy->get_dock_city(transfer->destination_dock), 0);
  // A transfer carries no cargo and is planned from the start, so it never appears as an open
  // offer.
  EXPECT_EQ(transfer->cargo, job_no_cargo);
  EXPECT_EQ(transfer->flags, JOB_PLANNED | JOB_TRANSFER);
  EXPECT_EQ(transfer->ready_time, 1000u);
  // Ready at once at the given minute 1000, and due at 1000 + 120 + 1620 = 2740.
  EXPECT_EQ(transfer->deadline, 1000u + 120u + 60u * 27u);
  EXPECT_EQ(transfer->driver, &d);
  // Both drivers live on this test's stack, while the queued events and the offered jobs point to
  // them. These links are cut before the drivers go out of scope.
  economy->remove_timed_events(&d);
  economy->remove_timed_events(&other);
  for (job_t& j : fields_of(economy).offered_jobs) j.driver = nullptr;
}

// Prices a fresh job on each call, so flags and minimum prestige from an earlier cargo cannot leak
// into the next check. The employee is paid by distance alone in these cases, the owner by
// distance and cargo.
TEST_F(jobs_test, pay_by_career_cargo_and_properties) {
  auto pay_of = [&](const char* name, int32_t distance, job_t* out = nullptr) {
    job_t j;
    j.cargo = static_cast<uint16_t>(name ? cargo(name) : 0);
    j.distance = distance;
    economy->job_pay(&j);
    if (out) *out = j;
    return j.pay;
  };
  fields_of(economy).mode = CAREER_EMPLOYEE;
  for (int run = 0; run < 20; ++run) {
    // A short trip pays a drawn amount from 5000 to 5999 instead of its 3000. At 8000 the pay is
    // the distance itself.
    const int32_t p = pay_of("boxes", 3000);
    EXPECT_GE(p, 5000);
    EXPECT_LE(p, 5999);
  }
  EXPECT_EQ(pay_of("boxes", 8000), 8000);
  fields_of(economy).mode = CAREER_OWNER;
  job_t j;
  // Boxes set the plain owner's rate of 2 for each unit of distance. Against these 20000, glass
  // earns a fifth more, 24000, and gold two and a half times as much, 50000.
  EXPECT_EQ(pay_of("boxes", 10000, &j), 20000);
  EXPECT_EQ(j.flags, 0u);
  EXPECT_EQ(pay_of("glass", 10000, &j), 24000);
  EXPECT_EQ(j.flags, JOB_FRAGILE);
  EXPECT_EQ(pay_of("gold", 10000, &j), 50000);
  EXPECT_EQ(j.minimum_prestige, 75);
  // Overweight is drawn for each job of steel, and the pay must agree with the flag: 30000 without
  // it, half as much again, 45000, with it. Sixty runs make it practically certain that both kinds
  // turn up.
  bool heavy = false, light = false;
  for (int run = 0; run < 60; ++run) {
    const int32_t p = pay_of("steel", 10000, &j);
    EXPECT_EQ(p, (j.flags & JOB_OVERWEIGHT) ? 45000 : 30000);
    (j.flags & JOB_OVERWEIGHT ? heavy : light) = true;
  }
  EXPECT_TRUE(heavy && light);
  // Timed jobs are drawn only while this option is on. The timed flag adds two fifths to the pay
  // of boxes, 20000 + 8000 = 28000.
  game_opt_time_cargo = true;
  bool timed = false;
  for (int run = 0; run < 60; ++run) {
    const int32_t p = pay_of("boxes", 10000, &j);
    EXPECT_EQ(p, (j.flags & JOB_TIMED) ? 28000 : 20000);
    timed = timed || (j.flags & JOB_TIMED);
  }
  EXPECT_TRUE(timed);
  // Saturated at the i32 limit.
  fields_of(economy).cargos[cargo("boxes")].flags = CARGO_INCOME_MASK;
  // The plain rate alone would give 2,000,000. With every income flag set the product no longer
  // fits in 32 bits, and it must stop at the limit rather than wrap to a negative pay.
  EXPECT_EQ(pay_of("boxes", 1000000), INT32_MAX);
}

TEST_F(jobs_test, leaving_the_employee_career_prices_the_offers_by_cargo_and_a_boss_keeps_them) {
  // The option is a global that another test may have left on. A timed draw would make the price
  // 28000 now and then and break the fixed 20000 below.
  game_opt_time_cargo = false;
  job_t* boxes = fields_of(economy).offered_jobs.append();
  boxes->cargo = static_cast<uint16_t>(cargo("boxes"));
  boxes->distance = 10000;
  job_t* transfer = fields_of(economy).offered_jobs.append();
  transfer->cargo = job_no_cargo;
  transfer->flags = JOB_TRANSFER;
  transfer->distance = 10000;
  for (int32_t to : {CAREER_OWNER, CAREER_BOSS}) {
    // Writes the field directly, because going back through change_mode could itself touch the
    // prices.
    fields_of(economy).mode = CAREER_EMPLOYEE;
    economy->job_pay(boxes);
    ASSERT_EQ(boxes->pay, 10000);
    economy->change_mode(to);
    EXPECT_EQ(boxes->pay, 20000) << to;
    // Without a cargo there is nothing to price by, so the pass over the offers has to skip
    // transfers instead of looking up job_no_cargo.
    EXPECT_EQ(transfer->pay, 0) << to;
  }
  // From owner-operator to boss the prices stand.
  fields_of(economy).mode = CAREER_OWNER;
  // A value that the rate for 10000 cannot give, so any new pricing would show.
  boxes->pay = 12345;
  economy->change_mode(CAREER_BOSS);
  EXPECT_EQ(boxes->pay, 12345);
  fields_of(economy).offered_jobs.remove(boxes);
  fields_of(economy).offered_jobs.remove(transfer);
}

TEST_F(jobs_test, delivery_income_fines_and_prestige) {
  ctrl->saved.clock = 5000;
  fields_of(economy).mode = CAREER_OWNER;
  driver_t d;
  job_t job;
  int32_t damage_fine = -1, late_fine = -1;
  // Without a hauled job the income is 0 and both fines are written as 0. They start at -1, so
  // untouched outputs would add up to -2.
  EXPECT_EQ(economy->get_delivery_income(&d, 0.5f, &damage_fine, &late_fine, 0), 0);
  EXPECT_EQ(damage_fine + late_fine, 0);
  d.hauled_job = &job;
  // A time of 0 means the clock, here 5000; any other value replaces it. The damage fine is pay x
  // damage x 0.8, or x 0.5 for a timed job: 10000 x 0.25 x 0.8 = 2000. The late fine is nine
  // tenths of the pay, rounded down: 1234 gives 1110.6, so 1110. A job is late only after its
  // deadline; the deadline minute itself is still on time.
  const struct {
    int32_t pay;
    bool timed;
    uint32_t deadline;
    float damage;
    uint32_t time;
    int32_t damage_fine, late_fine;
  } cases[] = {
      {10000, false, 0, 0.25f, 0, 2000, 0},     // untimed: 80 % of the damage
      {10000, true, 6000, 0.5f, 0, 2500, 0},    // on time by the clock: 50 %
      {10000, true, 4999, 0.0f, 0, 0, 9000},    // a minute late by the clock
      {1234, true, 4999, 0.0f, 0, 0, 1110},     //
      {1234, true, 4999, 0.0f, 4999, 0, 0},     // on time at the given minute
      {1234, true, 4999, 0.0f, 5000, 0, 1110},  //
  };
  for (const auto& c : cases) {
    job.pay = c.pay;
    job.flags = c.timed ? uint32_t{JOB_TIMED} : 0u;
    job.deadline = c.deadline;
    // The full pay comes back even when there are fines: they are reported beside it, and the
    // caller has to subtract them.
    EXPECT_EQ(economy->get_delivery_income(&d, c.damage, &damage_fine, &late_fine, c.time), c.pay);
    EXPECT_EQ(damage_fine, c.damage_fine) << c.pay << " " << c.deadline;
    EXPECT_EQ(late_fine, c.late_fine) << c.pay << " " << c.deadline;
  }
  // Lateness is again judged by the clock at 5000. At prestige 10 an undamaged delivery gains 6
  // untimed, 10 on time and nothing when late. An employee gains nothing even for a perfect one.
  const struct {
    int16_t prestige;
    bool timed;
    uint32_t deadline;
    float damage;
    int32_t mode, gained;
  } gains[] = {
      {10, false, 0, 0.0f, CAREER_OWNER, 6},  {10, true, 6000, 0.0f, CAREER_OWNER, 10},
      {10, true, 4999, 0.0f, CAREER_OWNER, 0}, {50, false, 0, 0.5f, CAREER_BOSS, 1},
      {10, false, 0, 0.0f, CAREER_EMPLOYEE, 0},
  };
  for (const auto& g : gains) {
    d.prestige = g.prestige;
    job.flags = g.timed ? uint32_t{JOB_TIMED} : 0u;
    job.deadline = g.deadline;
    fields_of(economy).mode = g.mode;
    EXPECT_EQ(economy->get_delivery_prestige(&d, g.damage), g.gained) << g.prestige << " " << g.deadline;
  }
}

TEST_F(jobs_test, the_dock_hooks_mark_the_jobs_of_that_dock_only) {
  economy->fill_initial_jobs();
  edge_t& edge = ctrl->map.edge_array[first_dock];
  edge.prefab.dock_number = 0;
  economy->on_dock_shown(&edge);
  // Checks both directions: each job of dock 0 is marked, and no job of another dock is.
  for (job_t& j : fields_of(economy).offered_jobs) EXPECT_EQ((j.flags & JOB_SHOWN) != 0, j.source_dock == 0);
  edge.prefab.dock_number = 0xFFFF;
  economy->on_dock_hidden(&edge);
  edge.prefab.dock_number = 9;
  economy->on_dock_hidden(&edge);
  // Hiding an edge with number 0xFFFF or 9 must not touch the jobs of dock 0, whose mark from
  // before still stands.
  EXPECT_TRUE(fields_of(economy).docks[0].job_slots[0][0]->flags & JOB_SHOWN);
  edge.prefab.dock_number = 0;
  economy->on_dock_hidden(&edge);
  for (job_t& j : fields_of(economy).offered_jobs) EXPECT_FALSE(j.flags & JOB_SHOWN);
}

TEST_F(jobs_test, a_job_trailer_is_spawned_placed_by_its_hitch_and_removed) {
  job_t job;
  job.cargo = static_cast<uint16_t>(cargo("boxes"));
  job.damage = 0.25f;
  const float at[3] = {100, 200, 300};
  orvex::quat_t q;
  q.set_identity();
  // No script yet: no trailer.
  EXPECT_EQ(economy->spawn_job_trailer(&job, at, q), nullptr);
  EXPECT_EQ(job.trailer, nullptr);
  EXPECT_TRUE(fields_of(economy).job_trailers.empty());
  // The class registry outlives a single test, so the double is registered only if no earlier test
  // has done so.
  if (!entity_find_class("actors.trailer")) {
    ASSERT_TRUE(entity_register(&double_trailer_record));
  }
  put("scripts/game/trailer.esc", "def actors.trailer { name:\"trailer\" }\n");
  c_item_t* item = economy->spawn_job_trailer(&job, at, q);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(job.trailer, item);
  EXPECT_EQ(fields_of(economy).job_trailers.count(), 1);
  auto* trailer = dynamic_cast<double_trailer_t*>(entity_of_item(item));
  ASSERT_NE(trailer, nullptr);
  EXPECT_EQ(trailer->job, &job);
  EXPECT_EQ(trailer->damage, 0.25f);
  EXPECT_NEAR(trailer->at[0], 100.0f, 0.01f);
  // The given point is where the hitch belongs, not the trailer's origin. In height this gives 200
  // + 135 - 10 = 325; along z the origin lies hitch_distance behind the point, as the rotation is
  // the identity.
  EXPECT_NEAR(trailer->at[1], 200.0f + 135.0f - 10.0f, 0.01f);
  EXPECT_NEAR(trailer->at[2], 300.0f - double_trailer_t::hitch_distance, 0.01f);
  // The physics step reaches it.
  economy->step_job_trailers();
  EXPECT_EQ(trailer->steps, 1);
  economy->remove_job_trailer(&job);
  EXPECT_EQ(job.trailer, nullptr);
  EXPECT_TRUE(fields_of(economy).job_trailers.empty());
  // A job whose trailer is already gone, and no job at all, are both accepted and do nothing, so
  // callers need not check first.
  economy->remove_job_trailer(&job);
  economy->remove_job_trailer(nullptr);
}

// A job card as the scripts make one: value, text and look elements under a window.
class card_look_t : public board_element_t {
 public:
  // Returns this class's own table, whose prev leads on to the inherited fields. Without the
  // override a lookup by name would never reach look.
  const evalue_def_t* get_evalue_root() const override { return &evd_look; }
  std::string look;
  static const evalue_def_t evd_look;
};
// The look is a plain string here, so the digit the economy writes can be read back unchanged.
const evalue_def_t card_look_t::evd_look = {.prev = &evd_rect,
                                            .name = "look",
                                            .type = EV_DSTRING,
                                            .size = sizeof(std::string),
                                            .offset = VX_OFFSETOF(card_look_t, look),
                                            .me = &me_dstring};

// Spawns one card from script text, holding the ids the economy fills in, so that the tests can
// read back by id what a player would see.
class card_test : public jobs_test {
 protected:
  void SetUp() override {
    jobs_test::SetUp();
    // Static, so the records handed to the registry stay valid after SetUp returns and for later
    // tests, which find the classes registered and skip them.
    static const entity_reg_t records[] = {class_record<board_group_t>("test.card", 0),
                                           class_record<board_value_t>("test.card_value", 0),
                                           class_record<board_text_t>("test.card_text", 0),
                                           class_record<card_look_t>("test.card_look", 0)};
    for (const entity_reg_t& r : records)
      if (!entity_find_class(r.type_name)) entity_register(&r);
    if (!entity_find_class(ui_double_bar_record.type_name)) entity_register(&ui_double_bar_record);
    std::string text = "def test.card {\n def test.card_look { id:1100 look:\"1\" }\n";
    text += " def ui.comp.double_bar { id:1060 rect:\"0 100 10 0\" }\n";
    // Ids are split by the kind of element that holds them: these store their content as a value,
    // the next group as text. The economy finds them by id alone.
    for (int id : {1010, 1030, 1040, 1050, 1070}) text += " def test.card_value { id:" + std::to_string(id) + " }\n";
    for (int id : {1015, 1020, 1080, 1081, 1082, 1083}) text += " def test.card_text { id:" + std::to_string(id) + " }\n";
    text += "}\n";
    ASSERT_TRUE(pool.read_from(text.data(), static_cast<uint32_t>(text.size()), "card"));
    ASSERT_TRUE(esc_spawn_object(pool.object_at(0), "card", &spawn));
    view = spawn.entities[0]->get_item();
  }
  void TearDown() override {
    // The card goes first, while the world set up by the base fixture still exists.
    esc_unspawn(&spawn);
    jobs_test::TearDown();
  }
  std::string field(int id) const {
    c_item_t* e = find_child_by_id(entity_of_item(view), id, false);
    if (!e) return "<none>";
    std::string out;
    for (const char* name : {"value", "text", "look"})
      if (entity_of_item(e)->get_field(name, out)) return out;
    return out;
  }
  def_pool_t pool;
  esc_spawn_t spawn;
  c_item_t* view = nullptr;
};

TEST_F(card_test, a_card_shows_cargo_places_pay_and_properties) {
  job_t job;
  job.cargo = static_cast<uint16_t>(cargo("boxes"));
  job.source_dock = 0;
  job.destination_dock = 1;
  job.pay = 20000;
  job.deadline = 600;
  job.flags = JOB_FRAGILE;
  job.minimum_prestige = 75;
  fields_of(economy).mode = CAREER_OWNER;
  // Prestige 80 covers the job's minimum of 75, so the card below gets look 4, the same as an open
  // job without a minimum.
  fields_of(economy).profile.prestige = 80;
  economy->fill_job_card(view, &job, false, true);
  EXPECT_EQ(field(1010), "Boxes");
  EXPECT_EQ(field(1015), "<img src=/materials/ui/cargo/boxes_3d.mat>");
  EXPECT_EQ(field(1030), "Alpha");
  EXPECT_EQ(field(1020), "<img xscale=stretch yscale=stretch src=/materials/ui/company/shipper.mat>");
  // Only the start is compared: rfind with position 0 can match nowhere but at the beginning. The
  // time that follows is left open.
  EXPECT_EQ(field(1050).rfind("@@ui_delivery_by@@  ", 0), 0u);
  EXPECT_EQ(field(1070), "$20,000");
  EXPECT_EQ(field(1080), std::string("<img src=/materials/ui/hud/prestige.mat width=32 height=32 ") +
                             quarter_image_span(75) + ">");
  EXPECT_EQ(field(1082), "<img src=/materials/ui/notebook/i_fragile.mat xscale=stretch yscale=stretch>");
  // A property the job lacks keeps its picture, but as the variant with _o and in grey, so the
  // three icons hold their places on the card.
  EXPECT_EQ(field(1081),
            "<img src=/materials/ui/notebook/i_overweight_o.mat xscale=stretch yscale=stretch color=FF606060>");
  EXPECT_EQ(field(1100), "4");
  // The trailer's window: its materials, the destination, and the employee's strip.
  fields_of(economy).mode = CAREER_EMPLOYEE;
  economy->fill_job_card(view, &job, true, false);
  EXPECT_EQ(field(1030), "Beta");
  EXPECT_EQ(field(1020), "<img xscale=stretch yscale=stretch src=/materials/ui/company/receiver_3d.mat>");
  // The job still asks for 75, yet in the employee career the strip has no width, left=0 and
  // right=0, because the minimum does not count there.
  EXPECT_EQ(field(1080), "<img src=/materials/ui/hud/prestige_3d.mat width=32 height=32 left=0 right=0>");
  EXPECT_EQ(field(1083),
            "<img src=/materials/ui/notebook/i_ontime_o_3d.mat xscale=stretch yscale=stretch color=FF606060>");
  // No view or no job: nothing.
  economy->fill_job_card(nullptr, &job, true, false);
  economy->fill_job_card(view, nullptr, true, false);
}

// Every property picture the card names, lit or grey, on the HUD and in the
// trailer's window, is a material of the sample data with a picture of its
// own: the player reads the icons, never their names.
TEST_F(card_test, the_property_pictures_are_in_the_sample_data) {
  namespace fs = std::filesystem;
  const fs::path data = KV_SOURCE_DIR "/data";
  // Returns the text between the quote after the key and the last quote of that line. For
  // texture:"/a.tobj" the value starts at 9 and the last quote is at 16, which leaves 16 - 0 - 7 -
  // 2 = 7 characters. A missing file or key gives an empty string.
  auto value_of = [](const fs::path& file, const std::string& key) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line))
      if (const size_t at = line.find(key + ":\""); at != std::string::npos)
        return line.substr(at + key.size() + 2, line.rfind('"') - at - key.size() - 2);
    return std::string();
  };
  job_t job;
  job.cargo = static_cast<uint16_t>(cargo("boxes"));
  job.source_dock = 0;
  job.destination_dock = 1;
  std::set<std::string> pictures;
  // No flags gives the three grey pictures and all flags the three lit ones. Each set is taken for
  // the HUD and for the window, which makes twelve pictures to follow from material to texture to
  // image file.
  for (uint32_t flags : {0u, static_cast<uint32_t>(JOB_OVERWEIGHT | JOB_FRAGILE | JOB_TIMED)})
    for (bool in_window : {false, true}) {
      job.flags = flags;
      economy->fill_job_card(view, &job, in_window, false);
      for (int id : {1081, 1082, 1083}) {
        const std::string markup = field(id);
        const size_t at = markup.find("src=");
        ASSERT_NE(at, std::string::npos) << markup;
        const std::string material = markup.substr(at + 4, markup.find(' ', at) - at - 4);
        // The leading slash is dropped because joining a path with an absolute one would discard
        // the data folder. The image named in the texture file is different: it is relative to
        // that file's own folder.
        const std::string texture = value_of(data / material.substr(1), "texture");
        ASSERT_FALSE(texture.empty()) << material << " is not a material of the sample data";
        const std::string image = value_of(data / texture.substr(1), "image");
        EXPECT_TRUE(fs::exists((data / texture.substr(1)).parent_path() / image)) << material << ": " << image;
        EXPECT_NE(texture, "/textures/2d/white.tobj") << material;
        pictures.insert(texture);
      }
    }
  // The twelve pictures must come down to three textures. More would mean that the grey or window
  // variant of a property shows something else, fewer that two properties look alike.
  EXPECT_EQ(pictures.size(), 3u) << "one picture for each property";
}

// The cargo condition: an intact cargo fills the bar in its own colour, and a
// damaged one loses its damage's share of it to the worse colour.
TEST_F(card_test, the_condition_bar_is_full_for_an_intact_cargo_and_cut_back_by_the_damage) {
  auto* bar = dynamic_cast<ui_double_bar_t*>(entity_of_item(find_child_by_id(entity_of_item(view), 1060, false)));
  ASSERT_NE(bar, nullptr);
  job_t job;
  job.cargo = static_cast<uint16_t>(cargo("boxes"));
  job.source_dock = 0;
  job.destination_dock = 1;
  job.damage = 0.0f;
  economy->fill_job_card(view, &job, false, false);
  // One rectangle of four vertices: an undamaged cargo adds no empty second part.
  EXPECT_EQ(bar->vertex_count(), 4u) << "no part in the worse colour";
  job.damage = 0.25f;
  // The status update alone has to refresh the bar, since damage changes while the card stays up.
  // The second rectangle starts at vertex 4, so its colour is the worse one.
  economy->update_job_status(view, &job, 0, false);
  EXPECT_EQ(bar->vertex_count(), 8u);
  EXPECT_EQ(bar->colors()[4], bar->worse_color);
}

TEST_F(card_test, the_look_of_a_card_by_owner_career_and_prestige) {
  driver_t own, hired;
  own.flags = DRIVER_PLAYER;
  // Prestige is 50 in every row, so a minimum of 75 is out of reach. An open job looks 1 in the
  // window and 4 on the HUD, the player's planned one 2 and 5, an unavailable one 6 and 7. The
  // minimum outranks ownership, as the row with '7' shows. Another driver's planned job is
  // unavailable too, and a driver without JOB_PLANNED does not make the job the player's own.
  const struct {
    driver_t* driver;
    uint32_t flags;
    int32_t mode;
    uint16_t minimum;
    bool window;
    char look;
  } cases[] = {
      {&own, JOB_PLANNED, CAREER_OWNER, 0, true, '2'},  {&own, JOB_PLANNED, CAREER_OWNER, 0, false, '5'},
      {nullptr, 0, CAREER_OWNER, 0, true, '1'},         {nullptr, 0, CAREER_OWNER, 0, false, '4'},
      {nullptr, 0, CAREER_BOSS, 75, true, '6'},         {&own, JOB_PLANNED, CAREER_OWNER, 75, false, '7'},
      {&hired, JOB_PLANNED, CAREER_EMPLOYEE, 0, true, '6'}, {&own, 0, CAREER_EMPLOYEE, 0, true, '1'},
      {nullptr, 0, CAREER_EMPLOYEE, 0, false, '4'},
  };
  for (const auto& c : cases) {
    job_t job;
    job.driver = c.driver;
    job.flags = c.flags;
    job.minimum_prestige = c.minimum;
    economy->set_job_card_look(view, &job, c.window, c.mode, 50);
    EXPECT_EQ(field(1100), std::string(1, c.look)) << c.mode << " " << c.window << " " << c.minimum;
  }
}

// The game's look field names the templates of its look file, so it reads
// back as a name, not as the digit the economy writes.
class card_template_look_t : public board_element_t {
 public:
  const evalue_def_t* get_evalue_root() const override { return &evd_look; }
  int32_t look = 1;
  uint8_t look_change = 0;
  // A null name ends the list. Only 1 and 2 have names, so the 5 written on the HUD has none, and
  // the test reads the number directly instead of going through field().
  static const evalue_enum_t* looks(const void*) {
    static const evalue_enum_t names[] = {{"offered", 1}, {"own", 2}, {nullptr, 0}};
    return names;
  }
  static const evalue_def_t evd_look;
};
// Besides the value, the table gives the place of a change byte, in which setting the field leaves
// EV_CHANGED. That mark is how the test tells a write from a skipped one when the value stays the
// same.
const evalue_def_t card_template_look_t::evd_look = {.prev = &evd_rect,
                                                     .name = "look",
                                                     .type = EV_TENUM,
                                                     .size = 4,
                                                     .offset = VX_OFFSETOF(card_template_look_t, look),
                                                     .change = VX_OFFSETOF(card_template_look_t, look_change),
                                                     .tenum = looks,
                                                     .me = &me_tenum};

// The economy has to recognise the standing look although this field reads back as "own" and not
// as "2". Comparing the text with the digit would never match and would set the look on every
// call.
TEST_F(card_test, a_card_whose_look_stands_is_not_set_again) {
  static const entity_reg_t record = class_record<card_template_look_t>("test.card_template_look", 0);
  if (!entity_find_class(record.type_name)) entity_register(&record);
  def_pool_t card_pool;
  const std::string text = "def test.card {\n def test.card_template_look { id:1100 }\n}\n";
  ASSERT_TRUE(card_pool.read_from(text.data(), static_cast<uint32_t>(text.size()), "card"));
  esc_spawn_t card;
  ASSERT_TRUE(esc_spawn_object(card_pool.object_at(0), "card", &card));
  c_item_t* card_view = card.entities[0]->get_item();
  auto* look = static_cast<card_template_look_t*>(entity_of_item(find_child_by_id(entity_of_item(card_view), 1100, false)));
  driver_t own;
  own.flags = DRIVER_PLAYER;
  job_t job;
  job.driver = &own;
  job.flags = JOB_PLANNED;
  // The look starts at 1, so the first step sets 2 and the next two leave it alone. Moving from
  // the window to the HUD changes it to 5, which is set once and then stands.
  const struct {
    bool window;
    int32_t look;
    bool set;
  } steps[] = {{true, 2, true}, {true, 2, false}, {true, 2, false}, {false, 5, true}, {false, 5, false}};
  for (const auto& s : steps) {
    // Cleared before each call, so the mark can only come from the call that follows.
    look->look_change = 0;
    economy->set_job_card_look(card_view, &job, s.window, CAREER_OWNER, 50);
    EXPECT_EQ(look->look, s.look);
    EXPECT_EQ((look->look_change & EV_CHANGED) != 0, s.set) << s.window << " " << s.look;
  }
  // This card is the test's own, beside the one that the fixture spawns and removes.
  esc_unspawn(&card);
}

TEST_F(card_test, the_status_line_counts_down_in_colour) {
  job_t job;
  job.ready_time = 0;
  job.deadline = 1000;
  job.flags = JOB_TIMED | JOB_PICKED_UP;
  // The colour follows the share of time left between ready time and deadline: at 700 of 1000 it
  // is 30 %, at 900 it is 10 %. Past the deadline, at 1001, a fixed text replaces the countdown.
  const struct {
    uint32_t now;
    bool window;
    const char* starts;
  } cases[] = {
      {700, true, "<color value=ff00f0f0>"},   // 30 % left: yellow in the trailer's window
      {700, false, "<color value=ffffffff>"},  // and white on the HUD
      {900, false, "<color value=ff0000f0>"},  // 10 %: red everywhere
      {1001, false, "<color value=FF0000FF>@@ui_time_over@@"},
  };
  for (const auto& c : cases) {
    economy->update_job_status(view, &job, c.now, c.window);
    EXPECT_EQ(field(1040).rfind(c.starts, 0), 0u) << c.now << " " << field(1040);
  }
  // A job ready at its deadline.
  job.ready_time = 1000;
  // Ready time and deadline coincide, so there is no span to take a share of. The line must still
  // come out, in red and with blanks for the time.
  economy->update_job_status(view, &job, 1000, true);
  EXPECT_EQ(field(1040).rfind("<color value=ff0000f0>        ", 0), 0u) << field(1040);
  job.flags = JOB_PICKED_UP;
  economy->update_job_status(view, &job, 0, true);
  // An untimed job on the road has nothing to count down, and a single blank replaces the old
  // text.
  EXPECT_EQ(field(1040), " ");
  // The HUD before pick-up: ready or waiting.
  job.flags = 0;
  economy->update_job_status(view, &job, 900, false);
  EXPECT_EQ(field(1040).rfind("@@ui_ready_after@@<br>", 0), 0u);
  // The ready minute itself already counts as ready: 900 still shows the waiting text, 1000 the
  // pick-up one.
  economy->update_job_status(view, &job, 1000, false);
  EXPECT_EQ(field(1040), "@@ui_awaiting_pickup@@");
}

}  // namespace

namespace {

// The sample companies name real cargos, and each cargo has a shipper and a receiver.
class sample_companies_test : public game_world_test {};

// Gathers the cargo names from the file names and compares them with what the companies produce
// and accept. Equal sets prove both directions: no company names an unknown cargo, and no cargo
// lacks a shipper or a receiver.
TEST_F(sample_companies_test, every_produced_and_accepted_cargo_of_the_sample_data_exists) {
  std::set<std::string> cargos, produced, accepted;
  for (const auto& f : std::filesystem::directory_iterator(KV_SOURCE_DIR "/data/defs/cargos"))
    cargos.insert(f.path().stem().string());
  for (const auto& f : std::filesystem::directory_iterator(KV_SOURCE_DIR "/data/defs/companies")) {
    const std::string name = "defs/companies/" + f.path().filename().string();
    // Copies the real file into the test's tree under the same relative path, so that it is read
    // through the game's own loader.
    put(name, temp_tree_t::get(f.path().string()));
    def_file_t file(("/" + name).c_str(), "company");
    ASSERT_NE(file.object(), nullptr) << name;
    // An entry is a name and a chance around a colon, with bars between the entries.
    const def_fields_t produce(file.value("produce"), "|");
    for (int k = 0; k < produce.count(); ++k) {
      const def_fields_t item(produce.raw(k), ":");
      std::string cargo = item.field(0);
      // Cuts the blanks left before the colon, or the name would not equal the file's. If there is
      // nothing but blanks, the search gives npos, which wraps to 0 with the + 1, and the whole
      // string goes.
      cargo.erase(cargo.find_last_not_of(' ') + 1);
      produced.insert(cargo);
      // A cargo with chance 0 would be listed but never drawn for a job.
      EXPECT_GT(item.real(1), 0.0f) << cargo;
    }
    const def_fields_t accept(file.value("accept"), "|");
    for (int k = 0; k < accept.count(); ++k) accepted.insert(accept.field(k));
  }
  EXPECT_EQ(produced, cargos);
  EXPECT_EQ(accepted, cargos);
}

}  // namespace
