// A spatial index of boxes: a hierarchy of hashed uniform grids. Each box
// lives in the cells of the finest level whose cells are large enough for it,
// so a box touches a bounded number of cells; boxes too large for the
// coarsest level, or not finite, are kept aside and checked by every query.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#pragma GCC visibility push(default)

class spatialhash_t {
 public:
  // cell_size: edge of the finest cells; ratio: growth of the edge from one
  // level to the next; levels: how many levels; span: a box goes to the
  // finest level whose edge times span is at least the box's largest extent.
  spatialhash_t(float cell_size, float ratio, int levels, float span);
  ~spatialhash_t();
  spatialhash_t(const spatialhash_t&) = delete;
  spatialhash_t& operator=(const spatialhash_t&) = delete;

  // Adds item with the box lo..hi (three floats each). False when the item
  // is already in the index (its box is left as it was).
  bool insert(void* item, const float* lo, const float* hi);
  // False when the item is not in the index.
  bool remove(void* item);
  // Appends to out every item whose box meets lo..hi (bounds inclusive), each
  // once, in the order of insertion.
  void query(const float* lo, const float* hi, std::vector<void*>& out) const;
  size_t size() const;
  void clear();

 private:
  struct impl_t;
  impl_t* impl_;
};

#pragma GCC visibility pop
