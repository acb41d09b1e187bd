/*
 * Turns a node's position, direction, flags and selection into three coloured line segments and,
 * for drawing, hands each to debug_line_add. Building the lines is kept apart from drawing them,
 * so the geometry can be had without touching the debug lines.
 */
#include "editor/editor_markers.h"

#include "base/debug_lines.h"
#include "editor/editor_ctrl.h"

namespace {

constexpr float marker_lift = 15.0f;
constexpr float marker_half = 10.0f;
constexpr float marker_direction_length = 300.0f;

}  // namespace

void node_marker_lines(const float p[3], const float d[3], uint32_t node_flags, bool selected, marker_line_t out[3]) {
  const uint32_t colour = selected                            ? marker_selected_colour
                          : (node_flags & NODE_EDGE_START) != 0 ? marker_edge_start_colour
                                                                : marker_node_colour;
  const float y = p[1] + marker_lift;
  out[0] = {{p[0] - marker_half, y, p[2] - marker_half}, {p[0] + marker_half, y, p[2] + marker_half}, colour};
  out[1] = {{p[0] - marker_half, y, p[2] + marker_half}, {p[0] + marker_half, y, p[2] - marker_half}, colour};
  // The direction is used at the length it has: a unit vector along x from x 0 ends at 300, a zero
  // vector leaves a line of no length.
  out[2] = {{p[0], y, p[2]},
            {p[0] + d[0] * marker_direction_length, y + d[1] * marker_direction_length,
             p[2] + d[2] * marker_direction_length},
            colour};
}

void draw_node_marker(const float position[3], const float direction[3], uint32_t node_flags, bool selected) {
  marker_line_t lines[3];
  node_marker_lines(position, direction, node_flags, selected, lines);
  for (const marker_line_t& l : lines) debug_line_add(l.from, l.to, l.colour);
}
