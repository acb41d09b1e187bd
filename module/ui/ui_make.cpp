/*
 * Runs a 3D vehicle view from its building to its drawing. Setting a model assembles the truck and
 * starts a camera glide, which the per-frame handler advances along with the idle turning. Pointer
 * actions start and steer a drag, while raw mouse events end it, since they clear the pressed
 * buttons and let the capture go. Drawing uses one light and fog shared by the whole class,
 * acquired in init and released in destroy, and paints the scene, the mirrored truck and the real
 * truck in that order.
 */
#include "ui/ui_make.h"

#include <cmath>
#include <cstring>
#include <strings.h>

#include "base/client_calls.h"
#include "base/engine_api.h"
#include "base/item_lock.h"
#include "base/makes.h"
#include "base/view_calls.h"
#include "render/render_queues.h"
#include "render/shdlib.h"
#include "ui/view_models.h"
#include "ui/view_ops.h"
#include "vx/def.h"
#include "vx/gfx.h"
#include "vx/zsm.h"

namespace {

const char scene_file[] = "/defs/menu/showroom.def";
const char reflection_file[] = "/materials/reflections/show.tobj";

const int phase0[] = {0};
const level_list_t make_init_list = {&entity_t::init_list, 1, phase0};
const level_list_t make_destroy_list = {&entity_t::destroy_list, 1, phase0};

// The model stands this far below the eye, on the floor plane.
constexpr float floor_height = 190.0f;

view_light_share_t& share() {
  static view_light_share_t s([](r_light_t* light, fog_params_t* fog) {
    const float direction[3] = {0.0f, 1.0f, 1.0f};
    view_light_defaults(light, direction);
    fog->enabled = 1;
    fog->mode = GFX_FOG_EXP2;
  });
  return s;
}

// Names are read at most TRUCK_VARIANT_NAME_SIZE bytes each, whether or not
// they end in a zero.
bool is_interior(const char* name) {
  // Case is ignored, and the zero that ends the literal takes part in the comparison, so
  // "Interior" matches but "interiors" does not.
  return strncasecmp(name, "interior", TRUCK_VARIANT_NAME_SIZE) == 0;
}

}  // namespace

ui_make_t::ui_make_t() { drawing = static_cast<uint8_t>((drawing | UI_DRAW_LIVE) & ~UI_DRAW_CACHED); }

ui_make_t::~ui_make_t() = default;

const level_list_t* ui_make_t::get_init_list() const { return &make_init_list; }
const level_list_t* ui_make_t::get_destroy_list() const { return &make_destroy_list; }

int ui_make_t::shared_users() { return share().users(); }
const r_light_t* ui_make_t::shared_light() { return share().light(); }

int ui_make_t::init(int code) {
  const int r = ui_view_t::init(code);
  // Only phase 0 takes resources, and destroy gives them back in its own phase 0, so the share's
  // user count stays balanced.
  if (code != 0) return r;
  share().acquire();
  reflection_texture = vxapi::mm_precache(reflection_file);
  load_showroom_scene();
  return r;
}

void ui_make_t::destroy(int code) {
  if (code == 0) {
    truck.release();
    share().release();
    if (scene_model) vxapi::zsm_free(scene_model);
    // Each pointer is cleared once its item is released, so a second pass through here finds
    // nothing to free.
    scene_model = nullptr;
    if (reflection_texture) vxapi::ci_dec_refs(reflection_texture);
    reflection_texture = nullptr;
    // A view that goes mid-drag gives the pointer back; its window's capture goes with it.
    if (pressed_buttons) ui_pshow(0);
    pressed_buttons = 0;
  }
  ui_view_t::destroy(code);
}

void ui_make_t::load_showroom_scene() {
  const def_object_pin_t pin(scene_file, "showroom_data");
  const def_obj_t* data = pin.object();
  // Without the definition the scene loaded before stays as it is. Once it is found, the old model
  // is freed first, which lets this be called again on a live view.
  if (!data) return;
  if (scene_model) vxapi::zsm_free(scene_model);
  scene_model = load_scene_model(this, *data, scene_file, "showroom");
  // The count is cleared before the checks, so a model that fails to load or lock leaves no parts
  // to draw.
  scene_part_count = 0;
  if (!scene_model) return;
  citem_lock_t lock;
  citem_lock(lock, scene_model);
  if (zsm_model_t* info = lock.data ? vxapi::zsm_get_info(scene_model) : nullptr)
    scene_part_count = vxapi::zsm_get_num_parts(info);
  citem_unlock(lock);
}

void ui_make_t::set_model(const char* make, const char (*names)[TRUCK_VARIANT_NAME_SIZE], uint32_t colour,
                          const char* kind, int flag) {
  char kept[MAKE_NAMES][TRUCK_VARIANT_NAME_SIZE] = {};
  int n = 0;
  // Packs the names without the interior entries. At most one is written for each one read, so n
  // cannot pass the array, and the slots left over at the end stay zeroed. A null list gives all
  // empty names.
  for (int i = 0; names && i < MAKE_NAMES; ++i) {
    if (is_interior(names[i])) continue;
    std::memcpy(kept[n++], names[i], TRUCK_VARIANT_NAME_SIZE);
  }
  if (truck.part_count > 0) truck.release();
  truck.build(make, kept, MAKE_NAMES, colour, kind, flag);
  truck_model_t::set_wheel_detail(true);
  float base = 160.0f, factor = 1.0f;
  if (kind && !std::strcmp(kind, "truck")) {
    truck.show_driver(false);
    base = 400.0f;
    factor = 0.2f;
  }
  // The length is known only after the build. A truck of length 600 ends at 400 - 0.2 * 600 = 280,
  // while another kind of length 1200 ends at 160 - 1200 = -1040, which is farther from the eye.
  glide_end = orvex::vec_t(0.0f, 0.0f, base - factor * truck_length(truck));
  // Starting from the current offset lets a model chosen in mid-glide carry on without a jump.
  glide_start = camera_offset;
  glide_time = glide_seconds;
}

void ui_make_t::set_color(uint32_t colour) { truck.colour = colour | 0xFF000000u; }

void ui_make_t::handler() {
  ui_view_t::handler();
  const float dt = vxapi::sys_get_lastdelta();
  if (turning) model_angles.y += dt * 10.0f;
  if (glide_time > 0.0f) {
    glide_time -= dt;
    if (glide_time <= 0.0f) {
      // The end value is assigned outright, so neither an overlong frame nor rounding leaves the
      // camera short of it or beyond it.
      camera_offset = glide_end;
      glide_time = 0.0f;
    } else {
      const float u = 1.0f - glide_time / glide_seconds;
      // Eases in and out: a quarter of the way through the time, s is 0.1875 - 0.03125 = 0.156,
      // and at half time it is 0.5.
      const float s = 3.0f * u * u - 2.0f * u * u * u;
      camera_offset = glide_start + (glide_end - glide_start) * s;
    }
  }
}

void ui_make_t::capture_pointer(bool on) {
  c_item_t* target = find_action_target(this);
  // The target is held by a reference while its window is used. The pointer is hidden or shown
  // below even when there is no target.
  if (target && citem_acquire(target)) {
    if (ui_window_t* w = ui_window_of(target)) w->capture_events(this, on, false);
    citem_release(target);
  }
  ui_pshow(on ? UI_POINTER_NONE : 0);
}

bool ui_make_t::action(ui_view_t* sender, int type, ui_act_param_t* param) {
  const bool r = ui_view_t::action(sender, type, param);
  if (!param) return r;
  switch (type) {
    case UI_ACT_POINTER_DOWN:
      // Only the first button down takes the capture; later ones just add their bit.
      if (pressed_buttons == 0) {
        capture_pointer(true);
        // Saved once per drag: a second button must not save the stopped state.
        turning_before_drag = turning;
        turning = 0;
      }
      if (param->word == UI_BUTTON_1) {
        drag_start_x = static_cast<int32_t>(param->x);
        drag_start_y = static_cast<int32_t>(param->y);
        drag_start_angles = model_angles;
      }
      pressed_buttons |= param->word;
      break;
    case UI_ACT_POINTER_UP:
      if (param->word == UI_BUTTON_1) turning = turning_before_drag;
      break;
    case UI_ACT_POINTER_MOVE:
      if (pressed_buttons == UI_BUTTON_1 && !turning)
        model_angles.y = drag_start_angles.y - (static_cast<float>(drag_start_x) - param->x);
      break;
    default:
      break;
  }
  return r;
}

void ui_make_t::handle_event(ui_event_t* ev) {
  if (ev && pressed_buttons && ev->type == UI_EV_MOUSE && ev->pressed == 0) {
    // The capture lasts until the last held button is released: with two down, letting one go
    // leaves the other's bit set.
    pressed_buttons &= ~ev->buttons;
    if (pressed_buttons == 0) capture_pointer(false);
  }
  ui_view_t::handle_event(ev);
}

void ui_make_t::draw_truck(const float eye[3], queue_table_t* table) { queue_truck(table, truck, eye); }

void ui_make_t::draw(r_queue_t* queue) {
  (void)queue;
  r_context_t* context = ui_context();
  r_light_t* light = share().light();
  if (!is_visible() || !context || !light) return;
  queue_table_t* table = render_queue_table;
  gfx_view_t record{};
  record.z_near = 16.0f;
  record.z_far = 25000.0f;
  record.fov = 50.0f;
  view_render_scope_t scope(context, this, record);

  shdlib_proxy_light(context, 0, light);
  shdlib_proxy_fog(context, share().fog());
  // The view's own space: the eye at the origin, the model in front of it.
  gfx_camera_identity();
  vxapi::gfx_matrix_identity(context, GFX_MATRIX_CAMERA);
  gfx_push_identity();
  gfx_translate(camera_offset.data());
  const float stand[3] = {0.0f, -floor_height, model_depth};
  // Both moves add up: an offset of -250 and a depth of -1500 put the model at z = -1750.
  gfx_translate(stand);

  if (scene_shown && scene_model) {
    // Parts 0 and 1 of the scene are not drawn.
    for (int i = 2; i < scene_part_count; ++i) queue_model_part(table, scene_model, i, 0xFFFFFFFFu, 0);
    // The scene is rendered before the rotation below is applied, so it stands still while the
    // truck turns.
    render_view_table(context, table);
  }

  gfx_rotate(model_angles.data());
  set_reflection_texture(reflection_texture);
  const float eye[3] = {0.0f, 0.0f, 0.0f};

  if (scene_shown) {
    // The floor's reflection: the world mirrored in the floor plane through
    // the camera, the faces turned, the light dimmed.
    const float plane[4] = {0.0f, 1.0f, 0.0f, floor_height};
    // The plane is y = -190. A point at y = -100, 90 above the floor, lands at y = -280, 90 below
    // it.
    float mirror[16];
    matrix_set_mirror(mirror, plane);
    // A mirror matrix is its own inverse, so it serves as both arguments.
    gfx_camera_load(mirror, mirror);
    vxapi::gfx_matrix_load(context, GFX_MATRIX_CAMERA, gfx_camera_matrix());
    vxapi::gfx_front_face(context, GFX_FRONT_CW);
    // The light belongs to every view of this class, so its values must be put back before
    // anything else uses it.
    const r_light_t kept = *light;
    for (int i = 0; i < 4; ++i) light->diffuse[i] = 0.0f;
    for (int i = 0; i < 3; ++i) light->ambient[i] *= 0.2f;
    shdlib_proxy_light(context, 0, light);
    draw_truck(eye, table);
    // The reflection has to be rendered before the winding, light and camera are restored, or it
    // would be drawn with the normal ones.
    render_view_table(context, table);
    vxapi::gfx_front_face(context, GFX_FRONT_CCW);
    *light = kept;
    shdlib_proxy_light(context, 0, light);
    gfx_camera_identity();
    vxapi::gfx_matrix_identity(context, GFX_MATRIX_CAMERA);
  }

  draw_truck(eye, table);
  render_view_table(context, table);
  end_view_render(context);
  gfx_pop();
}
