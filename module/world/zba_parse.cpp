/*
 * Reads the position from the scanner's current state, so report before scanning on.
 */
#include "world/zba_parse.h"

#include "base/engine_api.h"
#include "world/zba_scan.h"

void zba_parse_message(const char* text) {
  vxapi::error("\\m[zba parse] %s:%d %s [ token '%s' ]\n", zba_scan_file(), zba_scan_line(), text,
               zba_scan_last_text());
}
