#include "frame/render_frame.h"

#include <algorithm>
#include <cstring>

#include "base/bridge_registry.h"
#include "base/client_calls.h"
#include "base/engine_api.h"
#include "base/game_entity.h"
#include "base/item_lock.h"
#include "base/kept_cast.h"
#include "base/vec_math.h"
#include "frame/game_bridge.h"
#include "frame/game_client.h"
#include "frame/module_state.h"
#include "render/render_queues.h"
#include "render/shdlib.h"
#include "vx/gfx.h"
#include "vx/mem.h"
#include "vx/render.h"
#include "windows/truck_icons.h"

namespace {

// ---- debug lines ----

constexpr size_t debug_cache_size = 0x20000;

struct debug_line_t {
  uint32_t count;
  debug_line_t* next;
  uint32_t colour;
  float points[1][3];  // count of them
};

data_cache_t& debug_cache() {
  static data_cache_t cache(debug_cache_size);
  return cache;
}
debug_line_t* last_debug_line = nullptr;

// ---- helpers ----

r_queue_t* queue(int index) { return render_queues[index]; }

void render_queue(r_context_t* context, int index) {
  if (r_queue_t* q = queue(index)) gfx_queue_render(context, q);
}

void flush_queue(int index) {
  if (r_queue_t* q = queue(index)) gfx_queue_flush(q);
}

void flush_all_queues() {
  for (int i = 0; i < RQ_COUNT; ++i) flush_queue(i);
}

// The same few entities are cast several times a frame (every pass, every
// mirror): each cast is kept for the object it was last asked about.
kept_cast_t<sky_drawer_t> sky_cast;
kept_cast_t<game_entity_t> avatar_cast;
kept_cast_t<velocity_source_t> mover_cast;

sky_drawer_t* sky_of(void* data) { return sky_cast(static_cast<entity_t*>(data)); }

// The camera at a placement; the mirror view turns it over on x.
void load_camera(r_context_t* context, const placement_t& p) {
  float m[16], inv[16];
  placement_matrix(m, p);
  placement_inverse_matrix(inv, p);
  if (mirror_pass != 0) {
    const float flip[3] = {-1.0f, 1.0f, 1.0f};
    matrix_scale_left(m, flip);
    matrix_scale_right(inv, flip);
  }
  gfx_camera_load(inv, m);
  vxapi::gfx_matrix_identity(context, GFX_MATRIX_MODEL);
  vxapi::gfx_matrix_load(context, GFX_MATRIX_CAMERA, gfx_camera_matrix());
}

// "skybox", "skybox_fog" and "skybox_flare", the middle one in the sky's fog.
void render_sky_queues(game_bridge_t* bridge, r_context_t* context) {
  fog_params_t sky_fog = default_fog;
  if (bridge->fog && bridge->fog->enabled) {
    sky_fog = *bridge->fog;
    // The sky sits at the far distance: its fog thins with the distance the options allow.
    sky_fog.density = bridge->fog->density * view_far_distance * (1.0f / 700.0f);
  }
  shdlib_proxy_fog(context, &default_fog);
  render_queue(context, RQ_SKYBOX);
  shdlib_proxy_fog(context, &sky_fog);
  render_queue(context, RQ_SKYBOX_FOG);
  shdlib_proxy_fog(context, &default_fog);
  render_queue(context, RQ_SKYBOX_FLARE);
}

// The sky is queued under its own camera (at the origin) before the world's
// entities, but drawn behind the ground (see sky_behind): the frame cache
// keeps its arrays until the frame's queues are flushed. Its flares wait for
// the world's flush: a flush reuses each material's batch proto, so a second
// one would redraw the sky's queued flares with the world's. True when it is queued.
bool queue_sky(game_bridge_t* bridge) {
  if (!bridge->reflection_entity) return false;
  void* data = citem_acquire(bridge->reflection_entity);
  if (!data) return false;
  vxapi::gfx_cache_push();
  if (sky_drawer_t* sky = sky_of(data)) {
    sky->draw_skybox(0);
    sky->draw_sun(0);
  }
  citem_release(bridge->reflection_entity);
  return true;
}

// What the world pass needs to draw the queued sky.
struct sky_view_t {
  bool queued;
  placement_t sky_camera, camera;
};

// The sky at the far plane, after the ground: it fills only the pixels the
// ground left at the cleared depth, where drawn first it was shaded under
// the whole ground too. The ground's queue draws nothing that reads the
// pixels under it, so every pixel comes out as it did. Once: a blended
// second draw of the opaque dome only copies its own pixels, or paints the
// dome over the flares just drawn in front of it.
void sky_behind(game_bridge_t* bridge, r_context_t* context, sky_view_t& sky) {
  if (!sky.queued) return;
  sky.queued = false;
  load_camera(context, sky.sky_camera);
  vxapi::gfx_depth_range(context, 1.0f, 1.0f);
  render_sky_queues(bridge, context);
  vxapi::gfx_depth_range(context, 0.0f, 1.0f);
  flush_queue(RQ_SKYBOX);
  flush_queue(RQ_SKYBOX_FOG);
  flush_queue(RQ_SKYBOX_FLARE);
  load_camera(context, sky.camera);
  shdlib_proxy_fog(context, bridge->fog ? bridge->fog : &default_fog);
}

// Channel i (red, green, blue, alpha) of the world's lit colour, 0..1.
float world_light(int i) { return static_cast<float>((vegetation_light_colour >> (8 * i)) & 0xFF) / 255.0f; }

void set4(float* out, float a, float b, float c, float d) { out[0] = a, out[1] = b, out[2] = c, out[3] = d; }
void copy4(float* out, const float* in, float scale = 1.0f) {
  for (int i = 0; i < 4; ++i) out[i] = in[i] * scale;
}

class light_slots_t {
 public:
  explicit light_slots_t(r_context_t* context) : context_(context) {}
  // Every light change starts from the world's own model matrix.
  void set(int slot, const r_light_t* light) {
    vxapi::gfx_matrix_identity(context_, GFX_MATRIX_MODEL);
    shdlib_proxy_light(context_, slot, light);
  }

 private:
  r_context_t* context_;
};

void world_pass(game_bridge_t* bridge, r_context_t* context, sky_view_t& sky) {
  vxapi::gfx_depth_mask(context, true);
  vxapi::gfx_color_mask(context, true, true, true, true);
  const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  vxapi::gfx_clear_color(context, black);
  vxapi::gfx_clear(context, false, true, true, false);
  gfx_view_t view{}, saved{};
  vxapi::gfx_query(context, GFX_Q_VIEW, &view);
  saved = view;

  r_light_t* sun = bridge->sun_light;
  r_light_t* def = bridge->default_light;
  if (!sun || !def) return sky_behind(bridge, context, sky);
  r_light_t* vehicle = bridge->vehicle_light;
  light_slots_t lights(context);

  float sun_ambient[4];
  copy4(sun_ambient, sun->ambient);
  if (lightning_flash) set4(sun->ambient, 1.0f, 1.0f, 1.0f, 1.0f);

  shdlib_proxy_fog(context, bridge->fog ? bridge->fog : &default_fog);

  lights.set(0, sun);
  lights.set(1, nullptr);
  render_queue(context, RQ_SOLID_NTL);
  sky_behind(bridge, context, sky);

  if (vehicle) lights.set(1, vehicle);
  render_queue(context, RQ_ROAD_LINE);

  // Out of the sun's direction, not out of its light: a service place is
  // evenly lit, but no brighter than the world around it, so a truck
  // standing there at night is dark apart from the lamps that reach it.
  set4(def->ambient, 0.99f, 0.99f, 0.99f, 0.99f);
  if (!lightning_flash)
    for (int i = 0; i < 3; ++i) def->ambient[i] = std::min(0.99f, world_light(i));
  lights.set(0, def);
  render_queue(context, RQ_SOLID_NSL);

  copy4(def->ambient, sun->ambient);
  copy4(def->diffuse, sun->diffuse, 0.5f);
  copy4(def->position, sun->position);
  lights.set(0, def);
  render_queue(context, RQ_SOLID_SUN_50);

  copy4(def->ambient, sun->ambient, 2.0f);
  copy4(def->diffuse, sun->diffuse);
  copy4(def->position, sun->position);
  lights.set(0, def);
  render_queue(context, RQ_SOLID_SUN_150);

  set4(def->diffuse, 0.0f, 0.0f, 0.0f, 1.0f);
  set4(def->position, 0.0f, 0.0f, 0.0f, 0.0f);
  lights.set(0, sun);
  render_queue(context, RQ_SOLID);
  render_queue(context, RQ_SOLID_WATER);

  for (int i = 0; i < 4; ++i) def->ambient[i] = world_light(i);
  lights.set(0, def);
  if (vehicle) {
    float ambient[4], diffuse[4];
    copy4(ambient, vehicle->ambient);
    copy4(diffuse, vehicle->diffuse);
    copy4(vehicle->ambient, diffuse, 1.6f);
    set4(vehicle->diffuse, 0.0f, 0.0f, 0.0f, 0.0f);
    lights.set(1, vehicle);
    render_queue(context, RQ_VEGETATION);
    copy4(vehicle->ambient, ambient);
    copy4(vehicle->diffuse, diffuse);
  } else {
    render_queue(context, RQ_VEGETATION);
  }

  lights.set(0, sun);
  if (vehicle) lights.set(1, vehicle);
  render_queue(context, RQ_TRANSPARENT);
  render_queue(context, RQ_TRANSLUCENT);

  // Decals and flares sit just in front of what they lie on.
  view.z_near += 0.8f;
  vxapi::gfx_viewport(context, &view);
  render_queue(context, RQ_DECAL);
  render_queue(context, RQ_FLARE);

  view.z_near -= 1.0f;
  lights.set(1, nullptr);
  render_queue(context, RQ_JOB_INFO);
  draw_debug_lines(context);
  lights.set(1, nullptr);

  // The cab has a depth range of its own, so the world never cuts into it.
  const float near = view.z_near, far = view.z_far;
  view.z_near = 1.0f;
  view.z_far = 1000.0f;
  vxapi::gfx_depth_mask(context, true);
  vxapi::gfx_clear(context, false, true, true, false);
  vxapi::gfx_viewport(context, &view);
  render_queue(context, RQ_INTERIOR);
  render_queue(context, RQ_INTERIOR_NO_LIGHT);
  render_queue(context, RQ_INTERIOR_TRANS);
  view.z_near = near;
  view.z_far = far;
  vxapi::gfx_viewport(context, &view);

  set4(def->ambient, 0.99f, 0.99f, 0.99f, 0.99f);
  lights.set(0, def);
  render_queue(context, RQ_PRE_UI);

  vxapi::gfx_viewport(context, &saved);
  if (lightning_flash) copy4(sun->ambient, sun_ambient);
}

// The rotation of cube face i: +x, -x, +y, -y, +z, -z as the drawable orders them.
orvex::quat_t face_rotation(int face) {
  const float x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, z[3] = {0, 0, 1};
  orvex::quat_t a, b;
  switch (face) {
    case 0:
      a.set(z, 180.0f), b.set(y, 90.0f);
      return a * b;
    case 1:
      a.set(z, 180.0f), b.set(y, -90.0f);
      return a * b;
    case 2:
      a.set(x, -90.0f);
      return a;
    case 3:
      a.set(x, 90.0f);
      return a;
    case 4:
      a.set(x, 180.0f);
      return a;
    default:
      a.set(z, 180.0f);
      return a;
  }
}

void face_pass(game_bridge_t* bridge, r_context_t* context, int kind) {
  vxapi::gfx_depth_mask(context, true);
  vxapi::gfx_color_mask(context, true, true, true, true);
  void* data = citem_acquire(bridge->reflection_entity);
  if (!data) return;
  if (sky_drawer_t* sky = sky_of(data)) sky->draw_sun(kind);
  bridge->flares.flush_flares(nullptr);
  render_sky_queues(bridge, context);
  // The sky itself stays queued for the next face.
  flush_queue(RQ_SKYBOX_FLARE);
  citem_release(bridge->reflection_entity);
}

}  // namespace

// ---- debug lines ----

void debug_lines_add(const float* points, int n, uint32_t colour) {
  if (!points || n <= 0) return;
  const size_t bytes = offsetof(debug_line_t, points) + sizeof(float[3]) * static_cast<size_t>(n);
  data_cache_t& cache = debug_cache();
  if (bytes > debug_cache_size || cache.get_used() + bytes > debug_cache_size) return;
  auto* rec = static_cast<debug_line_t*>(cache.alloc(bytes));
  if (!rec) return;
  rec->count = static_cast<uint32_t>(n);
  rec->next = nullptr;
  rec->colour = colour;
  _mult_point_matrix_fast(&rec->points[0][0], points, gfx_world_matrix(), n, 12, 12);
  if (last_debug_line) last_debug_line->next = rec;
  last_debug_line = rec;
}

void debug_line_add(const float* from, const float* to, uint32_t colour) {
  float points[6];
  std::memcpy(points, from, sizeof(float[3]));
  std::memcpy(points + 3, to, sizeof(float[3]));
  debug_lines_add(points, 2, colour);
}

void draw_debug_lines(r_context_t* context) {
  if (!last_debug_line) return;
  data_cache_t& cache = debug_cache();
  for (auto* rec = static_cast<debug_line_t*>(cache.get_head()); rec; rec = rec->next)
    gfx_line_strip(context, &rec->points[0][0], static_cast<int>(rec->count), rec->colour, nullptr);
  cache.free_all();
  last_debug_line = nullptr;
}

size_t debug_lines_used() { return debug_cache().get_used(); }

// ---- the frame ----

void render_frame(game_bridge_t* bridge, r_context_t* context) {
  if (!bridge) return;
  bridge->render_context = context;
  if (mirror_pass == 0) {
    vxapi::gfx_set_time(context, bridge->timer.get_current_time());
    gfx_clear_stack();
    gfx_camera_reset();
  }
  bridge_registry_t* reg = bridge->registry;
  if (reg && reg->truck_icons_dirty) {
    // The truck icons are drawn with the generic reflection.
    set_reflection_texture(nullptr);
    render_truck_buttons(bridge, context);
  }
  if (!bridge->draw_world) {
    // The context is not kept past the call: a mirror's may be gone by the next frame.
    bridge->render_context = nullptr;
    return;
  }
  citem_lock_t avatar;
  if (reg && reg->avatar) citem_lock(avatar, reg->avatar);
  auto* avatar_entity = avatar.data ? avatar_cast(entity_of_item(reg->avatar)) : nullptr;
  if (avatar_entity) {
    if (current_client) set_reflection_texture(current_client->get_world_cube_texture());
    placement_t camera;
    avatar_entity->get_camera_placement(&camera);

    sky_view_t sky{false, camera, camera};
    sky.sky_camera.position = orvex::vec_t();
    load_camera(context, sky.sky_camera);
    sky.queued = queue_sky(bridge);

    load_camera(context, camera);
    if (mirror_pass == 0) {
      float m[16];
      placement_matrix(m, camera);
      const orvex::vec_t position = mult_zero_matrix(m);
      orvex::vec_t velocity;
      if (reg->mode != WORLD_EDITOR) {
        if (auto* mover = mover_cast(avatar_entity)) velocity = mover->get_velocity() * 0.01f;
      }
      vxapi::snd_listener(&position, m, &velocity);
    }

    if (reg->base_ctrl) {
      citem_lock_t ctrl;
      citem_lock(ctrl, reg->base_ctrl);
      if (ctrl.data)
        if (entity_t* e = entity_of_item(reg->base_ctrl)) e->draw();
      citem_unlock(ctrl);
    }

    bridge->draw_entities();
    bridge->flares.flush_flares(nullptr);
    for (int q : {RQ_SOLID_NTL, RQ_SOLID_NSL, RQ_SOLID_SUN_50, RQ_SOLID_SUN_150, RQ_SOLID, RQ_SOLID_WATER})
      if (r_queue_t* rq = queue(q)) rq->qsort(gfx_plain_material_compare);

    const bool sky_queued = sky.queued;
    world_pass(bridge, context, sky);
    flush_all_queues();
    if (sky_queued) vxapi::gfx_cache_pop();
    bridge->frame_cache.free_all();
  }
  citem_unlock(avatar);
  set_reflection_texture(nullptr);
  bridge->render_context = nullptr;
}

void render_reflection_cubes(game_bridge_t* bridge) {
  if (!bridge || !bridge->registry || !bridge->registry->environment || !current_client) return;
  struct cube_t {
    gfx_drawable_t* drawable;
    bool* dirty;
    int kind;
  } cubes[] = {{current_client->get_world_cube(), &bridge->cube_dirty_world, 1},
               {current_client->get_water_cube(), &bridge->cube_dirty_water, 2}};
  for (const cube_t& c : cubes) {
    if (!c.drawable || !*c.dirty || !bridge->reflection_entity) continue;
    c_item_t* sky_item = bridge->reflection_entity;
    void* data = citem_acquire(sky_item);
    if (!data) continue;
    vxapi::gfx_cache_push();
    if (sky_drawer_t* sky = sky_of(data)) sky->draw_skybox(c.kind);
    render_cube(bridge, c.drawable, c.kind);
    flush_all_queues();
    bridge->frame_cache.free_all();
    vxapi::gfx_cache_pop();
    // Cleared also where the path cannot draw cubes: nothing would change by trying again.
    *c.dirty = false;
    citem_release(sky_item);
  }
}

void render_cube(game_bridge_t* bridge, gfx_drawable_t* drawable, int kind) {
  r_context_t* context = vxapi::gfx_drawable_context(drawable);
  const int path = current_client ? current_client->get_render_path() : 0;
  if (!context || path == 0 || path == 1 || path == 19) return;
  int width = 0, height = 0;
  vxapi::gfx_drawable_get_size(drawable, &width, &height);
  vxapi::gfx_begin_update(context, static_cast<gfx_path_t>(path));
  fog_params_t fog{};
  fog.enabled = 1;
  fog.mode = 2;
  shdlib_proxy_fog(context, &fog);
  gfx_view_t view{};
  view.z_near = 5.0f;
  view.z_far = 15000.0f;
  view.fov = 90.0f;
  const float rect[4] = {0.0f, static_cast<float>(width), static_cast<float>(height), 0.0f};
  std::memcpy(view.viewport, rect, sizeof rect);
  std::memcpy(view.scissor, rect, sizeof rect);
  gfx_view_push(&view);
  for (int i = 0; i < 6; ++i) {
    float m[16], inv[16];
    face_rotation(i).get_matrix_pair(m, inv);
    vxapi::gfx_drawable_begin_update(drawable, i + GFX_FACE_POS_X);
    vxapi::gfx_viewport(context, &view);
    gfx_camera_load(inv, m);
    vxapi::gfx_matrix_load(context, GFX_MATRIX_CAMERA, gfx_camera_matrix());
    vxapi::gfx_matrix_identity(context, GFX_MATRIX_MODEL);
    face_pass(bridge, context, kind);
    vxapi::gfx_drawable_end_update(drawable, i + GFX_FACE_POS_X);
  }
  gfx_view_pop();
  vxapi::gfx_end_update(context);
}
