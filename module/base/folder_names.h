// The entry names of a virtual-file-system folder.
#pragma once

#include <string>
#include <vector>

// Read whole before they are split, so that no name is cut; empty when the
// folder does not open.
std::vector<std::string> folder_names(const char* folder);
