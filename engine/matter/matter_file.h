// The matter names file (private to the matter family).
#pragma once

#include <string>

#include "vx/matter.h"

namespace vx::matter {

// Fills names from the text of a names file. On bad text logs
// "[matter] Cannot read 'FILE' (line N: cause)" and leaves names as they were.
bool parse_matter_names(const char* file, const std::string& text, std::string (&names)[MATTER_MAX]);

}  // namespace vx::matter
