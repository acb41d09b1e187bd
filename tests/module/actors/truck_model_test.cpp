// Truck models assembled from make description files: small makes written
// here, and the shipped sample makes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "base/engine_api.h"
#include "base/makes.h"
#include "base/text_util.h"
#include "base/truck_model.h"
#include "box_text.h"
#include "engine/vfs/temp_tree.h"
#include "module/frame/module_fixture.h"
#include "snd/snd_state.h"
#include "support/log_capture.h"
#include "vx/codes.h"
#include "vx/item.h"
#include "vx/zsm.h"

namespace {

using names_t = std::vector<std::string>;

// A tiny sound the silent device can time.
std::string wav_bytes() {
  // Both helpers write the lowest byte first, the order a RIFF file uses for its numbers.
  auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
  const std::string data(200, '\0');
  // Uncompressed mono at 8000 samples a second and 16 bits, hence 16000 bytes a second and 2 bytes
  // a sample. The RIFF size leaves out its own first 8 bytes: 36 of header plus 200 of data is
  // 236. The 200 bytes are 100 samples, or 12.5 ms.
  return "RIFF" + u32(36 + static_cast<uint32_t>(data.size())) + "WAVEfmt " + u32(16) + u16(1) + u16(1) + u32(8000) +
         u32(16000) + u16(2) + u16(16) + "data" + u32(static_cast<uint32_t>(data.size())) + data;
}

// The bones bmn and bmx with the same number are opposite corners of one box. Box 0 runs from
// (-100, 50, -300) to (100, 150, 400), so its size is (200, 100, 700) and its centre (0, 100, 50).
// There is no wiper0 bone and no brace_off part, so the tests can see what an absent name gives.
const char* const chassis_text = R"(
bone root - 0 0 0
bone bmn0 root -100 50 -300
bone bmx0 root 100 150 400
bone bmn1 root -100 150 -300
bone bmx1 root 100 300 -100
bone fwheel0 root -90 50 -200
bone fwheel1 root 90 50 -200
bone wheel0 root -90 50 200
bone wheel1 root 90 50 200
bone trailer root 0 130 300
bone roofcam root 0 350 -200
bone wiper1 root 40 250 -300
part body root -
box 0 100 0 200 100 700
part driver root -
box 0 200 -200 40 60 40
part brace_on root -
box 0 0 0 10 10 10
)";

// Has no box corners, one front wheel and no rear wheels, which is too little for a usable truck
// or trailer.
const char* const bare_text = R"(
bone root - 0 0 0
bone fwheel0 root -90 50 -200
part body root -
box 0 0 0 10 10 10
)";

// Two high parts and one low part, so that a switch of detail has something to show on either
// side.
const char* const wheel_text = R"(
bone hub - 0 0 0
part high0 hub -
box 0 0 0 30 100 100
part high1 hub -
box 0 0 0 30 60 60
part low hub -
box 0 0 0 30 96 96
)";

// Has no low part, so switching the detail has to log it.
const char* const wheel_nolow_text = R"(
bone hub - 0 0 0
part high0 hub -
box 0 0 0 30 100 100
)";

// lamp2 is missing: the flares stop at lamp1 though lamp3 exists.
const char* const lamps_text = R"(
bone root - 0 0 0
bone lamp0 root 10 20 30
bone lamp1 root -10 20 30 0 1 0 90
bone lamp3 root 0 0 0
part lamps root -
box 0 0 0 1 1 1
)";

// Lacks the h_rpm and wiper1 bones and the dr part, whose indices must come out as -1.
const char* const interior_text = R"(
bone cab - 0 0 0
bone sw cab 0 0 0
bone h_mph cab 0 0 0
bone cc cab 0 0 0
bone wiper0 cab 0 0 0
part dash cab -
box 0 0 0 10 10 10
part d cab -
box 0 0 0 1 1 1
part dl cab -
box 0 0 0 1 1 1
part visor cab -
box 0 0 0 1 1 1
part n_shield cab -
box 0 0 0 1 1 1
part l_cover cab -
box 0 0 0 1 1 1
)";

// Has smoke1 without smoke0, to show that a gap at the start does not hide the later point.
const char* const pipes_text = R"(
bone p - 0 0 0
bone smoke1 p 5 300 0
part stack p -
box 0 0 0 1 1 1
)";

// A description counts only under the name accessory. The variant nodesc, written by SetUp with
// another name, is left out of the model for that reason.
std::string accessory(const std::string& body) { return "def accessory {\n" + body + "\n}\n"; }

// Each test gets a temporary data tree with one make, volta, and its shared wheels. build() makes
// the models and keeps them in a list; TearDown deletes them and then checks that the shared wheel
// tables and the item count are back where they began. A test that deletes a model early has to go
// through drop().
class truck_model_test : public module_test {
 protected:
  void SetUp() override {
    module_test::SetUp();
    tree.mount();
    // An entry is the model file, then material files, then a number. The materials go to the
    // parts in turn: in wheelf0 the second one, rim.mat, lands on high1. The names may be left
    // out, as in wheelr1, where 8 is the number.
    put("makes/wheels/description.def",
        "def wheels {\n wheelf0:\"wheel.zsm:tyre.mat:rim.mat:tyre.mat:5\"\n wheelr0:\"wheel.zsm:tyre.mat:5\"\n"
        " wheelr1:\"nolow.zsm:8\"\n}\n");
    put_model("makes/wheels/wheel.zsm", wheel_text);
    put_model("makes/wheels/nolow.zsm", wheel_nolow_text);
    put("makes/wheels/tyre.mat", "def material { diffuse:\"0 0 0\" }\n");
    put("makes/wheels/rim.mat", "def material { diffuse:\"1 1 1\" }\n");
    put_model("makes/truck/volta/base/chassis.zsm", chassis_text);
    // The material list names a part and then one file per paint variant: 0 is red, 1 is blue.
    put("makes/truck/volta/base/!desc.def",
        accessory("type:\"base\" model:\"chassis.zsm\" power:10 handling:2 material0:\"body:red.mat:blue.mat\""));
    // The materials lie in the make's share folder, not beside the base that names them, so
    // finding them proves the fallback from the variant's folder to the share.
    put("makes/truck/volta/share/red.mat", "def material { diffuse:\"1 0 0\" }\n");
    put("makes/truck/volta/share/blue.mat", "def material { diffuse:\"0 0 1\" }\n");
    put("makes/truck/volta/wheels/!desc.def", accessory("type:\"wheels\" wheelf_idx:0 wheelr_idx:0 handling:1"));
    put("makes/truck/volta/engine/!desc.def", accessory("type:\"engine\" tank:400 power:300 handling:0.5"));
    put("makes/truck/volta/nodesc/!desc.def", "def other { type:\"engine\" }\n");
    put("makes/truck/share/flare.mat", "def material { diffuse:\"1 1 1\" }\n");
    // Taken before the first build, as the level the item count must return to in TearDown.
    items_before = vx_mm_item_count();
  }
  void TearDown() override {
    // The models have to go first: they hold the wheels and items that the checks below expect to
    // be released.
    for (truck_model_t* m : models) delete m;
    models.clear();
    EXPECT_EQ(truck_wheel_tables.users, 0);
    for (c_item_t* m : truck_wheel_tables.front) EXPECT_EQ(m, nullptr);
    // Everything a model loaded went with it.
    EXPECT_EQ(vx_mm_item_count(), items_before);
    // The module goes down before the item store is reset, and the tree it read from is unmounted
    // last.
    module_test::TearDown();
    vx_mm_reset();
    temp_tree_t::unmount();
  }

  void put(const std::string& rel, const std::string& text) { temp_tree_t::put(tree.base(), rel, text); }
  // Turns the text into the binary form the loader reads. A failing ASSERT leaves this helper but
  // not the calling test, which then goes on without the file.
  void put_model(const std::string& rel, const char* text) {
    zsmf::model_t m;
    std::string why;
    ASSERT_TRUE(zsmtool::parse_model(text, rel, &m, &why)) << why;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(zsmf::write_model(m, &bytes, &why)) << why;
    put(rel, std::string(bytes.begin(), bytes.end()));
  }

  truck_model_t* build(const names_t& variants, const char* make = "volta", const char* kind = "truck",
                       int material_variant = 0) {
    // build() takes an array of fixed-size names, so each string is copied into its own slot and
    // cut to fit. The array ends with this function while the model lives on.
    std::vector<char[TRUCK_VARIANT_NAME_SIZE]> names(variants.size());
    for (size_t i = 0; i < variants.size(); ++i) strncpy_z(names[i], variants[i].c_str(), TRUCK_VARIANT_NAME_SIZE);
    auto* m = new truck_model_t;
    // Listed before it is built, so TearDown frees it whatever the test does next.
    models.push_back(m);
    m->build(make, names.data(), static_cast<int>(names.size()), 0xFFFFFFFF, kind, material_variant);
    return m;
  }
  void drop(truck_model_t* m) {
    // Taken off the list before the delete, or TearDown would delete the same model again.
    std::erase(models, m);
    delete m;
  }
  static zsm_inst_t* inst(c_item_t* item) { return static_cast<zsm_inst_t*>(item->data); }
  static int part_of(c_item_t* item, const char* name) { return vxapi::zsm_part_find(vxapi::zsm_get_info(item), name); }
  static bool visible(c_item_t* item, const char* name) { return vxapi::zsm_part_get_visible(item, part_of(item, name)); }
  static std::string material_of(c_item_t* item, const char* part) {
    // The index goes straight into the array, so the part must exist in the model. A part without
    // a material gives an empty string.
    c_item_t* mat = inst(item)->part_materials[part_of(item, part)];
    return mat ? ci_get_name(mat) : "";
  }
  static int errors(const log_capture_t& log) {
    int n = 0;
    // The three searches are joined with ||, so a line that matches several of them still counts
    // once.
    for (const std::string& l : log.lines()) n += l.find("<truck_model_t>") != std::string::npos ||
                                                  l.find("Unable") != std::string::npos ||
                                                  l.find("no wheel") != std::string::npos;
    return n;
  }

  temp_tree_t tree;
  std::vector<truck_model_t*> models;
  int items_before = 0;
};

TEST_F(truck_model_test, empty_names_are_skipped_and_only_loaded_variants_count) {
  log_capture_t log;
  // Of the seven names, the two empty ones and nodesc take no slot. That leaves base in 0, wheels
  // in 1, missing as a null in 2 and engine in 3.
  truck_model_t* m = build({"base", "", "wheels", "", "nodesc", "missing", "engine"});
  // "missing" has no description file: it counts with an empty slot.
  EXPECT_EQ(m->part_count, 4);
  // The array has one place per name passed in, so it can be longer than part_count. Loops have to
  // stop at part_count.
  ASSERT_EQ(m->parts.size(), 7u);
  EXPECT_NE(m->parts[0], nullptr);
  EXPECT_NE(m->parts[1], nullptr);
  EXPECT_EQ(m->parts[2], nullptr);
  EXPECT_NE(m->parts[3], nullptr);
  EXPECT_TRUE(log.contains("Unable to load def: volta nodesc"));
  EXPECT_FLOAT_EQ(m->fuel_tank, 400.0f);
  // 10 from the base and 300 from the engine. Handling is 2 + 1 + 0.5 over base, wheels and
  // engine.
  EXPECT_FLOAT_EQ(m->sum_power(), 310.0f);
  EXPECT_FLOAT_EQ(m->handling, 3.5f);
  EXPECT_FLOAT_EQ(m->sum_handling(), 3.5f);
  EXPECT_STREQ(m->make, "volta");
  EXPECT_EQ(m->colour, 0xFFFFFFFFu);
  EXPECT_FLOAT_EQ(m->fuel_use, 7.5e-05f);
}

TEST_F(truck_model_test, the_base_gives_boxes_wheel_points_and_attachment_points) {
  truck_model_t* m = build({"base", "wheels"});
  EXPECT_FALSE(m->unfit);
  EXPECT_EQ(m->box_sizes[0], orvex::vec_t(200, 100, 700));
  EXPECT_EQ(m->box_centres[0], orvex::vec_t(0, 100, 50));
  EXPECT_EQ(m->box_sizes[1], orvex::vec_t(200, 150, 200));
  // Half the length of box 0 along z, from -300 to 400, which is 350.
  EXPECT_FLOAT_EQ(m->half_length, (300.0f + 400.0f) * 0.5f);
  EXPECT_EQ(m->front_wheel_point_count, 2);
  // This count is for the rear wheels alone; the front ones are counted on the line above. The
  // points past the count stay zero.
  EXPECT_EQ(m->wheel_point_count, 2);
  EXPECT_EQ(m->wheel_points[1], orvex::vec_t(90, 50, 200));
  EXPECT_EQ(m->wheel_points[2], orvex::vec_t());
  EXPECT_EQ(m->trailer_point, orvex::vec_t(0, 130, 300));
  EXPECT_EQ(m->truck_point, orvex::vec_t());
  EXPECT_EQ(m->roof_camera_point, orvex::vec_t(0, 350, -200));
  // Parts are numbered in the order of the text: body 0, driver 1, brace_on 2. A part that is not
  // there gives -1.
  EXPECT_EQ(m->brace_on_part, 2);
  EXPECT_EQ(m->brace_off_part, -1);
  EXPECT_EQ(m->wiper_bones[0], -1);
  // wiper1 is found although wiper0 is absent, so each number is looked up on its own.
  EXPECT_GE(m->wiper_bones[1], 0);
  EXPECT_EQ(m->base_part, 0);
  EXPECT_EQ(m->animation, nullptr);
  // The paint variant 0 of the base's own material list.
  EXPECT_EQ(material_of(m->parts[0]->model, "body"), "/makes/truck/volta/share/red.mat");
  // Hidden first and shown afterwards, so that both calls have to change something.
  m->show_driver(false);
  EXPECT_FALSE(visible(m->parts[0]->model, "driver"));
  m->show_driver(true);
  EXPECT_TRUE(visible(m->parts[0]->model, "driver"));
}

TEST_F(truck_model_test, a_base_without_its_box_bones_gets_empty_boxes_and_is_unfit) {
  struct {
    const char* kind;
    const char* text;
  } cases[] = {{"truck", bare_text}, {"trailer", bare_text}};
  for (const auto& c : cases) {
    put_model(std::string("makes/") + c.kind + "/bare/base/bare.zsm", c.text);
    put(std::string("makes/") + c.kind + "/bare/base/!desc.def", accessory("type:\"base\" model:\"bare.zsm\""));
    put(std::string("makes/") + c.kind + "/bare/wheels/!desc.def", accessory("type:\"wheels\""));
    truck_model_t* m = build({"base", "wheels"}, "bare", c.kind);
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(m->box_sizes[i], orvex::vec_t()) << c.kind;
      // The centres fall back to fixed values and only the sizes are zero, so the size is what
      // tells an empty box from a real one.
      EXPECT_EQ(m->box_centres[i], orvex::vec_t(150, 150, 600)) << c.kind;
    }
    EXPECT_FLOAT_EQ(m->half_length, 300.0f);
    // The text has a single fwheel bone, which is counted as it is.
    EXPECT_EQ(m->front_wheel_point_count, 1);
    EXPECT_TRUE(m->unfit) << c.kind;
  }
  // A trailer needs no front wheels; a truck does.
  put_model("makes/trailer/ok/base/chassis.zsm", chassis_text);
  put("makes/trailer/ok/base/!desc.def", accessory("type:\"base\" model:\"chassis.zsm\""));
  put("makes/trailer/ok/wheels/!desc.def", accessory("type:\"wheels\""));
  // The same wheels description without any wheel number is enough for a trailer with a full
  // chassis.
  EXPECT_FALSE(build({"base", "wheels"}, "ok", "trailer")->unfit);
  // Without a base there are no boxes and no wheel points at all.
  EXPECT_TRUE(build({"engine", "wheels"})->unfit);
}

TEST_F(truck_model_test, sound_fields_give_the_curve_and_the_flags) {
  put("makes/truck/volta/sounds/a.wav", wav_bytes());
  // A sound is a file name with up to four numbers behind it: x from, y from, x to, y to, split by
  // semicolons. snd_count says 4 but three are given, so the last entry stays without a sound. The
  // blank before the third name has to be trimmed off.
  put("makes/truck/volta/sounds/!desc.def",
      accessory("type:\"sounds\" snd_count:4 snd0:\"a.wav\" snd1:\"a.wav; 100;2\" snd2:\" a.wav;100;0.5;900;1.5\" "
                "snd_crash_cnt:1 snd_skid_cnt:2 snd_airbrake_cnt:3 snd_scrape_cnt:4"));
  truck_model_t* m = build({"sounds"});
  ASSERT_EQ(m->sound_count, 4);
  ASSERT_EQ(m->sounds.size(), 4u);
  // The numbers decide the kind of sound. With none it plays once, with two it loops but has no
  // curve, and with four it loops with a curve: 100 to 900 is a span of 800, and 0.5 to 1.5 a span
  // of 1.
  struct {
    uint32_t flags;
    float x_from, x_to, x_span, y_from, y_span;
  } want[] = {{SND_F_POSITIONAL, 0, 0, 0, 0, 0},
              {SND_F_POSITIONAL | SND_F_LOOP, 0, 0, 0, 0, 0},
              {SND_F_POSITIONAL | SND_F_LOOP, 100, 900, 800, 0.5f, 1.0f}};
  for (int i = 0; i < 3; ++i) {
    const truck_sound_t& s = m->sounds[static_cast<size_t>(i)];
    ASSERT_NE(s.sound, nullptr) << i;
    EXPECT_EQ(s.sound->flags, want[i].flags) << i;
    EXPECT_EQ(s.sound->file, "/makes/truck/volta/sounds/a.wav");
    EXPECT_FLOAT_EQ(s.x_from, want[i].x_from) << i;
    EXPECT_FLOAT_EQ(s.x_to, want[i].x_to) << i;
    EXPECT_FLOAT_EQ(s.x_span, want[i].x_span) << i;
    EXPECT_FLOAT_EQ(s.y_from, want[i].y_from) << i;
    EXPECT_FLOAT_EQ(s.y_span, want[i].y_span) << i;
  }
  EXPECT_EQ(m->sounds[0].sound->tag, SND_TAG_WORLD);
  EXPECT_EQ(m->sounds[3].sound, nullptr);
  // Each count gets its own decimal digit, so two counts swapped with each other would show: 1 +
  // 20 + 300 + 4000 = 4321.
  EXPECT_EQ(m->crash_sound_count + m->skid_sound_count * 10 + m->airbrake_sound_count * 100 +
                m->scrape_sound_count * 1000,
            4321);
  // A sound missing from the variant is taken from the kind's share.
  put("makes/truck/share/b.wav", wav_bytes());
  put("makes/truck/volta/sounds2/!desc.def", accessory("type:\"sounds\" snd_count:1 snd0:\"b.wav\""));
  truck_model_t* k = build({"sounds2"});
  ASSERT_NE(k->sounds[0].sound, nullptr);
  EXPECT_EQ(k->sounds[0].sound->file, "/makes/truck/share/b.wav");
  log_capture_t log;
  put("makes/truck/volta/sounds3/!desc.def", accessory("type:\"sounds\" snd_count:-3"));
  // A negative count is logged and taken as 0, so no array is made from it.
  EXPECT_EQ(build({"sounds3"})->sound_count, 0);
  EXPECT_TRUE(log.contains("<truck_model_t> volta sounds3: snd_count -3 is outside 0..256"));
}

TEST_F(truck_model_test, the_ratio_table_holds_reverse_neutral_and_the_gears) {
  put("makes/truck/volta/gears/!desc.def",
      accessory("type:\"transmission\" gear_count:5 ratio0:12 ratio1:10 ratio2:8 ratio3:6 ratio4:4 ratio5:2"));
  truck_model_t* m = build({"engine", "gears"});
  EXPECT_EQ(m->transmission_part, 1);
  const truck_part_t& t = *m->parts[1];
  EXPECT_EQ(t.indices[0], 5);
  // ratio0 is reverse and comes first, then a 0 is put in for neutral, then the gears follow. Gear
  // g therefore sits at index g + 1: -1 gives 12, 1 gives 10 and 5 gives 2.
  EXPECT_EQ(t.ratios, (std::vector<float>{12, 0, 10, 8, 6, 4, 2}));
  EXPECT_EQ(m->gear_count(), 5);
  struct {
    // Gears 6 and -2 fall just outside the table at either end and must read as 0 instead of past
    // it.
    int gear;
    float ratio;
  } gears[] = {{-1, 12}, {0, 0}, {1, 10}, {5, 2}, {6, 0}, {-2, 0}};
  for (const auto& g : gears) EXPECT_FLOAT_EQ(m->gear_ratio(g.gear), g.ratio) << g.gear;

  log_capture_t log;
  // One below the range, one above it and one huge. The count is refused before it can size the
  // table, so the ratios stay empty and the gear count is 0.
  for (int n : {-1, 33, 1 << 30}) {
    const std::string v = "bad" + std::to_string(n);
    put("makes/truck/volta/" + v + "/!desc.def", accessory("type:\"transmission\" gear_count:" + std::to_string(n)));
    truck_model_t* b = build({v});
    EXPECT_TRUE(log.contains("<truck_model_t> volta " + v + ": gear_count " + std::to_string(n) + " is outside 0..32"));
    EXPECT_EQ(b->gear_count(), 0);
    EXPECT_TRUE(b->parts[0]->ratios.empty());
  }
  // Without a transmission every ratio is 0, whatever slot 0 holds.
  truck_model_t* none = build({"engine"});
  EXPECT_FLOAT_EQ(none->gear_ratio(1), 0.0f);
  EXPECT_FLOAT_EQ(none->gear_ratio(-1), 0.0f);
}

TEST_F(truck_model_test, material_variants_pick_one_file_per_part_and_refuse_the_rest) {
  put("makes/truck/volta/paint/!desc.def", accessory("type:\"paint\" material0:\"body:red.mat:blue.mat\""));
  // Two files are listed, so 0 and 1 are valid. 2 and -2 leave the part without a material and log
  // a line, while -1 does the same silently, as the way to ask for no material.
  struct {
    int variant;
    const char* body;  // the body's material after the paint
    const char* line;  // a log line, or ""
  } cases[] = {
      {0, "/makes/truck/volta/share/red.mat", ""},
      {1, "/makes/truck/volta/share/blue.mat", ""},
      {2, "", "Wrong material variant for model /makes/truck/volta/base/chassis.zsm. Valid variants are 0 - 1 (passed 2)"},
      {-2, "", "Valid variants are 0 - 1 (passed -2)"},
      {-1, "", ""},
  };
  for (const auto& c : cases) {
    log_capture_t log;
    truck_model_t* m = build({"base", "wheels", "paint"}, "volta", "truck", c.variant);
    EXPECT_EQ(material_of(m->parts[0]->model, "body"), c.body) << c.variant;
    // An empty line in the table means that nothing may be logged, which errors() checks.
    if (*c.line) {
      EXPECT_TRUE(log.contains(c.line)) << c.variant;
    } else {
      EXPECT_EQ(errors(log), 0) << c.variant;
    }
    drop(m);
  }
  log_capture_t log;
  put("makes/truck/volta/paint2/!desc.def", accessory("type:\"paint\" material0:\"hood:red.mat\""));
  build({"base", "paint2"});
  EXPECT_TRUE(log.contains("Part 'hood' not found in model /makes/truck/volta/base/chassis.zsm"));
  // Paint before its base applies nothing.
  truck_model_t* early = build({"paint", "base"}, "volta", "truck", 1);
  EXPECT_TRUE(log.contains("<truck_model_t> volta paint: paint comes before the base and is not applied"));
  EXPECT_EQ(material_of(early->parts[1]->model, "body"), "/makes/truck/volta/share/blue.mat");
}

TEST_F(truck_model_test, models_sharing_a_wheel_keep_it_until_the_last_release) {
  truck_model_t* a = build({"base", "wheels"});
  truck_model_t* b = build({"base", "wheels"});
  // The model points at the table's slot, not at the wheel itself. Two models with wheel 0 hold
  // the same address, and users counts the models that rely on the tables.
  ASSERT_EQ(a->front_wheel_model, &truck_wheel_tables.front[0]);
  EXPECT_EQ(b->front_wheel_model, a->front_wheel_model);
  EXPECT_EQ(a->wheel_number, &truck_wheel_tables.numbers[0]);
  EXPECT_FLOAT_EQ(*a->wheel_number, 5.0f);
  EXPECT_FLOAT_EQ(truck_wheel_tables.numbers[0], 5.0f);
  c_item_t* wheel = truck_wheel_tables.front[0];
  ASSERT_NE(wheel, nullptr);
  // rim.mat is the second material of wheelf0, and high1 the second part of the wheel.
  EXPECT_EQ(material_of(wheel, "high1"), "/makes/wheels/rim.mat");
  EXPECT_EQ(truck_wheel_tables.users, 2);
  drop(a);
  EXPECT_EQ(truck_wheel_tables.users, 1);
  // The first model's release must leave the wheel loaded, since b still points at the slot. It is
  // cleared when the last user goes.
  EXPECT_EQ(truck_wheel_tables.front[0], wheel);
  EXPECT_NE(truck_wheel_tables.rear[0], nullptr);
  drop(b);
  EXPECT_EQ(truck_wheel_tables.front[0], nullptr);
  EXPECT_EQ(truck_wheel_tables.rear[0], nullptr);

  // Bare wheel variants; a number outside the tables is refused, and no wheel at all is logged.
  log_capture_t log;
  // These names load a wheel straight from the shared description, with no folder of their own in
  // the make. The first two count as parts; wheelr8 and wheelfx take no slot.
  truck_model_t* bare = build({"wheelf0", "wheelr1", "wheelr8", "wheelfx"});
  EXPECT_EQ(bare->part_count, 2);
  EXPECT_EQ(bare->rear_wheel_model, &truck_wheel_tables.rear[1]);
  // With front wheel 0 and rear wheel 1 in one model, the number is the rear wheel's 8, not the
  // front wheel's 5.
  EXPECT_EQ(bare->wheel_number, &truck_wheel_tables.numbers[1]);
  EXPECT_FLOAT_EQ(*bare->wheel_number, 8.0f);
  EXPECT_TRUE(log.contains("<truck_model_t> volta wheelr8: wheel number outside 0..7"));
  truck_model_t* none = build({"engine"});
  EXPECT_TRUE(log.contains("no wheel make (volta) !"));
  EXPECT_FALSE(none->wheel_user);
  // The one user is bare. A model without wheels does not join the count, so deleting it must not
  // lower it either.
  EXPECT_EQ(truck_wheel_tables.users, 1);
}

TEST_F(truck_model_test, wheel_detail_shows_high_or_low_parts_and_logs_a_missing_low) {
  // The returned model is not needed: the fixture keeps it alive, and the static call below works
  // on the shared tables it has filled.
  build({"wheelf0", "wheelr1"});
  c_item_t* w = truck_wheel_tables.front[0];
  log_capture_t log;
  truck_model_t::set_wheel_detail(true);
  EXPECT_TRUE(visible(w, "high0"));
  EXPECT_TRUE(visible(w, "high1"));
  EXPECT_FALSE(visible(w, "low"));
  // Showing the high parts also looks up the low one to hide it, which is how the gap in wheelr1
  // gets logged.
  EXPECT_TRUE(log.contains("Cannot find part low in wheelr1"));
  EXPECT_FALSE(log.contains("Cannot find part low in wheelf0"));
  truck_model_t::set_wheel_detail(false);
  EXPECT_FALSE(visible(w, "high0"));
  EXPECT_TRUE(visible(w, "low"));
  // The wheel without a low part still has its high part hidden, so at low detail it shows
  // nothing.
  EXPECT_FALSE(visible(truck_wheel_tables.rear[1], "high0"));
}

TEST_F(truck_model_test, light_variants_make_flare_sets) {
  put_model("makes/truck/volta/blink/lamps.zsm", lamps_text);
  // The flares come from the lamp bones of flare_bone_model, each moved by offset: (10, 20, 30)
  // plus (0, 100, 0) is (10, 120, 30).
  put("makes/truck/volta/blink/!desc.def",
      accessory("type:\"lights\" subtype:\"lblinker\" flare_material:\"flare.mat\" flare_bone:\"lamp\" "
                "flare_bone_model:\"lamps.zsm\" offset:\"0 100 0\" model:\"lamps.zsm\""));
  // The type needs only to begin with "lights". Here the flares are written out as lists split by
  // colons, with three positions but two directions.
  put("makes/truck/volta/head/!desc.def",
      accessory("type:\"lightsXYZ\" subtype:\"normal\" flare_material:\"flare.mat\" flare_size_x:30 flare_size_y:20 "
                "flare_offset:\"1 2 3:4 5 6:7 8 9\" flare_direction:\"0 0 -2:3 0 0\""));
  put("makes/truck/volta/dark/!desc.def", accessory("type:\"lights\" subtype:\"brake\" flare_material:\"\""));
  put("makes/truck/volta/odd/!desc.def", accessory("type:\"lights\" subtype:\"fog\" flare_material:\"flare.mat\""));
  truck_model_t* m = build({"blink", "head", "dark", "odd"});
  ASSERT_EQ(m->part_count, 4);

  const truck_part_t& blink = *m->parts[0];
  ASSERT_TRUE(blink.has_flares);
  const truck_flare_set_t& b = *blink.flares;
  EXPECT_EQ(b.subtype, FLARE_LBLINKER);
  ASSERT_EQ(b.count, 2);
  EXPECT_EQ(b.positions[0], orvex::vec_t(10, 120, 30));
  EXPECT_EQ(b.positions[1], orvex::vec_t(-10, 120, 30));
  // A lamp bone without a turn points its flare along -x.
  EXPECT_NEAR(b.directions[0].x, -1.0f, 1e-6);
  // Turned 90 degrees about y: -x becomes +z.
  EXPECT_NEAR(b.directions[1].z, 1.0f, 1e-6);
  EXPECT_NEAR(b.directions[1].x, 0.0f, 1e-6);
  EXPECT_EQ(b.present, (std::vector<uint8_t>{1, 1}));
  ASSERT_NE(b.material, nullptr);
  EXPECT_STREQ(ci_get_name(b.material), "/makes/truck/share/flare.mat");

  const truck_flare_set_t& h = *m->parts[1]->flares;
  EXPECT_EQ(h.subtype, FLARE_NORMAL);
  EXPECT_FLOAT_EQ(h.size_x, 30.0f);
  EXPECT_FLOAT_EQ(h.size_y, 20.0f);
  ASSERT_EQ(h.count, 3);
  EXPECT_EQ(h.positions[2], orvex::vec_t(7, 8, 9));
  // Directions are brought to length 1: (0, 0, -2) becomes (0, 0, -1) and (3, 0, 0) becomes (1, 0,
  // 0).
  EXPECT_EQ(h.directions[0], orvex::vec_t(0, 0, -1));
  EXPECT_EQ(h.directions[1], orvex::vec_t(1, 0, 0));
  // The third position has no direction of its own, and present marks that with 0.
  EXPECT_EQ(h.present, (std::vector<uint8_t>{1, 1, 0}));

  // An empty flare material means no flare set at all, so flares has to be tested before it is
  // used.
  EXPECT_FALSE(m->parts[2]->has_flares);
  EXPECT_EQ(m->parts[2]->flares, nullptr);
  // An unknown subtype still makes a set, with subtype 0, and without bones or offsets it holds no
  // flares.
  EXPECT_EQ(m->parts[3]->flares->subtype, 0);
  EXPECT_EQ(m->parts[3]->flares->count, 0);
}

TEST_F(truck_model_test, the_interior_pipes_and_cabin_options) {
  put_model("makes/truck/volta/interior/cabin.zsm", interior_text);
  put("makes/truck/volta/interior/!desc.def", accessory("type:\"interior\" model:\"cabin.zsm\""));
  put_model("makes/truck/volta/pipes/pipes.zsm", pipes_text);
  put("makes/truck/volta/pipes/!desc.def", accessory("type:\"pipes\" model:\"pipes.zsm\" offset:\"0 10 -20\""));
  put("makes/truck/volta/visor/!desc.def", accessory("type:\"visor\""));
  put("makes/truck/volta/paint/!desc.def", accessory("type:\"paint\" material0:\"body: blue.mat :red.mat\""));
  // The visor and the paint change the cabin model, and they come after the interior that loads
  // it.
  truck_model_t* m = build({"base", "interior", "pipes", "visor", "paint"});
  EXPECT_EQ(m->interior_part, 1);
  const truck_part_t& in = *m->parts[1];
  c_item_t* cab = in.model;
  zsm_model_t* info = vxapi::zsm_get_info(cab);
  // The slots of indices have fixed meanings, so h_rpm keeps slot 1 as -1 and the later ones do
  // not move up.
  EXPECT_EQ(in.indices[0], vxapi::zsm_bone_find_global(info, "sw"));
  EXPECT_EQ(in.indices[1], -1);  // no h_rpm
  EXPECT_EQ(in.indices[2], vxapi::zsm_bone_find_global(info, "h_mph"));
  EXPECT_EQ(in.indices[5], vxapi::zsm_bone_find_global(info, "cc"));
  EXPECT_EQ(m->interior_wiper_bones[0], vxapi::zsm_bone_find_global(info, "wiper0"));
  EXPECT_EQ(m->interior_wiper_bones[1], -1);
  EXPECT_EQ(m->interior_part_d, part_of(cab, "d"));
  EXPECT_EQ(m->interior_part_dl, part_of(cab, "dl"));
  EXPECT_EQ(m->interior_part_dr, -1);
  EXPECT_TRUE(m->visor);
  EXPECT_TRUE(visible(cab, "visor"));
  // No variant of this type was asked for, so the part stays hidden, while the visor variant
  // turned its own part on.
  EXPECT_FALSE(visible(cab, "n_shield"));
  // Paint for the body also goes to l_cover in the cabin. The blanks around the file name are
  // trimmed before the lookup.
  EXPECT_EQ(material_of(cab, "l_cover"), "/makes/truck/volta/share/blue.mat");
  // The count is the number of points found, not the highest index: one point, held in slot 1. It
  // is the bone (5, 300, 0) plus the offset (0, 10, -20).
  EXPECT_FLOAT_EQ(m->smoke_point_count, 1.0f);
  EXPECT_EQ(m->smoke_points[0], orvex::vec_t());
  EXPECT_EQ(m->smoke_points[1], orvex::vec_t(5, 310, -20));
}

TEST_F(truck_model_test, names_and_paths_stay_inside_the_makes) {
  log_capture_t log;
  // The file behind this path does exist, so it is the form of the name that has it refused.
  put("makes/truck/volta/far/!desc.def", accessory("type:\"engine\" model:\"../base/chassis.zsm\""));
  put("makes/truck/volta/long/!desc.def", accessory("type:\"engine\" model:\"" + std::string(300, 'm') + "\""));
  truck_model_t* m = build({"far", "long", "../volta", "a:b"});
  // A bad model name costs a part its model but the part still counts. A bad variant name gives no
  // part.
  EXPECT_EQ(m->part_count, 2);
  EXPECT_EQ(m->parts[0]->model, nullptr);
  EXPECT_EQ(m->parts[1]->model, nullptr);
  EXPECT_TRUE(log.contains("<truck_model_t> volta far: '../base/chassis.zsm' is not a plain file name"));
  EXPECT_TRUE(log.contains("<truck_model_t> path longer than 255 characters refused: /makes/truck/volta/long/mmm"));
  EXPECT_TRUE(log.contains("<truck_model_t> variant '../volta' of make 'volta' is not a plain name"));
  // The third name has no dots or slashes in it but is 21 characters long, and it is refused as
  // well.
  for (const char* make : {"..", "a/b", "a_make_name_of_twenty"}) {
    truck_model_t* bad = build({"base"}, make);
    EXPECT_EQ(bad->part_count, 0) << make;
    EXPECT_TRUE(log.contains(std::string("<truck_model_t> make '") + make + "'")) << make;
  }
}

// A log sink that copies each line of error level or above into the vector passed as user. Lower
// levels are dropped, so warnings do not fail the test.
void keep_errors(int level, const char* text, void* user) {
  if (level >= VX_LOG_ERROR) static_cast<std::vector<std::string>*>(user)->emplace_back(text);
}

// The shipped makes: they build without an error line, and the data files
// are the ones their text makes.
class sample_makes_test : public module_test {
 protected:
  void SetUp() override {
    module_test::SetUp();
    vx_vfs_reset();
    // Points the data option at the source tree, so the sample makes are read from there and not
    // from a temporary tree.
    vx_host_set_option("data", KV_SOURCE_DIR "/data");
  }
  void TearDown() override {
    module_test::TearDown();
    vx_mm_reset();
    vx_vfs_reset();
    // Cleared again, so that later tests do not read the sample data by accident.
    vx_host_set_option("data", nullptr);
  }
};

TEST_F(sample_makes_test, every_make_builds_without_an_error) {
  struct {
    const char* kind;
    const char* make;
  } makes[] = {{"truck", "kt2000"}, {"truck", "p351"}, {"truck", "fcl"}, {"trailer", "boxtrailer"},
               {"police", "police"}};
  for (const auto& c : makes) {
    char listed[512];
    list_makes(listed, sizeof listed, c.kind);
    // The list is split by bars. With a bar put at either end of both strings, only a whole name
    // can match, not a piece of a longer one.
    EXPECT_NE(("|" + std::string(listed) + "|").find(std::string("|") + c.make + "|"), std::string::npos);
    make_name_t names[MAKE_NAMES];
    const int n = get_make_accessories(names, c.make, c.kind);
    ASSERT_GT(n, 0) << c.make;
    std::vector<std::string> errors;
    // The sink is in place for the build alone. It has to be removed with the same pair of
    // arguments before errors goes out of scope at the end of the round.
    vx_log_add_sink(&keep_errors, &errors);
    truck_model_t m;
    m.build(c.make, names, n, 0xFFFFFFFF, c.kind, 0);
    vx_log_remove_sink(&keep_errors, &errors);
    for (const std::string& e : errors) ADD_FAILURE() << c.make << ": " << e;
    // Each accessory found for the make must have given a part, so none was skipped.
    EXPECT_EQ(m.part_count, n) << c.make;
    EXPECT_FALSE(m.unfit) << c.make;
    EXPECT_FLOAT_EQ(m.handling, m.sum_handling());
    // Added up here from the parts, to check the model's sums by a second way.
    float power = 0, handling = 0;
    for (int i = 0; i < m.part_count; ++i) {
      ASSERT_NE(m.parts[static_cast<size_t>(i)], nullptr) << c.make << " " << names[i];
      power += m.parts[static_cast<size_t>(i)]->power;
      handling += m.parts[static_cast<size_t>(i)]->handling;
    }
    EXPECT_FLOAT_EQ(m.sum_power(), power) << c.make;
    EXPECT_FLOAT_EQ(m.sum_handling(), handling) << c.make;
    if (!std::strcmp(c.kind, "truck")) {
      EXPECT_EQ(m.gear_count(), 8) << c.make;
      EXPECT_GE(m.interior_part, 0) << c.make;
      // 13 sounds come before the crash, skid, airbrake and scrape ones, and those four counts
      // must account for the rest of the list.
      EXPECT_EQ(m.sound_count, 13 + m.crash_sound_count + m.skid_sound_count + m.airbrake_sound_count +
                                   m.scrape_sound_count)
          << c.make;
      EXPECT_NE(m.animation, nullptr) << c.make;
      EXPECT_GT(m.animation_length, 0.0f) << c.make;
      // About 3,000 rpm at the top gear's road speed of some 110 km/h (68 mph), the governed speed.
      const float speed = 3040.0f;
      // 3040 x 0.191 x 3.42 is about 1986, so the ratio of gear 8 has to lie between about 1.46
      // and 1.56 to stay within 100 of 3000.
      EXPECT_NEAR(speed * 0.191f * m.gear_ratio(8) * 3.42f, 3000.0f, 100.0f) << c.make;
    } else if (!std::strcmp(c.kind, "police")) {
      EXPECT_EQ(m.gear_count(), 8);
      EXPECT_EQ(m.interior_part, -1);  // nobody looks out of it
      EXPECT_NE(m.animation, nullptr);
      // The light bar: its left and right halves flash by the blinker bits.
      uint8_t bar = 0;
      // Sets with exactly two flares are taken as the bar's, and their subtypes are merged. Both
      // blinker bits must then be there, whichever set brings them.
      for (const auto& part : m.parts)
        if (part && part->has_flares && part->flares && part->flares->count == 2) bar |= part->flares->subtype;
      EXPECT_EQ(bar & (FLARE_LBLINKER | FLARE_RBLINKER), FLARE_LBLINKER | FLARE_RBLINKER);
    } else {
      EXPECT_GE(m.brace_on_part, 0);
      EXPECT_GE(m.brace_off_part, 0);
      EXPECT_NE(m.truck_point, orvex::vec_t());
    }
  }
  // The model is local to a round and deleted at its end, so the shared wheels must be free by
  // now.
  EXPECT_EQ(truck_wheel_tables.users, 0);
}

// The police car's make is its own kind: the menu's random trucks never draw it.
TEST_F(sample_makes_test, the_police_make_is_no_truck_make) {
  char listed[512];
  list_makes(listed, sizeof listed, "truck");
  EXPECT_EQ(("|" + std::string(listed) + "|").find("|police|"), std::string::npos) << listed;
  list_makes(listed, sizeof listed, "police");
  // The whole list has to equal the one name, so no truck or trailer make may turn up under this
  // kind either.
  EXPECT_STREQ(listed, "police");
}

TEST_F(sample_makes_test, kt2000_carries_every_variant_type) {
  make_name_t names[MAKE_NAMES];
  const int n = get_make_accessories(names, "kt2000", "truck");
  truck_model_t m;
  m.build("kt2000", names, n, 0xFFFFFFFF, "truck", 0);
  EXPECT_EQ(m.wheel_point_count, 4);
  EXPECT_EQ(m.front_wheel_point_count, 2);
  EXPECT_NE(m.trailer_point, orvex::vec_t());
  EXPECT_NE(m.roof_camera_point, orvex::vec_t());
  EXPECT_GE(m.wiper_bones[0], 0);
  EXPECT_GE(m.wiper_bones[1], 0);
  EXPECT_TRUE(m.visor);
  EXPECT_TRUE(m.nose_shield);
  EXPECT_FLOAT_EQ(m.smoke_point_count, 2.0f);
  EXPECT_FLOAT_EQ(m.fuel_tank, 400.0f);
  EXPECT_FLOAT_EQ(m.brakes, 1400.0f);
  // The subtypes are bits, so merging them over the parts shows in one comparison that each of the
  // five kinds of light is there and no other.
  uint8_t subtypes = 0;
  for (int i = 0; i < m.part_count; ++i)
    if (m.parts[static_cast<size_t>(i)]->has_flares) subtypes |= m.parts[static_cast<size_t>(i)]->flares->subtype;
  EXPECT_EQ(subtypes, FLARE_NORMAL | FLARE_BRAKE | FLARE_REVERSE | FLARE_LBLINKER | FLARE_RBLINKER);
  const truck_part_t& in = *m.parts[static_cast<size_t>(m.interior_part)];
  // In contrast to the small cabin above, no bone may be absent here: a -1 in any slot fails.
  for (int i : in.indices) EXPECT_GE(i, 0);
  EXPECT_GE(m.interior_part_d, 0);
  EXPECT_GE(m.interior_part_dl, 0);
  EXPECT_GE(m.interior_part_dr, 0);
}

std::string read_text(const std::string& path) {
  // Opened as binary, since a change of line ends would spoil the comparison of bytes. A file that
  // cannot be opened gives an empty string.
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Builds each listed text afresh and compares the result with the file stored under data/makes. A
// text changed without rebuilding its data file fails here, and so does a change in what the
// writer puts out.
TEST(sample_make_models, data_makes_holds_the_bytes_of_their_text) {
  std::istringstream list(read_text(KV_SOURCE_DIR "/tools/zsmtool/makes/makes.list"));
  int files = 0;
  for (std::string line; std::getline(list, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string txt, rel;
    // A line holds the text's path and then the path of the data file made from it.
    words >> txt >> rel;
    const std::string text = read_text(KV_SOURCE_DIR "/tools/zsmtool/makes/" + txt);
    ASSERT_FALSE(text.empty()) << txt;
    std::vector<uint8_t> bytes;
    std::string why;
    // The ending picks the parser: .zsa is an animation, and the rest are models.
    if (rel.ends_with(".zsa")) {
      zsmf::anim_t a;
      ASSERT_TRUE(zsmtool::parse_anim(text, txt, &a, &why) && zsmf::write_anim(a, &bytes, &why)) << why;
    } else {
      zsmf::model_t m;
      ASSERT_TRUE(zsmtool::parse_model(text, txt, &m, &why) && zsmf::write_model(m, &bytes, &why)) << why;
    }
    const std::string committed = read_text(KV_SOURCE_DIR "/data/makes/" + rel);
    // A data file that cannot be read compares as empty and fails here too.
    EXPECT_EQ(std::vector<uint8_t>(committed.begin(), committed.end()), bytes)
        << "data/makes/" << rel << " is older than its text: build the target update_sample_models";
    ++files;
  }
  // An unreadable or empty list would run the loop zero times and pass without a single
  // comparison.
  EXPECT_GT(files, 0);
}

}  // namespace
