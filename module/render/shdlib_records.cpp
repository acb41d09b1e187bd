// The records whose programs and passes are not built yet: registered with
// their names, descriptions and option tables so that instances and
// materials resolve their options. Each moves to its topic's file, with its
// init, shutdown and render, when its passes are built; until then the
// renderer skips their protos (no render) and their inits load nothing.
#include "render/shdlib_local.h"

namespace {

const shader_option_t two_sided_only[] = {{"two_sided", 0x1}, {nullptr, 0}};
const shader_option_t alpha_test_two_sided[] = {{"alpha_test", 0x2}, {"two_sided", 0x1}, {nullptr, 0}};

}  // namespace

r_shader_t shd_glass = {"glass", "lit glass shader", two_sided_only, nullptr, nullptr, nullptr};
r_shader_t shd_lit_additive_overlay = {
    "lit_additive_overlay", "lit diffuse colored material with additive overlay", nullptr, nullptr, nullptr, nullptr};
r_shader_t shd_lit_const_colored_shiny = {
    "lit_const_colored_shiny",
    "lit shiny const color and alpha channel color weight factor. expect separate specular color",
    nullptr,
    nullptr,
    nullptr,
    nullptr};
r_shader_t shd_lit_shiny_alpha = {"lit_shiny_alpha",
                                  "lit shiny shader with gloss factor stored in alpha channel",
                                  alpha_test_two_sided,
                                  nullptr,
                                  nullptr,
                                  nullptr};
r_shader_t shd_lit_shiny_const_colored_gloss = {
    "lit_shiny_const_colored_gloss",
    "lit shiny shader with color alpha factor and gloss factor stored secondary alpha texture",
    nullptr,
    nullptr,
    nullptr,
    nullptr};
r_shader_t shd_lit_shiny_gloss_alpha = {"lit_shiny_gloss_alpha",
                                        "lit shiny shader with gloss factor stored in alpha channel",
                                        alpha_test_two_sided,
                                        nullptr,
                                        nullptr,
                                        nullptr};
r_shader_t shd_water_ocean = {"water_ocean", "water ocean shader", nullptr, nullptr, nullptr, nullptr};
r_shader_t shd_water_reflective = {"water_reflective", "water reflective shader", nullptr, nullptr, nullptr, nullptr};
