// Route plans on a generated map of about 20000 edges and 40 docks: one
// search from a dock by the editor's search against the plain scan of the
// open list it replaces (the same settle order), printed as a ratio. The
// junctions' lane curves lead from each node to the other two, so every
// junction passed is gated by its reach masks.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "editor/editor_ctrl.h"
#include "module/editor/route_search_reference.h"
#include "road/resources/resource_server.h"
#include "summary_reporter.h"

namespace {

// The map's size follows from these: 400 junction edges, 400 ring chains and 200 cross chains of
// 32 roads each, so 400 + 600 * 32 = 19600 edges.
constexpr int junctions = 400;
constexpr int chain_roads = 32;
// Has to divide junctions for the count to come out: every (400 / 40) = 10th junction gets a dock,
// 0, 10, ... 390.
constexpr int docks = 40;

// Junctions of three nodes joined by chains of roads: each junction's node 0
// runs to the next junction's node 1, node 2 to the junction half the ring away.
struct bench_map_t {
  editor_ctrl_t ctrl;
  resource_server_t server;
  prefab_node_t prefab_nodes[3] = {};
  prefab_curve_t curves[3] = {};
  prefab_def_t prefabs[2] = {};
  prefab_look_t looks[2] = {};
  prefab_point_t dock_point{};
  std::vector<int32_t> dock_edges;

  int32_t add_node(float x, float z) {
    const int32_t i = ctrl.map.node_array.append();
    node_t& n = ctrl.map.node_array[i];
    n.position[0] = x;
    n.position[2] = z;
    n.forward_edge = n.backward_edge = n.road_name = -1;
    return i;
  }
  // Node slots beyond the given list stay -1. The list is copied without a bound check, so it must
  // fit e.nodes.
  int32_t add_edge(int32_t type, int32_t look, std::initializer_list<int32_t> nodes) {
    const int32_t i = ctrl.map.edge_array.append();
    edge_t& e = ctrl.map.edge_array[i];
    e.type = type;
    e.look = look;
    e.segment = -1;
    for (int32_t& s : e.nodes) s = -1;
    int k = 0;
    for (int32_t n : nodes) e.nodes[k++] = n;
    return i;
  }
  void chain(int32_t from, int32_t to, float length) {
    int32_t a = from;
    for (int r = 0; r < chain_roads; ++r) {
      // The last road ends on the existing node, so a chain adds 32 edges but only 31 nodes. The
      // references na and nb are taken after add_node, so none is held across an append to the
      // node array.
      const int32_t b = r + 1 == chain_roads ? to : add_node(static_cast<float>(r), 0);
      const int32_t e = add_edge(EDGE_ROAD, 0, {a, b});
      ctrl.map.edge_array[e].road.length = length;
      node_t& na = ctrl.map.node_array[a];
      // A junction's node keeps the junction beside its road.
      if (na.forward_edge != -1) na.backward_edge = na.forward_edge;
      na.forward_edge = e;
      node_t& nb = ctrl.map.node_array[b];
      if (nb.backward_edge != -1) nb.forward_edge = nb.backward_edge;
      nb.backward_edge = e;
      a = b;
    }
  }

  bench_map_t() {
    for (int j = 0; j < 3; ++j) {
      // Bit k stands for node k, and a curve leaves out its own: curve 0 gets 6 (nodes 1 and 2),
      // curve 1 gets 5, curve 2 gets 3.
      curves[j].flags = 0x7u & ~(1u << j);
      for (int l = 0; l < 3; ++l) prefab_nodes[j].lanes[0][l] = prefab_nodes[j].lanes[1][l] = -1;
      prefab_nodes[j].lanes[0][0] = j;
    }
    // Both definitions share the same nodes and curves; only definition 0 is given the dock point,
    // so look 0 is a junction with a dock and look 1 one without.
    for (int k = 0; k < 2; ++k) {
      std::strcpy(prefabs[k].path, "/prefabs/junction.pfb");
      prefabs[k].node_count = 3;
      prefabs[k].nodes = prefab_nodes;
      prefabs[k].curve_count = 3;
      prefabs[k].curves = curves;
      looks[k].prefab = k;
    }
    dock_point.type = PREFAB_POINT_DOCK;
    prefabs[0].points = &dock_point;
    prefabs[0].point_count = 1;
    server.prefabs = prefabs;
    server.prefab_looks = looks;
    server.counts[RS_PREFABS] = server.counts[RS_PREFAB_LOOKS] = 2;
    ctrl.resource_server = &server;
    ctrl.map.init_storage();
    // Node k of junction j sits at ports[3 * j + k]; the chains below rely on this order.
    std::vector<int32_t> ports;
    for (int j = 0; j < junctions; ++j) {
      int32_t n[3];
      for (int32_t& p : n) {
        p = add_node(static_cast<float>(j), 0);
        ports.push_back(p);
      }
      const int32_t e = add_edge(EDGE_PREFAB, j % (junctions / docks) == 0 ? 0 : 1, {n[0], n[1], n[2]});
      // Set before any chain is laid: chain() moves this edge to the node's other side when a road
      // starts there.
      for (int32_t p : n) ctrl.map.node_array[p].forward_edge = e;
      if (j % (junctions / docks) == 0) dock_edges.push_back(e);
    }
    for (int j = 0; j < junctions; ++j) {
      // Road lengths run from 1000 (j = 0) to 1370 (j = 10), then repeat. The modulo closes the
      // ring from junction 399 to junction 0.
      chain(ports[3 * j], ports[3 * ((j + 1) % junctions) + 1], 1000.0f + 37.0f * (j % 11));
      // Only the first half starts a cross chain, so each pair is joined once (0 with 200); for j
      // of 200 and up the target index would run past ports.
      if (j < junctions / 2) chain(ports[3 * j + 2], ports[3 * (j + junctions / 2) + 2], 5000.0f);
    }
  }
  ~bench_map_t() {
    // The controller and server point at members of this object, so the pointers and counts are
    // cleared before the members' own destructors run.
    ctrl.resource_server = nullptr;
    server.prefabs = nullptr;
    server.prefab_looks = nullptr;
    server.counts[RS_PREFABS] = server.counts[RS_PREFAB_LOOKS] = 0;
  }
};

bench_map_t& bench_map() {
  // Built on first use, ahead of the timed loop, and shared, so both searches run over the same
  // graph.
  static bench_map_t m;
  return m;
}

void search(benchmark::State& state) {
  bench_map_t& m = bench_map();
  std::vector<int32_t> previous;
  for (auto _ : state) {
    m.ctrl.search_routes(m.dock_edges[1], previous);
    benchmark::DoNotOptimize(previous.data());
  }
}
BENCHMARK(search)->Unit(benchmark::kMillisecond);

void plain_scan(benchmark::State& state) {
  bench_map_t& m = bench_map();
  for (auto _ : state) {
    std::vector<int32_t> previous = reference_route_search(m.ctrl, m.dock_edges[1]);
    benchmark::DoNotOptimize(previous.data());
  }
}
// A fixed three passes, in place of the library's own choice of iteration count, bound the time
// spent on the slow scan.
BENCHMARK(plain_scan)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  summary_reporter_t rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  bench_map_t& m = bench_map();
  std::vector<int32_t> mine;
  m.ctrl.search_routes(m.dock_edges[1], mine);
  // Compared outside the timed loops and whatever benchmarks were selected, so the exit status
  // reports a difference even when no ratio is printed.
  const bool same = mine == reference_route_search(m.ctrl, m.dock_edges[1]);
  if (rep.has("search") && rep.has("plain_scan"))
    std::printf("%d edges, %d docks: one search %.2f ms, plain scan %.1f ms, ratio %.4f (%s); a save's %d searches %.2f s\n",
                m.ctrl.map.edge_array.count(), static_cast<int>(m.dock_edges.size()), rep.seconds["search"] * 1e3,
                rep.seconds["plain_scan"] * 1e3, rep.seconds["search"] / rep.seconds["plain_scan"],
                same ? "same chains" : "CHAINS DIFFER", static_cast<int>(m.dock_edges.size()),
                rep.seconds["search"] * static_cast<double>(m.dock_edges.size()));
  benchmark::Shutdown();
  return same ? 0 : 1;
}
