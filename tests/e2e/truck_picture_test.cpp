// The own truck's picture on the notebook's trucks page, in the product's
// own career on the sample map: drawn through its masked material (the mask
// first, then the picture added), and on the OpenGL device cut out against
// the page, the page's own colour round the truck.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support/host_run.h"
#include "support/png_picture.h"

namespace {

// The map's career, the key n, then a click on the notebook's "Trucks" tab.
const char trucks_page_script[] =
    "1 wait \"world 'usa'\" 3000\n60 tap n\n1 wait \"[ui] show menu/notebook\" 300\n"
    "20 cursor 405 24\n22 tap mouse1\n1 wait \"[ui] show notebook/trucks\" 300\n";

// The lines of the last frame of a recorded run.
std::vector<std::string> last_frame(const std::vector<std::string>& lines) {
  size_t at = lines.size();
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i] == "begin_frame") at = i;
  return at < lines.size() ? std::vector<std::string>(lines.begin() + static_cast<long>(at), lines.end())
                           : std::vector<std::string>();
}

TEST(truck_picture, the_trucks_page_draws_the_own_trucks_picture_mask_first_through_the_masked_instance) {
  host_home_t home;
  const std::string trace = home.path() + "/trace.txt";
  std::ofstream(home.path() + "/input.txt") << trucks_page_script << "20 console quit\n";
  host_result_t r = run_host(home, "--fixed-dt 0.033 --frames 3000 --verbose --input input.txt --trace '" + trace +
                                       "' -map usa");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  ASSERT_TRUE(r.has("[ui] show notebook/trucks")) << r.output;
  const std::vector<std::string> frame = last_frame(read_lines(trace));
  ASSERT_FALSE(frame.empty());

  // The picture's proto, then its two passes' blends in order.
  std::vector<std::string> blends;
  bool in_picture = false;
  std::set<std::string> instances;
  const std::regex proto_line("^proto #[0-9]+ \\S+ (\\S+) ");
  for (const std::string& l : frame) {
    std::smatch m;
    if (std::regex_search(l, m, proto_line)) {
      instances.insert(m[1].str());
      in_picture = l.find(" /materials/ui/truck_icon0.mat ui.masked ") != std::string::npos;
    }
    if (in_picture && l.rfind("blend_func ", 0) == 0) blends.push_back(l);
  }
  const std::vector<std::string> mask_then_picture = {"blend_func 3 0", "blend_func 1 1"};
  EXPECT_EQ(blends, mask_then_picture) << "the own truck's picture, the mask modulating, the picture added";

  // What the page draws with, kept as a recorded run: the sample data's
  // coverage counts it.
  const std::vector<std::string> drawn(instances.begin(), instances.end());
  EXPECT_EQ(golden_lines(KV_SOURCE_DIR "/tests/e2e/golden/trucks_page_instances.txt", drawn), drawn);
}

bool near(const uint8_t* a, const uint8_t* b) {
  for (int k = 0; k < 3; ++k)
    if (std::abs(a[k] - b[k]) > 6) return false;
  return true;
}

// The own truck's picture stands at 30..94, 505..545 (800 x 600, top left);
// the page beside it, right of the picture, is the colour round the truck.
TEST(truck_picture, on_the_opengl_device_the_picture_is_cut_out_against_the_page) {
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  host_home_t home;
  std::ofstream(home.path() + "/input.txt") << trucks_page_script
                                            << "10 cursor 790 590\n30 tap f10\n30 wait \"screen shot:\" 100\n";
  host_result_t r = run_host(home, "--gfx gl --fixed-dt 0.033 --frames 3000 --input input.txt -map usa");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  const picture_t p = read_picture(home.path() + "/xdg/kolvar/screenshots/klvr_00000.png");
  ASSERT_EQ(p.width, 800) << r.output;
  ASSERT_EQ(p.height, 600);
  const uint8_t* page = p.at(110, 525);
  // The picture's four corners are the page's colour, no backdrop of its own.
  for (const auto& [x, y] : {std::pair{32, 507}, std::pair{92, 507}, std::pair{32, 543}, std::pair{92, 543}})
    EXPECT_TRUE(near(p.at(x, y), page)) << x << "," << y << ": " << int(p.at(x, y)[0]) << " " << int(p.at(x, y)[1])
                                        << " " << int(p.at(x, y)[2]) << " against the page's " << int(page[0]) << " "
                                        << int(page[1]) << " " << int(page[2]);
  // And the truck stands in it.
  int truck = 0;
  for (int y = 510; y < 540; ++y)
    for (int x = 40; x < 85; ++x) truck += !near(p.at(x, y), page);
  EXPECT_GT(truck, 100) << "the truck in its picture";
}

}  // namespace
