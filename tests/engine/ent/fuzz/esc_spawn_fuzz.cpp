// Entity scripts on arbitrary text, with includes: a spawn makes a tree of
// entities, root first, or nothing at all, and its unspawn leaves none.
#include <cstdint>

#include "engine/ent/ent_fixture.h"
#include "support/fuzz.h"
#include "vx/esc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_quiet();
  // Runs once, on the first input. The registered classes and the two helper scripts then serve
  // all later inputs.
  static const std::string base = [] {
    const fuzz_tree_t& t = fuzz_tree_t::get();
    FUZZ_CHECK(entity_register(&probe_rec) && entity_register(&leaf_rec));
    static const char part[] = "def test.leaf { name:\"part\" marks:1 def rows { marks:2 tags:\"x\" } }\n";
    // This script includes itself, so an input that includes it exercises endless nesting.
    static const char loop[] = "def test.probe { def include { file:\"/scripts/loop.esc\" } }\n";
    FUZZ_CHECK(::mkdir((t.base() + "/scripts").c_str(), 0777) == 0);
    fuzz_tree_t::put(t.base(), "scripts/part.esc", part, sizeof part - 1);
    fuzz_tree_t::put(t.base(), "scripts/loop.esc", loop, sizeof loop - 1);
    return t.base();
  }();
  fuzz_tree_t::put(base, "scripts/fuzz.esc", data, size);
  // Taken before the script is loaded, so its item must also be gone by the last check.
  const int live = vx_entity_live_count(), items = vx_mm_item_count();
  c_item_t* script = mm_precache("/scripts/fuzz.esc");
  esc_spawn_t s;
  if (script && esc_spawn(script, &s)) {
    FUZZ_CHECK(!s.entities.empty() && s.parents.size() == s.entities.size() && s.parents[0] == -1);
    // Each parent precedes its children, as in {-1, 0, 0, 1}, which also rules out cycles.
    for (size_t i = 1; i < s.parents.size(); ++i) FUZZ_CHECK(s.parents[i] >= 0 && size_t(s.parents[i]) < i);
    esc_unspawn(&s);
  }
  FUZZ_CHECK(vx_entity_live_count() == live);
  // The script's own reference is dropped before items are compared, or it would count as a
  // leftover. A script that failed to load has none to drop.
  if (script) ci_dec_refs(script);
  FUZZ_CHECK(vx_mm_item_count() == items);
  return 0;
}
