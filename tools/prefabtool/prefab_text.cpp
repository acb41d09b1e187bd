/*
 * Converts between prefab text and version 10 bytes through one in-memory model, prefab_t.
 * Building runs parse and then write; dumping runs read and then to_text. The byte layout is
 * spelled out twice, in write and in read, and the text grammar likewise in to_text and parse, so
 * a change to one must be mirrored in its partner. Both input sides keep a sticky ok flag: a bad
 * read yields zeros and clears it, and the caller checks it at set points instead of after each
 * value.
 */
#include "prefab_text.h"

#include <array>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace prefabtool {
namespace {

// Eight floats, 32 bytes in the file; read uses that size to check a part's length.
struct vertex_t {
  float v[8];
};
struct part_t {
  std::string name, material;
  uint32_t flags = 0;
  std::vector<vertex_t> vertices;
  std::vector<uint16_t> indices;
};
// The defaults matter to parse: a node line sets only pos, so tables stay 0 and lanes stay -1
// unless later lines fill them.
struct node_t {
  float pos[6] = {};
  float tables[4][32] = {};
  std::vector<std::array<float, 3>> boundary;
  int32_t lanes[2][3] = {{-1, -1, -1}, {-1, -1, -1}};
};
// The raw bytes are carried through without being interpreted. The defaults are what a sign line
// gets when it leaves out its optional words.
struct sign_t {
  uint8_t raw[8] = {};
  float pose[7] = {};
  uint32_t index = 0;
  int32_t rows[3] = {0, 0, 0};
  int32_t pairs[3] = {-1, -1, -1};
};
struct box_t {
  // The 1 at v[6] starts the optional last four values as 1 0 0 0, the identity rotation, for a
  // box line that gives only six numbers.
  float v[10] = {0, 0, 0, 0, 0, 0, 1, 0, 0, 0};
};
// Twelve floats and a word make 52 bytes in the file, the size read multiplies by a curve's point
// count.
struct cpoint_t {
  float v[12];
  uint32_t word;
};
struct curve_t {
  uint8_t raw[16] = {};
  uint32_t flags = 0;
  std::vector<cpoint_t> points;
  int32_t next[3] = {-1, -1, -1};
  int32_t other[3] = {-1, -1, -1};
};
struct point_t {
  float pose[7];
  uint32_t type;
};
struct prefab_t {
  std::vector<part_t> parts;
  std::vector<node_t> nodes;
  std::vector<sign_t> signs;
  std::vector<box_t> boxes;
  std::vector<curve_t> curves;
  std::vector<point_t> lights, points;
};

// ---- bytes ----

struct writer_t {
  std::vector<uint8_t>* out;
  // Low byte first, whatever the host's byte order: 10 becomes 0A 00 00 00.
  void u32(uint32_t v) {
    for (int k = 0; k < 4; ++k) out->push_back(static_cast<uint8_t>(v >> (8 * k)));
  }
  // Copies the bit pattern instead of converting the value, so 1.0 is stored as the word
  // 0x3F800000.
  void f32(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    u32(b);
  }
  void floats(const float* f, int n) {
    for (int k = 0; k < n; ++k) f32(f[k]);
  }
  void bytes(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    out->insert(out->end(), b, b + n);
  }
  // A fixed field of 16 bytes padded with zeros. At most 15 bytes are copied, so the last one
  // stays zero as a terminator.
  void name(const std::string& s) {
    char field[16] = {};
    std::memcpy(field, s.data(), s.size() < 15 ? s.size() : 15);
    bytes(field, 16);
  }
};

// Layout: the version, seven totals, the per-record count lists, then the records. The counts of
// parts, nodes and curves stand both in the lists and in the records, and read refuses a file
// where the two differ.
void write(const prefab_t& p, std::vector<uint8_t>* out) {
  writer_t w{out};
  w.u32(10);
  // The totals do not follow the order of the records below: here points come before lights and
  // boxes are last, while the records put boxes before curves and lights before points.
  for (size_t n : {p.nodes.size(), p.parts.size(), p.curves.size(), p.signs.size(), p.points.size(), p.lights.size(),
                   p.boxes.size()})
    w.u32(static_cast<uint32_t>(n));
  for (const part_t& q : p.parts) w.u32(static_cast<uint32_t>(q.vertices.size())), w.u32(static_cast<uint32_t>(q.indices.size()));
  for (const node_t& n : p.nodes) w.u32(static_cast<uint32_t>(n.boundary.size()));
  for (const curve_t& c : p.curves) w.u32(static_cast<uint32_t>(c.points.size()));
  for (const part_t& q : p.parts) {
    w.u32(static_cast<uint32_t>(q.vertices.size()));
    w.u32(static_cast<uint32_t>(q.indices.size()));
    w.u32(q.flags);
    w.name(q.name);
    w.name(q.material);
    for (const vertex_t& v : q.vertices) w.floats(v.v, 8);
    for (uint16_t i : q.indices) out->push_back(static_cast<uint8_t>(i)), out->push_back(static_cast<uint8_t>(i >> 8));
  }
  for (const node_t& n : p.nodes) {
    w.floats(n.pos, 6);
    // The four tables are interleaved: entry k of each table, then entry k + 1. Entry 5 of table 2
    // is therefore float 4 * 5 + 2 = 22 of the block, counted from 0.
    for (int k = 0; k < 32; ++k)
      for (int t = 0; t < 4; ++t) w.f32(n.tables[t][k]);
    w.u32(static_cast<uint32_t>(n.boundary.size()));
    for (const auto& b : n.boundary) w.floats(b.data(), 3);
    // The two groups alternate here, first of group 0, first of group 1 and so on, whereas the
    // text lists group 0 whole and then group 1.
    for (int k = 0; k < 3; ++k) w.u32(static_cast<uint32_t>(n.lanes[0][k])), w.u32(static_cast<uint32_t>(n.lanes[1][k]));
  }
  for (const sign_t& s : p.signs) {
    w.bytes(s.raw, 8);
    w.floats(s.pose, 7);
    w.u32(s.index);
    for (int k = 0; k < 3; ++k) w.u32(static_cast<uint32_t>(s.rows[k])), w.u32(static_cast<uint32_t>(s.pairs[k]));
  }
  for (const box_t& b : p.boxes) w.floats(b.v, 10);
  for (const curve_t& c : p.curves) {
    w.bytes(c.raw, 16);
    w.u32(static_cast<uint32_t>(c.points.size()));
    w.u32(c.flags);
    for (const cpoint_t& q : c.points) w.floats(q.v, 12), w.u32(q.word);
    for (int k = 0; k < 3; ++k) w.u32(static_cast<uint32_t>(c.next[k])), w.u32(static_cast<uint32_t>(c.other[k]));
  }
  for (const std::vector<point_t>* list : {&p.lights, &p.points})
    for (const point_t& q : *list) w.floats(q.pose, 7), w.u32(q.type);
}

// Cursor over the file's bytes. Once a read does not fit, ok stays false and later reads return
// zeros without moving at.
struct reader_t {
  const std::vector<uint8_t>& b;
  size_t at = 0;
  bool ok = true;
  // Since at never passes the end, the subtraction cannot wrap. The 64-bit argument lets callers
  // multiply a 32-bit count by a record size without overflow.
  bool need(uint64_t n) {
    if (ok && n <= b.size() - at) return true;
    ok = false;
    return false;
  }
  uint32_t u32() {
    if (!need(4)) return 0;
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k) v |= uint32_t{b[at + k]} << (8 * k);
    at += 4;
    return v;
  }
  float f32() {
    const uint32_t v = u32();
    float f;
    std::memcpy(&f, &v, 4);
    return f;
  }
  void floats(float* f, int n) {
    for (int k = 0; k < n; ++k) f[k] = f32();
  }
  void bytes(void* p, size_t n) {
    if (!need(n)) return;
    std::memcpy(p, b.data() + at, n);
    at += n;
  }
  std::string name() {
    // One byte more than the field, so the string ends even if all 16 bytes read are nonzero.
    char field[17] = {};
    bytes(field, 16);
    return field;
  }
};

// Checks counts before allocating by them. The specific failures return at once; running out of
// bytes only clears r.ok, leaves the loops and is reported near the end.
bool read(const std::vector<uint8_t>& bytes, prefab_t* p, std::string* why) {
  reader_t r{bytes};
  auto fail = [&](const std::string& cause) {
    *why = cause;
    return false;
  };
  const uint32_t version = r.u32();
  if (!r.ok) return fail("cut short before its version");
  if (version != 10) return fail("version " + std::to_string(version) + ", not 10");
  // In the order write uses: nodes, parts, curves, signs, points, lights, boxes.
  uint32_t c[7];
  for (uint32_t& n : c) n = r.u32();
  if (!r.ok) return fail("cut short in its counts");
  // Each record takes at least 4 bytes: a count beyond the file is a lie.
  for (uint32_t n : c)
    if (n > bytes.size() / 4) return fail("a count of " + std::to_string(n) + " records in " + std::to_string(bytes.size()) + " bytes");
  if (c[0] > 32) return fail("more than 32 nodes");
  std::vector<uint32_t> pv(c[1]), pi(c[1]), nb(c[0]), cp(c[2]);
  for (uint32_t i = 0; i < c[1]; ++i) pv[i] = r.u32(), pi[i] = r.u32();
  for (uint32_t& n : nb) n = r.u32();
  for (uint32_t& n : cp) n = r.u32();
  if (!r.ok) return fail("cut short in its count lists");
  p->parts.resize(c[1]);
  for (uint32_t i = 0; i < c[1] && r.ok; ++i) {
    part_t& q = p->parts[i];
    const uint32_t v = r.u32(), n = r.u32();
    // Compared only while r.ok holds, because a cut file yields zeros that would be misreported as
    // a mismatch.
    if (r.ok && (v != pv[i] || n != pi[i])) return fail("part " + std::to_string(i) + " counts differ from the header's");
    if (n % 3) return fail("part " + std::to_string(i) + " has an index count that is no multiple of 3");
    q.flags = r.u32();
    q.name = r.name();
    q.material = r.name();
    // Tested before the resizes, so a false count cannot cause a huge allocation. With 4 vertices
    // and 6 indices it asks for 128 + 12 = 140 bytes. It also covers the direct byte reads of the
    // indices below, which do no check of their own.
    if (!r.need(32ull * v + 2ull * n)) break;
    q.vertices.resize(v);
    for (vertex_t& x : q.vertices) r.floats(x.v, 8);
    q.indices.resize(n);
    for (uint16_t& x : q.indices) {
      x = static_cast<uint16_t>(bytes[r.at] | bytes[r.at + 1] << 8);
      r.at += 2;
      if (x >= v) return fail("part " + std::to_string(i) + " has an index past its vertices");
    }
  }
  // After a short read the remaining lists get size 0, so control falls through to the single "cut
  // short" message.
  p->nodes.resize(r.ok ? c[0] : 0);
  for (uint32_t i = 0; i < p->nodes.size() && r.ok; ++i) {
    node_t& n = p->nodes[i];
    r.floats(n.pos, 6);
    for (int k = 0; k < 32; ++k)
      for (int t = 0; t < 4; ++t) n.tables[t][k] = r.f32();
    const uint32_t nbound = r.u32();
    if (r.ok && nbound != nb[i]) return fail("node " + std::to_string(i) + " boundary count differs from the header's");
    if (!r.need(12ull * nbound)) break;
    n.boundary.resize(nbound);
    for (auto& b : n.boundary) r.floats(b.data(), 3);
    for (int k = 0; k < 3; ++k) n.lanes[0][k] = static_cast<int32_t>(r.u32()), n.lanes[1][k] = static_cast<int32_t>(r.u32());
  }
  p->signs.resize(r.ok ? c[3] : 0);
  // Needs no r.ok test: the length is already bounded by the file size, and reads past the end
  // just give zeros.
  for (sign_t& s : p->signs) {
    r.bytes(s.raw, 8);
    r.floats(s.pose, 7);
    s.index = r.u32();
    for (int k = 0; k < 3; ++k) s.rows[k] = static_cast<int32_t>(r.u32()), s.pairs[k] = static_cast<int32_t>(r.u32());
  }
  p->boxes.resize(r.ok ? c[6] : 0);
  for (box_t& b : p->boxes) r.floats(b.v, 10);
  p->curves.resize(r.ok ? c[2] : 0);
  for (uint32_t i = 0; i < p->curves.size() && r.ok; ++i) {
    curve_t& q = p->curves[i];
    r.bytes(q.raw, 16);
    const uint32_t n = r.u32();
    if (r.ok && n != cp[i]) return fail("curve " + std::to_string(i) + " point count differs from the header's");
    q.flags = r.u32();
    if (!r.need(52ull * n)) break;
    q.points.resize(n);
    for (cpoint_t& x : q.points) r.floats(x.v, 12), x.word = r.u32();
    for (int k = 0; k < 3; ++k) q.next[k] = static_cast<int32_t>(r.u32()), q.other[k] = static_cast<int32_t>(r.u32());
  }
  // Lights are c[5] and points c[4]: the records come in the opposite order to their totals.
  p->lights.resize(r.ok ? c[5] : 0);
  p->points.resize(r.ok ? c[4] : 0);
  for (std::vector<point_t>* list : {&p->lights, &p->points})
    for (point_t& q : *list) r.floats(q.pose, 7), q.type = r.u32();
  if (!r.ok) return fail("cut short in its records");
  // The records must use up the file exactly.
  if (r.at != bytes.size()) return fail(std::to_string(bytes.size() - r.at) + " bytes after its last record");
  return true;
}

// ---- text ----

bool fail_text(std::string* why, const std::string& cause) {
  *why = cause;
  return false;
}

// Nine significant digits are enough for any finite float to read back as the same value.
std::string num(float f) {
  char s[32];
  std::snprintf(s, sizeof s, "%.9g", static_cast<double>(f));
  return s;
}

std::string nums(const float* f, int n) {
  std::string s;
  for (int k = 0; k < n; ++k) s += " " + num(f[k]);
  return s;
}

std::string hex(const uint8_t* b, size_t n) {
  std::string s;
  char h[3];
  for (size_t k = 0; k < n; ++k) std::snprintf(h, sizeof h, "%02x", b[k]), s += h;
  return s;
}

// Looks at bytes, not values, so a table holding -0.0 counts as nonzero and is still printed.
bool all_zero(const uint8_t* b, size_t n) {
  for (size_t k = 0; k < n; ++k)
    if (b[k]) return false;
  return true;
}

// Puts each part, node and curve directly before the lines that belong to it, because parse
// attaches such lines to the latest one. Tables and raw bytes that are all zero are left out, as
// parse starts them at zero.
void to_text(const prefab_t& p, std::string* out) {
  std::ostringstream o;
  o << "# prefab file version 10\n";
  for (const part_t& q : p.parts) {
    o << "part " << q.name << " " << q.material << " " << q.flags << "\n";
    for (const vertex_t& v : q.vertices) o << "vertex" << nums(v.v, 8) << "\n";
    for (size_t i = 0; i + 2 < q.indices.size(); i += 3)
      o << "tri " << q.indices[i] << " " << q.indices[i + 1] << " " << q.indices[i + 2] << "\n";
  }
  for (const node_t& n : p.nodes) {
    o << "node" << nums(n.pos, 6) << "\n";
    for (int t = 0; t < 4; ++t)
      if (!all_zero(reinterpret_cast<const uint8_t*>(n.tables[t]), sizeof n.tables[t]))
        o << "table " << t << nums(n.tables[t], 32) << "\n";
    for (const auto& b : n.boundary) o << "boundary" << nums(b.data(), 3) << "\n";
    o << "lanes";
    for (int g = 0; g < 2; ++g)
      for (int k = 0; k < 3; ++k) o << " " << n.lanes[g][k];
    o << "\n";
  }
  for (const sign_t& s : p.signs) {
    o << "sign" << nums(s.pose, 7) << " " << s.index;
    for (int k = 0; k < 3; ++k) o << " " << s.rows[k] << " " << s.pairs[k];
    if (!all_zero(s.raw, 8)) o << " raw " << hex(s.raw, 8);
    o << "\n";
  }
  for (const box_t& b : p.boxes) o << "box" << nums(b.v, 10) << "\n";
  for (const curve_t& c : p.curves) {
    o << "curve " << c.flags;
    // All six links are printed even at their defaults, interleaved as in the file, so a raw group
    // always follows them.
    for (int k = 0; k < 3; ++k) o << " " << c.next[k] << " " << c.other[k];
    if (!all_zero(c.raw, 16)) o << " raw " << hex(c.raw, 16);
    o << "\n";
    for (const cpoint_t& q : c.points) o << "cpoint" << nums(q.v, 12) << " " << q.word << "\n";
  }
  for (const point_t& q : p.lights) o << "light" << nums(q.pose, 7) << " " << q.type << "\n";
  for (const point_t& q : p.points) o << "point" << nums(q.pose, 7) << " " << q.type << "\n";
  *out = o.str();
}

// One line's words with their parsers.
struct line_t {
  std::vector<std::string> w;
  size_t at = 1;
  bool ok = true;
  bool more() const { return at < w.size(); }
  float f() {
    if (!more()) return ok = false, 0.0f;
    char* end;
    const float v = std::strtof(w[at].c_str(), &end);
    // Anything left after the number makes the word malformed: "1.5x" stops at the x.
    if (*end) ok = false;
    ++at;
    return v;
  }
  void fs(float* out, int n) {
    for (int k = 0; k < n; ++k) out[k] = f();
  }
  int64_t i() {
    if (!more()) return ok = false, 0;
    char* end;
    const long long v = std::strtoll(w[at].c_str(), &end, 10);
    // The range spans signed and unsigned 32-bit values because callers cast to either. Both -1
    // and 4294967295 give the same 32 bits.
    if (*end || v < INT32_MIN || v > UINT32_MAX) ok = false;
    ++at;
    return v;
  }
  // Optional: with no "raw" next, out keeps its zeros and the result is true. A group needs
  // exactly two digits per byte, 16 for a sign and 32 for a curve; a wrong length clears ok, which
  // is how parse notices, since it ignores the result.
  bool raw(uint8_t* out, size_t n) {
    if (!more() || w[at] != "raw") return true;
    ++at;
    if (!more() || w[at].size() != 2 * n) return ok = false;
    for (size_t k = 0; k < n; ++k) out[k] = static_cast<uint8_t>(std::strtoul(w[at].substr(2 * k, 2).c_str(), nullptr, 16));
    ++at;
    return true;
  }
};

// Appends to p as it goes, so after a failure p holds a partial model that build discards.
// Different kinds of records may be mixed in any order, since each has its own list.
bool parse(const std::string& text, prefab_t* p, std::string* why) {
  std::istringstream in(text);
  std::string raw_line;
  int number = 0;
  while (std::getline(in, raw_line)) {
    ++number;
    auto fail = [&](const std::string& cause) {
      *why = "line " + std::to_string(number) + ": " + cause;
      return false;
    };
    if (size_t hash = raw_line.find('#'); hash != std::string::npos) raw_line.resize(hash);
    line_t l;
    std::istringstream words(raw_line);
    for (std::string word; words >> word;) l.w.push_back(word);
    if (l.w.empty()) continue;
    const std::string& cmd = l.w[0];
    if (cmd == "part") {
      if (l.w.size() < 3 || l.w[1].size() > 15 || l.w[2].size() > 15) return fail("part NAME MATERIAL [FLAGS], names of 15 characters at most");
      part_t q;
      q.name = l.w[1];
      q.material = l.w[2];
      // The name and material were taken straight from the words, so the reader skips to the
      // flags.
      l.at = 3;
      if (l.more()) q.flags = static_cast<uint32_t>(l.i());
      p->parts.push_back(q);
    } else if (cmd == "vertex" || cmd == "quad" || cmd == "tri") {
      if (p->parts.empty()) return fail(cmd + " before any part");
      part_t& q = p->parts.back();
      if (cmd == "vertex") {
        vertex_t v;
        l.fs(v.v, 8);
        q.vertices.push_back(v);
      } else if (cmd == "quad") {
        float r[5];
        l.fs(r, 5);
        const size_t base = q.vertices.size();
        // Keeps the highest new index at 65535, the most a uint16_t holds.
        if (base + 4 > 65536) return fail("more than 65536 vertices in the part");
        const float corners[4][2] = {{r[0], r[1]}, {r[2], r[1]}, {r[2], r[3]}, {r[0], r[3]}};
        const float uvs[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (int k = 0; k < 4; ++k) q.vertices.push_back({{corners[k][0], r[4], corners[k][1], 0, 1, 0, uvs[k][0], uvs[k][1]}});
        // Two triangles wound so that their cross product points up, matching the normal (0, 1,
        // 0), when X0 < X1 and Z0 < Z1. With 4 vertices already in the part the indices are 4 6 5
        // and 4 7 6.
        for (int k : {0, 2, 1, 0, 3, 2}) q.indices.push_back(static_cast<uint16_t>(base + k));
      } else {
        for (int k = 0; k < 3; ++k) {
          const int64_t x = l.i();
          // Only vertices given so far count, so a tri line must come after the vertices it uses.
          if (x < 0 || x >= static_cast<int64_t>(q.vertices.size())) return fail("index past the part's vertices");
          q.indices.push_back(static_cast<uint16_t>(x));
        }
      }
    } else if (cmd == "node") {
      node_t n;
      l.fs(n.pos, 6);
      p->nodes.push_back(n);
    } else if (cmd == "table" || cmd == "boundary" || cmd == "lanes") {
      if (p->nodes.empty()) return fail(cmd + " before any node");
      node_t& n = p->nodes.back();
      if (cmd == "table") {
        const int64_t t = l.i();
        if (t < 0 || t > 3) return fail("table 0 .. 3");
        // Stops at the end of the words, leaving the remaining entries as they were. A 33rd value
        // stays unread and is refused below as an extra word.
        for (int k = 0; k < 32 && l.more(); ++k) n.tables[t][k] = l.f();
      } else if (cmd == "boundary") {
        std::array<float, 3> b;
        l.fs(b.data(), 3);
        n.boundary.push_back(b);
      } else {
        for (int g = 0; g < 2; ++g)
          for (int k = 0; k < 3; ++k) n.lanes[g][k] = static_cast<int32_t>(l.i());
      }
    } else if (cmd == "sign") {
      sign_t s;
      l.fs(s.pose, 7);
      s.index = static_cast<uint32_t>(l.i());
      // The six numbers are all or nothing: once one is present, a missing one clears ok. Looking
      // for "raw" first lets a line skip them and still give its bytes.
      if (l.more() && l.w[l.at] != "raw")
        for (int k = 0; k < 3; ++k) s.rows[k] = static_cast<int32_t>(l.i()), s.pairs[k] = static_cast<int32_t>(l.i());
      l.raw(s.raw, 8);
      p->signs.push_back(s);
    } else if (cmd == "box") {
      box_t b;
      l.fs(b.v, 6);
      // One value past the sixth makes all four rotation values required.
      if (l.more()) l.fs(b.v + 6, 4);
      p->boxes.push_back(b);
    } else if (cmd == "curve") {
      curve_t c;
      c.flags = static_cast<uint32_t>(l.i());
      if (l.more() && l.w[l.at] != "raw")
        for (int k = 0; k < 3; ++k) c.next[k] = static_cast<int32_t>(l.i()), c.other[k] = static_cast<int32_t>(l.i());
      l.raw(c.raw, 16);
      p->curves.push_back(c);
    } else if (cmd == "cpoint") {
      if (p->curves.empty()) return fail("cpoint before any curve");
      cpoint_t q;
      l.fs(q.v, 12);
      q.word = static_cast<uint32_t>(l.i());
      p->curves.back().points.push_back(q);
    } else if (cmd == "light" || cmd == "point") {
      point_t q;
      l.fs(q.pose, 7);
      q.type = static_cast<uint32_t>(l.i());
      (cmd == "light" ? p->lights : p->points).push_back(q);
    } else {
      return fail("unknown command " + cmd);
    }
    // The one place where number errors from the branches surface. It comes before the test for
    // extra words, which makes sense only if the expected words were read properly.
    if (!l.ok) return fail("a missing or malformed number");
    if (l.more()) return fail("more words than " + cmd + " takes");
  }
  // The same limit read applies, so a built file is not refused by dump for its node count.
  if (p->nodes.size() > 32) return fail_text(why, "more than 32 nodes");
  // Vertex lines are not limited as they arrive, so a tri index above 65535 may already have been
  // cut to 16 bits. Refusing the whole text here keeps such an index out of a file.
  for (const part_t& q : p->parts)
    if (q.vertices.size() > 65536) return fail_text(why, "part " + q.name + " has more than 65536 vertices");
  return true;
}

}  // namespace

// The output is cleared only after the text has parsed, so on failure it keeps its old content.
bool build(const std::string& text, std::vector<uint8_t>* out, std::string* why) {
  prefab_t p;
  if (!parse(text, &p, why)) return false;
  out->clear();
  write(p, out);
  return true;
}

// Text is produced only from a file that read accepted whole; otherwise out is left alone.
bool dump(const std::vector<uint8_t>& bytes, std::string* out, std::string* why) {
  prefab_t p;
  if (!read(bytes, &p, why)) return false;
  to_text(p, out);
  return true;
}

}  // namespace prefabtool
