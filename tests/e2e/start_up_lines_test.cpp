// What a start-up of the real host tells: a first start in a fresh home, from
// a folder with no init.cfg and on a machine with no sound card, has nothing
// to warn about; a killed run's temporaries go; an unwritable trace fails.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/host_run.h"

namespace {

TEST(start_up_lines, a_first_start_warns_of_nothing_and_no_sound_library_speaks_for_itself) {
  host_home_t home;
  const host_result_t r = run_host(home, "--frames 3 --fixed-dt 0.033");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(r.has("no init.cfg: nothing to run before the start")) << r.output;
  EXPECT_TRUE(r.has("[con] exec: cannot open '/config.cfg': there is no such file")) << r.output;
  // The sound device's one line says which device runs; ALSA and OpenAL Soft say nothing of their own.
  EXPECT_TRUE(r.has("[snd] ")) << r.output;
  for (const std::string& line : r.lines()) {
    EXPECT_EQ(line.find("ALSA lib"), std::string::npos) << line;
    EXPECT_EQ(line.find("AL lib:"), std::string::npos) << line;
    // Time stamp, then "E " or "W " for errors and warnings.
    EXPECT_FALSE(line.size() > 10 && line[8] == ' ' && (line.compare(9, 2, "E ") == 0 || line.compare(9, 2, "W ") == 0))
        << line;
  }
}

TEST(start_up_lines, the_temporaries_of_a_killed_run_are_removed_and_nothing_else) {
  host_home_t home;
  const std::string usr = home.path() + "/xdg/kolvar";
  std::filesystem::create_directories(usr + "/saves");
  const char* stale[] = {"/saves/career.sav.tmp", "/config.cfg.tmp"};
  const char* kept[] = {"/saves/career.sav", "/saves/notes.tmp"};
  for (const char* f : stale) std::ofstream(usr + f) << "half";
  for (const char* f : kept) std::ofstream(usr + f) << "whole";
  const host_result_t r = run_host(home, "--frames 2 --fixed-dt 0.033");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  for (const char* f : stale) {
    EXPECT_FALSE(std::filesystem::exists(usr + f)) << f;
    EXPECT_TRUE(r.has(std::string("[save] removed ") + f + ", left by a write that did not finish")) << r.output;
  }
  for (const char* f : kept) EXPECT_TRUE(std::filesystem::exists(usr + f)) << f;
}

TEST(start_up_lines, a_trace_that_cannot_be_written_fails_the_run_with_its_cause) {
  host_home_t home;
  const host_result_t r = run_host(home, "--frames 2 --fixed-dt 0.033 --trace '" + home.path() + "/none/trace.txt'");
  EXPECT_EQ(r.exit_code, 1) << r.output;
  EXPECT_TRUE(r.has("Cannot write the trace '" + home.path() + "/none/trace.txt' (No such file or directory)"))
      << r.output;
}

}  // namespace
