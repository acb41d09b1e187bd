// The engine's containers and small utilities: lists, string-keyed hashes,
// id allocation, random numbers, owned strings and text splitting.
//
// Lists and hashes keep everything they own on the heap and nothing points
// back into the container object, so an owner may be moved in memory as a
// whole. List records never move while they are in a list: a record's address
// is a stable handle. Removing the record an iteration stands on ends that
// iteration; use remove_if or first()/next() with the next taken beforehand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#pragma GCC visibility push(default)

extern "C" {
// A stable 32-bit hash of a text (FNV-1a); the same on every run and machine.
uint32_t v_strhash(const char* s);
// The engine-wide generator: a float in [0, 1), a whole number in [0, n) (0
// when n is 0), and its seed (fixed at start, so runs repeat).
float v_rand(void);
uint32_t v_rand_u(uint32_t n);
void v_srand(uint32_t seed);
}

namespace vx::detail {

// Equal-sized nodes carved from blocks; freed nodes are reused, blocks are
// returned only when the pool is destroyed or set up again.
class node_pool_t {
 public:
  node_pool_t() = default;
  ~node_pool_t();
  node_pool_t(const node_pool_t&) = delete;
  node_pool_t& operator=(const node_pool_t&) = delete;
  node_pool_t(node_pool_t&& o) noexcept { swap(o); }
  node_pool_t& operator=(node_pool_t&& o) noexcept {
    swap(o);
    return *this;
  }
  void swap(node_pool_t& o) noexcept;

  // Only while no node is out; node sizes are rounded up to 16 bytes.
  bool init(size_t node_size, int per_block);
  void* alloc();  // zeroed
  void free(void* p);
  int live() const { return live_; }

 private:
  struct free_t {
    free_t* next;
  };
  void release_blocks();
  void* blocks_ = nullptr;
  free_t* free_ = nullptr;
  size_t node_size_ = 16;
  int per_block_ = 16;
  int live_ = 0;
};

// A doubly linked list of records of one size, each behind its links.
class list_core_t {
 public:
  static constexpr size_t header = 16;

  list_core_t(size_t entry_size, int per_block);
  list_core_t(list_core_t&& o) noexcept;
  list_core_t& operator=(list_core_t&& o) noexcept;
  list_core_t(const list_core_t&) = delete;
  list_core_t& operator=(const list_core_t&) = delete;
  ~list_core_t() = default;

  bool init_mm(size_t entry_size, int per_block);
  size_t entry_size() const { return entry_size_; }

  // A zeroed record linked before `before` (null: at the end).
  void* link_new(void* before);
  // Unlinks and frees a record whose destructor has run.
  void unlink_free(void* rec);
  void move_before(void* rec, void* before);

  void* first() const { return first_ ? rec_of(first_) : nullptr; }
  void* last() const { return last_ ? rec_of(last_) : nullptr; }
  static void* next(const void* rec) { return link_of(rec)->next ? rec_of(link_of(rec)->next) : nullptr; }
  static void* prev(const void* rec) { return link_of(rec)->prev ? rec_of(link_of(rec)->prev) : nullptr; }
  int count() const { return count_; }

  // Stable merge sort; `less` says whether a goes before b.
  void sort(bool (*less)(const void* a, const void* b, void* ctx), void* ctx);

 private:
  struct link_t {
    link_t* prev;
    link_t* next;
  };
  static_assert(sizeof(link_t) <= header);
  static link_t* link_of(const void* rec) {
    return reinterpret_cast<link_t*>(const_cast<char*>(static_cast<const char*>(rec)) - header);
  }
  static void* rec_of(link_t* l) { return reinterpret_cast<char*>(l) + header; }
  void unlink(link_t* l);
  void link_before(link_t* l, link_t* before);

  link_t* first_ = nullptr;
  link_t* last_ = nullptr;
  int count_ = 0;
  size_t entry_size_;
  node_pool_t pool_;
};

template <class T, class C>
bool list_less(const void* a, const void* b, void* ctx) {
  C& cmp = *static_cast<C*>(ctx);
  const T* pa = static_cast<const T*>(a);
  const T* pb = static_cast<const T*>(b);
  auto r = [&] {
    if constexpr (std::is_invocable_v<C&, const T*, const T*>)
      return cmp(pa, pb);
    else
      return cmp(*pa, *pb);
  }();
  if constexpr (std::is_same_v<decltype(r), bool>)
    return r;
  else
    return r < 0;
}

}  // namespace vx::detail

// A list of records held in its nodes (records of T, constructed in place).
// init_mm may give a record size larger than T: the zeroed bytes past the T
// (see extra) are the caller's, for records whose size is known at run time.
template <class T>
class vdatalist_t {
  static_assert(alignof(T) <= vx::detail::list_core_t::header, "over-aligned list record");

 public:
  vdatalist_t() : core_(sizeof(T), 16) {}
  explicit vdatalist_t(int per_block) : core_(sizeof(T), per_block) {}
  ~vdatalist_t() { remove_all(); }
  vdatalist_t(const vdatalist_t&) = delete;
  vdatalist_t& operator=(const vdatalist_t&) = delete;
  vdatalist_t(vdatalist_t&& o) noexcept = default;

  // Record size (at least sizeof(T)) and records per block; false unless empty.
  bool init_mm(size_t entry_size, int per_block) {
    return empty() && entry_size >= sizeof(T) && core_.init_mm(entry_size, per_block);
  }
  size_t entry_size() const { return core_.entry_size(); }
  static void* extra(T* rec) { return reinterpret_cast<char*>(rec) + sizeof(T); }

  template <class... A>
  T* append(A&&... a) {
    return make(nullptr, std::forward<A>(a)...);
  }
  // At the head.
  template <class... A>
  T* insert(A&&... a) {
    return make(first(), std::forward<A>(a)...);
  }
  // Before pos (null: at the end).
  template <class... A>
  T* insert_before(T* pos, A&&... a) {
    return make(pos, std::forward<A>(a)...);
  }

  void remove(T* rec) {
    rec->~T();
    core_.unlink_free(rec);
  }
  void remove_first() {
    if (T* r = first()) remove(r);
  }
  void remove_last() {
    if (T* r = last()) remove(r);
  }
  void remove_all() {
    while (T* r = first()) remove(r);
  }
  // Removes every record the predicate accepts; returns how many.
  template <class P>
  int remove_if(P pred) {
    int n = 0;
    for (T* r = first(); r;) {
      T* nx = next(r);
      if (pred(*r)) remove(r), ++n;
      r = nx;
    }
    return n;
  }
  void move_to_start(T* rec) { core_.move_before(rec, core_.first()); }
  void move_to_end(T* rec) { core_.move_before(rec, nullptr); }

  T* first() const { return static_cast<T*>(core_.first()); }
  T* last() const { return static_cast<T*>(core_.last()); }
  static T* next(const T* rec) { return static_cast<T*>(vx::detail::list_core_t::next(rec)); }
  static T* prev(const T* rec) { return static_cast<T*>(vx::detail::list_core_t::prev(rec)); }
  int count() const { return core_.count(); }
  bool empty() const { return core_.count() == 0; }

  // Stable; cmp(a, b) on records or on pointers to them, either a bool
  // ("a goes first") or a qsort-style int (below 0: a goes first).
  template <class C>
  void sort(C cmp) {
    core_.sort(&vx::detail::list_less<T, C>, &cmp);
  }

  class iterator {
   public:
    explicit iterator(T* r) : r_(r) {}
    T& operator*() const { return *r_; }
    T* operator->() const { return r_; }
    iterator& operator++() {
      r_ = next(r_);
      return *this;
    }
    bool operator==(const iterator& o) const { return r_ == o.r_; }

   private:
    T* r_;
  };
  iterator begin() const { return iterator(first()); }
  iterator end() const { return iterator(nullptr); }

 private:
  template <class... A>
  T* make(T* before, A&&... a) {
    void* mem = core_.link_new(before);
    return ::new (mem) T(std::forward<A>(a)...);
  }
  vx::detail::list_core_t core_;
};

// A list of pointers. A position is the address of the node's pointer.
template <class T = void>
class vptrlist_t {
 public:
  using pos_t = T**;

  vptrlist_t() = default;
  explicit vptrlist_t(int per_block) : list_(per_block) {}

  // At the head.
  pos_t insert(T* p) { return list_.insert(p); }
  pos_t append(T* p) { return list_.append(p); }
  // Before pos (null: at the end).
  pos_t insert_before(pos_t pos, T* p) { return list_.insert_before(pos, p); }

  // The first position holding p, from the head; null when p is not listed.
  pos_t find_ptr(const T* p) const {
    for (pos_t q = first(); q; q = next(q))
      if (*q == p) return q;
    return nullptr;
  }
  // The same, for callers to whom an absent pointer is no surprise.
  pos_t find_ptr_try(const T* p) const { return find_ptr(p); }
  // Removes the first node holding p; false when there is none.
  bool remove_ptr(const T* p) {
    pos_t q = find_ptr(p);
    if (q) remove_pos(q);
    return q != nullptr;
  }
  void remove_pos(pos_t pos) { list_.remove(pos); }
  void remove_all() { list_.remove_all(); }
  template <class P>
  int remove_if(P pred) {
    return list_.remove_if([&](T* p) { return pred(p); });
  }
  void move_to_start(pos_t pos) { list_.move_to_start(pos); }

  pos_t first() const { return list_.first(); }
  pos_t last() const { return list_.last(); }
  static pos_t next(pos_t pos) { return vdatalist_t<T*>::next(pos); }
  static pos_t prev(pos_t pos) { return vdatalist_t<T*>::prev(pos); }
  static T* get(pos_t pos) { return *pos; }
  int count() const { return list_.count(); }
  bool empty() const { return list_.empty(); }

  // cmp(a, b) on the pointers, bool or qsort-style as vdatalist_t::sort.
  template <class C>
  void sort(C cmp) {
    list_.sort([&](T* const* a, T* const* b) { return cmp(*a, *b); });
  }

  typename vdatalist_t<T*>::iterator begin() const { return list_.begin(); }
  typename vdatalist_t<T*>::iterator end() const { return list_.end(); }

 private:
  vdatalist_t<T*> list_;
};

// A hash from texts (copied, compared exactly) to values of V.
template <class V>
class vhash_t {
 public:
  vhash_t() = default;
  ~vhash_t() {
    clear();
    delete[] slots_;
  }
  vhash_t(const vhash_t&) = delete;
  vhash_t& operator=(const vhash_t&) = delete;
  vhash_t(vhash_t&& o) noexcept
      : slots_(std::exchange(o.slots_, nullptr)), cap_(std::exchange(o.cap_, 0)), count_(std::exchange(o.count_, 0)) {}

  // The value of a key, or null.
  V* find(const char* key) {
    int i = slot_of(key ? key : "");
    return i < 0 ? nullptr : &slots_[i].value;
  }
  const V* find(const char* key) const { return const_cast<vhash_t*>(this)->find(key); }
  // Stores the value under the key, replacing an earlier one; true when the key is new.
  bool put(const char* key, V value) {
    if (!key) key = "";
    if (int i = slot_of(key); i >= 0) {
      slots_[i].value = std::move(value);
      return false;
    }
    if ((count_ + 1) * 4 > cap_ * 3) grow();
    uint32_t h = v_strhash(key), i = h & (cap_ - 1);
    while (slots_[i].key) i = (i + 1) & (cap_ - 1);
    size_t n = std::strlen(key) + 1;
    slots_[i].key = new char[n];
    std::memcpy(slots_[i].key, key, n);
    slots_[i].hash = h;
    slots_[i].value = std::move(value);
    ++count_;
    return true;
  }
  // False when the key was not there.
  bool remove(const char* key) {
    int i = slot_of(key ? key : "");
    if (i < 0) return false;
    erase_at(static_cast<uint32_t>(i));
    return true;
  }
  void clear() {
    for (uint32_t i = 0; i < cap_; ++i)
      if (slots_[i].key) {
        delete[] slots_[i].key;
        slots_[i] = slot_t();
      }
    count_ = 0;
  }
  int count() const { return static_cast<int>(count_); }
  bool empty() const { return count_ == 0; }
  // f(key, value) for every entry, in no particular order; f must not change the hash.
  template <class F>
  void for_each(F&& f) {
    for (uint32_t i = 0; i < cap_; ++i)
      if (slots_[i].key) f(static_cast<const char*>(slots_[i].key), slots_[i].value);
  }

 protected:
  struct slot_t {
    char* key = nullptr;
    uint32_t hash = 0;
    V value{};
  };

  int slot_of(const char* key) const {
    if (!count_) return -1;
    uint32_t h = v_strhash(key);
    for (uint32_t i = h & (cap_ - 1);; i = (i + 1) & (cap_ - 1)) {
      if (!slots_[i].key) return -1;
      if (slots_[i].hash == h && std::strcmp(slots_[i].key, key) == 0) return static_cast<int>(i);
    }
  }
  // Linear probing with backward shifts: no tombstones, lookups stay short.
  void erase_at(uint32_t i) {
    delete[] slots_[i].key;
    slots_[i] = slot_t();
    --count_;
    const uint32_t mask = cap_ - 1;
    for (uint32_t j = (i + 1) & mask; slots_[j].key; j = (j + 1) & mask) {
      uint32_t home = slots_[j].hash & mask;
      // j's entry may fill the hole at i unless its home lies cyclically in (i, j].
      bool stays = i <= j ? (i < home && home <= j) : (i < home || home <= j);
      if (stays) continue;
      slots_[i] = std::move(slots_[j]);
      slots_[j] = slot_t();
      i = j;
    }
  }
  void grow() {
    uint32_t ncap = cap_ ? cap_ * 2 : 16;
    slot_t* ns = new slot_t[ncap];
    for (uint32_t i = 0; i < cap_; ++i)
      if (slots_[i].key) {
        uint32_t j = slots_[i].hash & (ncap - 1);
        while (ns[j].key) j = (j + 1) & (ncap - 1);
        ns[j] = std::move(slots_[i]);
      }
    delete[] slots_;
    slots_ = ns;
    cap_ = ncap;
  }

  slot_t* slots_ = nullptr;
  uint32_t cap_ = 0;
  uint32_t count_ = 0;
};

// A hash from texts to pointers.
template <class T = void>
class vptrhash_t : public vhash_t<T*> {
 public:
  // The pointer stored under the key, or null.
  T* find(const char* key) const {
    T* const* p = vhash_t<T*>::find(key);
    return p ? *p : nullptr;
  }
  // Removes one entry holding p; false when none does.
  bool remove_ptr(const T* p) {
    for (uint32_t i = 0; i < this->cap_; ++i)
      if (this->slots_[i].key && this->slots_[i].value == p) {
        this->erase_at(i);
        return true;
      }
    return false;
  }
};

// A hash from texts to records held by value.
template <class T>
using vdatahash_t = vhash_t<T>;

// Ids 0 .. capacity - 1 handed out and taken back, each with a data pointer.
class id_sys_t {
 public:
  explicit id_sys_t(int capacity = 65536);

  // On: released ids are reused oldest first; off: the latest released first.
  // Never-used ids come after the released ones, in ascending order; ids that
  // a claim of a given id skipped over count as released.
  void set_fifo(bool on) { fifo_ = on; }
  bool get_fifo() const { return fifo_; }
  // Claims an id: the given one, or any free one for -1. Returns the id, or -1
  // when the given id is out of range or in use, or when none is free.
  int get(int id = -1);
  // Frees an id and forgets its data; ids not in use are ignored.
  void release(int id);
  bool is_used(int id) const;
  // Data of an id in use; set_data on a free id is ignored, get_data gives null.
  void set_data(int id, void* data);
  void* get_data(int id) const;
  int count() const { return used_count_; }
  void clear();

 private:
  void push_free(int id);
  int pop_free();
  void drop_free(int id);

  int capacity_;
  bool fifo_ = false;
  int next_ = 0;  // ids from here on were never handed out
  int used_count_ = 0;
  std::vector<void*> data_;
  std::vector<uint8_t> used_;
  std::vector<int> ring_;  // released ids, a ring of ring_count_ from ring_head_
  int ring_head_ = 0;
  int ring_count_ = 0;
};

// A seeded generator: the same seed gives the same sequence on every run.
class randomizer_t {
 public:
  explicit randomizer_t(uint32_t seed = 0) { this->seed(seed); }
  void seed(uint32_t s);
  // A float in [0, 1).
  float rand();
  // A whole number in [0, n); 0 when n is 0.
  uint32_t rand_u(uint32_t n);
  uint32_t next_u32();

 private:
  uint64_t state_ = 0;
};

// A growable text; get() is never null.
class dstring_t {
 public:
  dstring_t() = default;
  dstring_t(const char* s) { set(s); }
  dstring_t(const dstring_t& o) { set(o.get(), o.length()); }
  dstring_t(dstring_t&& o) noexcept;
  dstring_t& operator=(const dstring_t& o);
  dstring_t& operator=(dstring_t&& o) noexcept;
  dstring_t& operator=(const char* s) {
    set(s);
    return *this;
  }
  ~dstring_t() { delete[] buf_; }

  // Null counts as the empty text.
  void set(const char* s);
  void set(const char* s, size_t n);
  void append(const char* s);
  void clear() { set("", 0); }
  const char* get() const { return buf_ ? buf_ : ""; }
  const char* c_str() const { return get(); }
  size_t length() const { return len_; }
  bool empty() const { return len_ == 0; }
  bool operator==(const char* s) const { return std::strcmp(get(), s ? s : "") == 0; }
  bool operator==(const dstring_t& o) const { return *this == o.get(); }

 private:
  void reserve(size_t n);
  char* buf_ = nullptr;
  size_t len_ = 0;
  size_t cap_ = 0;
};

// A text split into parts at separator characters.
class arg_t {
 public:
  arg_t() = default;
  explicit arg_t(const char* text) { set(text); }
  void set(const char* text);
  // Splits the text at every character of `separators`: k separators give
  // k + 1 parts, empty ones included; an empty text gives none. Returns the
  // count. Parts are not trimmed.
  int separate(const char* separators);
  int separate(const char* text, const char* separators) {
    set(text);
    return separate(separators);
  }
  int argc() const { return static_cast<int>(starts_.size()); }
  // Part i; "" for an index out of range.
  const char* argv(int i) const;
  const char* operator[](int i) const { return argv(i); }

 private:
  std::vector<char> text_;   // the text with its terminating zero
  std::vector<char> split_;  // the same, cut at the separators
  std::vector<size_t> starts_;
};

#pragma GCC visibility pop
