// The segment's collision: trimeshes over the vertices the render generators
// laid out, boxes for trees, road models and prefab blocks. Every index list
// of a segment lands in one allocation; ODE reads the segment's own vertices.
#include <ode/ode.h>

#include <cstring>
#include <vector>

#include "base/engine_api.h"
#include "base/geom_category.h"
#include "base/item_lock.h"
#include "road/base_ctrl.h"
#include "road/engine_services.h"
#include "road/map/map_records.h"
#include "road/resources/instances.h"
#include "road/resources/prefab_def.h"
#include "road/resources/resource_server.h"
#include "road/segments/segment_local.h"
#include "vx/math.h"
#include "vx/render.h"

namespace {

// The node slots of a prefab edge.
constexpr int32_t prefab_collision_slots = 6;

// A mesh asked for: its indices sit in the plan's shared list from first.
struct mesh_ask_t {
  // Borrowed from the segment, not copied. ODE goes on reading these vertices after the plan is
  // gone.
  const float* vertices;
  int32_t vertex_count;
  // An offset and not a pointer, because the shared list can move while it grows.
  size_t first, count;
  uint32_t category;
  // Used in the error message only.
  const char* what;
};

// Gathers the meshes of one segment, checks each one's indices against its
// vertices, then makes them all over one index allocation.
class mesh_plan_t {
 public:
  mesh_plan_t(segment_t& s, base_ctrl_t* ctrl, edge_t* edge, dSpaceID space)
      : s_(s), ctrl_(ctrl), edge_(edge), space_(space) {}

  // Opens a mesh and returns the shared list for the caller to append to. Indices count from the
  // given vertices pointer, not from the start of the list. Each begin needs its end before the
  // next begin, since end() takes all that was added since as this mesh's own.
  std::vector<uint32_t>& begin(const float* vertices, int32_t vertex_count, uint32_t category, const char* what) {
    asks_.push_back({vertices, vertex_count, indices_.size(), 0, category, what});
    return indices_;
  }
  void end() {
    mesh_ask_t& a = asks_.back();
    a.count = indices_.size() - a.first;
    // A mesh with no vertices or no indices is dropped and its indices are cut off again, so
    // callers can ask without testing for emptiness first.
    if (!a.vertices || a.vertex_count <= 0 || a.count == 0) {
      indices_.resize(a.first);
      asks_.pop_back();
    }
  }
  // To be called once, after the last end(): it replaces the segment's index pointer and makes a
  // geom for each mesh that passes.
  void make() {
    if (asks_.empty()) return;
    // The segment holds the indices because ODE keeps pointers into them; they must stay in place
    // as long as the trimeshes exist.
    s_.collision_indices = static_cast<uint32_t*>(vxapi::mem_sys_alloc(indices_.size() * sizeof(uint32_t)));
    if (!s_.collision_indices) {
      road_error("[road] edge %d: no memory for its collision indices", s_.edge);
      return;
    }
    std::memcpy(s_.collision_indices, indices_.data(), indices_.size() * sizeof(uint32_t));
    for (const mesh_ask_t& a : asks_) {
      const uint32_t* idx = s_.collision_indices + a.first;
      bool ok = true;
      // With 4 vertices an index of 4 already fails. A negative number turned unsigned is huge and
      // fails too.
      for (size_t k = 0; k < a.count && ok; ++k) ok = idx[k] < static_cast<uint32_t>(a.vertex_count);
      if (!ok) {
        road_error("[road] edge %d: its %s collision indexes past its %d vertices; left out", s_.edge, a.what,
                   a.vertex_count);
        // Only this mesh is left out; the others are still made.
        continue;
      }
      dTriMeshDataID data = dGeomTriMeshDataCreate();
      // Both strides are 12 bytes: three floats for a vertex and three 32-bit indices for a
      // triangle.
      dGeomTriMeshDataBuildSingle(data, a.vertices, 12, a.vertex_count, idx, static_cast<int>(a.count), 12);
      dGeomID g = dCreateTriMesh(space_, data, nullptr, ctrl_ ? ctrl_->probe_triangles : nullptr, nullptr);
      // Lets whoever meets the geom find its edge.
      dGeomSetData(g, edge_);
      dGeomSetCategoryBits(g, a.category);
      // Destroying an ODE trimesh geom does not free its data, so the two are recorded separately.
      s_.trimesh_data.append(data);
      s_.geoms.append(g);
    }
  }
  // Makes its geom at once and does not wait for make(). The position is the middle of the box,
  // and a null quaternion leaves it along the axes.
  void box(const float size[3], const float at[3], const dReal* quat, uint32_t category, void* data) {
    dGeomID g = dCreateBox(space_, size[0], size[1], size[2]);
    dGeomSetPosition(g, at[0], at[1], at[2]);
    if (quat) dGeomSetQuaternion(g, quat);
    dGeomSetCategoryBits(g, category);
    dGeomSetData(g, data);
    s_.geoms.append(g);
  }

 private:
  segment_t& s_;
  base_ctrl_t* ctrl_;
  edge_t* edge_;
  dSpaceID space_;
  std::vector<mesh_ask_t> asks_;
  // The indices of all meshes one after another, copied to the segment by make().
  std::vector<uint32_t> indices_;
};

// G(first, W, rows) and its mirror.
void grid(std::vector<uint32_t>& out, int32_t first, int32_t W, int32_t rows, bool mirrored) {
  // Vertices lie in rows + 1 rows of W, and each cell gives two triangles. With first 0, W 3 and
  // one row, the first cell gives 0, 1, 3 and 1, 4, 3. A W of 1 gives nothing.
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t c = 0; c + 1 < W; ++c) {
      const uint32_t a = static_cast<uint32_t>(first + r * W + c), w = static_cast<uint32_t>(W);
      // The mirror covers the same cells with reversed winding, so the front faces the other way.
      if (!mirrored)
        out.insert(out.end(), {a, a + 1, a + w, a + 1, a + w + 1, a + w});
      else
        out.insert(out.end(), {a, a + w, a + 1, a + 1, a + w, a + w + 1});
    }
}

// P(first, n) and its mirror over vertex pairs.
void pairs(std::vector<uint32_t>& out, int32_t first, int32_t n, bool mirrored) {
  // n quads need n + 1 vertex pairs: n = 2 from first 0 reads vertices 0 to 5.
  for (int32_t k = 0; k < n; ++k) {
    const uint32_t b = static_cast<uint32_t>(first + 2 * k);
    if (!mirrored)
      out.insert(out.end(), {b, b + 1, b + 2, b + 2, b + 1, b + 3});
    else
      out.insert(out.end(), {b, b + 2, b + 1, b + 2, b + 3, b + 1});
  }
}

// 16-bit triangles as 32-bit ones, in their own order: the files wind them
// counter-clockwise seen from outside, ODE's front side (a reversed copy
// would leave docks and hulls facing down and in, and wheels fall through).
void widened(std::vector<uint32_t>& out, const uint16_t* in, int32_t count) {
  // One or two indices left over at the end are ignored.
  for (int32_t k = 0; k + 2 < count; k += 3) out.insert(out.end(), {in[k], in[k + 1], in[k + 2]});
}

// The surface kind of a material: pinned while its word is read; 0 without one.
uint32_t surface_of(c_item_t* item) {
  if (!item) return 0;
  const auto* m = static_cast<const material_t*>(citem_acquire(item));
  // A failed acquire has nothing to release.
  if (!m) return 0;
  const uint32_t s = m->surface & GEOM_SURFACE_MASK;
  citem_release(item);
  return s;
}

// Gives 0 for a missing table or part, and a mesh with 0 vertices is then dropped by end().
int32_t count_of(const segment_t& s, int p) {
  return s.part_vertex_counts && p < s.part_count ? s.part_vertex_counts[p] : 0;
}
bool has_packet(const segment_t& s, int p) { return s.part_packets && p < s.part_count && s.part_packets[p]; }
// A part without a proto or material gives 0, which adds nothing to a category.
uint32_t part_surface(const segment_t& s, int p) {
  return s.part_protos && p < s.part_count && s.part_protos[p] ? surface_of(s.part_protos[p]->material) : 0;
}
// Tests the number from below as well, so a side without a layer piece can pass a negative one.
uint32_t piece_surface(const segment_t& s, int32_t k) {
  return s.piece_protos && k >= 0 && k < s.piece_count && s.piece_protos[k] ? surface_of(s.piece_protos[k]->material)
                                                                            : 0;
}

// Solid trees: tall boxes standing on each sprite.
void tree_boxes(segment_t& s, base_ctrl_t* ctrl, mesh_plan_t& plan) {
  const resource_server_t* rs = ctrl ? ctrl->resource_server : nullptr;
  if (!rs || !rs->vegetation_looks) return;
  for (sprite_instance_t* sp : s.sprites) {
    if (!sp || sp->look < 0 || sp->look >= rs->count(RS_VEGETATION_LOOKS)) continue;
    // Vegetation without the solid flag gets no box.
    if (!(rs->vegetation_looks[sp->look].flags & VEGETATION_SOLID)) continue;
    const float size[3] = {100, 1000, 100};
    // Raising the centre by 450 makes the box reach from 50 below the sprite's position to 950
    // above it, so it still meets the ground on uneven terrain.
    const float at[3] = {sp->position[0], sp->position[1] + 450.0f, sp->position[2]};
    plan.box(size, at, nullptr, GEOM_OBSTACLE, nullptr);
  }
}

// Bone boxes: each vertex pair spans one, axis-aligned.
void pair_boxes(mesh_plan_t& plan, const float* v, int32_t n, uint32_t category) {
  // An odd vertex at the end has no partner and is skipped.
  for (int32_t k = 0; k + 1 < n; k += 2) {
    const float* a = v + k * 3;
    const float* b = a + 3;
    float size[3], at[3];
    for (int c = 0; c < 3; ++c) {
      // The two corners may come in either order: 5 and 1 give size 4 and centre 3.
      size[c] = a[c] > b[c] ? a[c] - b[c] : b[c] - a[c];
      at[c] = (a[c] + b[c]) * 0.5f;
    }
    plan.box(size, at, nullptr, category, nullptr);
  }
}

}  // namespace

bool segment_t::build_collision(base_ctrl_t* ctrl, edge_t* e, dxSpace* space) {
  if (!e) return false;
  ctrl_pin_t pin(ctrl);
  bool ok = false;
  // The builders read the arrays, counts and generator words that the geometry build left in the
  // segment, so that build must have run before.
  switch (e->type) {
    case EDGE_BUILDINGS:
      ok = build_buildings_collision(ctrl, e, space);
      break;
    case EDGE_ROAD:
      ok = e->flags & EDGE_TERRAIN ? build_terrain_collision(ctrl, e, space) : build_road_collision(ctrl, e, space);
      break;
    case EDGE_PREFAB:
      ok = build_prefab_collision(ctrl, e, space);
      break;
    case EDGE_MODEL:
      ok = build_model_collision(ctrl, e, space);
      break;
    default:
      break;
  }
  // The geoms were made inside the space.
  const uint8_t bits = SEGMENT_COLLISION_BUILT | SEGMENT_IN_SPACE;
  // Success sets both bits and failure clears both; the other flags are kept.
  flags = static_cast<uint8_t>(ok ? flags | bits : flags & ~bits);
  return ok;
}

bool segment_t::build_terrain_collision(base_ctrl_t* ctrl, edge_t* e, dxSpace* space) {
  mesh_plan_t plan(*this, ctrl, e, space);
  const int32_t S = gen_count;
  // The number of vertices in one terrain row; 0 means there is no grid. The grid has S + 1 rows.
  if (gen_words[0] != 0) {
    grid(plan.begin(part_positions[13], count_of(*this, 13), GEOM_TERRAIN, "terrain grid"), 0, gen_words[0], S, false);
    plan.end();
  }
  if (gen_words[2] != 0 && railing_collision_indices[0]) {
    std::vector<uint32_t>& out = plan.begin(part_positions[11], count_of(*this, 11), GEOM_STATIC, "railing");
    // The railing's triangles were listed by the generator and are copied as they are;
    // gen_words[2] is their index count.
    out.insert(out.end(), railing_collision_indices[0], railing_collision_indices[0] + gen_words[2]);
    plan.end();
  }
  plan.make();
  return true;
}

bool segment_t::build_road_collision(base_ctrl_t* ctrl, edge_t* e, dxSpace* space) {
  mesh_plan_t plan(*this, ctrl, e, space);
  const int32_t S = gen_count;
  // Vertices per terrain row on the right and on the left; 0 means that side has no terrain, and
  // then no wall either.
  const int32_t WR = gen_words[0], WL = gen_words[1];
  const bool walls = !(e->flags & EDGE_NO_BOUNDARY);
  const int32_t grid_count = count_of(*this, 13), wall_count = count_of(*this, 14);
  if (WR != 0) {
    // The surface kind of the side's material is added to the terrain category.
    grid(plan.begin(part_positions[13], grid_count, GEOM_TERRAIN + piece_surface(*this, side_layer_parts[0]),
                    "right terrain"),
         0, WR, S, false);
    plan.end();
    if (walls) {
      pairs(plan.begin(part_positions[14], wall_count, GEOM_OBSTACLE, "right wall"), 0, S, false);
      plan.end();
    }
  }
  // The positions are tested here because a null pointer with an offset added would no longer look
  // null to end().
  if (WL != 0 && part_positions[13]) {
    // The left rows follow the right ones in the same part. With WR = 4 and S = 10 they start at
    // vertex 44. Pointer and count are both moved, so the indices start at 0 again and are checked
    // against the left side alone.
    const int32_t right = WR * (S + 1);
    grid(plan.begin(part_positions[13] + right * 3, grid_count - right,
                    GEOM_TERRAIN + piece_surface(*this, side_layer_parts[1]), "left terrain"),
         0, WL, S, true);
    plan.end();
    if (walls && part_positions[14]) {
      // The right wall takes S + 1 pairs, so with S = 10 the left one starts at vertex 22.
      const int32_t from = 2 * S + 2;
      pairs(plan.begin(part_positions[14] + from * 3, wall_count - from, GEOM_OBSTACLE, "left wall"), 0, S, true);
      plan.end();
    }
  }
  // The surface: parts 10, 0, 1 and 2 lie one after another.
  const bool with7 = has_packet(*this, 7);
  // The vertices run on from part 10 into parts 0 and 1, so one mesh spans them and the indices
  // below count from the start of part 10. A change in the size or order of those parts breaks
  // these formulas.
  if (has_packet(*this, 10)) {
    std::vector<uint32_t>& t = plan.begin(part_positions[10],
                                          count_of(*this, 10) + count_of(*this, 0) + count_of(*this, 1),
                                          GEOM_ROAD_SURFACE, "surface");
    auto tri = [&](int32_t a, int32_t b, int32_t c) {
      t.insert(t.end(), {static_cast<uint32_t>(a), static_cast<uint32_t>(b), static_cast<uint32_t>(c)});
    };
    // Each step joins cross-section i to the next with two triangles per strip. Where a formula
    // has - 2 * i, that row is stored in the opposite direction: with S = 10, 20 * S - 2 * i + 32
    // goes 232, 230 and so on.
    for (int32_t i = 0; i < S; ++i) {
      tri(2 * i + 1, 12 * S + 2 * i + 22, 2 * i + 3);
      tri(2 * i + 3, 12 * S + 2 * i + 22, 12 * S + 2 * i + 24);
      tri(8 * S + 2 * i + 17, 8 * S + 2 * i + 19, 14 * S + 2 * i + 25);
      tri(14 * S + 2 * i + 25, 8 * S + 2 * i + 19, 14 * S + 2 * i + 27);
      // With part 7 the middle is two strips, and the part's own mesh is added further down.
      // Without it one strip closes the gap directly, for S = 10 and i = 0 between vertices 48 and
      // 96.
      if (with7) {
        tri(4 * S + 2 * i + 8, 4 * S + 2 * i + 10, 16 * S + 2 * i + 27);
        tri(16 * S + 2 * i + 27, 4 * S + 2 * i + 10, 16 * S + 2 * i + 29);
        tri(8 * S + 2 * i + 16, 20 * S - 2 * i + 32, 8 * S + 2 * i + 18);
        tri(8 * S + 2 * i + 18, 20 * S - 2 * i + 32, 20 * S - 2 * i + 30);
      } else {
        tri(4 * S + 2 * i + 8, 4 * S + 2 * i + 10, 8 * S + 2 * i + 16);
        tri(8 * S + 2 * i + 16, 4 * S + 2 * i + 10, 8 * S + 2 * i + 18);
      }
    }
    plan.end();
  } else {
    // Part 2 joins the mesh only when it has a packet; its vertices are then counted too, or the
    // index check would reject the mesh.
    const bool with2 = has_packet(*this, 2);
    std::vector<uint32_t>& t =
        plan.begin(part_positions[0], count_of(*this, 0) + count_of(*this, 1) + (with2 ? count_of(*this, 2) : 0),
                   GEOM_ROAD_SURFACE + part_surface(*this, 3), "surface");
    auto tri = [&](int32_t a, int32_t b, int32_t c) {
      t.insert(t.end(), {static_cast<uint32_t>(a), static_cast<uint32_t>(b), static_cast<uint32_t>(c)});
    };
    for (int32_t i = 0; i < S; ++i) {
      // With part 2 there are two strips, otherwise one across the whole width. For S = 10 and i =
      // 0 that one gives 23, 0, 25 and 25, 0, 2.
      if (with2) {
        tri(4 * S + 2 * i + 5, 2 * i, 4 * S + 2 * i + 7);
        tri(4 * S + 2 * i + 7, 2 * i, 2 * i + 2);
        tri(2 * S + 2 * i + 5, 8 * S - 2 * i + 9, 8 * S - 2 * i + 7);
        tri(2 * S + 2 * i + 3, 8 * S - 2 * i + 9, 2 * S + 2 * i + 5);
      } else {
        tri(2 * S + 2 * i + 3, 2 * i, 2 * S + 2 * i + 5);
        tri(2 * S + 2 * i + 5, 2 * i, 2 * i + 2);
      }
    }
    plan.end();
  }
  if (with7) {
    const int32_t n = count_of(*this, 7);
    // The category is the material's surface kind alone, with no base category added.
    std::vector<uint32_t>& t = plan.begin(part_positions[7], n, part_surface(*this, 7), "centre strip");
    // Each quad uses two neighbouring vertex pairs: 6 vertices give quads at k = 0 and 2.
    for (int32_t k = 0; k + 3 < n; k += 2) {
      const uint32_t u = static_cast<uint32_t>(k);
      t.insert(t.end(), {u, u + 2, u + 1, u + 1, u + 2, u + 3});
    }
    plan.end();
  }
  const resource_server_t* rs = ctrl ? ctrl->resource_server : nullptr;
  for (int side = 0; side < 2; ++side) {
    // Words 2 and 3 hold the railing index counts, right then left, matching parts 11 and 12.
    const int32_t n = gen_words[2 + side];
    if (n == 0 || !railing_collision_indices[side]) continue;
    // As a signed 16-bit number 65535 reads as -1, so the range test turns it away.
    const int16_t look = static_cast<int16_t>(side ? e->road.left.railing : e->road.right.railing);
    // The look's flag decides between a static and a terrain geom. A look outside the table counts
    // as not solid, but its mesh is still made.
    const bool solid = rs && rs->railing_looks && look >= 0 && look < rs->count(RS_RAILING_LOOKS) &&
                       (rs->railing_looks[look].flags & RAILING_LOOK_FLAG);
    std::vector<uint32_t>& out = plan.begin(part_positions[11 + side], count_of(*this, 11 + side),
                                            solid ? GEOM_STATIC : GEOM_TERRAIN, side ? "left railing" : "right railing");
    out.insert(out.end(), railing_collision_indices[side], railing_collision_indices[side] + n);
    plan.end();
  }
  plan.make();
  tree_boxes(*this, ctrl, plan);
  if (rs && rs->road_models && objects)
    for (int32_t k = 0; k < object_count; ++k) {
      placed_instance_t* inst = objects[k];
      if (!inst || inst->index < 0 || inst->index >= rs->count(RS_ROAD_MODELS)) continue;
      const road_model_t& m = rs->road_models[inst->index];
      // A model narrower than 1 gets no box; the negated test also skips a width that is not a
      // number.
      if (!(m.box_width >= 1.0f)) continue;
      const float size[3] = {m.box_width, 1000, m.box_depth};
      // The same height and lift as the tree boxes, from 50 below to 950 above, but turned with
      // the instance.
      const float at[3] = {inst->position[0], inst->position[1] + 450.0f, inst->position[2]};
      // ODE expects w first.
      const dReal q[4] = {inst->orientation.w, inst->orientation.x, inst->orientation.y, inst->orientation.z};
      plan.box(size, at, q, GEOM_OBSTACLE, e);
    }
  return true;
}

bool segment_t::build_buildings_collision(base_ctrl_t* ctrl, edge_t* e, dxSpace* space) {
  mesh_plan_t plan(*this, ctrl, e, space);
  const int32_t n = count_of(*this, 0);
  // An edge that got no buildings, or none with collision vertices, counts as built without geoms.
  if (n <= 0 || !part_positions[0]) return true;
  // The entry after the last piece. It was carved because there are collision vertices, so the
  // test of n has to come first.
  const int32_t hull = piece_index_counts ? piece_index_counts[piece_count] : 0;
  if (hull > 0 && piece_indices && piece_indices[piece_count]) {
    widened(plan.begin(part_positions[0], n, GEOM_STATIC, "buildings"), piece_indices[piece_count], hull);
    plan.end();
    plan.make();
    return true;
  }
  // Without triangles the vertices are read as corner pairs of boxes.
  pair_boxes(plan, part_positions[0], n, GEOM_OBSTACLE);
  return true;
}

bool segment_t::build_prefab_collision(base_ctrl_t* ctrl, edge_t* e, dxSpace* space) {
  mesh_plan_t plan(*this, ctrl, e, space);
  // Without a definition the parts are still built, with flags taken as 0; the boundary and the
  // boxes are skipped.
  const prefab_def_t* pd = ctrl ? ctrl->get_edge_prefab(e) : nullptr;
  // Piece i and part i belong together, hence the two limits.
  for (int32_t i = 0; i < piece_count && i < part_count; ++i) {
    const int32_t count = piece_index_counts ? piece_index_counts[i] : 0;
    if (count == 0 || !piece_indices || !piece_indices[i]) continue;
    const uint32_t part_flags = pd && i < pd->part_count ? pd->parts[i].flags : 0;
    if (part_flags & PREFAB_PART_NO_COLLISION) continue;
    // Parts that exist for collision alone are static; for the others the material's surface kind
    // is the category.
    const uint32_t category = part_flags & PREFAB_PART_COLLISION_ONLY ? GEOM_STATIC : part_surface(*this, i);
    widened(plan.begin(part_positions[i], count_of(*this, i), category, "prefab part"), piece_indices[i], count);
    plan.end();
  }
  // The boundary pairs of the terrain strips, after the last part.
  if (pd && pd->nodes && !(e->flags & EDGE_NO_BOUNDARY) && part_count > 0 && part_positions[part_count]) {
    const int32_t Nc = pd->node_count;
    // Brings the origin into 0 to Nc - 1 for negative values too: -1 with 4 nodes gives 3.
    const int32_t rotation = Nc > 0 ? ((e->prefab.origin % Nc) + Nc) % Nc : 0;
    // A node has boundary vertices only if its slot carries terrain quads. Both loops below ask
    // this function, so the total and the offsets agree.
    auto pair_count = [&](int32_t j) {
      const prefab_node_t& node = pd->nodes[(rotation + j) % Nc];
      const bool stepped = j < prefab_collision_slots && prefab_slot_quad_count(e->prefab.slot_terrain[j]) > 0;
      return node.boundary_count > 0 && node.boundary && stepped ? node.boundary_count : 0;
    };
    int32_t wall_vertices = 0;
    // Two vertices for each boundary pair.
    for (int32_t j = 0; j < Nc; ++j) wall_vertices += 2 * pair_count(j);
    std::vector<uint32_t>& t =
        plan.begin(part_positions[part_count], wall_vertices, GEOM_OBSTACLE, "prefab boundary");
    int32_t base = 0;
    for (int32_t j = 0; j < Nc; ++j) {
      const int32_t n = pair_count(j);
      if (n == 0) continue;
      // n pairs make n - 1 quads, and strips of neighbouring nodes are not joined. A node with 5
      // pairs uses vertices 0 to 9, and the next starts at 10.
      pairs(t, base, n - 1, false);
      base += 2 * n;
    }
    plan.end();
  }
  plan.make();
  if (pd)
    for (int32_t k = 0; k < pd->box_count; ++k) {
      const prefab_box_t& b = pd->boxes[k];
      float at[3], turn[16], placed[16];
      // Boxes are given in the prefab's own space. The position goes through its matrix, and the
      // orientation is multiplied with it as a matrix, then turned back into a quaternion for ODE.
      _mult_point_matrix(at, b.position, prefab_matrix);
      b.orientation.get_matrix(turn);
      mult_matrix_matrix_no(placed, turn, prefab_matrix);
      orvex::quat_t q;
      q.set_matrix(placed);
      const dReal dq[4] = {q.w, q.x, q.y, q.z};
      plan.box(b.size, at, dq, GEOM_STATIC, nullptr);
    }
  tree_boxes(*this, ctrl, plan);
  return true;
}

// Parts 0 and 1 hold the placed "coll" and "wcoll" vertices; their triangles
// are the model's own.
bool segment_t::build_model_collision(base_ctrl_t* ctrl, edge_t* e, dxSpace* space) {
  const resource_server_t* rs = ctrl ? ctrl->resource_server : nullptr;
  const model_look_t* look =
      rs && rs->model_looks && e->look >= 0 && e->look < rs->count(RS_MODEL_LOOKS) ? &rs->model_looks[e->look] : nullptr;
  const model_def_t* m =
      look && rs->models && look->model >= 0 && look->model < rs->count(RS_MODELS) ? &rs->models[look->model] : nullptr;
  // No model means nothing to collide with, which is not a failure.
  if (!m) return true;
  mesh_plan_t plan(*this, ctrl, e, space);
  const collision_mesh_t& coll = m->meshes[COLL_MESH];
  const collision_mesh_t& wcoll = m->meshes[WCOLL_MESH];
  const int32_t nc = count_of(*this, 0), nw = count_of(*this, 1);
  // A first mesh with vertices but no triangles is read as box corner pairs. The second mesh has
  // no such fallback and is skipped without triangles.
  const bool coll_boxes = nc > 0 && part_positions[0] && !(coll.index_count > 0 && coll.triangles);
  if (nc > 0 && !coll_boxes) {
    std::vector<uint32_t>& t = plan.begin(part_positions[0], nc, GEOM_STATIC, "model coll");
    // These indices count from the mesh's first vertex, which is the first vertex of the part, so
    // they need no offset.
    t.insert(t.end(), coll.triangles, coll.triangles + coll.index_count);
    plan.end();
  }
  if (nw > 0 && wcoll.index_count > 0 && wcoll.triangles) {
    std::vector<uint32_t>& t = plan.begin(part_positions[1], nw, GEOM_TERRAIN, "model wcoll");
    t.insert(t.end(), wcoll.triangles, wcoll.triangles + wcoll.index_count);
    plan.end();
  }
  plan.make();
  // The boxes count as terrain, while the same mesh given as triangles is static.
  if (coll_boxes) pair_boxes(plan, part_positions[0], nc, GEOM_TERRAIN);
  return true;
}
