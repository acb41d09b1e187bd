// The OpenAL Soft device: a source for each sounding handle (as many as the
// pool holds, the loudest first), a buffer for each loaded sound, and a
// queue of buffers refilled every frame for streams and music. It follows the
// shared handle state and never leads it: positions stay on the engine clock,
// and a source starts over from the handle's position whenever it jumps.
//
// Every handle is played relative to the listener: positioned sounds are
// moved into the listener's frame here (x right, y up, -z forward, as the
// engine's axes), so the listener's own orientation never reaches OpenAL and
// s_reverse_stereo is a mirror of x. Distances are the handle's min and max
// under the inverse-distance clamped model; Doppler is off.
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <thread>
#include <unordered_map>

#include "snd/decoder.h"
#include "snd/snd_state.h"
#include "vx/api.h"
#include "vx/codes.h"

namespace vx::snd {

namespace {

void drop_alsa_line(const char*, int, const char*, int, const char*, ...) {}

// Without a sound card ALSA and OpenAL Soft print lines of their own on
// standard error before the device fails; the log's one line says what
// happened. A user's own ALSOFT_LOGLEVEL still counts. libasound is OpenAL
// Soft's backend, loaded by name: the handle stays open so the handler does.
void quiet_backend_errors() {
  static bool done = false;
  if (done) return;
  done = true;
  setenv("ALSOFT_LOGLEVEL", "0", 0);
  using handler_t = void (*)(const char*, int, const char*, int, const char*, ...);
  if (void* asound = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL))
    if (auto set = reinterpret_cast<int (*)(handler_t)>(dlsym(asound, "snd_lib_error_set_handler"))) set(&drop_alsa_line);
}

constexpr int stream_buffers = 8;
constexpr long stream_frames = 8192;
// Longer sounds stream even when the game did not ask: a buffer stays small.
constexpr int64_t max_static_bytes = 16 << 20;

struct sample_t {
  ALuint buffer = 0;
  bool ok = false;
  std::string cause;  // why not
};

struct voice_t {
  ALuint source = 0;
  bool silent = false;  // its file does not decode
  bool streamed = false;
  int channels = 1;  // as played: 1 for positioned or mono files
  uint32_t jumps = 0;
  bool started = false;  // the source holds the sound from the handle's position
  bool playing = false;  // we told the source to play
  std::unique_ptr<decoder_t> decoder;
  ALuint buffers[stream_buffers] = {};
  bool at_end = false;  // the stream has handed every frame to the queue
  bool waits = false;   // ranked out of a source for this frame
  // What the source was last given; AL is not asked again for the same.
  float gain = -1.0f, pitch = -1.0f, ref = -1.0f, max = -1.0f, rolloff = -1.0f;
  float pos[3] = {NAN, NAN, NAN};
};

class openal_device_t final : public device_t {
 public:
  ~openal_device_t() override { close(); }

  bool open(const openal_settings_t& o, std::string* cause) {
    quiet_backend_errors();
    dev_ = alcOpenDevice(nullptr);
    if (!dev_) {
      *cause = "no output device";
      return false;
    }
    const ALCint attrs[] = {ALC_FREQUENCY, o.mix_rate, ALC_MONO_SOURCES, o.max_sources, ALC_STEREO_SOURCES,
                            o.max_sources, 0};
    ctx_ = alcCreateContext(dev_, attrs);
    if (!ctx_ || !alcMakeContextCurrent(ctx_)) {
      *cause = "the device refuses a context";
      return false;
    }
    can_disconnect_ = alcIsExtensionPresent(dev_, "ALC_EXT_disconnect");
    if (alIsExtensionPresent("AL_SOFT_deferred_updates")) {
      defer_ = reinterpret_cast<LPALDEFERUPDATESSOFT>(alGetProcAddress("alDeferUpdatesSOFT"));
      process_ = reinterpret_cast<LPALPROCESSUPDATESSOFT>(alGetProcAddress("alProcessUpdatesSOFT"));
    }
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    alDopplerFactor(0.0f);
    for (int i = 0; i < o.max_sources; ++i) {
      ALuint src = 0;
      alGenSources(1, &src);
      if (alGetError() != AL_NO_ERROR) break;
      alSourcei(src, AL_SOURCE_RELATIVE, AL_TRUE);
      free_.push_back(src);
      all_.push_back(src);
    }
    if (all_.empty()) {
      *cause = "the device gives no sources";
      return false;
    }
    ALCint refresh = 0;
    alcGetIntegerv(dev_, ALC_REFRESH, 1, &refresh);
    period_ = refresh > 0 ? 1.0 / refresh : 0.05;
    return true;
  }

  void changed(snd_handle_t* h) override {
    if (lost_) return;
    frame_listener();
    sync(h, voice_of(h));
  }

  void forget(const snd_handle_t* h) override {
    auto it = voices_.find(h);
    if (it == voices_.end()) return;
    release(it->second);
    voices_.erase(it);
  }

  void update() override {
    if (lost_) return;
    if (can_disconnect_) {
      ALCint connected = 1;
      alcGetIntegerv(dev_, ALC_CONNECTED, 1, &connected);
      if (!connected) {
        lost_ = true;
        cause_ = "the output device was disconnected";
        return;
      }
    }
    frame_listener();
    rank();
    // The frame's changes reach the mixer together.
    if (defer_ && process_) defer_();
    for (auto& kv : state().handles) {
      snd_handle_t* h = kv.second.get();
      voice_t& v = voice_of(h);
      sync(h, v);
      v.waits = false;
      if (v.source && v.streamed) refill(h, v);
    }
    if (defer_ && process_) process_();
  }

  bool lost(std::string* cause) const override {
    if (lost_ && cause) *cause = cause_;
    return lost_;
  }

 private:
  // ---- the listener's frame, taken once per call from the shared state ----
  void frame_listener() {
    const snd_state_t& s = state();
    std::memcpy(lpos_, s.listener_pos, sizeof lpos_);
    // Columns of the rotation: the listener's right, up and back axes.
    for (int c = 0; c < 3; ++c) {
      float len = 0.0f;
      for (int r = 0; r < 3; ++r) len += s.listener_orient[r * 4 + c] * s.listener_orient[r * 4 + c];
      len = len > 1e-12f ? 1.0f / std::sqrt(len) : 0.0f;
      for (int r = 0; r < 3; ++r) axes_[c][r] = s.listener_orient[r * 4 + c] * len;
    }
    mirror_ = s.reverse_stereo;
  }

  void relative(const float* p, float* out) const {
    float d[3] = {p[0] - lpos_[0], p[1] - lpos_[1], p[2] - lpos_[2]};
    for (int c = 0; c < 3; ++c) out[c] = axes_[c][0] * d[0] + axes_[c][1] * d[1] + axes_[c][2] * d[2];
    if (mirror_) out[0] = -out[0];
  }

  // ---- voices ----
  voice_t& voice_of(snd_handle_t* h) {
    auto it = voices_.find(h);
    if (it != voices_.end()) return it->second;
    voice_t& v = voices_[h];
    v.jumps = h->jumps;
    const bool positional = h->flags & SND_F_POSITIONAL;
    v.channels = positional || h->info.channels == 1 ? 1 : 2;
    const int64_t bytes = h->info.frames * v.channels * 2;
    v.streamed = (h->flags & (SND_F_STREAM | SND_F_MUSIC)) || bytes > max_static_bytes;
    return v;
  }

  bool audible(const snd_handle_t* h) const { return h->state == snd_handle_t::playing && !tag_held(h->tag); }

  // How much a source is worth to the handle: the loudest, most important first.
  float score(const snd_handle_t* h) const {
    float g = h->volume * channel_gain(h) * h->priority;
    if (h->flags & SND_F_POSITIONAL) {
      float d[3];
      relative(h->pos, d);
      const float dist = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
      const float ref = std::max(min_of(h), 1e-3f);
      g *= ref / std::max(ref, std::min(dist, max_of(h)));
    }
    return audible(h) ? g : g * 1e-3f;
  }

  float min_of(const snd_handle_t* h) const { return h->own_distances ? h->min_dist : state().def_min; }
  float max_of(const snd_handle_t* h) const { return h->own_distances ? h->max_dist : state().def_max; }

  // More sounds than sources: the best keep or get one this frame, the rest
  // wait silent (their positions go on on the engine clock). A source held
  // already counts a little more, so that equals do not trade it every frame.
  void rank() {
    ranked_.clear();
    for (auto& kv : state().handles) {
      snd_handle_t* h = kv.second.get();
      if (h->state != snd_handle_t::stopped && !voice_of(h).silent) ranked_.emplace_back(0.0f, h);
    }
    if (ranked_.size() <= all_.size()) return;
    for (auto& r : ranked_) r.first = score(r.second) * (voice_of(r.second).source ? 1.1f : 1.0f);
    auto cut = ranked_.begin() + static_cast<std::ptrdiff_t>(all_.size());
    std::nth_element(ranked_.begin(), cut, ranked_.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (auto it = cut; it != ranked_.end(); ++it) {
      voice_t& v = voice_of(it->second);
      release(v);
      v.waits = true;
    }
  }

  bool take_source(snd_handle_t* h, voice_t& v) {
    if (v.waits) return false;
    if (free_.empty()) {
      // Sources ran out: the weakest sounding handle gives its own up when
      // this one is clearly worth more; otherwise this one waits, silent.
      const float mine = score(h);
      voice_t* weakest = nullptr;
      float low = mine * 0.9f;
      for (auto& kv : voices_) {
        if (!kv.second.source || kv.first == h) continue;
        const float sc = score(kv.first);
        if (sc < low) {
          low = sc;
          weakest = &kv.second;
        }
      }
      if (!weakest) return false;
      release(*weakest);
    }
    v.source = free_.back();
    free_.pop_back();
    v.started = false;
    v.playing = false;
    v.gain = v.pitch = v.ref = v.max = v.rolloff = -1.0f;
    v.pos[0] = v.pos[1] = v.pos[2] = NAN;
    return true;
  }

  void release(voice_t& v) {
    if (v.source && v.playing) last_stop_ = std::chrono::steady_clock::now();
    if (v.source) {
      alSourceStop(v.source);
      alSourcei(v.source, AL_BUFFER, 0);
      free_.push_back(v.source);
      v.source = 0;
    }
    if (v.buffers[0]) {
      alDeleteBuffers(stream_buffers, v.buffers);
      std::memset(v.buffers, 0, sizeof v.buffers);
    }
    v.decoder.reset();
    v.started = v.playing = false;
  }

  void refuse(const snd_handle_t* h, voice_t& v, const std::string& cause) {
    if (refused_.insert(h->file).second)
      ::error("[snd] Cannot decode sound '%s' (%s): it plays silence", h->file.c_str(), cause.c_str());
    release(v);
    v.silent = true;
  }

  void sync(snd_handle_t* h, voice_t& v) {
    if (h->state == snd_handle_t::stopped || v.silent) {
      if (v.source) release(v);
      v.jumps = h->jumps;
      return;
    }
    if (!v.source && !take_source(h, v)) return;
    const bool hear = audible(h);
    if (v.jumps != h->jumps) {
      v.jumps = h->jumps;
      v.started = false;
    }
    if (v.started && hear && !v.playing && !v.streamed) {
      // A sound the source finished on its own is taken up again where the handle stands.
      ALint st = AL_STOPPED;
      alGetSourcei(v.source, AL_SOURCE_STATE, &st);
      if (st == AL_STOPPED) v.started = false;
    }
    if (!v.started && !start(h, v)) return;
    params(h, v);
    if (hear && !v.playing) {
      alSourcePlay(v.source);
      v.playing = true;
    } else if (!hear && v.playing) {
      alSourcePause(v.source);
      v.playing = false;
    }
  }

  int64_t frame_of(const snd_handle_t* h) const {
    int64_t f = static_cast<int64_t>(h->position * h->info.sample_rate);
    if (h->info.frames > 0) f %= h->info.frames;
    return f < 0 ? 0 : f;
  }

  bool start(snd_handle_t* h, voice_t& v) {
    alSourceStop(v.source);
    alSourcei(v.source, AL_BUFFER, 0);
    v.playing = false;
    if (v.streamed) {
      if (!v.decoder) {
        std::string cause;
        file_bytes_t bytes = file_of(h->file, &cause);
        v.decoder = bytes ? open_decoder(h->file.c_str(), bytes, &cause) : nullptr;
        if (!v.decoder) {
          refuse(h, v, cause);
          return false;
        }
        alGenBuffers(stream_buffers, v.buffers);
      }
      alSourcei(v.source, AL_LOOPING, AL_FALSE);
      v.at_end = false;
      if (!v.decoder->seek(frame_of(h))) {
        refuse(h, v, "cannot seek in it");
        return false;
      }
      for (ALuint b : v.buffers)
        if (!fill(h, v, b)) break;
      if (v.silent) return false;
    } else {
      const sample_t& s = sample_of(h, v.channels);
      if (!s.ok) {
        refuse(h, v, s.cause);
        return false;
      }
      alSourcei(v.source, AL_BUFFER, static_cast<ALint>(s.buffer));
      alSourcei(v.source, AL_LOOPING, h->flags & SND_F_LOOP ? AL_TRUE : AL_FALSE);
      alSourcei(v.source, AL_SAMPLE_OFFSET, static_cast<ALint>(frame_of(h)));
    }
    v.started = true;
    return true;
  }

  template <class T>
  static void put(ALuint src, ALenum what, T value, T* last) {
    if (*last == value) return;
    *last = value;
    alSourcef(src, what, value);
  }

  void params(const snd_handle_t* h, voice_t& v) {
    put(v.source, AL_GAIN, h->volume * channel_gain(h), &v.gain);
    put(v.source, AL_PITCH, h->rate, &v.pitch);
    float p[3] = {0.0f, 0.0f, 0.0f};
    if (h->flags & SND_F_POSITIONAL) {
      relative(h->pos, p);
      put(v.source, AL_REFERENCE_DISTANCE, std::max(min_of(h), 1e-3f), &v.ref);
      put(v.source, AL_MAX_DISTANCE, std::max(max_of(h), 1e-3f), &v.max);
      put(v.source, AL_ROLLOFF_FACTOR, 1.0f, &v.rolloff);
    } else {
      put(v.source, AL_ROLLOFF_FACTOR, 0.0f, &v.rolloff);
    }
    if (std::memcmp(p, v.pos, sizeof p) != 0) {
      std::memcpy(v.pos, p, sizeof p);
      alSource3f(v.source, AL_POSITION, p[0], p[1], p[2]);
    }
  }

  // ---- streams ----
  // Decodes the next piece into the buffer and queues it; false at the end.
  bool fill(snd_handle_t* h, voice_t& v, ALuint buffer) {
    if (v.at_end) return false;
    pcm_.resize(static_cast<size_t>(stream_frames * v.channels));
    long got = 0;
    int empty_ends = 0;
    while (got < stream_frames) {
      long n = read_mixed(*v.decoder, v.channels, pcm_.data() + got * v.channels, stream_frames - got, &scratch_);
      if (n < 0) {
        refuse(h, v, v.decoder->cause());
        return false;
      }
      if (n > 0) {
        got += n;
        empty_ends = 0;
        continue;
      }
      // The end of the file: a loop goes on from its start in the same
      // buffer (a file that gives nothing from its start ends it).
      if (!(h->flags & SND_F_LOOP) || ++empty_ends > 1 || !v.decoder->seek(0)) {
        v.at_end = true;
        break;
      }
    }
    if (got == 0) return false;
    alBufferData(buffer, v.channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, pcm_.data(),
                 static_cast<ALsizei>(got * v.channels * 2), v.decoder->rate());
    alSourceQueueBuffers(v.source, 1, &buffer);
    return true;
  }

  void refill(snd_handle_t* h, voice_t& v) {
    ALint done = 0;
    alGetSourcei(v.source, AL_BUFFERS_PROCESSED, &done);
    while (done-- > 0 && v.source) {
      ALuint b = 0;
      alSourceUnqueueBuffers(v.source, 1, &b);
      fill(h, v, b);
    }
    if (!v.source || !v.playing || v.at_end) return;
    // A queue that ran dry before it was refilled has stopped the source.
    ALint st = AL_PLAYING, queued = 0;
    alGetSourcei(v.source, AL_SOURCE_STATE, &st);
    alGetSourcei(v.source, AL_BUFFERS_QUEUED, &queued);
    if (st == AL_STOPPED && queued > 0) alSourcePlay(v.source);
  }

  // ---- files ----
  // A streamed file's bytes stay while a stream reads them, and are shared
  // by the streams of the same file.
  file_bytes_t file_of(const std::string& path, std::string* cause) {
    if (file_bytes_t held = files_[path].lock()) return held;
    auto bytes = std::make_shared<std::vector<uint8_t>>();
    if (!read_vfs_file(path.c_str(), max_sound_file, bytes.get(), cause)) return nullptr;
    files_[path] = bytes;
    return bytes;
  }

  const sample_t& sample_of(const snd_handle_t* h, int channels) {
    auto key = std::make_pair(h->file, channels);
    auto it = samples_.find(key);
    if (it != samples_.end()) return it->second;
    sample_t& s = samples_[key];
    std::vector<uint8_t> bytes;
    if (!read_vfs_file(h->file.c_str(), max_sound_file, &bytes, &s.cause)) return s;
    auto shared = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
    std::unique_ptr<decoder_t> d = open_decoder(h->file.c_str(), shared, &s.cause);
    if (!d) return s;
    std::vector<int16_t> pcm;
    std::vector<int16_t> piece(static_cast<size_t>(stream_frames * channels));
    for (;;) {
      long n = read_mixed(*d, channels, piece.data(), stream_frames, &scratch_);
      if (n < 0) {
        s.cause = d->cause();
        return s;
      }
      if (n == 0) break;
      pcm.insert(pcm.end(), piece.begin(), piece.begin() + n * channels);
      if (static_cast<int64_t>(pcm.size()) * 2 > max_static_bytes) {
        s.cause = "too long to hold whole";
        return s;
      }
    }
    if (pcm.empty()) {
      s.cause = "no samples";
      return s;
    }
    alGenBuffers(1, &s.buffer);
    alBufferData(s.buffer, channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, pcm.data(),
                 static_cast<ALsizei>(pcm.size() * 2), d->rate());
    s.ok = alGetError() == AL_NO_ERROR;
    if (!s.ok) s.cause = "the device refuses its samples";
    return s;
  }

  void close() {
    if (ctx_) {
      for (auto& kv : voices_) release(kv.second);
      voices_.clear();
      // Two mixing periods after the last stop, so that the output ends on
      // the silence the stops made rather than cut off in a sound.
      const auto quiet = last_stop_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                          std::chrono::duration<double>(std::min(2.0 * period_, 0.2)));
      if (!lost_) std::this_thread::sleep_until(quiet);
      if (!all_.empty()) alDeleteSources(static_cast<ALsizei>(all_.size()), all_.data());
      for (auto& kv : samples_)
        if (kv.second.buffer) alDeleteBuffers(1, &kv.second.buffer);
      alcMakeContextCurrent(nullptr);
      alcDestroyContext(ctx_);
      ctx_ = nullptr;
    }
    if (dev_) alcCloseDevice(dev_);
    dev_ = nullptr;
  }

  ALCdevice* dev_ = nullptr;
  ALCcontext* ctx_ = nullptr;
  bool can_disconnect_ = false;
  LPALDEFERUPDATESSOFT defer_ = nullptr;
  LPALPROCESSUPDATESSOFT process_ = nullptr;
  double period_ = 0.05;
  std::chrono::steady_clock::time_point last_stop_;
  std::vector<ALuint> all_, free_;
  std::unordered_map<const snd_handle_t*, voice_t> voices_;
  std::map<std::pair<std::string, int>, sample_t> samples_;
  std::map<std::string, std::weak_ptr<const std::vector<uint8_t>>> files_;
  std::set<std::string> refused_;
  std::vector<int16_t> pcm_, scratch_;
  std::vector<std::pair<float, snd_handle_t*>> ranked_;
  bool lost_ = false;
  std::string cause_;
  float lpos_[3] = {0, 0, 0};
  float axes_[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  bool mirror_ = false;
};

}  // namespace

std::unique_ptr<device_t> open_openal(const openal_settings_t& settings, std::string* cause) {
  auto d = std::make_unique<openal_device_t>();
  if (!d->open(settings, cause)) return nullptr;
  return d;
}

}  // namespace vx::snd
