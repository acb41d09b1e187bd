// The editor's map files in an editor world over a fresh file tree, with
// the scripted Win32 stand-in answering the boxes and file dialogs.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "module/editor/editor_world.h"
#include "road/map/map_file.h"
#include "vx/win32_script.h"

namespace {

// The commands the editor runs ("preview", "quit"), caught in place of the client's.
std::vector<std::string> commands_run;
// Drives the editor's save, open, new, quit, preview and bug-file actions on a real file tree,
// with the boxes and dialogs answered from a script. The fixture registers its own preview and
// quit commands, whose words are joined into one line in commands_run, so a quit is recorded and
// not carried out. A test queues its answers before the call that needs them, in the order in
// which the boxes come up. TearDown ends the script and fails the test on whatever the script
// reports.
void catch_command() {
  std::string line;
  for (int k = 0; k < vxapi::cmd_argc(); ++k) line += (k ? " " : "") + std::string(vxapi::cmd_argv(k));
  commands_run.push_back(line);
}
cmd_t preview_catcher = {"preview", catch_command, nullptr};
cmd_t quit_catcher = {"quit", catch_command, nullptr};

class map_files_test : public editor_world_test {
 public:
  void SetUp() override {
    editor_world_test::SetUp();
    std::filesystem::create_directories(tree.home() + "/maps");
    ASSERT_NE(start(), nullptr);
    w32::begin_script();
    c = ctrl();
    // The list is shared by the whole file, so lines from an earlier test must go.
    commands_run.clear();
    vxapi::cmd_register_command(&preview_catcher);
    vxapi::cmd_register_command(&quit_catcher);
  }
  void TearDown() override {
    vxapi::cmd_unregister_command(preview_catcher.name);
    vxapi::cmd_unregister_command(quit_catcher.name);
    std::vector<std::string> failures = w32::end_script();
    std::string text;
    for (const std::string& f : failures) text += f + "\n";
    EXPECT_TRUE(failures.empty()) << text;
    editor_world_test::TearDown();
  }
  // Sets changed by hand, so the map counts as unsaved and a new map or a quit asks first.
  void add_road() {
    const float a[3] = {0, 0, 0}, b[3] = {1000, 0, 0};
    c->tool.edit_item_type = EDGE_ROAD;
    c->add_edge_between(c->find_or_add_node(a), c->find_or_add_node(b));
    c->changed = 1;
  }
  std::string home_file(const std::string& rel) { return tree.home() + "/" + rel; }
  editor_ctrl_t* c = nullptr;
};

TEST_F(map_files_test, a_new_map_asks_a_name_once_and_the_file_holds_the_editor_section) {
  add_road();
  w32::answer_file("first.mbd");
  // With no path given and none in map_path, the save has to ask; the bare name it gets ends up
  // under /maps.
  ASSERT_TRUE(c->save_map(nullptr, false));
  EXPECT_STREQ(c->map_path, "/maps/first.mbd");
  EXPECT_EQ(c->changed, 0);
  c->changed = 1;
  ASSERT_TRUE(c->save_map(nullptr, false));  // no dialog this time
  const std::string bytes = temp_tree_t::get(home_file("maps/first.mbd"));
  ASSERT_GE(bytes.size(), 28u);
  // The section closes the file: of its last 28 bytes the first 12 are this mark, and 16 more
  // follow.
  EXPECT_EQ(bytes.substr(bytes.size() - 28, 12), "3d1t0rh34d3r");
}

TEST_F(map_files_test, a_saved_map_opens_with_the_camera_at_the_sections_place) {
  add_road();
  const float p[3] = {1234, 0, 5678};
  c->move_camera_to(p);
  ASSERT_TRUE(c->save_map("placed.mbd", true));
  // The save has just cleared changed, so no question comes up and no answer is queued.
  c->ask_new_map();
  EXPECT_EQ(c->map.edge_array.count(), 0);
  const float away[3] = {0, 0, 0};
  // Moved off the saved place, so the position read below can only come from the opened file.
  c->move_camera_to(away);
  c->open_map("/maps/placed.mbd");
  EXPECT_EQ(c->map.edge_array.count(), 1);
  EXPECT_STREQ(c->map_path, "/maps/placed.mbd");
  float now[3];
  top()->get_position(now);
  EXPECT_EQ(now[0], 1234.0f);
  EXPECT_EQ(now[2], 5678.0f);
}

TEST_F(map_files_test, a_broken_map_keeps_the_current_one) {
  add_road();
  ASSERT_TRUE(c->save_map("good.mbd", false));
  temp_tree_t::put(tree.home(), "maps/broken.mbd", "not a map at all");
  log_capture_t log;
  c->open_map("/maps/broken.mbd");
  // The road and the old path both survive, so a failed open leaves the current map as it was.
  EXPECT_EQ(c->map.edge_array.count(), 1);
  EXPECT_STREQ(c->map_path, "/maps/good.mbd");
  EXPECT_TRUE(log.contains("/maps/broken.mbd")) << log.text();
}

TEST_F(map_files_test, a_failed_save_keeps_changed_and_stops_the_new_map) {
  add_road();
  // The file's place is taken by a folder: the new file cannot replace it.
  std::filesystem::create_directories(home_file("maps/taken.mbd/inside"));
  // With a path set, the save asks for no name and goes straight to the file that it cannot
  // replace.
  std::snprintf(c->map_path, sizeof c->map_path, "/maps/taken.mbd");
  w32::answer_message_box(IDYES);  // save first?
  w32::answer_message_box(IDOK);   // the warning
  c->ask_new_map();
  EXPECT_EQ(c->changed, 1);
  EXPECT_EQ(c->map.edge_array.count(), 1);
  EXPECT_STREQ(c->map_path, "/maps/taken.mbd");
}

TEST_F(map_files_test, a_failed_save_stops_the_quit_and_a_saved_one_lets_it_run) {
  add_road();
  std::filesystem::create_directories(home_file("maps/taken.mbd/inside"));
  std::snprintf(c->map_path, sizeof c->map_path, "/maps/taken.mbd");
  w32::answer_message_box(IDYES);
  w32::answer_message_box(IDOK);
  c->ask_quit();
  EXPECT_EQ(c->changed, 1);
  // The failed save must hold the quit back, or the unsaved road would be lost.
  EXPECT_TRUE(commands_run.empty());
  std::snprintf(c->map_path, sizeof c->map_path, "/maps/free.mbd");
  // One answer is enough this time: the path is free, so no warning follows the question.
  w32::answer_message_box(IDYES);
  c->ask_quit();
  EXPECT_EQ(c->changed, 0);
  EXPECT_EQ(commands_run, (std::vector<std::string>{"quit"}));
}

TEST_F(map_files_test, a_b_mbd_previews_a_b_and_no_map_previews_nothing) {
  c->ask_preview();
  EXPECT_TRUE(commands_run.empty());
  add_road();
  ASSERT_TRUE(c->save_map("a.b.mbd", false));
  c->ask_preview();
  // Only the last ending is cut; a cut at the first dot would give "a".
  EXPECT_EQ(commands_run, (std::vector<std::string>{"preview a.b"}));
}

TEST_F(map_files_test, a_bug_file_is_chosen_by_its_ending_and_shows_entries_0_1_2_0) {
  // The ending is in capitals and the lines mix CRLF with LF, so the choice ignores case and both
  // line ends have to work. The place starts at the third field.
  temp_tree_t::put(tree.home(), "maps/Map.BUG",
                   "first;[1.1.2000 10:00];100;0;200\r\nsecond;[x];300;0;400\nthird;[x];500;0;600\n");
  w32::answer_file("Map.BUG");
  c->open_map(nullptr);
  EXPECT_STREQ(c->bug_file_path, "/maps/Map.BUG");
  // Opening only sets the entry to 0; the first call of next_bug_report_entry is what shows it, at
  // x = 100.
  EXPECT_EQ(c->bug_entry, 0);
  EXPECT_EQ(c->map.edge_array.count(), 0);
  // Three entries and four calls: the last one wraps round to the first.
  for (float want : {100.0f, 300.0f, 500.0f, 100.0f}) {
    c->next_bug_report_entry();
    float p[3];
    top()->get_position(p);
    EXPECT_EQ(p[0], want);
  }
}

TEST_F(map_files_test, a_map_outside_the_maps_folder_is_refused) {
  std::filesystem::create_directories(home_file("elsewhere"));
  // This file is in the home folder but beside maps, so the pick is refused, and the message box
  // about it needs an answer too.
  w32::answer_file(home_file("elsewhere/other.mbd"));
  w32::answer_message_box(IDOK);
  char out[256];
  EXPECT_FALSE(pick_map_file(out, sizeof out, true, false));
}

}  // namespace
