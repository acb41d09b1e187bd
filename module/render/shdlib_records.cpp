// The records whose programs and passes are not built yet: registered with
// their names, descriptions and option tables so that instances and
// materials resolve their options. Each moves to its topic's file, with its
// init, shutdown and render, when its passes are built; until then the
// renderer skips their protos (no render) and their inits load nothing.
#include "render/shdlib_local.h"

r_shader_t shd_water_ocean = {"water_ocean", "water ocean shader", nullptr, nullptr, nullptr, nullptr};
r_shader_t shd_water_reflective = {"water_reflective", "water reflective shader", nullptr, nullptr, nullptr, nullptr};
