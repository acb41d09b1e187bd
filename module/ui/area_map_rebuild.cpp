// The road map's rebuild: the tree walks, the road and junction quads and the icons.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/engine_api.h"
#include "road/map/map_data.h"
#include "world/aabb_builder.h"
#include "road/resources/prefab_def.h"
#include "road/resources/resource_records.h"
#include "ui/ui_area_map.h"

namespace {

// The fibres read their arrays through the packet's owner, cast to map_block_t, so a packet made
// with this driver must be given its block as owner, as take_block does. The count is read from
// the block when asked for, not fixed here.
const r_packet_driver_t& map_vpd() {
  static const r_packet_driver_t d = [] {
    r_packet_driver_t v{};
    v.name = "ui_map_vpd_vertex";
    v.places[GFX_FIBRE_POSITION] = {GFX_FMT_FLOAT3, [](const r_packet_t* p) -> const void* {
                                      return static_cast<const map_block_t*>(p->owner)->positions;
                                    }};
    v.places[GFX_FIBRE_TEXCOORD0] = {GFX_FMT_FLOAT2, [](const r_packet_t* p) -> const void* {
                                       return static_cast<const map_block_t*>(p->owner)->texcoords;
                                     }};
    v.places[GFX_FIBRE_COLOR] = {GFX_FMT_UBYTE4_NORM, [](const r_packet_t* p) -> const void* {
                                   return static_cast<const map_block_t*>(p->owner)->colours;
                                 }};
    v.count = [](const r_packet_t* p) -> uint32_t { return static_cast<const map_block_t*>(p->owner)->vertex_count; };
    return v;
  }();
  return d;
}

const r_packet_driver_t& map_ipd() {
  static const r_packet_driver_t d = [] {
    r_packet_driver_t v{};
    v.name = "ui_map_ipd";
    v.places[0] = {GFX_FMT_INDEX16, [](const r_packet_t* p) -> const void* {
                     return static_cast<const map_block_t*>(p->owner)->indices;
                   }};
    v.count = [](const r_packet_t* p) -> uint32_t { return static_cast<const map_block_t*>(p->owner)->index_count; };
    return v;
  }();
  return d;
}

inline constexpr uint32_t road_colour = 0xFF2198F9u;
inline constexpr uint32_t narrow_colour = 0xFF08EAF7u;
inline constexpr uint32_t city_colour = 0xFFFFFFFFu;

bool boxes_overlap(const bounds5_t& a, const bounds5_t& b) {
  // The comparisons are strict, so boxes that just touch do overlap. The last two axes hold half
  // of x + z and half of x - z, which turns away boxes that meet in x and z but miss each other
  // diagonally.
  for (int k = 0; k < 5; ++k)
    if (a.min[k] > b.max[k] || a.max[k] < b.min[k]) return false;
  return true;
}

struct v2 {
  float x = 0, z = 0;
};
v2 operator+(v2 a, v2 b) { return {a.x + b.x, a.z + b.z}; }
v2 operator-(v2 a, v2 b) { return {a.x - b.x, a.z - b.z}; }
v2 operator*(v2 a, float s) { return {a.x * s, a.z * s}; }
float dot(v2 a, v2 b) { return a.x * b.x + a.z * b.z; }
v2 unit(v2 a) {
  const float l = std::sqrt(dot(a, a));
  return l > 0.0f && std::isfinite(l) ? a * (1.0f / l) : v2{1.0f, 0.0f};
}
// direction x (0, 1, 0), taken in x and z.
v2 side_of(v2 d) { return {-d.z, d.x}; }

}  // namespace

// The state of one rebuild; friends with the view.
struct area_map_build_t {
  ui_area_map_t& view;
  const area_map_world_t& w;
  const map_data_t& map;
  const bool whole;  // whole-map mode
  uint32_t logged = 0;  // kinds of bad index logged in this rebuild

  enum : uint32_t { BAD_EDGE = 1, BAD_NODE = 2, BAD_SIGN = 4, BAD_CITY = 8, BAD_ITEM = 16, BAD_LOOK = 32 };

  // Warns of the first bad index of a kind and stays silent for the rest of that kind, so a
  // damaged table cannot flood the log. A new rebuild starts with an empty mask.
  void bad(uint32_t kind, const char* what, int32_t index) {
    if (logged & kind) return;
    logged |= kind;
    view.warning("[map] %s %d is outside its table; skipped", what, index);
  }

  const node_t* node(int32_t i) {
    if (i < 0 || i >= map.node_array.count()) {
      bad(BAD_NODE, "node", i);
      return nullptr;
    }
    return &map.node_array[i];
  }
  const edge_t* edge(int32_t i) {
    if (i < 0 || i >= map.edge_array.count()) {
      bad(BAD_EDGE, "edge", i);
      return nullptr;
    }
    return &map.edge_array[i];
  }

  // Every leaf record below node that overlaps the box; a sibling that
  // misses it is skipped and the walk goes on.
  template <class F>
  void walk(aabb_node_t* n, const bounds5_t& box, F visit) {
    // A null tree is an empty one. Just the boxes of tree nodes are tested here, so a leaf's
    // records may still miss the box; item and edge_record test the record's own bounds again.
    if (!n || !boxes_overlap(n->box, box)) return;
    if (!aabb_is_leaf(n)) {
      walk(aabb_lower(n), box, visit);
      walk(aabb_upper(n), box, visit);
      return;
    }
    const uint16_t count = aabb_leaf_count(n);
    const uint32_t* records = aabb_leaf_items(n);
    for (uint16_t i = 0; i < count; ++i) visit(static_cast<int32_t>(records[i]));
  }

  // ---- map items ----

  void item(int32_t i, const bounds5_t& box) {
    if (i < 0 || i >= map.item_array.count()) {
      bad(BAD_ITEM, "map item", i);
      return;
    }
    const misc_item_t& it = map.item_array[i];
    if (!boxes_overlap(it.bounds, box)) return;
    uint32_t type = ICON_TYPE_COUNT;
    switch (it.type) {
      case ITEM_GAS_STATION: type = ICON_GAS; break;
      case ITEM_SERVICE: type = ICON_SERVICE; break;
      case ITEM_DEALER: type = ICON_DEALER; break;
      case ITEM_HOTEL: type = ICON_HOTEL; break;
      // A city gives no icon record: its index is kept for pulled, which moves road ends to the
      // city's centre, and for labels, which draws its picture and name.
      case ITEM_CITY: view.cities_.push_back(i); return;
      default: return;
    }
    view.add_icon(it.points[0][0], it.points[0][2], type, 0);
  }

  // ---- geometry ----

  // In whole-map mode a node of a city stands at the centre of the first
  // listed city whose box holds it.
  v2 pulled(const node_t& n) {
    v2 p{n.position[0], n.position[2]};
    if (!whole || !(n.flags & NODE_IN_CITY)) return p;
    // item checked these indices before listing them, so the table is read directly. A node whose
    // city was not collected by this rebuild keeps its own place.
    for (int32_t c : view.cities_) {
      const misc_item_t& city = map.item_array[c];
      if (bounds5_contains(city.bounds, n.position)) return {city.points[0][0], city.points[0][2]};
    }
    return p;
  }

  void sign_icon(const node_t& n) {
    if (!(n.flags & NODE_SHOW_ROAD_NAME)) return;
    const int32_t s = n.road_name;
    if (s < 0 || s >= static_cast<int32_t>(w.signs.size())) {
      bad(BAD_SIGN, "sign", s);
      return;
    }
    view.add_icon(n.position[0], n.position[2], sign_icon_type(w.signs[s].name, sizeof w.signs[s].name),
                  static_cast<uint32_t>(s));
  }

  int32_t lanes_of(const edge_t& e) {
    // An edge that is no road, or whose look is outside the table, gives -1. The callers compare
    // with one or two lanes, so a road with a bad look is painted as narrow.
    if (e.type != EDGE_ROAD) return -1;
    if (e.look < 0 || e.look >= static_cast<int32_t>(w.road_looks.size())) {
      bad(BAD_LOOK, "road look", e.look);
      return -1;
    }
    return w.road_looks[e.look].lane_count;
  }

  // The road joined at a node other than the edge itself; null for none.
  const edge_t* joined_road(const node_t& n, int32_t self) {
    for (int32_t e : {n.backward_edge, n.forward_edge}) {
      if (e < 0 || e == self || e >= map.edge_array.count()) continue;
      if (map.edge_array[e].type == EDGE_ROAD) return &map.edge_array[e];
    }
    return nullptr;
  }

  void quad(const v2 c[4], uint32_t colour) {
    map_block_t* b = view.take_block(4, 6);
    if (!b) return;
    const uint32_t n = b->vertex_count;
    for (int k = 0; k < 4; ++k) {
      float* p = b->positions + 3 * (n + k);
      p[0] = c[k].x;
      p[1] = 0.0f;
      p[2] = c[k].z;
      b->texcoords[2 * (n + k)] = quad_texcoords[2 * k];
      b->texcoords[2 * (n + k) + 1] = quad_texcoords[2 * k + 1];
      b->colours[n + k] = colour;
    }
    // The two triangles share the edge between corners 1 and 2 and turn the same way. With 8
    // vertices already in the block the indices are 8, 9, 10 and 10, 9, 11, so corners 0 and 2
    // must lie on one side of the strip and 1 and 3 on the other.
    const uint16_t i[6] = {static_cast<uint16_t>(n),     static_cast<uint16_t>(n + 1), static_cast<uint16_t>(n + 2),
                           static_cast<uint16_t>(n + 2), static_cast<uint16_t>(n + 1), static_cast<uint16_t>(n + 3)};
    std::copy(i, i + 6, b->indices + b->index_count);
    b->index_count += 6;
    b->vertex_count += 4;
  }

  // A strip from a to b, each end widened along the side of its direction.
  void band(v2 a, v2 da, v2 b, v2 db, uint32_t colour) {
    // Directions are used at the length they come with, so a node direction whose x and z part is
    // shorter than one narrows its end. With a half width of 3500 and direction (0, -1) the
    // corners lie 3500 to either side in x.
    const float hw = view.road_half_width;
    const v2 sa = side_of(da) * hw, sb = side_of(db) * hw;
    const v2 c[4] = {a + sa, a - sa, b + sb, b - sb};
    quad(c, colour);
  }

  static v2 dir_of(const node_t& n) { return {n.direction[0], n.direction[2]}; }

  void road(int32_t index, const edge_t& e) {
    const node_t* a = node(e.nodes[0]);
    const node_t* b = node(e.nodes[1]);
    if (!a || !b) return;
    uint32_t colour = lanes_of(e) > 1 ? road_colour : narrow_colour;
    if (!whole) {
      colour = city_colour;
    } else if ((e.flags & EDGE_IN_CITY) && (a->flags & NODE_IN_CITY) && (b->flags & NODE_IN_CITY)) {
      // Both ends lie in a city and would be pulled to its centre, so the whole map leaves the
      // road out, together with its sign. A road that leaves the city has an end without the flag
      // and is drawn.
      return;
    }
    (void)index;
    const v2 pa = pulled(*a);
    sign_icon(*a);
    const v2 pb = pulled(*b);
    band(pa, dir_of(*a), pb, dir_of(*b), colour);
  }

  // ---- prefabs ----

  const prefab_def_t* prefab_of(const edge_t& e, int32_t* kind) {
    *kind = -1;
    // No warning is given here: without a definition the prefab can still get its quads, kind
    // stays -1, and just the spot icons are lost.
    if (e.look < 0 || e.look >= static_cast<int32_t>(w.prefab_looks.size())) return nullptr;
    const int32_t p = w.prefab_looks[e.look].prefab;
    if (p < 0 || p >= static_cast<int32_t>(w.prefabs.size())) return nullptr;
    *kind = p;
    return &w.prefabs[p];
  }

  uint32_t colour_at(const node_t& n, int32_t self) {
    if (!whole) return city_colour;
    const edge_t* r = joined_road(n, self);
    return r && lanes_of(*r) < 2 ? narrow_colour : road_colour;
  }

  void prefab(int32_t index, const edge_t& e) {
    int32_t used[4];
    int count = 0;
    for (int k = 0; k < 4; ++k)
      if (e.nodes[k] >= 0) used[count++] = e.nodes[k];
    const node_t* first = count > 0 ? node(used[0]) : nullptr;
    bool geometry = count >= 2 && first;
    // The used nodes are checked before drawing because the shapes below index node_array
    // directly.
    for (int k = 0; k < count && geometry; ++k) geometry = node(used[k]) != nullptr;
    int32_t kind = -1;
    const prefab_def_t* def = prefab_of(e, &kind);
    if (geometry) {
      const uint32_t colour = colour_at(*first, index);
      bool all_city = true;
      for (int k = 0; k < count; ++k) all_city = all_city && (map.node_array[used[k]].flags & NODE_IN_CITY);
      if (whole && (e.flags & EDGE_IN_CITY)) {
        // On the whole map a city junction with its nodes all in the city is not drawn; one that
        // reaches outside is reduced to a single band between its first two nodes.
        if (!all_city) two_nodes(map.node_array[used[0]], map.node_array[used[1]], colour);
      } else if (count == 2 && e.nodes[0] >= 0 && e.nodes[1] >= 0) {
        two_nodes(map.node_array[used[0]], map.node_array[used[1]], colour);
      } else if (count == 3) {
        three_nodes(index, used, kind, colour);
      } else if (count == 4) {
        four_nodes(index, used, colour);
      }
    }
    prefab_icons(e, def);
  }

  void two_nodes(const node_t& a, const node_t& b, uint32_t colour) {
    if (whole) sign_icon(a);
    const v2 pa{a.position[0], a.position[2]};
    band(pa, dir_of(a), pulled(b), dir_of(a), colour);
  }

  // The node's direction as stored when its second link names the prefab,
  // else reversed.
  v2 facing(int32_t n, int32_t self) {
    const node_t& nd = map.node_array[n];
    const v2 d = dir_of(nd);
    return nd.forward_edge == self ? d : d * -1.0f;
  }
  v2 at(int32_t n) { return {map.node_array[n].position[0], map.node_array[n].position[2]}; }

  // Both ends along the way from i to j: j's direction into the prefab is
  // turned round, or the quad would cross itself.
  void through(int32_t self, int32_t i, int32_t j, uint32_t colour) {
    band(pulled(map.node_array[i]), facing(i, self), pulled(map.node_array[j]), facing(j, self) * -1.0f, colour);
  }

  // A quad of half width w along d from q to the foot of its perpendicular
  // on the line through l along d.
  void to_line(v2 q, v2 l, v2 d, uint32_t colour) {
    const float hw = view.road_half_width;
    // d must have length one, or the foot is misplaced. With l = (0, 0), d = (1, 0) and q = (10,
    // 50) the dot is 10 and the foot is (10, 0); the width then runs along d at both ends.
    const v2 f = l + d * dot(q - l, d);
    const v2 c[4] = {q + d * hw, q - d * hw, f + d * hw, f - d * hw};
    quad(c, colour);
  }

  void three_nodes(int32_t self, const int32_t used[4], int32_t kind, uint32_t colour) {
    int bi = 0, bj = 1;
    // Starting at -1 lets a pair at distance 0 win. Distances are cut to whole units and compared
    // strictly, so of nearly equal pairs the first one tried stays.
    int32_t best = -1;
    for (int a = 0; a < 3; ++a)
      for (int b = a + 1; b < 3; ++b) {
        const int32_t d = static_cast<int32_t>(
            point_distance(map.node_array[used[a]].position, map.node_array[used[b]].position));
        if (d > best) {
          best = d;
          bi = a;
          bj = b;
        }
      }
    // The slots 0, 1 and 2 add up to 3, so the remainder is the branch: a through pair of 0 and 2
    // leaves 1.
    const int32_t i = used[bi], j = used[bj], k = used[3 - bi - bj];
    through(self, i, j, colour);
    const float hw = view.road_half_width;
    const v2 pi = at(i), pj = at(j), pk = at(k);
    const v2 d = unit(facing(i, self));
    const v2 side = unit(side_of(d));
    const uint32_t branch_colour = colour_at(map.node_array[k], self);
    // kind is a position in the world's prefab table, so this test depends on the order of that
    // table. An unknown prefab has -1 and takes the general way below.
    if (kind == 29) {
      // Straight from the node onto the through road's centre line.
      to_line(pk, pi, d, branch_colour);
      return;
    }
    // The sign of this cross product tells on which side of the line from i to j the branch node
    // lies. With pi = (0, 0), pj = (10000, 0) and pk = (5000, 40000), s is -4e8 and sign is 1; for
    // d = (1, 0) side is (0, 1), towards the branch.
    const float s = (pj.z - pi.z) * (pk.x - pi.x) - (pk.z - pi.z) * (pj.x - pi.x);
    const float sign = s >= 0.0f ? -1.0f : 1.0f;
    const v2 a = pi + side * (sign * 0.55f * hw);
    // With the same numbers and a half width of 3500, a is (0, 1925), e is (5000, 40900) and f is
    // (5000, 1925): the branch starts 900 beyond its node and ends inside the through band, short
    // of its centre line.
    const v2 e = pk + side * (sign * 900.0f);
    const v2 f = a + d * dot(e - a, d);
    const v2 c[4] = {e + d * hw, e - d * hw, f + d * hw, f - d * hw};
    quad(c, branch_colour);
  }

  void four_nodes(int32_t self, const int32_t used[4], uint32_t colour) {
    auto d2 = [&](int a, int b) {
      const v2 v = at(used[a]) - at(used[b]);
      return dot(v, v);
    };
    // The pair farther apart carries the through road.
    const int first = d2(0, 2) > d2(1, 3) ? 0 : 1;
    // first is 0 or 1, so the pair is slots 0 and 2 or slots 1 and 3; equal distances choose 1 and
    // 3.
    const int32_t i = used[first], j = used[first + 2];
    through(self, i, j, colour);
    const float hw = view.road_half_width;
    const v2 p = at(i);
    const v2 d = unit(facing(i, self));
    const v2 side = unit(side_of(d));
    // The other two in connection order after the through road's first node.
    const int32_t q1 = used[(first + 1) % 4], q2 = used[(first + 3) % 4];
    // With first = 1 the remaining slots are 2 and (1 + 3) % 4 = 0. An arm stops half a half width
    // off the centre line, q1's on the minus side and q2's on the plus side, so the slots must run
    // round the junction in one sense for the arms to stop short of the line.
    to_line(at(q1), p - side * (0.5f * hw), d, colour);
    to_line(at(q2), p + side * (0.5f * hw), d, colour);
  }

  static uint32_t spot_icon(uint32_t kind) {
    switch (kind) {
      case 1: return ICON_COMPANY;
      case 3: return ICON_GAS;
      case 4:
      case 5: return ICON_SERVICE;
      case 6: return ICON_WEIGH;
      case 7: return ICON_DEALER;
      case 12: return ICON_HOTEL;
      default: return ICON_TYPE_COUNT;
    }
  }

  void prefab_icons(const edge_t& e, const prefab_def_t* def) {
    if (!def || !def->points || e.nodes[0] < 0 || !node(e.nodes[0])) return;
    const node_t& n0 = map.node_array[e.nodes[0]];
    uint32_t types[3];
    int added = 0;
    // Kept as an index because add_icon may move the vector's storage; the pointer is taken after
    // the loop.
    const size_t before = view.icons_.size();
    const uint32_t company = static_cast<uint32_t>(static_cast<int32_t>(e.prefab.company));
    for (int32_t s = 0; s < def->point_count && added < 3; ++s) {
      const uint32_t t = spot_icon(def->points[s].type);
      if (t == ICON_TYPE_COUNT || std::find(types, types + added, t) != types + added) continue;
      if (t == ICON_DEALER && w.point_enabled && !w.point_enabled(e.prefab_word)) continue;
      float x = n0.position[0], z = n0.position[2];
      if (t == ICON_COMPANY && !(whole && (e.flags & EDGE_IN_CITY)) && e.nodes[1] >= 0 && node(e.nodes[1])) {
        const node_t& n1 = map.node_array[e.nodes[1]];
        x = 0.5f * (n0.position[0] + n1.position[0]);
        z = 0.5f * (n0.position[2] + n1.position[2]);
      }
      view.add_icon(x, z, t, company);
      types[added++] = t;
    }
    map_icon_record_t* icons = view.icons_.data() + before;
    if (added == 2) {
      // Spots of one prefab tend to share a place, so they are pushed apart in world units,
      // further on the whole map. Two whole-map icons at x = 100000 end at 76000 and 124000; of
      // three, the middle one stays.
      const float shift = whole ? 24000.0f : 5694.915f;
      icons[0].x -= shift;
      icons[1].x += shift;
    } else if (added == 3) {
      const float shift = whole ? 60000.0f : 14237.288f;
      icons[0].x -= shift;
      icons[2].x += shift;
    }
  }

  void edge_record(int32_t i, const bounds5_t& box) {
    const edge_t* e = edge(i);
    if (!e || !boxes_overlap(e->bounds, box) || (e->flags & EDGE_HIDDEN_IN_UI_MAP)) return;
    if (e->type == EDGE_ROAD && !(e->flags & EDGE_TERRAIN))
      road(i, *e);
    else if (e->type == EDGE_PREFAB)
      prefab(i, *e);
  }
};

map_block_t* ui_area_map_t::take_block(uint32_t nv, uint32_t ni) {
  if (!blocks_.empty()) {
    map_block_t* last = blocks_.back().get();
    // Less than room + 1 lets a block fill to its last place. Just the last block is tried, so
    // free room left in earlier ones stays unused.
    if (last->vertex_count + nv < map_block_room + 1 && last->index_count + ni < map_block_room + 1) return last;
  }
  if (nv > map_block_room || ni > map_block_room) return nullptr;
  // Default-initialised: the arrays are written before they are read.
  std::unique_ptr<map_block_t> b(new map_block_t);
  // The drivers reach the arrays through the block's address given here as owner. The block lives
  // on the heap under a unique_ptr, so that address holds while blocks_ grows.
  b->proto.make(&map_vpd(), &map_ipd(), b.get(), 0, get_item(), 1);
  b->proto.take_material(road_material_path);
  blocks_.push_back(std::move(b));
  return blocks_.back().get();
}

void ui_area_map_t::add_icon(float x, float z, uint32_t type, uint32_t extra) {
  icons_.push_back({x, 0.0f, z, type, extra});
}

void ui_area_map_t::rebuild_from(const area_map_world_t& world, const bounds5_t& box) {
  // The old picture goes before the map is looked for, so a world without one leaves an empty
  // view, and labels_dirty makes the next visible draw lay out its labels afresh.
  icons_.clear();
  cities_.clear();
  blocks_.clear();
  labels_dirty = 1;
  if (!world.map) return;
  area_map_build_t b{*this, world, *world.map, city_index < 0};
  // Items come before edges: pulled reads the cities_ that this walk fills. With the order turned
  // round, road ends would stay at their nodes instead of meeting at the city centre.
  b.walk(world.item_tree, box, [&](int32_t i) { b.item(i, box); });
  b.walk(world.edge_tree, box, [&](int32_t i) { b.edge_record(i, box); });
  for (int32_t e : world.hazard_edges) {
    const edge_t* edge = b.edge(e);
    const node_t* n = edge ? b.node(edge->nodes[0]) : nullptr;
    if (n) add_icon(n->position[0], n->position[2], ICON_HAZARD, 0);
  }
  if (world.weather) {
    float x = 0, z = 0;
    int c = 0;
    for (int i = 0; world.weather->road_map_weather_region(i, &x, &z, &c); ++i) {
      static const uint32_t by_class[3] = {ICON_CLOUD, ICON_RAIN, ICON_SNOW};
      if (c >= 0 && c < 3) add_icon(x, z, by_class[c], 0);
    }
  }
  if (world.economy) {
    const road_map_economy_calls_t& econ = *world.economy;
    float t[3];
    if (econ.road_map_job_target(t)) {
      add_icon(t[0], t[2], ICON_TARGET, 0);
    } else if (econ.road_map_career_mode() == 1) {
      const int32_t pickup = econ.road_map_pickup_edge();
      const edge_t* e = pickup >= 0 ? b.edge(pickup) : nullptr;
      const node_t* a = e ? b.node(e->nodes[0]) : nullptr;
      // With no second node c is a, and the midpoint below is a's own place. A second index
      // outside the table gives null and no icon.
      const node_t* c = e && e->nodes[1] >= 0 ? b.node(e->nodes[1]) : a;
      if (a && c) add_icon(0.5f * (a->position[0] + c->position[0]), 0.5f * (a->position[2] + c->position[2]), ICON_TARGET, 0);
    }
    const int32_t hq = econ.road_map_headquarters_item();
    if (hq >= 0 && hq < world.map->item_array.count()) {
      const misc_item_t& it = world.map->item_array[hq];
      add_icon(it.points[0][0], it.points[0][2], ICON_HQ, 0);
    } else if (hq >= 0) {
      b.bad(area_map_build_t::BAD_ITEM, "map item", hq);
    }
  }
}
