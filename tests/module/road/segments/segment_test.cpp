// The segment record without a generator: release and detach, the
// collision hold, visibility, the draw switches, the transition quads, the
// edge bounds and the stamp part numbering.
#include <ode/ode.h>

#include <vector>

#include "base/draw_switches.h"
#include "segment_fixture.h"
#include "vx/item.h"
#include "vx/render.h"

namespace {

// A part's arrays, built by hand inside a block the segment owns.
struct hand_built_t {
  static void parts(segment_t& s, int32_t n) {
    const size_t bytes = s.carve_part_arrays(nullptr, n, 1);
    s.geometry = vxapi::mem_sys_alloc(bytes);
    s.carve_part_arrays(s.geometry, n, 1);
  }
};

// What each queued proto was when it was queued (the queue keeps no reference here).
struct queued_t {
  const r_packet_driver_t* driver;
  int index;
  c_item_t* material;
  uint32_t draw;
};
std::vector<queued_t> queued;
void collect(void*, r_proto_t* p) {
  r_packet_t* v = p->vpackets[0];
  queued.push_back({v ? v->driver : nullptr, v ? v->index : -1, p->material, p->draw});
}
int lines = 0;
void count_line(const float*, const float*, uint32_t) { ++lines; }

segment_draw_t into_list(base_ctrl_t* ctrl) {
  queued.clear();
  lines = 0;
  return {nullptr, &collect, ctrl, &count_line};
}

TEST_F(segment_test, the_collision_hold_lasts_its_time_and_a_held_add_only_refreshes) {
  dSpaceID space = dHashSpaceCreate(nullptr);
  ctrl->road_collision_world = space;
  segment_t& s = fresh();
  s.geoms.append(dCreateBox(nullptr, 10, 10, 10));
  s.flags |= SEGMENT_COLLISION_BUILT;
  s.add_collision(ctrl.get(), 1000);
  EXPECT_EQ(dSpaceGetNumGeoms(space), 1);
  s.add_collision(ctrl.get(), 2000);  // already held
  EXPECT_EQ(dSpaceGetNumGeoms(space), 1);
  EXPECT_EQ(s.last_use, 2000u);
  const struct {
    uint64_t now;
    bool held;
  } steps[] = {{2000 + collision_hold - 1, true}, {2000 + collision_hold, true}, {2000 + collision_hold + 1, false}};
  for (const auto& st : steps) {
    s.remove_collision(ctrl.get(), st.now);
    EXPECT_EQ((s.flags & SEGMENT_IN_SPACE) != 0, st.held) << st.now;
    EXPECT_EQ(dSpaceGetNumGeoms(space), st.held ? 1 : 0) << st.now;
  }
  EXPECT_EQ(s.last_use, 0u);
  EXPECT_TRUE(s.flags & SEGMENT_COLLISION_BUILT) << "the geoms stay for the next request";
  s.add_collision(ctrl.get(), 5);
  EXPECT_EQ(dSpaceGetNumGeoms(space), 1);
  s.release(ctrl.get());
  EXPECT_EQ(dSpaceGetNumGeoms(space), 0);
  EXPECT_TRUE(s.geoms.empty());
  EXPECT_EQ(s.flags & (SEGMENT_COLLISION_BUILT | SEGMENT_IN_SPACE), 0);
  ctrl->road_collision_world = nullptr;
  dSpaceDestroy(space);
}

// ODE refreshes a space's boxes from the front of its list up to the first
// geom that has not moved. A segment coming back after its hold must not
// leave a geom moved meanwhile (another segment's box placed or built while
// it was out) behind it with a stale box: the next probe would meet the old
// box, or ODE abort.
TEST_F(segment_test, a_segment_back_in_the_road_space_leaves_every_moved_geom_a_fresh_box) {
  const struct {
    const char* what;
    bool built;  // made in the space while the segment was out, else moved there
  } cases[] = {{"moved", false}, {"built", true}};
  for (const auto& c : cases) {
    dSpaceID space = dHashSpaceCreate(nullptr);
    ctrl->road_collision_world = space;
    segment_t& s = fresh();
    s.geoms.append(dCreateBox(nullptr, 10, 10, 10));
    s.flags |= SEGMENT_COLLISION_BUILT;
    s.add_collision(ctrl.get(), 1000);
    dGeomID other = c.built ? nullptr : dCreateBox(space, 10, 10, 10);
    // A probe far off, as the road marks do: every box in the space is refreshed.
    dGeomID probe = dCreateBox(nullptr, 20, 20, 20);
    dGeomSetPosition(probe, -5000, 0, 0);
    struct meetings_t {
      dGeomID probe;
      std::vector<dGeomID> met;  // what the probe's box meets
    } m{probe, {}};
    const auto collect = [](void* data, dGeomID a, dGeomID b) {
      auto* m = static_cast<meetings_t*>(data);
      m->met.push_back(a == m->probe ? b : a);
    };
    dSpaceCollide2(probe, reinterpret_cast<dGeomID>(space), &m, collect);
    ASSERT_TRUE(m.met.empty()) << c.what;
    s.remove_collision(ctrl.get(), 1000 + collision_hold + 1);
    if (c.built) other = dCreateBox(space, 10, 10, 10);
    dGeomSetPosition(other, 500, 0, 0);
    s.add_collision(ctrl.get(), 5000);
    dGeomSetPosition(probe, 500, 0, 0);
    dSpaceCollide2(probe, reinterpret_cast<dGeomID>(space), &m, collect);
    EXPECT_EQ(m.met, std::vector<dGeomID>{other}) << c.what << ": the probe meets the box where it is now";
    dGeomDestroy(probe);
    s.release(ctrl.get());
    segment.reset();
    ctrl->road_collision_world = nullptr;
    dSpaceDestroy(space);
  }
}

TEST_F(segment_test, release_of_a_never_built_and_of_a_partial_segment_then_detach) {
  segment_t& s = fresh();
  s.gen_words[2] = 7;
  s.release(ctrl.get());
  EXPECT_EQ(s.gen_words[2], 0);
  EXPECT_EQ(s.edge, -1);
  // A generator that gave up before its geometry keeps edge and visibility.
  s.edge = 3;
  s.flags = SEGMENT_VISIBLE;
  s.release(ctrl.get());
  EXPECT_EQ(s.edge, 3);
  EXPECT_EQ(s.flags, SEGMENT_VISIBLE);
  s.detach(ctrl.get());
  EXPECT_EQ(s.edge, -1);
  EXPECT_TRUE(ctrl->hooks.empty());
}

// The client's g_colbox, registered here when no client has.
cvar_t& colbox_variable() {
  static cvar_t colbox = [] {
    cvar_t v{};
    std::snprintf(v.name, sizeof v.name, "g_colbox");
    std::snprintf(v.def, sizeof v.def, "1");
    v.type = CVAR_INT;
    return v;
  }();
  if (!vxapi::cvar_get("g_colbox")) vxapi::_cvar_register_variable(&colbox, 0);
  return colbox;
}

TEST_F(segment_test, with_g_draw_segment_0_nothing_draws_not_even_the_collision_boxes) {
  register_draw_switches();
  cvar_t& colbox = colbox_variable();
  ASSERT_TRUE(vxapi::cvar_get("g_colbox"));
  ASSERT_TRUE(colbox.set("1"));
  segment_t& s = fresh();
  hand_built_t::parts(s, 14);
  s.kind = SEGMENT_BUILDINGS;
  s.geoms.append(dCreateBox(nullptr, 10, 10, 10));
  s.draw(into_list(ctrl.get()));
  EXPECT_GT(lines, 0) << "a box near the viewer";
  ASSERT_TRUE(g_draw_segment.set("0"));
  s.draw(into_list(ctrl.get()));
  EXPECT_EQ(lines, 0);
  EXPECT_TRUE(queued.empty());
  g_draw_segment.set("1");
  colbox.set("0");
  s.draw(into_list(ctrl.get()));
  EXPECT_EQ(lines, 0);
  // Without protos: the generator's error, every frame.
  segment_t empty;
  empty.edge = 12;
  empty.draw(into_list(ctrl.get()));
  EXPECT_TRUE(log.contains("Empty segment ! (edge 12)"));
}

// A frame's segments share one target: it reads g_colbox when it is made,
// and a target made after the variable changed follows it.
TEST_F(segment_test, the_frame_target_reads_g_colbox_when_it_is_made) {
  register_draw_switches();
  cvar_t& colbox = colbox_variable();
  segment_t& s = fresh();
  hand_built_t::parts(s, 14);
  s.kind = SEGMENT_BUILDINGS;
  s.geoms.append(dCreateBox(nullptr, 10, 10, 10));
  for (const char* value : {"1", "0", "1"}) {
    ASSERT_TRUE(colbox.set(value));
    segment_draw_t to = into_list(ctrl.get());
    to.colbox = ctrl->segment_draw_target().colbox;
    EXPECT_EQ(to.colbox, value[0] == '1' ? 1 : 0) << value;
    // The target's word decides for its draws, whatever the variable says by then.
    colbox.set(value[0] == '1' ? "0" : "1");
    s.draw(to);
    EXPECT_EQ(lines > 0, value[0] == '1') << value;
  }
  colbox.set("0");
}

TEST_F(segment_test, a_road_draws_one_transition_quad_and_a_second_with_part_7) {
  register_draw_switches();
  for (bool part7 : {false, true}) {
    segment_t& s = fresh();
    hand_built_t::parts(s, 15);
    s.kind = SEGMENT_ROAD;
    s.materials[3] = vxapi::mm_precache("/materials/transition.mat");
    s.materials[3]->user_word = 2;
    if (part7) s.part_protos[7] = vxapi::gfx_alloc_proto();
    s.draw(into_list(ctrl.get()));
    std::vector<int> transitions;
    for (const queued_t& q : queued)
      if (q.driver == &segment_vpd_transition) {
        transitions.push_back(q.index);
        EXPECT_EQ(q.draw, GFX_DRAW_TRIANGLE_STRIP);
        EXPECT_EQ(q.material, s.materials[3]);
      }
    const std::vector<int> want = part7 ? std::vector<int>{3, 2} : std::vector<int>{3};
    EXPECT_EQ(transitions, want);
    s.release(ctrl.get());
  }
}

TEST_F(segment_test, transition_accessors_read_across_parts_2_to_4_and_their_tables) {
  segment_t& s = fresh();
  hand_built_t::parts(s, 5);
  float row[8][3] = {};
  for (int v = 0; v < 8; ++v) row[v][0] = static_cast<float>(v);
  // Parts 2, 3 and 4 one after another: 2 vertices, 4, 2.
  s.part_positions[2] = row[0];
  s.part_positions[3] = row[2];
  s.part_positions[4] = row[6];
  s.part_vertex_counts[3] = 4;
  EXPECT_FLOAT_EQ(s.transition_positions(1)[0], 0.0f);  // odd: the last two of part 2 first
  EXPECT_FLOAT_EQ(s.transition_positions(0)[0], 4.0f);  // even: the last two of part 3 first
  EXPECT_FLOAT_EQ(s.transition_positions(0)[9], 7.0f);
  EXPECT_FLOAT_EQ(segment_t::transition_quad_uvs(2, false)[2], 4.0f);
  EXPECT_FLOAT_EQ(segment_t::transition_quad_uvs(1, true)[7], 1.0f);
  const uint16_t* a = segment_t::arrow_quad_indices();
  EXPECT_EQ(a[5], 1);
  EXPECT_EQ(a[23], 13);
  vxapi::mem_sys_free(s.geometry);
  s.geometry = nullptr;
  s.part_count = 0;
}

TEST_F(segment_test, bounds_come_from_parts_3_0_1_and_13_widened_by_50) {
  segment_t& s = fresh();
  hand_built_t::parts(s, 14);
  float pts[5][3] = {{0, 0, 0}, {100, 0, 0}, {0, 200, 0}, {0, 0, 300}, {-999, 0, 0}};
  const struct {
    int part;
    int point;
  } used[] = {{3, 0}, {0, 1}, {1, 2}, {13, 3}, {5, 4}};
  std::vector<r_packet_t*> packets;
  for (const auto& u : used) {
    s.part_positions[u.part] = pts[u.point];
    s.part_vertex_counts[u.part] = 1;
    s.part_packets[u.part] = vxapi::gfx_alloc_packet(&segment_vpd_plain, &s, u.part);
  }
  edge_t e{};
  ASSERT_TRUE(s.compute_edge_bounds(ctrl.get(), &e));
  EXPECT_FLOAT_EQ(e.bounds.min[0], -50);  // part 5 does not count
  EXPECT_FLOAT_EQ(e.bounds.max[0], 150);
  EXPECT_FLOAT_EQ(e.bounds.max[1], 250);
  EXPECT_FLOAT_EQ(e.bounds.max[2], 350);

  segment_t& empty = fresh();
  edge_t& far = ctrl->map.edge_array[ctrl->alloc_edge()];
  far.nodes[0] = node(1000, 0, 0);
  EXPECT_FALSE(empty.compute_edge_bounds(ctrl.get(), &far));
  EXPECT_FLOAT_EQ(far.bounds.min[0], 1000 - 500000.0f);
  EXPECT_FLOAT_EQ(far.bounds.max[2], 500000.0f);
  EXPECT_TRUE(log.contains("Empty edge : 0"));
}

TEST_F(segment_test, stamp_parts_number_the_side_layers_then_two_a_stamp) {
  resource_server_t& rs = tables();
  rs.counts[RS_STAMPS] = 0;
  stamp_def_t defs[3] = {};
  rs.stamps = defs;
  rs.counts[RS_STAMPS] = 3;
  const struct {
    int kind;
    int right_quads, left_quads, right_material, left_material;
    int32_t stamps[4];  // -2: no stamp entries at all
    int want;
    int left_part;
    int32_t parts[4];
  } cases[] = {
      {SEGMENT_ROAD, 8, 8, 1, 1, {-2}, 1, 0, {-1, -1, -1, -1}},
      {SEGMENT_ROAD, 8, 8, 1, 2, {-2}, 2, 1, {-1, -1, -1, -1}},
      {SEGMENT_TERRAIN, 8, 8, 1, 2, {-2}, 1, 0, {-1, -1, -1, -1}},
      {SEGMENT_ROAD, 0, 8, 1, 2, {-2}, 1, 0, {-1, -1, -1, -1}},
      {SEGMENT_ROAD, 0, 0, 1, 2, {-2}, 0, 0, {-1, -1, -1, -1}},
      {SEGMENT_ROAD, 8, 8, 1, 2, {0, -1, 2, 1}, 8, 1, {2, -1, 4, 6}},
      {SEGMENT_TERRAIN, 8, 0, 1, 1, {-1, 1, -1, 7}, 3, 0, {-1, 1, -1, -1}},
  };
  for (const auto& c : cases) {
    segment_t& s = fresh();
    s.kind = c.kind;
    edge_t e{};
    e.road.right.quad_count = static_cast<int16_t>(c.right_quads);
    e.road.left.quad_count = static_cast<int16_t>(c.left_quads);
    e.road.right.terrain_material = static_cast<int16_t>(c.right_material);
    e.road.left.terrain_material = static_cast<int16_t>(c.left_material);
    stamp_t entries[4] = {};
    for (int k = 0; k < 4; ++k) entries[k].stamp_def = c.stamps[k];
    const bool none = c.stamps[0] == -2;
    EXPECT_EQ(s.assign_stamp_parts(rs, e, none ? nullptr : entries), c.want);
    EXPECT_EQ(s.side_layer_parts[1], c.left_part);
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(s.stamp_parts[k], c.parts[k]) << k;
      EXPECT_EQ(s.stamp_defs[k] != nullptr, c.parts[k] >= 0) << k;
    }
  }
  rs.stamps = nullptr;
  rs.counts[RS_STAMPS] = 0;
}

TEST_F(segment_test, small_helpers) {
  EXPECT_FLOAT_EQ(clamp_float(-1, 0.05f, 1), 0.05f);
  EXPECT_FLOAT_EQ(clamp_float(2, 0.05f, 1), 1.0f);
  EXPECT_FLOAT_EQ(clamp_float(0.5f, 0.05f, 1), 0.5f);
  resource_server_t& rs = tables();
  EXPECT_FLOAT_EQ(road_look_dimensions(rs, 0).outer, 0.0f) << "no road looks";
}

}  // namespace
