// The engine log beyond the bound channels: sinks and levels for the host and tests.
#pragma once

#include <cstdarg>

#pragma GCC visibility push(default)

enum vx_log_level_t : int { VX_LOG_VERBOSE = 0, VX_LOG_MESSAGE = 1, VX_LOG_WARNING = 2, VX_LOG_ERROR = 3 };

extern "C" {
// Receives every line after formatting, colour marker included.
using vx_log_sink_fn = void (*)(int level, const char* text, void* user);
void vx_log_add_sink(vx_log_sink_fn fn, void* user);
void vx_log_remove_sink(vx_log_sink_fn fn, void* user);
// Lines at or above the level reach standard error (verbose is off by default).
void vx_log_set_print_level(int level);
void vx_log_history_clear(void);
void vx_logv(int level, const char* fmt, va_list ap);
// For libraries outside the engine: the C library's error() shadows the
// engine's "error" in their symbol lookups, so they log through this.
void vx_log(int level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
}

#pragma GCC visibility pop
