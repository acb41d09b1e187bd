// zsmtool model|anim IN.txt OUT: writes a model (.zsm) or an animation
// (.zsa) from the text of box_text.h, through a temporary file and a rename.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "box_text.h"
#include "write_file.h"

int main(int argc, char** argv) {
  if (argc != 4 || (std::string(argv[1]) != "model" && std::string(argv[1]) != "anim")) {
    std::fprintf(stderr, "usage: zsmtool model|anim IN.txt OUT\n");
    return 2;
  }
  std::ifstream in(argv[2], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "zsmtool: cannot read %s\n", argv[2]);
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  std::string why;
  std::vector<uint8_t> bytes;
  bool ok;
  if (std::string(argv[1]) == "model") {
    zsmf::model_t m;
    ok = zsmtool::parse_model(text.str(), argv[2], &m, &why) && zsmf::write_model(m, &bytes, &why);
  } else {
    zsmf::anim_t a;
    ok = zsmtool::parse_anim(text.str(), argv[2], &a, &why) && zsmf::write_anim(a, &bytes, &why);
  }
  if (!ok) {
    std::fprintf(stderr, "zsmtool: %s\n", why.c_str());
    return 1;
  }
  if (!write_file_atomic(argv[3], bytes.data(), bytes.size())) {
    std::fprintf(stderr, "zsmtool: cannot write %s\n", argv[3]);
    return 1;
  }
  return 0;
}
