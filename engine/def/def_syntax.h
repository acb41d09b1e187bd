// Character classes of the definition syntax, shared by the reader and the
// writer (format.md).
#pragma once

#include <cstring>

#include "vx/def.h"

namespace vx::def {

inline bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Ends a bare word: a name, a key or a bare value.
inline bool ends_word(char c) { return is_blank(c) || c == '{' || c == '}' || c == ':' || c == '"' || c == '\0'; }

// A name or key the writer can write and the reader reads back the same.
inline bool valid_key(const char* key) {
  if (!key || !*key) return false;
  size_t n = std::strlen(key);
  if (n > DEF_MAX_KEY || (key[0] == '/' && key[1] == '/')) return false;
  for (size_t i = 0; i < n; ++i)
    if (ends_word(key[i]) || static_cast<unsigned char>(key[i]) < 0x20) return false;
  return true;
}

}  // namespace vx::def
