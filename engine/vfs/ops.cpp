// Changes to the tree: folders, removal, renames and copies. They act on the
// device that takes writes; files of lower devices are only ever read.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "vfs/devices.h"
#include "vfs/file.h"
#include "vx/api.h"
#include "vx/vfs.h"

using namespace vx::vfs;

namespace {

// Turns virtual names into host paths and applies changes to the tree there. Targets of changes
// pass through write_host, which refuses the root and picks the write device; sources of copies go
// through find, so they may come from a lower device. Operations that create an entry call
// make_parents on the chosen device before touching the host, and copies end in copy_host_file.
bool write_host(const char* path, std::string& host, const device_t** dev = nullptr) {
  std::string name;
  if (!normalize_logged(path, name)) return false;
  if (name == "/") {
    errno = EPERM;
    return false;
  }
  return write_target(name, host, dev);
}

}  // namespace

// A name held only by a lower device fails here, since the host path is the write device's.
extern "C" bool vfs_unlink(const char* path) {
  std::string host;
  if (!write_host(path, host)) return false;
  return ::unlink(host.c_str()) == 0;
}

// Succeeds when the folder is already there, so repeating the call is harmless; a file of that
// name still makes it fail.
extern "C" bool _vfs_mkdir(const char* path, uint32_t mode) {
  std::string host;
  const device_t* dev = nullptr;
  if (!write_host(path, host, &dev) || !make_parents(*dev, host)) return false;
  if (::mkdir(host.c_str(), static_cast<mode_t>(mode ? mode : 0777)) == 0) return true;
  struct stat sb;
  return errno == EEXIST && ::stat(host.c_str(), &sb) == 0 && S_ISDIR(sb.st_mode);
}

// Replaces an existing target file in one step, as the host rename does. The source is not looked
// up on lower devices.
extern "C" bool vfs_rename(const char* from, const char* to) {
  std::string a, b;
  const device_t* dev = nullptr;
  if (!write_host(from, a) || !write_host(to, b, &dev) || !make_parents(*dev, b)) return false;
  return ::rename(a.c_str(), b.c_str()) == 0;
}

// Gives a file a second name without ever replacing one. find refuses a name that another device
// holds, and link itself refuses one that appears on the host after that check.
extern "C" bool vx_vfs_link_new(const char* from, const char* to) {
  std::string a, b, name, held;
  const device_t* dev = nullptr;
  // The plain normalize is enough here, as write_host has already logged a refusal of the same
  // path.
  if (!write_host(from, a) || !write_host(to, b, &dev) || !normalize(to, name)) return false;
  if (find(name, held)) {
    errno = EEXIST;
    return false;
  }
  if (!make_parents(*dev, b)) return false;
  return ::link(a.c_str(), b.c_str()) == 0;
}

extern "C" bool vfs_copy(const char* from, const char* to) {
  std::string name, src, dst;
  const device_t* dev = nullptr;
  if (!normalize_logged(from, name) || !find(name, src) || !write_host(to, dst, &dev) || !make_parents(*dev, dst))
    return false;
  struct stat sb;
  // Equal paths are refused: there is nothing to copy when the source already is the write
  // device's file.
  if (::stat(src.c_str(), &sb) != 0 || !S_ISREG(sb.st_mode) || src == dst) return false;
  return copy_host_file(src, dst);
}

// The source is a plain host path and is not normalized; the copy still accepts only a regular
// file.
extern "C" bool to_vfs_copy(const char* host_path, const char* vfs_path) {
  std::string dst;
  const device_t* dev = nullptr;
  if (!host_path || !*host_path || !write_host(vfs_path, dst, &dev) || !make_parents(*dev, dst)) return false;
  return copy_host_file(host_path, dst);
}

// No folders are made on the host side, so the one that is to hold host_path must exist.
extern "C" bool from_vfs_copy(const char* vfs_path, const char* host_path) {
  std::string name, src;
  if (!host_path || !*host_path || !normalize_logged(vfs_path, name) || !find(name, src)) return false;
  return copy_host_file(src, host_path);
}
