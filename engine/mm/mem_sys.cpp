// The engine allocator: the system heap, counted.
#include <cstdlib>

#include "vx/api.h"
#include "vx/mem.h"

namespace {

uint64_t allocs = 0;
uint64_t frees = 0;

}  // namespace

extern "C" void* mem_sys_alloc(size_t size) {
  void* p = std::malloc(size ? size : 1);
  if (p) ++allocs;
  return p;
}

extern "C" void* mem_sys_calloc(size_t count, size_t size) {
  void* p = std::calloc(count ? count : 1, size ? size : 1);
  if (p) ++allocs;
  return p;
}

extern "C" void* mem_sys_realloc(void* block, size_t size) {
  if (!block) return mem_sys_alloc(size);
  void* p = std::realloc(block, size ? size : 1);
  // A moved block is a new allocation and the end of the old one.
  if (p && p != block) {
    ++allocs;
    ++frees;
  }
  return p;
}

extern "C" void mem_sys_free(void* block) {
  if (!block) return;
  ++frees;
  std::free(block);
}

extern "C" uint64_t vx_mem_alloc_count(void) { return allocs; }
extern "C" uint64_t vx_mem_free_count(void) { return frees; }
