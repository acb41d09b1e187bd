/*
 * Drives the module's operations object through its message and registration calls and checks what
 * they leave in global state. Registration puts up the guard process, which gives back the memory
 * locks on its unload message, while message 0 starts the client. Host mode, client and guard are
 * globals, so a test that changes them has to undo that before it ends.
 */
#include "frame/dl_ops.h"

#include <cstdlib>

#include "engine/vfs/temp_tree.h"
#include "frame/game_client.h"
#include "frame/guard_proc.h"
#include "frame/module_state.h"
#include "frame/translate.h"
#include "module_fixture.h"
#include "support/log_capture.h"
#include "vx/process.h"

namespace {

TEST_F(module_test, one_operations_object_ever) {
  dl_ops_t* a = game_get_dl_ops();
  dl_ops_t* b = game_get_dl_ops();
  EXPECT_EQ(a, b);
  EXPECT_EQ(dl_ops_built_count(), 1);
}

TEST_F(module_test, unknown_message_is_refused_and_changes_nothing) {
  int before = dl_host_mode;
  EXPECT_FALSE(game_get_dl_ops()->dl_ops_message(0, 0, 2, nullptr));
  EXPECT_FALSE(game_get_dl_ops()->dl_ops_message(0, 0, -1, nullptr));
  EXPECT_EQ(dl_host_mode, before);
  EXPECT_EQ(current_client, nullptr);
}

TEST_F(module_test, registration_adds_the_guard_and_message_three_releases_its_two_locks) {
  int before = vx_mm_lock_count();
  ASSERT_TRUE(game_get_dl_ops()->dl_ops_register(0, 0));
  EXPECT_EQ(vx_mm_lock_count(), before + 2);
  ASSERT_NE(guard_process, nullptr);
  EXPECT_EQ(vx_process_count(), 1);
  EXPECT_EQ(vx_process_at(0), guard_process);
  // Two shutdowns and a free leave both locks held; of the messages sent here, only the unload
  // brings the count back to its starting value.
  guard_process->deliver_system(SYS_MSG_SHUTDOWN);
  guard_process->deliver_system(SYS_MSG_SHUTDOWN);
  guard_process->deliver_system(SYS_MSG_FREE);
  EXPECT_EQ(vx_mm_lock_count(), before + 2);
  guard_process->deliver_system(SYS_MSG_UNLOAD);
  EXPECT_EQ(vx_mm_lock_count(), before);
  vx_processes_shutdown();
  EXPECT_EQ(guard_process, nullptr);
}

TEST_F(module_test, message_zero_starts_the_client) {
  // The client mounts the user's folder: a fresh one, never the real one.
  temp_tree_t tree;
  tree.mount();
  // Has to be set before message 0, because the client mounts the user's folder as it starts.
  setenv("XDG_DATA_HOME", tree.root().c_str(), 1);
  log_capture_t log;
  ASSERT_TRUE(game_get_dl_ops()->dl_ops_message(0, 0, 0, nullptr));
  ASSERT_NE(current_client, nullptr);
  EXPECT_EQ(dl_host_mode, HOST_MODE_CLIENT);
  EXPECT_EQ(host_window_query, nullptr);
  EXPECT_STREQ(current_client->get_name(), "game");
  EXPECT_EQ(current_client->get_order(), -100);
  EXPECT_TRUE(log.contains("Kolvar init ver.1.07 (rev. 6619) retail version."));
  vx_processes_shutdown();
  EXPECT_EQ(current_client, nullptr);
  // The mode is a global of its own, so it is set back by hand once the client has gone.
  dl_host_mode = HOST_MODE_NONE;
  // No guard ran here to release what the start-up loaded.
  release_local_def();
  vx_console_reset();
  unsetenv("XDG_DATA_HOME");
  temp_tree_t::unmount();
}

}  // namespace
