// Whole sound files through the virtual file system.
#include "snd/sound_file.h"
#include "vx/api.h"
#include "vx/codes.h"

namespace vx::snd {

bool read_vfs_file(const char* path, size_t max_size, std::vector<uint8_t>* out, std::string* err) {
  out->clear();
  vfs_file_t* f = _vfs_open(path, VFS_O_READ, 0);
  if (!f) {
    *err = "cannot open it";
    return false;
  }
  uint8_t chunk[16384];
  for (;;) {
    int n = vfs_read(f, chunk, sizeof chunk);
    if (n < 0) {
      vfs_close(f);
      *err = "read error";
      return false;
    }
    // An empty file ends here on the first turn and succeeds with out empty.
    if (n == 0) break;
    // Tested before the chunk is added, so out does not grow past max_size; a file of exactly that
    // size still passes.
    if (out->size() + static_cast<size_t>(n) > max_size) {
      vfs_close(f);
      out->clear();
      *err = "too large";
      return false;
    }
    out->insert(out->end(), chunk, chunk + n);
  }
  vfs_close(f);
  return true;
}

}  // namespace vx::snd
