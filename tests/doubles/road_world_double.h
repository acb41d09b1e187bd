// The road world's segments as the editor drives them, for tests until the
// segment cache lands: a segment "built" for an edge measures the edge's
// nodes (their box widened by 50, as the real measure widens its vertices);
// an edge of the empty look measures nothing. Every call is recorded.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "base/bounds5.h"
#include "road/map/map_data.h"
#include "road/road_world_calls.h"

class road_world_double_t : public road_world_calls_t {
 public:
  road_world_double_t(map_data_t& map, int32_t slots)
      : edges(static_cast<size_t>(slots), -1), visible(static_cast<size_t>(slots), 0), map_(map) {}

  int32_t segment_edge(int32_t slot) const override { return valid(slot) ? edges[static_cast<size_t>(slot)] : -1; }
  void set_segment_edge(int32_t slot, int32_t edge) override {
    if (valid(slot)) edges[static_cast<size_t>(slot)] = edge;
  }
  void build(int32_t slot, int32_t edge, bool no_edge) override {
    char line[96];
    const edge_t& e = map_.edge_array[edge];
    const int veg = e.type == EDGE_ROAD ? e.road.right.vegetation : 0;
    std::snprintf(line, sizeof line, "build %d edge %d no_edge %d vegetation %d", slot, edge, no_edge ? 1 : 0, veg);
    calls.emplace_back(line);
    if (valid(slot)) edges[static_cast<size_t>(slot)] = edge;
    else preview_edge = edge;
  }
  bool compute_edge_bounds(int32_t slot, int32_t edge) override {
    calls.push_back("measure " + std::to_string(slot) + " edge " + std::to_string(edge));
    edge_t& e = map_.edge_array[edge];
    bounds5_reset(e.bounds);
    bool found = false;
    for (int32_t n : e.nodes)
      if (map_.node_array.valid(n)) {
        bounds5_extend(e.bounds, map_.node_array[n].position);
        found = true;
      }
    if (e.look == empty_look) found = false;
    const float widen = found ? 50.0f : 500000.0f;
    for (int k = 0; k < 5; ++k) {
      e.bounds.min[k] -= widen;
      e.bounds.max[k] += widen;
    }
    return found;
  }
  void detach(int32_t slot) override {
    if (valid(slot)) edges[static_cast<size_t>(slot)] = -1;
    else preview_edge = -1;
  }
  bool segment_visible(int32_t slot) const override { return valid(slot) && visible[static_cast<size_t>(slot)]; }
  void set_visible(int32_t slot, bool on) override {
    if (valid(slot)) visible[static_cast<size_t>(slot)] = on ? 1 : 0;
  }
  void rebuild_item_trees() override { ++tree_rebuilds; }
  void shift_sign_instances(int32_t first, int32_t delta) override {
    for (int32_t& s : sign_instances)
      if (s >= first) s += delta;
  }

  bool terrain_grid(int32_t slot, int side, side_grid_view_t* out) const override {
    for (const grid_t& g : grids)
      if (g.slot == slot && g.side == side) {
        out->rows = g.rows;
        out->columns = g.columns;
        out->corners = reinterpret_cast<const float (*)[3]>(g.corners.data());
        return true;
      }
    return false;
  }
  // A flat grid of a side: rows x columns corners spaced by step from the origin, columns along dz.
  struct grid_t {
    int32_t slot, side, rows, columns;
    std::vector<float> corners;
  };
  void add_grid(int32_t slot, int side, int32_t rows, int32_t columns, const float origin[3], float step, float dz) {
    grid_t g{slot, side, rows, columns, {}};
    for (int32_t r = 0; r < rows; ++r)
      for (int32_t c = 0; c < columns; ++c) {
        g.corners.push_back(origin[0] + step * static_cast<float>(r));
        g.corners.push_back(origin[1]);
        g.corners.push_back(origin[2] + dz * static_cast<float>(c));
      }
    grids.push_back(std::move(g));
  }

  void release_item_instance(int32_t item) override { calls.push_back("release item " + std::to_string(item)); }
  void place_item_instance(int32_t item) override { calls.push_back("place item " + std::to_string(item)); }


  std::vector<grid_t> grids;
  std::vector<int32_t> edges;  // by cache slot
  std::vector<uint8_t> visible;
  int32_t preview_edge = -1;
  int32_t empty_look = -1000;  // edges of this look come out empty
  std::vector<int32_t> sign_instances;  // the sign index each live board instance holds
  std::vector<std::string> calls;
  int tree_rebuilds = 0;

 private:
  bool valid(int32_t slot) const { return slot >= 0 && slot < static_cast<int32_t>(edges.size()); }
  map_data_t& map_;
};
