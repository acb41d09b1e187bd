// Railing pieces bent between cross-sections: which piece each step takes,
// where its vertices go, how its triangles wind and which normals it gets.
#include <cstring>

#include "segment_fixture.h"

namespace {

TEST(railing_pieces, each_step_takes_its_piece) {
  const struct {
    bool start, end;
    int32_t steps;
    int kinds[4];  // of i = 1 .. steps
  } cases[] = {{true, true, 2, {0, 2}}, {false, false, 3, {1, 1, 1}}, {true, false, 3, {0, 1, 1}},
               {false, true, 4, {1, 1, 1, 2}}};
  for (const auto& c : cases) {
    railing_step_t st;
    st.start_piece = c.start;
    st.end_piece = c.end;
    st.steps = c.steps;
    for (int32_t i = 1; i <= c.steps; ++i) EXPECT_EQ(railing_piece_kind(i, st), c.kinds[i - 1]) << i;
  }
}

TEST_F(segment_test, railing_pieces_bend_between_cross_sections_and_wind_by_side) {
  railing_fixture_t r;
  float positions[3 * 4 * 3], normals[3 * 4 * 3], uvs[3 * 4 * 2], coll[3 * 3 * 3];
  uint16_t indices[3 * 6];
  uint32_t coll_indices[3 * 3];
  for (bool mirrored : {false, true}) {
    segment_t& s = fresh();
    railing_cursor_t out{positions, normals, uvs, indices, coll, coll_indices};
    railing_step_t st;
    st.model = &r.model;
    st.start_piece = st.end_piece = true;
    st.steps = 2;
    st.prev_offset = st.offset = 200;
    float frame[16];
    matrix_set_identity(frame);
    for (int32_t i = 0; i <= 2; ++i) {
      // Cross-sections at z = 0, 500, 1000 along +z; side (-1, 0, 0).
      std::memcpy(st.prev_point, st.point, sizeof st.point);
      std::memcpy(st.prev_side, st.side, sizeof st.side);
      st.point[2] = 500.0f * static_cast<float>(i);
      st.side[0] = -1;
      st.tangent[2] = 1;
      if (mirrored)
        s.place_railing_piece_mirrored(i, st, out, frame);
      else
        s.place_railing_piece(i, st, out, frame);
    }
    // Two pieces written: start then end, the second's indices based on the first's 4 vertices.
    EXPECT_EQ(out.positions - positions, 2 * 4 * 3);
    EXPECT_EQ(out.indices - indices, 12);
    const float side = mirrored ? 1.0f : -1.0f;
    EXPECT_FLOAT_EQ(positions[0], side * 200);        // vertex (0, 0, 0) at offset 200
    EXPECT_FLOAT_EQ(positions[3], side * 210);        // x = 10 further out
    EXPECT_FLOAT_EQ(positions[2 * 3 + 1], 50);        // raised by its y
    EXPECT_FLOAT_EQ(positions[2 * 3 + 2], 500);       // w = 1: at the next cross-section
    EXPECT_FLOAT_EQ(positions[4 * 3 + 2], 500);       // the end piece starts there
    EXPECT_EQ(indices[6], 4) << "the end piece's base";
    if (mirrored) {
      EXPECT_EQ(indices[1], 1);
      EXPECT_EQ(coll_indices[1], 2u);
    } else {
      EXPECT_EQ(indices[1], 2);
      EXPECT_EQ(coll_indices[1], 1u);
    }
    EXPECT_EQ(coll_indices[3], 3u) << "the collision base";
    EXPECT_FLOAT_EQ(coll[2 * 3 + 2], 500);
  }
}

TEST_F(segment_test, without_a_frame_a_railing_keeps_the_models_own_normals) {
  railing_fixture_t r;
  r.parts[1].normals = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
  r.model.pieces[1].visible = r.parts[1].part();
  float positions[12], normals[12] = {}, uvs[8], coll[9];
  uint16_t indices[6];
  uint32_t coll_indices[3];
  railing_cursor_t out{positions, normals, uvs, indices, coll, coll_indices};
  railing_step_t st;
  st.model = &r.model;
  st.steps = 1;
  st.side[0] = st.prev_side[0] = -1;
  segment_t& s = fresh();
  s.place_railing_piece(1, st, out, nullptr);
  for (int v = 0; v < 4; ++v) EXPECT_FLOAT_EQ(normals[v * 3 + 2], 1.0f) << v;
}

}  // namespace
