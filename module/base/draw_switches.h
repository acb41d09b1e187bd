// The drawing switches "g_draw_": console variables every draw consults.
#pragma once

#include "vx/core_types.h"

enum : int { DRAW_SWITCH_COUNT = 20 };
extern cvar_t g_draw_truck, g_draw_truck_wheel, g_draw_truck_accessory;
extern cvar_t g_draw_segment, g_draw_segment_road, g_draw_segment_prefab, g_draw_segment_terrain, g_draw_segment_other,
    g_draw_segment_decal;
extern cvar_t g_draw_resource, g_draw_resource_sign, g_draw_resource_mover, g_draw_resource_target,
    g_draw_resource_flare, g_draw_resource_headquarter, g_draw_resource_roadmodel, g_draw_resource_trafficlight,
    g_draw_resource_particle, g_draw_resource_hinge, g_draw_resource_sprite;
// The twenty switches in registration order.
cvar_t* const* draw_switches();
// Once per module: registers the twenty switches (integers, "1", not stored).
void register_draw_switches();
// Reading of a switch: its value is not "0".
bool draw_switch_on(const cvar_t& cvar);
