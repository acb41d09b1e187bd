// The blend materials made on the fly, over the sample data's materials.
#include "base/item_lock.h"
#include "module/road/resources/resource_fixture.h"
#include "road/segments/segment.h"
#include "vx/item.h"
#include "vx/render.h"
#include "vx/vfs.h"

namespace {

// The tests load real materials, have a blend material generated from two of them and compare its
// textures and parameters with the sources. Pins and references are kept apart: data() pins an
// item's data until citem_release, while the item itself is given up with ci_dec_refs. The sample
// data has to be mounted before the first material is asked for.
class transition_test : public resource_test {
 protected:
  void SetUp() override {
    resource_test::SetUp();
    vx_vfs_reset();
    vx_host_set_option("data", KV_SOURCE_DIR "/data");
    ASSERT_TRUE(vfs_set_fallback_device(tree.home().c_str()));
  }
  static c_item_t* material(const char* path) { return vxapi::mm_precache(path); }
  static material_t* data(c_item_t* item) { return static_cast<material_t*>(citem_acquire(item)); }
};

TEST_F(transition_test, a_road_transition_takes_both_road_textures_and_the_mask) {
  c_item_t* x = material("/materials/world/road.mat");
  c_item_t* y = material("/materials/world/surface.mat");
  c_item_t* mask = vxapi::mm_precache("/textures/world/road.tobj");
  material_t* mx = data(x);
  material_t* my = data(y);
  // The checks below compare texture pointers, which would prove nothing if both sides were null.
  ASSERT_TRUE(mx && my && mx->textures[0] && my->textures[0]);
  c_item_t* t = generate_road_transition_material(x, y, mask);
  ASSERT_NE(t, nullptr);
  material_t* m = data(t);
  ASSERT_NE(m, nullptr);
  // The order is crossed: the first material's texture goes to slot 1 and the second's to slot 0.
  EXPECT_EQ(m->textures[1], mx->textures[0]);
  EXPECT_EQ(m->textures[0], my->textures[0]);
  EXPECT_EQ(m->textures[2], mask);
  EXPECT_EQ(m->instance, gfx_shader_inst_get("road.transition"));
  EXPECT_EQ(t->locks, 1) << "only the test's pin: the item comes without one";
  t->user_word = 2;  // the repeat code, as the road generator keeps it
  citem_release(t);
  // Without a previous texture both slots show this road's.
  c_item_t* alone = generate_road_transition_material(x, nullptr, nullptr);
  material_t* ma = data(alone);
  EXPECT_EQ(ma->textures[0], mx->textures[0]);
  EXPECT_EQ(ma->textures[2], nullptr);
  citem_release(alone);
  // The pins on t and alone are already released, and mask was never pinned, so here just the
  // references go.
  for (c_item_t* i : {t, alone, mask}) vxapi::ci_dec_refs(i);
  citem_release(x);
  citem_release(y);
  vxapi::ci_dec_refs(x);
  vxapi::ci_dec_refs(y);
}

TEST_F(transition_test, a_surface_transition_fades_a_into_b_with_their_parameters) {
  c_item_t* a = material("/materials/world/surface.mat");
  c_item_t* b = material("/materials/world/road.mat");
  material_t* ma = data(a);
  material_t* mb = data(b);
  ASSERT_TRUE(ma && mb);
  // Different values at different indices show up a mix-up: a's first parameter row must arrive in
  // row 0 and b's first row in row 1.
  ma->params[0][1] = 7;
  mb->params[0][2] = 9;
  c_item_t* t = generate_surface_transition_material(a, b);
  material_t* m = data(t);
  ASSERT_NE(m, nullptr);
  // Unlike the road transition, the order is straight: a in slot 0, b in slot 1.
  EXPECT_EQ(m->textures[0], ma->textures[0]);
  EXPECT_EQ(m->textures[1], mb->textures[0]);
  EXPECT_FLOAT_EQ(m->params[0][1], 7);
  EXPECT_FLOAT_EQ(m->params[1][2], 9);
  EXPECT_TRUE(m->options & 0x200);
  EXPECT_EQ(m->instance, gfx_shader_inst_get("surface.transition"));
  citem_release(t);
  vxapi::ci_dec_refs(t);
  citem_release(a);
  citem_release(b);
  vxapi::ci_dec_refs(a);
  vxapi::ci_dec_refs(b);
}

TEST_F(transition_test, a_material_whose_data_cannot_be_had_is_logged_and_returned_without_data) {
  c_item_t* a = material("/materials/world/surface.mat");
  c_item_t* b = material("/materials/world/road.mat");
  // No item memory at all: the material's data cannot be allocated.
  vx_mm_set_budget(0);
  c_item_t* surface = generate_surface_transition_material(a, b);
  c_item_t* road = generate_road_transition_material(a, b, nullptr);
  // The budget returns to 256 MiB before any check, so a failing assertion cannot leave later
  // tests without memory.
  vx_mm_set_budget(size_t(256) << 20);
  EXPECT_TRUE(log.contains("generate_surface_transition_material(): Failed to allocate material_t.")) << log.text();
  EXPECT_TRUE(log.contains("generate_road_transition_material(): Failed to allocate material_t.")) << log.text();
  for (c_item_t* t : {surface, road}) {
    // Failure shows in the data, not in the item: a caller gets an item either way, has to test
    // its data and still owes the reference.
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->data, nullptr);
    vxapi::ci_dec_refs(t);
  }
  // Neither source was pinned in this test, so there is no citem_release to match.
  vxapi::ci_dec_refs(a);
  vxapi::ci_dec_refs(b);
}

}  // namespace
