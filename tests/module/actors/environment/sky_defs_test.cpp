// The sky, sun and fog definitions as the environment reads them, its life
// in a world, and the drawing of the sky models and the sun.
#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "env_fixture.h"
#include "base/item_lock.h"
#include "render/render_queues.h"
#include "support/log_capture.h"
#include "vx/zsm.h"

namespace {

// Starts worlds over the sample definitions or over ones a test has written, and checks what the
// environment made of them: materials on the model's parts, tables, fog and log lines. The files
// are read while the world starts, so a test changes them before started(). The helpers lock a
// model's item to look at the materials and visibility in use at that moment. The drawing tests
// start the world in SetUp and empty the queues, so that what they find there comes from their own
// draws. The sprite test at the end reads the images alone.
const char* const sky_model = "/models/world/sky.zsm";

// The material a part of a model instance draws with now.
c_item_t* part_material(c_item_t* model, const char* part) {
  // The instance may be read only between acquire and release. The material pointer returned after
  // the release is there to be compared with others.
  auto* inst = static_cast<zsm_inst_t*>(citem_acquire(model));
  if (!inst) return nullptr;
  const int p = vxapi::zsm_part_find(inst->model, part);
  c_item_t* m = p >= 0 ? inst->part_materials[p] : nullptr;
  citem_release(model);
  return m;
}

bool part_visible(c_item_t* model, const char* part) {
  auto* inst = static_cast<zsm_inst_t*>(citem_acquire(model));
  const int p = inst ? vxapi::zsm_part_find(inst->model, part) : -1;
  // An unknown part gives p = -1 and counts as not visible.
  const bool v = p >= 0 && vxapi::zsm_part_get_visible(model, p);
  citem_release(model);
  return v;
}

// A "skybox" object over the sample sky model with material_count materials
// (the sample sky materials) and the given extra lines.
std::string sky_def(const std::string& model, int count, const std::string& extra) {
  std::ostringstream s;
  s << "def skybox {\n model:\"" << model << "\"\n material_count:\"" << count << "\"\n";
  // There are 14 sample materials, sky0 to sky13, so a higher count starts again at sky0.
  for (int i = 0; i < count; ++i) s << " material" << i << ":\"/materials/sky/sky" << i % 14 << ".mat\"\n";
  s << extra << "}\n";
  return s.str();
}

class sky_defs_test : public env_test {
 protected:
  environment_t* started() {
    if (!start()) return nullptr;
    return env();
  }
  c_item_t* sky() { return env()->sky_models[SKY_MODEL_SKY].model; }
};

TEST_F(sky_defs_test, the_sample_sky_has_its_state_materials_layers_animation_and_boxes) {
  environment_t* e = started();
  ASSERT_NE(e, nullptr);
  ASSERT_NE(sky(), nullptr);
  EXPECT_EQ(e->sky_models[SKY_MODEL_SKY].materials.size(), 15u);
  ASSERT_NE(e->sky_models[SKY_MODEL_REFLECTION].model, nullptr);
  ASSERT_NE(e->sky_models[SKY_MODEL_WATER].model, nullptr);
  // 10:00 of a cloudy day.
  EXPECT_EQ(e->sky_state, 1);
  // The state is the index of the material on part s0: state 1 shows material 1, and state 4 below
  // shows material 4.
  EXPECT_EQ(part_material(sky(), "s0"), e->sky_models[SKY_MODEL_SKY].materials[1]);
  for (const char* layer : {"a0", "a1", "a2", "a3"})
    EXPECT_EQ(part_material(sky(), layer), e->sky_models[SKY_MODEL_SKY].materials[14]) << layer;
  auto* inst = static_cast<zsm_inst_t*>(citem_acquire(sky()));
  EXPECT_EQ(vxapi::zsm_get_num_anims(inst->model), 1);
  citem_release(sky());
  e->set_sky_state(4);
  EXPECT_EQ(part_material(sky(), "s0"), e->sky_models[SKY_MODEL_SKY].materials[4]);
  // The sun table: 255ths of the file's numbers.
  EXPECT_FLOAT_EQ(e->diffuse_table[12][0], 230.0f * 0.003921569f);
  EXPECT_FLOAT_EQ(e->fog_densities[2], 0.00008f);
}

TEST_F(sky_defs_test, the_world_holds_the_light_fog_and_sky_drawer_until_the_environment_ends) {
  environment_t* e = started();
  ASSERT_NE(e, nullptr);
  c_item_t* item = e->get_item();
  EXPECT_EQ(bridge->sun_light, e->light);
  EXPECT_EQ(bridge->fog, e->fog);
  EXPECT_EQ(bridge->reflection_entity, item);
  EXPECT_EQ(env_handle, item);
  EXPECT_EQ(e->fog->enabled, 1);
  EXPECT_EQ(e->fog->mode, 2u);
  EXPECT_NE(e->sun_material, nullptr);
  EXPECT_NE(e->halo_material, nullptr);
  // The world is closed first and its blocks are destroyed after that, which ends the environment.
  bridge->close_world();
  bridge->destroy_all_eblocks();
  // The light, the fog and the item belong to the environment, so a pointer kept in the bridge
  // would outlast what it points to.
  EXPECT_EQ(bridge->sun_light, nullptr);
  EXPECT_EQ(bridge->fog, nullptr);
  EXPECT_EQ(bridge->reflection_entity, nullptr);
  EXPECT_EQ(env_handle, nullptr);
}

TEST_F(sky_defs_test, area_parts_follow_the_mask_and_come_back_after_a_load) {
  environment_t* e = started();
  ASSERT_NE(e, nullptr);
  // Bit n of the mask stands for layer an: 0x5 has bits 0 and 2, so a0 and a2 show. Part s0 is not
  // under the mask.
  e->show_area_parts(0x5);
  EXPECT_TRUE(part_visible(sky(), "a0"));
  EXPECT_FALSE(part_visible(sky(), "a1"));
  EXPECT_TRUE(part_visible(sky(), "a2"));
  EXPECT_FALSE(part_visible(sky(), "a3"));
  EXPECT_TRUE(part_visible(sky(), "s0"));
  e->show_area_parts(0);
  // Setting the mask directly leaves the parts hidden, as after a load; restore_area_parts then
  // shows a3 for bit 3.
  e->area_mask = 0x8;
  e->restore_area_parts();
  EXPECT_TRUE(part_visible(sky(), "a3"));
  EXPECT_FALSE(part_visible(sky(), "a0"));
  // The editor sees every layer and no fog.
  e->set_editor_mode(true);
  EXPECT_TRUE(part_visible(sky(), "a0") && part_visible(sky(), "a1"));
  EXPECT_EQ(e->fog->density, 0.0f);
  // A change of state sets the fog in a game, so it must not bring the fog back while the editor
  // is on.
  e->set_sky_state(2);
  EXPECT_EQ(e->fog->density, 0.0f);
}

TEST_F(sky_defs_test, a_model_value_of_three_fields_loads_the_model_without_its_animation) {
  put("defs/world/skybox.def",
      sky_def(std::string(sky_model) + ";/models/world/sky.zsa;extra", 14, ""));
  environment_t* e = started();
  ASSERT_NE(e, nullptr);
  ASSERT_NE(sky(), nullptr);
  auto* inst = static_cast<zsm_inst_t*>(citem_acquire(sky()));
  EXPECT_EQ(vxapi::zsm_get_num_anims(inst->model), 0);
  citem_release(sky());
}

TEST_F(sky_defs_test, parts_beyond_the_materials_take_material_0) {
  put("defs/world/skybox.def", sky_def(sky_model, 2, ""));
  environment_t* e = started();
  ASSERT_NE(e, nullptr);
  const auto& m = e->sky_models[SKY_MODEL_SKY].materials;
  // Parts in model order: s0, a0, a1, a2, a3.
  EXPECT_EQ(part_material(sky(), "a0"), m[1]);
  EXPECT_EQ(part_material(sky(), "a1"), m[0]);
  EXPECT_EQ(part_material(sky(), "a3"), m[0]);
}

TEST_F(sky_defs_test, the_part_entries_stop_at_the_first_missing_key_and_name_a_bad_index) {
  put("defs/world/skybox.def", sky_def(sky_model, 14, " part0:\"3;a0;nosuchpart\"\n part2:\"5;a1\"\n"));
  environment_t* e = started();
  ASSERT_NE(e, nullptr);
  const auto& m = e->sky_models[SKY_MODEL_SKY].materials;
  // The entry's first field is the material and the rest are part names; the unknown name does not
  // stop a0 from getting material 3.
  EXPECT_EQ(part_material(sky(), "a0"), m[3]);
  // a1 keeps the material of its own place in the model, index 2, as the reading ended at part1.
  EXPECT_EQ(part_material(sky(), "a1"), m[2]) << "part2 is not read after a missing part1";

  put("defs/world/skybox.def", sky_def(sky_model, 14, " part0:\"14;a0\"\n part1:\"-1;a1\"\n"));
  // The capture starts after the first world, so the messages found are those of the second.
  log_capture_t log;
  bridge = nullptr;
  e = started();
  ASSERT_NE(e, nullptr);
  EXPECT_TRUE(log.contains("The skybox in '/defs/world/skybox.def': part 0 references undefined material (14)"));
  EXPECT_TRUE(log.contains("The skybox in '/defs/world/skybox.def': part 1 references undefined material (-1)"));
  // Valid indices are 0 to 13. With 14 the part gets material 0, not the material 1 its place in
  // the model would give.
  EXPECT_EQ(part_material(sky(), "a0"), e->sky_models[SKY_MODEL_SKY].materials[0]);
}

TEST_F(sky_defs_test, a_state_beyond_the_materials_keeps_the_sky_and_is_told_once) {
  put("defs/world/skybox.def", sky_def(sky_model, 5, ""));
  log_capture_t log;
  environment_t* e = started();
  ASSERT_NE(e, nullptr);
  c_item_t* before = part_material(sky(), "s0");
  e->set_sky_state(9);
  e->set_sky_state(12);
  EXPECT_EQ(part_material(sky(), "s0"), before);
  int told = 0;
  // Each matching line adds 1, so two refused states with one message between them give 1.
  for (const std::string& l : log.lines()) told += l.find("the sky has no material") != std::string::npos;
  EXPECT_EQ(told, 1);
}

TEST_F(sky_defs_test, no_materials_leave_the_parts_with_the_model_own) {
  put("defs/world/skybox.def", "def skybox {\n model:\"/models/world/sky.zsm\"\n material_count:\"0\"\n part0:\"0;a0\"\n}\n");
  environment_t* e = started();
  ASSERT_NE(e, nullptr);
  ASSERT_NE(sky(), nullptr);
  auto* inst = static_cast<zsm_inst_t*>(citem_acquire(sky()));
  // With no materials in the definition, neither the order of the parts nor the part0 entry may
  // replace what the model brought along.
  EXPECT_EQ(part_material(sky(), "s0"), inst->model->materials[0]);
  EXPECT_EQ(part_material(sky(), "a0"), inst->model->materials[1]);
  citem_release(sky());
  e->set_sky_state(3);
  // The state is still taken, although there is no material to show for it.
  EXPECT_EQ(e->sky_state, 3);
}

TEST_F(sky_defs_test, bad_values_keep_their_defaults_and_name_the_file_and_the_key) {
  put("defs/sun.def", "def sun_data {\n amb:\"10 20\"\n diff:\"255 255 255\"\n spec:\"1 2 x\"\n}\n");
  put("defs/fog.def", "def fog_data {\n color0:\"255 0 0\"\n density0:\"thick\"\n color1:\"7\"\n density1:\"-1\"\n}\n");
  log_capture_t log;
  environment_t* e = started();
  ASSERT_NE(e, nullptr);
  EXPECT_TRUE(log.contains("/defs/sun.def: amb 0 needs three numbers; the default is kept"));
  EXPECT_TRUE(log.contains("/defs/sun.def: spec 0 needs three numbers"));
  EXPECT_TRUE(log.contains("/defs/sun.def: diff 1 is missing"));
  EXPECT_TRUE(log.contains("/defs/fog.def: density0 is no density"));
  EXPECT_TRUE(log.contains("/defs/fog.def: color1 needs three numbers"));
  EXPECT_TRUE(log.contains("/defs/fog.def: density1 is no density"));
  EXPECT_TRUE(log.contains("/defs/fog.def: color4 is missing"));
  EXPECT_FLOAT_EQ(e->ambient_table[0][0], 0.0f);
  // The good diff value is read although its neighbours are refused: 255 becomes 1.0. In the same
  // way color0 is kept beside a bad density0.
  EXPECT_FLOAT_EQ(e->diffuse_table[0][1], 1.0f);
  EXPECT_FLOAT_EQ(e->fog_colours[0][0], 1.0f);
  EXPECT_FLOAT_EQ(e->fog_densities[0], 0.0f);
  EXPECT_FLOAT_EQ(e->fog_densities[1], 0.0f);
}

TEST_F(sky_defs_test, missing_files_leave_an_empty_sky_that_draws_nothing) {
  // SetUp has copied the data into the test's tree, so only the copies are removed.
  std::remove((tree.base() + "/defs/world/skybox.def").c_str());
  std::remove((tree.base() + "/defs/sun.def").c_str());
  environment_t* e = started();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(sky(), nullptr);
  EXPECT_FLOAT_EQ(e->ambient_table[12][0], 0.0f);
  e->draw_skybox(0);
  // Drawing without a model must leave the queue empty.
  EXPECT_EQ(render_queues[RQ_SKYBOX]->count, 0u);
}

TEST_F(sky_defs_test, a_second_environment_is_refused_and_the_first_stays) {
  log_capture_t log;
  ASSERT_TRUE(start("def test.clock_ctrl {\n name:\"game\"\n def environment { name:\"first\" }\n"
                    " def environment { name:\"second\" }\n}\n"));
  EXPECT_TRUE(log.contains("<game_bridge_t> environment already registered"));
  ASSERT_NE(env(), nullptr);
  EXPECT_STREQ(env()->get_name(), "first");
  // The default name stays that of the class, whatever name the script gave.
  EXPECT_STREQ(env()->get_default_name(), "environment");
}

TEST_F(sky_defs_test, the_view_reaches_beyond_the_near_plane_whatever_g_view_dist_says) {
  // Static, as the variable stays registered after the test and must not be gone from the stack by
  // then.
  static cvar_t view_dist = {"g_view_dist", "1.0", CVAR_REAL, 0, 0, nullptr, nullptr, nullptr, false};
  vxapi::_cvar_register_variable(&view_dist, 0);
  const struct {
    const char* value;
    float far;
  } cases[] = {{"2.0", 90000.0f}, {"-3", 55000.0f}, {"nan", 55000.0f}, {"inf", 55000.0f}, {"0", 20000.0f}};
  for (const auto& c : cases) {
    vxapi::cmd_execute((std::string("set g_view_dist ") + c.value).c_str());
    bridge = nullptr;
    ASSERT_NE(started(), nullptr);
    EXPECT_FLOAT_EQ(view_far_distance, c.far) << c.value;
  }
}

// ---- drawing ----

class sky_draw_test : public sky_defs_test {
 protected:
  void SetUp() override {
    sky_defs_test::SetUp();
    e = started();
    ASSERT_NE(e, nullptr);
    // Whatever starting the world queued is dropped, so that a test counts only its own draws.
    flush();
  }
  static void flush() {
    for (int q = 0; q < RQ_COUNT; ++q)
      if (render_queues[q]) gfx_queue_flush(render_queues[q]);
  }
  uint32_t sky_colour(int queue) const {
    r_queue_t* q = render_queues[queue];
    // An empty queue reads as 0, which differs from a sky drawn in black, as that still has its
    // alpha.
    return q->count ? q->protos[0]->color : 0;
  }
  // The queued flares as text: size and colour of each.
  std::string flares() const {
    std::string out;
    for (int b = 0; b < FLARE_BATCHES; ++b) {
      const flare_batch& batch = bridge->flares.batch(b);
      for (const flare_t& f : batch.flares) {
        char line[96];
        // A batch whose material is not the sun's is written as the halo.
        std::snprintf(line, sizeof line, "flare %s %g %g %08x\n", batch.material == e->sun_material ? "sun" : "halo",
                      f.size[0], f.size[1], f.colour);
        out += line;
      }
    }
    return out;
  }
  environment_t* e = nullptr;
};

TEST_F(sky_draw_test, the_tint_of_the_cubes_follows_the_fog_density) {
  const struct {
    float density;
    float factor;
  } cases[] = {{0.000015f, 1.0f}, {0.0000984f, 0.0f}, {0.00005f, 0.58f}};
  vegetation_light_colour = 0xFF8040FFu;
  for (const auto& c : cases) {
    e->fog->density = c.density;
    EXPECT_NEAR(e->tint_factor(), c.factor, 1e-4f) << c.density;
  }
  e->fog->density = 0.0000984f;
  e->draw_skybox(SKY_MODEL_REFLECTION);
  // 0.3 of the sky colour, opaque.
  EXPECT_EQ(sky_colour(RQ_SKYBOX), pack_colour(0.3f, 0.25098f * 0.3f / 0.25098f * 0.25098f, 0.50196f * 0.3f, 1.0f));
  e->draw_sun(1);
  // At a factor of 0 the sun's flare is opaque black, which adds nothing to the sky.
  EXPECT_NE(flares().find("ff000000"), std::string::npos) << flares();
  e->fog->density = 0.000015f;
  flush();
  e->draw_skybox(SKY_MODEL_WATER);
  EXPECT_EQ(sky_colour(RQ_SKYBOX), 0xFF8040FFu);
}

TEST_F(sky_draw_test, an_unknown_kind_is_told_and_draws_no_sky) {
  log_capture_t log;
  e->draw_skybox(3);
  EXPECT_TRUE(log.contains("Unknown skybox model."));
  EXPECT_EQ(render_queues[RQ_SKYBOX]->count, 0u);
  // Cleared, so that the message found next must come from draw_sun.
  log.clear();
  e->draw_sun(7);
  EXPECT_TRUE(log.contains("Unknown skybox model."));
  // An unknown kind is reported but still queues the halo, at its size of 100 by 100.
  EXPECT_NE(flares().find("flare halo 100 100"), std::string::npos);
}

// The sky's colour word and the sun's flares at noon and at half past nine
// in the evening must match the golden text (KV_WRITE_GOLDEN=1 rewrites it).
TEST_F(sky_draw_test, noon_and_evening_draw_the_golden_sky_and_sun) {
  std::string got;
  for (int minute : {12 * 60, 21 * 60 + 30}) {
    // The state is put back for each time of day, so that the evening does not start from what
    // noon left.
    e->sky_state = 1;
    e->set_time_of_day(static_cast<uint32_t>(minute));
    ctrl()->minutes = minute;
    // The controller's clock, the light and the last minute seen are made to agree before the
    // update runs.
    e->last_minute = static_cast<uint32_t>(minute);
    e->update_time_of_day();
    flush();
    for (int kind = 0; kind < 3; ++kind) {
      e->draw_skybox(kind);
      e->draw_sun(kind);
      char line[96];
      std::snprintf(line, sizeof line, "%02d:%02d kind %d state %d sky %08x\n", minute / 60, minute % 60, kind,
                    e->sky_state, sky_colour(RQ_SKYBOX));
      got += line + flares();
      flush();
      // Flares are kept apart from the render queues, so without this the text for the next kind
      // would repeat them.
      bridge->flares.flush_flares(nullptr);
      flush();
    }
  }
  const std::string golden = KV_SOURCE_DIR "/tests/module/actors/environment/golden/sky_and_sun.txt";
  // The stream is a temporary and closes at the end of this statement, so the text is on disk
  // before it is read back below.
  if (std::getenv("KV_WRITE_GOLDEN")) std::ofstream(golden) << got;
  std::ifstream in(golden);
  std::stringstream want;
  // A golden file that cannot be opened gives an empty text, and the comparison then fails.
  want << in.rdbuf();
  EXPECT_EQ(got, want.str());
}

// The sun and its halo are added to the sky (an additive blend reads no
// alpha): outside their round glow their images are black, or the whole
// square of the sprite would be added over the sky.
TEST(sky_sprites, the_sun_and_the_halo_add_nothing_outside_their_glow) {
  for (const char* name : {"sun", "halo"}) {
    png_image img{};
    // libpng's simplified reader needs a zeroed structure with its version set before the first
    // call.
    img.version = PNG_IMAGE_VERSION;
    const std::string path = std::string(KV_SOURCE_DIR "/data/textures/sky/") + name + ".png";
    ASSERT_TRUE(png_image_begin_read_from_file(&img, path.c_str())) << path;
    // The format is chosen after the header is read and before the buffer is sized, since
    // PNG_IMAGE_SIZE depends on it.
    img.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> rgb(PNG_IMAGE_SIZE(img));
    ASSERT_TRUE(png_image_finish_read(&img, nullptr, rgb.data(), 0, nullptr)) << path;
    const unsigned w = img.width, h = img.height;
    unsigned lit_middle = 0;
    for (unsigned y = 0; y < h; ++y)
      for (unsigned x = 0; x < w; ++x) {
        const unsigned char* c = &rgb[(size_t(y) * w + x) * 3];
        // Distances are taken from the middle of a pixel, so half a pixel is added, and the glow
        // may reach half the image's width.
        const double dx = x + 0.5 - w / 2.0, dy = y + 0.5 - h / 2.0;
        if (dx * dx + dy * dy >= (w / 2.0) * (w / 2.0))
          EXPECT_EQ(c[0] | c[1] | c[2], 0) << name << " at " << x << "," << y;
        else if (dx * dx + dy * dy < 4.0)
          lit_middle += c[0] > 100;
      }
    // A wholly black image would pass the loop, so at least one pixel within 2 of the middle must
    // have red above 100.
    EXPECT_GT(lit_middle, 0u) << name << ": its middle glows";
  }
}

}  // namespace
