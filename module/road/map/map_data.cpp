/*
 * Runs the queries and growth of one map's record arrays. New records are addressed by index, with
 * -1 for failure, and the spatial queries scan either the whole item array or a list of live
 * indices the caller supplies. City names, welcome texts and the showing of area parts go through
 * the map_world_t argument, so nothing here reaches for the entity system.
 */
#include "road/map/map_data.h"

#include <strings.h>

#include <algorithm>
#include <cmath>

#include "road/engine_services.h"

namespace {

// Returns the index of the first new record, or the array's negative result after logging it.
template <class A>
int32_t append_or_report(A& array, int32_t n, const char* what) {
  int32_t i = array.append(n);
  if (i < 0) road_error("Not enought memory to realloc %s field!", what);
  return i;
}

float distance2(const float a[3], const float b[3]) {
  float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return dx * dx + dy * dy + dz * dz;
}

}  // namespace

void light_phase_t::update(double dt) {
  timer = static_cast<float>(timer + dt);
  // Strictly above: a timer that lands on 8.0 waits for the next frame.
  if (timer > 8.0f) {
    // One call makes at most one step, and time beyond 8 is dropped. Odd phases start at 1.5 and
    // so last 6.5, even ones 8. The initial timer of 10 makes the first update step at once, from
    // phase 0 to 1 and the mask from 0x80 to 0x40.
    phase = static_cast<uint8_t>((phase + 1) % 8);
    timer = (phase & 1) ? 1.5f : 0.0f;
    mask = static_cast<uint8_t>((mask >> 1) | ((mask & 1) << 7));
  }
}

bool map_data_t::init_storage() {
  if (node_array.reserve(64)) return true;
  road_error("Not enought memory to realloc node field!");
  return false;
}

void map_data_t::clear_records() {
  node_array.clear();
  edge_array.clear();
  sign_array.clear();
  stamp_array.clear();
  item_array.clear();
}

void map_data_t::release() {
  node_array.release();
  edge_array.release();
  sign_array.release();
  stamp_array.release();
  item_array.release();
}

int32_t map_data_t::find_or_add_node(const float p[3]) {
  for (int32_t i = 0; i < node_array.count(); ++i)
    if (distance2(node_array[i].position, p) < 0.1f) return i;
  int32_t i = append_or_report(node_array, 1, "node");
  if (i < 0) return -1;
  node_t& n = node_array[i];
  for (int k = 0; k < 3; ++k) n.position[k] = p[k];
  // Index 0 is a real record, so a new node's links need -1 to mean none.
  n.backward_edge = n.forward_edge = -1;
  n.road_name = -1;
  return i;
}

int32_t map_data_t::alloc_edge() { return append_or_report(edge_array, 1, "edge"); }
int32_t map_data_t::alloc_sign() { return append_or_report(sign_array, 1, "sign"); }
int32_t map_data_t::alloc_misc_item() { return append_or_report(item_array, 1, "misc item"); }
int32_t map_data_t::alloc_stamp_block() { return append_or_report(stamp_array, stamps_per_block, "stamp"); }

int32_t map_data_t::get_edge_type(int32_t edge) const {
  return edge_array.valid(edge) ? edge_array[edge].type : EDGE_EMPTY;
}

bool bounds5_contains(const bounds5_t& box, const float p[3]) {
  // The last two axes are the diagonals of the ground plane: p = (10, 0, 4) gives 7 and 3.
  const float v[5] = {p[0], p[1], p[2], (p[0] + p[2]) * 0.5f, (p[0] - p[2]) * 0.5f};
  for (int k = 0; k < 5; ++k)
    if (!(v[k] >= box.min[k] && v[k] <= box.max[k])) return false;
  return true;
}

std::vector<int32_t> map_data_t::placed_cities() const {
  std::vector<int32_t> out;
  for (int32_t i = 0; i < item_array.count(); ++i) {
    const misc_item_t& item = item_array[i];
    // The parameter word is unsigned: one past the signed range names no definition.
    const int32_t city = static_cast<int32_t>(item_param(item, 4));
    if (item.type == ITEM_CITY && city >= 0) out.push_back(city);
  }
  // unique() drops equal neighbours only, so the sort must come first: 5, 2, 5 becomes 2, 5.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

const char* map_data_t::city_item_welcome(int32_t i, const float p[3], const map_world_t& world) const {
  if (!item_array.valid(i)) return nullptr;
  const misc_item_t& item = item_array[i];
  if (item.type != ITEM_CITY || !bounds5_contains(item.bounds, p)) return nullptr;
  // A city without a text yields the default here, which leaves null to mean that the item does
  // not apply.
  const char* text = world.city_welcome(static_cast<int32_t>(item_param(item, 4)));
  return text ? text : default_welcome_text;
}

const char* map_data_t::city_welcome_text(const float p[3], std::span<const int32_t> live_cities,
                                          const map_world_t& world) const {
  for (int32_t i : live_cities)
    if (const char* text = city_item_welcome(i, p, world)) return text;
  return default_welcome_text;
}

void map_data_t::sky_switch_area_bits(int32_t i, const float p[3], map_world_t& world) const {
  if (!item_array.valid(i)) return;
  const misc_item_t& item = item_array[i];
  for (int end = 0; end < 2; ++end) {
    const float* q = item.points[end];
    // Height is ignored, and the two axes are tested separately, so the area is a square. When
    // both ends are near, the mask of the second is passed last.
    if (std::fabs(q[0] - p[0]) <= 3000.0f && std::fabs(q[2] - p[2]) <= 3000.0f)
      world.show_area_parts(item_param(item, end == 0 ? 1 : 3));
  }
}

void map_data_t::update_area_bits(const float p[3], std::span<const int32_t> live_sky_switches,
                                  map_world_t& world) const {
  for (int32_t i : live_sky_switches) sky_switch_area_bits(i, p, world);
}

int32_t map_data_t::find_place_by_name(const char* name, float pos[3], float quat[4], map_world_t& world) const {
  if (!name) {
    for (int k = 0; k < 3; ++k) pos[k] = start_position[k];
    quat[0] = 1;
    quat[1] = quat[2] = quat[3] = 0;
    return -1;
  }
  for (int32_t i = 0; i < item_array.count(); ++i) {
    const misc_item_t& item = item_array[i];
    if (item.type != ITEM_CITY) continue;
    const char* city = world.city_name(static_cast<int32_t>(item_param(item, 4)));
    if (!city || strcasecmp(city, name) != 0) continue;
    for (int k = 0; k < 3; ++k) pos[k] = item.points[1][k];
    // The heading is a whole number of degrees about the vertical axis.
    double half = static_cast<int32_t>(item_param(item, 3)) * (M_PI / 360.0);
    // half is half the heading in radians: 90 degrees gives pi/4 and the quaternion (0.707, 0,
    // 0.707, 0).
    quat[0] = static_cast<float>(std::cos(half));
    quat[1] = 0;
    quat[2] = static_cast<float>(std::sin(half));
    quat[3] = 0;
    world.show_area_parts(item_param(item, 5));
    break;
  }
  int32_t best = -1;
  float best_d2 = 0;
  for (int32_t i = 0; i < item_array.count(); ++i) {
    const misc_item_t& item = item_array[i];
    if (item.type != ITEM_HEADQUARTERS) continue;
    float d2 = distance2(item.points[0], pos);
    // The first Headquarters is taken at whatever distance; on a tie the earlier item stays.
    if (best < 0 || d2 < best_d2) {
      best = i;
      best_d2 = d2;
    }
  }
  return best;
}
