/*
 * Builds a tree of bounding boxes over the added items and lays it out in one memory block.
 * build() first lets split() reorder the item list in place and form temporary work nodes, then
 * sums their sizes with node_size(), allocates that much and has flatten() write the final nodes.
 * Child links are byte offsets, so the tree's own nodes can be moved as a block. The callbacks see
 * the current items through range() and get their memory from take(). Sizes and layout must agree
 * exactly, or the tree is dropped.
 */
#include "world/aabb_builder.h"

#include <algorithm>
#include <cstring>

#include "base/engine_api.h"

namespace {

constexpr uint32_t inner_size = sizeof(bounds5_t);
// A leaf's count is 16-bit; a larger group is split whatever the rules say.
constexpr int leaf_item_limit = 0xFFFF;

void grow(float* lo, float* hi, const aabb_build_item_t* it) {
  for (int a = 0; a < 3; ++a) {
    lo[a] = std::min({lo[a], it->minimum[a], it->maximum[a]});
    hi[a] = std::max({hi[a], it->minimum[a], it->maximum[a]});
  }
}

void clear_box(float* lo, float* hi) {
  for (int a = 0; a < 3; ++a) {
    lo[a] = bounds5_empty_min;
    hi[a] = bounds5_empty_max;
  }
}

void unite(bounds5_t& out, const bounds5_t& a, const bounds5_t& b) {
  for (int i = 0; i < 5; ++i) {
    out.min[i] = std::min(a.min[i], b.min[i]);
    out.max[i] = std::max(a.max[i], b.max[i]);
  }
}

}  // namespace

// Turns a node into a reference to a tree elsewhere by storing its address in the two links. For
// the address 0x7F1234567890 link0 gets the mark with 0x7F12 and link1 gets 0x34567890. The links
// are written after the box, because copying the box overwrites them. The target must stay where
// it is, and later changes of its box do not reach this copy.
void aabb_set_external(aabb_node_t* node, aabb_node_t* target) {
  const uint64_t a = reinterpret_cast<uintptr_t>(target);
  node->box = target->box;
  node->box.link0 = aabb_external_mark | static_cast<uint32_t>(a >> 32);
  node->box.link1 = static_cast<uint32_t>(a);
}

// Hands out objects from fixed-size blocks. A full block is followed by a new one and is not
// enlarged, so earlier pointers stay valid while split() and the item list hold them. The slot is
// reset before use, so nothing of a former object remains.
template <class T>
T* aabb_builder_t::pool_t<T>::get() {
  if (used_ == per_block_) {
    ++block_;
    used_ = 0;
  }
  if (block_ == blocks_.size()) blocks_.push_back(std::make_unique<T[]>(per_block_));
  T* t = &blocks_[block_][used_++];
  *t = T{};
  return t;
}

// Splits at the mean centre on the axis where the centres vary most; a tie goes to the later axis.
// Centres at x 0 and 10 with equal y and z give the mean 5 and the variances 25, 0, 0, so the
// split is x at 5. The count must not be zero. Identical centres can leave one side empty, which
// split() answers by halving.
bool aabb_default_split(float* split, int* axis, int count, const float*, const float*, void*,
                        aabb_builder_t* builder) {
  const float inv = 1.0f / static_cast<float>(static_cast<uint32_t>(count));
  float mean[3] = {0, 0, 0};
  for (const aabb_build_item_t* it : builder->range())
    for (int a = 0; a < 3; ++a) mean[a] += it->centre[a];
  for (float& m : mean) m *= inv;
  float var[3] = {0, 0, 0};
  for (const aabb_build_item_t* it : builder->range())
    for (int a = 0; a < 3; ++a) {
      const float d = mean[a] - it->centre[a];
      var[a] += d * d;
    }
  for (float& v : var) v *= inv;
  if (var[0] <= var[1])
    *axis = var[1] <= var[2] ? 2 : 1;
  else
    *axis = var[0] <= var[2] ? 2 : 0;
  *split = mean[*axis];
  return true;
}

aabb_builder_t::aabb_builder_t(uint32_t item_block_count, uint32_t node_block_count)
    : item_pool_(item_block_count), node_pool_(node_block_count) {}

aabb_builder_t::~aabb_builder_t() = default;

void aabb_builder_t::set_params(void* context, float min_node_extent, uint16_t max_leaf_items,
                                aabb_leaf_writer_fn leaf_writer, aabb_leaf_size_fn leaf_size, aabb_split_fn split) {
  context_ = context;
  min_extent_ = min_node_extent < 0.0f ? 0.0f : min_node_extent;
  // With a limit of 0 a single item could be split into none and itself without end.
  max_leaf_items_ = max_leaf_items ? max_leaf_items : 1;
  leaf_writer_ = leaf_writer;
  leaf_size_ = leaf_size;
  split_ = split ? split : aabb_default_split;
  state_ = CONFIGURED;
}

aabb_build_item_t* aabb_builder_t::add_item() {
  aabb_build_item_t* it = item_pool_.get();
  items_.push_back(it);
  return it;
}

std::span<aabb_build_item_t* const> aabb_builder_t::range() const {
  return {items_.data() + range_first_, range_last_ - range_first_};
}

void* aabb_builder_t::take(uint32_t size) {
  // Null before the block exists or when too little of it is left; the cursor then stays put, and
  // no padding is added.
  if (!cursor_ || size > static_cast<size_t>(end_ - cursor_)) return nullptr;
  void* p = cursor_;
  cursor_ += size;
  return p;
}

void aabb_builder_t::clear() {
  items_.clear();
  item_pool_.clear();
  node_pool_.clear();
  // The block is not freed here: by now build() has freed it or kept its address for the caller.
  buffer_ = cursor_ = end_ = nullptr;
  range_first_ = range_last_ = 0;
  current_leaf_ = nullptr;
  state_ = IDLE;
}

aabb_node_t* aabb_builder_t::build(uint32_t* size, void** block) {
  *size = 0;
  *block = nullptr;
  // Refused before anything is cleared, so a callback that calls build() does not destroy the
  // running one.
  if (state_ == SPLITTING || state_ == FLATTENING) {
    vxapi::error("[aabb] build called while a build is running");
    return nullptr;
  }
  if (items_.empty()) {
    clear();
    return nullptr;
  }
  state_ = SPLITTING;
  float lo[3], hi[3];
  clear_box(lo, hi);
  // Both corners of each item, so that swapped corners give the same box.
  for (const aabb_build_item_t* it : items_) grow(lo, hi, it);
  const aabb_work_node_t* root = split(0, items_.size(), static_cast<int>(items_.size()), lo, hi, 0, false);

  const uint64_t total = node_size(root);
  // Links and sizes are 32-bit.
  if (total == 0 || total > 0x7FFFFFFFu) {
    vxapi::error("[aabb] a tree of %llu bytes cannot be laid out", static_cast<unsigned long long>(total));
    clear();
    return nullptr;
  }
  // On success the block belongs to the caller, which frees it through mem_sys_free as the failure
  // path below does.
  buffer_ = static_cast<uint8_t*>(vxapi::mem_sys_alloc(static_cast<size_t>(total)));
  if (!buffer_) {
    vxapi::error("[aabb] cannot allocate %u bytes for a tree", static_cast<unsigned>(total));
    clear();
    return nullptr;
  }
  cursor_ = buffer_;
  end_ = buffer_ + total;
  state_ = FLATTENING;
  aabb_node_t* flat = flatten(root);
  uint8_t* const out = buffer_;
  if (flat != reinterpret_cast<aabb_node_t*>(out)) {
    vxapi::error("[aabb] a leaf writer broke the layout of the tree; the tree is dropped");
    vxapi::mem_sys_free(out);
    clear();
    return nullptr;
  }
  clear();
  *size = static_cast<uint32_t>(total);
  *block = out;
  return flat;
}

aabb_work_node_t* aabb_builder_t::split(size_t first, size_t last, int count, const float* box_min,
                                        const float* box_max, int depth, bool forced) {
  // A node becomes a leaf when it has few enough items or when its box exceeds the minimum extent
  // on no axis.
  bool leaf = forced || count <= max_leaf_items_;
  if (!leaf) {
    leaf = true;
    for (int a = 0; a < 3; ++a)
      if (box_max[a] - box_min[a] > min_extent_) leaf = false;
  }
  if (leaf && count <= leaf_item_limit) {
    aabb_work_node_t* n = node_pool_.get();
    n->count = count;
    std::memcpy(n->minimum, box_min, sizeof n->minimum);
    std::memcpy(n->maximum, box_max, sizeof n->maximum);
    n->first = first;
    n->last = last;
    return n;
  }

  float value = 0.0f;
  int axis = -1;
  // Arriving here as a leaf means more than 65535 items, so the group is halved without asking the
  // split function.
  bool halve = leaf;
  if (!halve) {
    range_first_ = first;
    range_last_ = last;
    current_leaf_ = nullptr;
    const bool ok = split_(&value, &axis, count, box_min, box_max, context_, this);
    if (!ok || axis < 0 || axis > 2) {
      // Without a usable axis the group becomes a leaf whatever its size, as long as the count
      // fits into 16 bits.
      if (count <= leaf_item_limit) return split(first, last, count, box_min, box_max, depth + 1, true);
      halve = true;
    }
  }

  float lo_min[3], lo_max[3], up_min[3], up_max[3];
  clear_box(lo_min, lo_max);
  clear_box(up_min, up_max);
  aabb_build_item_t** r = items_.data() + first;
  const size_t n = last - first;
  size_t lower = 0;
  if (!halve) {
    // Lower items move to the front of the range one by one, so the group
    // ends up in reverse order of encounter; upper items keep their order.
    scratch_.clear();
    size_t up = 0;
    for (size_t i = 0; i < n; ++i) {
      if (r[i]->centre[axis] <= value) {
        grow(lo_min, lo_max, r[i]);
        scratch_.push_back(r[i]);
      } else {
        grow(up_min, up_max, r[i]);
        r[up++] = r[i];
      }
    }
    lower = scratch_.size();
    // Centres 1, 9, 2, 8 split at 5 become 2, 1, 9, 8. The upper items must move to the back
    // first, as they still occupy the front slots.
    std::move_backward(r, r + up, r + n);
    std::reverse_copy(scratch_.begin(), scratch_.end(), r);
  }
  if (lower == 0 || lower == n) {
    // The halving fallback walks the current order; the boxes keep what the
    // first pass gathered.
    lower = n / 2;
    for (size_t i = 0; i < n; ++i) grow(i < lower ? lo_min : up_min, i < lower ? lo_max : up_max, r[i]);
    std::reverse(r, r + lower);
  }

  aabb_work_node_t* node = node_pool_.get();
  node->count = count;
  std::memcpy(node->minimum, box_min, sizeof node->minimum);
  std::memcpy(node->maximum, box_max, sizeof node->maximum);
  const size_t sep = first + lower;
  // The recursion reuses scratch_ and reorders just its own part of the range, so this level has
  // to be finished with both.
  node->lower = split(first, sep, static_cast<int>(lower), lo_min, lo_max, depth + 1, false);
  node->upper = split(sep, last, count - static_cast<int>(lower), up_min, up_max, depth + 1, false);
  return node;
}

uint64_t aabb_builder_t::node_size(const aabb_work_node_t* node) const {
  if (node->lower) return inner_size + node_size(node->lower) + node_size(node->upper);
  // Asked once for the total and again in write_leaf(), so the callback must give the same answer
  // both times.
  if (leaf_size_) return leaf_size_(node, context_);
  // Three items take the box, 4 bytes for the count and 12 for the items.
  return node->count ? inner_size + 4 + 4ull * static_cast<uint32_t>(node->count) : inner_size;
}

aabb_node_t* aabb_builder_t::flatten(const aabb_work_node_t* node) {
  if (!node->lower) return write_leaf(node);
  auto* flat = static_cast<aabb_node_t*>(take(inner_size));
  if (!flat) return nullptr;
  // The upper child is written first and directly follows its parent; the lower child comes after
  // the whole upper subtree.
  aabb_node_t* up = flatten(node->upper);
  if (!up) return nullptr;
  aabb_node_t* lo = flatten(node->lower);
  if (!lo) return nullptr;
  // Children lie after their parent in the same block.
  flat->box.link0 = static_cast<uint32_t>(reinterpret_cast<uint8_t*>(lo) - reinterpret_cast<uint8_t*>(flat));
  flat->box.link1 = static_cast<uint32_t>(reinterpret_cast<uint8_t*>(up) - reinterpret_cast<uint8_t*>(flat));
  // Boxes are united from the finished children, so the margins added in the leaves carry up to
  // the root.
  unite(flat->box, aabb_lower(flat)->box, aabb_upper(flat)->box);
  return flat;
}

aabb_node_t* aabb_builder_t::write_leaf(const aabb_work_node_t* node) {
  current_leaf_ = node;
  range_first_ = node->first;
  range_last_ = node->last;
  if (leaf_writer_) {
    const uint8_t* before = cursor_;
    const uint64_t want = node_size(node);
    aabb_node_t* n = leaf_writer_(node, context_, this);
    const auto* p = reinterpret_cast<const uint8_t*>(n);
    // The writer's record must be the one it took at the cursor.
    if (!n || p != before || static_cast<uint64_t>(cursor_ - before) != want || want < inner_size) return nullptr;
    return n;
  }
  const uint32_t count = static_cast<uint32_t>(node->count);
  auto* flat = static_cast<aabb_node_t*>(take(count ? inner_size + 4 + 4 * count : inner_size));
  if (!flat) return nullptr;
  // A child's offset is at least inner_size, so zero links cannot be mistaken for children.
  flat->box.link0 = flat->box.link1 = 0;
  bounds5_reset(flat->box);
  if (!count) return flat;
  auto* base = reinterpret_cast<uint8_t*>(flat) + inner_size;
  const uint16_t c16 = static_cast<uint16_t>(count);
  std::memcpy(base, &c16, 2);
  std::memset(base + 2, 0, 2);
  uint32_t* words = aabb_leaf_items(flat);
  bounds5_t& b = flat->box;
  for (size_t i = node->first; i < node->last; ++i) {
    const aabb_build_item_t* it = items_[i];
    *words++ = it->item;
    float lo[3], hi[3];
    for (int a = 0; a < 3; ++a) {
      lo[a] = std::min(it->minimum[a], it->maximum[a]);
      hi[a] = std::max(it->minimum[a], it->maximum[a]);
    }
    // The last two axes are (x + z) / 2 and (x - z) / 2. The smallest difference pairs the low x
    // with the high z: x from 0 to 2 and z from 0 to 4 give 0 to 3 and -2 to 1.
    const float v_min[5] = {lo[0], lo[1], lo[2], (lo[0] + lo[2]) * 0.5f, (lo[0] - hi[2]) * 0.5f};
    const float v_max[5] = {hi[0], hi[1], hi[2], (hi[0] + hi[2]) * 0.5f, (hi[0] - lo[2]) * 0.5f};
    for (int k = 0; k < 5; ++k) {
      b.min[k] = std::min(b.min[k], v_min[k]);
      b.max[k] = std::max(b.max[k], v_max[k]);
    }
  }
  // A margin keeps items on a leaf's face inside it after rounding.
  for (int k = 0; k < 5; ++k) {
    b.min[k] -= 1.0f;
    b.max[k] += 1.0f;
  }
  return flat;
}
