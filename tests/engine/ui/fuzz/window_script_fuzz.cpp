// Window scripts on arbitrary text: a window is made, shown for a frame and
// removed, or refused; either way no view and no item is left behind but the
// fonts its markup named.
#include <cstdint>

#include "engine/ui/ui_fixture.h"
#include "support/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_quiet();
  static const std::string base = [] {
    const fuzz_tree_t& t = fuzz_tree_t::get();
    vx_clock_set_fixed_dt(0.02);
    FUZZ_CHECK(entity_register(&handler_rec) && entity_register(&view_rec) && entity_register(&text_rec));
    zml_init();
    zml_find_font(nullptr);
    FUZZ_CHECK(ui_init());
    FUZZ_CHECK(::mkdir((t.base() + "/ui").c_str(), 0777) == 0);
    static const char part[] = "def test.view { id:7 def test.text { text:\"inner\" } }\n";
    fuzz_tree_t::put(t.base(), "ui/part.esc", part, sizeof part - 1);
    return t.base();
  }();
  fuzz_tree_t::put(base, "ui/fuzz.esc", data, size);
  const int live = vx_entity_live_count(), items = vx_mm_item_count();
  if (c_item_t* w = ui_winsert("fuzz", "w", 0, "/ui/fuzz.esc", true)) {
    ui_wshow(w, UI_SHOW_FOCUS);
    sys_frame();
    ui_process(nullptr);
    ui_wremove(w);
    FUZZ_CHECK(vx_ui_window_count() == 0);
  }
  FUZZ_CHECK(vx_entity_live_count() == live);
  // The markup keeps every font it named (loaded or not) until shutdown.
  zml_shutdown();
  zml_init();
  zml_find_font(nullptr);
  FUZZ_CHECK(vx_mm_item_count() == items);
  return 0;
}
