// Owned texts and split texts.
#include <algorithm>
#include <cstring>

#include "vx/containers.h"

// The source is left empty, without a buffer.
dstring_t::dstring_t(dstring_t&& o) noexcept
    : buf_(std::exchange(o.buf_, nullptr)), len_(std::exchange(o.len_, 0)), cap_(std::exchange(o.cap_, 0)) {}

dstring_t& dstring_t::operator=(const dstring_t& o) {
  if (this != &o) set(o.get(), o.length());
  return *this;
}

// A swap: o takes over the old buffer of this text.
dstring_t& dstring_t::operator=(dstring_t&& o) noexcept {
  std::swap(buf_, o.buf_);
  std::swap(len_, o.len_);
  std::swap(cap_, o.cap_);
  return *this;
}

// Keeps the text and leaves room for n characters and the terminator. Capacity at least doubles,
// so repeated appends stay cheap: from 16, reserve(20) gives 32 and reserve(40) gives 41.
void dstring_t::reserve(size_t n) {
  if (n + 1 <= cap_) return;
  size_t ncap = std::max(n + 1, cap_ * 2);
  char* nb = new char[ncap];
  if (buf_) std::memcpy(nb, buf_, len_ + 1);
  delete[] buf_;
  buf_ = nb;
  cap_ = ncap;
}

void dstring_t::set(const char* s) { set(s, s ? std::strlen(s) : 0); }

void dstring_t::set(const char* s, size_t n) {
  if (!s) n = 0;
  // An empty text keeps its buffer for reuse.
  if (n == 0) {
    len_ = 0;
    if (buf_) buf_[0] = '\0';
    return;
  }
  // s may point into this text itself: copy through memmove after growing.
  if (s >= buf_ && buf_ && s < buf_ + cap_) {
    // The offset is taken before growing, because reserve may free the buffer that s points into.
    size_t off = static_cast<size_t>(s - buf_);
    reserve(n);
    std::memmove(buf_, buf_ + off, n);
  } else {
    reserve(n);
    std::memcpy(buf_, s, n);
  }
  buf_[n] = '\0';
  len_ = n;
}

void dstring_t::append(const char* s) {
  if (!s || !*s) return;
  size_t n = std::strlen(s);
  if (buf_ && s >= buf_ && s < buf_ + cap_) {
    size_t off = static_cast<size_t>(s - buf_);
    reserve(len_ + n);
    std::memmove(buf_ + len_, buf_ + off, n);
  } else {
    reserve(len_ + n);
    std::memcpy(buf_ + len_, s, n);
  }
  len_ += n;
  buf_[len_] = '\0';
}

void arg_t::set(const char* text) {
  if (!text) text = "";
  // The terminator is stored too, so a size of 1 means empty text.
  text_.assign(text, text + std::strlen(text) + 1);
  starts_.clear();
  split_.clear();
}

int arg_t::separate(const char* separators) {
  starts_.clear();
  if (text_.size() <= 1) return 0;  // empty text (or never set)
  // Cut a copy, so the same text can be split again at other separators.
  split_ = text_;
  starts_.push_back(0);
  // The terminator is left out, since strchr would match it as a separator.
  const size_t n = split_.size() - 1;
  for (size_t i = 0; i < n; ++i)
    if (separators && std::strchr(separators, split_[i])) {
      // Neighbouring separators give empty arguments: "a,,b" cut at "," starts at 0, 2 and 3.
      split_[i] = '\0';
      starts_.push_back(i + 1);
    }
  return argc();
}

// The pointer holds until the next set or separate.
const char* arg_t::argv(int i) const {
  if (i < 0 || i >= argc()) return "";
  return split_.data() + starts_[static_cast<size_t>(i)];
}
