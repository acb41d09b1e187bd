/*
 * Turns a line-based world description into the binary files of a map directory and back, and
 * renders terrain heights as a 16-bit image. On a build each line is split into fields, and
 * parse_record adds it to one world_t, often under the newest mesh, part, cluster or ground. Once
 * every line is in, write_files encodes meshes first, because that step numbers the pieces; the
 * spheres and triangles collected under those entry numbers then feed the collision sectors and
 * the visibility tree. A dump emits records in an order the parser accepts. Failures return false
 * with a message.
 */
#include "world_text.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "vx/zsm.h"
#include "world/map_files.h"
#include "world/sector_files.h"
#include "zsm/gdata_file.h"

namespace {

// ---- the world as the text describes it ----

struct vertex_t {
  float p[3] = {0, 0, 0};
  // Each flag tells whether the vertex carries that array. The vertices of one encoded piece must
  // agree on all five, which to_gdata checks.
  bool has_n = false, has_c = false, has_uv0 = false, has_uv1 = false, has_uv3 = false;
  float n[3] = {0, 0, 0};
  uint8_t c[4] = {255, 255, 255, 255};
  float uv0[2] = {0, 0}, uv1[2] = {0, 0}, uv3[4] = {0, 0, 0, 0};
  bool shaped = false;  // made by a shape: its lightmap coordinates come from the part's extent
};

// One image of a part. The pixels are stored row by row as three bytes each, so rgb holds w * h *
// 3 bytes; both the hex= check and the generated falloff keep to that.
struct lightmap_t {
  uint16_t w = 1, h = 1, a = 0, b = 0;
  int32_t controller = -1;
  std::vector<uint8_t> rgb;
};

// A part as the text gives it, with 32-bit indices and no size limit; split_part cuts it down
// later. The color serves the shapes only, since a "vertex" record brings its own. An automatic
// sphere is computed for each piece, while a given one is copied to every piece. The text line is
// kept for errors that only show up while writing.
struct part_t {
  uint32_t material = 0, surface = 0, distance = 0;
  uint8_t flags = 0;
  uint8_t color[4] = {255, 255, 255, 255};
  bool auto_sphere = true;
  float sphere[4] = {0, 0, 0, 0};
  std::vector<vertex_t> vertices;
  std::vector<uint32_t> indices;
  std::vector<lightmap_t> lightmaps;
  int line = 0;
  bool collides = true;
};

// Serves both kinds of tree. In a cluster's sphere tree v is x,y,z,radius and a leaf's list holds
// entry numbers; in the plane tree v is a,b,c,d and a cell's list holds cluster numbers. The
// children are not linked: their place in the pre-order list implies them.
struct node_t {
  bool inner = false;
  bool auto_sphere = false;
  float v[4] = {0, 0, 0, 0};
  std::vector<uint16_t> list;
};

// "ground": a height grid laid out as tiles of meshes after every other
// mesh, seen from every cell of the plane tree, and left out of the
// collision sectors (a grid of kilometres would fill them one triangle a
// sector).
struct ground_t {
  float origin[3] = {0, 0, 0}, step = 100;
  uint32_t nx = 1, nz = 1, tile = 10, material = 0;
  uint8_t color[4] = {255, 255, 255, 255};
  std::vector<float> heights;  // (nx + 1) x (nz + 1), row by row along x
  // Counts the "heights" records received so far. It has to reach nz + 1 before another ground
  // starts or the text ends, because ground_height indexes the full grid.
  uint32_t rows = 0;
  int line = 0;
};

// Everything one text describes, filled record by record and then consumed by write_files, which
// also appends the ground tiles and tree nodes to it. A grid excludes clusters and planes written
// by hand.
struct world_t {
  std::vector<std::string> materials;
  std::vector<std::vector<part_t>> meshes;
  std::vector<ground_t> grounds;
  std::vector<std::vector<node_t>> clusters;
  std::vector<node_t> planes;
  int grid = 0;  // vtree grid=n
  float sector_size = 0;  // sectors size=s: 0 writes no collision files
  bool sector_origin_given = false;
  int32_t sector_origin[3] = {0, 0, 0};
};

// Returns false so that a caller can report and leave in one statement. A line of 0 means that the
// error belongs to no single line and drops the prefix. The error pointer may be null.
bool fail(std::string* error, int line, const std::string& text) {
  if (error) *error = line ? "line " + std::to_string(line) + ": " + text : text;
  return false;
}

// Empty fields are kept: "1,,2" gives three strings, "1," gives two, and an empty string gives one
// empty field. The number parsers reject an empty field, so a stray comma becomes an error and
// does not shift the values.
std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : s) {
    if (c == sep) {
      out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  out.push_back(cur);
  return out;
}

// The whole string has to be consumed, so "12cm" is refused, and so are infinities and NaN. Later
// range checks can therefore compare without thinking of NaN.
bool parse_float(const std::string& s, float* out) {
  char* end = nullptr;
  *out = std::strtof(s.c_str(), &end);
  return !s.empty() && end && *end == '\0' && std::isfinite(*out);
}

// Base 0 accepts decimal, 0x hex and a leading 0 for octal; the dump relies on it for flags=0x...
// The minus sign is tested by hand because strtoull accepts "-1" and wraps it to a huge value. Too
// many digits saturate above any maximum that fits 32 bits, so they fail the range test too. On
// failure the output keeps its old value.
bool parse_uint(const std::string& s, uint64_t max, uint32_t* out) {
  char* end = nullptr;
  unsigned long long v = std::strtoull(s.c_str(), &end, 0);
  if (s.empty() || !end || *end || s[0] == '-' || v > max) return false;
  *out = static_cast<uint32_t>(v);
  return true;
}

bool parse_int(const std::string& s, int32_t* out) {
  char* end = nullptr;
  long long v = std::strtoll(s.c_str(), &end, 0);
  if (s.empty() || !end || *end || v < INT32_MIN || v > INT32_MAX) return false;
  *out = static_cast<int32_t>(v);
  return true;
}

// Needs exactly n numbers. The output may be partly overwritten when a later number is bad, so
// callers give up the record on false.
bool floats(const std::string& s, size_t n, float* out) {
  std::vector<std::string> p = split(s, ',');
  if (p.size() != n) return false;
  for (size_t i = 0; i < n; ++i)
    if (!parse_float(p[i], &out[i])) return false;
  return true;
}

bool bytes(const std::string& s, size_t n, uint8_t* out) {
  std::vector<std::string> p = split(s, ',');
  if (p.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    uint32_t v;
    if (!parse_uint(p[i], 255, &v)) return false;
    out[i] = static_cast<uint8_t>(v);
  }
  return true;
}

// An empty string is an empty list, handled ahead of the split, which would otherwise give one
// empty and thus invalid number. A leaf or cell without members is dumped as "entries=" or
// "clusters=" and reads back through this path.
bool list16(const std::string& s, std::vector<uint16_t>* out) {
  out->clear();
  if (s.empty()) return true;
  for (const std::string& x : split(s, ',')) {
    uint32_t v;
    if (!parse_uint(x, 65535, &v)) return false;
    out->push_back(static_cast<uint16_t>(v));
  }
  return true;
}

// One line's fields: bare values in order, and key=value pairs.
struct fields_t {
  std::vector<std::string> bare;
  std::map<std::string, std::string> kv;
  // Filled by get and read by unused. A record handler has to ask for each field it knows, or a
  // valid field is reported as unknown.
  std::map<std::string, bool> used;

  const std::string* get(const char* key) {
    auto f = kv.find(key);
    if (f == kv.end()) return nullptr;
    used[key] = true;
    return &f->second;
  }
  // The name of a field nobody asked for, or empty.
  std::string unused() const {
    for (auto& [k, v] : kv)
      if (!used.count(k)) return k;
    return "";
  }
};

// ---- shapes ----

void add_vertex(part_t& p, const float pos[3], const float n[3], float u, float v) {
  vertex_t x;
  std::memcpy(x.p, pos, sizeof x.p);
  std::memcpy(x.n, n, sizeof x.n);
  // The part's colour is copied at this moment, so changing it between calls colours the vertices
  // that follow. add_dome uses that for its gradient.
  std::memcpy(x.c, p.color, 4);
  x.uv0[0] = u;
  x.uv0[1] = v;
  // Shapes supply the normal, colour and first texture coordinates. Mixing them in one part with
  // "vertex" records that lack one of these fails later in to_gdata.
  x.has_n = x.has_c = x.has_uv0 = true;
  x.shaped = true;
  p.vertices.push_back(x);
}

// Takes the four corners in order around the edge, three floats each, and emits the triangles
// 0,1,2 and 0,2,3. The corners are not shared with other quads, so each quad has its own flat
// normal and the full 0 to 1 texture range.
void add_quad(part_t& p, const float q[12]) {
  const float e1[3] = {q[3] - q[0], q[4] - q[1], q[5] - q[2]};
  const float e2[3] = {q[9] - q[0], q[10] - q[1], q[11] - q[2]};
  float n[3] = {e2[1] * e1[2] - e2[2] * e1[1], e2[2] * e1[0] - e2[0] * e1[2], e2[0] * e1[1] - e2[1] * e1[0]};
  const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  // A quad whose edges are parallel or of zero length has no normal. It gets a zero vector instead
  // of a division by zero.
  for (float& c : n) c = len > 0 ? c / len : 0;
  const auto base = static_cast<uint32_t>(p.vertices.size());
  const float uv[8] = {0, 0, 1, 0, 1, 1, 0, 1};
  for (int i = 0; i < 4; ++i) add_vertex(p, q + 3 * i, n, uv[2 * i], uv[2 * i + 1]);
  for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) p.indices.push_back(base + i);
}

// Each table digit picks the low or the high value of its axis, so one unit cube serves for every
// box. The six faces give 24 vertices and 36 indices, as corners are repeated for each face.
void add_box(part_t& p, const float lo[3], const float hi[3]) {
  // Each face's corners counter-clockwise seen from outside.
  const int faces[6][4][3] = {
      {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}}, {{1, 0, 0}, {0, 0, 0}, {0, 1, 0}, {1, 1, 0}},
      {{1, 0, 1}, {1, 0, 0}, {1, 1, 0}, {1, 1, 1}}, {{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}},
      {{0, 1, 1}, {1, 1, 1}, {1, 1, 0}, {0, 1, 0}}, {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}},
  };
  for (const auto& f : faces) {
    float q[12];
    for (int c = 0; c < 4; ++c)
      for (int a = 0; a < 3; ++a) q[3 * c + a] = f[c][a] ? hi[a] : lo[a];
    add_quad(p, q);
  }
}

float terrain_height(float x, float z, float step, float height, uint32_t seed) {
  return height * map_fractal_noise(x / step * 0.37f + static_cast<float>(seed % 1000) * 7.1f, z / step * 0.37f);
}

// Appends a grid of (nx + 1) x (nz + 1) vertices and two triangles a cell, so 16 x 16 cells give
// 289 vertices and 1536 indices. Heights depend on world position alone, which lets neighbouring
// patches with the same step, height and seed meet at their border.
void add_terrain(part_t& p, const float origin[3], uint32_t nx, uint32_t nz, float step, float height, uint32_t seed) {
  // Indices are offset by the vertices already there, so a part can hold several shapes.
  const auto base = static_cast<uint32_t>(p.vertices.size());
  for (uint32_t j = 0; j <= nz; ++j)
    for (uint32_t i = 0; i <= nx; ++i) {
      const float x = origin[0] + static_cast<float>(i) * step, z = origin[2] + static_cast<float>(j) * step;
      const float pos[3] = {x, origin[1] + terrain_height(x, z, step, height, seed), z};
      // The slope is taken from one step to either side, even beyond the patch, by asking the
      // height function and not the stored vertices. Vertices on a border thus get the same
      // shading from both patches.
      const float dx = terrain_height(x + step, z, step, height, seed) - terrain_height(x - step, z, step, height, seed);
      const float dz = terrain_height(x, z + step, step, height, seed) - terrain_height(x, z - step, step, height, seed);
      float n[3] = {-dx, 2 * step, -dz};
      const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
      // No test for zero length is needed: the y component is 2 * step, and the callers only pass
      // a positive step.
      for (float& c : n) c /= len;
      add_vertex(p, pos, n, static_cast<float>(i) * 0.25f, static_cast<float>(j) * 0.25f);
    }
  for (uint32_t j = 0; j < nz; ++j)
    for (uint32_t i = 0; i < nx; ++i) {
      const uint32_t a = base + j * (nx + 1) + i, b = a + 1, c = a + nx + 1, d = c + 1;
      for (uint32_t v : {a, c, b, b, c, d}) p.indices.push_back(v);
    }
}

// Builds a half sphere around the origin, from the pole at ring 0 down to the horizon at the last
// ring. With the default 8 rings and 16 segments it has 9 * 17 = 153 vertices and 768 indices. The
// normals point to the centre.
void add_dome(part_t& p, float radius, uint32_t rings, uint32_t segments, const uint8_t top[4], const uint8_t bottom[4]) {
  const auto base = static_cast<uint32_t>(p.vertices.size());
  const float pi = 3.14159265358979f;
  for (uint32_t r = 0; r <= rings; ++r) {
    const float t = static_cast<float>(r) / static_cast<float>(rings);
    const float theta = t * pi * 0.5f;
    // The colour blends from top to bottom through p.color, which add_vertex copies. With the
    // defaults, red goes from 80 to 200 and is 140 at ring 4 of 8. Afterwards the part's colour is
    // the bottom one.
    for (int k = 0; k < 4; ++k) p.color[k] = static_cast<uint8_t>(top[k] + (bottom[k] - top[k]) * t);
    // The first and last vertex of a ring share a position but have u = 0 and u = 1, so the
    // texture does not run backwards across the last segment.
    for (uint32_t s = 0; s <= segments; ++s) {
      const float phi = static_cast<float>(s) / static_cast<float>(segments) * 2 * pi;
      const float pos[3] = {radius * std::sin(theta) * std::cos(phi), radius * std::cos(theta),
                            radius * std::sin(theta) * std::sin(phi)};
      const float n[3] = {-pos[0] / radius, -pos[1] / radius, -pos[2] / radius};
      add_vertex(p, pos, n, static_cast<float>(s) / static_cast<float>(segments), t);
    }
  }
  for (uint32_t r = 0; r < rings; ++r)
    for (uint32_t s = 0; s < segments; ++s) {
      const uint32_t a = base + r * (segments + 1) + s, b = a + 1, c = a + segments + 1, d = c + 1;
      for (uint32_t v : {a, b, c, b, d, c}) p.indices.push_back(v);
    }
}

// ---- from the world to its files ----

void sphere_of(const std::vector<vertex_t>& v, float out[4]) {
  if (v.empty()) {
    std::fill(out, out + 4, 0.0f);
    return;
  }
  // The centre is the middle of the bounding box and the radius reaches the farthest vertex. This
  // encloses all vertices but is not the smallest such sphere. A cube from 0 to 2 gives centre
  // 1,1,1 and radius 1.732.
  float lo[3], hi[3];
  for (int a = 0; a < 3; ++a) lo[a] = hi[a] = v[0].p[a];
  for (const vertex_t& x : v)
    for (int a = 0; a < 3; ++a) lo[a] = std::min(lo[a], x.p[a]), hi[a] = std::max(hi[a], x.p[a]);
  for (int a = 0; a < 3; ++a) out[a] = (lo[a] + hi[a]) * 0.5f;
  float r = 0;
  for (const vertex_t& x : v) {
    const float d[3] = {x.p[0] - out[0], x.p[1] - out[1], x.p[2] - out[2]};
    r = std::max(r, std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]));
  }
  out[3] = r;
}

// Lightmap coordinates of shaped vertices: the part's extent in x and z.
void map_lightmap_coordinates(part_t& p) {
  // Parts without the lightmap flag keep whatever second coordinates they were given.
  if (!(p.flags & GDATA_PART_LIGHTMAPPED) || p.vertices.empty()) return;
  float lo[2] = {p.vertices[0].p[0], p.vertices[0].p[2]}, hi[2] = {lo[0], lo[1]};
  for (const vertex_t& v : p.vertices) {
    lo[0] = std::min(lo[0], v.p[0]), hi[0] = std::max(hi[0], v.p[0]);
    lo[1] = std::min(lo[1], v.p[2]), hi[1] = std::max(hi[1], v.p[2]);
  }
  // Only vertices made by shapes are mapped, though the extent covers all of the part's vertices.
  // In an extent from 100 to 300, x = 150 maps to 0.25. An extent of zero width, such as a wall
  // along one axis, maps to 0.
  for (vertex_t& v : p.vertices)
    if (v.shaped) {
      v.uv1[0] = hi[0] > lo[0] ? (v.p[0] - lo[0]) / (hi[0] - lo[0]) : 0;
      v.uv1[1] = hi[1] > lo[1] ? (v.p[2] - lo[1]) / (hi[1] - lo[1]) : 0;
      v.has_uv1 = true;
    }
}

// Encodes one piece. The used list names the part's vertices in their new order, and the indices
// already refer to positions in that list. The result is assembled in a local and moved out only
// on success.
bool to_gdata(const part_t& p, const std::vector<uint32_t>& used, const std::vector<uint32_t>& indices,
              zsmf::gdata_part_src_t* out, std::string* error) {
  zsmf::gdata_part_src_t g;
  g.distance_limit = p.distance;
  g.material = p.material;
  g.surface = p.surface;
  g.flags = p.flags;
  std::vector<vertex_t> vs;
  for (uint32_t i : used) vs.push_back(p.vertices[i]);
  float s[4];
  if (p.auto_sphere)
    sphere_of(vs, s);
  else
    std::memcpy(s, p.sphere, sizeof s);
  std::memcpy(g.centre, s, 12);
  g.radius = s[3];
  if (!vs.empty()) {
    // The arrays are stored one after another without a per-vertex marker, so each has to cover
    // all vertices or none. One vertex without a normal would pair every later normal with the
    // wrong vertex.
    auto same = [&](bool vertex_t::*has) {
      for (const vertex_t& v : vs)
        if (v.*has != vs[0].*has) return false;
      return true;
    };
    if (!same(&vertex_t::has_n) || !same(&vertex_t::has_c) || !same(&vertex_t::has_uv0) || !same(&vertex_t::has_uv1) ||
        !same(&vertex_t::has_uv3))
      return fail(error, p.line, "the part's vertices do not all have the same arrays");
  }
  for (const vertex_t& v : vs) {
    g.positions.insert(g.positions.end(), v.p, v.p + 3);
    if (v.has_n) g.normals.insert(g.normals.end(), v.n, v.n + 3);
    if (v.has_c) g.colors.insert(g.colors.end(), v.c, v.c + 4);
    if (v.has_uv0) g.uv0.insert(g.uv0.end(), v.uv0, v.uv0 + 2);
    if (v.has_uv1) g.uv1.insert(g.uv1.end(), v.uv1, v.uv1 + 2);
    if (v.has_uv3) g.uv3.insert(g.uv3.end(), v.uv3, v.uv3 + 4);
  }
  // The narrowing loses nothing because split_part keeps every index below 65536.
  for (uint32_t i : indices) g.indices.push_back(static_cast<uint16_t>(i));
  *out = std::move(g);
  return true;
}

// A part as the pieces the 16-bit indices allow: triangles in order, each
// piece up to 65535 indices and 65536 vertices.
bool split_part(const part_t& p, std::vector<zsmf::gdata_part_src_t>* out, std::string* error) {
  // A part that fits is passed through with its vertices in their original order, including those
  // no triangle uses. An empty part also comes this way and still yields one piece, so it keeps
  // its entry number.
  if (p.indices.size() <= zsmf::GDATA_MAX_INDICES && p.vertices.size() <= zsmf::GDATA_MAX_VERTICES) {
    std::vector<uint32_t> all(p.vertices.size());
    for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<uint32_t>(i);
    out->emplace_back();
    return to_gdata(p, all, p.indices, &out->back(), error);
  }
  // Maps a vertex of the part to its position in the current piece, or -1 when the piece lacks it.
  // Vertices used on both sides of a cut are copied into both pieces.
  std::vector<int64_t> remap(p.vertices.size(), -1);
  std::vector<uint32_t> used, indices;
  auto flush = [&]() {
    if (indices.empty()) return true;
    out->emplace_back();
    if (!to_gdata(p, used, indices, &out->back(), error)) return false;
    // Only the entries this piece touched are reset, so the cost follows the size of the piece and
    // not that of the whole part.
    for (uint32_t v : used) remap[v] = -1;
    used.clear();
    indices.clear();
    return true;
  };
  for (size_t t = 0; t + 2 < p.indices.size(); t += 3) {
    // Counts the vertices the triangle would add, so the limit is tested before anything is stored
    // and no triangle is divided between pieces. A vertex repeated within the triangle is counted
    // twice, which can only cut early.
    size_t fresh = 0;
    for (size_t k = 0; k < 3; ++k) fresh += remap[p.indices[t + k]] < 0;
    if (indices.size() + 3 > zsmf::GDATA_MAX_INDICES || used.size() + fresh > zsmf::GDATA_MAX_VERTICES)
      if (!flush()) return false;
    for (size_t k = 0; k < 3; ++k) {
      const uint32_t v = p.indices[t + k];
      if (remap[v] < 0) {
        remap[v] = static_cast<int64_t>(used.size());
        used.push_back(v);
      }
      indices.push_back(static_cast<uint32_t>(remap[v]));
    }
  }
  // The last piece is still pending when the triangles run out.
  return flush();
}

// Appends values in little-endian order by shifting, whatever the host's own order: u16 of 0x1234
// gives the bytes 34 12. A float goes out as its bit pattern.
struct writer_t {
  std::vector<uint8_t> b;
  void u8(uint8_t v) { b.push_back(v); }
  void u16(uint16_t v) {
    u8(static_cast<uint8_t>(v));
    u8(static_cast<uint8_t>(v >> 8));
  }
  void u32(uint32_t v) {
    u16(static_cast<uint16_t>(v));
    u16(static_cast<uint16_t>(v >> 16));
  }
  void f32(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    u32(v);
  }
};

// A pre-order node list is one whole tree: every inner node has two subtrees.
bool whole_tree(const std::vector<node_t>& nodes) {
  // Counts the nodes still owed, starting with the root. An inner node fills one place and opens
  // two, a leaf fills one: inner, leaf, leaf gives 2, 1, 0. Reaching 0 early means nodes are left
  // over, and ending above 0 means some are absent. An empty list owes its root and is not whole.
  size_t need = 1;
  for (size_t i = 0; i < nodes.size(); ++i) {
    if (need == 0) return false;
    need += nodes[i].inner ? 1 : -1;
  }
  return need == 0;
}

// The bounding sphere of one encoded piece. The array of these is indexed by entry number, so it
// has to grow in step with the entry list.
struct entry_sphere_t {
  float c[3], r;
};

// Encloses whole spheres, not just their centres: the box spans centre minus and plus radius, and
// the final radius adds each entry's own. Two spheres of radius 1 at x = 0 and x = 10 give centre
// 5 and radius 6. An empty list gives a zero sphere. Entry numbers are not checked here, so the
// caller has to do that first.
void auto_leaf_sphere(node_t& n, const std::vector<entry_sphere_t>& spheres) {
  float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
  bool first = true;
  for (uint16_t e : n.list)
    for (int a = 0; a < 3; ++a) {
      const float l = spheres[e].c[a] - spheres[e].r, h = spheres[e].c[a] + spheres[e].r;
      lo[a] = first ? l : std::min(lo[a], l);
      hi[a] = first ? h : std::max(hi[a], h);
      if (a == 2) first = false;
    }
  for (int a = 0; a < 3; ++a) n.v[a] = (lo[a] + hi[a]) * 0.5f;
  float r = 0;
  for (uint16_t e : n.list) {
    const float d[3] = {spheres[e].c[0] - n.v[0], spheres[e].c[1] - n.v[1], spheres[e].c[2] - n.v[2]};
    r = std::max(r, std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) + spheres[e].r);
  }
  n.v[3] = r;
}

// The automatic grid: parts by the cell of their centre, a cluster per
// non-empty cell, and a plane tree over the cells in which every cell sees
// every cluster.
void make_grid(world_t& w, int n, const std::vector<entry_sphere_t>& spheres) {
  // Without parts there is nothing to divide, and no tree is made.
  if (spheres.empty()) return;
  float lo[2] = {spheres[0].c[0], spheres[0].c[2]}, hi[2] = {lo[0], lo[1]};
  for (const entry_sphere_t& s : spheres) {
    lo[0] = std::min(lo[0], s.c[0]), hi[0] = std::max(hi[0], s.c[0]);
    lo[1] = std::min(lo[1], s.c[2]), hi[1] = std::max(hi[1], s.c[2]);
  }
  const float cw = (hi[0] - lo[0]) / static_cast<float>(n), ch = (hi[1] - lo[1]) / static_cast<float>(n);
  // The part with the largest centre lands exactly on the far edge, so the index is clamped. With
  // centres from 0 to 100 and n = 2 a cell is 50 wide, and 100 / 50 = 2 becomes 1. When all
  // centres share a coordinate the cell size is 0 and everything goes to cell 0.
  auto cell = [&](float v, float l, float size) {
    int i = size > 0 ? static_cast<int>((v - l) / size) : 0;
    return std::clamp(i, 0, n - 1);
  };
  std::vector<std::vector<uint16_t>> cells(size_t(n) * n);
  for (size_t e = 0; e < spheres.size(); ++e)
    cells[size_t(cell(spheres[e].c[2], lo[1], ch)) * n + cell(spheres[e].c[0], lo[0], cw)].push_back(
        static_cast<uint16_t>(e));
  std::vector<uint16_t> all;
  for (const auto& c : cells)
    if (!c.empty()) {
      node_t leaf;
      leaf.list = c;
      auto_leaf_sphere(leaf, spheres);
      // The cluster number is taken before the cluster is appended. Each cluster is a tree of a
      // single leaf.
      all.push_back(static_cast<uint16_t>(w.clusters.size()));
      w.clusters.push_back({leaf});
    }
  // Regions of cells split in x, then z, until one cell is left.
  struct region_t {
    int i0, i1, j0, j1;
  };
  // An explicit stack replaces recursion. An n x n grid gives n * n cells and n * n - 1 planes;
  // for n = 2 that is three planes and four cells.
  std::vector<region_t> stack{{0, n, 0, n}};
  while (!stack.empty()) {
    region_t r = stack.back();
    stack.pop_back();
    node_t node;
    if (r.i1 - r.i0 == 1 && r.j1 - r.j0 == 1) {
      node.list = all;
      w.planes.push_back(node);
      continue;
    }
    node.inner = true;
    // Region a is the upper half, on the positive side of the plane x - m * cw - lo = 0, and b is
    // the lower half. An odd count splits unevenly: 3 columns become 1 below and 2 above.
    region_t a = r, b = r;
    if (r.i1 - r.i0 > 1) {
      const int m = (r.i0 + r.i1) / 2;
      a.i0 = b.i1 = m;
      const float x = lo[0] + static_cast<float>(m) * cw;
      node.v[0] = 1, node.v[3] = -x;
    } else {
      const int m = (r.j0 + r.j1) / 2;
      a.j0 = b.j1 = m;
      const float z = lo[1] + static_cast<float>(m) * ch;
      node.v[2] = 1, node.v[3] = -z;
    }
    w.planes.push_back(node);
    // Pre-order: the positive side first, so it goes on the stack last.
    stack.push_back(b);
    stack.push_back(a);
  }
}

// ---- collision sectors ----

struct triangle_t {
  uint32_t item;  // "mesh.dat" entry << 16 | position of its first index
  float v[3][3];
  float lo[3], hi[3], centre[3];
};

enum : size_t { SECTOR_LEAF_ITEMS = 4 };

// The file form of one leaf's corner: z negated.
void corner(writer_t& out, const float* p) { out.f32(p[0]), out.f32(p[1]), out.f32(-p[2]); }

// A sector's tree in pre-order: leaves of up to four triangles, inner
// nodes split at the median centre of their longest axis.
void write_sector_tree(std::vector<const triangle_t*>& tris, size_t first, size_t last, writer_t& out) {
  // The box covers the triangles in full, not only their centres. The range must not be empty, as
  // its first triangle starts the box; the callers never pass an empty one.
  float lo[3], hi[3];
  for (int a = 0; a < 3; ++a) lo[a] = tris[first]->lo[a], hi[a] = tris[first]->hi[a];
  for (size_t i = first; i < last; ++i)
    for (int a = 0; a < 3; ++a) lo[a] = std::min(lo[a], tris[i]->lo[a]), hi[a] = std::max(hi[a], tris[i]->hi[a]);
  if (last - first <= SECTOR_LEAF_ITEMS) {
    // A leaf is 27 bytes plus 4 for each triangle: the tag, two corners of three floats and a
    // 16-bit count. sector_entries depends on these sizes.
    out.u8(0);
    corner(out, lo);
    corner(out, hi);
    out.u16(static_cast<uint16_t>(last - first));
    for (size_t i = first; i < last; ++i) out.u32(tris[i]->item);
    return;
  }
  int axis = 0;
  for (int a = 1; a < 3; ++a)
    if (hi[a] - lo[a] > hi[axis] - lo[axis]) axis = a;
  // The split is by count, so both halves are non-empty and the recursion ends even when all
  // centres coincide. Nine triangles become 4 and 5, and the 5 become 2 and 3.
  const size_t mid = first + (last - first) / 2;
  // The stable sort keeps triangles with equal centres in their earlier order, so the same text
  // gives the same bytes. It reorders the sector's own pointer list and leaves the triangles in
  // place.
  std::stable_sort(tris.begin() + static_cast<long>(first), tris.begin() + static_cast<long>(last),
                   [axis](const triangle_t* x, const triangle_t* y) { return x->centre[axis] < y->centre[axis]; });
  // An inner node is this tag alone, without a box or an offset; its two subtrees follow directly.
  out.u8(1);
  write_sector_tree(tris, first, mid, out);
  write_sector_tree(tris, mid, last, out);
}

// "aabb.dat" and a ".btr" per sector that holds triangles: each triangle
// goes to the sector of its centre, keyed as the loader keys a point (z
// negated, origin added, divided by the size, truncated).
bool write_sectors(const world_t& w, std::vector<triangle_t>& triangles, world_files_t* files, std::string* error) {
  if (triangles.empty()) return fail(error, 0, "sectors need triangles");
  float lo[3], hi[3];
  for (int a = 0; a < 3; ++a) lo[a] = hi[a] = triangles[0].v[0][a];
  for (triangle_t& t : triangles)
    for (int a = 0; a < 3; ++a) {
      t.lo[a] = std::min({t.v[0][a], t.v[1][a], t.v[2][a]});
      t.hi[a] = std::max({t.v[0][a], t.v[1][a], t.v[2][a]});
      t.centre[a] = (t.v[0][a] + t.v[1][a] + t.v[2][a]) / 3.0f;
      lo[a] = std::min(lo[a], t.lo[a]);
      hi[a] = std::max(hi[a], t.hi[a]);
    }
  // The offset is added to file coordinates to bring them to zero or above. With a lowest file x
  // of -250.5 it is 251, since floor gives -251, and that corner falls into key 0.
  int32_t origin[3];
  // By default the grid's first sector holds the map's lowest corner (z negated).
  const float file_lo[3] = {lo[0], lo[1], -hi[2]};
  for (int a = 0; a < 3; ++a)
    origin[a] = w.sector_origin_given ? w.sector_origin[a] : -static_cast<int32_t>(std::floor(file_lo[a]));
  // The divisor is the size rounded to a whole number, and it is at least 1 because the parser
  // refuses smaller sizes. The index file stores the size as given.
  const auto size = static_cast<int64_t>(std::floor(w.sector_size + 0.5f));
  std::map<std::array<uint16_t, 3>, std::vector<const triangle_t*>> sectors;
  for (const triangle_t& t : triangles) {
    const float p[3] = {t.centre[0], t.centre[1], -t.centre[2]};
    std::array<uint16_t, 3> key{};
    for (int a = 0; a < 3; ++a) {
      // With offset 251 and size 1000, a centre at x = 1800.2 gives (1800 + 251) / 1000 = key 2.
      // The sum is made in 64 bits so that it cannot overflow.
      const int64_t k = (static_cast<int64_t>(std::floor(p[a])) + origin[a]) / size;
      if (k < 0 || k > 0xFFFF) return fail(error, 0, "a triangle lies outside the sector grid (keys 0 to 65535)");
      key[a] = static_cast<uint16_t>(k);
    }
    // The sectors point into the triangle array, which must not grow from here on. The ordered map
    // writes them sorted by key.
    sectors[key].push_back(&t);
  }
  writer_t index;
  corner(index, lo);
  corner(index, hi);
  for (int32_t o : origin) index.f32(static_cast<float>(o));
  index.f32(w.sector_size);
  index.u32(static_cast<uint32_t>(sectors.size()));
  for (auto& [key, tris] : sectors) {
    for (uint16_t k : key) index.u16(k);
    writer_t tree;
    write_sector_tree(tris, 0, tris.size(), tree);
    // The files are keyed by bare name, so the first character of the returned path is dropped.
    const std::string path = btr_file_name("", key);
    (*files)[path.substr(1)] = tree.b;
  }
  (*files)["aabb.dat"] = index.b;
  return true;
}

// The height of a ground vertex, clamped to the grid's edge.
float ground_height(const ground_t& g, int64_t i, int64_t j) {
  // Indices are signed so that a caller can ask for the neighbour at -1. Outside the grid the
  // nearest edge height answers, so a normal at the edge compares the vertex with its one
  // neighbour.
  i = std::clamp<int64_t>(i, 0, g.nx), j = std::clamp<int64_t>(j, 0, g.nz);
  return g.heights[size_t(j) * (g.nx + 1) + size_t(i)];
}

// One mesh a row of tiles, one part a tile; the texture repeats every 20 m
// and a slow brightness swell breaks the land into lighter and darker fields.
void add_ground_tiles(world_t& w, const ground_t& g) {
  // Tiles repeat the vertices on their shared borders. Position, normal and shade depend on the
  // grid as a whole and not on the tile, so no seam shows. The last row and column may be
  // narrower: 25 cells with tile=10 give tiles of 10, 10 and 5.
  for (uint32_t tj = 0; tj < g.nz; tj += g.tile) {
    w.meshes.emplace_back();
    for (uint32_t ti = 0; ti < g.nx; ti += g.tile) {
      part_t p;
      p.line = g.line;
      p.material = g.material;
      // Keeps the tile's triangles out of the list that write_sectors receives.
      p.collides = false;
      std::memcpy(p.color, g.color, 4);
      const uint32_t nx = std::min(g.tile, g.nx - ti), nz = std::min(g.tile, g.nz - tj);
      for (uint32_t j = tj; j <= tj + nz; ++j)
        for (uint32_t i = ti; i <= ti + nx; ++i) {
          const float x = g.origin[0] + static_cast<float>(i) * g.step, z = g.origin[2] + static_cast<float>(j) * g.step;
          const float pos[3] = {x, g.origin[1] + ground_height(g, i, j), z};
          // The casts come before the subtraction because the loop counters are unsigned, and 0 -
          // 1 would wrap to a large index.
          float n[3] = {ground_height(g, int64_t(i) - 1, j) - ground_height(g, int64_t(i) + 1, j), 2 * g.step,
                        ground_height(g, i, int64_t(j) - 1) - ground_height(g, i, int64_t(j) + 1)};
          const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
          for (float& c : n) c /= len;
          add_vertex(p, pos, n, x / 2000.0f, z / 2000.0f);
          // Patches a shade darker, about as bright as the road grids' grass around the same colour.
          const float shade = std::clamp(0.93f + 0.07f * map_fractal_noise(x / 40000.0f, z / 40000.0f), 0.6f, 1.0f);
          // Overwrites the colour add_vertex has just copied, leaving alpha alone. The shade is at
          // most 1, so the product stays within a byte.
          for (int c = 0; c < 3; ++c) p.vertices.back().c[c] = static_cast<uint8_t>(std::lround(g.color[c] * shade));
        }
      for (uint32_t j = 0; j < nz; ++j)
        for (uint32_t i = 0; i < nx; ++i) {
          const uint32_t a = j * (nx + 1) + i, b = a + 1, c = a + nx + 1, d = c + 1;
          for (uint32_t v : {a, c, b, b, c, d}) p.indices.push_back(v);
        }
      w.meshes.back().push_back(std::move(p));
    }
  }
}

// A sphere tree in pre-order over entries [first, last), halved in list
// order (tiles are listed row by row, so halves are bands of the land).
void ground_tree(std::vector<node_t>& tree, const std::vector<uint16_t>& entries, size_t first, size_t last,
                 const std::vector<entry_sphere_t>& spheres) {
  // The node first lists the whole range so that its sphere can be computed over all of it. An
  // inner node then drops the list, as only leaves name entries.
  node_t n;
  n.list.assign(entries.begin() + static_cast<std::ptrdiff_t>(first), entries.begin() + static_cast<std::ptrdiff_t>(last));
  auto_leaf_sphere(n, spheres);
  if (last - first == 1) {
    tree.push_back(std::move(n));
    return;
  }
  // The node has to be stored before its halves to keep the pre-order. Five entries split into 2
  // and 3, and n entries give 2n - 1 nodes.
  n.inner = true;
  n.list.clear();
  tree.push_back(std::move(n));
  const size_t mid = first + (last - first) / 2;
  ground_tree(tree, entries, first, mid, spheres);
  ground_tree(tree, entries, mid, last, spheres);
}

// Encodes the whole world into a local set of files and moves it out at the end, so a failure
// leaves the output as it was. The world itself is changed on the way: ground tiles become meshes
// and the automatic trees are added.
bool write_files(world_t& w, world_files_t* out, std::string* error) {
  // Taken before the tiles are appended, so that a mesh numbered from here on is known to be
  // ground. Appending them last also keeps the entry numbers of the other parts unaffected by a
  // ground.
  const size_t ground_mesh = w.meshes.size();
  for (const ground_t& g : w.grounds) add_ground_tiles(w, g);
  world_files_t files;
  writer_t tex;
  tex.u32(static_cast<uint32_t>(w.materials.size()));
  for (const std::string& m : w.materials) {
    // The name field has a fixed width and is padded with zeros. A name that filled it would have
    // no terminator.
    if (m.size() >= MAP_MATERIAL_NAME) return fail(error, 0, "material name '" + m + "' is longer than 63 characters");
    for (size_t i = 0; i < MAP_MATERIAL_NAME; ++i) tex.u8(i < m.size() ? static_cast<uint8_t>(m[i]) : 0);
    tex.u32(0);
  }
  files["textures"] = tex.b;
  if (w.meshes.size() > 0x10000) return fail(error, 0, "more than 65536 meshes");
  writer_t dat;
  std::vector<std::pair<uint16_t, uint16_t>> entries;
  std::vector<entry_sphere_t> spheres;
  std::vector<triangle_t> triangles;
  std::vector<uint16_t> ground_entries;
  for (size_t m = 0; m < w.meshes.size(); ++m) {
    zsmf::gdata_mesh_src_t mesh;
    writer_t lmap;
    for (part_t& p : w.meshes[m]) {
      if (p.material >= w.materials.size()) return fail(error, p.line, "the part names a material beyond the list");
      // Has to run on the whole part. After the split each piece would stretch the lightmap over
      // its own extent.
      map_lightmap_coordinates(p);
      std::vector<zsmf::gdata_part_src_t> pieces;
      if (!split_part(p, &pieces, error)) return false;
      for (zsmf::gdata_part_src_t& g : pieces) {
        // Entry numbers and their count are both written in 16 bits, so the map stops at 65535
        // entries. Pieces count here, not the parts of the text.
        if (mesh.parts.size() >= 0x10000 || entries.size() >= 0xFFFF)
          return fail(error, p.line, "more than 65535 parts in a mesh or entries in the map");
        // An entry number is the piece's position in the whole map, and the same number is used by
        // the lightmap groups, the collision items and the tree leaves. A part cut in two moves
        // all later numbers up by one.
        const auto entry = static_cast<uint16_t>(entries.size());
        entries.emplace_back(static_cast<uint16_t>(m), static_cast<uint16_t>(mesh.parts.size()));
        spheres.push_back({{g.centre[0], g.centre[1], g.centre[2]}, g.radius});
        if (m >= ground_mesh) ground_entries.push_back(entry);
        for (size_t t = 0; p.collides && t + 2 < g.indices.size(); t += 3) {
          triangle_t tri;
          // The index position fits the low 16 bits because a piece has at most 65535 indices.
          // Entry 2 with its triangle at index 9 becomes 0x00020009.
          tri.item = uint32_t(entry) << 16 | static_cast<uint32_t>(t);
          // Positions are read through the piece's own indices, and before the piece is moved into
          // the mesh below.
          for (int k = 0; k < 3; ++k) std::memcpy(tri.v[k], &g.positions[3 * size_t(g.indices[t + k])], 12);
          triangles.push_back(tri);
        }
        mesh.parts.push_back(std::move(g));
        if (p.lightmaps.empty()) continue;
        // Every piece of a split part gets its own copy of the part's lightmaps. Parts without
        // lightmaps write no group.
        lmap.u16(entry);
        lmap.u16(static_cast<uint16_t>(p.lightmaps.size()));
        for (const lightmap_t& l : p.lightmaps) {
          lmap.u16(l.w), lmap.u16(l.h), lmap.u16(l.a), lmap.u16(l.b);
          lmap.u32(static_cast<uint32_t>(l.controller));
          lmap.b.insert(lmap.b.end(), l.rgb.begin(), l.rgb.end());
        }
      }
    }
    std::vector<uint8_t> gdt;
    std::string why;
    if (!zsmf::gdata_encode(mesh, &gdt, &why)) return fail(error, 0, "mesh " + std::to_string(m) + ": " + why);
    char name[32];
    // Names carry the mesh number in hex: mesh 26 is "mesh001a.gdt". Its lightmap file is written
    // even when empty, because the dump expects one for each mesh.
    std::snprintf(name, sizeof name, "mesh%04zx.gdt", m);
    files[name] = gdt;
    std::snprintf(name, sizeof name, "lmap%04zx", m);
    files[name] = lmap.b;
  }
  dat.u32(static_cast<uint32_t>(w.meshes.size()));
  dat.u32(static_cast<uint32_t>(entries.size()));
  for (auto& e : entries) dat.u16(e.first), dat.u16(e.second);
  files["mesh.dat"] = dat.b;
  if (w.sector_size > 0 && !write_sectors(w, triangles, &files, error)) return false;

  // The grid works on the spheres of all entries, ground tiles included, so the ground needs no
  // cluster of its own in that case.
  if (w.grid) make_grid(w, w.grid, spheres);
  if (!ground_entries.empty() && !w.grid) {
    // With a hand-written tree the ground becomes one more cluster and is added to the cells.
    // Without any cell nothing could list it.
    if (w.planes.empty()) return fail(error, w.grounds[0].line, "a ground needs a plane tree or a vtree grid");
    if (w.clusters.size() >= 0xFFFF) return fail(error, w.grounds[0].line, "more than 65535 clusters");
    const auto cluster = static_cast<uint16_t>(w.clusters.size());
    w.clusters.emplace_back();
    ground_tree(w.clusters.back(), ground_entries, 0, ground_entries.size(), spheres);
    for (node_t& n : w.planes)
      if (!n.inner) n.list.push_back(cluster);
  }
  // A map with neither clusters nor planes gets no tree file. Clusters without planes fail, since
  // an empty plane list is not a whole tree.
  if (!w.clusters.empty() || !w.planes.empty()) {
    if (!whole_tree(w.planes)) return fail(error, 0, "the plane tree is not whole");
    writer_t vt;
    vt.u32(static_cast<uint32_t>(w.clusters.size()));
    for (auto& tree : w.clusters) {
      if (!whole_tree(tree)) return fail(error, 0, "a cluster's sphere tree is not whole");
      for (node_t& n : tree) {
        // The entry numbers come from the text and have to be checked before auto_leaf_sphere uses
        // them as indices.
        for (uint16_t e : n.list)
          if (e >= entries.size()) return fail(error, 0, "a leaf names an entry beyond the parts");
        if (n.auto_sphere) auto_leaf_sphere(n, spheres);
        vt.u8(n.inner ? 1 : 0);
        // Sphere centres are stored with z negated, while the planes below are written with their
        // four numbers unchanged.
        vt.f32(n.v[0]), vt.f32(n.v[1]), vt.f32(-n.v[2]), vt.f32(n.v[3]);
        if (n.inner) continue;
        vt.u16(static_cast<uint16_t>(n.list.size()));
        for (uint16_t e : n.list) vt.u16(e);
      }
    }
    for (const node_t& n : w.planes) {
      vt.u8(n.inner ? 1 : 0);
      if (n.inner) {
        for (float f : n.v) vt.f32(f);
        continue;
      }
      for (uint16_t c : n.list)
        if (c >= w.clusters.size()) return fail(error, 0, "a cell names a cluster beyond the clusters");
      vt.u16(static_cast<uint16_t>(n.list.size()));
      for (uint16_t c : n.list) vt.u16(c);
    }
    files["vtree.bsp"] = vt.b;
  }
  *out = std::move(files);
  return true;
}

std::string hex_of(const std::vector<uint8_t>& b) {
  static const char digits[] = "0123456789abcdef";
  std::string s;
  for (uint8_t v : b) s += digits[v >> 4], s += digits[v & 15];
  return s;
}

// Takes both letter cases. An odd number of digits or any other character fails, and an empty
// string gives no bytes. The caller compares the length with the image size.
bool unhex(const std::string& s, std::vector<uint8_t>* out) {
  if (s.size() % 2) return false;
  out->clear();
  for (size_t i = 0; i < s.size(); i += 2) {
    auto d = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1; };
    const int h = d(s[i]), l = d(s[i + 1]);
    if (h < 0 || l < 0) return false;
    out->push_back(static_cast<uint8_t>(h << 4 | l));
  }
  return true;
}

// ---- records ----

bool parse_record(world_t& w, const std::string& key, fields_t& f, int line, std::string* error) {
  // Fetches a required field and reports its absence itself, so callers only have to return false
  // on null.
  auto need = [&](const char* k) -> const std::string* {
    const std::string* v = f.get(k);
    if (!v) fail(error, line, std::string("'") + key + "' needs " + k + "=");
    return v;
  };
  // The newest part of the newest mesh receives the record. The pointer holds only until another
  // part or mesh is added, so it is not kept between records.
  auto current = [&]() -> part_t* {
    if (w.meshes.empty() || w.meshes.back().empty()) {
      fail(error, line, "'" + key + "' comes before any part");
      return nullptr;
    }
    return &w.meshes.back().back();
  };
  if (key == "material") {
    if (f.bare.size() != 1) return fail(error, line, "'material' takes one name");
    w.materials.push_back(f.bare[0]);
    return true;
  }
  if (key == "mesh") {
    w.meshes.emplace_back();
    return true;
  }
  if (key == "part") {
    if (w.meshes.empty()) return fail(error, line, "'part' comes before any mesh");
    part_t p;
    p.line = line;
    uint32_t flags = 0;
    // Optional fields follow one pattern: absent keeps the default, present has to parse. The
    // material number is compared with the list only when writing, so a part may come before the
    // material it names.
    if (const std::string* v = f.get("material"); v && !parse_uint(*v, UINT32_MAX, &p.material))
      return fail(error, line, "bad material");
    // Parsed into a 32-bit variable because parse_uint writes that width, then narrowed once it is
    // known to fit a byte.
    if (const std::string* v = f.get("flags"); v && (!parse_uint(*v, 255, &flags)))
      return fail(error, line, "bad flags");
    p.flags = static_cast<uint8_t>(flags);
    if (const std::string* v = f.get("surface"); v && !parse_uint(*v, UINT32_MAX, &p.surface))
      return fail(error, line, "bad surface");
    if (const std::string* v = f.get("distance"); v && !parse_uint(*v, UINT32_MAX, &p.distance))
      return fail(error, line, "bad distance");
    if (const std::string* v = f.get("collision")) {
      if (*v != "0" && *v != "1") return fail(error, line, "bad collision (0 or 1)");
      p.collides = *v == "1";
    }
    if (const std::string* v = f.get("color"); v && !bytes(*v, 4, p.color)) return fail(error, line, "bad color");
    if (const std::string* v = f.get("sphere"); v && *v != "auto") {
      if (!floats(*v, 4, p.sphere)) return fail(error, line, "bad sphere");
      p.auto_sphere = false;
    }
    w.meshes.back().push_back(std::move(p));
    return true;
  }
  if (key == "box" || key == "quad" || key == "terrain" || key == "dome" || key == "vertex" || key == "triangle" ||
      key == "lightmap") {
    part_t* p = current();
    if (!p) return false;
    if (key == "box") {
      float lo[3], hi[3];
      const std::string *a = need("min"), *b = need("max");
      if (!a || !b) return false;
      if (!floats(*a, 3, lo) || !floats(*b, 3, hi)) return fail(error, line, "bad box corners");
      add_box(*p, lo, hi);
    } else if (key == "quad") {
      float q[12];
      const std::string* v = need("p");
      if (!v) return false;
      if (!floats(*v, 12, q)) return fail(error, line, "a quad needs four points");
      add_quad(*p, q);
    } else if (key == "terrain") {
      float origin[3] = {0, 0, 0}, step = 100, height = 0;
      uint32_t cells[2] = {1, 1}, seed = 0;
      if (const std::string* v = f.get("origin"); v && !floats(*v, 3, origin)) return fail(error, line, "bad origin");
      if (const std::string* v = f.get("cells")) {
        std::vector<std::string> c = split(*v, ',');
        if (c.size() != 2 || !parse_uint(c[0], 4096, &cells[0]) || !parse_uint(c[1], 4096, &cells[1]) || !cells[0] ||
            !cells[1])
          return fail(error, line, "bad cells (1 to 4096 each way)");
      }
      if (const std::string* v = f.get("step"); v && (!parse_float(*v, &step) || step <= 0))
        return fail(error, line, "bad step");
      if (const std::string* v = f.get("height"); v && !parse_float(*v, &height)) return fail(error, line, "bad height");
      if (const std::string* v = f.get("seed"); v && !parse_uint(*v, UINT32_MAX, &seed)) return fail(error, line, "bad seed");
      add_terrain(*p, origin, cells[0], cells[1], step, height, seed);
    } else if (key == "dome") {
      float radius = 1000;
      uint32_t rings = 8, segments = 16;
      uint8_t top[4] = {80, 120, 220, 255}, bottom[4] = {200, 210, 230, 255};
      if (const std::string* v = f.get("radius"); v && (!parse_float(*v, &radius) || radius <= 0))
        return fail(error, line, "bad radius");
      if (const std::string* v = f.get("rings"); v && (!parse_uint(*v, 256, &rings) || !rings))
        return fail(error, line, "bad rings");
      if (const std::string* v = f.get("segments"); v && (!parse_uint(*v, 256, &segments) || segments < 3))
        return fail(error, line, "bad segments");
      if (const std::string* v = f.get("top"); v && !bytes(*v, 4, top)) return fail(error, line, "bad top");
      if (const std::string* v = f.get("bottom"); v && !bytes(*v, 4, bottom)) return fail(error, line, "bad bottom");
      add_dome(*p, radius, rings, segments, top, bottom);
    } else if (key == "vertex") {
      vertex_t x;
      const std::string* pv = need("p");
      if (!pv) return false;
      if (!floats(*pv, 3, x.p)) return fail(error, line, "bad p");
      auto arr = [&](const char* k, size_t n, float* out, bool* has) {
        const std::string* v = f.get(k);
        if (!v) return true;
        *has = true;
        return floats(*v, n, out) || fail(error, line, std::string("bad ") + k);
      };
      if (!arr("n", 3, x.n, &x.has_n) || !arr("uv0", 2, x.uv0, &x.has_uv0) || !arr("uv1", 2, x.uv1, &x.has_uv1) ||
          !arr("uv3", 4, x.uv3, &x.has_uv3))
        return false;
      if (const std::string* v = f.get("c")) {
        x.has_c = true;
        if (!bytes(*v, 4, x.c)) return fail(error, line, "bad c");
      }
      p->vertices.push_back(x);
    } else if (key == "triangle") {
      std::vector<uint16_t> t;
      // Triangle corners are 16-bit and count from the part's first vertex, vertices made by
      // shapes included. A corner must already exist, so vertices come before the triangles that
      // use them.
      if (f.bare.size() != 1 || !list16(f.bare[0], &t) || t.size() != 3) return fail(error, line, "a triangle takes a,b,c");
      for (uint16_t i : t) {
        if (i >= p->vertices.size()) return fail(error, line, "a triangle names a vertex the part lacks");
        p->indices.push_back(i);
      }
    } else {
      lightmap_t l;
      const std::string* size = need("size");
      if (!size) return false;
      std::vector<std::string> s = split(*size, ',');
      uint32_t w2 = 0, h2 = 0, a = 0, b = 0;
      if (s.size() != 2 || !parse_uint(s[0], 65535, &w2) || !parse_uint(s[1], 65535, &h2) || !w2 || !h2)
        return fail(error, line, "bad size");
      l.w = static_cast<uint16_t>(w2), l.h = static_cast<uint16_t>(h2);
      if (const std::string* v = f.get("values")) {
        std::vector<std::string> ab = split(*v, ',');
        if (ab.size() != 2 || !parse_uint(ab[0], 65535, &a) || !parse_uint(ab[1], 65535, &b))
          return fail(error, line, "bad values");
      }
      l.a = static_cast<uint16_t>(a), l.b = static_cast<uint16_t>(b);
      if (const std::string* v = f.get("controller"); v && !parse_int(*v, &l.controller))
        return fail(error, line, "bad controller");
      const size_t pixels = size_t(l.w) * l.h;
      // The rgb field is only asked for when hex is absent. Giving both is therefore reported as
      // an unknown field.
      if (const std::string* v = f.get("hex")) {
        if (!unhex(*v, &l.rgb) || l.rgb.size() != pixels * 3) return fail(error, line, "hex= needs width * height RGB bytes");
      } else {
        uint8_t rgb[3] = {255, 255, 255};
        if (const std::string* v = f.get("rgb"); v && !bytes(*v, 3, rgb)) return fail(error, line, "bad rgb");
        // A soft falloff towards the far corner, so that a lightmap shows.
        for (size_t i = 0; i < pixels; ++i) {
          const size_t x = i % l.w, y = i / l.w;
          // In a white 4 x 4 image the first pixel stays 255, and the far corner gets 1 - 0.5 * 6
          // / 8 = 0.625, which is 159. A single pixel keeps its full colour.
          const float t = 1.0f - 0.5f * static_cast<float>(x + y) / static_cast<float>(l.w + l.h);
          for (uint8_t c : rgb) l.rgb.push_back(static_cast<uint8_t>(static_cast<float>(c) * t));
        }
      }
      p->lightmaps.push_back(std::move(l));
    }
    return true;
  }
  if (key == "cluster") {
    w.clusters.emplace_back();
    return true;
  }
  if (key == "sphere" || key == "leaf") {
    if (w.clusters.empty()) return fail(error, line, "'" + key + "' comes before any cluster");
    // All sphere trees have to be complete before the first plane or cell, the order in which the
    // dump writes them.
    if (!w.planes.empty()) return fail(error, line, "'" + key + "' comes after the plane tree");
    node_t n;
    n.inner = key == "sphere";
    if (f.bare.size() != 1) return fail(error, line, "'" + key + "' takes x,y,z,r");
    // Only a leaf can be automatic. Its sphere is computed in write_files, because the entries it
    // names have no spheres yet.
    if (!n.inner && f.bare[0] == "auto")
      n.auto_sphere = true;
    else if (!floats(f.bare[0], 4, n.v))
      return fail(error, line, "bad sphere");
    if (!n.inner) {
      const std::string* v = need("entries");
      if (!v) return false;
      if (!list16(*v, &n.list)) return fail(error, line, "bad entries");
    }
    w.clusters.back().push_back(std::move(n));
    return true;
  }
  if (key == "plane" || key == "cell") {
    node_t n;
    n.inner = key == "plane";
    if (n.inner) {
      if (f.bare.size() != 1 || !floats(f.bare[0], 4, n.v)) return fail(error, line, "'plane' takes a,b,c,d");
    } else {
      const std::string* v = need("clusters");
      if (!v) return false;
      if (!list16(*v, &n.list)) return fail(error, line, "bad clusters");
    }
    w.planes.push_back(std::move(n));
    return true;
  }
  if (key == "sectors") {
    const std::string* v = need("size");
    if (!v) return false;
    if (!parse_float(*v, &w.sector_size) || w.sector_size < 1 || w.sector_size > 1e9f)
      return fail(error, line, "bad sector size (1 or more)");
    if (const std::string* o = f.get("origin")) {
      std::vector<std::string> p = split(*o, ',');
      if (p.size() != 3) return fail(error, line, "origin takes x,y,z");
      for (int a = 0; a < 3; ++a)
        if (!parse_int(p[a], &w.sector_origin[a]) || std::abs(int64_t(w.sector_origin[a])) >= (1 << 30))
          return fail(error, line, "bad origin (whole numbers)");
      w.sector_origin_given = true;
    }
    return true;
  }
  if (key == "vtree") {
    uint32_t g = 0;
    const std::string* v = need("grid");
    if (!v) return false;
    // At most 64 x 64 = 4096 cells, and so no more clusters than that.
    if (!parse_uint(*v, 64, &g) || !g) return fail(error, line, "bad grid (1 to 64)");
    w.grid = static_cast<int>(g);
    return true;
  }
  if (key == "ground") {
    ground_t g;
    g.line = line;
    const std::string *o = need("origin"), *c = need("cells"), *st = need("step");
    if (!o || !c || !st) return false;
    if (!floats(*o, 3, g.origin)) return fail(error, line, "bad origin");
    std::vector<std::string> cells = split(*c, ',');
    if (cells.size() != 2 || !parse_uint(cells[0], 4096, &g.nx) || !parse_uint(cells[1], 4096, &g.nz) || !g.nx || !g.nz)
      return fail(error, line, "bad cells (1 to 4096 each way)");
    if (!parse_float(*st, &g.step) || !(g.step > 0) || g.step > 1e6f) return fail(error, line, "bad step");
    // The largest tile has 251 * 251 = 63001 vertices, which fits 16-bit indices. Its 375000
    // indices do not fit one piece, so split_part still divides it.
    if (const std::string* v = f.get("tile"); v && (!parse_uint(*v, 250, &g.tile) || !g.tile))
      return fail(error, line, "bad tile (1 to 250 cells)");
    if (const std::string* v = f.get("material"); v && !parse_uint(*v, UINT32_MAX, &g.material))
      return fail(error, line, "bad material");
    // Unlike a part, a ground needs its material to be listed before it.
    if (g.material >= w.materials.size()) return fail(error, line, "the ground names a material beyond the list");
    if (const std::string* v = f.get("color"); v && !bytes(*v, 4, g.color)) return fail(error, line, "bad color");
    // Height rows always go to the newest ground, so this is the last moment at which the one
    // before could be complete. The last ground of the text is checked in world_text_build.
    if (!w.grounds.empty() && w.grounds.back().rows != w.grounds.back().nz + 1)
      return fail(error, line, "the ground before has " + std::to_string(w.grounds.back().rows) + " of its " +
                                   std::to_string(w.grounds.back().nz + 1) + " height rows");
    g.heights.reserve(size_t(g.nx + 1) * (g.nz + 1));
    w.grounds.push_back(std::move(g));
    return true;
  }
  if (key == "heights") {
    if (w.grounds.empty()) return fail(error, line, "'heights' comes before any ground");
    ground_t& g = w.grounds.back();
    // The grid has one more row than cells, so rows 0 to nz are accepted and a further one is
    // refused.
    if (g.rows > g.nz) return fail(error, line, "more height rows than the ground's cells + 1");
    if (f.bare.size() != 1) return fail(error, line, "heights take one comma-separated list");
    std::vector<std::string> v = split(f.bare[0], ',');
    if (v.size() != g.nx + 1) return fail(error, line, "a height row needs " + std::to_string(g.nx + 1) + " values");
    for (const std::string& h : v) {
      float x = 0;
      if (!parse_float(h, &x) || std::abs(x) > 1e7f) return fail(error, line, "bad height '" + h + "'");
      g.heights.push_back(x);
    }
    ++g.rows;
    return true;
  }
  if (key == "generate") {
    float size = 0, step = 0;
    uint32_t seed = 0, material = 0, tile = 16;
    const std::string *s = need("size"), *t = need("step");
    if (!s || !t) return false;
    if (!parse_float(*s, &size) || !parse_float(*t, &step) || step <= 0 || size < step)
      return fail(error, line, "generate needs size >= step > 0");
    if (const std::string* v = f.get("seed"); v && !parse_uint(*v, UINT32_MAX, &seed)) return fail(error, line, "bad seed");
    if (const std::string* v = f.get("material"); v && !parse_uint(*v, UINT32_MAX, &material))
      return fail(error, line, "bad material");
    if (const std::string* v = f.get("tile"); v && (!parse_uint(*v, 4096, &tile) || !tile))
      return fail(error, line, "bad tile");
    // The quotient is rounded: size=6400 step=100 gives 64 cells, and with the default tile of 16
    // that makes 4 x 4 = 16 meshes of one part each.
    const auto cells = static_cast<uint32_t>(std::lround(size / step));
    if (cells > 4096) return fail(error, line, "more than 4096 cells a side");
    for (uint32_t tj = 0; tj < cells; tj += tile)
      for (uint32_t ti = 0; ti < cells; ti += tile) {
        part_t p;
        p.line = line;
        p.material = material;
        p.flags = GDATA_PART_NO_VTREE;
        // The land is centred on the origin. For size 6400 the first tile starts at -3200 and the
        // second at -1600. The last tile of a row takes the cells that are left.
        const float origin[3] = {static_cast<float>(ti) * step - size / 2, 0, static_cast<float>(tj) * step - size / 2};
        add_terrain(p, origin, std::min(tile, cells - ti), std::min(tile, cells - tj), step, step * 4, seed);
        w.meshes.emplace_back();
        w.meshes.back().push_back(std::move(p));
      }
    return true;
  }
  return fail(error, line, "unknown record '" + key + "'");
}

// ---- dump ----

std::string num(float f) {
  char b[32];
  // Nine significant digits are enough to bring any 32-bit float back unchanged, so a dump that is
  // built again keeps its numbers.
  std::snprintf(b, sizeof b, "%.9g", static_cast<double>(f));
  return b;
}

std::string nums(const float* v, size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += (i ? "," : "") + num(v[i]);
  return s;
}

template <class T>
std::string ints(const T* v, size_t n) {
  std::string s;
  // to_string widens bytes to int, so colours come out as numbers and not as characters.
  for (size_t i = 0; i < n; ++i) s += (i ? "," : "") + std::to_string(v[i]);
  return s;
}

const std::vector<uint8_t>* file(const world_files_t& files, const std::string& name, std::string* error) {
  auto f = files.find(name);
  if (f == files.end()) {
    fail(error, 0, "the directory has no " + name);
    return nullptr;
  }
  return &f->second;
}

// The entries whose triangles a sector's tree holds (the item word's high half).
bool sector_entries(const std::vector<uint8_t>& b, std::set<uint16_t>* out) {
  size_t at = 0;
  // The tree can be read as a flat run, because an inner node is a single byte and its children
  // follow it. No depth has to be tracked.
  while (at < b.size()) {
    if (b[at] != 0) {
      ++at;
      continue;
    }
    if (at + 27 > b.size()) return false;
    // The count sits behind the tag and the 24 bytes of corners. Both the header and the items are
    // checked against the end before they are read, so a cut file returns false.
    const size_t n = b[at + 25] | size_t(b[at + 26]) << 8;
    at += 27;
    if (at + 4 * n > b.size()) return false;
    for (size_t i = 0; i < n; ++i, at += 4) out->insert(static_cast<uint16_t>(b[at + 2] | b[at + 3] << 8));
  }
  return true;
}

struct raw_group_t {
  uint16_t entry;
  std::vector<lightmap_t> maps;
};

// Reads without testing for the end of the data. The caller has to run map_lmap_measure on the
// same bytes first.
std::vector<raw_group_t> lmap_groups(const std::vector<uint8_t>& b) {
  std::vector<raw_group_t> out;
  size_t at = 0;
  auto u16 = [&] {
    uint16_t v = static_cast<uint16_t>(b[at] | b[at + 1] << 8);
    at += 2;
    return v;
  };
  while (at < b.size()) {
    raw_group_t g;
    g.entry = u16();
    const uint16_t n = u16();
    for (uint16_t i = 0; i < n; ++i) {
      lightmap_t l;
      l.w = u16(), l.h = u16(), l.a = u16(), l.b = u16();
      const uint32_t lo = u16(), hi = u16();
      l.controller = static_cast<int32_t>(lo | hi << 16);
      l.rgb.assign(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + size_t(l.w) * l.h * 3));
      at += size_t(l.w) * l.h * 3;
      g.maps.push_back(std::move(l));
    }
    out.push_back(std::move(g));
  }
  return out;
}

void dump_sphere_tree(const vtree_sphere_t* n, std::ostringstream& o) {
  const float v[4] = {n->centre[0], n->centre[1], n->centre[2], n->radius};
  if (n->leaf()) {
    o << "leaf " << nums(v, 4) << " entries=" << ints(n->entries(), n->count()) << "\n";
    return;
  }
  o << "sphere " << nums(v, 4) << "\n";
  // Child 1 is written before child 0, and the plane tree does the same. It matches the positive
  // side first order in which make_grid lists its nodes.
  dump_sphere_tree(vtree_child(n, 1), o);
  dump_sphere_tree(vtree_child(n, 0), o);
}

void dump_plane_tree(const vtree_plane_t* n, std::ostringstream& o) {
  if (n->leaf()) {
    o << "cell clusters=" << ints(n->clusters(), n->count()) << "\n";
    return;
  }
  o << "plane " << nums(n->plane(), 4) << "\n";
  dump_plane_tree(vtree_child(n, 1), o);
  dump_plane_tree(vtree_child(n, 0), o);
}

}  // namespace

namespace {

bool read_whole(const std::string& path, std::string* out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  out->assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  return !f.bad();
}

}  // namespace

// Joins a text with the files it includes. An included body is copied as it is, so an include line
// inside it is not followed. Messages here count lines of the outer text, while those of a later
// build count lines of the joined text.
bool world_text_read(const std::string& path, std::string* text, std::string* error) {
  std::string in;
  if (!read_whole(path, &in)) return fail(error, 0, "cannot read " + path);
  const std::filesystem::path dir = std::filesystem::path(path).parent_path();
  std::istringstream lines(in);
  std::string line;
  text->clear();
  int n = 0;
  while (std::getline(lines, line)) {
    ++n;
    // The word has to start the line. Whatever follows is taken as the name, so a comment after it
    // is refused for its spaces.
    if (line.rfind("include ", 0) != 0) {
      *text += line + "\n";
      continue;
    }
    std::string name = line.substr(8);
    while (!name.empty() && (name.back() == '\r' || name.back() == ' ')) name.pop_back();
    if (name.empty() || name.find_first_of("/\\ \t") != std::string::npos || name == "." || name == "..")
      return fail(error, 0, path + ": line " + std::to_string(n) + ": include takes a plain file name beside the text");
    std::string body;
    if (!read_whole((dir / name).string(), &body))
      return fail(error, 0, path + ": line " + std::to_string(n) + ": cannot read the included " + name);
    *text += body;
    // Without a final line break the next line would run into the last one of the included file.
    if (!body.empty() && body.back() != '\n') *text += "\n";
  }
  return true;
}

// Stops at the first error. A "#" starts a comment anywhere in a line, and a line left blank is
// skipped but still counted.
bool world_text_build(const std::string& text, world_files_t* out, std::string* error) {
  world_t w;
  std::istringstream in(text);
  std::string raw;
  int line = 0;
  while (std::getline(in, raw)) {
    ++line;
    if (size_t hash = raw.find('#'); hash != std::string::npos) raw.erase(hash);
    std::istringstream words(raw);
    std::string key, word;
    if (!(words >> key)) continue;
    fields_t f;
    while (words >> word) {
      const size_t eq = word.find('=');
      if (eq == std::string::npos)
        f.bare.push_back(word);
      else
        f.kv[word.substr(0, eq)] = word.substr(eq + 1);
    }
    if (!parse_record(w, key, f, line, error)) return false;
    // Asked only after the record was accepted, when every field it knows has been looked up. This
    // catches misspelled names, which would otherwise silently leave a default in place.
    if (std::string u = f.unused(); !u.empty()) return fail(error, line, "'" + key + "' has no field '" + u + "'");
  }
  if (!w.grounds.empty() && w.grounds.back().rows != w.grounds.back().nz + 1)
    return fail(error, w.grounds.back().line, "the ground has " + std::to_string(w.grounds.back().rows) + " of its " +
                                                  std::to_string(w.grounds.back().nz + 1) + " height rows");
  if (w.grid && (!w.clusters.empty() || !w.planes.empty()))
    return fail(error, 0, "a text has clusters and planes or a vtree grid, not both");
  return write_files(w, out, error);
}

bool world_text_dump(const world_files_t& files, std::string* text, std::string* error) {
  std::ostringstream o;
  const std::vector<uint8_t>* tex = file(files, "textures", error);
  const std::vector<uint8_t>* dat = file(files, "mesh.dat", error);
  if (!tex || !dat) return false;
  uint32_t count = 0;
  std::string why;
  if (!map_material_list_check(*tex, &count, &why)) return fail(error, 0, "textures: " + why);
  for (uint32_t i = 0; i < count; ++i) {
    const char* name = reinterpret_cast<const char*>(tex->data() + 4 + size_t(i) * MAP_MATERIAL_RECORD);
    // The parser splits at blanks and cuts at "#", so such a name would not come back. An empty
    // name would leave the record without its one word.
    if (!*name || std::strpbrk(name, " \t#")) return fail(error, 0, "textures: a name the text cannot hold");
    o << "material " << name << "\n";
  }
  map_mesh_list_t list;
  if (!map_mesh_list_parse(*dat, &list, &why)) return fail(error, 0, "mesh.dat: " + why);
  // Without an index there are no sectors to judge by, and the parts are dumped without a
  // collision field.
  const bool has_sectors = files.count("aabb.dat") != 0;
  std::set<uint16_t> colliding;
  for (const auto& [fname, bytes] : files)
    if (fname.size() > 4 && fname.compare(fname.size() - 4, 4, ".btr") == 0 && !sector_entries(bytes, &colliding))
      return fail(error, 0, fname + ": a tree that ends inside a node");
  // Runs on across all meshes. The text gives entries no numbers, so a build numbers them by
  // position, and the dump only accepts a list that is already in that order. Otherwise the leaves
  // would name other parts.
  size_t entry = 0;
  for (uint32_t m = 0; m < list.mesh_count; ++m) {
    char name[32];
    std::snprintf(name, sizeof name, "mesh%04x.gdt", m);
    const std::vector<uint8_t>* g = file(files, name, error);
    if (!g) return false;
    zsmf::gdata_mesh_src_t mesh;
    if (!zsmf::gdata_decode(g->data(), g->size(), &mesh, &why)) return fail(error, 0, std::string(name) + ": " + why);
    std::snprintf(name, sizeof name, "lmap%04x", m);
    const std::vector<uint8_t>* l = file(files, name, error);
    if (!l) return false;
    map_lmap_layout_t layout;
    if (!map_lmap_measure(*l, &layout, &why)) return fail(error, 0, std::string(name) + ": " + why);
    std::vector<raw_group_t> groups = lmap_groups(*l);
    size_t next_group = 0;
    o << "mesh\n";
    for (size_t pi = 0; pi < mesh.parts.size(); ++pi, ++entry) {
      if (entry >= list.entries.size() || list.entries[entry].mesh != m || list.entries[entry].part != pi)
        return fail(error, 0, "mesh.dat does not list the parts in mesh and part order");
      const zsmf::gdata_part_src_t& p = mesh.parts[pi];
      const float sphere[4] = {p.centre[0], p.centre[1], p.centre[2], p.radius};
      // The stored sphere is always written out, so a rebuild takes it as given and does not
      // compute a new one.
      o << "part material=" << p.material << " flags=0x" << std::hex << int(p.flags) << std::dec
        << " surface=" << p.surface << " distance=" << p.distance_limit << " sphere=" << nums(sphere, 4);
      // A part with triangles that no sector tree mentions was left out on purpose or by its kind,
      // as ground tiles are. Parts without a triangle could not appear in a tree and get no field.
      if (has_sectors && p.indices.size() >= 3 && !colliding.count(static_cast<uint16_t>(entry))) o << " collision=0";
      o << "\n";
      const size_t v = p.positions.size() / 3;
      for (size_t i = 0; i < v; ++i) {
        o << "vertex p=" << nums(&p.positions[3 * i], 3);
        if (!p.normals.empty()) o << " n=" << nums(&p.normals[3 * i], 3);
        if (!p.colors.empty()) o << " c=" << ints(&p.colors[4 * i], 4);
        if (!p.uv0.empty()) o << " uv0=" << nums(&p.uv0[2 * i], 2);
        if (!p.uv1.empty()) o << " uv1=" << nums(&p.uv1[2 * i], 2);
        if (!p.uv3.empty()) o << " uv3=" << nums(&p.uv3[4 * i], 4);
        o << "\n";
      }
      for (size_t t = 0; t + 2 < p.indices.size(); t += 3) o << "triangle " << ints(&p.indices[t], 3) << "\n";
      // Groups are taken in step with the parts. One that is out of order, repeated or for another
      // mesh's entry is never reached, and the count after the loop shows it.
      if (next_group < groups.size() && groups[next_group].entry == entry) {
        for (const lightmap_t& lm : groups[next_group].maps)
          o << "lightmap size=" << lm.w << "," << lm.h << " values=" << lm.a << "," << lm.b
            << " controller=" << lm.controller << " hex=" << hex_of(lm.rgb) << "\n";
        ++next_group;
      }
    }
    if (next_group != groups.size()) return fail(error, 0, std::string(name) + ": a group the text cannot hold in its place");
  }
  if (entry != list.entries.size()) return fail(error, 0, "mesh.dat lists entries beyond the parts");
  if (auto ix = files.find("aabb.dat"); ix != files.end()) {
    aabb_index_t index;
    if (!aabb_index_parse(ix->second, &index, &why)) return fail(error, 0, "aabb.dat: " + why);
    int32_t origin[3];
    for (int a = 0; a < 3; ++a) origin[a] = static_cast<int32_t>(index.origin[a]);
    o << "sectors size=" << num(index.size) << " origin=" << ints(origin, 3) << "\n";
  }
  if (auto vt = files.find("vtree.bsp"); vt != files.end()) {
    size_t bytes = 0;
    if (!map_vtree_measure(vt->second, static_cast<uint32_t>(list.entries.size()), &bytes, &why))
      return fail(error, 0, "vtree.bsp: " + why);
    // The block is made of 64-bit words to be aligned for the structures read from it, and one
    // extra word covers a size that is not a multiple of 8.
    std::vector<uint64_t> block(bytes / 8 + 1);
    map_vtree_build(vt->second, block.data());
    const auto* h = reinterpret_cast<const vtree_header_t*>(block.data());
    for (uint32_t k = 0; k < h->cluster_count; ++k) {
      o << "cluster\n";
      dump_sphere_tree(vtree_sphere_root(vtree_cluster(block.data(), k)), o);
    }
    dump_plane_tree(vtree_plane_root(block.data()), o);
  }
  *text = o.str();
  return true;
}

// ---- height images ----

namespace {

void append_png_bytes(png_structp p, png_bytep data, png_size_t n) {
  auto* o = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
  o->insert(o->end(), data, data + n);
}

// Big-endian rows of 16-bit grey; false (out emptied) when libpng fails.
bool encode_grey16(uint32_t size, const std::vector<uint16_t>& samples, std::vector<uint8_t>* out) {
  // Made before setjmp, so a jump back from libpng skips no destructor of this function's own
  // objects. The two png pointers are also set before it and not changed afterwards, which keeps
  // their values valid after the jump.
  std::vector<uint8_t> row(2 * static_cast<size_t>(size));
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // One test covers both failures: info is null when either structure could not be made.
  if (!info) {
    png_destroy_write_struct(png ? &png : nullptr, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    out->clear();
    return false;
  }
  png_set_write_fn(png, out, append_png_bytes, nullptr);
  png_set_IHDR(png, info, size, size, 16, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (uint32_t r = 0; r < size; ++r) {
    for (uint32_t c = 0; c < size; ++c) {
      const uint16_t v = samples[static_cast<size_t>(r) * size + c];
      // PNG stores 16-bit samples with the high byte first, so 0x1234 goes out as 12 34.
      row[2 * c] = static_cast<uint8_t>(v >> 8);
      row[2 * c + 1] = static_cast<uint8_t>(v);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

// One pixel for each terrain cell, with x along the row and z down the image. An empty result
// means a size of 0 or a failed encoding.
std::vector<uint8_t> world_height_png(uint32_t size, uint32_t seed) {
  if (size == 0) return {};
  map_build_noise_table();
  const float step = 100.0f;
  std::vector<float> h(static_cast<size_t>(size) * size);
  for (uint32_t r = 0; r < size; ++r)
    for (uint32_t c = 0; c < size; ++c)
      h[static_cast<size_t>(r) * size + c] =
          terrain_height(static_cast<float>(c) * step, static_cast<float>(r) * step, step, 1.0f, seed);
  const auto [lo, hi] = std::minmax_element(h.begin(), h.end());
  // The heights are stretched to the full range of this image, so grey levels of two images cannot
  // be compared. From -0.5 to 0.5, a height of 0 becomes 32768. A flat image, such as a single
  // pixel, uses a range of 1 and comes out black.
  const float low = *lo, range = *hi > *lo ? *hi - *lo : 1.0f;
  std::vector<uint16_t> samples(h.size());
  for (size_t i = 0; i < h.size(); ++i)
    samples[i] = static_cast<uint16_t>(std::lround(std::clamp((h[i] - low) / range, 0.0f, 1.0f) * 65535.0f));
  std::vector<uint8_t> out;
  if (!encode_grey16(size, samples, &out)) return {};
  return out;
}
