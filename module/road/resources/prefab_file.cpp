// The prefab file reader (format: prefab_def.h). Every count of the body is
// checked against the header and every read against the bytes that are
// left, before anything is trusted: a file that fails is refused whole.
#include <cinttypes>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "road/engine_services.h"
#include "road/resources/block_carver.h"
#include "road/resources/def_loading.h"
#include "road/resources/prefab_def.h"
#include "vx/vfs.h"

namespace {

// A prefab file longer than this is not read.
constexpr size_t max_prefab_file = size_t{256} << 20;
// A part whose vertex and index bytes exceed this cannot be drawn as one packet.
constexpr int64_t part_byte_limit = 65500;

// A cursor over the file's bytes. None of the reads checks the bytes that are left; the caller
// must have asked has() for at least as many first, or left would wrap and p run past the end.
struct reader_t {
  const uint8_t* p;
  size_t left;

  bool has(uint64_t n) const { return n <= left; }
  uint32_t u32() {
    // Built byte by byte, so neither alignment nor the machine's byte order matters: 0A 00 00 00
    // reads as 10.
    uint32_t v = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
    p += 4, left -= 4;
    return v;
  }
  int32_t i32() { return static_cast<int32_t>(u32()); }
  float f32() {
    const uint32_t bits = u32();
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
  }
  void floats(float* out, int n) {
    for (int k = 0; k < n; ++k) out[k] = f32();
  }
  orvex::quat_t quat() {
    orvex::quat_t q;
    // The comma operator fixes the order of the reads, and naming the members keeps it independent
    // of their layout in quat_t.
    q.w = f32(), q.x = f32(), q.y = f32(), q.z = f32();
    return q;
  }
  void bytes(void* out, size_t n) {
    std::memcpy(out, p, n);
    p += n, left -= n;
  }
};

// Body bytes of each record kind, apart from what its counts add.
constexpr uint64_t part_head = 12 + 32, vertex_bytes = 32, index_bytes = 2;
// A node is position and direction (24), 32 rounds of 4 floats (512), its boundary count (4) and 6
// lane words (24): 564 bytes. These sums must match what part, node, curve and read consume,
// because the header's check against them is the bounds check for the body.
constexpr uint64_t node_bytes = 24 + 32 * 16 + 4 + 24, boundary_bytes = 12;
constexpr uint64_t sign_bytes = 8 + 12 + 16 + 4 + 24, box_bytes = 40;
// A curve takes 48 bytes, and a curve point four vectors of 12 bytes and a word: 52.
constexpr uint64_t curve_bytes = 16 + 8 + 24, curve_point_bytes = 52, point_bytes = 32;

// Reads one file into one record, and once only, since the cursor is not rewound. The count lists
// from the header size the block and are later compared with the counts repeated in the body.
class prefab_reader_t {
 public:
  prefab_reader_t(prefab_def_t& r, const char* path, const uint8_t* data, size_t size)
      : r_(r), path_(path), in_{data, size} {}

  int32_t read();

 private:
  bool broken(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  bool header();
  void carve(block_carver_t& c);
  bool part(int32_t i);
  bool node(int32_t i);
  bool curve(int32_t i);

  prefab_def_t& r_;
  const char* path_;
  reader_t in_;
  uint32_t counts_[7] = {};  // N, P, K, S, T, L, B
  std::vector<uint32_t> part_vertices_, part_indices_, boundary_counts_, curve_points_;
};

bool prefab_reader_t::broken(const char* fmt, ...) {
  char cause[256];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(cause, sizeof cause, fmt, ap);
  va_end(ap);
  road_error("Prefab file %s is broken: %s", path_, cause);
  return false;
}

bool prefab_reader_t::header() {
  if (!in_.has(28)) return broken("its counts are cut short");
  for (uint32_t& n : counts_) n = in_.u32();
  const uint32_t nodes = counts_[0], parts = counts_[1], curves = counts_[2];
  if (nodes > uint32_t{prefab_max_nodes}) return broken("%u nodes, more than %d", nodes, prefab_max_nodes);
  // Tested before the resizes, so a count the file cannot back does not allocate memory. 64 bits
  // keep twice the part count from wrapping.
  if (!in_.has((2 * uint64_t{parts} + nodes + curves) * 4)) return broken("its header's count lists are cut short");
  part_vertices_.resize(parts);
  part_indices_.resize(parts);
  for (uint32_t i = 0; i < parts; ++i) part_vertices_[i] = in_.u32(), part_indices_[i] = in_.u32();
  boundary_counts_.resize(nodes);
  for (uint32_t& n : boundary_counts_) n = in_.u32();
  curve_points_.resize(curves);
  for (uint32_t& n : curve_points_) n = in_.u32();

  // What the counts promise must follow, before a block is sized by them.
  uint64_t body = 0;
  // The sum is in 64 bits. A part with 3 vertices and 3 indices adds 44 + 96 + 6 = 146 bytes, a
  // node with 2 boundary points 564 + 24 = 588. Bytes beyond the sum are accepted.
  for (uint32_t i = 0; i < parts; ++i)
    body += part_head + vertex_bytes * part_vertices_[i] + index_bytes * part_indices_[i];
  for (uint32_t n : boundary_counts_) body += node_bytes + boundary_bytes * n;
  for (uint32_t n : curve_points_) body += curve_bytes + curve_point_bytes * n;
  body += sign_bytes * counts_[3] + point_bytes * (uint64_t{counts_[4]} + counts_[5]) + box_bytes * counts_[6];
  if (!in_.has(body)) return broken("its counts need %" PRIu64 " bytes of records, %zu follow", body, in_.left);
  return true;
}

// Runs twice with the same requests: first without a block, to measure, then to hand out the
// addresses. Sizes therefore come from the header counts alone, and the null tests skip the arrays
// that do not exist while measuring.
void prefab_reader_t::carve(block_carver_t& c) {
  r_.parts = c.take<prefab_part_t>(counts_[1]);
  r_.nodes = c.take<prefab_node_t>(counts_[0]);
  for (uint32_t i = 0; i < counts_[0]; ++i) {
    float(*points)[3] = c.take<float[3]>(boundary_counts_[i]);
    if (r_.nodes) r_.nodes[i].boundary = points;
  }
  r_.signs = c.take<prefab_sign_t>(counts_[3]);
  r_.boxes = c.take<prefab_box_t>(counts_[6]);
  r_.curves = c.take<prefab_curve_t>(counts_[2]);
  for (uint32_t i = 0; i < counts_[2]; ++i) {
    for (int v = 0; v < 4; ++v) {
      float(*vectors)[3] = c.take<float[3]>(curve_points_[i]);
      if (r_.curves) r_.curves[i].vectors[v] = vectors;
    }
    uint32_t* words = c.take<uint32_t>(curve_points_[i]);
    if (r_.curves) r_.curves[i].words = words;
  }
  r_.lights = c.take<prefab_point_t>(counts_[5]);
  r_.points = c.take<prefab_point_t>(counts_[4]);
  for (uint32_t i = 0; i < counts_[1]; ++i) {
    const size_t v = part_vertices_[i];
    float* positions = c.take<float>(3 * v);
    float* normals = c.take<float>(3 * v);
    float* uvs = c.take<float>(2 * v);
    uint16_t* indices = c.take<uint16_t>(part_indices_[i]);
    if (r_.parts) r_.parts[i] = prefab_part_t{positions, normals, uvs, indices, 0, 0, 0, -1, {}, 0};
  }
}

bool prefab_reader_t::part(int32_t i) {
  prefab_part_t& p = r_.parts[i];
  const uint32_t vertices = in_.u32(), indices = in_.u32();
  // The arrays were sized by the header's counts, so a larger count here would write past them.
  if (vertices != part_vertices_[i] || indices != part_indices_[i])
    return broken("part %d holds %u vertices and %u indices, its header says %u and %u", i, vertices, indices,
                  part_vertices_[i], part_indices_[i]);
  p.flags = in_.u32();
  // The 17th byte stays zero and ends a name that fills all 16.
  char name[17] = {}, material[17] = {};
  in_.bytes(name, 16);
  in_.bytes(material, 16);
  p.vertex_count = static_cast<int32_t>(vertices);
  p.index_count = static_cast<int32_t>(indices);
  r_.total_vertices += p.vertex_count;
  r_.total_indices += p.index_count;
  if (vertices == 0) road_error("Prefab (%s) part (%s) has 0 vertices", path_, name);
  if (indices == 0) road_error("Prefab (%s) part (%s) has 0 indices", path_, name);
  p.material = parse_part_material(material);
  if (p.material < 0) road_error("unsupported part material %s in prefab %s", material, path_);
  // 32 bytes a vertex and 2 an index: 2046 vertices and 14 indices make exactly 65500 and pass,
  // one index more is reported. The report does not refuse the file.
  if ((16 * int64_t{vertices} + indices) * 2 > part_byte_limit)
    road_error("%s part of %s prefab exceeds 64k boundary !!!", name, path_);
  // Starts inside out, so the first vertex sets both corners.
  float lo[3] = {1e8f, 1e8f, 1e8f}, hi[3] = {-1e8f, -1e8f, -1e8f};
  for (uint32_t v = 0; v < vertices; ++v) {
    in_.floats(&p.positions[3 * v], 3);
    in_.floats(&p.normals[3 * v], 3);
    in_.floats(&p.uvs[2 * v], 2);
    for (int a = 0; a < 3; ++a) {
      lo[a] = std::fmin(lo[a], p.positions[3 * v + a]);
      hi[a] = std::fmax(hi[a], p.positions[3 * v + a]);
    }
  }
  for (uint32_t k = 0; k < indices; ++k) {
    const uint32_t lo16 = in_.p[0], hi16 = in_.p[1];
    in_.p += 2, in_.left -= 2;
    p.indices[k] = static_cast<uint16_t>(lo16 | hi16 << 8);
    // With 3 vertices the highest index is 2; a part without vertices cannot have indices.
    if (p.indices[k] >= vertices)
      return broken("part %d index %u at %u is not below its %u vertices", i, p.indices[k], k, vertices);
  }
  // A 2 x 4 x 4 box has half sides 1, 2 and 2, so the radius is 3.
  float d2 = 0;
  for (int a = 0; a < 3; ++a) {
    p.centre[a] = (lo[a] + hi[a]) * 0.5f;
    d2 += (p.centre[a] - lo[a]) * (p.centre[a] - lo[a]);
  }
  p.radius = std::sqrt(d2);
  return true;
}

bool prefab_reader_t::node(int32_t i) {
  prefab_node_t& n = r_.nodes[i];
  in_.floats(n.position, 3);
  in_.floats(n.direction, 3);
  // The file interleaves the tables, so the table loop is the inner one.
  for (int k = 0; k < 32; ++k)
    for (int t = 0; t < 4; ++t) n.tables[t][k] = in_.f32();
  const uint32_t boundary = in_.u32();
  if (boundary != boundary_counts_[i])
    return broken("node %d holds %u boundary points, its header says %u", i, boundary, boundary_counts_[i]);
  n.boundary_count = static_cast<int32_t>(boundary);
  for (uint32_t b = 0; b < boundary; ++b) in_.floats(n.boundary[b], 3);
  for (int k = 0; k < 3; ++k) n.lanes[0][k] = in_.i32(), n.lanes[1][k] = in_.i32();
  return true;
}

bool prefab_reader_t::curve(int32_t i) {
  prefab_curve_t& c = r_.curves[i];
  in_.bytes(c.raw, sizeof c.raw);
  const uint32_t points = in_.u32();
  if (points != curve_points_[i]) return broken("curve %d holds %u points, its header says %u", i, points, curve_points_[i]);
  c.point_count = static_cast<int32_t>(points);
  c.flags = in_.u32();
  for (uint32_t k = 0; k < points; ++k) {
    for (int v = 0; v < 4; ++v) in_.floats(c.vectors[v][k], 3);
    c.words[k] = in_.u32();
  }
  // Next and other words alternate in the file; two separate loops would mix them up.
  for (int k = 0; k < 3; ++k) c.next[k] = in_.i32(), c.other[k] = in_.i32();
  return true;
}

int32_t prefab_reader_t::read() {
  if (!in_.has(4)) {
    broken("it is shorter than its version");
    return 0;
  }
  if (in_.u32() != prefab_version) {
    road_error("Incorrect prefab version (%s)", path_);
    return 0;
  }
  if (!header()) return 0;
  block_carver_t measure;
  carve(measure);
  const size_t size = measure.offset;
  void* block = vxapi::mem_sys_alloc(size ? size : 1);
  if (!block) {
    broken("no memory for its %zu bytes", size);
    return 0;
  }
  std::memset(block, 0, size ? size : 1);
  // Stored before the body is read, so that read_prefab can free it when a later record is
  // refused.
  r_.block = block;
  copy_text(r_.path, path_);
  block_carver_t c{static_cast<char*>(block)};
  carve(c);
  r_.node_count = static_cast<int32_t>(counts_[0]);
  r_.part_count = static_cast<int32_t>(counts_[1]);
  r_.curve_count = static_cast<int32_t>(counts_[2]);
  r_.sign_count = static_cast<int32_t>(counts_[3]);
  r_.point_count = static_cast<int32_t>(counts_[4]);
  r_.light_count = static_cast<int32_t>(counts_[5]);
  r_.box_count = static_cast<int32_t>(counts_[6]);

  // The header check bounds every read below; the body counts are checked as they come.
  for (int32_t i = 0; i < r_.part_count; ++i)
    if (!part(i)) return 0;
  for (int32_t i = 0; i < r_.node_count; ++i)
    if (!node(i)) return 0;
  for (int32_t i = 0; i < r_.sign_count; ++i) {
    prefab_sign_t& s = r_.signs[i];
    in_.bytes(s.raw, sizeof s.raw);
    in_.floats(s.position, 3);
    s.orientation = in_.quat();
    s.sign = in_.i32();
    for (int k = 0; k < 3; ++k) s.board_rows[k] = in_.u32(), s.node_pairs[k] = in_.u32();
  }
  for (int32_t i = 0; i < r_.box_count; ++i) {
    prefab_box_t& b = r_.boxes[i];
    in_.floats(b.size, 3);
    in_.floats(b.position, 3);
    b.orientation = in_.quat();
  }
  for (int32_t i = 0; i < r_.curve_count; ++i)
    if (!curve(i)) return 0;
  // An empty list shares its address with the next one: walk by count.
  const struct {
    prefab_point_t* list;
    int32_t n;
  } lists[] = {{r_.lights, r_.light_count}, {r_.points, r_.point_count}};
  for (const auto& l : lists)
    for (int32_t i = 0; i < l.n; ++i) {
      in_.floats(l.list[i].position, 3);
      l.list[i].orientation = in_.quat();
      l.list[i].type = in_.u32();
    }
  return static_cast<int32_t>(size);
}

}  // namespace

int32_t parse_part_material(const char* name) {
  static const char* const categories[] = {"terrain", "road", "railing", "misc", "blocker"};
  if (!name) return -1;
  for (int c = 0; c < 5; ++c) {
    const size_t n = std::strlen(categories[c]);
    // No category name begins another, so the order of the list does not matter here.
    if (std::strncmp(name, categories[c], n) != 0) continue;
    int32_t number = 0;
    // road3 gives 1 x 8 + 3 = 11 and plain blocker 32. Checking inside the loop stops long numbers
    // before they overflow; text after the digits is ignored, so road3x is 11 too.
    for (const char* d = name + n; *d >= '0' && *d <= '9'; ++d) {
      number = number * 10 + (*d - '0');
      if (number > 7) return -1;
    }
    // Numbers past 7 would run into the next category; blocker has one slot.
    if (c == 4 && number > 0) return -1;
    return c * 8 + number;
  }
  return -1;
}

void free_prefab(prefab_def_t& record) {
  // The record must be zeroed or filled by an earlier load, because a non-null block is freed. A
  // second call finds null and changes nothing.
  if (record.block) vxapi::mem_sys_free(record.block);
  record = prefab_def_t{};
}

int32_t read_prefab(prefab_def_t& record, const char* path, const uint8_t* data, size_t size) {
  // The path must not point into the record, which is emptied here before the path is used.
  free_prefab(record);
  const int32_t n = prefab_reader_t(record, path, data, size).read();
  // A refused file leaves no half record behind.
  if (n == 0) free_prefab(record);
  return n;
}

int32_t load_prefab_file(prefab_def_t& record, const char* path) {
  free_prefab(record);
  vfs_file_t* f = vxapi::_vfs_open(path, VFS_O_READ, 0666);
  if (!f) {
    road_error("Cannot open %s.", path);
    return 0;
  }
  std::vector<uint8_t> bytes;
  uint8_t chunk[16384];
  bool too_long = false;
  for (;;) {
    const int got = vxapi::vfs_read(f, chunk, sizeof chunk);
    // Zero or less ends the loop; a file cut short there is left to the reader's size checks.
    if (got <= 0) break;
    bytes.insert(bytes.end(), chunk, chunk + got);
    // Checked after appending, so the buffer holds at most one chunk more than the limit.
    if (bytes.size() > max_prefab_file) {
      too_long = true;
      break;
    }
  }
  vxapi::vfs_close(f);
  if (too_long) {
    road_error("Prefab file %s is broken: it is longer than %zu bytes", path, max_prefab_file);
    return 0;
  }
  return read_prefab(record, path, bytes.data(), bytes.size());
}

uint32_t prefab_reach_mask(const prefab_def_t& prefab, int32_t node) {
  if (node < 0 || node >= prefab.node_count || !prefab.nodes) return 0;
  // Shifting a 32-bit value by 32 is undefined, so 32 nodes get the full mask directly; 5 nodes
  // give 0x1F.
  const uint32_t nodes = prefab.node_count >= 32 ? 0xFFFFFFFFu : (1u << prefab.node_count) - 1u;
  uint32_t mask = 0;
  for (int32_t c : prefab.nodes[node].lanes[0])
    if (c >= 0 && c < prefab.curve_count && prefab.curves) mask |= prefab.curves[c].flags;
  // With 5 nodes, flags of 0x105 leave 0x05: nodes 0 and 2.
  return mask & nodes;
}
