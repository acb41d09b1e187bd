/*
 * Drives the process list frame by frame and compares the calls each process received with an
 * expected order. The test processes append their handler, system and destructor calls to one
 * shared trace. The fixture fixes the clock step at half a second, so that times can be checked
 * exactly, and shuts the processes down after each test.
 */
#include "vx/process.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/log_capture.h"
#include "vx/api.h"
#include "vx/host.h"

namespace {

std::vector<std::string> trace;

class traced_proc : public vprocess_t {
 public:
  traced_proc(const char* name, int order) : vprocess_t(order) { set_name(name); }
  ~traced_proc() override { trace.push_back(std::string("~") + get_name()); }
  void handler() override {
    trace.push_back(std::string("h:") + get_name());
    if (end_in_handler) shutdown();
  }
  void system() override { trace.push_back(std::string("s") + std::to_string(system_code()) + ":" + get_name()); }
  bool end_in_handler = false;
};

class process_test : public ::testing::Test {
 protected:
  void SetUp() override {
    // Cleared at the start because destructors run in the previous tear-down still write to it.
    trace.clear();
    vx_clock_set_fixed_dt(0.5);
    vx_clock_reset();
  }
  void TearDown() override {
    vx_processes_shutdown();
    vx_clock_set_fixed_dt(0.0);
  }
};

TEST_F(process_test, frame_runs_system_zero_then_handlers_by_order) {
  auto* late = new traced_proc("late", 10);
  auto* early = new traced_proc("early", -100);
  auto* same = new traced_proc("same", 10);
  ASSERT_TRUE(process_add(late, 0));
  ASSERT_TRUE(process_add(early, 0));
  ASSERT_TRUE(process_add(same, 0));
  EXPECT_FALSE(process_add(late, 0));
  ASSERT_TRUE(sys_frame());
  // The two processes of order 10 keep the order they were added in, while -100 goes first though
  // it was added second.
  std::vector<std::string> want = {"s0:early", "s0:late", "s0:same", "h:early", "h:late", "h:same"};
  EXPECT_EQ(trace, want);
  EXPECT_EQ(process_get("same"), same);
  EXPECT_EQ(process_get("none"), nullptr);
}

TEST_F(process_test, sleeping_process_keeps_its_clock_and_skips_its_handler) {
  auto* p = new traced_proc("p", 0);
  process_add(p, 0);
  sys_frame();
  EXPECT_FLOAT_EQ(p->timer.get_current_time(), 0.5f);
  process_sleep(p);
  trace.clear();
  sys_frame();
  EXPECT_EQ(trace, std::vector<std::string>{"s0:p"});
  EXPECT_FLOAT_EQ(p->timer.get_current_time(), 0.5f);
  process_wakeup(p);
  sys_frame();
  EXPECT_FLOAT_EQ(p->timer.get_current_time(), 1.0f);
  EXPECT_FLOAT_EQ(sys_get_lastdelta(), 0.5f);
  // The global clock counted all three frames, 3 x 0.5 s, while the process's own timer missed the
  // one it slept through and stands at 1.0.
  EXPECT_EQ(tmr_read(), 1500000u);
}

TEST_F(process_test, ended_process_is_destroyed_after_the_frame) {
  auto* a = new traced_proc("a", 0);
  auto* b = new traced_proc("b", 1);
  a->end_in_handler = true;
  process_add(a, 0);
  process_add(b, 0);
  sys_frame();
  // The handler of b still runs after a has ended itself; only then is a destroyed.
  std::vector<std::string> want = {"s0:a", "s0:b", "h:a", "h:b", "~a"};
  EXPECT_EQ(trace, want);
  EXPECT_EQ(vx_process_count(), 1);
}

TEST_F(process_test, shutdown_sends_one_two_three_then_destroys_in_reverse) {
  process_add(new traced_proc("a", 0), 0);
  process_add(new traced_proc("b", 5), 0);
  process_terminate_all();
  EXPECT_FALSE(sys_frame());
  trace.clear();
  vx_processes_shutdown();
  std::vector<std::string> want = {"s1:a", "s1:b", "s2:a", "s2:b", "s3:a", "s3:b", "~b", "~a"};
  EXPECT_EQ(trace, want);
  EXPECT_EQ(vx_process_count(), 0);
  // The shutdown also clears the quit request.
  EXPECT_FALSE(vx_quit_requested());
}

TEST_F(process_test, locks_count_and_refuse_to_go_negative) {
  // The list destroys the processes added to it, so this one, on the stack, is never added.
  traced_proc p("p", 0);
  p.lock();
  p.lock();
  p.unlock();
  EXPECT_EQ(p.get_lock_count(), 1);
  p.unlock();
  log_capture_t log;
  p.unlock();
  EXPECT_EQ(p.get_lock_count(), 0);
  EXPECT_TRUE(log.contains("unlock without a lock"));
  int before = vx_mm_lock_count();
  process_mm_lock();
  process_mm_unlock();
  process_mm_unlock();
  // One lock and two unlocks lower the count by one but not below zero: 2 becomes 1, and 0 stays
  // 0.
  EXPECT_EQ(vx_mm_lock_count(), before > 0 ? before - 1 : 0);
}

TEST_F(process_test, process_channels_reach_the_log) {
  log_capture_t log;
  traced_proc p("p", 0);
  p.message("hello %d", 3);
  error_proc(&p, "\\r*** ERROR *** %s", "x");
  message_proc(nullptr, "plain");
  ASSERT_EQ(log.lines().size(), 3u);
  EXPECT_EQ(log.lines()[0], "hello 3");
  EXPECT_EQ(log.lines()[1], "\\r*** ERROR *** x");
  EXPECT_EQ(log.lines()[2], "plain");
  // Earlier tests may have left messages, so only the end of the history is checked. Index n is
  // one past the last.
  int n = message_history_count();
  ASSERT_GE(n, 3);
  EXPECT_STREQ(message_history(n - 1), "plain");
  EXPECT_STREQ(message_history(n), "");
}

}  // namespace
