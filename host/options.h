// The host's own command line; everything else belongs to the game.
#pragma once

#include <string>
#include <vector>

struct host_options_t {
  std::string data_dir;
  long frames = -1;  // -1: until "quit"
  std::vector<std::string> exec_lines;
  double fixed_dt = 0.0;
  bool paced = false;  // with fixed_dt: each frame waits for its step of real time
  std::string input_file;
  std::string win32_file;  // answers of the Win32 prompts, one a line
  std::string gfx = "rec";
  bool unbuilt = false;
  bool help = false;
  bool verbose = false;
  // A test build of the module to load in place of libgame.so.
  std::string test_lib;
  std::string trace_file;  // the recording driver's trace of the run
  std::string trace_calls;      // with --trace: only these calls (comma-separated)
  bool trace_log = false;       // with --trace: the log lines as marks in it
  bool trace_geometry = false;  // its draw lines carry their box and colour
  std::string drawn_text_file;  // each screen capture's drawn texts appended to it
  long frame_allocs = -1;       // count heap allocations a frame after this many frames
  int frame_allocs_trace = 0;   // with it: the call stacks of the first this many
  long frame_cost = -1;         // the CPU time a frame of the frames after this many (-1: after the first)
  std::vector<std::string> game_args;  // argv[0] first
};

// False with a message in *err when an option is malformed.
bool parse_host_options(int argc, const char* const* argv, host_options_t* out, std::string* err);

// The host's options, one a line, for --help.
extern const char* const host_usage;

// Splits "a; b; c" into console lines (a ';' inside double quotes stays).
std::vector<std::string> split_exec_lines(const std::string& text);
