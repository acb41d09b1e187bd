// Id allocation with a data pointer per id.
#include <algorithm>

#include "vx/containers.h"

// A negative capacity becomes 0, and then every get() answers -1.
id_sys_t::id_sys_t(int capacity) : capacity_(std::max(capacity, 0)) {}

bool id_sys_t::is_used(int id) const {
  return id >= 0 && static_cast<size_t>(id) < used_.size() && used_[static_cast<size_t>(id)];
}

// A negative id asks for any: a released one first, then the next new one. Otherwise exactly that
// id is claimed, or -1 if it is taken or out of range. Each id below next_ is either in use or in
// the ring: on a fresh object get(3) puts 0, 1 and 2 in the ring and sets next_ to 4.
int id_sys_t::get(int id) {
  if (id < 0) {
    id = pop_free();
    if (id < 0) {
      if (next_ >= capacity_) return -1;
      id = next_++;
    }
  } else {
    if (id >= capacity_ || is_used(id)) return -1;
    if (id >= next_) {
      // The ids skipped over become free ones, handed out like released ids.
      for (int k = next_; k < id; ++k) push_free(k);
      next_ = id + 1;
    } else {
      // Left in the ring, the claimed id would be handed out a second time.
      drop_free(id);
    }
  }
  size_t i = static_cast<size_t>(id);
  if (used_.size() <= i) {
    used_.resize(i + 1, 0);
    data_.resize(i + 1, nullptr);
  }
  used_[i] = 1;
  data_[i] = nullptr;
  ++used_count_;
  return id;
}

// An id not in use is ignored; otherwise a double release would put it in the ring twice.
void id_sys_t::release(int id) {
  if (!is_used(id)) return;
  used_[static_cast<size_t>(id)] = 0;
  data_[static_cast<size_t>(id)] = nullptr;
  --used_count_;
  push_free(id);
}

void id_sys_t::set_data(int id, void* data) {
  if (is_used(id)) data_[static_cast<size_t>(id)] = data;
}

void* id_sys_t::get_data(int id) const { return is_used(id) ? data_[static_cast<size_t>(id)] : nullptr; }

// Capacity and the fifo choice stay as they were.
void id_sys_t::clear() {
  next_ = used_count_ = ring_head_ = ring_count_ = 0;
  data_.clear();
  used_.clear();
  ring_.clear();
}

void id_sys_t::push_free(int id) {
  if (ring_count_ == static_cast<int>(ring_.size())) {
    // Grow by laying the ring out again from its head.
    std::vector<int> grown(std::max<size_t>(16, ring_.size() * 2));
    for (int k = 0; k < ring_count_; ++k) grown[static_cast<size_t>(k)] = ring_[(ring_head_ + k) % ring_.size()];
    ring_.swap(grown);
    ring_head_ = 0;
  }
  // The growth above guarantees a size of at least 16, so the modulo has no zero divisor.
  ring_[(ring_head_ + ring_count_) % ring_.size()] = id;
  ++ring_count_;
}

int id_sys_t::pop_free() {
  if (ring_count_ == 0) return -1;
  int id;
  // In fifo mode the id released longest ago leaves at the head; otherwise the latest leaves at
  // the tail and the head stays put.
  if (fifo_) {
    id = ring_[static_cast<size_t>(ring_head_)];
    ring_head_ = (ring_head_ + 1) % static_cast<int>(ring_.size());
  } else {
    id = ring_[(ring_head_ + ring_count_ - 1) % ring_.size()];
  }
  --ring_count_;
  return id;
}

void id_sys_t::drop_free(int id) {
  // Claims of a given id are rare (replication): a linear pass will do.
  const size_t n = ring_.size();
  for (int k = 0; k < ring_count_; ++k) {
    if (ring_[(ring_head_ + k) % n] != id) continue;
    // Later ids close the gap one by one, which keeps their release order.
    for (int j = k; j + 1 < ring_count_; ++j) ring_[(ring_head_ + j) % n] = ring_[(ring_head_ + j + 1) % n];
    --ring_count_;
    return;
  }
}
