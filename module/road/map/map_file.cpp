/*
 * Writes a map's records as one little-endian byte stream and reads such a stream back into a map.
 * Decoding goes through a staged copy: the sections are read, their indices checked, an import's
 * offset applied, the values checked and room reserved, and only then are the map's records and
 * counts changed. The stream has no field tags, so each write function and its read partner must
 * list the same fields in the same order, and the sections must follow one another alike in
 * map_encode and map_decode.
 */
#include "road/map/map_file.h"

#include <bit>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

// ---- little-endian bytes ----

class byte_writer_t {
 public:
  // Keeps a reference and appends, so the vector must outlive the writer and its earlier bytes
  // stay.
  explicit byte_writer_t(std::vector<uint8_t>& out) : out_(out) {}
  void u32(uint32_t v) {
    uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    out_.insert(out_.end(), b, b + 4);
  }
  void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
  void u16(uint16_t v) {
    uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
    out_.insert(out_.end(), b, b + 2);
  }
  void i16(int16_t v) { u16(static_cast<uint16_t>(v)); }
  void f32(float v) { u32(std::bit_cast<uint32_t>(v)); }
  void vec3(const float v[3]) {
    for (int k = 0; k < 3; ++k) f32(v[k]);
  }
  // The two link words are left out of the file; the reader sets them to zero.
  void bounds(const bounds5_t& b) {
    for (float v : b.min) f32(v);
    for (float v : b.max) f32(v);
  }

 private:
  std::vector<uint8_t>& out_;
};

// Reads past the end yield zeros and clear ok(); callers test ok() after each record.
class byte_reader_t {
 public:
  explicit byte_reader_t(std::span<const uint8_t> bytes) : p_(bytes.data()), begin_(p_), end_(p_ + bytes.size()) {}
  bool ok() const { return ok_; }
  size_t left() const { return static_cast<size_t>(end_ - p_); }
  size_t offset() const { return static_cast<size_t>(p_ - begin_); }

  uint32_t u32() {
    if (!take(4)) return 0;
    // take() has already moved p_ past the value, so its bytes lie behind the pointer.
    const uint8_t* b = p_ - 4;
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  }
  int32_t i32() { return static_cast<int32_t>(u32()); }
  uint16_t u16() {
    if (!take(2)) return 0;
    return static_cast<uint16_t>(p_[-2] | p_[-1] << 8);
  }
  int16_t i16() { return static_cast<int16_t>(u16()); }
  float f32() { return std::bit_cast<float>(u32()); }
  void vec3(float v[3]) {
    for (int k = 0; k < 3; ++k) v[k] = f32();
  }
  void bounds(bounds5_t& b) {
    b.link0 = b.link1 = 0;
    for (float& v : b.min) v = f32();
    for (float& v : b.max) v = f32();
  }

 private:
  // Comparing with left() avoids forming a pointer past the end. A failure is permanent and uses
  // up the rest: with 3 bytes left a u32 fails, and a u16 after it yields zero too instead of
  // picking up the tail.
  bool take(size_t n) {
    if (!ok_ || left() < n) {
      ok_ = false;
      p_ = end_;
      return false;
    }
    p_ += n;
    return true;
  }

  // Must stay declared before begin_, which the constructor initialises from it; members are
  // initialised in declaration order.
  const uint8_t* p_;
  const uint8_t* begin_;
  const uint8_t* end_;
  bool ok_ = true;
};

// ---- records ----

void write_node(byte_writer_t& w, const node_t& n) {
  // Four words and two vectors make 40 bytes per node.
  w.i32(n.backward_edge);
  w.i32(n.forward_edge);
  w.i32(n.road_name);
  w.u32(n.flags);
  w.vec3(n.direction);
  w.vec3(n.position);
}

void read_node(byte_reader_t& r, node_t& n) {
  n.backward_edge = r.i32();
  n.forward_edge = r.i32();
  n.road_name = r.i32();
  n.flags = r.u32();
  r.vec3(n.direction);
  r.vec3(n.position);
}

// Eight 16-bit fields, a float, two more 16-bit fields and a word make 28 bytes, with no padding.
void write_side(byte_writer_t& w, const side_block_t& s) {
  w.i16(s.railing);
  w.i16(s.railing_offset);
  w.i16(s.model);
  w.i16(s.model_offset);
  w.i16(s.model_distance);
  w.i16(s.terrain_material);
  w.i16(s.quad_count);
  w.i16(s.terrain_profile);
  w.f32(s.profile_coef);
  w.i16(s.vegetation);
  w.i16(s.sidewalk);
  w.i32(s.height_offset);
}

void read_side(byte_reader_t& r, side_block_t& s) {
  s.railing = r.i16();
  s.railing_offset = r.i16();
  s.model = r.i16();
  s.model_offset = r.i16();
  s.model_distance = r.i16();
  s.terrain_material = r.i16();
  s.quad_count = r.i16();
  s.terrain_profile = r.i16();
  s.profile_coef = r.f32();
  s.vegetation = r.i16();
  s.sidewalk = r.i16();
  s.height_offset = r.i32();
}

// The part common to all types takes 80 bytes: type, ten box floats, look, material, flags and six
// nodes. The type's block follows, and its length must agree with map_edge_bytes. segment and
// prefab_word are not written; read_edge gives them -1.
void write_edge(byte_writer_t& w, const edge_t& e) {
  w.i32(e.type);
  w.bounds(e.bounds);
  w.i32(e.look);
  w.i32(e.material);
  w.u32(e.flags);
  for (int32_t n : e.nodes) w.i32(n);
  switch (e.type) {
    case EDGE_BUILDINGS:
      w.f32(e.buildings.length);
      w.i32(e.buildings.first_look);
      w.i32(e.buildings.seed);
      break;
    case EDGE_ROAD: {
      const road_area_t& a = e.road;
      write_side(w, a.right);
      write_side(w, a.left);
      w.u16(a.centre_material);
      w.f32(a.length);
      w.i32(a.component);
      w.i32(a.first_sign);
      w.i32(a.first_stamp);
      break;
    }
    case EDGE_PREFAB: {
      const prefab_area_t& a = e.prefab;
      w.u16(a.dock_number);
      w.i16(a.company);
      for (int16_t m : a.traffic_light_models) w.i16(m);
      w.u16(a.traffic_lights);
      w.i16(a.origin);
      w.i16(a.rotation_y);
      w.i16(a.rotation_z);
      // The stream keeps the values of one slot together, 12 bytes each, unlike the 188-byte
      // record, which keeps one array after another.
      for (int k = 0; k < 6; ++k) {
        w.u32(a.slot_terrain[k]);
        w.i16(a.slot_terrain_material[k]);
        w.f32(a.slot_profile_coef[k]);
        w.i16(a.slot_vegetation[k]);
      }
      break;
    }
    case EDGE_MODEL:
      w.vec3(e.model.rotation);
      w.vec3(e.model.scale);
      break;
    // A type without a block ends after the common part, and read_edge stops at the same place.
    default:
      break;
  }
}

void read_edge(byte_reader_t& r, edge_t& e) {
  // Clears the fields that this type's block does not fill.
  std::memset(static_cast<void*>(&e), 0, sizeof e);
  // The type decides how many bytes follow the common part, so it has to be known before the
  // switch.
  e.type = r.i32();
  r.bounds(e.bounds);
  e.look = r.i32();
  e.material = r.i32();
  e.flags = r.u32();
  for (int32_t& n : e.nodes) n = r.i32();
  // The file holds no segment index; -1 marks the edge as having none.
  e.segment = -1;
  switch (e.type) {
    case EDGE_BUILDINGS:
      e.buildings.length = r.f32();
      e.buildings.first_look = r.i32();
      e.buildings.seed = r.i32();
      break;
    case EDGE_ROAD: {
      road_area_t& a = e.road;
      read_side(r, a.right);
      read_side(r, a.left);
      a.centre_material = r.u16();
      a.length = r.f32();
      a.component = r.i32();
      a.first_sign = r.i32();
      a.first_stamp = r.i32();
      break;
    }
    case EDGE_PREFAB: {
      prefab_area_t& a = e.prefab;
      a.dock_number = r.u16();
      a.company = r.i16();
      for (int16_t& m : a.traffic_light_models) m = r.i16();
      a.traffic_lights = r.u16();
      a.origin = r.i16();
      a.rotation_y = r.i16();
      a.rotation_z = r.i16();
      for (int k = 0; k < 6; ++k) {
        a.slot_terrain[k] = r.u32();
        a.slot_terrain_material[k] = r.i16();
        a.slot_profile_coef[k] = r.f32();
        a.slot_vegetation[k] = r.i16();
      }
      e.prefab_word = -1;
      break;
    }
    case EDGE_MODEL:
      r.vec3(e.model.rotation);
      r.vec3(e.model.scale);
      break;
    default:
      break;
  }
}

void write_sign(byte_writer_t& w, const sign_t& s) {
  // Six words and three pairs of board and second city make 48 bytes.
  w.i32(s.sign_def);
  w.i32(s.edge);
  w.i32(s.offset);
  w.u32(s.selector);
  w.f32(s.curve_pos);
  w.f32(s.height);
  for (int k = 0; k < 3; ++k) {
    w.u32(s.boards[k]);
    w.i32(s.second_cities[k]);
  }
}

void read_sign(byte_reader_t& r, sign_t& s) {
  s.sign_def = r.i32();
  s.edge = r.i32();
  s.offset = r.i32();
  s.selector = r.u32();
  s.curve_pos = r.f32();
  s.height = r.f32();
  for (int k = 0; k < 3; ++k) {
    s.boards[k] = r.u32();
    s.second_cities[k] = r.i32();
  }
}

void write_stamp(byte_writer_t& w, const stamp_t& s) {
  w.i32(s.material);
  w.i32(s.stamp_def);
  w.i32(s.cell_x);
  w.i32(s.cell_z);
}

void read_stamp(byte_reader_t& r, stamp_t& s) {
  s.material = r.i32();
  s.stamp_def = r.i32();
  s.cell_x = r.i32();
  s.cell_z = r.i32();
}

void write_item(byte_writer_t& w, const misc_item_t& m) {
  w.i32(m.type);
  w.u32(m.flags);
  w.bounds(m.bounds);
  // Each point travels with its direction and two parameters, so the parameters appear in the
  // order 0, 4, 1, 5, 2, 6, 3, 7. An item takes 176 bytes whatever its type.
  for (int k = 0; k < 4; ++k) {
    w.vec3(m.points[k]);
    w.vec3(m.directions[k]);
    w.u32(m.params[k]);
    w.u32(m.params[k + 4]);
  }
}

void read_item(byte_reader_t& r, misc_item_t& m) {
  // The fields that the file does not carry start from zero; two of them get their own values at
  // the end.
  std::memset(static_cast<void*>(&m), 0, sizeof m);
  m.type = r.i32();
  m.flags = r.u32();
  r.bounds(m.bounds);
  for (int k = 0; k < 4; ++k) {
    r.vec3(m.points[k]);
    r.vec3(m.directions[k]);
    m.params[k] = r.u32();
    m.params[k + 4] = r.u32();
  }
  m.editor_point = -1;
  m.list_node = nullptr;
  // The live-instance word of these types is a stale handle in the file.
  if (m.type == ITEM_MOVER || m.type == ITEM_PARTICLES || m.type == ITEM_HEADQUARTERS) m.params[7] = 0;
}

// ---- decoding ----

struct staged_map_t {
  // Holds the file's records before they join the map. Indices in here count from the start of the
  // file's own sections; they are moved to the map's numbering after the copy.
  std::vector<node_t> nodes;
  std::vector<edge_t> edges;
  std::vector<sign_t> signs;
  std::vector<stamp_t> stamps;
  std::vector<misc_item_t> items;
  float start[3] = {0, 0, 0};
};

int32_t vfail(map_decode_error_t* error, const char* fmt, va_list ap) __attribute__((format(printf, 2, 0)));
int32_t vfail(map_decode_error_t* error, const char* fmt, va_list ap) {
  // A caller that wants no reason may pass null. Text beyond 383 characters is cut.
  if (error) {
    char text[384];
    vsnprintf(text, sizeof text, fmt, ap);
    error->cause = text;
  }
  return -1;
}

int32_t fail(map_decode_error_t* error, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// Returns -1 in each case, so map_decode can report and leave in one statement.
int32_t fail(map_decode_error_t* error, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  vfail(error, fmt, ap);
  va_end(ap);
  return -1;
}

// Reads a section's count and refuses one whose smallest records would not fit in the bytes left.
bool read_count(byte_reader_t& r, size_t min_record, const char* what, uint32_t* count, map_decode_error_t* error) {
  *count = r.u32();
  // A failed read yields 0, which would otherwise pass for an empty section.
  if (!r.ok()) {
    fail(error, "the file ends before the %s count", what);
    return false;
  }
  // Dividing the bytes left avoids the overflow that count times size could meet: with 1000 bytes
  // left and 40-byte records, 25 pass and 26 are refused. The test also keeps a damaged count from
  // asking for a huge allocation, and the first half keeps each index within int32_t.
  if (*count > static_cast<uint32_t>(std::numeric_limits<int32_t>::max()) || *count > r.left() / min_record) {
    fail(error, "%u %s do not fit in the %zu bytes left", *count, what, r.left());
    return false;
  }
  return true;
}

template <class T, class F>
bool read_records(byte_reader_t& r, uint32_t count, std::vector<T>& out, const char* what, F read_one,
                  map_decode_error_t* error) {
  // resize() value-initialises the new records, and read_count has already bounded the count.
  out.resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    read_one(r, out[i]);
    // Testing after each record lets the message name the one in which the bytes ran out.
    if (!r.ok()) {
      fail(error, "the file ends inside %s %u", what, i);
      return false;
    }
  }
  return true;
}

// With a count of 3 this accepts -1, 0, 1 and 2; other negative values are refused.
bool index_ok(int32_t index, size_t count) { return index == -1 || (index >= 0 && static_cast<size_t>(index) < count); }

// Every index of the file must name a record of the file (or be -1).
bool check_indices(const staged_map_t& s, map_decode_error_t* error) {
  // Has to run before map_decode shifts the indices, since it compares them with the sizes of the
  // file's own sections.
  for (size_t i = 0; i < s.nodes.size(); ++i) {
    const node_t& n = s.nodes[i];
    // fail() returns -1, which would turn into true in a bool function; the comma operator drops
    // it and returns false.
    for (int32_t e : {n.backward_edge, n.forward_edge})
      if (!index_ok(e, s.edges.size()))
        return fail(error, "node %zu names edge %d of %zu", i, e, s.edges.size()), false;
  }
  for (size_t i = 0; i < s.edges.size(); ++i) {
    const edge_t& e = s.edges[i];
    for (int32_t n : e.nodes)
      if (!index_ok(n, s.nodes.size()))
        return fail(error, "edge %zu names node %d of %zu", i, n, s.nodes.size()), false;
    // Sign and stamp indices exist in the road block alone, so other types are done here.
    if (e.type != EDGE_ROAD) continue;
    if (!index_ok(e.road.first_sign, s.signs.size()))
      return fail(error, "edge %zu names sign %d of %zu", i, e.road.first_sign, s.signs.size()), false;
    // The index names the first entry of a whole block, so the block's end must fit as well: with
    // blocks of four and 8 entries, 4 is accepted and 5 is refused. The sum is formed in size_t,
    // where a large index cannot overflow.
    int32_t t = e.road.first_stamp;
    if (t != -1 && (t < 0 || static_cast<size_t>(t) + stamps_per_block > s.stamps.size()))
      return fail(error, "edge %zu names stamp entries %d to %lld of %zu", i, t,
                  static_cast<long long>(t) + stamps_per_block - 1, s.stamps.size()),
             false;
  }
  for (size_t i = 0; i < s.signs.size(); ++i)
    if (!index_ok(s.signs[i].edge, s.edges.size()))
      return fail(error, "sign %zu names edge %d of %zu", i, s.signs[i].edge, s.edges.size()), false;
  return true;
}

// ---- values the builders can lay out ----

constexpr float direction_limit = 10.0f;           // node tangents are unit vectors
constexpr float profile_coef_limit = 1000.0f;      // a side profile's height factor
constexpr float item_direction_limit = 4.0f * map_coordinate_limit;  // a cut plane keeps a x + b z + c here
constexpr float box_limit = 2.0f * map_coordinate_limit;
constexpr float model_scale_limit = 1000.0f;
constexpr float model_rotation_limit = 1.0e6f;

// Names the record and the field of the first refused value.
class value_check_t {
 public:
  // The error target may be null; the checks then still decide ok(), without a text.
  explicit value_check_t(map_decode_error_t* error) : error_(error) {}
  bool ok() const { return ok_; }
  // Sets the label that later refusals quote, so it has to be called before the fields of a record
  // are checked. The label is cut at 63 characters.
  void record(const char* fmt, ...) __attribute__((format(printf, 2, 3))) {
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(record_, sizeof record_, fmt, ap);
    va_end(ap);
  }
  // "edge 3 (Road)", or "edge 3 (type 9)" for a type without a name.
  void typed_record(const char* what, size_t i, const char* name, int32_t type) {
    if (*name)
      record("%s %zu (%s)", what, i, name);
    else
      record("%s %zu (type %d)", what, i, type);
  }
  void number(const char* field, float v, float lo, float hi) {
    // After the first refusal the later checks do nothing, so callers can list their fields
    // without testing in between and the first message survives.
    if (!ok_) return;
    // NaN compares false with both limits, so the range test alone would let it through.
    if (!std::isfinite(v))
      refuse("%s: %s %.9g is not a finite number", record_, field, static_cast<double>(v));
    else if (v < lo || v > hi)
      refuse("%s: %s %.9g lies outside %.9g .. %.9g", record_, field, static_cast<double>(v),
             static_cast<double>(lo), static_cast<double>(hi));
  }
  // 64-bit arguments take signed and unsigned 32-bit fields alike without changing their value.
  void whole(const char* field, int64_t v, int64_t lo, int64_t hi) {
    if (ok_ && (v < lo || v > hi))
      refuse("%s: %s %lld lies outside %lld .. %lld", record_, field, static_cast<long long>(v),
             static_cast<long long>(lo), static_cast<long long>(hi));
  }
  void point(const char* field, const float p[3], float limit) {
    static const char* const axis[3] = {"x", "y", "z"};
    char name[64];
    for (int k = 0; k < 3 && ok_; ++k) {
      // Builds names such as "position x" for the message.
      snprintf(name, sizeof name, "%s %s", field, axis[k]);
      number(name, p[k], -limit, limit);
    }
  }
  // An empty box (a minimum above its maximum) may hold any finite values.
  void box(const bounds5_t& b) {
    char name[32];
    for (int k = 0; k < 5 && ok_; ++k) {
      // For an empty box the limits widen to the whole finite range, so number() then refuses
      // infinities and NaN alone. A NaN in either bound makes this comparison false as well, and
      // number() still catches it.
      const float lo = b.min[k] <= b.max[k] ? -box_limit : -std::numeric_limits<float>::max();
      const float hi = -lo;
      snprintf(name, sizeof name, "box minimum %d", k);
      number(name, b.min[k], lo, hi);
      snprintf(name, sizeof name, "box maximum %d", k);
      number(name, b.max[k], lo, hi);
    }
  }

 private:
  void refuse(const char* fmt, ...) __attribute__((format(printf, 2, 3))) {
    ok_ = false;
    va_list ap;
    va_start(ap, fmt);
    // Goes to vfail directly, because the arguments are already a va_list here.
    vfail(error_, fmt, ap);
    va_end(ap);
  }

  map_decode_error_t* error_;
  char record_[64] = "";
  bool ok_ = true;
};

void check_side(value_check_t& c, const side_block_t& s, const char* side) {
  char field[48];
  snprintf(field, sizeof field, "%s side quad count", side);
  // The stored count is a signed 16-bit value, so a negative one can occur and needs the lower
  // limit.
  c.whole(field, s.quad_count, 0, map_side_quad_limit);
  snprintf(field, sizeof field, "%s side profile factor", side);
  c.number(field, s.profile_coef, -profile_coef_limit, profile_coef_limit);
  snprintf(field, sizeof field, "%s side height offset", side);
  c.whole(field, s.height_offset, -static_cast<int64_t>(map_coordinate_limit),
          static_cast<int64_t>(map_coordinate_limit));
}

void check_edge(value_check_t& c, const edge_t& e) {
  // The box is checked for each edge, also for types that the switch does not know; those have no
  // further fields to check.
  c.box(e.bounds);
  const float L = map_coordinate_limit;
  switch (e.type) {
    case EDGE_ROAD:
      check_side(c, e.road.right, "right");
      check_side(c, e.road.left, "left");
      c.number("road length", e.road.length, 0.0f, L);
      break;
    case EDGE_BUILDINGS:
      c.number("buildings length", e.buildings.length, 0.0f, L);
      break;
    case EDGE_PREFAB:
      for (int k = 0; k < 6; ++k) {
        char field[48];
        snprintf(field, sizeof field, "slot %d quad count", k);
        // The quad count of a slot is packed into its terrain word and has to be extracted before
        // it can be compared.
        c.whole(field, prefab_slot_quad_count(e.prefab.slot_terrain[k]), 0, map_side_quad_limit);
        snprintf(field, sizeof field, "slot %d profile factor", k);
        c.number(field, e.prefab.slot_profile_coef[k], -profile_coef_limit, profile_coef_limit);
      }
      break;
    case EDGE_MODEL:
      c.point("rotation", e.model.rotation, model_rotation_limit);
      c.point("scale", e.model.scale, model_scale_limit);
      break;
    default:
      break;
  }
}

// Every coordinate inside the world, every field inside what the segment
// builders lay out; the first one that is not names its record and field.
bool check_values(const staged_map_t& s, map_decode_error_t* error) {
  // One checker goes through all sections, so its state carries over: a refusal in the nodes ends
  // that loop and keeps the later ones from starting.
  value_check_t c(error);
  const float L = map_coordinate_limit;
  c.record("start");
  c.point("position", s.start, L);
  for (size_t i = 0; i < s.nodes.size() && c.ok(); ++i) {
    c.record("node %zu", i);
    c.point("position", s.nodes[i].position, L);
    c.point("direction", s.nodes[i].direction, direction_limit);
  }
  for (size_t i = 0; i < s.edges.size() && c.ok(); ++i) {
    c.typed_record("edge", i, edge_type_name(s.edges[i].type), s.edges[i].type);
    check_edge(c, s.edges[i]);
  }
  for (size_t i = 0; i < s.signs.size() && c.ok(); ++i) {
    c.record("sign %zu", i);
    // The place is a fraction of the edge, from 0 at one end to 1 at the other.
    c.number("place along the edge", s.signs[i].curve_pos, 0.0f, 1.0f);
    c.number("height", s.signs[i].height, -L, L);
    c.whole("offset", s.signs[i].offset, -static_cast<int64_t>(L), static_cast<int64_t>(L));
  }
  for (size_t i = 0; i < s.stamps.size() && c.ok(); ++i) {
    c.record("stamp entry %zu", i);
    c.whole("cell x", s.stamps[i].cell_x, -map_stamp_cell_limit, map_stamp_cell_limit);
    c.whole("cell z", s.stamps[i].cell_z, -map_stamp_cell_limit, map_stamp_cell_limit);
  }
  for (size_t i = 0; i < s.items.size() && c.ok(); ++i) {
    const misc_item_t& m = s.items[i];
    c.typed_record("item", i, item_type_name(m.type), m.type);
    static const char* const points[4] = {"point 0", "point 1", "point 2", "point 3"};
    static const char* const directions[4] = {"direction 0", "direction 1", "direction 2", "direction 3"};
    // All four points and directions are checked, whether or not the item's type uses them.
    for (int k = 0; k < 4; ++k) {
      c.point(points[k], m.points[k], L);
      c.point(directions[k], m.directions[k], item_direction_limit);
    }
    c.box(m.bounds);
  }
  return c.ok();
}

void shift_bounds(bounds5_t& b, const float o[3]) {
  // Projects the offset on the same five axes that bounds5_contains tests. The axes are linear in
  // the point, so the moved box fits exactly: an offset of (100, 0, 20) adds 100, 0, 20, 60 and
  // 40.
  const float d[5] = {o[0], o[1], o[2], (o[0] + o[2]) * 0.5f, (o[0] - o[2]) * 0.5f};
  for (int k = 0; k < 5; ++k) {
    b.min[k] += d[k];
    b.max[k] += d[k];
  }
}

// -1 means no record and must survive the move: with a base of 50, 3 becomes 53 and -1 stays -1.
int32_t shifted(int32_t index, int32_t base) { return index == -1 ? -1 : index + base; }

template <class A>
bool make_room(A& array, size_t added) {
  // The sum is taken in 64 bits, and the capacity is compared with the int32_t maximum before it
  // is narrowed, so a large map plus a large import fails cleanly instead of wrapping.
  int64_t total = static_cast<int64_t>(array.count()) + static_cast<int64_t>(added);
  int64_t want = A::stepped_capacity(total);
  if (want > std::numeric_limits<int32_t>::max()) return false;
  return array.reserve(static_cast<int32_t>(want));
}

}  // namespace

// Gives an edge's size in the file. The figures repeat the layout of write_edge, so a field added
// there has to be counted here too.
size_t map_edge_bytes(int32_t type) {
  switch (type) {
    case EDGE_BUILDINGS:
      return map_edge_common_bytes + 12;
    case EDGE_ROAD:
      // Two sides of 28 bytes, the 16-bit centre material and four 4-byte values.
      return map_edge_common_bytes + 74;
    case EDGE_PREFAB:
      // 20 bytes of single fields and traffic lights, then six slots of 12.
      return map_edge_common_bytes + 92;
    case EDGE_MODEL:
      return map_edge_common_bytes + 24;
    default:
      return map_edge_common_bytes;
  }
}

size_t map_encode(const map_data_t& map, std::vector<uint8_t>& out) {
  // out may already hold bytes; the return value counts what this call adds.
  size_t start = out.size();
  byte_writer_t w(out);
  w.u32(map_file_version);
  w.u32(static_cast<uint32_t>(map.node_array.count()));
  for (int32_t i = 0; i < map.node_array.count(); ++i) write_node(w, map.node_array[i]);
  w.u32(static_cast<uint32_t>(map.edge_array.count()));
  for (int32_t i = 0; i < map.edge_array.count(); ++i) write_edge(w, map.edge_array[i]);
  w.u32(static_cast<uint32_t>(map.sign_array.count()));
  for (int32_t i = 0; i < map.sign_array.count(); ++i) write_sign(w, map.sign_array[i]);
  w.u32(static_cast<uint32_t>(map.stamp_array.count()));
  for (int32_t i = 0; i < map.stamp_array.count(); ++i) write_stamp(w, map.stamp_array[i]);
  w.u32(static_cast<uint32_t>(map.item_array.count()));
  for (int32_t i = 0; i < map.item_array.count(); ++i) write_item(w, map.item_array[i]);
  w.vec3(map.start_position);
  return out.size() - start;
}

// Returns the number of bytes read, or -1 after filling error. A null offset means a plain load:
// indices are kept as they stand in the file, which fits a map with empty arrays, and the start
// position is taken over. With an offset, even a zero one, the records are an import: they are
// moved, and their indices are shifted past the records already there. Bytes after the start
// position are not read.
int32_t map_decode(std::span<const uint8_t> bytes, const float* offset, map_data_t& map, map_decode_error_t* error,
                   bool check_fields) {
  byte_reader_t r(bytes);
  uint32_t version = r.u32();
  if (!r.ok()) return fail(error, "the file is %zu bytes long, too short for a version", bytes.size());
  if (version != map_file_version) {
    // The separate flag lets a caller tell a foreign version from a damaged file.
    if (error) {
      error->bad_version = true;
      error->version = version;
    }
    return fail(error, "version %u, not %u", version, map_file_version);
  }

  // Everything is read and checked into a staged copy before the map changes.
  staged_map_t s;
  uint32_t n = 0;
  if (!read_count(r, map_node_bytes, "nodes", &n, error) || !read_records(r, n, s.nodes, "node", read_node, error))
    return -1;
  // An edge's size depends on its type, which is not known yet, so the count is tested against the
  // common part, the smallest an edge can be.
  if (!read_count(r, map_edge_common_bytes, "edges", &n, error) ||
      !read_records(r, n, s.edges, "edge", read_edge, error))
    return -1;
  if (!read_count(r, map_sign_bytes, "signs", &n, error) || !read_records(r, n, s.signs, "sign", read_sign, error))
    return -1;
  if (!read_count(r, map_stamp_bytes, "stamp entries", &n, error) ||
      !read_records(r, n, s.stamps, "stamp entry", read_stamp, error))
    return -1;
  if (!read_count(r, map_item_bytes, "map items", &n, error) ||
      !read_records(r, n, s.items, "map item", read_item, error))
    return -1;
  r.vec3(s.start);
  if (!r.ok()) return fail(error, "the file ends inside the start position");
  // The size is returned as int32_t, so a larger one could not be reported.
  if (r.offset() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
    return fail(error, "the records take %zu bytes, more than a map may hold", r.offset());
  if (!check_indices(s, error)) return -1;
  // An import moves its records first: they must lie inside the world where they land.
  if (offset) {
    // Positions move; directions do not depend on the place and stay.
    for (node_t& d : s.nodes)
      for (int k = 0; k < 3; ++k) d.position[k] += offset[k];
    for (edge_t& d : s.edges) shift_bounds(d.bounds, offset);
    // Example for a cut plane: the line x = 5 is a = 1, b = 0, c = -5. An offset of 100 in x makes
    // c = -105, which is the line x = 105.
    for (misc_item_t& d : s.items) {
      for (auto& p : d.points)
        for (int k = 0; k < 3; ++k) p[k] += offset[k];
      shift_bounds(d.bounds, offset);
      // A cut plane's line equations a x + b z + c move with its points.
      if (d.type == ITEM_CUT_PLANE)
        for (int k = 0; k < 3; ++k)
          d.directions[k][2] -= d.directions[k][0] * offset[0] + d.directions[k][1] * offset[2];
    }
  }
  // Without check_fields the ranges go untested, but the index checks above have still been made.
  if (check_fields && !check_values(s, error)) return -1;

  // Room for all five arrays is reserved before the first record is copied, because the loops
  // below write past the present counts. If a later array cannot grow, the earlier ones may keep a
  // larger capacity, but no count or record has changed.
  if (!make_room(map.node_array, s.nodes.size()) || !make_room(map.edge_array, s.edges.size()) ||
      !make_room(map.sign_array, s.signs.size()) || !make_room(map.stamp_array, s.stamps.size()) ||
      !make_room(map.item_array, s.items.size()))
    return fail(error, "not enough memory for %zu nodes and %zu edges more", s.nodes.size(), s.edges.size());

  // The counts before the append are the bases for the shift. With 50 nodes and 20 edges in the
  // map, the file's node 0 becomes node 50, and its forward edge 3 becomes 23.
  const int32_t n0 = map.node_array.count(), e0 = map.edge_array.count(), s0 = map.sign_array.count();
  const int32_t t0 = map.stamp_array.count(), i0 = map.item_array.count();
  for (size_t i = 0; i < s.nodes.size(); ++i) {
    node_t& d = map.node_array[n0 + static_cast<int32_t>(i)];
    d = s.nodes[i];
    if (!offset) continue;
    d.backward_edge = shifted(d.backward_edge, e0);
    d.forward_edge = shifted(d.forward_edge, e0);
  }
  for (size_t i = 0; i < s.edges.size(); ++i) {
    edge_t& d = map.edge_array[e0 + static_cast<int32_t>(i)];
    d = s.edges[i];
    if (!offset) continue;
    for (int32_t& k : d.nodes) k = shifted(k, n0);
    // Other types have no sign or stamp index, so nothing in their blocks may be shifted.
    if (d.type == EDGE_ROAD) {
      d.road.first_sign = shifted(d.road.first_sign, s0);
      d.road.first_stamp = shifted(d.road.first_stamp, t0);
    }
  }
  for (size_t i = 0; i < s.signs.size(); ++i) {
    sign_t& d = map.sign_array[s0 + static_cast<int32_t>(i)];
    d = s.signs[i];
    if (offset) d.edge = shifted(d.edge, e0);
  }
  // Stamps and items hold none of the indices that check_indices covers, so they are copied as
  // they are.
  for (size_t i = 0; i < s.stamps.size(); ++i) map.stamp_array[t0 + static_cast<int32_t>(i)] = s.stamps[i];
  for (size_t i = 0; i < s.items.size(); ++i) map.item_array[i0 + static_cast<int32_t>(i)] = s.items[i];
  // The counts are raised last, once the records behind them are complete.
  map.node_array.set_count(n0 + static_cast<int32_t>(s.nodes.size()));
  map.edge_array.set_count(e0 + static_cast<int32_t>(s.edges.size()));
  map.sign_array.set_count(s0 + static_cast<int32_t>(s.signs.size()));
  map.stamp_array.set_count(t0 + static_cast<int32_t>(s.stamps.size()));
  map.item_array.set_count(i0 + static_cast<int32_t>(s.items.size()));
  // An import leaves the map's own start position in place.
  if (!offset)
    for (int k = 0; k < 3; ++k) map.start_position[k] = s.start[k];
  return static_cast<int32_t>(r.offset());
}
