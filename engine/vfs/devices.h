// The devices of the virtual file system and the resolution of names to host
// files (private to the family).
#pragma once

#include <string>
#include <vector>

namespace vx::vfs {

struct device_t {
  std::string root;  // canonical name of the mount point: "/" or "/maps"
  std::string host;  // host folder, ending in "/"
  int priority = 0;
  int kind = 0;
  int seq = 0;  // later mounts come first among equal priorities
};

// Canonical form: a leading "/", no empty, "." or trailing components; "\"
// counts as "/". False for "..", control characters and empty names.
bool normalize(const char* path, std::string& out);
// Same, with a log line naming the path when it is refused for leaving its device.
bool normalize_logged(const char* path, std::string& out);

// Devices in search order: the fallback first, then by priority.
std::vector<const device_t*> search_order();
// The host path of name on a device, when the device serves the name.
bool host_on(const device_t& dev, const std::string& name, std::string& host);
// The first device holding name, with the host path; false when none does.
bool find(const std::string& name, std::string& host, const device_t** dev = nullptr);
// Where a write of name goes; false when no device takes writes for it.
bool write_target(const std::string& name, std::string& host, const device_t** dev = nullptr);
// The merged, sorted listing of a directory over every device; false when
// no device has the directory.
bool list_dir(const std::string& name, std::vector<std::string>& names);
// Creates the host folders above host (inside dev) that do not exist yet.
bool make_parents(const device_t& dev, const std::string& host);

}  // namespace vx::vfs
