// The engine allocator and its two small allocators: fixed-size blocks
// (bmem_manager_t) and a per-frame bump arena (data_cache_t). mem_sys_* are
// bound (vx/api/03_mm.inc); they count their calls so tests and benchmarks
// can check that a path allocates nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma GCC visibility push(default)

extern "C" {
// Successful allocations by mem_sys_alloc, mem_sys_calloc and mem_sys_realloc
// (a realloc counts when it makes a new block), since the program started.
uint64_t vx_mem_alloc_count(void);
uint64_t vx_mem_free_count(void);
}

// Fixed-size elements taken from blocks of `per_block` elements; freed
// elements are reused first. Element addresses stay put until free_all.
struct bmem_manager_t {
  bmem_manager_t() = default;
  bmem_manager_t(size_t elem_size, int per_block) { set_pars(elem_size, per_block); }
  ~bmem_manager_t();
  bmem_manager_t(const bmem_manager_t&) = delete;
  bmem_manager_t& operator=(const bmem_manager_t&) = delete;

  // Sizes below a pointer or off its alignment are rounded up. Ignored
  // (logged) once elements are out, since their blocks would not fit.
  void set_pars(size_t elem_size, int per_block);
  // A zeroed element, or null when the system is out of memory.
  void* alloc();
  void free(void* elem);
  // Frees every block at once.
  void free_all();

  size_t get_elem_size() const { return elem_size_; }
  int get_used() const { return used_; }

 private:
  struct block_t {
    block_t* next;
  };
  size_t elem_size_ = 0;
  size_t block_header_ = 0;
  int per_block_ = 0;
  int used_ = 0;
  block_t* blocks_ = nullptr;
  void* free_list_ = nullptr;
};

// A bump arena for records that live one frame (or until free_all). Records
// chain themselves; get_head is the first record allocated since free_all.
// Memory is kept across free_all, so a steady frame allocates nothing.
struct data_cache_t {
  explicit data_cache_t(size_t chunk_size = 0x20000);
  ~data_cache_t();
  data_cache_t(const data_cache_t&) = delete;
  data_cache_t& operator=(const data_cache_t&) = delete;

  // size bytes aligned to 16, or null when the system is out of memory.
  void* alloc(size_t size);
  void* get_head() const { return head_; }
  void free_all();
  size_t get_used() const { return used_; }

 private:
  struct chunk_t {
    chunk_t* next;
    size_t size;  // usable bytes after the header
    size_t top;
  };
  chunk_t* grow(size_t at_least);
  size_t chunk_size_;
  chunk_t* chunks_ = nullptr;
  chunk_t* current_ = nullptr;
  void* head_ = nullptr;
  size_t used_ = 0;
};

#pragma GCC visibility pop
