// The one allocation counter of the tests and benches, read by any file of a
// program; counting_new.h (in exactly one file) makes the count. news() is
// every operator new of the program so far; start() .. stop() counts a
// stretch of code, ODE's allocations included.
#pragma once

#include <ode/ode.h>

#include <atomic>
#include <cstdint>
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
  static std::atomic<uint64_t>& total() {
    static std::atomic<uint64_t> t{0};
    return t;
  }
  static uint64_t news() { return total().load(); }
  static void note() {
    ++total();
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
