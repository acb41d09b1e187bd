// The resource server's draw: every live world object handed to the
// renderer in a fixed order, and the physics of signs, traffic lights and
// hinges woken near the viewer and put to sleep far from it.
#include "road/resources/resource_draw.h"

#include <ode/ode.h>

#include "base/draw_switches.h"
#include "base/light_values.h"
#include "base/model_draw.h"
#include "base/ode_space.h"
#include "base/world_calls.h"
#include "render/render_queues.h"
#include "road/base_ctrl.h"
#include "road/engine_services.h"
#include "road/resources/resource_server.h"
#include "vx/entity.h"
#include "vx/gfx.h"
#include "vx/render.h"
#include "vx/ui.h"
#include "world/particle_system.h"

namespace {

// These are squared distances in centimetres: 20,000 squared is 4.0e8 and 25,000 squared is
// 6.25e8. The gap between waking and sleeping keeps an object from switching on each small move of
// the viewer. At 225 m, an awake object stays awake and a sleeping one stays asleep.
constexpr float wake_distance2 = 4.0e8f;    // 200 m
constexpr float sleep_distance2 = 6.25e8f;  // 250 m
constexpr float decal_near2 = 2.25e8f;      // 150 m
constexpr float particle_radius = 5000.0f;
constexpr uint32_t white = 0xFFFFFFFFu;
const float facing_forward[3] = {0.0f, 0.0f, -1.0f};
const uint32_t light_flare_colours[3] = {0x000001, 0x000101, 0x000100};  // red, yellow, green

float distance2(const float a[3], const float b[3]) {
  const float x = a[0] - b[0], y = a[1] - b[1], z = a[2] - b[2];
  return x * x + y * y + z * z;
}

// The void pointer must have been made from a resource_draw_target_t pointer, as part() does. The
// cast back makes no adjustment for a derived type.
void insert_into(void* to, r_proto_t* proto) { static_cast<resource_draw_target_t*>(to)->queue(proto); }

void part(resource_draw_target_t& to, c_item_t* model, int k, c_item_t* material, const float* matrix) {
  draw_model_part(&insert_into, &to, model, k, material, matrix, white, 0);
}

// The matrix of an awake object: its physics placement interpolated by t,
// moved so that a model point p lands at R (p - offset) + position.
void interpolate(instance_place_t& inst, const float positions[2][3], const orvex::quat_t orientations[2], float t,
                 const float offset[3]) {
  // Index 0 is the older physics sample and index 1 the newer, so t = 0 shows the older and t = 1
  // the newer.
  const orvex::quat_t q = orvex::quat_t::slerp(orientations[0], orientations[1], t);
  float p[3];
  for (int k = 0; k < 3; ++k) p[k] = positions[0][k] + (positions[1][k] - positions[0][k]) * t;
  const orvex::vec_t r = q.rotate(offset);
  // The physics placement is that of the offset point, not of the model origin, so the rotated
  // offset is taken off. With no rotation, an offset of 100 in y and a body at y = 250 put the
  // origin at y = 150.
  const float at[3] = {p[0] - r.x, p[1] - r.y, p[2] - r.z};
  inst.orient(at, q);
}

bool in_space(dGeomID g) { return g && dGeomGetSpace(g) != nullptr; }

// A geom that already sits in a space is left alone, so callers may repeat this every frame
// without adding it twice. A null geom or space is ignored.
void add_to(dSpaceID space, dGeomID g) {
  if (g && space && !in_space(g)) space_add(space, g);
}

void take_out(dGeomID g) {
  if (in_space(g)) dSpaceRemove(dGeomGetSpace(g), g);
}

// The velocities are cleared as well as the body disabled, because ODE wakes a disabled body once
// a joint ties it to an enabled one. Old speeds would then carry on from that moment.
void rest(dBodyID body) {
  if (!body) return;
  dBodyDisable(body);
  dBodySetLinearVel(body, 0, 0, 0);
  dBodySetAngularVel(body, 0, 0, 0);
}

void set_geom(dGeomID g, const float p[3], const orvex::quat_t& q) {
  if (!g) return;
  // ODE quaternions start with w, so the order has to be spelled out here.
  const dQuaternion dq = {q.w, q.x, q.y, q.z};
  dGeomSetQuaternion(g, dq);
  dGeomSetPosition(g, p[0], p[1], p[2]);
}

void turned(const orvex::quat_t& q, const float v[3], float out[3]) {
  const orvex::vec_t r = q.rotate(v);
  out[0] = r.x, out[1] = r.y, out[2] = r.z;
}

}  // namespace

// Two points of view are in play: viewer decides which physics wakes or sleeps, while the camera
// from the target decides flare fading and decal distances. With the master switch off nothing
// runs, so sleeping and waking stop too.
void resource_server_t::draw_resources(resource_draw_target_t& to, base_ctrl_t* ctrl, const float viewer[3], float t) {
  if (!draw_switch_on(g_draw_resource)) return;
  float camera[3];
  to.camera_position(camera);
  // Clamping keeps interpolate() between the two physics samples, so it never runs past the newer
  // one.
  t = t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
  draw_signs(to, ctrl, viewer, t);
  draw_movers(to);
  for (placed_instance_t& target : target_pool) {
    if (!draw_switch_on(g_draw_resource_target)) break;
    if (target.visible && target.index >= 0 && target.index < TARGET_SLOTS && target_models[target.index])
      to.draw_model(target_models[target.index], target.matrix.m);
  }
  draw_flares(to, camera);
  for (placed_instance_t& hq : headquarters_pool) {
    if (!draw_switch_on(g_draw_resource_headquarter)) break;
    if (hq.index >= 0 && hq.index < HEADQUARTERS_LEVELS && headquarters[hq.index].model)
      to.draw_model(headquarters[hq.index].model, hq.matrix.m);
  }
  // Set before draw_road_models(), which draws decals through the same controller. The far limit
  // equals the distance within which that method projects new decals.
  if (ctrl) ctrl->set_decal_fade(sleep_distance2, decal_near2, camera);
  draw_road_models(to, ctrl, camera);
  draw_traffic_lights(to, ctrl, viewer, t, camera);
  for (particle_system_t* system : particle_systems) {
    if (!draw_switch_on(g_draw_resource_particle)) break;
    if (!system || !to.sphere_visible(system->position, particle_radius)) continue;
    // draw() may give null when there is nothing to queue. Otherwise the caller holds a reference
    // that queue() does not take over, so it must be freed here or it would leak each frame.
    if (r_proto_t* proto = system->draw()) {
      to.queue(proto);
      vxapi::gfx_free_proto(proto);
    }
  }
  draw_hinges(to, ctrl, viewer, t);
  draw_sprites(to, camera);
  // Cleared only after the last draw step, so each step of this pass still sees the flag as it was
  // set.
  env_light_changed = 0;
}

// Movable signs carry the awake flag and follow their body. Fixed signs never get it: they pass
// through the sleeping branch each frame and only have their two boxes put into the space or taken
// out. A mirror pass changes neither flags nor spaces.
void resource_server_t::draw_signs(resource_draw_target_t& to, base_ctrl_t* ctrl, const float viewer[3], float t) {
  dSpaceID space = ctrl ? ctrl->collision_world : nullptr;
  const bool mirror = mirror_pass != 0;
  for (sign_instance_t& sign : sign_pool) {
    if (!draw_switch_on(g_draw_resource_sign)) break;
    const bool visible = (sign.flags & INSTANCE_VISIBLE) != 0;
    if (space) {
      const float d2 = distance2(sign.physics_position[1], viewer);
      auto geom = static_cast<dGeomID>(sign.geom);
      const bool fixed = sign.model_type <= 0;
      // A fixed sign keeps its second box where a movable one keeps its body.
      auto second = fixed ? static_cast<dGeomID>(sign.body) : nullptr;
      // Null for a fixed sign, so that its second box, stored in the same field, never reaches a
      // dBody call.
      auto body = fixed ? nullptr : static_cast<dBodyID>(sign.body);
      if (sign.flags & INSTANCE_AWAKE) {
        // Done before the sleep test, so the frame that puts the sign to sleep still updates its
        // matrix. The sign then keeps that last placement while it sleeps.
        interpolate(sign, sign.physics_position, sign.physics_orientation, t, sign.model_offset);
        if (!mirror && d2 > sleep_distance2) {
          sign.flags = static_cast<uint8_t>(sign.flags & ~INSTANCE_AWAKE);
          take_out(geom);
          if (body) dBodyDisable(body);
        }
      } else {
        if (!visible) continue;
        if (!mirror && d2 < wake_distance2) {
          add_to(space, geom);
          if (!fixed && body) {
            sign.flags |= INSTANCE_AWAKE;
            rest(body);
          } else if (fixed) {
            add_to(space, second);
          }
        }
        if (!mirror && d2 > sleep_distance2) {
          take_out(geom);
          if (fixed) take_out(second);
        }
      }
    } else if (!visible) {
      continue;
    }
    // This check comes after the physics part, so a sign without a valid definition still wakes
    // and sleeps but draws nothing.
    if (!signs || sign.sign_def < 0 || sign.sign_def >= counts[RS_SIGNS]) continue;
    const sign_def_t& def = signs[sign.sign_def];
    const sign_model_t* model =
        sign_models && def.model >= 0 && def.model < counts[RS_SIGN_MODELS] ? &sign_models[def.model] : nullptr;
    if (!model) continue;
    // Material k belongs to model part k, and the first null ends the list, so materials must be
    // filled without gaps.
    for (int k = 0; k < SIGN_MATERIALS && def.materials[k]; ++k)
      part(to, model->model, k, def.materials[k], sign.matrix.m);
    if (model->board_rows == 0) continue;
    // A negative row count means one board and a count above SIGN_ROWS is cut to it, which keeps
    // the index inside the board arrays. So -1 gives one board, and 0 has already left the loop
    // above.
    const int boards = model->board_rows < 0 ? 1 : model->board_rows > SIGN_ROWS ? SIGN_ROWS : model->board_rows;
    // The axes carry the board's size as their length, 600 by 480, and are only rotated. The
    // origin goes through the full matrix because it is a point and needs the translation too.
    const float x[3] = {600.0f, 0.0f, 0.0f}, y[3] = {0.0f, 480.0f, 0.0f};
    float x_axis[3], y_axis[3];
    turned(sign.orientation, x, x_axis);
    turned(sign.orientation, y, y_axis);
    for (int k = 0; k < boards; ++k) {
      if (!sign.boards[k]) continue;
      float origin[3];
      _mult_point_matrix_fast(origin, model->board_positions[k], sign.matrix.m);
      to.draw_board(sign.boards[k], origin, x_axis, y_axis);
    }
  }
}

void resource_server_t::draw_movers(resource_draw_target_t& to) {
  const float dt = to.frame_time();
  for (placed_instance_t& mover : mover_pool) {
    if (!draw_switch_on(g_draw_resource_mover)) break;
    const mover_look_t* look =
        mover_looks && mover.index >= 0 && mover.index < counts[RS_MOVER_LOOKS] ? &mover_looks[mover.index] : nullptr;
    c_item_t* model = look && mover_models && look->model >= 0 && look->model < counts[RS_MOVER_MODELS]
                          ? mover_models[look->model]
                          : nullptr;
    // A mover without a valid look or model skips only this step; its particle systems still
    // update and draw.
    if (model)
      for (int k = 0; k < look->material_count; ++k) part(to, model, k, look->materials[k], mover.matrix.m);
    for (particle_system_t* system : mover.particles) {
      if (!system) continue;
      // Once a frame: a mirror draws the smoke as the main view left it.
      if (mirror_pass == 0) system->update(dt);
      if (r_proto_t* proto = system->draw()) {
        to.queue(proto);
        vxapi::gfx_free_proto(proto);
      }
    }
  }
}

// Blinking flares keep their phase in the sign of blink_timer: zero or above counts time lit,
// below zero counts up through the dark time. Hidden flares are skipped before the timer, so their
// phase stands still.
void resource_server_t::draw_flares(resource_draw_target_t& to, const float camera[3]) {
  const float delta = to.last_delta();
  for (placed_instance_t& flare : flare_pool) {
    if (!draw_switch_on(g_draw_resource_flare)) break;
    if (!flare.visible || !model_flares || flare.index < 0 || flare.index >= counts[RS_MODEL_FLARES]) continue;
    const model_flare_t& f = model_flares[flare.index];
    if (f.flags & MODEL_FLARE_BLINK) {
      float& s = flare.blink_timer;
      if (s >= 0.0f) {
        s += delta;
        if (s > f.on_time) {
          // The dark time is stored as a negative number. With off_time 1.0, extra_off_time 1.0
          // and v_rand() giving 0.5, the timer becomes -1.5 and the flare returns after 1.5
          // seconds of deltas.
          s = -(f.off_time + v_rand() * f.extra_off_time);
          continue;
        }
      } else {
        s += delta;
        if (s < 0.0f) continue;
        // Starts the lit phase just above zero and drops the overshoot, so a long frame does not
        // shorten the lit time.
        s = 0.00001f;
      }
    }
    // Tested after the timer, so a night-only flare keeps blinking unseen by day and comes on at
    // whatever phase it has reached.
    if ((f.flags & MODEL_FLARE_DAY) || game_night_flag)
      to.add_faded_flare(f.material, flare.matrix.m, flare.position, camera, f.size, static_cast<uint32_t>(f.value),
                         (f.flags & MODEL_FLARE_FIXED) ? facing_forward : nullptr);
  }
}

void resource_server_t::draw_road_models(resource_draw_target_t& to, base_ctrl_t* ctrl, const float camera[3]) {
  static const float lamp_size[2] = {350.0f, 350.0f};
  // Pool i holds the instances of road_models[i], so both lists must keep the same order.
  for (size_t i = 0; i < road_model_pools.size(); ++i)
    for (placed_instance_t& inst : road_model_pools[i]) {
      if (!draw_switch_on(g_draw_resource_roadmodel)) return;
      if (!inst.visible || !road_models) continue;
      const road_model_t& m = road_models[i];
      to.draw_model(m.model, inst.matrix.m);
      // This skips the rest of the instance, so a model whose night_decal is -1 gets no lamp
      // flares either, and by day neither decal nor flares are drawn.
      if (m.night_decal == -1 || !game_night_flag) continue;
      const road_decal_t* decal =
          decals && m.night_decal >= 0 && m.night_decal < counts[RS_DECALS] ? &decals[m.night_decal] : nullptr;
      // The projection onto the road is made once and kept in the instance. While it is still
      // null, it is tried again on each night frame with the camera within 250 m of the decal's
      // centre.
      if (decal && !inst.decal && ctrl) {
        const float offset[3] = {decal->offset[0], 0.0f, decal->offset[1]};
        float p[3];
        turned(inst.orientation, offset, p);
        for (int k = 0; k < 3; ++k) p[k] += inst.position[k];
        if (distance2(p, camera) < sleep_distance2) {
          const float size[3] = {decal->extent[0], 128.0f, decal->extent[1]};
          inst.decal = ctrl->project_onto_road(p, size, inst.orientation, false);
        }
      }
      if (inst.decal && ctrl) ctrl->draw_decal_tinted(inst.decal, decal ? decal->material : nullptr, nullptr);
      if (m.flare == -1 || !flare_materials || m.flare < 0 || m.flare >= counts[RS_FLARES]) continue;
      // The limit of 2 is the size of light_points and holds even if light_count is larger.
      for (int k = 0; k < m.light_count && k < 2; ++k)
        to.add_faded_flare(flare_materials[m.flare], inst.matrix.m, m.light_points[k], camera, lamp_size, 0x010101,
                           nullptr);
    }
}

// One signal mask from the controller drives all posts, two bits per state. Bits 0-1 serve group A
// and 4-5 group B; bits 2-3 and 6-7 are the separate states of head 0 in each group. Without a
// controller the mask is 0 and every lit head shows red.
void resource_server_t::draw_traffic_lights(resource_draw_target_t& to, base_ctrl_t* ctrl, const float viewer[3],
                                            float t, const float camera[3]) {
  static const float lamp_size[2] = {150.0f, 150.0f};
  dSpaceID space = ctrl ? ctrl->collision_world : nullptr;
  const bool mirror = mirror_pass != 0;
  const uint8_t mask = ctrl ? ctrl->light_mask() : 0;
  c_item_t* lamp = flare_materials && counts[RS_FLARES] > 1 ? flare_materials[1] : nullptr;
  for (size_t i = 0; i < traffic_light_pools.size(); ++i)
    for (traffic_light_instance_t& light : traffic_light_pools[i]) {
      if (!draw_switch_on(g_draw_resource_trafficlight)) return;
      const bool visible = (light.flags & INSTANCE_VISIBLE) != 0;
      // A mirror pass skips waking, sleeping and interpolation, so posts are drawn with the matrix
      // they already have.
      if (!mirror) {
        if (!space) {
          if (!visible) continue;
        } else if (light.flags & INSTANCE_AWAKE) {
          interpolate(light, light.physics_position, light.physics_orientation, t, light.centre_offset);
          if (distance2(light.physics_position[1], viewer) > sleep_distance2) {
            light.flags = static_cast<uint8_t>(light.flags & ~INSTANCE_AWAKE);
            take_out(light.geoms[0]);
            take_out(light.geoms[1]);
            if (light.body) dBodyDisable(light.body);
          }
        } else if (visible) {
          if (distance2(light.position, viewer) < wake_distance2) {
            light.flags |= INSTANCE_AWAKE;
            float r[3];
            turned(light.orientation, light.centre_offset, r);
            float at[3];
            // The reverse of what interpolate() does: the body belongs at the rotated centre
            // offset from the model origin. An unrotated post at y = 0 with an offset of 300 gets
            // its body at y = 300, and interpolate() later takes the 300 off again.
            for (int k = 0; k < 3; ++k) at[k] = light.position[k] + r[k];
            if (light.body) {
              // The boxes ride on the body by their offsets: placing it places them.
              const dQuaternion dq = {light.orientation.w, light.orientation.x, light.orientation.y,
                                      light.orientation.z};
              dBodySetQuaternion(light.body, dq);
              dBodySetPosition(light.body, at[0], at[1], at[2]);
            }
            for (dGeomID g : light.geoms) add_to(space, g);
            // Both samples get the same placement, so the next interpolation gives the standing
            // position for any t. Otherwise the post would slide in from an old sample.
            for (int s = 0; s < 2; ++s) {
              for (int k = 0; k < 3; ++k) light.physics_position[s][k] = at[k];
              light.physics_orientation[s] = light.orientation;
            }
            // The body stays disabled until something disturbs it. The lamp test below relies on
            // this, since an enabled body means the post is moving.
            rest(light.body);
          }
        } else {
          continue;
        }
      }
      if (!traffic_light_models) continue;
      const traffic_light_model_t& m = traffic_light_models[light.model];
      part(to, m.model, 0, nullptr, light.matrix.m);
      // Lamps only on a post standing at rest.
      if (!light.body || dBodyIsEnabled(light.body)) continue;
      const bool group_b = (light.flags & LIGHT_GROUP_B) != 0;
      // With a mask of 0x24, group A reads s = 0 and s0 = 1, so head 0 is yellow and the others
      // red. Group B reads s = 2 and s0 = 0, so head 0 is red and the others green.
      const int s = group_b ? (mask >> 4) & 3 : mask & 3;
      const int s0 = (light.flags & LIGHT_SAME_SIGNAL) ? s : group_b ? (mask >> 6) & 3 : (mask >> 2) & 3;
      const int heads = m.head_count < TRAFFIC_LIGHT_HEADS ? m.head_count : TRAFFIC_LIGHT_HEADS;
      for (int h = 0; h < heads; ++h) {
        // State 3 never comes from the phase; it shows as red.
        const int x = (h == 0 ? s0 : s) > 2 ? 0 : (h == 0 ? s0 : s);
        // Part 0 is the post itself, so head h is part h + 1. Lamp points run three to a head:
        // head 1 showing green uses point 3 * 1 + 2 = 5.
        part(to, m.model, h + 1, light_colors[x], light.matrix.m);
        if (lamp)
          to.add_faded_flare(lamp, light.matrix.m, m.lamp_points[3 * h + x], camera, lamp_size, light_flare_colours[x],
                             facing_forward);
      }
    }
}

// Follows the same wake and sleep pattern as the traffic lights, but the geom goes into the road
// space, while the controller's main collision space decides whether physics runs at all. Mirror
// passes still interpolate awake hinges but never change their state.
void resource_server_t::draw_hinges(resource_draw_target_t& to, base_ctrl_t* ctrl, const float viewer[3], float t) {
  dSpaceID space = ctrl ? ctrl->collision_world : nullptr;
  dSpaceID road_space = ctrl ? ctrl->road_collision_world : nullptr;
  const bool mirror = mirror_pass != 0;
  for (hinge_instance_t& hinge : hinge_pool) {
    if (!draw_switch_on(g_draw_resource_hinge)) break;
    const hinge_def_t* def =
        hinges && hinge.hinge_def >= 0 && hinge.hinge_def < counts[RS_HINGES] ? &hinges[hinge.hinge_def] : nullptr;
    static const float none[3] = {0, 0, 0};
    // Without a definition the offset is zero, so the physics placement and the model origin
    // coincide. Such a hinge still wakes and sleeps, but nothing is drawn for it.
    const float* offset = def ? def->box_centre : none;
    const bool visible = (hinge.flags & INSTANCE_VISIBLE) != 0;
    if (!space) {
      if (!visible) continue;
    } else if (hinge.flags & INSTANCE_AWAKE) {
      interpolate(hinge, hinge.pivot, hinge.physics_orientation, t, offset);
      if (!mirror && distance2(hinge.pivot[1], viewer) > sleep_distance2) {
        hinge.flags = static_cast<uint8_t>(hinge.flags & ~INSTANCE_AWAKE);
        take_out(hinge.geom);
        if (hinge.body) dBodyDisable(hinge.body);
      }
    } else if (visible) {
      if (!mirror && distance2(hinge.position, viewer) < wake_distance2) {
        hinge.flags |= INSTANCE_AWAKE;
        float o[3];
        turned(hinge.orientation, offset, o);
        float at[3];
        for (int k = 0; k < 3; ++k) at[k] = hinge.position[k] + o[k];
        // Places the geom before it joins the space, so it never collides at an old position. In
        // ODE, moving a geom that is attached to a body moves the body with it.
        set_geom(hinge.geom, at, hinge.orientation);
        for (int s = 0; s < 2; ++s) {
          for (int k = 0; k < 3; ++k) hinge.pivot[s][k] = at[k];
          hinge.physics_orientation[s] = hinge.orientation;
        }
        add_to(road_space, hinge.geom);
        rest(hinge.body);
      }
    } else {
      continue;
    }
    if (def) to.draw_model(def->model, hinge.matrix.m);
  }
}

// ---- the world's target ----

world_resource_draw_t::world_resource_draw_t(const entity_t* owner) : owner_(owner) {
  // Fills insert_ and target_ once for all later calls. If insert_ stays null, queue() and
  // draw_model() do nothing.
  world_proto_sink(owner, &insert_, &target_);
}

void world_resource_draw_t::queue(r_proto_t* proto) {
  if (insert_) insert_(target_, proto);
}

void world_resource_draw_t::draw_model(c_item_t* model, const float* matrix) {
  if (insert_) draw_zsm_model_into(insert_, target_, model, matrix, white, 0);
}

void world_resource_draw_t::add_faded_flare(c_item_t* material, const float* matrix, const float point[3],
                                            const float eye[3], const float size[2], uint32_t colour,
                                            const float* direction) {
  world_add_faded_flare(owner_, material, matrix, point, eye, size, colour, direction);
}

void world_resource_draw_t::draw_board(c_item_t* window, const float origin[3], const float x_axis[3],
                                       const float y_axis[3]) {
  r_context_t* context = world_render_context();
  if (!context || !render_queues[RQ_DECAL] || !window) return;
  // The window is advanced on each board draw, before it is drawn, so the board shows its state
  // for this frame. Without a context, decal queue or window neither step happens.
  ui_wadvance3d(context, window);
  ui_wdraw3d(context, render_queues[RQ_DECAL], window, origin, x_axis, y_axis, false, white);
}

float world_resource_draw_t::frame_time() const {
  const entity_proc_t* proc = owner_ ? owner_->get_process() : nullptr;
  // Without a process the frame time is 0, so mover particles are updated by a step of zero.
  return proc ? proc->get_frame_time() : 0.0f;
}

float world_resource_draw_t::last_delta() const { return vxapi::sys_get_lastdelta(); }

void world_resource_draw_t::camera_position(float out[3]) const { gfx_get_camera(out); }

bool world_resource_draw_t::sphere_visible(const float centre[3], float radius) const {
  return gfx_sphere_visible(centre, radius);
}

// Builds a new target on each call, so the world's sink is looked up again each time and not kept
// between frames. The controller is never null on this path, so the null branches in the draw
// methods serve direct callers of draw_resources().
void draw_resources_in_world(base_ctrl_t* ctrl, const float viewer[3], float t) {
  if (!ctrl || !ctrl->resource_server) return;
  world_resource_draw_t to(ctrl);
  ctrl->resource_server->draw_resources(to, ctrl, viewer, t);
}
