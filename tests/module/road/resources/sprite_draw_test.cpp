// The vegetation sprite pass: batches by look with their counts and indices,
// the quads and their texture corners, relighting, sorting, the switch, the
// batch split, and a mirror pass beside the main pass's buffer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "base/draw_switches.h"
#include "base/light_values.h"
#include "draw_recorder.h"
#include "resource_fixture.h"

namespace {

// Draws vegetation sprites into a recorder and inspects the vertex and index packets that come
// out. Sprites are spawned on one of two looks, and draw_sprites turns the active list into quads,
// starts a new batch where the look changes, and queues one proto per batch. The main pass and the
// mirror pass keep separate buffers, and a pass replays its buffer while nothing its quads depend
// on has changed. The mirror flag, the light values and the draw switch are globals, so both ends
// of a test put the flags back.
class sprite_test : public resource_test {
 protected:
  void SetUp() override {
    resource_test::SetUp();
    register_draw_switches();
    server = std::make_unique<resource_server_t>();
    // The count goes in before carve_tables, which makes the table that the loop below fills.
    server->counts[RS_VEGETATION_LOOKS] = 2;
    ASSERT_TRUE(server->carve_tables(0));
    for (int k = 0; k < 2; ++k) {
      vegetation_look_t& l = server->vegetation_looks[k];
      // Two different materials let a test tell from a proto which look its batch was built for.
      l.material = vxapi::mm_precache(k ? "/materials/b.mat" : "/materials/a.mat");
      l.half_width = 100.0f;
      l.height = 400.0f;
      // 1 gives a sprite the whole texture; 2 and 4 select the divided layouts tested further
      // down.
      l.variants = 1;
    }
    mirror_pass = 0;
    env_light_changed = 0;
    to.camera[2] = 1000.0f;
    server->sprite_sort_pending = 0;  // creation order, unless a test sorts
  }
  void TearDown() override {
    mirror_pass = 0;
    env_light_changed = 0;
    // One test turns the switch off, and without this the tests after it would draw no sprites.
    g_draw_resource_sprite.set("1");
    // The recorded protos refer to packets built by the server, so the recorder lets go of them
    // first.
    to.clear();
    server.reset();
    resource_test::TearDown();
  }
  sprite_instance_t* sprite(int32_t look, float x = 0.0f, float z = 0.0f, int32_t variant = 0) {
    const float p[3] = {x, 0.0f, z};
    return server->spawn_sprite(look, p, 1.0f, variant, 0xFF00FF00u);
  }
  void pass() {
    // Emptied first, so that the recorder holds the protos of the latest pass alone.
    to.clear();
    server->draw_sprites(to, to.camera);
  }
  static std::vector<uint16_t> indices(const draw_recorder_t::proto_t& p) {
    const auto* at = static_cast<const uint16_t*>(sprite_indices(p.ipacket));
    return std::vector<uint16_t>(at, at + sprite_index_count(p.ipacket));
  }
  static const float* corners(const draw_recorder_t::proto_t& p) {
    // Points into the packet without copying, three floats to a corner. A test that compares
    // positions across passes has to copy them before the buffer is built again.
    return static_cast<const float*>(sprite_vertex_positions(p.vpacket));
  }

  draw_recorder_t to;
};

TEST_F(sprite_test, one_sprite_is_one_batch_of_4_vertices_and_6_indices) {
  sprite(0);
  pass();
  ASSERT_EQ(to.protos.size(), 1u);
  EXPECT_EQ(to.protos[0].material, server->vegetation_looks[0].material);
  EXPECT_EQ(sprite_vertex_count(to.protos[0].vpacket), 4u);
  // The two triangles share the edge between corners 1 and 2.
  EXPECT_EQ(indices(to.protos[0]), (std::vector<uint16_t>{0, 1, 2, 2, 1, 3}));
  // Seen from +z the quad spans x -100 .. 100, 400 high; every corner white-green.
  const float* c = corners(to.protos[0]);
  // Corner k has its x at c[3k] and its y at c[3k + 1], so c[4] is the height of corner 1 at the
  // foot, and c[7] and c[10] are the heights of corners 2 and 3 at the top.
  EXPECT_FLOAT_EQ(c[0], 100.0f);
  EXPECT_FLOAT_EQ(c[3], -100.0f);
  EXPECT_FLOAT_EQ(c[4], 0.0f);
  EXPECT_FLOAT_EQ(c[7], 400.0f);
  EXPECT_FLOAT_EQ(c[10], 400.0f);
  const auto* colours = static_cast<const uint32_t*>(sprite_vertex_colours(to.protos[0].vpacket));
  for (int k = 0; k < 4; ++k) EXPECT_EQ(colours[k], 0xFF00FF00u);
}

TEST_F(sprite_test, looks_a_a_b_a_make_three_batches) {
  sprite(0);
  sprite(0);
  sprite(1);
  sprite(0);
  pass();
  // A batch is a run of neighbours with the same look. The last sprite shares look 0 with the
  // first two but comes after look 1, so it gets its own batch.
  ASSERT_EQ(to.protos.size(), 3u);
  EXPECT_EQ(sprite_vertex_count(to.protos[0].vpacket), 8u);
  // The second quad repeats the pattern of the first with 4 added, because each sprite contributes
  // four vertices.
  EXPECT_EQ(indices(to.protos[0]), (std::vector<uint16_t>{0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7}));
  EXPECT_EQ(to.protos[1].material, server->vegetation_looks[1].material);
  EXPECT_EQ(indices(to.protos[1]), (std::vector<uint16_t>{0, 1, 2, 2, 1, 3}));
  // Indices count from the batch's own first vertex, so they start at 0 again here.
  EXPECT_EQ(indices(to.protos[2]), (std::vector<uint16_t>{0, 1, 2, 2, 1, 3}));
  EXPECT_EQ(server->sprite_batches, 3);
}

TEST_F(sprite_test, texture_corners_follow_the_atlas_mode_and_variant) {
  struct case_t {
    int32_t mode, variant;
    // Four u, v pairs in corner order. Mode 1 ignores the variant. Mode 2 splits u at 0.5, with
    // variant 0 in the upper half of the range. Mode 4 splits v as well, ending one row at 0.49
    // and starting the other at 0.51.
    float uv[8];
  } cases[] = {
      {1, 3, {1, 1, 0, 1, 1, 0, 0, 0}},
      {2, 0, {1, 1, 0.5f, 1, 1, 0, 0.5f, 0}},
      {2, 1, {0.5f, 1, 0, 1, 0.5f, 0, 0, 0}},
      {4, 1, {1, 0, 0.5f, 0, 1, 0.49f, 0.5f, 0.49f}},
      {4, 2, {0.5f, 1, 0, 1, 0.5f, 0.51f, 0, 0.51f}},
  };
  for (const case_t& c : cases) {
    server->vegetation_looks[0].variants = c.mode;
    sprite_instance_t* s = sprite(0, 0, 0, c.variant);
    pass();
    ASSERT_EQ(to.protos.size(), 1u);
    const auto* uv = static_cast<const float*>(sprite_vertex_uvs(to.protos[0].vpacket));
    for (int k = 0; k < 8; ++k) EXPECT_FLOAT_EQ(uv[k], c.uv[k]) << "mode " << c.mode << " variant " << c.variant;
    // Released so that the next case again draws a single sprite, and so a single batch.
    server->release_sprite(s);
  }
}

TEST_F(sprite_test, a_relight_gives_a_sprite_facing_away_from_the_sun_exactly_the_ambient_colour) {
  sprite_instance_t* lit = sprite(0);
  sprite_instance_t* away = sprite(0);
  const float down[3] = {0, -1, 0};
  // The other sprite keeps the normal it was spawned with, which the result below shows to face
  // the sun.
  server->set_sprite_normal(away, down);
  const float sun[3] = {0, 1, 0}, diffuse[3] = {0.5f, 0.5f, 0.5f}, ambient[3] = {0.2f, 0.4f, 0.6f};
  std::memcpy(env_sun_direction, sun, sizeof sun);
  std::memcpy(env_sun_diffuse, diffuse, sizeof diffuse);
  std::memcpy(env_sun_ambient, ambient, sizeof ambient);
  pass();
  EXPECT_EQ(away->word, 0xFF00FF00u) << "no relight without the flag";
  env_light_changed = 1;
  pass();
  // Facing straight away from the sun, the diffuse share is held at 0 instead of going negative,
  // which leaves the ambient colour alone.
  EXPECT_EQ(away->word, pack_rgb(0.2f, 0.4f, 0.6f) | 0xFF000000u);
  // Full diffuse on top of ambient: 0.2 + 0.5, 0.4 + 0.5 and 0.6 + 0.5. The last sum exceeds 1,
  // and sending the expected value through pack_rgb too gives it the same treatment.
  EXPECT_EQ(lit->word, pack_rgb(0.7f, 0.9f, 1.1f) | 0xFF000000u);
}

TEST_F(sprite_test, with_the_switch_off_no_sprite_is_queued) {
  sprite(0);
  pass();
  // A filled buffer comes first, so the 0 at the end shows that a switched-off pass empties it.
  ASSERT_EQ(server->sprite_buffer(0).count, 1);
  ASSERT_TRUE(g_draw_resource_sprite.set("0"));
  pass();
  EXPECT_TRUE(to.protos.empty());
  EXPECT_EQ(server->sprite_buffer(0).count, 0);
}

TEST_F(sprite_test, a_sorting_look_sorts_the_list_farthest_first_on_the_next_pass_but_not_from_a_mirror) {
  server->vegetation_looks[0].flags = VEGETATION_SORTED;
  sprite(0, 0, 500);
  sprite(0, 0, -3000);
  sprite(0, 0, -1000);
  // Put back to 0 after the spawns, so that any request seen below was raised by a pass.
  server->sprite_sort_pending = 0;
  mirror_pass = 1;
  pass();
  EXPECT_EQ(server->sprite_sort_pending, 0) << "a mirror raises no sort";
  mirror_pass = 0;
  pass();
  // The main pass asks for the sort but draws in the present order; the list itself is reordered
  // by the pass that follows.
  EXPECT_EQ(server->sprite_sort_pending, 1);
  pass();
  std::vector<float> z;
  for (sprite_instance_t* s : server->active_sprites) z.push_back(s->position[2]);
  // With the camera at z 1000 the distances are 4000, 2000 and 500.
  EXPECT_EQ(z, (std::vector<float>{-3000, -1000, 500}));
  // Sorting moved nodes, not handles: each sprite still leaves its own list.
  while (server->active_sprites.first()) server->release_sprite(*server->active_sprites.first());
}

// A pass over the same sprites from the same camera replays its quads; each
// change they depend on builds them again, and the pass shows the change.
TEST_F(sprite_test, a_standing_camera_replays_the_quads_until_what_they_show_changes) {
  server->vegetation_looks[1].flags = VEGETATION_SORTED;
  sprite_instance_t* a = sprite(0, 0, 0);
  sprite(1, 300, -2000);
  sprite(0, -300, -1000);
  pass();
  pass();  // the sorted look's order, farthest first: b, then a a
  // A copy of the four corners of the first quad, since a later build may overwrite the packet.
  const std::vector<float> first(corners(to.protos[0]), corners(to.protos[0]) + 12);
  const r_proto_t* kept = to.protos[0].proto;
  const uint64_t builds = server->sprite_builds;
  pass();
  pass();
  EXPECT_EQ(server->sprite_builds, builds) << "nothing changed, sorted look and all";
  EXPECT_EQ(to.protos[0].proto, kept) << "the batch's own proto, queued again";
  // Creation order a, b, a would make three batches. Sorted by distance, b comes first and the two
  // sprites of look 0 become neighbours, which leaves two.
  ASSERT_EQ(to.protos.size(), 2u);
  EXPECT_EQ(server->sprite_batches, 2);
  EXPECT_EQ(std::vector<float>(corners(to.protos[0]), corners(to.protos[0]) + 12), first);
  EXPECT_EQ(to.protos[0].material, server->vegetation_looks[1].material);
  EXPECT_EQ(sprite_vertex_count(to.protos[1].vpacket), 8u);

  // Whether any corner of the pass has the colour.
  auto coloured = [&](uint32_t word) {
    for (const auto& p : to.protos) {
      const auto* c = static_cast<const uint32_t*>(sprite_vertex_colours(p.vpacket));
      for (uint32_t k = 0; k < sprite_vertex_count(p.vpacket); ++k)
        if (c[k] == word) return true;
    }
    return false;
  };
  const float down[3] = {0, -1, 0};
  // The cases run in order and build on one another. The count goes from 3 to 4 when a sprite is
  // added, to 3 while a is hidden, back to 4, and to 3 again once a is released, so the release
  // has to stay last.
  const struct {
    const char* what;
    std::function<void()> change;
    std::function<bool()> shown;
  } cases[] = {
      {"the camera moves", [&] { to.camera[0] = 800.0f; },
       [&] { return corners(to.protos[0])[0] != first[0]; }},
      {"a sprite is added", [&] { sprite(1, 0, 500); }, [&] { return server->sprite_buffer(0).count == 4; }},
      {"a sprite is hidden", [&] { server->set_sprite_active(a, 0); },
       [&] { return server->sprite_buffer(0).count == 3; }},
      {"a sprite is shown again", [&] { server->set_sprite_active(a, 1); },
       [&] { return server->sprite_buffer(0).count == 4; }},
      {"a colour is set", [&] { server->set_sprite_word(a, 0xFF123456u); },
       [&] { return coloured(0xFF123456u); }},
      {"the light changes",
       [&] {
         // Turned away from the sun, a ends up with the ambient colour, which the check can then
         // look for among the corners.
         server->set_sprite_normal(a, down);
         const float sun[3] = {0, 1, 0}, diffuse[3] = {0.5f, 0.5f, 0.5f}, ambient[3] = {0.2f, 0.4f, 0.6f};
         std::memcpy(env_sun_direction, sun, sizeof sun);
         std::memcpy(env_sun_diffuse, diffuse, sizeof diffuse);
         std::memcpy(env_sun_ambient, ambient, sizeof ambient);
         env_light_changed = 1;
       },
       [&] {
         // Lowered after the pass that relit the sprites, so that the replay pass that follows
         // finds no light change.
         env_light_changed = 0;
         return coloured(pack_rgb(0.2f, 0.4f, 0.6f) | 0xFF000000u);
       }},
      {"a sprite is released", [&] { server->release_sprite(a); },
       [&] { return server->sprite_buffer(0).count == 3; }},
  };
  for (const auto& c : cases) {
    const uint64_t before = server->sprite_builds;
    c.change();
    pass();
    // Exactly one more build: none would mean the change was missed, and two that it was handled
    // twice.
    EXPECT_EQ(server->sprite_builds, before + 1) << c.what;
    EXPECT_TRUE(c.shown()) << c.what;
    // A build may queue a different proto, so the one to compare with is taken again after each
    // change.
    kept = to.protos[0].proto;
    pass();
    EXPECT_EQ(server->sprite_builds, before + 1) << "replayed after " << c.what;
    EXPECT_EQ(to.protos[0].proto, kept) << "replayed after " << c.what;
    EXPECT_TRUE(c.shown()) << "replayed after " << c.what;
  }
}

TEST_F(sprite_test, a_mirror_builds_its_own_buffer_and_the_main_pass_still_replays) {
  sprite(0, 0, 0);
  sprite(1, 300, -2000);
  pass();
  const uint64_t before = server->sprite_builds;
  mirror_pass = 1;
  to.camera[0] = -4000.0f;
  pass();
  pass();
  mirror_pass = 0;
  // Back to the exact camera of the first pass, because a replay depends on the camera being the
  // same.
  to.camera[0] = 0.0f;
  pass();
  // Of the two mirror passes the first builds and the second replays, and neither disturbs what
  // the main pass had kept.
  EXPECT_EQ(server->sprite_builds, before + 1) << "the mirror built once, the main pass replayed";
  EXPECT_EQ(to.protos.size(), 2u);
}

TEST_F(sprite_test, a_run_longer_than_16384_sprites_splits_and_one_below_the_camera_gets_a_side) {
  // Indices are 16 bits wide, and 16384 sprites of 4 vertices use all 65536 values. One more
  // sprite therefore needs a second batch, whose indices start at 0.
  for (int i = 0; i < sprite_batch_limit + 1; ++i) sprite(0, static_cast<float>(i % 100), 0);
  to.camera[0] = 0.0f, to.camera[1] = 1000.0f, to.camera[2] = 0.0f;
  pass();
  ASSERT_EQ(to.protos.size(), 2u);
  EXPECT_EQ(sprite_vertex_count(to.protos[0].vpacket), 4u * sprite_batch_limit);
  EXPECT_EQ(indices(to.protos[1]), (std::vector<uint16_t>{0, 1, 2, 2, 1, 3}));
  const float* c = corners(to.protos[0]);  // sprite 0 stands straight below the camera
  // The camera has no horizontal offset from this sprite, so no sideways direction can be worked
  // out from it. The quad is expected to fall back to the x axis with its full width, free of any
  // division by zero.
  EXPECT_FLOAT_EQ(c[0], -100.0f);
  EXPECT_FLOAT_EQ(c[3], 100.0f);
  EXPECT_FLOAT_EQ(c[2], 0.0f);
}

TEST_F(sprite_test, a_mirror_pass_before_rendering_leaves_the_main_pass_buffer_valid) {
  for (int i = 0; i < 3; ++i) sprite(0, static_cast<float>(i) * 10.0f, 0);
  pass();
  // This copies the proto records, not the vertices, so they still point into the main pass's
  // buffer while the mirror draws.
  const std::vector<draw_recorder_t::proto_t> main = to.protos;
  ASSERT_EQ(main.size(), 1u);
  // 36 floats are 3 sprites of 4 corners with 3 coordinates each.
  std::vector<float> before(corners(main[0]), corners(main[0]) + 36);
  // The mirror sees more sprites from elsewhere and makes its own buffer.
  for (int i = 0; i < 200; ++i) sprite(0, 0, static_cast<float>(i));
  mirror_pass = 1;
  to.camera[0] = 5000.0f;
  // Called directly because pass() would clear the recorder first. The mirror's 203 sprites are
  // the 3 from before plus the 200 new ones.
  server->draw_sprites(to, to.camera);  // in the same frame: the main pass's protos are still queued
  EXPECT_EQ(server->sprite_buffer(1).count, 203);
  EXPECT_EQ(std::vector<float>(corners(main[0]), corners(main[0]) + 36), before);
  EXPECT_EQ(sprite_vertex_count(main[0].vpacket), 12u);
}

}  // namespace
