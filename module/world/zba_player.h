// Plays the behaviours of a behaviour record on one model instance: the
// features' states, the transitions between them, and the channels' timed
// items weighting and timing the model's animations, which pose its bones.
#pragma once

#include <cstdint>
#include <vector>

#include "vx/item.h"
#include "world/zba_info.h"

struct zsm_adesc_t;

// What an info or sound item hands to the owner when its time comes.
using zba_event_fn = void (*)(void* user, int kind, const char* text);

class zba_player_t {
 public:
  zba_player_t() = default;
  zba_player_t(const zba_player_t&) = delete;
  zba_player_t& operator=(const zba_player_t&) = delete;
  ~zba_player_t() { detach(); }

  // Binds the record to the instance, every feature in its first state and
  // nothing playing. False (logged with the file and the cause) when the
  // record is unbound or the model cannot take one of its animations; a
  // player already attached then stays as it was. The record and the
  // instance must outlive the binding.
  bool attach(c_item_t* inst, const zsm_info_t* record, const char* file);
  // Gives back the animation descriptors; the instance keeps its last pose.
  void detach();
  bool attached() const { return inst_ != nullptr; }

  // Starts the behaviour by name: a transition first when it moves a feature
  // to another state (a matching complex transition, else each feature's
  // simple one), then its channels, repeated at their end. False when there
  // is no such behaviour (logged) or a feature is not in the state it needs;
  // what plays goes on then.
  bool play(const char* name);
  // With cycling on, a behaviour that has run once hands over to the next one
  // in the record's order whose features allow it.
  void set_cycling(bool on) { cycling_ = on; }
  void set_event_callback(zba_event_fn fn, void* user) { event_fn_ = fn, event_user_ = user; }
  // Advances the clocks and poses the bones; allocates nothing.
  void update(float dt);

  // The state index of a feature, or -1 for an unknown feature.
  int feature_state(const char* feature) const;
  // The playing behaviour's name, or null.
  const char* behaviour() const;
  // The name of the behaviours section's behaviour at index, or null.
  const char* behaviour_name(int index) const;
  bool in_transition() const { return phase_ == PHASE_SIMPLE || phase_ == PHASE_COMPLEX; }
  // The value the playing behaviour gives a float or integer attribute (its
  // default while nothing plays); false for an unknown or string attribute.
  bool attribute(const char* name, float* out) const;
  // The weight and the relative time the player gave an animation of the
  // record (its table index) at the last update.
  float anim_weight(int anim) const;
  float anim_time(int anim) const;

 private:
  enum phase_t { PHASE_IDLE, PHASE_SIMPLE, PHASE_COMPLEX, PHASE_BEHAVIOUR };
  struct channel_run_t {
    float clock = 0.0f;
    float fired = -1.0f;  // events up to this channel time have been handed out
    bool on = true;
  };
  enum : int { MAX_CHANNELS = 128 };

  const uint8_t* base() const { return reinterpret_cast<const uint8_t*>(rec_); }
  int find_behaviour(int32_t table, int count, const char* name) const;
  bool allowed(const uint8_t* beh) const;
  int matching_complex(const uint8_t* beh) const;
  void start_phase(phase_t phase, const uint8_t* beh);
  void enter_target_states();
  bool run_channels(const uint8_t* beh, float dt);
  bool run_simple(float dt);
  void apply();
  float anim_length(int anim) const;
  float random();

  const zsm_info_t* rec_ = nullptr;
  c_item_t* inst_ = nullptr;
  const char* file_ = "";
  std::vector<zsm_adesc_t*> descs_;  // one per animation of the record
  std::vector<float> length_, weight_, time_;
  std::vector<int> states_;
  std::vector<int32_t> simple_;  // record offsets of the simple transitions playing
  int simple_n_ = 0;
  channel_run_t runs_[MAX_CHANNELS];
  phase_t phase_ = PHASE_IDLE;
  const uint8_t* target_ = nullptr;      // the behaviour asked for
  const uint8_t* transition_ = nullptr;  // its complex transition
  float phase_time_ = 0.0f, phase_length_ = 0.0f;
  bool cycling_ = false;
  uint32_t seed_ = 0x2545F491u;
  zba_event_fn event_fn_ = nullptr;
  void* event_user_ = nullptr;
};
