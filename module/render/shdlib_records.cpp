// The records whose programs and passes are not built yet: registered with
// their names, descriptions and option tables so that instances and
// materials resolve their options. Each moves to its topic's file, with its
// init, shutdown and render, when its passes are built; until then the
// renderer skips their protos (no render) and their inits load nothing.
#include "render/shdlib_local.h"

namespace {

const shader_option_t two_sided_only[] = {{"two_sided", 0x1}, {nullptr, 0}};
const shader_option_t lit_alpha_transition_options[] = {
    {"two_sided", 0x1}, {"texgen0", 0x100}, {"texgen1", 0x200}, {nullptr, 0}};

}  // namespace

r_shader_t shd_lit_alpha_transition = {"lit_alpha_transition",
                                       "lit transition (+diffuse colormaterial, alpha factor)",
                                       lit_alpha_transition_options,
                                       nullptr,
                                       nullptr,
                                       nullptr};
r_shader_t shd_lit_offset_map = {
    "lit_offset_map", "lit offset mapped shader (+diffuse colormaterial)", nullptr, nullptr, nullptr, nullptr};
r_shader_t shd_lit_normal_map = {
    "lit_normal_map", "lit normal mapped shader (+diffuse colormaterial)", nullptr, nullptr, nullptr, nullptr};
r_shader_t shd_lit_transition = {"lit_transition", "lit transition (+diffuse colormaterial)", nullptr, nullptr, nullptr,
                                 nullptr};
r_shader_t shd_lit_transition_normal_map = {"lit_transition_normal_map",
                                            "lit normal mapped transition (+diffuse colormaterial)",
                                            nullptr,
                                            nullptr,
                                            nullptr,
                                            nullptr};
r_shader_t shd_lit_transition_offset_map = {"lit_transition_offset_map",
                                            "lit offset mapped transition (+diffuse colormaterial)",
                                            nullptr,
                                            nullptr,
                                            nullptr,
                                            nullptr};
r_shader_t shd_unlit_alpha_transition = {"unlit_alpha_transition",
                                         "unlit transition (+diffuse colormaterial, alpha factor)",
                                         two_sided_only,
                                         nullptr,
                                         nullptr,
                                         nullptr};
r_shader_t shd_water_ocean = {"water_ocean", "water ocean shader", nullptr, nullptr, nullptr, nullptr};
r_shader_t shd_water_reflective = {"water_reflective", "water reflective shader", nullptr, nullptr, nullptr, nullptr};
