// The render callbacks of shader instances: each builds the proto's streams
// itself, may rewrite them for the frame, and hands them to a record's path
// dispatcher. True when the proto was handed on.
#pragma once

#include <cstdint>

#include "vx/codes.h"

struct r_context_t;
struct r_proto_t;

bool inst_render_ui(gfx_path_t path, r_context_t* context, r_proto_t* proto, uint32_t options);
