// Fixed-size block allocator and the per-frame bump arena.
#include <cstring>

#include "vx/api.h"
#include "vx/mem.h"

namespace {

constexpr size_t align_up(size_t n, size_t a) { return (n + a - 1) / a * a; }

}  // namespace

bmem_manager_t::~bmem_manager_t() { free_all(); }

void bmem_manager_t::set_pars(size_t elem_size, int per_block) {
  if (used_ > 0) {
    ::error("[mm] bmem_manager_t: parameters changed while %d elements are out", used_);
    return;
  }
  free_all();
  // Pointer-sized at least: a free element holds the free list's link.
  elem_size_ = align_up(elem_size < sizeof(void*) ? sizeof(void*) : elem_size, 8);
  per_block_ = per_block > 0 ? per_block : 1;
  block_header_ = align_up(sizeof(block_t), 16);
}

void* bmem_manager_t::alloc() {
  if (elem_size_ == 0) set_pars(sizeof(void*), 16);
  if (!free_list_) {
    auto* b = static_cast<block_t*>(mem_sys_alloc(block_header_ + elem_size_ * static_cast<size_t>(per_block_)));
    if (!b) return nullptr;
    b->next = blocks_;
    blocks_ = b;
    char* first = reinterpret_cast<char*>(b) + block_header_;
    // Threaded so that a fresh block hands its elements out in address order.
    for (int i = per_block_ - 1; i >= 0; --i) {
      void* e = first + elem_size_ * static_cast<size_t>(i);
      *static_cast<void**>(e) = free_list_;
      free_list_ = e;
    }
  }
  void* e = free_list_;
  free_list_ = *static_cast<void**>(e);
  std::memset(e, 0, elem_size_);
  ++used_;
  return e;
}

void bmem_manager_t::free(void* elem) {
  if (!elem) return;
  *static_cast<void**>(elem) = free_list_;
  free_list_ = elem;
  --used_;
}

void bmem_manager_t::free_all() {
  while (blocks_) {
    block_t* next = blocks_->next;
    mem_sys_free(blocks_);
    blocks_ = next;
  }
  free_list_ = nullptr;
  used_ = 0;
}

data_cache_t::data_cache_t(size_t chunk_size) : chunk_size_(chunk_size ? chunk_size : 0x20000) {}

data_cache_t::~data_cache_t() {
  while (chunks_) {
    chunk_t* next = chunks_->next;
    mem_sys_free(chunks_);
    chunks_ = next;
  }
}

data_cache_t::chunk_t* data_cache_t::grow(size_t at_least) {
  size_t size = at_least > chunk_size_ ? align_up(at_least, 16) : chunk_size_;
  auto* c = static_cast<chunk_t*>(mem_sys_alloc(align_up(sizeof(chunk_t), 16) + size));
  if (!c) return nullptr;
  c->next = nullptr;
  c->size = size;
  c->top = 0;
  // Appended: the chunks are used in order, so records keep their order.
  chunk_t** tail = &chunks_;
  while (*tail) tail = &(*tail)->next;
  *tail = c;
  return c;
}

void* data_cache_t::alloc(size_t size) {
  size = align_up(size ? size : 1, 16);
  if (!current_) current_ = chunks_ ? chunks_ : grow(size);
  while (current_ && current_->top + size > current_->size) {
    chunk_t* next = current_->next;
    // A kept chunk too small for this record is skipped, not split.
    current_ = next ? next : grow(size);
  }
  if (!current_) return nullptr;
  char* p = reinterpret_cast<char*>(current_) + align_up(sizeof(chunk_t), 16) + current_->top;
  current_->top += size;
  used_ += size;
  if (!head_) head_ = p;
  return p;
}

void data_cache_t::free_all() {
  for (chunk_t* c = chunks_; c; c = c->next) c->top = 0;
  current_ = nullptr;
  head_ = nullptr;
  used_ = 0;
}
