// The live world-object instances: what each spawn keeps, what each release
// gives back, and that a clear leaves nothing behind.
#include <gtest/gtest.h>
#include <ode/ode.h>

#include <cstring>
#include <string>

#include "base/ode_runtime.h"
#include "resource_fixture.h"
#include "road/base_ctrl.h"
#include "road/map/map_records.h"
#include "world/particle_system.h"

namespace {

// Checks the life of the resource server's instances: what a spawn fills in, what a release gives
// back, and that clear_instances empties the pools. Tests call carved first, which makes a new
// server with tables of the wanted sizes, and change the looks in those tables before they spawn
// from them. live_instance_count and the counts of the single pools show whether anything was left
// over. The last test leaves the server aside and tries the physics calls of the base controller.
class instance_test : public resource_test {
 protected:
  // Tables carved by the given counts, without any definition file.
  resource_server_t& carved(int32_t mover_looks, int32_t particle_looks, int32_t road_models = 1,
                            int32_t lights = 1, int32_t hinges = 1) {
    // Replaces the fixture's server, so references from an earlier carved call are no longer
    // valid.
    server = std::make_unique<resource_server_t>();
    // The counts come before carve_tables, which sizes the tables by them.
    server->counts[RS_MOVER_LOOKS] = mover_looks;
    server->counts[RS_PARTICLE_LOOKS] = particle_looks;
    server->counts[RS_ROAD_MODELS] = road_models;
    server->counts[RS_TRAFFIC_LIGHT_MODELS] = lights;
    server->counts[RS_HINGES] = hinges;
    EXPECT_TRUE(server->carve_tables(0));
    // -1 stands for no flare. Since 0 names a flare look, a mover would otherwise get a flare that
    // the test did not ask for.
    for (int32_t i = 0; i < mover_looks; ++i) server->mover_looks[i].attached_model = -1;
    return *server;
  }
  static void name(char (&field)[128], const char* text) { std::snprintf(field, sizeof field, "%s", text); }

  ode_hold_t ode;
  const float at[3] = {10, 20, 30};
  const float dir[3] = {1, 0, 0};
};

TEST_F(instance_test, a_mover_gets_the_parts_its_look_names) {
  const struct {
    const char* what;
    const char* particles[3];
    int32_t flare;
    bool systems[3];
  } cases[] = {
      {"nothing", {"", "", ""}, -1, {false, false, false}},
      {"second particle name only", {"", "smoke", ""}, -1, {false, true, false}},
      {"all three and a flare", {"a", "b", "c"}, 2, {true, true, true}},
  };
  for (const auto& c : cases) {
    resource_server_t& s = carved(1, 0);
    mover_look_t& look = s.mover_looks[0];
    for (int k = 0; k < 3; ++k) name(look.particles[k], c.particles[k]);
    look.attached_model = c.flare;
    look.attach_point[1] = 50;
    placed_instance_t* m = s.spawn_mover(0);
    ASSERT_NE(m, nullptr) << c.what;
    EXPECT_EQ(m->index, 0);
    EXPECT_EQ(m->sound, nullptr) << c.what;
    // The slots correspond one to one: a name in the second slot alone fills the second system and
    // does not move up to the first.
    for (int k = 0; k < 3; ++k) EXPECT_EQ(m->particles[k] != nullptr, c.systems[k]) << c.what << " slot " << k;
    EXPECT_EQ(m->flare != nullptr, c.flare != -1) << c.what;
    EXPECT_EQ(s.flare_pool.count(), c.flare != -1 ? 1 : 0) << c.what;
    if (m->flare) {
      // attached_model gives the flare its index, and attach_point its position, here 50 in y.
      EXPECT_EQ(m->flare->index, c.flare);
      EXPECT_FLOAT_EQ(m->flare->position[1], 50);
      EXPECT_FLOAT_EQ(m->flare->blink_timer, 0);
    }
    s.release_mover(m);
    // The mover owns its flare and particle systems, so releasing the mover alone has to bring the
    // count to 0.
    EXPECT_EQ(s.live_instance_count(), 0) << c.what;
    // s and look refer into this server and are not used after this; the next case carves a new
    // one.
    server.reset();
  }
}

TEST_F(instance_test, headquarters_get_a_box_per_bone_box_only_with_a_space) {
  resource_server_t& s = carved(0, 0);
  headquarters_level_t& level = s.headquarters[1];
  level.box_count = 2;
  const float sizes[2][3] = {{100, 200, 300}, {10, 20, 30}};
  const float centres[2][3] = {{0, 100, 0}, {50, 0, 0}};
  std::memcpy(level.box_sizes, sizes, sizeof sizes);
  std::memcpy(level.box_centres, centres, sizeof centres);
  dSpaceID space = dHashSpaceCreate(nullptr);

  // Without a space the boxes stay null, even though the level describes two.
  placed_instance_t* bare = s.spawn_headquarters(1, at, dir, nullptr);
  for (dxGeom* b : bare->boxes) EXPECT_EQ(b, nullptr);
  EXPECT_EQ(dSpaceGetNumGeoms(space), 0);
  // The stored position stays unset: only the matrix carries it.
  EXPECT_FLOAT_EQ(bare->position[0], 0);
  // Elements 3, 7 and 11 of the matrix are the x, y and z of its translation.
  EXPECT_FLOAT_EQ(bare->matrix.m[3], 10);
  s.release_headquarters(bare, nullptr);

  placed_instance_t* hq = s.spawn_headquarters(1, at, dir, space);
  ASSERT_EQ(dSpaceGetNumGeoms(space), 2);
  // The level has two boxes, so the slot after them stays null.
  EXPECT_EQ(hq->boxes[2], nullptr);
  dVector3 lengths;
  dGeomBoxGetLengths(hq->boxes[0], lengths);
  EXPECT_DOUBLE_EQ(lengths[2], 300);
  EXPECT_EQ(dGeomGetCategoryBits(hq->boxes[0]), 0x80u);
  // Box centre (0, 100, 0) moved by the instance's matrix.
  const dReal* p = dGeomGetPosition(hq->boxes[0]);
  // The centre (0, 100, 0) lies on the vertical axis, so the turn towards dir leaves it in place
  // and only (10, 20, 30) is added: (10, 120, 30).
  EXPECT_NEAR(p[0], 10, 1e-4);
  EXPECT_NEAR(p[1], 120, 1e-4);
  EXPECT_NEAR(p[2], 30, 1e-4);
  s.release_headquarters(hq, space);
  EXPECT_EQ(dSpaceGetNumGeoms(space), 0);
  EXPECT_TRUE(s.headquarters_pool.empty());

  // A clear takes a leftover's boxes out of the space too.
  s.spawn_headquarters(1, at, dir, space);
  // clear_instances is not given the space, unlike release_headquarters, and still has to take the
  // boxes out of it.
  s.clear_instances();
  EXPECT_EQ(dSpaceGetNumGeoms(space), 0);
  // Destroyed last: by default ODE destroys the geoms still in a space along with it, which would
  // leave an instance with pointers to boxes that are gone.
  dSpaceDestroy(space);
}

TEST_F(instance_test, orient_instance_keeps_the_stored_position) {
  resource_server_t& s = carved(0, 0);
  placed_instance_t* hq = s.spawn_headquarters(0, at, dir, nullptr);
  const float moved[3] = {-5, 0, 7};
  // A direction of -z is the unturned one, hence the orientation with w = 1 below.
  const float north[3] = {0, 0, -1};
  s.orient_instance(hq, moved, north);
  EXPECT_FLOAT_EQ(hq->position[0], 0);
  EXPECT_FLOAT_EQ(hq->matrix.m[3], -5);
  EXPECT_FLOAT_EQ(hq->matrix.m[11], 7);
  EXPECT_NEAR(hq->orientation.w, 1, 1e-6);
}

TEST_F(instance_test, set_sprite_active_moves_between_the_lists_by_its_own_flag) {
  resource_server_t& s = carved(0, 0);
  sprite_instance_t* a = s.spawn_sprite(2, at, 1.5f, 3, 0x1234);
  sprite_instance_t* b = s.spawn_sprite(2, at, 1.0f, 0, 0);
  const struct {
    uint8_t flag;
    // Both sprites start as active. The second 0 finds the sprite already inactive and must change
    // nothing; the last 1 brings it back.
    int active, inactive;
  } steps[] = {{1, 2, 0}, {0, 1, 1}, {0, 1, 1}, {1, 2, 0}};
  for (const auto& st : steps) {
    s.set_sprite_active(a, st.flag);
    EXPECT_EQ(a->visible, st.flag);
    EXPECT_EQ(s.active_sprites.count(), st.active);
    EXPECT_EQ(s.inactive_sprites.count(), st.inactive);
  }
  // The handle stays the record through every move.
  EXPECT_EQ(a->word, 0x1234u);
  // Coming back appends to the active list, so a now stands behind b although it was spawned
  // first.
  EXPECT_EQ(*s.active_sprites.last(), a);
  // With b switched off, the two releases take one sprite from each list.
  s.set_sprite_active(b, 0);
  s.release_sprite(b);
  s.release_sprite(a);
  EXPECT_TRUE(s.active_sprites.empty() && s.inactive_sprites.empty() && s.sprite_store.empty());
}

TEST_F(instance_test, spawn_then_release_of_each_kind_leaves_the_pools_as_before) {
  resource_server_t& s = carved(1, 1);
  std::snprintf(s.particle_looks[0].def_name, sizeof s.particle_looks[0].def_name, "/defs/particles/none.def");
  misc_item_t hinge_item{};
  item_param(hinge_item, 1) = 0;
  hinge_item.points[0][1] = 7;
  hinge_item.directions[0][2] = -1;
  // The pivot is the item's position plus this centre, so y becomes 7 + 100 = 107, and 109 once
  // the item is moved to 9. The direction of -z set above adds no turn.
  s.hinges[0].box_centre[1] = 100;
  const orvex::quat_t q;
  const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const struct {
    const char* kind;
    // A plain function pointer, so the lambdas cannot capture anything and get the server and the
    // spawn arguments as parameters.
    void (*round)(resource_server_t&, const float*, const orvex::quat_t&, const float*, misc_item_t&);
  } kinds[] = {
      {"road model",
       [](resource_server_t& s, const float* p, const orvex::quat_t& q, const float*, misc_item_t&) {
         placed_instance_t* i = s.spawn_road_model(0, p, q);
         EXPECT_EQ(s.road_model_pools[0].count(), 1);
         EXPECT_EQ(i->decal, nullptr);
         s.release_road_model(nullptr, i);
       }},
      {"traffic light",
       [](resource_server_t& s, const float* p, const orvex::quat_t& q, const float*, misc_item_t&) {
         traffic_light_instance_t* i = s.spawn_traffic_light(0, p, q, 3, 0);
         EXPECT_EQ(i->flags, INSTANCE_VISIBLE | LIGHT_GROUP_B);
         EXPECT_FLOAT_EQ(i->physics_position[1][2], p[2]);
         s.release_traffic_light(i);
       }},
      {"target",
       [](resource_server_t& s, const float* p, const orvex::quat_t&, const float*, misc_item_t&) {
         placed_instance_t* i = s.spawn_target(4, p);
         const float to[3] = {1, 2, 3};
         s.move_target(i, to);
         EXPECT_FLOAT_EQ(i->matrix.m[7], 2);
         s.release_target(i);
       }},
      {"flare",
       [](resource_server_t& s, const float* p, const orvex::quat_t&, const float* m, misc_item_t&) {
         s.release_flare(s.spawn_flare(1, p, m));
       }},
      {"sprite",
       [](resource_server_t& s, const float* p, const orvex::quat_t&, const float*, misc_item_t&) {
         s.release_sprite(s.spawn_sprite(0, p, 1, 0, 0));
       }},
      {"particle system",
       [](resource_server_t& s, const float* p, const orvex::quat_t&, const float*, misc_item_t&) {
         auto h = s.spawn_particle_system(0, p, p);
         // ASSERT leaves only this lambda; the check of the live count after the round still runs.
         ASSERT_NE(h, nullptr);
         const float to[3] = {0, 5, 0};
         const float up[3] = {0, 1, 0};
         s.move_particle_system(h, to, up);
         // The handle points to a pointer to the system, which is why it is dereferenced twice.
         EXPECT_FLOAT_EQ((*h)->position[1], 5);
         s.release_particle_system(h);
       }},
      {"hinge",
       [](resource_server_t& s, const float*, const orvex::quat_t&, const float*, misc_item_t& item) {
         hinge_instance_t* i = s.spawn_hinge(item);
         EXPECT_FLOAT_EQ(i->position[1], 7);
         EXPECT_FLOAT_EQ(i->pivot[0][1], 107);
         EXPECT_EQ(i->flags, INSTANCE_VISIBLE);
         // item is the caller's hinge_item, so the new height stays after this round; the mover
         // round that follows does not read it.
         item.points[0][1] = 9;
         s.place_instance_at_item(i, item);
         EXPECT_FLOAT_EQ(i->pivot[1][1], 109);
         s.release_hinge(i);
       }},
      {"mover",
       [](resource_server_t& s, const float*, const orvex::quat_t&, const float*, misc_item_t&) {
         s.release_mover(s.spawn_mover(0));
       }},
  };
  for (const auto& k : kinds) {
    k.round(s, at, q, m, hinge_item);
    // Checked after every kind, so that something left over is reported under the kind that left
    // it.
    EXPECT_EQ(s.live_instance_count(), 0) << k.kind;
  }
}

TEST_F(instance_test, a_particle_system_of_no_look_is_not_made) {
  resource_server_t& s = carved(0, 1);
  // The table has one look, so 1 is the first index past its end and -1 lies before it. Both give
  // null and add nothing to the list.
  EXPECT_EQ(s.spawn_particle_system(1, at, dir), nullptr);
  EXPECT_EQ(s.spawn_particle_system(-1, at, dir), nullptr);
  EXPECT_TRUE(log.contains("particle look 1 does not exist"));
  EXPECT_TRUE(s.particle_systems.empty());
  // Releasing null is allowed, so the result of a refused spawn can be passed on unchecked.
  s.release_particle_system(nullptr);
}

TEST_F(instance_test, clear_on_an_empty_server_then_after_a_full_one_leaves_every_pool_empty) {
  resource_server_t& s = carved(1, 1);
  // The pools have not held anything yet; the clear has to cope with that too.
  s.clear_instances();
  EXPECT_EQ(s.live_instance_count(), 0);
  name(s.mover_looks[0].particles[2], "dust");
  // Look 0 now gives each mover a flare as well as the particle system named above.
  s.mover_looks[0].attached_model = 0;
  misc_item_t item{};
  for (int i = 0; i < 3; ++i) {
    s.spawn_mover(0);
    s.spawn_target(i, at);
    s.spawn_flare(0, at, orvex::mat_sq_t().m);
    s.spawn_headquarters(i, at, dir, nullptr);
    s.spawn_hinge(item);
    s.spawn_particle_system(0, at, dir);
  }
  // The flare pool holds six flares by now, three spawned directly and three that belong to
  // movers, so the clear has to deal with both sorts and release none twice.
  s.clear_instances();
  EXPECT_TRUE(s.mover_pool.empty());
  EXPECT_TRUE(s.target_pool.empty());
  EXPECT_TRUE(s.flare_pool.empty());
  EXPECT_TRUE(s.headquarters_pool.empty());
  EXPECT_TRUE(s.hinge_pool.empty());
  EXPECT_TRUE(s.sign_pool.empty());
  EXPECT_TRUE(s.particle_systems.empty());
}

// The base controller's physics operations without a physics world.
class physics_ctrl_t : public base_ctrl_t {
 public:
  physics_ctrl_t() : base_ctrl_t(0) {}
  int32_t get_day_minutes() const override { return 0; }
};

TEST_F(instance_test, the_base_physics_bodies_clear_the_awake_flag_and_the_body) {
  physics_ctrl_t ctrl;
  // Only its address matters: it makes a body pointer that is not null. It is not an ODE body and
  // must not reach an ODE call.
  int dummy = 0;
  sign_instance_t sign;
  sign.flags = INSTANCE_VISIBLE | INSTANCE_AWAKE;
  sign.body = &dummy;
  ctrl.create_sign_physics(&sign);
  // Equality shows that the awake flag alone was taken away and the visible flag was kept.
  EXPECT_EQ(sign.flags, INSTANCE_VISIBLE);
  EXPECT_EQ(sign.body, nullptr);

  traffic_light_instance_t light;
  light.flags = INSTANCE_VISIBLE | INSTANCE_AWAKE;
  ctrl.destroy_traffic_light_physics(&light);  // no body: nothing to clear
  EXPECT_EQ(light.flags, INSTANCE_VISIBLE | INSTANCE_AWAKE);
  light.body = reinterpret_cast<dxBody*>(&dummy);
  ctrl.destroy_traffic_light_physics(&light);
  EXPECT_EQ(light.flags, INSTANCE_VISIBLE);
  EXPECT_EQ(light.body, nullptr);

  hinge_instance_t hinge;
  hinge.flags = INSTANCE_VISIBLE | INSTANCE_AWAKE;
  misc_item_t item{};
  // create_hinge_physics gets the item and finds the hinge through this pointer.
  item.instance = &hinge;
  ctrl.create_hinge_physics(&item);
  EXPECT_EQ(hinge.flags, INSTANCE_VISIBLE);
  item.instance = nullptr;
  // An item without an instance has nothing to change; the call only has to return.
  ctrl.create_hinge_physics(&item);
}

}  // namespace
