// Map file load and save on a generated map of 50k edges: the codec on a
// buffer, the whole file through the engine's file system, and a plain read of
// the same file for comparison. Figures are bytes per second.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/bounds5.h"
#include "base/engine_api.h"
#include "road/map/map_file.h"
#include "vx/log.h"
#include "vx/vfs.h"

namespace {

constexpr int edge_count = 50000;

// Roads in a long chain, with prefabs, buildings rows and models among them;
// a sign on every fourth road, stamps on every second, a map item per 25 edges.
const map_data_t& generated_map() {
  static map_data_t m;
  if (m.edge_array.count()) return m;
  m.init_storage();
  for (int i = 0; i <= edge_count; ++i) {
    int32_t n = m.node_array.append();
    node_t& node = m.node_array[n];
    node.position[0] = 800.0f * static_cast<float>(i % 1000);
    node.position[2] = 800.0f * static_cast<float>(i / 1000);
    node.direction[0] = 1;
    node.backward_edge = i - 1;
    node.forward_edge = i < edge_count ? i : -1;
    node.road_name = -1;
  }
  for (int i = 0; i < edge_count; ++i) {
    int32_t e = m.alloc_edge();
    edge_t& edge = m.edge_array[e];
    const int kind = i % 20;
    edge.type = kind < 14 ? EDGE_ROAD : kind < 17 ? EDGE_PREFAB : kind < 19 ? EDGE_BUILDINGS : EDGE_MODEL;
    bounds5_reset(edge.bounds);
    bounds5_extend(edge.bounds, m.node_array[i].position);
    bounds5_extend(edge.bounds, m.node_array[i + 1].position);
    for (int32_t& n : edge.nodes) n = -1;
    edge.nodes[0] = i;
    edge.nodes[1] = i + 1;
    if (edge.type != EDGE_ROAD) continue;
    edge.road.length = 800;
    edge.road.right.quad_count = edge.road.left.quad_count = 8;
    edge.road.first_sign = edge.road.first_stamp = -1;
    if (i % 4 == 0) {
      int32_t s = m.alloc_sign();
      m.sign_array[s].edge = e;
      edge.road.first_sign = s;
    }
    if (i % 2 == 0) edge.road.first_stamp = m.alloc_stamp_block();
  }
  for (int i = 0; i < edge_count / 25; ++i) {
    int32_t k = m.alloc_misc_item();
    m.item_array[k].type = 1 + i % 15;
  }
  return m;
}

const std::vector<uint8_t>& generated_bytes() {
  static std::vector<uint8_t> b;
  if (b.empty()) map_encode(generated_map(), b);
  return b;
}

void map_encode_buffer(benchmark::State& state) {
  const map_data_t& m = generated_map();
  std::vector<uint8_t> out;
  for (auto _ : state) {
    out.clear();
    map_encode(m, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * out.size()));
}
BENCHMARK(map_encode_buffer)->Unit(benchmark::kMillisecond);

void map_decode_buffer(benchmark::State& state) {
  const std::vector<uint8_t>& b = generated_bytes();
  for (auto _ : state) {
    map_data_t m;
    if (map_decode(b, nullptr, m, nullptr) < 0) state.SkipWithError("the generated map does not read");
    benchmark::DoNotOptimize(m.edge_array.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * b.size()));
}
BENCHMARK(map_decode_buffer)->Unit(benchmark::kMillisecond);

// The engine bound and a fresh home folder that takes the writes.
struct vfs_home_t {
  std::string home;
  bool ready = false;
  vfs_home_t() {
    void* engine = dlopen(KV_BUILD_LIB_DIR "/libvxshared.so", RTLD_NOW);
    char tmpl[] = "/tmp/kv_map_bench_XXXXXX";
    if (!engine || !bind_engine_api(engine) || !mkdtemp(tmpl)) return;
    home = tmpl;
    // One line per load or save would drown the figures. The engine's own
    // copy of the setter: this program also links the core statically.
    if (auto set_level = reinterpret_cast<void (*)(int)>(dlsym(engine, "vx_log_set_print_level")))
      set_level(VX_LOG_ERROR);
    vx_vfs_reset();
    ready = vxapi::vfs_set_fallback_device(home.c_str());
  }
  ~vfs_home_t() {
    if (!home.empty()) std::filesystem::remove_all(home);
  }
};

vfs_home_t& vfs_home() {
  static vfs_home_t h;
  return h;
}

void map_save_file(benchmark::State& state) {
  if (!vfs_home().ready) return state.SkipWithError("no file system");
  const map_data_t& m = generated_map();
  for (auto _ : state)
    if (map_save(m, "/maps/bench.mbd") < 0) state.SkipWithError("save failed");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * generated_bytes().size()));
}
BENCHMARK(map_save_file)->Unit(benchmark::kMillisecond);

void map_load_file(benchmark::State& state) {
  if (!vfs_home().ready || map_save(generated_map(), "/maps/bench.mbd") < 0)
    return state.SkipWithError("no file system");
  for (auto _ : state) {
    map_data_t m;
    if (map_load(m, "/maps/bench.mbd", nullptr) < 0) state.SkipWithError("load failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * generated_bytes().size()));
}
BENCHMARK(map_load_file)->Unit(benchmark::kMillisecond);

// The same file with read(2) into one buffer: what the disk and the page cache allow.
void plain_read_file(benchmark::State& state) {
  if (!vfs_home().ready || map_save(generated_map(), "/maps/bench.mbd") < 0)
    return state.SkipWithError("no file system");
  std::string path = vfs_home().home + "/maps/bench.mbd";
  std::vector<uint8_t> buffer(generated_bytes().size() + 1);
  for (auto _ : state) {
    int fd = open(path.c_str(), O_RDONLY);
    size_t got = 0;
    for (ssize_t n; (n = read(fd, buffer.data() + got, buffer.size() - got)) > 0;) got += static_cast<size_t>(n);
    close(fd);
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * generated_bytes().size()));
}
BENCHMARK(plain_read_file)->Unit(benchmark::kMillisecond);

}  // namespace
