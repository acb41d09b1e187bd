// The virtual file system: one tree of names ("/scripts/local.def") served
// by devices mounted over host folders. Reads look in the fallback (home)
// device first, then in the mounted devices by priority, highest first; writes
// and creations go to the fallback device, or to the first writable device
// when none is set. The base device is the host's "data" option, mounted at
// "/" with the lowest priority the first time a name is resolved (and again
// whenever the option changes). The bound functions are in vx/api/09_vfs.inc.
//
// Names never leave their device: ".." is refused, an absolute host path is
// just a name inside the device, and "\" counts as "/".
#pragma once

#include <cstddef>
#include <cstdint>

#include "vx/codes.h"

#pragma GCC visibility push(default)

struct vfs_stat_t {
  uint64_t size;  // bytes; an open directory (vfs_fstat): the length of its listing
  uint32_t mode;  // VFS_S_IFDIR or VFS_S_IFREG, and the permission bits
  int64_t mtime;  // modification time, seconds since 1970
};

enum : int { VFS_BASE_PRIORITY = -1000000 };

extern "C" {
// Forgets every device and the fallback (tests).
void vx_vfs_reset(void);
int vx_vfs_device_count(void);
// The host file that a read of path would open, or false.
bool vx_vfs_host_path(const char* path, char* out, size_t size);
// The user's folder when neither -project nor -homeless says otherwise:
// $XDG_DATA_HOME/kolvar, or ~/.local/share/kolvar. False when neither
// variable is set.
bool vx_vfs_default_home(char* out, size_t size);
// Gives the written file from a second name to, failing with errno EEXIST
// when any device already holds to; from keeps its name too. Both must be on
// the device that takes writes.
bool vx_vfs_link_new(const char* from, const char* to);
// Tests: from now on every open (VX_VFS_FAULT_OPEN) or every close of a
// written file (VX_VFS_FAULT_CLOSE) whose name is path, or path with ".tmp"
// after it, fails with err; err 0 clears every fault.
enum : int { VX_VFS_FAULT_OPEN = 1, VX_VFS_FAULT_CLOSE = 2 };
void vx_vfs_inject_fault(const char* path, int op, int err);
// The name in canonical form ("/a/b"), or false when it would leave its device.
bool vx_vfs_normalize(const char* path, char* out, size_t size);
}

#pragma GCC visibility pop
