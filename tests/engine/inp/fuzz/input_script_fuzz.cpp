// The --input script on arbitrary text: a refused script leaves the one
// before in place, and an accepted one feeds its first frames without harm.
#include <cstdint>
#include <string>

#include "inp/inp_state.h"
#include "support/fuzz.h"
#include "vx/inp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_quiet();
  static const inp_impulse_def_t impulses[] = {{100, "forward"}, {150, "horn"}, {0, nullptr}};
  static const std::string before = fuzz_tree_t::get().home() + "/before.txt";
  static const std::string path = fuzz_tree_t::get().home() + "/input.txt";
  static const char kept[] = "1 impulse horn\n";
  vx_inp_reset();
  FUZZ_CHECK(inp_init_input(impulses));
  fuzz_tree_t::put(fuzz_tree_t::get().home(), "before.txt", kept, sizeof kept - 1);
  FUZZ_CHECK(vx_inp_load_script(before.c_str()));
  fuzz_tree_t::put(fuzz_tree_t::get().home(), "input.txt", data, size);
  vx::inp::inp_state_t& s = vx::inp::state();
  if (!vx_inp_load_script(path.c_str())) {
    FUZZ_CHECK(s.script_name == before && s.script.size() == 1);
    return 0;
  }
  for (uint64_t frame = 1; frame <= 16; ++frame) vx::inp::feed_script(frame);
  s.events.clear();
  return 0;
}
