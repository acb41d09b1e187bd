// zsmtool: the text it reads, and the files it writes the library reads.
#include <cmath>
#include <cstdlib>

#include "zsm_fixture.h"

namespace {

TEST(zsmtool_text, errors_name_the_line) {
  struct case_t {
    const char* text;
    const char* why;
  } model_cases[] = {
      {"bone a b 0 0 0\n", "m:1: no earlier bone 'b'"},
      {"# a box\nbox 0 0 0 1 1 1\n", "m:2: a box before any part"},
      {"part p - 3\n", "m:1: no material slot 3"},
      {"bone a - 0 0\n", "m:1: bone NAME PARENT X Y Z [AX AY AZ DEG]"},
      {"bone a - 0 0 0 0 0 0 90\n", "m:1: bone NAME PARENT X Y Z [AX AY AZ DEG]"},  // no axis
      {"bone a - 0 0 0\nbone a - 1 1 1\n", "m:2: a second bone 'a'"},
      {"frobnicate\n", "m:1: unknown command 'frobnicate'"},
      {"part p - -\ncylinder 0 0 0 1 1 w 8\n", "m:2: cylinder CX CY CZ RADIUS LENGTH x|y|z SIDES (3 .. 64)"},
      {"part p - -\ncylinder 0 0 0 1 1 x 2\n", "m:2: cylinder CX CY CZ RADIUS LENGTH x|y|z SIDES (3 .. 64)"},
      {"cylinder 0 0 0 1 1 x 8\n", "m:1: a cylinder before any part"},
      {"part p - -\nprism 0 0 0 1 1 1 y\n", "m:2: prism CX CY CZ SX SY SZ x|z"},
      {"part p - -\nuv 0 0 1\n", "m:2: uv U0 V0 U1 V1 | uv -"},
  };
  for (const case_t& c : model_cases) {
    zsmf::model_t m;
    std::string why;
    EXPECT_FALSE(zsmtool::parse_model(c.text, "m", &m, &why));
    EXPECT_EQ(why, c.why);
  }
  case_t anim_cases[] = {
      {"track a\n", "a:1: anim NAME FRAMES LENGTH must come first"},
      {"anim x 2 1\ntrack a\nkey 0 0 0\ntrack b\n", "a:4: track 'a' has not one key a frame"},
      {"anim x 1 1\ntrack a\nkey 0 0 0\nkey 0 0 0\n", "a:4: more keys than frames"},
      {"anim x 2 1\ntrack a\nkey 0 0 0\n", "a:3: track 'a' does not hold one key a frame"},
      {"anim x 1 0\n", "a:1: the length is not above 0 seconds"},
      {"anim x 1e10 1\n", "a:1: the frame count is not 1 to 65535"},
      {"anim x 1e99 1\n", "a:1: one anim NAME FRAMES LENGTH, first"},  // past the float range
      {"anim x 1 1\ntrack a\nkey 0 0 0 1 0 0 1e99\n", "a:3: key X Y Z [AX AY AZ DEG] after a track"},
  };
  // A zero byte inside a name would be cut off by the file's fixed fields.
  zsmf::model_t zero;
  std::string zero_why;
  EXPECT_FALSE(zsmtool::parse_model(std::string("bone a\0b - 0 0 0\n", 17), "m", &zero, &zero_why));
  EXPECT_EQ(zero_why, "m:1: bone 0 has a zero byte in its name");
  for (const case_t& c : anim_cases) {
    zsmf::anim_t a;
    std::string why;
    EXPECT_FALSE(zsmtool::parse_anim(c.text, "a", &a, &why));
    EXPECT_EQ(why, c.why);
  }
}

// Models are drawn with back faces culled: every triangle of a shape must face away from its inside, and
// agree with the normals its vertices carry.
TEST(zsmtool_text, boxes_and_cylinders_face_outwards_on_every_axis) {
  const char* shapes[] = {"box 10 20 30 40 50 60",       "cylinder 10 20 30 50 30 x 20", "cylinder 10 20 30 5 80 y 3",
                          "cylinder 10 20 30 25 10 z 64", "prism 10 20 30 40 50 60 x",   "prism 10 20 30 40 50 60 z"};
  for (const char* shape : shapes) {
    SCOPED_TRACE(shape);
    zsmf::model_t m;
    std::string why;
    ASSERT_TRUE(zsmtool::parse_model(std::string("part p - -\n") + shape + "\n", "m", &m, &why)) << why;
    const zsmf::part_t& p = m.parts[0];
    ASSERT_EQ(p.indices.size() % 3, 0u);
    ASSERT_FALSE(p.indices.empty());
    const float centre[3] = {10, 20, 30};
    for (size_t t = 0; t < p.indices.size(); t += 3) {
      float v[3][3], n[3] = {0, 0, 0};
      for (int k = 0; k < 3; ++k)
        for (int j = 0; j < 3; ++j) {
          v[k][j] = p.positions[p.indices[t + k] * 3 + j];
          n[j] += p.normals[p.indices[t + k] * 3 + j];
        }
      const float a[3] = {v[1][0] - v[0][0], v[1][1] - v[0][1], v[1][2] - v[0][2]};
      const float b[3] = {v[2][0] - v[0][0], v[2][1] - v[0][1], v[2][2] - v[0][2]};
      const float face[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
      float out = 0, agree = 0;
      for (int j = 0; j < 3; ++j) {
        out += face[j] * ((v[0][j] + v[1][j] + v[2][j]) / 3.0f - centre[j]);
        agree += face[j] * n[j];
      }
      EXPECT_GT(out, 0.0f) << "triangle " << t / 3 << " faces inwards";
      EXPECT_GT(agree, 0.0f) << "triangle " << t / 3 << " against its normals";
    }
  }
}

// A sky box reads its texture by height on every face, mirrored or not: the
// image's top row at the zenith, its bottom row under the horizon, so the
// rows are bands around the horizon and never run sideways or across the top.
TEST(zsmtool_text, a_sky_box_maps_its_texture_rows_by_height) {
  for (const char* size : {"-4000 4000 4000", "4000 4000 4000"}) {
    zsmf::model_t m;
    std::string why;
    ASSERT_TRUE(zsmtool::parse_model(std::string("material s.mat\nbone root - 0 0 0\npart s0 root 0\nsky_box 0 0 0 ") +
                                         size + "\n",
                                     "m", &m, &why))
        << why;
    const zsmf::part_t& p = m.parts[0];
    ASSERT_EQ(p.positions.size(), 24u * 3);
    for (size_t i = 0; i < 24; ++i) {
      const float y = p.positions[3 * i + 1], v = p.uvs[2 * i + 1];
      EXPECT_FLOAT_EQ(v, y > 0.0f ? 0.0f : 1.0f) << size << " vertex " << i;
    }
  }
}

// One texture colours a part's pieces: a shape after "uv" takes its
// coordinates from that rectangle alone, corner to corner, until "uv -".
TEST(zsmtool_text, shapes_take_their_texture_from_the_uv_rectangle) {
  zsmf::model_t m;
  std::string why;
  ASSERT_TRUE(zsmtool::parse_model("part p - -\nuv 0.25 0.5 0.5 0.75\nbox 0 0 0 1 1 1\ncylinder 0 0 0 1 1 y 8\n"
                                   "prism 0 0 0 1 1 1 x\nuv -\nbox 0 0 0 1 1 1\n",
                                   "m", &m, &why))
      << why;
  const std::vector<float>& uv = m.parts[0].uvs;
  const size_t plain = 24;  // the last box's vertices
  ASSERT_GT(uv.size() / 2, plain);
  const size_t mapped = uv.size() / 2 - plain;
  float lo[2] = {1, 1}, hi[2] = {0, 0};
  for (size_t i = 0; i < mapped; ++i)
    for (int k = 0; k < 2; ++k) lo[k] = std::fmin(lo[k], uv[2 * i + k]), hi[k] = std::fmax(hi[k], uv[2 * i + k]);
  EXPECT_FLOAT_EQ(lo[0], 0.25f);
  EXPECT_FLOAT_EQ(lo[1], 0.5f);
  EXPECT_FLOAT_EQ(hi[0], 0.5f);
  EXPECT_FLOAT_EQ(hi[1], 0.75f);
  float plain_hi = 0;
  for (size_t i = mapped; i < uv.size() / 2; ++i) plain_hi = std::fmax(plain_hi, uv[2 * i]);
  EXPECT_FLOAT_EQ(plain_hi, 1.0f);
}

TEST_F(zsm_test, the_tool_writes_what_the_library_reads) {
  const std::string in = tree_.root() + "/lamp.txt";
  temp_tree_t::put(tree_.root(), "lamp.txt",
                   "bone pole - 0 0 0\nbone head pole 0 300 0\npart pole pole -\nbox 0 150 0 10 300 10\npart lamp head "
                   "-\nbox 0 0 0 40 20 40\n");
  const std::string out = tree_.base() + "/models/lamp.zsm";
  ASSERT_EQ(std::system((std::string(KV_BUILD_BIN_DIR "/zsmtool model '") + in + "' '" + out + "'").c_str()), 0);
  c_item_t* lamp = instance("/models/lamp.zsm");
  ASSERT_NE(lamp, nullptr);
  zsm_model_t* m = zsm_get_info(lamp);
  EXPECT_EQ(zsm_part_find(m, "lamp"), 1);
  EXPECT_FLOAT_EQ(mult_zero_matrix(zsm_bone_get_matrix(m, zsm_bone_find_global(m, "head"))).y, 300.0f);
  // A bad text writes nothing.
  temp_tree_t::put(tree_.root(), "bad.txt", "part p nobone -\n");
  EXPECT_NE(std::system((std::string(KV_BUILD_BIN_DIR "/zsmtool model '") + tree_.root() + "/bad.txt' '" +
                         tree_.root() + "/bad.zsm' 2>/dev/null")
                            .c_str()),
            0);
  EXPECT_FALSE(temp_tree_t::exists(tree_.root() + "/bad.zsm"));
}

}  // namespace
