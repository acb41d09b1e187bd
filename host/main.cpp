// kolvar: loads the engine and the game module, runs the frame loop until
// "quit" or the frame count, then shuts everything down in order.
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <type_traits>

#include "frame_allocs.h"
#include "options.h"
#include "vx/core_types.h"
#include "vx/process.h"

namespace {

// The process's CPU time in seconds: what a frame costs, whatever the clock
// or the sleep between frames does.
double cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

std::string lib_dir() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "./";
  buf[n] = '\0';
  std::string p = buf;
  p = p.substr(0, p.rfind('/'));
  return p.substr(0, p.rfind('/')) + "/lib/";
}

template <class F>
F need(void* lib, const char* name) {
  void* s = dlsym(lib, name);
  if (!s) {
    fprintf(stderr, "kolvar: the engine does not export %s\n", name);
    exit(1);
  }
  return reinterpret_cast<F>(s);
}

// SIGINT and SIGTERM ask for the ordinary quit (settings stored); a second
// SIGINT ends at once.
volatile sig_atomic_t stop_signals = 0;

void on_stop_signal(int sig) {
  if (sig == SIGINT && stop_signals > 0) _exit(130);
  stop_signals = stop_signals + 1;
}

void catch_stop_signals() {
  struct sigaction sa {};
  sa.sa_handler = on_stop_signal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
}

// Console lines from a terminal or a pipe, read without blocking the frame.
class stdin_lines_t {
 public:
  stdin_lines_t() {
    struct stat st;
    if (fstat(0, &st) != 0) return;
    tty_ = isatty(0);
    open_ = tty_ || S_ISFIFO(st.st_mode);
    if (open_) fcntl(0, F_SETFL, fcntl(0, F_GETFL) | O_NONBLOCK);
  }

  // Runs at most one line a frame: mode commands only store themselves, so a
  // later line in the same frame would replace an earlier one.
  template <class Fn>
  void pump(Fn&& run) {
    if (open_) read_available();
    size_t nl = pending_.find('\n');
    if (nl != std::string::npos) {
      std::string line = pending_.substr(0, nl);
      pending_.erase(0, nl + 1);
      run(line.c_str());
    } else if (!open_ && !pending_.empty()) {
      // End of input: a partial last line still counts.
      std::string line;
      line.swap(pending_);
      run(line.c_str());
    }
  }

  // Lines read but not run yet.
  bool busy() const { return !pending_.empty(); }

 private:
  void read_available() {
    char buf[4096];
    for (;;) {
      struct pollfd p = {0, POLLIN, 0};
      if (poll(&p, 1, 0) <= 0) return;
      ssize_t n = read(0, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) return;
      if (n <= 0) {
        open_ = false;
        // The player closed the terminal's input (Ctrl-D): that is leaving.
        if (tty_) pending_ += pending_.empty() || pending_.back() == '\n' ? "quit\n" : "\nquit\n";
        return;
      }
      pending_.append(buf, static_cast<size_t>(n));
    }
  }

  bool tty_ = false;
  bool open_ = false;
  std::string pending_;
};

int print_unbuilt(void* engine, const std::string& dir) {
  using list_fn = const char* const* (*)(int*);
  int total = 0;
  auto print = [&](list_fn fn) {
    int n = 0;
    const char* const* names = fn(&n);
    for (int i = 0; i < n; ++i) printf("%s\n", names[i]);
    total += n;
  };
  print(need<list_fn>(engine, "vx_unbuilt_names"));
  void* zsm = dlopen((dir + "libzsm.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!zsm) {
    fprintf(stderr, "kolvar: %s\n", dlerror());
    return 1;
  }
  print(need<list_fn>(zsm, "zsm_unbuilt_names"));
  printf("%d names are not available\n", total);
  dlclose(zsm);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  host_options_t opt;
  std::string err;
  if (!parse_host_options(argc, argv, &opt, &err)) {
    fprintf(stderr, "kolvar: %s\n", err.c_str());
    return 2;
  }
  if (opt.help) {
    fputs(host_usage, stdout);
    return 0;
  }
  // From here a stop signal waits for the frame loop, which quits in order.
  catch_stop_signals();
  const std::string dir = lib_dir();
  void* engine = dlopen((dir + "libvxshared.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!engine) {
    fprintf(stderr, "kolvar: %s\n", dlerror());
    return 1;
  }
  if (opt.unbuilt) return print_unbuilt(engine, dir);

  auto host_start = need<void (*)(int, const char* const*)>(engine, "vx_host_start");
  auto set_option = need<void (*)(const char*, const char*)>(engine, "vx_host_set_option");
  auto set_fixed_dt = need<void (*)(double)>(engine, "vx_clock_set_fixed_dt");
  auto set_print_level = need<void (*)(int)>(engine, "vx_log_set_print_level");
  auto sys_init = need<bool (*)()>(engine, "sys_init");
  auto sys_frame = need<bool (*)()>(engine, "sys_frame");
  auto sys_shutdown = need<void (*)()>(engine, "sys_shutdown");
  auto cmd_execute = need<void (*)(const char*)>(engine, "cmd_execute");
  auto quit_requested = need<bool (*)()>(engine, "vx_quit_requested");
  auto exit_status = need<int (*)()>(engine, "vx_exit_status");
  auto processes_shutdown = need<void (*)()>(engine, "vx_processes_shutdown");
  auto console_reset = need<void (*)()>(engine, "vx_console_reset");
  auto message = need<void (*)(const char*, ...)>(engine, "message");
  // A prompt holds the frame loop: it reads the count itself.
  static_assert(std::is_same_v<sig_atomic_t, int>, "the engine reads the stop count as an int");
  need<void (*)(const volatile int*)>(engine, "vx_host_watch_stop")(&stop_signals);

  std::vector<const char*> game_argv;
  for (const std::string& a : opt.game_args) game_argv.push_back(a.c_str());
  host_start(static_cast<int>(game_argv.size()), game_argv.data());
  set_option("data", opt.data_dir.empty() ? KV_DEFAULT_DATA_DIR : opt.data_dir.c_str());
  set_option("gfx", opt.gfx.c_str());
  if (!opt.input_file.empty()) set_option("input", opt.input_file.c_str());
  if (opt.fixed_dt > 0.0) set_fixed_dt(opt.fixed_dt);
  if (opt.verbose) set_print_level(0);
  if (!opt.trace_file.empty() && !need<bool (*)(const char*)>(engine, "vx_gfx_trace_to")(opt.trace_file.c_str())) {
    fprintf(stderr, "kolvar: cannot trace to %s\n", opt.trace_file.c_str());
    return 2;
  }
  if (opt.trace_geometry) need<void (*)(bool)>(engine, "gfx_rec_trace_geometry")(true);
  if (opt.trace_log) need<void (*)(bool)>(engine, "gfx_rec_trace_log")(true);
  if (!opt.trace_calls.empty()) need<void (*)(const char*)>(engine, "gfx_rec_trace_keep")(opt.trace_calls.c_str());
  if (!opt.drawn_text_file.empty() &&
      !need<bool (*)(const char*)>(engine, "vx_drawn_text_to")(opt.drawn_text_file.c_str())) {
    fprintf(stderr, "kolvar: cannot write the drawn texts to %s\n", opt.drawn_text_file.c_str());
    return 2;
  }
  if (!sys_init()) {
    fprintf(stderr, "kolvar: the engine did not start\n");
    return 1;
  }
  if (!opt.win32_file.empty() && !need<bool (*)(const char*)>(engine, "vx_win32_load_answers")(opt.win32_file.c_str())) {
    fprintf(stderr, "kolvar: the Win32 answers %s are refused\n", opt.win32_file.c_str());
    sys_shutdown();
    return 1;
  }

  const std::string module_path = opt.test_lib.empty() ? dir + "libgame.so" : opt.test_lib;
  void* module = dlopen(module_path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    fprintf(stderr, "kolvar: %s\n", dlerror());
    return 1;
  }
  auto get_ops = reinterpret_cast<game_get_dl_ops_fn>(dlsym(module, "game_get_dl_ops"));
  if (!get_ops) {
    fprintf(stderr, "kolvar: the module does not export game_get_dl_ops\n");
    return 1;
  }
  dl_ops_t* ops = get_ops();
  if (!ops->dl_ops_load_api(engine, 0)) {
    fprintf(stderr, "kolvar: the module refused the engine\n");
    return 1;
  }
  ops->dl_ops_register(0, 0);
  // A test build registers its doubles once the module's classes are in.
  if (!opt.test_lib.empty())
    if (auto reg = reinterpret_cast<void (*)()>(dlsym(module, "kv_test_lib_register"))) reg();
  ops->dl_ops_message(0, 0, 0, nullptr);

  stdin_lines_t input;
  bool stop_asked = false;
  long stop_frame = 0;
  using clock = std::chrono::steady_clock;
  const auto frame_budget = std::chrono::microseconds(16667);
  long frames = 0;
  // The first frame runs the first mode's start (loads, windows): the cost
  // is counted from its end, or from a later frame's (--frame-cost) so that
  // a world's loading and streaming stay out of the figure.
  const long cost_from = opt.frame_cost > 0 ? opt.frame_cost : 1;
  double cpu_from = 0.0;
  // One --exec line before each frame, so each mode command it stores runs
  // at its own frame's end; the run lasts until every line ran.
  size_t next_line = 0;
  // A paced run keeps to its own schedule, so a slow frame is made up by the next.
  const auto paced_start = clock::now();
  const auto step = std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(opt.fixed_dt));
  // Heap allocations inside the frames after the warm-up (console lines run
  // between frames and are not counted).
  uint64_t counted_allocs = 0, worst_allocs = 0;
  long counted_frames = 0, worst_frame = 0;
  while (!quit_requested() &&
         (next_line < opt.exec_lines.size() || input.busy() || opt.frames < 0 || frames < opt.frames)) {
    auto start = clock::now();
    if (stop_signals > 0 && !stop_asked) {
      stop_asked = true;
      stop_frame = frames;
      message("[host] asked to stop: quitting");
      cmd_execute("quit");
    } else if (stop_asked && frames > stop_frame + 2) {
      // Nothing took the quit (no game running it): end the loop ourselves.
      break;
    }
    // One console line a frame, --exec lines first; none after a stop.
    if (!stop_asked) {
      if (next_line < opt.exec_lines.size())
        cmd_execute(opt.exec_lines[next_line++].c_str());
      else
        input.pump([&](const char* line) { cmd_execute(line); });
    }
    const bool counting = opt.frame_allocs >= 0 && frames >= opt.frame_allocs;
    if (counting && frames == opt.frame_allocs && opt.frame_allocs_trace > 0)
      frame_allocs_trace(true, opt.frame_allocs_trace);
    if (counting) frame_allocs_frame(frames + 1);
    const uint64_t allocs_before = counting ? frame_allocs_count() : 0;
    const bool frame_ok = sys_frame();
    if (counting) {
      const uint64_t n = frame_allocs_count() - allocs_before;
      ++counted_frames;
      counted_allocs += n;
      if (n > worst_allocs) {
        worst_allocs = n;
        worst_frame = frames + 1;
      }
    }
    if (!frame_ok) break;
    if (++frames == cost_from) cpu_from = cpu_seconds();
    // Real time runs at most at 60 frames a second; a fixed step runs flat out unless paced.
    if (opt.fixed_dt <= 0.0)
      std::this_thread::sleep_until(start + frame_budget);
    else if (opt.paced)
      std::this_thread::sleep_until(paced_start + step * frames);
  }
  message("[host] %ld frames, shutting down", frames);
  if (frames > cost_from) {
    const double us = (cpu_seconds() - cpu_from) * 1e6 / static_cast<double>(frames - cost_from);
    if (cost_from == 1)
      message("[host] frame cost: %.1f us of CPU a frame over the %ld frames after the first", us, frames - 1);
    else
      message("[host] frame cost: %.1f us of CPU a frame over the %ld frames after frame %ld", us, frames - cost_from,
              cost_from);
  } else if (opt.frame_cost > 0) {
    message("[host] frame cost: no frames after frame %ld to measure", cost_from);
  }

  if (opt.frame_allocs >= 0) {
    frame_allocs_trace(false, 0);
    if (!frame_allocs_available())
      message("[host] heap allocations are not counted in this build");
    else
      message("[host] heap allocations: %llu in the %ld frames after frame %ld (at most %llu in one frame, frame %ld)",
              static_cast<unsigned long long>(counted_allocs), counted_frames, opt.frame_allocs,
              static_cast<unsigned long long>(worst_allocs), worst_frame);
  }

  // The frames of the run, without the shutdown's own calls.
  // A trace that was asked for and not written fails the run.
  const bool trace_lost = !opt.trace_file.empty() && !need<bool (*)()>(engine, "vx_gfx_trace_flush")();
  processes_shutdown();
  // The module's command and variable records go away with it.
  console_reset();
  dlclose(module);
  sys_shutdown();
  // A prompt that found no answer, or an answer never asked for, fails the run.
  const int unanswered = need<int (*)()>(engine, "vx_win32_finish")();
  // A failure that ended the program still shut down in order; it says so in the status.
  const int status = exit_status() ? exit_status() : unanswered || trace_lost ? 1 : 0;
  if (status)
    message("[host] done (exit status %d)", status);
  else
    message("[host] done");
  dlclose(engine);
  return status;
}
