// The resource server's passes, block and boards where the files or the
// system do not play along, and what an unload gives back.
#include <gtest/gtest.h>

#include <string>

#include "base/bridge_registry.h"
#include "doubles/singletons.h"
#include "resource_fixture.h"

namespace {

// Only trace lines that begin with the text count (find must return 0). The trace is not cleared
// here, so the result covers every insert of SCRIPT recorded so far.
int ui_window_count(const std::string& script) {
  int n = 0;
  for (const std::string& line : ui_trace())
    if (line.find("insert 3d/ 128 " + script + " 1") == 0) ++n;
  return n;
}

// The recorded inserts and the stack counts are checked separately, so a board inserted twice but
// kept once would still show up in the trace.
TEST_F(resource_test, the_boards_are_built_once_per_load_and_removed_by_the_unload) {
  resource_server_t& s = load();
  EXPECT_EQ(s.sign_text_boards.count(), sign_text_board_count);
  EXPECT_EQ(s.right_boards.count(), right_board_count);
  EXPECT_EQ(s.left_boards.count(), left_board_count);
  EXPECT_EQ(ui_window_count("/ui/sign_text.esc"), 40);
  EXPECT_EQ(ui_window_count("/ui/boardr.esc"), 80);
  EXPECT_EQ(ui_window_count("/ui/boardl.esc"), 60);
  // The sign-text stack first, then the right and the left one.
  EXPECT_EQ(ui_trace()[0], "insert 3d/ 128 /ui/sign_text.esc 1");
  // Entries 0 to 39 are the 40 sign-text inserts, so index 40 is the first right board.
  EXPECT_EQ(ui_trace()[40], "insert 3d/ 128 /ui/boardr.esc 1");
  // Taken after the load, so the difference below is the unload's work alone: 40 + 80 + 60 = 180
  // windows. Windows of other owners cancel out.
  const int windows = double_ui_window_count();
  s.unload();
  EXPECT_EQ(double_ui_window_count(), windows - 180);
  EXPECT_TRUE(s.sign_text_boards.empty() && s.right_boards.empty() && s.left_boards.empty());
}

// Kept outside the test because the replacement below has to convert to a plain function pointer,
// and a lambda that captures cannot.
int refused_inserts = 0;
registry_ui_calls_t refusing_ui() {
  // Starts from a copy of the current table, so every call except winsert keeps working while the
  // load runs.
  registry_ui_calls_t calls = *registry_ui_calls();
  calls.winsert = [](const char*, const char*, uint32_t, const char*, int) -> c_item_t* {
    ++refused_inserts;
    return nullptr;
  };
  return calls;
}

TEST_F(resource_test, a_board_script_that_fails_is_reported_once_not_per_window) {
  static const registry_ui_calls_t calls = refusing_ui();
  const registry_ui_calls_t saved = *registry_ui_calls();
  set_registry_ui_calls(&calls);
  refused_inserts = 0;
  resource_server_t& s = load();
  set_registry_ui_calls(&saved);
  // One try for each of the three scripts: the first refusal ends that script's stack, otherwise
  // 180 inserts would have been tried.
  EXPECT_EQ(refused_inserts, 3);
  EXPECT_TRUE(s.sign_text_boards.empty());
  int reports = 0;
  for (const std::string& l : log.lines())
    if (l.find("no sign boards from this script") != std::string::npos) ++reports;
  EXPECT_EQ(reports, 3);
  EXPECT_TRUE(log.contains("/ui/boardl.esc: no sign boards from this script (0 of 60 made)"));
}

// Runs the two passes by hand instead of through load(), because the file has to change between
// them. The order is fixed: count with true, carve the tables from the counts, then read with
// false.
TEST_F(resource_test, the_loading_pass_fills_no_more_records_than_the_counting_pass_sized) {
  def("defs/world/roads.def", "roads", "road_look_count:\"1\"\nroad_look_data0:\"1;1;0;1;;;;;;1;first\"\n");
  server = std::make_unique<resource_server_t>();
  resource_server_t& s = *server;
  s.load_roads(true);
  ASSERT_EQ(s.count(RS_ROAD_LOOKS), 1);
  ASSERT_TRUE(s.carve_tables(0));
  // The file changes between the passes.
  vxapi::mm_remove_unreferenced();
  // The count grows from 1 to 3, but the block has room for one look. Reading road_look_data1 and
  // road_look_data2 as well would write past it.
  def("defs/world/roads.def", "roads",
      "road_look_count:\"3\"\nroad_look_data0:\"1;1;0;1;;;;;;1;first\"\nroad_look_data1:\"1;1;0;1;;;;;;1;second\"\n"
      "road_look_data2:\"1;1;0;1;;;;;;1;third\"\n");
  s.load_roads(false);
  EXPECT_EQ(s.count(RS_ROAD_LOOKS), 1);
  EXPECT_STREQ(s.road_looks[0].name, "first");
  EXPECT_TRUE(log.contains("roads.def: road_look_count grew from 1 to 3 since it was counted; 1 read"));
}

TEST_F(resource_test, mode_2_reads_no_more_stamp_cells_than_mode_1_sized) {
  // The first two bytes are width and height and the rest are the cells: 2 by 2, then 1 2 3 4.
  put("stamps/a.stamp", std::string{2, 2, 1, 2, 3, 4});
  def("defs/world/stamps.def", "stamps", "stamp_count:\"1\"\nstamp0:\"a;/stamps/a.stamp\"\n");
  server = std::make_unique<resource_server_t>();
  resource_server_t& s = *server;
  // Mode 0 is the sizing step here: it leaves 2 * 2 = 4 in RS_STAMP_CELLS, which carve_tables
  // needs before mode 2 can store any cells.
  s.load_stamps(0);
  ASSERT_EQ(s.count(RS_STAMP_CELLS), 4);
  ASSERT_TRUE(s.carve_tables(0));
  // The stamp file grows after it was sized: its cells still fit the block.
  put("stamps/a.stamp", std::string{9, 9} + std::string(81, 7));
  // The file now claims 9 by 9, 81 cells of 7, yet the size from the first step stands and only
  // the first four cells are taken.
  s.load_stamps(2);
  EXPECT_EQ(s.stamps[0].width, 2);
  EXPECT_EQ(s.stamps[0].height, 2);
  for (int c = 0; c < 4; ++c) EXPECT_EQ(s.stamps[0].cells[c], 7);
  // Shorter now than it was sized: the missing cells read 0, reported.
  put("stamps/a.stamp", std::string{2, 2, 5});
  s.load_stamps(2);
  EXPECT_EQ(s.stamps[0].cells[0], 5);
  // This cell held 7 from the read before, so the 0 shows that missing cells are cleared and do
  // not keep their old content.
  EXPECT_EQ(s.stamps[0].cells[1], 0);
  EXPECT_TRUE(log.contains("stamp0: stamp file '/stamps/a.stamp' holds 1 of its 4 cells"));
}

// File-level state, since the allocator hook is a plain function pointer and has no other way to
// reach the saved allocator or the number of failures left.
void* (*real_alloc)(size_t) = nullptr;
int allocs_to_fail = 0;
// Refuses the next allocs_to_fail requests, then passes everything on to the saved allocator.
void* failing_alloc(size_t n) {
  if (allocs_to_fail > 0) {
    --allocs_to_fail;
    return nullptr;
  }
  return real_alloc(n);
}

// Both definition files are counted first, so there are non-zero counts for the failed carve to
// reset.
TEST_F(resource_test, a_block_that_cannot_be_had_leaves_every_count_0_and_the_not_found_entries) {
  def("defs/world/roads.def", "roads", "material_count:\"2\"\nroad_look_count:\"1\"\nmaterial0:\"/m/a.mat\"\n");
  def("defs/world/terrains.def", "terrains", "material_count:\"1\"\n");
  server = std::make_unique<resource_server_t>();
  resource_server_t& s = *server;
  s.load_roads(true);
  s.load_terrains(true);
  real_alloc = vxapi::mem_sys_alloc;
  vxapi::mem_sys_alloc = failing_alloc;
  // Just the first request fails; later ones inside carve_tables reach the real allocator.
  allocs_to_fail = 1;
  const bool carved = s.carve_tables(0);
  // Restored before the ASSERT lines, because a failing one returns from the test and would leave
  // the hook in place for the tests that follow.
  vxapi::mem_sys_alloc = real_alloc;
  EXPECT_FALSE(carved);
  for (int k = 0; k < RS_COUNT_KINDS; ++k) EXPECT_EQ(s.counts[k], 0) << k;
  EXPECT_TRUE(log.contains("[resource server] no memory for the definition tables"));
  // The pointers must not be null even with counts of 0: a failed lookup still reads entry -1 of
  // these tables.
  ASSERT_NE(s.road_materials, nullptr);
  ASSERT_NE(s.terrain_materials, nullptr);
  // The loading pass then reads nothing into the empty tables.
  s.load_roads(false);
  s.load_terrains(false);
  // Index -1 is the not-found entry, which lies before entry 0. It stays null here because the
  // loading pass read nothing.
  EXPECT_EQ(s.road_materials[-1], nullptr);
  EXPECT_EQ(s.count(RS_ROAD_LOOKS), 0);
}

// The definitions touch many kinds of item (models, an animation, materials, decals, light
// colours, targets), so a reference the unload forgets in one of them shows in the final item
// count.
TEST_F(resource_test, an_unload_gives_back_every_item_the_load_took) {
  bone_model("models/lamp.zsm", "light0 0 1 0\n");
  bone_model("models/anim.zsm", "");
  anim("anims/spin.zsa", "anim spin 2 1.0\ntrack root\nkey 0 0 0\nkey 0 0 0 0 1 0 90\n");
  // The same model twice, once with an animation and once without, so just model0 may enter the
  // animated list.
  def("defs/world/movers.def", "movers",
      "model_count:\"2\"\nmodel0:\"/models/anim.zsm;/anims/spin.zsa\"\nmodel1:\"/models/anim.zsm\"\n");
  def("defs/world/roads.def", "roads",
      "material_count:\"1\"\nmaterial0:\"/materials/a.mat\"\nroad_model_count:\"1\"\n"
      "road_model_data0:\"-1;-1;0;0;/models/lamp.zsm;/materials/lamp.mat\"\nacc_material4:\"/materials/arrow.mat\"\n"
      "decal_count:\"1\"\ndecal0:\"1;2;3;4;/materials/decal.mat\"\ntr_light_color0:\"/materials/red.mat\"\n");
  def("defs/cities/a.def", "city", "idx:\"0\"\nname:\"A\"\n");
  def("defs/world/targets.def", "targets", "target0:\"/models/anim.zsm;-;/materials/t.mat\"\n");
  resource_server_t& s = load();
  EXPECT_EQ(published_arrow_material, s.acc_materials[4]);
  // The animated mover model joins the list the frame advances; the static one does not.
  ASSERT_EQ(s.animated_models.count(), 1);
  EXPECT_EQ(*s.animated_models.first(), s.mover_models[0]);
  // Needed beside the comparison above, which would also hold if both pointers were null.
  ASSERT_NE(published_arrow_material, nullptr);
  EXPECT_GT(vx_mm_item_count(), items_before);
  EXPECT_GT(total, 0);
  s.unload();
  EXPECT_EQ(published_arrow_material, nullptr);
  EXPECT_EQ(s.road_materials, nullptr);
  // The unload only drops references; items without one stay in the manager until this call, so
  // the count is compared after it.
  vxapi::mm_remove_unreferenced();
  EXPECT_EQ(vx_mm_item_count(), items_before);
}

}  // namespace
