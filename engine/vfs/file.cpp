// Open files and directory listings of the virtual file system.
#include "vfs/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "vfs/devices.h"
#include "vx/api.h"
#include "vx/vfs.h"

using namespace vx::vfs;

// Serves open, read, write, seek, stat and close over the merged devices, with handles that stand
// for either a host descriptor or a directory listing held in memory. _vfs_open normalizes the
// name, asks find what the tree shows, and for a write moves to the path chosen by write_target,
// copying the old contents there first when needed. The later calls branch on is_dir and never
// resolve the name again. Injected faults are one process-wide list, consulted by name when a file
// is opened and when a written file is closed.
struct vfs_file_t {
  // Stays -1 for a directory; vfs_close relies on that to skip the host close.
  int fd = -1;
  bool is_dir = false;
  std::string listing;  // a directory: its names, each ended by a zero byte, then an empty name
  // Used by listings only, within 0 to listing.size(); a regular file keeps its offset in the
  // descriptor.
  size_t pos = 0;
  // Tells vfs_close that the data must be synced before the descriptor goes.
  bool written = false;
  // The canonical name, kept because close faults are looked up by it.
  std::string name;
};

namespace {

// _vfs_open refuses a bit outside this mask, so a new flag has to be added here as well as in
// open_fd.
constexpr uint32_t known_flags =
    VFS_O_WRITE | VFS_O_RDWR | VFS_O_APPEND | VFS_O_CREATE | VFS_O_TRUNC | VFS_O_EXCL | VFS_O_LISTING;

struct fault_t {
  std::string name;
  int op;
  int err;
};

std::vector<fault_t>& faults() {
  static std::vector<fault_t> f;
  return f;
}

// Returns the errno to simulate, or 0 for none. A fault on "/a/b" also hits "/a/b.tmp", so a
// caller that saves through a temporary file meets it too. The earliest matching entry wins.
int injected(const std::string& name, int op) {
  for (const fault_t& f : faults())
    if (f.op == op && (name == f.name || name == f.name + ".tmp")) return f.err;
  return 0;
}

void fill_stat(const struct stat& sb, vfs_stat_t* out) {
  out->size = static_cast<uint64_t>(sb.st_size);
  // The low 16 bits hold both the file type and the permission bits.
  out->mode = static_cast<uint32_t>(sb.st_mode) & 0xFFFFu;
  out->mtime = static_cast<int64_t>(sb.st_mtime);
}

// Builds the whole listing at open time, so later changes to the folder do not show in this
// handle. Names "a" and "bc" become the bytes a, 0, b, c, 0, 0; an empty folder is a single zero
// byte.
vfs_file_t* open_listing(const std::string& name) {
  std::vector<std::string> names;
  if (!list_dir(name, names)) return nullptr;
  auto* f = new vfs_file_t;
  f->is_dir = true;
  f->name = name;
  for (const std::string& n : names) {
    f->listing += n;
    f->listing += '\0';
  }
  f->listing += '\0';
  return f;
}

// Opens without blocking (a FIFO would wait for a writer for ever) and keeps
// only regular files: -2 (errno EINVAL) for anything else.
int open_fd(const std::string& host, uint32_t flags, uint32_t mode) {
  int o = O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  if (flags & VFS_O_RDWR)
    o |= O_RDWR;
  else if (flags & VFS_O_WRITE)
    o |= O_WRONLY;
  else
    o |= O_RDONLY;
  if (flags & VFS_O_APPEND) o |= O_APPEND;
  if (flags & VFS_O_CREATE) o |= O_CREAT;
  if (flags & VFS_O_TRUNC) o |= O_TRUNC;
  if (flags & VFS_O_EXCL) o |= O_EXCL;
  int fd;
  do {
    // A mode of 0 means "not given" and becomes 0666, which the umask then narrows.
    fd = ::open(host.c_str(), o, static_cast<mode_t>(mode ? mode : 0666));
  } while (fd < 0 && errno == EINTR);
  // A FIFO without a reader refuses a write open that does not block.
  if (fd < 0 && errno == ENXIO) {
    errno = EINVAL;
    return -2;
  }
  if (fd < 0) return fd;
  struct stat sb;
  if (::fstat(fd, &sb) != 0 || !S_ISREG(sb.st_mode)) {
    ::close(fd);
    errno = EINVAL;
    return -2;
  }
  // Non-blocking mode was wanted for the open alone; reads and writes on the handle expect
  // ordinary blocking behaviour.
  const int fl = ::fcntl(fd, F_GETFL);
  if (fl >= 0) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  return fd;
}



}  // namespace

namespace vx::vfs {

// The target name changes only at the rename, after the data is complete and synced, so a failed
// copy leaves an old target as it was. The source goes through open_fd and must therefore be a
// regular file. The temporary file must sit beside the target because a rename cannot cross file
// systems.
bool copy_host_file(const std::string& from, const std::string& to) {
  int in = open_fd(from, VFS_O_READ, 0);
  if (in < 0) return false;
  std::string tmp = to + ".tmp";
  int out = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (out < 0) {
    ::close(in);
    return false;
  }
  char buf[65536];
  bool ok = true;
  for (;;) {
    ssize_t n = ::read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    // A write may take fewer bytes than offered, so the rest of the block is offered again from
    // where it stopped.
    for (ssize_t done = 0; done < n;) {
      ssize_t w = ::write(out, buf + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        ok = false;
        break;
      }
      done += w;
    }
    if (!ok) break;
  }
  ::close(in);
  if (::fsync(out) != 0) ok = false;
  if (::close(out) != 0) ok = false;
  if (ok && ::rename(tmp.c_str(), to.c_str()) != 0) ok = false;
  if (!ok) {
    // Saved because unlink may overwrite the errno that explains the failure.
    const int err = errno;
    ::unlink(tmp.c_str());
    errno = err;
  }
  return ok;
}

void clear_faults() { faults().clear(); }

}  // namespace vx::vfs

// Reads use the path find returned; writes use the write device's path, which may differ from it.
// Returns null on failure, and the caller releases a handle with vfs_close.
extern "C" vfs_file_t* _vfs_open(const char* path, uint32_t flags, uint32_t mode) {
  std::string name;
  if (!normalize_logged(path, name)) return nullptr;
  if (flags & ~known_flags) {
    ::warning("[vfs] '%s': unknown open flags 0x%x", name.c_str(), flags);
    return nullptr;
  }
  const bool writes = (flags & (VFS_O_WRITE | VFS_O_RDWR)) != 0;
  std::string found;
  const device_t* found_dev = nullptr;
  // Checked before the lookup and before folders or copies are made, so a simulated failure leaves
  // the tree unchanged.
  if (const int err = injected(name, VX_VFS_FAULT_OPEN)) {
    errno = err;
    return nullptr;
  }
  bool have = find(name, found, &found_dev);
  struct stat sb;
  if (have && ::stat(found.c_str(), &sb) == 0 && S_ISDIR(sb.st_mode)) {
    // A folder opens only for reading and only with VFS_O_LISTING. The log line is kept for the
    // read case; a write gets EISDIR alone.
    if (writes || !(flags & VFS_O_LISTING)) {
      if (!writes) ::warning("[vfs] Refusing '%s': a folder, not a file", name.c_str());
      errno = EISDIR;
      return nullptr;
    }
    return open_listing(name);
  }
  int fd = -1;
  if (!writes) {
    if (!have) {
      errno = ENOENT;
      return nullptr;
    }
    fd = open_fd(found, flags, mode);
  } else {
    // The file as the tree shows it exists when any device holds it.
    if ((flags & VFS_O_EXCL) && have) {
      errno = EEXIST;
      return nullptr;
    }
    std::string host;
    const device_t* dev = nullptr;
    if (!write_target(name, host, &dev)) {
      ::warning("[vfs] '%s': no device takes writes", name.c_str());
      errno = EROFS;
      return nullptr;
    }
    if (!make_parents(*dev, host)) return nullptr;
    // Writing into a file that only a lower device holds starts from a copy of it.
    if (have && found != host && !(flags & VFS_O_TRUNC) && !copy_host_file(found, host)) return nullptr;
    // Opened after the copy, so appending to a 10-byte file of a lower device continues at byte 10
    // of the new one.
    fd = open_fd(host, flags, mode);
  }
  if (fd == -2) ::warning("[vfs] Refusing '%s': not a regular file", name.c_str());
  if (fd < 0) return nullptr;
  auto* f = new vfs_file_t;
  f->fd = fd;
  f->name = name;
  return f;
}

// Frees the handle even when it returns false, so it must not be used or closed again. The first
// error is the one reported in errno.
extern "C" bool vfs_close(vfs_file_t* file) {
  if (!file) return false;
  // Writers rename their temporary file over the old one next: it must be on disk first.
  int err = 0;
  if (file->written && ::fsync(file->fd) != 0) err = errno;
  if (file->fd >= 0 && ::close(file->fd) != 0 && !err) err = errno;
  if (file->written && !err) err = injected(file->name, VX_VFS_FAULT_CLOSE);
  delete file;
  if (err) errno = err;
  return err == 0;
}

// An err of 0 clears the whole list, whatever the path. A name that normalize refuses is ignored
// without a log line.
extern "C" void vx_vfs_inject_fault(const char* path, int op, int err) {
  std::string name;
  if (err == 0) return clear_faults();
  if (normalize(path, name)) faults().push_back({name, op, err});
}

// Loops until size bytes or the end of the file, so a short count means end of file or an error
// after some data. -1 is returned only when nothing was read before the error.
extern "C" int vfs_read(vfs_file_t* file, void* buffer, uint32_t size) {
  if (!file || (!buffer && size)) return -1;
  // The count is returned as an int, so a larger request is cut to what an int can hold.
  if (size > INT_MAX) size = INT_MAX;
  if (file->is_dir) {
    size_t left = file->listing.size() - file->pos;
    size_t n = size < left ? size : left;
    std::memcpy(buffer, file->listing.data() + file->pos, n);
    file->pos += n;
    return static_cast<int>(n);
  }
  size_t got = 0;
  while (got < size) {
    ssize_t n = ::read(file->fd, static_cast<char*>(buffer) + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return got ? static_cast<int>(got) : -1;
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return static_cast<int>(got);
}

// Returns the full count or -1, never a partial count; after -1 part of the data may already be in
// the file.
extern "C" int vfs_write(vfs_file_t* file, const void* data, uint32_t size) {
  if (!file || file->is_dir || (!data && size)) return -1;
  if (size > INT_MAX) size = INT_MAX;
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::write(file->fd, static_cast<const char*>(data) + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return -1;
    done += static_cast<size_t>(n);
  }
  file->written = true;
  return static_cast<int>(done);
}

extern "C" int64_t vfs_seek(vfs_file_t* file, int64_t offset, int whence) {
  if (!file) return -1;
  if (whence != VFS_SEEK_SET && whence != VFS_SEEK_CUR && whence != VFS_SEEK_END) return -1;
  if (file->is_dir) {
    int64_t base = whence == VFS_SEEK_SET   ? 0
                   : whence == VFS_SEEK_CUR ? static_cast<int64_t>(file->pos)
                                            : static_cast<int64_t>(file->listing.size());
    int64_t p = base + offset;
    // The end itself is a valid position, where the next read returns 0. In a 6-byte listing 6 is
    // accepted and 7 refused, and a refusal leaves the position alone.
    if (p < 0 || p > static_cast<int64_t>(file->listing.size())) return -1;
    file->pos = static_cast<size_t>(p);
    return p;
  }
  int w = whence == VFS_SEEK_SET ? SEEK_SET : whence == VFS_SEEK_CUR ? SEEK_CUR : SEEK_END;
  off_t r = ::lseek(file->fd, static_cast<off_t>(offset), w);
  return r < 0 ? -1 : static_cast<int64_t>(r);
}

extern "C" bool vfs_fstat(vfs_file_t* file, vfs_stat_t* out) {
  if (!file || !out) return false;
  if (file->is_dir) {
    // A listing has no host descriptor to ask, so its size is that of the name block and the other
    // values are fixed.
    out->size = file->listing.size();
    out->mode = VFS_S_IFDIR | 0755u;
    out->mtime = 0;
    return true;
  }
  struct stat sb;
  if (::fstat(file->fd, &sb) != 0) return false;
  fill_stat(sb, out);
  return true;
}

extern "C" bool vfs_stat(const char* path, vfs_stat_t* out) {
  std::string name, host;
  if (!out || !normalize_logged(path, name) || !find(name, host)) return false;
  struct stat sb;
  if (::stat(host.c_str(), &sb) != 0) return false;
  fill_stat(sb, out);
  return true;
}
