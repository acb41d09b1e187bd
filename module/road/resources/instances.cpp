// The spawn and release operations of the live world objects.
#include <ode/ode.h>

#include <new>

#include "road/base_ctrl.h"
#include "road/engine_services.h"
#include "road/map/map_records.h"
#include "road/resources/resource_server.h"
#include "world/particle_system.h"

namespace {

constexpr uint32_t mover_sound_flags = 5;
constexpr uint32_t mover_sound_flags_second = 13;
constexpr intptr_t world_sound_tag = 10;
constexpr float sound_near = 6000.0f;
constexpr float sound_far = 50000.0f;
constexpr unsigned long static_world_category = 0x80;

orvex::quat_t from_direction(const float dir[3]) {
  orvex::quat_t q;
  q.set_cartes(dir);
  return q;
}

void copy3(float out[3], const float in[3]) {
  for (int k = 0; k < 3; ++k) out[k] = in[k];
}

}  // namespace

// Sets the position field as well as the pose. orient() alone writes the point only into the
// matrix and leaves position as it was.
void instance_place_t::place(const float p[3], const orvex::quat_t& q) {
  copy3(position, p);
  orient(p, q);
}

void instance_place_t::orient(const float p[3], const orvex::quat_t& q) {
  orientation = q;
  q.get_matrix(matrix.m);
  // The fourth column of the row-major matrix holds the translation. It is written after
  // get_matrix(), so whatever that call puts there does not last.
  matrix.m[3] = p[0];
  matrix.m[7] = p[1];
  matrix.m[11] = p[2];
}

// Makes one pool per model, so the counts must be final before this runs. Clearing the old pools
// ends every road model and traffic light in them, and pointers to those are dead afterwards.
void resource_server_t::size_instance_pools() {
  road_model_pools.clear();
  traffic_light_pools.clear();
  for (int32_t i = 0; i < counts[RS_ROAD_MODELS]; ++i) road_model_pools.emplace_back(64);
  for (int32_t i = 0; i < counts[RS_TRAFFIC_LIGHT_MODELS]; ++i) traffic_light_pools.emplace_back(64);
}

placed_instance_t* resource_server_t::spawn_road_model(int32_t model, const float p[3], const orvex::quat_t& q) {
  // The test is against the pools that exist, not against counts, so until size_instance_pools()
  // has run every spawn returns null.
  if (model < 0 || model >= static_cast<int32_t>(road_model_pools.size())) return nullptr;
  placed_instance_t* inst = road_model_pools[static_cast<size_t>(model)].append();
  inst->index = model;
  inst->place(p, q);
  return inst;
}

void resource_server_t::release_road_model(base_ctrl_t* ctrl, placed_instance_t* inst) {
  if (!inst) return;
  // The decal is handed back while the record that names it still exists; without a controller
  // this step is skipped.
  if (inst->decal && ctrl) ctrl->release_decal(inst->decal);
  // index selects the pool the record came from, so it must keep its spawn value for the record's
  // whole life.
  road_model_pools[static_cast<size_t>(inst->index)].remove(inst);
}

traffic_light_instance_t* resource_server_t::spawn_traffic_light(int32_t model, const float p[3],
                                                                 const orvex::quat_t& q, uint32_t group_b,
                                                                 uint32_t same_signal) {
  if (model < 0 || model >= static_cast<int32_t>(traffic_light_pools.size())) return nullptr;
  traffic_light_instance_t* inst = traffic_light_pools[static_cast<size_t>(model)].append();
  inst->model = model;
  inst->place(p, q);
  // Both physics states start at the same pose, so there is no difference between them at the
  // start.
  for (int k = 0; k < 2; ++k) {
    copy3(inst->physics_position[k], p);
    inst->physics_orientation[k] = q;
  }
  inst->flags = INSTANCE_VISIBLE;
  // Only the lowest bit of each argument counts: group_b 3 sets the flag, 2 does not.
  if (group_b & 1) inst->flags |= LIGHT_GROUP_B;
  if (same_signal & 1) inst->flags |= LIGHT_SAME_SIGNAL;
  return inst;
}

void resource_server_t::release_traffic_light(traffic_light_instance_t* inst) {
  if (inst) traffic_light_pools[static_cast<size_t>(inst->model)].remove(inst);
}

placed_instance_t* resource_server_t::spawn_target(int32_t kind, const float p[3]) {
  placed_instance_t* inst = target_pool.append();
  inst->index = kind;
  inst->place(p, orvex::quat_t());
  return inst;
}

void resource_server_t::move_target(placed_instance_t* inst, const float p[3]) {
  // Targets carry no rotation of their own; a move passes the same default quaternion as the spawn
  // did.
  if (inst) inst->place(p, orvex::quat_t());
}

void resource_server_t::release_target(placed_instance_t* inst) {
  if (inst) target_pool.remove(inst);
}

placed_instance_t* resource_server_t::spawn_flare(int32_t flare, const float point[3], const float matrix[16]) {
  placed_instance_t* inst = flare_pool.append();
  inst->index = flare;
  copy3(inst->position, point);
  // The matrix is copied, so a later change to the source does not reach the flare. Its
  // orientation field is not set here.
  for (int k = 0; k < 16; ++k) inst->matrix.m[k] = matrix[k];
  return inst;
}

void resource_server_t::release_flare(placed_instance_t* inst) {
  if (inst) flare_pool.remove(inst);
}

sprite_instance_t* resource_server_t::spawn_sprite(int32_t look, const float p[3], float scale, int32_t variant,
                                                   uint32_t word) {
  sprite_instance_t* s = sprite_store.append();
  // list_pos is the sprite's place in the list that visible selects. The two must change together,
  // or a later removal would go to the wrong list.
  s->list_pos = active_sprites.append(s);
  copy3(s->position, p);
  s->scale = scale;
  s->look = look;
  s->variant = variant;
  s->word = word;
  s->visible = 1;
  // The revision rises whenever a sprite is added, removed or switched between the lists.
  ++sprite_revision_;
  return s;
}

void resource_server_t::set_sprite_active(sprite_instance_t* sprite, uint8_t active) {
  // Both sides are reduced to yes or no first, so visible 1 and active 5 count as equal and the
  // revision stays put.
  if (!sprite || (sprite->visible != 0) == (active != 0)) return;
  (sprite->visible ? active_sprites : inactive_sprites).remove_pos(sprite->list_pos);
  // The flip sits between removal and append: the old value picked the list to leave, the new one
  // picks the list to join.
  sprite->visible = active ? 1 : 0;
  sprite->list_pos = (sprite->visible ? active_sprites : inactive_sprites).append(sprite);
  ++sprite_revision_;
}

void resource_server_t::set_sprite_normal(sprite_instance_t* sprite, const float normal[3]) {
  if (!sprite) return;
  copy3(sprite->normal, normal);
  // A new normal moves the sprite between no lists, so it is reported as a colour change and the
  // revision is not raised here.
  sprite_colours_changed();
}

void resource_server_t::release_sprite(sprite_instance_t* sprite) {
  if (!sprite) return;
  (sprite->visible ? active_sprites : inactive_sprites).remove_pos(sprite->list_pos);
  // The store comes last, because the list removal above still reads visible and list_pos from the
  // record.
  sprite_store.remove(sprite);
  ++sprite_revision_;
}

resource_server_t::particle_handle_t resource_server_t::spawn_particle_system(int32_t look, const float p[3],
                                                                            const float dir[3]) {
  if (!particle_looks || look < 0 || look >= counts[RS_PARTICLE_LOOKS]) {
    road_error("[resource server] particle look %d does not exist: no particle system", look);
    return nullptr;
  }
  auto* system = new (std::nothrow) particle_system_t();
  // The allocation reports failure as null instead of throwing, so a lack of memory costs this one
  // effect and a log line.
  if (!system) {
    road_error("[resource server] no memory for a particle system of look %d", look);
    return nullptr;
  }
  copy3(system->position, p);
  system->orientation = from_direction(dir);
  system->orientation.get_matrix(system->orientation_matrix);
  system->load_def(particle_looks[look].def_name);
  // The handle is the place in the list, not the system itself; dereferencing it gives the system,
  // and release needs it to remove the entry.
  return particle_systems.append(system);
}

void resource_server_t::move_particle_system(particle_handle_t handle, const float p[3], const float dir[3]) {
  if (!handle || !*handle) return;
  particle_system_t* system = *handle;
  copy3(system->position, p);
  system->orientation = from_direction(dir);
  // The matrix is derived from the quaternion and has to be refreshed with it, or the two would
  // disagree.
  system->orientation.get_matrix(system->orientation_matrix);
}

void resource_server_t::release_particle_system(particle_handle_t handle) {
  if (!handle) return;
  // The system is deleted through the handle before the list entry goes, since the entry holds the
  // only pointer used here.
  delete *handle;
  particle_systems.remove_pos(handle);
}

placed_instance_t* resource_server_t::spawn_mover(int32_t look_index) {
  placed_instance_t* inst = mover_pool.append();
  inst->index = look_index;
  // An unknown look still yields a record, only without sound, particle systems or flare. The pose
  // is not set by this function either way.
  if (!mover_looks || look_index < 0 || look_index >= counts[RS_MOVER_LOOKS]) return inst;
  const mover_look_t& look = mover_looks[look_index];
  if (look.sound[0]) {
    inst->sound = vxapi::_snd_new(look.sound, look.sound_flag ? mover_sound_flags_second : mover_sound_flags,
                                  world_sound_tag);
    if (inst->sound) {
      vxapi::snd_distances(inst->sound, sound_near, sound_far);
      vxapi::snd_play(inst->sound);
    }
  }
  for (int k = 0; k < MOVER_PARTICLE_SYSTEMS; ++k) {
    // Slot k belongs to name k, so an empty name or a failed allocation leaves a gap and the later
    // systems do not move up.
    if (!look.particles[k][0]) continue;
    auto* system = new (std::nothrow) particle_system_t();
    if (!system) {
      road_error("[resource server] no memory for particle system %d of mover look %d", k, look_index);
      continue;
    }
    system->load_def(look.particles[k]);
    inst->particles[k] = system;
  }
  // -1 means that nothing is attached. The flare receives a copy of the mover's matrix as it
  // stands at this moment.
  if (look.attached_model != -1) {
    inst->flare = spawn_flare(look.attached_model, look.attach_point, inst->matrix.m);
  }
  return inst;
}

void resource_server_t::release_mover_parts(placed_instance_t& mover) {
  if (mover.sound) vxapi::snd_delete(mover.sound);
  // Clearing each pointer makes a second call harmless. The flare is not handled here, because it
  // is a record of flare_pool.
  mover.sound = nullptr;
  for (particle_system_t*& p : mover.particles) {
    delete p;
    p = nullptr;
  }
}

void resource_server_t::release_mover(placed_instance_t* inst) {
  if (!inst) return;
  release_mover_parts(*inst);
  // A mover without a flare passes null, which release_flare() accepts.
  release_flare(inst->flare);
  mover_pool.remove(inst);
}

hinge_instance_t* resource_server_t::spawn_hinge(const misc_item_t& item) {
  hinge_instance_t* inst = hinge_pool.append();
  inst->hinge_def = static_cast<int32_t>(item_param(item, 1));
  place_instance_at_item(inst, item);
  return inst;
}

void resource_server_t::place_instance_at_item(hinge_instance_t* inst, const misc_item_t& item) {
  if (!inst) return;
  inst->place(item.points[0], from_direction(item.directions[0]));
  float offset[3] = {0, 0, 0};
  // Without a usable hinge definition the offset stays zero and the pivot is the item's own point.
  // Otherwise a position x of 100 and a box centre x of 2 give a pivot x of 102.
  if (hinges && inst->hinge_def >= 0 && inst->hinge_def < counts[RS_HINGES])
    copy3(offset, hinges[inst->hinge_def].box_centre);
  for (int s = 0; s < 2; ++s) {
    for (int k = 0; k < 3; ++k) inst->pivot[s][k] = inst->position[k] + offset[k];
    inst->physics_orientation[s] = inst->orientation;
  }
}

void resource_server_t::release_hinge(hinge_instance_t* inst) {
  if (inst) hinge_pool.remove(inst);
}

placed_instance_t* resource_server_t::spawn_headquarters(int32_t level, const float p[3], const float dir[3],
                                                         dxSpace* space) {
  placed_instance_t* inst = headquarters_pool.append();
  inst->index = level;
  inst->orient(p, from_direction(dir));
  // Without a space, or with a level out of range, the caller gets a placed record that has no
  // collision boxes.
  if (!space || level < 0 || level >= HEADQUARTERS_LEVELS) return inst;
  const headquarters_level_t& h = headquarters[level];
  // ODE expects the scalar part first, hence w before x, y and z.
  const dQuaternion q = {inst->orientation.w, inst->orientation.x, inst->orientation.y, inst->orientation.z};
  // The second bound protects the record's fixed array of boxes should box_count be larger.
  for (int k = 0; k < h.box_count && k < HEADQUARTERS_BOXES; ++k) {
    const float* size = h.box_sizes[k];
    // ODE refuses sizes that are not positive.
    dGeomID box = dCreateBox(space, size[0] > 0 ? size[0] : 1, size[1] > 0 ? size[1] : 1, size[2] > 0 ? size[2] : 1);
    float centre[3];
    // Box centres are given in model space and go through the instance matrix, which is why
    // orient() has to run before this loop.
    _mult_point_matrix_fast(centre, h.box_centres[k], inst->matrix.m);
    dGeomSetPosition(box, centre[0], centre[1], centre[2]);
    dGeomSetQuaternion(box, q);
    dGeomSetCategoryBits(box, static_world_category);
    dGeomSetData(box, nullptr);
    // The record keeps the box so that destroy_headquarters_boxes() can find it again.
    inst->boxes[k] = box;
  }
  return inst;
}

void resource_server_t::orient_instance(placed_instance_t* inst, const float p[3], const float dir[3]) {
  if (inst) inst->orient(p, from_direction(dir));
}

void resource_server_t::destroy_headquarters_boxes(placed_instance_t& hq, dxSpace*) {
  // A box knows its space: destroying it takes it out, whichever space the
  // caller names (a record without boxes needs none).
  for (dxGeom*& box : hq.boxes) {
    if (box) dGeomDestroy(box);
    box = nullptr;
  }
}

void resource_server_t::release_headquarters(placed_instance_t* inst, dxSpace* space) {
  if (!inst) return;
  // The boxes go first: once the record has left its pool, nothing here would still lead to them.
  destroy_headquarters_boxes(*inst, space);
  headquarters_pool.remove(inst);
}

// Everything the records hold outside their pools is given up first, then the pools are emptied.
// Traffic lights, road models and sprites are not touched; the first two end in
// size_instance_pools().
void resource_server_t::clear_instances() {
  // The list holds dangling pointers from here until remove_all() below, so nothing in between may
  // read it.
  for (particle_system_t* p : particle_systems) delete p;
  // Flares attached to movers need no step of their own, as flare_pool is emptied as a whole.
  for (placed_instance_t& m : mover_pool) release_mover_parts(m);
  // Leftovers that would outlive their pools otherwise: the boxes stay in
  // the road space and the boards would never come back to their stacks.
  for (placed_instance_t& hq : headquarters_pool) destroy_headquarters_boxes(hq, nullptr);
  for (sign_instance_t& s : sign_pool) return_sign_parts(s);
  particle_systems.remove_all();
  mover_pool.remove_all();
  target_pool.remove_all();
  flare_pool.remove_all();
  headquarters_pool.remove_all();
  hinge_pool.remove_all();
  sign_pool.remove_all();
}

int resource_server_t::live_instance_count() const {
  // sprite_store covers visible and hidden sprites alike, so the two lists are not added. A mover
  // with an attached flare counts as 2, while its particle systems, kept outside particle_systems,
  // add nothing.
  int n = sign_pool.count() + hinge_pool.count() + sprite_store.count() +
          mover_pool.count() + target_pool.count() + flare_pool.count() + headquarters_pool.count() +
          particle_systems.count();
  for (const auto& l : traffic_light_pools) n += l.count();
  for (const auto& l : road_model_pools) n += l.count();
  return n;
}
