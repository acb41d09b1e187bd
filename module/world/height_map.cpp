/*
 * Builds a grid of terrain cells from a height image and draws those near the view with a limited
 * pool of segments. init at -10 sizes the pool, then build_terrain loads the heights, boxes the
 * cells and builds the tree that draw walks through visit_cells. A cell and its segment name each
 * other by index, so both sides must change together. Segments sit in an index-linked list, newest
 * first, and draw relies on finding the current view's segments at its front. release_all undoes
 * the build for destroy and the destructor.
 */
#include "world/height_map.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "base/class_record.h"
#include "base/client_calls.h"
#include "base/engine_api.h"
#include "base/item_lock.h"
#include "base/world_calls.h"
#include "vx/codes.h"
#include "vx/gfx.h"
#include "vx/item.h"
#include "vx/math.h"
#include "vx/render.h"
#include "world/aabb_builder.h"
#include "world/world_types.h"

namespace {

const int init_codes[] = {-10};
const int destroy_codes[] = {0};

const char* const terrain_material = "/materials/terrain/grass_dry.mat";

const int32_t default_map_size = 100;
const int32_t default_elevation = 500;
const int32_t default_cell_size = 10;
const int32_t default_span = 100;
const int32_t default_segment_count = 128;
const int32_t default_base = 0;

#define HMAP_FIELD(field, before, ev_type, editor, bytes, def_value)                            \
  const evalue_def_t height_map_e::evd_##field = {.prev = before,                               \
                                                  .name = #field,                               \
                                                  .def = def_value,                             \
                                                  .type = ev_type,                              \
                                                  .size = bytes,                                \
                                                  .offset = VX_OFFSETOF(height_map_e, field),   \
                                                  .me = &editor};
#define HMAP_INT(field, before, def_value) HMAP_FIELD(field, before, EV_INT, me_int, 4, def_value)
#define HMAP_TEXT(field, before) HMAP_FIELD(field, before, EV_STRING, me_string, height_map_e::NAME_SIZE, nullptr)

// The fourth and fifth axes of a box whose first three are set.
void set_diagonals(bounds5_t& b) {
  // Half of x + z and half of x - z; the smallest difference pairs the lowest x with the highest
  // z. With x 0..1000 and z 0..400 the two axes run 0..700 and -200..500.
  b.min[3] = (b.min[0] + b.min[2]) * 0.5f;
  b.max[3] = (b.max[0] + b.max[2]) * 0.5f;
  b.min[4] = (b.min[0] - b.max[2]) * 0.5f;
  b.max[4] = (b.max[0] - b.min[2]) * 0.5f;
}

bool overlaps(const bounds5_t& a, const bounds5_t& b) {
  for (int i = 0; i < 5; ++i)
    if (a.min[i] > b.max[i] || a.max[i] < b.min[i]) return false;
  return true;
}

}  // namespace

// The chain runs backwards through prev to the world entity's fields; get_evalue_root must name
// its last record, base_elevation.
HMAP_INT(map_width, &world_entity_t::evd_path, &default_map_size)
HMAP_INT(map_height, &evd_map_width, &default_map_size)
HMAP_INT(map_max_elevation, &evd_map_height, &default_elevation)
HMAP_INT(cell_width, &evd_map_max_elevation, &default_cell_size)
HMAP_INT(cell_height, &evd_cell_width, &default_cell_size)
HMAP_INT(cell_width_span, &evd_cell_height, &default_span)
HMAP_INT(cell_height_span, &evd_cell_width_span, &default_span)
HMAP_INT(cell_segment_count, &evd_cell_height_span, &default_segment_count)
HMAP_TEXT(height_map_name, &evd_cell_segment_count)
HMAP_TEXT(material_map_name, &evd_height_map_name)
HMAP_TEXT(material_list_name, &evd_material_map_name)
HMAP_TEXT(color_map_name, &evd_material_list_name)
HMAP_INT(base_elevation, &evd_color_map_name, &default_base)

const level_list_t height_map_e::init_list = {&game_entity_t::init_list, 1, init_codes};
const level_list_t height_map_e::destroy_list = {&entity_t::destroy_list, 1, destroy_codes};

height_map_e::height_map_e() = default;

height_map_e::~height_map_e() { release_all(); }

const evalue_def_t* height_map_e::get_evalue_root() const { return &evd_base_elevation; }
const char* height_map_e::get_type() const { return "world.hmap"; }
const level_list_t* height_map_e::get_init_list() const { return &init_list; }
const level_list_t* height_map_e::get_destroy_list() const { return &destroy_list; }

void height_map_e::mem_move(ptrdiff_t delta) { world_entity_t::mem_move(delta); }

void height_map_e::insert_proto(r_proto_t* proto) {
  // draw sets the sink only while it queues segments; at other times the proto goes through
  // world_queue_proto.
  if (sink_)
    sink_(sink_target_, proto);
  else
    world_queue_proto(this, proto);
}

int height_map_e::init(int code) {
  if (int r = game_entity_t::init(code)) return r;
  if (code != -10) return 0;
  // Bad fields still return 0: the entity lives on without terrain, and draw leaves at a null
  // cell_tree.
  if (!fields_valid()) return 0;
  // Sized before build_terrain and not grown by the draws: list links and cells refer to segments
  // by their index in this pool.
  segments.assign(static_cast<size_t>(cell_segment_count), hmap_segment_t{});
  newest_ = oldest_ = -1;
  listed_ = 0;
  kept_count_ = -1;
  build_terrain();
  return 0;
}

bool height_map_e::fields_valid() const {
  const struct {
    const char* name;
    int32_t value;
  } positive[] = {{"map_width", map_width},   {"map_height", map_height},
                  {"cell_width", cell_width}, {"cell_height", cell_height},
                  {"cell_segment_count", cell_segment_count}};
  for (const auto& f : positive)
    if (f.value < 1) {
      error("\"%s\" is %d, below 1: no terrain is built", f.name, f.value);
      return false;
    }
  // The indices are 16-bit.
  const int64_t vertices = (int64_t{cell_width} + 1) * (int64_t{cell_height} + 1);
  // Each side counts one vertex more than its field: 255 by 255 makes 256 * 256 = 65536 and
  // passes, 256 by 255 makes 65792 and fails. The 64-bit product cannot overflow for 32-bit
  // fields.
  if (vertices > 65536) {
    error("\"cell_width\" %d by \"cell_height\" %d makes %lld vertices a cell, past 65536: no terrain is built",
          cell_width, cell_height, static_cast<long long>(vertices));
    return false;
  }
  return true;
}

void height_map_e::release_all() {
  for (hmap_segment_t& s : segments) free_segment(s);
  segments.clear();
  cells.clear();
  heights.clear();
  image_width = image_height = 0;
  if (material) vxapi::ci_dec_refs(material);
  material = nullptr;
  newest_ = oldest_ = -1;
  listed_ = 0;
  kept_count_ = -1;
  if (tree_block_) vxapi::mem_sys_free(tree_block_);
  tree_block_ = nullptr;
  cell_tree = nullptr;
}

void height_map_e::destroy(int code) {
  if (code == 0) release_all();
  entity_t::destroy(code);
}

void height_map_e::cell_centre(int32_t cell, int32_t* x, int32_t* z) const {
  // Cells run row by row. With the defaults there are 10 columns, so cell 23 is column 3 of row 2,
  // at x = 30 + 5 - 50 = -15 and z = 20 + 5 - 50 = -25. A map narrower than one cell has 0
  // columns, but build_terrain then makes no cells to ask about.
  const int32_t columns = map_width / cell_width;
  *x = cell_width * (cell % columns) + cell_width / 2 - map_width / 2;
  *z = cell_height * (cell / columns) + cell_height / 2 - map_height / 2;
}

float height_map_e::height_at(int32_t col, int32_t row) const {
  // Also keeps the clamps valid: with heights present both image sides are at least 1. In an image
  // 100 wide, column -1 reads 0 and column 100 reads 99, so the edge repeats outward.
  if (heights.empty()) return 0.0f;
  col = std::clamp(col, 0, static_cast<int32_t>(image_width) - 1);
  row = std::clamp(row, 0, static_cast<int32_t>(image_height) - 1);
  return heights[static_cast<size_t>(row) * image_width + static_cast<size_t>(col)];
}

void height_map_e::load_heights() {
  // The old material and heights go first, so a failed load leaves no heights and height_at gives
  // 0 everywhere.
  if (material) vxapi::ci_dec_refs(material);
  material = nullptr;
  heights.clear();
  image_width = image_height = 0;
  if (height_map_name[0]) {
    c_item_t* item = vxapi::mm_precache(height_map_name);
    const auto* img = item ? static_cast<const height_image_t*>(citem_acquire(item)) : nullptr;
    uint32_t sample = 0;
    if (img) {
      switch (img->format) {
        case HIMG_RGB8:
          sample = 3;
          break;
        case HIMG_U32:
          sample = 4;
          break;
        case HIMG_GREY8:
          sample = 1;
          break;
        case HIMG_GREY16:
          sample = 2;
          break;
        default:
          sample = 1;
          break;
      }
    }
    const uint64_t count = img ? uint64_t{img->width} * img->height : 0;
    if (!img) {
      error("height image \"%s\" cannot be loaded: the ground is flat", height_map_name);
    } else if (item->size < sizeof(height_image_t) || img->sample_bytes > item->size - sizeof(height_image_t) ||
               img->sample_bytes < count * sample) {
      // The header's size is tested first, since the unsigned subtraction after it would wrap for
      // a smaller item.
      error("height image \"%s\" holds fewer samples than %ux%u: the ground is flat", height_map_name, img->width,
            img->height);
    } else {
      image_width = img->width;
      image_height = img->height;
      heights.assign(count, 0.0f);
      const uint8_t* p = height_image_samples(img);
      for (size_t i = 0; i < count; ++i) {
        switch (img->format) {
          case HIMG_U32: {
            uint32_t v;
            std::memcpy(&v, p + 4 * i, 4);
            heights[i] = static_cast<float>(v) * std::bit_cast<float>(0x33FA0000u);
            break;
          }
          case HIMG_GREY8:
            // The factors bring the top sample of each format that carries heights to about 500:
            // 255 * 1.9607843 here, 65535 * 0.007629511 below. map_max_elevation is not read for
            // this.
            heights[i] = static_cast<float>(p[i]) * 1.9607843f;
            break;
          case HIMG_GREY16: {
            uint16_t v;
            std::memcpy(&v, p + 2 * i, 2);
            heights[i] = static_cast<float>(v) * 0.007629511f;
            break;
          }
          default:
            // RGB and unknown formats carry no height.
            break;
        }
      }
    }
    if (img) citem_release(item);
    if (item) vxapi::ci_dec_refs(item);
  }
  material = vxapi::mm_precache(terrain_material);
}

void height_map_e::build_terrain() {
  aabb_builder_t builder(512, 128);
  load_heights();
  // The next draw must walk the new tree, even from an unchanged view.
  kept_count_ = -1;
  // Segments hold geometry made from the old heights and the numbers of old cells, so both are
  // cleared; their places in the list stay.
  for (hmap_segment_t& s : segments) {
    free_segment(s);
    s.in_use = false;
    s.cell = -1;
  }
  // Whole cells only: a map_width of 105 with cells of 10 gives 10 columns and leaves 5 samples
  // out.
  const int32_t count = (map_width / cell_width) * (map_height / cell_height);
  cells.assign(static_cast<size_t>(count), hmap_cell_t{});
  message("Height map cell count = %d", count);
  const int32_t cell_x = cell_width_span * cell_width, cell_z = cell_height_span * cell_height;
  builder.set_params(this, static_cast<float>(std::max(cell_x, cell_z)), 1, &height_map_e::write_cell_leaf, nullptr,
                     nullptr);
  const float hx = static_cast<float>(cell_x / 2), hy = static_cast<float>(map_max_elevation / 2),
              y = static_cast<float>(base_elevation) + hy,
              hz = static_cast<float>(cell_z / 2);
  for (int32_t i = 0; i < count; ++i) {
    int32_t cx, cz;
    cell_centre(i, &cx, &cz);
    // The span turns sample positions into world units: a centre at -15 with a span of 100 lies at
    // -1500, and with the default half width of 500 the box runs from -2000 to -1000.
    const float centre[3] = {static_cast<float>(cell_width_span * cx), y, static_cast<float>(cell_height_span * cz)};
    const float half[3] = {hx, hy, hz};
    bounds5_t& b = cells[static_cast<size_t>(i)].box;
    b.link0 = b.link1 = 0;
    aabb_build_item_t* it = builder.add_item();
    it->item = static_cast<uint32_t>(i);
    for (int a = 0; a < 3; ++a) {
      b.min[a] = centre[a] - half[a];
      b.max[a] = centre[a] + half[a];
      it->centre[a] = centre[a];
      it->minimum[a] = b.min[a];
      it->maximum[a] = b.max[a];
    }
    set_diagonals(b);
  }
  if (tree_block_) vxapi::mem_sys_free(tree_block_);
  tree_block_ = nullptr;
  uint32_t size = 0;
  // Built last, because write_cell_leaf reads the cell boxes filled in above.
  cell_tree = builder.build(&size, &tree_block_);
}

aabb_node_t* height_map_e::write_cell_leaf(const aabb_work_node_t* leaf, void* context, aabb_builder_t* builder) {
  const auto* map = static_cast<const height_map_e*>(context);
  const auto items = builder->range();
  const uint32_t n = static_cast<uint32_t>(items.size());
  // After the box comes room for the count and one word per item, 4 + 4 * 3 = 16 bytes for three
  // cells; an empty leaf is a box alone.
  auto* node = static_cast<aabb_node_t*>(builder->take(static_cast<uint32_t>(sizeof(bounds5_t)) + (n ? 4 + 4 * n : 0)));
  if (!node) return nullptr;
  (void)leaf;
  node->box.link0 = node->box.link1 = 0;
  bounds5_reset(node->box);
  if (!n) return node;
  *reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(node) + sizeof(bounds5_t)) = static_cast<uint16_t>(n);
  uint32_t* words = aabb_leaf_items(node);
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t cell = items[i]->item;
    words[i] = cell;
    const bounds5_t& c = map->cells[cell].box;
    for (int a = 0; a < 5; ++a) {
      node->box.min[a] = std::min(node->box.min[a], c.min[a]);
      node->box.max[a] = std::max(node->box.max[a], c.max[a]);
    }
  }
  return node;
}

void height_map_e::unlink(int32_t s) {
  hmap_segment_t& seg = segments[static_cast<size_t>(s)];
  if (!seg.listed) return;
  if (seg.newer >= 0) segments[static_cast<size_t>(seg.newer)].older = seg.older;
  else newest_ = seg.older;
  if (seg.older >= 0) segments[static_cast<size_t>(seg.older)].newer = seg.newer;
  else oldest_ = seg.newer;
  seg.newer = seg.older = -1;
  seg.listed = false;
  --listed_;
}

void height_map_e::push_newest(int32_t s) {
  // Must come before newest_ is read: a segment already in front would otherwise be linked to
  // itself, and listed_ would count it twice.
  unlink(s);
  hmap_segment_t& seg = segments[static_cast<size_t>(s)];
  seg.older = newest_;
  seg.newer = -1;
  if (newest_ >= 0) segments[static_cast<size_t>(newest_)].newer = s;
  newest_ = s;
  if (oldest_ < 0) oldest_ = s;
  seg.listed = true;
  ++listed_;
}

int32_t height_map_e::take_segment() {
  // Segments enter the list in index order and stay in it, so listed_ is also the index of the
  // first one not yet used. Once all are listed the oldest is returned where it stands;
  // visit_cells moves it to the front.
  if (listed_ < static_cast<int32_t>(segments.size())) {
    const int32_t s = listed_;
    push_newest(s);
    return s;
  }
  return oldest_;
}

bool height_map_e::visit_cells(aabb_node_t* node, const bounds5_t& view) {
  if (!node || !overlaps(node->box, view)) return false;
  if (!aabb_is_leaf(node)) {
    const bool a = visit_cells(aabb_lower(node), view);
    const bool b = visit_cells(aabb_upper(node), view);
    return a || b;
  }
  const uint16_t n = aabb_leaf_count(node);
  const uint32_t* items = aabb_leaf_items(node);
  for (uint16_t i = 0; i < n; ++i) {
    const uint32_t c = items[i];
    if (c >= cells.size()) continue;
    hmap_cell_t& cell = cells[c];
    int32_t s = cell.segment;
    if (s < 0) {
      s = take_segment();
      hmap_segment_t& seg = segments[static_cast<size_t>(s)];
      // A mark here was left by this walk or by an earlier draw; the segment is taken all the
      // same.
      if (seg.in_use) warning("Reusing visible cell segment!");
      // The former cell must forget the segment, or two cells would claim the same one; it takes
      // another when it next comes into view.
      if (seg.cell >= 0 && seg.cell != static_cast<int32_t>(c)) cells[static_cast<size_t>(seg.cell)].segment = -1;
      build_segment(*this, seg, static_cast<int32_t>(c));
      seg.cell = static_cast<int32_t>(c);
      cell.segment = s;
      ++visit_builds_;
    }
    segments[static_cast<size_t>(s)].in_use = true;
    push_newest(s);
    ++visit_pushes_;
  }
  return true;
}

void height_map_e::draw() {
  if (!cell_tree) return;
  float eye[3];
  gfx_get_camera(eye);
  const gfx_view_t* view = gfx_view_get();
  const float d = view ? view->z_far : 0.0f;
  const float f = view ? view->fov : 0.0f;
  int w = 0, h = 0;
  get_window_size(&w, &h);
  if (w <= 0 || h <= 0) {
    // No client window (a world drawn off screen): the view's own size.
    gfx_camera_t info{};
    gfx_get_camera_info(&info);
    w = static_cast<int>(info.width);
    h = static_cast<int>(info.height);
  }
  // fov is in degrees, halved and turned into radians. At 90 degrees and a z_far of 1000, hw is
  // 1000, and a window of 1600 by 800 makes hh 500.
  const float hw = std::tan(f / 2.0f * 0.017453292f) * d;
  const float hh = w > 0 && h > 0 ? hw * static_cast<float>(h) / static_cast<float>(w) : hw;
  const float corners[4][3] = {{hw, hh, -d}, {-hw, hh, -d}, {-hw, -hh, -d}, {hw, -hh, -d}};
  float world[4][3];
  _mult_point_matrix(&world[0][0], &corners[0][0], gfx_camera_inverse(), 4);
  bounds5_t box;
  box.link0 = box.link1 = 0;
  // The eye is the tip of the view pyramid; together with the four far corners it bounds the whole
  // view.
  for (int a = 0; a < 3; ++a) box.min[a] = box.max[a] = eye[a];
  for (const auto& p : world)
    for (int a = 0; a < 3; ++a) {
      box.min[a] = std::min(box.min[a], p[a]);
      box.max[a] = std::max(box.max[a], p[a]);
    }
  set_diagonals(box);
  const bool same_view = kept_count_ >= 0 && !std::memcmp(box.min, kept_box_.min, sizeof box.min) &&
                         !std::memcmp(box.max, kept_box_.max, sizeof box.max);
  if (same_view) {
    // The walk would push the same segments in the same order onto a list
    // that already starts with them: only their marks are given back.
    int32_t s = newest_;
    // The marks are needed again because the queueing loop below clears them on cells outside the
    // box and stops at the first unmarked segment.
    for (int32_t i = 0; i < kept_count_ && s >= 0; ++i) {
      segments[static_cast<size_t>(s)].in_use = true;
      s = segments[static_cast<size_t>(s)].older;
    }
  } else {
    visit_pushes_ = visit_builds_ = 0;
    ++cell_walks_;
    visit_cells(cell_tree, box);
    kept_box_ = box;
    // A walk that built may have pushed one segment for two cells, so its count cannot be replayed
    // and the next draw walks again.
    kept_count_ = visit_builds_ ? -1 : visit_pushes_;
  }
  world_proto_sink(this, &sink_, &sink_target_);
  for (int32_t s = newest_; s >= 0;) {
    hmap_segment_t& seg = segments[static_cast<size_t>(s)];
    // This draw's segments are at the front, so the first unmarked one ends the queueing.
    if (!seg.in_use) break;
    // A leaf may cover several cells, so a cell that was walked to can still lie outside the view
    // box.
    if (seg.cell >= 0 && overlaps(cells[static_cast<size_t>(seg.cell)].box, box))
      queue_segment(*this, seg);
    else
      seg.in_use = false;
    s = seg.older;
  }
  sink_ = nullptr;
  sink_target_ = nullptr;
}

const entity_reg_t height_map_record = world_class_record<height_map_e>("world.hmap", true);
