/*
 * Moves the editor's two cameras, one free and one looking straight down, and keeps the overview
 * map window in step with them. Their init takes code 0 to set the starting place and code 10 to
 * register with the controller. The overview state is a single object both share, so the first
 * camera set up makes the window and the first one destroyed releases it. Only the camera that is
 * the avatar handles input and updates that map. For the top camera a move sets a flag, the next
 * draw stores the matrix, and cursor conversion works from that matrix.
 */
#include "editor/editor_camera.h"

#include <algorithm>
#include <cmath>

#include "base/bridge_registry.h"
#include "base/class_record.h"
#include "base/client_calls.h"
#include "base/engine_api.h"
#include "base/view_lookup.h"
#include "editor/editor_ctrl.h"
#include "road/map/map_data.h"
#include "ui/area_map_view.h"
#include "vx/codes.h"
#include "vx/gfx.h"

namespace {

const int base_init_codes[] = {0};
const int camera_init_codes[] = {0, 10};
const int base_destroy_codes[] = {0};

// A background window of the game that takes no input.
constexpr uint32_t overview_insert_word = UI_WIN_GAME | UI_WIN_BACKGROUND | UI_WIN_PASSIVE;
constexpr int overview_component_id = 1000;
constexpr float overview_city_zoom = 140000.0f;
constexpr float overview_area_zoom = 590000.0f;
constexpr float overview_rebuild_distance2 = 4000000.0f;  // 2000 cm

void set_view_far_plane(float far_plane) {
  gfx_view_t view;
  get_view_params(&view);
  view.z_far = far_plane;
  set_view_params(&view);
}

// Five-axis bounds of the box centre +- half on every axis.
bounds5_t cube_bounds(const orvex::vec_t& centre, float half) {
  bounds5_t box{};
  bounds5_reset(box);
  // The three bits of k choose the corner: k = 5 is +x, -y, +z. All eight are needed because the
  // bounds have axes besides x, y and z, whose extremes may lie at other corners than the lowest
  // and highest.
  for (int k = 0; k < 8; ++k) {
    const float p[3] = {centre.x + (k & 1 ? half : -half), centre.y + (k & 2 ? half : -half),
                        centre.z + (k & 4 ? half : -half)};
    bounds5_extend(box, p);
  }
  return box;
}

// The state's height and city to the view, which then redraws its labels.
void show_state(area_map_view_t& view, const overview_map_state_t& s) {
  view.zoom = s.zoom;
  view.city_index = s.city;
  view.road_half_width = s.city >= 0 ? 3500.0f : 7000.0f;
  view.follow = 1;
  view.labels_dirty = 1;
}

}  // namespace

// ---- overview map state ----

overview_map_state_t& overview_map_state() {
  static overview_map_state_t state;
  return state;
}

// update_overview_map compares with a point at height 0, so a last position this far down makes
// the distance exceed the limit wherever the camera is, and the next update rebuilds.
void invalidate_overview_map() { overview_map_state().last_position = orvex::vec_t(0.0f, -666666688.0f, 0.0f); }

area_map_view_t* overview_view() {
  c_item_t* item = overview_map_state().map;
  return item ? dynamic_cast<area_map_view_t*>(entity_of_item(item)) : nullptr;
}

// ---- map_view_camera_t ----

const level_list_t map_view_camera_t::init_list = {&game_entity_t::init_list, 1, base_init_codes};
const level_list_t map_view_camera_t::destroy_list = {&entity_t::destroy_list, 1, base_destroy_codes};

map_view_camera_t::map_view_camera_t() { words[0] = 0x20; }
map_view_camera_t::~map_view_camera_t() = default;

const level_list_t* map_view_camera_t::get_init_list() const { return &init_list; }
const level_list_t* map_view_camera_t::get_destroy_list() const { return &destroy_list; }

int map_view_camera_t::init(int code) {
  if (int r = game_entity_t::init(code)) return r;
  overview_map_state_t& s = overview_map_state();
  // Only the first camera makes the window. Failing to get one is not an error: init still returns
  // 0 and the camera runs without a map.
  if (code != 0 || s.window) return 0;
  bridge_registry_t* registry = registry_of(this);
  c_item_t* window =
      registry ? registry->insert_window("gameui_map", "map", overview_insert_word, "/ui/gmap.esc") : nullptr;
  if (!window) return 0;
  // The state keeps both pointers beyond this call, so it holds a reference to each; destroy gives
  // them back.
  vxapi::ci_inc_refs(window);
  s.window = window;
  if (entity_t* group = entity_of_item(window))
    if (c_item_t* map = find_child_by_id(group, overview_component_id, false)) {
      vxapi::ci_inc_refs(map);
      s.map = map;
    }
  if (area_map_view_t* view = overview_view()) show_state(*view, s);
  return 0;
}

void map_view_camera_t::destroy(int code) {
  overview_map_state_t& s = overview_map_state();
  if (code == 0 && s.window) {
    if (s.map) vxapi::ci_dec_refs(s.map);
    vxapi::ci_dec_refs(s.window);
    // Set to null so that the second camera's destroy does not release them again.
    s.map = s.window = nullptr;
  }
  game_entity_t::destroy(code);
}

// Height is left alone; in the top camera it comes from set_target. The moved flag makes that
// camera compute its matrix again at the next draw.
void map_view_camera_t::set_position(const float p[3]) {
  position.x = p[0];
  position.z = p[2];
  moved = 1;
}

void map_view_camera_t::get_position(float out[3]) const { position.store(out); }

void map_view_camera_t::screen_to_ground(float, float, float p[3], bool) { p[0] = p[1] = p[2] = 0.0f; }

const float* map_view_camera_t::get_view_matrix() const { return nullptr; }

// Later: the camera keys and their binding sets.
void map_view_camera_t::process_input() {}

bool map_view_camera_t::is_avatar() const {
  const bridge_registry_t* registry = registry_of(this);
  return registry && registry->avatar && registry->avatar == get_item();
}

editor_ctrl_t* map_view_camera_t::controller() const {
  const bridge_registry_t* registry = registry_of(this);
  return registry && registry->base_ctrl ? dynamic_cast<editor_ctrl_t*>(entity_of_item(registry->base_ctrl)) : nullptr;
}

float map_view_camera_t::frame_time() const {
  const entity_proc_t* proc = get_process();
  return proc ? proc->get_frame_time() : 0.0f;
}

// Switches at once, then holds further calls off for camera_switch_delay. The calls here count the
// timer down, and the one that brings it to zero does not switch; the next does.
void map_view_camera_t::switch_camera_debounced(int32_t mode) {
  if (switch_timer > 0.0f) {
    switch_timer -= frame_time();
    return;
  }
  if (editor_ctrl_t* ctrl = controller()) {
    // Copied first: the switch may make this camera's position the target.
    const orvex::vec_t here = position;
    ctrl->set_camera_mode(mode);
    ctrl->move_camera_to(here.data());
    // A drag's start position belongs to the camera being left, so it must not carry over.
    ctrl->tool.camera_drag = 0;
  }
  switch_timer = camera_switch_delay;
}

void map_view_camera_t::update_overview_map() {
  overview_map_state_t& s = overview_map_state();
  orvex::vec_t p;
  get_position(p.data());
  p.y = 0.0f;
  area_map_view_t* view = overview_view();
  if (view) {
    view->centre = p;
    view->heading.set_ypr(0.0f, angles.y, 0.0f);
  }
  // Centre and heading above follow on each call, the rebuild only after more than 2000 cm: 1500
  // in both x and z give 4500000, past the limit of 4000000, while 1400 in each do not.
  if ((p - s.last_position).length_sq() <= overview_rebuild_distance2) return;
  s.last_position = p;
  s.city = -1;
  if (editor_ctrl_t* ctrl = controller())
    for (int32_t i : ctrl->live_cities) {
      const misc_item_t& item = ctrl->map.item_array[i];
      if (item.type == ITEM_CITY && bounds5_contains(item.bounds, p.data())) {
        s.city = static_cast<int32_t>(item_param(item, 3));
        break;
      }
    }
  // The position is already stored, so a map shown later is not rebuilt until the camera travels
  // far enough or invalidate_overview_map is called.
  if (!s.shown || !view) return;
  if (s.city >= 0 && s.city_view) {
    s.zoom = overview_city_zoom;
  } else {
    s.city = -1;
    s.zoom = overview_area_zoom;
  }
  show_state(*view, s);
  // Limits only the box that is rebuilt, not the view's centre, and only outside the city view: x
  // 1000000 becomes 850000.
  if (s.city < 0) {
    p.x = std::clamp(p.x, -1200000.0f, 850000.0f);
    p.z = std::clamp(p.z, -650000.0f, 650000.0f);
  }
  view->rebuild(cube_bounds(p, s.zoom));
}

// ---- the two editor cameras ----

const level_list_t editor_camera_t::init_list = {&map_view_camera_t::init_list, 2, camera_init_codes};

editor_camera_t::editor_camera_t() {
  words[1] = 2;
  words[2] = 3;
}

const level_list_t* editor_camera_t::get_init_list() const { return &init_list; }

void editor_camera_t::get_camera_placement(placement_t* out) const {
  out->position = position;
  out->scale = 1.0f;
  out->rotation.set_ypr(angles);
}

void editor_camera_t::get_matrices(float out_matrix[16], float out_inverse[16]) {
  axial_t a;
  a.identity();
  a.translate(position.data());
  a.rotate(angles.data());
  matrix_copy(out_matrix, a.matrix);
  matrix_copy(out_inverse, a.inverse);
}

// ---- free camera ----

editor_free_camera_t::editor_free_camera_t() { camera_kind = CAMERA_KIND_FREE; }

int editor_free_camera_t::init(int code) {
  if (int r = map_view_camera_t::init(code)) return r;
  if (code == 0) {
    position = orvex::vec_t(0.0f, 0.0f, 0.0f);
    angles = orvex::vec_t(-60.0f, 0.0f, 0.0f);
  } else if (code == 10) {
    if (editor_ctrl_t* ctrl = controller()) ctrl->set_free_camera(get_item());
  }
  return 0;
}

void editor_free_camera_t::handler() {
  map_view_camera_t::handler();
  if (is_avatar()) {
    process_input();
    update_overview_map();
    if (editor_ctrl_t* ctrl = controller()) ctrl->update_area_bits(position.data());
  }
  if (key_timer > 0.0f) key_timer -= frame_time();
}

void editor_free_camera_t::apply_far_plane() {
  const editor_ctrl_t* ctrl = controller();
  set_view_far_plane(static_cast<float>(ctrl ? ctrl->far_plane : default_far_plane));
}

// ---- top camera ----

editor_top_camera_t::editor_top_camera_t() { camera_kind = CAMERA_KIND_TOP; }

// The line through zoom 0.1 at 2500 and zoom 1 at 250000 reaches the ground
// near zoom 0.091; below that the camera would look down from under the map.
float editor_top_camera_t::height_for_zoom(float zoom) {
  // Zoom 0.5 gives 137500 - 25000 = 112500; zoom 0.09 gives -250 and so the minimum.
  return std::max(zoom * 275000.0f - 25000.0f, min_top_height);
}

int32_t top_camera_far_plane(float height, int32_t far_plane) {
  // Tested first so that ground at height 0 stays inside the view: height 20000 with far plane
  // 21000 gives 24000. Otherwise a camera below 6000 gets 8000, and a higher one keeps the value
  // it has.
  if (height + 2000.0f >= static_cast<float>(far_plane)) return static_cast<int32_t>(height + 4000.0f);
  if (height < 6000.0f) return 8000;
  return far_plane;
}

int editor_top_camera_t::init(int code) {
  if (int r = map_view_camera_t::init(code)) return r;
  if (code == 0) {
    zoom = 0.1f;
    position = orvex::vec_t(0.0f, 25000.0f, 0.0f);
    angles = orvex::vec_t(-90.0f, 0.0f, 0.0f);
    // A copy, because set_target writes to position. That call also replaces the height just
    // given: zoom 0.1 makes it 2500, or min_top_height if that is more.
    const orvex::vec_t target = position;
    set_target(target.data());
  } else if (code == 10) {
    if (editor_ctrl_t* ctrl = controller()) ctrl->set_top_camera(get_item());
  }
  return 0;
}

void editor_top_camera_t::handler() {
  map_view_camera_t::handler();
  if (key_timer > 0.0f) key_timer -= frame_time();
  if (is_avatar()) {
    process_input();
    update_overview_map();
  }
}

void editor_top_camera_t::set_target(const float p[3]) {
  position = orvex::vec_t(p[0], height_for_zoom(zoom), p[2]);
  moved = 1;
  gfx_view_t view;
  get_view_params(&view);
  const int32_t far_plane = top_camera_far_plane(position.y, static_cast<int32_t>(view.z_far));
  if (far_plane != static_cast<int32_t>(view.z_far)) set_view_far_plane(static_cast<float>(far_plane));
}

void editor_top_camera_t::draw() {
  map_view_camera_t::draw();
  // The matrix is taken only after a move, so code that moves this camera has to set the flag, or
  // cursor tests go on with the old matrix.
  if (!moved) return;
  float world_camera[16];
  mult_matrix_matrix_no(world_camera, gfx_world_matrix(), gfx_camera_matrix());
  float projection[16];
  gfx_view_matrix(projection);
  mult_matrix_matrix_lo(view_projection, world_camera, projection);
  projection_valid = true;
  moved = 0;
}

const float* editor_top_camera_t::get_view_matrix() const { return projection_valid ? view_projection.m : nullptr; }

// Looking straight down, the camera has its position at the centre of the screen and an even
// scale, so one projected grid step gives the ground distance per screen unit. With a step of 500
// seen as 0.05, x 0.2 lies 2000 cm from the camera. p[1] must hold the height of the plane to
// measure on; p stays unchanged when no answer can be given.
void editor_top_camera_t::screen_to_ground(float x, float y, float p[3], bool no_snap) {
  // Before the first draw there is no projection to invert.
  if (!projection_valid) return;
  const auto g = static_cast<float>(grid_step);
  const float p1[3] = {position.x + g, p[1], position.z};
  const float p2[3] = {position.x, p[1], position.z + g};
  float s1[3], s2[3];
  _mult_point_matrix(s1, p1, view_projection);
  _mult_point_matrix(s2, p2, view_projection);
  // One grid step must show as a finite, non-zero step on screen.
  if (!std::isfinite(s1[0]) || !std::isfinite(s2[1]) || s1[0] == 0.0f || s2[1] == 0.0f) return;
  float gx = g / s1[0] * x + position.x;
  float gz = g / s2[1] * y + position.z;
  if (!std::isfinite(gx) || !std::isfinite(gz)) return;
  if (!no_snap) {
    // Rounds to the nearest grid line: with a step of 500, 12230 goes to 12000 and 12250 to 12500.
    gx = g * std::floor(gx * grid_step_inverse + 0.5f);
    gz = g * std::floor(gz * grid_step_inverse + 0.5f);
  }
  p[0] = gx;
  p[2] = gz;
}

const entity_reg_t editor_top_camera_record = class_record<editor_top_camera_t>("editor.camera.top", 0);
const entity_reg_t editor_free_camera_record = class_record<editor_free_camera_t>("editor.camera.free", 0);
