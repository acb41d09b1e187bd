// The picture comparison lets scattered noise pass and fails a changed word
// or a moved edge, naming the worst region.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "support/png_bytes.h"

namespace {

// Runs the picdiff program on generated pictures and checks its exit status and printed report: 0
// for a match, 1 for a difference, 2 when no comparison could be made. Each test gets its own
// temporary directory, where write() puts the PNGs and picdiff() the captured output; tear-down
// removes it.
constexpr int W = 200, H = 150;

// An opaque picture with a ramp across x in one channel and a pattern repeating every 64 rows in
// another: at x = 100, y = 70 they hold 127 and 6.
std::vector<uint32_t> base() {
  std::vector<uint32_t> px(W * H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) px[y * W + x] = 0xFF000000u | static_cast<uint32_t>((x * 255 / W) << 8 | (y & 0x3F));
  return px;
}

struct run_t {
  // Stays -1 unless the program exits by itself.
  int status = -1;
  std::string out;
};

class picdiff_test : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this has to be a writable array.
    char tmpl[] = "/tmp/kv_picdiff_XXXXXX";
    dir_ = mkdtemp(tmpl);
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }
  std::string write(const std::string& name, int w, int h, const std::vector<uint32_t>& px) {
    const std::string path = dir_ + "/" + name;
    // The stream is a temporary, so the file is flushed and closed before its path is returned.
    std::ofstream(path, std::ios::binary) << png_of_texels(w, h, px);
    return path;
  }
  run_t picdiff(const std::string& args) {
    const std::string out = dir_ + "/out.txt";
    const int s = std::system(("'" KV_BUILD_BIN_DIR "/picdiff' " + args + " >'" + out + "' 2>&1").c_str());
    run_t r;
    // A run ended by a signal gives -1, which matches none of the expected statuses.
    r.status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
    std::ifstream f(out);
    // With a zero byte as the delimiter, getline takes the whole report, line breaks included.
    std::getline(f, r.out, '\0');
    return r;
  }
  std::string dir_;
};

TEST_F(picdiff_test, noise_passes_and_a_changed_word_or_a_moved_edge_fails) {
  const std::string ref = write("ref.png", W, H, base());
  std::vector<uint32_t> noise = base();
  // Every 401st pixel off by a whole channel: 0.25 % of the picture, spread out.
  for (size_t i = 0; i < noise.size(); i += 401) noise[i] ^= 0x00FF0000u;
  // The changed block is 40 x 12 pixels, 480 in one place, while the noise touches 75 spread over
  // the whole picture.
  std::vector<uint32_t> word = base();
  for (int y = 40; y < 52; ++y)
    for (int x = 60; x < 100; ++x) word[y * W + x] = (x / 3 + y) % 2 ? 0xFFFFFFFFu : 0xFF000000u;
  std::vector<uint32_t> edge = base(), edge_moved = base();
  for (int y = 20; y < 130; ++y) edge[y * W + 50] = edge_moved[y * W + 70] = 0xFFFFFFFFu;
  struct {
    const char* name;
    std::vector<uint32_t> now;
    std::vector<uint32_t> was;
    int status;
  } cases[] = {
      {"the same", base(), base(), 0},
      {"scattered noise", noise, base(), 0},
      {"a word changed", word, base(), 1},
      {"a line moved 20 px", edge_moved, edge, 1},
  };
  for (auto& c : cases) {
    // The reference goes first and the new picture second.
    const std::string a = write("a.png", W, H, c.was), b = write("b.png", W, H, c.now);
    run_t r = picdiff("'" + a + "' '" + b + "' --diff '" + dir_ + "/d.png'");
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.out;
    EXPECT_NE(r.out.find("worst region"), std::string::npos) << c.name << ": " << r.out;
    EXPECT_EQ(access((dir_ + "/d.png").c_str(), R_OK), 0) << c.name;
  }
  run_t r = picdiff("'" + ref + "' '" + write("word.png", W, H, word) + "'");
  // The word covers x 60 to 99 and y 40 to 51. The expected region starts at multiples of 32 and
  // holds 32 of its 40 columns; the regions to the left and right hold four each.
  EXPECT_NE(r.out.find("worst region x 64..95 y 32..63"), std::string::npos) << r.out;
}

TEST_F(picdiff_test, other_sizes_unreadable_files_and_bad_options_are_not_a_match) {
  const std::string ref = write("ref.png", W, H, base());
  const std::string small = write("small.png", 20, 10, std::vector<uint32_t>(200, 0xFF00FF00u));
  // Only the first 100 bytes are kept, so the file starts as a PNG but breaks off.
  std::ofstream(dir_ + "/cut.png", std::ios::binary) << png_of_texels(W, H, base()).substr(0, 100);
  EXPECT_EQ(picdiff("'" + ref + "' '" + small + "'").status, 2);
  EXPECT_EQ(picdiff("'" + ref + "' '" + dir_ + "/cut.png'").status, 2);
  EXPECT_EQ(picdiff("'" + ref + "' '" + dir_ + "/none.png'").status, 2);
  // A share that is not a number, and below it a missing second picture, must both give 2 rather
  // than the 1 of a real difference.
  EXPECT_EQ(picdiff("'" + ref + "' '" + ref + "' --share much").status, 2);
  EXPECT_EQ(picdiff("'" + ref + "'").status, 2);
}

}  // namespace
