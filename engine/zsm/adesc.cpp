// Animation descriptors: one animation playing on one instance, with its
// time, stop frame, looping and blend weight, advanced by the caller's time.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "vx/api.h"
#include "vx/log.h"
#include "zsm/zsm_lib.h"

namespace zsm {

namespace {

// The index needs no check here: creating and resetting a descriptor both refuse one out of range,
// and animations are only appended to a model. The reference lasts until the next one is added,
// since that can move the vector.
const anim_rec_t& anim_of(const zsm_adesc_t* d) {
  return static_cast<model_t*>(static_cast<inst_t*>(d->inst->data)->model)->anims[static_cast<size_t>(d->anim)];
}

// Frames spread evenly with the last one at the full length: of 31 frames over 2 seconds, frame 15
// is at 15 * 2 / 30 = 1 second. A frame past the end counts as the last, and a single frame is at
// 0.
double frame_time(const anim_rec_t& a, double frame) {
  return a.frames > 1 ? std::clamp(frame, 0.0, double(a.frames - 1)) * a.length / (a.frames - 1) : 0.0;
}

// The reverse of frame_time but without its clamp, so a time beyond the length gives a frame
// beyond the last, as zsm_adesc_get_nw_frame needs.
double frame_at(const anim_rec_t& a, double time) { return a.frames > 1 ? time / a.length * (a.frames - 1) : 0.0; }

// Adds how far bone 0 moved between two times to the instance's move_delta, scaled by the weight
// this step has just set. An animation without a track for bone 0 adds nothing.
void add_root_travel(zsm_adesc_t* d, double from, double to, bool wrapped) {
  inst_t* in = static_cast<inst_t*>(d->inst->data);
  const anim_rec_t& a = anim_of(d);
  if (a.bone_track.empty() || a.bone_track[0] < 0) return;
  float p0[3], p1[3], s[3], e[3];
  orvex::quat_t q;
  sample_track(a, a.bone_track[0], from, p0, &q);
  sample_track(a, a.bone_track[0], to, p1, &q);
  orvex::vec_t travel = orvex::vec_t(p1) - orvex::vec_t(p0);
  // After a wrap the plain difference runs backwards, so the travel of a full lap is added. With a
  // root going from 0 to 10 over 1 second, a step from 0.9 to 0.2 gives 2 - 9 + 10 = 3.
  if (wrapped) {
    sample_track(a, a.bone_track[0], 0.0, s, &q);
    sample_track(a, a.bone_track[0], a.length, e, &q);
    travel += orvex::vec_t(e) - orvex::vec_t(s);
  }
  in->move_delta += travel * std::clamp(d->cur_weight, 0.0f, 1.0f);
}

}  // namespace

// Moves the weight first, then the time, then adds the root's travel. It does not pose: callers
// compare the pose inputs before and after and call update_pose themselves.
void advance_desc(zsm_adesc_t* d, double dt) {
  // A broken descriptor freezes whole, its weight included. The negated test also turns away a NaN
  // step, which would otherwise spoil the time for good.
  if (d->broken || !(dt > 0.0)) return;
  const anim_rec_t& a = anim_of(d);
  const float step = static_cast<float>(dt);
  if (d->stopped) {
    // Without a fade-out speed a stopped animation holds its last frame.
    if (d->fade_out < 0.0f) d->cur_weight = std::max(0.0f, d->cur_weight + d->fade_out * step);
    return;
  }
  // The weight goes toward mid_weight without passing it: from 0 to 1 at a fade_in of 2, a step of
  // 0.1 gives 0.2. A speed of 0 takes it there at once.
  if (d->cur_weight < d->mid_weight)
    d->cur_weight = d->fade_in > 0.0f ? std::min(d->mid_weight, d->cur_weight + d->fade_in * step) : d->mid_weight;
  else if (d->cur_weight > d->mid_weight)
    d->cur_weight = d->fade_out < 0.0f ? std::max(d->mid_weight, d->cur_weight + d->fade_out * step) : d->mid_weight;

  const double old = d->time, L = a.length;
  double t = old + dt;
  d->nw_time += dt;
  const bool loop = d->flags & ZSM_ADESC_LOOP;
  const double stop = d->stop_frame >= 0 ? frame_time(a, d->stop_frame) : -1.0;
  bool wrapped = false;
  // The stop frame is hit when it lies within this step, or past the loop point within the part
  // that wraps. With length 1, a step from 0.9 to 1.2 wraps to 0.2, so a stop at 0.1 is hit and
  // counts as wrapped.
  if (stop >= 0.0 && ((old <= stop && stop <= t) || (loop && t >= L && stop <= t - L))) {
    wrapped = loop && stop < old;
    // The time lands exactly on the stop frame, not where the step would have ended, so the held
    // pose does not depend on the step size.
    t = stop;
    d->stopped = true;
  } else if (loop) {
    wrapped = t >= L;
    t = std::fmod(t, L);
  } else if (t >= L) {
    t = L;
    d->stopped = true;
  }
  d->time = t;
  add_root_travel(d, old, t, wrapped);
}

// Each pointer leaves live_descs before its delete, so a handle a caller still holds is turned
// away by desc_of.
void free_descs(inst_t* in) {
  for (zsm_adesc_t* d : in->descs) {
    lib().live_descs.erase(d);
    delete d;
  }
  in->descs.clear();
}

// Checks a caller's handle by looking the pointer up in live_descs, without reading through it,
// because the descriptor may already be deleted. Null passes quietly as null; an unknown pointer
// is logged.
zsm_adesc_t* desc_of(zsm_adesc_t* d) {
  if (!d) return nullptr;
  if (!lib().live_descs.count(d)) {
    vx_log(VX_LOG_ERROR, "[zsm] an animation descriptor that is not live");
    return nullptr;
  }
  return d;
}

}  // namespace zsm

using namespace zsm;

namespace {

inst_t* inst_of_desc(zsm_adesc_t* d) { return static_cast<inst_t*>(d->inst->data); }

// What of a descriptor the pose reads, bit for bit: a zero that only changed
// its sign still poses again.
struct pose_inputs_t {
  int anim, priority;
  double time;
  float weight;
};
pose_inputs_t inputs_of(const zsm_adesc_t* d) { return {d->anim, d->priority, d->time, d->cur_weight}; }
// The fields are compared one by one because the struct can have padding bytes, which hold no
// defined value.
bool same_inputs(const pose_inputs_t& a, const pose_inputs_t& b) {
  return a.anim == b.anim && a.priority == b.priority && std::memcmp(&a.time, &b.time, sizeof a.time) == 0 &&
         std::memcmp(&a.weight, &b.weight, sizeof a.weight) == 0;
}

// Every change of what the pose reads poses the instance at once, so a call
// that changed none of it (a weight or a time set as it was, a stopped
// animation advanced) leaves the pose as it is.
void repose_if_changed(zsm_adesc_t* d, const pose_inputs_t& before) {
  inst_t* in = inst_of_desc(d);
  // An instance not posed yet is posed even when the inputs are the same.
  if (in->posed && same_inputs(before, inputs_of(d))) return;
  update_pose(in);
}

}  // namespace

// priority 0: the animation's own priority.
extern "C" zsm_adesc_t* _zsm_adesc_create(c_item_t* inst, int anim, uint32_t flags, int priority, int stop_frame) {
  inst_t* in = inst_of(inst);
  if (!in) return nullptr;
  model_t* m = static_cast<model_t*>(in->model);
  if (anim < 0 || static_cast<size_t>(anim) >= m->anims.size()) {
    ::warning("[zsm] '%s' has no animation %d", m->path, anim);
    return nullptr;
  }
  auto* d = new zsm_adesc_t();
  d->inst = inst;
  d->anim = anim;
  d->flags = flags;
  d->priority = priority ? priority : m->anims[static_cast<size_t>(anim)].priority;
  // Any negative frame becomes -1, meaning no stop frame. One past the end is kept, and frame_time
  // takes it as the last frame.
  d->stop_frame = stop_frame < 0 ? -1 : stop_frame;
  // The descriptor must be in the instance's list before update_pose, so that the new pose can
  // take it in.
  in->descs.push_back(d);
  lib().live_descs.insert(d);
  update_pose(in);
  return d;
}

extern "C" zsm_adesc_t* _zsm_adesc_create_simple(c_item_t* inst, int anim) {
  return _zsm_adesc_create(inst, anim, 0, 0, -1);
}

extern "C" void zsm_adesc_remove(zsm_adesc_t* adesc) {
  zsm_adesc_t* d = desc_of(adesc);
  if (!d) return;
  // The instance is fetched first, as it cannot be reached through the descriptor once that is
  // deleted.
  inst_t* in = inst_of_desc(d);
  in->descs.erase(std::remove(in->descs.begin(), in->descs.end(), d), in->descs.end());
  lib().live_descs.erase(d);
  delete d;
  update_pose(in);
}

// Breaking holds both time and weight until zsm_adesc_continue, while a stopped animation can
// still fade out.
extern "C" void zsm_adesc_break(zsm_adesc_t* adesc) {
  if (zsm_adesc_t* d = desc_of(adesc)) d->broken = true;
}

extern "C" void zsm_adesc_continue(zsm_adesc_t* adesc) {
  if (zsm_adesc_t* d = desc_of(adesc)) d->broken = false;
}

extern "C" void zsm_adesc_stop(zsm_adesc_t* adesc) {
  if (zsm_adesc_t* d = desc_of(adesc)) d->stopped = true;
}

// Clearing the flag does not get past what stopped the animation. A time still on its stop frame,
// or at the end without looping, stops again at the next advance, so change the stop frame or the
// looping as well.
extern "C" void zsm_adesc_unstop(zsm_adesc_t* adesc) {
  if (zsm_adesc_t* d = desc_of(adesc)) d->stopped = false;
}

extern "C" bool zsm_adesc_stopped(zsm_adesc_t* adesc) {
  zsm_adesc_t* d = desc_of(adesc);
  return d && d->stopped;
}

extern "C" void zsm_adesc_add_flags(zsm_adesc_t* adesc, uint32_t flags) {
  if (zsm_adesc_t* d = desc_of(adesc)) d->flags |= flags;
}

extern "C" void zsm_adesc_rem_flags(zsm_adesc_t* adesc, uint32_t flags) {
  if (zsm_adesc_t* d = desc_of(adesc)) d->flags &= ~flags;
}

extern "C" uint32_t zsm_adesc_get_flags(zsm_adesc_t* adesc) {
  zsm_adesc_t* d = desc_of(adesc);
  return d ? d->flags : 0;
}

extern "C" void zsm_adesc_set_priority(zsm_adesc_t* adesc, int priority) {
  if (zsm_adesc_t* d = desc_of(adesc)) {
    const pose_inputs_t before = inputs_of(d);
    // Here 0 is stored as it is; it stands for the animation's own priority only at creation.
    d->priority = priority;
    repose_if_changed(d, before);
  }
}

extern "C" int zsm_adesc_get_priority(zsm_adesc_t* adesc) {
  zsm_adesc_t* d = desc_of(adesc);
  return d ? d->priority : 0;
}

extern "C" int zsm_adesc_get_anim_index(zsm_adesc_t* adesc) {
  zsm_adesc_t* d = desc_of(adesc);
  return d ? d->anim : -1;
}

extern "C" void zsm_adesc_set_mid_weight(zsm_adesc_t* adesc, float weight) {
  // No new pose is needed: the pose reads cur_weight, which follows this target as time advances.
  // A weight that is not finite becomes 1.
  if (zsm_adesc_t* d = desc_of(adesc)) d->mid_weight = std::isfinite(weight) ? std::max(0.0f, weight) : 1.0f;
}

extern "C" float zsm_adesc_get_mid_weight(zsm_adesc_t* adesc) {
  zsm_adesc_t* d = desc_of(adesc);
  return d ? d->mid_weight : 0.0f;
}

extern "C" void zsm_adesc_set_wspeeds(zsm_adesc_t* adesc, float fade_in, float fade_out) {
  zsm_adesc_t* d = desc_of(adesc);
  if (!d) return;
  // Speeds are taken by size: fading in rises, fading out falls.
  d->fade_in = std::isfinite(fade_in) ? std::fabs(fade_in) : 0.0f;
  // The stored sign matters: advance_desc takes fade_out as a speed only when it is below 0.
  // Speeds given as 2 and 3 are kept, and read back, as 2 and -3.
  d->fade_out = std::isfinite(fade_out) ? -std::fabs(fade_out) : 0.0f;
}

extern "C" float zsm_adesc_get_wspeed(zsm_adesc_t* adesc, int which) {
  zsm_adesc_t* d = desc_of(adesc);
  return !d ? 0.0f : which == 0 ? d->fade_in : d->fade_out;
}

extern "C" void zsm_adesc_set_cur_weight(zsm_adesc_t* adesc, float weight) {
  if (zsm_adesc_t* d = desc_of(adesc)) {
    const pose_inputs_t before = inputs_of(d);
    // This sets the weight at once, but the next advance moves it toward mid_weight again unless
    // the two are equal.
    d->cur_weight = std::isfinite(weight) ? std::max(0.0f, weight) : 0.0f;
    repose_if_changed(d, before);
  }
}

extern "C" float zsm_adesc_get_cur_weight(zsm_adesc_t* adesc) {
  zsm_adesc_t* d = desc_of(adesc);
  return d ? d->cur_weight : 0.0f;
}

// Advances all of an instance's descriptors and poses at most once at the end, instead of once for
// each descriptor.
extern "C" void zsm_add_time(c_item_t* inst, double dt) {
  inst_t* in = inst_of(inst);
  if (!in) return;
  bool changed = false;
  for (zsm_adesc_t* d : in->descs) {
    const pose_inputs_t before = inputs_of(d);
    advance_desc(d, dt);
    changed = changed || !same_inputs(before, inputs_of(d));
  }
  // Finished descriptors that asked for it go once they have faded out.
  auto& v = in->descs;
  for (size_t i = 0; i < v.size();) {
    zsm_adesc_t* d = v[i];
    // With a fade_out of 0 a stopped animation would hold its weight forever, so it goes at once
    // instead of waiting for a fade that does not come.
    if ((d->flags & ZSM_ADESC_AUTO_REMOVE) && d->stopped && (d->cur_weight <= 0.0f || d->fade_out == 0.0f)) {
      lib().live_descs.erase(d);
      delete d;
      // The next descriptor moves into slot i, so i stays where it is after an erase.
      v.erase(v.begin() + static_cast<long>(i));
      changed = true;
    } else {
      ++i;
    }
  }
  if (changed || !in->posed) update_pose(in);
}

// Advances one descriptor alone. Nothing is auto-removed here, so the handle is still live
// afterwards; removal waits for zsm_add_time.
extern "C" void zsm_adesc_add_time(zsm_adesc_t* adesc, double dt) {
  if (zsm_adesc_t* d = desc_of(adesc)) {
    const pose_inputs_t before = inputs_of(d);
    advance_desc(d, dt);
    repose_if_changed(d, before);
  }
}

// rtime is relative: 0 the first frame, 1 the end.
extern "C" void _zsm_adesc_set_rtime(zsm_adesc_t* adesc, float time) {
  zsm_adesc_t* d = desc_of(adesc);
  if (!d) return;
  const pose_inputs_t before = inputs_of(d);
  // A time of 0.25 in a 2 second animation gives 0.5 seconds. The jump does not go through
  // advance_desc, so it adds no root travel and leaves the stopped flag alone.
  d->time = (std::isfinite(time) ? std::clamp(double(time), 0.0, 1.0) : 0.0) * anim_of(d).length;
  d->nw_time = d->time;
  repose_if_changed(d, before);
}

extern "C" float zsm_adesc_get_rtime(zsm_adesc_t* adesc) {
  zsm_adesc_t* d = desc_of(adesc);
  return d ? static_cast<float>(d->time / anim_of(d).length) : 0.0f;
}

extern "C" void zsm_adesc_set_stop_frame(zsm_adesc_t* adesc, int frame) {
  if (zsm_adesc_t* d = desc_of(adesc)) d->stop_frame = frame < 0 ? -1 : frame;
}

// Plays on to the next whole frame and stops there.
extern "C" void zsm_adesc_set_stop_current(zsm_adesc_t* adesc) {
  if (zsm_adesc_t* d = desc_of(adesc))
    d->stop_frame = static_cast<int>(std::ceil(frame_at(anim_of(d), d->time) - 1e-6));
}

extern "C" void zsm_adesc_loop_forever(zsm_adesc_t* adesc) {
  if (zsm_adesc_t* d = desc_of(adesc)) {
    d->flags |= ZSM_ADESC_LOOP;
    d->stop_frame = -1;
  }
}

// Frames played since the last reset, not wrapped by looping.
extern "C" float zsm_adesc_get_nw_frame(zsm_adesc_t* adesc) {
  zsm_adesc_t* d = desc_of(adesc);
  return d ? static_cast<float>(frame_at(anim_of(d), d->nw_time)) : 0.0f;
}

extern "C" void zsm_adesc_norm_nw_frame(zsm_adesc_t* adesc) {
  // Drops the full laps and keeps the rest: 2.5 seconds of a 1 second animation become 0.5.
  if (zsm_adesc_t* d = desc_of(adesc)) d->nw_time = std::fmod(d->nw_time, double(anim_of(d).length));
}

// Starts another animation on the same descriptor from its first frame. Weights, flags, stop frame
// and priority stay, so the new animation's own priority is not taken up.
extern "C" void _zsm_adesc_reset_anim(zsm_adesc_t* adesc, int anim) {
  zsm_adesc_t* d = desc_of(adesc);
  if (!d) return;
  if (anim < 0 || anim >= zsm_get_num_anims(inst_of_desc(d)->model)) {
    ::warning("[zsm] '%s' has no animation %d", inst_of_desc(d)->model->path, anim);
    return;
  }
  const pose_inputs_t before = inputs_of(d);
  d->anim = anim;
  d->time = d->nw_time = 0.0;
  d->stopped = false;
  repose_if_changed(d, before);
}
