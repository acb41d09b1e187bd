// The one reader and writer of map geometry files, and the exported gdata_
// functions that lay a file out as a part table.
#include "zsm/gdata_file.h"

#include <cmath>
#include <cstring>
#include <new>

#include "vx/zsm.h"

namespace zsmf {

// The extra character is the string's end; the file holds just the GDATA_MAGIC_SIZE bytes before
// it.
const char gdata_magic[GDATA_MAGIC_SIZE + 1] = "GEOM0007";

namespace {

// One bit for each optional array a part carries. HAS_KNOWN is all five together, 1 + 2 + 4 + 8 +
// 16 = 31, and a file with any other bit is refused.
enum : uint8_t {
  HAS_NORMALS = 0x01,
  HAS_COLORS = 0x02,
  HAS_UV0 = 0x04,
  HAS_UV1 = 0x08,
  HAS_UV3 = 0x10,
  HAS_KNOWN = 0x1F,
};
constexpr uint8_t known_part_flags = GDATA_PART_LIGHTMAPPED | GDATA_PART_NO_VTREE;
// Bytes of a part before its arrays: three 32-bit words (12), flags, arrays and the reserved
// half-word (4), centre (12), radius (4) and the two counts (8) make 40. It must change along with
// the fields read and written.
constexpr size_t part_header = 40;

// Reads forward through the file's bytes. The read functions do not check the end themselves, so
// need() must have covered their bytes first; otherwise left would wrap round to a huge size.
struct cursor_t {
  const uint8_t* p;
  size_t left;

  bool need(uint64_t n) const { return n <= left; }
  uint8_t u8() {
    --left;
    return *p++;
  }
  uint16_t u16() {
    // Numbers are put together byte by byte, low byte first, so neither the machine's byte order
    // nor the data's alignment matters: 0x34 0x12 reads as 0x1234.
    uint16_t v = static_cast<uint16_t>(p[0] | p[1] << 8);
    p += 2, left -= 2;
    return v;
  }
  uint32_t u32() {
    uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    p += 4, left -= 4;
    return v;
  }
  float f32() {
    uint32_t b = u32();
    float f;
    std::memcpy(&f, &b, 4);
    return f;
  }
  // n floats, all finite.
  bool floats(uint64_t n, std::vector<float>* out) {
    // The caller has already compared the count with the bytes left, so a false count cannot ask
    // for a huge allocation here.
    out->resize(n);
    for (float& f : *out)
      if (!std::isfinite(f = f32())) return false;
    return true;
  }
};

// The counterpart of cursor_t: it appends the same low-byte-first layout.
struct writer_t {
  std::vector<uint8_t>* out;
  void u8(uint8_t v) { out->push_back(v); }
  void u16(uint16_t v) {
    u8(static_cast<uint8_t>(v));
    u8(static_cast<uint8_t>(v >> 8));
  }
  void u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) u8(static_cast<uint8_t>(v >> (8 * i)));
  }
  void f32(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    u32(b);
  }
};

// Returns false so that a check can leave with its reason in one statement; why may be null when
// the caller wants no reason.
bool fail(std::string* why, const char* text) {
  if (why) *why = text;
  return false;
}

uint8_t arrays_of(const gdata_part_src_t& p) {
  return static_cast<uint8_t>((p.normals.empty() ? 0 : HAS_NORMALS) | (p.colors.empty() ? 0 : HAS_COLORS) |
                              (p.uv0.empty() ? 0 : HAS_UV0) | (p.uv1.empty() ? 0 : HAS_UV1) |
                              (p.uv3.empty() ? 0 : HAS_UV3));
}

// The rules a part must keep, used by both the decoder and the encoder. Array sizes are measured
// against the vertex count, so that count is settled first.
bool check_part(const gdata_part_src_t& p, std::string* why) {
  const size_t v = p.positions.size() / 3;
  if (p.positions.size() % 3) return fail(why, "a part's positions are not whole vertices");
  // 65536 vertices is the most a 16-bit index can reach, with 65535 as the last. A part without
  // vertices cannot have indices, as any index would fail the check below.
  if (v > GDATA_MAX_VERTICES) return fail(why, "a part has more than 65536 vertices");
  if (p.indices.size() > GDATA_MAX_INDICES) return fail(why, "a part has more than 65535 indices");
  if (p.indices.size() % 3) return fail(why, "a part's index count is not a multiple of 3");
  for (uint16_t i : p.indices)
    if (i >= v) return fail(why, "a part's index is not below its vertex count");
  // An empty array means the part has none; otherwise it must cover every vertex. With 4 vertices,
  // uv0 holds 0 or 8 floats.
  auto sized = [v](size_t n, size_t per) { return n == 0 || n == v * per; };
  if (!sized(p.normals.size(), 3) || !sized(p.colors.size(), 4) || !sized(p.uv0.size(), 2) ||
      !sized(p.uv1.size(), 2) || !sized(p.uv3.size(), 4))
    return fail(why, "a part's array does not hold one entry a vertex");
  if (p.flags & ~known_part_flags) return fail(why, "a part has unknown flags");
  // A part without vertices may keep the flag, as it has nothing to give coordinates to.
  if ((p.flags & GDATA_PART_LIGHTMAPPED) && p.uv1.empty() && v)
    return fail(why, "a lightmapped part has no lightmap coordinates");
  // The negated comparison catches NaN as well as negative sizes, and the second test catches
  // infinity.
  if (!(p.radius >= 0) || !std::isfinite(p.radius)) return fail(why, "a part's radius is not a finite size");
  for (float c : p.centre)
    if (!std::isfinite(c)) return fail(why, "a part's centre is not finite");
  return true;
}

// Bytes of one part's arrays in the table block, each 8-aligned.
size_t align8(size_t n) { return (n + 7) & ~size_t(7); }

// Must add up the same pieces, with the same rounding, as gdata_table_read takes from its block.
// Three vertices with positions alone take 36 bytes, rounded to 40, and their three indices 6,
// rounded to 8.
size_t table_bytes(const gdata_mesh_src_t& m) {
  size_t n = align8(sizeof(gdata_table_t)) + align8(m.parts.size() * sizeof(gdata_part_t*));
  for (const gdata_part_src_t& p : m.parts) {
    n += align8(sizeof(gdata_part_t));
    for (size_t bytes : {p.positions.size() * 4, p.normals.size() * 4, p.colors.size(), p.uv0.size() * 4,
                         p.uv1.size() * 4, p.uv3.size() * 4, p.indices.size() * 2})
      n += align8(bytes);
  }
  return n;
}

}  // namespace

// Builds the mesh in a local and moves it to out at the very end, so a refused file leaves out
// unchanged.
bool gdata_decode(const uint8_t* data, size_t size, gdata_mesh_src_t* out, std::string* why) {
  if (!data || size < GDATA_MAGIC_SIZE || std::memcmp(data, gdata_magic, GDATA_MAGIC_SIZE) != 0)
    return fail(why, "wrong map version");
  cursor_t c{data + GDATA_MAGIC_SIZE, size - GDATA_MAGIC_SIZE};
  if (!c.need(4)) return fail(why, "the file ends before its part count");
  const uint32_t count = c.u32();
  if (count > GDATA_MAX_PARTS) return fail(why, "the part count is above 65535");
  // Every part takes at least its header: a count the bytes cannot hold is a lie.
  if (!c.need(uint64_t(count) * part_header)) return fail(why, "the file ends before its parts");
  gdata_mesh_src_t m;
  m.parts.resize(count);
  for (gdata_part_src_t& p : m.parts) {
    // The check before the loop covered headers alone; the arrays of earlier parts have used up
    // bytes since, so each header is checked again.
    if (!c.need(part_header)) return fail(why, "the file ends inside a part's header");
    p.distance_limit = c.u32();
    p.material = c.u32();
    p.surface = c.u32();
    p.flags = c.u8();
    const uint8_t arrays = c.u8();
    const uint16_t reserved = c.u16();
    for (float& f : p.centre) f = c.f32();
    p.radius = c.f32();
    const uint32_t v = c.u32(), n = c.u32();
    if (arrays & ~HAS_KNOWN || reserved) return fail(why, "a part has unknown arrays");
    if (v > GDATA_MAX_VERTICES) return fail(why, "a part has more than 65536 vertices");
    if (n > GDATA_MAX_INDICES) return fail(why, "a part has more than 65535 indices");
    // The size is worked out in 64 bits before anything is allocated. Positions and uv0 make 12 +
    // 8 = 20 bytes a vertex, so 4 vertices and 6 indices need 80 + 12 = 92 bytes.
    const uint64_t per_vertex = 12 + ((arrays & HAS_NORMALS) ? 12 : 0) + ((arrays & HAS_COLORS) ? 4 : 0) +
                                ((arrays & HAS_UV0) ? 8 : 0) + ((arrays & HAS_UV1) ? 8 : 0) +
                                ((arrays & HAS_UV3) ? 16 : 0);
    if (!c.need(per_vertex * v + uint64_t(n) * 2)) return fail(why, "the file ends inside a part's arrays");
    if (!c.floats(uint64_t(v) * 3, &p.positions)) return fail(why, "a part's position is not finite");
    if ((arrays & HAS_NORMALS) && !c.floats(uint64_t(v) * 3, &p.normals))
      return fail(why, "a part's normal is not finite");
    if (arrays & HAS_COLORS) {
      // Colours are four plain bytes a vertex, with no value to refuse, so they are copied in one
      // piece and the cursor is moved by hand.
      p.colors.assign(c.p, c.p + size_t(v) * 4);
      c.p += size_t(v) * 4, c.left -= size_t(v) * 4;
    }
    if ((arrays & HAS_UV0) && !c.floats(uint64_t(v) * 2, &p.uv0)) return fail(why, "a texture coordinate is not finite");
    if ((arrays & HAS_UV1) && !c.floats(uint64_t(v) * 2, &p.uv1)) return fail(why, "a texture coordinate is not finite");
    if ((arrays & HAS_UV3) && !c.floats(uint64_t(v) * 4, &p.uv3)) return fail(why, "a texture coordinate is not finite");
    p.indices.resize(n);
    for (uint16_t& i : p.indices) i = c.u16();
    // An array the file names must not be empty by accident of a zero count.
    if (v == 0 && arrays) return fail(why, "a part without vertices names arrays");
    if (!check_part(p, why)) return false;
  }
  // Bytes left over mean the counts and the data disagree, so the file is refused rather than
  // partly taken.
  if (c.left) return fail(why, "the file goes on after its last part");
  *out = std::move(m);
  return true;
}

bool gdata_encode(const gdata_mesh_src_t& m, std::vector<uint8_t>* out, std::string* why) {
  if (m.parts.size() > GDATA_MAX_PARTS) return fail(why, "more than 65535 parts");
  // All parts are checked before out is cleared, so a refused mesh leaves the caller's bytes as
  // they were.
  for (const gdata_part_src_t& p : m.parts)
    if (!check_part(p, why)) return false;
  out->clear();
  writer_t w{out};
  for (size_t i = 0; i < GDATA_MAGIC_SIZE; ++i) w.u8(static_cast<uint8_t>(gdata_magic[i]));
  w.u32(static_cast<uint32_t>(m.parts.size()));
  for (const gdata_part_src_t& p : m.parts) {
    w.u32(p.distance_limit);
    w.u32(p.material);
    w.u32(p.surface);
    w.u8(p.flags);
    w.u8(p.positions.empty() ? 0 : arrays_of(p));
    // The reserved half-word; gdata_decode refuses a file where it is not 0.
    w.u16(0);
    for (float f : p.centre) w.f32(f);
    w.f32(p.radius);
    w.u32(static_cast<uint32_t>(p.positions.size() / 3));
    w.u32(static_cast<uint32_t>(p.indices.size()));
    // Arrays go out in the order gdata_decode reads them: positions, normals, colours, uv0, uv1,
    // uv3, then indices. The header names which are there but not where, so both sides must keep
    // this order.
    for (const std::vector<float>* a : {&p.positions, &p.normals}) {
      if (p.positions.empty()) break;
      for (float f : *a) w.f32(f);
    }
    if (!p.positions.empty())
      for (uint8_t b : p.colors) w.u8(b);
    for (const std::vector<float>* a : {&p.uv0, &p.uv1, &p.uv3}) {
      if (p.positions.empty()) break;
      for (float f : *a) w.f32(f);
    }
    for (uint16_t i : p.indices) w.u16(i);
  }
  return true;
}

}  // namespace zsmf

using namespace zsmf;

extern "C" int gdata_mesh_count(const void* file, size_t size, const char** cause) {
  // The reason's text must outlive the call. Each thread has its own, and the pointer in cause
  // holds until the next failed call on that thread; on success cause is not written.
  static thread_local std::string why;
  gdata_mesh_src_t m;
  if (!gdata_decode(static_cast<const uint8_t*>(file), size, &m, &why)) {
    if (cause) *cause = why.c_str();
    return -1;
  }
  return static_cast<int>(m.parts.size());
}

// Decodes the whole file to find the block size gdata_table_read needs. 0 means the file was
// refused, since even a file without parts needs room for the table itself.
extern "C" size_t gdata_table_size(const void* file, size_t size) {
  gdata_mesh_src_t m;
  if (!gdata_decode(static_cast<const uint8_t*>(file), size, &m, nullptr)) return 0;
  return table_bytes(m);
}

// Lays the table, parts and arrays out in the caller's one block. The pointers lead into that
// block, so it must stay while the table is used, but the file's bytes may go. The block must be
// aligned for pointers, because the pieces are aligned relative to its start.
extern "C" gdata_table_t* gdata_table_read(const void* file, size_t size, void* block, size_t block_size) {
  gdata_mesh_src_t m;
  if (!block || !gdata_decode(static_cast<const uint8_t*>(file), size, &m, nullptr) || table_bytes(m) > block_size)
    return nullptr;
  auto* base = static_cast<uint8_t*>(block);
  size_t at = 0;
  // Hands out the next piece and moves on by its rounded size: after a piece of 36 bytes the next
  // starts 40 further. The size check above has already made sure that all pieces fit.
  auto take = [&](size_t bytes) {
    uint8_t* p = base + at;
    at += align8(bytes);
    return p;
  };
  // The braces zero the new object, here and for each part, so the pointer of an array that is
  // absent stays null.
  auto* table = new (take(sizeof(gdata_table_t))) gdata_table_t{};
  table->part_count = static_cast<uint32_t>(m.parts.size());
  table->parts = reinterpret_cast<gdata_part_t**>(take(m.parts.size() * sizeof(gdata_part_t*)));
  for (size_t i = 0; i < m.parts.size(); ++i) {
    const gdata_part_src_t& s = m.parts[i];
    auto* p = new (take(sizeof(gdata_part_t))) gdata_part_t{};
    table->parts[i] = p;
    p->distance_limit = s.distance_limit;
    p->material_index = s.material;
    p->surface = s.surface;
    p->flags = s.flags;
    std::memcpy(p->centre, s.centre, sizeof p->centre);
    p->radius = s.radius;
    p->vertex_count = static_cast<uint32_t>(s.positions.size() / 3);
    p->index_count = static_cast<uint32_t>(s.indices.size());
    // Copies one array into the block, or gives null and takes no room when the part has none.
    auto floats = [&](const std::vector<float>& v) -> float* {
      if (v.empty()) return nullptr;
      auto* d = reinterpret_cast<float*>(take(v.size() * 4));
      std::memcpy(d, v.data(), v.size() * 4);
      return d;
    };
    p->positions = floats(s.positions);
    p->normals = floats(s.normals);
    if (!s.colors.empty()) {
      p->colors = take(s.colors.size());
      std::memcpy(p->colors, s.colors.data(), s.colors.size());
    }
    p->uv0 = floats(s.uv0);
    p->uv1 = floats(s.uv1);
    p->uv3 = floats(s.uv3);
    if (!s.indices.empty()) {
      p->indices = reinterpret_cast<uint16_t*>(take(s.indices.size() * 2));
      std::memcpy(p->indices, s.indices.data(), s.indices.size() * 2);
    }
  }
  return table;
}
