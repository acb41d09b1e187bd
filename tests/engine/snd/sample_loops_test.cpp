// The sample data's looped sounds join their end to their start without a
// step: a loop that jumps clicks every time round (an engine loop ticks a few
// times a second), one whose level falls or rises at the join throbs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "snd/decoder.h"

namespace {

namespace fs = std::filesystem;
const fs::path data = fs::path(KV_SOURCE_DIR) / "data";

std::string text_of(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The files the definitions play looped: a make's sound marked ";loop" or
// pitched over an rpm range (five fields), a model look's "|loop".
std::set<fs::path> defined_loops() {
  std::set<fs::path> out;
  static const std::regex make_sound("snd[0-9]+:\"([^\";]+\\.ogg)(;loop|(;[0-9.]+){4})\"");
  static const std::regex look_sound(":(/sounds/[^|\"]+)\\|loop");
  for (const auto& e : fs::recursive_directory_iterator(data)) {
    if (!e.is_regular_file() || e.path().extension() != ".def") continue;
    const std::string text = text_of(e.path());
    const std::string rel = fs::relative(e.path(), data).generic_string();
    for (std::sregex_iterator it(text.begin(), text.end(), make_sound), end; it != end; ++it) {
      // A make's sounds sit in its own share folder or its kind's.
      const fs::path make = e.path().parent_path().parent_path();
      const fs::path own = make / "share" / (*it)[1].str(), kind = make.parent_path() / "share" / (*it)[1].str();
      out.insert(fs::is_regular_file(own) ? own : kind);
    }
    for (std::sregex_iterator it(text.begin(), text.end(), look_sound), end; it != end; ++it)
      out.insert(data / (*it)[1].str().substr(1));
  }
  return out;
}

// The loops the game's code plays by name.
const char* const code_loops[] = {
    "sounds/world/hum.wav",
    "sounds/environment/rain.ogg",
    "sounds/environment/rain_inside.ogg",
    "sounds/ui/gas_flow.ogg",
    "sounds/environment/car_beetle_1.ogg",
    "sounds/environment/car_pickup_3.ogg",
    "sounds/environment/motorcycle_harley_1.ogg",
    "sounds/environment/city_loop_1.ogg",
    "sounds/environment/city_loop_2.ogg",
    "sounds/environment/city_loop_3.ogg",
    "sounds/environment/sirene_1.ogg",
    "sounds/environment/sirene_5.ogg",
    "sounds/environment/boat.ogg",
    "sounds/environment/mill_loop.ogg",
    "sounds/environment/dock_loop_1.ogg",
    "sounds/environment/dock_loop_2.ogg",
    "makes/truck/share/jakebrake_1.ogg",
};

std::vector<float> mono_samples(const fs::path& p, int* rate) {
  std::ifstream in(p, std::ios::binary);
  auto bytes = std::make_shared<const std::vector<uint8_t>>(std::istreambuf_iterator<char>(in),
                                                           std::istreambuf_iterator<char>());
  std::string cause;
  auto d = vx::snd::open_decoder(p.c_str(), bytes, &cause);
  if (!d) {
    ADD_FAILURE() << p << ": " << cause;
    return {};
  }
  *rate = d->rate();
  std::vector<float> out;
  std::vector<int16_t> block(4096), scratch;
  for (long n; (n = vx::snd::read_mixed(*d, 1, block.data(), 4096, &scratch)) > 0;)
    for (long k = 0; k < n; ++k) out.push_back(block[k] / 32768.0f);
  return out;
}

double rms_db(const std::vector<float>& x, size_t from, size_t to) {
  double sum = 0;
  for (size_t k = from; k < to; ++k) sum += static_cast<double>(x[k]) * x[k];
  return 10.0 * std::log10(sum / static_cast<double>(to - from) + 1e-12);
}

TEST(sample_loops, every_looped_sound_joins_its_end_to_its_start_without_a_step) {
  std::set<fs::path> loops = defined_loops();
  EXPECT_GE(loops.size(), 10u) << "the scan finds the makes' engine loops";
  for (const char* name : code_loops) loops.insert(data / name);
  for (const fs::path& p : loops) {
    SCOPED_TRACE(fs::relative(p, data).string());
    int rate = 0;
    const std::vector<float> x = mono_samples(p, &rate);
    ASSERT_GT(x.size(), static_cast<size_t>(rate) / 5) << "a loop of at least a fifth of a second";
    // The join against the steps inside: a tone's steps are small, so a jump stands out; noise steps
    // anywhere, so its join may step as far as its steps do.
    std::vector<float> steps;
    for (size_t k = 0; k + 1 < x.size(); ++k) steps.push_back(std::fabs(x[k + 1] - x[k]));
    std::nth_element(steps.begin(), steps.begin() + steps.size() * 999 / 1000, steps.end());
    const float usual = steps[steps.size() * 999 / 1000];
    const float join = std::fabs(x.front() - x.back());
    EXPECT_LE(join, 2.0f * usual + 0.003f) << "the join steps " << join << ", the file's steps reach " << usual;
    // The level either side of the join: 50 ms at each end.
    const size_t w = static_cast<size_t>(rate) / 20;
    const double head = rms_db(x, 0, w), tail = rms_db(x, x.size() - w, x.size());
    EXPECT_NEAR(head, tail, 4.0) << "the level at the end against the start";
  }
}

}  // namespace
