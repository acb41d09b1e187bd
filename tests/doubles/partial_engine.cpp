// Exports the log channels only; the last error line can be read back.
#include <cstdarg>
#include <cstdio>

static char last_error[512];

extern "C" __attribute__((visibility("default"))) void error(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(last_error, sizeof last_error, fmt, ap);
  va_end(ap);
}

extern "C" __attribute__((visibility("default"))) void message(const char*, ...) {}

extern "C" __attribute__((visibility("default"))) const char* partial_engine_last_error() { return last_error; }
