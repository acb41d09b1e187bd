/*
 * Runs the built host program as a child process and judges it from outside, by its exit status,
 * the order of its log lines and the settings file it leaves behind. Most cases go through
 * run_host in a temporary home and look up lines of the captured output. The stop-signal and
 * terminal cases start the binary themselves, because they need its process id or a terminal as
 * its input, and then read its output back from a file in the home.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include <fstream>
#include <iterator>

#include <cstdio>
#include <string>

#include "support/host_run.h"

namespace {

// A file that cannot be opened gives an empty string, so a missing config.cfg shows up as a failed
// find in the caller, not as an error here.
std::string file_text(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

TEST(host, three_frames_start_run_and_shut_down_in_order) {
  host_home_t home;
  host_result_t r = run_host(home, "--frames 3 --fixed-dt 0.033");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  long guard = r.line_of("[proc] added 'dlguard'");
  long init = r.line_of("Kolvar init ver.1.07 (rev. 6619) retail version.");
  long frames = r.line_of("[host] 3 frames, shutting down");
  long m1 = r.line_of("[proc] system message 1");
  long m2 = r.line_of("[proc] system message 2");
  long m3 = r.line_of("[proc] system message 3");
  long done = r.line_of("[host] done");
  // Only the first index is compared with 0. The rest must rise strictly from it, so a negative
  // index for a missing line breaks the chain at that point.
  EXPECT_GE(guard, 0) << r.output;
  EXPECT_LT(guard, init);
  EXPECT_LT(init, frames);
  EXPECT_LT(frames, m1);
  EXPECT_LT(m1, m2);
  EXPECT_LT(m2, m3);
  EXPECT_LT(m3, done);
}

// The figure of what a frame costs, printed after the loop: by default
// without the first frame's start of the menu, with --frame-cost N without
// the first N frames (a world's loading).
TEST(host, a_run_ends_with_the_cpu_cost_of_a_frame) {
  host_home_t home;
  // The tail counts the measured frames: 20 less the first leaves 19, and 40 less the 25 skipped
  // leaves 15.
  const struct {
    const char* args;
    const char* tail;
  } cases[] = {
      {"--frames 20", "19 frames after the first"},
      {"--frames 40 --frame-cost 25", "15 frames after frame 25"},
  };
  for (const auto& c : cases) {
    host_result_t r = run_host(home, std::string("--fixed-dt 0.033 ") + c.args);
    EXPECT_EQ(r.exit_code, 0) << r.output;
    const long frames = r.line_of("frames, shutting down");
    const long cost = r.line_of("[host] frame cost: ");
    // Has to stop the test here, since cost indexes r.lines() below and must not be negative.
    ASSERT_GE(cost, 0) << r.output;
    EXPECT_EQ(cost, frames + 1);
    const std::string line = r.lines()[cost];
    double us = -1;
    char tail[64] = {};
    // The last conversion takes the rest of the line, at most 63 characters plus the terminator,
    // so the comparison with c.tail also catches extra words at the end.
    ASSERT_EQ(std::sscanf(line.substr(line.find("frame cost: ")).c_str(),
                          "frame cost: %lf us of CPU a frame over the %63[^\n]", &us, tail),
              2)
        << line;
    EXPECT_GT(us, 0.0) << line;
    EXPECT_STREQ(tail, c.tail);
  }
  // One frame has no frame after the first to measure; a run shorter than
  // the frames asked to skip says so.
  host_result_t one = run_host(home, "--frames 1 --fixed-dt 0.033");
  EXPECT_FALSE(one.has("frame cost")) << one.output;
  host_result_t short_run = run_host(home, "--frames 5 --frame-cost 10 --fixed-dt 0.033");
  EXPECT_TRUE(short_run.has("[host] frame cost: no frames after frame 10 to measure")) << short_run.output;
}

TEST(host, console_lines_from_exec_and_stdin_run) {
  host_home_t home;
  host_result_t r = run_host(home, "--frames 2 --fixed-dt 0.01 --exec 'bogus_one; bogus_two'");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(r.has("Unknown command \"bogus_one\"")) << r.output;
  EXPECT_TRUE(r.has("Unknown command \"bogus_two\""));
  // Lines piped in run as a dedicated server's console would.
  host_result_t p = run_host(home, "--frames 50 --fixed-dt 0.01", "bogus_three\n");
  EXPECT_EQ(p.exit_code, 0);
  EXPECT_TRUE(p.has("Unknown command \"bogus_three\"")) << p.output;
}

TEST(host, a_stop_signal_during_the_menu_quits_in_order_and_stores_the_settings) {
  // A fresh home for each signal, so the config.cfg stored in the TERM round cannot satisfy the
  // INT round.
  for (const char* sig : {"TERM", "INT"}) {
    host_home_t home;
    const std::string out = home.path() + "/host_output.txt";
    // Real time, until the menu runs (at most 30 s on a loaded machine); then the signal.
    const std::string cmd = "cd '" + home.path() + "' && (XDG_RUNTIME_DIR='" + home.path() + "' XDG_DATA_HOME='" + home.path() + "/xdg' HOME='" +
                            home.path() + "' '" KV_BUILD_BIN_DIR "/kolvar' --data '" KV_SOURCE_DIR
                            "/data' --exec 'g_fps 1' </dev/null >'" + out +
                            "' 2>&1 & pid=$!; for i in $(seq 1500); do grep -q \"world 'menu'\" '" + out +
                            "' && break; sleep 0.02; done; sleep 0.1; kill -" + sig + " $pid; wait $pid)";
    // The subshell ends with wait, so this status is the host's own: 0 after an orderly quit, but
    // 143 (128 + 15) if TERM simply killed it. A shell without job control starts background
    // commands with SIGINT ignored, so the INT round depends on the host setting its own handler.
    const int status = std::system(cmd.c_str());
    host_result_t r;
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.output = file_text(out);
    EXPECT_EQ(r.exit_code, 0) << sig << ": " << r.output;
    long stop = r.line_of("[host] asked to stop: quitting");
    long done = r.line_of("[host] done");
    EXPECT_GE(stop, 0) << sig << ": " << r.output;
    EXPECT_GT(done, stop) << sig;
    const std::string text = file_text(home.path() + "/xdg/kolvar/config.cfg");
    EXPECT_NE(text.find("set g_fps \"1\""), std::string::npos) << sig << ": " << text;
  }
}

TEST(host, the_end_of_input_on_a_terminal_quits_in_order) {
  host_home_t home;
  const std::string out = home.path() + "/host_output.txt";
  const std::string xdg = home.path() + "/xdg";
  int master = -1;
  // The child gets the new terminal as its standard input, output and error; the parent types into
  // it through master.
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setenv("XDG_DATA_HOME", xdg.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", home.path().c_str(), 1);
    // Output and error go to a file while input stays on the terminal. Nothing reads master, so a
    // long log written there could fill the terminal's buffer and block the host.
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    dup2(fd, 1);
    dup2(fd, 2);
    execl(KV_BUILD_BIN_DIR "/kolvar", "kolvar", "--data", KV_SOURCE_DIR "/data", static_cast<char*>(nullptr));
    // Reached only when execl fails. It leaves the forked copy of the test program at once, and
    // the parent sees status 127.
    _exit(127);
  }
  // A line typed, then Ctrl-D at the start of the next line.
  const char typed[] = "g_fps 1\n\x04";
  // The size less one leaves out the string's closing zero, so nine bytes are sent: eight for the
  // line and one for Ctrl-D.
  ASSERT_EQ(write(master, typed, sizeof typed - 1), static_cast<ssize_t>(sizeof typed - 1));
  int status = 0;
  pid_t done = 0;
  // waitpid gives 0 while the child still runs, so this polls for about 60 s (3000 times 20 ms).
  for (int i = 0; i < 3000 && done == 0; ++i) {
    done = waitpid(pid, &status, WNOHANG);
    if (done == 0) usleep(20000);
  }
  // done stays 0 after the kill, so the assertion below still reports the timeout, once the child
  // is reaped and its log read.
  if (done == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  // Closed only after the child has ended, as closing it earlier would hang up the terminal and
  // end the host for another reason.
  close(master);
  const std::string output = file_text(out);
  ASSERT_NE(done, 0) << "the host kept running after the end of input: " << output;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
  const std::string text = file_text(xdg + "/kolvar/config.cfg");
  EXPECT_NE(text.find("set g_fps \"1\""), std::string::npos) << output;
}

TEST(host, help_lists_the_options_and_a_bad_input_script_fails_the_run) {
  host_home_t home;
  host_result_t help = run_host(home, "--help");
  EXPECT_EQ(help.exit_code, 0);
  for (const char* o : {"--data DIR", "--frames N", "--exec", "--fixed-dt S", "--input FILE", "--gfx rec|gl",
                        "--trace FILE", "--test-lib PATH", "--unbuilt", "--verbose", "-map NAME", "-edit",
                        "-project DIR", "-homeless"})
    EXPECT_TRUE(help.has(o)) << o << ": " << help.output;
  std::ofstream(home.path() + "/bad.input") << "this is not a line of input\n";
  // Three ways to fail: no such file, a file whose first line does not parse, and a directory,
  // which exists but cannot be read as a file. The names are relative to the home, where bad.input
  // was written.
  struct {
    const char* file;
    const char* says;
  } cases[] = {
      {"missing.input", "[inp] Cannot read input script 'missing.input'"},
      {"bad.input", "[inp] Cannot use input script 'bad.input' (line 1"},
      {".", "[inp] Cannot read input script '.'"},
  };
  for (auto& c : cases) {
    host_result_t r = run_host(home, std::string("--frames 3 --fixed-dt 0.01 --input ") + c.file);
    EXPECT_NE(r.exit_code, 0) << c.file << ": " << r.output;
    EXPECT_TRUE(r.has(c.says)) << c.file << ": " << r.output;
    EXPECT_TRUE(r.has("was asked for and cannot be used: the program ends")) << c.file;
  }
}

TEST(host, malformed_host_options_are_refused) {
  host_home_t home;
  // One case for each kind of mistake: a value left out, a word for a number, a number out of
  // range, an unknown choice and an unknown option. Each must end with status 2 and name the
  // option at fault.
  struct {
    const char* args;
    const char* says;
  } cases[] = {
      {"--frames", "--frames needs a frame count"},
      {"--frames ten", "--frames takes a whole number of frames, not 'ten'"},
      {"--fixed-dt 0", "--fixed-dt takes seconds between 0 and 1"},
      {"--gfx vulkan", "--gfx takes rec or gl, not 'vulkan'"},
      {"--frame-cost 0", "--frame-cost takes a whole number of frames from 1, not '0'"},
      {"--nonsense", "unknown option --nonsense"},
  };
  for (auto& c : cases) {
    host_result_t r = run_host(home, c.args);
    EXPECT_EQ(r.exit_code, 2) << c.args;
    EXPECT_TRUE(r.has(c.says)) << c.args << ": " << r.output;
  }
}

TEST(host, unbuilt_lists_names_with_their_count) {
  host_home_t home;
  // No frame count is given, so the option has to print its list and end the run by itself.
  host_result_t r = run_host(home, "--unbuilt");
  EXPECT_EQ(r.exit_code, 0);
  // Every bound name of the engine and its model library is built.
  EXPECT_TRUE(r.has("0 names are not available")) << r.output;
}

}  // namespace
