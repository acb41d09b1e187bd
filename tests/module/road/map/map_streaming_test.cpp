// Streaming over small maps built in code: which items become live and when
// they leave, which edges get a segment, the slot reuse and the cut planes.
#include <ode/ode.h>

#include <string>

#include "module/road/segments/segment_fixture.h"

namespace {

// The five-axis box over a plan rectangle, 0 .. 100 high.
bounds5_t box(float x0, float z0, float x1, float z1) {
  bounds5_t b{};
  bounds5_reset(b);
  for (float x : {x0, x1})
    for (float z : {z0, z1})
      for (float y : {0.0f, 100.0f}) {
        // All eight corners are needed: two opposite ones would fix the extent along x, y and z
        // but not along the further axes.
        const float p[3] = {x, y, z};
        bounds5_extend(b, p);
      }
  return b;
}

// Gives each test a controller with few slots and helpers that write records straight into its
// map. Tests first add edges and items, then call rebuild_item_trees, then stream; a record added
// or moved later is found only after another rebuild.
class stream_test : public segment_test {
 protected:
  void SetUp() override {
    segment_test::SetUp();
    ctrl = std::make_unique<hook_ctrl_t>(slots);
    // A fatal failure here skips the test body but TearDown still runs, which is why that checks
    // ctrl first.
    ASSERT_EQ(ctrl->init(-10), 0);
    // The slots stay; the server is the test's.
    ctrl->resource_server->~resource_server_t();
    // The destructor has been called by hand, so only the raw memory is left to give back.
    vxapi::mem_sys_free(ctrl->resource_server);
    ctrl->resource_server = nullptr;
    tables();
  }
  void TearDown() override {
    if (ctrl) {
      // The first stage still has the server. The pointer is cleared before the second stage,
      // which must not release a server that belongs to the fixture, and all this happens before
      // the base class tears down.
      ctrl->destroy(0);
      ctrl->resource_server = nullptr;
      ctrl->destroy(10);
    }
    segment_test::TearDown();
  }
  // A model edge (builds without any file) over a plan rectangle.
  int32_t edge_at(float x0, float z0, float x1, float z1) {
    const int32_t i = ctrl->alloc_edge();
    edge_t& e = ctrl->map.edge_array[i];
    e.type = EDGE_MODEL;
    e.look = 1;
    // -1 stands for an edge without a slot; tests compare against it to see whether streaming gave
    // it one.
    e.segment = -1;
    e.nodes[0] = node(x0, 0, z0);
    e.nodes[1] = node(x1, 0, z1);
    for (float& s : e.model.scale) s = 1;
    e.bounds = box(x0, z0, x1, z1);
    return i;
  }
  // Puts all the item's points on one spot in the middle of a box reaching half to each side. Box
  // reach and viewer distance can then be tested apart, and with the default the near face lies
  // 100 before the point.
  int32_t item_at(int32_t type, float x, float z, float half = 100) {
    const int32_t i = ctrl->alloc_misc_item();
    misc_item_t& m = ctrl->map.item_array[i];
    m.type = type;
    for (auto& p : m.points) p[0] = x, p[1] = 0, p[2] = z;
    m.directions[0][2] = -1;
    m.bounds = box(x - half, z - half, x + half, z + half);
    return i;
  }
  misc_item_t& item(int32_t i) { return ctrl->map.item_array[i]; }
  // The edge has a segment with the flag set.
  bool segment_has(int32_t e, uint8_t flag) {
    // The index is tested first, so an edge without a slot answers false instead of reading
    // segments[-1].
    const int32_t s = ctrl->map.edge_array[e].segment;
    return s >= 0 && (ctrl->segments[s].flags & flag) != 0;
  }
  // An item is live as long as it holds a node in one of the live lists.
  bool listed(int32_t i) { return item(i).list_node != nullptr; }
  // Counts only the reuse warnings of the drawing path; the collision path logs its own tag and is
  // counted where it is tested.
  int warnings() const {
    int n = 0;
    for (const std::string& l : log.lines()) n += l.find("Reusing visible segment! <get_segment>") != std::string::npos;
    return n;
  }

  // Kept small so that five edges are enough to run out of slots.
  int32_t slots = 4;
  const bounds5_t view = box(0, 0, 1000, 1000);
};

TEST_F(stream_test, a_box_touching_the_view_on_one_face_overlaps) {
  const int32_t touching = edge_at(1000, 0, 2000, 1000);  // shares the face x = 1000
  const int32_t apart = edge_at(1001, 0, 2000, 1000);
  const int32_t city = item_at(ITEM_CITY, 31100, 500);  // its box starts at 31000 = 1000 + 30000
  ctrl->rebuild_item_trees();
  ctrl->update_visible_segments(view);
  EXPECT_GE(ctrl->map.edge_array[touching].segment, 0);
  EXPECT_EQ(ctrl->map.edge_array[apart].segment, -1);
  // Not numbered by slot but by use: the front of the order decides which slot is given up next.
  EXPECT_EQ(ctrl->stream_stats.visible, 1);
  EXPECT_TRUE(listed(city));
}

TEST_F(stream_test, items_29999_beyond_the_view_are_activated_and_30001_not) {
  // The extra 100 is the half size of the item's box, so its near face is exactly 29999 past the
  // view's edge.
  const int32_t near_item = item_at(ITEM_SKY_SWITCH, 1000 + 29999 + 100, 500);
  const int32_t far_item = item_at(ITEM_SKY_SWITCH, 1000 + 30001 + 100, 500);
  ctrl->rebuild_item_trees();
  ctrl->update_visible_segments(view);
  EXPECT_TRUE(listed(near_item));
  EXPECT_FALSE(listed(far_item));
  EXPECT_EQ(ctrl->live_sky_switches.count(), 1);
}

TEST_F(stream_test, each_kind_leaves_by_its_own_distance_once_its_box_is_out_of_reach) {
  // Each kind is checked one step inside its distance and at the distance itself, where it must
  // already be gone. Headquarters have no such distance and leave as soon as their box is out of
  // reach.
  const struct {
    int32_t type;
    float keep, release;  // viewer distances from the item's point
  } cases[] = {{ITEM_MOVER, 39000, 40000},
               {ITEM_GAS_STATION, 1499, 1500},
               {ITEM_HINGE, 29999, 30000},
               {ITEM_HEADQUARTERS, 0, 0}};
  for (const auto& c : cases) {
    const int32_t i = item_at(c.type, 500, 500);
    ctrl->rebuild_item_trees();
    ctrl->update_visible_segments(view);
    ASSERT_TRUE(listed(i)) << c.type;
    // Streaming lists a mover without an instance. One is made here so that the release below has
    // something to free.
    if (c.type == ITEM_MOVER) item(i).instance = server->spawn_mover(0);  // the per-frame update's
    ASSERT_NE(item(i).instance, nullptr) << c.type;
    // The view moves far away; the viewer stays near the item's point.
    const bounds5_t away = box(500000, 500000, 501000, 501000);
    if (c.type != ITEM_HEADQUARTERS) {
      // The viewer is moved along x only and shares the item's z, so the offset is the plan
      // distance.
      ctrl->viewer[0] = 500 + c.keep;
      ctrl->viewer[2] = 500;
      ctrl->update_visible_segments(away);
      EXPECT_TRUE(listed(i)) << c.type << " kept at " << c.keep;
      EXPECT_NE(item(i).instance, nullptr) << c.type;
    }
    ctrl->viewer[0] = 500 + c.release;
    ctrl->update_visible_segments(away);
    EXPECT_FALSE(listed(i)) << c.type << " released at " << c.release;
    EXPECT_EQ(item(i).instance, nullptr) << c.type;
    ctrl->viewer[0] = 0;
    // Out of every later case.
    item(i).type = ITEM_NONE;
    // The far box keeps the finished item out of the trees' results when the next case rebuilds
    // them.
    item(i).bounds = box(900000, 900000, 900001, 900001);
  }
  // Each release must have returned its instance to the server, the mover's included.
  EXPECT_EQ(server->live_instance_count(), 0);
}

TEST_F(stream_test, headquarters_get_their_boxes_in_the_road_space_and_lose_them_at_once) {
  dSpaceID space = dHashSpaceCreate(nullptr);
  ctrl->road_collision_world = space;
  // One box in the description has to become exactly one geom in the space.
  server->headquarters[0].box_count = 1;
  for (float& s : server->headquarters[0].box_sizes[0]) s = 100;
  const int32_t hq = item_at(ITEM_HEADQUARTERS, 500, 500);
  ctrl->rebuild_item_trees();
  ctrl->update_visible_segments(view);
  EXPECT_EQ(dSpaceGetNumGeoms(space), 1);
  // The item's box ends at x = 600, so this view is 89400 away, well past the 30000 reach.
  ctrl->update_visible_segments(box(90000, 0, 91000, 1000));
  EXPECT_FALSE(listed(hq));
  EXPECT_EQ(dSpaceGetNumGeoms(space), 0);
  // Detached before the space is destroyed, so that teardown does not work on a dead space.
  ctrl->road_collision_world = nullptr;
  dSpaceDestroy(space);
}

TEST_F(stream_test, a_mover_refused_by_day_is_activated_the_first_frame_it_is_accepted) {
  const int32_t m = item_at(ITEM_MOVER, 500, 500);
  ctrl->rebuild_item_trees();
  ctrl->movers_accepted = false;
  ctrl->update_visible_segments(view);
  // A second refused frame shows that the item stays a candidate: it is accepted later without
  // rebuilding the trees.
  ctrl->update_visible_segments(view);
  EXPECT_FALSE(listed(m));
  ctrl->movers_accepted = true;
  ctrl->update_visible_segments(view);
  EXPECT_TRUE(listed(m));
  EXPECT_EQ(item(m).instance, nullptr) << "the per-frame update makes it";
}

TEST_F(stream_test, markers_of_each_service_kind) {
  const int32_t types[] = {ITEM_GAS_STATION, ITEM_SERVICE, ITEM_TRUCK_STOP, ITEM_SCALES,
                           ITEM_DEALER,      ITEM_HOTEL,   ITEM_CUSTOM_STOP};
  const int32_t kinds[] = {0, 1, 2, 3, 4, 5, 8};
  // The items are allocated one after another, so the checks below find item k at first + k.
  int32_t first = -1;
  for (int32_t t : types) {
    const int32_t i = item_at(t, 500, 500);
    if (first < 0) first = i;
  }
  ctrl->rebuild_item_trees();
  ctrl->update_visible_segments(view);
  for (int k = 0; k < 7; ++k)
    EXPECT_EQ(static_cast<placed_instance_t*>(item(first + k).instance)->index, kinds[k]) << types[k];
  // All seven kinds share a single live list.
  EXPECT_EQ(ctrl->live_targets.count(), 7);
}

TEST_F(stream_test, more_edges_than_slots_take_the_least_recently_used_and_held_slots_are_never_taken) {
  std::vector<int32_t> edges;
  // One edge more than there are slots, each 50 wide with a gap of 50.
  for (int k = 0; k < slots + 1; ++k) edges.push_back(edge_at(100.0f * k, 0, 100.0f * k + 50, 50));
  ctrl->rebuild_item_trees();
  for (int k = 0; k < slots; ++k) ctrl->get_segment(edges[k]);
  EXPECT_EQ(ctrl->segment_lru.count(), slots);
  // Edge 0 was used first and not since: its slot goes to the newcomer.
  const int32_t slot0 = ctrl->map.edge_array[edges[0]].segment;
  // All slots are taken, so this request must evict. The evicted edge goes back to -1, otherwise
  // two edges would point at one slot.
  ctrl->get_segment(edges[slots]);
  EXPECT_EQ(ctrl->map.edge_array[edges[slots]].segment, slot0);
  EXPECT_EQ(ctrl->map.edge_array[edges[0]].segment, -1);
  EXPECT_EQ(warnings(), 1) << "that slot was still visible";
  // Every slot holding collision in the space: no slot, no warning.
  for (int32_t s = 0; s < slots; ++s) ctrl->segments[s].flags |= SEGMENT_IN_SPACE;
  ctrl->get_segment(edges[0]);
  EXPECT_EQ(ctrl->map.edge_array[edges[0]].segment, -1);
  EXPECT_EQ(warnings(), 1);
  // Starts at a value other than -1 to show that the failing call writes it.
  int32_t slot = 7;
  EXPECT_EQ(ctrl->take_segment_slot(&slot), nullptr);
  EXPECT_EQ(slot, -1);
  // The flags were set by hand with no geometry behind them, so they come off again before
  // teardown.
  for (int32_t s = 0; s < slots; ++s) ctrl->segments[s].flags &= static_cast<uint8_t>(~SEGMENT_IN_SPACE);
}

TEST_F(stream_test, a_cut_plane_hides_an_edge_only_with_both_nodes_across) {
  // The plane's line is x = 0 for z in 0 .. 1000: e0 = x, e1 = z, e2 = 1000 - z.
  const int32_t plane = item_at(ITEM_CUT_PLANE, 0, 500, 2000);
  // Each row holds a, b, c of a * x + b * z + c. The point (-600, 900) gives -600, 900 and 100:
  // across the line and inside the strip. For (-600, 1500) the third value is -500, so it lies
  // outside the strip and does not count as across.
  const float lines[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, -1, 1000}};
  std::memcpy(item(plane).directions, lines, sizeof lines);
  const struct {
    int32_t side;  // the camera's
    float x0, z0, x1, z1;
    bool drawn;
  } cases[] = {
      {1, -500, 100, 500, 100, true},      // first node across, second on the camera's side
      {1, -500, 100, -600, 1500, true},    // second outside the strip
      {1, -500, 100, -600, 900, false},    // both across
      {-1, -500, 100, -600, 900, true},    // side not computed yet: hides nothing
      {0, -500, 100, -600, 900, true},     // the camera on their side
  };
  for (const auto& c : cases) {
    const int32_t e = edge_at(c.x0, c.z0, c.x1, c.z1);
    ctrl->rebuild_item_trees();
    const bounds5_t all = box(-2000, -2000, 2000, 2000);
    // The steps are called one by one so that the camera's side can be set between listing the
    // plane and walking the edges.
    ctrl->stream_misc_items(all, true);
    ASSERT_TRUE(listed(plane));
    // Parameter 1 holds the camera's side as an unsigned word; -1 is stored as all bits set.
    item_param(item(plane), 1) = static_cast<uint32_t>(c.side);
    ctrl->walk_visual_tree(ctrl->edge_tree, all);
    EXPECT_EQ(ctrl->map.edge_array[e].segment >= 0, c.drawn) << c.side << " " << c.x1 << " " << c.z1;
    // A segment that comes to be cut away is hidden.
    if (c.drawn && c.side == 0) {
      // Both nodes are on side 0, so moving the camera to side 1 cuts the edge that has just been
      // drawn. It loses its visible flag but keeps its slot.
      item_param(item(plane), 1) = 1;
      ctrl->walk_visual_tree(ctrl->edge_tree, all);
      EXPECT_FALSE(ctrl->segments[ctrl->map.edge_array[e].segment].flags & SEGMENT_VISIBLE);
    }
    // Retires the edge, so that the next case's rebuild and walk deal with its own edge alone.
    ctrl->map.edge_array[e].type = EDGE_EMPTY;
    ctrl->map.edge_array[e].bounds = box(90000, 90000, 90001, 90001);
  }
  // The line's near side gives 1 and its far side 0. At z = 1001 the third value is -1 and at z =
  // -1 the second is, so both points are outside the strip and give -1.
  EXPECT_EQ(cut_plane_side(5, 0, 500, item(plane)), 1);
  EXPECT_EQ(cut_plane_side(-5, 0, 500, item(plane)), 0);
  EXPECT_EQ(cut_plane_side(-5, 0, 1001, item(plane)), -1);
  EXPECT_EQ(cut_plane_side(-5, 0, -1, item(plane)), -1);
}

TEST_F(stream_test, segments_leaving_the_view_are_hidden_and_drawn_again_on_return) {
  const int32_t e = edge_at(100, 100, 200, 200);
  ctrl->rebuild_item_trees();
  ctrl->update_visible_segments(view);
  const int32_t s = ctrl->map.edge_array[e].segment;
  ASSERT_GE(s, 0);
  EXPECT_EQ(ctrl->stream_stats.built, 1);
  EXPECT_EQ(ctrl->stream_stats.visible, 1);
  // Leaving the view only hides the segment. Its slot and geometry stay, so the return below
  // builds nothing.
  ctrl->update_visible_segments(box(50000, 50000, 51000, 51000));
  EXPECT_FALSE(ctrl->segments[s].flags & SEGMENT_VISIBLE);
  EXPECT_EQ(ctrl->stream_stats.visible, 0);
  ctrl->update_visible_segments(view);
  EXPECT_EQ(ctrl->map.edge_array[e].segment, s) << "kept in its slot";
  // The count is per update, not a running total, and this one found the segment ready.
  EXPECT_EQ(ctrl->stream_stats.built, 0);
  EXPECT_EQ(ctrl->stream_stats.visible, 1);
}

TEST_F(stream_test, clear_map_then_new_records_leave_no_old_list_entry) {
  item_at(ITEM_HEADQUARTERS, 500, 500);
  item_at(ITEM_CITY, 500, 500);
  edge_at(100, 100, 200, 200);
  ctrl->rebuild_item_trees();
  ctrl->update_visible_segments(view);
  EXPECT_EQ(ctrl->live_headquarters.count(), 1);
  // Clearing has to empty the lists, free the instances and detach the slots along with the
  // records, because new records reuse the same indices and a leftover entry would point at the
  // wrong item.
  ctrl->clear_map();
  for (int k = 0; k < base_ctrl_t::live_list_count; ++k) EXPECT_TRUE(ctrl->live_list(k)->empty()) << k;
  EXPECT_EQ(ctrl->edge_tree, nullptr);
  EXPECT_EQ(server->live_instance_count(), 0);
  for (int32_t s = 0; s < slots; ++s) EXPECT_EQ(ctrl->segments[s].edge, -1);
  const int32_t city = item_at(ITEM_CITY, 500, 500);
  ctrl->rebuild_item_trees();
  ctrl->update_visible_segments(view);
  EXPECT_EQ(ctrl->live_cities.count(), 1);
  // List entries are item indices, so the new city is recognised by its own.
  EXPECT_EQ(*ctrl->live_cities.first(), city);
  EXPECT_EQ(ctrl->live_headquarters.count(), 0);
}

}  // namespace

TEST_F(stream_test, the_collision_walk_keeps_visible_segments_visible_builds_others_hidden_and_holds_their_slots) {
  dSpaceID space = dHashSpaceCreate(nullptr);
  ctrl->road_collision_world = space;
  std::vector<int32_t> edges;
  for (int k = 0; k < slots + 1; ++k) edges.push_back(edge_at(100.0f * k, 0, 100.0f * k + 50, 50));
  ctrl->rebuild_item_trees();
  auto slot_of = [&](int32_t e) -> segment_t& { return ctrl->segments[ctrl->map.edge_array[e].segment]; };
  ctrl->get_segment(edges[0]);
  // The box ends at x = 160 and so reaches edge 0 (0 .. 50) and edge 1 (100 .. 150), while edge 2
  // starts at 200. Edge 0 was requested for drawing before and keeps its visible flag.
  ctrl->walk_collision_tree(ctrl->edge_tree, box(0, 0, 160, 50));
  ASSERT_GE(ctrl->map.edge_array[edges[1]].segment, 0);
  EXPECT_EQ(slot_of(edges[0]).flags, SEGMENT_VISIBLE | SEGMENT_COLLISION_BUILT | SEGMENT_IN_SPACE);
  EXPECT_EQ(slot_of(edges[1]).flags, SEGMENT_COLLISION_BUILT | SEGMENT_IN_SPACE) << "built for collision: hidden";
  // The held slots are passed over; the rest go to new edges, the visible one with a warning.
  for (int k = 2; k < slots; ++k) ctrl->get_segment(edges[k]);
  // Edges 2 and 3 have filled the two free slots. With slots 0 and 1 held, the least recently used
  // of the rest is edge 2's.
  ctrl->get_col_segment(edges[slots]);
  EXPECT_GE(ctrl->map.edge_array[edges[slots]].segment, 0);
  EXPECT_TRUE(ctrl->map.edge_array[edges[0]].segment >= 0 && ctrl->map.edge_array[edges[1]].segment >= 0);
  int reused = 0;
  for (const std::string& l : log.lines()) reused += l.find("Reusing visible segment! <get_col_segment>") != std::string::npos;
  EXPECT_EQ(reused, 1);
  EXPECT_EQ(ctrl->map.edge_array[edges[2]].segment, -1);
  // The hold ends 1.5 s after the last request.
  const uint64_t last = slot_of(edges[1]).last_use;
  // The time is passed in, so the end of the hold is reached without waiting: one tick beyond it
  // is enough.
  slot_of(edges[1]).remove_collision(ctrl.get(), last + collision_hold + 1);
  EXPECT_FALSE(slot_of(edges[1]).flags & SEGMENT_IN_SPACE);
  ctrl->road_collision_world = nullptr;
  dSpaceDestroy(space);
}

TEST_F(stream_test, a_box_moving_inside_a_kept_collision_walk_filters_it_and_a_new_tree_walks_again) {
  const int32_t a = edge_at(0, 0, 50, 50), c = edge_at(500, 0, 550, 50), far = edge_at(5000, 0, 5050, 50);
  ctrl->rebuild_item_trees();
  auto held = [&](int32_t e) { return segment_has(e, SEGMENT_IN_SPACE); };
  // The first walk gathers edges from a box wider than the one asked for and keeps the result.
  // Later boxes inside it are only filtered against that result, which collision_tree_walks shows
  // by not rising.
  EXPECT_TRUE(ctrl->walk_collision_tree(ctrl->edge_tree, box(0, 0, 60, 50)));
  EXPECT_TRUE(held(a));
  EXPECT_FALSE(held(c));
  EXPECT_EQ(ctrl->collision_tree_walks, 1u);
  EXPECT_TRUE(ctrl->walk_collision_tree(ctrl->edge_tree, box(490, 0, 560, 50)));
  EXPECT_TRUE(held(c)) << "the box moved onto the next edge";
  EXPECT_FALSE(held(far));
  EXPECT_EQ(ctrl->collision_tree_walks, 1u) << "still inside the kept walk's box";
  // The far edge's box now lies beside the box; the trees are built again.
  ctrl->map.edge_array[far].bounds = box(520, 0, 540, 50);
  // The kept walk knows nothing of the moved edge, so rebuilding the trees must discard it even
  // though the box asked for has not changed.
  ctrl->rebuild_item_trees();
  ctrl->walk_collision_tree(ctrl->edge_tree, box(490, 0, 560, 50));
  EXPECT_TRUE(held(far));
  EXPECT_EQ(ctrl->collision_tree_walks, 2u);
  // A box that misses the tree returns false but still counts as a walk.
  EXPECT_FALSE(ctrl->walk_collision_tree(ctrl->edge_tree, box(90000, 0, 90100, 50))) << "outside the tree";
  EXPECT_EQ(ctrl->collision_tree_walks, 3u);
}

TEST_F(stream_test, a_view_moving_inside_the_kept_view_walk_filters_it_and_a_new_tree_walks_again) {
  const int32_t a = edge_at(100, 100, 200, 200), b = edge_at(1500, 100, 1600, 200), far = edge_at(9000, 100, 9100, 200);
  ctrl->rebuild_item_trees();
  auto shown = [&](int32_t e) { return segment_has(e, SEGMENT_VISIBLE); };
  ctrl->update_visible_segments(view);
  EXPECT_TRUE(shown(a));
  EXPECT_FALSE(shown(b));
  EXPECT_EQ(ctrl->visual_tree_walks, 1u);
  // The first walk was for x up to 1000, yet this view up to 1800 is answered from it, so the kept
  // box has a margin of at least 800 on that side.
  ctrl->update_visible_segments(box(800, 0, 1800, 1000));
  EXPECT_FALSE(shown(a)) << "left behind";
  EXPECT_TRUE(shown(b));
  EXPECT_EQ(ctrl->visual_tree_walks, 1u) << "inside the kept walk's box";
  // Moves the edge from x = 9000 into the view. Without a new walk after the rebuild it would stay
  // missing.
  ctrl->map.edge_array[far].bounds = box(1700, 100, 1750, 200);
  ctrl->rebuild_item_trees();
  ctrl->update_visible_segments(box(800, 0, 1800, 1000));
  EXPECT_TRUE(shown(far)) << "its new box, in the new tree";
  EXPECT_EQ(ctrl->visual_tree_walks, 2u);
  // This view starts at 5000, outside the box kept from the walk around 800 .. 1800, so the tree
  // is walked a third time.
  ctrl->update_visible_segments(box(5000, 0, 6000, 1000));
  EXPECT_EQ(ctrl->visual_tree_walks, 3u) << "beyond the kept box";
}
