// The fixed cost of a frame in the real host: the player's truck standing on
// each sample map (nothing moves but what the world moves by itself), on the
// recording driver and on OpenGL (OSMesa, off screen). A frame's CPU time is
// the difference of two run lengths over their difference in frames, so the
// start-up and the world's loading drop out; each figure is the median of
// three. The main menu's frame, measured the same way in the same run, is the
// baseline: the world frames print as a multiple of it, beside the goal.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The recording driver's frames cost tens of microseconds: its runs must be
// long enough that the difference outweighs the spread of start-up and
// streaming, and the clock's tick.
struct run_lengths_t {
  int short_run, long_run;
};
run_lengths_t run_lengths(const std::string& gfx) { return gfx == "rec" ? run_lengths_t{500, 5500} : run_lengths_t{100, 400}; }
constexpr int repeats = 3;
// Each map's world frame over the menu frame, at most: half of what it cost
// in CPU time, on an idle machine, before the draw pass kept its static work
// (rec: 16.3 usa, 10.6 america, 24.4 region; gl: 4.8, 4.2, 5.7 menu frames).
struct map_goal_t {
  const char* map;
  double rec, gl;
};
constexpr map_goal_t goals[] = {{"usa", 8.2, 2.4}, {"america", 5.3, 2.1}, {"region", 12.2, 2.9}};

// The CPU seconds (user and system) of one host run, or a negative number
// when the host did not run to its last frame.
double host_cpu(const std::vector<std::string>& args) {
  char tmpl[] = "/tmp/kv_frame_cost_XXXXXX";
  const char* home = mkdtemp(tmpl);
  if (!home) return -1.0;
  // The child must not write out what this process has buffered.
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid < 0) return -1.0;
  if (pid == 0) {
    // A fresh home each run; no display, so that "gl" is OSMesa.
    setenv("XDG_DATA_HOME", home, 1);
    setenv("HOME", home, 1);
    setenv("XDG_RUNTIME_DIR", home, 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    if (!freopen("/dev/null", "r", stdin) || !freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr))
      _exit(126);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage use{};
  const pid_t got = wait4(pid, &status, 0, &use);
  std::filesystem::remove_all(home);
  if (got != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1.0;
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; };
  return seconds(use.ru_utime) + seconds(use.ru_stime);
}

// CPU microseconds a frame, or a negative number when a run failed.
double frame_us(const std::string& gfx, const std::string& map) {
  std::vector<double> figures;
  for (int k = 0; k < repeats; ++k) {
    double cpu[2];
    const run_lengths_t len = run_lengths(gfx);
    const int frames[2] = {len.short_run, len.long_run};
    for (int i = 0; i < 2; ++i) {
      std::vector<std::string> args = {KV_BUILD_BIN_DIR "/kolvar", "--data", KV_SOURCE_DIR "/data", "--gfx", gfx,
                                       "--fixed-dt", "0.02", "--frames", std::to_string(frames[i]), "-homeless"};
      if (!map.empty()) args.insert(args.end(), {"-map", map});
      cpu[i] = host_cpu(args);
      if (cpu[i] < 0.0) return -1.0;
    }
    figures.push_back((cpu[1] - cpu[0]) * 1e6 / (len.long_run - len.short_run));
  }
  std::sort(figures.begin(), figures.end());
  return figures[figures.size() / 2];
}

}  // namespace

int main() {
  int failed = 0;
  for (const char* gfx : {"rec", "gl"}) {
    const double menu = frame_us(gfx, "");
    if (menu <= 0.0) {
      std::printf("frame_cost %s: the menu run failed\n", gfx);
      failed = 1;
      continue;
    }
    std::printf("frame_cost %s menu: %.0f us of CPU a frame (the baseline)\n", gfx, menu);
    for (const map_goal_t& goal : goals) {
      const char* map = goal.map;
      const double world = frame_us(gfx, map);
      if (world < 0.0) {
        std::printf("frame_cost %s %s: the host stopped early\n", gfx, map);
        failed = 1;
        continue;
      }
      std::printf("frame_cost %s %s: %.0f us of CPU a frame, %.2f menu frames (goal %.1f or fewer)\n", gfx, map,
                  world, world / menu, std::string(gfx) == "rec" ? goal.rec : goal.gl);
    }
  }
  return failed;
}
