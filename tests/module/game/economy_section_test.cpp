// The economy's section of a saved game: links written as serials and
// indices, read back and checked into a staged copy, and made live by apply.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "life_fixture.h"
#include "support/economy_test_access.h"

namespace {

// Checks that a career written by save comes back through load and apply, and that a damaged save
// changes nothing. saved_bytes and load wrap the two directions, mid_career links jobs, drivers,
// trucks, trailers and events to one another, and the tests compare or edit the bytes in between.
// A load only stages what it reads, so a test has to call apply before it looks for restored
// values. Apply brings in new offered jobs, so the tests fetch jobs from the lists again
// afterwards.
class section_test : public life_test {
 protected:
  void SetUp() override {
    life_test::SetUp();
    // The load checks a truck's make and parts against these definitions, so the makes and the
    // cab2 part that mid_career uses must exist here. The fault cases rely on names that are not
    // in this list.
    for (const char* f : {"fcl/description.def", "p351/description.def", "kt2000/description.def", "kt2000/cab2/!desc.def"})
      put(std::string("makes/truck/") + f, "def truck {\n}\n");
    economy->fill_initial_jobs();
    // mid_career needs three offered jobs: one to plan, one to copy into the hauled list and one
    // whose trailer stands.
    ASSERT_GE(fields_of(economy).offered_jobs.count(), 3);
  }
  std::string saved_bytes() {
    const std::string path = "/economy.bin";
    vfs_file_t* f = vxapi::_vfs_open(path.c_str(), VFS_O_REPLACE, 0666);
    // Not an ASSERT, because a gtest ASSERT can only be used in a function that returns void.
    EXPECT_NE(f, nullptr);
    save_writer_t w(f);
    EXPECT_TRUE(economy->save(w));
    // Closed before the file is read back from the host's side, so that the read finds the whole
    // section.
    vxapi::vfs_close(f);
    return temp_tree_t::get(tree.home() + path);
  }
  bool load(const std::string& bytes) {
    lines.clear();
    vx_log_add_sink(&keep_lines, &lines);
    save_reader_t r(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    // Bytes left over count as a failure too: the section has to be read exactly to its end.
    const bool ok = economy->load(r, 2111) && r.remaining() == 0;
    vx_log_remove_sink(&keep_lines, &lines);
    return ok;
  }
  double_trailer_t* standing(const job_t* j) { return trailer_of(j); }
  // A career in mid-flight: Bob (hired) plans the first offered job, the
  // player hauls a job hitched to his truck, another job's trailer stands.
  void mid_career() {
    hired->flags |= DRIVER_HIRED;
    owned_truck_t* t2 = fields_of(economy).profile.trucks.append();
    std::strcpy(t2->make, "kt2000");
    std::strcpy(t2->parts[3], "cab2");
    t2->colour = 0xFF112233;
    t2->income_total = -4321;
    t2->driver = hired;
    hired->truck = t2;
    std::strcpy(fields_of(economy).profile.own_truck()->make, "fcl");
    job_t* first = fields_of(economy).offered_jobs.first();
    // He waits at its dock: no empty trip there first.
    hired->dock = first->source_dock;
    ASSERT_TRUE(economy->plan_job(hired, first));
    // Planning must not have started a haul, so that the job appended next is the first and only
    // hauled one, serial 0.
    ASSERT_EQ(fields_of(economy).hauled_jobs.count(), 0);
    // Filled from the second offered job, which stays in the offered list. The byte offsets in the
    // later tests count on this: all offered jobs plus one hauled job.
    hauled = fields_of(economy).hauled_jobs.append(*fields_of(economy).offered_jobs.next(first));
    hauled->flags = JOB_PICKED_UP;
    hauled->driver = own;
    hauled->damage = 0.25f;
    own->hauled_job = hauled;
    const float at[3] = {100, 0, 200}, there[3] = {-500, 5, 70};
    orvex::quat_t q;
    economy->spawn_job_trailer(hauled, at, q);
    truck->hitch_trailer(hauled->trailer);
    // The third offered job, so the planned, hauled and standing cases each start from a different
    // one.
    stand = fields_of(economy).offered_jobs.next(fields_of(economy).offered_jobs.next(first));
    economy->spawn_job_trailer(stand, there, q);
    ASSERT_NE(trailer_of(stand), nullptr);
    trailer_of(stand)->place_bodies(there, q);
    economy->add_timed_event(hired, 999, EVENT_ARRIVAL);
    fields_of(economy).profile.money = 12345;
    fields_of(economy).profile.prestige = 33;
    fields_of(economy).profile.loan = 20000;
    fields_of(economy).week_index = 3;
    fields_of(economy).won = true;
    // Three different values, so that a truck put back at the origin or with its axes swapped
    // shows up.
    truck->at[0] = 7, truck->at[1] = 8, truck->at[2] = 9;
  }
  // Set by mid_career and pointing into the live job lists. They still hold after a refused load,
  // but not as a way to the jobs after a successful apply.
  job_t* hauled = nullptr;
  job_t* stand = nullptr;
};

TEST_F(section_test, a_mid_career_round_trip_resolves_every_link) {
  mid_career();
  // Copied by value, because the live job is unplanned below and then replaced by apply.
  const job_t offered_first = *fields_of(economy).offered_jobs.first();
  const int offered = fields_of(economy).offered_jobs.count();
  const uint32_t stand_ready = stand->ready_time;
  const std::string bytes = saved_bytes();
  // The length is given, so the closing zero byte is compared as well: 17 characters and the zero
  // make 18.
  ASSERT_EQ(bytes.compare(0, 18, std::string("3c0n0m7ctrlh34d3r\0", 18)), 0);
  // Everything changes, then the load brings the saved career back.
  fields_of(economy).profile.money = 1;
  economy->unplan_job(hired);
  fields_of(economy).mode = CAREER_BOSS;
  ASSERT_TRUE(load(bytes)) << ::testing::PrintToString(lines);
  EXPECT_EQ(fields_of(economy).profile.money, 1) << "nothing is live before apply";
  economy->apply();
  EXPECT_EQ(fields_of(economy).profile.money, 12345);
  EXPECT_EQ(fields_of(economy).profile.prestige, 33);
  EXPECT_EQ(fields_of(economy).profile.loan, 20000);
  EXPECT_EQ(fields_of(economy).mode, CAREER_OWNER);
  EXPECT_EQ(fields_of(economy).week_index, 3u);
  EXPECT_TRUE(fields_of(economy).won);
  ASSERT_EQ(fields_of(economy).offered_jobs.count(), offered);
  ASSERT_EQ(fields_of(economy).hauled_jobs.count(), 1);
  // Serial 0 in each list names the right job.
  job_t* planned = fields_of(economy).offered_jobs.first();
  EXPECT_EQ(hired->planned_job, planned);
  EXPECT_EQ(planned->driver, hired);
  EXPECT_EQ(planned->pay, offered_first.pay);
  EXPECT_EQ(planned->cargo, offered_first.cargo);
  EXPECT_TRUE(planned->flags & JOB_PLANNED);
  EXPECT_EQ(own->hauled_job, fields_of(economy).hauled_jobs.first());
  EXPECT_EQ(own->hauled_job->driver, own);
  EXPECT_FLOAT_EQ(own->hauled_job->damage, 0.25f);
  // The hitched trailer is hitched again, the standing one stands where it stood.
  ASSERT_NE(own->hauled_job->trailer, nullptr);
  EXPECT_EQ(truck->trailer, own->hauled_job->trailer);
  // The job that mid_career gave a standing trailer, found by its place in the list, since the
  // order is kept by the save.
  job_t* third = fields_of(economy).offered_jobs.next(fields_of(economy).offered_jobs.next(planned));
  EXPECT_EQ(third->ready_time, stand_ready);
  ASSERT_NE(trailer_of(third), nullptr);
  EXPECT_FLOAT_EQ(trailer_of(third)->at[0], -500.0f);
  EXPECT_FLOAT_EQ(trailer_of(third)->at[2], 70.0f);
  // One trailer for the hauled job and one for the standing job; a leftover from before the load
  // would make it more.
  EXPECT_EQ(fields_of(economy).job_trailers.count(), 2);
  // Docks point at the new offered jobs only.
  expect_sound("after load");
  // Events, drivers and trucks.
  EXPECT_EQ(event_times(hired, EVENT_ARRIVAL), std::vector<uint32_t>{999});
  EXPECT_TRUE(hired->flags & DRIVER_HIRED);
  ASSERT_EQ(fields_of(economy).profile.trucks.count(), 2);
  const owned_truck_t* t2 = fields_of(economy).profile.trucks.next(fields_of(economy).profile.trucks.first());
  EXPECT_STREQ(t2->make, "kt2000");
  EXPECT_STREQ(t2->parts[3], "cab2");
  EXPECT_EQ(t2->colour, 0xFF112233u);
  EXPECT_EQ(t2->income_total, -4321);
  EXPECT_EQ(t2->driver, hired);
  EXPECT_EQ(hired->truck, t2);
  ASSERT_EQ(fields_of(economy).profile.drivers.count(), 2);
  EXPECT_EQ(fields_of(economy).profile.own_driver(), own);
  // The truck is built again where it stood.
  EXPECT_FLOAT_EQ(truck->at[0], 7.0f);
  EXPECT_FLOAT_EQ(truck->at[2], 9.0f);
  // Saved again, the same bytes.
  EXPECT_EQ(saved_bytes(), bytes);
  // After the load the planned job's readiness is told again.
  fields_of(economy).job_ready_notice = false;
  // The notice was cleared just above, so a true afterwards can only come from this call.
  economy->after_load();
  EXPECT_TRUE(fields_of(economy).job_ready_notice);
}

TEST_F(section_test, a_row_saved_with_a_gap_before_its_jobs_comes_back_closed_up) {
  // Points at the dock's own slots, which are read again through it after apply, while the jobs
  // they name are new ones.
  job_t** r = fields_of(economy).docks[0].job_slots[0];
  ASSERT_NE(r[1], nullptr);
  // Ready times serve as the jobs' identity here, since the pointers do not outlast the load.
  const uint32_t second = r[1]->ready_time, third = r[2]->ready_time;
  r[0] = nullptr;
  ASSERT_TRUE(load(saved_bytes())) << ::testing::PrintToString(lines);
  economy->apply();
  ASSERT_NE(r[0], nullptr);
  ASSERT_NE(r[1], nullptr);
  EXPECT_EQ(r[0]->ready_time, second);
  EXPECT_EQ(r[1]->ready_time, third);
  EXPECT_EQ(r[2], nullptr);
  expect_sound("closed up");
}

TEST_F(section_test, trucks_come_back_to_be_rebuilt_without_a_model) {
  const std::string bytes = saved_bytes();
  owned_truck_t* t = fields_of(economy).profile.own_truck();
  // Cleared after the save, so the 1 expected below must be set by the load and not be left from
  // before.
  t->rebuild = 0;
  ASSERT_TRUE(load(bytes));
  economy->apply();
  t = fields_of(economy).profile.own_truck();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->rebuild, 1);
  EXPECT_EQ(t->model, nullptr);
  EXPECT_EQ(t->driver, own);
  EXPECT_EQ(own->truck, t);
}

// Section bytes changed at one place: the load refuses them and nothing changes.
TEST_F(section_test, a_fault_anywhere_refuses_the_section_and_keeps_the_career) {
  mid_career();
  const std::string bytes = saved_bytes();
  // Writes the low byte first, so 0x0000FFF0 becomes F0 FF 00 00. The string is taken by value, so
  // each case starts from the unchanged bytes.
  auto put_u32 = [](std::string b, size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) b[at + k] = static_cast<char>(v >> (8 * k));
    return b;
  };
  // The 18 byte tag comes first, then a 4 byte count, so the first job record starts at 22.
  const size_t offered_at = 18, first_job = offered_at + 4;
  // Skips the offered jobs at 44 bytes each, then the hauled count and its one record. With three
  // offered jobs this is 22 + 132 + 4 + 44 = 202.
  const size_t trucks_at = first_job + 44 * fields_of(economy).offered_jobs.count() + 4 + 44;
  // Two truck records of 2124 bytes follow their count. A change to the size of a job or truck
  // record has to be followed in these offsets.
  const size_t docks_at = trucks_at + 4 + 2124 * 2;
  const size_t second_truck = trucks_at + 4 + 2124;
  // Overwrites as many characters as the text has and adds no zero, so the length and the old
  // terminator stay: fcX over fcl, cab9 over cab2.
  auto put_text = [](std::string b, size_t at, const char* text) { return b.replace(at, std::strlen(text), text); };
  // Each case damages one place and names a piece of the log line that the refusal must give. In a
  // job record the cargo is at 0, the dock at 4 and the driver at 40; in a truck the make is at 0
  // and part 3 at 32 + 3 * 32 = 128.
  struct {
    const char* what;
    std::string bytes;
    const char* line;
  } cases[] = {
      {"a wrong tag", "3c0n0m7ctrlh34d3R" + bytes.substr(17), "Economy ctrl header not found"},
      {"a cargo outside the table", put_u32(bytes, first_job, 0x0000FFF0), "cargo"},
      {"a dock outside the map", put_u32(bytes, first_job + 4, 77), "dock"},
      {"a driver outside the table", put_u32(bytes, first_job + 40, 9), "driver"},
      {"a make there is none of", put_text(bytes, trucks_at + 4, "fcX"), "a truck names a make there is none of"},
      {"a part its make does not have", put_text(bytes, second_truck + 32 + 3 * 32, "cab9"),
       "a truck names a part its make does not have"},
      {"a part with a separator", put_text(bytes, second_truck + 32 + 3 * 32, "../x"),
       "a truck names a part its make does not have"},
      {"31 docks saved for a map of 5", put_u32(bytes, docks_at, 31), "Loading dock count doesn't match"},
      {"cut short", bytes.substr(0, bytes.size() - 3), "corrupted"},
      {"a won word of 2", put_u32(bytes, bytes.size() - 4, 2), "corrupted"},
  };
  for (const auto& c : cases) {
    ASSERT_FALSE(load(c.bytes)) << c.what;
    bool said = false;
    for (const std::string& l : lines) said = said || l.find(c.line) != std::string::npos;
    EXPECT_TRUE(said) << c.what << ": " << (lines.empty() ? "(nothing)" : lines.back());
    // Applying after a refused load must do nothing, so a partly read stage may not reach the live
    // career.
    economy->apply();
    EXPECT_EQ(fields_of(economy).profile.money, 12345) << c.what;
    // The pointer itself is compared: the hauled job must be the same object, not an equal copy.
    EXPECT_EQ(own->hauled_job, hauled) << c.what;
    EXPECT_EQ(truck->trailer, hauled->trailer) << c.what;
    EXPECT_STREQ(fields_of(economy).profile.own_truck()->make, "fcl") << c.what;
  }
  // Shows that the refusals came from the edits, and that a refused load does not stand in the way
  // of a later good one.
  ASSERT_TRUE(load(bytes)) << "the unchanged bytes load";
}

TEST_F(section_test, a_table_with_one_driver_fewer_reads_the_rest_aligned_and_drops_his_events) {
  mid_career();
  std::string bytes = saved_bytes();
  // A save of three drivers: a third record and its event are added.
  const size_t docks_at = 18 + 4 + 44 * fields_of(economy).offered_jobs.count() + 4 + 44 + 4 + 2124 * 2;
  // The docks' part has no fixed size: each dock writes at most four rows, 12 bytes each, so a
  // dock with six rows adds 48 bytes.
  size_t rows = 0;
  for (int32_t d = 0; d < fields_of(economy).dock_count; ++d)
    rows += static_cast<size_t>(std::min(fields_of(economy).docks[d].row_count, 4));
  const size_t drivers_at = docks_at + 4 + 12 * rows;
  // Confirms that the computed offset really lands on the driver count before anything is edited
  // there.
  ASSERT_EQ(static_cast<uint8_t>(bytes[drivers_at]), 2);
  bytes[drivers_at] = 3;
  const size_t events_at = drivers_at + 4 + 44 * 2;
  std::string extra(44, '\0');
  // The first three words of the added record become 0xFFFFFFFF; the rest stays zero.
  for (int k : {0, 4, 8}) extra[static_cast<size_t>(k)] = extra[static_cast<size_t>(k) + 1] =
      extra[static_cast<size_t>(k) + 2] = extra[static_cast<size_t>(k) + 3] = '\xFF';
  // Goes in after the two real records, which moves the event count 44 bytes further on.
  bytes.insert(events_at, extra);
  const uint32_t events = static_cast<uint8_t>(bytes[events_at + 44]);
  bytes[events_at + 44] = static_cast<char>(events + 1);
  std::string event(12, '\0');
  event[0] = 5;
  event[4] = EVENT_ARRIVAL;
  // Index 2 is the third driver, whom the running table of two does not have.
  event[8] = 2;
  // Placed before the real events, so dropping it must still leave those after it readable.
  bytes.insert(events_at + 44 + 4, event);
  ASSERT_TRUE(load(bytes)) << (lines.empty() ? "" : lines.back());
  bool warned = false;
  for (const std::string& l : lines) warned = warned || l.find("Driver count doesn't match") != std::string::npos;
  EXPECT_TRUE(warned);
  economy->apply();
  EXPECT_EQ(fields_of(economy).profile.money, 12345) << "read aligned to the end";
  // The count from before the edit: the added event is gone and the real ones are kept.
  EXPECT_EQ(fields_of(economy).events.count(), static_cast<int>(events));
}

}  // namespace

namespace {

// A hired driver between jobs keeps his last route's places while the game
// runs; a load gives him no route, so the save holds them as the load
// restores them, and saved, loaded and saved again the bytes are equal.
TEST_F(section_test, a_driver_between_jobs_is_saved_without_his_last_routes_places) {
  mid_career();
  // Static, because the driver keeps the pointer and a failed ASSERT may leave the test before
  // apply clears it.
  static const uint16_t edges[3] = {1, 2, 3};
  hired->route_edges = edges;
  hired->route_edge_count = 3;
  // Neither index is 0, so the zeros checked after apply must come from the load.
  hired->next_route_index = 2;
  hired->current_route_index = 1;
  const std::string bytes = saved_bytes();
  ASSERT_TRUE(load(bytes)) << ::testing::PrintToString(lines);
  economy->apply();
  EXPECT_EQ(hired->route_edges, nullptr);
  EXPECT_EQ(hired->next_route_index, 0);
  EXPECT_EQ(hired->current_route_index, 0);
  EXPECT_EQ(saved_bytes(), bytes);
}

}  // namespace
