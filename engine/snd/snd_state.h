// The sound family's shared state (private to it): handles, tags, the
// listener and the settings, whichever device renders them.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "snd/device.h"
#include "snd/sound_file.h"
#include "vx/api_types.h"

struct snd_handle_t {
  std::string file;
  uint32_t flags = 0;
  int tag = 0;
  intptr_t owner = 0;
  vx::snd::sound_file_info_t info;
  enum state_t { stopped, playing, paused } state = stopped;
  bool ever_played = false;
  uint64_t created_frame = 0;
  double position = 0.0;     // seconds played
  double last_update = 0.0;  // engine time the position was brought up to
  float volume = 1.0f;
  float rate = 1.0f;
  float priority = 1.0f;
  float min_dist = 0.0f, max_dist = 0.0f;
  bool own_distances = false;
  float pos[3] = {0, 0, 0}, vel[3] = {0, 0, 0}, dir[3] = {0, 0, 0};
  float occlusion = 0.0f, obstruction = 0.0f;
  // Counts the jumps of the position (each play, each stream seek): a device
  // that renders the handle starts over from `position` when it changes.
  uint32_t jumps = 0;
};

namespace vx::snd {

struct cached_file_t {
  bool ok = false;
  sound_file_info_t info;
};

struct snd_state_t {
  using handle_map_t = std::map<const snd_handle_t*, std::unique_ptr<snd_handle_t>>;
  handle_map_t handles;
  // Freed handles kept with their map nodes: traffic makes and frees an
  // engine sound per car it places, and that costs no heap block then.
  std::vector<handle_map_t::node_type> spare_handles;
  bool spares_stocked = false;
  std::set<int> disabled_tags;
  int current_tag = 0;
  std::map<std::string, cached_file_t, std::less<>> files;  // found by a plain name without a string made of it

  std::vector<snd_device_t> devices;
  int device = -1;  // the open device, -1 for none
  // What renders the handles: the silent device when no output is open.
  std::unique_ptr<device_t> out = std::make_unique<silent_device_t>();
  bool devices_up = false;
  bool loop_registered = false;

  float listener_pos[3] = {0, 0, 0};
  float listener_orient[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float listener_vel[3] = {0, 0, 0};
  float distance_factor = 1.0f;
  float absorption = 0.0f;
  float def_min = 100.0f, def_max = 10000.0f;
  int room = 0;

  // Applied from the s_ variables by snd_apply.
  float sfx_volume = 1.0f, music_volume = 1.0f;
  bool sfx_enabled = true, music_enabled = true;
  bool reverse_stereo = false;
};

snd_state_t& state();

// A handle the caller may use: created here and not freed since.
snd_handle_t* live(const snd_handle_t* h);
// Brings a handle's position up to the engine clock; ends a sound that has
// played its length.
void advance(snd_handle_t* h);
void advance_all();
bool tag_held(int tag);
// Frees the self-freeing handles that have stopped.
void sweep();
void free_all_handles();
// Frees one handle (the device forgets it first).
void free_handle(const snd_handle_t* h);
// Tells the device that a handle's state, position or settings changed.
void changed(snd_handle_t* h);
// The volume of the handle's channel: music or effects, 0 when it is off.
float channel_gain(const snd_handle_t* h);
// Once a frame: self-freeing handles go, positions come up to the clock, the
// device renders, and a device that was lost gives way to the silent one.
void frame_update();

// Sound variables and devices (devices.cpp).
void register_variables();
void apply_variables();

}  // namespace vx::snd
