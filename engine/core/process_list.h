// The engine's list of processes (private to the core).
#pragma once

namespace vx::core {

// System message 0, then the handler of every awake process, in order;
// processes that ended are destroyed afterwards.
void run_frame();
bool quit_pending();

}  // namespace vx::core
