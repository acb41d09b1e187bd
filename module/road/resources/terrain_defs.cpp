// "/defs/world/terrains.def" (terrain materials and cross-section profiles)
// and "/defs/world/stamps.def" with the stamp files it names.
//
// A stamp file: byte 0 the width, byte 1 the height (unsigned), then width x
// height cell bytes, row by row.
#include <cstdio>
#include <vector>

#include "base/client_calls.h"
#include "road/engine_services.h"
#include "road/resources/def_loading.h"
#include "road/resources/resource_server.h"

namespace {

const char* const terrains_path = "/defs/world/terrains.def";
const char* const stamps_path = "/defs/world/stamps.def";
// All stamps' cells together; far above any map's, far below what overflows.
constexpr int32_t max_stamp_cells = 1 << 24;

// Entry k is field k while the list has one, else entry k - 1; an empty list gives zeros.
void read_profile_list(float (&out)[TERRAIN_PROFILE_ENTRIES], const char* text) {
  def_fields_t f(text, ";");
  for (int k = 0; k < TERRAIN_PROFILE_ENTRIES; ++k) out[k] = k < f.count() ? f.real(k) : (k ? out[k - 1] : 0.0f);
}

// An open stamp file; width and height 0 when it is missing or shorter than its header.
struct stamp_file_t {
  explicit stamp_file_t(const char* path) {
    if (*path) file = vxapi::_vfs_open(path, VFS_O_READ, 0666);
    uint8_t header[2];
    if (file && vxapi::vfs_read(file, header, 2) == 2) {
      width = header[0];
      height = header[1];
      whole = true;
    }
  }
  ~stamp_file_t() {
    if (file) vxapi::vfs_close(file);
  }
  vfs_file_t* file = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  bool whole = false;
};

}  // namespace

int32_t resource_server_t::load_terrains(bool counting) {
  def_file_t file(terrains_path, "terrains");
  if (!file.object()) return 0;
  if (counting) {
    counts[RS_TERRAIN_MATERIALS] = file.read_count("material_count");
    counts[RS_TERRAIN_PROFILES] = file.read_count("profile_count");
    return 0;
  }
  const int32_t materials = file.loading_count("material_count", counts[RS_TERRAIN_MATERIALS]);
  const int32_t profiles = file.loading_count("profile_count", counts[RS_TERRAIN_PROFILES]);
  for (int32_t i = 0; i < materials; ++i) {
    terrain_materials[i] = material_item(file.value("material%d", i));
    loading_progress(i + 1, materials);
  }
  for (int32_t i = 0; i < profiles; ++i) {
    terrain_profile_t& p = terrain_profiles[i];
    copy_text(p.name, file.value("profile_name%d", i));
    read_profile_list(p.heights, file.value("profile_height%d", i));
    read_profile_list(p.steps, file.value("profile_step%d", i));
  }
  return 0;
}

int32_t resource_server_t::load_stamps(int mode) {
  def_file_t file(stamps_path, "stamps");
  if (!file.object()) return 0;
  const int32_t n = mode == 0 ? file.read_count("stamp_count") : file.loading_count("stamp_count", counts[RS_STAMPS]);
  if (mode == 0) counts[RS_STAMPS] = n;
  int64_t cells = 0;
  for (int32_t i = 0; i < n; ++i) {
    def_fields_t f(file.value("stamp%d", i), ";");
    stamp_file_t s(f.field(1));
    if (mode == 0) {
      cells += s.width * s.height;
      continue;
    }
    stamp_def_t& d = stamps[i];
    if (mode == 1) {
      copy_text(d.name, f.field(0));
      if (!s.whole) {
        rs_error(stamps_path, "stamp%d: stamp file '%s' is missing or shorter than its header; the stamp is empty", i,
                 f.field(1));
      } else if (cells + s.width * s.height > counts[RS_STAMP_CELLS]) {
        // The file grew since it was counted: its cells have no room.
        rs_error(stamps_path, "stamp%d: stamp file '%s' changed since it was counted; the stamp is empty", i,
                 f.field(1));
      } else {
        d.width = s.width;
        d.height = s.height;
      }
      cells += d.width * d.height;
      continue;
    }
    // Mode 2: no more cells than mode 1 sized, one byte each.
    const int32_t want = d.width * d.height;
    if (want == 0) continue;
    std::vector<uint8_t> bytes(static_cast<size_t>(want));
    const int got = s.whole ? vxapi::vfs_read(s.file, bytes.data(), static_cast<uint32_t>(want)) : 0;
    const int32_t have = got > 0 ? got : 0;
    if (have < want)
      rs_error(stamps_path, "stamp%d: stamp file '%s' holds %d of its %d cells; the rest read 0", i, f.field(1), have,
               want);
    for (int32_t c = 0; c < want; ++c) d.cells[c] = c < have ? bytes[c] : 0;
  }
  if (mode == 0) {
    if (cells > max_stamp_cells) {
      rs_error(stamps_path, "%lld stamp cells are more than %d; every stamp is empty", static_cast<long long>(cells),
               max_stamp_cells);
      cells = 0;
    }
    counts[RS_STAMP_CELLS] = static_cast<int32_t>(cells);
  }
  return 0;
}
