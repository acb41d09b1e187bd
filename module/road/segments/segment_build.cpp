// The build dispatch and the generators of buildings and model edges.
#include <cmath>
#include <cstring>

#include "base/item_lock.h"
#include "road/base_ctrl.h"
#include "road/engine_services.h"
#include "road/resources/resource_server.h"
#include "road/segments/segment.h"
#include "road/segments/segment_local.h"
#include "vx/render.h"

namespace {

// Part slots 0 to 13, shared by buildings and model segments. Slot 13 takes the drawn vertices,
// slot 0 the collision vertices, and a model puts a second collision mesh in slot 1; these
// generators fill no others.
constexpr int32_t building_parts = 14;
constexpr int32_t render_part = 13;
// Bounds the counting loop when the models are very short for the edge: the 10001st building fails
// the build.
constexpr int32_t max_buildings = 10000;
constexpr float min_buildings_length = 200.0f;
// Distinct materials of one edge; each becomes a piece.
constexpr int32_t max_pieces = 64;
constexpr uint32_t model_sound_flags = 5;
constexpr uint32_t model_sound_flags_second = 13;
constexpr intptr_t world_sound_tag = 10;

using orvex::vec_t;

// The horizontal normal of a tangent. The tangent's y is dropped, so the result stays level on a
// slope; a tangent of (0, 0, 1) gives (-1, 0, 0).
vec_t side_of(const vec_t& t) { return vec_t(-t.z, 0.0f, t.x).normalized(); }

// Piece numbers by material index, in the order the materials are first met.
struct piece_map_t {
  // Only the first count entries are set.
  int32_t materials[max_pieces];
  int32_t count = 0;

  // -1 when there is no room for one more.
  int32_t piece_of(int32_t material) {
    // A material met before keeps its number, so later passes over the same parts get the same
    // pieces: materials 7, 3, 7 give 0, 1, 0.
    for (int32_t i = 0; i < count; ++i)
      if (materials[i] == material) return i;
    // Tested after the search, so a full map still answers for the materials it holds.
    if (count == max_pieces) return -1;
    materials[count] = material;
    return count++;
  }
};

// A box that starts inside out, so the first point replaces both corners on each axis: x = 5 is
// below 1e8 and above -1e8. Points must be in their final place before they are added, as
// make_pieces turns the box into the piece's sphere.
struct piece_bounds_t {
  float lo[3] = {1e8f, 1e8f, 1e8f};
  float hi[3] = {-1e8f, -1e8f, -1e8f};
  void extend(const float p[3]) {
    for (int a = 0; a < 3; ++a) {
      if (p[a] < lo[a]) lo[a] = p[a];
      if (p[a] > hi[a]) hi[a] = p[a];
    }
  }
};

// May give null. The callers check the two front nodes themselves and leave the test of the back
// nodes to place_back_node.
node_t* node_at(base_ctrl_t* ctrl, int32_t i) { return slot_node_of(ctrl, i, false); }

// Places a back node behind the front line, facing along side (or against
// it when the node is flipped).
void place_back_node(node_t* n, const vec_t& p, const vec_t& side) {
  // A missing back node is passed over without failing the build.
  if (!n) return;
  p.store(n->position);
  const vec_t d = (n->flags & NODE_FLIPPED) ? -side : side;
  d.store(n->direction);
}

// The pieces' index packets and protos over part 13, and their spheres.
void make_pieces(segment_t& s, const piece_map_t& map, c_item_t* const* materials, int32_t material_count,
                 const piece_bounds_t* bounds) {
  // All pieces draw from this one vertex packet and differ in indices and material, so the packet
  // must be stored in the part before make_pieces runs.
  r_packet_t* vertices = s.part_packets[render_part];
  for (int32_t p = 0; p < map.count; ++p) {
    // The packet is given the segment and the piece number, not the index data itself.
    s.piece_index_packets[p] = vxapi::gfx_alloc_packet(&segment_ipd, &s, p);
    r_proto_t* proto = vxapi::gfx_alloc_proto();
    // Without a proto the piece keeps a null entry, but its sphere is still worked out below.
    // Readers of piece_protos have to test for null.
    if (proto) {
      proto->flags2 = 0;
      proto->set_vpacket(0, vertices);
      proto->set_ipacket(s.piece_index_packets[p]);
      const int32_t m = map.materials[p];
      // A missing table or an index at or past its end gives the proto a null material.
      proto->set_material(materials && m >= -1 && m < material_count ? materials[m] : nullptr);
      proto->draw = GFX_DRAW_TRIANGLES;
    }
    s.piece_protos[p] = proto;
    const piece_bounds_t& b = bounds[p];
    // The sphere is centred on the box and reaches its corners. A box from (0, 0, 0) to (6, 8, 0)
    // gives centre (3, 4, 0) and radius 5.
    vec_t lo(b.lo), hi(b.hi);
    const vec_t c = (lo + hi) * 0.5f;
    c.store(s.piece_centres[p]);
    s.piece_radii[p] = (hi - c).length();
  }
}

// The arrays every buildings and model segment carves after its parts.
struct piece_arrays_t {
  int32_t pieces;
  int32_t index_entries;  // pieces, or one more for the collision indices
};

// Runs in the measuring pass and again in the carving pass, so the takes must have the same sizes
// and order both times. The pointers stored by the first pass are replaced by the second.
void carve_pieces(block_carver_t& c, segment_t& s, const piece_arrays_t& a) {
  const size_t n = static_cast<size_t>(a.pieces);
  const size_t e = static_cast<size_t>(a.index_entries);
  s.piece_protos = c.take<r_proto_t*>(n);
  // With one entry more than there are pieces, the last count and index pointer belong to the
  // collision triangles.
  s.piece_index_counts = c.take<int32_t>(e);
  s.piece_indices = c.take<uint16_t*>(e);
  s.piece_index_packets = c.take<r_packet_t*>(n);
  // One flat run of floats seen as rows of three: the centre of piece p starts at float 3 * p.
  s.piece_centres = reinterpret_cast<float (*)[3]>(c.take<float>(3 * n));
  s.piece_radii = c.take<float>(n);
  // Leaves out the extra collision entry, so loops over the drawn pieces stop before it.
  // build_buildings_collision finds that entry at piece_index_counts[piece_count].
  s.piece_count = a.pieces;
}

}  // namespace

// ---- dispatch ----

bool segment_t::build(base_ctrl_t* ctrl, edge_t* e, bool no_edge) {
  // Tested before the release, so a null edge leaves the segment's present geometry alone.
  if (!e) return false;
  // Held to the end of the function, so it spans the release, the generator and the hooks.
  ctrl_pin_t pin(ctrl);
  if (no_edge) edge = -1;
  // With no_edge the number is already -1 here. Otherwise the release still sees the edge the
  // segment was built for, and the new number is stored further down.
  release(ctrl);
  shadow_map = nullptr;
  int32_t index = -1;
  c_item_t* shadow_item = nullptr;
  if (!no_edge) {
    index = edge_index_of(ctrl, e);
    const resource_server_t* rs = ctrl ? ctrl->resource_server : nullptr;
    // Only the first live city is asked for a shadow.
    const int32_t* city_item = ctrl ? ctrl->live_cities.first() : nullptr;
    if (rs && rs->cities && city_item && *city_item >= 0 && *city_item < ctrl->map.item_array.count()) {
      const misc_item_t& city = ctrl->map.item_array[*city_item];
      // Parameter 4 of the city item picks its definition; 1 and 2 are the width and depth of its
      // square.
      const int32_t def = static_cast<int32_t>(item_param(city, 4));
      const int32_t width = static_cast<int32_t>(item_param(city, 1));
      const int32_t depth = static_cast<int32_t>(item_param(city, 2));
      // A city square of no size has no shadow map (its scale would be infinite).
      c_item_t* item = def >= 0 && def < rs->count(RS_CITIES) ? rs->cities[def].shadow : nullptr;
      // shadow_item is set only after a successful acquire, so the release at the end matches it
      // exactly.
      if (item && width != 0 && depth != 0)
        if (const auto* image = static_cast<const grey_image_t*>(citem_acquire(item))) {
          shadow_item = item;
          // The city's point is the middle of the square, and the origin is its low corner. With x
          // = 10000 and width 4000 the origin is 8000 and the scale 1/4000, so a vertex at 11000
          // falls at 0.75 of the width.
          shadow_origin_x = city.points[0][0] - static_cast<float>(width / 2);
          shadow_origin_z = city.points[0][2] - static_cast<float>(depth / 2);
          shadow_scale_x = 1.0f / static_cast<float>(width);
          shadow_scale_z = 1.0f / static_cast<float>(depth);
          shadow_map = grey_image_pixels(image);
        }
    }
    // Stored before the generator runs and taken back below if it fails.
    edge = index;
  }
  bool ok = false;
  // An unknown type leaves ok false and kind unchanged.
  switch (e->type) {
    case EDGE_BUILDINGS:
      kind = SEGMENT_BUILDINGS;
      ok = build_buildings(ctrl, e);
      break;
    case EDGE_ROAD:
      // Road edges come in two forms: with the terrain flag they go to a generator of their own,
      // which is not told about no_edge.
      if (e->flags & EDGE_TERRAIN) {
        kind = SEGMENT_TERRAIN;
        ok = build_terrain(ctrl, e);
      } else {
        kind = SEGMENT_ROAD;
        ok = build_road(ctrl, e, no_edge);
      }
      break;
    case EDGE_PREFAB:
      kind = SEGMENT_PREFAB;
      ok = build_prefab(ctrl, e, no_edge);
      break;
    case EDGE_MODEL:
      kind = SEGMENT_MODEL;
      ok = build_model(ctrl, e, no_edge);
      break;
    default:
      break;
  }
  if (!no_edge) {
    // A failed segment names no edge.
    if (!ok) edge = -1;
    // Only a segment that exists is announced, with an index that names its
    // edge: a failed build has nothing for the release hook to undo.
    if (ok && index >= 0 && ctrl) {
      if (kind == SEGMENT_ROAD) ctrl->on_road_segment_built(e, index);
      if (kind == SEGMENT_PREFAB) ctrl->on_prefab_segment_built(e, index);
    }
  }
  // Reached on success and failure alike. It has to follow the generators, since shadow_map points
  // into this item's image.
  if (shadow_item) citem_release(shadow_item);
  // The samples are only read while the build runs.
  shadow_map = nullptr;
  return ok;
}


// ---- buildings ----

namespace {

// One buildings edge's build: what the stages share, from counting the
// buildings that fill the edge to the back corners they leave. Each stage
// runs once, in the order of run(); a failure puts the back corners behind
// the front line.
class buildings_build_t : edge_build_t {
 public:
  buildings_build_t(segment_t& s, base_ctrl_t* ctrl, edge_t* e) : edge_build_t(s, ctrl, e, false) {}

  // Checks the input, counts the buildings, numbers the materials, allocates once, then fills. The
  // filling stages trust the sizes found earlier, so the counting and the laying must walk the
  // same looks and parts.
  bool run() {
    n0 = node_at(ctrl, e->nodes[0]);
    n1 = node_at(ctrl, e->nodes[1]);
    // This exit does not go through failure(), which reads the direction of n0.
    if (!n0 || !n1) {
      road_error("[road] buildings edge %d has no end nodes", index);
      return false;
    }
    p0 = vec_t(n0->position), p1 = vec_t(n1->position);
    ((p0 + p1) * 0.5f).store(s.centre);
    L = e->buildings.length;
    // Written as a negated comparison so that a length that is not a number fails too.
    if (!(L >= min_buildings_length)) return failure(false);
    if (!rs.building_schemes || e->look < 0 || e->look >= rs.count(RS_BUILDING_SCHEMES)) {
      road_error("[road] buildings edge %d: building scheme %d does not exist", index, e->look);
      return failure(false);
    }
    scheme = &rs.building_schemes[e->look];
    // The cast to unsigned brings negative seeds into 0 to 63 as well: -1 becomes 4294967295, and
    // that modulo 64 is 63.
    seed = static_cast<int32_t>(static_cast<uint32_t>(e->buildings.seed) % 64u);
    // A second position in the random table, for the texture shifts, apart from the one that picks
    // looks. Seed 40 gives 80 % 64 = 16.
    q = (2 * seed) % 64;
    if (!count_buildings()) return failure(false);
    // No building fits when the first one overshoots too far: length 200 with a building of 1000
    // overshoots by 800, more than 650, and it is dropped. The edge then succeeds without
    // geometry.
    if (count == 0) return failure(true);
    // Pieces index part 13 with 16-bit indices, the collision part 0 too.
    if (V > 65536 || E > 65536) {
      road_error("[road] buildings edge %d: %lld vertices do not fit 16-bit indices", index,
                 static_cast<long long>(V > E ? V : E));
      return failure(false);
    }
    if (!map_pieces()) return failure(false);
    s.gen_count = count;
    if (!alloc_geometry(s, [this](block_carver_t& c) { carve(c); })) {
      road_error("[road] buildings edge %d: no memory for its geometry", index);
      return failure(false);
    }
    // Stores the vertex packet of part 13 that make_pieces reads below.
    publish_parts();
    lay_buildings();
    collision_indices();
    // The map's back corners follow the buildings (documented: streaming rewrites these nodes).
    place_back_node(node_at(ctrl, e->nodes[3]), prev_p - prev_side * model_of(look_of(count - 1))->width, prev_side);
    // Node 2 stands behind the start of the row and node 3 behind its end, each at the depth of
    // the building next to it. That is why the first frame is kept while prev_p has moved on to
    // the last.
    place_back_node(node_at(ctrl, e->nodes[2]), first_p - first_side * model_of(look_of(0))->width, first_side);
    // Comes after the laying, which fills the bounds.
    make_pieces(s, map, rs.building_materials, rs.count(RS_BUILDING_MATERIALS), bounds);
    return true;
  }

 private:
  // Puts both back corners 2000 units behind the front line and hands back the result it was
  // given, so an empty edge can still report success. Both corners use the start node's direction.
  // For a direction of (0, 0, 1) the side is (-1, 0, 0), so the corners move by +2000 in x.
  bool failure(bool ok) {
    const vec_t side = vec_t(-n0->direction[2], 0.0f, n0->direction[0]).normalized();
    road_message("<%f %f %f>", static_cast<double>(n0->direction[0]), static_cast<double>(n0->direction[1]),
                 static_cast<double>(n0->direction[2]));
    const vec_t offset = side * 2000.0f;
    place_back_node(node_at(ctrl, e->nodes[3]), p1 - offset, side);
    place_back_node(node_at(ctrl, e->nodes[2]), p0 - offset, side);
    return ok;
  }

  // Depends only on i and on values fixed before counting, so each stage gets the same look for
  // the same building. The table position wraps at 64, so the choices repeat along a long row.
  const building_look_t* look_of(int32_t i) const {
    int32_t look = -1;
    // The edge may name the look of its first building; -1 means it does not. A named look outside
    // the table gives null, which makes count_buildings fail.
    if (i == 0 && e->buildings.first_look != -1) {
      look = e->buildings.first_look;
    } else {
      // A table value of 0.5 with 5 looks gives 2.5, cut to looks[2].
      const int32_t at = static_cast<int32_t>(segment_random_table[(i + seed) % 64] * scheme->look_count);
      // Checked against the scheme's own count and against the size of its array.
      if (at >= 0 && at < static_cast<int32_t>(scheme->look_count) && at < SCHEME_LOOKS) look = scheme->looks[at];
    }
    return look >= 0 && look < rs.count(RS_BUILDING_LOOKS) ? &rs.building_looks[look] : nullptr;
  }

  // Takes the null of look_of and passes it on. Once count_buildings has succeeded, each counted
  // building has a model, so the later stages use the result without a test.
  const building_model_t* model_of(const building_look_t* l) const {
    return l && l->model >= 0 && l->model < rs.count(RS_BUILDING_MODELS) ? &rs.building_models[l->model] : nullptr;
  }

  // Count the buildings that fill the length, with their vertex totals.
  bool count_buildings() {
    float last_length = 0.0f;
    while (total < L) {
      const building_model_t* m = model_of(look_of(count));
      // A scheme without looks or a look without a model would never fill the
      // edge; a model of no length neither.
      if (!m || !(m->length > 0.0f)) {
        road_error("[road] buildings edge %d: building %d of scheme %s has no model of any length", index, count,
                   scheme->name);
        return false;
      }
      // The totals move together with count, because they size the allocation.
      total += m->length;
      V += m->total_vertices;
      E += m->coll_vertex_count;
      EI += m->coll_index_count;
      last_length = m->length;
      if (++count > max_buildings) return false;
    }
    // Keeps the last building unless it sticks out by more than 65% of its length. With length
    // 1000 and buildings of 300, four reach 1200; the excess of 200 is over 195, so three remain
    // and are stretched. With length 1010 the excess is 190 and four stay, squeezed.
    if (total - L > 0.65 * last_length) {
      const building_model_t* m = model_of(look_of(count - 1));
      total -= m->length;
      V -= m->total_vertices;
      E -= m->coll_vertex_count;
      EI -= m->coll_index_count;
      --count;
    }
    return true;
  }

  // A piece for each material met, and the indices each takes.
  bool map_pieces() {
    // This first pass only hands out piece numbers and is the one place where the map can run
    // full.
    for (int32_t i = 0; i < count; ++i) {
      const building_look_t* look = look_of(i);
      const building_model_t* m = model_of(look);
      for (int32_t k = 0; k < m->part_count; ++k)
        if (map.piece_of(look->materials[k]) < 0) {
          road_error("[road] buildings edge %d uses more than %d materials", index, max_pieces);
          return false;
        }
    }
    // Every material is in the map by now, so piece_of cannot return -1 here or while laying.
    for (int32_t i = 0; i < count; ++i) {
      const building_look_t* look = look_of(i);
      const building_model_t* m = model_of(look);
      for (int32_t k = 0; k < m->part_count; ++k)
        piece_sizes[map.piece_of(look->materials[k])] += m->parts[k].index_count;
    }
    return true;
  }

  // The one allocation: measured by a pass without a base, then carved.
  void carve(block_carver_t& c) {
    const int32_t P = map.count;
    // The extra entry exists only with collision vertices: three materials then make four index
    // entries, the last for collision.
    const piece_arrays_t arrays{P, E > 0 ? P + 1 : P};
    // This call carves outside take(), so the offset is moved by hand with the size it returns. In
    // the measuring pass it gets a null base.
    const size_t used = s.carve_part_arrays(c.base ? c.base + c.offset : nullptr, building_parts, 0);
    c.offset += used;
    carve_pieces(c, s, arrays);
    coll_positions = c.take<float>(static_cast<size_t>(E) * 3);
    // Taken in both passes but stored further down, since piece_indices has no memory while
    // measuring.
    uint16_t* coll_indices = c.take<uint16_t>(static_cast<size_t>(EI));
    positions = c.take<float>(static_cast<size_t>(V) * 3);
    normals = c.take<float>(static_cast<size_t>(V) * 3);
    uvs = c.take<float>(static_cast<size_t>(V) * 2);
    for (int32_t p = 0; p < P; ++p) {
      uint16_t* data = c.take<uint16_t>(static_cast<size_t>(piece_sizes[p]));
      // The pointer table exists only in the pass with a base.
      if (c.base) s.piece_indices[p] = data;
    }
    // The collision count is final here. The counts of the drawn pieces are left for lay_building,
    // which uses them as write positions and needs them to start at zero.
    if (c.base && E > 0) {
      s.piece_indices[P] = coll_indices;
      s.piece_index_counts[P] = static_cast<int32_t>(EI);
    }
  }

  // Needs the pointers of the carving pass. The narrowing of V and E loses nothing, as run() has
  // limited both to 65536.
  void publish_parts() {
    s.part_positions[0] = coll_positions;
    s.part_vertex_counts[0] = static_cast<int32_t>(E);
    s.part_positions[render_part] = positions;
    s.part_normals[render_part] = normals;
    s.part_uvs[render_part] = uvs;
    s.part_vertex_counts[render_part] = static_cast<int32_t>(V);
    s.part_packets[render_part] = vxapi::gfx_alloc_packet(&segment_vpd_textured, &s, render_part);
  }

  // Lay the buildings between consecutive frames of the curve.
  void lay_buildings() {
    // The node directions become curve tangents of a third of the edge's length.
    const vec_t t0 = vec_t(n0->direction) * (L / 3.0f), t1 = vec_t(n1->direction) * (L / 3.0f);
    // Stretches or squeezes the row to fill the edge: three buildings of 300 on a length of 1000
    // get a factor of about 1.11.
    const float scale = static_cast<float>(L / total);
    double acc = 0.0;
    // There is one frame more than there are buildings, as building i - 1 lies between frames i -
    // 1 and i.
    for (int32_t i = 0; i <= count; ++i) {
      // The last frame is set to exactly 1, so rounding in acc cannot move the row's end off the
      // end node.
      const float t = i == count ? 1.0f : static_cast<float>(acc / L);
      float pt[3], tg[3];
      smooth_curve(p0.data(), t0.data(), p1.data(), t1.data(), t, pt, tg);
      const vec_t P_i(pt), T_i(tg);
      const vec_t side_i = side_of(T_i);
      // Must come before the prev_ values are overwritten below, since they are the start of this
      // building.
      if (i > 0) lay_building(i - 1, P_i, side_i);
      if (i == 0) {
        first_p = P_i;
        first_side = side_i;
      }
      // The rotation is built from the reversed tangent and serves to turn the normals of the
      // building that starts at this frame.
      const vec_t back = -T_i;
      matrix_set_rotate(prev_rot, cartes_2_ypr(back.data()).data());
      prev_p = P_i;
      prev_side = side_i;
      // Skipped after the last building, because look_of(count) is not one of those counted.
      if (i < count) acc += scale * model_of(look_of(i))->length;
    }
  }

  // Building b between the previous frame and this one (P_i, side_i).
  void lay_building(int32_t b, const vec_t& P_i, const vec_t& side_i) {
    const building_look_t* look = look_of(b);
    const building_model_t* m = model_of(look);
    // Bends a model onto the curve: v[0] is the distance back from the front line and w the share
    // of the way from the start frame to the end frame. At w = 1 a building uses the same frame as
    // its neighbour at w = 0, so their walls meet in plan. The model's own z is not read; without
    // z parameters w is 0.
    auto place = [&](const float v[3], float w, float out[3]) {
      const vec_t a = prev_p - prev_side * v[0];
      const vec_t bb = P_i - side_i * v[0];
      const vec_t x = a + (bb - a) * w;
      out[0] = x.x;
      out[1] = prev_p.y + v[1];  // every building stands level on its start
      out[2] = x.z;
    };
    for (int32_t k = 0; k < m->part_count; ++k) {
      const model_part_t& part = m->parts[k];
      const int32_t p = map.piece_of(look->materials[k]);
      float* pos = positions + laid * 3;
      float* nrm = normals + laid * 3;
      float* uv = uvs + laid * 2;
      if (part.normals) _mult_normal_matrix_fast(nrm, part.normals, prev_rot, part.vertex_count);
      for (int32_t v = 0; v < part.vertex_count; ++v) {
        place(part.positions + v * 3, part.z_params ? part.z_params[v] : 0.0f, pos + v * 3);
        // The shade is multiplied into the length of the normal, and it is looked up at the placed
        // position, so placing comes first.
        const float shade = terrain_shade(s, pos + v * 3);
        for (int a = 0; a < 3; ++a) nrm[v * 3 + a] *= shade;
        bounds[p].extend(pos + v * 3);
      }
      if (part.uvs) std::memcpy(uv, part.uvs, static_cast<size_t>(part.vertex_count) * 2 * sizeof(float));
      // Shifts the texture of the first three parts by quarters: a table value of 0.6 gives 2.4,
      // cut to 2, so v moves by 0.5.
      if (m->variant && k < 3) {
        const float dv = 0.25f * std::trunc(segment_random_table[(q + k) % 64] * 4.0f);
        for (int32_t v = 0; v < part.vertex_count; ++v) uv[v * 2 + 1] += dv;
      }
      // Parts of several buildings can share a piece, so each appends where the last one stopped.
      uint16_t* out = s.piece_indices[p] + s.piece_index_counts[p];
      // Part indices start at 0 and are moved past the vertices already laid: index 2 of a part
      // starting at vertex 100 becomes 102.
      for (int32_t x = 0; x < part.index_count; ++x) out[x] = static_cast<uint16_t>(part.indices[x] + laid);
      s.piece_index_counts[p] += part.index_count;
      laid += part.vertex_count;
    }
    // Advances for models without variants too, so the shifts depend on a building's place in the
    // row.
    q += m->part_count;
    // Collision vertices go through the same placing, so the hull bends with the visible walls.
    for (int32_t v = 0; v < m->coll_vertex_count; ++v)
      place(m->coll_vertices + v * 3, m->coll_z_params ? m->coll_z_params[v] : 0.0f,
            coll_positions + (coll_laid + v) * 3);
    coll_laid += m->coll_vertex_count;
  }

  // The collision indices, offset by the collision vertices before each building.
  void collision_indices() {
    // Without collision vertices the extra index entry was never carved.
    if (E <= 0) return;
    const int32_t P = map.count;
    int32_t at = 0, base = 0;
    for (int32_t i = 0; i < count; ++i) {
      const building_model_t* m = model_of(look_of(i));
      for (int32_t x = 0; x < m->coll_index_count; ++x)
        s.piece_indices[P][at++] = static_cast<uint16_t>(m->coll_indices[x] + base);
      // Moves by vertices, not indices: after a building with 8 collision vertices, index 0 of the
      // next becomes 8.
      base += m->coll_vertex_count;
    }
  }


  node_t* n0 = nullptr;
  node_t* n1 = nullptr;
  vec_t p0, p1;
  float L = 0;
  const building_scheme_t* scheme = nullptr;
  int32_t seed = 0, q = 0;

  // The sum of the unscaled model lengths. It may end above or below L, and lay_buildings evens
  // out the difference.
  double total = 0.0;
  int32_t count = 0;
  // Vertices to draw, collision vertices and collision indices. They are 64-bit so that the test
  // against 65536 sees the true sums.
  int64_t V = 0, E = 0, EI = 0;
  piece_map_t map;
  // Indices each piece will need, known before the allocation; lay_building must write exactly as
  // many.
  int32_t piece_sizes[max_pieces] = {};

  // These four point into the segment's allocation and are not owned here.
  float* coll_positions = nullptr;
  float* positions = nullptr;
  float* normals = nullptr;
  float* uvs = nullptr;

  piece_bounds_t bounds[max_pieces];
  // Vertices written so far, which is also the offset of the next part or hull.
  int32_t laid = 0, coll_laid = 0;
  vec_t prev_p, prev_side, first_p, first_side;
  // Set by each frame and read when the next frame lays its building.
  float prev_rot[16];
};

}  // namespace

bool segment_t::build_buildings(base_ctrl_t* ctrl, edge_t* e) {
  // Ends before any node is looked up, so the back corners stay where they are.
  if (!ctrl || !ctrl->resource_server) return false;
  buildings_build_t build(*this, ctrl, e);
  return build.run();
}

// ---- model ----

bool segment_t::build_model(base_ctrl_t* ctrl, edge_t* e, bool no_edge) {
  if (!ctrl || !ctrl->resource_server) return false;
  resource_server_t& rs = *ctrl->resource_server;
  const int32_t index = edge_index_of(ctrl, e);
  const node_t* n0 = slot_node_of(ctrl, e->nodes[0], no_edge);
  const model_look_t* look = rs.model_looks && e->look >= 0 && e->look < rs.count(RS_MODEL_LOOKS)
                                 ? &rs.model_looks[e->look]
                                 : nullptr;
  const model_def_t* m = look && rs.models && look->model >= 0 && look->model < rs.count(RS_MODELS)
                             ? &rs.models[look->model]
                             : nullptr;
  // One test for the whole chain: a bad look leaves m null as well.
  if (!n0 || !m) {
    road_error("[road] model edge %d: model look %d names no model", index, e->look);
    return false;
  }
  // The largest index is total_vertices - 1, so 65536 vertices still fit.
  if (m->total_vertices > 65536) {
    road_error("[road] model edge %d: %d vertices do not fit 16-bit indices", index, m->total_vertices);
    return false;
  }
  // The centre is the first node's position, not the middle of the mesh, and the sound is placed
  // there too.
  std::memcpy(centre, n0->position, sizeof centre);
  if (look->sound[0]) {
    sound = vxapi::_snd_new(look->sound, look->sound_flag ? model_sound_flags_second : model_sound_flags,
                            world_sound_tag);
    // A sound that cannot be made does not stop the build. It is positioned before it starts
    // playing.
    if (sound) {
      const vec_t at(centre);
      vxapi::snd_position(sound, &at);
      vxapi::snd_play(sound);
    }
  }
  piece_map_t map;
  int32_t piece_sizes[max_pieces] = {};
  // The same two limits must hold in the laying loop below, since the sizes found here decide how
  // much room each piece has.
  for (int32_t k = 0; k < m->part_count && k < MODEL_PARTS; ++k) {
    const int32_t p = map.piece_of(look->materials[k]);
    piece_sizes[p] += m->parts[k].index_count;
  }
  // Builds with no_edge get no flare.
  const bool flare = look->flare != -1 && !no_edge;
  const int32_t P = map.count;
  const int32_t Vc = m->meshes[COLL_MESH].vertex_count, Vw = m->meshes[WCOLL_MESH].vertex_count;
  float *coll = nullptr, *wcoll = nullptr, *positions = nullptr, *normals = nullptr, *uvs = nullptr;
  if (!alloc_geometry(*this, [&](block_carver_t& c) {
        const size_t used = carve_part_arrays(c.base ? c.base + c.offset : nullptr, building_parts, 0);
        c.offset += used;
        // No extra index entry, unlike buildings: the collision triangles are read from the model
        // itself.
        carve_pieces(c, *this, {P, P});
        placed_instance_t** slot = flare ? c.take<placed_instance_t*>(1) : nullptr;
        coll = c.take<float>(static_cast<size_t>(Vc) * 3);
        wcoll = c.take<float>(static_cast<size_t>(Vw) * 3);
        positions = c.take<float>(static_cast<size_t>(m->total_vertices) * 3);
        normals = c.take<float>(static_cast<size_t>(m->total_vertices) * 3);
        uvs = c.take<float>(static_cast<size_t>(m->total_vertices) * 2);
        for (int32_t p = 0; p < P; ++p) {
          uint16_t* data = c.take<uint16_t>(static_cast<size_t>(piece_sizes[p]));
          if (c.base) piece_indices[p] = data;
        }
        // Null without a flare, and set only in the pass that has memory.
        if (c.base) objects = slot;
      })) {
    road_error("[road] model edge %d: no memory for its geometry", index);
    return false;
  }
  // Scale, then rotate, then stand on the first node; normals only turn.
  float scale_m[16], rot[16], point_m[16], normal_m[16];
  // A vertex at (1, 0, 0) with scale 2, no rotation and a node at (10, 0, 0) lands at x = 12. The
  // scale is kept out of the normal matrix because the length of a normal carries the shade.
  matrix_set_scale(scale_m, e->model.scale);
  matrix_set_rotate(rot, e->model.rotation);
  mult_matrix_matrix_no(point_m, scale_m, rot);
  matrix_translate_right(point_m, n0->position);
  matrix_copy(normal_m, rot);
  matrix_translate_right(normal_m, n0->position);

  piece_bounds_t bounds[max_pieces];
  int32_t laid = 0;
  for (int32_t k = 0; k < m->part_count && k < MODEL_PARTS; ++k) {
    const model_part_t& part = m->parts[k];
    const int32_t p = map.piece_of(look->materials[k]);
    float* pos = positions + laid * 3;
    float* nrm = normals + laid * 3;
    // The whole part is placed first, because the shade and the bounds below read final positions.
    _mult_point_matrix_fast(pos, part.positions, point_m, part.vertex_count);
    if (part.normals) _mult_normal_matrix_fast(nrm, part.normals, normal_m, part.vertex_count);
    for (int32_t v = 0; v < part.vertex_count; ++v) {
      const float shade = terrain_shade(*this, pos + v * 3);
      for (int a = 0; a < 3; ++a) nrm[v * 3 + a] *= shade;
      bounds[p].extend(pos + v * 3);
    }
    if (part.uvs) std::memcpy(uvs + laid * 2, part.uvs, static_cast<size_t>(part.vertex_count) * 2 * sizeof(float));
    // Appends to the piece as lay_building does, so these counts must also start at zero.
    uint16_t* out = piece_indices[p] + piece_index_counts[p];
    for (int32_t x = 0; x < part.index_count; ++x) out[x] = static_cast<uint16_t>(part.indices[x] + laid);
    piece_index_counts[p] += part.index_count;
    laid += part.vertex_count;
  }
  // The collision meshes use the same matrix as the drawn parts and keep their vertex order, so
  // the model's own triangles still fit them.
  if (Vc) _mult_point_matrix_fast(coll, m->meshes[COLL_MESH].vertices, point_m, Vc);
  if (Vw) _mult_point_matrix_fast(wcoll, m->meshes[WCOLL_MESH].vertices, point_m, Vw);
  part_positions[0] = coll;
  part_vertex_counts[0] = Vc;
  part_positions[1] = wcoll;
  part_vertex_counts[1] = Vw;
  part_positions[render_part] = positions;
  part_normals[render_part] = normals;
  part_uvs[render_part] = uvs;
  // The vertices actually laid, which can be fewer than total_vertices when the part limit cuts
  // the loop short.
  part_vertex_counts[render_part] = laid;
  part_packets[render_part] = vxapi::gfx_alloc_packet(&segment_vpd_textured, this, render_part);
  make_pieces(*this, map, rs.model_materials, rs.count(RS_MODEL_MATERIALS), bounds);
  // The slot for this instance was carved under the same condition.
  if (flare) {
    objects[0] = rs.spawn_flare(look->flare, look->flare_point, point_m);
    object_count = 1;
  }
  return true;
}
