// The start every module bench shares: the engine the module brought, bound
// to the module's names.
#pragma once

#include <dlfcn.h>

#include <cstdio>

#include "base/engine_api.h"
#include "vx/host.h"
#include "vx/vfs.h"

// The engine's handle, or null with a line naming the bench.
inline void* bench_bind_engine(const char* bench) {
  void* engine = dlopen(KV_BUILD_LIB_DIR "/libvxshared.so", RTLD_NOW | RTLD_NOLOAD);
  if (!engine || !bind_engine_api(engine)) {
    std::fprintf(stderr, "%s: the engine could not be bound\n", bench);
    return nullptr;
  }
  return engine;
}

// bench_bind_engine, then a fresh file system with data/ as the host's data.
inline bool bench_start_on_data(const char* bench) {
  if (!bench_bind_engine(bench)) return false;
  vx_vfs_reset();
  vx_host_set_option("data", KV_SOURCE_DIR "/data");
  return true;
}
