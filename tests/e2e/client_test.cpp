/*
 * Checks the program's start and end from outside. Each test runs the host with a command line in
 * a home folder of its own, then judges the exit code, the order of the output lines and the files
 * left in the user folder. Files that a run should find at start-up have to be written before
 * run_host is called. Runs that share a home also share the settings stored there.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include <fstream>
#include <iterator>

#include "support/host_run.h"

namespace {

// Opens the file to find out. On a FIFO with no writer that open would block, so the settings test
// below uses stat for its FIFO instead.
bool file_exists(const std::string& path) { return std::ifstream(path).good(); }

std::string user_folder(const host_home_t& home) { return home.path() + "/xdg/kolvar"; }

TEST(client, starts_stores_its_first_mode_and_keeps_its_settings) {
  host_home_t home;
  host_result_t r = run_host(home, "--frames 2 --fixed-dt 0.01 --verbose --exec 'g_fps 1'");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  long init = r.line_of("Kolvar init ver.1.07 (rev. 6619) retail version.");
  long mounted = r.line_of("home directory @ \"" + user_folder(home) + "/\"");
  long stored = r.line_of("[game] stored \"main_menu\" for the next frame");
  long frames = r.line_of("[host] 2 frames, shutting down");
  // Only the first position is compared with 0. Each later one must be greater than the one before
  // it, so it cannot be negative either.
  EXPECT_GE(init, 0) << r.output;
  EXPECT_GT(mounted, init);
  EXPECT_GT(stored, mounted);
  EXPECT_GT(frames, stored);
  EXPECT_FALSE(r.has("[vid]")) << "the default video mode opens";
  EXPECT_TRUE(file_exists(user_folder(home) + "/config.cfg"));
  EXPECT_TRUE(file_exists(user_folder(home) + "/controls.def"));
  EXPECT_FALSE(file_exists(user_folder(home) + "/config.cfg.tmp"));

  // This run sets nothing: g_fps can only be "1" here because the first run stored it in the same
  // home. g_minicon, which neither run sets, shows a value still at its default.
  host_result_t again = run_host(home, "--frames 1 --fixed-dt 0.01 --exec 'g_fps; g_minicon'");
  EXPECT_EQ(again.exit_code, 0) << again.output;
  EXPECT_TRUE(again.has("\"g_fps\" is \"1\" (default \"0\")")) << again.output;
  EXPECT_TRUE(again.has("\"g_minicon\" is \"0\" (default \"0\")"));
}

TEST(client, first_mode_from_the_command_line) {
  host_home_t home;
  struct {
    const char* args;
    const char* stored;
    const char* says;
    int exit_code = 0;
  } cases[] = {
      // A map from the command line that cannot start is the program's failure.
      {"-map nowhere", "[game] stored \"map nowhere\" for the next frame", nullptr, 1},
      {"-map", "[game] stored \"main_menu\" for the next frame", "-map needs a map name after it: ignored"},
      {"-edit", "[game] stored \"edit\" for the next frame", nullptr},
  };
  // A row without an exit code expects 0, and one without a says text skips that check. A bare
  // -map therefore has to warn, fall back to the main menu and still end well.
  for (const auto& c : cases) {
    host_result_t r = run_host(home, std::string("--frames 1 --fixed-dt 0.01 --verbose ") + c.args);
    EXPECT_EQ(r.exit_code, c.exit_code) << c.args << ": " << r.output;
    EXPECT_TRUE(r.has(c.stored)) << c.args << ": " << r.output;
    if (c.says) {
      EXPECT_TRUE(r.has(c.says)) << c.args;
    }
  }
}

TEST(client, settings_files_that_cannot_be_read_are_left_as_they_were) {
  host_home_t home;
  const std::string user = user_folder(home);
  std::system(("mkdir -p '" + user + "'").c_str());
  // A plain blocking open of a FIFO for reading waits for a writer, so a program that did not look
  // at the file's type first would hang here.
  ASSERT_EQ(::mkfifo((user + "/config.cfg").c_str(), 0666), 0);
  // The explicit length keeps the zero byte, where a plain C string would end. "def impulses {" is
  // 14 bytes, and the line break, brace and second line break bring it to 19, the offset the log
  // must name. The 33 bytes end at the second closing brace.
  const std::string controls = std::string("def impulses {\r\n}\r\n\0def more {\r\n}\r\n", 33);
  std::ofstream(user + "/controls.def", std::ios::binary) << controls;
  ::mkdir((user + "/hw_caps.def").c_str(), 0777);
  // Setting g_fps gives the run a changed value to store, so a save that ignored the failed read
  // would replace config.cfg.
  host_result_t r = run_host(home, "--frames 2 --fixed-dt 0.01 --exec 'g_fps 1'");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  for (const char* says : {"[vfs] Refusing '/config.cfg': not a regular file",
                           "[cfg] '/config.cfg' could not be read this run: not replaced",
                           "[def] /controls.def: a zero byte at offset 19: not a text file",
                           "'/controls.def' could not be read at start-up: not replaced",
                           "[vfs] Refusing '/hw_caps.def': a folder, not a file"})
    EXPECT_TRUE(r.has(says)) << says << ": " << r.output;
  struct stat sb {};
  // The type is what counts: a regular file written over the FIFO would also pass a test for mere
  // existence.
  EXPECT_TRUE(::stat((user + "/config.cfg").c_str(), &sb) == 0 && S_ISFIFO(sb.st_mode));
  EXPECT_TRUE(::stat((user + "/hw_caps.def").c_str(), &sb) == 0 && S_ISDIR(sb.st_mode));
  std::ifstream f(user + "/controls.def", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()), controls);
}

TEST(client, a_map_that_cannot_start_returns_to_the_menu_and_fails_the_program_at_quit) {
  host_home_t home;
  // Lines before the quit let the failed map and the menu it leads to run first.
  host_result_t r = run_host(home, "--fixed-dt 0.01 -map nowhere --exec 'g_fps 0; g_fps 0; g_fps 0; quit'");
  EXPECT_EQ(r.exit_code, 1) << r.output;
  long failed = r.line_of("The map nowhere cannot be started: back to the main menu.");
  long menu = r.line_of("[game] world 'menu' (mode 1) runs");
  long done = r.line_of("[host] done (exit status 1)");
  // The order shows that the menu world really ran after the failure and that status 1 outlived it
  // until the quit.
  EXPECT_GE(failed, 0) << r.output;
  EXPECT_GT(menu, failed);
  EXPECT_GT(done, menu);
  EXPECT_TRUE(file_exists(user_folder(home) + "/config.cfg")) << "quit stores the settings";

  // The same map asked from the console is the player's business: the program ends well.
  host_result_t console = run_host(home, "--fixed-dt 0.01 --exec 'map nowhere; g_fps 0; g_fps 0; quit'");
  EXPECT_EQ(console.exit_code, 0) << console.output;
  EXPECT_TRUE(console.has("The map nowhere cannot be started: back to the main menu."));
}

TEST(client, no_video_mode_ends_the_program_in_order_with_a_failure_status) {
  host_home_t home;
  std::ofstream(home.path() + "/init.cfg") << "set r_driver vulkan\n";
  host_result_t r = run_host(home, "--frames 5 --fixed-dt 0.01");
  EXPECT_EQ(r.exit_code, 1) << r.output;
  long vid = r.line_of("[vid] There is no rendering driver 'vulkan'");
  long box = r.line_of("[win32] Kolvar: ");
  // Five frames were asked for and none ran: the failure comes before the first frame, yet the
  // host still goes through its shutdown lines.
  long frames = r.line_of("[host] 0 frames, shutting down");
  long done = r.line_of("[host] done (exit status 1)");
  EXPECT_GE(vid, 0) << r.output;
  EXPECT_GT(box, vid);
  EXPECT_GT(frames, box);
  EXPECT_GT(done, frames);
  EXPECT_TRUE(r.has("(no one to answer)"));
  EXPECT_TRUE(file_exists(user_folder(home) + "/config.cfg")) << "the ordered shutdown still stores the settings";
}

}  // namespace
