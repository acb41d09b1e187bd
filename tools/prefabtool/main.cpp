// prefabtool: builds a prefab file from its readable form and dumps one back.
//
//   prefabtool build IN.txt OUT.pfb
//   prefabtool dump IN.pfb [OUT.txt]
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "prefab_text.h"
#include "write_file.h"

namespace {

// Binary mode keeps the bytes as they are on disk. A prefab's offsets and its check for leftover
// bytes depend on that. False when the file cannot be opened.
bool read_file(const char* path, std::string& out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  return true;
}

int usage() {
  std::fprintf(stderr, "usage: prefabtool build IN.txt OUT.pfb\n       prefabtool dump IN.pfb [OUT.txt]\n");
  return 2;
}

}  // namespace

// Exits 0 on success, 1 when a file or its content is refused, and 2 for a wrong command line. The
// input is read before the command word is looked at, so an unreadable path is reported first even
// if the command is unknown.
int main(int argc, char** argv) {
  if (argc < 3) return usage();
  std::string in;
  if (!read_file(argv[2], in)) {
    std::fprintf(stderr, "prefabtool: cannot read %s\n", argv[2]);
    return 1;
  }
  std::string error;
  if (std::strcmp(argv[1], "build") == 0 && argc == 4) {
    std::vector<uint8_t> out;
    if (!prefabtool::build(in, &out, &error)) {
      std::fprintf(stderr, "prefabtool: %s: %s\n", argv[2], error.c_str());
      return 1;
    }
    // Reached only once the whole text has been built, so a refused text never touches the output
    // path.
    if (!write_file_atomic(argv[3], out.data(), out.size())) {
      std::fprintf(stderr, "prefabtool: cannot write %s\n", argv[3]);
      return 1;
    }
    return 0;
  }
  if (std::strcmp(argv[1], "dump") == 0 && argc <= 4) {
    std::string text;
    if (!prefabtool::dump(std::vector<uint8_t>(in.begin(), in.end()), &text, &error)) {
      std::fprintf(stderr, "prefabtool: %s: %s\n", argv[2], error.c_str());
      return 1;
    }
    // Without an output path the text goes to stdout.
    if (argc == 3) {
      std::fwrite(text.data(), 1, text.size(), stdout);
      return 0;
    }
    if (!write_file_atomic(argv[3], text.data(), text.size())) {
      std::fprintf(stderr, "prefabtool: cannot write %s\n", argv[3]);
      return 1;
    }
    return 0;
  }
  return usage();
}
