// Shader records and instances, queues, and the rendering of a queue.
#include <algorithm>

#include "engine/gfx/gfx_fixture.h"
#include "support/counting_new.h"
#include "vx/mem.h"

// Every allocation of this test program is counted, the engine's own heap included.
namespace {

// ---- a toy library: two records, one instance callback ----

const shader_option_t toy_options[] = {{"two_sided", 0x1}, {"texgen0", 0x100}, {"decal", 0x8}, {nullptr, 0}};
// The same names with other bits, and two names sharing one bit.
const shader_option_t blob_options[] = {
    {"two_sided", 0x4}, {"depth_offset", 0x40}, {"depth_false", 0x40}, {"decal", 0x10}, {nullptr, 0}};

// Globals, because the shader callbacks are plain functions with no pointer to a test. SetUp
// resets them.
int inits = 0, shutdowns = 0;
uint32_t callback_options = 0;

void toy_init(gfx_path_t, r_context_t*) { ++inits; }
void toy_shutdown(gfx_path_t, r_context_t*) { ++shutdowns; }

// A record's render in the shape of the library's passes.
void toy_render(gfx_path_t path, r_context_t* context, r_proto_t* proto, uint32_t options) {
  // The lock covers all reading of the proto, and both ways out of the function release it.
  shd_lock_proto(proto);
  // Leaves before any gfx call, which is why the GFX_PATH_NULL row of the golden traces expects an
  // empty list.
  if (path == GFX_PATH_NULL) {
    ::error("[toy] unsupported rendering path");
    shd_unlock_proto(proto);
    return;
  }
  vertex_stream_t vs;
  index_stream_t is;
  // The index stream is tried only once the vertex stream is built. If either fails, nothing is
  // drawn and control still reaches the unlock.
  if (shd_build_vertex_stream(&vs, proto, 0x1, 0x8) && shd_build_index_stream(&is, proto)) {
    gfx_vertex_shader(context, nullptr);
    gfx_vertex_stream(context, &vs);
    gfx_index_stream(context, &is);
    gfx_begin_statechange(context);
    // Bit 0x1 is two_sided in toy_options, so an instance with that option records no cull_mode
    // line.
    if (!(options & 0x1)) gfx_cull_mode(context, GFX_CULL_BACK);
    gfx_end_statechange(context);
    gfx_draw(context, proto->draw);
  }
  shd_unlock_proto(proto);
}

// Stands in for the record's render: with this callback set, the golden trace shows its calls and
// none from toy_render. It stores the option word for the test to compare.
bool toy_callback(gfx_path_t, r_context_t* context, r_proto_t* proto, uint32_t options) {
  callback_options = options;
  gfx_begin_statechange(context);
  gfx_blend_func(context, GFX_BLEND_ONE, GFX_BLEND_ONE);
  gfx_end_statechange(context);
  // No streams are built here, so the trace reads "draw 0 0", where toy_render's draw of the quad
  // reads "draw 0 2".
  gfx_draw(context, proto->draw);
  return true;
}

r_shader_t toy = {"toy", "toy shader", toy_options, toy_init, toy_shutdown, toy_render};
// Shares toy's render but has neither init nor shutdown, so starting and stopping shaders must
// cope with null entries.
r_shader_t blob = {"blob", "blob shader", blob_options, nullptr, nullptr, toy_render};

// ---- geometry: a quad the packets read from this array ----

const float quad[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
// Two triangles sharing the diagonal from vertex 0 to vertex 2, hence the 2 in the traced draws.
const uint16_t quad_idx[6] = {0, 1, 2, 0, 2, 3};
const void* quad_pos(const r_packet_t*) { return quad; }
uint32_t quad_count(const r_packet_t*) { return 4; }
const void* quad_indices(const r_packet_t*) { return quad_idx; }
uint32_t quad_index_count(const r_packet_t*) { return 6; }

// The callbacks ignore their packet and return the static arrays, so packets can be allocated with
// a null pointer and size 0.
r_packet_driver_t quad_vpd() {
  r_packet_driver_t d{};
  d.name = "quad_vpd_vertex";
  d.places[GFX_FIBRE_POSITION] = {GFX_FMT_FLOAT3, quad_pos};
  d.count = quad_count;
  return d;
}
r_packet_driver_t quad_ipd() {
  r_packet_driver_t d{};
  d.name = "quad_ipd";
  d.places[0] = {GFX_FMT_INDEX16, quad_indices};
  d.count = quad_index_count;
  return d;
}
// Packets are allocated with the address of these drivers, so they live at file scope and outlast
// every packet.
const r_packet_driver_t vpd = quad_vpd();
const r_packet_driver_t ipd = quad_ipd();

// Fixture with both toy records registered and a table holding one queue, "solid". A test
// registers an instance, makes a material that points to it, and queues quad protos that carry the
// material. The queue's name in the instance decides where gfx_queue_peek sends a proto.
class queue_test : public gfx_test {
 protected:
  void SetUp() override {
    gfx_test::SetUp();
    inits = shutdowns = 0;
    callback_options = 0;
    ASSERT_TRUE(gfx_shader_register(&toy));
    ASSERT_TRUE(gfx_shader_register(&blob));
    table = gfx_table_alloc("default");
    solid = gfx_queue_alloc();
    ASSERT_TRUE(gfx_queue_register(table, solid, "solid", 0));
  }
  // The live counts are checked after the queue and table are freed, so they cover protos a test
  // left queued as well. A test that forgets to free a proto it made fails here, whatever its own
  // checks said.
  void TearDown() override {
    for (c_item_t* m : materials) ci_dec_refs(m);
    gfx_queue_free(solid);
    gfx_table_free(table);
    EXPECT_EQ(gfx_rec_live_protos(), 0);
    EXPECT_EQ(gfx_rec_live_packets(), 0);
    gfx_test::TearDown();
  }

  // A named material in memory, as the game makes them.
  c_item_t* material(const char* name, r_shader_inst_t* inst, uint32_t options = 0) {
    c_item_t* item = mm_sys_get_new_item(material_get_ops());
    // The item is filled in by hand rather than loaded: flags and name first, then a material_t
    // built in the item's own memory. It is unpinned only after the fields are written.
    item->flags |= CI_F_NO_FILE | CI_F_LOADED | CI_F_NO_MLRU;
    ci_set_name(item, name);
    auto* m = new (ci_alloc_mem_fix(item, sizeof(material_t))) material_t();
    m->instance = inst;
    m->options = options;
    vx_ci_unpin(item);
    // The fixture owns this reference and drops it in TearDown, so tests use the returned pointer
    // without releasing it.
    materials.push_back(item);
    return item;
  }

  // The caller owns the returned proto and must free it once. A null material is allowed and gives
  // a proto that rendering skips.
  r_proto_t* quad_proto(c_item_t* mat) {
    r_proto_t* p = gfx_alloc_proto();
    r_packet_t* v = gfx_alloc_packet(&vpd, nullptr, 0);
    r_packet_t* i = gfx_alloc_packet(&ipd, nullptr, 0);
    p->set_vpacket(0, v);
    p->set_ipacket(i);
    p->set_material(mat);
    // The proto holds its own references by now, so these drop only the maker's and the packets go
    // away with the proto.
    gfx_free_packet(v);
    gfx_free_packet(i);
    return p;
  }

  // Queues a proto for the frame and drops the maker's reference, as the game does.
  void queue(c_item_t* mat) {
    r_proto_t* p = quad_proto(mat);
    // The material has to be set before this, since the peek goes from the material to its
    // instance and on to the queue. After the free below, the queue's reference is the one that
    // keeps the proto alive.
    gfx_queue_insert(gfx_queue_peek(table, p), p);
    gfx_free_proto(p);
  }

  queue_table_t* table = nullptr;
  r_queue_t* solid = nullptr;
  std::vector<c_item_t*> materials;
};

TEST_F(queue_test, AQueuedProtoReachesItsInstanceCallbackWithTheResolvedOptionWord) {
  // Resolves to 0x100 | 0x1 = 0x101 through toy_options. The list ends at the null pointer.
  const char* const opts[] = {"texgen0", "two_sided", nullptr};
  r_shader_inst_t* inst = gfx_shader_inst_register("toy.glow", "toy", "solid", opts, toy_callback);
  ASSERT_TRUE(inst);
  EXPECT_EQ(inst->options, 0x101u);
  EXPECT_EQ(gfx_shader_inst_get("toy.glow"), inst);
  queue(material("/materials/glow.mat", inst));
  ASSERT_EQ(solid->get_count(), 1u);
  gfx_begin_update(fb, GFX_PATH_ARB);
  // Marked after gfx_begin_update, so the compared trace starts with what gfx_queue_render
  // records.
  gfx_rec_mark("render");
  gfx_queue_render(fb, solid);
  EXPECT_EQ(callback_options, 0x101u);
  // The serial is read from the queued proto rather than written out, because it depends on how
  // many protos were made earlier. This must happen before the flush empties the queue.
  const std::string proto_line =
      "proto #" + std::to_string(solid->get(0)->serial) + " /materials/glow.mat toy.glow callback 00000101";
  std::vector<std::string> golden = {"context " + std::string(fb->label),
                                     "render_queue solid 1",
                                     proto_line,
                                     "begin_statechange",
                                     "blend_func 1 1",
                                     "end_statechange",
                                     "draw 0 0"};
  EXPECT_EQ(gfx_rec_golden_diff(golden, gfx_rec_trace_since("render")), "");
  gfx_queue_flush(solid);
  EXPECT_EQ(solid->get_count(), 0u);
}

// The same name gives different bits in different records: two_sided is 0x1 in toy and 0x4 in
// blob. Bits are combined with OR, so blob's depth_false and depth_offset, both 0x40, give 0x40
// and not 0x80.
TEST_F(queue_test, OptionBitsAreLocalToTheRecord) {
  struct case_t {
    const char* shader;
    std::vector<const char*> names;
    uint32_t bits;
  } cases[] = {
      {"toy", {"two_sided"}, 0x1},
      {"blob", {"two_sided"}, 0x4},
      {"blob", {"depth_false", "depth_offset"}, 0x40},
      {"toy", {"decal", "texgen0"}, 0x108},
      {"blob", {"decal", "texgen0"}, 0x10},  // texgen0 is not blob's: logged and skipped
      {"toy", {}, 0x0},
  };
  int n = 0;
  for (const case_t& c : cases) {
    std::vector<const char*> names = c.names;
    // The option list needs a null at its end, and the row without names becomes a list holding
    // just that null.
    names.push_back(nullptr);
    // The names follow the row order, which the checks after the loop rely on: inst0 uses toy and
    // inst1 uses blob.
    const std::string name = "inst" + std::to_string(n++);
    r_shader_inst_t* inst = gfx_shader_inst_register(name.c_str(), c.shader, "solid", names.data(), nullptr);
    ASSERT_TRUE(inst);
    EXPECT_EQ(inst->options, c.bits) << name;
    EXPECT_EQ(shd_resolve_options(inst->shader, names.data(), "test"), c.bits) << name;
  }
  // Asks for the bit a name has in the instance's record, not whether the instance was made with
  // it: inst0 has only two_sided, yet texgen0 answers 0x100. A name the record lacks gives 0.
  EXPECT_EQ(shd_get_option(gfx_shader_inst_get("inst0"), "texgen0"), 0x100u);
  EXPECT_EQ(shd_get_option(gfx_shader_inst_get("inst1"), "texgen0"), 0u);
}

TEST_F(queue_test, RecordRenderByPathGoldenTraces) {
  // A null option list is accepted and leaves the option word at 0, so this instance culls.
  r_shader_inst_t* plain = gfx_shader_inst_register("toy.plain", "toy", "solid", nullptr, nullptr);
  const char* const two[] = {"two_sided", nullptr};
  r_shader_inst_t* sided = gfx_shader_inst_register("toy.two_sided", "toy", "solid", two, nullptr);
  struct case_t {
    const char* name;
    gfx_path_t path;
    r_shader_inst_t* inst;
    std::vector<std::string> golden;  // after the proto line
  } cases[] = {
      {"arb culls",
       GFX_PATH_ARB,
       plain,
       {"vertex_shader fixed", "vertex_stream 4 0:01000306", "index_stream 6", "begin_statechange", "cull_mode 1",
        "end_statechange", "draw 0 2"}},
      {"two sided skips culling",
       GFX_PATH_GL1X,
       sided,
       {"vertex_shader fixed", "vertex_stream 4 0:01000306", "index_stream 6", "begin_statechange", "end_statechange",
        "draw 0 2"}},
      {"path 2 draws nothing", GFX_PATH_NULL, plain, {}},
  };
  // Each row queues one proto, renders it on the row's path and compares the trace since its own
  // mark. The flush at the end keeps its proto out of the next row.
  for (const case_t& c : cases) {
    queue(material((std::string("/materials/") + c.name + ".mat").c_str(), c.inst));
    gfx_begin_update(fb, c.path);
    gfx_rec_mark(c.name);
    gfx_queue_render(fb, solid);
    gfx_end_update(fb);
    std::vector<std::string> got = gfx_rec_trace_since(c.name);
    // Drops the lines that frame the render, among them the proto line with its changing serial,
    // and leaves the calls made by toy_render.
    got = gfx_rec_trace_without(got, {"context", "render_queue", "proto", "end_update"});
    EXPECT_EQ(gfx_rec_golden_diff(c.golden, got), "") << c.name;
    gfx_queue_flush(solid);
  }
}

TEST_F(queue_test, ProtosThatCannotRenderAreSkippedWithTheReason) {
  // No record called "later" exists yet. Registration still succeeds, and the instance waits with
  // a null shader.
  r_shader_inst_t* orphan = gfx_shader_inst_register("orphan", "later", "solid", nullptr, nullptr);
  ASSERT_TRUE(orphan);
  EXPECT_EQ(orphan->shader, nullptr);
  r_proto_t* bare = quad_proto(nullptr);
  // Inserted directly, because without a material there is no instance from which gfx_queue_peek
  // could find a queue.
  gfx_queue_insert(solid, bare);
  gfx_free_proto(bare);
  gfx_queue_insert(solid, quad_proto(material("/materials/orphan.mat", orphan)));
  // The maker's pointer was not kept, so the proto is reached through the queue: bare is at place
  // 0 and this one at place 1.
  gfx_free_proto(solid->get(1));
  gfx_queue_render(fb, solid);
  auto lines = gfx_rec_trace_calls(gfx_rec_trace(), {"proto"});
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("skipped: no material"), std::string::npos);
  EXPECT_NE(lines[1].find("skipped: the instance's shader is not registered"), std::string::npos);

  // A record registered later binds the waiting instance; unregistering unbinds it again.
  r_shader_t later = {"later", "", nullptr, nullptr, nullptr, toy_render};
  gfx_shader_register(&later);
  EXPECT_EQ(orphan->shader, &later);
  // The record is a local variable, so it must leave the registry before the test returns.
  gfx_shader_unregister(&later);
  EXPECT_EQ(orphan->shader, nullptr);
  EXPECT_EQ(gfx_shader_inst_get("orphan"), orphan) << "instances stay";
}

// Follows two protos through changes to the table and to an instance. Protos a and b keep their
// materials throughout, so each new answer comes from the table or the instance alone.
TEST_F(queue_test, PeekFindsTheQueueOfTheMaterialsInstance) {
  r_shader_inst_t* solid_inst = gfx_shader_inst_register("s", "toy", "solid", nullptr, nullptr);
  r_shader_inst_t* ui_inst = gfx_shader_inst_register("u", "toy", "ui", nullptr, nullptr);
  r_proto_t* a = quad_proto(material("/m/a.mat", solid_inst));
  r_proto_t* b = quad_proto(material("/m/b.mat", ui_inst));
  EXPECT_EQ(gfx_queue_peek(table, a), solid);
  EXPECT_EQ(gfx_queue_peek(table, b), nullptr) << "the table has no queue 'ui'";
  // A queue that is already in the table cannot join it a second time under another name.
  EXPECT_FALSE(gfx_queue_register(table, gfx_queue_find(table, "solid"), "again", 0));
  // Peeks are remembered per instance: a queue that leaves the table, and one
  // that joins it under the name, are what the next peek answers.
  r_queue_t* ui = gfx_queue_alloc();
  ASSERT_TRUE(gfx_queue_register(table, ui, "ui", 0));
  EXPECT_EQ(gfx_queue_peek(table, b), ui);
  // Only takes solid out of the table. The queue itself stays allocated and is registered again
  // below.
  gfx_queue_unregister(table, solid);
  EXPECT_EQ(gfx_queue_peek(table, a), nullptr) << "'solid' left the table";
  r_queue_t* second = gfx_queue_alloc();
  ASSERT_TRUE(gfx_queue_register(table, second, "solid", 0));
  EXPECT_EQ(gfx_queue_peek(table, a), second);
  EXPECT_EQ(gfx_queue_peek(table, b), ui);
  gfx_queue_unregister(table, second);
  ASSERT_TRUE(gfx_queue_register(table, solid, "solid", 0));
  EXPECT_EQ(gfx_queue_peek(table, a), solid);
  // An instance registered again under another queue sends its protos there at once.
  ASSERT_EQ(gfx_shader_inst_register("s", "toy", "ui", nullptr, nullptr), solid_inst);
  // Registering "s" again returned the same pointer, so the material still points to the right
  // instance and only the queue name behind it has changed.
  EXPECT_EQ(gfx_queue_peek(table, a), ui);
  gfx_queue_free(second);
  gfx_queue_free(ui);
  gfx_free_proto(a);
  gfx_free_proto(b);
}

TEST_F(queue_test, SortingByMaterialIsStable) {
  // b.mat is made before a.mat, so an order by creation would not pass for an order by name.
  r_shader_inst_t* inst = gfx_shader_inst_register("s", "toy", "solid", nullptr, nullptr);
  c_item_t* mb = material("/m/b.mat", inst);
  c_item_t* ma = material("/m/a.mat", inst);
  std::vector<uint32_t> serials;
  for (c_item_t* m : {mb, ma, mb, ma, mb}) {
    r_proto_t* p = quad_proto(m);
    serials.push_back(p->serial);
    gfx_queue_insert(solid, p);
    gfx_free_proto(p);
  }
  solid->qsort(gfx_plain_material_compare);
  // Places in the input b, a, b, a, b: the two a's are 1 and 3, then the b's 0, 2 and 4, each
  // group in the order it was queued.
  const size_t order[] = {1, 3, 0, 2, 4};
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(solid->get(static_cast<uint32_t>(i))->serial, serials[order[i]]) << i;
}

// The last material order is kept: frames that queue the same protos sort
// to the kept order, and a proto whose material changes or a new input order
// must reach the next sort at once.
TEST_F(queue_test, AKeptMaterialOrderFollowsMaterialsAndInput) {
  r_shader_inst_t* inst = gfx_shader_inst_register("s", "toy", "solid", nullptr, nullptr);
  c_item_t* m[3] = {material("/m/a.mat", inst), material("/m/b.mat", inst), material("/m/c.mat", inst)};
  std::vector<r_proto_t*> protos;
  // The test keeps its own reference to each proto, so the same five survive every flush and can
  // be queued again. They are freed after the last step.
  for (int i = 0; i < 5; ++i) protos.push_back(quad_proto(m[1]));
  // Step 1 repeats step 0 to meet the kept order. Step 2 moves proto 1 to material c, which puts
  // it last: 3, then 0 2 4, then 1. Step 3 only reverses the input, so the b's come out as 4 2 0.
  // Step 4 gives all protos one material, so the output equals the input, and step 5 returns to
  // the first order.
  struct step_t {
    int materials[5];  // of protos 0..4: a, b, c
    int input[5];      // the protos in the order they are queued
    int sorted[5];
  } steps[] = {
      {{1, 0, 1, 0, 1}, {0, 1, 2, 3, 4}, {1, 3, 0, 2, 4}}, {{1, 0, 1, 0, 1}, {0, 1, 2, 3, 4}, {1, 3, 0, 2, 4}},
      {{1, 2, 1, 0, 1}, {0, 1, 2, 3, 4}, {3, 0, 2, 4, 1}}, {{1, 2, 1, 0, 1}, {4, 3, 2, 1, 0}, {3, 4, 2, 0, 1}},
      {{0, 0, 0, 0, 0}, {4, 3, 2, 1, 0}, {4, 3, 2, 1, 0}}, {{1, 0, 1, 0, 1}, {0, 1, 2, 3, 4}, {1, 3, 0, 2, 4}},
  };
  int n = 0;
  for (const step_t& s : steps) {
    // Materials change while the queue is empty, since the step before ended with a flush. The
    // sort has to notice the change from the protos themselves.
    for (int i = 0; i < 5; ++i) protos[i]->set_material(m[s.materials[i]]);
    for (int i : s.input) gfx_queue_insert(solid, protos[i]);
    solid->qsort(gfx_plain_material_compare);
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(solid->get(i), protos[s.sorted[i]]) << "step " << n << " place " << i;
    gfx_queue_flush(solid);
    ++n;
  }
  for (r_proto_t* p : protos) gfx_free_proto(p);
}

// The material order agrees with a stable sort by the compare function for
// mixes that meet its edges: names alike in their first bytes, a name that
// is a prefix of another, two items of one name, a proto without material,
// and more protos than the kept arrays first hold.
TEST_F(queue_test, TheMaterialOrderIsAStableSortByName) {
  r_shader_inst_t* inst = gfx_shader_inst_register("s", "toy", "solid", nullptr, nullptr);
  std::vector<c_item_t*> m = {material("/m/longname_b.mat", inst), material("/m/longname_a.mat", inst),
                              material("/m/longname", inst),       material("/m/b.mat", inst),
                              material("/m/b.mat", inst),          nullptr,
                              material("/m/a", inst)};
  std::vector<r_proto_t*> protos;
  // A fixed seed gives the same mixes on each run. The material is picked from the upper 16 bits,
  // as the low bits of such a generator repeat after short periods.
  uint32_t seed = 12345;
  // The second 17 comes after 200, so a small queue is also sorted after a much larger one.
  for (uint32_t count : {3u, 17u, 200u, 17u}) {
    protos.clear();
    for (uint32_t i = 0; i < count; ++i) {
      seed = seed * 1103515245u + 12345u;
      protos.push_back(quad_proto(m[(seed >> 16) % m.size()]));
      gfx_queue_insert(solid, protos.back());
      // From here the vector holds plain pointers that are valid only while the queue keeps the
      // protos, so the flush has to wait until after the comparison.
      gfx_free_proto(protos.back());
    }
    // The expected order comes from the standard library, using the compare function given to the
    // queue. Equal names keep their input order.
    std::stable_sort(protos.begin(), protos.end(),
                     [](const r_proto_t* a, const r_proto_t* b) { return gfx_plain_material_compare(a, b) < 0; });
    solid->qsort(gfx_plain_material_compare);
    // Stops the test if the sort lost or added a proto, before the loop reads places up to count.
    ASSERT_EQ(solid->count, count);
    for (uint32_t i = 0; i < count; ++i) EXPECT_EQ(solid->get(i), protos[i]) << count << " protos, place " << i;
    gfx_queue_flush(solid);
  }
}

// Starting and stopping runs over the registered records and needs no instance or queued proto.
// The context still reports the path after the shutdown.
TEST_F(queue_test, ShadersStartAndStopForAPath) {
  gfx_init_shaders(GFX_PATH_ARB2, fb);
  gfx_shutdown_shaders(GFX_PATH_ARB2, fb);
  EXPECT_EQ(inits, 1) << "blob has no init";
  EXPECT_EQ(shutdowns, 1);
  EXPECT_EQ(gfx_get_path(fb), GFX_PATH_ARB2);
}

TEST_F(queue_test, RenderingAnEmptyQueueAllocatesNothing) {
  gfx_queue_render(fb, solid);  // the trace's first line
  // Two counts are compared, the engine's allocator and operator new, so an allocation through
  // either one fails the test.
  const uint64_t engine_before = vx_mem_alloc_count(), before = alloc_counter_t::news();
  for (int i = 0; i < 100; ++i) gfx_queue_render(fb, solid);
  EXPECT_EQ(vx_mem_alloc_count(), engine_before);
  EXPECT_EQ(alloc_counter_t::news(), before);
}

TEST_F(queue_test, ASteadyFrameAllocatesNothingAfterWarmUp) {
  r_shader_inst_t* inst = gfx_shader_inst_register("s", "toy", "solid", nullptr, nullptr);
  c_item_t* mat = material("/m/steady.mat", inst);
  // Recorded trace lines would pile up from frame to frame and could allocate, which would hide
  // what the frame itself does.
  gfx_rec_trace_enable(false);
  // One whole frame: 40 protos with two packets each are made, sorted, rendered and released,
  // followed by the cache sweep. After the flush nothing holds the protos, so the next frame can
  // reuse their memory.
  auto frame = [&] {
    for (int i = 0; i < 40; ++i) queue(mat);
    solid->qsort(gfx_plain_material_compare);
    gfx_queue_render(fb, solid);
    gfx_queue_flush(solid);
    gfx_cache_sweep();
  };
  // The warm-up frame may allocate. The ten counted frames after it make 400 protos and 800
  // packets and must not.
  frame();
  const uint64_t engine_before = vx_mem_alloc_count(), before = alloc_counter_t::news();
  for (int i = 0; i < 10; ++i) frame();
  EXPECT_EQ(vx_mem_alloc_count(), engine_before);
  EXPECT_EQ(alloc_counter_t::news(), before);
}

}  // namespace
