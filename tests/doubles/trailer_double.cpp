/*
 * Keeps the pose, truck model and job it is given and passes hitch and uncouple events on to the
 * world's economy. The reports look the economy up afresh on each call and hand over the job and
 * position stored last, so setup or set_job has to come before them.
 */
#include "doubles/trailer_double.h"

#include "base/class_record.h"
#include "base/bridge_registry.h"
#include "base/engine_api.h"
#include "game/economy_ctrl.h"

const entity_reg_t double_trailer_record = class_record<double_trailer_t>("actors.trailer", 0);

void double_trailer_t::setup(truck_model_calls_t* m, const float position[3], const orvex::quat_t& q, job_t* j) {
  model = m;
  job = j;
  orientation = q;
  for (int k = 0; k < 3; ++k) at[k] = position[k];
  vxapi::message("[doubles] trailer set up at %.0f %.0f %.0f", position[0], position[1], position[2]);
}

// The result is an offset from the trailer's origin, not a world point: the stored position is not
// added. An orientation that turns nothing gives (0, 135, -800).
void double_trailer_t::hitch_point(const orvex::quat_t& q, float out[3]) const {
  const float local[3] = {0.0f, 135.0f, -hitch_distance};
  const orvex::vec_t v = q.rotate(local);
  out[0] = v.x, out[1] = v.y, out[2] = v.z;
}

void double_trailer_t::place_bodies(const float position[3], const orvex::quat_t& q) {
  orientation = q;
  for (int k = 0; k < 3; ++k) at[k] = position[k];
  vxapi::message("[doubles] trailer placed at %.0f %.0f %.0f", position[0], position[1], position[2]);
}

namespace {

template <class F>
void with_economy(const entity_t* e, F&& fn) {
  bridge_registry_t* registry = registry_of(e);
  with_calls<entity_t>(registry ? registry->economy : nullptr, [&](entity_t& x) {
    // The pointer cast yields null for another kind of entity, so fn is then skipped.
    if (auto* economy = dynamic_cast<economy_ctrl_t*>(&x)) fn(*economy);
  });
}

}  // namespace

void double_trailer_t::report_hitched() {
  vxapi::message("[doubles] trailer hitched");
  with_economy(this, [&](economy_ctrl_t& e) { e.on_trailer_hitched(job); });
}

void double_trailer_t::report_uncoupled() {
  vxapi::message("[doubles] trailer uncoupled at %.0f %.0f %.0f", at[0], at[1], at[2]);
  with_economy(this, [&](economy_ctrl_t& e) { e.on_trailer_unhitched(job, at); });
}
