// The map streams around the camera: the bounding trees over edges and map
// items, the live lists of items within reach and the cache of segments in view.
#include <algorithm>
#include <cstring>

#include "base/world_calls.h"
#include "road/base_ctrl.h"
#include "road/engine_services.h"
#include "road/resources/resource_server.h"
#include "road/segments/segment.h"
#include "vx/gfx.h"
#include "world/aabb_builder.h"

namespace {

// Centimetres, so items go live once their box comes within 300 m of the view's box.
constexpr float item_reach = 30000.0f;
// The keep limits are squares, compared with distance2 without taking a root. They are wider or
// narrower per kind, and matter only once an item's box has left the streaming box.
constexpr float mover_keep2 = 1.6e9f;    // 40000
constexpr float target_keep2 = 2.25e6f;  // 1500
constexpr float hinge_keep2 = 9e8f;      // 30000
constexpr float tree_min_extent = 10000.0f;

// Touching boxes overlap.
bool overlap(const bounds5_t& a, const bounds5_t& b) {
  for (int k = 0; k < 5; ++k)
    if (a.min[k] > b.max[k] || b.min[k] > a.max[k]) return false;
  return true;
}

bounds5_t widened(const bounds5_t& b, float by) {
  bounds5_t w = b;
  for (int k = 0; k < 5; ++k) {
    w.min[k] -= by;
    w.max[k] += by;
  }
  return w;
}

float distance2(const float a[3], const float b[3]) {
  const float x = a[0] - b[0], y = a[1] - b[1], z = a[2] - b[2];
  return x * x + y * y + z * z;
}

// The fallback for segment_draw_target when world_proto_sink gives no queue of its own.
void queue_into_world(void* ctx, r_proto_t* proto) { world_queue_proto(static_cast<entity_t*>(ctx), proto); }

// Visits the records of every leaf whose box overlaps bounds, the lower child before the upper, so
// the order is fixed for a given tree. A record's own box is not tested here; visitors must do
// that. hit becomes true as soon as the root's box overlaps, even if no record is then accepted.
template <class F>
void each_leaf_record(aabb_node_t* node, const bounds5_t& bounds, bool& hit, F visit) {
  if (!node || !overlap(node->box, bounds)) return;
  hit = true;
  if (!aabb_is_leaf(node)) {
    each_leaf_record(aabb_lower(node), bounds, hit, visit);
    each_leaf_record(aabb_upper(node), bounds, hit, visit);
    return;
  }
  const uint16_t n = aabb_leaf_count(node);
  const uint32_t* records = aabb_leaf_items(node);
  for (uint16_t i = 0; i < n; ++i) visit(static_cast<int32_t>(records[i]));
}

// Writes one leaf: an empty box grown by each record's full box, the count and the indices.
template <class B>
aabb_node_t* write_leaf(aabb_builder_t* builder, B box_of) {
  const auto records = builder->range();
  const uint32_t n = static_cast<uint32_t>(records.size());
  // 48 bytes for the box, 4 for the count and 4 for each index: a leaf with three records takes
  // 64. An empty leaf is the box alone.
  auto* leaf = static_cast<aabb_node_t*>(builder->take(n ? 48 + 4 + 4 * n : 48));
  if (!leaf) return nullptr;
  leaf->box.link0 = leaf->box.link1 = 0;
  bounds5_reset(leaf->box);
  if (!n) return leaf;
  *reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(leaf) + sizeof(bounds5_t)) = static_cast<uint16_t>(n);
  uint32_t* out = aabb_leaf_items(leaf);
  for (uint32_t i = 0; i < n; ++i) {
    out[i] = records[i]->item;
    const bounds5_t& b = box_of(static_cast<int32_t>(records[i]->item));
    for (int k = 0; k < 5; ++k) {
      leaf->box.min[k] = std::min(leaf->box.min[k], b.min[k]);
      leaf->box.max[k] = std::max(leaf->box.max[k], b.max[k]);
    }
  }
  return leaf;
}

template <class B>
aabb_node_t* build_tree(base_ctrl_t* ctrl, int32_t count, B box_of, aabb_leaf_writer_fn writer) {
  aabb_builder_t builder(512, 128);
  builder.set_params(ctrl, tree_min_extent, 1, writer, nullptr, nullptr);
  for (int32_t i = 0; i < count; ++i) {
    const bounds5_t& b = box_of(i);
    aabb_build_item_t* it = builder.add_item();
    it->item = static_cast<uint32_t>(i);
    // The builder sorts records by x, y and z only; the other two axes of the bounds enter the
    // tree through the leaf writer, which reads the full boxes.
    for (int k = 0; k < 3; ++k) {
      it->minimum[k] = b.min[k];
      it->maximum[k] = b.max[k];
      it->centre[k] = (b.min[k] + b.max[k]) * 0.5f;
    }
  }
  uint32_t size = 0;
  void* block = nullptr;
  return builder.build(&size, &block);
}

// Room a moving body has inside its kept walk's box: a few frames at speed.
constexpr float kept_walk_margin = 1000.0f;
// The same for the view, whose far corners swing with every turn of the camera.
constexpr float kept_view_margin = 2000.0f;
constexpr size_t kept_view_edges = 4096;

// Written as a negated test so that a NaN bound counts as not contained, which leads to a fresh
// walk rather than to a wrong reuse.
bool contains(const bounds5_t& outer, const bounds5_t& inner) {
  for (int k = 0; k < 5; ++k)
    if (!(inner.min[k] >= outer.min[k] && inner.max[k] <= outer.max[k])) return false;
  return true;
}

}  // namespace

// ---- trees ----

aabb_node_t* base_ctrl_t::write_edge_leaf(const aabb_work_node_t*, void* ctx, aabb_builder_t* builder) {
  auto* ctrl = static_cast<base_ctrl_t*>(ctx);
  return write_leaf(builder, [ctrl](int32_t i) -> const bounds5_t& { return ctrl->map.edge_array[i].bounds; });
}

aabb_node_t* base_ctrl_t::write_item_leaf(const aabb_work_node_t*, void* ctx, aabb_builder_t* builder) {
  auto* ctrl = static_cast<base_ctrl_t*>(ctx);
  return write_leaf(builder, [ctrl](int32_t i) -> const bounds5_t& { return ctrl->map.item_array[i].bounds; });
}

// Leaves store array positions, so the trees fit only the arrays they were built from and must be
// rebuilt when records are moved or their bounds change.
void base_ctrl_t::rebuild_item_trees() {
  free_trees();
  edge_tree = build_tree(
      this, map.edge_array.count(), [this](int32_t i) -> const bounds5_t& { return map.edge_array[i].bounds; },
      &write_edge_leaf);
  item_tree = build_tree(
      this, map.item_array.count(), [this](int32_t i) -> const bounds5_t& { return map.item_array[i].bounds; },
      &write_item_leaf);
}

// ---- map items ----

void base_ctrl_t::stream_misc_items(const bounds5_t& view, bool refresh) {
  const bounds5_t w = widened(view, item_reach);
  // The viewer position has to be read before pruning, which measures distances from it. Without
  // refresh nothing is dropped and items are only added.
  if (refresh) {
    get_viewer_position(viewer_);
    // kind selects the release call and keep distance in prune_live_list; lists of kind 0 have no
    // instance to release.
    struct pass_t {
      live_list_t* list;
      int kind;
    } const passes[] = {{&live_sky_switches, 0}, {&live_cities, 0},       {&live_cut_planes, 0},
                        {&live_no_weather, 0},   {&live_movers, 1},       {&live_particles, 2},
                        {&live_targets, 3},      {&live_headquarters, 4}, {&live_hinges, 5}};
    for (const pass_t& p : passes) prune_live_list(*p.list, p.kind, w);
  }
  if (item_tree) activate_misc_items(item_tree, w);
}

// Drops the items that have left bounds. One that still holds an instance may get a second chance
// by its distance from the viewer: a mover 35000 away gives 1.225e9, below 1.6e9, and stays. With
// no instance or no resource server the box alone decides.
void base_ctrl_t::prune_live_list(live_list_t& list, int kind, const bounds5_t& bounds) {
  resource_server_t* rs = resource_server;
  for (int32_t* entry = list.first(); entry;) {
    // Read before the entry can be removed, since the removed entry must not be followed.
    int32_t* next = live_list_t::next(entry);
    misc_item_t& item = map.item_array[*entry];
    bool keep = overlap(item.bounds, bounds);
    if (!keep && kind != 0 && item.instance && rs) {
      switch (kind) {
        case 1:
          keep = distance2(item.points[1], viewer_) < mover_keep2;
          if (!keep) rs->release_mover(static_cast<placed_instance_t*>(item.instance));
          break;
        case 2:
          keep = distance2(item.points[0], viewer_) < mover_keep2;
          if (!keep) rs->release_particle_system(static_cast<resource_server_t::particle_handle_t>(item.instance));
          break;
        case 3:
          keep = distance2(item.points[0], viewer_) < target_keep2;
          if (!keep) rs->release_target(static_cast<placed_instance_t*>(item.instance));
          break;
        case 4:
          // Headquarters have no distance grace: keep stays false and the instance goes as soon as
          // the box is left.
          rs->release_headquarters(static_cast<placed_instance_t*>(item.instance), road_collision_world);
          break;
        case 5:
          keep = distance2(item.points[0], viewer_) < hinge_keep2;
          if (!keep) {
            // The physics takes the same instance, so it must be torn down before the instance is
            // released.
            destroy_hinge_physics(static_cast<hinge_instance_t*>(item.instance));
            rs->release_hinge(static_cast<hinge_instance_t*>(item.instance));
          }
          break;
        default:
          break;
      }
      if (!keep) item.instance = nullptr;
    }
    if (!keep) {
      // A null list_node marks the item as not live, which lets activate_misc_items take it up
      // again.
      item.list_node = nullptr;
      list.remove(entry);
    }
    entry = next;
  }
}

bool base_ctrl_t::activate_misc_items(aabb_node_t* node, const bounds5_t& bounds) {
  bool hit = false;
  resource_server_t* rs = resource_server;
  each_leaf_record(node, bounds, hit, [&](int32_t i) {
    if (i < 0 || i >= map.item_array.count()) return;
    misc_item_t& item = map.item_array[i];
    // Items already on a list are passed over, so walking the tree every frame neither lists nor
    // spawns anything twice.
    if (item.list_node || !overlap(item.bounds, bounds)) return;
    live_list_t* list = nullptr;
    switch (item.type) {
      case ITEM_SKY_SWITCH:
        list = &live_sky_switches;
        break;
      case ITEM_GAS_STATION:
      case ITEM_SERVICE:
      case ITEM_TRUCK_STOP:
      case ITEM_SCALES:
      case ITEM_DEALER:
      case ITEM_HOTEL:
      case ITEM_CUSTOM_STOP: {
        // Parallel tables from item type to target kind. The kinds are not consecutive: a hotel at
        // index 5 gives 5, but a custom stop at index 6 gives 8.
        const int32_t kinds[] = {0, 1, 2, 3, 4, 5, 8};
        const int32_t types[] = {ITEM_GAS_STATION, ITEM_SERVICE, ITEM_TRUCK_STOP, ITEM_SCALES,
                                 ITEM_DEALER,      ITEM_HOTEL,   ITEM_CUSTOM_STOP};
        int32_t kind = 0;
        for (int k = 0; k < 7; ++k)
          if (types[k] == item.type) kind = kinds[k];
        item.instance = rs ? rs->spawn_target(kind, item.points[0]) : nullptr;
        list = &live_targets;
        break;
      }
      case ITEM_CUT_PLANE:
        // Read back as a signed value this is -1, which show_edge_in_view skips, so a fresh plane
        // cuts nothing until its side is set.
        item_param(item, 1) = 0xFFFFFFFFu;  // camera side not computed yet
        list = &live_cut_planes;
        break;
      case ITEM_MOVER:
        // A refused item joins no list and is therefore asked again on the next walk that reaches
        // it.
        if (!accept_mover(item)) return;
        item.instance = nullptr;
        list = &live_movers;
        break;
      case ITEM_PARTICLES:
        if (!accept_particles(item)) return;
        item.instance = nullptr;
        list = &live_particles;
        break;
      case ITEM_HEADQUARTERS:
        item.instance = rs ? rs->spawn_headquarters(static_cast<int32_t>(item_param(item, 5)), item.points[0],
                                                    item.directions[0], road_collision_world)
                           : nullptr;
        list = &live_headquarters;
        break;
      case ITEM_NO_WEATHER:
        list = &live_no_weather;
        break;
      case ITEM_CITY:
        list = &live_cities;
        break;
      case ITEM_HINGE:
        item.instance = rs ? rs->spawn_hinge(item) : nullptr;
        // Called after the spawn because it is handed the item, whose instance has just been set.
        create_hinge_physics(&item);
        list = &live_hinges;
        break;
      default:
        return;
    }
    item.list_node = list->append(i);
  });
  return hit;
}

// ---- edges and the segment cache ----

int cut_plane_side(float x, float /*y*/, float z, const misc_item_t& c) {
  auto eq = [&](int k) { return c.directions[k][0] * x + c.directions[k][1] * z + c.directions[k][2]; };
  if (eq(2) < 0 || eq(1) < 0) return -1;
  return eq(0) < 0 ? 0 : 1;
}

// Shows or builds the edge's segment unless a live cut plane hides it. A plane hides an edge only
// when both end nodes are within its span and on the side opposite to the stored one; an edge that
// crosses the line stays.
void base_ctrl_t::show_edge_in_view(int32_t e, const bounds5_t& bounds) {
  if (e < 0 || e >= map.edge_array.count()) return;
  const edge_t& edge = map.edge_array[e];
  if (!overlap(edge.bounds, bounds)) return;
  for (int32_t c : live_cut_planes) {
    const misc_item_t& plane = map.item_array[c];
    const int32_t s = static_cast<int32_t>(item_param(plane, 1));
    if (s < 0) continue;
    const float* p0 = map.node_array[edge.nodes[0]].position;
    const int s0 = cut_plane_side(p0[0], p0[1], p0[2], plane);
    if (s0 < 0 || s0 == s) continue;
    // An edge without a second node is judged by its first node alone.
    int s1 = s0;
    if (edge.nodes[1] >= 0) {
      const float* p1 = map.node_array[edge.nodes[1]].position;
      s1 = cut_plane_side(p1[0], p1[1], p1[2], plane);
    }
    if (s1 < 0 || s1 == s) continue;
    // Cut away: hidden when it has a segment, not built otherwise.
    if (edge.segment >= 0 && edge.segment < segment_count && segments[edge.segment].edge == e &&
        (segments[edge.segment].flags & SEGMENT_VISIBLE))
      segments[edge.segment].set_visible(this, false);
    return;
  }
  get_segment(e);
}

bool base_ctrl_t::walk_visual_tree(aabb_node_t* node, const bounds5_t& bounds) {
  bool hit = false;
  each_leaf_record(node, bounds, hit, [&](int32_t e) { show_edge_in_view(e, bounds); });
  return hit;
}

void base_ctrl_t::walk_view_kept(aabb_node_t* node, const bounds5_t& view) {
  // As with the collision walks: the edges of a walk over a wider box,
  // filtered, are the ones a walk over the view reaches, in its order.
  if (!(kept_view_.count >= 0 && kept_view_.tree == node && kept_view_.revision == edges_revision_ &&
        contains(kept_view_.wide, view))) {
    ++visual_tree_walks;
    // Marked invalid before the list is overwritten, so an overfull walk cannot be mistaken for a
    // kept one.
    kept_view_.count = -1;
    if (kept_view_.edges.capacity() < kept_view_edges) kept_view_.edges.reserve(kept_view_edges);
    kept_view_.edges.clear();
    // A view spanning x 0 .. 5000 is kept as -2000 .. 7000: moved by 1500 it still fits and needs
    // no walk, moved by 2500 it does not.
    const bounds5_t wide = widened(view, kept_view_margin);
    bool hit = false, full = false;
    each_leaf_record(node, wide, hit, [&](int32_t e) {
      if (e < 0 || e >= map.edge_array.count() || !overlap(map.edge_array[e].bounds, wide)) return;
      if (kept_view_.edges.size() < kept_view_edges)
        kept_view_.edges.push_back(e);
      else
        full = true;
    });
    // The list is incomplete, so the exact view is walked instead; nothing is kept and the next
    // call tries again.
    if (full) {
      walk_visual_tree(node, view);
      return;
    }
    kept_view_.wide = wide;
    kept_view_.tree = node;
    kept_view_.revision = edges_revision_;
    kept_view_.count = static_cast<int32_t>(kept_view_.edges.size());
  }
  for (int32_t e : kept_view_.edges) show_edge_in_view(e, view);
}

// A kept walk serves only the same tree at the same edge revision, and only a box lying wholly
// inside its widened one.
base_ctrl_t::kept_collision_walk_t* base_ctrl_t::find_kept_walk(const aabb_node_t* tree, const bounds5_t& b) {
  for (kept_collision_walk_t& k : kept_walks_)
    if (k.count >= 0 && k.tree == tree && k.revision == edges_revision_ && contains(k.wide, b)) return &k;
  return nullptr;
}

base_ctrl_t::kept_collision_walk_t* base_ctrl_t::keep_collision_walk(aabb_node_t* tree, const bounds5_t& b) {
  kept_collision_walk_t& k = kept_walks_[kept_walk_next_];
  // Slots are replaced in turn, whether or not the old walk was still in use.
  kept_walk_next_ = (kept_walk_next_ + 1) % kept_walk_count;
  k.count = -1;
  const bounds5_t wide = widened(b, kept_walk_margin);
  int32_t n = 0;
  bool hit = false;
  each_leaf_record(tree, wide, hit, [&](int32_t e) {
    if (e < 0 || e >= map.edge_array.count() || !overlap(map.edge_array[e].bounds, wide)) return;
    // Counting goes on past the array's end without writing, so that an overflow shows in n
    // afterwards.
    if (n < kept_walk_edges) k.edges[n] = e;
    ++n;
  });
  // Too many edges around to keep: this box walks the tree for itself.
  if (n > kept_walk_edges) return nullptr;
  k.wide = wide;
  k.tree = tree;
  k.revision = edges_revision_;
  k.count = n;
  return &k;
}

// Gives every edge overlapping bounds to get_col_segment, from a kept walk where possible. The
// result tells whether the tree's box was touched, not whether an edge was found.
bool base_ctrl_t::walk_collision_tree(aabb_node_t* node, const bounds5_t& bounds) {
  if (!node) return false;
  // Every edge overlapping bounds lies in the leaves a walk over it reaches
  // (a node's box holds its children's): filtering a walk over a wider box
  // visits the same edges in the same order.
  const kept_collision_walk_t* kept = find_kept_walk(node, bounds);
  if (!kept) {
    ++collision_tree_walks;
    kept = keep_collision_walk(node, bounds);
  }
  if (!kept) {
    bool hit = false;
    each_leaf_record(node, bounds, hit, [&](int32_t e) {
      if (e < 0 || e >= map.edge_array.count()) return;
      if (!overlap(map.edge_array[e].bounds, bounds)) return;
      get_col_segment(e);
    });
    return hit;
  }
  for (int32_t i = 0; i < kept->count; ++i) {
    const int32_t e = kept->edges[i];
    if (e < map.edge_array.count() && overlap(map.edge_array[e].bounds, bounds)) get_col_segment(e);
  }
  // Equals the hit of a direct walk, which is set exactly when the root's box overlaps.
  return overlap(node->box, bounds);
}

int32_t* base_ctrl_t::take_segment_slot(int32_t* slot) {
  *slot = -1;
  // Until the cache is full, slots are handed out in order: with 5 entries in the list the next
  // slot is 5.
  if (segment_lru.count() < segment_count) {
    *slot = segment_lru.count();
    return segment_lru.insert(*slot);
  }
  // Takes the least recently used slot, skipping those flagged SEGMENT_IN_SPACE. Every candidate
  // moves to the front, so segment_count tries look at each slot once; if all are flagged the
  // result is null and nothing can be built.
  for (int32_t tries = 0; tries < segment_count; ++tries) {
    int32_t* last = segment_lru.last();
    segment_lru.move_to_start(last);
    if (!(segments[*last].flags & SEGMENT_IN_SPACE)) {
      *slot = *last;
      return last;
    }
  }
  return nullptr;
}

void base_ctrl_t::get_segment(int32_t e) {
  edge_t& edge = map.edge_array[e];
  const int32_t held = edge.segment;
  // A slot holds the edge only when both point at each other: a new record
  // from the editor starts with a zero slot field.
  if (held >= 0 && held < segment_count && segments[held].edge == e) {
    segment_t& s = segments[held];
    if (!(s.flags & SEGMENT_VISIBLE)) s.set_visible(this, true);
    if (s.lru_node) segment_lru.move_to_start(static_cast<int32_t*>(s.lru_node));
    return;
  }
  const int32_t slot = build_in_taken_slot(e, "Reusing visible segment! <get_segment>");
  if (slot >= 0) segments[slot].flags |= SEGMENT_VISIBLE;
}

// Builds edge e into a free or reused slot and returns the slot, or -1. The edge's slot field is
// cleared first and set only after a successful build, so a failure never leaves it naming a slot.
// Visibility is left to the caller.
int32_t base_ctrl_t::build_in_taken_slot(int32_t e, const char* reusing) {
  edge_t& edge = map.edge_array[e];
  edge.segment = -1;
  int32_t slot = -1;
  int32_t* entry = take_segment_slot(&slot);
  if (!entry) return -1;
  segment_t& s = segments[slot];
  s.lru_node = entry;
  if (s.flags & SEGMENT_VISIBLE) warning("%s", reusing);
  // The former owner must let go before build runs, while s.edge still names it.
  if (s.edge >= 0 && s.edge < map.edge_array.count()) map.edge_array[s.edge].segment = -1;
  if (!s.build(this, &edge, false)) return -1;
  edge.segment = slot;
  ++stream_stats.built;
  return slot;
}

void base_ctrl_t::get_col_segment(int32_t e) {
  if (e < 0 || e >= map.edge_array.count()) return;
  edge_t& edge = map.edge_array[e];
  int32_t held = edge.segment;
  if (!(held >= 0 && held < segment_count && segments[held].edge == e)) {
    held = build_in_taken_slot(e, "Reusing visible segment! <get_col_segment>");
    if (held < 0) return;
    // A slot built for collision alone is not drawn.
    if (segments[held].flags & SEGMENT_VISIBLE) segments[held].set_visible(this, false);
  }
  segment_t& s = segments[held];
  // Collision geometry is built on first need and then reused while the flag stands; if building
  // fails, nothing is added.
  if (!(s.flags & SEGMENT_COLLISION_BUILT) && !s.build_collision(this, &edge, road_collision_world)) return;
  s.add_collision(this, vxapi::tmr_read());
  // Moving it to the front makes a segment in use for collision the last candidate for reuse.
  if (s.lru_node) segment_lru.move_to_start(static_cast<int32_t*>(s.lru_node));
}

int base_ctrl_t::compare_segment_distance(int32_t a, int32_t b) const {
  const float da = segment_distance[a];
  const float db = segment_distance[b];
  // Equal distances (a road and its ground share a centre) by slot, so that
  // the order is one order and a kept one is exactly what a sort would give.
  return da < db ? -1 : da > db ? 1 : a < b ? -1 : a > b ? 1 : 0;
}

// Comparing neighbours is enough, because compare_segment_distance puts the slots in one total
// order.
bool base_ctrl_t::segment_order_holds() const {
  for (int32_t i = 1; i < segment_count; ++i)
    if (compare_segment_distance(segment_order[i - 1], segment_order[i]) > 0) return false;
  return true;
}

segment_draw_t base_ctrl_t::segment_draw_target() {
  segment_draw_t to;
  // The world is found once for the frame's segments, not once a proto.
  if (!world_proto_sink(this, &to.queue, &to.context)) {
    to.context = this;
    to.queue = &queue_into_world;
  }
  to.ctrl = this;
  to.colbox = colbox_asked() ? 1 : 0;
  return to;
}

void base_ctrl_t::update_visible_segments(const bounds5_t& view) {
  stream_stats = {};
  // Items come before edges because show_edge_in_view reads the live cut planes.
  stream_misc_items(view, true);
  if (edge_tree) walk_view_kept(edge_tree, view);
  const uint64_t now = vxapi::tmr_read();
  gfx_get_camera(sort_camera_);
  set_decal_fade(6.25e8f, 2.25e8f, sort_camera_);
  if (!segments || !segment_order) return;
  // Squared distances sort the same as true ones, so no root is needed.
  for (int32_t i = 0; i < segment_count; ++i) segment_distance[i] = distance2(segments[i].centre, sort_camera_);
  // A camera that stands (or barely moves) keeps last frame's order: checking
  // it is one pass where sorting was most of the segments' frame.
  if (!segment_order_holds())
    std::sort(segment_order, segment_order + segment_count,
              [this](int32_t a, int32_t b) { return compare_segment_distance(a, b) < 0; });
  const segment_draw_t to = segment_draw_target();
  for (int32_t i = 0; i < segment_count; ++i) {
    segment_t& s = segments[segment_order[i]];
    // Runs for hidden segments too, since a slot can hold collision without being drawn; hence it
    // stands before the visibility test.
    s.remove_collision(this, now);
    if (!(s.flags & SEGMENT_VISIBLE)) continue;
    // The visible flag survives from earlier frames. A segment whose edge has left the view, or
    // whose edge index is no longer valid, is hidden here instead of drawn; the rest are drawn
    // nearest first.
    if (s.edge >= 0 && s.edge < map.edge_array.count() && overlap(map.edge_array[s.edge].bounds, view)) {
      s.draw(to);
      ++stream_stats.visible;
    } else {
      s.set_visible(this, false);
    }
  }
}
