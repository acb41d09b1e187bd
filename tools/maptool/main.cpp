// maptool: builds a map file from its readable form and dumps one back.
//
//   maptool build IN.txt OUT.mbd
//   maptool dump IN.mbd [OUT.txt]
#include "map_text.h"
#include "text_tool.h"

int main(int argc, char** argv) {
  static const text_tool_t tool = {"maptool", "mbd",
                                   [](const std::string& text, std::vector<uint8_t>* out, std::string* error) {
                                     return map_text_build(text, *out, error);
                                   },
                                   [](const std::vector<uint8_t>& bytes, std::string* text, std::string* error) {
                                     return map_text_dump(bytes, *text, error);
                                   }};
  return run_text_tool(tool, argc, argv);
}
