// The fixed cost of a frame in the real host: the player's truck standing on
// each sample map (nothing moves but what the world moves by itself), on the
// recording driver and on OpenGL (OSMesa, off screen). The host measures the
// CPU time of its own frames after a warm-up (--frame-cost), every thread
// included, so the start-up and the world's loading stay out of the figure;
// each figure is the median of several runs. The main menu's frame, taken
// after its main menu window opened, is the baseline: the world frames print
// as a multiple of it, beside the goal.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Frames skipped, then frames measured. The menu opens its main menu window
// after its intro (about 1,000 frames at this step); a world has loaded and
// streamed what the standing truck sees well within its warm-up. The
// recording driver's frames cost tens of microseconds: many of them keep the
// figure above the scheduler's noise.
struct run_lengths_t {
  int warm, measured;
};
run_lengths_t run_lengths(const std::string& gfx, bool menu) {
  if (gfx == "rec") return menu ? run_lengths_t{1100, 4000} : run_lengths_t{300, 1500};
  return menu ? run_lengths_t{1100, 400} : run_lengths_t{100, 200};
}
int repeats(const std::string& gfx) { return gfx == "rec" ? 5 : 3; }
// Each map's world frame over the menu frame, at most: half of what it cost
// in CPU time before the draw pass kept its static work (rec: 10.2 usa, 8.0
// america, 9.7 region; gl: 2.8, 2.7, 3.7 menu frames; the medians of three
// runs of this bench, the menu measured once its main menu window is open).
struct map_goal_t {
  const char* map;
  double rec, gl;
};
constexpr map_goal_t goals[] = {{"usa", 5.1, 1.4}, {"america", 4.0, 1.35}, {"region", 4.8, 1.8}};

// The host's own figure of CPU microseconds a frame, or a negative number
// when the host did not run to its last frame or printed no figure.
double host_frame_us(const std::vector<std::string>& args) {
  char tmpl[] = "/tmp/kv_frame_cost_XXXXXX";
  const char* made = mkdtemp(tmpl);
  if (!made) return -1.0;
  const std::string home = made;
  const std::string out = home + "/output.txt";
  // The child must not write out what this process has buffered.
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid < 0) return -1.0;
  if (pid == 0) {
    // A fresh home each run; no display, so that "gl" is OSMesa.
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", home.c_str(), 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    if (!freopen("/dev/null", "r", stdin) || !freopen(out.c_str(), "w", stdout) || dup2(1, 2) < 0) _exit(126);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  const pid_t got = waitpid(pid, &status, 0);
  std::stringstream text;
  text << std::ifstream(out).rdbuf();
  std::filesystem::remove_all(home);
  if (got != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1.0;
  const std::string output = text.str();
  const size_t at = output.find("[host] frame cost: ");
  double us = -1.0;
  if (at == std::string::npos || std::sscanf(output.c_str() + at, "[host] frame cost: %lf", &us) != 1) return -1.0;
  return us;
}

// CPU microseconds a frame, or a negative number when a run failed.
double frame_us(const std::string& gfx, const std::string& map) {
  const run_lengths_t len = run_lengths(gfx, map.empty());
  std::vector<std::string> args = {KV_BUILD_BIN_DIR "/kolvar", "--data", KV_SOURCE_DIR "/data", "--gfx", gfx,
                                   "--fixed-dt", "0.02", "--frames", std::to_string(len.warm + len.measured),
                                   "--frame-cost", std::to_string(len.warm), "-homeless"};
  if (!map.empty()) args.insert(args.end(), {"-map", map});
  std::vector<double> figures;
  for (int k = 0; k < repeats(gfx); ++k) {
    const double us = host_frame_us(args);
    if (us <= 0.0) return -1.0;
    figures.push_back(us);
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
      std::printf("frame_cost %s %s: %.0f us of CPU a frame, %.2f menu frames (goal %.2f or fewer)\n", gfx, map,
                  world, world / menu, std::string(gfx) == "rec" ? goal.rec : goal.gl);
    }
  }
  return failed;
}
