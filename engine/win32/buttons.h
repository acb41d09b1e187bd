// A message box's buttons, left to right, for its type (private: the
// prompts and the window that shows them).
#pragma once

#include <vector>

#include "vx/win32.h"

namespace w32 {

std::vector<int> message_box_buttons(UINT type);

}  // namespace w32
