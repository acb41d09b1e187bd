/*
 * Runs a semitrailer that carries a job and can be coupled to the player's truck. The handler
 * compares the truck's hitch point with the trailer's own and then gives a hint, refuses, or asks
 * the truck to hitch. Hitching and release arrive through on_hitched and set_braces, which take
 * the support sphere out of the physics space or put it back and tell the economy. The hitched
 * flag ties these steps together: it guards the release and decides whether braces and job card
 * are shown. The controller is locked while the space is changed.
 */
#include "actors/trailer_actor.h"

#include "actors/car_actor.h"
#include "actors/vehicle_world.h"
#include "base/bridge_registry.h"
#include "base/class_record.h"
#include "base/economy_records.h"
#include "base/engine_api.h"
#include "base/item_lock.h"
#include "base/ode_space.h"
#include "base/truck_model.h"
#include "render/render_queues.h"
#include "road/base_ctrl.h"
#include "vx/gfx.h"
#include "vx/ui.h"

namespace {

const int trailer_init_codes[] = {-1, 0};
const int trailer_destroy_codes[] = {-10};

constexpr float couple_range2 = 12100.001f;      // 110 units
constexpr float hint_range2 = 250000.0f;         // 500 units
constexpr float abandon_range2 = 6.4e9f;         // 80,000 units
constexpr float job_card_range2 = 2.25e8f;       // 15,000 units

}  // namespace

// A list names its parent's list, the number of its own codes and the codes, so the number has to
// change together with the array.
const level_list_t trailer_actor_t::init_list = {&vehicle_t::init_list, 2, trailer_init_codes};
const level_list_t trailer_actor_t::destroy_list = {&vehicle_t::destroy_list, 1, trailer_destroy_codes};

const entity_reg_t trailer_actor_record = class_record<trailer_actor_t>("actors.trailer", 0);

trailer_actor_t::trailer_actor_t() = default;

const level_list_t* trailer_actor_t::get_init_list() const { return &init_list; }
const level_list_t* trailer_actor_t::get_destroy_list() const { return &destroy_list; }

int trailer_actor_t::init(int code) {
  if (int r = vehicle_t::init(code)) return r;
  // The test keeps a repeated code 0 from making a second window and losing the reference to the
  // first.
  if (code == 0 && !info_window) {
    info_window = registry_ui_calls()->winsert("3d", "", UI_WIN_3D, "/ui/trailer_info.esc", 1);
    if (info_window) vxapi::ci_inc_refs(info_window);
  }
  return 0;
}

void trailer_actor_t::destroy(int code) {
  if (code == -10) {
    if (info_window) {
      // Removed while our reference still holds it, then let go.
      c_item_t* w = info_window;
      info_window = nullptr;
      registry_ui_calls()->wremove(w);
      vxapi::ci_dec_refs(w);
    }
    // The truck drops its pointer while this trailer's item still exists; the vehicle's own
    // teardown comes after.
    if (bridge_registry_t* r = registry_of(this))
      with_pinned<car_actor_t>(r->avatar, [&](car_actor_t& car) { car.forget_trailer(get_item()); });
  }
  vehicle_t::destroy(code);
}

// ---- set-up ----

void trailer_actor_t::setup(truck_model_t* m, const orvex::vec_t& position, const orvex::quat_t& orientation,
                            job_t* j) {
  // The model is borrowed, not owned, so it has to outlive its use here. Without a job the trailer
  // keeps the job and card it had.
  create_with_model(m, position, orientation);
  if (!j) return;
  job = j;
  refresh_job_card();
}

void trailer_actor_t::setup(truck_model_calls_t* m, const float position[3], const orvex::quat_t& orientation,
                            job_t* j) {
  truck_model_t* own = m ? m->vehicle_model() : nullptr;
  if (!own) {
    error("a trailer needs a vehicle model");
    return;
  }
  setup(own, orvex::vec_t(position), orientation, j);
}

void trailer_actor_t::refresh_job_card() {
  if (!job) return;
  if (bridge_registry_t* r = registry_of(this))
    with_pinned<trailer_economy_calls_t>(r->economy, [&](trailer_economy_calls_t& e) {
      e.fill_job_card(info_window, job, true, false);
    });
}

void trailer_actor_t::change_model(truck_model_t* m) {
  // The pose is read first because create_with_model destroys the chassis it comes from.
  const orvex::vec_t at = get_position();
  const orvex::quat_t facing = get_orientation();
  create_with_model(m, at, facing);
}

void trailer_actor_t::change_model(truck_model_calls_t* m) {
  if (truck_model_t* own = m ? m->vehicle_model() : nullptr) change_model(own);
}

void trailer_actor_t::hitch_point(const orvex::quat_t& orientation, float out[3]) const {
  const orvex::vec_t p = vehicle_t::hitch_point(orientation);
  out[0] = p.x, out[1] = p.y, out[2] = p.z;
}

void trailer_actor_t::place_bodies(const float position[3], const orvex::quat_t& orientation) {
  vehicle_t::place_bodies(orvex::vec_t(position), orientation, true);
}

// ---- hitching ----

void trailer_actor_t::on_hitched() {
  vehicle_world_t* w = world();
  {
    citem_lock_t pin;
    if (game_ctrl) citem_lock(pin, game_ctrl);
    // Once the truck carries the front, the support sphere must stop colliding. dSpaceRemove needs
    // a geom that is in the space, hence the test.
    if (support && w && w->physics_space() && dGeomGetSpace(support)) dSpaceRemove(w->physics_space(), support);
    if (game_ctrl) citem_unlock(pin);
  }
  // economy_told keeps the outcome of the call, so that set_braces reports the release of a
  // hitching the economy has heard of.
  if (job)
    if (bridge_registry_t* r = registry_of(this))
      economy_told = with_pinned<trailer_economy_calls_t>(
          r->economy, [&](trailer_economy_calls_t& e) { e.on_trailer_hitched(job); });
  hitched = true;
}

void trailer_actor_t::set_brace_parts(bool down) {
  // The braces are parts inside the base part's mesh, one shown when down and one when up. A
  // base_part outside the list leaves nothing to switch, and a negative part number is passed
  // over.
  const truck_part_t* base = model && model->base_part >= 0 && model->base_part < static_cast<int>(model->parts.size())
                                 ? model->parts[static_cast<size_t>(model->base_part)].get()
                                 : nullptr;
  if (!base || !base->model) return;
  if (model->brace_on_part >= 0) vxapi::zsm_part_set_visible(base->model, model->brace_on_part, down);
  if (model->brace_off_part >= 0) vxapi::zsm_part_set_visible(base->model, model->brace_off_part, !down);
}

void trailer_actor_t::set_braces() {
  // A repeated release stops here, before the sphere, the economy or the lights are touched.
  if (!hitched) return;
  vehicle_world_t* w = world();
  {
    citem_lock_t pin;
    if (game_ctrl) citem_lock(pin, game_ctrl);
    if (support && w && w->physics_space() && !dGeomGetSpace(support)) space_add(w->physics_space(), support);
    if (game_ctrl) citem_unlock(pin);
  }
  set_brace_parts(true);
  hitched = false;
  // Whoever's job it is, the economy heard of the hitching and checks the delivery.
  if (economy_told && job) {
    const orvex::vec_t at = get_position();
    const float p[3] = {at.x, at.y, at.z};
    if (bridge_registry_t* r = registry_of(this))
      with_pinned<trailer_economy_calls_t>(r->economy,
                                           [&](trailer_economy_calls_t& e) { e.on_trailer_unhitched(job, p); });
  }
  economy_told = false;
  set_light_bits(0);
}

void trailer_actor_t::add_damage(float amount) {
  // Fragile cargo turns 0.01 into 0.05. The job then receives the trailer's total after the
  // vehicle has held it to 0 .. 1, not the amount added.
  if (job && (job->flags & JOB_FRAGILE)) amount *= 5.0f;
  vehicle_t::add_damage(amount);
  if (job) job->damage = damage;
}

// ---- per frame ----

void trailer_actor_t::handler() {
  if (chassis && model) {
    dVector3 k;
    // Carries a point 190 units below truck_point from the chassis's frame into the world, for the
    // distance test that follows.
    dBodyGetRelPointPos(chassis, model->truck_point.x, model->truck_point.y - 190.0f, model->truck_point.z, k);
    hitch_world = ode_vec(k);
  }
  bridge_registry_t* r = registry_of(this);
  if (r && chassis)
    with_pinned<car_actor_t>(r->avatar, [&](car_actor_t& truck) {
      const orvex::vec_t h = truck.hitch_world_point();
      const float d = (h - hitch_world).length_sq();
      // d is a square: at 300 units it is 90000, near enough for a hint but not for coupling; at
      // 100 units it is 10000 and both hold.
      const bool in_range = d < couple_range2, near = d < hint_range2;
      if (job && (near || in_range)) {
        // Both start false, so if no economy answers, the job counts as not allowed and the
        // trailer is not coupled. Career mode 1 skips the prestige test.
        bool allowed = false, prestige_low = false;
        with_pinned<trailer_economy_calls_t>(r->economy, [&](trailer_economy_calls_t& e) {
          allowed = e.job_allowed(job);
          prestige_low = e.get_career_mode() != 1 && e.get_prestige() < job->minimum_prestige;
        });
        // Without a request the truck gets a hint code: 2 for a job that is not allowed, 1 for too
        // little prestige, 0 for ready to couple. With a request nothing happens until the points
        // are within coupling range, and the refusals become messages.
        if (!truck.attach_request) {
          if (!allowed)
            truck.report_trailer_nearby(2);
          else if (prestige_low)
            truck.report_trailer_nearby(1);
          else if (in_range)
            truck.report_trailer_nearby(0);
        } else if (in_range) {
          if (!allowed)
            truck.show_message("@@ui_job_is_not_for_you@@");
          else if (prestige_low)
            truck.show_message("@@ui_prestige_too_low@@");
          else
            truck.hitch_trailer(get_item());
        }
      }
      // Measured from the truck's hitch point to the trailer's position. The handler sets the flag
      // but does not clear it when the truck returns.
      if (job && (job->flags & JOB_PICKED_UP) && (h - get_position()).length_sq() > abandon_range2) abandoned = true;
    });
  vehicle_t::handler();
}

void trailer_actor_t::draw() {
  // Cleared first, so the early returns below leave it false.
  card_drawn = false;
  bridge_registry_t* r = registry_of(this);
  c_item_t* avatar = r ? r->avatar : nullptr;
  const int mirror = world_mirror_pass();
  bool drawn_here = true;
  // The truck is asked in pass 0 alone; without a truck, or in another pass, this test lets the
  // trailer through.
  if (mirror == 0 && avatar)
    with_pinned<car_actor_t>(avatar, [&](car_actor_t& truck) { drawn_here = truck.is_trailer_drawn(get_item()); });
  if (!drawn_here) return;
  const orvex::vec_t at = get_position();
  if (mirror == 0 && !gfx_sphere_visible(at.data(), 1000.0f)) return;
  if (mirror == 1 && hitched && job) return;
  // Visibility is held in the model, which the trailer may not own, so it is set again right
  // before drawing.
  set_brace_parts(!hitched);
  vehicle_t::draw();
  if (!info_window || hitched || !job) return;
  base_ctrl_t* ctrl = controller();
  float eye[3] = {0.0f, 0.0f, 0.0f};
  if (!ctrl) return;
  ctrl->get_camera_position(eye);
  if ((orvex::vec_t(eye) - at).length_sq() >= job_card_range2) return;
  r_context_t* context = world_render_context();
  if (!context || !render_queues[RQ_JOB_INFO]) return;
  // The card's centre is 750 units above the trailer, and its axes stay the same whichever way the
  // trailer faces.
  const float card[3] = {at.x, at.y + 750.0f, at.z};
  const float x_axis[3] = {1150.0f, 0.0f, 0.0f}, y_axis[3] = {0.0f, 1000.0f, 0.0f};
  ui_wadvance3d(context, info_window);
  ui_wdraw3d(context, render_queues[RQ_JOB_INFO], info_window, card, x_axis, y_axis, true, 0xFFFFFFFF);
  card_drawn = true;
}
