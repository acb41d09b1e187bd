// What renders the sound handles. The shared code keeps every handle's state,
// position on the engine clock, flags and settings; a device only follows
// them, so switching devices loses nothing.
#pragma once

#include <memory>
#include <string>

struct snd_handle_t;

namespace vx::snd {

class device_t {
 public:
  virtual ~device_t() = default;
  // The handle's state, position or settings changed.
  virtual void changed(snd_handle_t* h) = 0;
  // The handle is about to be freed.
  virtual void forget(const snd_handle_t* h) = 0;
  // Once a frame, after positions came up to the clock.
  virtual void update() = 0;
  // Set once the output stopped working; the cause is kept for the log.
  virtual bool lost(std::string* cause) const = 0;
  // The game played, stopped or deleted the handle ("play", "stop", "delete").
  virtual void noted(const snd_handle_t*, const char*) {}
};

// Keeps nothing: the shared state is all there is.
class silent_device_t final : public device_t {
 public:
  void changed(snd_handle_t*) override {}
  void forget(const snd_handle_t*) override {}
  void update() override {}
  bool lost(std::string*) const override { return false; }
  // A verbose line naming the file, so that a run without output still shows what sounded.
  void noted(const snd_handle_t* h, const char* what) override;
};

struct openal_settings_t {
  int mix_rate = 44100;
  int max_sources = 64;
};

// The default OpenAL output, or null with the cause.
std::unique_ptr<device_t> open_openal(const openal_settings_t& settings, std::string* cause);

}  // namespace vx::snd
