// The one reader and writer of the binary model and animation files.
#include "zsm/model_file.h"

#include <cmath>
#include <cstring>

#include "vx/api.h"

namespace zsmf {

namespace {

constexpr char model_magic[4] = {'K', 'Z', 'S', 'M'};
constexpr char anim_magic[4] = {'K', 'Z', 'S', 'A'};
// Sizes as stored, not those of the structs in memory. A bone is its name, a parent of 4 bytes and
// 7 floats: 32 bytes after the name.
constexpr size_t bone_record = NAME_FIELD + 4 + 7 * 4;
// After the name come the bone, material, flags, vertex count and index count.
constexpr size_t part_header = NAME_FIELD + 5 * 4;
// Position, normal and texture coordinates: 3 + 3 + 2 floats, 32 bytes.
constexpr size_t vertex_record = 8 * 4;
// Position and rotation: 3 + 4 floats, 28 bytes.
constexpr size_t frame_record = 7 * 4;

// Field-by-field reading: every read checks the bytes that are left.
struct cursor_t {
  const uint8_t* p;
  size_t left;

  // To be asked before the reads below, which move on without looking; one call may cover a whole
  // run of fields. Comparing sizes avoids forming a pointer past the end.
  bool need(size_t n) const { return n <= left; }
  uint32_t u32() {
    // Low byte first whatever the machine: 01 02 00 00 gives 513. Each byte is widened before its
    // shift, so the top one cannot run into a sign bit.
    uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    p += 4, left -= 4;
    return v;
  }
  int32_t i32() { return static_cast<int32_t>(u32()); }
  float f32() {
    // The bits are copied as they are, so infinities and NaNs get through here; the check
    // functions refuse them later.
    uint32_t b = u32();
    float f;
    std::memcpy(&f, &b, 4);
    return f;
  }
  uint16_t u16() {
    uint16_t v = static_cast<uint16_t>(p[0] | p[1] << 8);
    p += 2, left -= 2;
    return v;
  }
  // False when the field holds no terminating zero.
  bool text(size_t field, std::string* out) {
    // The search stays inside the field.
    const void* z = std::memchr(p, 0, field);
    if (z) out->assign(reinterpret_cast<const char*>(p), static_cast<const uint8_t*>(z) - p);
    // Moves past the whole field however short the text is, which keeps the next one at its fixed
    // place.
    p += field, left -= field;
    return z != nullptr;
  }
};

// The counterpart of the cursor: appends to a buffer it does not own, in the same byte order.
struct writer_t {
  std::vector<uint8_t>* out;
  void u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
  void f32(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    u32(b);
  }
  void u16(uint16_t v) {
    out->push_back(static_cast<uint8_t>(v));
    out->push_back(static_cast<uint8_t>(v >> 8));
  }
  // The text must be shorter than the field, which the check functions see to before anything is
  // written. The zero fill then supplies the terminator.
  void text(const std::string& s, size_t field) {
    size_t at = out->size();
    out->resize(at + field, 0);
    std::memcpy(out->data() + at, s.data(), s.size());
  }
  void raw(const char* b, size_t n) { out->insert(out->end(), b, b + n); }
};

bool finite_all(const float* v, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

// Squares are taken in double, for the reason given below.
double squared_norm(const float* q) {
  double n2 = 0;
  for (int k = 0; k < 4; ++k) n2 += static_cast<double>(q[k]) * q[k];
  return n2;
}

// In double: in float the squares overflow past about 1e19 and the rotation
// would normalise to zero.
void normalise_rotation(float* q) {
  // Needs a length above zero, so callers run rotation_ok first.
  const double n = std::sqrt(squared_norm(q));
  for (int k = 0; k < 4; ++k) q[k] = static_cast<float>(q[k] / n);
}

// A rotation need not be of unit length, but must normalise to one. The bound
// keeps the float squares a pose takes of it finite.
bool rotation_ok(const float* q) {
  if (!finite_all(q, 4)) return false;
  const double n2 = squared_norm(q);
  // The limits are on the square, so the length may run from about 1e-6 to 1e15. Four zeros give 0
  // and fail; (0, 0, 0, 2) gives 4 and passes.
  if (!(n2 > 1e-12 && n2 < 1e30)) return false;
  // Tried on a copy: the caller's rotation keeps its length.
  float u[4] = {q[0], q[1], q[2], q[3]};
  normalise_rotation(u);
  return finite_all(u, 4) && std::fabs(squared_norm(u) - 1.0) < 1e-4;
}

// A stored name ends at its first zero byte: one inside would cut it short.
bool has_zero(const std::string& s) { return s.find('\0') != std::string::npos; }

// Always false, so a check can set the cause and leave in one statement. The cause may be null if
// nobody wants it.
bool set_why(std::string* why, std::string text) {
  if (why) *why = std::move(text);
  return false;
}

// Does the same for the readers, but sends the cause to the log.
bool refuse(const char* file, const std::string& why) {
  ::warning("[zsm] '%s': %s", file ? file : "?", why.c_str());
  return false;
}

std::string num(size_t v) { return std::to_string(v); }

}  // namespace

// Used by both the reader and the writer, so the two hold a model to the same rules. Stops at the
// first broken one.
bool check_model(const model_t& m, std::string* why) {
  if (m.materials.size() > MAX_MATERIALS) return set_why(why, "more than " + num(MAX_MATERIALS) + " materials");
  if (m.bones.size() > MAX_BONES) return set_why(why, "more than " + num(MAX_BONES) + " bones");
  if (m.parts.size() > MAX_PARTS) return set_why(why, "more than " + num(MAX_PARTS) + " parts");
  for (const std::string& s : m.materials) {
    // A path as long as the field would leave no room for its terminator. An empty path is allowed
    // and stands for a slot without a material.
    if (s.size() >= PATH_FIELD) return set_why(why, "material path '" + s + "' is too long");
    if (has_zero(s)) return set_why(why, "a material path holds a zero byte");
  }
  for (size_t i = 0; i < m.bones.size(); ++i) {
    const bone_t& b = m.bones[i];
    if (b.name.empty() || b.name.size() >= NAME_FIELD)
      return set_why(why, "bone " + num(i) + " has no name or too long a name");
    if (has_zero(b.name)) return set_why(why, "bone " + num(i) + " has a zero byte in its name");
    // load_model builds each rest pose from its parent's, so the parent must already be done. Bone
    // 0 can only have -1; bone 2 may have -1, 0 or 1. This also rules out loops.
    if (b.parent < -1 || b.parent >= static_cast<int>(i))
      return set_why(why, "bone '" + b.name + "' has a parent that does not come before it");
    if (!finite_all(b.pos, 3) || !rotation_ok(b.rot))
      return set_why(why, "bone '" + b.name + "' has a bad position or rotation");
  }
  for (size_t i = 0; i < m.parts.size(); ++i) {
    const part_t& p = m.parts[i];
    const std::string at = "part '" + p.name + "'";
    if (p.name.empty() || p.name.size() >= NAME_FIELD)
      return set_why(why, "part " + num(i) + " has no name or too long a name");
    if (has_zero(p.name)) return set_why(why, "part " + num(i) + " has a zero byte in its name");
    // The count is cast to int because, compared as unsigned, -1 would become a huge number and be
    // refused.
    if (p.bone < -1 || p.bone >= static_cast<int>(m.bones.size()))
      return set_why(why, at + " rides on a bone that does not exist");
    if (p.material < -1 || p.material >= static_cast<int>(m.materials.size()))
      return set_why(why, at + " names a material slot that does not exist");
    // A bit this code does not know is refused, not ignored.
    if (p.flags & ~PART_FLAGS_KNOWN) return set_why(why, at + " has unknown flags");
    const size_t v = p.positions.size() / 3;
    // Multiplying back catches a remainder: 7 position floats give 2 vertices, and 6 is not 7.
    // Normals and texture coordinates are required, one set a vertex.
    if (p.positions.size() != v * 3 || p.normals.size() != v * 3 || p.uvs.size() != v * 2)
      return set_why(why, at + " has arrays of different vertex counts");
    if (v > MAX_VERTICES) return set_why(why, at + " has more than " + num(MAX_VERTICES) + " vertices");
    // No indices at all is allowed.
    if (p.indices.size() % 3 || p.indices.size() > MAX_INDICES)
      return set_why(why, at + " has an index count that is no triangle list");
    // A part without vertices can therefore have no indices either.
    for (uint16_t ix : p.indices)
      if (ix >= v) return set_why(why, at + " has an index past its vertices");
    if (!finite_all(p.positions.data(), p.positions.size()) || !finite_all(p.normals.data(), p.normals.size()) ||
        !finite_all(p.uvs.data(), p.uvs.size()))
      return set_why(why, at + " has a number that is not finite");
  }
  return true;
}

// The animation's own name may be empty, while a track's bone name may not. An animation without
// tracks passes.
bool check_anim(const anim_t& a, std::string* why) {
  if (a.name.size() >= NAME_FIELD) return set_why(why, "the name is too long");
  if (has_zero(a.name)) return set_why(why, "the name holds a zero byte");
  if (a.frames < 1 || a.frames > MAX_FRAMES) return set_why(why, "the frame count is not 1 to " + num(MAX_FRAMES));
  if (!std::isfinite(a.length) || a.length <= 0) return set_why(why, "the length is not above 0 seconds");
  if (a.tracks.size() > MAX_TRACKS) return set_why(why, "more than " + num(MAX_TRACKS) + " tracks");
  for (const track_t& t : a.tracks) {
    if (t.bone.empty() || t.bone.size() >= NAME_FIELD)
      return set_why(why, "a track has no bone name or too long a name");
    if (has_zero(t.bone)) return set_why(why, "a track's bone name holds a zero byte");
    // Seven floats a frame: 2 frames need exactly 14. The loop below depends on this when it takes
    // addresses inside the array.
    if (t.keys.size() != size_t(a.frames) * 7)
      return set_why(why, "track '" + t.bone + "' does not hold one key a frame");
    for (size_t f = 0; f < a.frames; ++f)
      if (!finite_all(&t.keys[f * 7], 3) || !rotation_ok(&t.keys[f * 7 + 3]))
        return set_why(why, "track '" + t.bone + "' has a bad key at frame " + num(f));
  }
  return true;
}

// Works on a local model and moves it out at the very end, so a refused file leaves the output
// untouched.
bool read_model(const uint8_t* data, size_t size, const char* file, model_t* out) {
  // Null data counts as an empty file.
  cursor_t c{data, data ? size : 0};
  if (!c.need(4) || std::memcmp(c.p, model_magic, 4) != 0) return refuse(file, "not a model file");
  // The magic, the version and three counts, 4 bytes each. Tested after the magic, so that a short
  // file of another kind is not called truncated.
  if (!c.need(20)) return refuse(file, "truncated: the header is cut short");
  c.p += 4, c.left -= 4;
  uint32_t version = c.u32();
  if (version != MODEL_VERSION)
    return refuse(file, "model version " + num(version) + " (this engine reads " + num(MODEL_VERSION) + ")");
  // The three are read in this order, since each declarator is finished before the next begins.
  const uint32_t nm = c.u32(), nb = c.u32(), np = c.u32();
  // Bounded before the counts are multiplied or used to make room.
  if (nm > MAX_MATERIALS || nb > MAX_BONES || np > MAX_PARTS) return refuse(file, "a count is above its limit");
  // The fixed-size tables must be there before any is read.
  if (!c.need(size_t(nm) * PATH_FIELD + size_t(nb) * bone_record))
    return refuse(file,
                  "truncated: " + num(nm) + " materials and " + num(nb) + " bones need more bytes than the file has");
  model_t m;
  m.materials.resize(nm);
  for (auto& s : m.materials)
    if (!c.text(PATH_FIELD, &s)) return refuse(file, "a material path is not terminated");
  m.bones.resize(nb);
  for (bone_t& b : m.bones) {
    if (!c.text(NAME_FIELD, &b.name)) return refuse(file, "a bone name is not terminated");
    b.parent = c.i32();
    for (float& f : b.pos) f = c.f32();
    for (float& f : b.rot) f = c.f32();
  }
  m.parts.resize(np);
  for (size_t i = 0; i < np; ++i) {
    part_t& p = m.parts[i];
    // Parts differ in size, so each has its header and then its arrays checked on its own.
    if (!c.need(part_header)) return refuse(file, "truncated: part " + num(i) + " of " + num(np) + " is missing");
    if (!c.text(NAME_FIELD, &p.name)) return refuse(file, "a part name is not terminated");
    p.bone = c.i32();
    p.material = c.i32();
    p.flags = c.u32();
    const uint32_t nv = c.u32(), ni = c.u32();
    if (nv > MAX_VERTICES || ni > MAX_INDICES)
      return refuse(file, "part '" + p.name + "' claims too many vertices or indices");
    // 3 vertices and 3 indices take 96 + 6 = 102 bytes.
    const size_t bytes = size_t(nv) * vertex_record + size_t(ni) * 2;
    // Asked before the arrays are sized, so a count the file cannot back up makes no allocation.
    if (!c.need(bytes))
      return refuse(file,
                    "truncated: part '" + p.name + "' needs " + num(bytes) + " bytes, " + num(c.left) + " are left");
    p.positions.resize(size_t(nv) * 3);
    p.normals.resize(size_t(nv) * 3);
    p.uvs.resize(size_t(nv) * 2);
    // The file holds a vertex's numbers together; memory keeps three separate arrays. write_model
    // has to interleave them in the same order.
    for (size_t v = 0; v < nv; ++v) {
      for (int k = 0; k < 3; ++k) p.positions[v * 3 + k] = c.f32();
      for (int k = 0; k < 3; ++k) p.normals[v * 3 + k] = c.f32();
      for (int k = 0; k < 2; ++k) p.uvs[v * 2 + k] = c.f32();
    }
    p.indices.resize(ni);
    for (uint16_t& ix : p.indices) ix = c.u16();
  }
  // Every byte must be accounted for: a remainder means the counts and the contents disagree.
  if (c.left) return refuse(file, num(c.left) + " bytes after the last of its " + num(np) + " parts");
  std::string why;
  if (!check_model(m, &why)) return refuse(file, why);
  // Only after the check, which has ruled out a rotation of zero length.
  for (bone_t& b : m.bones) normalise_rotation(b.rot);
  *out = std::move(m);
  return true;
}

// Follows the same steps as read_model, and likewise fills the output only on success.
bool read_anim(const uint8_t* data, size_t size, const char* file, anim_t* out) {
  cursor_t c{data, data ? size : 0};
  if (!c.need(4) || std::memcmp(c.p, anim_magic, 4) != 0) return refuse(file, "not an animation file");
  // The magic and version, the name, then frames, length and track count.
  if (!c.need(4 + 4 + NAME_FIELD + 12)) return refuse(file, "truncated: the header is cut short");
  c.p += 4, c.left -= 4;
  uint32_t version = c.u32();
  if (version != ANIM_VERSION)
    return refuse(file, "animation version " + num(version) + " (this engine reads " + num(ANIM_VERSION) + ")");
  anim_t a;
  if (!c.text(NAME_FIELD, &a.name)) return refuse(file, "the name is not terminated");
  a.frames = c.u32();
  a.length = c.f32();
  const uint32_t nt = c.u32();
  // The length is left to check_anim; these counts are needed for the sizes below.
  if (a.frames < 1 || a.frames > MAX_FRAMES || nt > MAX_TRACKS) return refuse(file, "a count is above its limit");
  // Tracks are all of one size, so a single test covers them: with 2 frames, a name field and 56
  // bytes each.
  const size_t track_bytes = NAME_FIELD + size_t(a.frames) * frame_record;
  if (!c.need(size_t(nt) * track_bytes))
    return refuse(file, "truncated: " + num(nt) + " tracks of " + num(a.frames) + " frames need " +
                            num(nt * track_bytes) + " bytes, " + num(c.left) + " are left");
  a.tracks.resize(nt);
  for (track_t& t : a.tracks) {
    if (!c.text(NAME_FIELD, &t.bone)) return refuse(file, "a bone name is not terminated");
    t.keys.resize(size_t(a.frames) * 7);
    for (float& f : t.keys) f = c.f32();
  }
  if (c.left) return refuse(file, num(c.left) + " bytes after the last of its " + num(nt) + " tracks");
  std::string why;
  // Key rotations stay as stored. Unlike a model's bones, they are not brought to unit length
  // here.
  if (!check_anim(a, &why)) return refuse(file, why);
  *out = std::move(a);
  return true;
}

bool write_model(const model_t& m, std::vector<uint8_t>* out, std::string* why) {
  // Checked before the buffer is cleared: a refused model leaves the caller's old bytes in place.
  if (!check_model(m, why)) return false;
  out->clear();
  writer_t w{out};
  // The order from here on is the format itself, and has to change together with read_model.
  w.raw(model_magic, 4);
  w.u32(MODEL_VERSION);
  w.u32(static_cast<uint32_t>(m.materials.size()));
  w.u32(static_cast<uint32_t>(m.bones.size()));
  w.u32(static_cast<uint32_t>(m.parts.size()));
  for (const std::string& s : m.materials) w.text(s, PATH_FIELD);
  for (const bone_t& b : m.bones) {
    w.text(b.name, NAME_FIELD);
    // A parent of -1 is stored as four FF bytes and comes back as -1 through the same cast.
    w.i32(b.parent);
    for (float f : b.pos) w.f32(f);
    for (float f : b.rot) w.f32(f);
  }
  for (const part_t& p : m.parts) {
    w.text(p.name, NAME_FIELD);
    w.i32(p.bone);
    w.i32(p.material);
    w.u32(p.flags);
    // The vertex count is not kept in the record; it comes from the positions, and the check has
    // made the other arrays agree.
    const size_t nv = p.positions.size() / 3;
    w.u32(static_cast<uint32_t>(nv));
    w.u32(static_cast<uint32_t>(p.indices.size()));
    for (size_t v = 0; v < nv; ++v) {
      for (int k = 0; k < 3; ++k) w.f32(p.positions[v * 3 + k]);
      for (int k = 0; k < 3; ++k) w.f32(p.normals[v * 3 + k]);
      for (int k = 0; k < 2; ++k) w.f32(p.uvs[v * 2 + k]);
    }
    for (uint16_t ix : p.indices) w.u16(ix);
  }
  return true;
}

// Keeps to write_model's order: check, clear, write. The fields must match those of read_anim.
bool write_anim(const anim_t& a, std::vector<uint8_t>* out, std::string* why) {
  if (!check_anim(a, why)) return false;
  out->clear();
  writer_t w{out};
  w.raw(anim_magic, 4);
  w.u32(ANIM_VERSION);
  w.text(a.name, NAME_FIELD);
  w.u32(a.frames);
  w.f32(a.length);
  w.u32(static_cast<uint32_t>(a.tracks.size()));
  for (const track_t& t : a.tracks) {
    w.text(t.bone, NAME_FIELD);
    // No key count is stored for a track: the check has tied it to the frame count in the header.
    for (float f : t.keys) w.f32(f);
  }
  return true;
}

}  // namespace zsmf
