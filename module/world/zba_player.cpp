/*
 * Plays the behaviours of a bound record on a model instance by driving one animation descriptor
 * per record animation. Attaching creates the descriptors, play picks a behaviour and the
 * transition that leads to it, and update advances the current phase, gathers weights and times
 * per animation and hands them to the descriptors. A phase is a complex transition, a set of
 * simple ones or the behaviour itself. The feature states decide which behaviours may start, and
 * they change only when the target behaviour is entered, so during a transition they still hold
 * the old values.
 */
#include "world/zba_player.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/engine_api.h"
#include "base/item_lock.h"
#include "vx/zsm.h"

namespace {

// The state byte that names no state: as a "from" it accepts any state, as a "to" it leaves the
// feature alone.
constexpr int NONE = 255;

// Each feature has two adjacent bytes, from and then to: feature 3 uses bytes 6 and 7 of the
// table.
int from_state(const uint8_t* beh, int feature) { return beh[zba_word(beh, 8) + feature * 2]; }
int to_state(const uint8_t* beh, int feature) { return beh[zba_word(beh, 8) + feature * 2 + 1]; }
const char* beh_name(const uint8_t* beh) { return reinterpret_cast<const char*>(beh) + ZBA_BEHAVIOR_SIZE; }

// Items of different kinds lie back to back, so this is the step to the next one. A wrong size
// makes every later item in the channel misread.
int item_size(int kind) {
  return kind == ZBA_ITEM_ANIM ? 28 : kind == ZBA_ITEM_INFO || kind == ZBA_ITEM_SOUND ? 72 : 12;
}

// One step of an animation item: its start on the channel's clock and how
// long it plays, with the shift a proportional item gives the ones after it.
struct timed_item_t {
  const uint8_t* it;
  int kind;
  float start, real;
};

// Visits a channel's items in stored order and returns the time at which the last of them ends. A
// proportional item's length is a multiple of its animation's length, and the difference moves the
// items after it. With a 2 s animation and a length of 1.5, the item lasts 3 s and the shift grows
// by 1.5, so a following item at 1.5 starts at 3.
template <class F>
float walk_items(const uint8_t* ch, const std::vector<float>& length, F&& fn) {
  float shift = 0.0f, end = 0.0f;
  const uint8_t* it = ch + zba_word(ch, 4);
  for (int n = zba_word(ch, 0); n > 0; --n) {
    const int kind = zba_word(it, 0);
    const float start = shift + zba_float(it, 4);
    float real = 0.0f;
    // Items without a duration count too, so a sound placed after the last animation still lies
    // within the channel's end and gets reached.
    end = std::max(end, start);
    if (kind == ZBA_ITEM_ANIM) {
      const int anim = zba_word(it, 8);
      const float len = zba_float(it, 12);
      const bool proportional = (zba_word(it, 24) & 1) && anim >= 0 && static_cast<size_t>(anim) < length.size();
      real = proportional ? length[static_cast<size_t>(anim)] * len : len;
      if (proportional) shift += real - len;
      end = std::max(end, start + real);
    }
    fn(timed_item_t{it, kind, start, real});
    it += item_size(kind);
  }
  return end;
}

}  // namespace

// Returns false without touching the current binding if the record is unbound, there is no model
// or an animation is refused. On success the old binding is dropped, every feature starts in state
// 0 and nothing plays until play is called.
bool zba_player_t::attach(c_item_t* inst, const zsm_info_t* record, const char* file) {
  file = file ? file : "";
  if (!record || !record->zsx) {
    vxapi::error("[zba player] %s: the behaviour record is not bound to a model", file);
    return false;
  }
  zsm_model_t* model = inst && citem_acquire(inst) ? vxapi::zsm_get_info(inst) : nullptr;
  if (!model) {
    if (inst) citem_release(inst);
    vxapi::error("[zba player] %s: no model instance to play on", file);
    return false;
  }
  // Every animation must reach the model before anything changes: a refused
  // record leaves a bound player as it was.
  const auto* rec = reinterpret_cast<const uint8_t*>(record);
  std::vector<int> index(static_cast<size_t>(record->animation_count));
  for (int a = 0; a < record->animation_count; ++a) {
    const uint8_t* anim = rec + zba_word(rec, record->animation_table + a * 4);
    // The path offset counts from the animation's own entry, while the table's offsets count from
    // the start of the record.
    const char* path = reinterpret_cast<const char*>(anim) + zba_word(anim, 0);
    index[static_cast<size_t>(a)] = vxapi::_zsm_anim_add_file(model, path);
    if (index[static_cast<size_t>(a)] < 0) {
      vxapi::error("[zba player] %s: the model '%s' cannot take the animation '%s'", file, model->path, path);
      citem_release(inst);
      return false;
    }
  }
  detach();
  rec_ = record;
  inst_ = inst;
  file_ = file;
  const size_t n = index.size();
  descs_.assign(n, nullptr);
  length_.assign(n, 1.0f);
  weight_.assign(n, 0.0f);
  time_.assign(n, 0.0f);
  for (size_t a = 0; a < n; ++a) {
    const uint8_t* anim = rec + zba_word(rec, record->animation_table + static_cast<int32_t>(a) * 4);
    // The lengths are divisors when play time is turned into a fraction, so they are kept above
    // zero.
    length_[a] = std::max(1e-3f, vxapi::zsm_anim_get_length(model, index[a]));
    // The player sets each descriptor's time and weight itself.
    zsm_adesc_t* d = vxapi::_zsm_adesc_create(inst, index[a], 0, zba_word(anim, 4), -1);
    descs_[a] = d;
    // A descriptor that could not be created keeps its empty slot, so that indices still match the
    // record's animation numbers; users of the list skip it.
    if (!d) continue;
    vxapi::zsm_adesc_break(d);
    vxapi::zsm_adesc_set_wspeeds(d, 0.0f, 0.0f);
    vxapi::zsm_adesc_set_mid_weight(d, 0.0f);
    vxapi::zsm_adesc_set_cur_weight(d, 0.0f);
  }
  citem_release(inst);
  states_.assign(static_cast<size_t>(record->feature_count), 0);
  // One slot per feature is enough, since play adds at most one simple transition for each.
  simple_.assign(static_cast<size_t>(record->feature_count), 0);
  simple_n_ = 0;
  phase_ = PHASE_IDLE;
  target_ = transition_ = nullptr;
  return true;
}

void zba_player_t::detach() {
  if (!inst_) return;
  // The descriptors must go before the list is cleared, as it holds the only pointers the player
  // has to them.
  for (zsm_adesc_t* d : descs_)
    if (d) vxapi::zsm_adesc_remove(d);
  descs_.clear();
  inst_ = nullptr;
  rec_ = nullptr;
  phase_ = PHASE_IDLE;
  target_ = transition_ = nullptr;
}

// Compares whole names with case; the first of two equal names wins, and -1 means none.
int zba_player_t::find_behaviour(int32_t table, int count, const char* name) const {
  for (int b = 0; b < count; ++b)
    if (std::strcmp(beh_name(base() + zba_word(base(), table + b * 4)), name) == 0) return b;
  return -1;
}

// True when each feature the behaviour sets a condition on is in the required state now.
bool zba_player_t::allowed(const uint8_t* beh) const {
  for (int f = 0; f < rec_->feature_count; ++f) {
    const int from = from_state(beh, f);
    if (from != NONE && from != states_[static_cast<size_t>(f)]) return false;
  }
  return true;
}

// A complex transition fits when it takes every feature the behaviour moves
// to the same state, from the state it is in or from any, and asks nothing
// else of the features that stay.
int zba_player_t::matching_complex(const uint8_t* beh) const {
  for (int k = 0; k < rec_->complex_count; ++k) {
    const uint8_t* c = base() + zba_word(base(), rec_->complex_table + k * 4);
    bool fits = true;
    for (int f = 0; fits && f < rec_->feature_count; ++f) {
      const int now = states_[static_cast<size_t>(f)], to = to_state(beh, f);
      const int cfrom = from_state(c, f), cto = to_state(c, f);
      // A target equal to the present state is no move. With feature 0 going from 1 to 2 and
      // feature 1 staying in 0, a transition 1 to 2 that leaves feature 1 alone fits, while one
      // that also takes feature 1 to 3 does not. The first fit in the record wins.
      const bool moves = to != NONE && to != now;
      fits = (cfrom == NONE || cfrom == now) && (moves ? cto == to : cto == NONE || cto == now);
    }
    if (fits) return k;
  }
  return -1;
}

// Returns false and leaves the current behaviour running if nothing is bound, the name is unknown
// or the feature states do not allow it. Otherwise it starts at once, cutting off whatever was
// playing. A fitting complex transition is preferred to the simple ones, and with neither the
// behaviour starts directly.
bool zba_player_t::play(const char* name) {
  if (!rec_ || !name) return false;
  const int b = find_behaviour(rec_->behavior_table, rec_->behavior_count, name);
  if (b < 0) {
    vxapi::error("[zba player] %s: no behaviour '%s'", file_, name);
    return false;
  }
  const uint8_t* beh = base() + zba_word(base(), rec_->behavior_table + b * 4);
  if (!allowed(beh)) return false;
  target_ = beh;
  transition_ = nullptr;
  simple_n_ = 0;
  bool moves = false;
  for (int f = 0; f < rec_->feature_count; ++f) {
    const int to = to_state(beh, f);
    if (to == NONE || to == states_[static_cast<size_t>(f)]) continue;
    moves = true;
    const uint8_t* feature = base() + zba_word(base(), rec_->feature_table + f * 4);
    // The feature's table is indexed by the state to reach and gives the number of a simple
    // transition. A number out of range means there is none, and the feature then just switches
    // with the others.
    const int t = zba_word(feature, zba_word(feature, 8) + to * 4);
    if (t >= 0 && t < rec_->simple_count) simple_[static_cast<size_t>(simple_n_++)] = rec_->simple_table + t * ZBA_SIMPLE_SIZE;
  }
  // When nothing moves no complex transition is looked for, because one that asks for nothing
  // would fit.
  const int c = moves ? matching_complex(beh) : -1;
  if (c >= 0) {
    transition_ = base() + zba_word(base(), rec_->complex_table + c * 4);
    start_phase(PHASE_COMPLEX, transition_);
  } else if (simple_n_ > 0) {
    start_phase(PHASE_SIMPLE, nullptr);
  } else {
    // Without a transition the states change right here; otherwise update changes them when the
    // transition ends.
    enter_target_states();
    start_phase(PHASE_BEHAVIOUR, beh);
  }
  return true;
}

// Restarts the clocks for a new phase. For simple transitions the list must already be filled,
// because the phase lasts as long as the longest of them.
void zba_player_t::start_phase(phase_t phase, const uint8_t* beh) {
  phase_ = phase;
  phase_time_ = 0.0f;
  phase_length_ = 0.0f;
  const int channels = beh ? std::min<int>(zba_word(beh, 16), MAX_CHANNELS) : 0;
  for (int c = 0; c < channels; ++c) {
    const uint8_t* ch = beh + zba_word(beh, zba_word(beh, 20) + c * 4);
    const float p = zba_float(ch, 8);
    channel_run_t& run = runs_[c];
    run.clock = 0.0f;
    // Below any start from zero up, so that an event at time 0 still passes the strict comparison
    // and fires.
    run.fired = -1.0f;
    // A channel with a probability plays on each run by chance.
    run.on = p < 0.0f || random() < p;
  }
  if (phase == PHASE_SIMPLE)
    for (int s = 0; s < simple_n_; ++s) {
      const uint8_t* t = base() + simple_[static_cast<size_t>(s)];
      const int anim = zba_word(t, 20);
      const float len = zba_float(t, 24);
      const bool proportional = (zba_word(t, 36) & 1) && anim >= 0 && anim < rec_->animation_count;
      phase_length_ = std::max(phase_length_, proportional ? length_[static_cast<size_t>(anim)] * len : len);
    }
}

void zba_player_t::enter_target_states() {
  // Features the target does not name keep their state.
  for (int f = 0; target_ && f < rec_->feature_count; ++f)
    if (to_state(target_, f) != NONE) states_[static_cast<size_t>(f)] = to_state(target_, f);
}

// Advances every channel of the behaviour by dt on its own clock (a warp
// item speeds its clock from its time on) and adds what its animation items
// give now; true once every channel has reached its end.
bool zba_player_t::run_channels(const uint8_t* beh, float dt) {
  bool running = false;
  const int channels = std::min<int>(zba_word(beh, 16), MAX_CHANNELS);
  for (int c = 0; c < channels; ++c) {
    const uint8_t* ch = beh + zba_word(beh, zba_word(beh, 20) + c * 4);
    channel_run_t& run = runs_[c];
    float warp = 1.0f;
    // The warp reached last in stored order applies to the whole step, so one passed during the
    // step takes effect from the next. A negative warp counts as 0, which holds the clock.
    const float end = walk_items(ch, length_, [&](const timed_item_t& t) {
      if (t.kind == ZBA_ITEM_WARP && t.start <= run.clock) warp = zba_float(t.it, 8);
    });
    if (run.clock < end) run.clock = std::min(end, run.clock + dt * std::max(0.0f, warp));
    if (run.clock < end) running = true;
    // A channel switched off by chance has still advanced its clock above, so the behaviour lasts
    // equally long whichever channels play.
    if (!run.on) continue;
    // Full weight until the first weight item is reached. It needs its own walk because it scales
    // all the channel's animations, wherever the weight item is stored.
    float weight = 1.0f;
    walk_items(ch, length_, [&](const timed_item_t& t) {
      if (t.kind == ZBA_ITEM_WEIGHT && t.start <= run.clock) weight = zba_float(t.it, 8);
    });
    walk_items(ch, length_, [&](const timed_item_t& t) {
      if (t.kind == ZBA_ITEM_ANIM) {
        const int anim = zba_word(t.it, 8);
        if (anim < 0 || anim >= rec_->animation_count || !(t.real > 0.0f)) return;
        const float local = run.clock - t.start;
        // Both ends are included, so the pose still counts in the step where the clock stops at
        // the item's end.
        if (local < 0.0f || local > t.real) return;
        const float s = zba_float(t.it, 16), e = zba_float(t.it, 20);
        const size_t a = static_cast<size_t>(anim);
        // The weight runs linearly from start to end: from 0 to 1 over 2 s, it is 0.25 after 0.5
        // s. Contributions are added because several items or channels may use the same animation.
        weight_[a] += (s + (e - s) * (local / t.real)) * weight;
        // The animation plays at its own pace, round again while the item lasts.
        time_[a] = std::fmod(local, length_[a]) / length_[a];
      } else if ((t.kind == ZBA_ITEM_INFO || t.kind == ZBA_ITEM_SOUND) && t.start > run.fired && t.start <= run.clock) {
        if (event_fn_) event_fn_(event_user_, t.kind, reinterpret_cast<const char*>(t.it) + 8);
      }
    });
    // Moved on only after the walk, so an event fires once per run, in the step whose span from
    // the old mark to the clock contains it.
    run.fired = run.clock;
  }
  return !running;
}

// The simple transitions play side by side; a single-frame one holds its
// animation's first frame while it lasts. True once the longest has ended.
bool zba_player_t::run_simple(float dt) {
  phase_time_ = std::min(phase_length_, phase_time_ + dt);
  for (int s = 0; s < simple_n_; ++s) {
    const uint8_t* t = base() + simple_[static_cast<size_t>(s)];
    const int anim = zba_word(t, 20);
    if (anim < 0 || anim >= rec_->animation_count) continue;
    const size_t a = static_cast<size_t>(anim);
    const float len = zba_float(t, 24);
    const float real = (zba_word(t, 36) & 1) ? length_[a] * len : len;
    // A shorter transition drops out at its own end while the others go on: with lengths of 0.5 s
    // and 1 s, only the second counts at 0.8 s. The first test also prevents a division by zero.
    if (!(real > 0.0f) || phase_time_ > real) continue;
    const float sw = zba_float(t, 28), ew = zba_float(t, 32);
    weight_[a] += sw + (ew - sw) * (phase_time_ / real);
    time_[a] = t[8] ? 0.0f : std::fmod(phase_time_, length_[a]) / length_[a];
  }
  return phase_time_ >= phase_length_;
}

void zba_player_t::update(float dt) {
  if (!rec_ || phase_ == PHASE_IDLE) return;
  dt = std::isfinite(dt) ? std::max(0.0f, dt) : 0.0f;
  // A phase that ends hands over within the same step, so that no frame
  // falls back to the rest pose between runs; a few hand-overs at most.
  for (int pass = 0; pass < 4; ++pass) {
    // Weights are gathered afresh in each pass, so a finished phase leaves nothing behind once the
    // next one has been evaluated.
    std::fill(weight_.begin(), weight_.end(), 0.0f);
    const bool done =
        phase_ == PHASE_SIMPLE ? run_simple(dt) : run_channels(phase_ == PHASE_COMPLEX ? transition_ : target_, dt);
    // Only the first pass spends the time step; a phase that takes over is evaluated at its very
    // start, and any time left over is dropped.
    dt = 0.0f;
    if (!done) break;
    if (phase_ == PHASE_SIMPLE || phase_ == PHASE_COMPLEX) {
      enter_target_states();
      start_phase(PHASE_BEHAVIOUR, target_);
      continue;
    }
    // Kept because play replaces the target; comparing the two afterwards shows whether another
    // behaviour has begun.
    const uint8_t* current = target_;
    if (cycling_) {
      const int count = rec_->behavior_count;
      int b = 0;
      while (b < count && base() + zba_word(base(), rec_->behavior_table + b * 4) != current) ++b;
      // Tries the others in record order, starting after the current one and wrapping round: with
      // three behaviours and the second playing, the third comes before the first.
      for (int k = 1; k <= count; ++k) {
        const uint8_t* next = base() + zba_word(base(), rec_->behavior_table + (b + k) % count * 4);
        if (next != current && allowed(next) && play(beh_name(next))) break;
      }
    }
    // Nothing else to play: the behaviour starts over, unless it has no length.
    if (target_ == current && phase_ == PHASE_BEHAVIOUR) {
      // With no length and no channels a restart would change nothing, so the remaining passes are
      // skipped.
      if (!(zba_float(current, 24) > 0.0f) && zba_word(current, 16) == 0) break;
      start_phase(PHASE_BEHAVIOUR, current);
    }
  }
  apply();
}

void zba_player_t::apply() {
  for (size_t a = 0; a < descs_.size(); ++a) {
    if (!descs_[a]) continue;
    // Overlapping items can add up to more than 1; a sum of 1.7 is played as 1.
    const float w = std::clamp(weight_[a], 0.0f, 1.0f);
    vxapi::_zsm_adesc_set_rtime(descs_[a], time_[a]);
    vxapi::zsm_adesc_set_mid_weight(descs_[a], w);
    vxapi::zsm_adesc_set_cur_weight(descs_[a], w);
  }
}

// A xorshift generator. The seed must not be zero, since zero maps to itself and would give 0 on
// each call. With a 32-bit seed the upper 24 bits are used, which a float holds exactly, so the
// result stays below 1.
float zba_player_t::random() {
  seed_ ^= seed_ << 13;
  seed_ ^= seed_ >> 17;
  seed_ ^= seed_ << 5;
  return static_cast<float>(seed_ >> 8) / 16777216.0f;
}

// Returns -1 for an unknown feature or an unbound player.
int zba_player_t::feature_state(const char* feature) const {
  for (int f = 0; rec_ && feature && f < rec_->feature_count; ++f) {
    const uint8_t* rec = base() + zba_word(base(), rec_->feature_table + f * 4);
    if (std::strcmp(reinterpret_cast<const char*>(rec) + ZBA_FEATURE_SIZE, feature) == 0)
      return states_[static_cast<size_t>(f)];
  }
  return -1;
}

// Names the target already while the transition to it is playing; null when nothing has been
// started since attaching.
const char* zba_player_t::behaviour() const { return target_ ? beh_name(target_) : nullptr; }

const char* zba_player_t::behaviour_name(int index) const {
  if (!rec_ || index < 0 || index >= rec_->behavior_count) return nullptr;
  return beh_name(base() + zba_word(base(), rec_->behavior_table + index * 4));
}

// Reads the target behaviour's own value, or the attribute's default while there is no target.
// Integers are converted; a string or an unknown name returns false and leaves out untouched.
bool zba_player_t::attribute(const char* name, float* out) const {
  for (int a = 0; rec_ && name && a < rec_->attribute_count; ++a) {
    const int32_t at = zba_word(base(), rec_->attribute_table + a * 4);
    if (std::strcmp(zba_text(base(), at + ZBA_ATTRIBUTE_SIZE), name) != 0) continue;
    const int type = zba_word(base(), at);
    if (type == ZBA_ATTR_STRING) return false;
    // A behaviour stores one word per attribute in the record's order: for a behaviour at 4000
    // with its values at 60, attribute 2 is at 4068.
    const int32_t slot = target_ ? static_cast<int32_t>(target_ - base()) + zba_word(target_, 12) + a * 4 : at + 4;
    *out = type == ZBA_ATTR_FLOAT ? zba_float(base(), slot) : static_cast<float>(zba_word(base(), slot));
    return true;
  }
  return false;
}

// Clamped as in apply, so it matches the weight given to the descriptor.
float zba_player_t::anim_weight(int anim) const {
  return anim >= 0 && static_cast<size_t>(anim) < weight_.size() ? std::clamp(weight_[static_cast<size_t>(anim)], 0.0f, 1.0f)
                                                                  : 0.0f;
}

// A fraction of the animation's length, not seconds. It keeps its last value while the animation
// has no weight.
float zba_player_t::anim_time(int anim) const {
  return anim >= 0 && static_cast<size_t>(anim) < time_.size() ? time_[static_cast<size_t>(anim)] : 0.0f;
}
