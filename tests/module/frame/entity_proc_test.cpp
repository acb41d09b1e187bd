/*
 * Checks how a client process spawns entity blocks from scripts, sorts their entities into
 * pre-draw and draw lists, profiles the draws and handles replicate and update messages. Scripts
 * made of a test entity go through the process, and each draw call adds to a shared log and moves
 * a fake clock on by a set cost. Timings are therefore exact numbers and not measurements. The
 * log, clock and read counter are globals that the fixture resets before each test, and the
 * engine's timer hooks are swapped for the test's duration.
 */
#include <cstring>
#include <string>
#include <vector>

#include "doubles/world_fixture.h"
#include "frame/net_client_proc.h"
#include "vx/evalue.h"

namespace {

std::vector<std::string>& draws() {
  static std::vector<std::string> d;
  return d;
}

uint64_t fake_cycles = 0;
// Counts the clock reads, so a test can tell whether the timer was touched at all. Reading does
// not advance the clock; only draw calls do.
int timer_reads = 0;
uint64_t read_fake_cycles() {
  ++timer_reads;
  return fake_cycles;
}
// One cycle counts as one microsecond, so a cost of 200 in a script shows up as a time of 200 in
// the profile.
uint64_t cycles_as_usec(uint64_t c) { return c; }

// Draws by its draw flags, each call costing "cost" cycles of the fake timer.
class drawn_t : public entity_t {
 public:
  const evalue_def_t* get_evalue_root() const override { return &evd_cost; }
  // The flags from the script reach the entity's own draw_flags only at init code 0. Until the
  // block is initialised they have no effect on the draw lists.
  int init(int code) override {
    if (code == 0) draw_flags = static_cast<uint8_t>(dflags);
    return 0;
  }
  const level_list_t* get_init_list() const override { return &init_codes; }
  void pre_draw() override {
    draws().push_back(std::string("pre ") + get_name());
    fake_cycles += static_cast<uint64_t>(cost);
  }
  void draw() override {
    draws().push_back(std::string("draw ") + get_name());
    fake_cycles += static_cast<uint64_t>(cost);
  }
  int32_t dflags = 0;
  int32_t cost = 0;
  static const evalue_def_t evd_dflags, evd_cost;
  static const level_list_t init_codes;
};

const int drawn_init[] = {0};
const level_list_t drawn_t::init_codes = {&entity_t::init_list, 1, drawn_init};
// The value definitions form a chain through prev: cost leads to dflags, which leads to the base
// entity's own. get_evalue_root returns the last link, cost, so a new value must be linked in here
// and the root moved to it.
const evalue_def_t drawn_t::evd_dflags = {.prev = &entity_t::evd_rid,
                                          .name = "dflags",
                                          .type = EV_INT,
                                          .size = 4,
                                          .offset = VX_OFFSETOF(drawn_t, dflags),
                                          .me = &me_int};
const evalue_def_t drawn_t::evd_cost = {.prev = &evd_dflags,
                                        .name = "cost",
                                        .type = EV_INT,
                                        .size = 4,
                                        .offset = VX_OFFSETOF(drawn_t, cost),
                                        .me = &me_int};
// The factory builds in the memory it is given, or on the heap when given null. The destroyer has
// to match: a placed entity only gets its destructor run, and a heap one is deleted.
const entity_reg_t drawn_rec = {"test.drawn",
                                0,
                                0,
                                nullptr,
                                nullptr,
                                sizeof(drawn_t),
                                [](void* m) -> entity_t* { return m ? new (m) drawn_t() : new drawn_t(); },
                                [](entity_t* e, bool placed) {
                                  if (placed)
                                    e->~entity_t();
                                  else
                                    delete e;
                                }};

class test_proc : public net_client_proc {
 public:
  test_proc() : net_client_proc(0) {}
  void queue_insert(r_proto_t*) override {}
};

cvar_t profile_var = {"p_profile_draws", "0", CVAR_INT, 0, 0, nullptr, nullptr, nullptr, false};

class entity_proc_test : public world_test {
 protected:
  void SetUp() override {
    world_test::SetUp();
    ASSERT_TRUE(entity_register(&drawn_rec));
    // The variable registry can outlive one test, so the variable is registered only when the
    // lookup fails. Its value is then set to 0 in either case, which keeps profiling off unless a
    // test turns it on.
    if (!vxapi::cvar_get("p_profile_draws")) vxapi::_cvar_register_variable(&profile_var, 0);
    vxapi::cvar_get("p_profile_draws")->set("0");
    draws().clear();
    proc = new test_proc;
    proc->set_name("world");
    vxapi::process_add(proc, 0);
    saved_cycles = vxapi::tmr_get_cycles;
    saved_usec = vxapi::tmr_cycles_to_usec;
    vxapi::tmr_get_cycles = read_fake_cycles;
    vxapi::tmr_cycles_to_usec = cycles_as_usec;
    fake_cycles = 0;
    timer_reads = 0;
  }
  void TearDown() override {
    // The real timer functions go back before the world is torn down.
    vxapi::tmr_get_cycles = saved_cycles;
    vxapi::tmr_cycles_to_usec = saved_usec;
    world_test::TearDown();
  }
  // A script of drawn entities, one per (name, flags, cost), spawned and started.
  eblock_t* spawn_drawn(const std::vector<std::tuple<std::string, int, int>>& rows) {
    std::string text = "def test.drawn {\n name:\"root\"\n";
    for (const auto& [name, flags, cost] : rows)
      text += " def test.drawn { name:\"" + name + "\" dflags:" + std::to_string(flags) +
              " cost:" + std::to_string(cost) + " }\n";
    text += "}\n";
    put("scripts/drawn.esc", text);
    eblock_t* b = proc->spawn_entity("/scripts/drawn.esc");
    EXPECT_NE(b, nullptr);
    if (b) {
      // EXPECT is used because ASSERT cannot return from a function that gives back a value; hence
      // the separate null check.
      EXPECT_TRUE(proc->init_eblock(b));
    }
    return b;
  }
  test_proc* proc = nullptr;
  decltype(vxapi::tmr_get_cycles) saved_cycles = nullptr;
  decltype(vxapi::tmr_cycles_to_usec) saved_usec = nullptr;
};

TEST_F(entity_proc_test, draw_flags_choose_the_lists_and_pre_draws_come_first) {
  // Flag 2 selects the draw list and 4 the pre-draw list, so 6 puts "c" in both and 0 leaves "d"
  // out of both.
  spawn_drawn({{"a", 2, 0}, {"b", 4, 0}, {"c", 6, 0}, {"d", 0, 0}});
  EXPECT_EQ(proc->pre_draw_list.count(), 2);
  EXPECT_EQ(proc->draw_list.count(), 2);
  proc->draw_entities();
  // Each list takes new entities at its head.
  const std::vector<std::string> want = {"pre c", "pre b", "draw c", "draw a"};
  EXPECT_EQ(draws(), want);
  EXPECT_EQ(timer_reads, 0);  // no profiling, no timer
}

TEST_F(entity_proc_test, ended_blocks_leave_both_lists) {
  eblock_t* b = spawn_drawn({{"a", 6, 0}, {"b", 2, 0}});
  proc->destroy_eblock(b);
  EXPECT_EQ(proc->pre_draw_list.count(), 0);
  EXPECT_EQ(proc->draw_list.count(), 0);
  proc->draw_entities();
  EXPECT_TRUE(draws().empty());
}

TEST_F(entity_proc_test, a_flag_changed_after_insert_does_not_leave_the_item_listed) {
  eblock_t* b = spawn_drawn({{"a", 2, 0}});
  // Removal must not rely on the current flags: they now say "not drawn", yet the item is still
  // linked in the list from its insertion with flag 2.
  b->entity(1)->draw_flags = 0;
  proc->destroy_eblock(b);
  EXPECT_EQ(proc->draw_list.count(), 0);
}

// Eleven slow draws: the record keeps ten, and the eleventh (drawn last,
// since the list runs newest first) gets in only as the slowest so far.
TEST_F(entity_proc_test, profiling_keeps_ten_and_admits_only_a_new_slowest) {
  struct case_t {
    int last_cost;
    bool last_kept;
  } cases[] = {{500, true}, {150, false}, {99, false}};
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.last_cost);
    vxapi::cvar_get("p_profile_draws")->set("1");
    std::vector<std::tuple<std::string, int, int>> rows;
    rows.push_back({"last", 2, c.last_cost});  // first in the script, drawn last
    // Costs run from 200 to 290 and add up to 2450. Drawing goes from e9 down to e0, so the record
    // is already full, with 200 as its smallest, when "last" is drawn.
    for (int i = 0; i < 10; ++i) rows.push_back({"e" + std::to_string(i), 2, 200 + 10 * i});
    eblock_t* b = spawn_drawn(rows);
    log_capture_t log;
    timer_reads = 0;
    proc->draw_entities();
    const draw_profile_t& p = draw_profile();
    ASSERT_EQ(p.count, 10);
    bool last_kept = false;
    uint64_t smallest = UINT64_MAX;
    for (int i = 0; i < p.count; ++i) {
      if (p.entries[i].item == b->entity(1)->get_item()) last_kept = true;
      smallest = std::min(smallest, p.entries[i].time);
      if (i) {
        EXPECT_GE(p.entries[i - 1].time, p.entries[i].time);  // longest first
      }
    }
    EXPECT_EQ(last_kept, c.last_kept);
    // A cost of 500 beats the longest time, 290, and pushes out the 200, leaving 210 as the
    // smallest. Costs of 150 and 99 change nothing, so 200 stays.
    EXPECT_EQ(smallest, c.last_kept ? 210u : 200u);
    EXPECT_EQ(p.max_time, static_cast<uint64_t>(std::max(c.last_cost, 290)));
    // The total counts all eleven draws, including one not kept: 2950, 2600 and 2549 for the three
    // cases. It also shows that each draw_entities call starts a new record.
    EXPECT_EQ(p.total, static_cast<uint64_t>(c.last_cost + 2450));
    EXPECT_TRUE(log.contains("[world/cl] TOP [PRE(0)]DRAWS(11)"));
    EXPECT_TRUE(log.contains("test.drawn           [item "));
    // Two reads for each of the 11 draws, one on either side of the call.
    EXPECT_EQ(timer_reads, 22);
    proc->destroy_eblock(b);
  }
}

TEST_F(entity_proc_test, spawn_entity_gives_an_uninitialised_block_or_null) {
  put("scripts/one.esc", "def test.drawn { name:\"one\" dflags:2 }\n");
  eblock_t* b = proc->spawn_entity("/scripts/one.esc");
  ASSERT_NE(b, nullptr);
  EXPECT_FALSE(b->is_initialised());
  EXPECT_EQ(proc->draw_list.count(), 0);
  EXPECT_EQ(proc->spawn_entity("/scripts/missing.esc"), nullptr);
  put("scripts/bad.esc", "def no.such.type { }\n");
  EXPECT_EQ(proc->spawn_entity("/scripts/bad.esc"), nullptr);
  proc->destroy_eblock(b);
  EXPECT_EQ(vx_mm_item_count(), items_before);  // the script items were let go
}

TEST_F(entity_proc_test, replicate_gives_the_block_its_id_and_update_checks_the_record) {
  put("scripts/rep.esc", "def test.drawn { name:\"rep\" def test.drawn { name:\"child\" } }\n");
  const char name[] = "/scripts/rep.esc";
  // The message is code 10, the block id 7 with its low byte first, the name's length, and the
  // name without a terminator. The code is read off before the handler is called, so the reader
  // then stands at the id.
  std::vector<uint8_t> msg = {10, 7, 0, static_cast<uint8_t>(std::strlen(name))};
  msg.insert(msg.end(), name, name + std::strlen(name));
  log_capture_t log;
  net_reader_t r{msg.data(), msg.size()};
  uint8_t code;
  ASSERT_TRUE(r.read_u8(code));
  proc->handle_message(code, &r, 0, 0);
  EXPECT_TRUE(log.contains("[world/cl] replicating: /scripts/rep.esc @ ebid: 7"));
  auto* block = static_cast<eblock_t*>(proc->ids.get_data(7));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->root()->ebid, 7);
  EXPECT_EQ(block->entity(1)->owner_ebid, 7);

  struct update_t {
    int record;
    bool logged;
  } updates[] = {{0, false}, {1, false}, {2, true}, {-1, true}};
  for (const update_t& u : updates) {
    log.clear();
    // The block id sits in the upper 16 bits and the record in the lower 16, sent low byte first:
    // record 2 gives 0x00070002, or bytes 2, 0, 7, 0. The block has two entities, so records 0 and
    // 1 are valid. Record -1 travels as 0xFFFF and must be logged as -1 again.
    const uint32_t word = (7u << 16) | (static_cast<uint32_t>(u.record) & 0xFFFF);
    uint8_t bytes[4] = {uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16), uint8_t(word >> 24)};
    net_reader_t ur{bytes, 4};
    proc->handle_message(11, &ur, 0, 0);
    EXPECT_EQ(log.contains("rid (" + std::to_string(u.record) + ") out of range!!!"), u.logged) << u.record;
  }
  log.clear();
  uint8_t cut[2] = {1, 2};  // an update cut short is read no further
  net_reader_t cr{cut, 2};
  proc->handle_message(11, &cr, 0, 0);
  proc->handle_message(99, &cr, 0, 0);
  EXPECT_TRUE(log.contains("unknown message type: 99"));
}

}  // namespace

namespace {

TEST_F(entity_proc_test, the_process_name_in_the_prefix_is_text_not_a_format) {
  // If the name were pasted into the format string, %s and %n would consume arguments that were
  // never passed, and %n would write through one. The prefix must come out unchanged while the
  // message's own %d is still filled in.
  proc->set_name("map%s%n");
  log_capture_t log;
  client_error(proc, "value %d", 5);
  EXPECT_TRUE(log.contains("[map%s%n/cl] value 5"));
}

}  // namespace
