// Map items in the editor: creating them with their per-type defaults,
// moving their points with the derived data (plane lines, mover values,
// directions) and bounds, raising, deleting and their dialogs.
#include <cmath>
#include <cstring>
#include <limits>

#include "base/item_lock.h"
#include "base/engine_api.h"
#include "base/vec_math.h"
#include "editor/dialogs/editor_dialog.h"
#include "editor/editor_ctrl.h"
#include "road/resources/resource_server.h"
#include "vx/zsm.h"

namespace {

// These items are held by point 0 alone: moving or raising one ignores the other points, and its
// bounds are that point widened by 300.
bool is_service_place(int32_t type) {
  return (type >= ITEM_GAS_STATION && type <= ITEM_SCALES) || type == 10 || type == ITEM_HOTEL ||
         type == ITEM_CUSTOM_STOP;
}

// These items hang point 1 on point 0: the distance between them is the radius and the line
// between them the direction.
bool is_radius_item(int32_t type) {
  return type == ITEM_PARTICLES || type == ITEM_HEADQUARTERS || type == ITEM_HINGE;
}

void widen(bounds5_t& b, float d) {
  for (int k = 0; k < 5; ++k) {
    b.min[k] -= d;
    b.max[k] += d;
  }
}

// The box of half-sizes h around p, its plan diagonals from its four corners.
void box_around(bounds5_t& b, const float p[3], float hx, float hy, float hz) {
  bounds5_reset(b);
  for (float sx : {-1.0f, 1.0f})
    for (float sy : {-1.0f, 1.0f})
      for (float sz : {-1.0f, 1.0f}) {
        const float c[3] = {p[0] + sx * hx, p[1] + sy * hy, p[2] + sz * hz};
        bounds5_extend(b, c);
      }
}

void points_widened(bounds5_t& b, const misc_item_t& m, int n, float d) {
  bounds5_reset(b);
  for (int k = 0; k < n; ++k) bounds5_extend(b, m.points[k]);
  widen(b, d);
}

float distance(const float a[3], const float b[3]) {
  float d[3];
  return std::sqrt(vec_length_sq(vec_sub(a, d, b)));
}

// A float into a parameter word: clamped to the word, 0 for what is not a number.
uint32_t to_word(double v) {
  // Negated so that a NaN, which fails each comparison, ends here along with zero and negative
  // values.
  if (!(v > 0.0)) return 0;
  if (v >= static_cast<double>(std::numeric_limits<uint32_t>::max())) return std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(v);
}

// speed / length x 1000000; a segment of length 0 gets 0.
uint32_t mover_rate(uint32_t speed, float length, bool round) {
  if (!(length > 0.0f)) return 0;
  // Speed 100 over a length of 1000 gives 0.1 x 1000000 = 100000.
  const double v = static_cast<double>(static_cast<float>(speed) / length * 1000000.0f);
  return to_word(round ? std::round(v) : v);
}

int mover_points(const misc_item_t& m) { return static_cast<int>(m.flags & MOVER_SEGMENTS_MASK) + 1; }

// Each line is kept as a, b, c with a*x + b*z + c = 0 in plan; height plays no part. The first
// runs through both points, the other two cross it at points 0 and 1. For points at x 0 and x
// 10000 with z 0 they are (0, 1, 0), (1, 0, 0) and (-1, 0, 10000), so the last two are both
// positive between the points.
void cut_plane_lines(misc_item_t& m) {
  const float* p0 = m.points[0];
  const float* p1 = m.points[1];
  float dx = p1[0] - p0[0], dz = p1[2] - p0[2];
  const float len = std::sqrt(dx * dx + dz * dz);
  // Points that coincide in plan skip the division and give three lines of zeros.
  if (len > 0.0f) {
    dx /= len;
    dz /= len;
  }
  auto line = [](float* out, float a, float b, const float* p) {
    out[0] = a;
    out[1] = b;
    out[2] = -(a * p[0] + b * p[2]);
  };
  line(m.directions[0], -dz, dx, p0);
  line(m.directions[1], dx, dz, p0);
  line(m.directions[2], -dx, -dz, p1);
}

}  // namespace

// Null or a record outside the item array gives -1, such as the blank that create_misc_item fills
// on its stack.
int32_t editor_ctrl_t::misc_item_index_of(const misc_item_t* item) const {
  const misc_item_t* first = map.item_array.data();
  if (!item || !first || item < first || item >= first + map.item_array.count()) return -1;
  return static_cast<int32_t>(item - first);
}

// An estimate, not the surface under the point: 200 above the first node of the segment edge
// nearest in plan, or 0 when no segment has a usable edge.
float editor_ctrl_t::ground_height_at(float x, float z) const {
  if (!road_world) return 0.0f;
  double best = 9999999827968.0;
  float height = 0.0f;
  for (int32_t slot = 0; slot < segment_count; ++slot) {
    const int32_t e = road_world->segment_edge(slot);
    if (!map.edge_array.valid(e) || !map.node_array.valid(map.edge_array[e].nodes[0])) continue;
    const float* p = map.node_array[map.edge_array[e].nodes[0]].position;
    const double d = (static_cast<double>(p[0]) - x) * (p[0] - x) + (static_cast<double>(p[2]) - z) * (p[2] - z);
    if (d >= best) continue;
    best = d;
    height = p[1] + 200.0f;
    // 4000000 is 2000 squared: a node closer than that ends the search, so a nearer one in a later
    // slot is not looked for.
    if (d < 4000000.0) break;
  }
  return height;
}

// When nothing can be measured the box stays inverted, with lo at 1e9 above hi at -1e9;
// update_mover tests for that.
void editor_ctrl_t::compute_model_bounds(c_item_t* model, float lo[3], float hi[3]) const {
  for (int k = 0; k < 3; ++k) {
    lo[k] = 1e9f;
    hi[k] = -1e9f;
  }
  auto* inst = model ? static_cast<zsm_inst_t*>(citem_acquire(model)) : nullptr;
  if (!inst) return;
  auto* mesh = inst->geometry ? static_cast<zsm_mesh_t*>(citem_acquire(inst->geometry)) : nullptr;
  if (mesh) {
    const int parts = mesh->part_count < inst->part_count ? mesh->part_count : inst->part_count;
    for (int i = 0; i < parts; ++i) {
      if (inst->part_flags[i] & ZSM_PART_UPDATE) vxapi::zsm_update_gdata(model, i);
      const float* v = inst->posed_positions && inst->posed_positions[i] ? inst->posed_positions[i]
                                                                         : mesh->parts[i].positions;
      for (uint32_t j = 0; v && j < mesh->parts[i].vertex_count; ++j) {
        vec_min(lo, v + 3 * j);
        vec_max(hi, v + 3 * j);
      }
    }
    citem_release(inst->geometry);
  }
  citem_release(model);
}

// Rederives what follows from a mover's points: tangents first, because curve_length reads them,
// then one word per segment, then the bounds over the points.
void editor_ctrl_t::update_mover(misc_item_t& m, int32_t index) {
  const int n = mover_points(m);
  const uint32_t speed = m.params[3] & 0xFFFF;
  const bool curve = (m.flags & MOVER_CURVED) != 0;
  if (curve) {
    std::memset(m.directions, 0, sizeof m.directions);
    // Each chord's unit vector is added at both of its ends, so an inner point gets the mean of
    // its two chords: chords (1, 0, 0) and (0, 0, 1) give about (0.71, 0, 0.71).
    for (int k = 1; k < n; ++k) {
      float chord[3];
      vec_normalize(vec_sub(m.points[k], chord, m.points[k - 1]));
      vec_add(m.directions[k - 1], chord);
      vec_add(m.directions[k], chord);
    }
    for (int k = 0; k < n; ++k) vec_normalize(m.directions[k]);
  }
  // Segment k - 1 runs from point k - 1 to point k. A curved mover stores the segment's rounded
  // length there, a straight one its rate.
  for (int k = 1; k < n; ++k)
    m.params[k - 1] = curve ? to_word(std::round(curve_length(m.points[k - 1], m.directions[k - 1], m.points[k])))
                            : mover_rate(speed, distance(m.points[k - 1], m.points[k]), true);
  // The look's model turned by each point's orientation; without one, the points.
  float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
  c_item_t* model = nullptr;
  const resource_server_t* rs = resource_server;
  const int32_t look = static_cast<int32_t>(m.params[4]);
  if (rs && rs->mover_looks && rs->mover_models && look >= 0 && look < rs->count(RS_MOVER_LOOKS)) {
    const int32_t mi = rs->mover_looks[look].model;
    if (mi >= 0 && mi < rs->count(RS_MOVER_MODELS)) model = rs->mover_models[mi];
  }
  if (model) compute_model_bounds(model, lo, hi);
  const bool has_box = model && lo[0] <= hi[0];
  bounds5_reset(m.bounds);
  for (int k = 0; k < n; ++k) {
    if (!has_box) {
      bounds5_extend(m.bounds, m.points[k]);
      continue;
    }
    float turn[16];
    matrix_set_identity(turn);
    // On straight movers a point faces the next one; the last has none and keeps the direction of
    // the segment that reaches it.
    if (m.flags & MOVER_FOLLOW_DIR) {
      float dir[3];
      if (curve) std::memcpy(dir, m.directions[k], sizeof dir);
      else if (k + 1 < n) vec_sub(m.points[k + 1], dir, m.points[k]);
      else vec_sub(m.points[k], dir, m.points[k - 1 >= 0 ? k - 1 : 0]);
      const orvex::vec_t ypr = cartes_2_ypr(dir);
      const float angles[3] = {ypr.x, ypr.y, ypr.z};
      matrix_set_rotate(turn, angles);
    }
    // The bits of c choose low or high per axis: c = 5 is high x, low y, high z. All eight corners
    // are needed, since turning can make any of them the outermost.
    for (int c = 0; c < 8; ++c) {
      const float corner[3] = {c & 1 ? hi[0] : lo[0], c & 2 ? hi[1] : lo[1], c & 4 ? hi[2] : lo[2]};
      float p[3];
      _mult_normal_matrix_fast(p, corner, turn);
      vec_add(p, m.points[k]);
      bounds5_extend(m.bounds, p);
    }
  }
  if (road_world && index >= 0) road_world->release_item_instance(index);
}

// Puts point k of an item at q and rederives what hangs on it by type. snap takes the ground
// height for sky switches, cut planes, no-weather boxes and cities; the other types keep the
// height in q. An index beyond 3 counts as point 0.
void editor_ctrl_t::update_misc_item_bounds(int32_t index, int32_t k, const float q[3], bool snap) {
  if (!map.item_array.valid(index)) return;
  misc_item_t& m = map.item_array[index];
  const int32_t type = m.type;
  if (k < 0 || k > 3) k = 0;
  auto put = [&](int32_t point, bool snapped) {
    std::memcpy(m.points[point], q, sizeof m.points[point]);
    if (snapped) m.points[point][1] = ground_height_at(q[0], q[2]);
  };
  if (type == ITEM_SKY_SWITCH) {
    put(k, snap);
    points_widened(m.bounds, m, 2, 3000.0f);
  } else if (is_service_place(type)) {
    put(0, false);
    points_widened(m.bounds, m, 1, 300.0f);
    if (road_world) road_world->place_item_instance(index);
  } else if (type == ITEM_CUT_PLANE) {
    put(k, snap);
    points_widened(m.bounds, m, 2, 200.0f);
    cut_plane_lines(m);
  } else if (type == ITEM_MOVER) {
    if (k >= mover_points(m)) k = 0;
    put(k, false);
    update_mover(m, index);
  } else if (is_radius_item(type)) {
    if (k > 1) k = 0;
    // Moving the centre carries point 1 along, worked out before point 0 is overwritten. With the
    // centre at x 0 and point 1 at 1000, a move to 500 puts point 1 at 1500 and the radius stays
    // 1000.
    if (k == 0) {
      float offset[3];
      vec_sub(q, offset, m.points[0]);
      vec_add(m.points[1], offset);
    }
    put(k, false);
    vec_normalize(vec_sub(m.points[1], m.directions[0], m.points[0]));
    const float r = distance(m.points[1], m.points[0]);
    box_around(m.bounds, m.points[0], r, r, r);
    if (road_world) road_world->place_item_instance(index);
  } else if (type == ITEM_NO_WEATHER) {
    put(0, snap);
    box_around(m.bounds, m.points[0], static_cast<float>(m.params[4]), 1000.0f, static_cast<float>(m.params[5]));
  } else if (type == ITEM_CITY) {
    put(k > 1 ? 0 : k, snap);
    // The params hold full widths: 70000 reaches 35000 to each side of point 0, even when point 1
    // was the one moved.
    box_around(m.bounds, m.points[0], static_cast<float>(m.params[0] / 2), 10000.0f,
               static_cast<float>(m.params[1] / 2));
    // Segments take the city's shadow map.
    changed = 1;
    refresh_cached_segments();
  }
  if (snap) rebuild_item_trees();
}

void editor_ctrl_t::create_misc_item(const float p[3]) {
  misc_item_t blank;
  std::memset(&blank, 0, sizeof blank);
  blank.editor_point = -1;
  // The dialog works on a record outside the array, so choosing no type leaves the map untouched.
  run_property_dialog(&blank, this, DIALOG_MISC_ITEM, 0);
  if (blank.type == ITEM_NONE) return;
  const int32_t index = alloc_misc_item();
  if (index < 0) return;
  misc_item_t& m = map.item_array[index];
  m.type = blank.type;
  m.flags = blank.flags;
  m.editor_point = -1;
  std::memcpy(m.points[0], p, sizeof m.points[0]);
  auto place_point1 = [&](float dx) {
    const float d[3] = {dx, 0.0f, 0.0f};
    vec_sum(p, m.points[1], d);
  };
  switch (m.type) {
    case ITEM_SKY_SWITCH:
      place_point1(10000.0f);
      points_widened(m.bounds, m, 2, 3000.0f);
      break;
    case ITEM_CUT_PLANE:
      place_point1(10000.0f);
      points_widened(m.bounds, m, 2, 200.0f);
      cut_plane_lines(m);
      break;
    case ITEM_MOVER: {
      m.params[3] = 100;
      const int n = mover_points(m);
      for (int k = 1; k < n; ++k) {
        const float d[3] = {1000.0f * static_cast<float>(k), 0.0f, 0.0f};
        vec_sum(p, m.points[k], d);
      }
      points_widened(m.bounds, m, n, 300.0f);
      for (int k = 1; k < n; ++k) m.params[k - 1] = mover_rate(100, distance(m.points[k - 1], m.points[k]), false);
      if (m.flags & MOVER_CURVED) update_mover(m, index);
      break;
    }
    case ITEM_PARTICLES:
    case ITEM_HEADQUARTERS:
    case ITEM_HINGE:
      if (m.type == ITEM_HINGE) {
        m.params[1] = 100;
        m.params[2] = 180;
        // Stored modulo 2^32 as 4294967116; a cast back to int32_t gives -180 again.
        m.params[3] = static_cast<uint32_t>(-180);
      }
      place_point1(1000.0f);
      vec_normalize(vec_sub(m.points[1], m.directions[0], m.points[0]));
      box_around(m.bounds, m.points[0], 1000.0f, 1000.0f, 1000.0f);
      break;
    case ITEM_NO_WEATHER:
      m.params[4] = m.params[5] = 1000;
      box_around(m.bounds, m.points[0], 1000.0f, 1000.0f, 1000.0f);
      break;
    case ITEM_CITY:
      place_point1(10000.0f);
      m.params[0] = m.params[1] = 70000;
      box_around(m.bounds, m.points[0], 35000.0f, 20000.0f, 35000.0f);
      break;
    default:
      if (is_service_place(m.type)) points_widened(m.bounds, m, 1, 300.0f);
      break;
  }
  rebuild_item_trees();
}

float editor_ctrl_t::raise_misc_item(int32_t index, int32_t k, float step) {
  if (!map.item_array.valid(index)) return 0.0f;
  const misc_item_t& m = map.item_array[index];
  const bool service = is_service_place(m.type);
  if (!service && m.type != ITEM_MOVER && !is_radius_item(m.type)) return 0.0f;
  const int32_t point = service || k < 0 || k > 3 ? 0 : k;
  const float q[3] = {m.points[point][0], m.points[point][1] + step, m.points[point][2]};
  item_height_readout = static_cast<int32_t>(std::lround(q[1]));
  // snap is on for the sake of the item trees; for these types it does not replace the raised
  // height.
  update_misc_item_bounds(index, point, q, true);
  return q[1];
}

void editor_ctrl_t::delete_misc_item(int32_t index) {
  if (!map.item_array.valid(index)) return;
  // Released while the index still names this item; after the move below it belongs to the next
  // one.
  if (road_world) road_world->release_item_instance(index);
  // The stream lists the remaining items again.
  for (int32_t i = 0; i < map.item_array.count(); ++i) map.item_array[i].list_node = nullptr;
  for (int k = 0; k < live_list_count; ++k) live_list(k)->remove_all();
  const int32_t count = map.item_array.count();
  misc_item_t* d = map.item_array.data();
  // The ranges overlap, hence memmove. Removing index 2 of 5 items moves two records down.
  std::memmove(d + index, d + index + 1, sizeof(misc_item_t) * static_cast<size_t>(count - index - 1));
  map.item_array.set_count(count - 1);
}

void editor_ctrl_t::open_misc_item_dialog(int32_t index, int32_t point) {
  if (!map.item_array.valid(index)) return;
  misc_item_t& m = map.item_array[index];
  m.editor_point = point;
  const int r = run_property_dialog(&m, this, m.type == ITEM_SKY_SWITCH ? DIALOG_SKY_SWITCH : DIALOG_MISC_ITEM, 0);
  map.item_array[index].editor_point = -1;
  if (r != 1 && r != 2) return;
  changed = 1;
  const misc_item_t& now = map.item_array[index];
  // Params and flags shape the bounds of these two types. Placing point 0 where it already is
  // derives them again.
  if (now.type == ITEM_MOVER || now.type == ITEM_CITY) {
    // A copy, because update_misc_item_bounds copies it into the same point with memcpy, whose
    // ranges must not overlap.
    const float p[3] = {now.points[0][0], now.points[0][1], now.points[0][2]};
    update_misc_item_bounds(index, 0, p, true);
  }
}

void editor_ctrl_t::edit_misc_node(int32_t k, misc_item_t* item) {
  const int32_t index = misc_item_index_of(item);
  if (index < 0) return;
  run_property_dialog(item, this, DIALOG_MISC_NODE, k);
  changed = 1;
  const misc_item_t& m = map.item_array[index];
  const float p[3] = {m.points[0][0], m.points[0][1], m.points[0][2]};
  update_misc_item_bounds(index, 0, p, true);
}
