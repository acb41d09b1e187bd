// A flat array of plain map records that grows in fixed steps, so that editing
// and loading reallocate rarely. Guard zeroed records may sit in front of entry
// 0: reading index -1 of an array with a guard yields zeros.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <type_traits>

template <class T, int32_t Step, int32_t Guard = 0>
class record_array_t {
  static_assert(std::is_trivially_copyable_v<T>, "records move with their storage");
  static_assert(Step > 0 && Guard >= 0);

 public:
  static constexpr int32_t step = Step;

  record_array_t() = default;
  record_array_t(const record_array_t&) = delete;
  record_array_t& operator=(const record_array_t&) = delete;
  ~record_array_t() { release(); }

  int32_t count() const { return count_; }
  int32_t capacity() const { return capacity_; }
  T* data() { return storage_ ? storage_ + Guard : nullptr; }
  const T* data() const { return storage_ ? storage_ + Guard : nullptr; }

  // Index -Guard .. count - 1; the guard reads as zeros even before any storage exists.
  T& operator[](int32_t i) { return storage_ ? storage_[Guard + i] : zero_guard(); }
  const T& operator[](int32_t i) const { return storage_ ? storage_[Guard + i] : zero_guard(); }
  bool valid(int32_t i) const { return i >= 0 && i < count_; }

  // Raises the capacity to exactly n records when it is smaller; false when memory runs out.
  bool reserve(int32_t n) {
    if (n <= capacity_) return true;
    size_t bytes = (static_cast<size_t>(n) + Guard) * sizeof(T);
    T* p = static_cast<T*>(std::realloc(storage_, bytes));
    if (!p) return false;
    // A fresh block has its guard zeroed; a moved one keeps it zero.
    if (!storage_) std::memset(static_cast<void*>(p), 0, Guard * sizeof(T));
    storage_ = p;
    capacity_ = n;
    return true;
  }

  // The capacity a count needs when it is raised in whole steps: ((n / step) + 1) x step.
  static int64_t stepped_capacity(int64_t n) { return (n / Step + 1) * Step; }

  // Appends n zeroed records, growing by one step when they do not fit; the
  // index of the first, or -1 when the array cannot grow.
  int32_t append(int32_t n = 1) {
    if (n <= 0 || count_ > std::numeric_limits<int32_t>::max() - n) return -1;
    if (count_ + n > capacity_) {
      int64_t want = static_cast<int64_t>(capacity_) + Step;
      while (want < static_cast<int64_t>(count_) + n) want += Step;
      if (want > std::numeric_limits<int32_t>::max() || !reserve(static_cast<int32_t>(want))) return -1;
    }
    int32_t first = count_;
    std::memset(static_cast<void*>(data() + first), 0, static_cast<size_t>(n) * sizeof(T));
    count_ += n;
    return first;
  }

  // Sets the count after a caller filled the records below the capacity.
  void set_count(int32_t n) { count_ = n <= capacity_ ? n : capacity_; }
  void clear() { count_ = 0; }
  void release() {
    std::free(storage_);
    storage_ = nullptr;
    count_ = capacity_ = 0;
  }

 private:
  static T& zero_guard() {
    static T zero;
    std::memset(static_cast<void*>(&zero), 0, sizeof(T));
    return zero;
  }

  T* storage_ = nullptr;
  int32_t count_ = 0;
  int32_t capacity_ = 0;
};
