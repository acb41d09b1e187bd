/*
 * Checks the string-keyed hashes, one holding pointers and two holding values, and the numbers
 * behind them. The small tests walk through single calls, while the long one drives a hash and a
 * std::map with the same operations and compares them throughout and at the end.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "vx/containers.h"

namespace {

TEST(vptrhash, puts_finds_replaces_and_removes) {
  int a = 1, b = 2;
  vptrhash_t<int> h;
  EXPECT_EQ(h.find("x"), nullptr);
  EXPECT_TRUE(h.put("/models/a.zsm", &a));
  EXPECT_TRUE(h.put("/models/b.zsm", &b));
  EXPECT_FALSE(h.put("/models/a.zsm", &b));  // replaced, not added
  EXPECT_EQ(h.count(), 2);
  EXPECT_EQ(h.find("/models/a.zsm"), &b);
  EXPECT_EQ(h.find("/MODELS/A.ZSM"), nullptr);  // exact keys
  EXPECT_TRUE(h.remove_ptr(&b));
  EXPECT_EQ(h.count(), 1);
  // Both keys point at b after the replacement and remove_ptr takes one entry per call, so the
  // third call finds none.
  EXPECT_TRUE(h.remove_ptr(&b));
  EXPECT_FALSE(h.remove_ptr(&b));
  EXPECT_TRUE(h.empty());
  EXPECT_TRUE(h.put(nullptr, &a));  // a null key is the empty text
  EXPECT_EQ(h.find(""), &a);
  h.clear();
  EXPECT_EQ(h.find(""), nullptr);
}

TEST(vhash, agrees_with_a_map_through_growth_and_removals) {
  vhash_t<int> h;
  std::map<std::string, int> ref;
  randomizer_t r(99);
  for (int step = 0; step < 5000; ++step) {
    std::string key = "k" + std::to_string(r.rand_u(700));
    uint32_t op = r.rand_u(3);
    if (op < 2) {
      int v = static_cast<int>(r.rand_u(1000));
      // The map must be asked before it is written below, or each key would look old.
      EXPECT_EQ(h.put(key.c_str(), v), ref.find(key) == ref.end());
      ref[key] = v;
    } else {
      EXPECT_EQ(h.remove(key.c_str()), ref.erase(key) == 1);
    }
  }
  EXPECT_EQ(h.count(), static_cast<int>(ref.size()));
  for (auto& [k, v] : ref) {
    const int* got = h.find(k.c_str());
    ASSERT_NE(got, nullptr) << k;
    EXPECT_EQ(*got, v);
  }
  std::map<std::string, int> seen;
  h.for_each([&](const char* k, int& v) { seen[k] = v; });
  EXPECT_EQ(seen, ref);
}

TEST(vdatahash, holds_records_by_value) {
  struct rec_t {
    std::string text;
    int n = 0;
  };
  vdatahash_t<rec_t> h;
  h.put("a", rec_t{"first", 1});
  // find gives the stored record itself, so a write through it lasts.
  h.find("a")->n = 5;
  EXPECT_EQ(h.find("a")->n, 5);
  EXPECT_EQ(h.find("a")->text, "first");
  EXPECT_TRUE(h.remove("a"));
  EXPECT_FALSE(h.remove("a"));
}

TEST(strhash, is_fixed_for_every_run) {
  EXPECT_EQ(v_strhash(""), 2166136261u);
  // These are the 32-bit FNV-1a values; empty text gives the offset basis 2166136261.
  EXPECT_EQ(v_strhash("a"), 0xe40c292cu);
  EXPECT_EQ(v_strhash("foobar"), 0xbf9cf968u);
  EXPECT_EQ(v_strhash(nullptr), v_strhash(""));
}

}  // namespace
