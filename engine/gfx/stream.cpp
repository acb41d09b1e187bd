// Vertex and index streams: built from a proto's packets, bound to a
// context, drawn. Also the immediate draws (debug lines, sprites, bitmaps).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "gfx/backend.h"
#include "gfx/gfx_private.h"
#include "vx/api.h"
#include "vx/item.h"

using namespace vx::gfx;

namespace {

// Bytes of one element of a format word.
uint32_t element_bytes(uint32_t format) {
  // The count sits in bits 8 to 15 and the type in the low byte: three GFX_ELEM_F32 make 12 bytes,
  // four GFX_ELEM_U8 make 4. A type other than U8 and U16 is taken as 4 bytes wide.
  uint32_t count = (format >> 8) & 0xFF, type = format & 0xFF;
  uint32_t size = type == GFX_ELEM_U8 ? 1 : type == GFX_ELEM_U16 ? 2 : 4;
  return count * size;
}

}  // namespace

// Slots are walked in order, so a later packet replaces a fibre that an earlier one gave. The
// stream stores the packets' own array pointers, not copies, so it is usable only as long as those
// arrays are.
bool shd_build_vertex_stream(vertex_stream_t* stream, r_proto_t* proto, uint32_t required_mask,
                             uint32_t optional_mask) {
  if (!stream) return false;
  clear_block(stream);
  if (!proto) return false;
  const uint32_t wanted = required_mask | optional_mask;
  uint32_t have = 0;
  uint32_t count = 0;
  bool counted = false;
  for (int slot = 0; slot < R_PROTO_VPACKETS; ++slot) {
    r_packet_t* pk = proto->vpackets[slot];
    if (!pk || !pk->driver) continue;
    const r_packet_driver_t* d = pk->driver;
    bool gave = false;
    // Only the wanted fibres: a shader asks for a few of the sixteen.
    for (uint32_t left = wanted & ((1u << GFX_MAX_FIBRES) - 1u); left; left &= left - 1u) {
      // The loop step clears the lowest set bit, so a wanted mask of 0b1010 visits fibres 1 and 3.
      // The loop ends at zero, a value for which __builtin_ctz has no defined result.
      const int f = __builtin_ctz(left);
      const r_packet_place_t& place = d->places[f];
      if (!place.format || !place.data) continue;
      const void* data = place.data(pk);
      if (!data) continue;  // this packet has no such array this time
      vertex_fibre_t& fib = stream->fibres[f];
      fib.data = data;
      fib.format = place.format;
      // A constant fibre has one element for the whole stream; a stride of 0 keeps every vertex on
      // it.
      fib.stride = (place.format & GFX_FMT_CONSTANT) ? 0 : element_bytes(place.format);
      fib.source = static_cast<uint32_t>(slot);
      have |= 1u << f;
      gave = true;
    }
    // Only packets that gave a fibre limit the vertex count, and the shortest wins: 24 and 20
    // vertices give 20. The counted flag tells "no count yet" from a real count of 0, which must
    // bring the stream down to 0.
    if (gave && d->count) {
      uint32_t n = d->count(pk);
      count = counted ? std::min(count, n) : n;
      counted = true;
    }
  }
  // One missing required fibre fails the build and wipes what was gathered, so no half-filled
  // stream gets out. A missing optional fibre is no failure.
  if ((have & required_mask) != required_mask) {
    std::memset(stream, 0, sizeof *stream);
    return false;
  }
  stream->vertex_count = count;
  // This records what was asked for, not which optional fibres were found.
  stream->optional_mask = optional_mask;
  return true;
}

bool shd_build_index_stream(index_stream_t* stream, r_proto_t* proto) {
  if (!stream) return false;
  std::memset(stream, 0, sizeof *stream);
  if (!proto) return false;
  r_packet_t* pk = proto->ipacket;
  // A proto without an index packet is a success: the index count stays 0, and gfx_draw then
  // counts by vertices.
  if (!pk) return true;
  const r_packet_driver_t* d = pk->driver;
  if (!d || !d->places[0].data || !d->count) return false;
  uint32_t n = d->count(pk);
  // The array is asked for only when there are indices, so an empty packet succeeds with null
  // data, while a count without an array fails.
  const void* data = n ? d->places[0].data(pk) : nullptr;
  if (n && !data) return false;
  stream->index_count = n;
  stream->format = d->places[0].format ? d->places[0].format : static_cast<uint32_t>(GFX_FMT_INDEX16);
  stream->data = static_cast<const uint16_t*>(data);
  stream->source = 1;
  return true;
}

namespace {

// The five packet slots of a proto, each read once: the first lock and the
// last unlock of every proto of a frame go through them.
template <void (*Op)(c_item_t*)>
inline void each_packet_item(const r_proto_t* proto) {
  // The slots below are written out by hand, so a change of R_PROTO_VPACKETS has to stop the build
  // until they match.
  static_assert(R_PROTO_VPACKETS == 4, "one line a vertex packet");
  const r_packet_t* const v0 = proto->vpackets[0];
  const r_packet_t* const v1 = proto->vpackets[1];
  const r_packet_t* const v2 = proto->vpackets[2];
  const r_packet_t* const v3 = proto->vpackets[3];
  const r_packet_t* const ix = proto->ipacket;
  if (v0 && v0->item) Op(v0->item);
  if (v1 && v1->item) Op(v1->item);
  if (v2 && v2->item) Op(v2->item);
  if (v3 && v3->item) Op(v3->item);
  if (ix && ix->item) Op(ix->item);
}

// vx_ci_pin returns a pointer, while each_packet_item takes a function returning void; this
// wrapper drops the result.
void pin_item(c_item_t* item) { vx_ci_pin(item); }

}  // namespace

void shd_lock_proto(r_proto_t* proto) {
  if (!proto) return;
  // Locks nest: only the step from 0 to 1 pins the items, and later locks just raise the count.
  if (proto->locks++ > 0) return;
  each_packet_item<pin_item>(proto);
}

void shd_unlock_proto(r_proto_t* proto) {
  if (!proto) return;
  // The count must not go below 0: from -1, the next two locks would both pin the items, with one
  // unpin to match.
  if (proto->locks <= 0) {
    ::warning("[gfx] shd_unlock_proto: proto #%u is not locked", proto->serial);
    return;
  }
  if (--proto->locks > 0) return;
  each_packet_item<vx_ci_unpin>(proto);
}

extern "C" void gfx_vertex_stream(r_context_t* context, const vertex_stream_t* stream) {
  if (!context || !context->state) return;
  gfx_rec_state_t& s = context->state->s;
  if (!stream) {
    trace(context, "vertex_stream none");
    std::memset(&s.vertex_stream, 0, sizeof s.vertex_stream);
    return;
  }
  // The struct is copied, so the caller may reuse its own, but the fibre pointers inside still
  // lead to the packets' arrays, which must last until the draws that read them.
  s.vertex_stream = *stream;
  if (!trace_recording) return;
  std::string line = "vertex_stream " + std::to_string(stream->vertex_count);
  char b[32];
  for (int f = 0; f < GFX_MAX_FIBRES; ++f)
    if (stream->fibres[f].data || stream->fibres[f].format) {
      std::snprintf(b, sizeof b, " %d:%08x", f, stream->fibres[f].format);
      line += b;
    }
  trace(context, "%s", line.c_str());
}

extern "C" void gfx_index_stream(r_context_t* context, const index_stream_t* stream) {
  if (!context || !context->state) return;
  gfx_rec_state_t& s = context->state->s;
  if (stream)
    s.index_stream = *stream;
  else
    std::memset(&s.index_stream, 0, sizeof s.index_stream);
  trace(context, "index_stream %u", s.index_stream.index_count);
}

namespace {

// Element i of a fibre as up to four floats (bytes as 0..255); false when
// the format is not one the device reads.
bool fibre_element(const vertex_fibre_t& f, uint32_t i, float out[4], int* count) {
  const uint32_t elem = f.format & 0xFF, n = (f.format >> 8) & 0xFF;
  // The caller's array holds four floats, so a larger count is refused before anything is written.
  if (!f.data || n == 0 || n > 4) return false;
  const uint32_t at = (f.format & GFX_FMT_CONSTANT) ? 0 : i;
  const size_t size = elem == GFX_ELEM_F32 ? 4 : elem == GFX_ELEM_U8 ? 1 : 0;
  if (!size) return false;
  // A stride of 0 means packed elements: three floats step by 12 bytes.
  const size_t stride = f.stride ? f.stride : size * n;
  const auto* p = static_cast<const uint8_t*>(f.data) + stride * at;
  for (uint32_t k = 0; k < n; ++k) {
    if (elem == GFX_ELEM_F32)
      std::memcpy(&out[k], p + 4 * k, 4);
    else
      out[k] = p[k];
  }
  *count = static_cast<int>(n);
  return true;
}

// " box x0 y0 x1 y1[ color AABBGGRR]" of the n vertices a draw reads.
void draw_geometry(const gfx_rec_state_t& s, uint32_t n, char* out, size_t size) {
  // Set first, so that each early return below leaves the caller an empty string to print.
  out[0] = 0;
  const vertex_fibre_t& pos = s.vertex_stream.fibres[GFX_FIBRE_POSITION];
  const vertex_fibre_t& col = s.vertex_stream.fibres[GFX_FIBRE_COLOR];
  float lo[2] = {0, 0}, hi[2] = {0, 0};
  bool any = false, one_color = col.data != nullptr;
  uint32_t color = 0;
  for (uint32_t k = 0; k < n; ++k) {
    uint32_t v = k;
    if (s.index_stream.index_count) {
      if (!s.index_stream.data) return;
      v = s.index_stream.data[k];
    }
    // An index past the vertex count is skipped, which keeps the reads inside the fibre arrays.
    if (v >= s.vertex_stream.vertex_count) continue;
    float p[4] = {};
    int c = 0;
    if (!fibre_element(pos, v, p, &c) || c < 2) return;
    for (int a = 0; a < 2; ++a) {
      // The first point sets both corners, so the starting zeros never stretch the box.
      lo[a] = any ? std::fmin(lo[a], p[a]) : p[a];
      hi[a] = any ? std::fmax(hi[a], p[a]) : p[a];
    }
    any = true;
    if (one_color) {
      float q[4] = {};
      uint32_t word = 0;
      // A colour that cannot be read drops only the colour; the box goes on growing.
      if (!fibre_element(col, v, q, &c) || c != 4 || (col.format & 0xFF) != GFX_ELEM_U8) {
        one_color = false;
        continue;
      }
      // The first byte lands lowest: 10 20 30 40 in hex becomes 40302010.
      for (int b = 0; b < 4; ++b) word |= static_cast<uint32_t>(q[b]) << (8 * b);
      if (k > 0 && word != color) one_color = false;
      color = word;
    }
  }
  if (!any) return;
  int w = std::snprintf(out, size, " box %g %g %g %g", static_cast<double>(lo[0]), static_cast<double>(lo[1]),
                        static_cast<double>(hi[0]), static_cast<double>(hi[1]));
  // snprintf returns the length it wanted, so the colour is added only when the box text fitted.
  if (one_color && w > 0 && static_cast<size_t>(w) < size) std::snprintf(out + w, size - w, " color %08x", color);
}

}  // namespace

extern "C" void gfx_draw(r_context_t* context, uint32_t draw_word) {
  if (!context || !context->state) return;
  gfx_rec_state_t& s = context->state->s;
  // Indices, when present, decide the count. For n = 6 a triangle list has 2 triangles and a strip
  // 4; lines and unknown words count none.
  uint32_t n = s.index_stream.index_count ? s.index_stream.index_count : s.vertex_stream.vertex_count;
  uint32_t tris = 0;
  if (draw_word == GFX_DRAW_TRIANGLES)
    tris = n / 3;
  else if (draw_word == GFX_DRAW_TRIANGLE_STRIP)
    tris = n >= 3 ? n - 2 : 0;
  else if (draw_word != GFX_DRAW_LINES)
    ::warning("[gfx] gfx_draw: unknown draw word %u", draw_word);
  if (trace_recording && trace_geometry_on()) {
    char extra[160];
    draw_geometry(s, n, extra, sizeof extra);
    trace(context, "draw %u %u%s", draw_word, tris, extra);
  } else {
    trace(context, "draw %u %u", draw_word, tris);
  }
  // This only warns; the draw still goes to the backend.
  if (s.in_statechange) ::warning("[gfx] %s: gfx_draw inside a state change", context->label);
  count_triangles(tris);
  backend_of(context).draw(context, draw_word);
}

void gfx_line_strip(r_context_t* context, const float* points, int count, uint32_t color, const float* matrix) {
  if (!context || !context->state || !points || count < 2) return;
  char a[64], b[64];
  // Points are three floats each, so the last of 5 starts at float 12. Only the two ends are
  // traced.
  trace(context, "line_strip %d %08x %s .. %s%s", count, color, floats(a, sizeof a, points, 3),
        floats(b, sizeof b, points + 3 * (count - 1), 3), matrix ? " matrix" : "");
  count_triangles(0);
  backend_of(context).draw_lines(context, points, count, color, matrix);
}

extern "C" void _gfx_sprite(r_context_t* context, c_item_t* material, const orvex::vec_t* position, float size,
                            uint32_t color) {
  if (!context || !context->state || !position) return;
  const float* p = reinterpret_cast<const float*>(position);
  trace(context, "sprite %s %g %g %g %g %08x", traced_label(material), static_cast<double>(p[0]),
        static_cast<double>(p[1]), static_cast<double>(p[2]), static_cast<double>(size), color);
  count_triangles(2);
}

extern "C" void gfx_bitmap(r_context_t* context, c_item_t* material, float x, float y, float width, float height,
                           uint32_t color) {
  if (!context || !context->state) return;
  trace(context, "bitmap %s %g %g %g %g %08x", traced_label(material), static_cast<double>(x), static_cast<double>(y),
        static_cast<double>(width), static_cast<double>(height), color);
  count_triangles(2);
}

extern "C" void gfx_sub_bitmap(r_context_t* context, c_item_t* material, float x, float y, float width, float height,
                               const float* uv_rect, uint32_t color) {
  // The trace reads four floats from uv_rect, so a call without it is dropped.
  if (!context || !context->state || !uv_rect) return;
  char b[64];
  trace(context, "sub_bitmap %s %g %g %g %g %s %08x", traced_label(material), static_cast<double>(x),
        static_cast<double>(y), static_cast<double>(width), static_cast<double>(height),
        floats(b, sizeof b, uv_rect, 4), color);
  count_triangles(2);
}
