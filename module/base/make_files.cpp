/*
 * Builds paths to make files and cuts field lists. find_make_file goes from the most specific
 * folder to the most shared, writing each candidate over the last in out.
 */
#include "base/make_files.h"

#include <cstdarg>
#include <cstdio>

#include "base/engine_api.h"
#include "base/text_util.h"
#include "vx/vfs.h"

bool make_path(char* out, size_t size, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  const int n = std::vsnprintf(out, size, fmt, ap);
  va_end(ap);
  // vsnprintf returns the length the whole text needs, so n equal to size already means a cut.
  if (n >= 0 && static_cast<size_t>(n) < size) return true;
  vxapi::error("<truck_model_t> path longer than %d characters refused: %s...", static_cast<int>(size) - 1, out);
  // Cleared only after the log line has used the cut text.
  if (size) out[0] = 0;
  return false;
}

bool vfs_file_opens(const char* path) {
  vfs_file_t* f = vxapi::_vfs_open(path, VFS_O_READ, 0666);
  if (!f) return false;
  vxapi::vfs_close(f);
  return true;
}

bool find_make_file(char* out, size_t size, make_file_t what, const char* kind, const char* make, const char* variant,
                    const char* file) {
  if (!is_plain_name(file)) {
    vxapi::error("<truck_model_t> %s %s: '%s' is not a plain file name", make, variant, file);
    if (size) out[0] = 0;
    return false;
  }
  if (!make_path(out, size, "/makes/%s/%s/%s/%s", kind, make, variant, file)) return false;
  if (vfs_file_opens(out)) return true;
  if (what == make_file_t::sound) return make_path(out, size, "/makes/%s/share/%s", kind, file);
  if (!make_path(out, size, "/makes/%s/%s/share/%s", kind, make, file)) return false;
  // A model stops here whether or not the file exists; a material goes on when this path does not
  // open.
  if (what == make_file_t::model || vfs_file_opens(out)) return true;
  return make_path(out, size, "/makes/%s/share/%s", kind, file);
}

std::vector<std::string> split_fields(const char* text, char separator) {
  std::vector<std::string> fields;
  const std::string s = text ? text : "";
  size_t at = 0;
  for (;;) {
    const size_t end = s.find(separator, at);
    std::string f = s.substr(at, end == std::string::npos ? std::string::npos : end - at);
    const size_t first = f.find_first_not_of(" \t");
    const size_t last = f.find_last_not_of(" \t\r\n");
    // Blank fields stay as empty strings to hold their positions: "a; ;b" gives "a", "", "b", and
    // null text gives one empty field.
    fields.push_back(first == std::string::npos ? std::string() : f.substr(first, last - first + 1));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return fields;
}
