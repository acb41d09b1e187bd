#include "base/local_def_check.h"

#include "base/engine_api.h"
#include "vx/vfs.h"

bool check_local_def_size(uint64_t limit) {
  static const char* const name = "/scripts/local.def";
  vfs_file_t* file = vxapi::_vfs_open(name, VFS_O_READ, 0666);
  if (!file) return true;
  vfs_stat_t st{};
  const bool too_large = vxapi::vfs_fstat(file, &st) && st.size > limit;
  vxapi::vfs_close(file);
  // Refuse the file and let the caller go on; ending the program here would
  // lose the player's unsaved state.
  if (too_large)
    vxapi::error("Game data corrupted ! (%s is %llu bytes, at most %llu)", name,
                 static_cast<unsigned long long>(st.size), static_cast<unsigned long long>(limit));
  return !too_large;
}
