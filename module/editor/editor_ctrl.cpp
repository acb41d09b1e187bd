/*
 * Starts and stops the map editor's controller and changes its tool, camera and display state. The
 * constructor fills the templates of new edges; init then works in levels: the background at -10,
 * resources and the two cameras at 0, tools, avatar, map and settings at 10, which needs
 * top_camera to be set by then. The tool, item type and grid setters change the state and then
 * tell the HUD if there is one. Camera switches point active_camera at one of the two referenced
 * camera items and hand it to the registry as avatar.
 */
#include "editor/editor_ctrl.h"

#include <cstring>

#include "base/bridge_registry.h"
#include "base/debug_lines.h"
#include "base/class_record.h"
#include "base/engine_api.h"
#include "base/environment_calls.h"
#include "base/item_lock.h"
#include "base/client_calls.h"
#include "editor/editor_camera.h"
#include "editor/editor_hud.h"
#include "road/segment_world.h"
#include "vx/render.h"
#include "vx/zml.h"

namespace {

const int init_codes[] = {-10, 0, 10};
const int destroy_codes[] = {0};

constexpr size_t overlay_icon_bytes = 131072;
constexpr size_t overlay_label_bytes = 32768;

// Not owned. It lets g_info and current_editor_ctrl reach the running controller without a lookup
// through the world.
editor_ctrl_t* current_ctrl = nullptr;

cmd_t g_info_command = {"g_info", cmd_g_info, nullptr};

// The whole block is reset before the non-zero defaults go in, so a side that was filled before
// keeps none of its old values.
void fill_side(side_block_t& s) {
  s = side_block_t{};
  s.railing = -1;
  s.model = -1;
  s.model_distance = 4000;
  s.quad_count = 8;
  s.profile_coef = 5.0f;
  s.vegetation = -1;
  s.sidewalk = -1;
}

}  // namespace

// A type out of range returns the record all zero, so even its segment and nodes are 0 there and
// not the -1 of a real template.
edge_t default_edge_template(int32_t type) {
  edge_t e;
  std::memset(&e, 0, sizeof e);
  if (type < EDGE_BUILDINGS || type > EDGE_MODEL) return e;
  e.type = type;
  bounds5_reset(e.bounds);
  e.segment = -1;
  for (int32_t& n : e.nodes) n = -1;
  switch (type) {
    case EDGE_BUILDINGS:
      e.buildings.first_look = -1;
      break;
    case EDGE_ROAD:
      fill_side(e.road.right);
      fill_side(e.road.left);
      e.road.component = -1;
      e.road.first_sign = -1;
      e.road.first_stamp = -1;
      break;
    case EDGE_PREFAB:
      for (int k = 0; k < 6; ++k) {
        e.prefab.slot_vegetation[k] = -1;
        e.prefab.slot_profile_coef[k] = 5.0f;
      }
      e.prefab.dock_number = 65535;
      e.prefab.company = static_cast<int16_t>(-1);  // 65535 in the record's 16 bits
      break;
    case EDGE_MODEL:
      for (float& s : e.model.scale) s = 1.0f;
      break;
  }
  return e;
}

editor_ctrl_t* current_editor_ctrl() { return current_ctrl; }

void cmd_g_info() {
  if (current_ctrl) current_ctrl->print_map_stats();
}

const level_list_t editor_ctrl_t::init_list = {&base_ctrl_t::init_list, 3, init_codes};
const level_list_t editor_ctrl_t::destroy_list = {&base_ctrl_t::destroy_list, 1, destroy_codes};

editor_ctrl_t::editor_ctrl_t()
    : base_ctrl_t(editor_segment_count),
      draw_line(&debug_line_add),
      own_road_world_(std::make_unique<segment_cache_world_t>(*this)) {
  road_world = own_road_world_.get();
  const int32_t types[edge_template_count] = {EDGE_BUILDINGS, EDGE_ROAD, EDGE_EMPTY, EDGE_PREFAB, EDGE_MODEL};
  // The order of types fixes the slots that template_for returns: slot 3 is the prefab, slot 4 the
  // model. Change both together.
  for (int k = 0; k < edge_template_count; ++k) edge_template[k] = default_edge_template(types[k]);
  for (stamp_t& s : default_stamps) s = stamp_t{-1, -1, 0, 0};
}

editor_ctrl_t::~editor_ctrl_t() {
  // A controller whose init failed never reached its destroy.
  if (current_ctrl == this) current_ctrl = nullptr;
}

const char* editor_ctrl_t::get_default_name() const { return "edit_ctrl"; }
const level_list_t* editor_ctrl_t::get_init_list() const { return &init_list; }
const level_list_t* editor_ctrl_t::get_destroy_list() const { return &destroy_list; }

int editor_ctrl_t::init(int code) {
  // Set before the base runs, and again at each level, so that code called from the base's init
  // already finds this controller.
  current_ctrl = this;
  if (int r = base_ctrl_t::init(code)) return r;
  bridge_registry_t* registry = registry_of(this);
  if (code == -10) {
    build_background_map();
    // A second base controller is refused (logged by the registry) and still starts.
    register_in_bridge_registry();
    set_background_color(editor_background_color);
  } else if (code == 0) {
    start_marker_material = vxapi::mm_precache("/materials/editor/startpos.mat");
    overlay_icons = std::make_unique<zml_buffer_t>(overlay_icon_bytes);
    overlay_labels = std::make_unique<zml_buffer_t>(overlay_label_bytes);
    registry_ui_calls()->pshow(0);
    spawn_camera("/scripts/editor/top_camera.esc");
    spawn_camera("/scripts/editor/free_camera.esc");
    overlay_queue = gfx_queue_alloc();
  } else if (code == 10) {
    if (registry) {
      c_item_t* hud = registry->find_window("editorui_hud", "hud");
      if (!hud) hud = registry->insert_window("editorui_hud", "hud", 4, "/ui/editor/editorhud.esc");
      if (hud) ui_wshow(hud, 0);
    }
    set_tool_mode(TOOL_NONE);
    set_item_type(EDGE_ROAD);
    set_grid_step(10);
    // Only a plain copy of the pointer. If no top camera was handed over at level 0, this is null,
    // and set_grid_step above has done nothing.
    active_camera = top_camera;
    registry_ui_calls()->pshow(0);
    restore_editor_bindings(false);
    if (registry) registry->set_avatar(active_camera);
    if (registry && registry->map_path()[0]) open_map(registry->map_path());
    // Must follow open_map, because the cube is built from map.start_position.
    build_start_marker();
    // The settings come after the map; the time of day and the background colour are then passed
    // on again so that loaded values reach the world.
    read_edit_ini();
    apply_time_of_day();
    if (registry) registry->set_background_color(background_color);
    // The result is kept so that destroy unregisters the command only if this registration
    // succeeded.
    g_info_registered_ = vxapi::cmd_register_command(&g_info_command);
  }
  return 0;
}

void editor_ctrl_t::destroy(int code) {
  current_ctrl = nullptr;
  if (code == 0) {
    // Written first, while the cameras and the other resources are still held.
    write_edit_ini();
    if (road_world) road_world->detach(preview_segment);
    release_item(free_camera);
    release_item(top_camera);
    // Cleared without a release: it was one of the two items released above, and a second
    // ci_dec_refs would drop a reference it never had.
    active_camera = nullptr;
    overlay_icons.reset();
    overlay_labels.reset();
    release_item(start_marker_material);
    if (g_info_registered_) vxapi::cmd_unregister_command(g_info_command.name);
    g_info_registered_ = false;
    release_item(background_material);
    if (overlay_queue) gfx_queue_free(overlay_queue);
    overlay_queue = nullptr;
  }
  base_ctrl_t::destroy(code);
}

// Minutes since midnight: the default 8:00 gives 8 * 60 + 0 = 480.
int32_t editor_ctrl_t::get_day_minutes() const { return light_hour * 60 + light_minute; }

void editor_ctrl_t::apply_time_of_day() {
  bridge_registry_t* registry = registry_of(this);
  if (!registry || !registry->environment) return;
  citem_lock_t lock;
  citem_lock(lock, registry->environment);
  if (lock.data)
    if (auto* env = dynamic_cast<environment_editor_calls_t*>(static_cast<entity_t*>(lock.data))) {
      env->set_editor_mode(true);
      env->set_time_of_day(get_day_minutes(), 0);
    }
  // Runs even if the lock gave no data or the entity is not an environment, so each citem_lock has
  // its unlock.
  citem_unlock(lock);
}

void editor_ctrl_t::set_background_color(uint32_t colour) {
  background_color = colour;
  if (bridge_registry_t* registry = registry_of(this)) registry->set_background_color(colour);
}

// Memory counts reserved capacity, not records in use: 1024 node slots add 40 * 1024 = 40960
// bytes, or 40 kB, even when empty.
void editor_ctrl_t::print_map_stats() const {
  message("Edge count : %d", map.edge_array.count());
  message("Node count : %d", map.node_array.count());
  message("Sign count : %d", map.sign_array.count());
  message("Stamp count : %d", map.stamp_array.count());
  message("Miscitem count : %d", map.item_array.count());
  message("----");
  // In 64 bits: capacities of millions of records must not wrap.
  const int64_t bytes = 40LL * map.node_array.capacity() + 188LL * map.edge_array.capacity() +
                        48LL * map.sign_array.capacity() + 16LL * map.stamp_array.capacity() +
                        192LL * map.item_array.capacity();
  message("Memory usage : %d kB", static_cast<int>(bytes / 1024));
}

// Drops the edge chain, the selection, the keyboard item and the brush cell, so the new tool never
// acts on something picked with the old one.
void editor_ctrl_t::set_tool_mode(int32_t mode) {
  tool.edit_tool = mode;
  if (editor_hud_handler_t* hud = editor_hud()) hud->select_tool(mode);
  if (mode == TOOL_BRUSH) open_select_stamp_dialog();
  tool.edge_chain = 0;
  tool.selected_index = -1;
  tool.brush_valid = 0;
  tool.key_index = -1;
  tool.key_kind = 0;
}

// Ends a started chain, which belongs to the old type; unlike set_tool_mode it keeps the keyboard
// item.
void editor_ctrl_t::set_item_type(int32_t type) {
  tool.edge_chain = 0;
  tool.selected_index = -1;
  tool.edit_item_type = type;
  if (editor_hud_handler_t* hud = editor_hud()) hud->select_item_type(type);
}

void editor_ctrl_t::set_grid_step(int32_t step) {
  editor_top_camera_t* cam = top();
  // Refusing 0 and below also protects the division: the step and its reciprocal must always
  // match, as 10 and 0.1 do.
  if (!cam || step <= 0) return;
  cam->grid_step = step;
  cam->grid_step_inverse = 1.0f / static_cast<float>(step);
  if (editor_hud_handler_t* hud = editor_hud()) hud->select_grid_step(step);
}

int32_t editor_ctrl_t::get_grid_step() const {
  const editor_top_camera_t* cam = top();
  return cam ? cam->grid_step : 0;
}

map_view_camera_t* editor_ctrl_t::camera_of(c_item_t* item) const {
  return item ? dynamic_cast<map_view_camera_t*>(entity_of_item(item)) : nullptr;
}

// Goes by top_camera, not active_camera, so the grid step can be read and set while the free
// camera is active.
editor_top_camera_t* editor_ctrl_t::top() const {
  return top_camera ? dynamic_cast<editor_top_camera_t*>(entity_of_item(top_camera)) : nullptr;
}

// Takes the field by reference and nulls it, so releasing it twice drops only one reference.
void editor_ctrl_t::release_item(c_item_t*& item) {
  if (item) vxapi::ci_dec_refs(item);
  item = nullptr;
}

void editor_ctrl_t::set_top_camera(c_item_t* item) {
  // The new reference is taken before the old one goes; otherwise setting the same item again
  // could free it in between.
  if (item) vxapi::ci_inc_refs(item);
  release_item(top_camera);
  top_camera = item;
}

void editor_ctrl_t::set_free_camera(c_item_t* item) {
  if (item) vxapi::ci_inc_refs(item);
  release_item(free_camera);
  free_camera = item;
}

// Any mode other than top or free leaves no active camera and keeps the key bindings as they were.
void editor_ctrl_t::set_camera_mode(int32_t mode) {
  if (mode == CAMERA_TOP) {
    active_camera = top_camera;
    registry_ui_calls()->pshow(0);
    restore_editor_bindings(false);
  } else if (mode == CAMERA_FREE) {
    active_camera = free_camera;
    restore_editor_bindings(true);
    if (auto* cam = dynamic_cast<editor_free_camera_t*>(camera_of(free_camera))) cam->apply_far_plane();
    registry_ui_calls()->pshow(UI_POINTER_NONE);
  } else {
    active_camera = nullptr;
    registry_ui_calls()->pshow(0);
  }
  // Done after the branches so that the avatar always matches active_camera, null included.
  if (bridge_registry_t* registry = registry_of(this)) registry->set_avatar(active_camera);
}

void editor_ctrl_t::move_camera_to(const float p[3]) {
  map_view_camera_t* cam = camera_of(active_camera);
  if (!cam) return;
  cam->position = orvex::vec_t(p);
  // Has to follow the position assignment, which copies the point's own height; set_target then
  // applies the height that suits the zoom.
  if (auto* t = dynamic_cast<editor_top_camera_t*>(cam)) t->set_target(p);
}

void editor_ctrl_t::spawn_camera(const char* script) {
  entity_proc_t* proc = get_process();
  c_item_t* file = proc ? vxapi::mm_precache(script) : nullptr;
  eblock_t* block = file ? proc->clone_eblock(file, 0) : nullptr;
  // The precache reference is needed only for cloning, so it is dropped whether or not the clone
  // succeeded.
  if (file) vxapi::ci_dec_refs(file);
  // Without a process block is null too, so the test stops before proc is used.
  if (!block || !proc->init_eblock(block)) error("camera %s cannot be spawned", script);
}

void editor_ctrl_t::build_background_map() {
  build_background_grid(background_map, background_extent_from_cvars());
  // Loaded only once, so rebuilding the grid takes no second reference; destroy releases the one
  // held.
  if (!background_material) background_material = vxapi::mm_precache("/materials/editor/bcgmap.mat");
}

void editor_ctrl_t::build_start_marker() { build_start_cube(start_marker, map.start_position); }

// Returns a pointer into edge_template, so a change made through it affects edges created later
// from that template. Slot 2, the reserved record, is never returned.
edge_t* editor_ctrl_t::template_for(int32_t type) {
  switch (type) {
    case EDGE_BUILDINGS:
      return &edge_template[0];
    case EDGE_ROAD:
      return &edge_template[1];
    case EDGE_PREFAB:
      return &edge_template[3];
    case EDGE_MODEL:
      return &edge_template[4];
    default:
      return nullptr;
  }
}

const entity_reg_t editor_ctrl_record = class_record<editor_ctrl_t>("editor.ctrl", 0);
