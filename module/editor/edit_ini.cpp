/*
 * Turns the editor's settings into a fixed 673-byte block and back, and carries them between that
 * block, the file and the controller. Writing gathers the controller's fields into one structure,
 * encodes it and puts it in place by way of a temporary file. Reading runs the other way and
 * passes two checks, first of the bytes alone, then of indexes against the loaded resource tables,
 * before the first field of the controller changes. Encoder and decoder share the offsets below,
 * so a change to one needs the same change in the other.
 */
#include "editor/edit_ini.h"

#include <cstring>
#include <vector>

#include "base/engine_api.h"
#include "editor/editor_ctrl.h"
#include "road/map/edge_record.h"
#include "road/resources/resource_server.h"

namespace {

// Each part starts where the one before ends: 4 + 188 = 192, then 380, 568, 4 stamps of 16 bytes
// to 632, 6 words to 656, the colour to 660, the switch to 661 and 3 words to 673, which is
// edit_ini_size. The words after the one-byte switch are unaligned, so they must go through put32
// and get32.
constexpr size_t road_at = 4, reserved_at = 192, prefab_at = 380, stamps_at = 568, words_at = 632;
constexpr size_t colour_at = 656, switch_at = 660, light_at = 661;
constexpr int32_t last_tool = TOOL_ROTATE_Z;

void put32(uint8_t* p, uint32_t v) {
  for (int k = 0; k < 4; ++k) p[k] = static_cast<uint8_t>(v >> (8 * k));
}
uint32_t get32(const uint8_t* p) {
  uint32_t v = 0;
  // The cast comes before the shift because a byte promotes to a signed int, which a shift by 24
  // could overflow.
  for (int k = 0; k < 4; ++k) v |= static_cast<uint32_t>(p[k]) << (8 * k);
  return v;
}
int32_t geti(const uint8_t* p) { return static_cast<int32_t>(get32(p)); }

// A template's look or material: -1, or a row of the table when it is loaded.
bool in_table(int32_t index, const resource_server_t* rs, resource_count_t table) {
  // With no server or an empty table the upper bound cannot be known, so an index from -1 up
  // passes; one below -1 fails in either case.
  return index >= -1 && (!rs || rs->count(table) == 0 || index < rs->count(table));
}

}  // namespace

void edit_ini_encode(const edit_ini_t& in, uint8_t out[edit_ini_size]) {
  std::memset(out, 0, edit_ini_size);
  put32(out, edit_ini_version);
  edge_record_encode(in.road, out + road_at);
  edge_record_encode(in.reserved, out + reserved_at);
  edge_record_encode(in.prefab, out + prefab_at);
  for (int k = 0; k < stamps_per_block; ++k) {
    const stamp_t& s = in.stamps[k];
    const int32_t v[4] = {s.stamp_def, s.material, s.cell_x, s.cell_z};
    for (int j = 0; j < 4; ++j) put32(out + stamps_at + 16 * k + 4 * j, static_cast<uint32_t>(v[j]));
  }
  // The position in this array is the position in the file; the pointer array in edit_ini_decode
  // has to keep the same order.
  const int32_t words[6] = {in.tool, in.item_type, in.brush_stamp, in.brush_material, in.height_readout,
                            in.item_height_readout};
  for (int k = 0; k < 6; ++k) put32(out + words_at + 4 * k, static_cast<uint32_t>(words[k]));
  put32(out + colour_at, in.background_color);
  out[switch_at] = in.show_background_map;
  const int32_t light[3] = {in.light_hour, in.light_minute, in.far_plane};
  for (int k = 0; k < 3; ++k) put32(out + light_at + 4 * k, static_cast<uint32_t>(light[k]));
}

bool edit_ini_decode(const uint8_t* bytes, size_t size, edit_ini_t& out, const char** cause) {
  // Has to come first: the fixed offsets below read up to byte 672.
  if (size != edit_ini_size) {
    *cause = "the file is not 673 bytes long";
    return false;
  }
  if (get32(bytes) != edit_ini_version) {
    *cause = "the version is not 31";
    return false;
  }
  edit_ini_t in;
  std::memset(&in, 0, sizeof in);
  edge_record_decode(bytes + road_at, in.road);
  edge_record_decode(bytes + reserved_at, in.reserved);
  edge_record_decode(bytes + prefab_at, in.prefab);
  for (int k = 0; k < stamps_per_block; ++k) {
    const uint8_t* p = bytes + stamps_at + 16 * k;
    in.stamps[k] = stamp_t{geti(p), geti(p + 4), geti(p + 8), geti(p + 12)};
  }
  int32_t* words[6] = {&in.tool, &in.item_type, &in.brush_stamp, &in.brush_material, &in.height_readout,
                       &in.item_height_readout};
  for (int k = 0; k < 6; ++k) *words[k] = geti(bytes + words_at + 4 * k);
  in.background_color = get32(bytes + colour_at);
  in.show_background_map = bytes[switch_at];
  in.light_hour = geti(bytes + light_at);
  in.light_minute = geti(bytes + light_at + 4);
  in.far_plane = geti(bytes + light_at + 8);
  // The first test that fails names the cause. Look and stamp indexes are not judged here, since
  // that takes the resource tables; read_edit_ini does it.
  if (in.tool < TOOL_NONE || in.tool > last_tool) *cause = "the tool is out of range";
  else if (in.item_type < EDGE_BUILDINGS || in.item_type > ITEM_TYPE_MISC) *cause = "the item type is out of range";
  else if (in.light_hour < 0 || in.light_hour > 23 || in.light_minute < 0 || in.light_minute > 59)
    *cause = "the light time is out of range";
  else if (in.road.type != EDGE_ROAD || in.prefab.type != EDGE_PREFAB || in.reserved.type != EDGE_EMPTY)
    *cause = "a template has another type";
  else {
    out = in;
    return true;
  }
  return false;
}

void editor_ctrl_t::read_edit_ini() {
  vfs_file_t* f = vxapi::_vfs_open(edit_ini_path, VFS_O_READ, 0666);
  // No file is no error: the settings in force stay, without a warning.
  if (!f) return;
  // One byte more than the file may have tells a longer file apart.
  std::vector<uint8_t> bytes(edit_ini_size + 1);
  const int n = vxapi::vfs_read(f, bytes.data(), static_cast<uint32_t>(bytes.size()));
  vxapi::vfs_close(f);
  edit_ini_t in;
  // Stands for a failed read, where n is negative and the decoder, which would set a cause of its
  // own, does not run.
  const char* cause = "the file cannot be read";
  if (n < 0 || !edit_ini_decode(bytes.data(), static_cast<size_t>(n), in, &cause)) {
    warning("Editor settings %s ignored: %s", edit_ini_path, cause);
    return;
  }
  const resource_server_t* rs = resource_server;
  bool stamps_ok = in_table(in.brush_stamp, rs, RS_STAMPS);
  for (const stamp_t& s : in.stamps) stamps_ok = stamps_ok && in_table(s.stamp_def, rs, RS_STAMPS);
  if (!in_table(in.road.look, rs, RS_ROAD_LOOKS) || !in_table(in.road.material, rs, RS_ROAD_MATERIALS) ||
      !in_table(in.prefab.look, rs, RS_PREFAB_LOOKS) || !stamps_ok) {
    warning("Editor settings %s ignored: a template or stamp index is out of range", edit_ini_path);
    return;
  }
  *template_for(EDGE_ROAD) = in.road;
  edge_template[2] = in.reserved;
  *template_for(EDGE_PREFAB) = in.prefab;
  std::memcpy(default_stamps, in.stamps, sizeof default_stamps);
  tool.brush_stamp = in.brush_stamp;
  tool.brush_material = in.brush_material;
  height_readout = in.height_readout;
  item_height_readout = in.item_height_readout;
  background_color = in.background_color;
  show_background_map = in.show_background_map;
  light_hour = in.light_hour;
  light_minute = in.light_minute;
  far_plane = in.far_plane;
  set_tool_mode(in.tool);
  set_item_type(in.item_type);
}

bool editor_ctrl_t::write_edit_ini() const {
  edit_ini_t out;
  std::memset(&out, 0, sizeof out);
  out.road = edge_template[1];
  out.reserved = edge_template[2];
  out.prefab = edge_template[3];
  std::memcpy(out.stamps, default_stamps, sizeof out.stamps);
  out.tool = tool.edit_tool;
  out.item_type = tool.edit_item_type;
  out.brush_stamp = tool.brush_stamp;
  out.brush_material = tool.brush_material;
  out.height_readout = height_readout;
  out.item_height_readout = item_height_readout;
  out.background_color = background_color;
  out.show_background_map = show_background_map;
  out.light_hour = light_hour;
  out.light_minute = light_minute;
  out.far_plane = far_plane;
  uint8_t bytes[edit_ini_size];
  edit_ini_encode(out, bytes);
  // A failed write leaves the old file whole.
  const char* temp = "/edit.ini.tmp";
  vfs_file_t* f = vxapi::_vfs_open(temp, VFS_O_REPLACE, 0666);
  if (!f) return false;
  bool ok = vxapi::vfs_write(f, bytes, static_cast<uint32_t>(edit_ini_size)) == static_cast<int>(edit_ini_size);
  // The close stands before "&& ok" so that it runs even after a short write.
  ok = vxapi::vfs_close(f) && ok;
  // Only a complete, closed file takes the place of the old one; after a failed write, close or
  // rename the temporary file is removed.
  if (ok) ok = vxapi::vfs_rename(temp, edit_ini_path);
  if (!ok) vxapi::vfs_unlink(temp);
  return ok;
}
