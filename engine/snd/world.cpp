// Sound tags, the listener and the settings every sound shares.
#include <cmath>
#include <cstring>

#include "snd/snd_state.h"
#include "vx/api.h"
#include "vx/codes.h"
#include "vx/math.h"
#include "vx/snd.h"

using namespace vx::snd;

namespace {

bool finite_n(const float* v, int n) {
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

// The device holds or releases the tag's sounds at once, not a frame later.
void tag_changed(int tag) {
  // snd_stop and changed are called while the handle map is being walked, here and in
  // _snd_enable_tag, so neither may erase the entry being visited.
  for (auto& kv : state().handles)
    if (kv.second->tag == tag) changed(kv.second.get());
}

}  // namespace

// A tag outside 0 to SND_TAG_LAST leaves the current tag as it was.
extern "C" void snd_set_current_tag(int tag) {
  if (tag >= 0 && tag <= SND_TAG_LAST) state().current_tag = tag;
}

extern "C" void _snd_enable_tag(int tag, int value) {
  snd_state_t& s = state();
  // Positions are brought up to now while the tag is still held, so the time
  // it was held is not counted.
  advance_all();
  // Done before the erase below, while the tag still counts as held. With any other value the
  // sounds are not stopped and the tag is simply released.
  if (value == SND_ENABLE_STOP && tag_held(tag))
    for (auto& kv : s.handles)
      if (kv.second->tag == tag && kv.second->state != snd_handle_t::stopped) snd_stop(kv.second.get());
  s.disabled_tags.erase(tag);
  tag_changed(tag);
}

extern "C" void snd_disable_tag(int tag) {
  // Settles positions before the hold begins, so the time played up to now still counts.
  advance_all();
  state().disabled_tags.insert(tag);
  tag_changed(tag);
}

// The three parts are taken independently: a null or non-finite one keeps its last value. A
// position holding a NaN beside a good velocity updates only the velocity. The orientation must
// point to 16 floats.
extern "C" void snd_listener(const orvex::vec_t* position, const float* orientation, const orvex::vec_t* velocity) {
  snd_state_t& s = state();
  auto take = [](const orvex::vec_t* v, float* out) {
    float t[3] = {v->x, v->y, v->z};
    if (finite_n(t, 3)) std::memcpy(out, t, sizeof t);
  };
  if (position) take(position, s.listener_pos);
  if (velocity) take(velocity, s.listener_vel);
  if (orientation && finite_n(orientation, 16)) std::memcpy(s.listener_orient, orientation, sizeof s.listener_orient);
}

// Zero is accepted here, while snd_distance_factor below refuses it.
extern "C" void snd_absorption(float factor) {
  if (std::isfinite(factor) && factor >= 0.0f) state().absorption = factor;
}

extern "C" void snd_distance_factor(float factor) {
  if (std::isfinite(factor) && factor > 0.0f) state().distance_factor = factor;
}

// The pair is taken whole or not at all: (5, 3) changes neither bound, while (3, 3) is valid.
extern "C" void snd_def_mm_distances(float min_dist, float max_dist) {
  if (!std::isfinite(min_dist) || !std::isfinite(max_dist) || min_dist < 0.0f || max_dist < min_dist) return;
  state().def_min = min_dist;
  state().def_max = max_dist;
}

extern "C" void snd_room_type(int room) { state().room = room; }

extern "C" void vx_snd_get_world(vx_snd_world_t* out) {
  if (!out) return;
  const snd_state_t& s = state();
  std::memcpy(out->position, s.listener_pos, sizeof out->position);
  std::memcpy(out->orientation, s.listener_orient, sizeof out->orientation);
  std::memcpy(out->velocity, s.listener_vel, sizeof out->velocity);
  out->distance_factor = s.distance_factor;
  out->absorption = s.absorption;
  out->def_min_dist = s.def_min;
  out->def_max_dist = s.def_max;
  out->room = s.room;
  out->current_tag = s.current_tag;
}

extern "C" bool vx_snd_tag_enabled(int tag) { return !tag_held(tag); }
