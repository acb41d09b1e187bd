// The stamp brush: the terrain cell of a road under the cursor, and
// putting a stamp into the road's block of four entries or taking it out.
#include <cstring>

#include "editor/dialogs/editor_dialog.h"
#include "editor/editor_ctrl.h"
#include "road/resources/resource_server.h"

namespace {

// Touching limits count as an overlap.
bool overlaps(const bounds5_t& a, const bounds5_t& b, int axis) {
  return a.min[axis] <= b.max[axis] && a.max[axis] >= b.min[axis];
}

// Cell z counts from 1 up on one side of the road and from -1 down on the other, so 0 lies on
// neither.
bool same_side(int32_t z0, int32_t z1) { return (z0 > 0 && z1 > 0) || (z0 < 0 && z1 < 0); }

}  // namespace

// Returns -1 for rectangles apart, 1 when a lies within b, else 0, which includes b lying within
// a. Limits are inclusive: a max_x of 3 and a min_x of 4 are apart, while 3 and 3 meet.
int rect_relation(const stamp_rect_t& a, const stamp_rect_t& b) {
  if (a.max_x < b.min_x || a.min_x > b.max_x || a.max_z < b.min_z || a.min_z > b.max_z) return -1;
  const bool inside = a.min_x >= b.min_x && a.max_x <= b.max_x && a.min_z >= b.min_z && a.max_z <= b.max_z;
  return inside ? 1 : 0;
}

// Even-odd test in plan: each side crossed at a smaller x than the cursor flips the answer, and
// height plays no part.
bool editor_ctrl_t::cursor_in_quad(const float q[4][3]) const {
  const float cx = tool.cursor_point[0], cz = tool.cursor_point[2];
  bool inside = false;
  // Sides H-E, E-F, F-G, G-H.
  for (int k = 0; k < 4; ++k) {
    const float* s = q[(k + 3) % 4];
    const float* t = q[k];
    // One end of each side is open, so a corner level with the cursor is not counted for both
    // sides meeting there.
    if (!((s[2] < cz && cz <= t[2]) || (t[2] < cz && cz <= s[2])) || t[2] == s[2]) continue;
    if (s[0] + (t[0] - s[0]) * (cz - s[2]) / (t[2] - s[2]) < cx) inside = !inside;
  }
  return inside;
}

const stamp_def_t* editor_ctrl_t::stamp_def(int32_t stamp) const {
  const resource_server_t* rs = resource_server;
  return rs && rs->stamps && stamp >= 0 && stamp < rs->count(RS_STAMPS) ? &rs->stamps[stamp] : nullptr;
}

// Both limits belong to the stamp. Width 4 at x = 10 covers 8 to 11, and width 3 covers 9 to 11.
bool editor_ctrl_t::stamp_rect(int32_t stamp, int32_t x, int32_t z, stamp_rect_t* out) const {
  const stamp_def_t* def = stamp_def(stamp);
  if (!def) return false;
  out->min_x = x - def->width / 2;
  out->max_x = out->min_x + def->width - 1;
  out->min_z = z - def->height / 2;
  out->max_z = out->min_z + def->height - 1;
  return true;
}

// Walks the terrain cells of both sides until one holds the cursor; brush_quad then keeps that
// cell's corners. Entries of the road's stamp block met on the way get their mark and quad.
bool editor_ctrl_t::pick_terrain_cell(const edge_t& e, int32_t slot, int32_t* out_x, int32_t* out_z) {
  const int32_t first = e.road.first_stamp;
  const bool block = first >= 0 && first + stamps_per_block <= map.stamp_array.count();
  std::memset(stamp_marks, 0, sizeof stamp_marks);
  if (!road_world) return false;
  for (int side = 0; side < 2; ++side) {
    side_grid_view_t g;
    if (!road_world->terrain_grid(slot, side, &g) || !g.corners) continue;
    // The grid stores corners row by row, so 3 rows of 5 corners make 2 rows of 4 cells.
    for (int32_t r = 0; r + 1 < g.rows; ++r)
      for (int32_t c = 0; c + 1 < g.columns; ++c) {
        const float* corner[4] = {g.corners[r * g.columns + c], g.corners[(r + 1) * g.columns + c],
                                  g.corners[(r + 1) * g.columns + c + 1], g.corners[r * g.columns + c + 1]};
        for (int k = 0; k < 4; ++k) std::memcpy(tool.brush_quad[k], corner[k], sizeof tool.brush_quad[k]);
        // Column 0 becomes 1 on side 0 and -1 on side 1, so the sign of z tells the side.
        const int32_t z = side == 0 ? c + 1 : -(c + 1);
        for (int k = 0; block && k < stamps_per_block; ++k) {
          const stamp_t& s = map.stamp_array[first + k];
          if (s.stamp_def == -1 || s.cell_x != r || s.cell_z != z) continue;
          stamp_marks[k] = 1;
          std::memcpy(stamp_quads[k], tool.brush_quad, sizeof tool.brush_quad);
        }
        if (cursor_in_quad(tool.brush_quad)) {
          *out_x = r;
          *out_z = z;
          return true;
        }
      }
  }
  return false;
}

// Takes the first road in slot order with a cell under the cursor. The reset at the top means a
// miss leaves no target.
void editor_ctrl_t::pick_brush_target() {
  tool.brush_valid = 0;
  tool.brush_edge = -1;
  if (!road_world) return;
  bounds5_t box;
  const float lo[3] = {tool.cursor_point[0] - 1.0f, tool.cursor_point[1] - 100000.0f, tool.cursor_point[2] - 1.0f};
  const float hi[3] = {tool.cursor_point[0] + 1.0f, tool.cursor_point[1] + 100000.0f, tool.cursor_point[2] + 1.0f};
  bounds5_reset(box);
  bounds5_extend(box, lo);
  bounds5_extend(box, hi);
  // The plan diagonals of the corners the two points leave out.
  const float c1[3] = {lo[0], lo[1], hi[2]}, c2[3] = {hi[0], hi[1], lo[2]};
  // lo and hi have the same x - z, so they alone give that diagonal no width: around (10, 20) both
  // give -10, while c1 and c2 give -12 and -8.
  bounds5_extend(box, c1);
  bounds5_extend(box, c2);
  for (int32_t slot = 0; slot < segment_count; ++slot) {
    const int32_t i = road_world->segment_edge(slot);
    const edge_t* e = edge_at(i);
    if (!e || e->type != EDGE_ROAD) continue;
    // A cheap rejection before walking the cells; axis 1, the height, is not tested.
    if (!overlaps(e->bounds, box, 0) || !overlaps(e->bounds, box, 2) || !overlaps(e->bounds, box, 3) ||
        !overlaps(e->bounds, box, 4))
      continue;
    int32_t x = 0, z = 0;
    if (!pick_terrain_cell(*e, slot, &x, &z)) continue;
    tool.brush_valid = 1;
    tool.brush_edge = i;
    tool.brush_cell_x = x;
    tool.brush_cell_z = z;
    return;
  }
}

void editor_ctrl_t::place_stamp(bool clear) {
  edge_t* e = edge_at(tool.brush_edge);
  if (!e || e->type != EDGE_ROAD || (e->flags & EDGE_TERRAIN)) return;
  if (e->road.first_stamp < 0 || e->road.first_stamp + stamps_per_block > map.stamp_array.count()) {
    const int32_t block = alloc_stamp_block();
    if (block < 0) return;
    e = &map.edge_array[tool.brush_edge];
    e->road.first_stamp = block;
    // A stamp_def of -1 marks an entry as free for the search below.
    for (int k = 0; k < stamps_per_block; ++k) map.stamp_array[block + k].stamp_def = -1;
  }
  stamp_t* entries = &map.stamp_array[e->road.first_stamp];
  // Entry 3 is the fallback when entries 0 to 2 are all used at other cells.
  int target = 3;
  for (int k = 0; k < 3; ++k) {
    const stamp_t& s = entries[k];
    if (s.stamp_def == -1 || (s.cell_x == tool.brush_cell_x && s.cell_z == tool.brush_cell_z)) {
      target = k;
      break;
    }
  }
  if (clear) {
    entries[target] = stamp_t{-1, -1, 0, 0};
    changed = 1;
    refresh_cached_segments();
    return;
  }
  stamp_rect_t mine;
  // A brush stamp without a definition places nothing.
  if (!stamp_rect(tool.brush_stamp, tool.brush_cell_x, tool.brush_cell_z, &mine)) return;
  // The entry being replaced is skipped. Any contact counts as too close, partial or full, but
  // only between stamps on the same side of the road.
  for (int k = 0; k < 3; ++k) {
    const stamp_t& s = entries[k];
    stamp_rect_t other;
    if (k == target || s.stamp_def == -1 || !stamp_rect(s.stamp_def, s.cell_x, s.cell_z, &other)) continue;
    if (rect_relation(mine, other) != -1 && same_side(tool.brush_cell_z, s.cell_z)) {
      error("Stamps are too close !");
      return;
    }
  }
  // A negative z picks the left side, as pick_terrain_cell numbers its second grid.
  const side_block_t& side = tool.brush_cell_z < 0 ? e->road.left : e->road.right;
  if (tool.brush_material == side.terrain_material) {
    error("This stamp has same material as background !");
    return;
  }
  // Written only after every test, so a refused stamp leaves the entry as it was.
  entries[target] = stamp_t{tool.brush_stamp, tool.brush_material, tool.brush_cell_x, tool.brush_cell_z};
  changed = 1;
  refresh_cached_segments();
}

void editor_ctrl_t::open_select_stamp_dialog() {
  // The dialog edits this local copy through the record pointer; the values are copied back
  // whatever the call returns.
  brush_choice_t choice{tool.brush_stamp, tool.brush_material};
  run_property_dialog(&choice, this, DIALOG_SELECT_STAMP, 0);
  tool.brush_stamp = choice.stamp;
  tool.brush_material = choice.material;
}
