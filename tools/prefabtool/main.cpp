// prefabtool: builds a prefab file from its readable form and dumps one back.
//
//   prefabtool build IN.txt OUT.pfb
//   prefabtool dump IN.pfb [OUT.txt]
#include "prefab_text.h"
#include "text_tool.h"

int main(int argc, char** argv) {
  static const text_tool_t tool = {"prefabtool", "pfb", prefabtool::build, prefabtool::dump};
  return run_text_tool(tool, argc, argv);
}
