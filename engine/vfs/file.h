// Host-file helpers shared by the family's units.
#pragma once

#include <string>

namespace vx::vfs {

// Copies a host file through a temporary file beside the target and a rename.
bool copy_host_file(const std::string& from, const std::string& to);
// Forgets the faults of vx_vfs_inject_fault.
void clear_faults();

}  // namespace vx::vfs
