// A window from a script of common sliders, a list and a drop-down over the
// sample looks ("/defs/ui/"), drawn by the real engine and markup.
#include <filesystem>

#include "ui/ui_common.h"
#include "ui_kit.h"

namespace {

namespace fs = std::filesystem;

class sample_views_test : public ui_kit_test {
 protected:
  void SetUp() override {
    // The files are put in place before the base SetUp, so anything read while it starts already
    // finds the samples.
    for (const char* dir : {"fonts", "materials/2d", "textures/2d", "defs/ui"})
      for (const auto& e : fs::directory_iterator(fs::path(KV_SOURCE_DIR "/data") / dir))
        sample(std::string(dir) + "/" + e.path().filename().string());
    ui_kit_test::SetUp();
    for (const entity_reg_t* r : {&ui_common_slider_record, &ui_common_list_record, &ui_common_dropdown_record})
      ASSERT_TRUE(entity_register(r));
  }
};

TEST_F(sample_views_test, an_option_page_of_sample_looks_draws_and_chooses) {
  c_item_t* w = window("o",
                       " def ui.comp.common.slider { id:1 look:\"default\" rect:\"100 300 560 540\" }\n"
                       " def ui.comp.common.slider { id:2 look:\"default\" rect:\"320 340 560 360\" }\n"
                       " def ui.comp.common.list { id:3 look:\"row\" rect:\"100 300 520 400\" }\n"
                       " def ui.comp.common.dropdown { id:4 look:\"drop\" rect:\"400 600 520 496\"\n"
                       "  def ui.comp.common.list { id:5 look:\"row\" rect:\"400 600 496 400\" }\n"
                       " }\n");
  ASSERT_NE(w, nullptr);
  // Capturing starts once the window is open, so the check at the end covers filling, drawing and
  // input.
  const log_capture_t log;
  auto* list = view<ui_common_list_t>(w, 3);
  auto* inner = view<ui_common_list_t>(w, 5);
  for (const char* s : {"Alpha", "Bravo", "Charlie", "Delta", "Echo", "Foxtrot"}) {
    ui_list_item_t row;
    row.zml = s;
    // Says that zml is the field filled in on this row.
    row.mask = LIST_ZML;
    list->append_item(row);
    // The same row goes into the free list and the one inside the drop-down, so both show the same
    // six entries.
    inner->append_item(row);
  }
  // The rows are there before the first step, as a window's handler fills them.
  frames(2);
  EXPECT_FLOAT_EQ(list->item_height, 24) << "the row template's height";
  // The list is 520 - 400 = 120 high, and 120 / 24 = 5, so the sixth row does not fit on the page.
  EXPECT_EQ(list->lines_per_page(), 5);
  // Its rectangle is 20 wide and 200 high; no attribute asks for a vertical slider.
  EXPECT_TRUE(view<ui_common_slider_t>(w, 2)->is_vertical());
  auto* d = view<ui_common_dropdown_t>(w, 4);
  d->select_item(1);
  // x = 700 is right of all the views, which end at 600, so no highlight gets into the golden
  // frame.
  input({"cursor 700 50", ""});
  expect_golden("sample_views", {draws_by_frame().back()});
  // Input lines are expected; any other line fails the test.
  for (const std::string& l : log.lines())
    if (l.find("[inp]") == std::string::npos) ADD_FAILURE() << "logged: " << l;
}

}  // namespace
