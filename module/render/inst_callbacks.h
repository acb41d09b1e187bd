// The render callbacks of shader instances: each builds the proto's streams
// itself, may rewrite them for the frame, and hands them to a record's path
// dispatcher. True when the proto was handed on.
#pragma once

#include <cstdint>

#include "vx/codes.h"

struct r_context_t;
struct r_proto_t;

bool inst_render_ui(gfx_path_t path, r_context_t* context, r_proto_t* proto, uint32_t options);
bool inst_render_ui_blinker(gfx_path_t path, r_context_t* context, r_proto_t* proto, uint32_t options);
bool inst_render_ui_marker(gfx_path_t path, r_context_t* context, r_proto_t* proto, uint32_t options);
bool inst_render_city_building(gfx_path_t path, r_context_t* context, r_proto_t* proto, uint32_t options);
bool inst_render_skybox(gfx_path_t path, r_context_t* context, r_proto_t* proto, uint32_t options);
bool inst_render_skybox_model(gfx_path_t path, r_context_t* context, r_proto_t* proto, uint32_t options);
bool inst_render_skybox_transition(gfx_path_t path, r_context_t* context, r_proto_t* proto, uint32_t options);
bool inst_render_sliding_window(gfx_path_t path, r_context_t* context, r_proto_t* proto, uint32_t options);
bool inst_render_shiny_gloss(gfx_path_t path, r_context_t* context, r_proto_t* proto, uint32_t options);
bool inst_render_surface_transition(gfx_path_t path, r_context_t* context, r_proto_t* proto, uint32_t options);
bool inst_render_vehicle_colored(gfx_path_t path, r_context_t* context, r_proto_t* proto, uint32_t options);
bool inst_render_vehicle_colored_reflection(gfx_path_t path, r_context_t* context, r_proto_t* proto, uint32_t options);
bool inst_render_water_ocean(gfx_path_t path, r_context_t* context, r_proto_t* proto, uint32_t options);
bool inst_render_water_slider(gfx_path_t path, r_context_t* context, r_proto_t* proto, uint32_t options);

// out = a + (b - a) * t, four components.
void color4_lerp(float out[4], const float a[4], const float b[4], float t);
// Four colour bytes (red first) as 0..1.
void color_bytes_to_floats(float out[4], const uint8_t bytes[4]);
