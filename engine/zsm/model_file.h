// The model and animation files, as plain records: the one reader and the
// one writer of both formats (format.md). The library builds its models from
// these records; tools/zsmtool writes them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zsmf {

struct bone_t {
  std::string name;
  int parent = -1;
  float pos[3] = {0, 0, 0};
  float rot[4] = {1, 0, 0, 0};  // w x y z
};

struct part_t {
  std::string name;
  int bone = -1;
  int material = -1;
  uint32_t flags = 0;
  std::vector<float> positions;  // 3 a vertex
  std::vector<float> normals;    // 3 a vertex
  std::vector<float> uvs;        // 2 a vertex
  std::vector<uint16_t> indices;
};

struct model_t {
  std::vector<std::string> materials;
  std::vector<bone_t> bones;
  std::vector<part_t> parts;
};

// One bone's key frames: per frame a position (3 floats) and a rotation
// (4 floats, w x y z) relative to the parent, replacing the rest pose.
struct track_t {
  std::string bone;
  std::vector<float> keys;  // 7 a frame
};

struct anim_t {
  std::string name;
  uint32_t frames = 1;
  float length = 1.0f;  // seconds from the first frame to the last
  std::vector<track_t> tracks;
};

enum : uint32_t { MODEL_VERSION = 1, ANIM_VERSION = 1 };
enum : size_t {
  NAME_FIELD = 32,
  PATH_FIELD = 64,
  MAX_MATERIALS = 256,
  MAX_BONES = 256,
  MAX_PARTS = 256,
  MAX_VERTICES = 65536,
  MAX_INDICES = 3 << 20,
  MAX_FRAMES = 65535,
  MAX_TRACKS = 256,
};
enum : uint32_t { PART_FLAGS_KNOWN = 0x01 };

// False with the cause when the record breaks a rule of the format.
bool check_model(const model_t& m, std::string* why);
bool check_anim(const anim_t& a, std::string* why);

// The whole file or nothing: false, with a log line naming the file and the
// cause, when it is truncated, lies about a count, or breaks a rule.
bool read_model(const uint8_t* data, size_t size, const char* file, model_t* out);
bool read_anim(const uint8_t* data, size_t size, const char* file, anim_t* out);

// False with the cause when the record cannot be written.
bool write_model(const model_t& m, std::vector<uint8_t>* out, std::string* why);
bool write_anim(const anim_t& a, std::vector<uint8_t>* out, std::string* why);

}  // namespace zsmf
