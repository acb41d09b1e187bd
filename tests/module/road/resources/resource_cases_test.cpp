// The resource server's loaders on small definition files, one case a row.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "base/item_lock.h"
#include "prefab_bytes.h"
#include "road/resources/def_loading.h"
#include "resource_fixture.h"
#include "vx/zsm.h"
#include "vx/render.h"

namespace {

// Runs the resource server's loaders over small definition files and checks the tables and log
// lines they leave. For each row the parameterized test calls files to write the input, loads the
// server through the fixture, then calls check with the result, so a row's two functions share
// nothing but the fixture and the loaded server. The plain tests after the table call the z
// parameter, memory report and colour packing helpers directly, without files.
struct resource_case_t {
  const char* name;
  std::function<void(resource_test&)> files;
  std::function<void(resource_test&, resource_server_t&)> check;
};

// gtest finds this through the argument's namespace, so it has to stay beside the type. It makes a
// failure show the row's name instead of the raw bytes of the struct.
void PrintTo(const resource_case_t& c, std::ostream* os) { *os << c.name; }

// Reads three floats from p on, so a caller may point into the middle of a flat vertex array. A
// failure is reported at these lines, not at the caller's.
void expect_point(const float* p, float x, float y, float z) {
  EXPECT_FLOAT_EQ(p[0], x);
  EXPECT_FLOAT_EQ(p[1], y);
  EXPECT_FLOAT_EQ(p[2], z);
}

// A model of named box parts, each "NAME" or "NAME CX CY CZ SX SY SZ", and bones "NAME X Y Z".
std::string box_model(const std::vector<std::string>& parts, const std::vector<std::string>& bones = {}) {
  std::string t = "material -\nbone root - 0 0 0\n";
  for (const std::string& b : bones) {
    // A bone has to come with its position: with no space in the text, sp is npos and the second
    // substr throws.
    const size_t sp = b.find(' ');
    t += "bone " + b.substr(0, sp) + " root" + b.substr(sp) + "\n";
  }
  for (const std::string& p : parts) {
    // A bare part name is allowed here and gets a box 10 on a side centred at z 5, so its z runs 0
    // .. 10. The sizes are full widths, not half ones.
    const size_t sp = p.find(' ');
    t += "part " + p.substr(0, sp) + " root 0\nbox " + (sp == std::string::npos ? "0 0 5 10 10 10" : p.substr(sp + 1)) +
         "\n";
  }
  return t;
}

// Counts lines, not occurrences, for checks that a message came an exact number of times, which
// log.contains cannot tell.
int count_lines(const resource_test& t, const std::string& part) {
  int n = 0;
  for (const std::string& l : t.log.lines()) n += l.find(part) != std::string::npos;
  return n;
}

const resource_case_t cases[] = {
    {"road_look_flags_0x15",
     [](resource_test& t) {
       // The five words after the four sizes become bits 0 to 4. With true, false, TRUE, no, true
       // the bits 0, 2 and 4 are set: 1 + 4 + 16 = 0x15. Case does not matter for true, and blanks
       // before a field are dropped, as the name and the lane count show.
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
       // The five empty fields still hold the places of the flags, so the name stays the eleventh
       // field. It is cut to 63 characters and still ends in a zero, or the comparison would run
       // on.
       t.def("defs/world/roads.def", "roads",
             "road_look_count:\"1\"\nroad_look_data0:\"1;1;0;1;;;;;;1;" + std::string(70, 'n') + "\"\n");
     },
     [](resource_test&, resource_server_t& s) { EXPECT_EQ(std::string(s.road_looks[0].name), std::string(63, 'n')); }},
    {"road_model_with_light1_only_has_one_light",
     [](resource_test& t) {
       // There is no light0. The point of light1 still has to land at index 0, so the points found
       // are packed and not stored under their bone's number.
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
       // The second head has a red bone and neither yellow nor green, which shows that red bones
       // alone decide the head count.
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
       // Lamp points go three to a head in the order red, yellow, green. Index 2 is therefore
       // green0, and index 3 is red1, the first lamp of the second head.
       expect_point(a.lamp_points[0], 1, 2, 3);
       expect_point(a.lamp_points[2], 1, 0, 3);
       expect_point(a.lamp_points[3], 5, 2, 3);
       const traffic_light_model_t& b = s.traffic_light_models[1];
       EXPECT_EQ(b.head_count, 1);
       EXPECT_EQ(b.flags, uint32_t{TRAFFIC_LIGHT_ONE_HEAD});
     }},
    {"bone_box_without_its_max_is_skipped_and_the_rest_kept_compact",
     [](resource_test& t) {
       // The first model has a bmn0 with no bmx0. That pair is dropped and pair 1 moves down into
       // slot 0, so a box's index need not match its bones' number.
       t.bone_model("models/half.zsm", "bmn0 0 0 0\nbmn1 -10 0 -20\nbmx1 30 100 20\n");
       t.bone_model("models/both.zsm", "bmn0 0 0 0\nbmx0 2 4 6\nbmn1 0 0 0\nbmx1 1 1 1\n");
       t.def("defs/world/roads.def", "roads",
             "tr_light_model_count:\"2\"\ntr_light0:\"half;/models/half.zsm\"\ntr_light1:\"both;/models/both.zsm\"\n");
     },
     [](resource_test&, resource_server_t& s) {
       const traffic_light_model_t& a = s.traffic_light_models[0];
       EXPECT_EQ(a.box_count, 1);
       // Size is max minus min, 30 - -10 = 40 along x, and the centre is their mean, (30 - 10) / 2
       // = 10.
       expect_point(a.box_sizes[0], 40, 100, 40);
       expect_point(a.box_centres[0], 10, 50, 0);
       // Physics is off for the model with the incomplete pair and on for the one whose two pairs
       // are whole.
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
       // The last value given fills the rest of the heights, so a short list ends in a flat
       // profile and not in a drop to zero. The steps have no line in the file and read 0.
       for (int k = 2; k < TERRAIN_PROFILE_ENTRIES; ++k) EXPECT_FLOAT_EQ(p.heights[k], 3) << k;
       for (float v : p.steps) EXPECT_FLOAT_EQ(v, 0);
       EXPECT_EQ(t.item_name(s.terrain_materials[0]), "/materials/grass.mat");
     }},
    {"stamp_of_4_by_3",
     [](resource_test& t) {
       // The braces build a string of two characters with the values 4 and 3, the width and height
       // bytes at the head of a stamp file. The 4 * 3 = 12 cells follow, each holding its own
       // index so that a shifted read shows.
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
       // The cell count comes from the width and height, not from the file's length, so the text
       // after the cells adds nothing.
       EXPECT_EQ(s.count(RS_STAMP_CELLS), 12);
       for (int c = 0; c < 12; ++c) EXPECT_EQ(d.cells[c], c);
     }},
    {"stamp_file_missing_or_short_is_empty",
     [](resource_test& t) {
       // With parentheses this is one character of value 9: a width byte with no height byte after
       // it.
       t.file("stamps/short.stamp", std::string(1, 9));
       t.def("defs/world/stamps.def", "stamps",
             "stamp_count:\"2\"\nstamp0:\"gone;/stamps/none.stamp\"\nstamp1:\"short;/stamps/short.stamp\"\n");
     },
     [](resource_test& t, resource_server_t& s) {
       // The product is tested because one zero side is enough to make a stamp empty.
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
       // The table has one entry for each city file, three here, so the valid indices are 0 .. 2.
       // The 3 of denver falls outside and is refused, and index 0, which no file claims, stays an
       // entry with empty names.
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
       // The definition gives just a file name for the label, and the loader puts the folder
       // before it.
       EXPECT_EQ(t.item_name(s.companies[0].label), "/materials/ui/company/zeta.mat");
     }},
    {"shadow_map_of_256_grey_is_kept_and_other_sizes_refused",
     [](resource_test& t) {
       // The picture is in colour with only its red part set. The grey values come out as 200 and
       // 7, so they follow red and are not an average, which would give about 67 for the fill.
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
       // The loader must leave no lock behind, though the image data is still there to be read.
       EXPECT_EQ(s.cities[0].shadow->locks, 0);
       const auto* g = static_cast<const grey_image_t*>(s.cities[0].shadow->data);
       ASSERT_NE(g, nullptr);
       // Pixels lie row by row, so the one at x 10, y 20 is at 20 * 256 + 10.
       EXPECT_EQ(grey_image_pixels(g)[20 * 256 + 10], 7);
       EXPECT_EQ(grey_image_pixels(g)[0], 200);
       // The three others fail in different ways: wrong size, not an image, no file. Each leaves a
       // null shadow and logs a line of its own.
       for (int i = 1; i < 4; ++i) EXPECT_EQ(s.cities[i].shadow, nullptr) << i;
       EXPECT_TRUE(t.log.contains("b.def: shadow map /textures/small.png is 64 x 64, not 256 x 256"));
       EXPECT_TRUE(t.log.contains("c.def: shadow map /textures/broken.png does not load as a grey image"));
       EXPECT_TRUE(t.log.contains("d.def: shadow map /textures/none.png does not load"));
     }},
    {"a_def_bak_is_not_a_city",
     [](resource_test& t) {
       // The extension has to end the name, so .def.bak is passed over, but its case is free, so
       // B.DEF counts. The third line makes a folder called c.def, which must not be taken for a
       // city file.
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
       // The last argument gives the model two parts, and a look has to name one material for
       // each. That is why red-blue passes and the lone red of look2 is reported.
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
       // A dash reads as an empty name but keeps its place, so smoke stays at index 1 and takes
       // its point from the bone particles1.
       EXPECT_STREQ(a.particles[1], "smoke");
       expect_point(a.particle_points[1], 0, 50, 0);
       expect_point(a.attach_point, 0, 10, -40);
       ASSERT_EQ(a.material_count, 2);
       EXPECT_EQ(t.item_name(a.materials[1]), "/materials/blue.mat");
       const mover_look_t& b = s.mover_looks[1];
       EXPECT_STREQ(b.sound, "/sounds/horn.ogg");
       // The flag comes from the text after the bar in the eighth field. A look with just seven
       // fields, such as look0, has an empty sound and flag 0.
       EXPECT_EQ(b.sound_flag, 1);
       EXPECT_EQ(b.attached_model, 3);
       // The materials of the looks lie in one shared run, so those of look1 begin right after the
       // two of look0. A look's pointer is a place inside that run.
       EXPECT_EQ(b.materials, a.materials + 2);
       EXPECT_TRUE(t.log.contains(
           "wrong mover look definition (look2). Model0 has 2 parts, but look defines 1 materials"));
       EXPECT_FALSE(t.log.contains("(look0)"));
     }},
    {"a_mover_model_plays_its_behaviour_file_and_one_with_a_broken_file_stands_still",
     [](resource_test& t) {
       t.bone_model("models/m.zsm", "hull 0 0 0\n");
       t.anim("models/a.zsa", "anim a 2 1.0\ntrack hull\nkey 0 0 0\nkey 0 10 0\n");
       t.file("models/m.zba",
              "\"m\" : \"m.zsm\" { features { \"f\" { \"s\" } } animations { \"a\" : \"a.zsa\" } "
              "behaviors { \"b\" { channels { \"c\" { 0 anim { anim : \"a\" } } } } } }");
       // This one breaks the grammar on its first line, which is the place the log has to name.
       t.file("models/bad.zba", "\"m\" : \"m.zsm\" { groups }");
       t.def("defs/world/movers.def", "movers",
             "model_count:\"2\"\nmodel0:\"/models/m.zsm;/models/m.zba\"\nmodel1:\"/models/m.zsm;/models/bad.zba\"\n"
             "look_count:\"0\"\n");
     },
     [](resource_test& t, resource_server_t& s) {
       // Two models are defined but there is one player: the broken behaviour file costs the
       // second model its player and does not stop the load.
       ASSERT_EQ(s.mover_behaviours.size(), 1u);
       // No call in this case asks for a behaviour, yet "b", the only one in the file, is current
       // as soon as loading ends.
       EXPECT_STREQ(s.mover_behaviours[0]->player.behaviour(), "b");
       EXPECT_EQ(s.animated_models.count(), 1);
       EXPECT_TRUE(t.log.contains("/models/bad.zba:1 syntax error"));
       EXPECT_TRUE(t.log.contains("the behaviour file /models/bad.zba cannot be loaded"));
       s.update_animated_models(0.5f);
       EXPECT_FLOAT_EQ(s.mover_behaviours[0]->player.anim_weight(0), 1.0f);
     }},
    {"vegetation_width_300_is_half_width_150",
     [](resource_test& t) {
       t.def("defs/world/vegetation.def", "vegetation",
             "look_count:\"1\"\nlook0:\"grass;3;100;500;50;80;false;false;false;true;TRUE\"\n"
             "sprite3:\"/materials/grass.mat;300;120;4\"\n");
     },
     [](resource_test& t, resource_server_t& s) {
       const vegetation_look_t& v = s.vegetation_looks[0];
       // The look's second field, 3, picks the line sprite3, which holds the material, width,
       // height and variant count. The width of 300 is stored halved, so code that uses it must
       // not halve it again.
       EXPECT_FLOAT_EQ(v.half_width, 150);
       EXPECT_FLOAT_EQ(v.height, 120);
       EXPECT_EQ(v.variants, 4);
       EXPECT_FLOAT_EQ(v.across_start, 100);
       EXPECT_FLOAT_EQ(v.across_end, 500);
       EXPECT_FLOAT_EQ(v.across_spacing, 50);
       EXPECT_FLOAT_EQ(v.along_spacing, 80);
       // Of the look's five booleans just the last two are true, and they give these two flags.
       EXPECT_EQ(v.flags, VEGETATION_SOLID | VEGETATION_SORTED);
       EXPECT_EQ(t.item_name(v.material), "/materials/grass.mat");
     }},
    {"empty_target_4_stays_null_and_5_to_8_are_read",
     [](resource_test& t) {
       t.bone_model("models/target.zsm", "");
       std::string body;
       // Slot 4 gets an empty value in the middle of the run, which must not end the reading: the
       // slots after it are loaded as well.
       for (int k = 0; k < 9; ++k)
         body += "target" + std::to_string(k) + ":\"" + (k == 4 ? "" : "/models/target.zsm;-") + "\"\n";
       t.def("defs/world/targets.def", "targets", body);
     },
     [](resource_test&, resource_server_t& s) {
       // Both sides are booleans, so this demands a null model at 4 and a loaded one everywhere
       // else.
       for (int k = 0; k < TARGET_SLOTS; ++k) EXPECT_EQ(s.target_models[k] == nullptr, k == 4) << k;
     }},
    {"headquarters_boxes_are_compact",
     [](resource_test& t) {
       // The lone bmn0 is dropped, and the pairs 1 and 2 become boxes 0 and 1.
       t.bone_model("models/hq.zsm", "bmn0 0 0 0\nbmn1 0 0 0\nbmx1 10 20 30\nbmn2 0 0 0\nbmx2 2 2 2\n");
       t.def("defs/world/headquarters.def", "headquarters", "level1:\"/models/hq.zsm;-\"\n");
     },
     [](resource_test&, resource_server_t& s) {
       // The file gives level1 alone, so level 0 has no model and the levels keep their own
       // numbers.
       EXPECT_EQ(s.headquarters[0].model, nullptr);
       const headquarters_level_t& h = s.headquarters[1];
       ASSERT_EQ(h.box_count, 2);
       expect_point(h.box_sizes[0], 10, 20, 30);
       expect_point(h.box_sizes[1], 2, 2, 2);
     }},
    {"counts_out_of_range_read_0",
     [](resource_test& t) {
       // A count outside 0 .. 65535 reads as 0 and is not cut to 16 bits, which would have turned
       // 70000 into 4464. The good count in the same file is still used.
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
    {"model_with_ten_parts_keeps_eight",
     [](resource_test& t) {
       t.bone_model("models/ten.zsm", "", 10);
       t.def("defs/world/models.def", "models", "model_count:\"1\"\nmodel0:\"/models/ten.zsm\"\n");
     },
     [](resource_test&, resource_server_t& s) {
       ASSERT_EQ(s.count(RS_MODELS), 1);
       const model_def_t& m = s.models[0];
       EXPECT_STREQ(m.path, "/models/ten.zsm");
       EXPECT_EQ(m.part_count, 8);
       // A box has 4 vertices and 2 triangles on each of 6 faces, so 24 vertices and 36 indices a
       // part. The totals cover the eight parts kept, not the ten in the model.
       EXPECT_EQ(m.total_vertices, 8 * 24);
       EXPECT_EQ(m.total_indices, 8 * 36);
       EXPECT_EQ(m.meshes[COLL_MESH].vertex_count, 0);
       // Without a part named coll the mesh is empty and its pointer null, so users have to look
       // at the count first.
       EXPECT_EQ(m.meshes[COLL_MESH].triangles, nullptr);
     }},
    {"coll_and_wcoll_triangles_keep_the_model_order_facing_out",
     [](resource_test& t) {
       // The capital in Coll is deliberate input: the names are matched without regard to case.
       // The two collision parts sit between the visible ones to test the numbering of the parts
       // that remain.
       t.model("models/silo.zsm", box_model({"body", "Coll 0 0 0 20 20 20", "wcoll 0 0 0 4 4 4", "roof"}));
       t.def("defs/world/models.def", "models", "model_count:\"1\"\nmodel0:\"/models/silo.zsm\"\n");
     },
     [](resource_test&, resource_server_t& s) {
       const model_def_t& m = s.models[0];
       EXPECT_EQ(m.part_count, 2);
       c_item_t* inst = model_item("/models/silo.zsm");
       // info and coll point into the pinned model, so the comparing has to be finished before the
       // unpin and free at the end.
       zsm_model_t* info = pin_model(inst);
       ASSERT_NE(info, nullptr);
       const zsm_mesh_part_t& coll = info->mesh->parts[1];
       ASSERT_EQ(m.meshes[COLL_MESH].vertex_count, static_cast<int32_t>(coll.vertex_count));
       ASSERT_EQ(m.meshes[COLL_MESH].index_count, 36);
       // ODE's front side is counter-clockwise: every face of the box faces out of it.
       const float* v = m.meshes[COLL_MESH].vertices;
       // Three indices make a triangle. Each is compared with the model's own index at the same
       // place, so neither the order of the triangles nor their winding may change on the way.
       for (int k = 0; k < 36; k += 3) {
         for (int j = 0; j < 3; ++j) EXPECT_EQ(m.meshes[COLL_MESH].triangles[k + j], coll.indices[k + j]);
         const float* a = v + 3 * m.meshes[COLL_MESH].triangles[k];
         const float* b = v + 3 * m.meshes[COLL_MESH].triangles[k + 1];
         const float* c = v + 3 * m.meshes[COLL_MESH].triangles[k + 2];
         const float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, w[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
         const float n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
         // n is the cross product of two edges. The box is centred on the origin, so a face looks
         // outward when n and the sum of its corners point the same way. Dividing the sum by 3 to
         // get the middle would not change the sign.
         EXPECT_GT(n[0] * (a[0] + b[0] + c[0]) + n[1] * (a[1] + b[1] + c[1]) + n[2] * (a[2] + b[2] + c[2]), 0.0f) << k;
       }
       EXPECT_FLOAT_EQ(m.meshes[COLL_MESH].vertices[0], coll.positions[0]);
       EXPECT_EQ(m.meshes[WCOLL_MESH].index_count, 36);
       // Collision parts take no visible slot, so visible part 1 is part 3 of the model, the roof.
       EXPECT_FLOAT_EQ(m.parts[1].positions[1], info->mesh->parts[3].positions[1]);
       unpin_model(inst);
       free_model(inst);
     }},
    {"model_looks_materials_flare_sound_and_corners",
     [](resource_test& t) {
       // Three parts here and one in the other model, so the materials listed in look0 and look3
       // match and only the single one of look2 is reported. This model has one noweather bone,
       // the other has both corners.
       t.model("models/m.zsm", box_model({"a", "b", "c"}, {"flare 1 2 3", "noweather0 5 5 5"}));
       t.model("models/w.zsm", box_model({"a"}, {"noweather0 -1 0 -1", "noweather1 1 2 1"}));
       t.def("defs/world/models.def", "models",
             "model_count:\"2\"\nmodel0:\"/models/m.zsm\"\nmodel1:\"/models/w.zsm\"\nmaterial_count:\"1\"\n"
             "material0:\"/materials/m.mat;extra\"\nflare_count:\"1\"\n"
             "flare0:\"/materials/f.mat:60:40:false:true:TRUE:0.5:0.25:1:7\"\nlook_count:\"4\"\n"
             "look0:\"plain:0:1-2-5:-1:-\"\nlook1:\"loud:0:0-0-0:0:/sounds/hum.ogg|loop\"\n"
             "look2:\"short:0:1:-1:-\"\nlook3:\"sheltered:1:0:-1:/sounds/x.ogg\"\n");
     },
     [](resource_test& t, resource_server_t& s) {
       const model_look_t& a = s.model_looks[0];
       EXPECT_STREQ(a.name, "plain");
       EXPECT_EQ(a.model, 0);
       EXPECT_EQ(a.materials[0], 1);
       EXPECT_EQ(a.materials[1], 2);
       EXPECT_EQ(a.materials[2], 5);
       // The slots after the listed materials read -1, so 0 is left to mean the first material.
       for (int k = 3; k < LOOK_MATERIALS; ++k) EXPECT_EQ(a.materials[k], -1) << k;
       EXPECT_EQ(a.flare, -1);
       EXPECT_STREQ(a.sound, "");
       EXPECT_EQ(a.sound_flag, 0);
       expect_point(a.flare_point, 1, 2, 3);
       // One corner alone makes no area.
       expect_point(a.no_weather[0], 0, 0, 0);
       expect_point(a.no_weather[1], 0, 0, 0);
       EXPECT_STREQ(s.model_looks[1].sound, "/sounds/hum.ogg");
       // Any text after the bar sets the flag in this row and the mover one; look3 has a sound
       // without a bar and gets 0.
       EXPECT_EQ(s.model_looks[1].sound_flag, 1);
       EXPECT_EQ(s.model_looks[1].flare, 0);
       EXPECT_STREQ(s.model_looks[3].sound, "/sounds/x.ogg");
       EXPECT_EQ(s.model_looks[3].sound_flag, 0);
       expect_point(s.model_looks[3].no_weather[0], -1, 0, -1);
       expect_point(s.model_looks[3].no_weather[1], 1, 2, 1);
       // The four looks give one such line in all, so the matching ones are not reported by
       // mistake.
       EXPECT_EQ(count_lines(t, "wrong model look definition"), 1);
       EXPECT_TRUE(t.log.contains(
           "wrong model look definition (look2). Model0 has 3 parts, but look defines 1 materials"));
       EXPECT_EQ(t.item_name(s.model_materials[0]), "/materials/m.mat");
       const model_flare_t& f = s.model_flares[0];
       EXPECT_EQ(t.item_name(f.material), "/materials/f.mat");
       // The three booleans of the line are false, true and TRUE, which leave two flags set.
       EXPECT_EQ(f.flags, MODEL_FLARE_BLINK | MODEL_FLARE_DAY);
       EXPECT_FLOAT_EQ(f.size[0], 60);
       EXPECT_FLOAT_EQ(f.size[1], 40);
       EXPECT_FLOAT_EQ(f.on_time, 0.5f);
       EXPECT_FLOAT_EQ(f.off_time, 0.25f);
       EXPECT_FLOAT_EQ(f.extra_off_time, 1.0f);
       EXPECT_EQ(f.value, 7);
     }},
    {"railing_pieces_looks_and_refusals",
     [](resource_test& t) {
       // The coll box is 100 high and the rail 10, so the heights read back later tell which of
       // the two was used for collision.
       t.model("models/rail.zsm", box_model({"rail 0 50 50 10 10 100", "coll 0 50 50 12 100 100"}));
       t.model("models/rail_nocoll.zsm", box_model({"rail", "post"}));
       t.model("models/one.zsm", box_model({"only 0 0 50 10 10 100"}));
       t.def("defs/world/railings.def", "railings",
             "look_count:\"2\"\nlook0:\"guard;0;0;true\"\nlook1:\"fence;1;1\"\n"
             "material0:\"/materials/rail.mat\"\nmaterial1:\"/materials/fence.mat;framed\"\nmodel_count:\"3\"\n"
             "start0:\"/models/rail.zsm\"\ncenter0:\"/models/rail.zsm\"\nend0:\"/models/rail.zsm\"\n"
             "start1:\"/models/rail.zsm\"\ncenter1:\"/models/rail_nocoll.zsm\"\nend1:\"/models/rail.zsm\"\n"
             "start2:\"/models/one.zsm\"\ncenter2:\"/models/one.zsm\"\nend2:\"/models/one.zsm\"\n");
     },
     [](resource_test& t, resource_server_t& s) {
       // A material line with a single field sets one flag, and the look's own fourth field sets
       // the other. The second look has neither: its material line has a second field and its own
       // line stops after three.
       EXPECT_EQ(s.railing_looks[0].flags, RAILING_ONE_FIELD_MATERIAL | RAILING_LOOK_FLAG);
       EXPECT_EQ(s.railing_looks[1].flags, 0);
       EXPECT_EQ(t.item_name(s.railing_looks[1].material), "/materials/fence.mat");
       EXPECT_EQ(s.railing_looks[1].model, 1);
       const railing_model_t& r = s.railing_models[0];
       ASSERT_NE(r.block, nullptr);
       for (const railing_piece_t& p : r.pieces) {
         EXPECT_EQ(p.visible.vertex_count, 24);
         EXPECT_EQ(p.coll_index_count, 36);
         // Each part's own z range: 0 .. 100.
         float lo = 2, hi = -1;
         // lo and hi start at 2 and -1, outside the range of a parameter, so values that were not
         // written in range cannot pass for 0 and 1.
         for (int v = 0; v < 24; ++v) lo = std::fmin(lo, p.visible.z_params[v]), hi = std::fmax(hi, p.visible.z_params[v]);
         EXPECT_EQ(lo, 0.0f);
         EXPECT_EQ(hi, 1.0f);
         float top = 0;
         // The coll box is centred at y 50 and 100 high, so it reaches 100. The visible rail would
         // stop at 50 + 5 = 55.
         for (int v = 0; v < p.coll_vertex_count; ++v) top = std::fmax(top, p.coll_vertices[3 * v + 1]);
         EXPECT_FLOAT_EQ(top, 100.0f);
       }
       // One bad piece refuses the whole railing model: start and end are fine here, but the
       // centre has two parts and none is named coll.
       EXPECT_EQ(s.railing_models[1].block, nullptr);
       EXPECT_TRUE(t.log.contains("/models/rail_nocoll.zsm: a two-part railing piece needs a part named \"coll\""));
       // The three lines come from the one-part model, which serves as start, centre and end. The
       // model without coll has two parts and is not among them.
       EXPECT_EQ(count_lines(t, "zsm_get_num_parts(mi[kk]->model_info) != 2"), 3);
       const railing_piece_t& one = s.railing_models[2].pieces[1];
       // A one-part piece is reported but still loaded, and its single part serves for both
       // drawing and collision.
       EXPECT_EQ(one.visible.vertex_count, 24);
       EXPECT_EQ(one.coll_vertex_count, 24);
     }},
    {"buildings_models_looks_and_schemes",
     [](resource_test& t) {
       // The roof reaches past the walls on both ends: its z runs from 200 - 300 = -100 to 500 and
       // its x is 500 wide. These make the length of 600 and the width of 500.
       t.model("models/house.zsm", box_model({"walls 0 100 200 400 200 400", "coll 0 0 0 1 1 1", "roof 0 250 200 500 100 600"}));
       // This model has no coll part, so its collision points come from the bones. The d0 and d1
       // bones set its width.
       t.model("models/shop.zsm", box_model({"front 0 0 50 300 10 100"},
                                            {"bmn0 -10 0 0", "bmx0 10 20 100", "bmn1 0 0 0", "d0 -100 0 0", "d1 50 0 0"}));
       // The text is left without its closing quote. The definition call below adds one more entry
       // and then the quote.
       std::string schemes = "scheme_count:\"2\"\nscheme0:\"three:0; 2;1\"\nscheme1:\"many:";
       for (int k = 0; k < 20; ++k) schemes += (k ? ";" : "") + std::to_string(k % 3);
       t.def("defs/world/buildings.def", "buildings",
             "model_count:\"2\"\nmodel0:\"/models/house.zsm\"\nmodel1:\"/models/shop.zsm;front\"\n"
             "material_count:\"1\"\nmaterial0:\"/materials/wall.mat\"\nlook_count:\"3\"\n"
             "look0:\"house:0:0-0\"\nlook1:\"shop:1:0\"\nlook2:\"bad:1:0-0\"\n" + schemes + ";7\"\n");
     },
     [](resource_test& t, resource_server_t& s) {
       const building_model_t& h = s.building_models[0];
       EXPECT_EQ(h.part_count, 2);
       EXPECT_FLOAT_EQ(h.length, 600);
       EXPECT_FLOAT_EQ(h.width, 500);
       EXPECT_EQ(h.coll_index_count, 36);
       // The second field of a model line decides this: house has none and gets 1, shop has one
       // and gets 0.
       EXPECT_EQ(h.variant, 1);
       // Over the visible parts' common z range -100 .. 500.
       for (int v = 0; v < h.parts[0].vertex_count; ++v)
         EXPECT_NEAR(h.parts[0].z_params[v], (h.parts[0].positions[3 * v + 2] + 100) / 600, 1e-6) << v;
       const building_model_t& b = s.building_models[1];
       EXPECT_EQ(b.variant, 0);
       // The width is the distance from d0 to d1, 50 - -100 = 150, and not the 300 of the box
       // itself. The length still comes from the part's z range, 0 .. 100.
       EXPECT_FLOAT_EQ(b.width, 150);
       EXPECT_FLOAT_EQ(b.length, 100);
       // Each bmn bone gives two points, its min and its max, so vertices 0 and 1 are pair 0 and
       // vertices 2 and 3 are pair 1. They carry no indices: this is a point list, not a mesh.
       ASSERT_EQ(b.coll_vertex_count, 4);
       EXPECT_EQ(b.coll_index_count, 0);
       expect_point(&b.coll_vertices[3], 10, 20, 100);
       expect_point(&b.coll_vertices[9], 0, 0, 0);  // no "bmx1": the origin
       EXPECT_EQ(b.coll_z_params[1], 1.0f);
       EXPECT_EQ(b.coll_z_params[0], 0.0f);
       EXPECT_TRUE(t.log.contains("wrong look definition (look2). Model1 has 1 parts, but look defines 2 materials"));
       EXPECT_EQ(count_lines(t, "wrong look definition"), 1);
       const building_scheme_t& a = s.building_schemes[0];
       // The count is kept as a float, hence the float comparison.
       EXPECT_FLOAT_EQ(a.look_count, 3.0f);
       EXPECT_EQ(a.looks[1], 2);
       const building_scheme_t& m = s.building_schemes[1];
       EXPECT_FLOAT_EQ(m.look_count, 16.0f);
       // Entry 15 was written as 15 % 3 = 0.
       EXPECT_EQ(m.looks[15], 0);
       // The 21st entry, 7, is past the 16 kept: not read, not reported.
       EXPECT_FALSE(t.log.contains("wrong look index"));
     }},
    {"scheme_look_outside_the_table_is_reported_and_kept",
     [](resource_test& t) {
       t.def("defs/world/buildings.def", "buildings",
             "look_count:\"1\"\nlook0:\"x:0:\"\nscheme_count:\"1\"\nscheme0:\"s:0;4;-1\"\n");
     },
     [](resource_test& t, resource_server_t& s) {
       // There is one look, so 0 is the only valid index, and both 4 and -1 are reported.
       EXPECT_EQ(count_lines(t, "wrong look index (scheme0) points to invalid building look"), 2);
       // The bad index is not replaced, so code that follows a scheme to its looks can meet a
       // value outside the table.
       EXPECT_EQ(s.building_schemes[0].looks[1], 4);
       EXPECT_FLOAT_EQ(s.building_schemes[0].look_count, 3.0f);
     }},
    {"sign_models_boxes_flares_rows_and_signs",
     [](resource_test& t) {
       // board1, arrow0 and road0 are left out on purpose, to show which tables keep a gap and
       // which close it.
       t.model("models/board.zsm", box_model({"board", "arrow1", "road2"},
                                              {"board0 0 50 0", "board2 0 10 0", "bmn0 -10 0 0", "bmx0 10 20 2",
                                               "bmn1 0 0 0", "bmx1 4 4 4", "flare0 1 1 1", "flare1 2 2 2"}));
       t.model("models/plain.zsm", box_model({"plate"}, {"bmn0 -1 -1 -1", "bmn1 0 0 0", "flare1 3 3 3"}));
       t.def("defs/world/signs.def", "signs",
             "sign_model_count:\"2\"\nsign_model0:\"3;0;true;2;/models/board.zsm\"\n"
             "sign_model1:\"0;3;false;-1;/models/plain.zsm\"\nsign_count:\"2\"\n"
             "sign0:\"six:0:a-b-c-d-e-f\"\nsign1:\"lost:5:a\"\n"
             "sign_materiala:\"/materials/a.mat\"\nsign_materialb:\"/materials/b.mat\"\n"
             "sign_materialc:\"/materials/c.mat\"\nsign_materiald:\"/materials/d.mat\"\n"
             "sign_materiale:\"/materials/e.mat\"\n");
     },
     [](resource_test& t, resource_server_t& s) {
       const sign_model_t& b = s.sign_models[0];
       EXPECT_EQ(b.board_rows, 3);
       EXPECT_EQ(b.upright, 1);
       EXPECT_EQ(b.flare, 2);
       ASSERT_NE(b.model, nullptr);
       expect_point(b.board_positions[0], 0, 50, 0);
       // Boards keep the number of their bone: the missing board1 leaves the origin at index 1
       // instead of moving board2 down.
       expect_point(b.board_positions[1], 0, 0, 0);
       // Arrow and road parts are stored as part numbers under the digit in their name. Part
       // number 0 is valid, so -1 marks a digit with no part.
       EXPECT_EQ(b.arrow_parts[0], -1);
       EXPECT_EQ(b.arrow_parts[1], 1);
       EXPECT_EQ(b.road_parts[2], 2);
       EXPECT_EQ(b.box_count, 2);
       expect_point(b.box_sizes[0], 20, 20, 2);
       expect_point(b.box_centres[0], 0, 10, 1);
       EXPECT_EQ(b.flare_count, 2);
       expect_point(b.flare_points[1], 2, 2, 2);
       const sign_model_t& p = s.sign_models[1];
       EXPECT_EQ(p.kind, SIGN_KIND_FLAT);
       EXPECT_EQ(p.box_count, 1);
       // The model has flare1 but no flare0 and counts no flares, unlike a road model, where
       // light1 alone makes one light.
       EXPECT_EQ(p.flare_count, 0);
       EXPECT_EQ(p.arrow_parts[0], -1);
       // The min is -1 on each axis and the missing max is 0, so the size is 0 - -1 = 1.
       expect_point(p.box_sizes[0], 1, 1, 1);  // "bmx0" missing: the origin
       const sign_def_t& six = s.signs[0];
       EXPECT_STREQ(six.name, "six");
       EXPECT_EQ(t.item_name(six.materials[3]), "/materials/d.mat");
       // A model index outside the table is logged but kept, so it has to be checked before use.
       // The sign names one material, and its second slot stays null.
       EXPECT_EQ(s.signs[1].model, 5);
       EXPECT_EQ(s.signs[1].materials[1], nullptr);
       EXPECT_TRUE(t.log.contains("Wrong sign look1 (model id =  5)."));
       EXPECT_EQ(count_lines(t, "Wrong sign look"), 1);
     }},
    {"hinge_box_from_its_bones_or_zero",
     [](resource_test& t) {
       t.model("models/gate.zsm", box_model({"leaf"}, {"bmn0 0 0 -2", "bmx0 400 200 2"}));
       t.model("models/bare.zsm", box_model({"leaf"}, {"bmn0 1 1 1"}));
       t.def("defs/world/hinges.def", "hinges",
             "model_count:\"3\"\nmodel0:\"gate;/models/gate.zsm;/materials/gate.mat\"\nmodel1:\"bare;/models/bare.zsm\"\n"
             "model2:\"lost;/models/none.zsm\"\n");
     },
     [](resource_test& t, resource_server_t& s) {
       ASSERT_EQ(s.count(RS_HINGES), 3);
       EXPECT_STREQ(s.hinges[0].name, "gate");
       // The box runs from 0 to 400, 0 to 200 and -2 to 2, which gives the size 400, 200, 4 and
       // the middle 200, 100, 0.
       expect_point(s.hinges[0].box_size, 400, 200, 4);
       expect_point(s.hinges[0].box_centre, 200, 100, 0);
       // Here an incomplete pair gives no box at all. Taking a missing max as the origin, as sign
       // models do, would give a size of -1.
       expect_point(s.hinges[1].box_size, 0, 0, 0);
       expect_point(s.hinges[1].box_centre, 0, 0, 0);
       EXPECT_TRUE(t.log.contains("hinges.def: model1: /models/bare.zsm lacks the bones bmn0 and bmx0"));
       // A missing model file does not remove the entry: the hinge keeps its name and its index,
       // and has a null model.
       EXPECT_STREQ(s.hinges[2].name, "lost");
       EXPECT_EQ(s.hinges[2].model, nullptr);
     }},
    {"prefab_looks_slots_and_an_empty_entry",
     [](resource_test& t) {
       prefab_bytes_t p;
       p.point_types = {2};
       // The file is written from the prefab builder's bytes as a string, which may hold zeros.
       t.file("prefabs/dock.pfb", p.text());
       t.def("defs/world/prefabs.def", "prefabs",
             "prefab_count:\"3\"\nprefab0:\"/prefabs/dock.pfb\"\nprefab1:\"\"\nprefab2:\"/prefabs/none.pfb\"\n"
             "material_count:\"1\"\nmaterial0:\"/materials/lot.mat;x\"\nlook_count:\"3\"\n"
             "look0:\"dock:0|road1:3|misc0:5\"\nlook1:\"odd:1|glass:2|terrain9:4|blocker0:6\"\n");
     },
     [](resource_test& t, resource_server_t& s) {
       EXPECT_EQ(s.prefabs[0].point_count, 1);
       EXPECT_STREQ(s.prefabs[0].path, "/prefabs/dock.pfb");
       // An empty entry and a missing file both keep their slot, so the numbers of the prefabs
       // after them do not shift.
       EXPECT_EQ(s.prefabs[1].block, nullptr);
       EXPECT_STREQ(s.prefabs[1].path, "");
       EXPECT_TRUE(t.log.contains("Cannot open /prefabs/none.pfb."));
       EXPECT_EQ(t.item_name(s.prefab_materials[0]), "/materials/lot.mat");
       const prefab_look_t& a = s.prefab_looks[0];
       EXPECT_STREQ(a.name, "dock");
       EXPECT_EQ(a.prefab, 0);
       // The slot is the material code, 8 for each category plus the digit: road1 is 9 and misc0
       // is 24. Every slot not named has to be -1.
       for (int k = 0; k < prefab_look_slots; ++k) EXPECT_EQ(a.materials[k], k == 9 ? 3 : k == 24 ? 5 : -1) << k;
       EXPECT_EQ(s.prefab_looks[1].materials[32], 6);
       // An unknown name is skipped by itself: blocker0, which comes after both bad names, still
       // reaches slot 32.
       EXPECT_TRUE(t.log.contains("look1: part material glass has no slot; ignored"));
       EXPECT_TRUE(t.log.contains("look1: part material terrain9 has no slot; ignored"));
       // A look the file does not give reads -1 and has no name.
       EXPECT_STREQ(s.prefab_looks[2].name, "");
       // look_count is 3 while two looks are written, so the third has to be set to -1 by the
       // loader, since 0 would mean the first prefab.
       EXPECT_EQ(s.prefab_looks[2].prefab, -1);
       EXPECT_EQ(s.prefab_looks[2].materials[0], -1);
     }},
    {"each_missing_fixed_index_warns_once",
     [](resource_test& t) {
       // The count is given without any sign lines. The missing check goes by the size of the
       // table, so indices below 40 pass though their entries are empty.
       std::string signs = "sign_count:\"40\"\n";
       t.def("defs/world/signs.def", "signs", signs);
       t.def("defs/world/roads.def", "roads", "material_count:\"10\"\n");
     },
     [](resource_test& t, resource_server_t&) {
       // The seven lines cover signs, prefabs and road materials together, so a repeated or extra
       // warning breaks the sum.
       EXPECT_EQ(count_lines(t, " is missing ("), 2 + 4 + 1) << t.log.text();
       EXPECT_TRUE(t.log.contains("sign 45 is missing (40 loaded): the open weigh station goes without it"));
       EXPECT_FALSE(t.log.contains("sign 25 is missing"));
       EXPECT_FALSE(t.log.contains("sign 38 is missing"));
       EXPECT_FALSE(t.log.contains("sign 36 is missing"));
       EXPECT_TRUE(t.log.contains("prefab 35 is missing (0 loaded): the weigh station goes without it"));
       EXPECT_TRUE(t.log.contains("road material 12 is missing (10 loaded)"));
       // Ten materials have the indices 0 .. 9, so 9 is the last one present, while 12 is
       // reported.
       EXPECT_FALSE(t.log.contains("road material 9 is missing"));
     }},
    {"index_minus_1_of_every_material_table_is_not_found",
     [](resource_test&) {},
     [](resource_test& t, resource_server_t& s) {
       // These tables have an entry in front of the one they point to, even when nothing was
       // loaded. A material index of -1 can therefore be looked up like the others and gives the
       // not-found material.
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
       // A second server is loaded beside the first, so a table that depended on earlier draws or
       // on the time would differ.
       resource_server_t again;
       again.load();
       // A generator started from the same seed must give the table's values in order, so the
       // table is its first random_table_size draws and nothing is drawn before them.
       randomizer_t r(random_table_seed);
       for (int k = 0; k < random_table_size; ++k) {
         EXPECT_EQ(s.random_table[k], again.random_table[k]);
         EXPECT_EQ(s.random_table[k], r.rand());
       }
       // This server belongs to the case and not to the fixture, so it is unloaded here.
       again.unload();
     }},
};

class resource_case_test : public resource_test, public ::testing::WithParamInterface<resource_case_t> {};

TEST_P(resource_case_test, loads_as_the_case_says) {
  GetParam().files(*this);
  // A failed ASSERT inside files only leaves that lambda, so without this test the server would
  // load half-written input.
  if (HasFatalFailure()) return;
  // load() is an argument of the call, so it has finished before the check starts.
  GetParam().check(*this, load());
}

// The row's name becomes part of the test's name, so it has to be unique and hold just letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(cases, resource_case_test, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<resource_case_t>& i) { return std::string(i.param.name); });

struct report_case_t {
  int64_t bytes;
  int32_t kb;
};

struct z_case_t {
  float z;
  float param;
};

TEST(resource_server, z_parameters_snap_to_0_and_1_and_a_flat_range_gives_0) {
  // Results near the ends snap: 99.95 of 100 is 0.9995 and becomes 1, 0.05 is 0.0005 and becomes
  // 0, but 0.2 stays at 0.002.
  for (z_case_t c : {z_case_t{99.95f, 1.0f}, {0.05f, 0.0f}, {50.0f, 0.5f}, {0.0f, 0.0f}, {100.0f, 1.0f}, {0.2f, 0.002f}}) {
    const float p[3] = {0, 0, c.z};
    // No correct result is -1, so an output that was not written shows.
    float out = -1;
    compute_z_params(1, p, &out, 0.0f, 100.0f);
    EXPECT_FLOAT_EQ(out, c.param) << c.z;
  }
  const float flat[6] = {0, 0, 5, 1, 1, 5};
  float out[2] = {-1, -1};
  // The upper end is one float step above 5, so the range is tiny but not zero, and both vertices
  // still have to give 0.
  compute_z_params(2, flat, out, 5.0f, 5.0000005f);
  EXPECT_EQ(out[0], 0.0f);
  EXPECT_EQ(out[1], 0.0f);
}

TEST(resource_server, memory_report_rounds_toward_zero) {
  // A kilobyte is 1024 bytes here and the rest is dropped: 1023 gives 0, not 1.
  for (report_case_t c : {report_case_t{1023, 0}, {1024, 1}, {2048, 2}, {0, 0}}) EXPECT_EQ(memory_report_kb(c.bytes), c.kb);
}

struct rgb_case_t {
  float r, g, b;
  uint32_t packed;
};

TEST(resource_server, pack_rgb_rounds_and_clamps_each_component) {
  // Red goes into the lowest byte, then green, then blue. Half of 255 is 127.5 and rounds to 128,
  // so red 1 and green 0.5 give 0x80FF. Each component is clamped before packing: a red of 2 stays
  // 0xFF and does not spill into green.
  for (rgb_case_t c : {rgb_case_t{1.0f, 0.5f, 0.0f, 0x80FFu},
                       {2.0f, 0.0f, 0.0f, 0xFFu},
                       {-1.0f, 0.0f, 0.0f, 0x0u},
                       {0.0f, 0.0f, 1.0f, 0xFF0000u},
                       {0.0f, -0.5f, 3.0f, 0xFF0000u}})
    EXPECT_EQ(pack_rgb(c.r, c.g, c.b), c.packed) << c.r << " " << c.g << " " << c.b;
}

}  // namespace
