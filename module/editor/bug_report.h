// One entry of a map bug file: a line "status;?;x;y;z" (whole numbers for the
// place); a line of another shape moves the cursor on without a place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct bug_report_entry_t {
  bool has_place = false;
  std::string status;
  float place[3] = {0, 0, 0};
};

// The line at entry (the first when entry is outside the lines), read whole
// however long; entry moves to the next line. False, entry kept, for a file
// without lines.
bool bug_report_read_entry(const uint8_t* bytes, size_t size, int32_t& entry, bug_report_entry_t& out);
