/*
 * Checks how shd_load_variant picks one entry from a list of program variants by what the device
 * can do. Each test sets the device's answers in the recorder, makes a caps object on it and loads
 * from a list; the result holds the variant's number, its mapped programs and its fibre maps until
 * shd_release_variant gives them back. The program files are small stand-alone ones in a temporary
 * folder, mounted before a test and deleted after it.
 */
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>

#include "render/shdlib_local.h"
#include "render_fixture.h"

namespace {

using strings = std::vector<std::string>;

// Variant files of a test record in a folder mounted above data/.
class variants_test : public render_test {
 protected:
  void SetUp() override {
    render_test::SetUp();
    char tmpl[] = "/tmp/kv_variants_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root = tmpl;
    ::mkdir((root + "/shaders").c_str(), 0777);
    ::mkdir((root + "/shaders/arb").c_str(), 0777);
    // The tests look only at which files get mapped, so a bare program header is enough content.
    for (const char* f : {"t.cb.fgl", "t.nvx.fgl", "t.3tmu.fgl", "t.4tmu.fgl", "t_x.fgl", "t_0.fgl", "t_1.fgl"})
      std::ofstream(root + "/shaders/arb/" + f) << "def program { kind:\"fgl\" stage:\"pixel\" }\n";
    ASSERT_TRUE(_vfs_mount_device("/", (root + "/").c_str(), 10, VFS_DEV_READ_ONLY));
  }
  void TearDown() override {
    // The base fixture is taken down first, so the folder is deleted only after that.
    render_test::TearDown();
    std::system(("rm -rf '" + root + "'").c_str());
  }
  std::string root;
};

// Both passes read slot 8, but the first fills it from fibre 8 and the second from fibre 9, so
// each pass sees another set of coordinates.
const fibre_map_t first_pass[] = {{0, 0}, {8, 8}, {0, SHD_FIBRE_END}};
const fibre_map_t second_pass[] = {{0, 0}, {8, 9}, {0, SHD_FIBRE_END}};

// Crossbar first, then combine4, then three units, then the plain program.
const shd_variant_t one_of_four[] = {
    {SHD_NEED_CROSSBAR, 2, {"t.cb.fgl", nullptr}, {}},
    {SHD_NEED_COMBINE4, 3, {"t.nvx.fgl", nullptr}, {}},
    {SHD_NEED_3TMU, 1, {"t.3tmu.fgl", nullptr}, {}},
    {0, 0, {"t_x.fgl", nullptr}, {first_pass, second_pass}},
};
// Needs joined in one variant, and a pair of programs as the fallback.
const shd_variant_t joined[] = {
    {SHD_NEED_3TMU | SHD_NEED_CROSSBAR, 1, {"t.cb.fgl", nullptr}, {}},
    {SHD_NEED_3TMU | SHD_NEED_COMBINE4, 3, {"t.nvx.fgl", nullptr}, {}},
    {SHD_NEED_4TMU, 2, {"t.4tmu.fgl", nullptr}, {}},
    {0, 0, {"t_0.fgl", "t_1.fgl"}, {first_pass, second_pass}},
};

// Needs are tested in list order, and a question is put to the device only when it decides
// something, and once at most. With two units the joined list fails each 3TMU entry on "query 0"
// alone and never asks about the crossbar. With four units it asks units, crossbar and combine4,
// then settles SHD_NEED_4TMU from the unit count it already has.
TEST_F(variants_test, the_first_variant_the_device_meets_is_mapped_asking_only_what_is_needed) {
  struct case_t {
    const char* name;
    const shd_variant_t* list;
    uint32_t units;
    bool crossbar, combine4;
    // The number written in the chosen entry, not its place in the list: the crossbar entry of
    // one_of_four comes first but is number 2.
    int number;
    strings files;
    strings queries;
  } cases[] = {
      {"crossbar wins", one_of_four, 2, true, true, 2, {"/shaders/arb/t.cb.fgl"}, {"query 6"}},
      {"combine4 next", one_of_four, 4, false, true, 3, {"/shaders/arb/t.nvx.fgl"}, {"query 6", "query 9"}},
      {"three units", one_of_four, 3, false, false, 1, {"/shaders/arb/t.3tmu.fgl"}, {"query 6", "query 9", "query 0"}},
      {"plain program", one_of_four, 2, false, false, 0, {"/shaders/arb/t_x.fgl"}, {"query 6", "query 9", "query 0"}},
      {"units then crossbar", joined, 3, true, false, 1, {"/shaders/arb/t.cb.fgl"}, {"query 0", "query 6"}},
      {"too few units for the crossbar",
       joined,
       2,
       true,
       true,
       0,
       {"/shaders/arb/t_0.fgl", "/shaders/arb/t_1.fgl"},
       {"query 0"}},
      {"four units", joined, 4, false, false, 2, {"/shaders/arb/t.4tmu.fgl"}, {"query 0", "query 6", "query 9"}},
  };
  for (const case_t& c : cases) {
    gfx_rec_set_query(GFX_Q_TEXTURE_UNITS, c.units);
    gfx_rec_set_query(GFX_Q_CROSSBAR, c.crossbar);
    gfx_rec_set_query(GFX_Q_COMBINE4, c.combine4);
    shd_chosen_t chosen;
    // Made anew for each case, after the recorder's answers have changed, so that no answer of the
    // case before can be reused.
    shd_device_caps_t caps(fb);
    gfx_rec_mark(c.name);
    ASSERT_TRUE(shd_load_variant(caps, "[t]", "arb", c.list, 4, chosen)) << c.name;
    EXPECT_EQ(gfx_rec_trace_calls(gfx_rec_trace_since(c.name), {"query"}), c.queries) << c.name;
    EXPECT_EQ(chosen.number, c.number) << c.name;
    strings files;
    for (c_item_t* p : chosen.programs)
      if (p) files.push_back(p->name);
    EXPECT_EQ(files, c.files) << c.name;
    // In both lists number 0 is the fallback and the only entry with maps. They are compared as
    // pointers, so the result must refer to the list's own maps and not to copies.
    const bool with_maps = c.number == 0;
    EXPECT_EQ(chosen.maps[0], with_maps ? first_pass : nullptr) << c.name;
    EXPECT_EQ(chosen.maps[1], with_maps ? second_pass : nullptr) << c.name;
    EXPECT_EQ(chosen.programs[0]->refs, 1);
    shd_release_variant(chosen);
    // The last reference gone, the item goes (or waits for a sweep) unreferenced.
    c_item_t* left = mm_get_resource(c.files[0].c_str());
    EXPECT_TRUE(!left || left->refs == 0) << c.name;
    EXPECT_EQ(chosen.number, -1);
  }
}

TEST_F(variants_test, a_list_without_a_fallback_the_device_cannot_run_maps_nothing) {
  gfx_rec_set_query(GFX_Q_TEXTURE_UNITS, 2);
  shd_chosen_t chosen;
  shd_device_caps_t caps(fb);
  // The count of 3 cuts off the fallback, and each of the three entries left needs more than the
  // two units.
  EXPECT_FALSE(shd_load_variant(caps, "[t]", "arb", joined, 3, chosen));
  EXPECT_EQ(chosen.number, -1);
  EXPECT_EQ(chosen.programs[0], nullptr);
}

TEST_F(variants_test, a_missing_program_file_is_named) {
  const shd_variant_t missing[] = {{0, 0, {"t_gone.fgl", nullptr}, {}}};
  shd_chosen_t chosen;
  shd_device_caps_t caps(fb);
  log_capture_t log;
  // True means that a variant was chosen, not that its programs loaded: a missing file leaves a
  // null program and one log line, so callers must test the pointer.
  EXPECT_TRUE(shd_load_variant(caps, "[t]", "arb", missing, 1, chosen));
  EXPECT_EQ(chosen.programs[0], nullptr);
  EXPECT_EQ(log.lines(), strings{"[t] init: cannot load /shaders/arb/t_gone.fgl"});
}

}  // namespace
