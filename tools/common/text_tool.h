// The command line of the tools that turn a binary file into its readable
// text and back:
//
//   TOOL build IN.txt OUT.bin
//   TOOL dump IN.bin [OUT.txt]
//
// Output goes through write_file_atomic; a failure is reported on stderr
// with the tool's name and the file, and the exit status is 1 (2 for usage).
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "write_file.h"

struct text_tool_t {
  const char* name;
  const char* binary_ext;  // "mbd", "pfb"
  // Each returns false with the cause in *error.
  bool (*build)(const std::string& text, std::vector<uint8_t>* out, std::string* error);
  bool (*dump)(const std::vector<uint8_t>& bytes, std::string* text, std::string* error);
};

inline int run_text_tool(const text_tool_t& tool, int argc, char** argv) {
  auto usage = [&] {
    std::fprintf(stderr, "usage: %s build IN.txt OUT.%s\n       %s dump IN.%s [OUT.txt]\n", tool.name, tool.binary_ext,
                 tool.name, tool.binary_ext);
    return 2;
  };
  const bool build = argc == 4 && std::strcmp(argv[1], "build") == 0;
  const bool dump = (argc == 3 || argc == 4) && std::strcmp(argv[1], "dump") == 0;
  if (!build && !dump) return usage();
  std::string in;
  if (!read_file(argv[2], in)) {
    std::fprintf(stderr, "%s: cannot read %s\n", tool.name, argv[2]);
    return 1;
  }
  std::string error;
  std::vector<uint8_t> bytes;
  std::string text;
  const bool ok =
      build ? tool.build(in, &bytes, &error) : tool.dump(std::vector<uint8_t>(in.begin(), in.end()), &text, &error);
  if (!ok) {
    std::fprintf(stderr, "%s: %s: %s\n", tool.name, argv[2], error.c_str());
    return 1;
  }
  if (dump && argc == 3) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
  }
  const bool written = build ? write_file_atomic(argv[3], bytes.data(), bytes.size())
                             : write_file_atomic(argv[3], text.data(), text.size());
  if (!written) {
    std::fprintf(stderr, "%s: cannot write %s\n", tool.name, argv[3]);
    return 1;
  }
  return 0;
}
