// Every number the module passes to the engine, with the meaning we chose.
// The engine interprets exactly these.
#pragma once

#include <cstdint>

// _vfs_open flags.
enum : uint32_t {
  VFS_O_READ = 0x000,
  VFS_O_WRITE = 0x001,
  VFS_O_APPEND = 0x008,
  VFS_O_CREATE = 0x100,
  VFS_O_TRUNC = 0x200,
  VFS_O_EXCL = 0x400,
  // The combinations the game passes.
  VFS_O_REPLACE = VFS_O_WRITE | VFS_O_CREATE | VFS_O_TRUNC,  // 0x301
  VFS_O_CREATE_NEW = VFS_O_REPLACE | VFS_O_EXCL,             // 0x701
};

// ---- items and the resource manager ----

// ---- graphics ----

// ---- sound ----

// ---- input ----

// ---- windows and hardware ----
