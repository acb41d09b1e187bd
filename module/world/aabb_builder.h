// Bounding-box trees: a binary tree of five-axis bounds over a set of boxed
// items, laid out flat in one block, and the builder that makes one.
//
// Flat form. Every node begins with a bounds5_t. An inner node (48 bytes) has
// both links set; a leaf has both links 0 and continues with a 16-bit item
// count, two spare bytes and one 32-bit item word per item (52 + 4n bytes).
// A link is the byte offset from its node to the child, so a node needs no
// block at hand and a block moves without fix-ups; children always follow
// their parent. Pre-order, the upper child's subtree first: link1 of an inner
// node is always 48.
//
// An external node stands in a block for the root of another block (a tree
// that joins trees of its own): link0 carries the high half of the target's
// address with the top bit set, link1 the low half. Walkers step through it
// with aabb_lower / aabb_upper and never see it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "base/bounds5.h"

struct aabb_node_t {
  bounds5_t box;
};

// A node whose first link is 0 is a leaf.
inline bool aabb_is_leaf(const aabb_node_t* node) { return node->box.link0 == 0; }
inline uint16_t aabb_leaf_count(const aabb_node_t* node) {
  return *reinterpret_cast<const uint16_t*>(reinterpret_cast<const uint8_t*>(node) + sizeof(bounds5_t));
}
inline uint32_t* aabb_leaf_items(aabb_node_t* node) {
  return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(node) + sizeof(bounds5_t) + 4);
}
inline const uint32_t* aabb_leaf_items(const aabb_node_t* node) {
  return reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(node) + sizeof(bounds5_t) + 4);
}

inline constexpr uint32_t aabb_external_mark = 0x80000000u;

inline bool aabb_is_external(const aabb_node_t* node) { return (node->box.link0 & aabb_external_mark) != 0; }
// The node an external node stands for; any other node is itself.
inline aabb_node_t* aabb_resolve(aabb_node_t* node) {
  if (!aabb_is_external(node)) return node;
  const uint64_t a = static_cast<uint64_t>(node->box.link0 & ~aabb_external_mark) << 32 | node->box.link1;
  return reinterpret_cast<aabb_node_t*>(static_cast<uintptr_t>(a));
}
// The lower child (link0) and the upper child (link1) of an inner node.
inline aabb_node_t* aabb_lower(aabb_node_t* node) {
  return aabb_resolve(reinterpret_cast<aabb_node_t*>(reinterpret_cast<uint8_t*>(node) + node->box.link0));
}
inline aabb_node_t* aabb_upper(aabb_node_t* node) {
  return aabb_resolve(reinterpret_cast<aabb_node_t*>(reinterpret_cast<uint8_t*>(node) + node->box.link1));
}
// Writes at node (48 bytes) an external node for target, with target's bounds.
void aabb_set_external(aabb_node_t* node, aabb_node_t* target);

// One item, filled by the caller of add_item.
struct aabb_build_item_t {
  uint32_t item;     // copied into the leaf
  float centre[3];   // decides the side of a split
  float minimum[3];  // corners of the item's box, in either order
  float maximum[3];
};

// A node of the tree while it is built. A leaf's items are items[first, last)
// of the builder's item list.
struct aabb_work_node_t {
  int32_t count;
  aabb_work_node_t* lower;  // both null for a leaf
  aabb_work_node_t* upper;
  float minimum[3];
  float maximum[3];
  size_t first;
  size_t last;
};

class aabb_builder_t;

// The size in bytes of a leaf's record.
using aabb_leaf_size_fn = uint32_t (*)(const aabb_work_node_t* leaf, void* context);
// Writes a leaf's record at the builder's write cursor (taking exactly the
// size that the leaf-size callback gave) and returns the node written there.
using aabb_leaf_writer_fn = aabb_node_t* (*)(const aabb_work_node_t* leaf, void* context, aabb_builder_t* builder);
// Chooses the axis (0, 1, 2) and the value of a split of the items in range();
// false makes the node a leaf.
using aabb_split_fn = bool (*)(float* split, int* axis, int count, const float* box_min, const float* box_max,
                               void* context, aabb_builder_t* builder);

// The variance split: the axis of the largest variance of the centres (a tie
// goes to the later axis), split at their mean.
bool aabb_default_split(float* split, int* axis, int count, const float* box_min, const float* box_max, void* context,
                        aabb_builder_t* builder);

class aabb_builder_t {
 public:
  enum state_t : int { IDLE = 1, CONFIGURED = 2, SPLITTING = 3, FLATTENING = 4 };

  // Items and work nodes come from pools of these many records per block (0 is 1).
  aabb_builder_t(uint32_t item_block_count, uint32_t node_block_count);
  ~aabb_builder_t();
  aabb_builder_t(const aabb_builder_t&) = delete;
  aabb_builder_t& operator=(const aabb_builder_t&) = delete;

  // A negative extent is 0, a maximum of 0 is 1, a null split is the default.
  void set_params(void* context, float min_node_extent, uint16_t max_leaf_items, aabb_leaf_writer_fn leaf_writer,
                  aabb_leaf_size_fn leaf_size, aabb_split_fn split);
  // A new item at the end of the list, for the caller to fill.
  aabb_build_item_t* add_item();
  // Builds the flat tree of the items added since the last build into one
  // block from mem_sys_alloc, which the caller owns and frees with
  // mem_sys_free. Returns the root (the block's start), or null with size 0
  // and no block when there are no items or the build fails. The builder is
  // idle and empty afterwards, ready to be configured again.
  aabb_node_t* build(uint32_t* size, void** block);

  // The items a callback may walk: those of the node being split, or of the
  // leaf being written.
  std::span<aabb_build_item_t* const> range() const;
  // The leaf being written, or null during a split.
  const aabb_work_node_t* current_leaf() const { return current_leaf_; }
  // Takes size bytes at the write cursor for a leaf writer; null when they
  // would pass the end of the block.
  void* take(uint32_t size);
  uint8_t* write_cursor() const { return cursor_; }
  int state() const { return state_; }
  size_t item_count() const { return items_.size(); }

 private:
  template <class T>
  class pool_t {
   public:
    explicit pool_t(uint32_t per_block) : per_block_(per_block ? per_block : 1) {}
    T* get();
    void clear() { block_ = used_ = 0; }

   private:
    uint32_t per_block_;
    std::vector<std::unique_ptr<T[]>> blocks_;
    size_t block_ = 0;
    uint32_t used_ = 0;
  };

  aabb_work_node_t* split(size_t first, size_t last, int count, const float* box_min, const float* box_max, int depth,
                          bool forced);
  uint64_t node_size(const aabb_work_node_t* node) const;
  aabb_node_t* flatten(const aabb_work_node_t* node);
  aabb_node_t* write_leaf(const aabb_work_node_t* node);
  void clear();

  aabb_leaf_size_fn leaf_size_ = nullptr;
  aabb_leaf_writer_fn leaf_writer_ = nullptr;
  aabb_split_fn split_ = aabb_default_split;
  void* context_ = nullptr;
  uint8_t* buffer_ = nullptr;
  uint8_t* cursor_ = nullptr;
  uint8_t* end_ = nullptr;
  int state_ = IDLE;
  float min_extent_ = 0.0f;
  uint16_t max_leaf_items_ = 1;
  std::vector<aabb_build_item_t*> items_;
  std::vector<aabb_build_item_t*> scratch_;
  pool_t<aabb_build_item_t> item_pool_;
  pool_t<aabb_work_node_t> node_pool_;
  size_t range_first_ = 0;
  size_t range_last_ = 0;
  const aabb_work_node_t* current_leaf_ = nullptr;
};
