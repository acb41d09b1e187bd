/*
 * Reads a folder's listing as one run of zero-terminated names, then splits it into strings.
 */
#include "base/folder_names.h"

#include "base/engine_api.h"
#include "vx/vfs.h"

std::vector<std::string> folder_names(const char* folder) {
  std::vector<std::string> names;
  vfs_file_t* dir = vxapi::_vfs_open(folder, VFS_O_LISTING, 0x1b6);
  if (!dir) return names;
  std::string listing;
  char block[2048];
  for (int n; (n = vxapi::vfs_read(dir, block, sizeof block)) > 0;) listing.append(block, static_cast<size_t>(n));
  vxapi::vfs_close(dir);
  for (size_t at = 0; at < listing.size();) {
    const size_t end = listing.find('\0', at);
    // A last name without its terminator runs to the end of the data.
    const size_t stop = end == std::string::npos ? listing.size() : end;
    if (stop == at) break;  // the empty name ends the listing
    names.push_back(listing.substr(at, stop - at));
    at = stop + 1;
  }
  return names;
}
