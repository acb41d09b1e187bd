// Bounding-box trees against a plain scan over 100k random boxes: the time to
// build the tree, the time of a box query through the geometry iterator and
// through a scan, and how many times faster the tree answers.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "base/engine_api.h"
#include "summary_reporter.h"
#include "vx/api.h"
#include "world/aabb_builder.h"
#include "world/cd_geo.h"
#include "world/geo_query.h"

namespace {

// Compares a bounding-box tree with a plain scan on one shared set of random boxes. scene() makes
// the boxes and the queries once; build_tree feeds the boxes to aabb_builder_t with their indexes
// as items, and box_geo_t serves the finished tree to cd_query_t and looks boxes up by those
// indexes. main() sets the allocator pointers before a tree is built, then turns the reported
// seconds into times per query and a break-even count.
constexpr int box_count = 100000;
constexpr int query_count = 256;
constexpr float world_size = 20000.0f;

struct box_t {
  float lo[3], hi[3];
};

struct scene_t {
  std::vector<box_t> boxes;
  std::vector<box_t> queries;
};

const scene_t& scene() {
  static const scene_t s = [] {
    scene_t r;
    // The fixed seed gives the same boxes and queries in every run. Both come from one generator,
    // boxes first, so a change of box_count changes the queries too.
    std::mt19937 rng(2024);
    std::uniform_real_distribution<float> pos(0, world_size), ext(1, 100), qext(100, 600);
    auto make = [&](std::uniform_real_distribution<float>& e) {
      box_t b;
      for (int a = 0; a < 3; ++a) {
        b.lo[a] = pos(rng);
        b.hi[a] = b.lo[a] + e(rng);
      }
      return b;
    };
    for (int i = 0; i < box_count; ++i) r.boxes.push_back(make(ext));
    for (int i = 0; i < query_count; ++i) r.queries.push_back(make(qext));
    return r;
  }();
  return s;
}

// The caller owns block and frees it with mem_sys_free; root must not be used after that.
struct tree_t {
  aabb_node_t* root = nullptr;
  void* block = nullptr;
  uint32_t size = 0;
};

tree_t build_tree(aabb_builder_t& b, uint16_t per_leaf) {
  b.set_params(nullptr, 0.0f, per_leaf, nullptr, nullptr, nullptr);
  const scene_t& s = scene();
  for (uint32_t i = 0; i < s.boxes.size(); ++i) {
    aabb_build_item_t* it = b.add_item();
    it->item = i;
    for (int a = 0; a < 3; ++a) {
      it->minimum[a] = s.boxes[i].lo[a];
      it->maximum[a] = s.boxes[i].hi[a];
      it->centre[a] = (s.boxes[i].lo[a] + s.boxes[i].hi[a]) * 0.5f;
    }
  }
  tree_t t;
  t.root = b.build(&t.size, &t.block);
  return t;
}

// A geom whose items are the scene's boxes.
class box_geo_t : public cd_geo_t {
 public:
  explicit box_geo_t(aabb_node_t* r) : root(r) {}
  aabb_node_t* get_root(void** handle) override {
    *handle = nullptr;
    return root;
  }
  void release_root(void*) override {}
  void get_item(cd_item_rec_t* rec, int) override {
    if (!(rec->requests & CD_REQ_BOX)) return;
    const box_t& b = scene().boxes[rec->item];
    bounds5_reset(rec->box);
    bounds5_extend(rec->box, b.lo);
    bounds5_extend(rec->box, b.hi);
    // lo and hi settle x, y and z; the other two corners of the x-z footprint matter to axes that
    // mix x and z. For a box from (0, 0, 0) to (10, 5, 4), x - z is 0 at lo and 6 at hi, but -4 at
    // c1 and 10 at c2.
    const float c1[3] = {b.lo[0], b.lo[1], b.hi[2]}, c2[3] = {b.hi[0], b.lo[1], b.lo[2]};
    bounds5_extend(rec->box, c1);
    bounds5_extend(rec->box, c2);
  }
  void set_rotation(const float*) override {}
  bounds5_t get_local_box() override { return root->box; }
  void get_bounding_sphere(float* s) override { s[0] = s[1] = s[2] = s[3] = 0; }
  int32_t intersect_segment(const float*, const float*, uint32_t, float*, uint32_t) override { return 0; }
  aabb_node_t* root;
};

void tree_build(benchmark::State& state) {
  aabb_builder_t b(512, 128);
  for (auto _ : state) {
    tree_t t = build_tree(b, static_cast<uint16_t>(state.range(0)));
    benchmark::DoNotOptimize(t.root);
    // Freed inside the loop, so the build time includes giving the memory back.
    vxapi::mem_sys_free(t.block);
  }
}
BENCHMARK(tree_build)->Arg(4)->Unit(benchmark::kMillisecond);

void tree_query(benchmark::State& state) {
  aabb_builder_t b(512, 128);
  tree_t t = build_tree(b, static_cast<uint16_t>(state.range(0)));
  box_geo_t* geo = new box_geo_t(t.root);
  cd_query_t q;
  size_t found = 0;
  for (auto _ : state) {
    for (const box_t& qb : scene().queries) {
      cd_item_rec_t rec{};
      if (q.begin_box(geo, qb.lo, qb.hi, nullptr))
        while (q.next(&rec, nullptr)) ++found;
      q.reset();
    }
  }
  benchmark::DoNotOptimize(found);
  // The geom goes before the block its root points into.
  geo->release();
  vxapi::mem_sys_free(t.block);
  state.SetItemsProcessed(state.iterations() * query_count);
}
BENCHMARK(tree_query)->Arg(4)->Unit(benchmark::kMicrosecond);

void scan_query(benchmark::State& state) {
  const scene_t& s = scene();
  size_t found = 0;
  for (auto _ : state) {
    for (const box_t& qb : s.queries)
      for (const box_t& b : s.boxes) {
        // The comparisons are strict, so touching boxes count as meeting: 5 to 10 meets 10 to 20.
        // A miss on one axis does not end the loop; all three are tested.
        bool meets = true;
        for (int a = 0; a < 3; ++a)
          if (b.lo[a] > qb.hi[a] || b.hi[a] < qb.lo[a]) meets = false;
        found += meets;
      }
  }
  benchmark::DoNotOptimize(found);
  state.SetItemsProcessed(state.iterations() * query_count);
}
BENCHMARK(scan_query)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // The module's code reaches the engine allocator through its bound pointers;
  // the benchmark links the engine and sets the two it needs.
  vxapi::mem_sys_alloc = ::mem_sys_alloc;
  vxapi::mem_sys_free = ::mem_sys_free;
  benchmark::Initialize(&argc, argv);
  summary_reporter_t rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  const auto& s = rep.seconds;
  if (s.count("tree_build") && s.count("tree_query") && s.count("scan_query")) {
    // One iteration answers all 256 queries, hence the division.
    const double build = s.at("tree_build"), tree = s.at("tree_query") / query_count,
                 scan = s.at("scan_query") / query_count;
    std::printf("%d boxes: build %.1f ms; one box query %.2f us through the tree, %.1f us by scan\n", box_count,
                build * 1e3, tree * 1e6, scan * 1e6);
    // The break-even is the build time over the time saved per query: a 20 ms build with 2 us by
    // tree and 102 us by scan pays off after 200 queries. When the scan is no slower, 0 is
    // printed.
    std::printf(
        "query ratio scan/tree: %.1f; build/scan-query ratio: %.1f (the tree pays for itself after %.0f "
        "queries)\n",
        scan / tree, build / scan, scan > tree ? build / (scan - tree) : 0.0);
  }
  benchmark::Shutdown();
  return 0;
}
