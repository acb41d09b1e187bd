// Reader of the matter names file.
//
// The names file is text: blank lines and lines starting with '#' are
// skipped; the first line left is "matters N"; then
// exactly N lines "INDEX NAME", INDEX 0..255, each index once, NAME made of
// letters, digits, '_' and '-' (at most 63; it becomes part of a file name).
// A file that breaks any of this is refused whole.
#include "matter/matter_file.h"

#include <cctype>
#include <vector>

#include "vx/api.h"

namespace vx::matter {

namespace {

bool valid_name(const std::string& n) {
  if (n.empty() || n.size() > MATTER_NAME_MAX) return false;
  for (char c : n)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-') return false;
  return true;
}

bool whole_number(const std::string& t, int* out) {
  if (t.empty() || t.size() > 6) return false;
  for (char c : t)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  *out = std::stoi(t);
  return true;
}

std::vector<std::string> words_of(const std::string& line) {
  std::vector<std::string> w;
  size_t p = 0;
  while (p < line.size()) {
    while (p < line.size() && std::isspace(static_cast<unsigned char>(line[p]))) ++p;
    size_t b = p;
    while (p < line.size() && !std::isspace(static_cast<unsigned char>(line[p]))) ++p;
    if (p > b) w.push_back(line.substr(b, p - b));
  }
  return w;
}

}  // namespace

bool parse_matter_names(const char* file, const std::string& text, std::string (&names)[MATTER_MAX]) {
  std::string staged[MATTER_MAX];
  int declared = -1, seen = 0, line_no = 0, last_line = 0;
  auto fail = [&](int line, const char* cause) {
    ::error("[matter] Cannot read '%s' (line %d: %s)", file, line, cause);
    return false;
  };
  size_t p = 0;
  while (p < text.size()) {
    size_t nl = text.find('\n', p);
    if (nl == std::string::npos) nl = text.size();
    std::string line = text.substr(p, nl - p);
    p = nl + 1;
    ++line_no;
    std::vector<std::string> w = words_of(line);
    if (w.empty() || w[0][0] == '#') continue;
    last_line = line_no;
    if (declared < 0) {
      if (w.size() != 2 || w[0] != "matters" || !whole_number(w[1], &declared) || declared > MATTER_MAX)
        return fail(line_no, "expected \"matters N\" with N at most 256");
      continue;
    }
    int index;
    if (seen == declared) return fail(line_no, "more matters than declared");
    if (w.size() != 2 || !whole_number(w[0], &index) || index >= MATTER_MAX)
      return fail(line_no, "expected an index 0..255 and a name");
    if (!valid_name(w[1])) return fail(line_no, "bad matter name");
    if (!staged[index].empty()) return fail(line_no, "index given twice");
    staged[index] = w[1];
    ++seen;
  }
  if (declared < 0) return fail(line_no, "no \"matters N\" line");
  if (seen < declared) return fail(last_line, "fewer matters than declared");
  for (int i = 0; i < MATTER_MAX; ++i) names[i] = std::move(staged[i]);
  return true;
}

}  // namespace vx::matter
