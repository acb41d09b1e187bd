/*
 * Replaces the C library's allocation functions: those that make blocks add to one process-wide
 * counter and pass the request on to a __libc_ entry point. The frame loop reads the counter on
 * both sides of a frame and takes the difference. While tracing is on, counted also writes the
 * call stack of an allocation, until the limit is used up. Sanitizer builds compile stubs that
 * report a count of 0.
 */
#include "frame_allocs.h"

#include <execinfo.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KV_FRAME_ALLOCS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define KV_FRAME_ALLOCS 0
#endif
#endif
#ifndef KV_FRAME_ALLOCS
#define KV_FRAME_ALLOCS 1
#endif

#if KV_FRAME_ALLOCS

// The C library's own entry points: the host's malloc family counts and
// forwards to them, and every library the host loads resolves to the host's.
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);
}

namespace {

std::atomic<uint64_t> allocs{0};
std::atomic<bool> tracing{false};
std::atomic<int> trace_left{0};
std::atomic<long> trace_frame{0};
// Set while this thread captures a stack, so an allocation made by the capture itself is counted
// but does not start another trace and recurse.
thread_local bool in_trace = false;

void counted() {
  allocs.fetch_add(1, std::memory_order_relaxed);
  if (!tracing.load(std::memory_order_relaxed) || in_trace) return;
  // fetch_sub returns the value before the subtraction: with a limit of 2 the calls see 2, 1, then
  // 0, so two stacks are written.
  if (trace_left.fetch_sub(1, std::memory_order_relaxed) <= 0) return;
  in_trace = true;
  void* frames[24];
  int n = backtrace(frames, 24);
  char head[64];
  const int len = std::snprintf(head, sizeof head, "[host] allocation in frame %ld:\n", trace_frame.load());
  ssize_t w = write(2, head, static_cast<size_t>(len));
  (void)w;
  backtrace_symbols_fd(frames + 2, n > 2 ? n - 2 : 0, 2);
  in_trace = false;
}

}  // namespace

extern "C" {

void* malloc(size_t n) {
  counted();
  return __libc_malloc(n);
}

void* calloc(size_t count, size_t size) {
  counted();
  return __libc_calloc(count, size);
}

// A realloc counts when it makes a new block, as the engine's counter does.
void* realloc(void* p, size_t n) {
  void* q = __libc_realloc(p, n);
  // A block resized in place keeps its address and a failed call returns null, so neither counts;
  // a null p that yields a block does.
  if (q && q != p) counted();
  return q;
}

void free(void* p) { __libc_free(p); }

void* memalign(size_t align, size_t n) {
  counted();
  return __libc_memalign(align, n);
}

void* aligned_alloc(size_t align, size_t n) {
  counted();
  return __libc_memalign(align, n);
}

int posix_memalign(void** out, size_t align, size_t n) {
  // The mask test finds powers of two: 24 & 23 is 16, so 24 is refused, while 16 & 15 is 0 and
  // passes.
  if (align < sizeof(void*) || (align & (align - 1))) return EINVAL;
  counted();
  void* p = __libc_memalign(align, n);
  if (!p) return ENOMEM;
  *out = p;
  return 0;
}

}  // extern "C"

bool frame_allocs_available() { return true; }
void frame_allocs_frame(long frame) { trace_frame.store(frame, std::memory_order_relaxed); }
uint64_t frame_allocs_count() { return allocs.load(std::memory_order_relaxed); }

void frame_allocs_trace(bool on, int limit) {
  if (on) {
    // backtrace loads its unwinder on first use, which allocates: do it now.
    void* warm[2];
    in_trace = true;
    backtrace(warm, 2);
    in_trace = false;
  }
  trace_left.store(limit, std::memory_order_relaxed);
  tracing.store(on, std::memory_order_relaxed);
}

#else

bool frame_allocs_available() { return false; }
uint64_t frame_allocs_count() { return 0; }
void frame_allocs_trace(bool, int) {}
void frame_allocs_frame(long) {}

#endif
