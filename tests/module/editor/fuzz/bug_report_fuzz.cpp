// The bug-file reader on any bytes: every file with a byte has an entry, the
// cursor stays within its lines and comes back to the first after the last.
#include <cstdint>
#include <cstdlib>

#include "editor/bug_report.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  size_t lines = 0;
  for (size_t k = 0; k < size; ++k)
    if (data[k] == '\n' || k + 1 == size) ++lines;
  int32_t entry = -3;
  bug_report_entry_t e;
  for (size_t k = 0; k <= lines; ++k) {
    const bool read = bug_report_read_entry(data, size, entry, e);
    if (read != (size > 0)) std::abort();
    if (!read) return 0;
    if (entry < 1 || static_cast<size_t>(entry) > lines) std::abort();
    if (e.has_place && e.status.find(';') != std::string::npos) std::abort();
  }
  if (entry != 1) std::abort();
  return 0;
}
