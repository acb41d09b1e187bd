/*
 * Checks the global list of dynamic textures: what it accepts, the order of updates and what
 * removal does to that order. The textures are probes that write into the fixture's string log, so
 * one comparison shows which were updated, when and in what order. The list is shared by the whole
 * program, so set-up demands it empty and tear-down drains it.
 */
#include "render/dyntex.h"

#include <string>
#include <vector>

#include "module/frame/module_fixture.h"
#include "support/log_capture.h"

namespace {

// Notes every update it is given as "name@time".
struct probe_texture_t : dynamic_texture_t {
  probe_texture_t(const char* n, std::vector<std::string>* log) : name(n), calls(log) {}
  // The time is cut to a whole number to keep the expected text short: 3.0 gives "a@3".
  void update(float time) override { calls->push_back(name + "@" + std::to_string(static_cast<int>(time))); }
  std::string name;
  std::vector<std::string>* calls;
};

class dyntex_test : public module_test {
 protected:
  void SetUp() override {
    module_test::SetUp();
    ASSERT_EQ(dyntex_count(), 0u) << "an earlier test left a texture in the list";
  }
  void TearDown() override {
    // Index 0 is asked for again each round because removal refills that place; null marks the
    // empty list. What is still listed here must come from new.
    while (dynamic_texture_t* t = dyntex_at(0)) {
      dyntex_remove(t);
      delete t;
    }
    module_test::TearDown();
  }
  probe_texture_t* add(const char* name) {
    auto* t = new probe_texture_t(name, &calls);
    EXPECT_TRUE(dyntex_add(t));
    return t;
  }
  std::vector<std::string> calls;
};

TEST_F(dyntex_test, every_listed_texture_is_updated_in_list_order_and_removal_moves_the_last_in) {
  probe_texture_t* a = add("a");
  probe_texture_t* b = add("b");
  probe_texture_t* c = add("c");
  dyntex_update_all(3.0f);
  EXPECT_EQ(calls, (std::vector<std::string>{"a@3", "b@3", "c@3"}));

  dyntex_remove(a);
  ASSERT_EQ(dyntex_count(), 2u);
  EXPECT_EQ(dyntex_at(0), c) << "the third takes the removed one's place";
  EXPECT_EQ(dyntex_at(1), b);
  delete a;

  // Neither a texture that was not added nor null may disturb the list, which stays c, b.
  probe_texture_t stranger("x", &calls);
  dyntex_remove(&stranger);
  dyntex_remove(nullptr);
  EXPECT_EQ(dyntex_count(), 2u);

  calls.clear();
  dyntex_update_all(7.0f);
  EXPECT_EQ(calls, (std::vector<std::string>{"c@7", "b@7"}));
}

TEST_F(dyntex_test, the_list_refuses_a_seventeenth_texture) {
  for (uint32_t i = 0; i < DYNTEX_MAX; ++i) add("t");
  log_capture_t log;
  auto* extra = new probe_texture_t("extra", &calls);
  EXPECT_FALSE(dyntex_add(extra));
  EXPECT_FALSE(dyntex_add(nullptr));
  EXPECT_EQ(dyntex_count(), DYNTEX_MAX);
  EXPECT_TRUE(log.contains("[dyntex] the list of dynamic textures is full (16)"));
  dyntex_update_all(1.0f);
  EXPECT_EQ(calls.size(), DYNTEX_MAX);
  // A refused texture stays the caller's, so tear-down will not find it.
  delete extra;
}

}  // namespace
