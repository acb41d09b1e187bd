// The map file through the engine's file system.
#include <cstring>
#include <limits>

#include "road/engine_services.h"
#include "road/map/map_file.h"

namespace {

constexpr uint32_t file_mode = 0x1B6;  // 0666
constexpr uint32_t chunk_bytes = 1u << 16;
// "%s.bak" of a path must fit in 255 characters.
constexpr size_t max_path_length = 255 - 4;

class vfs_handle_t {
 public:
  vfs_handle_t(const char* path, uint32_t flags) : f_(vxapi::_vfs_open(path, flags, file_mode)) {}
  ~vfs_handle_t() { close(); }
  vfs_handle_t(const vfs_handle_t&) = delete;
  vfs_handle_t& operator=(const vfs_handle_t&) = delete;
  explicit operator bool() const { return f_ != nullptr; }
  vfs_file_t* get() const { return f_; }
  // False when a written file may not be whole on disk.
  bool close() {
    const bool ok = f_ && vxapi::vfs_close(f_);
    f_ = nullptr;
    return ok;
  }

 private:
  vfs_file_t* f_;
};

// The whole file; the size comes from reading to the end, so a file that
// changes size under us is still read as one consistent run of bytes.
bool read_whole(vfs_file_t* f, std::vector<uint8_t>& out, const char** cause) {
  out.clear();
  for (;;) {
    size_t have = out.size();
    if (have > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
      *cause = "the file is larger than a map may be";
      return false;
    }
    out.resize(have + chunk_bytes);
    int n = vxapi::vfs_read(f, out.data() + have, chunk_bytes);
    if (n < 0 || static_cast<uint32_t>(n) > chunk_bytes) {
      *cause = "the file cannot be read";
      return false;
    }
    out.resize(have + static_cast<size_t>(n));
    if (n == 0) return true;
  }
}

bool write_all(vfs_file_t* f, const uint8_t* data, size_t size) {
  while (size > 0) {
    uint32_t part = size > chunk_bytes ? chunk_bytes : static_cast<uint32_t>(size);
    int n = vxapi::vfs_write(f, data, part);
    if (n != static_cast<int>(part)) return false;
    data += part;
    size -= part;
  }
  return true;
}

// Streams the old file into its backup; false when the backup could not be written whole.
bool copy_to_backup(vfs_file_t* from, const char* backup) {
  vfs_handle_t to(backup, VFS_O_REPLACE);
  if (!to) return false;
  std::vector<uint8_t> buffer(chunk_bytes);
  for (;;) {
    int n = vxapi::vfs_read(from, buffer.data(), chunk_bytes);
    if (n < 0 || static_cast<uint32_t>(n) > chunk_bytes) return false;
    if (n == 0) return to.close();
    if (!write_all(to.get(), buffer.data(), static_cast<size_t>(n))) return false;
  }
}

bool has_dot_dot_part(const char* s) {
  for (const char* p = s; *p;) {
    const char* end = std::strchr(p, '/');
    size_t len = end ? static_cast<size_t>(end - p) : std::strlen(p);
    if (len == 2 && p[0] == '.' && p[1] == '.') return true;
    if (!end) break;
    p = end + 1;
  }
  return false;
}

bool printable(const char* s) {
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(s); *p; ++p)
    if (*p < 0x20 || *p == 0x7F || *p == '\\') return false;
  return true;
}

}  // namespace

bool map_name_valid(const char* name) {
  if (!name || !*name || name[0] == '.' || !printable(name)) return false;
  if (std::strchr(name, '/') || std::strchr(name, ':')) return false;
  // "/maps/%s.mbd" fits the registry's 64-byte map path.
  return std::strlen(name) <= 63 - 10;
}

bool map_path_from_name(const char* name, char* out, size_t size) {
  if (size > 0) out[0] = 0;
  if (!map_name_valid(name)) return false;
  int n = v_snprintf0(out, size, "/maps/%s.mbd", name);
  if (n < 0 || static_cast<size_t>(n) + 1 > size || std::strlen(out) != static_cast<size_t>(n)) {
    if (size > 0) out[0] = 0;
    return false;
  }
  return true;
}

bool map_path_valid(const char* path) {
  return path && *path && printable(path) && !has_dot_dot_part(path) && std::strlen(path) <= max_path_length;
}

namespace {

// The records part of the map file into map; -1 with the file and the cause logged.
int32_t read_map_file(map_data_t& map, const char* path, const float* offset) {
  if (!map_path_valid(path)) {
    road_error("Cannot open %s map file: not a map path", path ? path : "(null)");
    return -1;
  }
  std::vector<uint8_t> bytes;
  {
    vfs_handle_t f(path, VFS_O_READ);
    if (!f) {
      road_error("Cannot open %s map file", path);
      return -1;
    }
    const char* cause = nullptr;
    if (!read_whole(f.get(), bytes, &cause)) {
      road_error("Map file %s is refused: %s", path, cause);
      return -1;
    }
  }
  map_decode_error_t error;
  int32_t n = map_decode(bytes, offset, map, &error);
  if (n < 0) {
    if (error.bad_version)
      road_error("Incorrect map version. (%s: version %u, not %u)", path, error.version, map_file_version);
    else
      road_error("Map file %s is broken: %s", path, error.cause.c_str());
  }
  return n;
}

}  // namespace

int32_t map_load(map_data_t& map, const char* path, const float* offset) {
  const int32_t n = read_map_file(map, path, offset);
  if (n >= 0) road_message("Map %s successfuly loaded ....", path);
  return n;
}

bool map_file_cities(const char* path, std::vector<int32_t>& out) {
  map_data_t map;
  const bool read = map.init_storage() && read_map_file(map, path, nullptr) >= 0;
  if (read) out = map.placed_cities();
  map.release();
  return read;
}

int32_t map_save(const map_data_t& map, const char* path, std::span<const uint8_t> tail) {
  if (!map_path_valid(path)) {
    road_error("Cannot write %s map file: not a map path", path ? path : "(null)");
    return -1;
  }
  std::vector<uint8_t> bytes;
  const size_t records = map_encode(map, bytes);
  bytes.insert(bytes.end(), tail.begin(), tail.end());
  if (bytes.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
    road_error("Cannot write %s map file: the map is larger than a map file may be", path);
    return -1;
  }
  char temp[260], backup[260];
  v_snprintf0(temp, sizeof temp, "%s.tmp", path);
  v_snprintf0(backup, sizeof backup, "%s.bak", path);

  // The new map goes to a temporary file first: a failed write leaves the old file whole.
  {
    vfs_handle_t f(temp, VFS_O_REPLACE);
    if (!f) {
      road_error("Cannot write %s map file: %s cannot be created", path, temp);
      return -1;
    }
    const bool written = write_all(f.get(), bytes.data(), bytes.size());
    if (!f.close() || !written) {
      vxapi::vfs_unlink(temp);
      road_error("Cannot write %s map file: the write failed", path);
      return -1;
    }
  }
  {
    vfs_handle_t old(path, VFS_O_READ);
    if (old && !copy_to_backup(old.get(), backup)) {
      // A part of the old map would pass for a backup until it is loaded.
      vxapi::vfs_unlink(backup);
      road_error("Map backup %s could not be written", backup);
    }
  }
  if (!vxapi::vfs_rename(temp, path)) {
    vxapi::vfs_unlink(temp);
    road_error("Cannot write %s map file: %s cannot replace it", path, temp);
    return -1;
  }
  road_message("Map successfuly saved ....");
  return static_cast<int32_t>(records);
}
