// A node's marker: its cross and direction line, coloured by selection and
// by whether an edge begins at it.
#include <gtest/gtest.h>

#include "editor/editor_ctrl.h"
#include "editor/editor_markers.h"

namespace {

// Checks the three lines that node_marker_lines fills in for a node: first their shared colour for
// each mix of flags and selection, then their end points for one node.
TEST(editor_markers, a_node_shows_a_cross_and_its_direction_in_one_of_three_colours) {
  const float p[3] = {1000, 50, -2000}, d[3] = {0, 0, 1};
  struct {
    uint32_t flags;
    bool selected;
    uint32_t colour;
  } cases[] = {{0, false, 0xFFE010E0}, {NODE_EDGE_START, false, 0xFFF05050}, {NODE_EDGE_START, true, 0xFF6464FF},
               {0, true, 0xFF6464FF}};
  for (auto& c : cases) {
    marker_line_t l[3];
    node_marker_lines(p, d, c.flags, c.selected, l);
    for (const marker_line_t& x : l) EXPECT_EQ(x.colour, c.colour) << c.flags << c.selected;
  }
  marker_line_t l[3];
  node_marker_lines(p, d, 0, false, l);
  // The cross reaches 10 each way in x and z, 15 above the node (50 + 15 = 65). The third line
  // runs 300 along the direction: -2000 + 300 = -1700.
  const float want[3][2][3] = {{{990, 65, -2010}, {1010, 65, -1990}},
                               {{990, 65, -1990}, {1010, 65, -2010}},
                               {{1000, 65, -2000}, {1000, 65, -1700}}};
  for (int k = 0; k < 3; ++k)
    for (int c = 0; c < 3; ++c) {
      EXPECT_EQ(l[k].from[c], want[k][0][c]) << k << c;
      EXPECT_EQ(l[k].to[c], want[k][1][c]) << k << c;
    }
}

}  // namespace
