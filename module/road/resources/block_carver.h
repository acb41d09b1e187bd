// Consecutive arrays of one block. Without a base it only measures, so that
// sizing and carving walk the same order.
#pragma once

#include <cstddef>
#include <type_traits>

struct c_item_t;

struct block_carver_t {
  char* base = nullptr;
  size_t offset = 0;

  static size_t align_up(size_t n, size_t a) { return (n + a - 1) / a * a; }

  template <class T>
  T* take(size_t n) {
    static_assert(std::is_trivially_copyable_v<T>, "carved records are plain data");
    offset = align_up(offset, alignof(T));
    T* p = base ? reinterpret_cast<T*>(base + offset) : nullptr;
    offset += n * sizeof(T);
    return p;
  }
  // A material table with its entry -1; the pointer designates entry 0.
  c_item_t** take_materials(int n) {
    c_item_t** p = take<c_item_t*>(static_cast<size_t>(n) + 1);
    return p ? p + 1 : nullptr;
  }
};
