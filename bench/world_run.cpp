// The whole world driven by the real host, headless on the recording driver
// at a fixed step: the player's truck with a hitched trailer driving by
// script, the police car, rain, the HUD and the traffic, on the generated
// map of ring roads (or the map file given, such as data/maps/region.mbd).
// Run twice: with the traffic's pool full, then
// with about 20 cars. Each run prints the mean active car count and the
// simulated seconds per CPU second over its measured stretch (after the
// traffic filled), both read from the test library's "t_sample" lines.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace {

constexpr double frame_step = 0.033;

struct run_t {
  const char* name;
  const char* density;  // g_traffic_density
  int warm_frames;      // until the traffic has filled
  int measured_frames;
};

struct sample_t {
  int cars;
  double cpu;
};

struct result_t {
  bool ok = false;      // the host ran to its last frame
  bool measured = false;  // two samples or more
  double mean_cars = 0.0;
  double ratio = 0.0;  // simulated seconds over CPU seconds
  int samples = 0;
  std::string output;
};

// The camera looks round once (so that every ring's segments are built and
// the traffic can spawn all round), the truck waits for its trailer and
// couples it, stands while the traffic fills, and from 200 frames before the
// measured stretch drives south along its road, slowly on cruise control,
// through the rain.
std::string drive_script(int warm_frames) {
  const int go = warm_frames - 200;
  return "30-119 impulse mleft 4\n"
         "60 impulse handbrake\n"
         "120 impulse attach\n" +
         std::to_string(go) + "-" + std::to_string(go + 60) + " impulse forward\n" + std::to_string(go + 61) +
         " impulse cruise_ctrl\n";
}

result_t run_world(const run_t& run, const std::string& map) {
  result_t r;
  char tmpl[] = "/tmp/kv_world_run_XXXXXX";
  const char* d = mkdtemp(tmpl);
  if (!d) return r;
  const std::string home = d;
  std::error_code ec;
  std::filesystem::create_directories(home + "/xdg/kolvar/maps", ec);
  if (!ec) std::filesystem::copy_file(map, home + "/xdg/kolvar/maps/bench.mbd", ec);
  if (ec) {
    r.output = "cannot prepare the home folder " + home + ": " + ec.message();
    std::filesystem::remove_all(home, ec);
    return r;
  }
  std::ofstream(home + "/drive.inp") << drive_script(run.warm_frames);

  const int period = 30;
  const int frames = run.warm_frames + run.measured_frames;
  std::string exec = "g_traffic_density " + std::string(run.density) +
                     "; t_truck kt2000; t_after 10 t_trailer; t_after 150 t_regions; t_after 150 g_set_cloud";
  for (int f = run.warm_frames; f < frames; f += period) exec += "; t_after " + std::to_string(f) + " t_sample";
  exec += "; map bench";
  const std::string out = home + "/output.txt";
  const std::string cmd = "cd '" + home + "' && XDG_RUNTIME_DIR='" + home + "' XDG_DATA_HOME='" + home + "/xdg' HOME='" + home + "' '" +
                          KV_BUILD_BIN_DIR "/kolvar' --data '" KV_SOURCE_DIR "/data' --fixed-dt 0.033 --frames " +
                          std::to_string(frames + 20) + " --test-lib '" KV_BUILD_BIN_DIR
                          "/../lib/doubles/libgame_doubles.so' --input '" + home + "/drive.inp' --exec '" + exec +
                          "' </dev/null >'" + out + "' 2>&1";
  const int status = std::system(cmd.c_str());
  {
    std::ifstream in(out);
    std::stringstream ss;
    ss << in.rdbuf();
    r.output = ss.str();
  }
  std::filesystem::remove_all(home, ec);
  r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;

  std::vector<sample_t> samples;
  std::istringstream lines(r.output);
  for (std::string line; std::getline(lines, line);) {
    const size_t at = line.find("[doubles] sample cars ");
    sample_t s{};
    if (at != std::string::npos && std::sscanf(line.c_str() + at, "[doubles] sample cars %d cpu %lf", &s.cars, &s.cpu) == 2)
      samples.push_back(s);
  }
  if (samples.size() < 2 || samples.back().cpu <= samples.front().cpu) return r;
  r.samples = static_cast<int>(samples.size());
  double cars = 0.0;
  for (const sample_t& s : samples) cars += s.cars;
  r.mean_cars = cars / static_cast<double>(samples.size());
  const double simulated = static_cast<double>(samples.size() - 1) * period * frame_step;
  r.ratio = simulated / (samples.back().cpu - samples.front().cpu);
  r.measured = true;
  return r;
}

}  // namespace

// The host's last error line, or its last line.
std::string last_error(const std::string& output) {
  std::istringstream lines(output);
  std::string last, error;
  for (std::string line; std::getline(lines, line);) {
    if (line.find(" E ") != std::string::npos || line.find("Aborted") != std::string::npos) error = line;
    if (!line.empty()) last = line;
  }
  return error.empty() ? last : error;
}

constexpr const char* usage =
    "usage: world_run [MAP.mbd]\n"
    "  Runs the world twice (full and light traffic) on the generated ring map, or on the map file given,\n"
    "  and prints the simulated time over CPU time of each run with its goal.\n";

// world_run [MAP.mbd]: on the generated ring map, or on the map given.
int main(int argc, char** argv) {
  if (argc > 2) {
    std::fputs(usage, stderr);
    return 2;
  }
  const std::string map = argc > 1 ? argv[1] : KV_WORLD_RUN_MAP;
  if (map == "--help" || map == "-h") {
    std::fputs(usage, stdout);
    return 2;
  }
  std::error_code ec;
  if (!std::filesystem::is_regular_file(map, ec)) {
    std::fprintf(stderr, "world_run: no map file %s\n", map.c_str());
    std::fputs(usage, stderr);
    return 2;
  }
  const run_t runs[] = {{"full traffic", "1.0", 4200, 1800}, {"light traffic", "0.94", 600, 1800}};
  const double goals[] = {120.0, 200.0};
  int failed = 0;
  for (int k = 0; k < 2; ++k) {
    const result_t r = run_world(runs[k], map);
    if (r.measured)
      std::printf("world_run %s: mean active cars %.1f, simulated time over CPU time %.1f (goal %.0f or more), %d samples\n",
                  runs[k].name, r.mean_cars, r.ratio, goals[k], r.samples);
    if (!r.ok) {
      std::printf("world_run %s: the host stopped early: %s\n", runs[k].name, last_error(r.output).c_str());
      failed = 1;
    }
  }
  return failed;
}
