// The model library's own draw: from inside a rendering proto, an instance's
// parts and skeleton go into that proto's context at once.
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "engine/gfx/gfx_fixture.h"
#include "engine/zsm/zsm_fixture.h"

namespace {

// What one part's proto carried when its callback ran. The matrix is kept as a pointer, so a test
// can tell whether the caller's own array was passed through.
struct drawn_t {
  std::string material;
  const float* matrix;
  uint32_t color, flags;
};
// Shared by the whole file because the shader callbacks are plain functions with no argument that
// leads back to the fixture.
std::vector<drawn_t> drawn;
std::function<void()> inside;  // what the outer proto's callback draws

// Stands in for drawing a part: it notes what the proto holds, with an empty name where there is
// no material.
bool record_part(gfx_path_t, r_context_t*, r_proto_t* p, uint32_t) {
  drawn.push_back({p->material && p->material->name ? p->material->name : "", p->matrix, p->color, p->flags});
  return true;
}
// Runs while the queue is rendering the outer proto, which gives the library's draw calls the
// current proto they need.
bool run_inside(gfx_path_t, r_context_t*, r_proto_t*, uint32_t) {
  if (inside) inside();
  return true;
}

r_shader_t plain = {"plain", "plain shader", nullptr, nullptr, nullptr, nullptr};

// Sets up two levels of drawing. The outer material leads to run_inside, which calls the library,
// and the parts' materials lead to record_part, which notes what the library sent.
class zsm_draw_test : public gfx_test {
 public:
  // The order matters: the shader is registered before the two instances that name it, and those
  // exist before material() hands them out.
  void SetUp() override {
    gfx_test::SetUp();
    drawn.clear();
    inside = nullptr;
    ASSERT_TRUE(gfx_shader_register(&plain));
    part_inst = gfx_shader_inst_register("plain.part", "plain", "solid", nullptr, record_part);
    outer_inst = gfx_shader_inst_register("plain.outer", "plain", "solid", nullptr, run_inside);
    ASSERT_TRUE(part_inst && outer_inst);
    // The length is passed along with the pointer because the file's bytes hold zeros, at which a
    // plain C string would end.
    put("/models/truck.zsm", std::string(reinterpret_cast<const char*>(zsm_model_bytes(truck_text).data()),
                                         zsm_model_bytes(truck_text).size()));
    model = _zsm_alloc("/models/truck.zsm", nullptr, 0, ZSM_ALLOC_LOAD);
    ASSERT_TRUE(model);
    // Parts: 0 body, 1 glass (hidden), 2 wheel.
    for (int p = 0; p < 3; ++p) zsm_set_material(model, p, material(("/materials/part" + std::to_string(p)).c_str()));
    outer = material("/materials/outer", outer_inst);
    queue = gfx_queue_alloc();
  }
  // The model goes before the fixture's own references to the materials, and the count of live
  // protos is taken only once queue, model and materials have all been let go.
  void TearDown() override {
    inside = nullptr;
    gfx_queue_free(queue);
    zsm_free(model);
    for (c_item_t* m : materials) ci_dec_refs(m);
    EXPECT_EQ(gfx_rec_live_protos(), 0);
    gfx_test::TearDown();
  }

  // Builds a material in memory with no file behind it. Without an instance it gets part_inst, so
  // its draws are recorded. The list keeps the reference for TearDown to drop, so callers must not
  // release the result.
  c_item_t* material(const std::string& name, r_shader_inst_t* inst = nullptr) {
    c_item_t* item = mm_sys_get_new_item(material_get_ops());
    item->flags |= CI_F_NO_FILE | CI_F_LOADED | CI_F_NO_MLRU;
    ci_set_name(item, name.c_str());
    // Constructed in place in memory that belongs to the item, so there is no matching delete
    // here.
    auto* m = new (ci_alloc_mem_fix(item, sizeof(material_t))) material_t();
    m->instance = inst ? inst : part_inst;
    vx_ci_unpin(item);
    materials.push_back(item);
    return item;
  }

  // Renders one proto whose callback runs inside.
  void render(std::function<void()> f) {
    // Kept until the next render or TearDown, but it may refer to the caller's locals, so it must
    // not be called after this render.
    inside = std::move(f);
    r_proto_t* p = gfx_alloc_proto();
    p->set_material(outer);
    gfx_queue_insert(queue, p);
    // The test gives up its own hold once the proto is queued; the queue is flushed after the
    // frame.
    gfx_free_proto(p);
    gfx_begin_update(fb, GFX_PATH_ARB);
    // Marks the trace so that a test can read back just what this frame drew.
    gfx_rec_mark("render");
    gfx_queue_render(fb, queue);
    gfx_end_update(fb);
    gfx_queue_flush(queue);
  }

  r_shader_inst_t* part_inst = nullptr;
  r_shader_inst_t* outer_inst = nullptr;
  c_item_t* model = nullptr;
  c_item_t* outer = nullptr;
  r_queue_t* queue = nullptr;
  std::vector<c_item_t*> materials;
};

// No rotation, only a move by (500, 0, -300), which sits in the last four elements.
const float placed[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 500, 0, -300, 1};

TEST_F(zsm_draw_test, each_visible_part_is_drawn_with_the_call_s_matrix_colour_and_flags_or_the_part_s_own) {
  struct case_t {
    const char* what;
    std::function<void(zsm_draw_test*)> draw;
    std::vector<std::string> materials;
    uint32_t color;
  } cases[] = {
      {"whole model", [](zsm_draw_test* t) { _zsm_draw(t->model, placed, 0x11223344u, 0x40u); },
       {"/materials/part0", "/materials/part2"}, 0x11223344u},
      {"one part, in its own colour",
       [](zsm_draw_test* t) {
         // The colour stays on part 2 for the later cases. The materials case still expects white,
         // so that call does not use the part's own colour.
         zsm_set_part_color(t->model, 2, 0xFF0000FFu);
         _zsm_draw_part(t->model, 2, placed, 0x40u);
       },
       {"/materials/part2"}, 0xFF0000FFu},
      {"a hidden part", [](zsm_draw_test* t) { _zsm_draw_part(t->model, 1, placed, 0x40u); }, {}, 0},
      {"a part that is not there", [](zsm_draw_test* t) { _zsm_draw_part(t->model, 7, placed, 0x40u); }, {}, 0},
      {"other materials, a null entry keeping the part's",
       [](zsm_draw_test* t) {
         // Indexed by part: the ghost replaces part 0's material, entry 1 belongs to the hidden
         // glass, and the null leaves part 2 with its own.
         c_item_t* others[3] = {t->material("/materials/ghost"), nullptr, nullptr};
         _zsm_draw_materials(t->model, placed, others, 0x40u);
       },
       {"/materials/ghost", "/materials/part2"}, 0xFFFFFFFFu},
  };
  for (const case_t& c : cases) {
    drawn.clear();
    render([&] { c.draw(this); });
    std::vector<std::string> names;
    for (const drawn_t& d : drawn) {
      names.push_back(d.material);
      // Compares addresses, not values: the proto must point at the caller's matrix.
      EXPECT_EQ(d.matrix, placed) << c.what;
      EXPECT_EQ(d.color, c.color) << c.what;
      // Tests only the caller's bit, so other flags may be set beside it.
      EXPECT_TRUE(d.flags & 0x40u) << c.what;
    }
    // Checks number and order as well as names, and is the check that matters for the cases where
    // nothing is drawn, as the loop above then has nothing to look at.
    EXPECT_EQ(names, c.materials) << c.what;
  }
}

TEST_F(zsm_draw_test, the_skeleton_is_a_line_from_each_bone_s_parent_where_the_pose_has_it) {
  render([&] { _zsm_draw_skeletons(model, placed); });
  std::vector<std::string> lines;
  for (const std::string& l : gfx_rec_trace_since("render"))
    if (l.rfind("line_strip", 0) == 0) lines.push_back(l);
  // sw and wheel0 hang from the root truck, which has no line of its own.
  ASSERT_EQ(lines.size(), 2u) << testing::PrintToString(lines);
  // The bone's end is the last point before the matrix, and it is in model space: the move by
  // (500, 0, -300) is not added to it.
  EXPECT_NE(lines[0].find("0 120 80 matrix"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("100 -50 200 matrix"), std::string::npos) << lines[1];
}

TEST_F(zsm_draw_test, outside_a_render_nothing_is_drawn_and_the_log_says_so_once) {
  log_capture_t log;
  for (int i = 0; i < 2; ++i) {
    _zsm_draw(model, placed, 0xFFFFFFFFu, 0);
    _zsm_draw_skeletons(model, placed);
  }
  EXPECT_TRUE(drawn.empty());
  int said = 0;
  // The colon after _zsm_draw keeps a message from _zsm_draw_skeletons out of the count, so two
  // rounds must give exactly one line.
  for (const std::string& l : log.lines()) said += l.find("_zsm_draw: no proto is rendering") != std::string::npos;
  EXPECT_EQ(said, 1) << log.text();
}

// A drawer's kept protos hold the parts' packets and materials: they go with
// the instance (the fixture's teardown finds no proto left alive).
TEST_F(zsm_draw_test, the_protos_kept_on_an_instance_go_with_it) {
  auto* in = static_cast<zsm_inst_t*>(model->data);
  ASSERT_TRUE(in->part_protos);
  const zsm_mesh_t* mesh = in->model->mesh;
  // Only the two visible parts get a proto, so the slot of the hidden glass stays null.
  for (int p : {0, 2}) {
    r_proto_t* proto = gfx_alloc_proto();
    proto->set_vpacket(0, mesh->parts[p].vpacket);
    proto->set_ipacket(mesh->parts[p].ipacket);
    proto->set_material(in->part_materials[p]);
    // From here the instance owns the proto. The test does not free it, so zsm_free in TearDown
    // has to.
    in->part_protos[p] = proto;
  }
  EXPECT_EQ(gfx_rec_live_protos(), 2);
  EXPECT_EQ(in->part_protos[1], nullptr);
}

}  // namespace
