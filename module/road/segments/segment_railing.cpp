// Railing pieces bent along the curve, one piece per cross-section.
#include <cstring>

#include "road/resources/model_records.h"
#include "road/segments/segment.h"
#include "vx/math.h"

namespace {

using orvex::vec_t;

}  // namespace

int railing_piece_kind(int32_t i, const railing_step_t& step) {
  // Piece 0 opens a railing, 1 is the repeated middle and 2 closes it. Five steps with both ends
  // give 0, 1, 1, 1, 2; with a single step the opening piece wins over the closing one.
  if (i == 1) return step.start_piece ? 0 : 1;
  return i == step.steps && step.end_piece ? 2 : 1;
}

void segment_t::place_railing_piece(int32_t i, const railing_step_t& step, railing_cursor_t& out, float* frame) {
  bend_railing_piece(i, step, out, frame, false);
}

void segment_t::place_railing_piece_mirrored(int32_t i, const railing_step_t& step, railing_cursor_t& out,
                                             float* frame) {
  bend_railing_piece(i, step, out, frame, true);
}

void segment_t::bend_railing_piece(int32_t i, const railing_step_t& step, railing_cursor_t& out, float* frame,
                                   bool mirrored) {
  // Cross-section 0 lays nothing and just leaves its frame behind. Calls must come in order of i,
  // since the output cursors and the frame carry over from one to the next.
  if (i > 0 && step.model) {
    const railing_model_t& m = *step.model;
    const railing_piece_t& piece = m.pieces[railing_piece_kind(i, step)];
    const railing_piece_t& start = m.pieces[0];
    const railing_piece_t& centre = m.pieces[1];
    // The vertices laid before this piece.
    int32_t base = 0, cbase = 0;
    // Indices count from the railing's first vertex. With 40 vertices in the start piece and 30 in
    // the middle one, piece 4 begins at 40 + 30 * 2 = 100.
    if (i > 1) {
      if (step.start_piece) {
        base = start.visible.vertex_count + centre.visible.vertex_count * (i - 2);
        cbase = start.coll_vertex_count + centre.coll_vertex_count * (i - 2);
      } else {
        base = centre.visible.vertex_count * (i - 1);
        cbase = centre.coll_vertex_count * (i - 1);
      }
    }
    const float sign = mirrored ? -1.0f : 1.0f;
    const vec_t pp(step.prev_point), p(step.point), ps(step.prev_side), s(step.side);
    auto bend = [&](const float v[3], float w, float o[3]) {
      // v[0] is the distance out from the curve and v[1] the height. The model's own z is not
      // read: w takes its place, 0 at the previous cross-section and 1 at this one.
      const vec_t a = pp + ps * (sign * (step.prev_offset + v[0]));
      const vec_t b = p + s * (sign * (step.offset + v[0]));
      vec_t x = a + (b - a) * w;
      x.y += v[1];  // both ends raised by y
      x.store(o);
    };
    const model_part_t& vis = piece.visible;
    for (int32_t v = 0; v < vis.vertex_count; ++v) {
      bend(vis.positions + v * 3, vis.z_params ? vis.z_params[v] : 0.0f, out.positions + v * 3);
      float* n = out.normals + v * 3;
      // The frame still belongs to the previous cross-section here; it is renewed at the end of
      // the method.
      if (frame && vis.normals) {
        _mult_normal_matrix_fast(n, vis.normals + v * 3, frame);
        const float shade = terrain_shade(*this, out.positions + v * 3);
        for (int k = 0; k < 3; ++k) n[k] *= shade;
      } else if (vis.normals) {
        // Without a frame the model's own normals, never unwritten ones.
        std::memcpy(n, vis.normals + v * 3, 3 * sizeof(float));
      } else {
        n[0] = 0, n[1] = 1, n[2] = 0;
      }
    }
    if (vis.uvs) std::memcpy(out.uvs, vis.uvs, static_cast<size_t>(vis.vertex_count) * 2 * sizeof(float));
    for (int32_t t = 0; t + 2 < vis.index_count; t += 3) {
      const uint16_t* tri = vis.indices + t;
      // Mirroring flips the winding, so the last two corners swap roles between the two cases. The
      // collision triangles below use the opposite order from the drawn ones.
      out.indices[t] = static_cast<uint16_t>(base + tri[0]);
      out.indices[t + 1] = static_cast<uint16_t>(base + (mirrored ? tri[1] : tri[2]));
      out.indices[t + 2] = static_cast<uint16_t>(base + (mirrored ? tri[2] : tri[1]));
    }
    for (int32_t v = 0; v < piece.coll_vertex_count; ++v)
      bend(piece.coll_vertices + v * 3, piece.coll_z_params ? piece.coll_z_params[v] : 0.0f,
           out.coll_positions + v * 3);
    for (int32_t t = 0; t + 2 < piece.coll_index_count; t += 3) {
      const uint32_t* tri = piece.coll_indices + t;
      out.coll_indices[t] = static_cast<uint32_t>(cbase) + tri[0];
      out.coll_indices[t + 1] = static_cast<uint32_t>(cbase) + (mirrored ? tri[2] : tri[1]);
      out.coll_indices[t + 2] = static_cast<uint32_t>(cbase) + (mirrored ? tri[1] : tri[2]);
    }
    // Moving on by the sizes of the piece just laid keeps the arrays packed; the counting pass
    // must choose pieces by the same railing_piece_kind.
    out.positions += vis.vertex_count * 3;
    out.normals += vis.vertex_count * 3;
    out.uvs += vis.vertex_count * 2;
    out.indices += vis.index_count;
    out.coll_positions += piece.coll_vertex_count * 3;
    out.coll_indices += piece.coll_index_count;
  }
  if (!frame) return;
  // The frame of this cross-section, for the next piece's normals.
  orvex::quat_t q;
  const vec_t back = -vec_t(step.tangent);
  q.set_cartes(back.data());
  float rot[16];
  q.get_matrix(rot);
  if (mirrored) {
    std::memcpy(frame, rot, sizeof rot);
    return;
  }
  // An unmirrored piece needs its normals reflected across the plane that has the side vector as
  // its normal; a mirrored one has already returned with the rotation alone.
  const float plane[4] = {step.side[0], step.side[1], step.side[2], 0.0f};
  float mirror[16];
  matrix_set_mirror(mirror, plane);
  mult_matrix_matrix_lo(frame, rot, mirror);
}
