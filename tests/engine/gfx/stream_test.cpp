// Packets, stream builders, proto locks and the frame cache.
#include "engine/gfx/gfx_fixture.h"

namespace {

// Checks how vertex and index streams are built from a proto's packets, how proto locks reach the
// packets' items, how cache space is reused, and what the recorder writes for draws. The two
// packet drivers read their arrays out of one mesh through small accessor functions, with each
// packet's owner pointing at that mesh. A test can therefore change the mesh between builds and
// see the effect in the next stream.
struct mesh_t {
  float pos[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
  float nrm[12] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
  float uv[8] = {0, 0, 1, 0, 1, 1, 0, 1};
  uint32_t col[3] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000};
  float moved[9] = {5, 5, 5, 6, 5, 5, 6, 6, 5};
  bool hide_uv = false;
};

// The cast is unchecked, so these accessors work only on packets whose owner is a mesh_t, as
// proto() makes them.
const mesh_t& mesh_of(const r_packet_t* p) { return *static_cast<const mesh_t*>(p->owner); }
const void* pos(const r_packet_t* p) { return mesh_of(p).pos; }
const void* nrm(const r_packet_t* p) { return mesh_of(p).nrm; }
// The driver still lists the place when this returns null, which lets a test tell a listed but
// absent array from a place that was never set.
const void* uv(const r_packet_t* p) { return mesh_of(p).hide_uv ? nullptr : mesh_of(p).uv; }
const void* col(const r_packet_t* p) { return mesh_of(p).col; }
const void* moved(const r_packet_t* p) { return mesh_of(p).moved; }
uint32_t four(const r_packet_t*) { return 4; }
uint32_t three(const r_packet_t*) { return 3; }

r_packet_driver_t base_vpd() {
  r_packet_driver_t d{};
  d.name = "mesh_vpd_vertex";
  d.places[GFX_FIBRE_POSITION] = {GFX_FMT_FLOAT3, pos};
  d.places[GFX_FIBRE_NORMAL] = {GFX_FMT_FLOAT3, nrm};
  d.places[GFX_FIBRE_TEXCOORD0] = {GFX_FMT_FLOAT2, uv};
  d.count = four;
  return d;
}
// A second packet: per-instance colours and moved positions over three vertices.
r_packet_driver_t inst_vpd() {
  // Both arrays here hold three entries (moved is 9 floats, 3 per vertex), so the count must be
  // three and not the four of the base packet.
  r_packet_driver_t d{};
  d.name = "inst_vpd_vertex";
  d.places[GFX_FIBRE_POSITION] = {GFX_FMT_FLOAT3, moved};
  d.places[GFX_FIBRE_COLOR] = {GFX_FMT_UBYTE4_NORM, col};
  d.count = three;
  return d;
}
// The packets are given these drivers by address, so they live at namespace scope and outlast
// every proto.
const r_packet_driver_t base = base_vpd();
const r_packet_driver_t inst = inst_vpd();

class stream_test : public gfx_test {
 protected:
  // Gives up its own reference to each packet once the proto has it, so freeing the proto is all
  // the caller has to do. The second packet goes in slot 1, which lets it override places from
  // slot 0.
  r_proto_t* proto(bool second) {
    r_proto_t* p = gfx_alloc_proto();
    r_packet_t* a = gfx_alloc_packet(&base, &mesh, 0);
    p->set_vpacket(0, a);
    gfx_free_packet(a);
    if (second) {
      r_packet_t* b = gfx_alloc_packet(&inst, &mesh, 1);
      p->set_vpacket(1, b);
      gfx_free_packet(b);
    }
    return p;
  }
  mesh_t mesh;
};

TEST_F(stream_test, FibresComeFromThePacketsByTheMasks) {
  struct case_t {
    const char* name;
    bool second;
    bool hide_uv;
    // Bit n asks for fibre n: position is bit 0, normal bit 2, colour bit 3 and texture
    // coordinates bit 8. So 0x109 is position, colour and texture coordinates, which the base
    // packet alone cannot meet for want of colour.
    uint32_t required, optional;
    bool ok;
    uint32_t present;
    uint32_t count;
  } cases[] = {
      {"position and uv", false, false, 0x101, 0, true, 0x101, 4},
      {"optional colour absent", false, false, 0x105, 0x8, true, 0x105, 4},
      {"required colour absent", false, false, 0x109, 0, false, 0, 0},
      {"second packet adds colour and moves positions", true, false, 0x109, 0, true, 0x109, 3},
      {"a null array counts as missing", false, true, 0x101, 0, false, 0, 0},
      {"a null optional array is left out", false, true, 0x1, 0x100, true, 0x1, 4},
  };
  for (const case_t& c : cases) {
    mesh.hide_uv = c.hide_uv;
    r_proto_t* p = proto(c.second);
    vertex_stream_t vs;
    ASSERT_EQ(shd_build_vertex_stream(&vs, p, c.required, c.optional), c.ok) << c.name;
    // The mask is rebuilt from the data pointers. Failing cases expect 0 here and a count of 0, so
    // a failed build must not leave a half-filled stream.
    uint32_t present = 0;
    for (int f = 0; f < GFX_MAX_FIBRES; ++f)
      if (vs.fibres[f].data) present |= 1u << f;
    EXPECT_EQ(present, c.present) << c.name;
    EXPECT_EQ(vs.vertex_count, c.count) << c.name;
    if (c.second && c.ok) {
      EXPECT_EQ(vs.fibres[0].data, mesh.moved) << "a later packet's place wins";
      // The source is the packet's slot, and the strides are in bytes: 4 for a packed colour, 12
      // for three floats.
      EXPECT_EQ(vs.fibres[0].source, 1u);
      EXPECT_EQ(vs.fibres[3].stride, 4u);
      EXPECT_EQ(vs.fibres[0].stride, 12u);
    }
    gfx_free_proto(p);
  }
  vertex_stream_t vs;
  r_proto_t* empty = gfx_alloc_proto();
  EXPECT_FALSE(shd_build_vertex_stream(&vs, empty, 0x1, 0));
  index_stream_t is;
  EXPECT_TRUE(shd_build_index_stream(&is, empty)) << "no index packet: vertices in order";
  EXPECT_EQ(is.index_count, 0u);
  gfx_free_proto(empty);
}

TEST_F(stream_test, LocksPinThePacketItemsAndNest) {
  c_item_t* owner = mm_sys_get_new_anitem(nullptr);
  ASSERT_TRUE(ci_alloc_mem_fix(owner, 16));
  // With the item unpinned first, the lock count of 1 seen below comes from the proto's lock
  // alone.
  vx_ci_unpin(owner);
  r_proto_t* p = proto(false);
  p->vpackets[0]->set_item(owner);
  shd_lock_proto(p);
  // The second lock only deepens the nesting: the item stays at one lock until the matching last
  // unlock takes it to 0.
  shd_lock_proto(p);
  EXPECT_EQ(owner->locks, 1);
  shd_unlock_proto(p);
  EXPECT_EQ(owner->locks, 1);
  shd_unlock_proto(p);
  EXPECT_EQ(owner->locks, 0);
  log_capture_t log;
  shd_unlock_proto(p);
  EXPECT_TRUE(log.contains("is not locked"));
  gfx_free_proto(p);  // the packet drops its item reference
  ci_dec_refs(owner);
}

TEST_F(stream_test, CacheProtosDrawTheirArraysAndTheCacheIsReusedEachFrame) {
  void* first = gfx_cache_alloc(64);
  gfx_cache_push();
  void* inner = gfx_cache_alloc(64);
  gfx_cache_pop();
  EXPECT_EQ(gfx_cache_alloc(64), inner) << "pop gives the space back";
  gfx_cache_sweep();
  EXPECT_EQ(gfx_cache_alloc(64), first) << "a sweep gives the frame back";

  const uint16_t idx[3] = {0, 1, 2};
  gfx_cache_desc_t d{};
  d.type = GFX_CACHE_DECAL;
  // The arrays are handed over by pointer and the streams below return those same pointers, so
  // they must stay alive and unchanged while the proto is in use.
  d.positions = mesh.pos;
  d.uvs = mesh.uv;
  d.colors = mesh.col;
  d.indices = idx;
  // The mesh has four positions but only three colours, so three is the most that all the arrays
  // can serve.
  d.vertex_count = 3;
  d.index_count = 3;
  d.color = 0x80FFFFFF;
  r_proto_t* p = gfx_cache_data(&d);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->draw, GFX_DRAW_TRIANGLES);
  EXPECT_EQ(p->color, 0x80FFFFFFu);
  vertex_stream_t vs;
  index_stream_t is;
  // Normals were left null in the description, and asking for them as optional (0x4) lets the
  // build succeed without them.
  ASSERT_TRUE(shd_build_vertex_stream(&vs, p, 0x109, 0x4));
  EXPECT_EQ(vs.fibres[GFX_FIBRE_NORMAL].data, nullptr);
  EXPECT_EQ(vs.fibres[GFX_FIBRE_TEXCOORD0].data, mesh.uv);
  ASSERT_TRUE(shd_build_index_stream(&is, p));
  EXPECT_EQ(is.index_count, 3u);
  EXPECT_EQ(is.data, idx);
  gfx_free_proto(p);
  gfx_cache_sweep();
  d.positions = nullptr;
  EXPECT_EQ(gfx_cache_data(&d), nullptr);
}

}  // namespace

namespace {

// With geometry on, a draw line carries the box of the vertices it reads
// (through the indices) and their colour when they share one.
TEST_F(gfx_test, GeometryDrawLinesCarryTheBoxAndTheSharedColour) {
  const float pos[5][3] = {{10, 20, 0}, {30, 20, 0}, {30, 5, 0}, {500, 500, 0}, {-7, 2, 0}};
  uint32_t col[5] = {0xFF0000FFu, 0xFF0000FFu, 0xFF0000FFu, 0xFF00FF00u, 0xFF0000FFu};
  // Vertices 0, 1 and 2 span x 10 to 30 and y 5 to 20 and are all red, giving "box 10 5 30 20"
  // with a colour. The far vertex 3 must not widen it.
  const uint16_t first[3] = {0, 1, 2};
  // Vertex 3 stretches the box to 500 500, and its green differs from the red of the others, so
  // the line has no colour.
  const uint16_t mixed[3] = {0, 2, 3};
  vertex_stream_t vs{};
  vs.vertex_count = 5;
  vs.fibres[GFX_FIBRE_POSITION] = {12, pos, 0, GFX_FMT_FLOAT3, {0, 0}};
  vs.fibres[GFX_FIBRE_COLOR] = {4, col, 0, GFX_FMT_UBYTE4_NORM, {0, 0}};
  index_stream_t is{3, GFX_FMT_INDEX16, first, 1};
  gfx_rec_trace_geometry(true);
  gfx_vertex_stream(fb, &vs);
  gfx_index_stream(fb, &is);
  gfx_draw(fb, GFX_DRAW_TRIANGLES);
  is.data = mixed;
  gfx_index_stream(fb, &is);
  gfx_draw(fb, GFX_DRAW_TRIANGLES);
  // Without indices every vertex counts; a bad index is skipped.
  const uint16_t past[3] = {0, 1, 9};
  // Index 9 lies past the five vertices, so only vertices 0 and 1 count and the box is flat: y is
  // 20 at both ends.
  is.data = past;
  gfx_index_stream(fb, &is);
  gfx_draw(fb, GFX_DRAW_TRIANGLES);
  gfx_index_stream(fb, nullptr);
  gfx_draw(fb, GFX_DRAW_TRIANGLES);
  // The switch takes no context, so it is turned off again here; the last draw then shows the
  // plain line.
  gfx_rec_trace_geometry(false);
  gfx_draw(fb, GFX_DRAW_TRIANGLES);
  EXPECT_EQ(gfx_rec_trace_calls(gfx_rec_trace(), {"draw"}),
            (std::vector<std::string>{"draw 0 1 box 10 5 30 20 color ff0000ff", "draw 0 1 box 10 5 500 500",
                                      "draw 0 1 box 10 20 30 20 color ff0000ff", "draw 0 1 box -7 2 500 500",
                                      "draw 0 1"}));
}

}  // namespace
