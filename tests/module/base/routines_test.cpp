
/*
 * Tests small shared routines: box and vector math, bounded string copy, file values, linked
 * console variables, entity search, kept casts, model drawing and path checks. The math and text
 * cases compare results with worked numbers and need no engine. The entity tests register a class,
 * parse a text definition, spawn it, and unspawn it before TearDown resets the class registry. The
 * drawing tests run draw_zsm_model over a hand-made instance into a sink that records what was
 * queued; they swap the engine's update hook for one that logs to a shared vector, and read packet
 * reference counts to show that nothing was kept by mistake.
 */
#include <cmath>
#include <cstring>
#include <string>

#include "base/actor_calls.h"
#include "base/bounds5.h"
#include "base/file_values.h"
#include "base/item_lock.h"
#include "base/model_draw.h"
#include "base/text_util.h"
#include "base/vec_math.h"
#include "base/view_lookup.h"
#include "engine/vfs/temp_tree.h"
#include "frame/class_registry.h"
#include "module/frame/module_fixture.h"
#include "vx/def.h"
#include "vx/entity.h"
#include "vx/esc.h"
#include "vx/item.h"
#include "vx/render.h"
#include "vx/zsm.h"

namespace {

TEST(helpers_test, a_reset_box_extended_by_one_point_holds_just_that_point) {
  // The five axes are x, y, z, (z + x) / 2 and (x - z) / 2, so the point 1, 2, 3 must give 1, 2,
  // 3, 2, -1 as both minimum and maximum.
  const float points[][3] = {{1, 2, 3}, {-5, 0, 7}, {0, 0, 0}, {-1e6f, 3.5f, 1e6f}};
  for (const auto& p : points) {
    // The links start nonzero so that the checks at the end can tell a reset of the extents from a
    // reset of the whole record.
    bounds5_t box{7, 9, {}, {}};
    bounds5_reset(box);
    // An empty box is inside out, with a huge minimum and a hugely negative maximum, so the first
    // point replaces both without a special case.
    EXPECT_EQ(box.min[0], 3.37e38f);
    EXPECT_EQ(box.max[4], -3.37e38f);
    bounds5_extend(box, p);
    const float want[5] = {p[0], p[1], p[2], (p[2] + p[0]) / 2, (p[0] - p[2]) / 2};
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(box.min[i], want[i]);
      EXPECT_EQ(box.max[i], want[i]);
    }
    EXPECT_EQ(box.link0, 7u);
    EXPECT_EQ(box.link1, 9u);
  }
}

// The place of the output argument differs between these routines: vec_sub and vec_sum take it in
// the middle, vec_cross first, vec_negate and vec_scaled after the input. The in-place calls build
// on each other, so v goes 1, 2, 3 to 2, 4, 6 to 6, 3, 9, and their order matters.
TEST(helpers_test, vector_operations) {
  float v[3] = {1, 2, 3};
  const float a[3] = {4, -1, 3};
  float out[3];
  vec_scale(v, 2);
  EXPECT_TRUE(v[0] == 2 && v[1] == 4 && v[2] == 6);
  vec_add(v, a);
  EXPECT_TRUE(v[0] == 6 && v[1] == 3 && v[2] == 9);
  EXPECT_EQ(vec_length_sq(a), 26.0f);
  vec_sub(v, out, a);
  EXPECT_TRUE(out[0] == 2 && out[1] == 4 && out[2] == 6);
  vec_sum(a, out, a);
  EXPECT_TRUE(out[0] == 8 && out[1] == -2 && out[2] == 6);
  vec_negate(a, out);
  EXPECT_TRUE(out[0] == -4 && out[1] == 1 && out[2] == -3);
  vec_scaled(a, out, 0.5f);
  EXPECT_TRUE(out[0] == 2 && out[1] == -0.5f && out[2] == 1.5f);
  const float x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
  vec_cross(out, x, y);
  EXPECT_TRUE(out[0] == 0 && out[1] == 0 && out[2] == 1);
  float m[3] = {1, 5, 3};
  vec_min(m, a);
  EXPECT_TRUE(m[0] == 1 && m[1] == -1 && m[2] == 3);
  vec_max(m, a);
  EXPECT_TRUE(m[0] == 4 && m[1] == -1 && m[2] == 3);
  // Equal inputs must leave the destination as it was, and both routines return the destination so
  // that calls can be chained.
  float same[3] = {4, -1, 3};
  EXPECT_EQ(vec_min(same, a), same);
  EXPECT_TRUE(std::memcmp(vec_max(same, a), a, sizeof a) == 0);
}

// The 3, 0, 4 vector has length 5, which gives 0.6 and 0.8. A plain division by the zero vector's
// length would give NaN, and NaN compares unequal to 0, so the last check would catch it.
TEST(helpers_test, normalising_gives_unit_length_and_leaves_a_zero_vector_zero) {
  float v[3] = {3, 0, 4};
  vec_normalize(v);
  EXPECT_FLOAT_EQ(v[0], 0.6f);
  EXPECT_FLOAT_EQ(v[2], 0.8f);
  float z[3] = {0, 0, 0};
  vec_normalize(z);
  EXPECT_TRUE(z[0] == 0 && z[1] == 0 && z[2] == 0);
}

TEST(helpers_test, matrix_product_and_axis_rotation_use_the_engine_math) {
  float a[16], b[16], out[16], want[16];
  const float t[3] = {1, 2, 3}, ypr[3] = {0, 90, 0};
  matrix_set_translate(a, t);
  matrix_set_rotate(b, ypr);
  // The expected product is taken before a is overwritten by the aliased call further down.
  mult_matrix_matrix(want, a, b);
  EXPECT_EQ(mat_mult(a, out, b), out);
  EXPECT_EQ(std::memcmp(out, want, sizeof out), 0);
  mat_mult(a, a, b);  // out may be an operand
  EXPECT_EQ(std::memcmp(a, want, sizeof a), 0);
  orvex::quat_t q, r;
  const float up[3] = {0, 1, 0};
  quat_from_axis_angle(&q, up, 90);
  // The engine's own axis and angle setter is the reference, so both must agree on degrees and on
  // the sign of the rotation.
  r.set(up, 90);
  EXPECT_FLOAT_EQ(q.w, r.w);
  EXPECT_FLOAT_EQ(q.y, r.y);
}

// Here n counts the terminator: n of 4 stores abc and a zero, and the result points at that zero,
// buf + 3. An n of 7 just fits the six letters, and a larger n gives the same text.
TEST(helpers_test, strncpy_z_never_writes_past_n) {
  struct row_t {
    size_t n;
    const char* want;
    size_t end;
  } rows[] = {{1, "", 0}, {4, "abc", 3}, {7, "abcdef", 6}, {10, "abcdef", 6}};
  for (const row_t& r : rows) {
    char buf[12];
    // The fill makes an overrun visible, since the byte at index n must still be x afterwards. The
    // buffer is 12 long, so that index exists even for n of 10.
    std::memset(buf, 'x', sizeof buf);
    char* end = strncpy_z(buf, "abcdef", r.n);
    EXPECT_STREQ(buf, r.want) << r.n;
    EXPECT_EQ(end, buf + r.end) << r.n;
    EXPECT_EQ(buf[r.n], 'x') << r.n;
  }
  char untouched = 'x';
  // With n of 0 there is no room even for a terminator, so nothing is written and the destination
  // itself comes back.
  EXPECT_EQ(strncpy_z(&untouched, "abc", 0), &untouched);
  EXPECT_EQ(untouched, 'x');
}

TEST(helpers_test, packet_user_words_read_the_owner_record) {
  // Each word holds 10 plus its index, so a routine that reads the wrong slot shows which one it
  // read.
  const uint32_t owner[6] = {10, 11, 12, 13, 14, 15};
  r_packet_t p{};
  p.owner = const_cast<uint32_t*>(owner);
  EXPECT_EQ(packet_user_word1(&p), 11u);
  EXPECT_EQ(packet_user_word4(&p), 14u);
  EXPECT_EQ(packet_user_word5(&p), 15u);
  p.owner = nullptr;
  EXPECT_EQ(packet_user_word1(&p), 0u);
}

// Adds a mounted temporary file tree to the module fixture. Tests here register variables and
// classes with the engine, two of them under the same class name, so both registries are emptied
// after each test.
class helpers_engine_test : public module_test {
 protected:
  void SetUp() override {
    module_test::SetUp();
    tree.mount();
  }
  // Undoes SetUp in reverse: the tree is unmounted before the base fixture is taken down.
  void TearDown() override {
    vx_console_reset();
    vx_entity_classes_reset();
    temp_tree_t::unmount();
    module_test::TearDown();
  }
  temp_tree_t tree;
};

TEST_F(helpers_engine_test, vectors_and_quaternions_round_trip_through_a_file_and_a_short_read_keeps_the_value) {
  vfs_file_t* f = vxapi::_vfs_open("/v.bin", VFS_O_REPLACE, 0666);
  ASSERT_NE(f, nullptr);
  const float v[3] = {1.5f, -2, 1e-3f};
  const orvex::quat_t q(0.5f, -0.5f, 0.25f, 1);
  EXPECT_EQ(write_vec3(f, v), 12);
  EXPECT_EQ(write_quat(f, q), 16);
  vxapi::vfs_close(f);
  // 1.5f is 0x3FC00000, stored lowest byte first. The explicit length is needed because the
  // expected string begins with zero bytes.
  EXPECT_EQ(vfs_text("/v.bin").substr(0, 4), std::string("\x00\x00\xc0\x3f", 4));  // little-endian

  f = vxapi::_vfs_open("/v.bin", VFS_O_READ, 0666);
  float back[3] = {};
  orvex::quat_t qb;
  EXPECT_EQ(read_vec3(f, back), 12);
  EXPECT_EQ(read_quat(f, qb), 16);
  EXPECT_EQ(std::memcmp(back, v, sizeof v), 0);
  EXPECT_TRUE(qb.w == q.w && qb.x == q.x && qb.y == q.y && qb.z == q.z);
  // The 28 bytes written have all been read by now, so this read meets the end of the file,
  // returns 0 and must not touch the array.
  float kept[3] = {7, 8, 9};
  EXPECT_EQ(read_vec3(f, kept), 0);
  EXPECT_EQ(kept[0], 7.0f);
  vxapi::vfs_close(f);

  // Ten bytes cover two floats and half of the third. Copying them straight into the array would
  // turn 9.0 into about 9.000245, which the exact comparison notices.
  ASSERT_TRUE(vfs_put("/short.bin", std::string(10, '\1')));
  f = vxapi::_vfs_open("/short.bin", VFS_O_READ, 0666);
  EXPECT_EQ(read_vec3(f, kept), 10);
  EXPECT_EQ(kept[2], 9.0f);
  vxapi::vfs_close(f);
}

TEST_F(helpers_engine_test, a_console_variable_reads_through_its_link) {
  // Static storage keeps both variables alive until TearDown resets the console, after the test
  // body has returned.
  static cvar_t target{"h_target", "42", CVAR_TEXT, 0, 0, nullptr, nullptr, nullptr, false};
  static cvar_t alias{"h_alias", "0", CVAR_TEXT, 0, 0, nullptr, nullptr, nullptr, false};
  ASSERT_TRUE(vxapi::_cvar_register_variable(&target, 0));
  ASSERT_TRUE(vxapi::_cvar_register_variable(&alias, 0));
  EXPECT_STREQ(cvar_string_value(&alias), "0");
  ASSERT_TRUE(vxapi::cvar_link(&alias, &target));
  EXPECT_STREQ(cvar_string_value(&alias), "42");
  EXPECT_STREQ(cvar_string_value(nullptr), "");
}

// A view for the search by id: a group when "group" is set; a group that
// keeps its children private refuses them to searches from above.
class view_t : public entity_t {
 public:
  // Returns the last descriptor of a chain that is followed backwards through prev: private, then
  // group, then those of entity_t. A new descriptor must be linked in here or it won't be reached.
  const evalue_def_t* get_evalue_root() const override { return &evd_private; }
  bool is_group() const override { return group; }
  // Ignores which item is asked about: a hidden group refuses them all.
  bool public_component(c_item_t*) override { return !hidden; }
  bool group = false;
  bool hidden = false;
  static const evalue_def_t evd_group, evd_private;
};
// Lets the text definition set the bool member directly by offset, so the size and type given here
// must match the member.
const evalue_def_t view_t::evd_group = {.prev = &entity_t::evd_rid,
                                        .name = "group",
                                        .type = EV_BOOL,
                                        .size = 1,
                                        .offset = VX_OFFSETOF(view_t, group),
                                        .me = &me_bool};
const evalue_def_t view_t::evd_private = {.prev = &evd_group,
                                          .name = "private",
                                          .type = EV_BOOL,
                                          .size = 1,
                                          .offset = VX_OFFSETOF(view_t, hidden),
                                          .me = &me_bool};

// Spawned entities are numbered in the order of the text: 0 has id 1, 1 has id 10, 2 is group 20
// with children 3 and 4, 5 is private group 40 with child 6. Id 10 occurs twice, and entity 1 must
// win over entity 4. Id 50 isn't found from the root even without confirming, because its group is
// private.
TEST_F(helpers_engine_test, find_child_by_id_searches_groups_depth_first) {
  static const entity_reg_t rec = class_record<view_t>("test.view", 0);
  ASSERT_TRUE(entity_register(&rec));
  const char text[] = R"(def test.view { id:1 group:true
    def test.view { id:10 }
    def test.view { id:20 group:true def test.view { id:30 } def test.view { id:10 } }
    def test.view { id:40 group:true private:true def test.view { id:50 } }
  })";
  def_pool_t pool;
  // The length leaves out the terminating zero of the array.
  ASSERT_TRUE(pool.read_from(text, sizeof text - 1, "views"));
  esc_spawn_t s;
  ASSERT_TRUE(esc_spawn_object(pool.object_at(0), "views", &s));
  entity_t* root = s.entities[0];
  // The record is an index into the spawned entities, with -1 for an id that must not be found.
  const struct {
    int id;
    bool confirm;
    int record;  // -1: none
  } cases[] = {{1, true, 0},    {10, false, 1}, {30, false, 3}, {20, true, 2},
               {50, false, -1}, {99, true, -1}, {40, true, 5}};
  for (const auto& c : cases) {
    c_item_t* want = c.record < 0 ? nullptr : s.entities[static_cast<size_t>(c.record)]->get_item();
    EXPECT_EQ(find_child_by_id(root, c.id, c.confirm), want) << c.id;
  }
  // From inside the private group its own child is found; its group refuses
  // it only to a confirming search.
  entity_t* priv = s.entities[5];
  EXPECT_EQ(find_child_by_id(priv, 50, false), s.entities[6]->get_item());
  EXPECT_EQ(find_child_by_id(priv, 50, true), nullptr);
  esc_unspawn(&s);
}

// A sibling of view_t under the same base, so the cast to view_t must fail on a live entity and
// not just on null.
class other_view_t : public entity_t {};

// with_pinned and with_calls keep their casts: asked about one entity after
// another, each gets its own answer, and an entity of another class is refused.
TEST_F(helpers_engine_test, with_pinned_runs_on_each_entity_of_the_class_and_refuses_the_others) {
  static const entity_reg_t view_rec = class_record<view_t>("test.view", 0);
  static const entity_reg_t other_rec = class_record<other_view_t>("test.other", 0);
  ASSERT_TRUE(entity_register(&view_rec));
  ASSERT_TRUE(entity_register(&other_rec));
  const char text[] = "def test.view { id:1 group:true def test.other { id:2 } def test.view { id:3 } }";
  def_pool_t pool;
  ASSERT_TRUE(pool.read_from(text, sizeof text - 1, "views"));
  esc_spawn_t s;
  ASSERT_TRUE(esc_spawn_object(pool.object_at(0), "views", &s));
  ASSERT_EQ(s.entities.size(), 3u);
  // Entities 0 and 2 are views and 1 is not. The order covers the same entity twice running, a
  // change to the other class and back, and two views in turn, so an answer left from the entity
  // before would show.
  for (size_t i : {0u, 0u, 1u, 2u, 1u, 0u, 2u, 2u}) {
    entity_t* e = s.entities[i];
    entity_t* got = nullptr;
    const bool ran = with_pinned<view_t>(e->get_item(), [&](view_t& v) { got = &v; });
    const bool is_view = dynamic_cast<view_t*>(e) != nullptr;
    EXPECT_EQ(ran, is_view) << i;
    EXPECT_EQ(got, is_view ? e : nullptr) << i;
    // Cleared so that the pointer caught by with_pinned can't pass for the result of with_calls.
    got = nullptr;
    EXPECT_EQ(with_calls<view_t>(e->get_item(), [&](view_t& v) { got = &v; }), is_view) << i;
    EXPECT_EQ(got, is_view ? e : nullptr) << i;
  }
  EXPECT_FALSE(with_pinned<view_t>(nullptr, [](view_t&) {}));
  EXPECT_FALSE(with_calls<view_t>(nullptr, [](view_t&) {}));
  esc_unspawn(&s);
}

// A model instance made by hand: three parts, items that show the records.
struct fake_model_t {
  // Each packet starts with one reference that stands for the fake model's own hold, so a count
  // back at 1 means a draw left nothing behind. The instance points into this object's arrays, so
  // a fake model must not be copied.
  fake_model_t() {
    for (int i = 0; i < 3; ++i) {
      vpackets[i].refs = ipackets[i].refs = own[i].refs = 1;
      parts[i].vpacket = &vpackets[i];
      parts[i].ipacket = &ipackets[i];
      part_vpackets[i] = &own[i];
    }
    mesh = {3, parts};
    material = shown(new_item(), &mesh);  // any item will do as a material
    geometry = shown(new_item(), &mesh);
    for (auto& m : materials) m = material;
    inst.geometry = geometry;
    inst.part_count = 3;
    inst.part_flags = part_flags;
    inst.part_materials = materials;
    inst.part_vpackets = part_vpackets;
    item = shown(new_item(), &inst);
  }
  ~fake_model_t() {
    for (c_item_t* i : {item, geometry, material}) vxapi::ci_dec_refs(i);
  }
  static c_item_t* new_item() { return vxapi::mm_sys_get_new_anitem(nullptr); }
  // Attaches a record to an item without handing over ownership: the records are members of the
  // test's objects. Returns the item so that calls can be nested.
  static c_item_t* shown(c_item_t* i, void* data) {
    i->data = data;
    i->flags |= CI_F_RESIDENT | CI_F_NO_MLRU | CI_F_NO_FILE;
    return i;
  }
  r_packet_t vpackets[3]{}, ipackets[3]{}, own[3]{};
  zsm_mesh_part_t parts[3]{};
  zsm_mesh_t mesh{};
  uint8_t part_flags[3]{};
  c_item_t* materials[3]{};
  r_packet_t* part_vpackets[3]{};
  // Zeroed, so part_protos stays null and no protos are kept unless a test supplies the array.
  zsm_inst_t inst{};
  c_item_t *item, *geometry, *material;
};

// Copies of a proto's fields taken when it is queued, since the proto itself may be gone once the
// draw returns.
struct queued_t {
  uint32_t serial;
  r_packet_t* v0;
  r_packet_t* v1;
  r_packet_t* ip;
  uint32_t flags;
  uint32_t color;
  const float* matrix;
};

// Offers the one member the draw calls on its target. It takes no reference to the proto, so only
// the drawing code and the instance affect the counts.
struct sink_t {
  std::vector<queued_t> got;
  void queue_insert(r_proto_t* p) {
    got.push_back({p->serial, p->vpackets[0], p->vpackets[1], p->ipacket, p->flags, p->color, p->matrix});
  }
};

// At namespace scope because the engine hook is a plain function pointer and can't carry a
// capture.
std::vector<int> updated;
void note_update(c_item_t*, int part) { updated.push_back(part); }

TEST_F(module_test, draw_zsm_model_queues_each_visible_part_once) {
  // Parts 0 and 2 are visible and part 1 is not, so the second queued entry belongs to part 2.
  // Only part 2 asks for an update.
  fake_model_t m;
  m.part_flags[0] = ZSM_PART_VISIBLE;
  m.part_flags[2] = ZSM_PART_VISIBLE | ZSM_PART_UPDATE;
  const float matrix[16] = {};
  sink_t sink;
  updated.clear();
  auto* update = vxapi::zsm_update_gdata;
  vxapi::zsm_update_gdata = note_update;
  draw_zsm_model(&sink, m.item, matrix, 0xFF00FF00u, 0x100);
  // Put back before the first assertion that could leave the test early.
  vxapi::zsm_update_gdata = update;
  ASSERT_EQ(sink.got.size(), 2u);
  EXPECT_EQ(sink.got[0].v0, &m.vpackets[0]);
  EXPECT_EQ(sink.got[0].v1, &m.own[0]);
  EXPECT_EQ(sink.got[1].ip, &m.ipackets[2]);
  EXPECT_EQ(sink.got[1].flags & 0x100u, 0x100u);
  EXPECT_EQ(sink.got[1].color, 0xFF00FF00u);
  EXPECT_EQ(sink.got[1].matrix, matrix);
  EXPECT_EQ(updated, std::vector<int>{2});
  EXPECT_EQ(m.vpackets[0].refs, 1);  // the dropped protos gave their packets back
  EXPECT_EQ(m.item->locks, 0);
  EXPECT_EQ(m.geometry->locks, 0);

  sink.got.clear();
  m.part_flags[0] = m.part_flags[2] = 0;
  draw_zsm_model(&sink, m.item, nullptr, 0xFFFFFFFFu, 0);
  EXPECT_TRUE(sink.got.empty());
}

// A part that stands is queued with the proto its instance keeps; whatever
// the proto is made from changes, the next draw makes one afresh from it.
TEST_F(module_test, a_standing_part_keeps_its_proto_and_a_change_makes_it_afresh) {
  // Both matrices are all zeros and differ only in address, so the matrix row below shows that
  // equal contents are not enough to reuse a proto.
  const float matrix_a[16] = {}, matrix_b[16] = {};
  fake_model_t m;
  // Giving the instance this array is what makes the draw keep a proto for each part.
  r_proto_t* kept[3] = {};
  m.inst.part_protos = kept;
  m.part_flags[1] = ZSM_PART_VISIBLE;
  c_item_t* other = fake_model_t::shown(fake_model_t::new_item(), &m.mesh);
  auto* update = vxapi::zsm_update_gdata;
  vxapi::zsm_update_gdata = note_update;
  struct draw_t {
    const char* what;
    const float* matrix;
    uint32_t colour, flags;
    bool other_material, posed, held;
    bool same;  // the proto of the draw before
  } draws[] = {
      {"first", matrix_a, 0xFFFFFFFFu, 0, false, false, false, false},
      {"standing", matrix_a, 0xFFFFFFFFu, 0, false, false, false, true},
      {"standing again", matrix_a, 0xFFFFFFFFu, 0, false, false, false, true},
      {"matrix", matrix_b, 0xFFFFFFFFu, 0, false, false, false, false},
      {"colour", matrix_b, 0xFF0000FFu, 0, false, false, false, false},
      {"flags", matrix_b, 0xFF0000FFu, 0x100, false, false, false, false},
      {"material", matrix_b, 0xFF0000FFu, 0x100, true, false, false, false},
      {"standing after", matrix_b, 0xFF0000FFu, 0x100, true, false, false, true},
      {"pose", matrix_b, 0xFF0000FFu, 0x100, true, true, false, false},
      {"still in a queue", matrix_b, 0xFF0000FFu, 0x100, true, false, true, false},
  };
  sink_t sink;
  // The first draw must not match this, so a proto's serial is expected to be nonzero.
  uint32_t before = 0;
  for (const draw_t& d : draws) {
    m.materials[1] = d.other_material ? other : m.material;
    if (d.posed) m.part_flags[1] |= ZSM_PART_UPDATE;
    // The pointer is saved first because the draw replaces kept[1]; the extra reference is given
    // back through it afterwards. In that row nothing else has changed, so the reference alone
    // must force a new proto.
    r_proto_t* held = d.held ? kept[1] : nullptr;
    if (held) ++held->refs;  // as a queue holds it until the frame is rendered
    sink.got.clear();
    draw_zsm_model(&sink, m.item, d.matrix, d.colour, d.flags);
    // The update request lasts for one draw only, otherwise the row after it would be made afresh
    // for the wrong reason.
    m.part_flags[1] &= static_cast<uint8_t>(~ZSM_PART_UPDATE);
    if (held) vxapi::gfx_free_proto(held);
    ASSERT_EQ(sink.got.size(), 1u) << d.what;
    const queued_t& q = sink.got[0];
    EXPECT_EQ(q.serial == before, d.same) << d.what;
    EXPECT_EQ(q.matrix, d.matrix) << d.what;
    EXPECT_EQ(q.color, d.colour) << d.what;
    EXPECT_EQ(q.flags, d.flags) << d.what;
    EXPECT_EQ(q.v1, &m.own[1]) << d.what;
    ASSERT_TRUE(kept[1]) << d.what;
    EXPECT_EQ(kept[1]->material, d.other_material ? other : m.material) << d.what;
    before = q.serial;
  }
  vxapi::zsm_update_gdata = update;
  // One reference is the fake model's and one the kept proto's. After ten draws a higher count
  // would mean that a replaced proto never gave its packet back.
  EXPECT_EQ(m.vpackets[1].refs, 2);  // the kept proto's, and no other
  for (r_proto_t*& p : kept)
    if (p) vxapi::gfx_free_proto(p);
  EXPECT_EQ(m.vpackets[1].refs, 1);
  EXPECT_EQ(m.own[1].refs, 1);
  // Dropped after the kept proto, whose material is this item since the last row.
  vxapi::ci_dec_refs(other);
}

}  // namespace

// A path must start with a slash and have no empty, single-dot or double-dot component, no
// trailing slash and no backslash. Only whole components count, so /a/..b passes.
TEST(text_util, a_device_path_stays_on_its_device) {
  struct {
    const char* path;
    bool ok;
  } cases[] = {{"/models/menu/menu.zsm", true}, {"/a", true},           {"", false},
               {"models/menu.zsm", false},      {"/models/../x", false}, {"/..", false},
               {"/models/./x", false},          {"/models//x", false},   {"/models/", false},
               {"c:/x", false},                 {"/a\\b", false},        {"/a/..b", true}};
  for (const auto& c : cases) EXPECT_EQ(is_device_path(c.path), c.ok) << c.path;
  EXPECT_FALSE(is_device_path(nullptr));
}
