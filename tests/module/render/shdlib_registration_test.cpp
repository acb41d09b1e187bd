/*
 * Checks the library of shader records from registration to release. Records are registered first;
 * starting a path then runs their init functions, which map that path's program files, and
 * stopping it gives the references back. The tests watch this from several sides: the engine calls
 * made, the record table, the log, the reference counts of mapped items, and a hook on mm_map that
 * notes each file asked for. The last test drives the same work through the guard process, from
 * its creation to its shutdown messages. Order matters in most of the comparisons, so the expected
 * lists follow the order of registration.
 */
#include <algorithm>
#include <cstring>

#include "base/engine_api.h"
#include "engine_calls.h"
#include "frame/dl_ops.h"
#include "frame/guard_proc.h"
#include "frame/module_state.h"
#include "render_fixture.h"

namespace {

using strings = std::vector<std::string>;

// Turns record names into the lines the call recorder writes, so "shader_register" and "glass"
// give "shader_register glass".
strings prefixed(const char* call, const strings& names) {
  strings out;
  for (const std::string& n : names) out.push_back(std::string(call) + " " + n);
  return out;
}

// The order is checked as it stands and is not quite alphabetical: lit_offset_map comes before
// lit_normal_map. The file list built by lit_family_files depends on it too, because init runs
// record by record.
const strings registration = {"glass",
                              "invisible",
                              "lit",
                              "lit_additive_overlay",
                              "lit_alpha_transition",
                              "lit_const_colored_shiny",
                              "lit_offset_map",
                              "lit_normal_map",
                              "lit_shiny_alpha",
                              "lit_shiny_const_colored_gloss",
                              "lit_shiny_gloss_alpha",
                              "lit_transition",
                              "lit_transition_normal_map",
                              "lit_transition_offset_map",
                              "lit_translucent",
                              "lit_translucent_attenuated",
                              "lit_translucent_slider",
                              "ui",
                              "ui_masked",
                              "unlit",
                              "unlit_alpha_transition",
                              "unlit_blob",
                              "unlit_translucent",
                              "unlit_translucent_attenuated",
                              "unlit_translucent_slider",
                              "unlit_translucent_two_pass",
                              "water_ocean",
                              "water_reflective",
                              "zfill"};

// The same 29 names, but not the reverse of registration: only the ui pair moves. It goes after
// the unlit records instead of before them, and ui_masked leaves before ui.
const strings unregistration = {"glass",
                                "invisible",
                                "lit",
                                "lit_additive_overlay",
                                "lit_alpha_transition",
                                "lit_const_colored_shiny",
                                "lit_offset_map",
                                "lit_normal_map",
                                "lit_shiny_alpha",
                                "lit_shiny_const_colored_gloss",
                                "lit_shiny_gloss_alpha",
                                "lit_transition",
                                "lit_transition_normal_map",
                                "lit_transition_offset_map",
                                "lit_translucent",
                                "lit_translucent_attenuated",
                                "lit_translucent_slider",
                                "unlit",
                                "unlit_alpha_transition",
                                "unlit_blob",
                                "unlit_translucent",
                                "unlit_translucent_attenuated",
                                "unlit_translucent_slider",
                                "unlit_translucent_two_pass",
                                "ui_masked",
                                "ui",
                                "water_ocean",
                                "water_reflective",
                                "zfill"};

TEST_F(render_test, records_register_and_unregister_in_their_two_orders_with_one_call_each) {
  // The recorder runs only between start and stop, so the lookups made in between the two halves
  // of the test are not part of either list.
  engine_calls().start();
  shdlib_register_all();
  EXPECT_EQ(engine_calls().stop(), prefixed("shader_register", registration));
  for (const std::string& name : registration) EXPECT_NE(gfx_shader_get(name.c_str()), nullptr) << name;
  engine_calls().start();
  shdlib_unregister_all();
  EXPECT_EQ(engine_calls().stop(), prefixed("shader_unregister", unregistration));
  // A lookup by name must give null once the record is unregistered, not the old pointer.
  for (const std::string& name : registration) EXPECT_EQ(gfx_shader_get(name.c_str()), nullptr) << name;
}

// Every record's card: description, option table in order, and which functions it has.
TEST_F(render_test, record_cards) {
  struct card_t {
    const char* name;
    const char* description;
    // The pairs are compared in table order. A bit has meaning only within its record, and two
    // names may share one: in unlit_blob both depth_offset and depth_false are 0x40, while in ui
    // depth_false is 0x2000.
    std::vector<std::pair<std::string, uint32_t>> options;
    // One flag for both functions, as a record has either both or neither. Of the cards below only
    // invisible has neither, though it does have a render function.
    bool programs;      // init and shutdown
    bool render;        // its own render or an empty one; false: only through instance callbacks
    bool built = true;  // false: its passes come with the record's own tests
  } cards[] = {
      {"glass", "lit glass shader", {{"two_sided", 0x1}}, true, true},
      {"invisible", "Invisible material... will not render", {}, false, true},
      {"lit", "lit shader (+diffuse colormaterial)", {{"two_sided", 0x1}, {"texgen0", 0x100}}, true, true},
      {"lit_alpha_transition",
       "lit transition (+diffuse colormaterial, alpha factor)",
       {{"two_sided", 0x1}, {"texgen0", 0x100}, {"texgen1", 0x200}},
       true,
       false},
      {"lit_additive_overlay", "lit diffuse colored material with additive overlay", {}, true, false},
      {"lit_const_colored_shiny",
       "lit shiny const color and alpha channel color weight factor. expect separate specular color",
       {},
       true,
       false},
      {"lit_shiny_alpha",
       "lit shiny shader with gloss factor stored in alpha channel",
       {{"alpha_test", 0x2}, {"two_sided", 0x1}},
       true,
       false},
      {"lit_shiny_const_colored_gloss",
       "lit shiny shader with color alpha factor and gloss factor stored secondary alpha texture",
       {},
       true,
       false},
      {"lit_offset_map", "lit offset mapped shader (+diffuse colormaterial)", {}, true, true},
      {"lit_normal_map", "lit normal mapped shader (+diffuse colormaterial)", {}, true, true},
      {"lit_transition", "lit transition (+diffuse colormaterial)", {}, true, true},
      {"lit_transition_normal_map", "lit normal mapped transition (+diffuse colormaterial)", {}, true, true},
      {"lit_transition_offset_map", "lit offset mapped transition (+diffuse colormaterial)", {}, true, true},
      {"lit_shiny_gloss_alpha",
       "lit shiny shader with gloss factor stored in alpha channel",
       {{"alpha_test", 0x2}, {"two_sided", 0x1}},
       true,
       false},
      {"lit_translucent",
       "lit translucent shader",
       {{"alpha_test", 0x2},
        {"two_sided", 0x1},
        {"depth_false", 0x2000},
        {"depth_offset", 0x40},
        {"depth_offset_max", 0x80}},
       true,
       true},
      {"lit_translucent_attenuated",
       "lit translucent distance attenuated shader",
       {{"alpha_test", 0x2}, {"two_sided", 0x1}, {"zwrite", 0x4000}},
       true,
       true},
      {"lit_translucent_slider", "lit translucent slider shader", {{"two_sided", 0x1}}, true, false},
      {"ui",
       "UI shader. 1 pass, no light, w/wo color, z-write",
       {{"darken", 0x10},
        {"modulate", 0x400},
        {"blend_oneone", 0x20},
        {"3d", 0x800},
        {"depth_offset", 0x40},
        {"depth_false", 0x2000}},
       true,
       false},
      {"ui_masked",
       "Replacement for UI shader with binary masking. 2 pass, no light, w/wo color, z-write",
       {{"3d", 0x800}},
       true,
       true},
      {"unlit",
       "unlit plain shader",
       {{"darken", 0x10},
        {"decal", 0x8},
        {"modulate", 0x400},
        {"two_sided", 0x1},
        {"blend_oneone", 0x20},
        {"noz", 0x1000},
        {"zalways", 0x8000}},
       true,
       true},
      {"unlit_blob",
       "unlit blob shader",
       {{"shadow", 0x10},
        {"alpha_test", 0x2},
        {"blend_oneone", 0x20},
        {"depth_offset", 0x40},
        {"depth_false", 0x40},
        {"noz", 0x1000},
        {"two_sided", 0x1},
        {"model", 0x1}},
       true,
       true},
      {"unlit_alpha_transition",
       "unlit transition (+diffuse colormaterial, alpha factor)",
       {{"two_sided", 0x1}},
       true,
       false},
      {"unlit_translucent", "unlit translucent shader", {{"alpha_test", 0x2}, {"two_sided", 0x1}}, true, true},
      {"unlit_translucent_attenuated",
       "unlit translucent distance attenuated shader",
       {{"alpha_test", 0x2}, {"two_sided", 0x1}, {"zwrite", 0x4000}},
       true,
       true},
      {"unlit_translucent_slider", "unlit translucent slider shader", {{"two_sided", 0x1}}, true, true},
      {"unlit_translucent_two_pass", "unlit translucent shader (2pass method)", {}, true, true},
      {"water_ocean", "water ocean shader", {}, true, false},
      {"water_reflective", "water reflective shader", {}, true, true},
      {"zfill", "zfill", {}, true, true},
  };
  int count = 0;
  r_shader_t* const* records = shdlib_records(&count);
  // One card for each record: a new record must be added to the cards and to the two order lists,
  // and this count raised.
  ASSERT_EQ(count, 29);
  for (const card_t& c : cards) {
    const r_shader_t* r = nullptr;
    // Looked up by name, so the cards need not follow the order of the record table.
    for (int i = 0; i < count; ++i)
      if (!std::strcmp(records[i]->name, c.name)) r = records[i];
    ASSERT_NE(r, nullptr) << c.name;
    EXPECT_STREQ(r->description, c.description) << c.name;
    std::vector<std::pair<std::string, uint32_t>> options;
    // The option table ends at an entry with a null name, and a record without options may have no
    // table at all.
    for (const shader_option_t* o = r->options; o && o->name; ++o) options.emplace_back(o->name, o->bit);
    EXPECT_EQ(options, c.options) << c.name;
    if (c.options.empty()) {
      // The loop above gives an empty list both for a null table and for one holding just its end
      // mark; a record without options must have the null.
      EXPECT_EQ(r->options, nullptr) << c.name;
    }
    if (!c.built) continue;
    EXPECT_EQ(r->init != nullptr, c.programs) << c.name;
    EXPECT_EQ(r->shutdown != nullptr, c.programs) << c.name;
    EXPECT_EQ(r->render != nullptr, c.render) << c.name;
  }
}

// Path 2 has no programs: each record with programs says so once per start, and draws nothing.
TEST_F(render_test, a_start_on_path_two_logs_each_records_init_message_once) {
  // Records have to be registered before the start, since the start runs the init functions of
  // those it finds.
  shdlib_register_all();
  log_capture_t log;
  start(GFX_PATH_NULL);
  // The records built so far; every later one adds its own line.
  auto expect_said = [](strings said, const strings& built, const char* tail) {
    // Each line logged must be of the expected kind, so any other message during the start or stop
    // fails the test here.
    for (const std::string& line : said) EXPECT_NE(line.find(tail), std::string::npos) << line;
    for (const std::string& line : built) {
      // The search ignores order but counts repeats, because every hit is erased from the local
      // copy: nine "[lit]" lines in the list need nine in the log. Lines left over afterwards are
      // accepted if they contain the tail.
      auto at = std::find(said.begin(), said.end(), line);
      ASSERT_NE(at, said.end()) << line;
      said.erase(at);  // once per record: unlit and unlit_blob share their prefix
    }
  };
  expect_said(log.lines(),
              {"[glass] init: unknown path",
               "[lit] init: unknown path",
               "[lit_additive_overlay] init: unknown path",
               "[lit_alpha_transition] init: unknown path",
               "[lit] init: unknown path",
               "[lit] init: unknown path",
               "[lit] init: unknown path",
               "[lit] init: unknown path",
               "[lit] init: unknown path",
               "[unlit_alpha_transition] init: unknown path",
               "[lit] init: unknown path",
               "[lit] init: unknown path",
               "[lit] init: unknown path",
               "[lit_shiny_gloss_alpha] init: unknown path",
               "[lit_translucent] init: unknown path",
               "[lit_translucent_attenuated] init: unknown path",
               "[lit_translucent_slider] init: unknown path",
               "[ui_colored] init: unknown path",
               "[ui_masked] init: unknown path",
               "[unlit] init: unknown path",
               "[unlit] init: unknown path",
               "[unlit_translucent] init: unknown path",
               "[unlit_translucent_attenuated] init: unknown path",
               "[unlit_translucent] init: unknown path",
               "[unlit_translucent] init: unknown path",
               "[zfill] init: unknown path"},
              "init: unknown path");
  // Without this the init lines would still be in the log and fail the check for the shutdown
  // tail.
  log.clear();
  stop(GFX_PATH_NULL);
  // The prefixes are those the functions really print and can differ between the two halves: the
  // record ui reports as "[ui_colored]" at init and as "[ui]" at shutdown.
  expect_said(log.lines(),
              {"[glass] shutdown: unknown path",
               "[lit] shutdown: unknown path",
               "[lit_additive_overlay] shutdown: unknown path",
               "[lit_alpha_transition] shutdown: unknown path",
               "[lit] shutdown: unknown path",
               "[lit] shutdown: unknown path",
               "[lit] shutdown: unknown path",
               "[lit] shutdown: unknown path",
               "[lit] shutdown: unknown path",
               "[unlit_alpha_transition] shutdown: unknown path",
               "[lit] shutdown: unknown path",
               "[lit] shutdown: unknown path",
               "[lit] shutdown: unknown path",
               "[lit_shiny_gloss_alpha] shutdown: unknown path",
               "[lit_translucent] shutdown: unknown path",
               "[lit_translucent_attenuated] shutdown: unknown path",
               "[lit_translucent_slider] shutdown: unknown path",
               "[ui] shutdown: unknown path",
               "[ui_masked] shutdown: unknown path",
               "[unlit] shutdown: unknown path",
               "[unlit] shutdown: unknown path",
               "[unlit_translucent] shutdown: unknown path",
               "[unlit_translucent_attenuated] shutdown: unknown path",
               "[unlit_translucent] shutdown: unknown path",
               "[unlit_translucent] shutdown: unknown path",
               "[water_ocean] shutdown: unknown path",
               "[water_reflective] shutdown: unknown path",
               "[zfill] shutdown: unknown path"},
              "shutdown: unknown path");
  shdlib_unregister_all();
}

// Init maps the path's files (vertex program first), shutdown gives back exactly those references.
TEST_F(render_test, programs_load_and_release_per_path) {
  // Registered once for all four paths; each case then starts and stops its own path, so a
  // reference kept by one case would show up as a wrong count.
  shdlib_register_all();
  struct case_t {
    gfx_path_t path;
    strings files;
  } cases[] = {
      {GFX_PATH_GL1X, {"/shaders/gl1x/ui_colored.fgl", "/shaders/gl1x/unlit.fgl", "/shaders/gl1x/zfill.fgl"}},
      {GFX_PATH_ARB2,
       {"/shaders/arb2/ui_colored.vp", "/shaders/arb2/ui_colored.fp", "/shaders/arb2/unlit.vp",
        "/shaders/arb2/unlit.fp", "/shaders/arb2/zfill.vp", "/shaders/arb2/zfill.fp"}},
      {GFX_PATH_NV1X, {"/shaders/nv1x/ui_colored.nvrc", "/shaders/nv1x/unlit.nvrc", "/shaders/nv1x/zfill.nvrc"}},
      {GFX_PATH_R2XX,
       {"/shaders/r2xx/ui_colored.vp", "/shaders/r2xx/ui_colored.atifs", "/shaders/r2xx/unlit.vp",
        "/shaders/r2xx/unlit.atifs", "/shaders/r2xx/zfill.vp", "/shaders/r2xx/zfill.atifs"}},
  };
  // ui and ui_masked each hold "ui_colored", unlit and unlit_blob each "unlit".
  auto holders = [](const std::string& file) { return file.find("zfill") != std::string::npos ? 1 : 2; };
  for (const case_t& c : cases) {
    log_capture_t log;
    start(c.path);
    // The first line is printed only if there is one, which keeps the failure text from reading an
    // empty list.
    EXPECT_TRUE(log.lines().empty()) << c.path << ": " << (log.lines().empty() ? "" : log.lines()[0]);
    for (const std::string& f : c.files) {
      c_item_t* item = mm_get_resource(f.c_str());
      // The item is read right after this, so the test must stop here if the file was not mapped.
      ASSERT_NE(item, nullptr) << f;
      EXPECT_EQ(item->refs, holders(f)) << f;
      // Both flags must be set; masking leaves any others out of the comparison.
      EXPECT_EQ(item->flags & (MM_MAP_KEEP | MM_MAP_HW), MM_MAP_KEEP | MM_MAP_HW) << f;
    }
    stop(c.path);
    stop(c.path);  // a second stop (suspend, then shutdown) gives back nothing more
    for (const std::string& f : c.files) {
      c_item_t* item = mm_get_resource(f.c_str());
      // An item without references may already be gone or may still be waiting to be swept, and
      // both count as released.
      EXPECT_TRUE(!item || item->refs == 0) << f;
    }
  }
  shdlib_unregister_all();
}

// The files each record maps on each path, in load order, as the records' tables give them.
strings lit_family_files(gfx_path_t path) {
  // One row for each path, indexed by the path number, so the order of the rows must match the
  // gfx_path_t values. Rows 0 and 2 are empty and have no folder.
  struct row_t {
    const char* dir;
    const char* vertex;  // null: no vertex programs
    const char* pixel;
  } const rows[] = {{},
                    {"gl1x", nullptr, ".fgl"},
                    {},
                    {"arb", nullptr, ".fgl"},
                    {"arb2_fvp", nullptr, ".fp"},
                    {"arb2", ".vp", ".fp"},
                    {"nv1x", nullptr, ".nvrc"},
                    {"nv2x_fvp", nullptr, ".nvrc"},
                    {"nv2x", ".vp", ".nvrc"},
                    {"nv3x_fvp", nullptr, ".nvfp"},
                    {"nv3x", ".vp", ".nvfp"},
                    {"nv4x_fvp", nullptr, ".nvfp"},
                    {"nv4x", ".vp", ".nvfp"},
                    {"r2xx_fvp", nullptr, ".atifs"},
                    {"r2xx", ".vp", ".atifs"}};
  // The table has rows for 0 to 14 and the index is not checked, so a path added beyond that needs
  // a row of its own.
  const row_t& r = rows[path];
  if (!r.dir) return {};  // path 2: nothing
  const std::string d = std::string("/shaders/") + r.dir + "/";
  auto standard = [&](const std::string& base) {
    // The usual case, vertex program first: on arb2 "lit_translucent" gives lit_translucent.vp and
    // then lit_translucent.fp, on arb just lit_translucent.fgl.
    return r.vertex ? strings{d + base + r.vertex, d + base + r.pixel} : strings{d + base + r.pixel};
  };
  // The attenuated records: gl1x maps the arb program; the fixed paths map the texture beside it.
  auto attenuated = [&](const std::string& base) {
    if (path == GFX_PATH_GL1X) return strings{"/shaders/arb/" + base + ".fgl", "/materials/effects/attn.tobj"};
    // A path with vertex programs needs no texture here and falls back to the usual pair.
    return r.vertex ? standard(base) : strings{d + base + r.pixel, "/materials/effects/attn.tobj"};
  };
  // The shiny and painted records: gl1x and arb draw with lit.fgl and the
  // reflection program; nv1x splits the paint in two; arb picks ".3tmu" on
  // the device's four units.
  auto shiny = [&](const std::string& base) {
    if (path == GFX_PATH_GL1X) return strings{d + "lit.fgl"};
    if (path == GFX_PATH_ARB) return strings{d + "lit.fgl", d + "lit_shiny_gloss_reflection.fgl"};
    return standard(base);
  };
  // Here gloss tells the two painted records apart: it adds a reflection program on arb and nv1x.
  // On nv1x the glossy record also takes the lit_const_colored pair instead of files under its own
  // name, three files in all; the plain one has just its own _0 and _1.
  auto painted = [&](const std::string& base, bool gloss) {
    if (path == GFX_PATH_GL1X) return strings{d + "lit.fgl"};
    if (path == GFX_PATH_ARB)
      return gloss ? strings{d + "lit_const_colored.3tmu.fgl", d + "lit_shiny_gloss_reflection.fgl"}
                   : strings{d + "lit_const_colored.3tmu.fgl"};
    if (path == GFX_PATH_NV1X)
      return gloss ? strings{d + "lit_const_colored_0.nvrc", d + "lit_const_colored_1.nvrc",
                             d + "lit_gloss_alpha_reflection.nvrc"}
                   : strings{d + base + "_0.nvrc", d + base + "_1.nvrc"};
    return standard(base);
  };
  // The overlay on gl1x: the device's flag for one program is clear.
  auto overlay = [&]() {
    // Two programs on gl1x, the lit one and then the overlay's plain one; every other path with
    // programs has them under the record's own name.
    return path == GFX_PATH_GL1X ? strings{d + "lit.fgl", d + "unlit_plain.fgl"} : standard("lit_additive_overlay");
  };
  // Glass: the normalisation cube first where the path binds it; ".fp" on both nv4x paths.
  auto glass = [&]() {
    // On r2xx this gives the cube, glass.vp and glass.atifs. On nv4x it gives glass.vp and
    // glass.fp, where the table's ending would have been .nvfp.
    strings out;
    if (path == GFX_PATH_NV2X_FVP || path == GFX_PATH_NV2X || path == GFX_PATH_R2XX_FVP || path == GFX_PATH_R2XX)
      out.push_back("/materials/specials/normcube.tobj");
    if (r.vertex) out.push_back(d + "glass" + r.vertex);
    out.push_back(d + "glass" + (path == GFX_PATH_NV4X_FVP || path == GFX_PATH_NV4X ? ".fp" : r.pixel));
    return out;
  };
  // The transitions on the recording device's answers (crossbar, more than two units):
  // arb takes the ".cb" variants, gl1x lit_transition's two programs.
  auto alpha_transition = [&](const std::string& base, bool lit) {
    // Both records, lit and unlit, share this one program on gl1x, so base is not used.
    if (path == GFX_PATH_GL1X) return strings{d + "unlit_alpha_transition_x.fgl"};
    if (path == GFX_PATH_ARB) return strings{d + base + ".cb.fgl"};
    // Only the lit record on a path with vertex programs goes on to the longer list below.
    if (!r.vertex || !lit) return standard(base);
    // The ending of the three texgen files is chosen apart from the pixel program's: on nv3x and
    // nv4x they are .nvrc files, although the pixel program there ends in .nvfp.
    const char* kind = path == GFX_PATH_ARB2 ? ".vp" : path == GFX_PATH_R2XX ? ".atifs" : ".nvrc";
    // Five files in load order: the vertex program, the texgen files 01, 10 and 11, and the pixel
    // program. There is no texgen_00.
    return strings{d + base + r.vertex, d + base + "_texgen_01" + kind, d + base + "_texgen_10" + kind,
                   d + base + "_texgen_11" + kind, d + base + r.pixel};
  };
  auto lit_transition = [&]() {
    if (path == GFX_PATH_GL1X) return strings{d + "lit.fgl", d + "lit_transition_1.2tmu.fgl"};
    if (path == GFX_PATH_ARB) return strings{d + "lit_transition.cb.fgl"};
    // Two programs here, _0 and then _1, in place of a single one under the plain name.
    if (path == GFX_PATH_NV1X) return strings{d + "lit_transition_0.nvrc", d + "lit_transition_1.nvrc"};
    return standard("lit_transition");
  };
  // The normal- and offset-mapped records: their own vertex-program paths only, the cube map on nv2x and r2xx.
  auto mapped = [&](const std::string& base, bool offset, bool transition) {
    // The normal-mapped records draw on five paths, the offset-mapped ones on three: nv2x and r2xx
    // are left out for them.
    const bool own = path == GFX_PATH_ARB2 || path == GFX_PATH_NV3X || path == GFX_PATH_NV4X ||
                     (!offset && (path == GFX_PATH_NV2X || path == GFX_PATH_R2XX));
    // An empty list means that the record maps nothing on this path, so it adds nothing to the
    // sequence.
    if (!own) return strings{};
    strings files = standard(base);
    // On nv2x the normal-mapped transition has one vertex program but two pixel programs, so the
    // usual pair is replaced and not extended.
    if (transition && path == GFX_PATH_NV2X) files = {d + base + ".vp", d + base + "_0.nvrc", d + base + "_1.nvrc"};
    // The cube comes after the programs here, while glass maps it before them; the comparison sees
    // that difference.
    if (path == GFX_PATH_NV2X || path == GFX_PATH_R2XX) files.push_back("/materials/specials/normcube.tobj");
    return files;
  };
  strings out = glass();
  // Plain lit has a second vertex program, lit_texgen, between its vertex and pixel programs.
  // Without vertex programs only the pixel file remains.
  for (const std::string& f : r.vertex ? strings{d + "lit" + r.vertex, d + "lit_texgen" + r.vertex, d + "lit" + r.pixel}
                                       : strings{d + "lit" + r.pixel})
    out.push_back(f);
  // These follow the registration order, leaving out records whose files the test does not
  // collect, such as ui and unlit. A file used by several records is listed once for each of them:
  // the last entry repeats unlit_translucent because unlit_translucent_two_pass maps the same
  // programs.
  for (const strings& s :
       {overlay(), alpha_transition("lit_alpha_transition", true), painted("lit_const_colored_shiny", false),
        mapped("lit_offset_map", true, false), mapped("lit_normal_map", false, false), shiny("lit_shiny_alpha"),
        painted("lit_shiny_const_colored_gloss", true), shiny("lit_shiny_gloss_alpha"), lit_transition(),
        mapped("lit_transition_normal_map", false, true), mapped("lit_transition_offset_map", true, true),
        standard("lit_translucent"), attenuated("lit_translucent_attenuated"), standard("lit_translucent_slider"),
        alpha_transition("unlit_alpha_transition", false), standard("unlit_translucent"),
        attenuated("unlit_translucent_attenuated"), standard("unlit_translucent_slider"),
        standard("unlit_translucent")})
    out.insert(out.end(), s.begin(), s.end());
  return out;
}

// Kept outside the test because mm_map is a plain function pointer and its replacement has no
// other place to leave the names. They are held as strings, so they stay readable after the call.
strings mapped;
// Must be set before the hook goes in, since the hook calls through it.
c_item_t* (*real_mm_map)(const char*, uint32_t) = nullptr;
c_item_t* noting_mm_map(const char* name, uint32_t flags) {
  // Noted before the real call, so a file that cannot be mapped is in the list as well.
  mapped.push_back(name);
  return real_mm_map(name, flags);
}

TEST_F(render_test, each_path_maps_the_files_of_the_lit_translucent_shiny_and_glass_tables) {
  shdlib_register_all();
  real_mm_map = vxapi::mm_map;
  // From here on every file asked for through this pointer is noted, for all records and not only
  // those under test.
  vxapi::mm_map = noting_mm_map;
  for (int p = 1; p <= GFX_PATH_LAST; ++p) {
    const auto path = static_cast<gfx_path_t>(p);
    // Emptied before the start so that each path is compared with its own files only.
    mapped.clear();
    log_capture_t log;
    start(path);
    strings ours;
    std::string before;  // the water records' cube follows their programs: it is theirs
    for (const std::string& name : mapped) {
      // The slash matters: "/lit" does not match "/unlit.fgl", which belongs to records not
      // compared here. The name unlit_plain is let in separately because lit_additive_overlay maps
      // it on gl1x.
      if (name.find("/lit") != std::string::npos || name.find("/unlit_translucent") != std::string::npos ||
          name.find("/unlit_alpha_transition") != std::string::npos || name.find("/glass") != std::string::npos ||
          name.find("unlit_plain") != std::string::npos || name.find("attn") != std::string::npos ||
          (name.find("normcube") != std::string::npos && before.find("/water_") == std::string::npos))
        ours.push_back(name);
      // Set for every name, not just the collected ones, or a water program would not be seen as
      // the one before the cube. Glass maps its cube with no water file before it, so that one is
      // kept.
      before = name;
    }
    // Compares order and repeats too, so it fails if a record maps its files in another order or a
    // file once too often. On path 2 both lists are empty.
    EXPECT_EQ(ours, lit_family_files(path)) << p;
    for (const std::string& name : mapped) EXPECT_EQ(mm_get_resource(name.c_str())->flags & 0xA00, 0xA00u) << name;
    // The normal- and offset-mapped records have no programs on nv4x_fvp, though lit draws there.
    if (path == GFX_PATH_NV4X_FVP) {
      // Four lines for four records: the offset and normal maps, each in its plain and its
      // transition form. All of them log under the lit prefix.
      EXPECT_EQ(log.lines(), strings(4, "[lit] init: unknown path")) << p;
    } else if (path != GFX_PATH_NULL) {
      // The null path is left out because its messages are expected and have a test of their own.
      EXPECT_EQ(log.lines(), strings{}) << p;
    }
    stop(path);
    // Shutdown gives back every reference init took.
    for (const std::string& name : ours) {
      // Looked up again instead of kept from before the stop, because an item without references
      // may no longer exist.
      c_item_t* item = mm_get_resource(name.c_str());
      EXPECT_TRUE(!item || item->refs == 0) << name;
    }
  }
  // The hook is a global, so it has to come out again or later tests would go on noting their
  // files.
  vxapi::mm_map = real_mm_map;
  shdlib_unregister_all();
}

// The guard process registers the records and the instances when it is made,
// and gives them back, with the queues, at module stop.
TEST_F(render_test, the_guard_process_registers_and_releases_the_library) {
  engine_calls().start();
  // This one call creates the guard process, which in turn fills the library, so the recorder has
  // to be running before it.
  ASSERT_TRUE(game_get_dl_ops()->dl_ops_register(0, 0));
  strings calls = engine_calls().stop();
  // The process is sent messages below, so the test cannot go on without it.
  ASSERT_NE(guard_process, nullptr);
  // A lower bound: one table, 40 queues and 29 records. Other calls may lie between them, which is
  // why the records are then counted back from the end.
  ASSERT_GE(calls.size(), 1u + 40u + 29u);
  EXPECT_EQ(calls[0], "table_alloc default") << "the queues come with the classes, before the guard";
  EXPECT_EQ(strings(calls.end() - 29, calls.end()), prefixed("shader_register", registration));
  // One instance is checked as a sample: it must point to the registered record itself, and its
  // options must already be turned into bits, 0x40 being unlit_blob's depth_offset.
  r_shader_inst_t* decal = gfx_shader_inst_get("decal");
  ASSERT_NE(decal, nullptr);
  EXPECT_EQ(decal->shader, gfx_shader_get("unlit_blob")) << "instances come after the records they name";
  EXPECT_EQ(decal->options, 0x40u);

  engine_calls().start();
  guard_process->deliver_system(SYS_MSG_SHUTDOWN);
  guard_process->deliver_system(SYS_MSG_SHUTDOWN);
  // The two messages make 100 calls in all. The first gives 29 records (0 to 28), 40 queues (29 to
  // 68) and the table (69); the second gives the 29 records again and a free of null, but no
  // queues.
  calls = engine_calls().stop();
  // Records first, then the queues and the table; the second message finds nothing more to free.
  ASSERT_EQ(calls.size(), 29u + 40u + 1u + 29u + 1u);
  EXPECT_EQ(strings(calls.begin(), calls.begin() + 29), prefixed("shader_unregister", unregistration));
  EXPECT_EQ(calls[29], "queue_unregister solid_ntl");
  // Index 69: the table is freed only after the last queue has been taken out of it.
  EXPECT_EQ(calls[29 + 40], "table_free table");
  // By the second message the pointer is already null, so the table is not freed twice.
  EXPECT_EQ(calls.back(), "table_free (null)");
  EXPECT_EQ(render_queue_table, nullptr);
  // Clears away the processes made by this test, after the checks that still need them.
  vx_processes_shutdown();
}

}  // namespace
