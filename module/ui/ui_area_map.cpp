/*
 * Shows the road map from straight above: the collected road quads, then the player's arrow, then
 * markup with pictures and names. with_world gathers the game's tables under item locks and lends
 * them to a callback for one call; both rebuild and the label pass in draw go through it. draw
 * fills arrow_vertices and clip_matrix_ before it calls labels, which needs both to project places
 * into view pixels. Labels are laid out again when a rebuild asks for it or, in a city view, when
 * their inputs differ from those of the last layout. The graphics resources live between init and
 * destroy at level 0.
 */
#include "ui/ui_area_map.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/bridge_registry.h"
#include "base/engine_api.h"
#include "base/item_lock.h"
#include "road/base_ctrl.h"
#include "road/map/map_data.h"
#include "road/resources/prefab_def.h"
#include "road/resources/resource_records.h"
#include "road/resources/resource_server.h"
#include "ui/ui_text.h"
#include "ui/view_models.h"
#include "vx/gfx.h"

// Indexed by icon type, so the rows must stand in the order of the ICON_ values. The second column
// is the show_flags layer, where 0 means shown whatever the flags are, and the last two are half
// the width and half the height in view pixels.
const map_icon_info_t area_map_icons[ICON_TYPE_COUNT] = {
    {"/materials/ui/map/road_sign_mi.mat", MAP_SHOW_ROAD_SIGNS, 14, 14},
    {"/materials/ui/map/road_sign_m.mat", MAP_SHOW_ROAD_SIGNS, 14, 14},
    {"/materials/ui/map/road_sign_ci.mat", MAP_SHOW_ROAD_SIGNS, 14, 14},
    {"/materials/ui/map/road_sign_c.mat", MAP_SHOW_ROAD_SIGNS, 14, 14},
    {"/materials/ui/map/road_sign_i.mat", MAP_SHOW_ROAD_SIGNS, 14, 14},
    {"/materials/ui/map/road_sign.mat", MAP_SHOW_ROAD_SIGNS, 14, 14},
    {"/materials/ui/white.mat", 0, 10, 8},
    {"/materials/ui/map/service_ico.mat", MAP_SHOW_SERVICES, 12, 12},
    {"/materials/ui/map/gas_ico.mat", MAP_SHOW_GAS, 12, 12},
    {"/materials/ui/map/hazard_ico.mat", 0, 12, 12},
    {"/materials/ui/map/dealer_ico.mat", MAP_SHOW_DEALERS, 12, 12},
    {"/materials/ui/map/weigh_ico.mat", MAP_SHOW_WEIGH, 12, 12},
    {"/materials/ui/map/hotel_ico.mat", MAP_SHOW_HOTELS, 12, 12},
    {"/materials/ui/map/snow.mat", MAP_SHOW_WEATHER, 40, 40},
    {"/materials/ui/map/rain.mat", MAP_SHOW_WEATHER, 40, 40},
    {"/materials/ui/map/cloud.mat", MAP_SHOW_WEATHER, 40, 40},
    {"/materials/ui/map/sun.mat", MAP_SHOW_WEATHER, 40, 40},
    {"/materials/ui/map/unload_point.mat", 0, 12, 12},
    {"/materials/ui/notebook/truck.mat", MAP_SHOW_DRIVERS, 24, 12},
    {"/materials/ui/notebook/truck_full.mat", MAP_SHOW_DRIVERS, 24, 12},
    {"/materials/ui/map/hq.mat", 0, 12, 12},
};

namespace {

const int phase0[] = {0};
const level_list_t map_init_list = {&entity_t::init_list, 1, phase0};
const level_list_t map_destroy_list = {&entity_t::destroy_list, 1, phase0};

const char* const city_icon_material = "/materials/ui/map/city_icon.mat";
const char* const name_format = "<offset hshift=%g vshift=%g><color value=%x><font @@__fnt_sml@@>%s</font><ret>";
const char* const number_format =
    "<offset hshift=%g vshift=%g><color value=%x><font @@__fnt_sml@@>%s</font><color value=ffffffff><ret>";
// The name is printed twice, first in black shifted by two pixels and then in colour, so labels
// must pass it twice.
const char* const city_title_format =
    "<offset hshift=2 vshift=2><color value=FF000000><font @@__fnt_big@@>%s</font><ret><color "
    "value=FF00FFFF><font @@__fnt_big@@>%s</font><ret>";
const uint32_t white = 0xFFFFFFFFu;

// Here the owner is the view itself, whose arrow_vertices must be filled before the packet is
// drawn. The colour is one constant for the four corners, read through the address of white, which
// therefore has to be a lasting object.
const r_packet_driver_t& player_vpd() {
  static const r_packet_driver_t d = [] {
    r_packet_driver_t v{};
    v.name = "ui_map_player_vpd_vertex";
    v.places[GFX_FIBRE_POSITION] = {GFX_FMT_FLOAT3, [](const r_packet_t* p) -> const void* {
                                      return static_cast<const ui_area_map_t*>(p->owner)->arrow_vertices;
                                    }};
    v.places[GFX_FIBRE_TEXCOORD0] = {GFX_FMT_FLOAT2, [](const r_packet_t*) -> const void* { return quad_texcoords; }};
    v.places[GFX_FIBRE_COLOR] = {GFX_FMT_CONST_UBYTE4 | GFX_FMT_NORMALIZED,
                                 [](const r_packet_t*) -> const void* { return &white; }};
    v.count = [](const r_packet_t*) -> uint32_t { return 4; };
    return v;
  }();
  return d;
}

// An image of the material as a w x h quad centred on (x, y) of the view.
void append_image(std::string& out, const char* material, float x, float y, float hw, float hh) {
  char b[256];
  std::snprintf(b, sizeof b,
                "<offset hshift=%g vshift=%g><img src=%s width=%g height=%g xscale=stretch yscale=stretch><ret>",
                static_cast<double>(x - hw), static_cast<double>(y - hh), material, static_cast<double>(2 * hw),
                static_cast<double>(2 * hh));
  out += b;
}

void append_text(std::string& out, const char* format, float x, float y, uint32_t colour, const char* text) {
  char b[512];
  std::snprintf(b, sizeof b, format, static_cast<double>(x), static_cast<double>(y), colour, text);
  out += b;
}

// Where labels go: a small font's line is about 12 px high and under 7 px a letter.
using label_box_t = map_label_box_t;
constexpr float label_line = 12.0f, label_letter = 7.0f;

float overlap(const label_box_t& a, const label_box_t& b) {
  // Boxes that merely touch share no area and count as apart. Two names on one line spanning 0 to
  // 70 and 60 to 130 share 10 x 12 = 120.
  const float w = std::fmin(a.x1, b.x1) - std::fmax(a.x0, b.x0), h = std::fmin(a.y1, b.y1) - std::fmax(a.y0, b.y0);
  return w > 0.0f && h > 0.0f ? w * h : 0.0f;
}

// The place of a name beside a picture w x h around (x, y): the rule's own place over it (eight pixels
// above the picture's top) while no other name is there, else above, below, right or left of it, the
// first that covers no other name and no picture; false (the name left out) when none is free.
// A place inside the view (view_w x view_h) where the name covers no picture and no other name.
bool place_label(const std::vector<label_box_t>& pictures, const std::vector<label_box_t>& labels, float x, float y,
                 float hw, float hh, size_t letters, float view_w, float view_h, label_box_t* out) {
  const float w = label_letter * static_cast<float>(letters), h = label_line;
  // For 6 letters at (100, 200) beside a city picture of half height 16, the width is 42 and the
  // rule's own place spans x 82 to 124 and y 176 to 188. labels records that picture from y - 12 =
  // 188 down, so the two just touch and the place stays free.
  const float own_x = x - 3.0f * static_cast<float>(letters), own_y = y - hh - 8.0f;
  const float below = y + hh + 2.0f;
  // The order is the order of preference: the own place, below, one line further up, one further
  // down, two up, then centred above and below, right and left.
  const label_box_t places[9] = {{own_x, own_y, own_x + w, own_y + h},
                                 {own_x, below, own_x + w, below + h},
                                 {own_x, own_y - h, own_x + w, own_y},
                                 {own_x, below + h, own_x + w, below + 2 * h},
                                 {own_x, own_y - 2 * h, own_x + w, own_y - h},
                                 {x - w / 2, y - hh - h - 1, x + w / 2, y - hh - 1},
                                 {x - w / 2, y + hh + 1, x + w / 2, y + hh + h + 1},
                                 {x + hw + 2, y - h / 2, x + hw + 2 + w, y + h / 2},
                                 {x - hw - 2 - w, y - h / 2, x - hw - 2, y + h / 2}};
  for (const label_box_t& p : places) {
    // A name cut by the view's edge reads as another word.
    bool free = p.x0 >= 0.0f && p.y0 >= 0.0f && p.x1 <= view_w && p.y1 <= view_h;
    for (const label_box_t& l : labels) free = free && overlap(p, l) <= 0.0f;
    for (const label_box_t& q : pictures) free = free && overlap(p, q) <= 0.0f;  // a name would hide it
    if (free) {
      *out = p;
      return true;
    }
  }
  return false;
}

// Texts from files go into markup as text, never as tags.
void append_plain(std::string& out, const char* s, size_t n) {
  // Stops at a zero byte or after n bytes, so a full array without a terminator is fine. The cast
  // keeps bytes from 0x80 up, which a signed char would make negative and so drop as control
  // characters.
  for (size_t i = 0; i < n && s[i]; ++i)
    if (s[i] != '<' && s[i] != '>' && static_cast<unsigned char>(s[i]) >= 0x20) out += s[i];
}

std::string plain(const char* s, size_t n) {
  std::string out;
  append_plain(out, s, n);
  return out;
}

}  // namespace

float point_distance(const float a[3], const float b[3]) {
  const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

uint32_t sign_icon_type(const char* text, size_t size) {
  const char a = size > 0 ? text[0] : 0, b = size > 1 ? text[1] : 0;
  if (a == 'C') return b == 'I' ? ICON_SIGN_CI : ICON_SIGN_C;
  if (a == 'I') return ICON_SIGN_I;
  if (a == 'M') return b == 'I' ? ICON_SIGN_MI : ICON_SIGN_M;
  return ICON_SIGN;
}

std::string sign_number(const char* text, size_t size, uint32_t type) {
  size_t skip = 0;
  if (type == ICON_SIGN_MI || type == ICON_SIGN_CI)
    skip = 2;
  else if (type == ICON_SIGN_M || type == ICON_SIGN_C || type == ICON_SIGN_I)
    skip = 1;
  const size_t n = strnlen(text, size);
  // The type may not fit the text, so the skip is held to its length. CI-80 with ICON_SIGN_CI
  // skips two letters and then the dash, leaving 80; just one dash is dropped.
  if (skip > n) skip = n;
  if (skip < n && text[skip] == '-') ++skip;
  return plain(text + skip, n - skip);
}

ui_area_map_t::ui_area_map_t() {
  drawing = static_cast<uint8_t>((drawing | UI_DRAW_LIVE) & ~UI_DRAW_CACHED);
  for (auto& b : buffers_) b = std::make_unique<zml_bin_buffer_t>();
  placed_.reserve(32);
}

ui_area_map_t::~ui_area_map_t() = default;

const level_list_t* ui_area_map_t::get_init_list() const { return &map_init_list; }
const level_list_t* ui_area_map_t::get_destroy_list() const { return &map_destroy_list; }

int ui_area_map_t::init(int code) {
  const int r = ui_view_t::init(code);
  // The base class sees each level, but the view's own resources are made at level 0 alone, after
  // the base's step; destroy frees them at the same level before the base's step.
  if (code != 0) return r;
  road_material_ = vxapi::mm_precache(road_material_path);
  arrow_material_ = vxapi::mm_precache(arrow_material_path);
  // The absolute values allow for a rectangle whose edges run either way. project and place_label
  // work with these sizes.
  view_width_ = std::fabs(rect.x1 - rect.x0);
  view_height_ = std::fabs(rect.y0 - rect.y1);
  arrow_.make(&player_vpd(), nullptr, this, 0, get_item(), 1);
  arrow_.take_material(arrow_material_path);
  queue_ = gfx_queue_alloc();
  return r;
}

void ui_area_map_t::destroy(int code) {
  if (code == 0) {
    for (c_item_t** m : {&road_material_, &arrow_material_}) {
      // The reference taken by mm_precache is given back and the pointer cleared, so running level
      // 0 a second time releases nothing twice.
      if (*m) vxapi::ci_dec_refs(*m);
      *m = nullptr;
    }
    arrow_.release();
    blocks_.clear();
    icons_.clear();
    cities_.clear();
    for (auto& b : buffers_) b->reset();
    // The buffers were just emptied, so the record of what they hold must no longer count.
    laid_valid_ = false;
    if (queue_) gfx_queue_free(queue_);
    queue_ = nullptr;
  }
  ui_view_t::destroy(code);
}

void ui_area_map_t::with_world(const std::function<void(const area_map_world_t&)>& fn) {
  // A source set on the view replaces the registry entirely. On the registry path fn is not called
  // when there is no controller, so callers note whether they were reached and handle the empty
  // case themselves.
  if (source_) {
    source_(fn);
    return;
  }
  bridge_registry_t* reg = get_bridge_registry();
  if (!reg || !reg->base_ctrl) return;
  // The locks are taken in the order controller, environment, economy and released in reverse. The
  // world handed to fn points into these entities, so they stay locked until fn has returned, and
  // fn must not keep those pointers.
  citem_lock_t ctrl_lock, env_lock, econ_lock;
  citem_lock(ctrl_lock, reg->base_ctrl);
  auto* ctrl = dynamic_cast<base_ctrl_t*>(entity_of_item(reg->base_ctrl));
  if (!ctrl) {
    citem_unlock(ctrl_lock);
    return;
  }
  area_map_world_t w;
  w.map = &ctrl->map;
  w.edge_tree = ctrl->edge_tree;
  w.item_tree = ctrl->item_tree;
  if (const resource_server_t* rs = ctrl->resource_server) {
    auto table = [&](auto* p, resource_count_t k) {
      using T = std::remove_pointer_t<decltype(p)>;
      // A null table or a negative count becomes an empty span, so the index checks against size()
      // elsewhere refuse every entry instead of reading through null.
      return p ? std::span<const T>(p, static_cast<size_t>(std::max(0, rs->count(k)))) : std::span<const T>();
    };
    w.road_looks = table(rs->road_looks, RS_ROAD_LOOKS);
    w.prefab_looks = table(rs->prefab_looks, RS_PREFAB_LOOKS);
    w.prefabs = table(rs->prefabs, RS_PREFABS);
    w.signs = table(rs->road_props, RS_ROAD_PROPS);
    w.cities = table(rs->cities, RS_CITIES);
    w.companies = table(rs->companies, RS_COMPANIES);
  }
  // The hazard records carry no switch of their own: every listed one is in
  // force. Listed into a kept buffer, lent to the world for the call.
  w.hazard_edges.swap(hazard_edges_);
  w.hazard_edges.clear();
  if (vdatalist_t<hazard_entry_t>* hazards = ctrl->get_hazard_list())
    for (const hazard_entry_t& h : *hazards) w.hazard_edges.push_back(h.edge);
  w.point_enabled = [ctrl](int32_t p) { return ctrl->is_point_enabled(p); };
  if (reg->environment) {
    citem_lock(env_lock, reg->environment);
    w.weather = dynamic_cast<const road_map_weather_calls_t*>(entity_of_item(reg->environment));
  }
  if (reg->economy) {
    citem_lock(econ_lock, reg->economy);
    w.economy = dynamic_cast<const road_map_economy_calls_t*>(entity_of_item(reg->economy));
  }
  fn(w);
  // The buffer goes back to the view with its capacity, so the next call can list the hazards
  // without allocating.
  hazard_edges_.swap(w.hazard_edges);
  if (reg->economy) citem_unlock(econ_lock);
  if (reg->environment) citem_unlock(env_lock);
  citem_unlock(ctrl_lock);
}

void ui_area_map_t::rebuild(const bounds5_t& box) {
  bool seen = false;
  with_world([&](const area_map_world_t& w) {
    seen = true;
    rebuild_from(w, box);
  });
  // Without a world the view is still rebuilt from an empty one, which clears the old roads, icons
  // and cities instead of leaving them on show.
  if (!seen) rebuild_from(area_map_world_t{}, box);
}

void ui_area_map_t::arrow_corners(float out[12]) const {
  const orvex::vec_t f = heading.rotate(orvex::vec_t(0.0f, 0.0f, -1.0f));
  // The size depends on the mode, a zoom above 590000 replaces it in either mode, and an
  // arrow_size above 0 overrides both, so the order of these lines matters.
  float s = city_index < 0 ? 21000.0f : 3500.0f;
  if (zoom > 590000.0f) s = 25000.0f;
  if (arrow_size > 0.0f) s = arrow_size;
  const float fx = s * f.x, fz = s * f.z;
  // For a heading whose f is (0, 0, -1) and s = 21000, the forward part is (0, -21000) and the
  // side part (16800, 0). The corners then come out as front left, front right, back left, back
  // right, the order that quad_texcoords is applied in.
  const float sx = s * -f.z * 0.8f, sz = s * f.x * 0.8f;  // 0.8 x s x (f x up)
  const float c[4][2] = {{centre.x - sx + fx, centre.z - sz + fz},
                         {centre.x + sx + fx, centre.z + sz + fz},
                         {centre.x - fx - sx, centre.z - fz - sz},
                         {centre.x - fx + sx, centre.z - fz + sz}};
  for (int k = 0; k < 4; ++k) {
    out[3 * k] = c[k][0];
    // Over the roads; a camera standing lower than usual (a small map seen whole) keeps the arrow near the
    // ground, where its size is the size it shows.
    out[3 * k + 1] = std::fmin(10000.0f, zoom * 0.1f);
    out[3 * k + 2] = c[k][1];
  }
}

void ui_area_map_t::camera_position(float out[3]) const {
  if (!follow) {
    out[0] = 0.0f;
    out[1] = zoom;
    out[2] = 0.0f;
    return;
  }
  out[0] = centre.x;
  out[1] = centre.y + zoom;
  out[2] = centre.z;
  if (city_index < 0) {
    // Holds the camera inside the whole map: a centre at x = 1000000 gives 850000. The arrow still
    // uses the unclamped centre, so near the edge it moves away from the middle of the view.
    out[0] = std::clamp(out[0], -1200000.0f, 850000.0f);
    out[2] = std::clamp(out[2], -650000.0f, 650000.0f);
  }
}

bool ui_area_map_t::project(const float p[3], float* sx, float* sy) const {
  float v[4] = {p[0], p[1], p[2], 1.0f}, o[4];
  _mult_vector_matrix(o, v, clip_matrix_);
  // Points at or behind the camera have no place in the view; written this way round, the test
  // also turns away a w that is not a number.
  if (!(o[3] > 0.0f)) return false;
  // Clip -1 to 1 becomes 0 to the view's size, with y turned over because pixels count downwards:
  // in a 400 x 300 view clip (0, 1) lands at (200, 0). sx and sy are written even for a point off
  // the view, so callers must go by the result.
  const float x = o[0] / o[3], y = o[1] / o[3];
  *sx = (x + 1.0f) * view_width_ * 0.5f;
  *sy = view_height_ - (y + 1.0f) * view_height_ * 0.5f;
  return *sx >= 0.0f && *sx <= view_width_ && *sy >= 0.0f && *sy <= view_height_ && std::isfinite(*sx) &&
         std::isfinite(*sy);
}

void ui_area_map_t::draw(r_queue_t* queue) {
  if (!is_visible()) return;
  r_context_t* context = ui_context();
  arrow_corners(arrow_vertices);
  {
    gfx_view_t record{};
    // A camera lower than the near plane (a small map seen whole) would cut away the ground it looks
    // at: the plane then stays a quarter of the way down, under the arrow's height.
    record.z_near = std::clamp(zoom * 0.25f, 100.0f, 23000.0f);
    record.z_far = 2300000.0f;
    record.fov = 70.0f;
    view_render_scope_t scope(context, this, record);
    placement_t camera;
    camera_position(camera.position.data());
    const float x_axis[3] = {1.0f, 0.0f, 0.0f};
    camera.rotation.set(x_axis, -90.0f);  // straight down
    float inverse[16], placement[16];
    placement_inverse_matrix(inverse, camera);
    placement_matrix(placement, camera);
    gfx_camera_load(inverse, placement);
    float projection[16];
    gfx_view_matrix(projection);
    // Kept in a member because project uses it; labels must therefore run after this line, or
    // places would follow the previous camera.
    mult_matrix_matrix(clip_matrix_, inverse, projection);
    if (context) {
      vxapi::gfx_matrix_load(context, GFX_MATRIX_CAMERA, gfx_camera_matrix());
      vxapi::gfx_matrix_identity(context, GFX_MATRIX_MODEL);
    }
    if (queue_) {
      for (const auto& b : blocks_)
        if (b->vertex_count > 3) b->proto.queue(queue_);
      if (context && queue_->get_count()) gfx_queue_render(context, queue_);
      // Emptied here so that the second render below draws the arrow alone, over the roads, and
      // not the blocks again.
      gfx_queue_flush(queue_);
    }
    if (labels_dirty || city_index >= 0) {
      auto pass = [&](const area_map_world_t* w) {
        // same_label_inputs must stand first: it fills inputs_now_, which is copied below. With
        // labels_dirty tested first the call would be skipped and stale inputs recorded as those
        // laid out.
        if (!same_label_inputs(w) || labels_dirty) {
          labels(w);
          inputs_laid_ = inputs_now_;
          inputs_valid_ = true;
        }
      };
      bool seen = false;
      with_world([&](const area_map_world_t& w) {
        seen = true;
        pass(&w);
      });
      if (!seen) pass(nullptr);
    }
    if (queue_) {
      arrow_.queue(queue_);
      if (context) gfx_queue_render(context, queue_);
      gfx_queue_flush(queue_);
    }
  }
  // Drawn after the camera's scope has closed, over the roads and the arrow. labels puts icon
  // pictures in the first buffer, city pictures in the second and texts in the third, so names lie
  // on top.
  for (auto& b : buffers_) b->draw(queue, 0.0f, 0.0f);
}


bool ui_area_map_t::label_inputs_t::operator==(const label_inputs_t& o) const {
  // A standing truck's place and heading wander in the last bits of their
  // floats; this close, every label lands on the same pixel.
  constexpr float standing = 0.01f, turned = 1e-6f;
  for (int k = 0; k < 3; ++k)
    if (std::fabs(centre[k] - o.centre[k]) > standing) return false;
  for (int k = 0; k < 4; ++k)
    if (std::fabs(heading[k] - o.heading[k]) > turned) return false;
  if (zoom != o.zoom || arrow_size != o.arrow_size || road_half_width != o.road_half_width || follow != o.follow)
    return false;
  if (rect.x0 != o.rect.x0 || rect.x1 != o.rect.x1 || rect.y0 != o.rect.y0 || rect.y1 != o.rect.y1) return false;
  if (scaled != o.scaled || world != o.world || window[0] != o.window[0] || window[1] != o.window[1]) return false;
  if (show_flags != o.show_flags || colour != o.colour || city_index != o.city_index) return false;
  if (drivers.size() != o.drivers.size()) return false;
  for (size_t k = 0; k < drivers.size(); ++k) {
    const road_map_driver_t &a = drivers[k], &b = o.drivers[k];
    // Drivers are compared exactly and by position in the list, so the same drivers given in
    // another order count as a change.
    if (a.on_job != b.on_job || std::memcmp(a.position, b.position, sizeof a.position) != 0 ||
        std::strncmp(a.name, b.name, sizeof a.name) != 0)
      return false;
  }
  return true;
}

bool ui_area_map_t::same_label_inputs(const area_map_world_t* world) {
  label_inputs_t& in = inputs_now_;
  in.centre[0] = centre.x, in.centre[1] = centre.y, in.centre[2] = centre.z;
  in.heading[0] = heading.w, in.heading[1] = heading.x, in.heading[2] = heading.y, in.heading[3] = heading.z;
  in.zoom = zoom;
  in.arrow_size = arrow_size;
  in.road_half_width = road_half_width;
  in.follow = follow;
  in.rect = rect;
  in.scaled = scaled;
  // Just the presence of a world is compared, not its tables; a change of roads or icons comes
  // through rebuild_from, which sets labels_dirty.
  in.world = world != nullptr;
  in.window[0] = in.window[1] = 0;
  if (ui_context()) vxapi::gfx_get_window_size(ui_context(), &in.window[0], &in.window[1]);
  in.show_flags = show_flags;
  in.colour = city_label_colour;
  in.city_index = city_index;
  in.drivers.clear();
  if ((show_flags & MAP_SHOW_DRIVERS) && world && world->economy) {
    road_map_driver_t d;
    for (int k = 0; world->economy->road_map_driver(k, &d); ++k) in.drivers.push_back(d);
  }
  // The comparison is with the inputs of the last layout, not of the last draw, so small steps add
  // up and a slow drift is caught once it passes the tolerance.
  return inputs_valid_ && in == inputs_laid_;
}

void ui_area_map_t::labels(const area_map_world_t* world) {
  // Remembered before the flag is cleared, because a requested pass must lay the buffers out again
  // below even when their texts have not changed.
  const bool asked = labels_dirty != 0;
  labels_dirty = 0;
  ++label_passes_;
  // The texts are written into kept strings and laid out again only where
  // they differ from the last pass: a still map lays out nothing, and a
  // moving one allocates nothing once the strings have grown.
  for (std::string& m : markup_) m.clear();
  float sx = 0, sy = 0;
  const bool whole = city_index < 0;
  const map_data_t* map = world ? world->map : nullptr;
  std::string& name = label_name_;
  auto city_name = [&](int32_t def) {
    name.clear();
    if (world && def >= 0 && def < static_cast<int32_t>(world->cities.size()))
      append_plain(name, world->cities[def].name, sizeof world->cities[def].name);
  };
  // The pictures first, so that the names can keep clear of them and of one another.
  pictures_.clear();
  placed_.clear();
  {
    // The player's arrow is drawn over the map as well.
    label_box_t arrow{1e9f, 1e9f, -1e9f, -1e9f};
    bool seen = false;
    for (int k = 0; k < 4; ++k)
      if (project(arrow_vertices + 3 * k, &sx, &sy)) {
        seen = true;
        arrow = {std::fmin(arrow.x0, sx), std::fmin(arrow.y0, sy), std::fmax(arrow.x1, sx), std::fmax(arrow.y1, sy)};
      }
    if (seen) pictures_.push_back(arrow);
  }
  for (const map_icon_record_t& i : icons_) {
    if (i.type >= ICON_TYPE_COUNT) continue;
    const map_icon_info_t& info = area_map_icons[i.type];
    const float p[3] = {i.x, i.y, i.z};
    // An icon whose layer is switched off takes no room, so names may use its place.
    if ((!info.layer || (show_flags & info.layer)) && project(p, &sx, &sy))
      pictures_.push_back({sx - info.half_w, sy - info.half_h, sx + info.half_w, sy + info.half_h});
  }
  // A name where it covers no other name; the view's own left edge is its origin for the markup.
  auto name_beside = [&](float x, float y, float hw, float hh, const std::string& name, uint32_t colour) {
    label_box_t at;
    if (name.empty() || !place_label(pictures_, placed_, x, y, hw, hh, name.size(), view_width_, view_height_, &at)) return;
    placed_.push_back(at);
    append_text(markup_[2], name_format, at.x0, at.y0, colour, name.c_str());
  };
  // Cities.
  if (whole && map) {
    // The city icons first, so that no name is laid over one.
    for (int32_t c : cities_) {
      if (!project(map->item_array[c].points[0], &sx, &sy)) continue;
      append_image(markup_[1], city_icon_material, sx, sy, 16, 16);
      // Its top strip is left free: the rule's own place of its name reaches into it.
      pictures_.push_back({sx - 16.0f, sy - 12.0f, sx + 16.0f, sy + 16.0f});
    }
    // A city whose definition several squares of the map name is named once, at its first square in view.
    named_cities_.clear();
    for (int32_t c : cities_) {
      const misc_item_t& it = map->item_array[c];
      if (!project(it.points[0], &sx, &sy)) continue;
      if (!(show_flags & MAP_SHOW_CITY_NAMES)) continue;
      const int32_t def = static_cast<int32_t>(item_param(it, 4));
      if (std::find(named_cities_.begin(), named_cities_.end(), def) != named_cities_.end()) continue;
      // The city is marked before a place is sought for its name, so when none is free its other
      // squares are not tried. Squares out of view were skipped earlier and do not count as the
      // first.
      named_cities_.push_back(def);
      city_name(def);
      name_beside(sx, sy, 16, 16, name, city_label_colour);
    }
  } else if (!whole) {
    city_name(city_index);
    char b[512];
    std::snprintf(b, sizeof b, city_title_format, name.c_str(), name.c_str());
    markup_[2] += b;
  }
  // Icons by type, company logos among themselves by company; equal ones
  // keep their order (they lie in one array, so by address).
  std::vector<const map_icon_record_t*>& order = label_order_;
  order.clear();
  // The pointers lead into icons_, which must not grow while they are in use; nothing in this pass
  // adds to it.
  for (const map_icon_record_t& i : icons_)
    if (i.type < ICON_TYPE_COUNT) order.push_back(&i);
  std::sort(order.begin(), order.end(), [](const map_icon_record_t* a, const map_icon_record_t* b) {
    if (a->type != b->type) return a->type < b->type;
    if (a->type == ICON_COMPANY && a->extra != b->extra) return a->extra < b->extra;
    return a < b;
  });
  std::string& material = label_material_;
  for (const map_icon_record_t* i : order) {
    const map_icon_info_t& info = area_map_icons[i->type];
    if (info.layer && !(show_flags & info.layer)) continue;
    const float p[3] = {i->x, i->y, i->z};
    if (!project(p, &sx, &sy)) continue;
    material.assign(info.material);
    float hw = info.half_w, hh = info.half_h;
    if (i->type == ICON_COMPANY) {
      if (!whole) hw *= 2, hh *= 2;
      const int32_t c = static_cast<int32_t>(i->extra);
      // A company that is negative, outside the table or without a file name keeps the picture
      // from area_map_icons. extra was stored unsigned, so it is cast back to find negative
      // values.
      if (world && c >= 0 && c < static_cast<int32_t>(world->companies.size()) && world->companies[c].file_name[0]) {
        material.assign("/materials/ui/company/");
        append_plain(material, world->companies[c].file_name, sizeof world->companies[c].file_name);
        material += ".mat";
      }
    }
    append_image(markup_[0], material.c_str(), sx, sy, hw, hh);
    // Numbers go on the sign types up to ICON_SIGN_I; for these extra is an index into the signs.
    // Other icon types use extra differently and must not reach this lookup.
    if (i->type <= ICON_SIGN_I && world && i->extra < world->signs.size()) {
      const road_prop_t& s = world->signs[i->extra];
      const std::string n = sign_number(s.name, sizeof s.name, i->type);
      // Centres the number by its length. With sx = 100, two characters start at 94, one at 97.5
      // and three at 90.1, each 0.2 further left on an ICON_SIGN_I.
      float x = sx - 6.0f;
      if (n.size() == 1) x += 3.5f;
      if (n.size() == 3) x -= 3.9f;
      if (i->type == ICON_SIGN_I) x -= 0.2f;
      const uint32_t colour = i->type == ICON_SIGN_CI ? 0xFF008000u : i->type == ICON_SIGN_I ? white : 0xFF000000u;
      append_text(markup_[2], number_format, x, sy - 3.0f, colour, n.c_str());
    }
  }
  // The player's hired drivers.
  if ((show_flags & MAP_SHOW_DRIVERS) && world && world->economy) {
    road_map_driver_t d;
    for (int k = 0; world->economy->road_map_driver(k, &d); ++k) {
      // A driver out of view is skipped without ending the list. The picture is drawn whether or
      // not its name finds room, and on the whole map the city names have taken their places
      // before.
      if (!project(d.position, &sx, &sy)) continue;
      append_image(markup_[0], area_map_icons[d.on_job ? ICON_TRUCK_FULL : ICON_TRUCK].material, sx, sy, 24, 12);
      name.clear();
      append_plain(name, d.name, sizeof d.name);
      name_beside(sx, sy, 24, 12, name, 0xFF6FFF6Fu);
    }
  }
  set_markup_bounds(ui_context(), this);
  int ww = 0, wh = 0;
  if (ui_context()) vxapi::gfx_get_window_size(ui_context(), &ww, &wh);
  // Equal text is not enough to keep a layout: it also depends on the view's rectangle, its
  // scaling and the window size, so a change in one of these lays out all three buffers again.
  const bool moved = asked || !laid_valid_ || rect.x0 != laid_rect_.x0 || rect.x1 != laid_rect_.x1 ||
                     rect.y0 != laid_rect_.y0 || rect.y1 != laid_rect_.y1 || scaled != laid_scaled_ ||
                     ww != laid_window_[0] || wh != laid_window_[1];
  laid_rect_ = rect;
  laid_scaled_ = scaled;
  laid_window_[0] = ww, laid_window_[1] = wh;
  laid_valid_ = true;
  for (int k = 0; k < 3; ++k) {
    if (!moved && markup_[k] == laid_[k]) continue;
    laid_[k].assign(markup_[k]);
    buffers_[k]->reset();
    // The buffer was reset just above, so an empty text leaves it empty and the old labels
    // disappear.
    if (markup_[k].empty()) continue;
    // zml_render is given no target, so its result is fetched into scratch_ and the renderer reset
    // before the next text. precache then fills the buffer that draw uses, and scratch_ is emptied
    // for the next round.
    zml_render(markup_[k].c_str());
    zml_buffer_get(&scratch_, false);
    zml_reset();
    buffers_[k]->precache(&scratch_, 0.0f, 0.0f);
    scratch_.reset();
  }
}
