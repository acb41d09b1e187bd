// A dynamic_cast kept for the last object it was asked about: a caller that
// casts the same entity many times a frame pays for the cast once, and a
// different object (or none) is cast afresh.
#pragma once

template <class T>
class kept_cast_t {
 public:
  template <class U>
  T* operator()(U* from) const {
    if (from != from_) {
      from_ = from;
      to_ = from ? dynamic_cast<T*>(from) : nullptr;
    }
    return to_;
  }

 private:
  mutable const void* from_ = nullptr;
  mutable T* to_ = nullptr;
};
