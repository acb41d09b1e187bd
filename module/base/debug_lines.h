// The world's debug-line cache, for every subsystem's debug drawing; the
// bodies are the frame's (frame/render_frame.cpp).
#pragma once

#include <cstdint>

// A polyline of n points in the current world matrix's space; dropped when
// the cache is full.
void debug_lines_add(const float* points, int n, uint32_t colour);
void debug_line_add(const float* from, const float* to, uint32_t colour);
