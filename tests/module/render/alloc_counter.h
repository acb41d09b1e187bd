// Every allocation of this test program is counted, the engine's own heap included.
#pragma once

#include <cstdint>

// The operator-new calls so far.
uint64_t alloc_counter_news();
