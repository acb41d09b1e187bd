/*
 * Replaces the program's global operator new and delete with malloc and free and counts each
 * request, so the difference between two readings of alloc_counter_news gives the allocations made
 * between them.
 */
#include "alloc_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<uint64_t> news{0};
void* counted(size_t n) noexcept {
  ++news;
  // malloc(0) may return null, which the throwing forms would take for a failure, so a request of
  // zero bytes asks for one.
  return std::malloc(n ? n : 1);
}
}  // namespace
uint64_t alloc_counter_news() { return news.load(); }
void* operator new(size_t n) {
  if (void* p = counted(n)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t n) {
  if (void* p = counted(n)) return p;
  throw std::bad_alloc();
}
void* operator new(size_t n, const std::nothrow_t&) noexcept { return counted(n); }
void* operator new[](size_t n, const std::nothrow_t&) noexcept { return counted(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
