// Editing the road network in place: creating, linking, moving, splitting,
// joining and deleting nodes and edges, and the prefab node layout. The
// arrays stay dense, so every removal renumbers the indices above it.
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "base/bounds5.h"
#include "base/vec_math.h"
#include "editor/dialogs/editor_dialog.h"
#include "editor/editor_camera.h"
#include "editor/editor_ctrl.h"
#include "road/resources/prefab_def.h"

namespace {

constexpr int32_t edge_slots = 6;
// Far from every map, so that find_or_add_node makes a new record.
constexpr float far_point = 66666668.0f;

bool has(uint32_t flags, uint32_t bit) { return (flags & bit) != 0; }

int32_t rounded(float v) { return static_cast<int32_t>(std::lround(v)); }

float dot3(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The measure find_or_add_node uses.
float distance_sq(const float a[3], const float b[3]) {
  const float d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
  return dot3(d, d);
}

// (a mod n) in 0 .. n - 1.
int32_t wrap(int32_t a, int32_t n) { return ((a % n) + n) % n; }

// The first match counts. node must be a real index, since -1 would match an empty slot.
int32_t slot_of(const edge_t& e, int32_t node) {
  for (int32_t k = 0; k < edge_slots; ++k)
    if (e.nodes[k] == node) return k;
  return -1;
}

// The prefab's rotation of an edge: about y, after the turn about z.
void prefab_rotation(const edge_t& r, float out[16]) {
  const float yaw[3] = {0.0f, static_cast<float>(r.prefab.rotation_y), 0.0f};
  const float roll[3] = {0.0f, 0.0f, static_cast<float>(r.prefab.rotation_z)};
  float ry[16], rz[16];
  matrix_set_rotate(ry, yaw);
  matrix_set_rotate(rz, roll);
  mult_matrix_matrix_no(out, rz, ry);
}

void rotate_point(const float m[16], const float in[3], float out[3]) { _mult_point_matrix_fast(out, in, m); }
void rotate_normal(const float m[16], const float in[3], float out[3]) { _mult_normal_matrix_fast(out, in, m); }

}  // namespace

bool editor_ctrl_t::is_prefab_or_model(int32_t edge) const {
  const int32_t t = map.get_edge_type(edge);
  return t == EDGE_PREFAB || t == EDGE_MODEL;
}

// Height is ignored, and 0.1 is a squared distance: nodes closer than about 0.32 in plan count as
// one. skip leaves out a node that looks for its neighbour.
int32_t editor_ctrl_t::find_node_at(const float p[3], int32_t skip) const {
  for (int32_t i = 0; i < map.node_array.count(); ++i)
    if (i != skip && xz_distance_squared(map.node_array[i].position, p) < 0.1f) return i;
  return -1;
}

int32_t editor_ctrl_t::find_edge_from_node(int32_t node) const {
  for (int32_t i = 0; i < map.edge_array.count(); ++i)
    if (map.edge_array[i].nodes[0] == node) return i;
  return -1;
}

// A node can start one edge, and needs a free slot for it. The scan of all edges finds a start by
// slot 0, whatever the node's own bits say.
bool editor_ctrl_t::can_begin_edge(int32_t node) const {
  bool ok = map.node_array.valid(node);
  if (ok) {
    const node_t& n = map.node_array[node];
    ok = !(n.forward_edge != -1 && n.backward_edge != -1) && find_edge_from_node(node) < 0;
  }
  if (!ok) verbose("Edge cannot begin at this node.");
  return ok;
}

bool editor_ctrl_t::can_end_edge(int32_t node) const {
  // A node carries two edges at most: a third would push one out of its slots.
  bool ok = map.node_array.valid(node) &&
            !(map.node_array[node].forward_edge != -1 && map.node_array[node].backward_edge != -1);
  for (int32_t i = 0; ok && i < map.edge_array.count(); ++i)
    if (map.edge_array[i].type == EDGE_ROAD && map.edge_array[i].nodes[1] == node) ok = false;
  if (!ok) verbose("Edge cannot end at this node.");
  return ok;
}

edge_t* editor_ctrl_t::get_edge_template(const edge_t* record) {
  return template_for(record ? record->type : tool.edit_item_type);
}

// Gives an edge the look, material, flags and type data of its type's template. keep_attachments
// is for an edge of the map, whose signs and stamps must outlive the copy.
void editor_ctrl_t::apply_edge_template(edge_t& e, bool keep_attachments) {
  const edge_t* t = get_edge_template(&e);
  if (!t) return;
  e.look = t->look;
  e.material = t->material;
  e.flags = t->flags;
  switch (e.type) {
    case EDGE_BUILDINGS:
      e.buildings = t->buildings;
      break;
    case EDGE_ROAD: {
      const int32_t sign = e.road.first_sign, stamp = e.road.first_stamp;
      e.road = t->road;
      // The indices copied with the template are dropped: two edges holding one stamp block would
      // lose it together when delete_edge removes either.
      e.road.first_sign = -1;
      e.road.first_stamp = -1;
      if (keep_attachments) {
        // An edge of the map keeps what its records point back at.
        e.road.first_sign = sign;
        e.road.first_stamp = stamp;
      }
      bool any = false;
      for (const stamp_t& s : default_stamps) any = any || s.stamp_def != -1;
      if (!has(e.flags, EDGE_TERRAIN) && any && e.road.first_stamp == -1) {
        // e may live in the edge array; the stamp array is another.
        const int32_t block = alloc_stamp_block();
        if (block >= 0) {
          e.road.first_stamp = block;
          for (int k = 0; k < stamps_per_block; ++k) map.stamp_array[block + k] = default_stamps[k];
        }
      }
      break;
    }
    case EDGE_PREFAB:
      e.prefab = t->prefab;
      break;
    case EDGE_MODEL:
      e.model = t->model;
      break;
  }
}

void editor_ctrl_t::assign_buildings_number(int32_t edge) {
  edge_t* e = edge_at(edge);
  if (!e || e->type != EDGE_BUILDINGS) return;
  // The edge's own number takes part in the search, so it rises above that too: with 3 and 7 in
  // the map the new one is 8.
  int32_t largest = 0;
  for (int32_t i = 0; i < map.edge_array.count(); ++i)
    if (map.edge_array[i].type == EDGE_BUILDINGS && map.edge_array[i].buildings.seed > largest)
      largest = map.edge_array[i].buildings.seed;
  e->buildings.seed = largest + 1;
}

// Takes a new record, fills it and links it, returning its index or -1 when none can be had. Flags
// start at 0; add_edge_between applies the template afterwards.
int32_t editor_ctrl_t::create_edge(const int32_t nodes[6], int32_t type) {
  const int32_t i = alloc_edge();
  if (i < 0) return -1;
  edge_t& e = map.edge_array[i];
  for (int k = 0; k < edge_slots; ++k) e.nodes[k] = nodes[k];
  e.type = type;
  e.segment = -1;
  if (type == EDGE_BUILDINGS) e.buildings.length = 0.0f;
  if (type == EDGE_ROAD) {
    e.road.length = 0.0f;
    // A zeroed record would claim sign 0 and stamp block 0.
    e.road.first_sign = e.road.first_stamp = e.road.component = -1;
  }
  if (type == EDGE_PREFAB) e.prefab.origin = 0;
  e.flags = 0;
  bounds5_reset(e.bounds);
  link_edge_nodes(i, -1);
  return i;
}

// Enters the edge in its nodes' two slots. A road or buildings edge takes the forward slot of its
// first node and the backward slot of its second; a prefab or model fits in around it. With node
// below 0 a prefab or model links each of its nodes; join_nodes passes the one that changed, since
// the others are linked already.
void editor_ctrl_t::link_edge_nodes(int32_t edge, int32_t node) {
  edge_t* e = edge_at(edge);
  if (!e) return;
  if (e->type == EDGE_PREFAB || e->type == EDGE_MODEL) {
    auto enter = [&](node_t& n) {
      // An empty forward slot is taken first. Where another prefab or model holds it, that one
      // moves to the backward slot; a road or buildings edge there stays and the new edge goes
      // behind it.
      if (n.forward_edge == -1) {
        n.forward_edge = edge;
      } else if (is_prefab_or_model(n.forward_edge)) {
        n.backward_edge = n.forward_edge;
        n.forward_edge = edge;
      } else {
        n.backward_edge = edge;
      }
    };
    if (node >= 0) {
      node_t* n = node_at(node);
      if (!n || slot_of(*e, node) < 0) return;
      if (has(n->flags, NODE_EDGE_START)) {
        n->backward_edge = edge;
      } else if (n->forward_edge == -1 || !is_prefab_or_model(n->forward_edge)) {
        n->forward_edge = edge;
      } else {
        n->backward_edge = n->forward_edge;
        n->forward_edge = edge;
      }
      return;
    }
    for (int32_t k = 0; k < edge_slots; ++k)
      if (node_t* n = node_at(e->nodes[k])) enter(*n);
    return;
  }
  node_t* a = node_at(e->nodes[0]);
  node_t* b = node_at(e->nodes[1]);
  if (!a || !b) return;
  a->flags |= NODE_EDGE_START;
  float d[3];
  vec_sub(b->position, d, a->position);
  vec_normalize(d);
  // The node's direction becomes a blend of the edges that meet there: (1, 0, 0) with a new (0, 0,
  // 1) gives about (0.71, 0, 0.71). Nodes of prefabs and models, and handles, keep the direction
  // they have.
  for (node_t* n : {a, b}) {
    if (is_prefab_or_model(n->forward_edge) || is_prefab_or_model(n->backward_edge) ||
        has(n->flags, NODE_BUILDINGS_HANDLE))
      continue;
    vec_add(n->direction, d);
    vec_normalize(n->direction);
  }
  // The prefab gives up the forward slot to the starting edge, and the direction turns round along
  // with the swap.
  if (is_prefab_or_model(a->forward_edge)) {
    a->backward_edge = a->forward_edge;
    a->forward_edge = edge;
    vec_negate(a->direction, a->direction);
  } else {
    // The edge held there (a handle's buildings edge, or the end of one
    // turned forward) moves aside instead of being dropped.
    const int32_t former = a->forward_edge;
    a->forward_edge = edge;
    if (former != -1 && former != edge && (has(a->flags, NODE_BUILDINGS_HANDLE) || a->backward_edge == -1))
      a->backward_edge = former;
  }
  if (is_prefab_or_model(b->backward_edge)) {
    b->forward_edge = b->backward_edge;
    b->backward_edge = edge;
    vec_negate(b->direction, b->direction);
  } else {
    // The edge held here is the same one when join_nodes links a road again; testing former
    // against edge keeps it out of both slots.
    const int32_t former = b->backward_edge;
    b->backward_edge = edge;
    if (former != -1 && former != edge && b->forward_edge == -1) b->forward_edge = former;
  }
}

// Creates an edge of the tool's type; b must be a valid node for roads and buildings. The template
// comes after create_edge, which resets the flags; length and number come after the template,
// which replaces all buildings data.
void editor_ctrl_t::add_edge_between(int32_t a, int32_t b) {
  if (a == b || !map.node_array.valid(a)) return;
  int32_t list[edge_slots] = {a, b, -1, -1, -1, -1};
  int32_t e = -1;
  switch (tool.edit_item_type) {
    case EDGE_BUILDINGS:
    case EDGE_ROAD:
      if (!map.node_array.valid(b)) return;
      e = create_edge(list, tool.edit_item_type);
      break;
    case EDGE_PREFAB:
      if (!layout_prefab_nodes(a, list, nullptr)) return;
      e = create_edge(list, EDGE_PREFAB);
      break;
    case EDGE_MODEL:
      map.node_array[a].flags |= NODE_EDGE_START;
      e = create_edge(list, EDGE_MODEL);
      break;
    default:
      return;
  }
  if (e < 0) return;
  apply_edge_template(map.edge_array[e]);
  if (tool.edit_item_type == EDGE_BUILDINGS) {
    update_edge_length(e);
    assign_buildings_number(e);
    for (int k = 0; k < 2; ++k) {
      float p[3];
      // Each end gets a handle 100 away on every axis. Slot 2 holds the handle of slot 0, slot 3
      // that of slot 1; join_nodes and mark_connected_nodes count on this pairing.
      const float away[3] = {100.0f, 100.0f, 100.0f};
      vec_sum(map.node_array[list[k]].position, p, away);
      // Another edge's handle may sit there already; a handle belongs to one edge.
      int32_t h = find_or_add_node(p);
      if (h >= 0 && (map.node_array[h].forward_edge != -1 || map.node_array[h].backward_edge != -1)) {
        h = map.node_array.append();
        if (h >= 0) {
          std::memcpy(map.node_array[h].position, p, sizeof p);
          map.node_array[h].backward_edge = -1;
          map.node_array[h].road_name = -1;
        }
      }
      if (h < 0) continue;
      map.node_array[h].flags |= NODE_BUILDINGS_HANDLE;
      map.node_array[h].forward_edge = e;
      map.edge_array[e].nodes[2 + k] = h;
    }
  }
  // The preview build measures the new edge's bounds; a road's vegetation
  // is kept out of it there.
  rebuild_edge(e);
  refresh_node_edges(a);
  rebuild_item_trees();
}

// Works in two ways. Without a record it sets out a new prefab from the tool's template and fills
// list with found or new nodes; with one it moves the nodes already in list. The checks come
// before the first change, so a false return leaves the map as it was.
bool editor_ctrl_t::layout_prefab_nodes(int32_t origin, int32_t list[6], const edge_t* record) {
  const bool create = record == nullptr;
  const edge_t* r = create ? template_for(tool.edit_item_type) : record;
  if (!r || !map.node_array.valid(origin)) return false;
  const prefab_def_t* prefab = get_edge_prefab(r);
  if (!prefab || prefab->node_count <= 0) return false;
  const int32_t n = prefab->node_count;
  if (n > edge_slots) {
    error("Prefab %s has %d nodes; an edge holds %d", prefab->path, n, edge_slots);
    return false;
  }
  float m[16];
  prefab_rotation(*r, m);
  // The prefab node named by origin sits on slot 0 and the rest follow round: with 4 nodes and
  // origin 3, slots 0 to 3 take prefab nodes 3, 0, 1, 2.
  const int32_t first = wrap(r->prefab.origin, n);
  float q[3], offset[3];
  rotate_point(m, prefab->nodes[first].position, q);
  vec_sub(map.node_array[origin].position, offset, q);
  float places[edge_slots][3];
  for (int32_t k = 1; k < n; ++k) {
    rotate_point(m, prefab->nodes[wrap(first + k, n)].position, places[k]);
    vec_add(places[k], offset);
    if (!create) continue;
    // A node that already carries two edges has no slot left for the prefab.
    for (int32_t i = 0; i < map.node_array.count(); ++i) {
      const node_t& node = map.node_array[i];
      if (distance_sq(node.position, places[k]) >= 0.1f) continue;
      if (node.forward_edge != -1 && node.backward_edge != -1) {
        error("Prefab %s: node %d already carries two edges", prefab->path, i);
        return false;
      }
      break;
    }
  }
  map.node_array[origin].flags |= NODE_EDGE_START;
  for (int32_t k = 1; k < n; ++k) {
    if (create) {
      list[k] = find_or_add_node(places[k]);
    } else if (node_t* node = node_at(list[k])) {
      std::memcpy(node->position, places[k], sizeof places[k]);
    }
  }
  for (int32_t k = 0; k < n; ++k) {
    node_t* node = node_at(list[k]);
    if (!node) continue;
    const float* dir = prefab->nodes[wrap(first + k, n)].direction;
    float d[3] = {dir[0], dir[1], dir[2]};
    // The definition gives one direction per node, but linking or joining may have turned the
    // node's round. A negative dot product shows that: (1, 0, 0) against a stored (-1, 0, 0) gives
    // -1, and the node's sign is kept.
    if (!create) {
      float turned[3];
      rotate_normal(m, d, turned);
      if (dot3(turned, node->direction) < 0.0f) vec_negate(d, d);
    }
    rotate_normal(m, d, node->direction);
  }
  return true;
}

bool editor_ctrl_t::prefab_node_direction(const edge_t& r, float out[3], int32_t slot) const {
  const prefab_def_t* prefab = get_edge_prefab(&r);
  if (!prefab || prefab->node_count <= 0) return false;
  float m[16];
  prefab_rotation(r, m);
  rotate_normal(m, prefab->nodes[wrap(r.prefab.origin + slot, prefab->node_count)].direction, out);
  return true;
}

// Marks the nodes that must move as one body with start: those joined to it through prefabs and
// models. Roads are not followed, so they stretch instead.
void editor_ctrl_t::mark_connected_nodes(int32_t start) {
  // Depth first, in the order a recursion would visit.
  std::vector<int32_t> stack{start};
  while (!stack.empty()) {
    const int32_t i = stack.back();
    stack.pop_back();
    node_t* n = node_at(i);
    // A marked node is not expanded again, which ends rings of prefabs.
    if (!n || has(n->flags, NODE_MARKED)) continue;
    n->flags |= NODE_MARKED;
    // A handle drags the end of its buildings edge along.
    for (int32_t side : {n->forward_edge, n->backward_edge}) {
      const edge_t* b = edge_at(side);
      // Slot 2 goes with the end in slot 0, slot 3 with the end in slot 1. The end is marked but
      // not pushed, so the walk does not go on from it.
      if (!b || b->type != EDGE_BUILDINGS) continue;
      if (b->nodes[2] == i)
        if (node_t* end = node_at(b->nodes[0])) end->flags |= NODE_MARKED;
      if (b->nodes[3] == i)
        if (node_t* end = node_at(b->nodes[1])) end->flags |= NODE_MARKED;
    }
    std::vector<int32_t> next;
    for (int32_t side : {n->forward_edge, n->backward_edge}) {
      if (!is_prefab_or_model(side)) continue;
      const edge_t& p = map.edge_array[side];
      for (int32_t k = 0; k < edge_slots; ++k)
        if (p.nodes[k] != i && p.nodes[k] >= 0) next.push_back(p.nodes[k]);
    }
    stack.insert(stack.end(), next.rbegin(), next.rend());
  }
}

// The mark is cleared as the node moves, so a set of marks serves one move; one left behind would
// join the next.
void editor_ctrl_t::move_marked_nodes(const float offset[3]) {
  for (int32_t i = 0; i < map.node_array.count(); ++i) {
    node_t& n = map.node_array[i];
    if (!has(n.flags, NODE_MARKED)) continue;
    vec_add(n.position, offset);
    n.flags &= ~NODE_MARKED;
  }
}

void editor_ctrl_t::move_node_to(int32_t node, const float p[3]) {
  node_t* n = node_at(node);
  if (!n) return;
  float offset[3];
  vec_sub(p, offset, n->position);
  mark_connected_nodes(node);
  move_marked_nodes(offset);
}

float editor_ctrl_t::raise_node(int32_t node, float step) {
  node_t* n = node_at(node);
  if (!n) return 0.0f;
  // One node is marked by hand, not through mark_connected_nodes: a prefab's other nodes stay at
  // their height.
  n->flags |= NODE_MARKED;
  const float up[3] = {0.0f, step, 0.0f};
  move_marked_nodes(up);
  refresh_node_edges(node);
  const float height = map.node_array[node].position[1];
  height_readout = rounded(height);
  return height;
}

// Derives both bits afresh from the edges in the node's two slots. delete_edge and break_node call
// it after their slot changes, so the slots must be right by then.
void editor_ctrl_t::update_node_bits(int32_t i) {
  node_t* n = node_at(i);
  if (!n) return;
  bool start = false, handle = false;
  for (int32_t side : {n->forward_edge, n->backward_edge})
    if (const edge_t* x = edge_at(side)) {
      start = start || x->nodes[0] == i;
      handle = handle || (x->type == EDGE_BUILDINGS && (x->nodes[2] == i || x->nodes[3] == i));
    }
  n->flags &= ~(NODE_EDGE_START | NODE_BUILDINGS_HANDLE);
  if (start) n->flags |= NODE_EDGE_START;
  if (handle) n->flags |= NODE_BUILDINGS_HANDLE;
}

// Closes the gap in the array and nothing more; the slots of the edges are the caller's to put
// right.
void editor_ctrl_t::remove_node_record(int32_t node) {
  const int32_t count = map.node_array.count();
  if (node < 0 || node >= count) return;
  node_t* d = map.node_array.data();
  std::memmove(d + node, d + node + 1, sizeof(node_t) * static_cast<size_t>(count - node - 1));
  map.node_array.set_count(count - 1);
}

// Slots above node fall by one; a slot that holds node itself is not touched and would come to
// name the next node. Callers clear or redirect those first. Removing 4 turns 7 into 6 and leaves
// 3 and -1.
void editor_ctrl_t::remove_node_and_renumber(int32_t node) {
  for (int32_t i = 0; i < map.edge_array.count(); ++i)
    for (int32_t& s : map.edge_array[i].nodes)
      if (s > node) --s;
  remove_node_record(node);
}

// Takes the edge out in a fixed order: signs, stamps and segment while the index still names it,
// then its nodes' slots, then nodes left without an edge, and last the record. Nodes, segments and
// signs that hold a higher edge index are brought down to match.
void editor_ctrl_t::delete_edge(int32_t edge) {
  edge_t* e = edge_at(edge);
  if (!e) return;
  if (e->type == EDGE_ROAD) {
    if (e->road.first_sign != -1) remove_edge_signs(edge);
    const int32_t first = e->road.first_stamp;
    const int32_t stamps = map.stamp_array.count();
    if (first >= 0 && first + stamps_per_block <= stamps) {
      // Blocks lie end to end, so each one behind the removed block starts stamps_per_block
      // earlier.
      for (int32_t i = 0; i < map.edge_array.count(); ++i) {
        edge_t& o = map.edge_array[i];
        if (o.type == EDGE_ROAD && o.road.first_stamp > first) o.road.first_stamp -= stamps_per_block;
      }
      stamp_t* s = map.stamp_array.data();
      std::memmove(s + first, s + first + stamps_per_block,
                   sizeof(stamp_t) * static_cast<size_t>(stamps - first - stamps_per_block));
      map.stamp_array.set_count(stamps - stamps_per_block);
      e->road.first_stamp = -1;
    }
  }
  if (e->segment >= 0 && road_world) {
    road_world->detach(e->segment);
    road_world->set_visible(e->segment, false);
  }
  e->segment = -1;
  for (int32_t k = 0; k < edge_slots; ++k) {
    const int32_t i = e->nodes[k];
    node_t* n = node_at(i);
    if (!n) continue;
    if (k == 0) n->flags &= ~NODE_EDGE_START;
    if (n->forward_edge == edge) {
      n->forward_edge = -1;
      if (edge_t* b = edge_at(n->backward_edge)) {
        if (b->nodes[0] == i || b->nodes[1] == i) n->flags &= ~NODE_BUILDINGS_HANDLE;
        // A buildings edge left alone moves to the forward slot, and the direction turns with it.
        if (b->type == EDGE_BUILDINGS) {
          n->forward_edge = n->backward_edge;
          n->backward_edge = -1;
          vec_negate(n->direction, n->direction);
        } else if (b->type == EDGE_PREFAB) {
          float d[3];
          // What remains behind is a prefab: the node goes back to the prefab's own direction. If
          // that opposes the current one, say (-1, 0, 0) against (1, 0, 0), the prefab moves to
          // the forward slot, so slot and direction stay in step.
          if (prefab_node_direction(*b, d, slot_of(*b, i))) {
            if (dot3(d, n->direction) < 0.0f) {
              n->forward_edge = n->backward_edge;
              n->backward_edge = -1;
            }
            std::memcpy(n->direction, d, sizeof d);
          }
        }
      }
    }
    // The mirror case. A road or buildings edge in front stays where it is; a prefab whose own
    // direction opposes the node's moves behind.
    if (n->backward_edge == edge) {
      n->backward_edge = -1;
      if (edge_t* f = edge_at(n->forward_edge)) {
        if (f->nodes[0] == i || f->nodes[1] == i) n->flags &= ~NODE_BUILDINGS_HANDLE;
        if (f->type == EDGE_PREFAB) {
          float d[3];
          if (prefab_node_direction(*f, d, slot_of(*f, i))) {
            if (dot3(d, n->direction) < 0.0f) {
              n->backward_edge = n->forward_edge;
              n->forward_edge = -1;
            }
            std::memcpy(n->direction, d, sizeof d);
          }
        }
      }
    }
    // A node that was the deleted edge's handle (or start) and another
    // edge's node is a handle (a start) only by the edges it keeps.
    update_node_bits(i);
  }
  // Read again each time: a removal renumbers the slots of e as well.
  for (int32_t k = 0; k < edge_slots; ++k) {
    const int32_t i = map.edge_array[edge].nodes[k];
    const node_t* n = node_at(i);
    if (!n || n->forward_edge != -1 || n->backward_edge != -1) continue;
    // Each slot naming the node is cleared, as remove_node_and_renumber expects.
    for (int32_t& s : map.edge_array[edge].nodes)
      if (s == i) s = -1;
    remove_node_and_renumber(i);
  }
  // The edge's own nodes have let go of it above, so what is left to do is lower the higher
  // indices: with edge 5 gone, 8 becomes 7.
  for (int32_t i = 0; i < map.node_array.count(); ++i) {
    node_t& n = map.node_array[i];
    if (n.forward_edge > edge) --n.forward_edge;
    if (n.backward_edge > edge) --n.backward_edge;
  }
  const int32_t count = map.edge_array.count();
  edge_t* d = map.edge_array.data();
  std::memmove(d + edge, d + edge + 1, sizeof(edge_t) * static_cast<size_t>(count - edge - 1));
  map.edge_array.set_count(count - 1);
  if (road_world)
    for (int32_t i = edge; i < count - 1; ++i)
      if (d[i].segment >= 0) road_world->set_segment_edge(d[i].segment, i);
  for (int32_t i = 0; i < map.sign_array.count(); ++i)
    if (map.sign_array[i].edge >= edge) --map.sign_array[i].edge;
}

// Splits the selected node in two at the same place: the old one keeps the backward edge, a copy
// takes the forward edge and becomes the selection.
void editor_ctrl_t::break_node() {
  const int32_t s = tool.selected_index;
  const node_t* old = node_at(s);
  if (!old) return;
  const int32_t f = old->forward_edge;
  const edge_t* fe = edge_at(f);
  // A node with one edge has nothing to break it from: the edge would leave an unused node behind.
  if (!fe || slot_of(*fe, s) < 0 || old->backward_edge == -1) return;
  message("Breaking node %d of %d", s, map.node_array.count());
  const float far[3] = {far_point, far_point, far_point};
  const int32_t n = find_or_add_node(far);
  message("New node %d of %d", n, map.node_array.count());
  if (n < 0 || n == s || !map.node_array.valid(n)) return;
  message("memcpy %d of %d", n, map.node_array.count());
  // The array may have moved while it grew.
  map.node_array[n] = map.node_array[s];
  edge_t& forward = map.edge_array[f];
  forward.nodes[slot_of(forward, s)] = n;
  tool.selected_index = n;
  node_t& o = map.node_array[s];
  node_t& fresh = map.node_array[n];
  o.forward_edge = -1;
  // The start bit goes with the forward edge to the copy. If the old node was a handle too, its
  // remaining edge moves to the forward slot, where add_edge_between puts a handle's edge.
  if (has(o.flags, NODE_EDGE_START)) {
    o.flags &= ~NODE_EDGE_START;
    fresh.flags &= ~NODE_BUILDINGS_HANDLE;
    if (has(o.flags, NODE_BUILDINGS_HANDLE)) {
      o.forward_edge = o.backward_edge;
      o.backward_edge = -1;
    }
  } else {
    o.flags &= ~NODE_BUILDINGS_HANDLE;
  }
  fresh.backward_edge = -1;
  // A node that was a handle or a start and another edge's node keeps each
  // bit only where that edge stayed.
  update_node_bits(s);
  update_node_bits(n);
}

// Merges two nodes, each with a free slot, into one and returns in out an edge that met there. The
// false returns come before any change, so a refused join leaves the map alone.
bool editor_ctrl_t::join_nodes(int32_t a, int32_t b, int32_t* out) {
  node_t* na = node_at(a);
  node_t* nb = node_at(b);
  if (!na || !nb || a == b) return false;
  const bool ha = has(na->flags, NODE_BUILDINGS_HANDLE), hb = has(nb->flags, NODE_BUILDINGS_HANDLE);
  // One merged node has two slots, so neither node may bring two edges; and it can be the handle
  // of one buildings edge.
  if ((ha && hb) || (na->forward_edge != -1 && na->backward_edge != -1) ||
      (nb->forward_edge != -1 && nb->backward_edge != -1))
    return false;
  // The buildings edge that has the node as a handle; -1 for none.
  auto handle_edge = [&](int32_t i) {
    const node_t& n = map.node_array[i];
    for (int32_t side : {n.forward_edge, n.backward_edge})
      if (const edge_t* h = edge_at(side))
        if (h->type == EDGE_BUILDINGS && (h->nodes[2] == i || h->nodes[3] == i)) return side;
    return -1;
  };
  if (ha || hb) {
    // A handle and a plain node become one handle; the plain node survives.
    const int32_t handle = ha ? a : b, keep = ha ? b : a;
    const int32_t h = handle_edge(handle);
    node_t& k = map.node_array[keep];
    if (h < 0 || k.forward_edge == h || k.backward_edge == h) return false;
    k.flags |= NODE_BUILDINGS_HANDLE;
    // Whichever node was the handle, brought ends as the edge that came from b, or -1 when b had
    // none.
    int32_t brought = h;
    if (k.forward_edge == -1) {
      k.forward_edge = h;
      if (ha) brought = k.backward_edge;
    } else {
      if (ha) brought = k.forward_edge;
      k.backward_edge = h;
    }
    edge_t& he = map.edge_array[h];
    const int32_t slot = he.nodes[2] == handle ? 2 : 3;
    he.nodes[slot] = keep;
    if (ha) {
      // The handle's direction is made level and at right angles to that of the end it belongs to;
      // a node that starts another edge gets the opposite sign.
      const node_t* end = node_at(he.nodes[slot - 2]);
      const float up[3] = {0.0f, 1.0f, 0.0f};
      if (end) vec_cross(k.direction, end->direction, up);
      if (has(k.flags, NODE_EDGE_START)) vec_negate(k.direction, k.direction);
    }
    if (out) *out = brought;
    remove_node_and_renumber(handle);
    return true;
  }
  // From here b is the node that survives and, if either starts an edge, the one that starts it,
  // hence the swap. Two starts would need two forward slots.
  if (has(na->flags, NODE_EDGE_START)) {
    if (has(nb->flags, NODE_EDGE_START)) return false;
    std::swap(a, b);
    std::swap(na, nb);
  } else if (!has(nb->flags, NODE_EDGE_START) && !is_prefab_or_model(na->backward_edge) &&
             !is_prefab_or_model(nb->backward_edge) && !is_prefab_or_model(nb->forward_edge)) {
    return false;
  }
  const int32_t ea = na->forward_edge != -1 ? na->forward_edge : na->backward_edge;
  const int32_t eb = nb->forward_edge != -1 ? nb->forward_edge : nb->backward_edge;
  // Two ends of one edge would close it on itself.
  if (ea < 0 || ea == eb || map.get_edge_type(eb) == EDGE_MODEL) return false;
  const int32_t tb = map.get_edge_type(eb);
  float dy = 0.0f;
  // A road or buildings edge at b gives way to the height of a. Otherwise b stays and the height a
  // must gain is kept: a at 100 and b at 250 give 150, added below to the other nodes of a's edge
  // when both edges are prefabs.
  if (tb == EDGE_ROAD || tb == EDGE_BUILDINGS)
    nb->position[1] = na->position[1];
  else
    dy = nb->position[1] - na->position[1];
  for (int32_t i = 0; i < map.edge_array.count(); ++i)
    for (int32_t& s : map.edge_array[i].nodes)
      if (s == a) s = b;
  remove_node_and_renumber(a);
  // With a at 3 and b at 8, removing 3 makes b 7. na and nb may point at other records from here
  // on, so the indices are used.
  if (b > a) --b;
  link_edge_nodes(ea, b);
  const edge_t& e = map.edge_array[ea];
  if (e.type == EDGE_PREFAB || e.type == EDGE_MODEL) {
    node_t& n = map.node_array[b];
    const int32_t k = slot_of(e, b);
    float d[3];
    if (prefab_node_direction(e, d, k)) {
      if (n.backward_edge == ea) vec_negate(d, d);
      std::memcpy(n.direction, d, sizeof d);
    }
    if (tb == EDGE_PREFAB || tb == EDGE_MODEL)
      for (int32_t s = 0; s < edge_slots; ++s)
        if (s != k)
          if (node_t* o = node_at(e.nodes[s])) o->position[1] += dy;
  }
  if (out) *out = ea;
  return true;
}

// Marks edges outward from node, through nodes up to three edges away, so up to four edges deep.
// Edges may be visited again; the depth limit is what ends a ring. With stop_at_prefabs, prefabs
// and models are neither marked nor crossed.
void editor_ctrl_t::mark_edges_dirty(int32_t node, int32_t depth, bool stop_at_prefabs) {
  const node_t* n = node_at(node);
  if (!n || depth > 3) return;
  for (int32_t side : {n->backward_edge, n->forward_edge}) {
    edge_t* e = edge_at(side);
    if (!e || (stop_at_prefabs && is_prefab_or_model(side))) continue;
    e->flags |= EDGE_DIRTY;
    for (int32_t k = 0; k < edge_slots; ++k)
      if (e->nodes[k] != node) mark_edges_dirty(e->nodes[k], depth + 1, stop_at_prefabs);
  }
}

void editor_ctrl_t::refresh_node_edges(int32_t node) {
  const node_t* n = node_at(node);
  if (!n) return;
  const bool stop = !is_prefab_or_model(n->forward_edge) && !is_prefab_or_model(n->backward_edge);
  mark_edges_dirty(node, 0, stop);
  rebuild_dirty_edges();
}

// Writes name on the nodes along a road from edge, in both directions except back into previous.
// It stops at border edges and at prefabs whose third slot is filled; a prefab of two nodes counts
// as part of the road.
void editor_ctrl_t::propagate_road_name(int32_t name, int32_t previous, int32_t edge) {
  if (!edge_at(edge)) return;
  // Each edge once: a ring of roads ends where it began.
  std::vector<uint8_t> seen(static_cast<size_t>(map.edge_array.count()), 0);
  seen[static_cast<size_t>(edge)] = 1;
  if (edge_at(previous)) seen[static_cast<size_t>(previous)] = 1;
  std::vector<int32_t> stack{edge};
  while (!stack.empty()) {
    const edge_t& e = map.edge_array[stack.back()];
    stack.pop_back();
    for (int32_t k = 0; k < edge_slots; ++k) {
      node_t* n = node_at(e.nodes[k]);
      if (!n) continue;
      n->road_name = name;
      for (int32_t x : {n->backward_edge, n->forward_edge}) {
        const edge_t* xe = edge_at(x);
        if (!xe || seen[static_cast<size_t>(x)]) continue;
        if ((xe->type == EDGE_PREFAB && xe->nodes[2] >= 0) || has(xe->flags, EDGE_STATE_BORDER)) continue;
        seen[static_cast<size_t>(x)] = 1;
        stack.push_back(x);
      }
    }
  }
}

void editor_ctrl_t::apply_node_road_name(int32_t node) {
  const node_t* n = node_at(node);
  if (!n) return;
  if (n->forward_edge == -1 || n->backward_edge == -1) {
    // A road's end names the road it ends, never a junction or a border it belongs to.
    const int32_t only = n->forward_edge != -1 ? n->forward_edge : n->backward_edge;
    const edge_t* e = edge_at(only);
    if (e && !(e->type == EDGE_PREFAB && e->nodes[2] >= 0) && !has(e->flags, EDGE_STATE_BORDER))
      propagate_road_name(n->road_name, -1, only);
    return;
  }
  // With edges on both sides the name spreads to one: away from a prefab in front, otherwise
  // forward. The other edge is passed as previous to keep it out.
  if (map.get_edge_type(n->forward_edge) == EDGE_PREFAB)
    propagate_road_name(n->road_name, n->forward_edge, n->backward_edge);
  else
    propagate_road_name(n->road_name, n->backward_edge, n->forward_edge);
}

void editor_ctrl_t::edit_node(int32_t node) {
  node_t* n = node_at(node);
  if (!n) return;
  const int32_t old_name = n->road_name;
  float old_position[3];
  std::memcpy(old_position, n->position, sizeof old_position);
  if (run_property_dialog(n, this, DIALOG_NODE, 0) < 1) return;
  n = &map.node_array[node];
  float p[3];
  std::memcpy(p, n->position, sizeof p);
  // The dialog wrote the new position into the record. It is put back so that move_node_to finds
  // the true offset and takes the connected nodes along.
  std::memcpy(n->position, old_position, sizeof old_position);
  move_node_to(node, p);
  refresh_node_edges(node);
  rebuild_item_trees();
  if (map.node_array[node].road_name != old_name) apply_node_road_name(node);
  if (std::fabs(p[1] - old_position[1]) > 0.1f) height_readout = rounded(p[1]);
  changed = 1;
  invalidate_overview_map();
}

void editor_ctrl_t::edit_edge(int32_t edge) {
  edge_t* e = edge_at(edge);
  if (!e) return;
  const int r = run_property_dialog(e, this, DIALOG_EDGE, 0);
  // 1 and 2 both accept; 2 also makes the edge its type's template.
  if (r != 1 && r != 2) return;
  e = &map.edge_array[edge];
  if (e->type == EDGE_BUILDINGS || e->type == EDGE_ROAD) {
    rebuild_edge(edge);
    if (e->type == EDGE_ROAD)
      if (const node_t* end = node_at(e->nodes[1])) rebuild_edge(end->forward_edge);
  } else if (e->type == EDGE_PREFAB) {
    const int32_t origin = relay_prefab_nodes(edge);
    rebuild_edge(edge);
    refresh_node_edges(origin);
  }
  changed = 1;
  e = &map.edge_array[edge];
  if (r == 2) {
    if (edge_t* t = template_for(e->type)) {
      *t = *e;
      // A template belongs to no place in the map, so it keeps no node, sign or stamp index; the
      // stamps themselves go by value into default_stamps.
      for (int32_t& s : t->nodes) s = -1;
      if (e->type == EDGE_ROAD) {
        t->road.first_stamp = -1;
        t->road.first_sign = -1;
        // Without a usable block, filling with 0xFF bytes gives each stamp_def the -1 that
        // apply_edge_template reads as no stamp.
        const int32_t first = e->road.first_stamp;
        if (first >= 0 && first + stamps_per_block <= map.stamp_array.count() && !has(e->flags, EDGE_TERRAIN))
          for (int k = 0; k < stamps_per_block; ++k) default_stamps[k] = map.stamp_array[first + k];
        else
          std::memset(default_stamps, 0xFF, sizeof default_stamps);
      }
    }
  }
  invalidate_overview_map();
}

int32_t editor_ctrl_t::relay_prefab_nodes(int32_t edge) {
  edge_t& e = map.edge_array[edge];
  const int32_t origin = e.nodes[0];
  layout_prefab_nodes(origin, e.nodes, &e);
  // Moving the origin onto itself clears the marks the layout left.
  if (const node_t* o = node_at(origin)) {
    const float p[3] = {o->position[0], o->position[1], o->position[2]};
    move_node_to(origin, p);
  }
  return origin;
}

void editor_ctrl_t::apply_template_to_edge(int32_t edge) {
  edge_t* e = edge_at(edge);
  if (!e) return;
  apply_edge_template(*e, true);
  e = &map.edge_array[edge];
  if (e->type == EDGE_PREFAB || e->type == EDGE_MODEL) {
    const int32_t origin = relay_prefab_nodes(edge);
    refresh_node_edges(origin);
  }
  rebuild_edge(edge);
  changed = 1;
}

void editor_ctrl_t::rotate_prefab_edge(int32_t node, float step_y, float step_z) {
  const node_t* n = node_at(node);
  if (!n || !has(n->flags, NODE_EDGE_START) || map.get_edge_type(n->forward_edge) != EDGE_PREFAB) return;
  edge_t& e = map.edge_array[n->forward_edge];
  // Brings the angle into 0 .. 359: 350 + 20 becomes 10, 10 - 30 becomes 340. A step under 0.5
  // rounds to 0 and turns nothing.
  auto turn = [](int16_t angle, float step) {
    const int16_t sum = static_cast<int16_t>(angle + rounded(step));
    return static_cast<int16_t>(wrap(sum + 720, 360));
  };
  e.prefab.rotation_y = turn(e.prefab.rotation_y, step_y);
  e.prefab.rotation_z = turn(e.prefab.rotation_z, step_z);
  refresh_node_edges(relay_prefab_nodes(n->forward_edge));
}

void editor_ctrl_t::rotate_model_edge(int32_t node, float step_x, float step_y, float step_z) {
  const node_t* n = node_at(node);
  if (!n || map.get_edge_type(n->forward_edge) != EDGE_MODEL) return;
  const int32_t edge = n->forward_edge;
  float* r = map.edge_array[edge].model.rotation;
  r[0] += step_x;
  r[1] += step_y;
  r[2] += step_z;
  rebuild_edge(edge);
}

// Unlike raise_node, this moves the node directly and rebuilds the edge in front alone, without
// refreshing neighbours.
float editor_ctrl_t::raise_model_node(int32_t node, float step) {
  node_t* n = node_at(node);
  if (!n || map.get_edge_type(n->forward_edge) != EDGE_MODEL) return 0.0f;
  n->position[1] += step;
  const float height = n->position[1];
  item_height_readout = rounded(height);
  rebuild_edge(n->forward_edge);
  return height;
}

void editor_ctrl_t::edit_model_edge(int32_t edge) {
  edge_t* e = edge_at(edge);
  if (!e) return;
  const int r = run_property_dialog(e, this, DIALOG_MODEL, 0);
  if (r != 1 && r != 2) return;
  rebuild_edge(edge);
  changed = 1;
  if (r == 2)
    if (edge_t* t = template_for(EDGE_MODEL)) *t = map.edge_array[edge];
}
