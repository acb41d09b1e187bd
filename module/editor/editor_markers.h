// The editor's marker lines: what a node looks like in the plan view.
#pragma once

#include <cstdint>

struct marker_line_t {
  float from[3];
  float to[3];
  uint32_t colour;
};

inline constexpr uint32_t marker_selected_colour = 0xFF6464FF;
inline constexpr uint32_t marker_edge_start_colour = 0xFFF05050;
inline constexpr uint32_t marker_node_colour = 0xFFE010E0;

// Two crossing lines 15 above the node, 20 across, and one 300 along its
// direction: in one colour by selection, then by the edge-start bit.
void node_marker_lines(const float position[3], const float direction[3], uint32_t node_flags, bool selected,
                       marker_line_t out[3]);
// The same lines into the world's debug-line cache.
void draw_node_marker(const float position[3], const float direction[3], uint32_t node_flags, bool selected);
