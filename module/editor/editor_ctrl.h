// The editor world's base controller: it owns the edited map (through the
// base controller), the two editor cameras, the templates of new edges and
// the editor's light, background and overlay settings.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "editor/editor_geometry.h"
#include "road/base_ctrl.h"
#include "road/road_world_calls.h"
#include "vx/entity.h"

class zml_buffer_t;
struct r_queue_t;
struct cmd_t;
class segment_cache_world_t;

// Where the editor's lines go: the world's debug lines.
using editor_line_fn = void (*)(const float* from, const float* to, uint32_t colour);

// Tools (edit_tool); the HUD lists them in another order.
enum edit_tool_t : int32_t {
  TOOL_NONE = 0,
  TOOL_NEW_ITEM = 1,
  TOOL_MOVE_ITEM = 2,
  TOOL_DELETE = 3,
  TOOL_ITEM_PROPERTIES = 4,
  TOOL_NODE_PROPERTIES = 5,
  TOOL_PLACE_START = 6,
  TOOL_IMPORT = 7,
  TOOL_BRUSH = 8,
  TOOL_HEIGHT = 9,
  TOOL_ROTATE_X = 10,
  TOOL_ROTATE_Y = 11,
  TOOL_ROTATE_Z = 12,
};

// Item types (edit_item_type): the edge types, then the misc item.
enum : int32_t { ITEM_TYPE_MISC = 5 };

// What is under the cursor (hot_kind).
enum hot_kind_t : int32_t { HOT_NONE = 0, HOT_NODE = 1, HOT_SIGN = 2, HOT_MODEL_NODE = 3, HOT_MISC_POINT = 4 };

// The active camera (set_camera_mode).
enum camera_mode_t : int32_t { CAMERA_NONE = 0, CAMERA_TOP = 1, CAMERA_FREE = 2 };

// Node flags of the editor: an edge begins at the node (node 0 of a road or
// buildings edge, the origin node of a prefab or model); the node is one of
// the two handles of a buildings edge.
enum : uint32_t { NODE_EDGE_START = 0x1, NODE_BUILDINGS_HANDLE = 0x4 };
// The edge must be rebuilt.
enum : uint32_t { EDGE_DIRTY = 0x80000000 };

inline constexpr int32_t edge_template_count = 5;

// A stamp's cells on its road: rows min_x .. max_x, columns min_z .. max_z.
struct stamp_rect_t {
  int32_t min_x, max_x, max_z, min_z;
};
// -1 apart, 1 a inside b (equal borders count as inside), 0 overlapping.
int rect_relation(const stamp_rect_t& a, const stamp_rect_t& b);

// What the Select Stamp dialog edits: the brush's stamp and terrain material.
struct brush_choice_t {
  int32_t stamp;
  int32_t material;
};

struct stamp_def_t;
inline constexpr uint32_t editor_background_color = 0xff505050;
inline constexpr int32_t default_far_plane = 50000;

// The state of the editing tools: the tool and item type chosen, what the
// cursor points at and holds, the camera drag and the stamp brush.
struct editor_tool_state_t {
  int32_t edit_tool = TOOL_NONE;
  int32_t edit_item_type = EDGE_ROAD;
  int32_t edge_chain = 0;
  float cursor_point[3] = {0, 0, 0};
  // What the cursor is over.
  int32_t hot_index = -1;
  void* hot_record = nullptr;
  int32_t hot_kind = HOT_NONE;
  int32_t selected_index = -1;
  uint8_t camera_drag = 0;
  float drag_camera_start[3] = {0, 0, 0};
  float drag_cursor_start[2] = {0, 0};
  float drag_reference_y = 0.0f;
  // The cursor of the last move, in screen units: where a press starts a drag.
  float last_cursor[2] = {0, 0};
  // The item the keyboard's keys work on.
  int32_t key_index = -1;
  int32_t key_kind = 0;
  int32_t key_point = 0;
  // The brush's cell under the cursor and the stamp and material it lays.
  float brush_quad[4][3] = {};
  uint8_t brush_valid = 0;
  int32_t brush_cell_x = 0;
  int32_t brush_cell_z = 0;
  int32_t brush_edge = -1;
  int32_t brush_stamp = 0;
  int32_t brush_material = 0;
};

class editor_ctrl_t : public base_ctrl_t {
 public:
  editor_ctrl_t();
  ~editor_ctrl_t() override;

  const char* get_default_name() const override;
  int init(int code) override;
  void destroy(int code) override;
  const level_list_t* get_init_list() const override;
  const level_list_t* get_destroy_list() const override;
  int32_t get_day_minutes() const override;
  // The editor view: the map as the game draws it, with the editing aids.
  void draw() override;
  // Streams and draws the segments in view with their outlines; hides the others.
  void update_visible_segments(const bounds5_t& view) override;
  // No mem_move of its own: the meshes and buffers live on the heap and hold
  // no pointers into the controller.

  // ---- light and background ----

  // Editor mode and light_hour:light_minute to the environment, when there is one.
  void apply_time_of_day();
  uint32_t get_background_color() const { return background_color; }
  // Also the world's clear colour.
  void set_background_color(uint32_t colour);
  // Record counts and memory on the message channel.
  void print_map_stats() const;

  // ---- tools ----

  void set_tool_mode(int32_t mode);
  void set_item_type(int32_t type);
  // The top camera's grid step (cm) and its reciprocal; nothing without a top camera.
  void set_grid_step(int32_t step);
  // 0 without a top camera.
  int32_t get_grid_step() const;
  // What lies under the cursor (screen units): nodes of cached edges, then
  // points of live misc items; the excluded record is skipped while it is hot.
  bool hit_test_cursor(float x, float y, int32_t excluded);
  // Hover and drag; out gets the cursor's ground point.
  void on_edit_mouse_move(float x, float y, float out[3]);
  // Button 1 works the tool, button 4 drags the camera; modifier bits 0x30 the alternative action.
  void apply_tool_click(int32_t button, uint8_t modifiers);
  void on_edit_mouse_release(int32_t button);
  // The keyboard selection by whole grid steps, or 10 cm up or down.
  void nudge_selection(int32_t dx, int32_t dz);
  void step_selection_height(bool up);
  // The New Item template's prefab look or model, round the resource server's count.
  void next_template_variant();
  void prev_template_variant();

  // ---- keys ----

  // The top camera's editing keys, in their order; guarded keys share the camera's key_timer.
  void process_editor_keys(class editor_top_camera_t& camera);
  // The hovered edge's text in the HUD's status line, once; a blank when it is left.
  void show_item_info();

  // ---- cameras ----

  // Keep the camera (with a reference) as the top or the free camera.
  void set_top_camera(c_item_t* item);
  void set_free_camera(c_item_t* item);
  // CAMERA_NONE, CAMERA_TOP or CAMERA_FREE becomes active and the world's avatar.
  void set_camera_mode(int32_t mode);
  // The active camera to the point; the top camera takes its own height.
  void move_camera_to(const float p[3]);

  // ---- drawing aids ----

  // The background grid from the g_b* variables; loads its material once.
  void build_background_map();
  // The cube at the map's start position.
  void build_start_marker();
  // The edge's node markers, buildings handles and (g_colbox) prefab curves.
  void draw_edge_outline(const edge_t& edge, bool preview);
  // The current template placed at the cursor.
  void draw_new_item_preview();
  // The 2D icons and city labels into the overlay buffers (plan view below zoom 0.5).
  void draw_node_icons(float zoom);
  void draw_misc_item_gizmos();
  // The wire drawings that the entities below parent give (helper boxes,
  // particle wrappers), depth first.
  void draw_entity_wires(entity_t* parent);
  // The start marker and the live instances.
  void draw_world_resources();
  // The overlay buffers through the overlay queue in the UI context.
  void render_overlay();
  // What the active camera sees; false without one.
  bool compute_view_bounds(bounds5_t& out) const;
  // Plan view: the top camera is active.
  bool plan_view() const;
  // The top camera's zoom in plan view, 1 otherwise.
  float view_zoom() const;

  // The template of new edges of type 1 to 4; null for any other type.
  edge_t* template_for(int32_t type);

  // ---- dialogs ----

  void open_find_dialog();
  // The template of the current item type; nothing for misc items.
  void open_template_dialog();
  void open_settings_dialog();
  // The active camera over the edge's node 0 or the item's point 0; nothing
  // for an index outside its array or without an active camera.
  void goto_edge(int32_t edge);
  void goto_misc_item(int32_t item);

  // ---- the road network: nodes and edges ----

  // The first node whose squared x-z distance to p is below 0.1, skip excepted; -1 for none.
  int32_t find_node_at(const float p[3], int32_t skip) const;
  // The first edge whose node 0 is the node; -1 for none.
  int32_t find_edge_from_node(int32_t node) const;
  bool can_begin_edge(int32_t node) const;
  bool can_end_edge(int32_t node) const;
  // The template of the record's type, of edit_item_type without one; null for other types.
  edge_t* get_edge_template(const edge_t* record);
  // The template of the record's type into it. keep_attachments: the edge
  // keeps its own sign list and stamp block (an edge of the map).
  void apply_edge_template(edge_t& edge, bool keep_attachments = false);
  void assign_buildings_number(int32_t edge);
  // The new edge's index, -1 when the array cannot grow.
  int32_t create_edge(const int32_t nodes[6], int32_t type);
  void add_edge_between(int32_t a, int32_t b);
  // node: the one node to enter (an index), -1 for all of them.
  void link_edge_nodes(int32_t edge, int32_t node);
  // Places (record null: creates) the prefab's nodes from the origin node;
  // false, nothing placed, without a prefab or with more nodes than an edge holds.
  bool layout_prefab_nodes(int32_t origin, int32_t nodes[6], const edge_t* record);
  // False, out untouched, without a prefab.
  bool prefab_node_direction(const edge_t& record, float out[3], int32_t slot) const;
  void mark_connected_nodes(int32_t node);
  void move_marked_nodes(const float offset[3]);
  void move_node_to(int32_t node, const float p[3]);
  float raise_node(int32_t node, float step);
  void remove_node_record(int32_t node);
  void delete_edge(int32_t edge);
  void break_node();
  // out: the edge the dragged node brought, or null.
  bool join_nodes(int32_t dragged, int32_t target, int32_t* out);
  void mark_edges_dirty(int32_t node, int32_t depth, bool stop_at_prefabs);
  void refresh_node_edges(int32_t node);
  void propagate_road_name(int32_t name, int32_t previous, int32_t edge);
  void apply_node_road_name(int32_t node);
  void edit_node(int32_t node);
  void edit_edge(int32_t edge);
  void apply_template_to_edge(int32_t edge);
  void rotate_prefab_edge(int32_t node, float step_y, float step_z);
  void rotate_model_edge(int32_t node, float step_x, float step_y, float step_z);
  float raise_model_node(int32_t node, float step);
  void edit_model_edge(int32_t edge);

  // ---- edge curves and rebuild ----

  float curve_length(const float p0[3], const float d0[3], const float p1[3]) const;
  void update_edge_length(int32_t edge);
  void rebuild_edge(int32_t edge);
  void rebuild_dirty_edges();
  void refresh_cached_segments();
  void refresh_whole_map();
  void rebuild_item_trees();

  // ---- signs ----

  // A new zeroed sign at the end of the road's signs; -1 for anything but a road edge of the map.
  int32_t add_edge_sign(edge_t* edge) override;
  void remove_edge_sign(edge_t* edge, int32_t sign) override;
  void remove_edge_signs(int32_t edge);
  // Move tool on a sign: its position along the curve, side and offset from the cursor.
  void move_sign_to_cursor(int32_t sign, const float cursor[3]);
  // The Signs dialog on the edge, the hovered sign selected.
  void edit_edge_signs(int32_t edge);
  // ---- stamps ----

  // The road and terrain cell under the cursor into the brush fields.
  void pick_brush_target();
  // The cell of the slot's terrain under the cursor; marks the edge's stamps met on the way.
  bool pick_terrain_cell(const edge_t& edge, int32_t slot, int32_t* out_x, int32_t* out_z);
  // The brush's stamp into the cell's entry of brush_edge's block, or the entry cleared.
  void place_stamp(bool clear);
  void open_select_stamp_dialog();
  // Whether cursor_point lies inside the quad, in plan.
  bool cursor_in_quad(const float quad[4][3]) const;
  // null for an index outside the resource server's stamps.
  const stamp_def_t* stamp_def(int32_t stamp) const;
  // False for a stamp that does not exist.
  bool stamp_rect(int32_t stamp, int32_t cell_x, int32_t cell_z, stamp_rect_t* out) const;

  // ---- misc items ----

  // The Misc Item dialog on a blank record, then the chosen type at p.
  void create_misc_item(const float p[3]);
  // Point k (point 0 where the type moves only that) to q, the derived data,
  // bounds and instance after it; snap: the point's height from the ground.
  void update_misc_item_bounds(int32_t item, int32_t k, const float q[3], bool snap);
  // The new height, 0 for a type that is not raised.
  float raise_misc_item(int32_t item, int32_t k, float step);
  void delete_misc_item(int32_t item);
  // point: the item's point under the cursor, -1 for none.
  void open_misc_item_dialog(int32_t item, int32_t point);
  void edit_misc_node(int32_t k, misc_item_t* item);
  // 200 above the nearest cached edge's node 0; 0 without a cached edge.
  float ground_height_at(float x, float z) const;
  // The box of every vertex of a model instance item; (1e9, -1e9) without one.
  void compute_model_bounds(c_item_t* model, float lo[3], float hi[3]) const;
  int32_t misc_item_index_of(const misc_item_t* item) const;

  // ---- route plans ----

  // The dock numbers of the loading docks in edge order (clear: 65535 for every one).
  void check_loading_docks(bool clear);
  // The route-plan section of every dock pair into the file at the offset;
  // the bytes written, 0 (logged) when a pair has no route or the plans do not fit.
  int32_t compile_route_plans(const char* path, int64_t offset);
  // The section's bytes; false (logged, and the cause in `cause` when given)
  // when a pair has no route or the plans do not fit.
  bool build_route_plans(std::vector<uint8_t>& bytes, std::string* cause = nullptr);
  // One search from the source edge over every edge: the edge before each on
  // its cheapest chain, -1 where none reaches.
  void search_routes(int32_t source, std::vector<int32_t>& previous) const;

  // ---- map files ----

  // Into "/maps/<name>", map_path without a name, or a file chosen; false
  // (changed and map_path kept, warned) when nothing was saved. The base
  // controller's record writer stays callable beside it.
  using base_ctrl_t::save_map;
  bool save_map(const char* name, bool route_plans);
  // The 28-byte editor section at the offset of the file; the bytes written.
  int32_t write_editor_section(const char* path, int64_t offset) const;
  // A map, or a bug file chosen in the dialog; a broken map leaves the current one.
  void open_map(const char* path);
  void ask_new_map();
  void ask_preview();
  void ask_quit();
  // A prefab file's records appended, moved by the offset.
  void import_map(const float offset[3]);
  // The next entry of the bug file: the top camera to its place, its text as status.
  void read_bug_report(const char* path);
  void next_bug_report_entry();

  // ---- the settings file ----

  // "/edit.ini" into the controller; a file of another size or version, or
  // with a value out of range, is refused with a log line.
  void read_edit_ini();
  // False when the file could not be replaced whole.
  bool write_edit_ini() const;

  // ---- before a save ----

  // Road components numbered from 100000 in the order of their lowest edge.
  void number_road_components();
  // The number to the road edge and every road joined to it that has none.
  bool flood_road_component(int32_t number, int32_t edge);
  // No-weather boxes, headquarters levels, city marks of edges and nodes, dock cities.
  void prepare_misc_items();
  // Road and buildings edges shorter than 200 cm go, each with an error line.
  void delete_small_edges();
  void update_node_traffic_flags();

  // The index of a record of the edge array; -1 for any other record.
  int32_t edge_index_of(const edge_t* edge) const;
  // Every road edge's first sign belongs to it; false, logged and shown, otherwise.
  bool check_sign_indices() const;

  // ---- fields ----

  int32_t bug_entry = 0;
  char bug_file_path[256] = {};
  uint8_t changed = 0;
  c_item_t* top_camera = nullptr;
  c_item_t* free_camera = nullptr;
  c_item_t* active_camera = nullptr;  // no reference of its own: it is one of the two
  // Buildings, Road, a reserved record, Prefab, Model.
  edge_t edge_template[edge_template_count];
  stamp_t default_stamps[stamps_per_block];
  editor_tool_state_t tool;
  int32_t light_hour = 8;
  int32_t light_minute = 0;
  int32_t far_plane = default_far_plane;
  r_queue_t* overlay_queue = nullptr;
  // The road world's segments, trees and sign boards: the controller's own
  // cache unless a test puts another in its place; null builds nothing.
  road_world_calls_t* road_world = nullptr;
  editor_line_fn draw_line;
  // One entity's wire drawing at a time: room for the largest (a particle
  // wrapper's box and three circles).
  float wire_points[192][3] = {};
  edit_prim_t wire_prims[12] = {};
  int32_t info_shown = 0;
  char map_path[256] = {};
  geometry_block_t background_map;
  uint8_t show_background_map = 1;
  uint32_t background_color = 0;
  c_item_t* background_material = nullptr;
  geometry_block_t start_marker;
  c_item_t* start_marker_material = nullptr;
  std::unique_ptr<zml_buffer_t> overlay_icons;
  std::unique_ptr<zml_buffer_t> overlay_labels;
  int32_t height_readout = 0;
  int32_t item_height_readout = 0;
  float stamp_quads[stamps_per_block][4][3] = {};
  uint8_t stamp_marks[stamps_per_block] = {};
  // What the property dialogs list; null: the resource server's tables.
  const class dialog_tables_t* dialog_tables = nullptr;

  static const level_list_t init_list;
  static const level_list_t destroy_list;

 private:
  class map_view_camera_t* camera_of(c_item_t* item) const;
  class editor_top_camera_t* top() const;
  void spawn_camera(const char* script);
  void release_item(c_item_t*& item);
  node_t* node_at(int32_t i) { return map.node_array.valid(i) ? &map.node_array[i] : nullptr; }
  edge_t* edge_at(int32_t i) { return map.edge_array.valid(i) ? &map.edge_array[i] : nullptr; }
  bool is_prefab_or_model(int32_t edge) const;
  // Bits 0 and 2 of the node from the edges it carries: one begins at it;
  // it is in slot 2 or 3 of a buildings edge.
  void update_node_bits(int32_t node);
  // Every node index above the removed node drops by one in every edge.
  void remove_node_and_renumber(int32_t node);
  void build_and_measure(int32_t slot, int32_t edge);
  // With unsaved changes, the question and the save; false when the save failed or was cancelled.
  bool save_if_asked();
  bool editor_section_bytes_of(uint8_t out[28]) const;
  void redraw_status(const char* text) const;
  // The status of a long operation, with a frame drawn at once so that it shows.
  void progress_status(const char* text) const;
  // A mover's values, directions, bounds; its instance released.
  void update_mover(misc_item_t& mover, int32_t index);
  // The prefab edge's nodes laid out again from its slot 0, marks cleared; that node.
  int32_t relay_prefab_nodes(int32_t edge);
  bool g_info_registered_ = false;
  std::unique_ptr<segment_cache_world_t> own_road_world_;
  // Queues a block of the editor's own geometry into the world's pass.
  void queue_block(const geometry_block_t& block, c_item_t* material);
  // The thing under the cursor's position for its icon; false when none.
  bool hot_position(float out[3]) const;
  void new_item_click();
  // The keyboard selection from the press, and the height the drag starts from.
  void start_selection_drag();
  // The mouse pointer over cursor_point (Move Item's press).
  void put_pointer_on_cursor_point() const;
  void step_template_variant(int32_t delta);
};

// The HUD's lists: a row's text and its value.
struct tool_row_t {
  const char* text;
  int32_t value;
};
inline constexpr int editor_tool_row_count = 13;
inline constexpr int editor_item_type_row_count = 5;
inline constexpr int editor_grid_step_row_count = 7;
extern const tool_row_t editor_tool_rows[editor_tool_row_count];
extern const tool_row_t editor_item_type_rows[editor_item_type_row_count];
extern const tool_row_t editor_grid_step_rows[editor_grid_step_row_count];

// The open edge with the smallest distance below 65535, the first in open-list
// order on ties, and its position in the list; -1 when none is reached.
int32_t pick_nearest_unvisited(const uint16_t* distance, const int32_t* open, int32_t open_count, int32_t* position);

// The file dialog in the maps or prefabs folder: the chosen file's path on the
// engine's file system into out; a map or prefab outside its folder, or a name
// that is not plain, is refused with a warning. Bug files open where chosen.
bool pick_map_file(char* out, size_t size, bool open, bool prefab_folder);

// The editor controller of the running editor world, set from the start of
// its init to the start of its destroy; null otherwise.
editor_ctrl_t* current_editor_ctrl();

// Handler of "g_info": the current controller's statistics; nothing without one.
void cmd_g_info();

// The fresh template of an edge type (1 to 4), and the zeroed reserved record for 0.
edge_t default_edge_template(int32_t type);

// The class record of "editor.ctrl".
extern const entity_reg_t editor_ctrl_record;
