// The editor view: the map as the game draws it plus the editing aids
// (outlines, node markers, icons, guide lines, the brush, the New Item
// preview, the start marker and the background map).
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "base/engine_api.h"
#include "base/text_util.h"
#include "base/vec_math.h"
#include "base/world_calls.h"
#include "editor/editor_camera.h"
#include "editor/editor_ctrl.h"
#include "editor/editor_markers.h"
#include "road/resources/instances.h"
#include "road/resources/prefab_def.h"
#include "road/resources/resource_draw.h"
#include "road/resources/resource_server.h"
#include "road/segment_world.h"
#include "road/segments/segment.h"
#include "vx/gfx.h"
#include "vx/render.h"
#include "vx/ui.h"
#include "vx/zml.h"

namespace {

// Compared with view_zoom(), which gives 1 outside plan view, so a test for a zoom below either
// limit can pass only in plan view.
constexpr float aids_zoom = 0.5f;       // markers, outlines and icons below it
constexpr float resources_zoom = 0.35f; // instances in plan view below it
constexpr float icon_half = 6.0f;       // pixels
// A squared distance, so the reach is about 0.32 map units.
constexpr float near_cursor2 = 0.1f;
constexpr float curve_lift = 15.0f;
constexpr float chain_lift = 17.0f;
// Colours hold alpha in the top byte and red in the lowest, as the constant red shows.
constexpr uint32_t white = 0xFFFFFFFFu;
constexpr uint32_t chain_colour = 0xFF6464FFu;
constexpr uint32_t handle_colour = 0xFF50FF50u;
constexpr uint32_t curve_colour_b = 0xFF5050FFu;
constexpr uint32_t stamp_colour = 0xFF2010FFu;
constexpr uint32_t red = 0xFF0000FFu;
constexpr uint32_t no_weather_colour = 0xFFFF2F2Fu;

const char* const ico_sel = "/materials/editor/ico_node_sel.mat";
const char* const ico_in = "/materials/editor/ico_node_in.mat";
const char* const ico_in_nt = "/materials/editor/ico_node_in_nt.mat";
const char* const ico_all = "/materials/editor/ico_node_all.mat";
const char* const ico_sign = "/materials/editor/ico_node_sign.mat";
const char* const ico_start = "/materials/editor/ico_node_start.mat";
const char* const ico_height = "/materials/editor/ico_height_sel.mat";

// Looks at the first character of the value alone: "1" and "10" both count as on, "2" as off, and
// so does a missing variable.
bool colbox_on() {
  const cvar_t* v = vxapi::cvar_get("g_colbox");
  return v && cvar_string_value(v)[0] == '1';
}

// The axes are x, y, z and the two diagonals (x+z)/2 and (x-z)/2. The diagonals can reject a
// slanting piece whose x and z ranges overlap a corner of the other box. Ranges that merely touch
// count as overlapping.
bool overlap(const bounds5_t& a, const bounds5_t& b) {
  for (int k = 0; k < 5; ++k)
    if (a.min[k] > b.max[k] || b.min[k] > a.max[k]) return false;
  return true;
}

// The overlay's pixels: the UI's window, else its reference area.
void overlay_size(float* w, float* h) {
  int iw = 0, ih = 0;
  if (r_context_t* c = ui_context()) vxapi::gfx_get_window_size(c, &iw, &ih);
  if (iw <= 0 || ih <= 0) zml_get_reference_mode(&iw, &ih);
  // A last resort, so that the pixel conversions always get a size above zero.
  if (iw <= 0 || ih <= 0) iw = 800, ih = 600;
  *w = static_cast<float>(iw);
  *h = static_cast<float>(ih);
}

// Screen units -1 .. 1 of a map point; false behind the camera or outside the view.
bool project(const float* m, const float p[3], float s[3]) {
  if (!m) return false;
  // The returned w is tested as well as x and y, since a point behind the camera can still divide
  // out to values between -1 and 1. Depth s[2] is not tested.
  const float w = _mult_point_matrix(s, p, m);
  return w >= 0.1f && std::fabs(s[0]) <= 1.0f && std::fabs(s[1]) <= 1.0f;
}

// Icons of one frame into the overlay buffer; consecutive icons of one
// material share the reference taken for it.
class icon_batch_t {
 public:
  // The matrix is kept as a pointer and must outlive the batch. The overlay size is read once, so
  // every icon and label of the batch is placed against the same size. Either buffer may be null,
  // in which case nothing is added to it.
  icon_batch_t(editor_ctrl_t& ctrl, zml_buffer_t* icons, zml_buffer_t* labels, const float* matrix)
      : ctrl_(ctrl), icons_(icons), labels_(labels), m_(matrix) {
    overlay_size(&w_, &h_);
  }
  // Gives back the reference still held for the last material.
  ~icon_batch_t() { take(nullptr); }
  // A copy would hold the same item_ without a reference of its own and release it a second time.
  icon_batch_t(const icon_batch_t&) = delete;
  icon_batch_t& operator=(const icon_batch_t&) = delete;

  // False when the point is not in view.
  bool icon(const float p[3], const char* material) {
    float s[3];
    if (!icons_ || !project(m_, p, s)) return false;
    take(material);
    // Maps -1 .. 1 to 0 .. size, with y counted upwards from the bottom: on an 800 wide overlay,
    // s[0] = 0.5 gives x = 600.
    const float x = (s[0] + 1.0f) * 0.5f * w_, y = (s[1] + 1.0f) * 0.5f * h_;
    ui_rect_t r;
    // y0 is the upper edge and y1 the lower one, the same order as the full-window box in label().
    r.x0 = x - icon_half, r.x1 = x + icon_half, r.y0 = y + icon_half, r.y1 = y - icon_half;
    // A full buffer only raises a warning. The result stays true, because it reports that the
    // point is in view, not that the quad was stored.
    if (!icons_->insert_quad(r, item_, white)) ctrl_.warning("ui_pins buffer overflow");
    return true;
  }
  // The name 3 pixels a character left of the point and 25 above it.
  void label(const float p[3], const char* name) {
    float s[3];
    if (!labels_ || !name || !project(m_, p, s)) return;
    const float x = (s[0] + 1.0f) * 0.5f * w_, y = (s[1] + 1.0f) * 0.5f * h_;
    char text[256];
    // The vertical shift counts down from the top while y counts up, hence h_ - y. With h_ = 600,
    // y = 300 and a ten-letter name at x = 400, the shifts are 370 and 275.
    std::snprintf(text, sizeof text,
                  "<offset hshift=%g vshift=%g><color value=FFFFFFFF><font @@__fnt_mid@@>%s</font><ret>",
                  static_cast<double>(x - 3.0f * static_cast<float>(std::strlen(name))),
                  static_cast<double>(h_ - y - 25.0f), name);
    ui_rect_t box;
    box.x0 = 0, box.x1 = w_, box.y0 = h_, box.y1 = 0;
    zml_set_bounds(static_cast<int>(w_), static_cast<int>(h_), &box, false);
    if (!zml_render(text) || !zml_buffer_get(labels_, true)) ctrl_.warning("ui_pins buffer overflow");
    // Runs after success and failure alike, so that the next label does not start from this one's
    // state.
    zml_reset();
  }

 private:
  // Swaps the held reference: the old item is released before the new one is fetched, and null
  // just releases. Paths are compared by content, but only the pointer is stored, so the string
  // must live as long as the batch; the ico_ constants do.
  void take(const char* material) {
    if (material && path_ && std::strcmp(material, path_) == 0) return;
    if (item_) vxapi::ci_dec_refs(item_);
    item_ = material ? vxapi::mm_precache(material) : nullptr;
    path_ = material;
  }
  editor_ctrl_t& ctrl_;
  zml_buffer_t* icons_;
  zml_buffer_t* labels_;
  const float* m_;
  float w_ = 0, h_ = 0;
  const char* path_ = nullptr;
  c_item_t* item_ = nullptr;
};

// How many points of a live misc item carry an icon.
int32_t icon_points_of(const misc_item_t& m) {
  switch (m.type) {
    case ITEM_SKY_SWITCH:
    case ITEM_CUT_PLANE:
    case ITEM_PARTICLES:
    case ITEM_HEADQUARTERS:
    case ITEM_HINGE:
      return 2;
    case ITEM_MOVER:
      // The low two flag bits store the count less one, so 0 .. 3 mean 1 .. 4 points. The mover
      // lines in draw_misc_item_gizmos use the same formula, and the two must stay in step.
      return static_cast<int32_t>(m.flags & 3) + 1;
    default:
      return 1;
  }
}

void quad_lines(editor_line_fn line, const float q[4][3], uint32_t colour) {
  // The modulo joins corner 3 back to corner 0 and closes the outline.
  for (int k = 0; k < 4; ++k) line(q[k], q[(k + 1) % 4], colour);
}

// A rectangle at p's height, half-sizes hx and hz.
void rect_lines(editor_line_fn line, const float p[3], float hx, float hz, uint32_t colour) {
  const float q[4][3] = {{p[0] - hx, p[1], p[2] - hz},
                         {p[0] + hx, p[1], p[2] - hz},
                         {p[0] + hx, p[1], p[2] + hz},
                         {p[0] - hx, p[1], p[2] + hz}};
  quad_lines(line, q, colour);
}

// Diagonals of half-size d in x and z through p.
void cross_lines(editor_line_fn line, const float p[3], float d, uint32_t colour) {
  const float a[3] = {p[0] - d, p[1], p[2] - d}, b[3] = {p[0] + d, p[1], p[2] + d};
  const float c[3] = {p[0] - d, p[1], p[2] + d}, e[3] = {p[0] + d, p[1], p[2] - d};
  line(a, b, colour);
  line(c, e, colour);
}

// d is not normalised here, so length is in map units only when d is a unit vector.
void ray_line(editor_line_fn line, const float p[3], const float d[3], float length, uint32_t colour) {
  const float q[3] = {p[0] + d[0] * length, p[1] + d[1] * length, p[2] + d[2] * length};
  line(p, q, colour);
}

// 16 pieces of smooth_curve from p0 to p1.
void curve_lines(editor_line_fn line, const float p0[3], const float v0[3], const float p1[3], const float v1[3],
                 float lift, uint32_t colour_a, uint32_t colour_b) {
  float prev[3];
  smooth_curve(p0, v0, p1, v1, 0.0f, prev, nullptr);
  prev[1] += lift;
  // The step of 1/16 is exact in binary, so the last piece ends at exactly 1.0, on the curve's
  // end. Odd pieces take colour_a and even ones colour_b, so a two-coloured curve starts in
  // colour_a and ends in colour_b, which shows its direction.
  for (int k = 1; k <= 16; ++k) {
    float q[3];
    smooth_curve(p0, v0, p1, v1, static_cast<float>(k) * 0.0625f, q, nullptr);
    q[1] += lift;
    line(prev, q, k % 2 ? colour_a : colour_b);
    std::memcpy(prev, q, sizeof q);
  }
}

// 0 means that the type gets no marker. It cannot clash with a real colour, since those returned
// here all have full alpha.
uint32_t service_colour(int32_t type) {
  switch (type) {
    case ITEM_GAS_STATION:
      return 0xFF00FF00u;
    case ITEM_SERVICE:
      return 0xFF00FFFFu;
    case ITEM_TRUCK_STOP:
    case ITEM_HOTEL:
      return 0xFFFF00FFu;
    case ITEM_SCALES:
    case ITEM_CUSTOM_STOP:
      return 0xFFFFFF00u;
    default:
      return 0;
  }
}

}  // namespace

bool editor_ctrl_t::plan_view() const { return active_camera && active_camera == top_camera && top(); }

float editor_ctrl_t::view_zoom() const {
  const editor_top_camera_t* t = plan_view() ? top() : nullptr;
  return t ? t->zoom : 1.0f;
}

// Builds the box around the camera position and the four corners of the far plane. On failure the
// result is false and out stays as bounds5_reset left it; draw() does not check the result and
// passes the bounds on.
bool editor_ctrl_t::compute_view_bounds(bounds5_t& out) const {
  bounds5_reset(out);
  if (!active_camera) return false;
  gfx_camera_t cam{};
  gfx_get_camera_info(&cam);
  if (!cam.inverse || cam.width <= 0.0f || cam.height <= 0.0f) return false;
  // In plan view the ground lies about the camera's height away: the view's
  // far plane follows the zoom, never nearer than 10000.
  float far = cam.z_far;
  // The factor 1.2 carries the far plane a fifth of the camera's height past height zero: a camera
  // at 20000 gets 24000, one at 5000 gets the minimum of 10000.
  if (plan_view()) far = std::fmax(cam.position[1] * 1.2f, 10000.0f);
  // fov is the full horizontal angle in degrees. With fov 90 and far 10000, half_w is 10000, and a
  // 4:3 view gives a half_h of 7500.
  const float half_w = std::tan(cam.fov * 0.5f * 0.017453292f) * far;
  const float half_h = cam.height * half_w / cam.width;
  // Starting both limits at the camera makes the eye the fifth point of the box, so the space
  // between it and the far plane is covered too.
  float lo[3] = {cam.position[0], cam.position[1], cam.position[2]};
  float hi[3] = {lo[0], lo[1], lo[2]};
  for (int c = 0; c < 4; ++c) {
    // Bit 0 of c picks the side and bit 1 the top or bottom. In eye space the camera looks along
    // negative z.
    const float eye[3] = {c & 1 ? half_w : -half_w, c & 2 ? half_h : -half_h, -far};
    float p[3];
    _mult_point_matrix_fast(p, eye, cam.inverse);
    for (int k = 0; k < 3; ++k) lo[k] = std::fmin(lo[k], p[k]), hi[k] = std::fmax(hi[k], p[k]);
  }
  for (int k = 0; k < 3; ++k) out.min[k] = lo[k], out.max[k] = hi[k];
  // The diagonal ranges are derived from the finished box, not from the corners, so they are as
  // wide as that box allows. For x 0 .. 100 and z 0 .. 40 they come to 0 .. 70 and -20 .. 50.
  out.min[3] = (lo[0] + lo[2]) * 0.5f, out.max[3] = (hi[0] + hi[2]) * 0.5f;
  out.min[4] = (lo[0] - hi[2]) * 0.5f, out.max[4] = (hi[0] - lo[2]) * 0.5f;
  return true;
}

void editor_ctrl_t::queue_block(const geometry_block_t& block, c_item_t* material) {
  if (block.positions.empty() || block.indices.empty()) return;
  gfx_cache_desc_t desc{};
  desc.type = GFX_CACHE_POSITIONS | GFX_CACHE_UVS | GFX_CACHE_INDICES | GFX_CACHE_TRIANGLES;
  desc.material = material;
  desc.positions = block.positions.data();
  desc.uvs = block.uvs.data();
  desc.indices = block.indices.data();
  // The count is taken from vertices while the data comes from positions and uvs, so all three
  // must run in parallel.
  desc.vertex_count = static_cast<uint32_t>(block.vertices.size());
  desc.index_count = static_cast<uint32_t>(block.indices.size());
  desc.color = white;
  r_proto_t* proto = vxapi::gfx_cache_data(&desc);
  if (!proto) return;
  world_queue_proto(this, proto);
  // The proto is made afresh on each call and let go once queued, so callers have nothing to keep
  // or free.
  vxapi::gfx_free_proto(proto);
}

void editor_ctrl_t::draw() {
  gfx_get_camera(camera_position);
  if (show_background_map) queue_block(background_map, background_material);
  bounds5_t view;
  compute_view_bounds(view);
  draw_node_icons(view_zoom());
  update_visible_segments(view);
  if (tool.brush_valid) {
    quad_lines(draw_line, tool.brush_quad, white);
    for (int k = 0; k < stamps_per_block; ++k)
      if (stamp_marks[k]) quad_lines(draw_line, stamp_quads[k], stamp_colour);
  }
  if (tool.edit_tool == TOOL_NEW_ITEM) {
    // While a chain is being drawn from an existing node, a line from that node to the cursor
    // replaces the item preview.
    if (tool.edge_chain == 1 && map.node_array.valid(tool.selected_index)) {
      const float* s = map.node_array[tool.selected_index].position;
      const float a[3] = {s[0], s[1] + chain_lift, s[2]};
      const float b[3] = {tool.cursor_point[0], tool.cursor_point[1] + chain_lift, tool.cursor_point[2]};
      draw_line(a, b, chain_colour);
    } else {
      draw_new_item_preview();
    }
  }
  // Outside plan view the resources are drawn regardless of zoom. In plan view at zoom 0.4, for
  // example, markers and icons show but these do not.
  if (!plan_view() || view_zoom() < resources_zoom) draw_world_resources();
  draw_misc_item_gizmos();
  draw_entity_wires(this);
}

// Goes depth first through all descendants of parent. wire_points and wire_prims are shared by the
// whole walk, so a child's lines must be drawn before the recursive call lets its own children
// overwrite them.
void editor_ctrl_t::draw_entity_wires(entity_t* parent) {
  for (int i = 0; i < parent->child_count(); ++i) {
    entity_t* e = parent->child_at(i);
    if (!e) continue;
    edit_draw_t out{wire_points, static_cast<int>(std::size(wire_points)), 0, wire_prims,
                    static_cast<int>(std::size(wire_prims)), 0};
    e->edit_draw(&out);
    for (int k = 0; k < out.prim_count; ++k) {
      const edit_prim_t& p = wire_prims[k];
      // A colour word without alpha (a helper's) is drawn opaque.
      const uint32_t colour = p.color >> 24 ? p.color : p.color | 0xFF000000u;
      // Kind 1 holds separate lines, two points for each; kind 2 is a strip whose count is its
      // points. A count of 3 thus means six points and three lines, or three points and two lines.
      const int points = p.kind == 1 ? 2 * p.count : p.count;
      // Skips a primitive that reaches outside the points this entity reported, as the rest of the
      // buffer may hold another entity's data.
      if (p.first < 0 || points < 0 || p.first + points > out.point_count) continue;
      const float(*pt)[3] = wire_points + p.first;
      if (p.kind == 1)
        for (int n = 0; n < p.count; ++n) draw_line(pt[2 * n], pt[2 * n + 1], colour);
      else if (p.kind == 2)
        for (int n = 1; n < p.count; ++n) draw_line(pt[n - 1], pt[n], colour);
    }
    draw_entity_wires(e);
  }
}

void editor_ctrl_t::update_visible_segments(const bounds5_t& view) {
  stream_stats = {};
  stream_misc_items(view, true);
  // The walk comes before the loop, so that a segment it makes visible is drawn in the same frame.
  // The loop itself only hides segments.
  if (edge_tree) walk_visual_tree(edge_tree, view);
  if (!segments) return;
  const segment_draw_t to = segment_draw_target();
  const bool wireframe = colbox_on();
  for (int32_t i = 0; i < segment_count; ++i) {
    segment_t& s = segments[i];
    if (!(s.flags & SEGMENT_VISIBLE) || !map.edge_array.valid(s.edge)) continue;
    const edge_t& edge = map.edge_array[s.edge];
    // Uses the edge's bounds, not the segment's. A segment hidden here is skipped by the flag test
    // above in later frames until something shows it again.
    if (!overlap(edge.bounds, view)) {
      s.set_visible(this, false);
      continue;
    }
    s.draw(to);
    ++stream_stats.visible;
    if (wireframe) draw_segment_wireframe(this, s, edge, draw_line);
    draw_edge_outline(edge, false);
  }
}

// With preview set, edge is the New Item template, which owns no placed segment, so the prefab
// curves are left out and only the node markers and building lines can appear.
void editor_ctrl_t::draw_edge_outline(const edge_t& edge, bool preview) {
  if (plan_view() && view_zoom() < aids_zoom) {
    for (int32_t n : edge.nodes) {
      if (!map.node_array.valid(n)) continue;
      const node_t& node = map.node_array[n];
      const bool selected = (tool.hot_kind == HOT_NODE || tool.hot_kind == HOT_MODEL_NODE) && tool.hot_index == n;
      marker_line_t lines[3];
      node_marker_lines(node.position, node.direction, node.flags, selected, lines);
      for (const marker_line_t& l : lines) draw_line(l.from, l.to, l.colour);
    }
    // Joins node 0 to node 2 and node 1 to node 3, each pair only when both nodes exist.
    if (edge.type == EDGE_BUILDINGS)
      for (int k = 0; k < 2; ++k)
        if (map.node_array.valid(edge.nodes[k]) && map.node_array.valid(edge.nodes[k + 2]))
          draw_line(map.node_array[edge.nodes[k]].position, map.node_array[edge.nodes[k + 2]].position,
                    handle_colour);
  }
  if (preview || edge.type != EDGE_PREFAB || !colbox_on()) return;
  // The prefab's curves, placed as its segment placed the prefab.
  const prefab_def_t* prefab = get_edge_prefab(&edge);
  const int32_t index = edge_index_of(&edge);
  // The segment must still name this edge. If the slot has passed to another edge, its
  // prefab_matrix would place the curves at that edge's prefab.
  if (!prefab || !prefab->curves || !segments || edge.segment < 0 || edge.segment >= segment_count ||
      segments[edge.segment].edge != index)
    return;
  const float* m = segments[edge.segment].prefab_matrix;
  for (int32_t c = 0; c < prefab->curve_count; ++c) {
    const prefab_curve_t& curve = prefab->curves[c];
    for (int32_t k = 0; k < curve.point_count; ++k) {
      // The four vector rows are start position, start direction, end position and end direction,
      // point by point.
      float p0[3], v0[3], p1[3], v1[3];
      _mult_point_matrix_fast(p0, curve.vectors[0][k], m);
      _mult_normal_matrix_fast(v0, curve.vectors[1][k], m);
      _mult_point_matrix_fast(p1, curve.vectors[2][k], m);
      _mult_normal_matrix_fast(v1, curve.vectors[3][k], m);
      float chord[3];
      // The directions are scaled to a third of the straight distance between the ends, so the
      // bend keeps its proportion at any size: ends 300 apart multiply both directions by 100.
      const float length = std::sqrt(vec_length_sq(vec_sub(p1, chord, p0))) * 0.33333334f;
      for (int i = 0; i < 3; ++i) v0[i] *= length, v1[i] *= length;
      curve_lines(draw_line, p0, v0, p1, v1, curve_lift, handle_colour, curve_colour_b);
    }
  }
}

void editor_ctrl_t::draw_new_item_preview() {
  edge_t* t = template_for(tool.edit_item_type);
  // The capacity test matters because the record at index -1 is used below, and it exists only
  // once the array has storage.
  if (!t || map.node_array.capacity() <= 0) return;
  // Points the template's first node at the guard record, through which the cursor position
  // reaches the build.
  t->nodes[0] = -1;
  if (t->type != EDGE_PREFAB && t->type != EDGE_MODEL) return;
  // The spare preview segment belongs to this kind of road world; with any other there is no
  // preview.
  auto* own = dynamic_cast<segment_cache_world_t*>(road_world);
  if (!own) return;
  // The guard record stands in for the origin node while the preview is
  // built and drawn; other readers of node -1 find it zero again after.
  node_t& guard = map.node_array[-1];
  const node_t kept = guard;
  std::memcpy(guard.position, tool.cursor_point, sizeof guard.position);
  segment_t& s = own->preview();
  if (s.build(this, t, true)) {
    s.compute_edge_bounds(this, t);
    s.draw(segment_draw_target());
    draw_edge_outline(*t, true);
  }
  // Reached whether or not the build succeeded. A return added between the memcpy and this line
  // would leave the cursor position in the guard record. Indexing again, instead of using the
  // reference, holds even if the array's storage has moved.
  map.node_array[-1] = kept;
}

// Covers signs, model nodes and misc item points. HOT_NODE gives false, as draw_node_icons
// highlights that node in its own loop. out is written only when the result is true.
bool editor_ctrl_t::hot_position(float out[3]) const {
  const float* p = nullptr;
  if (tool.hot_kind == HOT_SIGN && tool.hot_record) {
    const auto* board = static_cast<const sign_instance_t*>(tool.hot_record);
    // The translation sits in the fourth column of a matrix stored row by row.
    const float o[3] = {board->matrix.m[3], board->matrix.m[7], board->matrix.m[11]};
    std::memcpy(out, o, sizeof o);
    return true;
  }
  if (tool.hot_kind == HOT_MODEL_NODE && map.node_array.valid(tool.hot_index)) p = map.node_array[tool.hot_index].position;
  // For a misc point, hot_index selects one of the item's four points and hot_record is the item;
  // for a model node, hot_index is the node itself.
  if (tool.hot_kind == HOT_MISC_POINT && tool.hot_record && tool.hot_index >= 0 && tool.hot_index < 4)
    p = static_cast<const misc_item_t*>(tool.hot_record)->points[tool.hot_index];
  if (!p) return false;
  std::memcpy(out, p, 3 * sizeof(float));
  return true;
}

void editor_ctrl_t::draw_node_icons(float zoom) {
  // Cleared before the early return, so that leaving plan view or zooming in also removes the
  // icons of the previous frame. render_overlay flushes the icon buffer in every view and relies
  // on this.
  if (overlay_icons) overlay_icons->reset();
  if (overlay_labels) overlay_labels->reset();
  map_view_camera_t* cam = camera_of(active_camera);
  if (!plan_view() || zoom >= aids_zoom || !cam) return;
  icon_batch_t batch(*this, overlay_icons.get(), overlay_labels.get(), cam->get_view_matrix());
  const bool dragging = tool.selected_index != -1;
  for (int32_t slot = 0; road_world && slot < segment_count; ++slot) {
    const int32_t e = road_world->segment_edge(slot);
    if (!map.edge_array.valid(e) || !road_world->segment_visible(slot)) continue;
    const edge_t& edge = map.edge_array[e];
    for (int32_t n : edge.nodes) {
      if (!map.node_array.valid(n)) continue;
      const node_t& node = map.node_array[n];
      // A node between two edges is met once from each. Only its forward edge draws it, which
      // avoids a double icon; a node with a single edge is drawn by that one.
      if (node.forward_edge >= 0 && node.backward_edge >= 0 && node.forward_edge != e) continue;
      // Height is left out: the distance to the cursor is measured on the ground plane.
      const float dx = node.position[0] - tool.cursor_point[0], dz = node.position[2] - tool.cursor_point[2];
      const char* material = ico_all;
      if ((tool.hot_kind == HOT_NODE && tool.hot_index == n) || (dragging && dx * dx + dz * dz < near_cursor2))
        material = ico_sel;
      else if (node.flags & NODE_EDGE_START)
        material = (edge.flags & EDGE_NO_TRAFFIC) ? ico_in_nt : ico_in;
      batch.icon(node.position, material);
    }
  }
  if (resource_server)
    for (const sign_instance_t& board : resource_server->sign_pool) {
      if (board.sign_record < 0) continue;
      const float o[3] = {board.matrix.m[3], board.matrix.m[7], board.matrix.m[11]};
      batch.icon(o, ico_sign);
    }
  // Cities are not in this table because their two points get different icons and a name.
  live_list_t* lists[] = {&live_sky_switches, &live_targets,   &live_cut_planes,   &live_movers,
                          &live_particles,    &live_no_weather, &live_headquarters, &live_hinges};
  for (live_list_t* list : lists)
    for (int32_t i : *list) {
      if (!map.item_array.valid(i)) continue;
      const misc_item_t& m = map.item_array[i];
      for (int32_t k = 0; k < icon_points_of(m); ++k) batch.icon(m.points[k], ico_all);
    }
  for (int32_t i : live_cities) {
    if (!map.item_array.valid(i)) continue;
    const misc_item_t& city = map.item_array[i];
    batch.icon(city.points[0], ico_in);
    // Read as signed, so that a stored -1 fails the range test below and the city simply goes
    // without a label.
    const int32_t def = static_cast<int32_t>(city.params[3]);
    if (resource_server && resource_server->cities && def >= 0 && def < resource_server->count(RS_CITIES))
      batch.label(city.points[0], resource_server->cities[def].name);
    batch.icon(city.points[1], ico_start);
  }
  // The key fields differ from the hot ones: for a misc point, key_index is the item and key_point
  // the point within it.
  if (tool.edit_tool == TOOL_HEIGHT && tool.key_index != -1) {
    const float* p = nullptr;
    if ((tool.key_kind == HOT_NODE || tool.key_kind == HOT_MODEL_NODE) && map.node_array.valid(tool.key_index))
      p = map.node_array[tool.key_index].position;
    else if (tool.key_kind == HOT_MISC_POINT && map.item_array.valid(tool.key_index) && tool.key_point >= 0 && tool.key_point < 4)
      p = map.item_array[tool.key_index].points[tool.key_point];
    if (p) batch.icon(p, ico_height);
  }
  float hot[3];
  if (hot_position(hot)) batch.icon(hot, ico_sel);
}

void editor_ctrl_t::draw_misc_item_gizmos() {
  auto each = [&](live_list_t& list, auto visit) {
    // Indices whose item is no longer valid are skipped, so the visitors can use the item without
    // a check.
    for (int32_t i : list)
      if (map.item_array.valid(i)) visit(map.item_array[i]);
  };
  each(live_sky_switches, [&](const misc_item_t& m) {
    cross_lines(draw_line, m.points[0], 3000.0f, white);
    cross_lines(draw_line, m.points[1], 3000.0f, white);
  });
  each(live_cities, [&](const misc_item_t& m) {
    // These params are full sizes and are halved for rect_lines, unlike those of the no-weather
    // areas further down, which are passed as half-sizes.
    rect_lines(draw_line, m.points[0], static_cast<float>(static_cast<int32_t>(m.params[0])) * 0.5f,
               static_cast<float>(static_cast<int32_t>(m.params[1])) * 0.5f, red);
    // The angle is in degrees, measured from positive z towards positive x: 0 gives (0, 0, 1) and
    // 90 gives (1, 0, 0).
    const float a = static_cast<float>(static_cast<int32_t>(m.params[2])) * 0.017453292f;
    const float d[3] = {std::sin(a), 0.0f, std::cos(a)};
    ray_line(draw_line, m.points[1], d, 500.0f, red);
  });
  each(live_hinges, [&](const misc_item_t& m) {
    const float p[3] = {m.points[0][0], m.points[0][1] + 100.0f, m.points[0][2]};
    const float* d = m.directions[0];
    // Params 2 and 3 are two angles in degrees, each drawn as a ray from a spot 100 above the
    // hinge.
    for (int k : {2, 3}) {
      const float a = static_cast<float>(static_cast<int32_t>(m.params[k])) * 0.017453292f;
      const float c = std::cos(a), s = std::sin(a);
      float r[3];
      // With flag 1 the direction turns about the vertical axis; without it, it tilts upwards.
      // From d = (0, 0, 1), an angle of 90 gives (1, 0, 0) in the first case and (0, 1, 0) in the
      // second.
      if (m.flags & 1) {
        r[0] = d[0] * c + d[2] * s, r[1] = d[1], r[2] = d[2] * c - d[0] * s;
      } else {
        r[0] = d[0] * c, r[1] = s, r[2] = d[2] * c;
      }
      ray_line(draw_line, p, r, 500.0f, red);
    }
  });
  each(live_cut_planes, [&](const misc_item_t& m) { draw_line(m.points[0], m.points[1], white); });
  each(live_no_weather, [&](const misc_item_t& m) {
    rect_lines(draw_line, m.points[0], static_cast<float>(static_cast<int32_t>(m.params[4])),
               static_cast<float>(static_cast<int32_t>(m.params[5])), no_weather_colour);
  });
  each(live_movers, [&](const misc_item_t& m) {
    const int32_t n = static_cast<int32_t>(m.flags & 3) + 1;
    for (int32_t k = 0; k < n; ++k) {
      ray_line(draw_line, m.points[k], m.directions[k], 300.0f, white);
      if (k == 0) continue;
      // Flag 0x20 joins the points by curves, with the directions at both ends scaled to 300;
      // otherwise the path is straight lines. Point 0 has no predecessor and gets its direction
      // ray alone.
      if (m.flags & 0x20) {
        float v0[3], v1[3];
        for (int i = 0; i < 3; ++i) v0[i] = m.directions[k - 1][i] * 300.0f, v1[i] = m.directions[k][i] * 300.0f;
        curve_lines(draw_line, m.points[k - 1], v0, m.points[k], v1, 0.0f, white, white);
      } else {
        draw_line(m.points[k - 1], m.points[k], white);
      }
    }
  });
  each(live_particles, [&](const misc_item_t& m) { draw_line(m.points[0], m.points[1], white); });
  each(live_headquarters, [&](const misc_item_t& m) { draw_line(m.points[0], m.points[1], white); });
  each(live_targets, [&](const misc_item_t& m) {
    // Types for which service_colour gives 0 are left unmarked.
    if (const uint32_t c = service_colour(m.type)) {
      const float* p = m.points[0];
      const float a[3] = {p[0] - 300.0f, p[1], p[2]}, b[3] = {p[0] + 300.0f, p[1], p[2]};
      const float e[3] = {p[0], p[1], p[2] - 300.0f}, f[3] = {p[0], p[1], p[2] + 300.0f};
      draw_line(a, b, c);
      draw_line(e, f, c);
    }
  });
}

void editor_ctrl_t::draw_world_resources() {
  queue_block(start_marker, start_marker_material);
  // The editor has no collision world: nothing wakes, everything is drawn where placed.
  static const float origin[3] = {0, 0, 0};
  draw_resources_in_world(this, origin, 0.0f);
}

void editor_ctrl_t::render_overlay() {
  // Runs after draw(), which fills the two buffers flushed here.
  if (!active_camera || !overlay_queue) return;
  if (overlay_icons) overlay_icons->flush(overlay_queue, 0.0f, 0.0f);
  if (overlay_labels && plan_view()) overlay_labels->flush(overlay_queue, 0.0f, 0.0f);
  if (r_context_t* c = ui_context()) gfx_queue_render(c, overlay_queue);
  // Done even without a UI context to render with, so that this frame's quads do not stay in the
  // queue for the next one.
  gfx_queue_flush(overlay_queue);
}
