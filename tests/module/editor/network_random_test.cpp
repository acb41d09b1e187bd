// Seeded random edit sequences as the tools issue them (the click checks,
// the Move tool's joins on release), with the topology checked after every
// step.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "module/editor/network_fixture.h"

namespace {

class network_random_test : public network_test {
 public:
  // Grid points 1000 apart, so prefabs and roads meet on shared places.
  void grid_point(float p[3]) {
    p[0] = 1000.0f * static_cast<float>(pick(8));
    p[1] = 100.0f * static_cast<float>(pick(3));
    p[2] = 1000.0f * static_cast<float>(pick(8));
  }
  int32_t pick(int32_t n) { return std::uniform_int_distribution<int32_t>(0, n - 1)(rng); }
  int32_t any_node() { return nodes() ? pick(nodes()) : -1; }

  // The New Item tool: a click that begins, a click that ends.
  void click_edge(int32_t type) {
    float p[3], q[3];
    grid_point(p);
    grid_point(q);
    const int32_t a = ctrl.find_or_add_node(p);
    const bool begin = ctrl.can_begin_edge(a);
    const int32_t b = ctrl.find_or_add_node(q);
    if (begin && a != b && ctrl.can_end_edge(b)) add(type, a, b);
    drop_unused(b);
    drop_unused(a);
  }
  void click_prefab() {
    float p[3];
    grid_point(p);
    const int32_t a = ctrl.find_or_add_node(p);
    if (ctrl.can_begin_edge(a))
      prefab(pick(2), a, static_cast<int16_t>(pick(3)), static_cast<int16_t>(90 * pick(4)));
    drop_unused(a);
  }
  void click_model() {
    const float far[3] = {6666666496.0f, 666666663936.0f, 666666663936.0f};
    const int32_t a = ctrl.find_or_add_node(far);
    float p[3];
    grid_point(p);
    ctrl.move_node_to(a, p);
    add(EDGE_MODEL, a, -1);
    drop_unused(a);
  }
  // A click that found or made a node and then made no edge leaves it; the
  // tool's later clicks use it. Here it goes, so that every node has an edge.
  void drop_unused(int32_t i) {
    if (ctrl.map.node_array.valid(i) && n(i).forward_edge == -1 && n(i).backward_edge == -1) {
      for (int32_t k = 0; k < edges(); ++k)
        for (int32_t& s : e(k).nodes)
          if (s > i) --s;
      ctrl.remove_node_record(i);
    }
  }
  // Move Item: drag a node to p and release it there.
  void drag(int32_t dragged, const float p[3]) {
    ctrl.move_node_to(dragged, p);
    const int32_t m = ctrl.find_node_at(n(dragged).position, dragged);
    if (m < 0) {
      ctrl.refresh_node_edges(dragged);
      return;
    }
    int32_t edge = -1;
    int32_t target = m;
    if (ctrl.join_nodes(dragged, m, &edge)) {
      if (m > dragged) --target;
      if (ctrl.map.edge_array.valid(edge))
        for (int k = 0; k < 6; ++k) {
          const int32_t v = e(edge).nodes[k];
          if (!ctrl.map.node_array.valid(v)) continue;
          const int32_t on = ctrl.find_node_at(n(v).position, v);
          if (on >= 0 && ctrl.join_nodes(v, on, nullptr) && target > v) --target;
        }
    }
    ctrl.refresh_node_edges(target);
  }

  std::mt19937 rng;
};

TEST_F(network_random_test, a_thousand_random_edit_sequences_keep_the_network_whole) {
  for (uint32_t seed = 1; seed <= 1000; ++seed) {
    rng.seed(seed);
    ctrl.map.clear_records();
    std::string steps;
    for (int step = 0; step < 40; ++step) {
      const std::string before = dump();
      const int32_t op = pick(10);
      steps += std::to_string(op) + " ";
      switch (op) {
        case 0:
        case 1:
          click_edge(EDGE_ROAD);
          break;
        case 2:
          click_edge(EDGE_BUILDINGS);
          break;
        case 3:
          click_prefab();
          break;
        case 4:
          click_model();
          break;
        case 5:
          ctrl.tool.selected_index = any_node();
          ctrl.break_node();
          break;
        case 6: {
          // Onto another node's place.
          const int32_t a = any_node(), b = any_node();
          if (a >= 0 && b >= 0) drag(a, n(b).position);
          break;
        }
        case 7: {
          const int32_t a = any_node();
          float p[3];
          grid_point(p);
          p[0] += 37.0f;
          if (a >= 0) drag(a, p);
          break;
        }
        case 8:
          if (int32_t a = any_node(); a >= 0) ctrl.rotate_prefab_edge(a, static_cast<float>(90 * pick(4)), 0.0f);
          break;
        case 9:
          if (int32_t a = any_node(); a >= 0) ctrl.delete_edge(ctrl.find_edge_from_node(a));
          break;
      }
      const std::string f = faults();
      ASSERT_EQ(f, "") << "seed " << seed << " steps " << steps << "\nbefore:\n" << before << "after:\n" << dump();
    }
  }
}

}  // namespace
