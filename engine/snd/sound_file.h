// Lengths and layouts of sound files (private to the sound family).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vx::snd {

// Music streams are a few megabytes; a wrong path must not exhaust memory.
constexpr size_t max_sound_file = 64u << 20;

struct sound_file_info_t {
  int sample_rate = 0;
  int channels = 0;
  int64_t frames = 0;  // sample frames: the stream's position units
  // WAVE only: where the samples are and how they are stored.
  size_t data_offset = 0;
  int sample_format = 0;  // 1 integer PCM, 3 IEEE float
  int bits = 0;
  double length_sec() const { return sample_rate > 0 ? static_cast<double>(frames) / sample_rate : 0.0; }
};

// Reads the length of a RIFF WAVE or Ogg Vorbis file from its bytes. On bad
// bytes logs "[snd] Cannot use sound 'NAME' (cause)" and returns false.
bool sound_file_parse(const char* name, const uint8_t* data, size_t size, sound_file_info_t* out);

// The whole file through the virtual file system; false when it does not open
// or is larger than the bound (the cause is in err).
bool read_vfs_file(const char* path, size_t max_size, std::vector<uint8_t>* out, std::string* err);

}  // namespace vx::snd
