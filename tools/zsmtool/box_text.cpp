// The text of zsmtool, read line by line into model and animation records.
#include "box_text.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <vector>

#include "vx/math.h"

namespace zsmtool {

namespace {

// Turns lines of text into model and animation records and generates the triangles of the shapes a
// model names. Both parsers pull one line's words at a time from a shared reader, branch on the
// first word and fill a local record, which is moved to the caller after the final check passes,
// so a failed parse leaves the caller's record as it was. Shape commands append to the last part,
// then rework the texture coordinates from the vertex count noted just before. Lines refer to
// earlier ones by name or slot, so their order matters.
struct line_reader_t {
  line_reader_t(const std::string& text, const std::string& file) : in(text), name(file) {}
  std::istringstream in;
  std::string name;
  int number = 0;
  std::vector<std::string> words;

  // Skips lines left without words and returns false at the end of the input. The line number then
  // stays at the last line read, so an error found after the loop is reported there, or at 0 for
  // an empty text.
  bool next() {
    std::string line;
    while (std::getline(in, line)) {
      ++number;
      // The cut is made before splitting into words, so a '#' inside a name or path ends it too:
      // "a#b" reads as "a".
      if (size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
      std::istringstream ws(line);
      words.clear();
      for (std::string w; ws >> w;) words.push_back(w);
      if (!words.empty()) return true;
    }
    return false;
  }
  // Returns false itself so that a parser can report and leave in one statement.
  bool fail(std::string* why, const std::string& what) const {
    *why = name + ":" + std::to_string(number) + ": " + what;
    return false;
  }
};

// The entire word has to be a number, so "1.5x" is refused, and out is written on success alone.
// errno is cleared first because strtod sets it on a range error but does not reset it. The range
// test is a negated <=, which also turns away NaN, since comparisons with NaN are false.
bool number(const std::string& s, float* out) {
  errno = 0;
  char* end = nullptr;
  double v = std::strtod(s.c_str(), &end);
  // Beyond the float range the cast itself would be undefined.
  if (end == s.c_str() || *end || errno || !(std::fabs(v) <= std::numeric_limits<float>::max())) return false;
  *out = static_cast<float>(v);
  return true;
}

// Numbers from words[from], n of them.
bool numbers(const line_reader_t& r, size_t from, size_t n, float* out) {
  // The length is tested before any word is read. On a bad word the values before it are already
  // in out, so callers must discard out on false.
  if (r.words.size() < from + n) return false;
  for (size_t i = 0; i < n; ++i)
    if (!number(r.words[from + i], &out[i])) return false;
  return true;
}

// A position and an optional axis and angle from words[from].
bool pose(const line_reader_t& r, size_t from, float pos[3], float rot[4]) {
  // Exactly 3 or 7 words must remain; 4, 5 or 6 are refused rather than read as a partial
  // rotation.
  const size_t n = r.words.size() - from;
  if ((n != 3 && n != 7) || !numbers(r, from, 3, pos)) return false;
  orvex::quat_t q;
  if (n == 7) {
    float aa[4];
    // An axis of zero length gives no direction to turn about, so it is an error even when the
    // angle is 0.
    if (!numbers(r, from + 3, 4, aa) || aa[0] * aa[0] + aa[1] * aa[1] + aa[2] * aa[2] == 0.0f) return false;
    q.set(aa, aa[3]);
  }
  // The scalar part goes first. Bones and animation keys both take their rotation from here, so
  // they share the order w, x, y, z.
  rot[0] = q.w, rot[1] = q.x, rot[2] = q.y, rot[3] = q.z;
  return true;
}

// An exact, linear search that gives -1 when nothing matches. parse_model refuses repeated names,
// so a match is the sole one.
int index_of_bone(const zsmf::model_t& m, const std::string& name) {
  for (size_t i = 0; i < m.bones.size(); ++i)
    if (m.bones[i].name == name) return static_cast<int>(i);
  return -1;
}

}  // namespace

void add_box(zsmf::part_t* part, const float c[3], const float s[3]) {
  // Per face: the normal's axis and sign, then the two axes spanning it so
  // that u x v points along the normal.
  static const int faces[6][4] = {{0, 1, 1, 2},  {0, -1, 2, 1}, {1, 1, 2, 0},
                                  {1, -1, 0, 2}, {2, 1, 0, 1},  {2, -1, 1, 0}};
  for (const auto& f : faces) {
    // The row {1, 1, 2, 0} is the +y face: u is z, v is x, and z cross x is y.
    const int n = f[0], u = f[2], v = f[3];
    const float sign = static_cast<float>(f[1]);
    // Positions hold three floats a vertex, so this is the index the face's first vertex will get.
    // Corners are not shared between faces, because each face needs its own normal and texture
    // coordinates.
    const uint16_t base = static_cast<uint16_t>(part->positions.size() / 3);
    static const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (const auto& k : corners) {
      float p[3];
      p[n] = c[n] + sign * s[n] * 0.5f;
      p[u] = c[u] + k[0] * s[u] * 0.5f;
      p[v] = c[v] + k[1] * s[v] * 0.5f;
      float nrm[3] = {0, 0, 0};
      nrm[n] = sign;
      part->positions.insert(part->positions.end(), p, p + 3);
      part->normals.insert(part->normals.end(), nrm, nrm + 3);
      part->uvs.push_back((k[0] + 1) * 0.5f);
      part->uvs.push_back((k[1] + 1) * 0.5f);
    }
    // The corners run counter-clockwise in u and v, so both triangles face along the normal. In an
    // empty part the third face has base 8 and adds 8, 9, 10 and 8, 10, 11.
    const uint16_t quad[6] = {0, 1, 2, 0, 2, 3};
    for (uint16_t q : quad) part->indices.push_back(static_cast<uint16_t>(base + q));
  }
}

// The caller must pass an axis of 0 to 2 and at least 3 sides; parse_model checks both. The side
// and the two caps each have their own vertices, as their normals differ: 8 sides give 18 side
// vertices and 9 a cap, 36 in all, with 32 triangles.
void add_cylinder(zsmf::part_t* part, const float c[3], float radius, float length, int axis, int sides) {
  // u, v span the cross-section so that u x v points along the axis.
  const int u = (axis + 1) % 3, v = (axis + 2) % 3;
  auto vertex = [&](float a, float along, const float n[3], float tu, float tv) {
    float p[3];
    p[axis] = c[axis] + along;
    p[u] = c[u] + radius * std::cos(a);
    p[v] = c[v] + radius * std::sin(a);
    part->positions.insert(part->positions.end(), p, p + 3);
    part->normals.insert(part->normals.end(), n, n + 3);
    part->uvs.push_back(tu);
    part->uvs.push_back(tv);
  };
  const float half = length * 0.5f, step = 6.2831853f / static_cast<float>(sides);
  // The side: a column of two vertices a side edge, the seam repeated for its texture coordinates.
  const uint16_t side = static_cast<uint16_t>(part->positions.size() / 3);
  // One column more than there are sides. The last lies where the first does but has t = 1, so
  // with 8 sides the last quad runs from 7/8 to 1 instead of back to 0.
  for (int k = 0; k <= sides; ++k) {
    const float a = step * static_cast<float>(k);
    float n[3] = {0, 0, 0};
    // The normal points straight out from the axis and is shared by the quads on either side of
    // the column, which makes the shading smooth.
    n[u] = std::cos(a);
    n[v] = std::sin(a);
    const float t = static_cast<float>(k) / static_cast<float>(sides);
    vertex(a, -half, n, t, 0.0f);
    vertex(a, half, n, t, 1.0f);
  }
  for (int k = 0; k < sides; ++k) {
    // Column k holds its near vertex at side + 2k and its far one right after. With side 0 and k =
    // 1 the triangles are 2, 4, 3 and 3, 4, 5.
    const uint16_t a = static_cast<uint16_t>(side + 2 * k);
    const uint16_t quad[6] = {a, static_cast<uint16_t>(a + 2), static_cast<uint16_t>(a + 1),
                              static_cast<uint16_t>(a + 1), static_cast<uint16_t>(a + 2), static_cast<uint16_t>(a + 3)};
    part->indices.insert(part->indices.end(), quad, quad + 6);
  }
  // The caps: a fan round each end's centre.
  for (int end = 0; end < 2; ++end) {
    const float sign = end ? 1.0f : -1.0f;
    float n[3] = {0, 0, 0};
    n[axis] = sign;
    const uint16_t centre = static_cast<uint16_t>(part->positions.size() / 3);
    {
      float p[3] = {c[0], c[1], c[2]};
      p[axis] += sign * half;
      part->positions.insert(part->positions.end(), p, p + 3);
      part->normals.insert(part->normals.end(), n, n + 3);
      part->uvs.push_back(0.5f);
      part->uvs.push_back(0.5f);
    }
    for (int k = 0; k < sides; ++k) {
      const float a = step * static_cast<float>(k);
      // The rim maps to the circle inscribed in the unit square, round the centre's (0.5, 0.5).
      vertex(a, sign * half, n, 0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a));
    }
    for (int k = 0; k < sides; ++k) {
      // The rim follows its centre directly and has no repeated seam vertex, so the last triangle
      // wraps: with 8 sides, k = 7 joins centre + 8 to centre + 1.
      const uint16_t a = static_cast<uint16_t>(centre + 1 + k), b = static_cast<uint16_t>(centre + 1 + (k + 1) % sides);
      // Counter-clockwise seen from outside: along the axis at the far end, against it at the near one.
      const uint16_t tri[3] = {centre, end ? a : b, end ? b : a};
      part->indices.insert(part->indices.end(), tri, tri + 3);
    }
  }
}

// One flat face: a fan over its points, wound counter-clockwise seen along
// the normal whichever order the points come in; uv per point.
static void add_face(zsmf::part_t* part, const float (*p)[3], const float (*uv)[2], int n, const float normal[3]) {
  const uint16_t base = static_cast<uint16_t>(part->positions.size() / 3);
  for (int k = 0; k < n; ++k) {
    part->positions.insert(part->positions.end(), p[k], p[k] + 3);
    part->normals.insert(part->normals.end(), normal, normal + 3);
    part->uvs.push_back(uv[k][0]);
    part->uvs.push_back(uv[k][1]);
  }
  // The winding is judged from the first three points, so they must not lie on one line, and the
  // fan needs a flat, convex outline.
  const float a[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
  const float b[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
  const float c[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  // A negative dot product means the points run clockwise about the normal, and the fan then swaps
  // its last two indices. add_prism relies on this: it lists both slopes, and both ends, in the
  // same order although they face opposite ways.
  const bool flip = c[0] * normal[0] + c[1] * normal[1] + c[2] * normal[2] < 0.0f;
  // n points give n - 2 triangles: a quad adds 0, 1, 2 and 0, 2, 3, or 0, 2, 1 and 0, 3, 2 when
  // flipped.
  for (int k = 1; k + 1 < n; ++k) {
    const uint16_t tri[3] = {base, static_cast<uint16_t>(base + (flip ? k + 1 : k)),
                             static_cast<uint16_t>(base + (flip ? k : k + 1))};
    part->indices.insert(part->indices.end(), tri, tri + 3);
  }
}

// Two slopes, a bottom and two triangular ends, each through add_face. The axis must be 0 or 2,
// since 2 - axis picks the other horizontal one. Sizes must be positive, as parse_model ensures;
// with no height and no width the slope's length would be zero and its normal a division by zero.
void add_prism(zsmf::part_t* part, const float c[3], const float s[3], int axis) {
  // The ridge runs along `axis` at the top of the box; the cross-section is
  // a triangle over the other horizontal axis.
  const int a = axis, b = 2 - axis;
  const float a0 = c[a] - s[a] * 0.5f, a1 = c[a] + s[a] * 0.5f;
  const float b0 = c[b] - s[b] * 0.5f, b1 = c[b] + s[b] * 0.5f, bm = c[b];
  const float y0 = c[1] - s[1] * 0.5f, y1 = c[1] + s[1] * 0.5f;
  auto at = [&](float along, float across, float y, float* out) {
    out[a] = along, out[b] = across, out[1] = y;
  };
  const float h = y1 - y0, half = (b1 - b0) * 0.5f, len = std::sqrt(h * h + half * half);
  for (int side = 0; side < 2; ++side) {
    const float edge = side ? b1 : b0, sign = side ? 1.0f : -1.0f;
    float p[4][3], n[3];
    at(a0, bm, y1, p[0]), at(a1, bm, y1, p[1]), at(a1, edge, y0, p[2]), at(a0, edge, y0, p[3]);
    // The slope falls h over a run of half, so its normal is h across and half up, divided by the
    // slope's length. A width of 6 and a height of 4 give half 3, length 5 and a normal of 0.8
    // across and 0.6 up.
    n[a] = 0, n[b] = sign * h / len, n[1] = half / len;
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    add_face(part, p, uv, 4, n);
  }
  {
    float p[4][3], n[3] = {0, -1, 0};
    at(a0, b0, y0, p[0]), at(a1, b0, y0, p[1]), at(a1, b1, y0, p[2]), at(a0, b1, y0, p[3]);
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    add_face(part, p, uv, 4, n);
  }
  for (int end = 0; end < 2; ++end) {
    const float along = end ? a1 : a0;
    float p[3][3], n[3] = {0, 0, 0};
    at(along, b0, y0, p[0]), at(along, b1, y0, p[1]), at(along, bm, y1, p[2]);
    n[a] = end ? 1.0f : -1.0f;
    const float uv[3][2] = {{0, 1}, {1, 1}, {0.5f, 0}};
    add_face(part, p, uv, 3, n);
  }
}

// A sky is read from its texture by height: every side face runs from the
// image's top row at the box's top to its bottom row at the bottom, the top
// face takes the top row and the bottom face the bottom row, so the image's
// rows are the sky's bands from the zenith down to below the horizon.
static void map_by_height(zsmf::part_t* part, size_t first, float cy, float sy) {
  // With cy = 10 and sy = 4 the top is 12, so a side vertex at y = 8 gets (12 - 8) / 4 = 1, the
  // bottom row. The absolute value keeps the top above the bottom for a negative size.
  const float top = cy + std::fabs(sy) * 0.5f, height = std::fabs(sy);
  for (size_t i = first; i < part->positions.size() / 3; ++i) {
    const float y = part->positions[3 * i + 1], ny = part->normals[3 * i + 1];
    float* uv = &part->uvs[2 * i];
    // add_box writes exact 0 or 1 components, so a non-zero y marks the top and bottom faces. Each
    // of these collapses to a single point of the image.
    if (ny != 0.0f) {
      uv[0] = 0.5f;
      uv[1] = y >= cy ? 0.0f : 1.0f;
    } else {
      uv[1] = height > 0.0f ? (top - y) / height : 0.5f;
    }
  }
}

// The shapes' texture coordinates, 0 .. 1 on each face, laid into one
// rectangle of the image, so that one texture can colour a part's pieces.
static void map_into(zsmf::part_t* part, size_t first, const float rect[4]) {
  // Starting at first leaves earlier shapes alone; mapping them again would squeeze them into the
  // rectangle twice. The rectangle 0.5 0 1 0.5 takes (0.5, 0.5) to (0.75, 0.25).
  for (size_t i = first; i < part->uvs.size() / 2; ++i) {
    float* uv = &part->uvs[2 * i];
    uv[0] = rect[0] + uv[0] * (rect[2] - rect[0]);
    uv[1] = rect[1] + uv[1] * (rect[3] - rect[1]);
  }
}

bool parse_model(const std::string& text, const std::string& name, zsmf::model_t* out, std::string* why) {
  line_reader_t r(text, name);
  zsmf::model_t m;
  // Stays in force across parts until the next uv line.
  float rect[4] = {0, 0, 1, 1};
  while (r.next()) {
    const std::string& cmd = r.words[0];
    if (cmd == "material") {
      if (r.words.size() != 2) return r.fail(why, "material PATH");
      // An empty path still takes a slot, so the numbers of later materials hold.
      m.materials.push_back(r.words[1] == "-" ? "" : r.words[1]);
    } else if (cmd == "bone") {
      zsmf::bone_t b;
      // The size test comes first because pose subtracts 3 from an unsigned count.
      if (r.words.size() < 3 || !pose(r, 3, b.pos, b.rot)) return r.fail(why, "bone NAME PARENT X Y Z [AX AY AZ DEG]");
      b.name = r.words[1];
      if (index_of_bone(m, b.name) >= 0) return r.fail(why, "a second bone '" + b.name + "'");
      // The bone is not in the list yet, so it cannot be its own parent, and a parent's index is
      // lower than its child's. "-" leaves the parent at its default.
      if (r.words[2] != "-" && (b.parent = index_of_bone(m, r.words[2])) < 0)
        return r.fail(why, "no earlier bone '" + r.words[2] + "'");
      m.bones.push_back(b);
    } else if (cmd == "part") {
      const size_t n = r.words.size();
      if ((n != 4 && n != 5) || (n == 5 && r.words[4] != "hidden")) return r.fail(why, "part NAME BONE SLOT [hidden]");
      zsmf::part_t p;
      p.name = r.words[1];
      if (r.words[2] != "-" && (p.bone = index_of_bone(m, r.words[2])) < 0)
        return r.fail(why, "no bone '" + r.words[2] + "'");
      if (r.words[3] != "-") {
        float slot;
        // Slots count from 0 over the materials read so far: after two material lines, 1 passes
        // while 2 and 0.5 are refused.
        if (!number(r.words[3], &slot) || slot < 0 || slot >= static_cast<float>(m.materials.size()) ||
            slot != std::floor(slot))
          return r.fail(why, "no material slot " + r.words[3]);
        p.material = static_cast<int>(slot);
      }
      p.flags = n == 5 ? 1 : 0;
      m.parts.push_back(std::move(p));
    } else if (cmd == "box" || cmd == "sky_box") {
      float v[6];
      if (r.words.size() != 7 || !numbers(r, 1, 6, v)) return r.fail(why, cmd + " CX CY CZ SX SY SZ");
      if (m.parts.empty()) return r.fail(why, "a " + cmd + " before any part");
      zsmf::part_t& part = m.parts.back();
      // Taken before the shape is added, so the mapping below touches the new vertices alone. A
      // sky_box is mapped by height and ignores the uv rectangle.
      const size_t first = part.positions.size() / 3;
      add_box(&part, v, v + 3);
      if (cmd == "sky_box")
        map_by_height(&part, first, v[1], v[4]);
      else
        map_into(&part, first, rect);
    } else if (cmd == "prism") {
      float v[6];
      // The count is tested first, so words[7] is read only when it exists.
      const bool axis_ok = r.words.size() == 8 && (r.words[7] == "x" || r.words[7] == "z");
      if (!axis_ok || !numbers(r, 1, 6, v) || !(v[3] > 0) || !(v[4] > 0) || !(v[5] > 0))
        return r.fail(why, "prism CX CY CZ SX SY SZ x|z");
      if (m.parts.empty()) return r.fail(why, "a prism before any part");
      const size_t first = m.parts.back().positions.size() / 3;
      add_prism(&m.parts.back(), v, v + 3, r.words[7] == "x" ? 0 : 2);
      map_into(&m.parts.back(), first, rect);
    } else if (cmd == "uv") {
      const bool reset = r.words.size() == 2 && r.words[1] == "-";
      float v[4];
      if (!reset && (r.words.size() != 5 || !numbers(r, 1, 4, v))) return r.fail(why, "uv U0 V0 U1 V1 | uv -");
      if (reset) v[0] = v[1] = 0, v[2] = v[3] = 1;
      std::copy(v, v + 4, rect);
    } else if (cmd == "cylinder") {
      float v[6];
      const std::string axes = "xyz";
      // The position in "xyz" is the axis number itself. find would also accept "xy" or "yz",
      // hence the test below for a single letter.
      const size_t axis = r.words.size() == 8 ? axes.find(r.words[6]) : std::string::npos;
      // The axis letter sits among the numbers, so they are read in two runs: words 1 to 5 into
      // v[0] to v[4], and word 7 into v[5].
      if (r.words.size() != 8 || !numbers(r, 1, 5, v) || !numbers(r, 7, 1, v + 5) || axis == std::string::npos ||
          r.words[6].size() != 1 || !(v[3] > 0) || !(v[4] > 0) || v[5] < 3 || v[5] > 64 || v[5] != std::floor(v[5]))
        return r.fail(why, "cylinder CX CY CZ RADIUS LENGTH x|y|z SIDES (3 .. 64)");
      if (m.parts.empty()) return r.fail(why, "a cylinder before any part");
      const size_t first = m.parts.back().positions.size() / 3;
      add_cylinder(&m.parts.back(), v, v[3], v[4], static_cast<int>(axis), static_cast<int>(v[5]));
      map_into(&m.parts.back(), first, rect);
    } else {
      return r.fail(why, "unknown command '" + cmd + "'");
    }
  }
  // The check needs the finished model, so its error carries the number of the last line read.
  std::string cause;
  if (!zsmf::check_model(m, &cause)) return r.fail(why, cause);
  *out = std::move(m);
  return true;
}

// Keys carry no frame number; their order under a track is their frame. Each is stored flat as
// seven floats, so a full track holds frames times 7.
bool parse_anim(const std::string& text, const std::string& name, zsmf::anim_t* out, std::string* why) {
  line_reader_t r(text, name);
  zsmf::anim_t a;
  bool head = false;
  while (r.next()) {
    const std::string& cmd = r.words[0];
    if (cmd == "anim") {
      float v[2];
      if (head || r.words.size() != 4 || !numbers(r, 2, 2, v) || v[0] < 1 || v[0] != std::floor(v[0]))
        return r.fail(why, "one anim NAME FRAMES LENGTH, first");
      // Checked before the cast, which is undefined past the range of uint32_t.
      if (v[0] > static_cast<float>(zsmf::MAX_FRAMES))
        return r.fail(why, "the frame count is not 1 to " + std::to_string(zsmf::MAX_FRAMES));
      a.name = r.words[1];
      a.frames = static_cast<uint32_t>(v[0]);
      a.length = v[1];
      head = true;
    } else if (!head) {
      return r.fail(why, "anim NAME FRAMES LENGTH must come first");
    } else if (cmd == "track") {
      if (r.words.size() != 2) return r.fail(why, "track BONE");
      // Tests the track that this line closes, before a new one is added. The last track has no
      // such line after it and goes straight to check_anim.
      if (!a.tracks.empty() && a.tracks.back().keys.size() != size_t(a.frames) * 7)
        return r.fail(why, "track '" + a.tracks.back().bone + "' has not one key a frame");
      a.tracks.push_back({r.words[1], {}});
    } else if (cmd == "key") {
      float k[7];
      // pose fills k with the position in 0 to 2 and the rotation in 3 to 6.
      if (a.tracks.empty() || !pose(r, 1, k, k + 3)) return r.fail(why, "key X Y Z [AX AY AZ DEG] after a track");
      // With 2 frames a full track has 14 floats, so a third key is refused before it is stored.
      if (a.tracks.back().keys.size() >= size_t(a.frames) * 7) return r.fail(why, "more keys than frames");
      a.tracks.back().keys.insert(a.tracks.back().keys.end(), k, k + 7);
    } else {
      return r.fail(why, "unknown command '" + cmd + "'");
    }
  }
  // Reached without a head when the text holds nothing but blank lines and comments, as any other
  // first command has already failed.
  if (!head) return r.fail(why, "no anim line");
  std::string cause;
  if (!zsmf::check_anim(a, &cause)) return r.fail(why, cause);
  *out = std::move(a);
  return true;
}

}  // namespace zsmtool
