// A dynamic_cast kept for the last object it was asked about: a caller that
// casts the same entity many times a frame pays for the cast once. A cast's
// answer depends only on the address and the dynamic type, so both are the
// key: another object (or none) is cast afresh, and so is an object of
// another class made where a freed one stood.
#pragma once

#include <typeinfo>

template <class T>
class kept_cast_t {
 public:
  template <class U>
  T* operator()(U* from) const {
    const std::type_info* type = from ? &typeid(*from) : nullptr;
    if (from != from_ || type != type_) {
      from_ = from;
      type_ = type;
      to_ = from ? dynamic_cast<T*>(from) : nullptr;
    }
    return to_;
  }

 private:
  mutable const void* from_ = nullptr;
  mutable const std::type_info* type_ = nullptr;
  mutable T* to_ = nullptr;
};
