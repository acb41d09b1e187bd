// Binds the module to the real engine library for a test.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include "base/engine_api.h"
#include "vx/host.h"

inline void* engine_library() {
  static void* h = dlopen(KV_BUILD_LIB_DIR "/libvxshared.so", RTLD_NOW | RTLD_NOLOAD);
  return h;
}

inline void* model_library() {
  static void* h = dlopen(KV_BUILD_LIB_DIR "/libzsm.so", RTLD_NOW);
  return h;
}

class module_test : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(bind_engine_api(engine_library())); }
  void TearDown() override { vx_processes_shutdown(); }
};
