/*
 * Formats the road world's printf-style lines into a 1024-byte buffer, cutting longer ones, and
 * hands them to the engine channel, or to standard error while that channel is null.
 */
#include "road/engine_services.h"

#include <cstdarg>
#include <cstdio>

namespace {

void road_log(void (*channel)(const char*, ...), const char* fmt, va_list ap) {
  char line[1024];
  vsnprintf(line, sizeof line, fmt, ap);
  if (channel)
    channel("%s", line);
  else
    fprintf(stderr, "%s\n", line);
}

}  // namespace

void road_error(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  road_log(vxapi::error, fmt, ap);
  va_end(ap);
}

void road_message(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  road_log(vxapi::message, fmt, ap);
  va_end(ap);
}
