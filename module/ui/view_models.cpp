/*
 * Queues model parts, flares and wheels into a render table, and manages the light, fog,
 * definition and view state a 3D view needs around them. A queue call takes the world matrix
 * current at that moment, so a model is placed by pushing and translating before it is queued.
 * render_view_table then draws and empties the table, and end_view_render resets the shared render
 * state after the last pass. The scene functions turn a definition object's text fields into a
 * model instance with its animation and materials.
 */
#include "ui/view_models.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "base/client_calls.h"
#include "base/engine_api.h"
#include "base/item_lock.h"
#include "base/make_files.h"
#include "base/model_draw.h"
#include "base/text_util.h"
#include "base/truck_model.h"
#include "base/view_calls.h"
#include "render/shdlib.h"
#include "ui/ui_geometry.h"
#include "vx/def.h"
#include "vx/gfx.h"
#include "vx/math.h"
#include "vx/mem.h"
#include "vx/zsm.h"

namespace {

void insert_into_table(void* table, r_proto_t* proto) {
  // A proto for which the table gives no queue is dropped silently.
  if (r_queue_t* q = gfx_queue_peek(static_cast<queue_table_t*>(table), proto)) gfx_queue_insert(q, proto);
}

// The current world matrix in the frame cache, where the protos read it
// until the table is rendered; null when the cache is full.
const float* frame_world_matrix() {
  auto* m = static_cast<float*>(vxapi::gfx_cache_alloc(sizeof(float[16])));
  if (m) matrix_copy(m, gfx_world_matrix());
  return m;
}

// Unit flare steps per channel: the brightness scales all three.
constexpr uint32_t flare_unit_colour = 0x10101;

void queue_flares(const truck_flare_set_t& set, const float eye[3]) {
  const float size[2] = {set.size_x, set.size_y};
  for (size_t i = 0; i < set.positions.size(); ++i) {
    // present and directions may be shorter than positions. A flare past the end of present counts
    // as present, and one past the end of directions gets a null direction: with 3 positions and
    // present holding 1 and 0, flares 0 and 2 are queued.
    if (i < set.present.size() && !set.present[i]) continue;
    const float* direction = i < set.directions.size() ? set.directions[i].data() : nullptr;
    current_world_add_faded_flare(set.material, gfx_world_matrix(), set.positions[i].data(), eye, size,
                                  flare_unit_colour, direction);
  }
}

bool is_scene_path(const std::string& path) { return is_device_path(path.c_str()); }

}  // namespace

void queue_model(queue_table_t* table, c_item_t* model, uint32_t colour) {
  if (!table || !model) return;
  // Without room in the frame cache there is no matrix to draw with, so the model is left out.
  if (const float* m = frame_world_matrix()) draw_zsm_model_into(insert_into_table, table, model, m, colour, 0);
}

void queue_model_part(queue_table_t* table, c_item_t* model, int part, uint32_t colour, uint32_t flags) {
  if (!table || !model) return;
  if (const float* m = frame_world_matrix()) draw_zsm_part_into(insert_into_table, table, model, part, m, colour, flags);
}

void queue_truck(queue_table_t* table, const truck_model_t& truck, const float eye[3]) {
  for (const auto& slot : truck.parts) {
    const truck_part_t* part = slot.get();
    if (!part) continue;
    if (part->model) {
      // The push and pop confine the offset to this part; without them the offsets would add up
      // from part to part.
      gfx_push();
      gfx_translate(part->offset.data());
      queue_model(table, part->model, truck.colour);
      gfx_pop();
    }
    // This runs after the pop, so the flare positions are taken in the truck's space, without the
    // part's offset.
    if (part->has_flares && part->flares && (part->flares->subtype & FLARE_NORMAL)) queue_flares(*part->flares, eye);
  }
  // draw is a plain function pointer, so the lambda can capture nothing and the table travels as
  // the context argument. The wheels get full white instead of the truck's colour, and a group
  // without a model is skipped by queue_model's null test.
  each_truck_wheel(
      truck, [](void* t, c_item_t* model) { queue_model(static_cast<queue_table_t*>(t), model, 0xFFFFFFFFu); }, table);
}

void each_truck_wheel(const truck_model_t& truck, void (*draw)(void* context, c_item_t* model), void* context) {
  // The half turn about y is built on the first call and reused by later ones.
  static const orvex::quat_t turned = [] {
    orvex::quat_t q;
    const float up[3] = {0.0f, 1.0f, 0.0f};
    q.set(up, 180.0f);
    return q;
  }();
  const struct {
    const orvex::vec_t* points;
    int count;
    // This points at the truck's model handle, not at the model, so both the pointer and the
    // handle behind it can be null.
    c_item_t* const* model;
  } groups[] = {{truck.wheel_points, truck.wheel_point_count, truck.rear_wheel_model},
                {truck.front_wheel_points, truck.front_wheel_point_count, truck.front_wheel_model}};
  for (const auto& g : groups) {
    for (int i = 0; i < g.count; ++i) {
      gfx_push();
      gfx_translate(g.points[i].data());
      // The even wheels sit on the left: their outer face turned out.
      if (i % 2 == 0) gfx_qrotate(turned);
      draw(context, g.model ? *g.model : nullptr);
      gfx_pop();
    }
  }
}

void render_view_table(r_context_t* context, queue_table_t* table) {
  // Flares wait outside the table until this call, so it has to come before the render or they
  // would miss this pass. The flush comes last, so that the next pass does not draw the same
  // entries again.
  current_world_flush_flares(table);
  gfx_table_render(context, table);
  gfx_table_flush(table);
}

void end_view_render(r_context_t* context) {
  current_world_frame_rendered();
  set_reflection_texture(nullptr);
  shdlib_proxy_light(context, 0, nullptr);
  shdlib_proxy_fog(context, nullptr);
}

float truck_length(const truck_model_t& truck) { return 2.0f * truck.half_length; }

// ---- shared light and fog ----

void view_light_share_t::acquire() {
  // The count rises even when an allocation fails: later users then do not try again, and light()
  // or fog() stays null until the last user has gone. init_ runs only when both records exist.
  if (users_++ > 0) return;
  light_ = static_cast<r_light_t*>(vxapi::mem_sys_alloc(sizeof(r_light_t)));
  fog_ = static_cast<fog_params_t*>(vxapi::mem_sys_alloc(sizeof(fog_params_t)));
  if (light_) *light_ = r_light_t{};
  if (fog_) *fog_ = fog_params_t{};
  if (light_ && fog_ && init_) init_(light_, fog_);
}

void view_light_share_t::release() {
  // A release without a user changes nothing, since the count is lowered only while it is
  // positive. With 2 users the first release leaves 1 and returns, and the second frees both
  // records.
  if (users_ <= 0 || --users_ > 0) return;
  if (light_) vxapi::mem_sys_free(light_);
  if (fog_) vxapi::mem_sys_free(fog_);
  light_ = nullptr;
  fog_ = nullptr;
}

void view_light_defaults(r_light_t* light, const float direction[3]) {
  const float ambient[4] = {0.12f, 0.12f, 0.12f, 1.0f};
  const float diffuse[4] = {0.85f, 0.88f, 0.782f, 1.0f};
  for (int i = 0; i < 4; ++i) {
    light->ambient[i] = ambient[i];
    light->diffuse[i] = diffuse[i];
    light->specular[i] = 1.0f;
  }
  orvex::vec_t d(direction[0], direction[1], direction[2]);
  d.normalize();
  light->position[0] = d.x;
  light->position[1] = d.y;
  light->position[2] = d.z;
  // A fourth component of 0 makes the position a direction, by the usual convention for lights, so
  // the light has no place or distance.
  light->position[3] = 0.0f;
}

// ---- scene models ----

def_object_pin_t::def_object_pin_t(const char* path, const char* object) {
  item_ = vxapi::mm_precache(path);
  if (!item_) return;
  if (const auto* pool = static_cast<const def_pool_t*>(citem_acquire(item_))) {
    obj_ = pool->find(object);
    // Without the object the acquired data is given back at once. A non-null obj_ therefore also
    // records that the destructor still owes a release.
    if (!obj_) citem_release(item_);
  }
}

def_object_pin_t::~def_object_pin_t() {
  if (!item_) return;
  // The data is released before the reference is dropped, because that reference is what keeps the
  // item alive.
  if (obj_) citem_release(item_);
  vxapi::ci_dec_refs(item_);
}

void apply_scene_materials(const entity_t* e, c_item_t* model, const def_obj_t& obj, const char* tag) {
  citem_lock_t lock;
  citem_lock(lock, model);
  zsm_model_t* info = lock.data ? vxapi::zsm_get_info(model) : nullptr;
  char key[32];
  // Numbering must have no gaps: with material0, material1 and material3, the loop ends at 2 and
  // material3 is never read. When the model could not be locked, info is null and the loop does
  // not run.
  for (int i = 0; info; ++i) {
    std::snprintf(key, sizeof key, "material%d", i);
    const char* text = obj.get_value(key);
    if (!text || !*text) break;
    const std::vector<std::string> fields = split_fields(text, ';');
    if (fields.empty() || !is_device_path(fields[0].c_str())) {
      if (e) e->error("%s '%s' names no material on its device", key, text);
      // A bad path costs this entry alone; the next number is still read.
      continue;
    }
    c_item_t* material = vxapi::mm_precache(fields[0].c_str());
    // Field 0 is the material and the rest are part names, so "M;a;b" puts M on parts a and b. The
    // parts are looked up even when the material did not load, so missing ones are still logged.
    for (size_t f = 1; f < fields.size(); ++f) {
      const int part = vxapi::zsm_part_find(info, fields[f].c_str());
      if (part < 0) {
        if (tag && e) e->error("[%s] Part %s not found!", tag, fields[f].c_str());
        continue;
      }
      if (material) vxapi::zsm_set_material(model, part, material);
    }
    // Gives back the reference taken by mm_precache, whether or not a part took the material.
    if (material) vxapi::ci_dec_refs(material);
  }
  citem_unlock(lock);
}

// The caller owns the returned model. On null nothing is left to free, since a failed animation
// frees the model already loaded.
c_item_t* load_scene_model(const entity_t* e, const def_obj_t& obj, const char* def_path, const char* tag) {
  const std::vector<std::string> fields = split_fields(obj.get_value("model"), ';');
  const std::string path = fields.empty() ? std::string() : fields[0];
  if (!is_scene_path(path)) {
    if (e) e->error("%s: the scene model '%s' is not a path on its device", def_path, path.c_str());
    return nullptr;
  }
  c_item_t* model = vxapi::_zsm_alloc(path.c_str(), nullptr, 0, ZSM_ALLOC_LOAD);
  if (!model) {
    if (e) e->error("%s: the scene model '%s' does not load", def_path, path.c_str());
    return nullptr;
  }
  // An empty second field counts as no animation, so "PATH;" gives a still model.
  if (fields.size() > 1 && !fields[1].empty()) {
    const std::string& anim_path = fields[1];
    zsm_adesc_t* anim = nullptr;
    if (is_scene_path(anim_path)) {
      citem_lock_t lock;
      citem_lock(lock, model);
      zsm_model_t* info = lock.data ? vxapi::zsm_get_info(model) : nullptr;
      const int index = info ? vxapi::_zsm_anim_add_file(info, anim_path.c_str()) : -1;
      anim = index >= 0 ? vxapi::_zsm_adesc_create(model, index, 0, 0, -1) : nullptr;
      // The lock ends here, before the failure branch below may free the model. A path off the
      // device, a model without info and a file that cannot be added all leave anim null, so one
      // test reports them.
      citem_unlock(lock);
    }
    if (!anim) {
      if (e) e->error("%s: the scene animation '%s' does not load", def_path, anim_path.c_str());
      vxapi::zsm_free(model);
      return nullptr;
    }
    vxapi::zsm_adesc_set_wspeeds(anim, 2.0f, -2.0f);
    vxapi::zsm_adesc_loop_forever(anim);
  }
  // Material faults are logged but do not fail the load.
  apply_scene_materials(e, model, obj, tag);
  return model;
}

// ---- the view's own render ----

void view_pixel_rect(const ui_view_t* view, float out[4]) {
  float sx = 1.0f, sy = 1.0f;
  view_pixel_scale(view, &sx, &sy);
  // The horizontal and vertical scales are separate: x0 100, x1 300, y0 200, y1 50 at scales 1.5
  // and 2 give 150, 450, 400, 100.
  out[0] = view->rect.x0 * sx;
  out[1] = view->rect.x1 * sx;
  out[2] = view->rect.y0 * sy;
  out[3] = view->rect.y1 * sy;
}

view_render_scope_t::view_render_scope_t(r_context_t* context, const ui_view_t* view, gfx_view_t record)
    : context_(context) {
  gfx_push();
  // The current view has to be copied before the push below replaces it. If there is none, saved_
  // stays zeroed.
  if (const gfx_view_t* current = gfx_view_get()) saved_ = *current;
  matrix_copy(camera_, gfx_camera_matrix());
  matrix_copy(camera_inverse_, gfx_camera_inverse());
  float rect[4];
  view_pixel_rect(view, rect);
  // record is passed by value, so filling in the rectangle leaves the caller's view untouched.
  for (int i = 0; i < 4; ++i) record.viewport[i] = record.scissor[i] = rect[i];
  gfx_view_push(&record);
  vxapi::gfx_viewport(context_, &record);
}

view_render_scope_t::~view_render_scope_t() {
  // The view is popped first, then the viewport and camera come back from the copies. The identity
  // matrices follow, so they are what the context is left with, and gfx_pop closes the
  // constructor's push.
  gfx_view_pop();
  vxapi::gfx_viewport(context_, &saved_);
  gfx_camera_load(camera_, camera_inverse_);
  vxapi::gfx_matrix_identity(context_, GFX_MATRIX_CAMERA);
  vxapi::gfx_matrix_identity(context_, GFX_MATRIX_MODEL);
  gfx_pop();
}
