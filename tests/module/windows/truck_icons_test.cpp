// The truck icons: each dirty owned truck of the economy drawn into the two
// textures of its own "ui.masked" material at the start of a frame, and only
// those trucks.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>

#include "base/item_lock.h"
#include "base/text_util.h"
#include "base/truck_model.h"
#include "module/frame/frame_fixture.h"
#include "vx/item.h"
#include "windows/truck_icons.h"

namespace {

// Builds a world from the real makes plus one menu model, spawns a game whose economy owns two
// trucks, and leaves the drawing to icon_frame(). The tests change truck or registry flags, run
// one frame and read the recorded graphics calls, so what they see is the trace and the records,
// not pixels.
class truck_icons_test : public frame_test {
 protected:
  void SetUp() override {
    frame_test::SetUp();
    namespace fs = std::filesystem;
    // Without overwrite_existing the copy would fail on a file that is already in the tree.
    const auto opts = fs::copy_options::recursive | fs::copy_options::overwrite_existing;
    fs::copy(KV_SOURCE_DIR "/data/makes", tree.base() + "/makes", opts);
    // copy_file does not create directories, so the target must exist before the loop below.
    fs::create_directories(tree.base() + "/models/menu");
    for (const char* f : {"truck_bck.zsm", "truck_bck_zset.mat", "truck_bck_zignore.mat", "truck_bck_ztest.mat"})
      fs::copy_file(std::string(KV_SOURCE_DIR "/data/models/menu/") + f, tree.base() + "/models/menu/" + f);
    put("/scripts/game/game.esc",
        "def game.ctrl {\n name:\"game\"\n def test.environment { name:\"environment\" }\n"
        " def economy.ctrl { name:\"economy\" }\n}\n");
    put("/scripts/test/mover.esc", "def test.mover { name:\"truck\" }\n");
    b = new_bridge();
    ASSERT_TRUE(b->spawn_game_bridge("road", WORLD_GAME));
    ASSERT_TRUE(b->spawn_avatar("/scripts/test/mover.esc"));
    client->bridge = b;
    // The cast gives null if the registry holds an economy of another class; the assertion then
    // ends SetUp and the test body is not run.
    economy = dynamic_cast<double_economy_t*>(entity_of_item(b->registry->economy));
    ASSERT_TRUE(economy);
    for (int i = 0; i < 2; ++i) {
      double_owned_truck_t t;
      strncpy_z(t.make, i == 0 ? "p351" : "fcl", sizeof t.make);
      // n walks the accessory slots, so "chassis" lands in slot 0 and "paint" in slot 5.
      int n = 0;
      for (const char* v : {"chassis", "base", "interior", "engine", "wheels", "paint"})
        strncpy_z(t.accessories[n++], v, OWNED_TRUCK_NAME_SIZE);
      t.colour = i == 0 ? 0xFF0000FFu : 0xFF00FF00u;
      // Truck 0 gets icon index 10 and truck 1 gets 11; the icon material's file name is built
      // from this number.
      t.icon_index = static_cast<int16_t>(10 + i);
      economy->owned.push_back(t);
    }
  }
  // The icon pass of the next frame, without proto serials.
  std::vector<std::string> icon_frame() {
    // Calls recorded by set-up or by an earlier frame must go first, or they would be counted as
    // this frame's.
    gfx_rec_trace_clear();
    client->draw_frame(false);
    std::vector<std::string> lines = gfx_rec_trace_calls(
        gfx_rec_trace(), {"viewport", "matrix_load", "render_queue solid", "render_queue transparent", "proto",
                          "context_copy", "light", "fog"});
    // Cuts a serial such as "#12" down to "#", so that traces of different runs compare equal.
    static const std::regex serial("#[0-9]+");
    for (std::string& l : lines) l = std::regex_replace(l, serial, "#");
    // From the icon view to the last copy: the world's frame follows.
    auto from = std::find_if(lines.begin(), lines.end(),
                             [](const std::string& l) { return l.rfind("viewport 5 5000 60 ", 0) == 0; });
    // The search runs backwards, so it stops at the last copy; base() of that reverse iterator
    // points one past it, which keeps the copy inside the returned range.
    auto last = std::find_if(lines.rbegin(), lines.rend(),
                             [](const std::string& l) { return l.rfind("context_copy", 0) == 0; });
    // A frame without an icon pass gives an empty list, which the check for a clean second frame
    // relies on.
    if (from == lines.end() || last == lines.rend()) return {};
    return std::vector<std::string>(from, last.base());
    return lines;
  }
  // Keeps the lines that start with "context_copy". Each truck drawn adds two of them, one per
  // texture, so the size divided by two is the number of trucks drawn.
  static std::vector<std::string> copies(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const std::string& l : lines)
      if (l.rfind("context_copy", 0) == 0) out.push_back(l);
    return out;
  }
  static std::vector<std::string> golden(const std::string& name, const std::vector<std::string>& lines) {
    const std::string path = KV_SOURCE_DIR "/tests/module/frame/golden/" + name + ".txt";
    // With the variable set, the given lines are written first and then read back, so the
    // comparison passes and the stored file is renewed.
    if (std::getenv("KV_WRITE_GOLDEN")) {
      // The stream closes at the end of this block, so its text is on file before the same path is
      // opened for reading.
      std::ofstream out(path);
      for (const std::string& l : lines) out << l << "\n";
    }
    std::vector<std::string> g;
    // A file that cannot be opened yields no lines, and the caller then compares against an empty
    // list.
    std::ifstream in(path);
    for (std::string l; std::getline(in, l);) g.push_back(l);
    return g;
  }

  game_bridge_t* b = nullptr;
  double_economy_t* economy = nullptr;
};

TEST_F(truck_icons_test, two_dirty_trucks_are_drawn_and_copied_into_their_materials) {
  invalidate_truck_icons(b);
  EXPECT_TRUE(b->registry->truck_icons_dirty);
  // The frame has to run before the checks below, since it is the icon pass that clears the flags
  // and fills in the materials.
  const std::vector<std::string> lines = icon_frame();
  EXPECT_EQ(gfx_rec_golden_diff(golden("truck_icons", lines), lines), "");
  EXPECT_EQ(copies(lines), (std::vector<std::string>{"context_copy (anon) 0", "context_copy (anon) 0",
                                                     "context_copy (anon) 0", "context_copy (anon) 0"}));
  EXPECT_FALSE(b->registry->truck_icons_dirty);
  for (const double_owned_truck_t& t : economy->owned) {
    ASSERT_TRUE(t.icon_material);
    EXPECT_STREQ(ci_get_name(t.icon_material),
                 ("/materials/ui/truck_icon" + std::to_string(t.icon_index) + ".mat").c_str());
    EXPECT_EQ(t.icon_dirty, 0);
    // The item is acquired before its data is read. The checks up to the release are EXPECTs,
    // which do not return early, so the two calls stay paired.
    ASSERT_TRUE(citem_acquire(t.icon_material));
    auto* m = static_cast<material_t*>(t.icon_material->data);
    EXPECT_EQ(m->instance, gfx_shader_inst_get("ui.masked"));
    // Two different textures are needed, or the second copy would land on top of the first.
    EXPECT_TRUE(m->textures[0] && m->textures[1] && m->textures[0] != m->textures[1]);
    citem_release(t.icon_material);
  }
  // Nothing dirty: the next frame has no icon pass.
  EXPECT_TRUE(copies(icon_frame()).empty());
}

TEST_F(truck_icons_test, a_repainted_truck_is_the_only_one_drawn_again) {
  invalidate_truck_icons(b);
  // Run for its effect alone: it draws both trucks and leaves their dirty flags at 0.
  icon_frame();
  economy->owned[1].colour = 0xFFFF0000u;
  // Marks this truck by hand instead of calling invalidate_truck_icons(), so truck 0 stays clean;
  // the registry's flag is raised along with the truck's own.
  economy->owned[1].icon_dirty = 1;
  b->registry->truck_icons_dirty = true;
  const std::vector<std::string> lines = icon_frame();
  EXPECT_EQ(copies(lines).size(), 2u);
  // Only the second truck's paint colour is drawn.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.find("/makes/truck/fcl/") != std::string::npos; }) > 0,
            true);
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.find("/makes/truck/p351/") != std::string::npos; }),
            0);
}

TEST_F(truck_icons_test, a_size_value_of_450_stands_the_truck_further_aside) {
  struct {
    float rear_z;
    float offset;
  } cases[] = {{250.0f, 130.0f}, {249.0f, 100.0f}, {400.0f, 130.0f}};
  // The front wheel stands at z -200, so a rear z of 250 gives 250 + 200 = 450 and the wide offset
  // of 130, while 249 gives 449 and stays at 100. The limit itself counts as long.
  for (const auto& c : cases) {
    truck_model_t m;
    m.front_wheel_point_count = 2;
    m.front_wheel_points[0] = orvex::vec_t(-90, 50, -200);
    m.wheel_point_count = 4;
    m.wheel_points[3] = orvex::vec_t(90, 50, c.rear_z);
    EXPECT_FLOAT_EQ(truck_icon_offset(m), c.offset) << c.rear_z;
  }
  // A model without wheel points has no length to measure and gets the near offset.
  EXPECT_FLOAT_EQ(truck_icon_offset(truck_model_t{}), 100.0f);
}

TEST_F(truck_icons_test, a_material_that_cannot_be_had_skips_its_truck_and_the_others_render) {
  log_capture_t log;
  const size_t budget = vx_mm_used_bytes();
  // A budget of zero makes the material's allocation fail, yet the call still returns an item,
  // with null data.
  vx_mm_set_budget(0);
  c_item_t* failed = create_truck_icon_mat(10);
  // Raised again before the first assertion, so a failing check cannot leave later code without
  // memory. With 10 MiB in use the new limit is 4 * 10 + 64 = 104 MiB.
  vx_mm_set_budget(budget * 4 + (64u << 20));
  ASSERT_TRUE(failed);
  EXPECT_TRUE(log.contains("create_truck_icon_mat(): Failed to allocate the material."));
  EXPECT_EQ(failed->data, nullptr);
  // The failed item carries index 10, the same as truck 0, so the pass finds the truck with a
  // material it cannot use.
  economy->owned[0].icon_material = failed;
  invalidate_truck_icons(b);
  const std::vector<std::string> lines = icon_frame();
  EXPECT_TRUE(log.contains("render_truck_buttons(): can't get truck icon material"));
  EXPECT_EQ(copies(lines).size(), 2u);
  // The skipped truck is marked clean too, so its failure does not leave it dirty for the next
  // frame.
  EXPECT_EQ(economy->owned[0].icon_dirty, 0);
  EXPECT_TRUE(economy->owned[1].icon_material);
}

TEST_F(truck_icons_test, without_an_economy_nothing_is_marked) {
  b->registry->economy = nullptr;
  invalidate_truck_icons(b);
  EXPECT_FALSE(b->registry->truck_icons_dirty);
  // Puts back the item that SetUp found, so the fixture is torn down with its economy in place.
  b->registry->economy = economy->get_item();
}

}  // namespace
