/*
 * Turns the bytes of a map directory's files into in-memory structures, and makes the noise that
 * tints vertex colours. Lightmaps and visibility trees take two passes: a measure pass walks the
 * file with bounds checks and adds up the block size, then a build pass walks the same bytes
 * without checks and fills a block of that size. Both passes must step alike, so a change to a
 * record or its padding belongs in both. The noise goes into one shared table, which has to be
 * filled before colours are tinted.
 */
#include "world/map_files.h"

#include <cmath>
#include <cstring>
#include <new>

#include "vx/codes.h"
#include "vx/render.h"

namespace {

// Reads little-endian values byte by byte, so alignment and the host's byte order do not matter.
// The readers do not test left: one without a need() before it can run past the file and wrap left
// to a huge count.
struct cursor_t {
  const uint8_t* p;
  size_t left;

  // Takes 64 bits so that a product can be passed before it wraps: 0x40000001 entries of 4 bytes
  // ask for 0x100000004 bytes, not 4.
  bool need(uint64_t n) const { return n <= left; }
  void skip(size_t n) { p += n, left -= n; }
  uint8_t u8() {
    --left;
    return *p++;
  }
  uint16_t u16() {
    uint16_t v = static_cast<uint16_t>(p[0] | p[1] << 8);
    skip(2);
    return v;
  }
  uint32_t u32() {
    uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    skip(4);
    return v;
  }
  float f32() {
    uint32_t b = u32();
    float f;
    std::memcpy(&f, &b, 4);
    return f;
  }
};

bool fail(std::string* why, const char* text) {
  if (why) *why = text;
  return false;
}

constexpr size_t align4(size_t n) { return (n + 3) & ~size_t(3); }
constexpr size_t align8(size_t n) { return (n + 7) & ~size_t(7); }

}  // namespace

// ---- "mesh.dat" ----

bool map_mesh_list_parse(std::span<const uint8_t> bytes, map_mesh_list_t* out, std::string* why) {
  cursor_t c{bytes.data(), bytes.size()};
  if (!c.need(8)) return fail(why, "the file ends before its counts");
  // Filled locally and moved to out at the end, so a refused file leaves the caller's list as it
  // was.
  map_mesh_list_t m;
  m.mesh_count = c.u32();
  const uint32_t n = c.u32();
  // An entry names its mesh in 16 bits, so meshes beyond 65536 could not be reached.
  if (m.mesh_count > 0x10000) return fail(why, "the mesh count is above 65536");
  if (!c.need(uint64_t(n) * 4)) return fail(why, "the file ends before its entries");
  // With the exact size known, the reads below need no checks and the resize is bounded by the
  // file's length.
  if (c.left != size_t(n) * 4) return fail(why, "the file goes on after its entries");
  m.entries.resize(n);
  for (map_mesh_entry_t& e : m.entries) {
    e.mesh = c.u16();
    e.part = c.u16();
    if (e.mesh >= m.mesh_count) return fail(why, "an entry names a mesh beyond the mesh count");
  }
  *out = std::move(m);
  return true;
}

// ---- "textures" ----

bool map_material_list_check(std::span<const uint8_t> bytes, uint32_t* count, std::string* why) {
  cursor_t c{bytes.data(), bytes.size()};
  if (!c.need(4)) return fail(why, "the file ends before its material count");
  // Read as signed, so a count with the top bit set is refused before it is widened for the size
  // comparison.
  const auto n = static_cast<int32_t>(c.u32());
  if (n < 0) return fail(why, "the material count is negative");
  if (c.left != uint64_t(n) * MAP_MATERIAL_RECORD) return fail(why, "the material count does not match the file's size");
  // Names are copied as they are and later read as C strings, so the terminator must lie inside
  // the 64 bytes; the word after them is not searched.
  for (int32_t i = 0; i < n; ++i)
    if (!std::memchr(c.p + size_t(i) * MAP_MATERIAL_RECORD, 0, MAP_MATERIAL_NAME))
      return fail(why, "a material name is not ended within 64 bytes");
  *count = static_cast<uint32_t>(n);
  return true;
}

size_t map_material_list_bytes(uint32_t count) {
  return align8(sizeof(map_material_list_t)) + size_t(count) * sizeof(map_material_t);
}

map_material_list_t* map_material_list_build(std::span<const uint8_t> bytes, void* block) {
  auto* list = new (block) map_material_list_t{};
  // The leading count is shorter than a record, so the division drops it: two records make 140
  // bytes, and 140 / 68 is 2.
  list->count = static_cast<uint32_t>(bytes.size() / MAP_MATERIAL_RECORD);
  list->materials = reinterpret_cast<map_material_t*>(static_cast<uint8_t*>(block) + align8(sizeof(map_material_list_t)));
  for (uint32_t i = 0; i < list->count; ++i) {
    map_material_t* m = new (&list->materials[i]) map_material_t{};
    std::memcpy(m->name, bytes.data() + 4 + size_t(i) * MAP_MATERIAL_RECORD, MAP_MATERIAL_NAME);
  }
  return list;
}

bool map_material_path(const char* name, char* out, size_t out_size) {
  // The text after "shaders" and one separator; a name of exactly "shaders"
  // has none and stays a name of its own.
  const bool shader = std::strncmp(name, "shaders", 7) == 0 && name[7] != '\0';
  std::string path = shader ? std::string("/materials/") + (name + 8) : std::string(name);
  // The first dot counts even inside a directory name: "a.b/c" becomes "a.mat".
  // "shaders/brick.tga" ends as "/materials/brick.mat".
  const size_t dot = path.find('.');
  if (dot != std::string::npos) path.erase(dot);
  path += ".mat";
  if (path.size() + 1 > out_size) return false;
  std::memcpy(out, path.c_str(), path.size() + 1);
  return true;
}

// ---- "lmap%04x" ----

namespace {

// The distance from a record to its pixels. map_lmap_relocate repeats this rounding to walk the
// block, so the two must agree.
constexpr size_t lmap_record = align8(sizeof(hbmp_t));
constexpr size_t lmap_map_header = 12;

}  // namespace

bool map_lmap_measure(std::span<const uint8_t> bytes, map_lmap_layout_t* out, std::string* why) {
  cursor_t c{bytes.data(), bytes.size()};
  map_lmap_layout_t l;
  uint64_t size = 0;
  // An empty file passes, with no groups and a block of 0 bytes.
  while (c.left) {
    if (!c.need(4)) return fail(why, "the file ends inside a group's header");
    map_lmap_group_t g{};
    g.entry = c.u16();
    g.map_count = c.u16();
    if (!g.map_count) return fail(why, "a group holds no maps");
    g.first_offset = size;
    for (uint16_t m = 0; m < g.map_count; ++m) {
      if (!c.need(lmap_map_header)) return fail(why, "the file ends inside a map's header");
      const uint16_t w = c.u16(), h = c.u16();
      c.skip(8);
      // Widened before multiplying: 65535 * 65535 overflows an int, and three times that no longer
      // fits 32 bits.
      const uint64_t pixels = uint64_t(w) * h;
      if (!pixels) return fail(why, "a map has no pixels");
      if (!c.need(pixels * 3)) return fail(why, "the file ends inside a map's pixels");
      c.skip(size_t(pixels * 3));
      if (m == 0) g.first_bytes = static_cast<uint32_t>(pixels * 4);
      // Three file bytes per pixel become four, padded to 8: a 3 by 1 map has 9 bytes in the file
      // and takes 16 after its record.
      size += lmap_record + align8(size_t(pixels * 4));
    }
    l.groups.push_back(g);
  }
  l.bytes = size_t(size);
  *out = std::move(l);
  return true;
}

void map_lmap_build(std::span<const uint8_t> bytes, const map_lmap_layout_t& layout, void* block,
                    std::vector<int32_t>* unmapped) {
  // The records get absolute addresses into this block, which is why a moved block needs
  // map_lmap_relocate.
  auto* base = static_cast<uint8_t*>(block);
  cursor_t c{bytes.data(), bytes.size()};
  size_t at = 0;
  for (const map_lmap_group_t& g : layout.groups) {
    c.skip(4);
    hbmp_t* prev = nullptr;
    for (uint16_t m = 0; m < g.map_count; ++m) {
      auto* r = new (base + at) hbmp_t{};
      r->width = c.u16();
      r->height = c.u16();
      r->value_a = c.u16();
      r->value_b = c.u16();
      r->mip_count = 1;
      r->kind = HBMP_KIND_LIGHTMAP;
      r->format = HBMP_FORMAT_RGBA8;
      const auto controller = static_cast<int32_t>(c.u32());
      if (controller != -1 && unmapped) unmapped->push_back(controller);
      const size_t pixels = size_t(r->width) * r->height;
      r->texels = base + at + lmap_record;
      for (size_t i = 0; i < pixels; ++i) {
        r->texels[i * 4 + 0] = c.p[0];
        r->texels[i * 4 + 1] = c.p[1];
        r->texels[i * 4 + 2] = c.p[2];
        r->texels[i * 4 + 3] = 255;
        c.skip(3);
      }
      // Chains the maps of one group. prev starts at null for each group, so a chain ends with its
      // group, and the first map carries the group's size.
      if (prev) prev->next = r;
      else {
        r->group_width = r->width;
        r->group_height = r->height;
      }
      prev = r;
      at += lmap_record + align8(pixels * 4);
    }
  }
}

// ---- "vtree.bsp" ----

namespace {

// Padded so that the next node's 32-bit fields stay aligned: two entries give 24 + 2 + 4 = 30,
// rounded up to 32.
size_t sphere_leaf_bytes(uint16_t n) { return align4(sizeof(vtree_sphere_t) + 2 + 2 * size_t(n)); }
// The links take 8 bytes, the count lies at 8 and the list at 10: three clusters give exactly 16.
size_t plane_leaf_bytes(uint16_t n) { return align4(8 + 2 + 2 * size_t(n)); }
constexpr size_t sphere_inner_bytes = sizeof(vtree_sphere_t);
constexpr size_t plane_inner_bytes = 24;
static_assert(sizeof(vtree_sphere_t) == 24 && sizeof(vtree_cluster_t) == 24 && sizeof(vtree_header_t) == 12);

// The first pass: checks nodes and adds their in-memory sizes to a running total without writing
// anything. A failure leaves its text in why, and the && chains stop the walk at once.
struct vtree_sizer_t {
  cursor_t c;
  uint32_t entry_count;
  uint32_t cluster_count;
  const char* why = nullptr;

  bool bad(const char* text) {
    why = text;
    return false;
  }
  // Shared by both trees: below is the number of "mesh.dat" entries for sphere leaves and the
  // cluster count for plane leaves. An empty list passes and still takes its count and padding.
  bool list(uint32_t below, size_t* bytes, bool sphere) {
    if (!c.need(2)) return bad("the file ends inside a leaf");
    const uint16_t n = c.u16();
    if (!c.need(size_t(n) * 2)) return bad("the file ends inside a leaf's list");
    for (uint16_t i = 0; i < n; ++i)
      if (c.u16() >= below)
        return bad(sphere ? "a leaf names an entry beyond mesh.dat" : "a leaf names a cluster beyond the count");
    *bytes += sphere ? sphere_leaf_bytes(n) : plane_leaf_bytes(n);
    return true;
  }
  bool sphere(uint32_t depth, size_t* bytes) {
    // Bounds the stack use of this pass and of the builder, which tests no depth itself. The root
    // is at depth 0.
    if (depth > VTREE_MAX_DEPTH) return bad("the tree is deeper than 256");
    if (!c.need(17)) return bad("the file ends inside a sphere node");
    const uint8_t kind = c.u8();
    c.skip(16);
    if (!kind) return list(entry_count, bytes, true);
    *bytes += sphere_inner_bytes;
    return sphere(depth + 1, bytes) && sphere(depth + 1, bytes);
  }
  bool plane(uint32_t depth, size_t* bytes) {
    if (depth > VTREE_MAX_DEPTH) return bad("the tree is deeper than 256");
    if (!c.need(1)) return bad("the file ends inside a plane node");
    if (!c.u8()) return list(cluster_count, bytes, false);
    // A plane leaf has no geometry, so these 16 bytes are asked for once the node is known to be
    // an inner one.
    if (!c.need(16)) return bad("the file ends inside a plane");
    c.skip(16);
    *bytes += plane_inner_bytes;
    return plane(depth + 1, bytes) && plane(depth + 1, bytes);
  }
};

// The second pass: writes nodes in file order at the places vtree_sizer_t counted. It tests
// nothing, so it must run on bytes that map_vtree_measure accepted.
struct vtree_builder_t {
  cursor_t c;
  uint8_t* base;
  size_t at;

  void leaf(uint8_t* node) {
    const uint16_t n = c.u16();
    std::memcpy(node, &n, 2);
    for (uint16_t i = 0; i < n; ++i) {
      const uint16_t v = c.u16();
      std::memcpy(node + 2 + 2 * size_t(i), &v, 2);
    }
  }
  size_t sphere() {
    const size_t self = at;
    const uint8_t kind = c.u8();
    auto* node = new (base + self) vtree_sphere_t{};
    for (float& f : node->centre) f = c.f32();
    node->centre[2] = -node->centre[2];
    node->radius = c.f32();
    if (!kind) {
      // Looks at the count without consuming it, because leaf() reads it again.
      const uint16_t n = static_cast<uint16_t>(c.p[0] | c.p[1] << 8);
      leaf(base + self + sizeof(vtree_sphere_t));
      at += sphere_leaf_bytes(n);
      return self;
    }
    // The node's space is claimed before its children are built, since they land right behind it.
    // Link 1 thus becomes 24, and link 0 is 24 plus the size of the first child's subtree. The two
    // calls consume the file, so swapping them would swap the children.
    at += sphere_inner_bytes;
    node->link[1] = static_cast<uint32_t>(sphere() - self);
    node->link[0] = static_cast<uint32_t>(sphere() - self);
    return self;
  }
  size_t plane() {
    const size_t self = at;
    const uint8_t kind = c.u8();
    auto* node = new (base + self) vtree_plane_t{};
    if (!kind) {
      const uint16_t n = static_cast<uint16_t>(c.p[0] | c.p[1] << 8);
      leaf(base + self + 8);
      at += plane_leaf_bytes(n);
      return self;
    }
    for (int i = 0; i < 4; ++i) {
      const float f = c.f32();
      std::memcpy(base + self + 8 + 4 * size_t(i), &f, 4);
    }
    at += plane_inner_bytes;
    node->link[1] = static_cast<uint32_t>(plane() - self);
    node->link[0] = static_cast<uint32_t>(plane() - self);
    return self;
  }
};

}  // namespace

// Meaningful for a leaf: behind an inner node lies its first child, whose bytes would be read as a
// count.
uint16_t vtree_sphere_t::count() const {
  uint16_t n;
  std::memcpy(&n, reinterpret_cast<const uint8_t*>(this) + sizeof(vtree_sphere_t), 2);
  return n;
}
const uint16_t* vtree_sphere_t::entries() const {
  return reinterpret_cast<const uint16_t*>(reinterpret_cast<const uint8_t*>(this) + sizeof(vtree_sphere_t) + 2);
}
// For inner nodes: a leaf keeps its count and list at this same offset.
const float* vtree_plane_t::plane() const {
  return reinterpret_cast<const float*>(reinterpret_cast<const uint8_t*>(this) + 8);
}
uint16_t vtree_plane_t::count() const {
  uint16_t n;
  std::memcpy(&n, reinterpret_cast<const uint8_t*>(this) + 8, 2);
  return n;
}
const uint16_t* vtree_plane_t::clusters() const {
  return reinterpret_cast<const uint16_t*>(reinterpret_cast<const uint8_t*>(this) + 10);
}

bool map_vtree_measure(std::span<const uint8_t> bytes, uint32_t entry_count, size_t* block_bytes, std::string* why) {
  vtree_sizer_t s{{bytes.data(), bytes.size()}, entry_count, 0};
  if (!s.c.need(4)) return fail(why, "the file ends before its cluster count");
  s.cluster_count = s.c.u32();
  if (s.cluster_count > 0x10000) return fail(why, "the cluster count is above 65536");
  // Every cluster's tree takes at least one leaf of 19 bytes.
  if (!s.c.need(uint64_t(s.cluster_count) * 19)) return fail(why, "the file ends before its clusters");
  // Header, offset table, then per cluster its record and sphere tree, and the plane tree last.
  // One cluster with an empty leaf and an empty plane leaf takes 12 + 4 + 24 + 28 + 12 = 80 bytes.
  size_t size = sizeof(vtree_header_t) + 4 * size_t(s.cluster_count);
  for (uint32_t k = 0; k < s.cluster_count; ++k) {
    size += sizeof(vtree_cluster_t);
    if (!s.sphere(0, &size)) return fail(why, s.why);
  }
  if (!s.plane(0, &size)) return fail(why, s.why);
  if (s.c.left) return fail(why, "the file goes on after its plane tree");
  *block_bytes = size;
  return true;
}

void map_vtree_build(std::span<const uint8_t> bytes, void* block) {
  auto* base = static_cast<uint8_t*>(block);
  vtree_builder_t b{{bytes.data(), bytes.size()}, base, 0};
  auto* h = new (base) vtree_header_t{};
  h->cluster_count = b.c.u32();
  h->table = sizeof(vtree_header_t);
  // In that smallest case the record lies at 16 and its sphere root at 40, so root is 24, and the
  // plane tree starts at 68.
  b.at = h->table + 4 * size_t(h->cluster_count);
  for (uint32_t k = 0; k < h->cluster_count; ++k) {
    const auto record = static_cast<uint32_t>(b.at);
    std::memcpy(base + h->table + 4 * size_t(k), &record, 4);
    auto* cl = new (base + record) vtree_cluster_t{};
    b.at += sizeof(vtree_cluster_t);
    cl->root = static_cast<uint32_t>(b.sphere() - record);
  }
  h->plane_root = static_cast<uint32_t>(b.plane());
}

const vtree_cluster_t* vtree_cluster(const void* block, uint32_t k) {
  const auto* base = static_cast<const uint8_t*>(block);
  const auto* h = static_cast<const vtree_header_t*>(block);
  // A number at or beyond the cluster count gives null.
  if (k >= h->cluster_count) return nullptr;
  uint32_t record;
  std::memcpy(&record, base + h->table + 4 * size_t(k), 4);
  return reinterpret_cast<const vtree_cluster_t*>(base + record);
}

const vtree_sphere_t* vtree_sphere_root(const vtree_cluster_t* cluster) {
  return reinterpret_cast<const vtree_sphere_t*>(reinterpret_cast<const uint8_t*>(cluster) + cluster->root);
}

const vtree_plane_t* vtree_plane_root(const void* block) {
  return reinterpret_cast<const vtree_plane_t*>(static_cast<const uint8_t*>(block) +
                                                static_cast<const vtree_header_t*>(block)->plane_root);
}

// ---- noise ----

float map_noise_table[MAP_NOISE_SIZE][MAP_NOISE_SIZE];

namespace {

// Hashes an integer to a repeatable value from -1 to 1. The arithmetic is unsigned because it
// wraps; the 31 bits kept, divided by 2^30, lie between 0 and 2. For n = 0, v is 1376312589 and
// the result about -0.28.
float lattice(int32_t n) {
  const uint32_t u = static_cast<uint32_t>(n);
  const uint32_t m = (u << 13) ^ u;
  const uint32_t v = (m * (m * m * 15731u + 789221u) - 771171059u) & 0x7FFFFFFFu;
  return 1.0f - static_cast<float>(static_cast<int32_t>(v)) / 1073741824.0f;
}

// Points share a value where 57 * y + x agrees, such as (57, 0) and (0, 1).
float at(int32_t x, int32_t y) { return lattice(static_cast<int32_t>(57u * static_cast<uint32_t>(y) + static_cast<uint32_t>(x))); }

}  // namespace

// The nine weights add up to 1 (4/16 + 4/8 + 1/4), so smoothing keeps the lattice's range.
float map_smoothed_noise(int ix, int iy) {
  const float corners = (at(ix - 1, iy - 1) + at(ix + 1, iy - 1) + at(ix - 1, iy + 1) + at(ix + 1, iy + 1)) / 16.0f;
  const float sides = (at(ix - 1, iy) + at(ix + 1, iy) + at(ix, iy - 1) + at(ix, iy + 1)) / 8.0f;
  return corners + sides + at(ix, iy) / 4.0f;
}

float map_interpolated_noise(float x, float y) {
  const int ix = static_cast<int>(x), iy = static_cast<int>(y);
  const float pi = 3.14159265358979f;
  // Cosine easing: 0.5 stays 0.5 but 0.25 becomes about 0.15, so the slope is flat at the lattice
  // points and neighbouring cells join without a crease.
  const float fx = (1.0f - std::cos((x - static_cast<float>(ix)) * pi)) * 0.5f;
  const float fy = (1.0f - std::cos((y - static_cast<float>(iy)) * pi)) * 0.5f;
  const float a = map_smoothed_noise(ix, iy) * (1 - fx) + map_smoothed_noise(ix + 1, iy) * fx;
  const float b = map_smoothed_noise(ix, iy + 1) * (1 - fx) + map_smoothed_noise(ix + 1, iy + 1) * fx;
  return a * (1 - fy) + b * fy;
}

float map_fractal_noise(float x, float y) {
  float sum = 0, scale = 1, weight = 1;
  // The weights are 1, 0.25 and 0.0625, so the sum stays within about 1.31 either way.
  for (int k = 0; k < 3; ++k, scale *= 2, weight *= 0.25f) sum += map_interpolated_noise(x * scale, y * scale) * weight;
  return sum;
}

void map_build_noise_table() {
  for (int i = 0; i < MAP_NOISE_SIZE; ++i)
    for (int j = 0; j < MAP_NOISE_SIZE; ++j)
      map_noise_table[i][j] = map_fractal_noise(static_cast<float>(i) * 0.5f, static_cast<float>(j) * 0.5f);
}

namespace {

// The table cell of a coordinate: rounded to the nearest (ties to even), modulo 256.
int noise_cell(float v) {
  // A cell is 125 units wide, so the pattern repeats after 32000 units.
  const double r = std::nearbyint(static_cast<double>(v * 0.008f));
  double m = std::fmod(r, 256.0);
  // fmod keeps the sign of its input: a coordinate of -125 rounds to -1, which becomes cell 255.
  if (m < 0) m += 256.0;
  return static_cast<int>(m) & 255;
}

}  // namespace

// Works in place, so a second call would tint the same colours again. Position components 0 and 2
// pick the cell; vertices that differ just in component 1 get the same factor.
void map_tint_colors(uint8_t* colors, const float* positions, uint32_t count) {
  for (uint32_t v = 0; v < count; ++v) {
    const int i = noise_cell(positions[3 * v]), j = noise_cell(positions[3 * v + 2]);
    // Noise n gives the factor 0.9 + 0.1 * n. A table not yet filled is all zero and would give
    // 0.9 everywhere.
    const uint32_t b = unit_to_byte((map_noise_table[i][j] - 1.0f) * 0.1f + 1.0f);
    uint8_t* c = colors + 4 * size_t(v);
    for (int k = 0; k < 4; ++k) c[k] = static_cast<uint8_t>((c[k] * b) >> 8);
    c[3] = 255;
  }
}
