// The game's command line: switches ("-map") and the words after each.
#include <strings.h>

#include <string>
#include <vector>

#include "vx/api.h"
#include "vx/host.h"

namespace {

struct cdl_state_t {
  std::vector<std::string> words;  // words[0] is the program
  size_t group = 0;                // position of the switch last found
  size_t group_len = 0;            // words of that group, the switch included
};

cdl_state_t& cdl() {
  static cdl_state_t s;
  return s;
}

bool is_switch(const std::string& w) { return w.size() > 1 && w[0] == '-'; }

}  // namespace

extern "C" void vx_host_start(int argc, const char* const* argv) {
  cdl_state_t& s = cdl();
  s.words.clear();
  for (int i = 0; i < argc; ++i) s.words.emplace_back(argv[i] ? argv[i] : "");
  s.group = s.group_len = 0;
}

extern "C" int _cdl_param(const char* name, int min_words) {
  cdl_state_t& s = cdl();
  if (!name) return 0;
  for (size_t i = 1; i < s.words.size(); ++i) {
    if (strcasecmp(s.words[i].c_str(), name) != 0) continue;
    size_t n = 1;
    while (i + n < s.words.size() && !is_switch(s.words[i + n])) ++n;
    if (static_cast<int>(n) < min_words) continue;
    s.group = i;
    s.group_len = n;
    return static_cast<int>(i);
  }
  s.group = s.group_len = 0;
  return 0;
}

extern "C" int cdl_argc(void) { return static_cast<int>(cdl().group_len); }

extern "C" const char* cdl_argv(int index) {
  cdl_state_t& s = cdl();
  if (index < 0 || static_cast<size_t>(index) >= s.group_len) return "";
  return s.words[s.group + static_cast<size_t>(index)].c_str();
}
