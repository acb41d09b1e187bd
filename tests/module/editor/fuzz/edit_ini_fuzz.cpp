// The /edit.ini reader on any bytes: it refuses or accepts without reading
// past them, and what it accepts encodes to bytes that read back the same.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "editor/edit_ini.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  edit_ini_t first;
  const char* cause = nullptr;
  if (!edit_ini_decode(data, size, first, &cause)) {
    if (!cause) std::abort();
    return 0;
  }
  uint8_t once[edit_ini_size], twice[edit_ini_size];
  edit_ini_encode(first, once);
  edit_ini_t second;
  if (!edit_ini_decode(once, sizeof once, second, &cause)) std::abort();
  edit_ini_encode(second, twice);
  if (std::memcmp(once, twice, sizeof once) != 0) std::abort();
  return 0;
}
