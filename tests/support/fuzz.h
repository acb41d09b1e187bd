// Helpers for the fuzz targets: a check that stops the run where libFuzzer
// (or the replay in the ordinary builds) reports it, and a quiet log.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "vx/log.h"

#define FUZZ_CHECK(cond)                                                           \
  do {                                                                             \
    if (!(cond)) {                                                                 \
      std::fprintf(stderr, "%s:%d: fuzz check failed: %s\n", __FILE__, __LINE__, #cond); \
      std::abort();                                                                \
    }                                                                              \
  } while (0)

// The engine's log lines would drown libFuzzer's; keep only errors.
inline void fuzz_quiet() {
  static bool done = (vx_log_set_print_level(VX_LOG_ERROR + 1), true);
  (void)done;
}
