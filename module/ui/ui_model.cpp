/*
 * Shows a menu scene with a randomly chosen truck and trailer while a camera flies from one pair
 * of scene bones to another. Init acquires the shared light and fog, creates the two vehicles and
 * loads the scene, which sets the camera path, the light and the vehicle positions before the
 * vehicles are picked. After that the handler turns elapsed time into a camera placement, and
 * drawing only reads the results. The light and fog are shared by all views of this class, so
 * loading one scene relights them all.
 */
#include "ui/ui_model.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/client_calls.h"
#include "base/engine_api.h"
#include "base/item_lock.h"
#include "base/make_files.h"
#include "base/makes.h"
#include "base/text_util.h"
#include "base/view_calls.h"
#include "render/render_queues.h"
#include "render/shdlib.h"
#include "ui/view_models.h"
#include "vx/def.h"
#include "vx/gfx.h"
#include "vx/zsm.h"

namespace {

const char scene_file[] = "/defs/menu/menu1.def";
const char reflection_file[] = "/materials/reflections/menu.tobj";

const int phase0[] = {0};
const level_list_t model_init_list = {&entity_t::init_list, 1, phase0};
const level_list_t model_destroy_list = {&entity_t::destroy_list, 1, phase0};

const float deflt_move_length = 10.0f, deflt_rot_delay = 4.5f;

view_light_share_t& share() {
  static view_light_share_t s([](r_light_t* light, fog_params_t* fog) {
    const float up[3] = {0.0f, 1.0f, 0.0f};
    view_light_defaults(light, up);
    fog->enabled = 1;
    fog->mode = GFX_FOG_EXP2;
    fog->color[0] = fog->color[1] = fog->color[2] = 1.0f;
  });
  return s;
}

// Maps 0 to 0 and 1 to 1 with no slope at either end, so movement starts and stops softly.
float smoothstep(float p) { return 3.0f * p * p - 2.0f * p * p * p; }

// The clock word the generators start from: the engine's, so a run on a
// fixed frame time picks the same makes each time.
uint32_t clock_seed() { return static_cast<uint32_t>(vxapi::tmr_read()); }

// One name of the '|'-joined list, chosen by index.
std::string pick_name(const char* joined, randomizer_t& rng) {
  const std::vector<std::string> names = split_fields(joined, '|');
  std::vector<std::string> kept;
  // Empty fields are dropped first, so "a||b" offers two names. An empty result tells the caller
  // that there is nothing to build.
  for (const std::string& n : names)
    if (!n.empty()) kept.push_back(n);
  if (kept.empty()) return std::string();
  return kept[rng.rand_u(static_cast<uint32_t>(kept.size()))];
}

// The origin of the bone in model space; false (out untouched) without it.
bool bone_position(zsm_model_t* info, const char* name, orvex::vec_t* out) {
  // A null model counts as a missing bone, so callers can pass what they have without a check of
  // their own.
  const int b = info ? vxapi::zsm_bone_find_global(info, name) : -1;
  if (b < 0) return false;
  *out = mult_zero_matrix(vxapi::zsm_bone_get_matrix(info, b));
  return true;
}

}  // namespace

// Besides the value, each field has a change byte, which the handler watches in order to restart
// the flight. The macro links every entry to the one before it, so the last one made is the root.
#define MODEL_FIELD(field, before, deflt)                                                      \
  const evalue_def_t ui_model_t::evd_##field = {.prev = before,                               \
                                                .name = #field,                               \
                                                .def = deflt,                                 \
                                                .type = EV_REAL,                              \
                                                .size = 4,                                    \
                                                .offset = VX_OFFSETOF(ui_model_t, field),     \
                                                .change = VX_OFFSETOF(ui_model_t, field##_change), \
                                                .me = &me_real};
MODEL_FIELD(move_length, &ui_view_t::evd_scaled, &deflt_move_length)
MODEL_FIELD(rot_delay, &evd_move_length, &deflt_rot_delay)
#undef MODEL_FIELD

ui_model_t::ui_model_t() : randomizer(clock_seed()) {
  matrix_set_identity(camera_matrix);
  drawing = static_cast<uint8_t>((drawing | UI_DRAW_LIVE) & ~UI_DRAW_CACHED);
}

ui_model_t::~ui_model_t() = default;

const evalue_def_t* ui_model_t::get_evalue_root() const { return &evd_rot_delay; }
const level_list_t* ui_model_t::get_init_list() const { return &model_init_list; }
const level_list_t* ui_model_t::get_destroy_list() const { return &model_destroy_list; }

int ui_model_t::shared_users() { return share().users(); }
const r_light_t* ui_model_t::shared_light() { return share().light(); }
const fog_params_t* ui_model_t::shared_fog() { return share().fog(); }

int ui_model_t::init(int code) {
  const int r = ui_view_t::init(code);
  if (code != 0) return r;
  share().acquire();
  // The vehicles must exist before the scene is loaded, because the loading ends by picking makes
  // for them and does nothing there without them. The light must be acquired first for the same
  // reason.
  vehicles.reset(new truck_model_t[2]);
  load_menu_scene();
  reflection_texture = vxapi::mm_precache(reflection_file);
  return r;
}

void ui_model_t::destroy(int code) {
  if (code == 0) {
    if (scene_model) vxapi::zsm_free(scene_model);
    scene_model = nullptr;
    share().release();
    vehicles.reset();
    if (reflection_texture) vxapi::ci_dec_refs(reflection_texture);
    reflection_texture = nullptr;
  }
  ui_view_t::destroy(code);
}

void ui_model_t::set_wheel_detail(bool high) {
  // The wheel models are shared by every truck model: one switch serves both.
  if (vehicles) truck_model_t::set_wheel_detail(high);
}

void ui_model_t::load_menu_scene() {
  // Seeds the general generator, which chooses the truck's paint; the makes and the trailer's
  // variant come from the view's own randomizer.
  v_srand(clock_seed());
  orvex::vec_t direction;
  bool have_direction = false;
  {
    const def_object_pin_t pin(scene_file, "menu_data");
    if (const def_obj_t* data = pin.object()) {
      if (scene_model) vxapi::zsm_free(scene_model);
      scene_model = load_scene_model(this, *data, scene_file, nullptr);
      citem_lock_t lock;
      if (scene_model) citem_lock(lock, scene_model);
      zsm_model_t* info = lock.data ? vxapi::zsm_get_info(scene_model) : nullptr;
      struct pair_t {
        const char* from;
        const char* to;
        orvex::vec_t* position;
        orvex::quat_t* rotation;
      } pairs[] = {{"camera0", "camera1", &start_position, &start_rotation},
                   {"camera2", "camera3", &end_position, &end_rotation}};
      // The first bone of a pair gives the camera's position, and the line to the second gives its
      // heading. If the second is missing the position is still taken and the rotation stays as it
      // was. The last pair that works decides the direction used for the light.
      for (const pair_t& p : pairs) {
        orvex::vec_t from, to;
        if (!bone_position(info, p.from, &from)) continue;
        *p.position = from;
        if (!bone_position(info, p.to, &to)) continue;
        orvex::vec_t d = to - from;
        if (!d.normalize()) continue;
        p.rotation->set_cartes(d);
        direction = d;
        have_direction = true;
      }
      // Puts the camera at the start of the path, so the first frame drawn before any handler step
      // already has a valid matrix.
      place_camera(0.0f, 0.0f);
      bone_position(info, "truck", &truck_position);
      citem_unlock(lock);

      if (r_light_t* light = share().light()) {
        float colour[3];
        if (data->get_point("ambient", colour))
          for (int i = 0; i < 3; ++i) light->ambient[i] = colour[i], light->ambient[3] = 1.0f;
        if (data->get_point("diffuse", colour))
          for (int i = 0; i < 3; ++i) light->diffuse[i] = colour[i], light->diffuse[3] = 1.0f;
        // The light follows the camera's horizontal heading, raised by 0.9. A heading of (0, 0,
        // -1) becomes about (0, 0.67, -0.74) after normalizing; with no heading it is straight up.
        const float toward[3] = {have_direction ? direction.x : 0.0f, 0.9f, have_direction ? direction.z : 0.0f};
        orvex::vec_t d(toward[0], toward[1], toward[2]);
        d.normalize();
        for (int i = 0; i < 3; ++i) light->position[i] = d[i];
        // A fourth component of 0 makes this a direction and not a point in space.
        light->position[3] = 0.0f;
      }
      if (data->get_value("fov")) {
        const float f = data->get_real("fov", -1, fov);
        // The range leaves out both ends, as a perspective view cannot be built from 0 or 180
        // degrees. A bad value is reported and the earlier one stays in use.
        if (std::isfinite(f) && f > 0.0f && f < 180.0f)
          fov = f;
        else
          error("%s: \"fov\" %g is no field of view; %g is kept", scene_file, static_cast<double>(f),
                static_cast<double>(fov));
      }
    }
  }
  // Runs even when the definition was not found, so vehicles can still appear at the positions
  // already held.
  pick_vehicles();
}

void ui_model_t::pick_vehicles() {
  if (!vehicles) return;
  char joined[2081];
  list_makes(joined, sizeof joined, "truck");
  // The name is copied out of the buffer here, so the same buffer can take the trailer list
  // further down.
  const std::string truck = pick_name(joined, randomizer);
  if (!truck.empty()) {
    build_menu_vehicle(vehicles[0], truck.c_str(), "truck", 0);
    // Moves the truck by its own length, which is known only once it is built; the trailer's
    // position is derived from the result.
    truck_position.z += truck_length(vehicles[0]);
  }
  list_makes(joined, sizeof joined, "trailer");
  const std::string trailer = pick_name(joined, randomizer);
  if (!trailer.empty()) {
    const int n = trailer_paint_count(trailer.c_str());
    // Spreads the random value over 0 to n - 1: with four paints and a value of 0.4, 3 * 0.4 = 1.2
    // rounds to variant 1. With a single paint it is always 0.
    const int variant = static_cast<int>(std::lround(static_cast<float>(n - 1) * randomizer.rand()));
    build_menu_vehicle(vehicles[1], trailer.c_str(), "trailer", variant);
  }
  trailer_position = truck_position;
  // Lines the two coupling points up along z. With the truck at 500, its point at 300 and the
  // trailer's at -200, the trailer stands at 1000, and both points meet at 800.
  trailer_position.z += vehicles[0].trailer_point.z - vehicles[1].truck_point.z;
  // Standing as if hitched: braces up.
  truck_model_t& t = vehicles[1];
  // A trailer that was not built, or has no model for its base, fails one of these tests and is
  // left alone. The index is checked before the array is read.
  if (t.base_part >= 0 && t.base_part < static_cast<int>(t.parts.size()) && t.parts[t.base_part] &&
      t.parts[t.base_part]->model) {
    c_item_t* base = t.parts[t.base_part]->model;
    if (t.brace_on_part >= 0) vxapi::zsm_part_set_visible(base, t.brace_on_part, false);
    if (t.brace_off_part >= 0) vxapi::zsm_part_set_visible(base, t.brace_off_part, true);
  }
}

int ui_model_t::trailer_paint_count(const char* make) {
  // The name becomes part of a path, so it must be a plain one and the path must fit the buffer.
  // If not, one paint is assumed.
  char path[MAKE_PATH_SIZE];
  if (!make || !is_plain_name(make) || !make_path(path, sizeof path, "/makes/trailer/%s/base/!desc.def", make))
    return 1;
  const def_object_pin_t pin(path, "accessory");
  const def_obj_t* obj = pin.object();
  const char* text = obj ? obj->get_value("material0") : nullptr;
  // The first field is not counted: "a:b:c" splits into three and gives two paints. Missing or
  // single-field text is raised to 1, which keeps n - 1 in the caller from going negative.
  const int n = static_cast<int>(split_fields(text ? text : "", ':').size()) - 1;
  return n < 1 ? 1 : n;
}

void ui_model_t::build_menu_vehicle(truck_model_t& vehicle, const char* make, const char* kind, int flag) {
  make_name_t names[MAKE_NAMES];
  get_make_accessories(names, make, kind);
  const bool truck = !std::strcmp(kind, "truck");
  if (truck) {
    // The removal packs the list: the paint goes after the last name.
    const int last = name_list_remove(names, "interior");
    // A full list has no free slot, and the truck then goes without the extra paint name.
    if (last < MAKE_NAMES) std::snprintf(names[last], MAKE_NAME_SIZE, "paint%u", v_rand_u(3));
  }
  // Whatever the slot held is released first, as the scene can be loaded again with vehicles
  // already built.
  vehicle.release();
  vehicle.build(make, names, MAKE_NAMES, 0xFFFFFFFFu, kind, flag);
  // This only ever switches the detail on; any other setting leaves the shared wheel models as
  // they are.
  if (cvar_string_value(vxapi::cvar_get("g_game_details"))[0] == '2') truck_model_t::set_wheel_detail(true);
  if (truck) vehicle.show_driver(false);
}

// Position and rotation have separate fractions, because the turn begins later than the movement.
void ui_model_t::place_camera(float u, float r) {
  orvex::vec_t position = start_position + (end_position - start_position) * u;
  // Bends the straight path sideways: the inner value is 0 at both ends and 1 at u = 0.5, so x is
  // off by 100 halfway and exact at the start and the end.
  position.x -= lerp_smooth(0.0f, 100.0f, 1.0f - 2.0f * std::fabs(0.5f - u));
  placement_t p;
  p.position = position;
  p.rotation = orvex::quat_t::slerp(start_rotation, end_rotation, r);
  // The matrix takes world space to camera space, hence the inverse of the placement.
  placement_inverse_matrix(camera_matrix, p);
  camera_position = position;
  camera_rotation = p.rotation;
}

void ui_model_t::handler() {
  ui_view_t::handler();
  // Time stands still while the view is hidden, so the flight carries on where it stopped.
  if (!is_visible()) return;
  if ((move_length_change | rot_delay_change) & EV_CHANGED) {
    // The flags are cleared as they are handled; left set, they would restart the flight on every
    // frame.
    move_length_change &= static_cast<uint8_t>(~EV_CHANGED);
    rot_delay_change &= static_cast<uint8_t>(~EV_CHANGED);
    flight_time = 0.0f;
  }
  // Once the flight is over the camera is no longer touched. The last step has clamped the
  // fraction to 1, so it rests at the end position.
  if (flight_time >= move_length) return;
  flight_time += vxapi::sys_get_lastdelta();
  const float p = move_length > 0.0f ? std::fmin(flight_time / move_length, 1.0f) : 1.0f;
  float r = 0.0f;
  if (flight_time >= rot_delay) {
    const float span = move_length - rot_delay;
    // With the default 10 and 4.5 seconds, at 7.25 s the turn has q = 2.75 / 5.5 = 0.5 and is half
    // done, while the position is already about 81 percent along. A delay equal to the whole
    // length leaves no span, and the turn is then made at once.
    const float q = span > 0.0f ? std::fmin((flight_time - rot_delay) / span, 1.0f) : 1.0f;
    r = smoothstep(q);
  }
  place_camera(smoothstep(p), r);
}

void ui_model_t::draw(r_queue_t* queue) {
  (void)queue;
  r_context_t* context = ui_context();
  if (!is_visible() || !context) return;
  queue_table_t* table = render_queue_table;
  gfx_view_t record{};
  record.z_near = 4.0f;
  record.z_far = 40000.0f;
  record.fov = fov;
  record.flags[0] = 0;
  if (const gfx_view_t* current = gfx_view_get()) record.flags[1] = current->flags[1];
  view_render_scope_t scope(context, this, record);

  shdlib_proxy_fog(context, share().fog());
  shdlib_proxy_light(context, 0, share().light());
  shdlib_proxy_light(context, 1, nullptr);
  float placement[16];
  // Inverting the view matrix gives the camera's placement back, and the loader takes both.
  matrix_get_inverse(placement, camera_matrix);
  gfx_camera_load(camera_matrix, placement);
  // The context gets its copy from the matrix just loaded, so this must follow the load.
  vxapi::gfx_matrix_load(context, GFX_MATRIX_CAMERA, gfx_camera_matrix());
  gfx_push_identity();

  queue_model(table, scene_model, 0xFFFFFFFFu);
  if (vehicles) {
    const struct {
      const truck_model_t& model;
      const orvex::vec_t& at;
    } placed[] = {{vehicles[0], truck_position}, {vehicles[1], trailer_position}};
    for (const auto& v : placed) {
      // Each vehicle gets its own matrix level; without it the trailer would be moved by the
      // truck's position as well.
      gfx_push();
      gfx_translate(v.at.data());
      // The eye is given in world space, since here the camera moves and the models stand still.
      queue_truck(table, v.model, camera_position.data());
      gfx_pop();
    }
  }

  set_reflection_texture(reflection_texture);
  // Everything queued above is drawn here, so the reflection texture has to be set before this
  // call.
  render_view_table(context, table);
  end_view_render(context);
  gfx_pop();
}
