// "world.hmap": terrain from a height image, a grid of cells centred on the
// world origin. A tree over the cells finds those near the view each frame;
// only a bounded pool of segments holds geometry, and a cell coming into view
// takes the segment used longest ago. No collision geometry.
#pragma once

#include <cstdint>
#include <vector>

#include "base/bounds5.h"
#include "world/hmap_segment.h"
#include "world/world_entity.h"

struct aabb_node_t;
struct aabb_work_node_t;
class aabb_builder_t;
struct c_item_t;
struct r_proto_t;

struct hmap_cell_t {
  int32_t segment = -1;
  bounds5_t box;
};

class height_map_e : public world_entity_t {
 public:
  height_map_e();
  ~height_map_e() override;

  // The twelve terrain fields, then the world entity's.
  const evalue_def_t* get_evalue_root() const override;
  const char* get_type() const override;
  // No per-frame work.
  void handler() override {}
  // At -10: the segments, the heights, the cells and their tree.
  int init(int code) override;
  // At 0: everything init made.
  void destroy(int code) override;
  void draw() override;
  // The segments are linked by index: nothing points into the entity.
  void mem_move(ptrdiff_t delta) override;
  const level_list_t* get_init_list() const override;
  const level_list_t* get_destroy_list() const override;

  // The cell's centre in samples (integer halves toward zero).
  void cell_centre(int32_t cell, int32_t* x, int32_t* z) const;
  // Heights, cells and tree from the fields; none when a field is out of range.
  void build_terrain();
  void load_heights();
  // True when a cell under node is in the view box; those cells get segments.
  bool visit_cells(aabb_node_t* node, const bounds5_t& view);
  static aabb_node_t* write_cell_leaf(const aabb_work_node_t* leaf, void* context, aabb_builder_t* builder);

  // The height at a sample, limited to the image; 0 without heights.
  float height_at(int32_t col, int32_t row) const;

  // Segment list, most recently used first.
  int32_t newest_segment() const { return newest_; }
  int32_t oldest_segment() const { return oldest_; }
  int32_t listed_count() const { return listed_; }
  // Walks over the cell tree so far (a view that stands still walks once).
  int32_t cell_walks() const { return cell_walks_; }

  enum : int { NAME_SIZE = 64 };

  int32_t map_width = 100;
  int32_t map_height = 100;
  int32_t map_max_elevation = 500;
  int32_t cell_width = 10;
  int32_t cell_height = 10;
  int32_t cell_width_span = 100;
  int32_t cell_height_span = 100;
  int32_t cell_segment_count = 128;
  char height_map_name[NAME_SIZE] = {};
  char material_map_name[NAME_SIZE] = {};
  char material_list_name[NAME_SIZE] = {};
  char color_map_name[NAME_SIZE] = {};
  // Added to every height (cm): where the ground lies under another world's.
  int32_t base_elevation = 0;

  std::vector<hmap_segment_t> segments;
  std::vector<hmap_cell_t> cells;
  aabb_node_t* cell_tree = nullptr;
  std::vector<float> heights;
  uint32_t image_width = 0;
  uint32_t image_height = 0;
  // The one material, with a reference.
  c_item_t* material = nullptr;

  static const evalue_def_t evd_map_width, evd_map_height, evd_map_max_elevation, evd_cell_width, evd_cell_height,
      evd_cell_width_span, evd_cell_height_span, evd_cell_segment_count, evd_height_map_name, evd_material_map_name,
      evd_material_list_name, evd_color_map_name, evd_base_elevation;
  static const level_list_t init_list;
  static const level_list_t destroy_list;

 protected:
  // Hands a proto to the world's queues (the caller keeps its reference).
  virtual void insert_proto(r_proto_t* proto);
  friend void queue_segment(height_map_e& map, hmap_segment_t& segment);

 private:
  // False (logged) when a field would divide by zero or overflow the indices.
  bool fields_valid() const;
  void unlink(int32_t s);
  void push_newest(int32_t s);
  // The world's insert, found once a draw for its protos (null between draws).
  void (*sink_)(void* target, r_proto_t* proto) = nullptr;
  void* sink_target_ = nullptr;
  // Takes a segment for the cell: a free one while there are, else the oldest.
  int32_t take_segment();
  void release_all();

  void* tree_block_ = nullptr;
  // The view box of the last walk over the cell tree and the segments it put
  // at the front of the list, or -1 when the next draw must walk again (the
  // walk built a segment, or the terrain changed). A view that stands still
  // finds the same cells: they are marked again instead of walked to.
  bounds5_t kept_box_{};
  int32_t kept_count_ = -1;
  int32_t visit_pushes_ = 0;
  int32_t visit_builds_ = 0;
  int32_t cell_walks_ = 0;
  int32_t newest_ = -1;
  int32_t oldest_ = -1;
  int32_t listed_ = 0;
};

extern const entity_reg_t height_map_record;
