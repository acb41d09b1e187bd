// The vegetation sprite pass: upright quads turned to the camera, one proto
// per run of sprites with the same look, read by the renderer in place.
#include "road/resources/sprite_draw.h"

#include <cmath>
#include <new>

#include "base/draw_switches.h"
#include "base/engine_api.h"
#include "base/light_values.h"
#include "road/resources/resource_draw.h"
#include "road/resources/resource_server.h"
#include "vx/gfx.h"
#include "vx/render.h"

namespace {

// The owner is the buffer given to gfx_alloc_packet in queue_batch. Packets hold that buffer and
// an index rather than array addresses, so they still find the arrays after reserve has moved
// them.
const sprite_frame_buffer_t& owner(const r_packet_t* p) { return *static_cast<const sprite_frame_buffer_t*>(p->owner); }

// The index is the batch's first sprite. While a buffer's count is 0, its old packets yield null
// pointers and zero counts.
bool in_range(const r_packet_t* p) { return p && p->owner && p->index >= 0 && p->index < owner(p).count; }

// Corners 0 .. 3 as (u, v) by atlas mode and variant.
void corner_uvs(int32_t mode, int32_t variant, float* uv) {
  static const float mode1[8] = {1, 1, 0, 1, 1, 0, 0, 0};
  static const float mode2[2][8] = {{1, 1, 0.5f, 1, 1, 0, 0.5f, 0}, {0.5f, 1, 0, 1, 0.5f, 0, 0, 0}};
  static const float mode4[4][8] = {{0.5f, 0, 0, 0, 0.5f, 0.49f, 0, 0.49f},
                                    {1, 0, 0.5f, 0, 1, 0.49f, 0.5f, 0.49f},
                                    {0.5f, 1, 0, 1, 0.5f, 0.51f, 0, 0.51f},
                                    {1, 1, 0.5f, 1, 1, 0.51f, 0.5f, 0.51f}};
  const float* from = mode1;
  // Variant 0 takes the right half of the texture, and any other variant the left.
  if (mode == 2) from = mode2[variant != 0 ? 1 : 0];
  // Other modes and variants show the whole texture, or its first quarter.
  if (mode == 4) from = mode4[variant >= 0 && variant < 4 ? variant : 0];
  for (int k = 0; k < 8; ++k) uv[k] = from[k];
}

// Light from behind never darkens below the ambient: diffuse 0.8 and ambient 0.2 give 0.6 at lit
// 0.5, but at -0.5 the sum is -0.2 and 0.2 is returned. There is no upper limit here.
float channel(float diffuse, float ambient, float lit) {
  const float v = diffuse * lit + ambient;
  return v < ambient ? ambient : v;
}

}  // namespace

// Twelve floats per sprite, four corners of three coordinates. The strides here and in the
// functions below must match the carving in reserve.
const void* sprite_vertex_positions(const r_packet_t* p) {
  return in_range(p) ? owner(p).positions + static_cast<size_t>(p->index) * 12 : nullptr;
}
const void* sprite_vertex_colours(const r_packet_t* p) {
  return in_range(p) ? owner(p).colours + static_cast<size_t>(p->index) * 4 : nullptr;
}
const void* sprite_vertex_uvs(const r_packet_t* p) {
  return in_range(p) ? owner(p).uvs + static_cast<size_t>(p->index) * 8 : nullptr;
}
// Counts are valid only in the slot of a batch's first sprite, which is the slot the packet's
// index names.
uint32_t sprite_vertex_count(const r_packet_t* p) { return in_range(p) ? owner(p).vertex_counts[p->index] : 0; }
const void* sprite_indices(const r_packet_t* p) {
  return in_range(p) ? owner(p).indices + static_cast<size_t>(p->index) * 6 : nullptr;
}
uint32_t sprite_index_count(const r_packet_t* p) { return in_range(p) ? owner(p).index_counts[p->index] : 0; }

// The formats must agree with the arrays the functions return: three floats, four bytes and two
// floats per vertex. Places not named stay zero.
const r_packet_driver_t sprite_vpd_vertex = [] {
  r_packet_driver_t d{};
  d.name = "sprite_vpd_vertex";
  d.places[GFX_FIBRE_POSITION] = {GFX_FMT_FLOAT3, &sprite_vertex_positions};
  d.places[GFX_FIBRE_COLOR] = {GFX_FMT_UBYTE4_NORM, &sprite_vertex_colours};
  d.places[GFX_FIBRE_TEXCOORD0] = {GFX_FMT_FLOAT2, &sprite_vertex_uvs};
  d.count = &sprite_vertex_count;
  return d;
}();

const r_packet_driver_t sprite_ipd = [] {
  r_packet_driver_t d{};
  d.name = "sprite_ipd";
  d.places[0] = {GFX_FMT_INDEX16, &sprite_indices};
  d.count = &sprite_index_count;
  return d;
}();

// Growing discards the contents, so the buffer must be filled again afterwards; if the allocation
// fails, the old block and its arrays stay as they were.
bool sprite_frame_buffer_t::reserve(int32_t n) {
  if (n <= capacity) return true;
  // Grown by half again, so a slowly growing view does not reallocate every frame.
  const int32_t want = n + n / 2;
  const size_t m = static_cast<size_t>(want);
  std::unique_ptr<unsigned char[]> block(new (std::nothrow) unsigned char[m * sprite_bytes]);
  if (!block) return false;
  unsigned char* at = block.get();
  // One block serves all arrays. The 4-byte ones come first and the 2-byte indices last, which
  // keeps each aligned. Together they take 4 + 4 + 48 + 32 + 16 + 12 = 116 bytes a sprite, which
  // sprite_bytes must cover.
  auto carve = [&](auto*& array, size_t per_sprite, size_t bytes) {
    array = reinterpret_cast<std::remove_reference_t<decltype(array)>>(at);
    at += m * per_sprite * bytes;
  };
  carve(vertex_counts, 1, 4);
  carve(index_counts, 1, 4);
  carve(positions, 12, 4);
  carve(uvs, 8, 4);
  carve(colours, 4, 4);
  carve(indices, 6, 2);
  block_ = std::move(block);
  capacity = want;
  count = 0;
  // Revision 0 marks a buffer without a build, so that draw_sprites fills it before replaying it.
  built_revision = 0;
  return true;
}

// Orders the farther sprite first, measured from sort_camera_, which must be set before the sort.
// Squared distances give the same order without a root.
int resource_server_t::compare_sprite_distance(const sprite_instance_t* a, const sprite_instance_t* b) const {
  auto d2 = [this](const sprite_instance_t* s) {
    const float x = s->position[0] - sort_camera_[0], y = s->position[1] - sort_camera_[1],
                z = s->position[2] - sort_camera_[2];
    return x * x + y * y + z * z;
  };
  const float da = d2(a), db = d2(b);
  return db > da ? 1 : db < da ? -1 : 0;
}

// The revision is reset along with the protos, so a later pass does not take the emptied list for
// a finished build.
void resource_server_t::drop_sprite_protos(sprite_frame_buffer_t& buf) {
  for (r_proto_t* p : buf.protos) vxapi::gfx_free_proto(p);
  buf.protos.clear();
  buf.built_revision = 0;
}

// Either replays the batches of an earlier build or makes new ones. A build is good for a replay
// while the lighting, sprite revision, look table and, within a small tolerance, the camera are
// the same.
void resource_server_t::draw_sprites(resource_draw_target_t& to, const float camera[3]) {
  sprite_batches = 0;
  // Each pass has its own buffer, so a mirror's camera does not spoil the build of the main view.
  // A pass number out of range uses buffer 0.
  const int pass = mirror_pass > 0 && mirror_pass < sprite_pass_count ? mirror_pass : 0;
  const bool mirror = mirror_pass != 0;
  sprite_frame_buffer_t& buf = sprite_buffers_[pass];
  buf.count = 0;
  const int32_t n = active_sprites.count();
  if (!draw_switch_on(g_draw_resource_sprite) || n == 0) {
    drop_sprite_protos(buf);
    return;
  }
  // A standing view's camera wanders in the last bits of its floats (the
  // physics under a parked truck): closer than this to the camera a buffer
  // was built for, its quads and order are the ones the pass would make.
  constexpr float standing = 0.01f;
  auto same_camera = [camera](const float* kept) {
    return std::fabs(kept[0] - camera[0]) <= standing && std::fabs(kept[1] - camera[1]) <= standing &&
           std::fabs(kept[2] - camera[2]) <= standing;
  };
  // A pending sort is skipped when the list has not changed and the camera stands where it was
  // last sorted for.
  if (sprite_sort_pending && !(sorted_revision_ == sprite_revision_ && same_camera(sort_camera_))) {
    for (int k = 0; k < 3; ++k) sort_camera_[k] = camera[k];
    active_sprites.sort(
        [this](const sprite_instance_t* a, const sprite_instance_t* b) { return compare_sprite_distance(a, b); });
    // The new order outdates the builds of the other passes too, as they all read active_sprites;
    // raising the revision makes each of them rebuild.
    sorted_revision_ = ++sprite_revision_;
  }
  if (!buf.reserve(n)) return;
  buf.count = n;
  // Only the main view answers the sort request; a mirror pass leaves it standing.
  if (!mirror) sprite_sort_pending = 0;
  const bool relight = env_light_changed != 0;
  const int32_t look_count = counts[RS_VEGETATION_LOOKS];
  const bool kept = !relight && buf.built_revision == sprite_revision_ && same_camera(buf.built_camera) &&
                    buf.built_looks == vegetation_looks && buf.built_look_count == look_count;

  // A batch's proto is made once for its build and queued by every pass that replays it.
  auto queue_batch = [&](int32_t first, int32_t look_index) {
    const vegetation_look_t* look =
        vegetation_looks && look_index >= 0 && look_index < look_count ? &vegetation_looks[look_index] : nullptr;
    r_proto_t* open = vxapi::gfx_alloc_proto();
    if (!open) return;
    r_packet_t* vp = vxapi::gfx_alloc_packet(&sprite_vpd_vertex, &buf, first);
    r_packet_t* ip = vxapi::gfx_alloc_packet(&sprite_ipd, &buf, first);
    open->set_vpacket(0, vp);
    open->set_ipacket(ip);
    // The proto has been given the packets by now, so this function's hold on them is dropped. The
    // proto itself stays in buf.protos until drop_sprite_protos frees it.
    if (vp) vxapi::gfx_free_packet(vp);
    if (ip) vxapi::gfx_free_packet(ip);
    open->set_material(look ? look->material : nullptr);
    open->flags2 = 0;
    to.queue(open);
    buf.protos.push_back(open);
    ++sprite_batches;
  };

  if (kept) {
    // The request was cleared above, and no loop runs over the looks in a replay, so the result
    // remembered from the build raises it again.
    if (!mirror && buf.built_sorted) sprite_sort_pending = 1;
    for (r_proto_t* p : buf.protos) {
      to.queue(p);
      ++sprite_batches;
    }
    return;
  }
  drop_sprite_protos(buf);
  if (relight) sprite_colours_changed();
  ++sprite_builds;

  bool sorted = false;
  int32_t start = 0, previous_look = -1;
  // The first vertex number of the current sprite within its batch. It is 16 bits wide, so
  // sprite_batch_limit may be 16384 sprites of four vertices at most.
  uint16_t b = 0;
  int32_t i = 0;
  for (sprite_instance_t* sprite : active_sprites) {
    if (relight) {
      const float* nrm = sprite->normal;
      // The cosine between normal and sun direction, if both have length 1. The colour is kept in
      // the sprite, so frames without a light change reuse it.
      const float lit = nrm[0] * env_sun_direction[0] + nrm[1] * env_sun_direction[1] + nrm[2] * env_sun_direction[2];
      sprite->word = pack_rgb(channel(env_sun_diffuse[0], env_sun_ambient[0], lit),
                              channel(env_sun_diffuse[1], env_sun_ambient[1], lit),
                              channel(env_sun_diffuse[2], env_sun_ambient[2], lit)) |
                     0xFF000000u;
    }
    const int32_t look_index = sprite->look;
    const vegetation_look_t* look =
        vegetation_looks && look_index >= 0 && look_index < look_count ? &vegetation_looks[look_index] : nullptr;
    if (look && (look->flags & VEGETATION_SORTED)) sorted = true;
    // Looks 3, 3, 7 make two batches: one at slot 0 with 8 vertices and 12 indices, one at slot 2
    // with 4 and 6. The finished batch is queued before the new one starts, when its counts are
    // complete.
    if (i == 0 || look_index != previous_look || i - start >= sprite_batch_limit) {
      if (i > 0) queue_batch(start, previous_look);
      buf.vertex_counts[i] = 4;
      buf.index_counts[i] = 6;
      b = 0;
      start = i;
      previous_look = look_index;
    } else {
      buf.vertex_counts[start] += 4;
      buf.index_counts[start] += 6;
      b = static_cast<uint16_t>(b + 4);
    }
    // A sprite without a look gets a quad of no size but still fills its slot, which keeps slots
    // and vertex numbers in step.
    const float w = (look ? look->half_width : 0.0f) * sprite->scale;
    const float h = (look ? look->height : 0.0f) * sprite->scale;
    const float* at = sprite->position;
    // Only the horizontal offset counts, so the quads stay upright however high the camera is.
    const float vx = camera[0] - at[0], vz = camera[2] - at[2];
    const float len = std::sqrt(vx * vx + vz * vz);
    // Straight below (or above) the camera any side will do: the x axis.
    const float side[3] = {len > 1e-6f ? -vz / len * w : w, 0.0f, len > 1e-6f ? vx / len * w : 0.0f};
    float* p = buf.positions + static_cast<size_t>(i) * 12;
    for (int c = 0; c < 4; ++c) {
      // Bit 0 of the corner picks the side and bit 1 the top: 0 and 1 lie at the sprite's
      // position, 2 and 3 at its height above. corner_uvs lists its pairs in the same order.
      const float sign = (c & 1) ? 1.0f : -1.0f;
      const float up = (c & 2) ? h : 0.0f;
      p[3 * c + 0] = at[0] + sign * side[0];
      p[3 * c + 1] = at[1] + up;
      p[3 * c + 2] = at[2] + sign * side[2];
    }
    corner_uvs(look ? look->variants : 1, sprite->variant, buf.uvs + static_cast<size_t>(i) * 8);
    uint16_t* ix = buf.indices + static_cast<size_t>(i) * 6;
    // Two triangles share the edge between corners 1 and 2 and wind the same way; the second
    // sprite of a batch, with b at 4, gets 4, 5, 6 and 6, 5, 7.
    ix[0] = b, ix[1] = static_cast<uint16_t>(b + 1), ix[2] = static_cast<uint16_t>(b + 2);
    ix[3] = static_cast<uint16_t>(b + 2), ix[4] = static_cast<uint16_t>(b + 1), ix[5] = static_cast<uint16_t>(b + 3);
    uint32_t* col = buf.colours + static_cast<size_t>(i) * 4;
    col[0] = col[1] = col[2] = col[3] = sprite->word;
    ++i;
  }
  // The loop queues a batch only when the next one begins, so the last is left for here. The list
  // is not empty at this point, so there is always one.
  queue_batch(start, previous_look);
  if (!mirror && sorted) sprite_sort_pending = 1;
  // What this build was made from; the next call for the same pass compares against these values
  // to decide on a replay.
  buf.built_revision = sprite_revision_;
  for (int k = 0; k < 3; ++k) buf.built_camera[k] = camera[k];
  buf.built_looks = vegetation_looks;
  buf.built_look_count = look_count;
  buf.built_sorted = sorted;
}
