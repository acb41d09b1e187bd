/*
 * Collects camera-facing quads per material during a frame and turns them into vertex arrays at
 * the flush. Both add methods take a slot through queue and store an eye-space centre, half sizes
 * and a colour; flush_flares expands each into six vertices, hands the protos on and frees the
 * batches for the next frame. The renderer reads the arrays back later through the packet driver,
 * so they must stay valid until the protos are drawn.
 */
#include "render/flares.h"

#include <algorithm>
#include <cmath>

#include "base/engine_api.h"
#include "vx/gfx.h"
#include "vx/math.h"
#include "vx/render.h"

namespace {

// The packet carries the set's address and the batch index, so one shared driver serves every
// batch; the set must stay at its address while its packets live.
const flare_batch& packet_batch(const r_packet_t* packet) {
  return static_cast<const flare_set_t*>(packet->owner)->batch(packet->index);
}
const void* flare_positions(const r_packet_t* p) { return packet_batch(p).positions; }
const void* flare_texcoords(const r_packet_t* p) { return packet_batch(p).texcoords; }
const void* flare_colours(const r_packet_t* p) { return packet_batch(p).colours; }
uint32_t flare_vertex_count(const r_packet_t* p) { return packet_batch(p).vertex_count; }

const r_packet_driver_t& flares_vpd_vertex() {
  static const r_packet_driver_t d = [] {
    r_packet_driver_t v{};
    v.name = "flares_vpd_vertex";
    v.places[GFX_FIBRE_POSITION] = {GFX_FMT_FLOAT3, flare_positions};
    v.places[GFX_FIBRE_TEXCOORD0] = {GFX_FMT_FLOAT2, flare_texcoords};
    v.places[GFX_FIBRE_COLOR] = {GFX_FMT_UBYTE4_NORM, flare_colours};
    v.count = flare_vertex_count;
    return v;
  }();
  return d;
}

constexpr float fade_far_sq = 625000000.0f;   // 25000 units
constexpr float fade_near_sq = 225000000.0f;  // 15000 units

}  // namespace

flare_set_t::flare_set_t(void* owner, alloc_fn alloc, insert_fn insert)
    : owner_(owner), alloc_(alloc), insert_(insert) {
  for (int i = 0; i < FLARE_BATCHES; ++i) {
    flare_batch& b = batches_[i];
    b.flares.init_mm(FLARE_NODE_SIZE, 64);
    r_packet_t* packet = vxapi::gfx_alloc_packet(&flares_vpd_vertex(), this, i);
    b.proto = vxapi::gfx_alloc_proto();
    if (b.proto) {
      b.proto->set_vpacket(0, packet);
      // Queued positions have already been through the camera matrix, so the proto is marked as
      // eye space.
      b.proto->flags = GFX_PROTO_EYE_SPACE;
      b.proto->flags2 = 0;
    }
    // The proto holds the packet now.
    if (packet) vxapi::gfx_free_packet(packet);
  }
}

flare_set_t::~flare_set_t() {
  for (flare_batch& b : batches_) {
    b.flares.remove_all();
    if (b.proto) vxapi::gfx_free_proto(b.proto);
    b.proto = nullptr;
  }
}

flare_t* flare_set_t::queue(c_item_t* material) {
  if (!material) return nullptr;
  for (flare_batch& b : batches_) {
    // Batches are claimed from the front and released together, so a batch already holding this
    // material is met before the first free one.
    if (b.material != material && b.material) continue;
    if (!b.proto) return nullptr;
    if (!b.material) {
      b.material = material;
      b.proto->set_material(material);
    }
    flare_t* f = b.flares.append();
    if (f) ++flare_count_;
    return f;
  }
  return nullptr;  // sixteen other materials this frame
}

void flare_set_t::add_flare(c_item_t* material, const float* model, const float* point, uint32_t, const float* size,
                            uint32_t colour) {
  flare_t* f = queue(material);
  if (!f) return;
  float m[16];
  mult_matrix_matrix(m, model, gfx_camera_matrix());
  _mult_point_matrix_fast(f->position, point, m);
  f->size[0] = size[0];
  f->size[1] = size[1];
  f->colour = colour;
}

void flare_set_t::add_faded_flare(c_item_t* material, const float* model, const float* point, const float* eye,
                                  const float* size, uint32_t unit_colour, const float* direction) {
  float w[3];
  _mult_point_matrix_fast(w, point, model);
  float d[3] = {eye[0] - w[0], eye[1] - w[1], eye[2] - w[2]};
  const float d2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
  // An eye at the light has no direction to face.
  if (d2 > fade_far_sq || !(d2 > 0.0f)) return;
  const float len = std::sqrt(d2);
  for (float& c : d) c /= len;
  // Without a direction the light counts as fully facing; drawn lights have a negative f, and -1
  // is full brightness.
  float f = -1.0f;
  if (direction) {
    float n[3];
    _mult_normal_matrix_fast(n, direction, model);
    f = n[0] * d[0] + n[1] * d[1] + n[2] * d[2];
  }
  // The factor is 1 at 15000 units, so the fade starts without a step: 400000000 * 2.5e-9 = 1. At
  // 20000 units it is 225000000 * 2.5e-9 = 0.5625, and at 25000 it is 0.
  if (d2 > fade_near_sq) f = f * (fade_far_sq - d2) * 2.5e-9f;
  if (!(f < 0.0f)) return;  // facing away
  // A scaled model matrix can take f past -1: the level stays a byte so it
  // never carries into the other channels.
  float lv = f * -255.0f;
  if (lv > 255.0f) lv = 255.0f;
  const uint32_t level = static_cast<uint32_t>(lv);
  // A batch is claimed only after the distance and facing tests, so a rejected light uses up no
  // material slot.
  flare_t* q = queue(material);
  if (!q) return;
  float m[16];
  std::copy(model, model + 16, m);
  // d has unit length, so this is a shift of 50 units from the light toward the eye.
  const float toward[3] = {50.0f * d[0], 50.0f * d[1], 50.0f * d[2]};
  matrix_translate_right(m, toward);
  mult_matrix_matrix(m, m, gfx_camera_matrix());
  _mult_point_matrix_fast(q->position, point, m);
  q->size[0] = size[0];
  q->size[1] = size[1];
  // The subtraction wraps modulo 2^32. With unit_colour 0x00010101 and level 128 the product is
  // 0x00808080 and the result 0xFF808080, so the top byte ends up full.
  q->colour = level * unit_colour - 0x01000000u;
}

void flare_set_t::flush_flares(queue_table_t* table) {
  if (flare_count_ == 0) return;
  // Each flare takes 144 bytes: six vertices of 12 bytes position, 8 bytes texture coordinates and
  // 4 bytes colour, which gives the 72, 48 and 24 byte steps below.
  auto* block = static_cast<char*>(alloc_ ? alloc_(owner_, static_cast<size_t>(flare_count_) * 144) : nullptr);
  for (flare_batch& b : batches_) {
    // Used batches are contiguous from the front, so the first one without a material ends the
    // work.
    if (!b.material) break;
    const uint32_t n = static_cast<uint32_t>(b.flares.count());
    if (block) {
      b.positions = reinterpret_cast<float*>(block);
      block += n * 72;
      b.texcoords = reinterpret_cast<float*>(block);
      block += n * 48;
      b.colours = reinterpret_cast<uint32_t*>(block);
      block += n * 24;
      b.vertex_count = 6 * n;
      float* p = b.positions;
      float* t = b.texcoords;
      uint32_t* c = b.colours;
      for (flare_t* f = b.flares.first(); f; f = b.flares.next(f)) {
        const float x = f->position[0], y = f->position[1], z = f->position[2];
        const float w = f->size[0], h = f->size[1];
        // Two triangles share the diagonal from top left to bottom right; z is the same at all
        // corners, which keeps the quad parallel to the view plane.
        const float corners[6][5] = {{x - w, y + h, z, 0, 0}, {x + w, y + h, z, 1, 0}, {x + w, y - h, z, 1, 1},
                                     {x - w, y + h, z, 0, 0}, {x + w, y - h, z, 1, 1}, {x - w, y - h, z, 0, 1}};
        for (const auto& v : corners) {
          *p++ = v[0], *p++ = v[1], *p++ = v[2];
          *t++ = v[3], *t++ = v[4];
          *c++ = f->colour;
        }
      }
      if (table) {
        if (r_queue_t* q = gfx_queue_peek(table, b.proto)) gfx_queue_insert(q, b.proto);
      } else if (insert_) {
        insert_(owner_, b.proto);
      }
    } else {
      // Without the frame arrays nothing of this frame can be drawn.
      b.vertex_count = 0;
    }
    // The nodes and the material go back even when the allocation failed, so no flare is carried
    // into the next frame.
    b.flares.remove_all();
    b.material = nullptr;
  }
  flare_count_ = 0;
}
