/*
 * Drives a flare set from queueing to flush: flares are sorted into batches by material, and a
 * flush turns the batches in use into protos of triangles and empties them. With a null table the
 * protos go to the owner's insert callback, otherwise to the queue that the table holds for the
 * material. The fixture supplies a recording owner, seventeen materials and an identity camera, so
 * that eye space equals world space unless a test moves the camera.
 */
#include "render/flares.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/engine_api.h"
#include "engine/vfs/temp_tree.h"
#include "module/frame/module_fixture.h"
#include "vx/gfx.h"
#include "vx/item.h"
#include "vx/math.h"
#include "vx/mem.h"
#include "vx/render.h"

namespace {

const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
const float half[2] = {0.5f, 0.25f};
const float origin[3] = {0, 0, 0};

// The owner's side: frame arrays from a counted allocator, protos collected.
struct owner_t {
  // The arrays stay alive as long as the owner, so the tests may read a proto's vertices after the
  // flush. One entry in sizes stands for one allocation.
  std::vector<std::unique_ptr<char[]>> blocks;
  std::vector<size_t> sizes;
  std::vector<r_proto_t*> inserted;
  static void* alloc(void* o, size_t n) {
    auto* self = static_cast<owner_t*>(o);
    self->blocks.emplace_back(new char[n]);
    self->sizes.push_back(n);
    return self->blocks.back().get();
  }
  static void insert(void* o, r_proto_t* p) { static_cast<owner_t*>(o)->inserted.push_back(p); }
};

class flares_test : public module_test {
 protected:
  void SetUp() override {
    module_test::SetUp();
    gfx_camera_identity();
    set = std::make_unique<flare_set_t>(&owner, owner_t::alloc, owner_t::insert);
    // One material more than there are batches, so the last can be used to overflow the set.
    for (int i = 0; i < 17; ++i) {
      materials[i] = vxapi::mm_precache(("/materials/flare" + std::to_string(i) + ".mat").c_str());
      ASSERT_NE(materials[i], nullptr);
    }
  }
  void TearDown() override {
    // The set goes before the references to the materials its batches may still name. The null
    // check below covers a set-up that stopped at a failed precache.
    set.reset();
    for (c_item_t* m : materials)
      if (m) vxapi::ci_dec_refs(m);
    module_test::TearDown();
  }
  // A light straight ahead of the eye at the origin.
  void light_at(float distance, const float* direction = nullptr, const float* model = identity) {
    const float point[3] = {0, 0, -distance};
    // With a colour of 0x010101 the faded colour shows the level in its three low bytes, which is
    // the form grey() builds.
    set->add_faded_flare(materials[0], model, point, origin, half, 0x10101, direction);
  }
  const flare_t* only_flare() const {
    const flare_batch& b = set->batch(0);
    // Null stands for none as well as for several, so a test must start from an empty set to read
    // one flare.
    return b.flares.count() == 1 ? b.flares.first() : nullptr;
  }

  owner_t owner;
  std::unique_ptr<flare_set_t> set;
  c_item_t* materials[17] = {};
};

uint32_t grey(uint32_t level) { return 0xFF000000u | level * 0x10101u; }

TEST_F(flares_test, lights_fade_between_15000_and_25000_units) {
  const float back[3] = {0, 0, -1};  // facing the eye
  const float away[3] = {0, 0, 1};
  // A unit vector whose part toward the eye is 0.5, the cosine of 60 degrees; 255 x 0.5 is cut to
  // 127.
  const float slant[3] = {0, std::sqrt(3.0f) / 2, -0.5f};
  // Doubles the direction along with the point, so an unbounded level would come to 510 and spill
  // into the next colour byte.
  const float scale2[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
  // At 20000 the factor 0.5625 equals (25² - 20²) / (25² - 15²) = 225 / 400, a fade that is linear
  // in the square of the distance. At 25000 the same formula gives 0, and a flare of level 0 is
  // not queued. At distance 0 there is no direction from eye to light, and nothing is queued
  // either.
  struct {
    const char* what;
    float distance;
    const float* direction;
    const float* model;
    bool queued;
    uint32_t colour;
  } cases[] = {
      {"near, no direction", 1000, nullptr, identity, true, grey(255)},
      {"15000", 15000, nullptr, identity, true, grey(255)},
      {"20000", 20000, nullptr, identity, true, grey(143)},  // 255 x 0.5625
      {"25000: passes the distance test, fades to nothing", 25000, nullptr, identity, false, 0},
      {"beyond 25000", 25001, nullptr, identity, false, 0},
      {"facing the eye", 100, back, identity, true, grey(255)},
      {"facing away", 100, away, identity, false, 0},
      {"at 60 degrees", 100, slant, identity, true, grey(127)},
      {"scaled matrix: the level stays a byte", 100, back, scale2, true, grey(255)},
      {"the eye at the light", 0, nullptr, identity, false, 0},
  };
  for (const auto& c : cases) {
    // A fresh set for the case, since a flare left from the one before would make only_flare()
    // return null.
    set = std::make_unique<flare_set_t>(&owner, owner_t::alloc, owner_t::insert);
    light_at(c.distance, c.direction, c.model);
    EXPECT_EQ(set->flare_count(), c.queued ? 1u : 0u) << c.what;
    const flare_t* f = only_flare();
    EXPECT_EQ(f != nullptr, c.queued) << c.what;
    if (!f) continue;
    EXPECT_EQ(f->colour, c.colour) << c.what;
    EXPECT_EQ(f->size[0], 0.5f);
    EXPECT_EQ(f->size[1], 0.25f);
  }
}

TEST_F(flares_test, positions_are_in_eye_space) {
  // A faded light moves 50 units toward the eye.
  light_at(20000);
  ASSERT_NE(only_flare(), nullptr);
  EXPECT_FLOAT_EQ(only_flare()->position[2], -20000 + 50);
  EXPECT_FLOAT_EQ(only_flare()->position[0], 0);

  // A plain flare goes through the model matrix, then the camera.
  set = std::make_unique<flare_set_t>(&owner, owner_t::alloc, owner_t::insert);
  float model[16];
  std::memcpy(model, identity, sizeof model);
  const float move[3] = {10, 0, 0};
  // Moves the model 10 units along x, which takes the point (1, 2, 3) to the world position (11,
  // 2, 3) used below.
  matrix_translate_right(model, move);
  float camera[16], inverse[16];
  std::memcpy(camera, identity, sizeof camera);
  std::memcpy(inverse, identity, sizeof inverse);
  const float up[3] = {0, 5, 0}, down[3] = {0, -5, 0};
  matrix_translate_right(camera, up);  // the camera stands 5 units up
  matrix_translate_right(inverse, down);
  // The camera is loaded with its inverse, and the two have to be moved in opposite directions to
  // stay a matching pair.
  gfx_camera_load(camera, inverse);
  const float point[3] = {1, 2, 3};
  set->add_flare(materials[0], model, point, 0, half, 0x12345678);
  ASSERT_NE(only_flare(), nullptr);
  const float* p = only_flare()->position;
  const float* cam = gfx_camera_matrix();
  float want[3];
  const float world[3] = {11, 2, 3};
  // The expectation is worked out with the camera's own matrix, so it does not depend on which way
  // that matrix shifts the point.
  _mult_point_matrix_fast(want, world, cam);
  EXPECT_FLOAT_EQ(p[0], want[0]);
  EXPECT_FLOAT_EQ(p[1], want[1]);
  EXPECT_FLOAT_EQ(p[2], want[2]);
  EXPECT_EQ(only_flare()->colour, 0x12345678u);
  // The camera is global state and would otherwise stay raised after this test.
  gfx_camera_identity();
}

TEST_F(flares_test, a_seventeenth_material_is_dropped) {
  const float point[3] = {0, 0, -10};
  // The second round shows that known materials find their batches again while the seventeenth is
  // still turned away: 16 materials x 2 rounds = 32 flares.
  for (int round = 0; round < 2; ++round)
    for (c_item_t* m : materials) set->add_flare(m, identity, point, 0, half, 0xFFFFFFFF);
  EXPECT_EQ(set->flare_count(), 32u);
  for (int i = 0; i < FLARE_BATCHES; ++i) {
    EXPECT_EQ(set->batch(i).material, materials[i]);
    EXPECT_EQ(set->batch(i).flares.count(), 2);
  }
  set->flush_flares(nullptr);
  ASSERT_EQ(owner.inserted.size(), 16u);
  // One allocation serves all the batches. A flare takes 144 bytes: 6 vertices of 12 bytes of
  // position, 8 of texture coordinates and 4 of colour.
  EXPECT_EQ(owner.sizes, (std::vector<size_t>{32 * 144}));
  for (int i = 0; i < FLARE_BATCHES; ++i) {
    EXPECT_EQ(owner.inserted[static_cast<size_t>(i)], set->batch(i).proto);
    EXPECT_EQ(set->batch(i).proto->material, materials[i]);
    // Two flares of 6 vertices. The proto and the vertex count outlive the flush because the proto
    // is still to be drawn, while the material and the flares are cleared for the next frame.
    EXPECT_EQ(set->batch(i).vertex_count, 12u);
    EXPECT_EQ(set->batch(i).material, nullptr);
    EXPECT_EQ(set->batch(i).flares.count(), 0);
  }
  EXPECT_EQ(set->flare_count(), 0u);
}

TEST_F(flares_test, flush_writes_two_triangles_per_flare_through_the_packet) {
  set->flush_flares(nullptr);
  EXPECT_TRUE(owner.sizes.empty());  // nothing queued: nothing allocated
  EXPECT_TRUE(owner.inserted.empty());

  const float point[3] = {1, 2, 3};
  set->add_flare(materials[3], identity, point, 0, half, 0xAABBCCDD);
  set->flush_flares(nullptr);
  ASSERT_EQ(owner.inserted.size(), 1u);
  r_proto_t* proto = owner.inserted[0];
  EXPECT_EQ(proto->flags, static_cast<uint32_t>(GFX_PROTO_EYE_SPACE));
  EXPECT_EQ(proto->flags2, 0u);
  // The vertices are read through the packet's driver, the way a renderer reaches them, and not
  // from the batch's own arrays.
  const r_packet_t* packet = proto->vpackets[0];
  ASSERT_NE(packet, nullptr);
  EXPECT_STREQ(packet->driver->name, "flares_vpd_vertex");
  ASSERT_EQ(packet->driver->count(packet), 6u);
  const auto* pos = static_cast<const float*>(packet->driver->places[GFX_FIBRE_POSITION].data(packet));
  const auto* uv = static_cast<const float*>(packet->driver->places[GFX_FIBRE_TEXCOORD0].data(packet));
  const auto* col = static_cast<const uint32_t*>(packet->driver->places[GFX_FIBRE_COLOR].data(packet));
  EXPECT_EQ(packet->driver->places[GFX_FIBRE_POSITION].format, static_cast<uint32_t>(GFX_FMT_FLOAT3));
  EXPECT_EQ(packet->driver->places[GFX_FIBRE_TEXCOORD0].format, static_cast<uint32_t>(GFX_FMT_FLOAT2));
  // Position, then texture coordinates. The half sizes 0.5 and 0.25 around (1, 2, 3) give x from
  // 0.5 to 1.5 and y from 1.75 to 2.25, with v = 0 at the larger y. The triangles share the
  // diagonal from the first corner to the third.
  const float want[6][5] = {{0.5f, 2.25f, 3, 0, 0}, {1.5f, 2.25f, 3, 1, 0}, {1.5f, 1.75f, 3, 1, 1},
                            {0.5f, 2.25f, 3, 0, 0}, {1.5f, 1.75f, 3, 1, 1}, {0.5f, 1.75f, 3, 0, 1}};
  for (int v = 0; v < 6; ++v) {
    for (int k = 0; k < 3; ++k) EXPECT_EQ(pos[v * 3 + k], want[v][k]) << v;
    EXPECT_EQ(uv[v * 2], want[v][3]) << v;
    EXPECT_EQ(uv[v * 2 + 1], want[v][4]) << v;
    EXPECT_EQ(col[v], 0xAABBCCDDu);
  }
  // The batch is free again: a new material takes batch 0 next frame.
  set->add_flare(materials[5], identity, point, 0, half, 1);
  EXPECT_EQ(set->batch(0).material, materials[5]);
}

// The shape of the game bridge: a frame cache and queue_insert.
struct bridge_like_t {
  // 4096 bytes, well above the 3 x 144 = 432 that the three flares need.
  data_cache_t frame_cache{0x1000};
  std::vector<r_proto_t*> queued;
  void queue_insert(r_proto_t* p) { queued.push_back(p); }
};

TEST_F(flares_test, a_set_over_a_bridge_uses_its_frame_cache_and_queue) {
  bridge_like_t bridge;
  {
    flare_set_t flares(&bridge);
    const float point[3] = {0, 0, -10};
    // The materials alternate, so the third flare has to return to batch 0 and not open a batch of
    // its own.
    flares.add_flare(materials[0], identity, point, 0, half, 7);
    flares.add_flare(materials[1], identity, point, 0, half, 7);
    flares.add_flare(materials[0], identity, point, 0, half, 7);
    flares.flush_flares(nullptr);
    EXPECT_EQ(bridge.queued.size(), 2u);
    EXPECT_GE(bridge.frame_cache.get_used(), 3u * 144);
    EXPECT_EQ(flares.batch(0).vertex_count, 12u);
    // A batch's colours end its part of the block: two flares take 2 x 6 x 4 = 48 bytes of colour,
    // and the next batch's positions begin right there.
    EXPECT_EQ(flares.batch(1).vertex_count, 6u);
    // The batches share the one allocation, in batch order.
    EXPECT_EQ(reinterpret_cast<const char*>(flares.batch(1).positions),
              reinterpret_cast<const char*>(flares.batch(0).colours) + 2 * 24);
  }
}

TEST_F(flares_test, with_a_table_each_proto_goes_to_the_queue_of_its_material) {
  temp_tree_t tree;
  tree.mount();
  temp_tree_t::put(tree.base(), "materials/glow.mat", "def material { shader:\"flares_test_glow\" }\n");
  // The instance sorts under "flare", the same name the queue is registered with below; that match
  // leads the proto to the queue.
  ASSERT_NE(gfx_shader_inst_register("flares_test_glow", "flares_test_record", "flare", nullptr, nullptr), nullptr);
  c_item_t* glow = vxapi::mm_precache("/materials/glow.mat");
  queue_table_t* table = gfx_table_alloc("flares_test");
  r_queue_t* queue = gfx_queue_alloc();
  ASSERT_TRUE(gfx_queue_register(table, queue, "flare", 0));

  const float point[3] = {0, 0, -10};
  set->add_flare(glow, identity, point, 0, half, 1);
  set->add_flare(materials[0], identity, point, 0, half, 1);  // no instance: no queue, dropped
  set->flush_flares(table);
  ASSERT_EQ(queue->get_count(), 1u);
  EXPECT_EQ(queue->get(0), set->batch(0).proto);
  // With a table given, the owner's callback is left out altogether. The flare without a queue is
  // still cleared from its batch.
  EXPECT_TRUE(owner.inserted.empty());
  EXPECT_EQ(set->flare_count(), 0u);

  // The queue is emptied before it is taken from the table and freed, as it still points at a
  // proto of the set.
  gfx_queue_flush(queue);
  gfx_queue_unregister(table, queue);
  gfx_queue_free(queue);
  gfx_table_free(table);
  // Dropping the set here lets the material go next; the reset in tear-down then finds a null
  // pointer and does nothing.
  set.reset();
  vxapi::ci_dec_refs(glow);
  temp_tree_t::unmount();
}

}  // namespace
