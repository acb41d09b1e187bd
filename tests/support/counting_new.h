// Counts the allocations of a stretch of code: replaces the program's global
// operator new (include this header in exactly one file of a program) and
// can put ODE's allocator under the same count.
#pragma once

#include <ode/ode.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "support/alloc_counter.h"

// The compiler sees both halves of the replaced pair and would take the free for a mismatch.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
  alloc_counter_t::note();
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
  alloc_counter_t::note();
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
// The no-throw forms too, so that every plain new pairs with these deletes.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  alloc_counter_t::note();
  return std::malloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  alloc_counter_t::note();
  return std::malloc(n ? n : 1);
}
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
