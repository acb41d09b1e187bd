// stamptool IN.txt OUT.stamp: a terrain stamp file from its cells as text,
// written through a temporary file and a rename.
//
// The text: one row of cells a line, each cell a number 0 .. 255 (0 keeps
// the side material, 15 is full stamp material, others a corner mask);
// every row as long as the first, at most 255 rows of 255 cells. '#' to the
// end of a line is a comment.
//
// The file: byte 0 the width, byte 1 the height, then the cells row by row.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "write_file.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: stamptool IN.txt OUT.stamp\n");
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::fprintf(stderr, "stamptool: cannot read %s\n", argv[1]);
    return 1;
  }
  std::vector<std::vector<int>> rows;
  std::string line;
  for (int n = 1; std::getline(in, line); ++n) {
    if (size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::istringstream cells(line);
    std::vector<int> row;
    int v;
    while (cells >> v) row.push_back(v);
    if (!cells.eof()) {
      std::fprintf(stderr, "stamptool: %s:%d: cells are numbers\n", argv[1], n);
      return 1;
    }
    if (row.empty()) continue;
    for (int c : row)
      if (c < 0 || c > 255) {
        std::fprintf(stderr, "stamptool: %s:%d: a cell is 0 .. 255\n", argv[1], n);
        return 1;
      }
    if (!rows.empty() && row.size() != rows[0].size()) {
      std::fprintf(stderr, "stamptool: %s:%d: every row is as long as the first\n", argv[1], n);
      return 1;
    }
    rows.push_back(row);
  }
  if (rows.empty() || rows.size() > 255 || rows[0].size() > 255) {
    std::fprintf(stderr, "stamptool: %s: 1 .. 255 rows of 1 .. 255 cells\n", argv[1]);
    return 1;
  }
  std::string bytes = {static_cast<char>(rows[0].size()), static_cast<char>(rows.size())};
  for (const auto& row : rows)
    for (int c : row) bytes += static_cast<char>(c);
  if (write_file_atomic(argv[2], bytes.data(), bytes.size())) return 0;
  std::fprintf(stderr, "stamptool: cannot write %s\n", argv[2]);
  return 1;
}
