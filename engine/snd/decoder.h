// Decoding sound files into 16-bit samples for a device that plays them:
// WAVE (8-, 16-, 24- and 32-bit integers, 32-bit floats) and Ogg Vorbis
// (through libvorbisfile). Private to the sound family.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vx::snd {

using file_bytes_t = std::shared_ptr<const std::vector<uint8_t>>;

class decoder_t {
 public:
  virtual ~decoder_t() = default;
  // Up to `frames` frames, interleaved, `channels()` samples each; the count
  // read, 0 at the end, -1 when the data does not decode (see `cause`).
  virtual long read(int16_t* out, long frames) = 0;
  virtual bool seek(int64_t frame) = 0;
  int channels() const { return channels_; }
  int rate() const { return rate_; }
  const std::string& cause() const { return cause_; }

 protected:
  int channels_ = 0;
  int rate_ = 0;
  std::string cause_;
};

// A decoder over a whole file's bytes (shared with whoever else reads them);
// null with the cause when the file is neither WAVE nor a Vorbis stream that opens.
std::unique_ptr<decoder_t> open_decoder(const char* name, file_bytes_t bytes, std::string* cause);

// Decodes up to `frames` frames into `out` with `out_channels` (1 or 2)
// samples a frame: 1 averages the file's channels, 2 takes its first two.
// Returns frames read, 0 at the end, -1 on a decode error.
long read_mixed(decoder_t& d, int out_channels, int16_t* out, long frames, std::vector<int16_t>* scratch);

}  // namespace vx::snd
