/*
 * Keeps boxes, each with an item pointer, in a sparse grid of several cell sizes and finds those
 * that overlap a query box. Insertion picks the finest level that suits the box and files its slot
 * in every cell it touches; removal computes the same cells again from the stored bounds. Boxes
 * that suit no level go to a side list that each query tests one by one. Results come out in
 * insertion order. Queries write shared marks and a shared result list although they are const, so
 * two must not run at once on one object.
 */
#include "vx/spatialhash.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace {

// Cell coordinates are clamped so that far or huge boxes stay countable.
constexpr double coord_limit = 1099511627776.0;  // 2^40

// The level is part of the key, so one map serves all cell sizes.
struct cell_key_t {
  int32_t level;
  int64_t x, y, z;
  bool operator==(const cell_key_t&) const = default;
};

// Coordinates are mixed in one after another, so their order counts. Negative ones convert to
// unsigned with defined wrap-around.
struct cell_hash_t {
  size_t operator()(const cell_key_t& k) const {
    uint64_t h = static_cast<uint64_t>(k.level) * 0x9E3779B97F4A7C15ull;
    for (int64_t v : {k.x, k.y, k.z}) {
      h ^= static_cast<uint64_t>(v) + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
      h *= 0xBF58476D1CE4E5B9ull;
    }
    return static_cast<size_t>(h ^ (h >> 31));
  }
};

struct entry_t {
  void* item = nullptr;
  float lo[3] = {};
  float hi[3] = {};
  uint64_t serial = 0;
  int level = -1;  // -1: kept aside
  // Holds the number of the last query that reported this box. Queries count from 1, so 0 means
  // not reported yet.
  mutable uint64_t stamp = 0;
  bool used = false;
};

// Both ends are included: from (0,0,0) to (1,0,2) is 2 * 1 * 3 = 6 cells. The count is a double
// because clamped coordinates can span about 2^41 per axis, and the product would overflow 64
// bits.
struct cell_range_t {
  int64_t lo[3], hi[3];
  double count() const {
    double n = 1.0;
    for (int a = 0; a < 3; ++a) n *= static_cast<double>(hi[a] - lo[a] + 1);
    return n;
  }
};

// Boxes that merely touch count as overlapping.
bool overlaps(const entry_t& e, const float* lo, const float* hi) {
  for (int a = 0; a < 3; ++a)
    if (e.lo[a] > hi[a] || e.hi[a] < lo[a]) return false;
  return true;
}

}  // namespace

struct spatialhash_t::impl_t {
  float cell;
  float ratio;
  int levels;
  float span;
  std::vector<double> edges;
  // Indexed by slot; cells, aside and by_item store slots, so entries may be reallocated without
  // breaking them.
  std::vector<entry_t> entries;
  std::vector<uint32_t> free_slots;
  std::unordered_map<void*, uint32_t> by_item;
  std::unordered_map<cell_key_t, std::vector<uint32_t>, cell_hash_t> cells;
  // Boxes per level, which lets a query skip empty levels and choose its method.
  std::vector<size_t> level_counts;
  std::vector<uint32_t> aside;
  uint64_t next_serial = 1;
  mutable uint64_t stamp = 0;
  mutable std::vector<std::pair<uint64_t, void*>> found;

  // Floor, not truncation: with edge 1, -0.5 belongs to cell -1. Infinite values are clamped, but
  // NaN must be kept out by the caller, as it cannot be converted to an integer.
  int64_t cell_of(float v, int level) const {
    const double c = std::floor(static_cast<double>(v) / edges[static_cast<size_t>(level)]);
    return static_cast<int64_t>(std::clamp(c, -coord_limit, coord_limit));
  }

  cell_range_t range(const float* lo, const float* hi, int level) const {
    cell_range_t r;
    for (int a = 0; a < 3; ++a) {
      r.lo[a] = cell_of(lo[a], level);
      r.hi[a] = cell_of(hi[a], level);
    }
    return r;
  }

  // Takes the first level where the longest side is at most edge * span. With edges 1, 2, 4 and
  // span 1, a side of 3 gives level 2. Bounds that are infinite, NaN or reversed give -1, as do
  // boxes too large for the last level.
  int level_for(const float* lo, const float* hi) const {
    float extent = 0.0f;
    for (int a = 0; a < 3; ++a) {
      if (!std::isfinite(lo[a]) || !std::isfinite(hi[a]) || lo[a] > hi[a]) return -1;
      extent = std::max(extent, hi[a] - lo[a]);
    }
    for (int l = 0; l < levels; ++l)
      if (static_cast<double>(extent) <= edges[static_cast<size_t>(l)] * span) return l;
    return -1;
  }

  template <class F>
  void for_cells(const cell_range_t& r, int level, F&& f) const {
    for (int64_t x = r.lo[0]; x <= r.hi[0]; ++x)
      for (int64_t y = r.lo[1]; y <= r.hi[1]; ++y)
        for (int64_t z = r.lo[2]; z <= r.hi[2]; ++z) f(cell_key_t{level, x, y, z});
  }

  // A box filed in several cells is met several times; the stamp lets it through once per query.
  void take(const entry_t& e, const float* lo, const float* hi) const {
    if (e.stamp == stamp || !overlaps(e, lo, hi)) return;
    e.stamp = stamp;
    found.emplace_back(e.serial, e.item);
  }
};

// Unusable arguments get defaults, and the ratio must exceed 1 so that edges grow. Cell size 2,
// ratio 4 and three levels give edges 2, 8 and 32.
spatialhash_t::spatialhash_t(float cell_size, float ratio, int levels, float span) : impl_(new impl_t) {
  impl_t& s = *impl_;
  s.cell = cell_size > 0.0f ? cell_size : 1.0f;
  s.ratio = ratio > 1.0f ? ratio : 2.0f;
  s.levels = std::clamp(levels, 1, 16);
  s.span = span > 0.0f ? span : 1.0f;
  double e = s.cell;
  for (int l = 0; l < s.levels; ++l, e *= s.ratio) s.edges.push_back(e);
  s.level_counts.assign(static_cast<size_t>(s.levels), 0);
}

spatialhash_t::~spatialhash_t() { delete impl_; }

// An item already present is refused and keeps its old box; to move it, remove it first.
bool spatialhash_t::insert(void* item, const float* lo, const float* hi) {
  impl_t& s = *impl_;
  if (s.by_item.count(item)) return false;
  uint32_t slot;
  if (!s.free_slots.empty()) {
    slot = s.free_slots.back();
    s.free_slots.pop_back();
  } else {
    slot = static_cast<uint32_t>(s.entries.size());
    s.entries.emplace_back();
  }
  entry_t& e = s.entries[slot];
  // A reused slot is reset in full, so no mark of its former box remains.
  e = entry_t{};
  e.item = item;
  e.used = true;
  e.serial = s.next_serial++;
  for (int a = 0; a < 3; ++a) {
    e.lo[a] = lo[a];
    e.hi[a] = hi[a];
  }
  e.level = s.level_for(lo, hi);
  s.by_item.emplace(item, slot);
  if (e.level < 0) {
    s.aside.push_back(slot);
    return true;
  }
  ++s.level_counts[static_cast<size_t>(e.level)];
  s.for_cells(s.range(lo, hi, e.level), e.level, [&](const cell_key_t& k) { s.cells[k].push_back(slot); });
  return true;
}

bool spatialhash_t::remove(void* item) {
  impl_t& s = *impl_;
  auto it = s.by_item.find(item);
  if (it == s.by_item.end()) return false;
  const uint32_t slot = it->second;
  s.by_item.erase(it);
  entry_t& e = s.entries[slot];
  if (e.level < 0) {
    s.aside.erase(std::find(s.aside.begin(), s.aside.end(), slot));
  } else {
    --s.level_counts[static_cast<size_t>(e.level)];
    // This must visit the same cells as insert did, which holds because the stored bounds and
    // level do not change in between.
    s.for_cells(s.range(e.lo, e.hi, e.level), e.level, [&](const cell_key_t& k) {
      auto c = s.cells.find(k);
      if (c == s.cells.end()) return;
      std::vector<uint32_t>& v = c->second;
      auto pos = std::find(v.begin(), v.end(), slot);
      // The last slot fills the hole. Order within a cell is free, since query sorts its results.
      if (pos != v.end()) {
        *pos = v.back();
        v.pop_back();
      }
      // Empty cells are dropped, so the map does not grow with places that boxes have left.
      if (v.empty()) s.cells.erase(c);
    });
  }
  e = entry_t{};
  s.free_slots.push_back(slot);
  return true;
}

// Results are appended to out, which is not cleared.
void spatialhash_t::query(const float* lo, const float* hi, std::vector<void*>& out) const {
  const impl_t& s = *impl_;
  ++s.stamp;
  s.found.clear();
  bool finite = true;
  for (int a = 0; a < 3; ++a)
    if (std::isnan(lo[a]) || std::isnan(hi[a])) finite = false;
  if (finite) {
    for (int l = 0; l < s.levels; ++l) {
      const size_t n = s.level_counts[static_cast<size_t>(l)];
      if (!n) continue;
      const cell_range_t r = s.range(lo, hi, l);
      // With 5 boxes on a level, a query covering 1000 cells scans the entries instead of looking
      // up each cell.
      if (r.count() > static_cast<double>(n)) {
        // A query wider than the level's population: scanning its boxes is cheaper.
        for (const entry_t& e : s.entries)
          if (e.used && e.level == l) s.take(e, lo, hi);
        continue;
      }
      s.for_cells(r, l, [&](const cell_key_t& k) {
        auto c = s.cells.find(k);
        if (c == s.cells.end()) return;
        for (uint32_t slot : c->second) s.take(s.entries[slot], lo, hi);
      });
    }
  }
  // Boxes kept aside are not finite or too large; a box test still applies.
  for (uint32_t slot : s.aside) {
    const entry_t& e = s.entries[slot];
    bool any_nan = false;
    for (int a = 0; a < 3; ++a) any_nan = any_nan || std::isnan(e.lo[a]) || std::isnan(e.hi[a]);
    // Comparisons with NaN are false, so such a box cannot be ruled out and is reported by every
    // query, even one with NaN bounds.
    if (any_nan) {
      if (e.stamp != s.stamp) {
        e.stamp = s.stamp;
        s.found.emplace_back(e.serial, e.item);
      }
    } else if (finite) {
      s.take(e, lo, hi);
    }
  }
  // Serials are unique, so the sort is by insertion and does not depend on the hash map's order.
  std::sort(s.found.begin(), s.found.end());
  for (const auto& f : s.found) out.push_back(f.second);
}

size_t spatialhash_t::size() const { return impl_->by_item.size(); }

// Serials and the query stamp keep counting on.
void spatialhash_t::clear() {
  impl_t& s = *impl_;
  s.entries.clear();
  s.free_slots.clear();
  s.by_item.clear();
  s.cells.clear();
  s.aside.clear();
  std::fill(s.level_counts.begin(), s.level_counts.end(), 0);
}
