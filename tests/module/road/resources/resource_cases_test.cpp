// The resource server's loaders on small definition files, one case a row.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "resource_fixture.h"
#include "vx/render.h"

namespace {

struct resource_case_t {
  const char* name;
  std::function<void(resource_test&)> files;
  std::function<void(resource_test&, resource_server_t&)> check;
};

void PrintTo(const resource_case_t& c, std::ostream* os) { *os << c.name; }

void expect_point(const float* p, float x, float y, float z) {
  EXPECT_FLOAT_EQ(p[0], x);
  EXPECT_FLOAT_EQ(p[1], y);
  EXPECT_FLOAT_EQ(p[2], z);
}

const resource_case_t cases[] = {
    {"road_look_flags_0x15",
     [](resource_test& t) {
       t.def("defs/world/roads.def", "roads",
             "road_look_count:\"1\"\nroad_look_data0:\"400; 350;200;150;true;false;TRUE;no;true;2; highway\"\n");
     },
     [](resource_test&, resource_server_t& s) {
       ASSERT_EQ(s.count(RS_ROAD_LOOKS), 1);
       const road_look_t& l = s.road_looks[0];
       EXPECT_STREQ(l.name, "highway");
       EXPECT_FLOAT_EQ(l.dims[0], 400);
       EXPECT_FLOAT_EQ(l.dims[1], 350);
       EXPECT_FLOAT_EQ(l.dims[2], 200);
       EXPECT_FLOAT_EQ(l.dims[3], 150);
       EXPECT_EQ(l.flags, 0x15);
       EXPECT_EQ(l.lane_count, 2);
     }},
    {"road_look_name_of_70_keeps_63",
     [](resource_test& t) {
       t.def("defs/world/roads.def", "roads",
             "road_look_count:\"1\"\nroad_look_data0:\"1;1;0;1;;;;;;1;" + std::string(70, 'n') + "\"\n");
     },
     [](resource_test&, resource_server_t& s) { EXPECT_EQ(std::string(s.road_looks[0].name), std::string(63, 'n')); }},
    {"road_model_with_light1_only_has_one_light",
     [](resource_test& t) {
       t.bone_model("models/lamp.zsm", "light1 10 500 20\n");
       t.def("defs/world/roads.def", "roads",
             "road_model_count:\"1\"\nroad_model_data0:\"-1;0;50;60;/models/lamp.zsm;/materials/lamp.mat\"\n");
     },
     [](resource_test&, resource_server_t& s) {
       const road_model_t& m = s.road_models[0];
       ASSERT_NE(m.model, nullptr);
       EXPECT_EQ(m.light_count, 1);
       expect_point(m.light_points[0], 10, 500, 20);
       EXPECT_EQ(m.night_decal, -1);
       EXPECT_EQ(m.flare, 0);
       EXPECT_FLOAT_EQ(m.box_width, 50);
       EXPECT_FLOAT_EQ(m.box_depth, 60);
     }},
    {"traffic_light_heads_count_red_bones",
     [](resource_test& t) {
       t.bone_model("models/tl2.zsm", "red0 1 2 3\nyellow0 1 1 3\ngreen0 1 0 3\nred1 5 2 3\n");
       t.bone_model("models/tl1.zsm", "red0 0 9 0\n");
       t.def("defs/world/roads.def", "roads",
             "tr_light_model_count:\"2\"\ntr_light0:\"post;/models/tl2.zsm\"\ntr_light1:\"single;/models/tl1.zsm\"\n");
     },
     [](resource_test&, resource_server_t& s) {
       const traffic_light_model_t& a = s.traffic_light_models[0];
       EXPECT_STREQ(a.name, "post");
       EXPECT_EQ(a.head_count, 2);
       EXPECT_EQ(a.flags, 0u);
       expect_point(a.lamp_points[0], 1, 2, 3);
       expect_point(a.lamp_points[2], 1, 0, 3);
       expect_point(a.lamp_points[3], 5, 2, 3);
       const traffic_light_model_t& b = s.traffic_light_models[1];
       EXPECT_EQ(b.head_count, 1);
       EXPECT_EQ(b.flags, uint32_t{TRAFFIC_LIGHT_ONE_HEAD});
     }},
    {"bone_box_without_its_max_is_skipped_and_the_rest_kept_compact",
     [](resource_test& t) {
       t.bone_model("models/half.zsm", "bmn0 0 0 0\nbmn1 -10 0 -20\nbmx1 30 100 20\n");
       t.bone_model("models/both.zsm", "bmn0 0 0 0\nbmx0 2 4 6\nbmn1 0 0 0\nbmx1 1 1 1\n");
       t.def("defs/world/roads.def", "roads",
             "tr_light_model_count:\"2\"\ntr_light0:\"half;/models/half.zsm\"\ntr_light1:\"both;/models/both.zsm\"\n");
     },
     [](resource_test&, resource_server_t& s) {
       const traffic_light_model_t& a = s.traffic_light_models[0];
       EXPECT_EQ(a.box_count, 1);
       expect_point(a.box_sizes[0], 40, 100, 40);
       expect_point(a.box_centres[0], 10, 50, 0);
       EXPECT_FALSE(a.physics);
       const traffic_light_model_t& b = s.traffic_light_models[1];
       EXPECT_EQ(b.box_count, 2);
       expect_point(b.box_centres[0], 1, 2, 3);
       EXPECT_TRUE(b.physics);
     }},
    {"terrain_profile_of_3_values_repeats_the_third",
     [](resource_test& t) {
       t.def("defs/world/terrains.def", "terrains",
             "material_count:\"1\"\nmaterial0:\"/materials/grass.mat\"\nprofile_count:\"1\"\n"
             "profile_name0:\"hills\"\nprofile_height0:\"1;2; 3\"\n");
     },
     [](resource_test& t, resource_server_t& s) {
       const terrain_profile_t& p = s.terrain_profiles[0];
       EXPECT_STREQ(p.name, "hills");
       EXPECT_FLOAT_EQ(p.heights[1], 2);
       for (int k = 2; k < TERRAIN_PROFILE_ENTRIES; ++k) EXPECT_FLOAT_EQ(p.heights[k], 3) << k;
       for (float v : p.steps) EXPECT_FLOAT_EQ(v, 0);
       EXPECT_EQ(t.item_name(s.terrain_materials[0]), "/materials/grass.mat");
     }},
    {"stamp_of_4_by_3",
     [](resource_test& t) {
       std::string bytes = {4, 3};
       for (char c = 0; c < 12; ++c) bytes += c;
       t.file("stamps/rock.stamp", bytes + "trailing bytes are not cells");
       t.def("defs/world/stamps.def", "stamps", "stamp_count:\"1\"\nstamp0:\"rock; /stamps/rock.stamp\"\n");
     },
     [](resource_test&, resource_server_t& s) {
       const stamp_def_t& d = s.stamps[0];
       EXPECT_STREQ(d.name, "rock");
       EXPECT_EQ(d.width, 4);
       EXPECT_EQ(d.height, 3);
       EXPECT_EQ(s.count(RS_STAMP_CELLS), 12);
       for (int c = 0; c < 12; ++c) EXPECT_EQ(d.cells[c], c);
     }},
    {"stamp_file_missing_or_short_is_empty",
     [](resource_test& t) {
       t.file("stamps/short.stamp", std::string(1, 9));
       t.def("defs/world/stamps.def", "stamps",
             "stamp_count:\"2\"\nstamp0:\"gone;/stamps/none.stamp\"\nstamp1:\"short;/stamps/short.stamp\"\n");
     },
     [](resource_test& t, resource_server_t& s) {
       for (int i = 0; i < 2; ++i) EXPECT_EQ(s.stamps[i].width * s.stamps[i].height, 0);
       EXPECT_EQ(s.count(RS_STAMP_CELLS), 0);
       EXPECT_TRUE(t.log.contains("stamps.def: stamp0: stamp file '/stamps/none.stamp' is missing"));
       EXPECT_TRUE(t.log.contains("stamp1: stamp file '/stamps/short.stamp' is missing or shorter"));
     }},
    {"city_idx_collision_and_out_of_range",
     [](resource_test& t) {
       t.def("defs/cities/boston.def", "city", "idx:\"2\"\nname:\"Boston\"\nwelcome:\"Welcome to Boston\"\n");
       t.def("defs/cities/chicago.def", "city", "idx:\"2\"\nname:\"Chicago\"\n");
       t.def("defs/cities/denver.def", "city", "idx:\"3\"\nname:\"Denver\"\n");
       t.def("defs/companies/acme.def", "company", "idx:\"-1\"\nname:\"Acme\"\n");
       t.def("defs/companies/zeta.def", "company", "idx:\"0\"\nname:\"Zeta\"\nlabel:\"zeta.mat\"\n");
     },
     [](resource_test& t, resource_server_t& s) {
       ASSERT_EQ(s.count(RS_CITIES), 3);
       EXPECT_STREQ(s.cities[2].file_name, "boston");
       EXPECT_STREQ(s.cities[2].name, "Boston");
       EXPECT_STREQ(s.cities[2].welcome, "Welcome to Boston");
       EXPECT_STREQ(s.cities[0].file_name, "");
       EXPECT_TRUE(t.log.contains("Wrong city index (boston is ovewriten by chicago)"));
       EXPECT_TRUE(t.log.contains("denver.def: city index 3 is outside 0 .. 2; denver is not loaded"));
       ASSERT_EQ(s.count(RS_COMPANIES), 2);
       EXPECT_TRUE(t.log.contains("acme.def: company index -1 is outside 0 .. 1"));
       EXPECT_STREQ(s.companies[0].name, "Zeta");
       EXPECT_EQ(t.item_name(s.companies[0].label), "/materials/ui/company/zeta.mat");
     }},
    {"shadow_map_of_256_grey_is_kept_and_other_sizes_refused",
     [](resource_test& t) {
       t.image("textures/good.png", "size 256 256 rgb\nfill 200 0 0\nrect 10 20 1 1 7 0 0\n");
       t.image("textures/small.png", "size 64 64 grey\nfill 200\n");
       t.file("textures/broken.png", "not an image");
       t.def("defs/cities/a.def", "city", "idx:\"0\"\nshadow:\"/textures/good.png\"\n");
       t.def("defs/cities/b.def", "city", "idx:\"1\"\nshadow:\"/textures/small.png\"\n");
       t.def("defs/cities/c.def", "city", "idx:\"2\"\nshadow:\"/textures/broken.png\"\n");
       t.def("defs/cities/d.def", "city", "idx:\"3\"\nshadow:\"/textures/none.png\"\n");
     },
     [](resource_test& t, resource_server_t& s) {
       ASSERT_NE(s.cities[0].shadow, nullptr);
       EXPECT_EQ(s.cities[0].shadow->locks, 0);
       const auto* g = static_cast<const grey_image_t*>(s.cities[0].shadow->data);
       ASSERT_NE(g, nullptr);
       EXPECT_EQ(grey_image_pixels(g)[20 * 256 + 10], 7);
       EXPECT_EQ(grey_image_pixels(g)[0], 200);
       for (int i = 1; i < 4; ++i) EXPECT_EQ(s.cities[i].shadow, nullptr) << i;
       EXPECT_TRUE(t.log.contains("b.def: shadow map /textures/small.png is 64 x 64, not 256 x 256"));
       EXPECT_TRUE(t.log.contains("c.def: shadow map /textures/broken.png does not load as a grey image"));
       EXPECT_TRUE(t.log.contains("d.def: shadow map /textures/none.png does not load"));
     }},
    {"a_def_bak_is_not_a_city",
     [](resource_test& t) {
       t.def("defs/cities/a.def.bak", "city", "idx:\"0\"\n");
       t.def("defs/cities/B.DEF", "city", "idx:\"0\"\nname:\"B\"\n");
       t.file("defs/cities/c.def/x", "a folder is no city");
     },
     [](resource_test&, resource_server_t& s) {
       ASSERT_EQ(s.count(RS_CITIES), 1);
       EXPECT_STREQ(s.cities[0].file_name, "B");
     }},
    {"mover_looks_of_7_and_8_fields",
     [](resource_test& t) {
       t.bone_model("models/mover.zsm", "particles1 0 50 0\nflare 0 10 -40\n", 2);
       t.def("defs/world/movers.def", "movers",
             "model_count:\"1\"\nmodel0:\"/models/mover.zsm\"\nlook_count:\"3\"\n"
             "look0:\"car:0:red-blue:-:smoke:-:-1\"\n"
             "look1:\"bus:0:red-blue:-:-:-:3:/sounds/horn.ogg|x\"\n"
             "look2:\"van:0:red:-:-:-:-1\"\n"
             "materialred:\"/materials/red.mat\"\nmaterialblue:\"/materials/blue.mat\"\n");
     },
     [](resource_test& t, resource_server_t& s) {
       ASSERT_EQ(s.count(RS_MOVER_LOOKS), 3);
       const mover_look_t& a = s.mover_looks[0];
       EXPECT_STREQ(a.name, "car");
       EXPECT_STREQ(a.sound, "");
       EXPECT_EQ(a.sound_flag, 0);
       EXPECT_STREQ(a.particles[0], "");
       EXPECT_STREQ(a.particles[1], "smoke");
       expect_point(a.particle_points[1], 0, 50, 0);
       expect_point(a.attach_point, 0, 10, -40);
       ASSERT_EQ(a.material_count, 2);
       EXPECT_EQ(t.item_name(a.materials[1]), "/materials/blue.mat");
       const mover_look_t& b = s.mover_looks[1];
       EXPECT_STREQ(b.sound, "/sounds/horn.ogg");
       EXPECT_EQ(b.sound_flag, 1);
       EXPECT_EQ(b.attached_model, 3);
       EXPECT_EQ(b.materials, a.materials + 2);
       EXPECT_TRUE(t.log.contains(
           "wrong mover look definition (look2). Model0 has 2 parts, but look defines 1 materials"));
       EXPECT_FALSE(t.log.contains("(look0)"));
     }},
    {"vegetation_width_300_is_half_width_150",
     [](resource_test& t) {
       t.def("defs/world/vegetation.def", "vegetation",
             "look_count:\"1\"\nlook0:\"grass;3;100;500;50;80;false;false;false;true;TRUE\"\n"
             "sprite3:\"/materials/grass.mat;300;120;4\"\n");
     },
     [](resource_test& t, resource_server_t& s) {
       const vegetation_look_t& v = s.vegetation_looks[0];
       EXPECT_FLOAT_EQ(v.half_width, 150);
       EXPECT_FLOAT_EQ(v.height, 120);
       EXPECT_EQ(v.variants, 4);
       EXPECT_FLOAT_EQ(v.across_start, 100);
       EXPECT_FLOAT_EQ(v.across_end, 500);
       EXPECT_FLOAT_EQ(v.across_spacing, 50);
       EXPECT_FLOAT_EQ(v.along_spacing, 80);
       EXPECT_EQ(v.flags, VEGETATION_SOLID | VEGETATION_SORTED);
       EXPECT_EQ(t.item_name(v.material), "/materials/grass.mat");
     }},
    {"empty_target_4_stays_null_and_5_to_8_are_read",
     [](resource_test& t) {
       t.bone_model("models/target.zsm", "");
       std::string body;
       for (int k = 0; k < 9; ++k)
         body += "target" + std::to_string(k) + ":\"" + (k == 4 ? "" : "/models/target.zsm;-") + "\"\n";
       t.def("defs/world/targets.def", "targets", body);
     },
     [](resource_test&, resource_server_t& s) {
       for (int k = 0; k < TARGET_SLOTS; ++k) EXPECT_EQ(s.target_models[k] == nullptr, k == 4) << k;
     }},
    {"headquarters_boxes_are_compact",
     [](resource_test& t) {
       t.bone_model("models/hq.zsm", "bmn0 0 0 0\nbmn1 0 0 0\nbmx1 10 20 30\nbmn2 0 0 0\nbmx2 2 2 2\n");
       t.def("defs/world/headquarters.def", "headquarters", "level1:\"/models/hq.zsm;-\"\n");
     },
     [](resource_test&, resource_server_t& s) {
       EXPECT_EQ(s.headquarters[0].model, nullptr);
       const headquarters_level_t& h = s.headquarters[1];
       ASSERT_EQ(h.box_count, 2);
       expect_point(h.box_sizes[0], 10, 20, 30);
       expect_point(h.box_sizes[1], 2, 2, 2);
     }},
    {"counts_out_of_range_read_0",
     [](resource_test& t) {
       t.def("defs/world/roads.def", "roads",
             "material_count:\"-3\"\nroad_look_count:\"70000\"\nroad_prop_count:\"1\"\n"
             "road_prop_data0:\"I95;2.5\"\n");
     },
     [](resource_test& t, resource_server_t& s) {
       EXPECT_EQ(s.count(RS_ROAD_MATERIALS), 0);
       EXPECT_EQ(s.count(RS_ROAD_LOOKS), 0);
       EXPECT_TRUE(t.log.contains("/defs/world/roads.def: material_count -3 is outside 0 .. 65535"));
       EXPECT_TRUE(t.log.contains("/defs/world/roads.def: road_look_count 70000 is outside"));
       ASSERT_EQ(s.count(RS_ROAD_PROPS), 1);
       EXPECT_STREQ(s.road_props[0].name, "I95");
       EXPECT_FLOAT_EQ(s.road_props[0].value, 2.5f);
     }},
    {"index_minus_1_of_every_material_table_is_not_found",
     [](resource_test&) {},
     [](resource_test& t, resource_server_t& s) {
       for (c_item_t** table : {s.road_materials, s.sidewalk_materials, s.terrain_materials, s.building_materials,
                                s.model_materials, s.prefab_materials}) {
         ASSERT_NE(table, nullptr);
         EXPECT_EQ(t.item_name(table[-1]), notfound_material_path);
       }
       for (int k = 0; k < RS_COUNT_KINDS; ++k) EXPECT_EQ(s.counts[k], 0) << k;
     }},
    {"random_table_is_the_same_on_every_load",
     [](resource_test&) {},
     [](resource_test&, resource_server_t& s) {
       resource_server_t again;
       again.load();
       randomizer_t r(random_table_seed);
       for (int k = 0; k < random_table_size; ++k) {
         EXPECT_EQ(s.random_table[k], again.random_table[k]);
         EXPECT_EQ(s.random_table[k], r.rand());
       }
       again.unload();
     }},
};

class resource_case_test : public resource_test, public ::testing::WithParamInterface<resource_case_t> {};

TEST_P(resource_case_test, loads_as_the_case_says) {
  GetParam().files(*this);
  if (HasFatalFailure()) return;
  GetParam().check(*this, load());
}

INSTANTIATE_TEST_SUITE_P(cases, resource_case_test, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<resource_case_t>& i) { return std::string(i.param.name); });

struct report_case_t {
  int64_t bytes;
  int32_t kb;
};

TEST(resource_server, memory_report_rounds_toward_zero) {
  for (report_case_t c : {report_case_t{1023, 0}, {1024, 1}, {2048, 2}, {0, 0}}) EXPECT_EQ(memory_report_kb(c.bytes), c.kb);
}

struct rgb_case_t {
  float r, g, b;
  uint32_t packed;
};

TEST(resource_server, pack_rgb_rounds_and_clamps_each_component) {
  for (rgb_case_t c : {rgb_case_t{1.0f, 0.5f, 0.0f, 0x80FFu},
                       {2.0f, 0.0f, 0.0f, 0xFFu},
                       {-1.0f, 0.0f, 0.0f, 0x0u},
                       {0.0f, 0.0f, 1.0f, 0xFF0000u},
                       {0.0f, -0.5f, 3.0f, 0xFF0000u}})
    EXPECT_EQ(pack_rgb(c.r, c.g, c.b), c.packed) << c.r << " " << c.g << " " << c.b;
}

}  // namespace
