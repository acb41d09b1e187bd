// Mounted devices, the fallback device and the resolution of names.
#include "vfs/devices.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <set>

#include "vfs/file.h"
#include "vx/api.h"
#include "vx/host.h"
#include "vx/vfs.h"

namespace vx::vfs {
namespace {

constexpr size_t max_name = 4096;

struct vfs_state_t {
  std::vector<device_t> mounts;
  // Kept apart from the mounts; search_order puts it in front of them.
  device_t fallback;
  bool has_fallback = false;
  std::string fallback_text;  // what vfs_get_fallback_device hands out
  std::string base_option;    // the "data" option the base device was made from
  bool base_tried = false;
  // Rises with each mount and breaks ties between equal priorities.
  int seq = 0;
};

vfs_state_t& st() {
  static vfs_state_t s;
  return s;
}

bool is_dir(const std::string& host) {
  struct stat sb;
  return ::stat(host.c_str(), &sb) == 0 && S_ISDIR(sb.st_mode);
}

bool exists(const std::string& host) {
  struct stat sb;
  return ::stat(host.c_str(), &sb) == 0;
}

// The host folder in canonical form, ending in "/".
bool host_folder(const char* path, std::string& out) {
  // realpath needs the folder to exist and resolves links, so two spellings of one folder compare
  // equal when it is mounted again. The closing slash lets host_on append a name directly.
  char buf[PATH_MAX];
  if (!path || !*path || !realpath(path, buf)) return false;
  out = buf;
  if (out.empty() || out.back() != '/') out += '/';
  return is_dir(out);
}

// Creates each level in turn: "/a/b/" makes "/a/" and then "/a/b/". A level that exists is fine,
// and the last test catches a plain file standing in the way.
bool make_dirs(const std::string& folder) {
  std::string part;
  for (size_t i = 0; i < folder.size(); ++i) {
    part += folder[i];
    if ((folder[i] == '/' || i + 1 == folder.size()) && part.size() > 1) {
      if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return false;
    }
  }
  return is_dir(folder);
}

// Higher priority comes first, and among equals the latest mount. Lookups rely on this order, so
// it has to be restored after each addition.
void sort_mounts() {
  auto& m = st().mounts;
  std::stable_sort(m.begin(), m.end(), [](const device_t& a, const device_t& b) {
    if (a.priority != b.priority) return a.priority > b.priority;
    return a.seq > b.seq;
  });
}

// The base device follows the host's "data" option: mounted on first use,
// replaced when the option changes.
void ensure_base() {
  vfs_state_t& s = st();
  const char* opt = vx_host_option("data");
  std::string want = opt ? opt : "";
  // A folder that could not be mounted is also remembered, so the error appears once and not on
  // every lookup.
  if (s.base_tried && want == s.base_option) return;
  s.base_tried = true;
  s.base_option = want;
  s.mounts.erase(std::remove_if(s.mounts.begin(), s.mounts.end(),
                                [](const device_t& d) { return d.priority == VFS_BASE_PRIORITY; }),
                 s.mounts.end());
  if (want.empty()) return;
  device_t d;
  if (!host_folder(want.c_str(), d.host)) {
    ::error("[vfs] Cannot mount the data folder '%s'", want.c_str());
    return;
  }
  d.root = "/";
  d.priority = VFS_BASE_PRIORITY;
  d.kind = VFS_DEV_READ_ONLY;
  d.seq = ++s.seq;
  s.mounts.push_back(d);
  sort_mounts();
}

}  // namespace

// Brings a name to the form "/a/b": "a//./b/" becomes "/a/b", and "." becomes "/". Both slashes
// separate. A ".." is refused, not resolved, so a name cannot climb above its device's folder.
// Empty names, control characters and names over max_name fail too, and out may then hold a
// partial result.
bool normalize(const char* path, std::string& out) {
  out.clear();
  if (!path || !*path) return false;
  size_t n = std::strlen(path);
  if (n > max_name) return false;
  out.reserve(n + 1);
  size_t i = 0;
  while (i < n) {
    while (i < n && (path[i] == '/' || path[i] == '\\')) ++i;
    size_t start = i;
    while (i < n && path[i] != '/' && path[i] != '\\') {
      // The cast keeps bytes above 0x7F, as in UTF-8, from counting as negative.
      if (static_cast<unsigned char>(path[i]) < 0x20) return false;
      ++i;
    }
    size_t len = i - start;
    if (len == 0 || (len == 1 && path[start] == '.')) continue;
    if (len == 2 && path[start] == '.' && path[start + 1] == '.') return false;
    out += '/';
    out.append(path + start, len);
  }
  if (out.empty()) out = "/";
  return true;
}

bool normalize_logged(const char* path, std::string& out) {
  if (normalize(path, out)) return true;
  if (path && *path) ::warning("[vfs] Refusing the name '%s': it leaves its device", path);
  return false;
}

// The order in which devices are asked: the fallback first, then the mounts. Each call also brings
// the base device up to date. The pointers lead into the shared state and hold until the mounts
// change.
std::vector<const device_t*> search_order() {
  ensure_base();
  vfs_state_t& s = st();
  std::vector<const device_t*> v;
  if (s.has_fallback) v.push_back(&s.fallback);
  for (const device_t& d : s.mounts) v.push_back(&d);
  return v;
}

// Expects a normalized name. With root "/data", the name "/data/x" leaves "x", while "/database"
// is refused because no slash follows the root.
bool host_on(const device_t& dev, const std::string& name, std::string& host) {
  const std::string& r = dev.root;
  std::string rest;
  if (r == "/") {
    rest = name.substr(1);
  } else if (name == r) {
    rest.clear();
  } else if (name.size() > r.size() && name.compare(0, r.size(), r) == 0 && name[r.size()] == '/') {
    rest = name.substr(r.size() + 1);
  } else {
    return false;
  }
  host = dev.host + rest;
  return true;
}

// The first device that has the name wins and hides the same name on later ones. Folders are found
// as well as files.
bool find(const std::string& name, std::string& host, const device_t** dev) {
  for (const device_t* d : search_order()) {
    std::string h;
    if (host_on(*d, name, h) && exists(h)) {
      host = h;
      if (dev) *dev = d;
      return true;
    }
  }
  return false;
}

bool write_target(const std::string& name, std::string& host, const device_t** dev) {
  for (const device_t* d : search_order()) {
    // With a fallback set, writing goes there and nowhere else. Without one, the first writable
    // mount that covers the name is taken. The file need not exist.
    if (d != &st().fallback && (st().has_fallback || d->kind != VFS_DEV_WRITABLE)) continue;
    if (host_on(*d, name, host)) {
      if (dev) *dev = d;
      return true;
    }
  }
  return false;
}

// Merges the folder over all devices; the set sorts the names and drops duplicates. The result is
// true if one device could open the folder, which tells an empty folder from a missing one.
bool list_dir(const std::string& name, std::vector<std::string>& names) {
  std::set<std::string> all;
  bool any = false;
  for (const device_t* d : search_order()) {
    std::string h;
    if (!host_on(*d, name, h)) continue;
    DIR* dir = opendir(h.c_str());
    if (!dir) continue;
    any = true;
    while (dirent* e = readdir(dir)) {
      if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
      all.insert(e->d_name);
    }
    closedir(dir);
  }
  names.assign(all.begin(), all.end());
  return any;
}

bool make_parents(const device_t& dev, const std::string& host) {
  size_t slash = host.rfind('/');
  // A file directly in the device's folder needs nothing made. For device "/d/", "/d/x" has its
  // last slash at 2, below the size 3; "/d/a/x" has it at 4 and gets "/d/a/".
  if (slash == std::string::npos || slash < dev.host.size()) return true;
  std::string folder = host.substr(0, slash + 1);
  return is_dir(folder) || make_dirs(folder);
}

}  // namespace vx::vfs

using namespace vx::vfs;

extern "C" bool _vfs_mount_device(const char* root, const char* host_path, int priority, int kind) {
  std::string r;
  device_t d;
  if (!normalize_logged(root, r) || !host_folder(host_path, d.host)) {
    ::error("[vfs] Cannot mount '%s' at '%s'", host_path ? host_path : "", root ? root : "");
    return false;
  }
  // Run before the number is drawn, so the new device counts as later than the base.
  ensure_base();
  vfs_state_t& s = st();
  d.root = r;
  d.priority = priority;
  // Any kind other than writable becomes read-only.
  d.kind = kind == VFS_DEV_WRITABLE ? VFS_DEV_WRITABLE : VFS_DEV_READ_ONLY;
  d.seq = ++s.seq;
  // Mounting the same folder at the same point again only changes its place.
  s.mounts.erase(std::remove_if(s.mounts.begin(), s.mounts.end(),
                                [&](const device_t& m) { return m.root == d.root && m.host == d.host; }),
                 s.mounts.end());
  s.mounts.push_back(d);
  sort_mounts();
  ::message("[vfs] mounted '%s' at '%s'", d.host.c_str(), d.root.c_str());
  return true;
}

extern "C" bool vfs_set_fallback_device(const char* host_path) {
  vfs_state_t& s = st();
  if (!host_path || !*host_path) return false;
  // The home folder is made on the first run.
  std::string want = host_path;
  if (want.back() != '/') want += '/';
  device_t d;
  // The folder is made if needed before it is put in canonical form, since realpath fails on a
  // missing one. On failure the former fallback stays.
  if (!(is_dir(want) || make_dirs(want)) || !host_folder(want.c_str(), d.host)) {
    ::error("[vfs] Cannot use '%s' as the home device", host_path);
    return false;
  }
  d.root = "/";
  d.kind = VFS_DEV_WRITABLE;
  s.fallback = d;
  s.has_fallback = true;
  s.fallback_text = d.host;
  return true;
}

// The text holds until the fallback is set again or reset.
extern "C" const char* vfs_get_fallback_device(void) {
  return st().has_fallback ? st().fallback_text.c_str() : nullptr;
}

extern "C" void vfs_reset_fallback_device(void) {
  st().has_fallback = false;
  st().fallback = device_t{};
  st().fallback_text.clear();
}

// Gives the host folder of the first device that has the path, or null. The text belongs to the
// device record, so it should not be kept across mount changes.
extern "C" const char* vfs_get_device_name(const char* path) {
  std::string name, host;
  const device_t* dev = nullptr;
  if (!normalize_logged(path, name) || !find(name, host, &dev)) return nullptr;
  return dev->host.c_str();
}

// Clearing base_tried makes the next lookup mount the base device again from the current option.
extern "C" void vx_vfs_reset(void) {
  vfs_state_t& s = st();
  s.mounts.clear();
  vfs_reset_fallback_device();
  s.base_tried = false;
  s.base_option.clear();
  clear_faults();
}

// Counts the fallback and the base device too, mounting the latter if it is due.
extern "C" int vx_vfs_device_count(void) { return static_cast<int>(search_order().size()); }

extern "C" bool vx_vfs_host_path(const char* path, char* out, size_t size) {
  std::string name, host;
  if (!out || !size || !normalize(path, name) || !find(name, host)) return false;
  // A result that does not fit is refused, not cut short: 10 characters need a size of 11.
  if (host.size() >= size) return false;
  std::memcpy(out, host.c_str(), host.size() + 1);
  return true;
}

extern "C" bool vx_vfs_default_home(char* out, size_t size) {
  std::string home;
  const char* xdg = std::getenv("XDG_DATA_HOME");
  const char* h = std::getenv("HOME");
  // XDG_DATA_HOME counts if it is an absolute path; otherwise HOME is used. The folder is named
  // here but not created.
  if (xdg && *xdg == '/')
    home = std::string(xdg) + "/kolvar";
  else if (h && *h)
    home = std::string(h) + "/.local/share/kolvar";
  else
    return false;
  if (!out || home.size() >= size) return false;
  std::memcpy(out, home.c_str(), home.size() + 1);
  return true;
}

// Refuses a bad name without a warning and leaves out untouched on failure.
extern "C" bool vx_vfs_normalize(const char* path, char* out, size_t size) {
  std::string name;
  if (!out || !normalize(path, name) || name.size() >= size) return false;
  std::memcpy(out, name.c_str(), name.size() + 1);
  return true;
}
