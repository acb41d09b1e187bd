/*
 * Splits a buffer into lines, picks one by a cursor the caller holds and parses its semicolon
 * fields, so repeated calls walk the file line by line.
 */
#include "editor/bug_report.h"

#include <cstdlib>
#include <vector>

bool bug_report_read_entry(const uint8_t* bytes, size_t size, int32_t& entry, bug_report_entry_t& out) {
  std::vector<std::string> lines;
  std::string line;
  for (size_t k = 0; k < size; ++k) {
    line.push_back(static_cast<char>(bytes[k]));
    if (bytes[k] == '\n') {
      lines.push_back(std::move(line));
      line.clear();
    }
  }
  if (!line.empty()) lines.push_back(std::move(line));
  if (lines.empty()) return false;
  // After the last line the cursor equals the line count, so the next call starts over at the
  // first.
  if (entry < 0 || entry >= static_cast<int32_t>(lines.size())) entry = 0;
  std::string kept = std::move(lines[static_cast<size_t>(entry)]);
  while (!kept.empty() && (kept.back() == '\n' || kept.back() == '\r')) kept.pop_back();
  std::vector<std::string> fields;
  size_t from = 0;
  for (;;) {
    const size_t at = kept.find(';', from);
    fields.push_back(kept.substr(from, at == std::string::npos ? std::string::npos : at - from));
    if (at == std::string::npos) break;
    from = at + 1;
  }
  out = bug_report_entry_t{};
  // Empty fields count: "open;;10;0;-5" has five, field 1 is skipped and the place becomes 10, 0,
  // -5.
  if (fields.size() == 5) {
    out.has_place = true;
    out.status = fields[0];
    for (int k = 0; k < 3; ++k) out.place[k] = static_cast<float>(std::atoi(fields[2 + k].c_str()));
  }
  ++entry;
  return true;
}
