/*
 * Turns a sound file held in memory into interleaved 16-bit frames. open_decoder parses the file
 * first, then chooses by its leading bytes: RIFF goes to the WAVE reader, other files that parsed
 * go to libvorbisfile, which reads the bytes through the memory callbacks. Each decoder keeps its
 * own read position, moved by read and seek, while the bytes themselves are shared. read_mixed
 * sits on top and fits the file's channels to an output of one or two.
 */
#include "snd/decoder.h"

#include <vorbis/vorbisfile.h>

#include <cmath>
#include <cstring>

#include "snd/sound_file.h"

namespace vx::snd {

namespace {

class wav_decoder_t final : public decoder_t {
 public:
  wav_decoder_t(file_bytes_t bytes, const sound_file_info_t& info) : bytes_(std::move(bytes)), info_(info) {
    channels_ = info.channels;
    rate_ = info.sample_rate;
    width_ = info.bits / 8;
  }
  long read(int16_t* out, long frames) override {
    // With 100 frames left, a request for 1024 gives 100; at the end n is 0 and the loop does not
    // run.
    long n = static_cast<long>(std::min<int64_t>(frames, info_.frames - at_));
    // A frame takes channels times width bytes: frame 10 of 16-bit stereo starts 40 bytes into the
    // data.
    const uint8_t* p = bytes_->data() + info_.data_offset + static_cast<size_t>(at_) * channels_ * width_;
    for (long i = 0; i < n * channels_; ++i, p += width_) out[i] = sample(p);
    at_ += n;
    return n;
  }
  bool seek(int64_t frame) override {
    // The position just past the last frame is allowed; the next read then returns 0.
    if (frame < 0 || frame > info_.frames) return false;
    at_ = frame;
    return true;
  }

 private:
  int16_t sample(const uint8_t* p) const {
    if (info_.sample_format == 3) {
      float f;
      // Copied bytewise because p need not be aligned for a float.
      std::memcpy(&f, p, 4);
      // Out of range and not-a-number samples are clipped, never converted as they are.
      if (!(f >= -1.0f)) f = f != f ? 0.0f : -1.0f;
      if (f > 1.0f) f = 1.0f;
      // 0.5 becomes 16384, and -1.0 becomes -32767, so both signs scale alike.
      return static_cast<int16_t>(std::lround(f * 32767.0f));
    }
    switch (width_) {
      // 8-bit samples are unsigned around 128: 128 gives 0, 255 gives 32512 and 0 gives -32768.
      case 1: return static_cast<int16_t>((p[0] - 128) << 8);
      case 2: return static_cast<int16_t>(p[0] | p[1] << 8);
      default: return static_cast<int16_t>(p[width_ - 2] | p[width_ - 1] << 8);  // the top 16 bits
    }
  }
  file_bytes_t bytes_;
  sound_file_info_t info_;
  int width_ = 2;
  int64_t at_ = 0;
};

// libvorbisfile reads the bytes in memory through these.
struct memory_t {
  file_bytes_t bytes;
  size_t at = 0;
};

size_t mem_read(void* out, size_t size, size_t count, void* src) {
  auto* m = static_cast<memory_t*>(src);
  if (size == 0) return 0;
  // Whole items only. mem_seek keeps the position within the data, so the subtraction cannot wrap.
  size_t n = std::min(count, (m->bytes->size() - m->at) / size);
  std::memcpy(out, m->bytes->data() + m->at, n * size);
  m->at += n * size;
  return n;
}

int mem_seek(void* src, ogg_int64_t offset, int whence) {
  auto* m = static_cast<memory_t*>(src);
  int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<int64_t>(m->at) : static_cast<int64_t>(m->bytes->size());
  int64_t to = base + offset;
  if (to < 0 || to > static_cast<int64_t>(m->bytes->size())) return -1;
  m->at = static_cast<size_t>(to);
  return 0;
}

long mem_tell(void* src) { return static_cast<long>(static_cast<memory_t*>(src)->at); }

// No close callback: the bytes belong to the shared pointer in mem_.
const ov_callbacks memory_callbacks = {mem_read, mem_seek, nullptr, mem_tell};

const char* vorbis_cause(long code) {
  switch (code) {
    case OV_ENOTVORBIS: return "not Vorbis data";
    case OV_EBADHEADER: return "bad Vorbis header";
    case OV_EVERSION: return "unknown Vorbis version";
    case OV_EBADLINK: return "damaged stream";
    case OV_EREAD: return "read error";
    default: return "damaged Vorbis data";
  }
}

class ogg_decoder_t final : public decoder_t {
 public:
  // open_ also holds for a file refused for its channel count, which still has to be cleared.
  ~ogg_decoder_t() override {
    if (open_) ov_clear(&file_);
  }
  bool open(file_bytes_t bytes) {
    mem_.bytes = std::move(bytes);
    // The library keeps the address of mem_, so the decoder must not move while the file is open.
    int r = ov_open_callbacks(&mem_, &file_, nullptr, 0, memory_callbacks);
    if (r != 0) {
      cause_ = vorbis_cause(r);
      return false;
    }
    open_ = true;
    vorbis_info* vi = ov_info(&file_, -1);
    if (!vi || vi->channels < 1 || vi->channels > 8) {
      cause_ = "bad channel count";
      return false;
    }
    channels_ = vi->channels;
    rate_ = static_cast<int>(vi->rate);
    return true;
  }
  long read(int16_t* out, long frames) override {
    // Counted in bytes, two per sample, as ov_read does.
    long want = frames * channels_ * 2, got = 0;
    char* p = reinterpret_cast<char*>(out);
    while (got < want) {
      int link = 0;
      long r = ov_read(&file_, p + got, static_cast<int>(std::min<long>(want - got, 1 << 20)), 0, 2, 1, &link);
      if (r == OV_HOLE) continue;  // a gap in the data: decoding goes on after it
      if (r < 0) {
        cause_ = vorbis_cause(r);
        return -1;
      }
      if (r == 0) break;
      vorbis_info* vi = ov_info(&file_, link);
      // Another channel count would change the frame size in the middle of out.
      if (!vi || vi->channels != channels_) {
        cause_ = "a chained stream changes its channel count";
        return -1;
      }
      got += r;
    }
    return got / (channels_ * 2);
  }
  bool seek(int64_t frame) override { return ov_pcm_seek(&file_, frame) == 0; }

 private:
  memory_t mem_;
  OggVorbis_File file_{};
  bool open_ = false;
};

}  // namespace

std::unique_ptr<decoder_t> open_decoder(const char* name, file_bytes_t bytes, std::string* cause) {
  sound_file_info_t info;
  if (!bytes || !sound_file_parse(name, bytes->data(), bytes->size(), &info)) {
    *cause = "not a sound file";
    return nullptr;
  }
  if (bytes->size() >= 4 && std::memcmp(bytes->data(), "RIFF", 4) == 0)
    return std::make_unique<wav_decoder_t>(std::move(bytes), info);
  auto d = std::make_unique<ogg_decoder_t>();
  if (!d->open(std::move(bytes))) {
    *cause = d->cause();
    return nullptr;
  }
  return d;
}

long read_mixed(decoder_t& d, int out_channels, int16_t* out, long frames, std::vector<int16_t>* scratch) {
  const int ch = d.channels();
  if (ch == out_channels) return d.read(out, frames);
  scratch->resize(static_cast<size_t>(frames * ch));
  // At the end or on an error n is 0 or -1: the loop is skipped and the value passes through.
  long n = d.read(scratch->data(), frames);
  const int16_t* in = scratch->data();
  for (long i = 0; i < n; ++i, in += ch) {
    if (out_channels == 2) {
      out[2 * i] = in[0];
      // A mono sample goes to both sides.
      out[2 * i + 1] = ch > 1 ? in[1] : in[0];
    } else {
      // Summed in 32 bits so that loud channels do not overflow: 30000 and 20000 average to 25000.
      int32_t sum = 0;
      for (int c = 0; c < ch; ++c) sum += in[c];
      out[i] = static_cast<int16_t>(sum / ch);
    }
  }
  return n;
}

}  // namespace vx::snd
