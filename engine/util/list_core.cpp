// Node pools and the untyped core of the engine's lists.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "vx/containers.h"

namespace vx::detail {

namespace {

constexpr size_t align16(size_t n) { return (n + 15) & ~size_t(15); }

// Each block starts with the address of the next one, padded to 16 bytes.
constexpr size_t block_header = 16;

}  // namespace

node_pool_t::~node_pool_t() { release_blocks(); }

void node_pool_t::swap(node_pool_t& o) noexcept {
  std::swap(blocks_, o.blocks_);
  std::swap(free_, o.free_);
  std::swap(node_size_, o.node_size_);
  std::swap(per_block_, o.per_block_);
  std::swap(live_, o.live_);
}

void node_pool_t::release_blocks() {
  while (blocks_) {
    void* next = *static_cast<void**>(blocks_);
    ::operator delete(blocks_);
    blocks_ = next;
  }
  free_ = nullptr;
}

bool node_pool_t::init(size_t node_size, int per_block) {
  if (live_ != 0) return false;
  release_blocks();
  node_size_ = align16(std::max<size_t>(node_size, sizeof(free_t)));
  per_block_ = std::max(per_block, 1);
  return true;
}

void* node_pool_t::alloc() {
  if (!free_) {
    char* block = static_cast<char*>(::operator new(block_header + node_size_ * per_block_));
    *reinterpret_cast<void**>(block) = blocks_;
    blocks_ = block;
    // Pushed last to first, so a fresh block hands out ascending addresses.
    for (int i = per_block_ - 1; i >= 0; --i) {
      free_t* f = reinterpret_cast<free_t*>(block + block_header + node_size_ * i);
      f->next = free_;
      free_ = f;
    }
  }
  free_t* f = free_;
  free_ = f->next;
  ++live_;
  std::memset(f, 0, node_size_);
  return f;
}

void node_pool_t::free(void* p) {
  free_t* f = static_cast<free_t*>(p);
  f->next = free_;
  free_ = f;
  --live_;
}

list_core_t::list_core_t(size_t entry_size, int per_block) : entry_size_(entry_size) {
  pool_.init(header + entry_size, per_block);
}

list_core_t::list_core_t(list_core_t&& o) noexcept : entry_size_(o.entry_size_) {
  pool_.init(header + entry_size_, 16);
  *this = std::move(o);
}

list_core_t& list_core_t::operator=(list_core_t&& o) noexcept {
  std::swap(first_, o.first_);
  std::swap(last_, o.last_);
  std::swap(count_, o.count_);
  std::swap(entry_size_, o.entry_size_);
  pool_.swap(o.pool_);
  return *this;
}

bool list_core_t::init_mm(size_t entry_size, int per_block) {
  if (count_ != 0 || !pool_.init(header + entry_size, per_block)) return false;
  entry_size_ = entry_size;
  return true;
}

void list_core_t::link_before(link_t* l, link_t* before) {
  if (!before) {
    l->prev = last_;
    l->next = nullptr;
    (last_ ? last_->next : first_) = l;
    last_ = l;
    return;
  }
  l->next = before;
  l->prev = before->prev;
  (before->prev ? before->prev->next : first_) = l;
  before->prev = l;
}

void list_core_t::unlink(link_t* l) {
  (l->prev ? l->prev->next : first_) = l->next;
  (l->next ? l->next->prev : last_) = l->prev;
  l->prev = l->next = nullptr;
}

void* list_core_t::link_new(void* before) {
  link_t* l = static_cast<link_t*>(pool_.alloc());
  link_before(l, before ? link_of(before) : nullptr);
  ++count_;
  return rec_of(l);
}

void list_core_t::unlink_free(void* rec) {
  link_t* l = link_of(rec);
  unlink(l);
  --count_;
  pool_.free(l);
}

void list_core_t::move_before(void* rec, void* before) {
  if (rec == before) return;
  link_t* l = link_of(rec);
  unlink(l);
  link_before(l, before ? link_of(before) : nullptr);
}

void list_core_t::sort(bool (*less)(const void*, const void*, void*), void* ctx) {
  // Bottom-up merge sort on the links: stable, no allocation.
  link_t* list = first_;
  if (!list) return;
  // A list kept in order from frame to frame (the sprites while the camera
  // stands) is left as it is after one pass: the stable sort would not move it.
  bool ordered = true;
  for (link_t* at = list; ordered && at->next; at = at->next) ordered = !less(rec_of(at->next), rec_of(at), ctx);
  if (ordered) return;
  for (int insize = 1;; insize *= 2) {
    link_t* p = list;
    link_t* tail = nullptr;
    list = nullptr;
    int merges = 0;
    while (p) {
      ++merges;
      link_t* q = p;
      int psize = 0;
      for (int i = 0; i < insize && q; ++i) ++psize, q = q->next;
      int qsize = insize;
      while (psize > 0 || (qsize > 0 && q)) {
        link_t* e;
        // Ties take from p, the earlier run: that keeps the sort stable.
        if (psize == 0) {
          e = q, q = q->next, --qsize;
        } else if (qsize == 0 || !q || !less(rec_of(q), rec_of(p), ctx)) {
          e = p, p = p->next, --psize;
        } else {
          e = q, q = q->next, --qsize;
        }
        (tail ? tail->next : list) = e;
        e->prev = tail;
        tail = e;
      }
      p = q;
    }
    tail->next = nullptr;
    if (merges <= 1) {
      first_ = list;
      last_ = tail;
      return;
    }
  }
}

}  // namespace vx::detail
