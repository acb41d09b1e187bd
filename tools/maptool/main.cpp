// maptool: builds a map file from its readable form and dumps one back.
//
//   maptool build IN.txt OUT.mbd
//   maptool dump IN.mbd [OUT.txt]
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "map_text.h"

namespace {

bool read_file(const char* path, std::string& out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  return true;
}

// Through a temporary file beside the target, so that a failed run leaves the old file.
bool write_file(const char* path, const void* data, size_t size) {
  std::string temp = std::string(path) + ".tmp";
  {
    std::ofstream f(temp, std::ios::binary | std::ios::trunc);
    if (!f.write(static_cast<const char*>(data), static_cast<std::streamsize>(size)) || !f.flush()) {
      std::remove(temp.c_str());
      return false;
    }
  }
  if (std::rename(temp.c_str(), path) == 0) return true;
  std::remove(temp.c_str());
  return false;
}

int usage() {
  std::fprintf(stderr, "usage: maptool build IN.txt OUT.mbd\n       maptool dump IN.mbd [OUT.txt]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  std::string in;
  if (!read_file(argv[2], in)) {
    std::fprintf(stderr, "maptool: cannot read %s\n", argv[2]);
    return 1;
  }
  std::string error;
  if (std::strcmp(argv[1], "build") == 0 && argc == 4) {
    std::vector<uint8_t> out;
    if (!map_text_build(in, out, &error)) {
      std::fprintf(stderr, "maptool: %s: %s\n", argv[2], error.c_str());
      return 1;
    }
    if (!write_file(argv[3], out.data(), out.size())) {
      std::fprintf(stderr, "maptool: cannot write %s\n", argv[3]);
      return 1;
    }
    return 0;
  }
  if (std::strcmp(argv[1], "dump") == 0 && argc <= 4) {
    std::string text;
    std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(in.data()), in.size());
    if (!map_text_dump(bytes, text, &error)) {
      std::fprintf(stderr, "maptool: %s: %s\n", argv[2], error.c_str());
      return 1;
    }
    if (argc == 3) {
      std::fwrite(text.data(), 1, text.size(), stdout);
      return 0;
    }
    if (!write_file(argv[3], text.data(), text.size())) {
      std::fprintf(stderr, "maptool: cannot write %s\n", argv[3]);
      return 1;
    }
    return 0;
  }
  return usage();
}
