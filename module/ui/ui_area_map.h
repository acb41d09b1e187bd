// The road map view ("ui.comp.area_map"): a top-down map of the loaded
// world inside a window. A rebuild collects the roads and junctions of an
// area as flat coloured quads in large vertex blocks, and the icons of its
// cities, road signs, companies, services, hazards, weather, job target and
// headquarters; every frame the blocks are drawn from a camera over the
// centre, then the icons and labels (rebuilt only when dirty, or every frame
// in city mode), then the player's arrow.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/road_map_calls.h"
#include "ui/area_map_view.h"
#include "ui/ui_geometry.h"
#include "vx/zml.h"

struct aabb_node_t;
struct city_def_t;
struct company_def_t;
class map_data_t;
struct prefab_def_t;
struct prefab_look_t;
struct road_look_t;
struct road_prop_t;
class base_ctrl_t;

// The icon types, each with its material, layer and size (area_map_icons).
enum map_icon_t : uint32_t {
  ICON_SIGN_MI = 0,
  ICON_SIGN_M = 1,
  ICON_SIGN_CI = 2,
  ICON_SIGN_C = 3,
  ICON_SIGN_I = 4,
  ICON_SIGN = 5,
  ICON_COMPANY = 6,
  ICON_SERVICE = 7,
  ICON_GAS = 8,
  ICON_HAZARD = 9,
  ICON_DEALER = 10,
  ICON_WEIGH = 11,
  ICON_HOTEL = 12,
  ICON_SNOW = 13,
  ICON_RAIN = 14,
  ICON_CLOUD = 15,
  ICON_SUN = 16,
  ICON_TARGET = 17,
  ICON_TRUCK = 18,
  ICON_TRUCK_FULL = 19,
  ICON_HQ = 20,
  ICON_TYPE_COUNT = 21,
};

struct map_icon_info_t {
  const char* material;
  uint32_t layer;  // the show_flags bit; 0: always shown
  float half_w, half_h;
};
extern const map_icon_info_t area_map_icons[ICON_TYPE_COUNT];

struct map_icon_record_t {
  float x, y, z;
  uint32_t type;
  uint32_t extra;  // sign index, company index, or the prefab edge's company word
};

// A box of the label pass, in the view's pixels (y down).
struct map_label_box_t {
  float x0, y0, x1, y1;
};

inline constexpr int map_block_room = 2461;
inline constexpr const char* road_material_path = "/materials/ui/map/road.mat";
inline constexpr const char* arrow_material_path = "/materials/ui/map/arrow_gps.mat";

// One block of road geometry with its proto (64,000 bytes of vertex data).
struct map_block_t {
  float positions[map_block_room * 3];
  float texcoords[map_block_room * 2];
  uint16_t indices[map_block_room];
  uint32_t colours[map_block_room];
  uint32_t index_count = 0;
  uint32_t vertex_count = 0;
  view_proto_t proto;
};

// What a rebuild and the labels read of the world: the map with its two
// trees, the definition tables it names, the hazards and point enables of
// the base controller, and the neighbours (null when absent).
struct area_map_world_t {
  const map_data_t* map = nullptr;
  aabb_node_t* edge_tree = nullptr;
  aabb_node_t* item_tree = nullptr;
  std::span<const road_look_t> road_looks;
  std::span<const prefab_look_t> prefab_looks;
  std::span<const prefab_def_t> prefabs;
  std::span<const road_prop_t> signs;  // the sign texts: letters, then the number
  std::span<const city_def_t> cities;
  std::span<const company_def_t> companies;
  std::vector<int32_t> hazard_edges;          // of the active hazards
  std::function<bool(int32_t)> point_enabled;  // none: every point is
  const road_map_weather_calls_t* weather = nullptr;
  const road_map_economy_calls_t* economy = nullptr;
};

// The Euclidean distance of two points.
float point_distance(const float a[3], const float b[3]);

// The icon type of a road sign by the first letters of its text.
uint32_t sign_icon_type(const char* text, size_t size);
// The number of a sign text: what follows its letter prefix (and a dash), within size bytes.
std::string sign_number(const char* text, size_t size, uint32_t type);

class ui_area_map_t : public ui_view_t, public area_map_view_t {
 public:
  ui_area_map_t();
  ~ui_area_map_t() override;
  const level_list_t* get_init_list() const override;
  const level_list_t* get_destroy_list() const override;
  int init(int code) override;
  void destroy(int code) override;
  void draw(r_queue_t* queue) override;

  // area_map_view_t: from the world of the view's bridge, under item locks.
  void rebuild(const bounds5_t& box) override;
  // The same over a world given whole.
  void rebuild_from(const area_map_world_t& world, const bounds5_t& box);

  // Where the world comes from for rebuild and the labels; by default the
  // registry of the view's bridge (the base controller, environment and
  // economy), which is gathered while its entities are pinned.
  using world_source_t = std::function<void(const std::function<void(const area_map_world_t&)>&)>;
  void set_world_source(world_source_t source) { source_ = std::move(source); }

  // The block that takes nv vertices and ni indices more: the last one while
  // both counts stay below room + 1, else a new one.
  map_block_t* take_block(uint32_t nv, uint32_t ni);

  // The arrow's four corners (y 10000) for the centre and heading.
  void arrow_corners(float out[12]) const;
  // Where the camera stands for the centre, zoom, follow and mode.
  void camera_position(float out[3]) const;
  // A map point in the view's own pixels (x right, y down from the top);
  // false outside the view. Uses the matrices of the last draw.
  bool project(const float p[3], float* sx, float* sy) const;

  const std::vector<std::unique_ptr<map_block_t>>& blocks() const { return blocks_; }
  const std::vector<map_icon_record_t>& icons() const { return icons_; }
  const std::vector<int32_t>& city_items() const { return cities_; }
  // The three markup texts of the last label pass: icons, city icons, texts.
  const std::string& label_markup(int k) const { return markup_[k]; }
  int label_passes() const { return label_passes_; }

 private:
  // Everything a label pass reads that can change without a rebuild: the
  // camera, the arrow, the view and its window, the layers and colours, and
  // the hired drivers. A city-mode pass over the same inputs as the last one
  // would write the same texts, so it is left out.
  struct label_inputs_t {
    float centre[3] = {};
    float heading[4] = {};
    float zoom = 0, arrow_size = 0, road_half_width = 0;
    uint8_t follow = 0;
    ui_rect_t rect{};
    bool scaled = false;
    bool world = false;
    int window[2] = {0, 0};
    uint32_t show_flags = 0, colour = 0;
    int32_t city_index = 0;
    std::vector<road_map_driver_t> drivers;
    bool operator==(const label_inputs_t& o) const;
  };
  // Fills inputs_now_ for the world; true when they equal the last pass's.
  bool same_label_inputs(const area_map_world_t* world);
  void labels(const area_map_world_t* world);
  void add_icon(float x, float z, uint32_t type, uint32_t extra);
  void with_world(const std::function<void(const area_map_world_t&)>& fn);

  friend struct area_map_build_t;

  std::vector<std::unique_ptr<map_block_t>> blocks_;
  std::vector<map_icon_record_t> icons_;
  std::vector<int32_t> cities_;  // map items of the cities in the area
  std::unique_ptr<zml_bin_buffer_t> buffers_[3];
  std::string markup_[3];
  // The label pass's boxes in view pixels: the pictures drawn and the names placed.
  std::vector<map_label_box_t> pictures_, placed_;
  std::vector<int32_t> named_cities_;  // the definitions whose name this pass wrote
  // What the buffers were laid out from, and in which rect.
  std::string laid_[3];
  ui_rect_t laid_rect_{};
  bool laid_scaled_ = false;
  int laid_window_[2] = {0, 0};
  bool laid_valid_ = false;
  std::string label_name_, label_material_;
  std::vector<const map_icon_record_t*> label_order_;
  label_inputs_t inputs_now_, inputs_laid_;
  bool inputs_valid_ = false;  // inputs_laid_ holds a pass's
  std::vector<int32_t> hazard_edges_;  // with_world's, kept
  zml_buffer_t scratch_;
  int label_passes_ = 0;
  c_item_t* road_material_ = nullptr;
  c_item_t* arrow_material_ = nullptr;
  view_proto_t arrow_;
  float view_width_ = 0.0f, view_height_ = 0.0f;
  float clip_matrix_[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};  // world to clip, of the last draw
  world_source_t source_;
  r_queue_t* queue_ = nullptr;  // the view's own, rendered inside its camera

 public:
  // The arrow's vertices as the packet reads them.
  float arrow_vertices[12] = {};
};
