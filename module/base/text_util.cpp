#include "base/text_util.h"

#include <cstring>

#include "vx/text.h"

char* strncpy_z(char* dst, const char* src, size_t n) {
  // v_stpncpy already stops one short of n and terminates; with n = 0 there
  // is no room even for the zero.
  if (!dst || n == 0) return dst;
  return v_stpncpy(dst, src, n);
}

const char* cvar_string_value(const cvar_t* cvar) { return cvar ? cvar->string_value() : ""; }

bool is_plain_name(const char* name) {
  if (!name || !*name || !std::strcmp(name, ".") || !std::strcmp(name, "..")) return false;
  return !std::strpbrk(name, "/\\:");
}

bool is_device_path(const char* path) {
  if (!path || path[0] != '/' || std::strpbrk(path, "\\:")) return false;
  for (const char* p = path; *p == '/';) {
    const char* start = p + 1;
    const char* end = std::strchr(start, '/');
    const size_t len = end ? static_cast<size_t>(end - start) : std::strlen(start);
    if (len == 0 || (len == 1 && start[0] == '.') || (len == 2 && start[0] == '.' && start[1] == '.')) return false;
    if (!end) break;
    p = end;
  }
  return true;
}
