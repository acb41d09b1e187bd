/*
 * Turns the command line into a host_options_t in one pass from left to right. Options starting
 * with two dashes (and -h) belong to the host, and an unknown one is an error; whatever else
 * appears is kept in order for the game. Number options go through strict parsers that refuse
 * trailing text, then through a range check of their own. The first bad argument ends the pass
 * with a message in err, and by then out may be partly filled.
 */
#include "options.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// Accepts the text only when strtol uses all of it: "12x" stops at the x, "" leaves end at s, and
// a number too large for a long sets errno. On failure out keeps its old value.
bool parse_long(const char* s, long* out) {
  char* end;
  // strtol sets errno on overflow but does not clear it on success, so an older error would
  // otherwise be taken for this call's.
  errno = 0;
  long v = std::strtol(s, &end, 10);
  if (errno || end == s || *end) return false;
  *out = v;
  return true;
}

// The same rules as parse_long, but strtod also reads "inf" and "nan" as numbers, so the caller
// has to check the range.
bool parse_double(const char* s, double* out) {
  char* end;
  errno = 0;
  double v = std::strtod(s, &end);
  if (errno || end == s || *end) return false;
  *out = v;
  return true;
}

}  // namespace

const char* const host_usage =
    "usage: kolvar [host options] [game options]\n"
    "host options:\n"
    "  --data DIR       the base device (default: the installed data folder)\n"
    "  --frames N       stop after N frames (default: run until \"quit\")\n"
    "  --exec \"a; b\"    console lines after start-up, one a frame\n"
    "  --fixed-dt S     a fixed frame step of S seconds (a repeatable run)\n"
    "  --paced          with --fixed-dt: each frame takes its step of real time,\n"
    "                   so the sound device plays (and records) the run as it goes\n"
    "  --input FILE     scripted input by frame\n"
    "  --win32 FILE     answers of the Win32 prompts, one a line\n"
    "  --gfx rec|gl     the graphics driver (default: rec)\n"
    "  --trace FILE     the recording driver's trace of the run\n"
    "  --trace-calls A,B  with --trace: only the calls A, B, ... (a long run)\n"
    "  --trace-log      with --trace: each log line in it as \"# log TEXT\"\n"
    "  --drawn-text FILE  at each screenshot, the texts that frame drew, appended to FILE\n"
    "  --frame-allocs N  count the heap allocations of each frame after the first N\n"
    "  --frame-allocs-trace K  with --frame-allocs: the call stacks of the first K\n"
    "  --frame-cost N   the CPU time a frame (every thread) of the frames after the\n"
    "                   first N, printed at exit (default: after the first frame)\n"
    "  --test-lib PATH  a test build of the module to load\n"
    "  --unbuilt        list the engine names that are not available and exit\n"
    "  --verbose        print every log line\n"
    "  --help           print this and exit\n"
    "game options:\n"
    "  -map NAME        start on the map /maps/NAME.mbd\n"
    "  -edit            start in the map editor\n"
    "  -project DIR     the user folder is DIR/usr/\n"
    "  -homeless        mount no user folder\n"
    "Console lines also come from standard input; Ctrl-C, SIGTERM and the end\n"
    "of input on a terminal quit as \"quit\" does (a second Ctrl-C ends at once).\n";

// Works in two passes: cut at the separators, then trim and drop the blanks. The text a; say "x;y"
// ;; b gives three lines: a, say "x;y" and b. The quotes stay in the line.
std::vector<std::string> split_exec_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string cur;
  bool quoted = false;
  for (char c : text) {
    if (c == '"') quoted = !quoted;
    // A newline cuts even inside quotes; only the semicolon is protected by them.
    if ((c == ';' && !quoted) || c == '\n') {
      lines.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  // The last piece has no separator after it, so it is added here.
  lines.push_back(cur);
  std::vector<std::string> out;
  for (std::string& l : lines) {
    size_t b = l.find_first_not_of(" \t\r");
    // A blank piece would cost a frame of its own, since the host runs one line a frame.
    if (b == std::string::npos) continue;
    size_t e = l.find_last_not_of(" \t\r");
    // Both positions are inclusive: for "  go " b is 2 and e is 3, so 2 characters are kept.
    out.push_back(l.substr(b, e - b + 1));
  }
  return out;
}

bool parse_host_options(int argc, const char* const* argv, host_options_t* out, std::string* err) {
  // The game expects a program name in the first slot, as in an ordinary argv, so one is put there
  // even when argc is 0.
  out->game_args.push_back(argc > 0 ? argv[0] : "kolvar");
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    // Takes the next argument as the value and moves i past it, so the loop does not read it as an
    // option. The value is not inspected: "--data --paced" makes "--paced" the directory. Null
    // means the arguments ran out and err is set.
    auto value = [&](const char* what) -> const char* {
      if (i + 1 >= argc) {
        *err = std::string(a) + " needs " + what;
        return nullptr;
      }
      return argv[++i];
    };
    if (!std::strcmp(a, "--data")) {
      const char* v = value("a directory");
      if (!v) return false;
      out->data_dir = v;
    } else if (!std::strcmp(a, "--frames")) {
      const char* v = value("a frame count");
      if (!v) return false;
      // Negative counts are refused because the default of -1 means no limit. 0 is accepted: the
      // frame loop then lasts only while console lines are waiting.
      if (!parse_long(v, &out->frames) || out->frames < 0) {
        *err = std::string("--frames takes a whole number of frames, not '") + v + "'";
        return false;
      }
    } else if (!std::strcmp(a, "--exec")) {
      const char* v = value("console lines");
      if (!v) return false;
      // Lines are appended, so a repeated --exec adds to the earlier ones, where most repeated
      // options replace their value.
      for (std::string& l : split_exec_lines(v)) out->exec_lines.push_back(l);
    } else if (!std::strcmp(a, "--fixed-dt")) {
      const char* v = value("a frame step in seconds");
      if (!v) return false;
      // Written as a negated range so that "nan" fails too, as its comparisons are false. 0 is
      // refused because a fixed_dt of 0 stands for real time.
      if (!parse_double(v, &out->fixed_dt) || !(out->fixed_dt > 0.0 && out->fixed_dt <= 1.0)) {
        *err = std::string("--fixed-dt takes seconds between 0 and 1, not '") + v + "'";
        return false;
      }
    } else if (!std::strcmp(a, "--paced")) {
      out->paced = true;
    } else if (!std::strcmp(a, "--input")) {
      const char* v = value("a file");
      if (!v) return false;
      out->input_file = v;
    } else if (!std::strcmp(a, "--win32")) {
      const char* v = value("a file");
      if (!v) return false;
      out->win32_file = v;
    } else if (!std::strcmp(a, "--gfx")) {
      const char* v = value("rec or gl");
      if (!v) return false;
      // strcmp gives 0 on a match, so this is true when v is neither name.
      if (std::strcmp(v, "rec") && std::strcmp(v, "gl")) {
        *err = std::string("--gfx takes rec or gl, not '") + v + "'";
        return false;
      }
      out->gfx = v;
    } else if (!std::strcmp(a, "--trace")) {
      const char* v = value("a file");
      if (!v) return false;
      out->trace_file = v;
    } else if (!std::strcmp(a, "--trace-calls")) {
      const char* v = value("calls");
      if (!v) return false;
      out->trace_calls = v;
    } else if (!std::strcmp(a, "--trace-log")) {
      out->trace_log = true;
    } else if (!std::strcmp(a, "--trace-geometry")) {
      out->trace_geometry = true;
    } else if (!std::strcmp(a, "--drawn-text")) {
      const char* v = value("a file");
      if (!v) return false;
      out->drawn_text_file = v;
    } else if (!std::strcmp(a, "--frame-allocs")) {
      const char* v = value("a frame count");
      if (!v) return false;
      // 0 is a valid count and measures from the first frame on; the default of -1 leaves counting
      // off.
      if (!parse_long(v, &out->frame_allocs) || out->frame_allocs < 0) {
        *err = std::string("--frame-allocs takes a whole number of frames, not '") + v + "'";
        return false;
      }
    } else if (!std::strcmp(a, "--frame-cost")) {
      const char* v = value("a frame count");
      if (!v) return false;
      if (!parse_long(v, &out->frame_cost) || out->frame_cost < 1) {
        *err = std::string("--frame-cost takes a whole number of frames from 1, not '") + v + "'";
        return false;
      }
    } else if (!std::strcmp(a, "--frame-allocs-trace")) {
      const char* v = value("a count");
      if (!v) return false;
      long n = 0;
      // The upper bound also keeps n within an int for the cast below.
      if (!parse_long(v, &n) || n < 0 || n > 100000) {
        *err = std::string("--frame-allocs-trace takes a count of call stacks, not '") + v + "'";
        return false;
      }
      out->frame_allocs_trace = static_cast<int>(n);
    } else if (!std::strcmp(a, "--test-lib")) {
      const char* v = value("a library");
      if (!v) return false;
      out->test_lib = v;
    } else if (!std::strcmp(a, "--unbuilt")) {
      out->unbuilt = true;
    } else if (!std::strcmp(a, "--verbose")) {
      out->verbose = true;
    } else if (!std::strcmp(a, "--help") || !std::strcmp(a, "-h")) {
      // Parsing goes on after --help, so a malformed option later on the line is still reported
      // instead of the usage.
      out->help = true;
    } else if (!std::strncmp(a, "--", 2)) {
      *err = std::string("unknown option ") + a;
      return false;
    } else {
      // A game option and its value arrive as two plain arguments: "-map foo" adds "-map" and then
      // "foo".
      out->game_args.push_back(a);
    }
  }
  // Checked after the loop, so --paced may come before or after --fixed-dt.
  if (out->paced && !(out->fixed_dt > 0.0)) {
    *err = "--paced paces a fixed step: give --fixed-dt too";
    return false;
  }
  return true;
}
