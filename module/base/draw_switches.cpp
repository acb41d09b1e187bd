/*
 * Builds the drawing switches as global console variables, registers them with the engine and
 * tells whether one is on. The globals get their names and defaults during static initialisation,
 * before any engine call, but registering them goes through a function pointer that
 * bind_engine_api must have set first. One table of their addresses drives the registration loop
 * and is also what callers walk.
 */
#include "base/draw_switches.h"

#include <cstring>

#include "base/engine_api.h"
#include "base/text_util.h"

namespace {
// Zeroing the record first leaves its registered field clear, which register_draw_switches tests
// later. Both texts are copied into the record's own arrays, bounded by their sizes.
cvar_t draw_switch(const char* name) {
  cvar_t v{};
  strncpy_z(v.name, name, sizeof v.name);
  strncpy_z(v.def, "1", sizeof v.def);
  v.type = CVAR_INT;
  v.store = 0;
  return v;
}
// Not enough by itself to skip registration, because it stays true through a console reset.
bool draw_switches_registered = false;
}  // namespace

cvar_t g_draw_truck = draw_switch("g_draw_truck");
cvar_t g_draw_truck_wheel = draw_switch("g_draw_truck_wheel");
cvar_t g_draw_truck_accessory = draw_switch("g_draw_truck_accessory");
cvar_t g_draw_segment = draw_switch("g_draw_segment");
cvar_t g_draw_segment_road = draw_switch("g_draw_segment_road");
cvar_t g_draw_segment_prefab = draw_switch("g_draw_segment_prefab");
cvar_t g_draw_segment_terrain = draw_switch("g_draw_segment_terrain");
cvar_t g_draw_segment_other = draw_switch("g_draw_segment_other");
cvar_t g_draw_segment_decal = draw_switch("g_draw_segment_decal");
cvar_t g_draw_resource = draw_switch("g_draw_resource");
cvar_t g_draw_resource_sign = draw_switch("g_draw_resource_sign");
cvar_t g_draw_resource_mover = draw_switch("g_draw_resource_mover");
cvar_t g_draw_resource_target = draw_switch("g_draw_resource_target");
cvar_t g_draw_resource_flare = draw_switch("g_draw_resource_flare");
cvar_t g_draw_resource_headquarter = draw_switch("g_draw_resource_headquarter");
cvar_t g_draw_resource_roadmodel = draw_switch("g_draw_resource_roadmodel");
cvar_t g_draw_resource_trafficlight = draw_switch("g_draw_resource_trafficlight");
cvar_t g_draw_resource_particle = draw_switch("g_draw_resource_particle");
cvar_t g_draw_resource_hinge = draw_switch("g_draw_resource_hinge");
cvar_t g_draw_resource_sprite = draw_switch("g_draw_resource_sprite");

cvar_t* const* draw_switches() {
  // The count and this list must change together: with too few entries the tail would be null
  // pointers that the registration loop hands to the engine, and with too many the array would not
  // compile.
  static cvar_t* const all[DRAW_SWITCH_COUNT] = {&g_draw_truck,
                                                 &g_draw_truck_wheel,
                                                 &g_draw_truck_accessory,
                                                 &g_draw_segment,
                                                 &g_draw_segment_road,
                                                 &g_draw_segment_prefab,
                                                 &g_draw_segment_terrain,
                                                 &g_draw_segment_other,
                                                 &g_draw_segment_decal,
                                                 &g_draw_resource,
                                                 &g_draw_resource_sign,
                                                 &g_draw_resource_mover,
                                                 &g_draw_resource_target,
                                                 &g_draw_resource_flare,
                                                 &g_draw_resource_headquarter,
                                                 &g_draw_resource_roadmodel,
                                                 &g_draw_resource_trafficlight,
                                                 &g_draw_resource_particle,
                                                 &g_draw_resource_hinge,
                                                 &g_draw_resource_sprite};
  return all;
}

// The first switch stands for the whole set in the test, since the loop registers them all
// together.
void register_draw_switches() {
  // A console reset (tests) forgets them: register again then.
  if (draw_switches_registered && g_draw_truck.registered) return;
  draw_switches_registered = true;
  for (int i = 0; i < DRAW_SWITCH_COUNT; ++i) vxapi::_cvar_register_variable(draw_switches()[i], 0);
}

// Compares text, not a number: "0" is off, while "1", "2" and even "00" are on.
bool draw_switch_on(const cvar_t& cvar) { return std::strcmp(cvar_string_value(&cvar), "0") != 0; }
