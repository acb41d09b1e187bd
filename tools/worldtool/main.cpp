// worldtool: builds a precompiled world map or sky directory from its
// readable form, or from generated terrain, and dumps a directory back.
//
//   worldtool build IN.txt OUT_DIR
//   worldtool terrain SIZE STEP SEED OUT_DIR
//   worldtool dump DIR [OUT.txt]
//   worldtool heights SIZE SEED OUT.png   the terrain's heights, 16-bit grey
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "world_text.h"
#include "write_file.h"

namespace {

// A directory that cannot be made is not reported by itself: it shows up as the failed write of
// the first file. Writing stops at that failure, and files already written stay. Older files in
// the directory that the new set does not name also stay.
int write_dir(const std::string& dir, const world_files_t& files) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  for (const auto& [name, bytes] : files)
    if (!write_file_atomic(dir + "/" + name, bytes.data(), bytes.size())) {
      std::fprintf(stderr, "worldtool: cannot write %s/%s\n", dir.c_str(), name.c_str());
      return 1;
    }
  return 0;
}

int build(const std::string& text, const char* what, const std::string& dir) {
  world_files_t files;
  std::string error;
  if (!world_text_build(text, &files, &error)) {
    std::fprintf(stderr, "worldtool: %s: %s\n", what, error.c_str());
    return 1;
  }
  return write_dir(dir, files);
}

int usage() {
  std::fprintf(stderr,
               "usage: worldtool build IN.txt OUT_DIR\n       worldtool terrain SIZE STEP SEED OUT_DIR\n"
               "       worldtool dump DIR [OUT.txt]\n       worldtool heights SIZE SEED OUT.png\n");
  // Misuse of the command line exits with 2, while a command that was understood but failed exits
  // with 1.
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  if (std::strcmp(argv[1], "build") == 0 && argc == 4) {
    std::string text, error;
    if (!world_text_read(argv[2], &text, &error)) {
      std::fprintf(stderr, "worldtool: %s\n", error.c_str());
      return 1;
    }
    return build(text, argv[2], argv[3]);
  }
  if (std::strcmp(argv[1], "terrain") == 0 && argc == 6) {
    // The arguments go into the text unparsed, so the record parser does the range checks. The
    // material comes first because the generated parts use material 0.
    const std::string text = "material shaders/terrain/grass.tga\ngenerate size=" + std::string(argv[2]) +
                             " step=" + argv[3] + " seed=" + argv[4] + "\nvtree grid=4\n";
    return build(text, "terrain", argv[5]);
  }
  if (std::strcmp(argv[1], "heights") == 0 && argc == 5) {
    char* end = nullptr;
    const unsigned long size = std::strtoul(argv[2], &end, 10);
    if (*end || size == 0 || size > 4096) {
      std::fprintf(stderr, "worldtool: heights: SIZE must be 1 .. 4096\n");
      return 2;
    }
    const unsigned long seed = std::strtoul(argv[3], &end, 10);
    if (*end) return usage();
    const std::vector<uint8_t> png = world_height_png(static_cast<uint32_t>(size), static_cast<uint32_t>(seed));
    // An empty image means that the encoder failed, and it shares the message of a failed write.
    if (png.empty() || !write_file_atomic(argv[4], png.data(), png.size())) {
      std::fprintf(stderr, "worldtool: cannot write %s\n", argv[4]);
      return 1;
    }
    return 0;
  }
  if (std::strcmp(argv[1], "dump") == 0 && argc <= 4) {
    world_files_t files;
    std::error_code ec;
    // With an error code given, a directory that cannot be opened yields an empty range instead of
    // an exception, so the code is tested after the loop.
    for (const auto& e : std::filesystem::directory_iterator(argv[2], ec)) {
      if (!e.is_regular_file()) continue;
      std::string bytes;
      if (!read_file(e.path().string(), bytes)) {
        std::fprintf(stderr, "worldtool: cannot read %s\n", e.path().c_str());
        return 1;
      }
      // Files are keyed by bare name, which is how the dump looks them up.
      files[e.path().filename().string()] = std::vector<uint8_t>(bytes.begin(), bytes.end());
    }
    if (ec) {
      std::fprintf(stderr, "worldtool: cannot list %s\n", argv[2]);
      return 1;
    }
    std::string text, error;
    if (!world_text_dump(files, &text, &error)) {
      std::fprintf(stderr, "worldtool: %s: %s\n", argv[2], error.c_str());
      return 1;
    }
    // Without an output path the text goes to stdout. Messages go to stderr, so the dump can be
    // piped.
    if (argc == 3) {
      std::fwrite(text.data(), 1, text.size(), stdout);
      return 0;
    }
    if (!write_file_atomic(argv[3], text.data(), text.size())) {
      std::fprintf(stderr, "worldtool: cannot write %s\n", argv[3]);
      return 1;
    }
    return 0;
  }
  return usage();
}
