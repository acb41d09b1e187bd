// Heap allocations of the whole process (every library and thread), counted
// by the host so a run can show which frames allocate after warm-up.
#pragma once

#include <cstdint>

// False in a build whose allocator is not the C library's (the sanitizers'):
// there the count stays 0.
bool frame_allocs_available();
uint64_t frame_allocs_count();
// With on, each counted allocation also writes its call stack to standard
// error (at most limit of them), for finding where a frame allocates.
void frame_allocs_trace(bool on, int limit);
// The frame the call stacks are headed with.
void frame_allocs_frame(long frame);
