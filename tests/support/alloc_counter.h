// The count of a stretch of code's allocations, read by any file of a
// program; counting_new.h (in exactly one file) makes the count.
#pragma once

#include <ode/ode.h>

#include <atomic>
#include <cstdlib>

struct alloc_counter_t {
  static std::atomic<bool>& on() {
    static std::atomic<bool> b{false};
    return b;
  }
  static std::atomic<long>& count() {
    static std::atomic<long> c{0};
    return c;
  }
  static void note() {
    if (on()) ++count();
  }
  static void* ode_alloc(dsizeint n) {
    note();
    return std::malloc(n);
  }
  static void* ode_realloc(void* p, dsizeint, dsizeint n) {
    note();
    return std::realloc(p, n);
  }
  // Counting from zero, ODE's allocations included, until stop.
  static void start() {
    count() = 0;
    dSetAllocHandler(ode_alloc);
    dSetReallocHandler(ode_realloc);
    on() = true;
  }
  static long stop() {
    on() = false;
    dSetAllocHandler(nullptr);
    dSetReallocHandler(nullptr);
    return count();
  }
};
