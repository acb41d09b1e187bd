/*
 * Runs the tree builder through whole builds and checks the single memory block that comes out. A
 * test sets the parameters, feeds boxes through add and then calls build, which leaves root, block
 * and size in a tree_t that frees the block. The expected sizes follow from the layout: an inner
 * node takes 48 bytes, a leaf 52 plus 4 for each item word, and the upper subtree comes before the
 * lower one. Boxes have five axes: x, y, z and the diagonals (x + z) / 2 and (x - z) / 2.
 */
#include <map>
#include <random>

#include "support/log_capture.h"
#include "world_fixture.h"

namespace {

using aabb_builder_test = world_test;

struct item_t {
  uint32_t word;
  float lo[3], hi[3];
};

// Writes straight into the record the builder hands out. The centre must be filled in too, because
// the split goes by the spread of centres. It does not depend on the order of the corners: (0, 0,
// 0) and (2, 4, 6) give (1, 2, 3) either way round.
void add(aabb_builder_t& b, const item_t& i) {
  aabb_build_item_t* it = b.add_item();
  it->item = i.word;
  for (int a = 0; a < 3; ++a) {
    it->minimum[a] = i.lo[a];
    it->maximum[a] = i.hi[a];
    it->centre[a] = (i.lo[a] + i.hi[a]) * 0.5f;
  }
}

// An owned tree block.
struct tree_t {
  // Points into block and is valid only as long as it; null when a build gave no tree.
  aabb_node_t* root = nullptr;
  void* block = nullptr;
  uint32_t size = 0;
  ~tree_t() {
    // One free covers every node, since the nodes have no allocations of their own.
    if (block) vxapi::mem_sys_free(block);
  }
  const uint8_t* at(uint32_t offset) const { return static_cast<const uint8_t*>(block) + offset; }
  // Byte distance of a node from the start of the block. The links inside nodes count from their
  // own node instead, so the two agree only at the root.
  uint32_t offset(const aabb_node_t* n) const {
    return static_cast<uint32_t>(reinterpret_cast<const uint8_t*>(n) - static_cast<const uint8_t*>(block));
  }
};

void build(aabb_builder_t& b, tree_t& t) { t.root = b.build(&t.size, &t.block); }

void expect_bounds(const aabb_node_t* n, const float (&mn)[5], const float (&mx)[5]) {
  for (int i = 0; i < 5; ++i) {
    EXPECT_FLOAT_EQ(n->box.min[i], mn[i]) << "min " << i;
    EXPECT_FLOAT_EQ(n->box.max[i], mx[i]) << "max " << i;
  }
}

TEST_F(aabb_builder_test, one_item_makes_a_single_56_byte_leaf_with_a_margin) {
  aabb_builder_t b(512, 128);
  b.set_params(nullptr, 0.0f, 1, nullptr, nullptr, nullptr);
  add(b, {42, {0, 0, 0}, {2, 4, 6}});
  tree_t t;
  build(b, t);
  ASSERT_NE(t.root, nullptr);
  EXPECT_EQ(static_cast<void*>(t.root), t.block);
  EXPECT_EQ(t.size, 56u);
  EXPECT_EQ(mem_counter_t::live, 1) << "one block for the whole tree";
  EXPECT_TRUE(aabb_is_leaf(t.root));
  EXPECT_EQ(t.root->box.link1, 0u);
  EXPECT_EQ(aabb_leaf_count(t.root), 1);
  EXPECT_EQ(aabb_leaf_items(t.root)[0], 42u);
  // The margin of 1 goes on each side of each axis. The first diagonal runs from (0 + 0) / 2 = 0
  // to (2 + 6) / 2 = 4, so -1 to 5; the second from (0 - 6) / 2 = -3 to (2 - 0) / 2 = 1, so -4 to
  // 2.
  expect_bounds(t.root, {-1, -1, -1, -1, -4}, {3, 5, 7, 5, 2});
  EXPECT_EQ(b.state(), aabb_builder_t::IDLE);
  EXPECT_EQ(b.item_count(), 0u);
}

TEST_F(aabb_builder_test, swapped_corners_give_the_same_leaf) {
  aabb_builder_t b(4, 4);
  b.set_params(nullptr, 0.0f, 1, nullptr, nullptr, nullptr);
  add(b, {1, {2, 4, 6}, {0, 0, 0}});
  tree_t t;
  build(b, t);
  ASSERT_NE(t.root, nullptr);
  expect_bounds(t.root, {-1, -1, -1, -1, -4}, {3, 5, 7, 5, 2});
}

TEST_F(aabb_builder_test, equal_centres_fall_back_to_halving_upper_subtree_first) {
  aabb_builder_t b(4, 4);
  b.set_params(nullptr, 0.0f, 1, nullptr, nullptr, nullptr);
  add(b, {100, {0, 0, 0}, {2, 2, 2}});
  add(b, {200, {0, 0, 0}, {2, 2, 2}});
  tree_t t;
  build(b, t);
  ASSERT_NE(t.root, nullptr);
  // 48 for the root and 56 for each one-item leaf. The lower leaf therefore starts at 48 + 56 =
  // 104, which is link 0.
  EXPECT_EQ(t.size, 160u);
  ASSERT_FALSE(aabb_is_leaf(t.root));
  EXPECT_EQ(t.root->box.link1, 48u) << "the upper child follows its parent";
  EXPECT_EQ(t.root->box.link0, 104u);
  const aabb_node_t* up = aabb_upper(t.root);
  const aabb_node_t* lo = aabb_lower(t.root);
  ASSERT_TRUE(aabb_is_leaf(up));
  ASSERT_TRUE(aabb_is_leaf(lo));
  // The second pass walks the reversed order, so the later item goes lower.
  EXPECT_EQ(aabb_leaf_items(up)[0], 100u);
  EXPECT_EQ(aabb_leaf_items(lo)[0], 200u);
  expect_bounds(t.root, {-1, -1, -1, -1, -2}, {3, 3, 3, 3, 2});
}

// What the first split of a build chose; calls tells the first from later ones.
struct recorded_split_t {
  int axis = -1;
  float value = 0;
  int calls = 0;
};

bool recording_split(float* split, int* axis, int count, const float* lo, const float* hi, void* ctx,
                     aabb_builder_t* b) {
  auto* r = static_cast<recorded_split_t*>(ctx);
  const bool ok = aabb_default_split(split, axis, count, lo, hi, ctx, b);
  // Later calls are for smaller groups and must not overwrite the choice made for the whole set.
  if (r->calls++ == 0) {
    r->axis = *axis;
    r->value = *split;
  }
  return ok;
}

TEST_F(aabb_builder_test, the_largest_variance_chooses_the_axis_and_ties_go_later) {
  // Two items with centres at +-s give the variance s * s on each axis.
  struct case_t {
    float sx, sy, sz;
    int axis;
  } cases[] = {
      {2, 2, 1, 1},           // (4, 4, 1): y
      {2, 1, 2, 2},           // (4, 1, 4): z
      {2.2360680f, 1, 2, 0},  // (5, 1, 4): x
      {1, 1, 1, 2},           // all equal: z
      {1, 2, 2, 2},           // y and z tie: z
      {3, 1, 1, 0},          {1, 3, 1, 1},
  };
  for (const case_t& c : cases) {
    recorded_split_t rec;
    aabb_builder_t b(4, 4);
    b.set_params(&rec, 0.0f, 1, nullptr, nullptr, recording_split);
    // Both corners are the same point, so the centre is exactly +s or -s and the box size has no
    // part in the choice.
    add(b, {0, {c.sx, c.sy, c.sz}, {c.sx, c.sy, c.sz}});
    add(b, {1, {-c.sx, -c.sy, -c.sz}, {-c.sx, -c.sy, -c.sz}});
    tree_t t;
    build(b, t);
    EXPECT_EQ(rec.axis, c.axis) << c.sx << " " << c.sy << " " << c.sz;
    // The split value is the middle between the centres +s and -s.
    EXPECT_FLOAT_EQ(rec.value, 0.0f);
  }
}

TEST_F(aabb_builder_test, items_within_the_minimum_extent_share_one_leaf) {
  aabb_builder_t b(4, 4);
  // The ten items span 0 to 5.5 in x, less than the minimum extent of 10, so they stay together
  // although the limit is one item per leaf. The size is then 52 + 40 = 92 bytes.
  b.set_params(nullptr, 10.0f, 1, nullptr, nullptr, nullptr);
  for (uint32_t i = 0; i < 10; ++i) add(b, {i, {float(i) * 0.5f, 0, 0}, {float(i) * 0.5f + 1, 1, 1}});
  tree_t t;
  build(b, t);
  ASSERT_NE(t.root, nullptr);
  EXPECT_TRUE(aabb_is_leaf(t.root));
  EXPECT_EQ(aabb_leaf_count(t.root), 10);
  EXPECT_EQ(t.size, 52u + 4 * 10);
  // The leaf bounds the union of its items on all five axes, with the margin.
  expect_bounds(t.root, {-1, -1, -1, -1, -1.5f}, {6.5f, 2, 2, 4.25f, 3.75f});
}

// Counts its calls through the context pointer and refuses each time.
bool refusing_split(float*, int*, int, const float*, const float*, void* ctx, aabb_builder_t*) {
  ++*static_cast<int*>(ctx);
  return false;
}

TEST_F(aabb_builder_test, a_split_callback_that_refuses_makes_a_leaf) {
  int calls = 0;
  aabb_builder_t b(4, 4);
  b.set_params(&calls, 0.0f, 1, nullptr, nullptr, refusing_split);
  for (uint32_t i = 0; i < 5; ++i) add(b, {i, {float(i) * 100, 0, 0}, {float(i) * 100 + 1, 1, 1}});
  tree_t t;
  build(b, t);
  // The refusal settles the whole group at once: no half is tried afterwards, although the items
  // lie 100 apart and the limit per leaf is 1.
  EXPECT_EQ(calls, 1);
  ASSERT_NE(t.root, nullptr);
  EXPECT_TRUE(aabb_is_leaf(t.root));
  EXPECT_EQ(aabb_leaf_count(t.root), 5);
}

TEST_F(aabb_builder_test, no_items_give_no_tree_and_no_block) {
  aabb_builder_t b(0, 0);
  // A negative extent and a limit of 0 per leaf must be harmless here as well.
  b.set_params(nullptr, -5.0f, 0, nullptr, nullptr, nullptr);
  tree_t t;
  // A stale value, to show that build writes the size even when there is no tree.
  t.size = 99;
  build(b, t);
  EXPECT_EQ(t.root, nullptr);
  EXPECT_EQ(t.block, nullptr);
  EXPECT_EQ(t.size, 0u);
  EXPECT_EQ(b.state(), aabb_builder_t::IDLE);
  EXPECT_EQ(mem_counter_t::live, 0);
}

TEST_F(aabb_builder_test, an_allocation_failure_is_logged_and_leaves_the_builder_idle) {
  log_capture_t log;
  aabb_builder_t b(4, 4);
  b.set_params(nullptr, 0.0f, 1, nullptr, nullptr, nullptr);
  add(b, {1, {0, 0, 0}, {1, 1, 1}});
  // Set after the item is added, so that the allocation that fails is the one build makes for the
  // 56-byte leaf.
  mem_counter_t::fail_next = true;
  tree_t t;
  build(b, t);
  EXPECT_EQ(t.root, nullptr);
  EXPECT_EQ(t.size, 0u);
  EXPECT_TRUE(log.contains("cannot allocate 56 bytes"));
  EXPECT_EQ(b.state(), aabb_builder_t::IDLE);
  // The items are dropped on failure too, so the next build starts empty.
  EXPECT_EQ(b.item_count(), 0u);
}

// Walks a tree: checks the layout and the boxes, and counts the item words.
uint64_t check_subtree(const tree_t& t, aabb_node_t* n, std::map<uint32_t, int>& seen,
                       const std::map<uint32_t, item_t>& items) {
  const uint32_t off = t.offset(n);
  EXPECT_LT(off, t.size);
  if (aabb_is_leaf(n)) {
    EXPECT_EQ(n->box.link1, 0u);
    const uint16_t c = aabb_leaf_count(n);
    EXPECT_GE(c, 1);
    for (uint16_t i = 0; i < c; ++i) {
      // A word that was never added makes at() throw, so a corrupt leaf cannot pass unnoticed.
      const item_t& it = items.at(aabb_leaf_items(n)[i]);
      ++seen[it.word];
      bounds5_t box;
      bounds5_reset(box);
      bounds5_extend(box, it.lo);
      bounds5_extend(box, it.hi);
      // The diagonal axes of a box reach its corners (lo.x, hi.z) and (hi.x, lo.z).
      const float c1[3] = {it.lo[0], it.lo[1], it.hi[2]}, c2[3] = {it.hi[0], it.lo[1], it.lo[2]};
      bounds5_extend(box, c1);
      bounds5_extend(box, c2);
      for (int k = 0; k < 5; ++k) {
        // A leaf may hold several items, so its box can be larger than this item's but not
        // smaller. The slack of 0.001 absorbs float rounding at coordinates in the thousands.
        EXPECT_LE(n->box.min[k], box.min[k] - 1.0f + 1e-3f);
        EXPECT_GE(n->box.max[k], box.max[k] + 1.0f - 1e-3f);
      }
    }
    // The byte size goes up to the parent, which needs it to check where its lower child starts.
    return 52u + 4u * c;
  }
  EXPECT_EQ(n->box.link1, 48u);
  EXPECT_GT(n->box.link0, 48u);
  aabb_node_t* lo = aabb_lower(n);
  aabb_node_t* up = aabb_upper(n);
  // The upper subtree is measured first because its size fixes link 0: a single one-item leaf
  // above gives 48 + 56 = 104.
  const uint64_t up_size = check_subtree(t, up, seen, items);
  EXPECT_EQ(n->box.link0, 48u + up_size) << "the lower subtree follows the upper one";
  const uint64_t lo_size = check_subtree(t, lo, seen, items);
  for (int k = 0; k < 5; ++k) {
    // Exact equality holds because a parent's box is just the union of its children's; the margin
    // is added at the leaves and not again on the way up.
    EXPECT_EQ(n->box.min[k], std::min(lo->box.min[k], up->box.min[k]));
    EXPECT_EQ(n->box.max[k], std::max(lo->box.max[k], up->box.max[k]));
  }
  return 48u + up_size + lo_size;
}

TEST_F(aabb_builder_test, random_boxes_make_a_consistent_tree_and_the_builder_is_reusable) {
  std::mt19937 rng(77);
  std::uniform_real_distribution<float> pos(-5000, 5000), ext(0, 300);
  aabb_builder_t b(512, 128);
  // The same builder serves all three rounds, so items or state left from one build would show up
  // in the next.
  for (const uint16_t per_leaf : {1, 4, 16}) {
    b.set_params(nullptr, 0.0f, per_leaf, nullptr, nullptr, nullptr);
    std::map<uint32_t, item_t> items;
    for (uint32_t i = 0; i < 2000; ++i) {
      // The words run 1, 4, 7 and so on, so an index stored in place of a word is soon caught.
      item_t it{i * 3 + 1, {}, {}};
      for (int a = 0; a < 3; ++a) {
        it.lo[a] = pos(rng);
        it.hi[a] = it.lo[a] + ext(rng);
      }
      items[it.word] = it;
      add(b, it);
    }
    tree_t t;
    build(b, t);
    ASSERT_NE(t.root, nullptr);
    std::map<uint32_t, int> seen;
    // The sizes summed over the walk equal the block's, so there are no gaps and no unreachable
    // bytes.
    EXPECT_EQ(check_subtree(t, t.root, seen, items), t.size);
    EXPECT_EQ(seen.size(), items.size());
    // The equal set sizes rule out lost items, this rules out doubled ones.
    for (const auto& [w, n] : seen) EXPECT_EQ(n, 1) << "item " << w;
  }
}

TEST_F(aabb_builder_test, a_group_too_large_for_a_leaf_count_is_split_anyway) {
  aabb_builder_t b(4096, 128);
  // Every box fits the minimum extent, but a leaf counts its items in 16 bits.
  b.set_params(nullptr, 1000.0f, 1, nullptr, nullptr, nullptr);
  // More than the 65535 that a 16-bit count can hold, so one leaf is impossible and two are
  // enough.
  const uint32_t n = 70000;
  for (uint32_t i = 0; i < n; ++i) add(b, {i, {float(i % 100), 0, 0}, {float(i % 100) + 1, 1, 1}});
  tree_t t;
  build(b, t);
  ASSERT_NE(t.root, nullptr);
  ASSERT_FALSE(aabb_is_leaf(t.root));
  const aabb_node_t* up = aabb_upper(t.root);
  const aabb_node_t* lo = aabb_lower(t.root);
  EXPECT_EQ(aabb_leaf_count(up) + aabb_leaf_count(lo), static_cast<int>(n));
  EXPECT_EQ(t.size, 48u + 2 * 52u + 4 * n);
}

// Leaf writer that stands each leaf's single item for the root of another tree.
struct join_t {
  // Indexed by item word: the item with word 2 stands for roots[2].
  std::vector<aabb_node_t*> roots;
};

// Announces the bytes that join_leaf_writer will take for the leaf, so the two must agree. An
// external node has no item list and needs just the 48 bytes of a node.
uint32_t join_leaf_size(const aabb_work_node_t* leaf, void*) { return leaf->count ? 48 : 0; }

aabb_node_t* join_leaf_writer(const aabb_work_node_t*, void* ctx, aabb_builder_t* b) {
  auto* j = static_cast<join_t*>(ctx);
  // With one item per leaf the first entry of the current range is the whole leaf.
  const uint32_t word = b->range()[0]->item;
  auto* n = static_cast<aabb_node_t*>(b->take(48));
  // The node refers to the other tree's root and does not copy the tree, so that tree's block must
  // outlive the joined one.
  if (n) aabb_set_external(n, j->roots[word]);
  return n;
}

TEST_F(aabb_builder_test, a_leaf_writer_can_join_the_roots_of_other_trees) {
  // Declared before the joined tree, so destroyed after it.
  tree_t parts[3];
  join_t join;
  for (uint32_t i = 0; i < 3; ++i) {
    aabb_builder_t pb(4, 4);
    pb.set_params(nullptr, 0.0f, 1, nullptr, nullptr, nullptr);
    const float x = 1000.0f * float(i);
    add(pb, {i * 10, {x, 0, 0}, {x + 10, 10, 10}});
    add(pb, {i * 10 + 1, {x + 20, 0, 0}, {x + 30, 10, 10}});
    build(pb, parts[i]);
    join.roots.push_back(parts[i].root);
  }
  aabb_builder_t b(512, 128);
  b.set_params(&join, 0.0f, 1, join_leaf_writer, join_leaf_size, nullptr);
  for (uint32_t i = 0; i < 3; ++i) {
    const bounds5_t& r = parts[i].root->box;
    add(b, {i, {r.min[0], r.min[1], r.min[2]}, {r.max[0], r.max[1], r.max[2]}});
  }
  tree_t t;
  build(b, t);
  ASSERT_NE(t.root, nullptr);
  // Three external nodes in place of leaves, and the two inner nodes that join them.
  EXPECT_EQ(t.size, 48u * 2 + 48u * 3);
  // Walk the joined tree: every item of every part is reached.
  std::vector<uint32_t> words;
  std::vector<aabb_node_t*> stack{t.root};
  while (!stack.empty()) {
    aabb_node_t* n = stack.back();
    stack.pop_back();
    // An external node does not count as a leaf, so the walk steps through it into the part's own
    // nodes.
    if (aabb_is_leaf(n)) {
      for (uint16_t i = 0; i < aabb_leaf_count(n); ++i) words.push_back(aabb_leaf_items(n)[i]);
      continue;
    }
    stack.push_back(aabb_lower(n));
    stack.push_back(aabb_upper(n));
  }
  // The order of the walk depends on the shape of the trees, so only the sorted words can be
  // compared.
  std::sort(words.begin(), words.end());
  EXPECT_EQ(words, (std::vector<uint32_t>{0, 1, 10, 11, 20, 21}));
  for (int k = 0; k < 5; ++k) {
    // The part boxes already contain their margin; equality shows that joining adds no second one.
    EXPECT_EQ(t.root->box.min[k],
              std::min({parts[0].root->box.min[k], parts[1].root->box.min[k], parts[2].root->box.min[k]}));
    EXPECT_EQ(t.root->box.max[k],
              std::max({parts[0].root->box.max[k], parts[1].root->box.max[k], parts[2].root->box.max[k]}));
  }
}

}  // namespace
