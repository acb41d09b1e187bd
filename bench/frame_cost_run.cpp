// The fixed cost of a frame in the real host: the player's truck standing on
// each sample map (nothing moves but what the world moves by itself), on the
// recording driver and on OpenGL (OSMesa, off screen). The host measures the
// CPU time of its own frames after a warm-up (--frame-cost), every thread
// included, so the start-up and the world's loading stay out of the figure;
// each figure is the median of several runs. The baseline is a fixed piece of
// work in this process, timed the same way before each run: every frame
// prints as a multiple of it, beside its goal. (The menu's frame was the
// baseline once, but the menu gets cheaper with the very work a world frame
// does, so the ratio hid what both gained.)
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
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
// Each world frame over the reference, at most: half of what it cost before
// the draw pass kept its static work (e47d2e4; the mean of two runs of this
// bench on that code, alternating with runs on the code that set the goals:
// rec 41.5 usa, 32.8 america, 55.4 region; gl 4,380, 3,789, 5,690). The
// menu's goal is its own: under 40 us of CPU a frame on the recorder.
struct map_goal_t {
  const char* map;
  double rec, gl;
};
constexpr map_goal_t goals[] = {{"usa", 20.8, 2190.0}, {"america", 16.4, 1895.0}, {"region", 27.7, 2845.0}};
constexpr double menu_goal_us = 40.0;

double cpu_now_us() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) * 1e-3;
}

// The reference: a few milliseconds of arithmetic and of loads from an array
// the size of a core's second-level cache, as a frame mixes them; its result
// is printed so that the compiler keeps it.
double reference_us(uint32_t* sink) {
  static std::vector<float> table(1u << 16);
  uint32_t x = 2463534242u;
  float acc = 0.0f;
  const double start = cpu_now_us();
  for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<float>(i & 1023) * 0.001f;
  for (int pass = 0; pass < 64; ++pass)
    for (size_t i = 0; i < table.size(); ++i) {
      x ^= x << 13, x ^= x >> 17, x ^= x << 5;
      acc = acc * 0.999f + table[x & (table.size() - 1)] * table[i];
    }
  const double us = cpu_now_us() - start;
  *sink += static_cast<uint32_t>(acc) + x;
  return us;
}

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
struct figure_t {
  double us = -1.0;     // CPU microseconds a frame
  double ratio = -1.0;  // per mille of the reference work timed just before
};

// The median of several runs, or a negative figure when a run failed. Each
// run's frame is taken over the reference timed just before it (the least of
// three), so a machine that slows down between runs moves both alike.
figure_t frame_figure(const std::string& gfx, const std::string& map, uint32_t* sink) {
  const run_lengths_t len = run_lengths(gfx, map.empty());
  std::vector<std::string> args = {KV_BUILD_BIN_DIR "/kolvar", "--data", KV_SOURCE_DIR "/data", "--gfx", gfx,
                                   "--fixed-dt", "0.02", "--frames", std::to_string(len.warm + len.measured),
                                   "--frame-cost", std::to_string(len.warm), "-homeless"};
  if (!map.empty()) args.insert(args.end(), {"-map", map});
  std::vector<double> us, ratios;
  for (int k = 0; k < repeats(gfx); ++k) {
    double ref = reference_us(sink);
    for (int i = 0; i < 2; ++i) ref = std::min(ref, reference_us(sink));
    const double frame = host_frame_us(args);
    if (frame <= 0.0 || ref <= 0.0) return {};
    us.push_back(frame);
    ratios.push_back(frame / ref * 1000.0);
  }
  std::sort(us.begin(), us.end());
  std::sort(ratios.begin(), ratios.end());
  return {us[us.size() / 2], ratios[ratios.size() / 2]};
}

}  // namespace

int main() {
  int failed = 0;
  uint32_t sink = 0;
  for (const char* gfx : {"rec", "gl"}) {
    const bool rec = std::string(gfx) == "rec";
    const figure_t menu = frame_figure(gfx, "", &sink);
    if (menu.us < 0.0) {
      std::printf("frame_cost %s menu: the host stopped early\n", gfx);
      failed = 1;
    } else if (rec) {
      std::printf("frame_cost %s menu: %.0f us of CPU a frame (goal under %.0f), %.2f per mille of the reference\n",
                  gfx, menu.us, menu_goal_us, menu.ratio);
    } else {
      std::printf("frame_cost %s menu: %.0f us of CPU a frame, %.2f per mille of the reference\n", gfx, menu.us,
                  menu.ratio);
    }
    for (const map_goal_t& goal : goals) {
      const figure_t f = frame_figure(gfx, goal.map, &sink);
      if (f.us < 0.0) {
        std::printf("frame_cost %s %s: the host stopped early\n", gfx, goal.map);
        failed = 1;
        continue;
      }
      std::printf("frame_cost %s %s: %.0f us of CPU a frame, %.2f per mille of the reference (goal %.1f or fewer)\n",
                  gfx, goal.map, f.us, f.ratio, rec ? goal.rec : goal.gl);
    }
  }
  uint32_t one = 0;
  std::printf("frame_cost reference: %.0f us of CPU (check %u)\n", reference_us(&one), sink & 1u);
  return failed;
}
