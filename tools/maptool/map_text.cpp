/*
 * Turns a binary map file into editable text and back. Building splits the text into records, lets
 * a parser append each to the map's arrays, fills in sizes left as auto, then encodes the map and
 * decodes it again as a check. Dumping decodes the bytes and prints the arrays in order. Records
 * refer to each other by array index, so moving, adding or removing one shifts what the others
 * point at. What follows the map in the file travels beside it as sections: editor, routes, and
 * any remaining bytes as hex.
 */
#include "map_text.h"

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>

#include "base/bounds5.h"
#include "road/map/map_file.h"

namespace {

// ---- values ----

bool parse_int(const std::string& s, int64_t& out) {
  // The sign is peeled off first and the base picked by hand, so a leading zero does not mean
  // octal: "010" is 10, "0x10" is 16 and "-0x10" is -16.
  if (s.empty()) return false;
  const char* p = s.c_str();
  bool neg = *p == '-';
  const char* digits = neg || *p == '+' ? p + 1 : p;
  int base = (digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) ? 16 : 10;
  if (base == 16) digits += 2;
  if (!*digits) return false;
  errno = 0;
  char* end = nullptr;
  unsigned long long v = std::strtoull(digits, &end, base);
  // strtoull would take a second sign, so "--1" is refused here. The magnitude may fill 32 bits,
  // which leaves the narrower range to the caller.
  if (errno || *end || *digits == '-' || *digits == '+' || v > 0xFFFFFFFFull) return false;
  out = neg ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
  return true;
}

// Takes either a decimal number or "bits:" with the raw 32-bit pattern, the form fmt_float uses
// for infinities and NaNs: "bits:0x7f800000" is infinity.
bool parse_float(const std::string& s, float& out) {
  if (s.rfind("bits:", 0) == 0) {
    int64_t bits = 0;
    if (!parse_int(s.substr(5), bits) || bits < 0) return false;
    out = std::bit_cast<float>(static_cast<uint32_t>(bits));
    return true;
  }
  if (s.empty()) return false;
  char* end = nullptr;
  out = std::strtof(s.c_str(), &end);
  // The whole word must be used up, so "1.5m" is refused.
  return *end == 0;
}

// Empty parts are kept: "1,,2" gives three parts and an empty string gives one. Callers that check
// the number of parts then fail on the empty one when they parse it.
std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  size_t from = 0;
  for (;;) {
    size_t at = s.find(sep, from);
    parts.push_back(s.substr(from, at == std::string::npos ? std::string::npos : at - from));
    if (at == std::string::npos) return parts;
    from = at + 1;
  }
}

// Nine significant digits are enough for a float to read back to the same value. Infinities and
// NaNs go out as bits, so a NaN keeps its payload.
std::string fmt_float(float v) {
  char b[32];
  if (std::isfinite(v))
    snprintf(b, sizeof b, "%.9g", static_cast<double>(v));
  else
    snprintf(b, sizeof b, "bits:0x%08x", std::bit_cast<uint32_t>(v));
  return b;
}

std::string fmt_floats(const float* v, int n) {
  std::string s;
  for (int k = 0; k < n; ++k) s += (k ? "," : "") + fmt_float(v[k]);
  return s;
}

std::string fmt_hex(uint32_t v) {
  char b[16];
  snprintf(b, sizeof b, "0x%x", v);
  return b;
}

template <class T>
std::string fmt_ints(const T* v, int n) {
  std::string s;
  for (int k = 0; k < n; ++k) s += (k ? "," : "") + std::to_string(v[k]);
  return s;
}

// A parameter word reads best signed when its top bit is set (a -1 marker).
std::string fmt_word(uint32_t v) {
  // 0xffffffff prints as -1. Reading it back gives the same word, because the parser takes both
  // the signed and the unsigned spelling of 32 bits.
  return v >= 0x80000000u ? std::to_string(static_cast<int32_t>(v)) : std::to_string(v);
}

// ---- records of text ----

struct text_record_t {
  // The line the record began on; errors in its continued lines are reported under this number
  // too.
  int line = 0;
  std::string keyword, kind;
  std::vector<std::string> words;  // positional words after the keyword
  std::vector<std::pair<std::string, std::string>> fields;
};

// An unindented line starts a record, an indented one adds to the record above. Words are only
// sorted into kind, fields and plain words here; whether they make sense is settled by parser_t.
bool split_records(const std::string& text, std::vector<text_record_t>& out, std::string* error) {
  std::istringstream in(text);
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    ++n;
    // A '#' ends the line wherever it stands, even inside a value. This is what drops the index
    // that the dump writes after each entry.
    if (size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream words(line);
    std::string w;
    bool continued = !line.empty() && (line[0] == ' ' || line[0] == '\t');
    bool any = false;
    while (words >> w) {
      if (!any && !continued) {
        out.push_back({});
        out.back().line = n;
        out.back().keyword = w;
        any = true;
        continue;
      }
      if (out.empty()) {
        *error = "line " + std::to_string(n) + ": a continued line with no record above";
        return false;
      }
      any = true;
      text_record_t& r = out.back();
      size_t eq = w.find('=');
      if (eq == std::string::npos) {
        // Only edge and item have a kind, and only as the first plain word before any field. Other
        // plain words are kept, so that fields_t::finish can refuse them.
        if (r.fields.empty() && r.kind.empty() && (r.keyword == "edge" || r.keyword == "item"))
          r.kind = w;
        else
          r.words.push_back(w);
      } else {
        // Split at the first '=', so a value may itself contain one.
        r.fields.emplace_back(w.substr(0, eq), w.substr(eq + 1));
      }
    }
  }
  return true;
}

// Reads the fields of one record by name. A getter leaves its output alone when the field is
// absent, so callers set defaults first. Each name asked for is remembered, and finish() refuses
// the rest, which catches misspelt fields. It refers to the record and the error string without
// owning them, so both must outlive it.
class fields_t {
 public:
  fields_t(const text_record_t& r, std::string* error) : r_(r), error_(error) {}

  bool ok() const { return ok_; }
  bool has(const char* key) const {
    for (auto& f : r_.fields)
      if (f.first == key) return true;
    return false;
  }

  // On a bad or out-of-range value out keeps what it held, and the failure is seen through
  // finish().
  void i64(const char* key, int64_t lo, int64_t hi, int64_t& out) {
    const std::string* v = get(key);
    if (!v) return;
    int64_t x = 0;
    if (!parse_int(*v, x) || x < lo || x > hi) return bad(key, *v);
    out = x;
  }
  // The range covers both spellings of 32 bits, so -1 and 4294967295 store the same word. The
  // current value goes in as x, so an absent field gives it back unchanged.
  void i32(const char* key, int32_t& out) {
    int64_t x = out;
    i64(key, INT32_MIN, UINT32_MAX, x);
    out = static_cast<int32_t>(static_cast<uint32_t>(x));
  }
  void u32(const char* key, uint32_t& out) {
    int32_t x = static_cast<int32_t>(out);
    i32(key, x);
    out = static_cast<uint32_t>(x);
  }
  // As with 32 bits, -1 and 65535 are the same value here; 65536 is refused.
  void i16(const char* key, int16_t& out) {
    int64_t x = out;
    i64(key, INT16_MIN, UINT16_MAX, x);
    out = static_cast<int16_t>(static_cast<uint16_t>(x));
  }
  void u16(const char* key, uint16_t& out) {
    int16_t x = static_cast<int16_t>(out);
    i16(key, x);
    out = static_cast<uint16_t>(x);
  }
  void f32(const char* key, float& out) {
    const std::string* v = get(key);
    if (v && !parse_float(*v, out)) bad(key, *v);
  }
  // Exactly n floats.
  void floats(const char* key, float* out, size_t n) {
    const std::string* v = get(key);
    if (!v) return;
    std::vector<std::string> parts = split(*v, ',');
    if (parts.size() != n) return bad(key, *v);
    for (size_t k = 0; k < n; ++k)
      if (!parse_float(parts[k], out[k])) return bad(key, *v);
  }
  // Between min_n and max_n whole numbers; false when the field is absent or bad.
  bool ints(const char* key, std::vector<int64_t>& out, size_t min_n, size_t max_n) {
    const std::string* v = get(key);
    if (!v) return false;
    out.clear();
    // An empty value is a list of no numbers. Without this test split would hand back one empty
    // part, and a route printed with "edges=" could not be read again.
    if (!v->empty())
      for (const std::string& p : split(*v, ',')) {
        int64_t x = 0;
        if (!parse_int(p, x) || x < INT32_MIN || x > UINT32_MAX) return bad(key, *v), false;
        out.push_back(x);
      }
    if (out.size() < min_n || out.size() > max_n) return bad(key, *v), false;
    return true;
  }
  // The text of a field that its caller parses itself, or null.
  const std::string* raw(const char* key) { return get(key); }
  // True when the field is absent or says "auto". Any other value gives false and is not marked as
  // asked for, so the caller has to read it next or finish() will call it unknown.
  bool is_auto(const char* key) {
    const std::string* v = peek(key);
    if (!v || *v != "auto") return !v;
    get(key);
    return true;
  }
  // Every field must have been asked for.
  bool finish() {
    for (auto& f : r_.fields)
      if (!used_.count(f.first)) fail("unknown field " + f.first);
    if (!r_.words.empty()) fail("unexpected word " + r_.words[0]);
    return ok_;
  }
  void fail(const std::string& cause) {
    // Only the first cause is kept, since later ones may just follow from it.
    if (ok_) *error_ = "line " + std::to_string(r_.line) + ": " + cause;
    ok_ = false;
  }

 private:
  // Looks without marking the field as used. Of a repeated field the first one counts.
  const std::string* peek(const char* key) const {
    for (auto& f : r_.fields)
      if (f.first == key) return &f.second;
    return nullptr;
  }
  const std::string* get(const char* key) {
    used_.insert(key);
    return peek(key);
  }
  void bad(const char* key, const std::string& v) { fail(std::string("bad value ") + key + "=" + v); }

  const text_record_t& r_;
  std::string* error_;
  std::set<std::string> used_;
  bool ok_ = true;
};

// The position in the table is the type number stored in the map, so a name must stay in the slot
// of its type. Slot 0 has no name.
const char* const item_kinds[ITEM_TYPE_COUNT] = {
    nullptr,     "sky_switch",   "gas_station", "service",    "truck_stop", "scales", "cut_plane", "mover",
    "particles", "headquarters", "dealer",      "no_weather", "city",       "hinge",  "hotel",     "custom_stop"};
const char* const edge_kinds[] = {nullptr, "buildings", "road", "prefab", "model"};

// The slot of the name, or -1 when no slot holds it; empty slots are skipped before the
// comparison.
int32_t kind_type(const std::string& kind, const char* const* names, int n) {
  for (int t = 0; t < n; ++t)
    if (names[t] && kind == names[t]) return t;
  return -1;
}

void widen(bounds5_t& b, float by) {
  for (int k = 0; k < 5; ++k) {
    b.min[k] -= by;
    b.max[k] += by;
  }
}

float distance(const float* a, const float* b) {
  double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz));
}

// ---- parsing each kind ----

bool parse_side_value(const std::string& text, side_block_t& s) {
  // Twelve values in the order fmt_side writes them: the ninth is a float, the last a 32-bit
  // number and the others 16-bit. The two functions have to change together.
  std::vector<std::string> p = split(text, ',');
  if (p.size() != 12) return false;
  int64_t v[12] = {};
  for (int k = 0; k < 12; ++k) {
    // The float is skipped here and read after the loop; v[8] stays 0 and is not used.
    if (k == 8) continue;
    if (!parse_int(p[k], v[k])) return false;
    int64_t lo = k == 11 ? INT32_MIN : INT16_MIN, hi = k == 11 ? UINT32_MAX : UINT16_MAX;
    if (v[k] < lo || v[k] > hi) return false;
  }
  if (!parse_float(p[8], s.profile_coef)) return false;
  int16_t* shorts[] = {&s.railing,        &s.railing_offset,   &s.model,      &s.model_offset,
                       &s.model_distance, &s.terrain_material, &s.quad_count, &s.terrain_profile};
  // Going through uint16_t keeps the low 16 bits, so 65535 and -1 both end up as -1.
  for (int k = 0; k < 8; ++k) *shorts[k] = static_cast<int16_t>(static_cast<uint16_t>(v[k]));
  s.vegetation = static_cast<int16_t>(static_cast<uint16_t>(v[9]));
  s.sidewalk = static_cast<int16_t>(static_cast<uint16_t>(v[10]));
  s.height_offset = static_cast<int32_t>(static_cast<uint32_t>(v[11]));
  return true;
}

std::string fmt_side(const side_block_t& s) {
  return std::to_string(s.railing) + "," + std::to_string(s.railing_offset) + "," + std::to_string(s.model) + "," +
         std::to_string(s.model_offset) + "," + std::to_string(s.model_distance) + "," +
         std::to_string(s.terrain_material) + "," + std::to_string(s.quad_count) + "," +
         std::to_string(s.terrain_profile) + "," + fmt_float(s.profile_coef) + "," + std::to_string(s.vegetation) +
         "," + std::to_string(s.sidewalk) + "," + std::to_string(s.height_offset);
}

// Applies records one by one to the map and its sections. Entries are appended in the order of the
// text, which gives them their indices. Call record() for each record, then finish() once, because
// automatic sizes and the number of routes need the whole text.
class parser_t {
 public:
  parser_t(map_data_t& map, map_sections_t& sections, std::string* error)
      : map_(map), sections_(sections), error_(error) {}

  bool record(const text_record_t& r) {
    // A new reader for each record, so the names asked for and the failure state do not carry over
    // to the next one.
    fields_t f(r, error_);
    if (r.keyword == "version")
      return positional(r, f, [&](const std::string& w) {
        int64_t v = 0;
        if (!parse_int(w, v) || v < 0) return false;
        sections_.version = static_cast<uint32_t>(v);
        return true;
      });
    if (r.keyword == "start")
      return positional(r, f, [&](const std::string& w) {
        std::vector<std::string> p = split(w, ',');
        if (p.size() != 3) return false;
        for (int k = 0; k < 3; ++k)
          if (!parse_float(p[k], map_.start_position[k])) return false;
        return true;
      });
    if (r.keyword == "node")
      node(f);
    else if (r.keyword == "edge")
      edge(r, f);
    else if (r.keyword == "sign")
      sign(f);
    else if (r.keyword == "stamp")
      stamp(f);
    else if (r.keyword == "item")
      item(r, f);
    else if (r.keyword == "editor")
      editor(f);
    else if (r.keyword == "routes")
      sections_.has_routes = true;
    else if (r.keyword == "dock")
      dock(f);
    else if (r.keyword == "route")
      route(f);
    else if (r.keyword == "tail")
      tail(f);
    else
      f.fail("unknown record " + r.keyword);
    return f.finish();
  }

  // After every record: the sizes that only the whole text settles.
  bool finish() {
    size_t n = sections_.plans.dock_edges.size();
    // There is one route for each pair of docks: 4 docks need 4 * 3 / 2 = 6. No docks need none.
    if (sections_.has_routes && sections_.plans.routes.size() != n * (n - (n ? 1 : 0)) / 2) {
      *error_ = std::to_string(n) + " docks need " + std::to_string(n * (n ? n - 1 : 0) / 2) + " routes, not " +
                std::to_string(sections_.plans.routes.size());
      return false;
    }
    // Left until now because an edge may name nodes that come later in the text.
    for (const pending_t& p : pending_) auto_fill(p);
    return true;
  }

 private:
  // An edge or item whose bounds or length may have to be computed. The index is into edge_array
  // when edge is set, otherwise into item_array.
  struct pending_t {
    bool edge;
    int32_t index;
    bool bounds, length;
  };

  template <class F>
  bool positional(const text_record_t& r, fields_t& f, F take) {
    // For lines with exactly one plain word and no fields. The lambda stores the value and returns
    // false to refuse it.
    if (r.words.size() != 1 || !r.fields.empty() || !take(r.words[0])) {
      f.fail("bad " + r.keyword + " line");
      return false;
    }
    return true;
  }

  void node(fields_t& f) {
    int32_t i = map_.node_array.append();
    node_t& n = map_.node_array[i];
    // -1 stands for no entry, as 0 is a valid index. It is set before the fields are read, so a
    // node may leave these out.
    n.backward_edge = n.forward_edge = n.road_name = -1;
    f.floats("pos", n.position, 3);
    f.floats("dir", n.direction, 3);
    f.i32("back", n.backward_edge);
    f.i32("fwd", n.forward_edge);
    f.u32("flags", n.flags);
    f.i32("road_name", n.road_name);
  }

  // A type is given by name or as type=N, not both. The number form lets types without a name,
  // which the printers write that way, be read back.
  int32_t type_of(const text_record_t& r, fields_t& f, const char* const* names, int n) {
    int64_t t = -1;
    if (f.has("type")) {
      if (!r.kind.empty()) f.fail("a kind and a type");
      f.i64("type", INT32_MIN, INT32_MAX, t);
      return static_cast<int32_t>(t);
    }
    t = kind_type(r.kind, names, n);
    if (t < 0) f.fail("unknown kind " + r.kind);
    return static_cast<int32_t>(t);
  }

  void edge(const text_record_t& r, fields_t& f) {
    int32_t type = type_of(r, f, edge_kinds, 5);
    int32_t i = map_.edge_array.append();
    edge_t& e = map_.edge_array[i];
    e.type = type;
    e.segment = -1;
    // Slots the text does not fill stay at -1: "nodes=4,7" sets two and leaves four unused.
    for (int32_t& n : e.nodes) n = -1;
    std::vector<int64_t> nodes;
    if (f.ints("nodes", nodes, 0, 6))
      for (size_t k = 0; k < nodes.size(); ++k) e.nodes[k] = static_cast<int32_t>(nodes[k]);
    f.i32("look", e.look);
    f.i32("material", e.material);
    f.u32("flags", e.flags);
    // An absent bounds field counts as auto, so a hand-written edge needs neither bounds nor
    // length.
    pending_t p{true, i, f.is_auto("bounds"), false};
    if (!p.bounds) bounds_field(f, e.bounds);
    switch (type) {
      case EDGE_ROAD: {
        road_area_t& a = e.road;
        // Both sides get their defaults before the text is read, so a road may give only one of
        // them.
        a.right = a.left = {-1, 0, -1, 0, 0, 0, 0, 0, 1.0f, -1, 0, 0};
        side("right", f, a.right);
        side("left", f, a.left);
        f.u16("centre_material", a.centre_material);
        p.length = f.is_auto("length");
        if (!p.length) f.f32("length", a.length);
        f.i32("component", a.component);
        a.first_sign = a.first_stamp = -1;
        f.i32("first_sign", a.first_sign);
        f.i32("first_stamp", a.first_stamp);
        break;
      }
      case EDGE_BUILDINGS:
        p.length = f.is_auto("length");
        if (!p.length) f.f32("length", e.buildings.length);
        e.buildings.first_look = -1;
        f.i32("first_look", e.buildings.first_look);
        f.i32("seed", e.buildings.seed);
        break;
      case EDGE_PREFAB: {
        prefab_area_t& a = e.prefab;
        // These stand when the text is silent, and each must be set before its field is read, or
        // it would overwrite the value given.
        a.dock_number = 65535;
        a.company = -1;
        for (int16_t& m : a.traffic_light_models) m = -1;
        for (int k = 0; k < 6; ++k) {
          a.slot_profile_coef[k] = 1;
          a.slot_vegetation[k] = -1;
        }
        f.u16("dock", a.dock_number);
        f.i16("company", a.company);
        std::vector<int64_t> lights;
        if (f.ints("lights", lights, 4, 4))
          for (int k = 0; k < 4; ++k) a.traffic_light_models[k] = static_cast<int16_t>(lights[k]);
        f.u16("use_lights", a.traffic_lights);
        f.i16("origin", a.origin);
        f.i16("rot_y", a.rotation_y);
        f.i16("rot_z", a.rotation_z);
        for (int k = 0; k < 6; ++k) slot(k, f, a);
        break;
      }
      case EDGE_MODEL:
        for (float& s : e.model.scale) s = 1;
        f.floats("rotation", e.model.rotation, 3);
        f.floats("scale", e.model.scale, 3);
        break;
      // A type without a case takes only the common fields; any other field makes finish() refuse
      // the record.
      default:
        break;
    }
    if (type == EDGE_PREFAB) e.prefab_word = -1;
    // Queued even when nothing is automatic; auto_fill then leaves the edge as it is.
    pending_.push_back(p);
  }

  void side(const char* key, fields_t& f, side_block_t& s) {
    const std::string* v = f.raw(key);
    if (v && !parse_side_value(*v, s)) f.fail(std::string("bad value ") + key + "=" + *v);
  }

  static void bounds_field(fields_t& f, bounds5_t& b) {
    // The present box is loaded first, so a field that is refused changes nothing. The order is
    // five minima, then five maxima, as fmt_bounds prints them.
    float v[10];
    for (int k = 0; k < 5; ++k) {
      v[k] = b.min[k];
      v[k + 5] = b.max[k];
    }
    f.floats("bounds", v, 10);
    for (int k = 0; k < 5; ++k) {
      b.min[k] = v[k];
      b.max[k] = v[k + 5];
    }
  }

  void slot(int k, fields_t& f, prefab_area_t& a) {
    std::string key = "slot" + std::to_string(k);
    const std::string* v = f.raw(key.c_str());
    if (!v) return;
    // Four values, the third a float.
    std::vector<std::string> parts = split(*v, ',');
    int64_t w = 0, m = 0, veg = 0;
    // The 32-bit word and both 16-bit numbers may be written signed or unsigned. The first, second
    // and fourth values are stored only once all four have passed.
    if (parts.size() != 4 || !parse_int(parts[0], w) || w < INT32_MIN || w > UINT32_MAX || !parse_int(parts[1], m) ||
        m < INT16_MIN || m > UINT16_MAX || !parse_float(parts[2], a.slot_profile_coef[k]) ||
        !parse_int(parts[3], veg) || veg < INT16_MIN || veg > UINT16_MAX) {
      f.fail("bad value " + key + "=" + *v);
      return;
    }
    a.slot_terrain[k] = static_cast<uint32_t>(w);
    a.slot_terrain_material[k] = static_cast<int16_t>(static_cast<uint16_t>(m));
    a.slot_vegetation[k] = static_cast<int16_t>(static_cast<uint16_t>(veg));
  }

  void sign(fields_t& f) {
    int32_t i = map_.sign_array.append();
    sign_t& s = map_.sign_array[i];
    // The default position, kept unless pos= is given.
    s.curve_pos = 0.5f;
    f.i32("def", s.sign_def);
    f.i32("edge", s.edge);
    f.i32("offset", s.offset);
    std::vector<int64_t> v;
    if (f.ints("boards", v, 3, 3))
      for (int k = 0; k < 3; ++k) s.boards[k] = static_cast<uint32_t>(v[k]);
    // The cast through uint32_t keeps the bit pattern, so both spellings of a 32-bit value are
    // stored alike.
    if (f.ints("second", v, 3, 3))
      for (int k = 0; k < 3; ++k) s.second_cities[k] = static_cast<int32_t>(static_cast<uint32_t>(v[k]));
    f.u32("selector", s.selector);
    f.f32("pos", s.curve_pos);
    f.f32("height", s.height);
  }

  void stamp(fields_t& f) {
    int32_t i = map_.stamp_array.append();
    stamp_t& s = map_.stamp_array[i];
    s.stamp_def = s.material = -1;
    f.i32("def", s.stamp_def);
    f.i32("material", s.material);
    std::vector<int64_t> v;
    if (f.ints("cell", v, 2, 2)) {
      s.cell_x = static_cast<int32_t>(static_cast<uint32_t>(v[0]));
      s.cell_z = static_cast<int32_t>(static_cast<uint32_t>(v[1]));
    }
  }

  void item(const text_record_t& r, fields_t& f) {
    int32_t type = type_of(r, f, item_kinds, ITEM_TYPE_COUNT);
    int32_t i = map_.item_array.append();
    misc_item_t& m = map_.item_array[i];
    m.type = type;
    m.editor_point = -1;
    for (int k = 0; k < 4; ++k) {
      // Builds the names p0 to p3 and d0 to d3. fields_t copies each name it is asked for, so
      // these strings may go away after the loop body.
      std::string p = "p" + std::to_string(k), d = "d" + std::to_string(k);
      f.floats(p.c_str(), m.points[k], 3);
      f.floats(d.c_str(), m.directions[k], 3);
    }
    std::vector<int64_t> v;
    if (f.ints("params", v, 8, 8))
      for (int k = 0; k < 8; ++k) m.params[k] = static_cast<uint32_t>(v[k]);
    f.u32("flags", m.flags);
    pending_t p{false, i, f.is_auto("bounds"), false};
    if (!p.bounds) bounds_field(f, m.bounds);
    pending_.push_back(p);
  }

  void editor(fields_t& f) {
    // The record's presence alone creates the section; both of its fields may be left out.
    sections_.has_editor = true;
    f.floats("camera", sections_.editor.camera, 3);
    f.f32("zoom", sections_.editor.zoom);
  }

  void dock(fields_t& f) {
    // A dock or a route implies the routes section. The bare "routes" line matters when there are
    // no docks, to tell an empty section from none at all.
    sections_.has_routes = true;
    int64_t e = 0;
    // has() only looks; the read below is what marks the field as used.
    if (!f.has("edge")) f.fail("a dock without edge=");
    f.i64("edge", 0, UINT32_MAX, e);
    sections_.plans.dock_edges.push_back(static_cast<uint32_t>(e));
  }

  void route(fields_t& f) {
    sections_.has_routes = true;
    route_plan_t r;
    int64_t len = 0;
    f.i64("length", 0, UINT32_MAX, len);
    r.length = static_cast<uint32_t>(len);
    std::vector<int64_t> e, m;
    f.ints("edges", e, 0, 65535);
    f.ints("metres", m, 0, 65535);
    // The two lists run in parallel, one metres value for each edge id, so their lengths must
    // agree.
    if (e.size() != m.size()) f.fail("edges and metres differ in count");
    // ints() lets through any 32-bit value, negative ones too, so the narrower limits are checked
    // here before the values are cut down to size.
    for (int64_t x : e)
      if (x < 0 || x > 65535) f.fail("route edge ids are 16-bit");
    for (int64_t x : m)
      if (x < 0 || x > UINT32_MAX) f.fail("route metres are 32-bit");
    for (int64_t x : e) r.edges.push_back(static_cast<uint16_t>(x));
    for (int64_t x : m) r.metres.push_back(static_cast<uint32_t>(x));
    sections_.plans.routes.push_back(std::move(r));
  }

  void tail(fields_t& f) {
    const std::string* v = f.raw("hex");
    if (!v || v->size() % 2) {
      f.fail("tail needs hex= with whole bytes");
      return;
    }
    // Each pair of digits is one byte: "0aff" adds 10 and 255. Several tail records add up in
    // order, and an empty hex= adds nothing.
    for (size_t k = 0; k < v->size(); k += 2) {
      int64_t b = 0;
      if (!parse_int("0x" + v->substr(k, 2), b)) {
        f.fail("bad hex in tail");
        return;
      }
      sections_.tail.push_back(static_cast<uint8_t>(b));
    }
  }

  void auto_fill(const pending_t& p) {
    if (p.edge) {
      edge_t& e = map_.edge_array[p.index];
      if (p.bounds) {
        // Starts from the reset box and takes in each node that exists; unused slots hold -1 and
        // are passed over.
        bounds5_reset(e.bounds);
        for (int32_t n : e.nodes)
          if (map_.node_array.valid(n)) bounds5_extend(e.bounds, map_.node_array[n].position);
        // Only a box that took in a node is widened. Nodes from 100 to 300 along an axis give
        // -1900 to 2300. An edge with no valid node keeps the reset box.
        if (e.bounds.min[0] <= e.bounds.max[0]) widen(e.bounds, 2000);
      }
      if (p.length) {
        // The straight line between the first two nodes, or 0 when either is missing. Only roads
        // and buildings ask for a length, so an edge that is not a road is buildings below.
        float len = 0;
        if (map_.node_array.valid(e.nodes[0]) && map_.node_array.valid(e.nodes[1]))
          len = distance(map_.node_array[e.nodes[0]].position, map_.node_array[e.nodes[1]].position);
        (e.type == EDGE_ROAD ? e.road.length : e.buildings.length) = len;
      }
      return;
    }
    misc_item_t& m = map_.item_array[p.index];
    if (!p.bounds) return;
    bounds5_reset(m.bounds);
    const float* c = m.points[0];
    if (m.type == ITEM_CITY || m.type == ITEM_NO_WEATHER) {
      bool city = m.type == ITEM_CITY;
      // A city's parameters are full widths and are halved, so 400 reaches 200 to each side. The
      // other type's are already half widths and are used as they stand.
      float hx = city ? item_param(m, 1) * 0.5f : static_cast<float>(item_param(m, 5));
      float hz = city ? item_param(m, 2) * 0.5f : static_cast<float>(item_param(m, 6));
      float hy = city ? 10000.0f : 1000.0f;
      // Bit 0 of k picks the end in x and z, bit 1 the top or bottom. q has x and z on the same
      // side of the centre and r on opposite sides, so together they visit all eight corners.
      for (int k = 0; k < 4; ++k) {
        const float q[3] = {c[0] + (k & 1 ? hx : -hx), c[1] + (k & 2 ? hy : -hy), c[2] + (k & 1 ? hz : -hz)};
        const float r[3] = {c[0] + (k & 1 ? hx : -hx), c[1] + (k & 2 ? hy : -hy), c[2] + (k & 1 ? -hz : hz)};
        bounds5_extend(m.bounds, q);
        bounds5_extend(m.bounds, r);
      }
      return;
    }
    // How many of the four points count: one for most types, so that unused points do not stretch
    // the box. A mover has one more point than segments: 2 segments use 3 points, and 0 is treated
    // as 1.
    int used = 1;
    if (m.type == ITEM_SKY_SWITCH || m.type == ITEM_CUT_PLANE) used = 2;
    if (m.type == ITEM_MOVER) {
      int segments = static_cast<int>(m.flags & MOVER_SEGMENTS_MASK);
      used = (segments < 1 ? 1 : segments) + 1;
    }
    for (int k = 0; k < used; ++k) bounds5_extend(m.bounds, m.points[k]);
  }

 private:
  map_data_t& map_;
  map_sections_t& sections_;
  std::string* error_;
  std::vector<pending_t> pending_;
};

}  // namespace

namespace {

// ---- printing ----

std::string fmt_bounds(const bounds5_t& b) { return fmt_floats(b.min, 5) + "," + fmt_floats(b.max, 5); }

// Writes an edge in the form parser_t::edge reads. The lines after the first are indented, which
// makes them part of the same record, and a field added here needs its counterpart there.
void print_edge(std::ostream& o, const edge_t& e, int32_t index) {
  // A type outside the named range goes out as type=N, so the number survives the round trip; only
  // its common fields are printed.
  const char* kind = e.type >= EDGE_BUILDINGS && e.type <= EDGE_MODEL ? edge_kinds[e.type] : nullptr;
  o << "edge " << (kind ? kind : "type=" + std::to_string(e.type)) << " nodes=" << fmt_ints(e.nodes, 6)
    << " look=" << e.look << " material=" << e.material << " flags=" << fmt_hex(e.flags) << "  # " << index << "\n";
  o << "  bounds=" << fmt_bounds(e.bounds) << "\n";
  switch (e.type) {
    case EDGE_BUILDINGS:
      o << "  length=" << fmt_float(e.buildings.length) << " first_look=" << e.buildings.first_look
        << " seed=" << e.buildings.seed << "\n";
      break;
    case EDGE_ROAD: {
      const road_area_t& a = e.road;
      o << "  right=" << fmt_side(a.right) << "\n  left=" << fmt_side(a.left) << "\n";
      o << "  centre_material=" << a.centre_material << " length=" << fmt_float(a.length)
        << " component=" << a.component << " first_sign=" << a.first_sign << " first_stamp=" << a.first_stamp << "\n";
      break;
    }
    case EDGE_PREFAB: {
      const prefab_area_t& a = e.prefab;
      o << "  dock=" << a.dock_number << " company=" << a.company << " lights=" << fmt_ints(a.traffic_light_models, 4)
        << " use_lights=" << a.traffic_lights << " origin=" << a.origin << " rot_y=" << a.rotation_y
        << " rot_z=" << a.rotation_z << "\n";
      for (int k = 0; k < 6; ++k)
        o << "  slot" << k << "=" << fmt_hex(a.slot_terrain[k]) << "," << a.slot_terrain_material[k] << ","
          << fmt_float(a.slot_profile_coef[k]) << "," << a.slot_vegetation[k] << "\n";
      break;
    }
    case EDGE_MODEL:
      o << "  rotation=" << fmt_floats(e.model.rotation, 3) << " scale=" << fmt_floats(e.model.scale, 3) << "\n";
      break;
    default:
      break;
  }
}

void print_item(std::ostream& o, const misc_item_t& m, int32_t index) {
  // Type 0 is inside the table but has no name, so it is printed as a number as well.
  const char* kind = m.type > 0 && m.type < ITEM_TYPE_COUNT ? item_kinds[m.type] : nullptr;
  o << "item " << (kind ? kind : "type=" + std::to_string(m.type)) << " flags=" << fmt_hex(m.flags) << " params=";
  for (int k = 0; k < 8; ++k) o << (k ? "," : "") << fmt_word(m.params[k]);
  o << "  # " << index << "\n";
  for (int k = 0; k < 4; ++k)
    o << "  p" << k << "=" << fmt_floats(m.points[k], 3) << " d" << k << "=" << fmt_floats(m.directions[k], 3) << "\n";
  o << "  bounds=" << fmt_bounds(m.bounds) << "\n";
}

// ---- sections ----

uint32_t get_u32(const uint8_t* p) {
  // Puts the bytes together lowest first, whatever the byte order of the machine: 02 01 00 00 is
  // 258.
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

bool map_sections_encode(const map_sections_t& s, std::vector<uint8_t>& out, std::string* error) {
  // Collected aside and appended to out at the very end, so a failure leaves out as it was.
  std::vector<uint8_t> bytes;
  const char* cause = nullptr;
  if (s.has_editor) {
    bytes.resize(editor_section_size);
    editor_section_encode(s.editor, bytes.data());
    editor_section_t back;
    // Decoded again at once, because map_sections_decode knows the section only by whether this
    // call accepts the bytes. One that it refuses would come back as something else.
    if (!editor_section_decode(bytes.data(), bytes.size(), back, &cause)) {
      if (error) *error = cause;
      return false;
    }
  }
  if (s.has_routes) {
    std::vector<uint8_t> routes;
    if (!route_plan_encode(s.plans, routes, &cause)) {
      if (error) *error = cause;
      return false;
    }
    bytes.insert(bytes.end(), routes.begin(), routes.end());
  }
  // Editor, routes, tail: the order in which map_sections_decode looks for them.
  bytes.insert(bytes.end(), s.tail.begin(), s.tail.end());
  out.insert(out.end(), bytes.begin(), bytes.end());
  return true;
}

void map_sections_decode(std::span<const uint8_t> rest, map_sections_t& s) {
  size_t at = 0;
  const char* cause = nullptr;
  // A refusal here is not an error. It means the section is absent, and the same bytes are then
  // tried as routes.
  if (editor_section_decode(rest.data(), rest.size(), s.editor, &cause)) {
    s.has_editor = true;
    at = editor_section_size;
  }
  size_t used = 0;
  if (route_plan_decode(rest.data() + at, rest.size() - at, s.plans, &used, &cause)) {
    s.has_routes = true;
    at += used;
  }
  // Whatever neither decoder took is kept byte for byte, so a dump followed by a build does not
  // lose it.
  s.tail.assign(rest.begin() + static_cast<long>(at), rest.end());
}

bool map_text_parse(const std::string& text, map_data_t& map, map_sections_t& sections, std::string* error) {
  std::string ignored;
  // Lets everything below write a cause without testing for null.
  if (!error) error = &ignored;
  std::vector<text_record_t> records;
  if (!split_records(text, records, error)) return false;
  parser_t p(map, sections, error);
  // Stops at the first bad record; map and sections then hold what was read up to there.
  for (const text_record_t& r : records)
    if (!p.record(r)) return false;
  return p.finish();
}

std::string map_text_print(const map_data_t& map, const map_sections_t& s) {
  std::ostringstream o;
  o << "# " << map.node_array.count() << " nodes, " << map.edge_array.count() << " edges, " << map.sign_array.count()
    << " signs, " << map.stamp_array.count() << " stamp entries, " << map.item_array.count() << " map items\n";
  // Printed only when it differs from the current version, so ordinary dumps have no such line.
  if (s.version != map_file_version) o << "version " << s.version << "\n";
  o << "start " << fmt_floats(map.start_position, 3) << "\n";
  // The arrays are printed in index order and nothing is skipped, since the parser numbers entries
  // by their place in the text. The index after '#' is only for the person reading.
  for (int32_t i = 0; i < map.node_array.count(); ++i) {
    const node_t& n = map.node_array[i];
    o << "node pos=" << fmt_floats(n.position, 3) << " dir=" << fmt_floats(n.direction, 3)
      << " back=" << n.backward_edge << " fwd=" << n.forward_edge << " flags=" << fmt_hex(n.flags)
      << " road_name=" << n.road_name << "  # " << i << "\n";
  }
  for (int32_t i = 0; i < map.edge_array.count(); ++i) print_edge(o, map.edge_array[i], i);
  for (int32_t i = 0; i < map.sign_array.count(); ++i) {
    const sign_t& g = map.sign_array[i];
    o << "sign def=" << g.sign_def << " edge=" << g.edge << " offset=" << g.offset << " boards=" << fmt_hex(g.boards[0])
      << "," << fmt_hex(g.boards[1]) << "," << fmt_hex(g.boards[2]) << " second=" << fmt_ints(g.second_cities, 3)
      << " selector=" << fmt_hex(g.selector) << " pos=" << fmt_float(g.curve_pos) << " height=" << fmt_float(g.height)
      << "  # " << i << "\n";
  }
  for (int32_t i = 0; i < map.stamp_array.count(); ++i) {
    const stamp_t& t = map.stamp_array[i];
    o << "stamp def=" << t.stamp_def << " material=" << t.material << " cell=" << t.cell_x << "," << t.cell_z << "  # "
      << i << "\n";
  }
  for (int32_t i = 0; i < map.item_array.count(); ++i) print_item(o, map.item_array[i], i);
  if (s.has_editor)
    o << "editor camera=" << fmt_floats(s.editor.camera, 3) << " zoom=" << fmt_float(s.editor.zoom) << "\n";
  if (s.has_routes) {
    // Written even when there are no docks, so that an empty section is there again after a build.
    o << "routes  # " << s.plans.dock_edges.size() << " docks\n";
    for (uint32_t d : s.plans.dock_edges) o << "dock edge=" << d << "\n";
    for (const route_plan_t& r : s.plans.routes)
      o << "route length=" << r.length << " edges=" << fmt_ints(r.edges.data(), static_cast<int>(r.edges.size()))
        << " metres=" << fmt_ints(r.metres.data(), static_cast<int>(r.metres.size())) << "\n";
  }
  if (!s.tail.empty()) {
    // The whole tail is one word without blanks, because the splitter would take a second piece
    // for a stray word.
    o << "tail hex=";
    char b[3];
    for (uint8_t c : s.tail) {
      snprintf(b, sizeof b, "%02x", c);
      o << b;
    }
    o << "\n";
  }
  return o.str();
}

bool map_text_build(const std::string& text, std::vector<uint8_t>& out, std::string* error, bool check_fields) {
  map_data_t map;
  map_sections_t sections;
  if (!map_text_parse(text, map, sections, error)) return false;
  // Cleared only after the text has parsed; a parse error leaves out alone.
  out.clear();
  map_encode(map, out);
  // A map the game would refuse is refused here, where the line can still be fixed.
  map_data_t check;
  map_decode_error_t why;
  if (map_decode(out, nullptr, check, &why, check_fields) < 0) {
    if (error) *error = why.cause;
    return false;
  }
  // Done after the check, so that map_decode sees the version map_encode wrote and a text with
  // another version can still be built. The number goes into the first four bytes, lowest first.
  for (int k = 0; k < 4; ++k) out[k] = static_cast<uint8_t>(sections.version >> (8 * k));
  return map_sections_encode(sections, out, error);
}

bool map_text_dump(std::span<const uint8_t> bytes, std::string& text, std::string* error) {
  if (bytes.size() < 4) {
    if (error) *error = "too short for a map file";
    return false;
  }
  // Another version is read as if it were this one, so that test files dump too.
  std::vector<uint8_t> copy(bytes.begin(), bytes.end());
  map_sections_t sections;
  // The real version is saved before the copy's first four bytes are overwritten, so the text can
  // state it and a build can put it back.
  sections.version = get_u32(copy.data());
  for (int k = 0; k < 4; ++k) copy[k] = static_cast<uint8_t>(map_file_version >> (8 * k));
  map_data_t map;
  map_decode_error_t why;
  // On success n is how many bytes the map took, and the sections start right after them. A
  // negative n is a failure, with the cause in why.
  int32_t n = map_decode(copy, nullptr, map, &why, false);
  if (n < 0) {
    if (error) *error = why.cause;
    return false;
  }
  // Taken from the original bytes; the copy differs from them only in the first four.
  map_sections_decode(std::span<const uint8_t>(bytes).subspan(static_cast<size_t>(n)), sections);
  text = map_text_print(map, sections);
  return true;
}
