// Sound: every handle keeps its state (playing, position, length, volume,
// rate, distances, tag) on the engine clock; the silent device renders
// nothing, the OpenAL device ("openal") plays what that state says.
#pragma once

#include <cstdint>

#include "vx/api_types.h"

#pragma GCC visibility push(default)

// An output device; name is the text kept in s_device.
struct snd_device_t {
  const char* name;
  const char* description;
};

// One handle as the device sees it (tests and tools).
struct vx_snd_info_t {
  const char* file;
  uint32_t flags;  // SND_F_*
  int tag;
  bool playing;  // false once a sound that does not loop has played its length
  bool paused;   // snd_pause
  bool held;     // its tag is disabled: the position stands still
  double position_sec;
  double length_sec;
  int position_frames;
  int length_frames;
  int sample_rate;
  float volume;
  float rate;
  float priority;
  float min_dist, max_dist;
  float position[3], velocity[3], direction[3];
  float occlusion, obstruction;
  // volume x the channel's volume (music or effects), 0 when that channel is off
  float gain;
};

// The listener and the world settings.
struct vx_snd_world_t {
  float position[3];
  float orientation[16];
  float velocity[3];
  float distance_factor;
  float absorption;
  float def_min_dist, def_max_dist;
  int room;
  int current_tag;
};

extern "C" {
bool vx_snd_get_info(const snd_handle_t* snd, vx_snd_info_t* out);
void vx_snd_get_world(vx_snd_world_t* out);
int vx_snd_handle_count(void);
bool vx_snd_tag_enabled(int tag);
// Frees every handle and forgets devices, tags and the file cache.
void vx_snd_reset(void);
// The family's per-frame work (the engine runs it once a frame).
void vx_snd_update(void);
// How many sounds the OpenAL device plays at once, from its next opening.
void vx_snd_set_source_limit(int count);
}

#pragma GCC visibility pop
