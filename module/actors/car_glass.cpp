/*
 * Simulates and draws a layer of drops on the glass, one textured quad per drop. build_packets
 * carves all arrays out of one block and hookes them to the engine through packets whose callbacks
 * read the layer's pointers. Each frame, update ages, moves, respawns and retires drops, wipe
 * removes those the wiper line crossed, and draw queues the quads while GLASS_SHOWN is set. wipe
 * also leaves GLASS_WIPED for the next update, which lengthens respawn delays and then clears it.
 * Dead drops stay in the buffers and are hidden by zeroed texture coordinates, so the vertex and
 * index counts do not change between builds.
 */
#include "actors/car_glass.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "base/engine_api.h"
#include "base/world_calls.h"
#include "vx/render.h"

namespace {

// Side of one drop image: the texture is used as 4 by 4 cells, see set_cell.
constexpr float cell = 0.25f;
// Sum of what build_packets carves per drop: 20 for glass_drop_t, 48 for positions, 32 for
// texcoords, 16 for colours and 12 for indices. A change to any of these streams has to change
// this and the offsets there.
constexpr size_t bytes_per_drop = 128;

const car_glass_t& glass_of(const r_packet_t* p) { return *static_cast<const car_glass_t*>(p->owner); }

// One driver serves every layer: the callbacks find theirs through the packet's owner, which
// build_packets sets to this. The layer must therefore stay at its address while its packets are
// in use.
const r_packet_driver_t& glass_vertices() {
  static const r_packet_driver_t d = [] {
    r_packet_driver_t v{};
    v.name = "car_glass_vpd_vertex";
    v.places[GFX_FIBRE_POSITION] = {GFX_FMT_FLOAT3,
                                    [](const r_packet_t* p) -> const void* { return glass_of(p).positions; }};
    v.places[GFX_FIBRE_COLOR] = {GFX_FMT_UBYTE4_NORM,
                                 [](const r_packet_t* p) -> const void* { return glass_of(p).colours; }};
    v.places[GFX_FIBRE_TEXCOORD0] = {GFX_FMT_FLOAT2,
                                     [](const r_packet_t* p) -> const void* { return glass_of(p).texcoord_stream(); }};
    v.count = [](const r_packet_t* p) -> uint32_t { return static_cast<uint32_t>(glass_of(p).vertex_count); };
    return v;
  }();
  return d;
}

const r_packet_driver_t& glass_indices() {
  static const r_packet_driver_t d = [] {
    r_packet_driver_t v{};
    v.name = "car_glass_ipd";
    v.places[0] = {GFX_FMT_INDEX16, [](const r_packet_t* p) -> const void* { return glass_of(p).index_stream(); }};
    v.count = [](const r_packet_t* p) -> uint32_t { return static_cast<uint32_t>(glass_of(p).index_count); };
    return v;
  }();
  return d;
}

float rnd() { return vxapi::sys_rand(); }

// The wiper line's x at the height y. A horizontal line (tip y of 0) has no
// x there: it lies beyond every drop on the side of its tip.
float line_x(float tip_x, float tip_y, float y) {
  if (tip_y != 0.0f) return y / tip_y * tip_x;
  if (y == 0.0f) return tip_x;
  return (tip_x >= 0.0f) == (y >= 0.0f) ? FLT_MAX : -FLT_MAX;
}

}  // namespace

// Releases the old layer first, so a rebuild or a failed build leaves nothing of it. With w = 100
// and side = 0.5, drops appear at x from -50 to 100; a negative w mirrors that to 50 down to -100.
bool car_glass_t::build_packets(const orvex::vec_t& o, float w, float h, float side, float lower, int n) {
  release();
  if (n <= 0) return false;
  block = vxapi::mem_sys_alloc(static_cast<size_t>(n) * bytes_per_drop);
  if (!block) {
    vxapi::error("<car_glass_t> no memory for %d drops", n);
    return false;
  }
  std::memset(block, 0, static_cast<size_t>(n) * bytes_per_drop);
  offset = o;
  width = w;
  height = h;
  spawn_x = -(w * side);
  spawn_x_range = w + w * side;
  spawn_y = h * lower;
  spawn_y_range = h - h * lower;
  spare[0] = spare[1] = 0;
  // The wiper starts flat along the width, the same tip that wipe(0) computes.
  tip[0] = previous_tip[0] = w;
  tip[1] = previous_tip[1] = 0.0f;
  drop_count = n;
  vertex_count = 4 * n;
  index_count = 6 * n;
  char* at = static_cast<char*>(block);
  drops = reinterpret_cast<glass_drop_t*>(at);
  // The 4-byte streams come first and the 16-bit indices last, which keeps each array aligned.
  // Each offset is the size of the stream before it.
  positions = reinterpret_cast<float*>(at += sizeof(glass_drop_t) * n);
  texcoords = reinterpret_cast<float*>(at += 48 * static_cast<size_t>(n));
  colours = reinterpret_cast<uint32_t*>(at += 32 * static_cast<size_t>(n));
  indices = reinterpret_cast<uint16_t*>(at + 16 * static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    spawn(i);
    // Drops start dead with staggered timers, so they do not all appear at once.
    drops[i].respawn_timer = rnd() * 3.5f;
    drops[i].alive = 0;
    // Indices are 16 bits wide, so a layer can hold at most 16384 drops, whose quads use 65536
    // vertices.
    const uint16_t b = static_cast<uint16_t>(4 * i);
    const uint16_t six[6] = {b, static_cast<uint16_t>(b + 1), static_cast<uint16_t>(b + 2),
                             b, static_cast<uint16_t>(b + 2), static_cast<uint16_t>(b + 3)};
    std::memcpy(indices + 6 * i, six, sizeof six);
    clear_cell(i);
  }
  rain_material = vxapi::mm_precache("/materials/effects/blobs_rain.mat");
  snow_material = vxapi::mm_precache("/materials/effects/blobs_snow.mat");
  // Without a proto the build still succeeds; update and draw test for it.
  proto = vxapi::gfx_alloc_proto();
  if (proto) {
    proto->flags2 = 0;
    proto->draw = GFX_DRAW_TRIANGLES;
    for (const r_packet_driver_t* d : {&glass_vertices(), &glass_indices()}) {
      r_packet_t* packet = vxapi::gfx_alloc_packet(d, this, 0);
      if (!packet) continue;
      if (d == &glass_vertices())
        proto->set_vpacket(0, packet);
      else
        proto->set_ipacket(packet);
      vxapi::gfx_free_packet(packet);
    }
    proto->set_material(rain_material);
    material_shown = rain_material;
  }
  return true;
}

// Can be called repeatedly, since whatever is given up is nulled. A null drops makes update return
// at once, and a drop_count of 0 leaves wipe nothing to visit.
void car_glass_t::release() {
  if (block) vxapi::mem_sys_free(block);
  block = nullptr;
  drops = nullptr;
  positions = texcoords = nullptr;
  colours = nullptr;
  indices = nullptr;
  drop_count = vertex_count = index_count = 0;
  for (c_item_t** m : {&rain_material, &snow_material}) {
    if (*m) vxapi::ci_dec_refs(*m);
    *m = nullptr;
  }
  material_shown = nullptr;
  if (proto) vxapi::gfx_free_proto(proto);
  proto = nullptr;
  flags = static_cast<uint8_t>(flags & ~(GLASS_SHOWN | GLASS_WIPED));
}

// Corner order is shared: set_cell writes its coordinates in the same order, build_packets splits
// the quad along corners 0 and 2, and run relies on 0 and 3 being the low-y edge.
void car_glass_t::quad(int i, float cx, float cy, float r) {
  const float corners[4][2] = {{cx - r, cy - r}, {cx - r, cy + r}, {cx + r, cy + r}, {cx + r, cy - r}};
  float* p = positions + 12 * i;
  for (int c = 0; c < 4; ++c) {
    p[3 * c] = corners[c][0];
    p[3 * c + 1] = corners[c][1];
    p[3 * c + 2] = offset.z;
  }
}

// Recovers the half size from corner 0: the centre x less (centre x - r) is r. This holds after a
// drop has run, because run changes y only.
float car_glass_t::half_size(int i) const { return drops[i].x + offset.x - positions[12 * i]; }

void car_glass_t::spawn(int i) {
  glass_drop_t& d = drops[i];
  d.x = rnd() * spawn_x_range + spawn_x;
  d.y = rnd() * spawn_y_range + spawn_y;
  // Half size is 1.1 to 2.2. The opaque white below undoes the fade left by the drop's previous
  // life.
  quad(i, d.x + offset.x, d.y + offset.y, (rnd() + 1.0f) * 0.1f * 11.0f);
  for (int c = 0; c < 4; ++c) colours[4 * i + c] = 0xFFFFFFFFu;
}

// The stage picks a quarter of the texture and the shape one of the four cells in it. Shape 3 at
// stage 1 has col = row = 0.25, so the cell starts at u = 0.75, v = 0.25.
void car_glass_t::set_cell(int i, int stage) {
  const int s = drops[i].shape;
  const float col = cell * static_cast<float>(s / 2), row = cell * static_cast<float>(s % 2);
  float ub = col, vb = row;
  if (stage == 0) ub += 0.5f, vb += 0.5f;
  if (stage == 1) ub += 0.5f;
  if (stage == 3) vb += 0.5f;
  const float uv[8] = {ub, vb, ub, vb + cell, ub + cell, vb + cell, ub + cell, vb};
  std::memcpy(texcoords + 8 * i, uv, sizeof uv);
}

void car_glass_t::clear_cell(int i) { std::memset(texcoords + 8 * i, 0, 8 * sizeof(float)); }

void car_glass_t::kill(int i) {
  drops[i].alive = 0;
  clear_cell(i);
}

void car_glass_t::run(int i, float a, float b) {
  float* p = positions + 12 * i;
  p[1] += a;
  p[4] += b;
  p[7] += b;
  p[10] += a;
}

void car_glass_t::update(float dt) {
  if (!drops) return;
  // With intensity 0 no drop is born, but those alive run on until the last dies and GLASS_SHOWN
  // is cleared.
  if (intensity == 0.0f && !(flags & GLASS_SHOWN)) return;
  if (intensity != 0.0f) {
    flags |= GLASS_SHOWN;
    c_item_t* wanted = intensity > 0.0f ? rain_material : snow_material;
    if (proto && wanted != material_shown) {
      proto->set_material(wanted);
      material_shown = wanted;
    }
  }
  bool any_alive = false;
  // Drops move towards lower y below a speed of 20 and towards higher y above it: speed 70 with dt
  // 0.02 gives 50 * 0.02 * 0.06 = 0.06.
  const float f = (speed - 20.0f) * dt * 0.06f;
  for (int i = 0; i < drop_count; ++i) {
    glass_drop_t& d = drops[i];
    if (!d.alive) {
      if (intensity == 0.0f) continue;
      d.respawn_timer -= dt;
      if (d.respawn_timer > 0.0f) continue;
      if (intensity >= 0.0f) {
        // Drawn at birth but counted down only while dead, so this is the wait after the coming
        // life. Rain at intensity 0.5 waits up to 2.3 + 3.5 = 5.8; snow at -1 waits up to 4.6, and
        // longer as the intensity nears 0.
        d.respawn_timer = rnd() * 2.3f;
        if (intensity < 0.98f) d.respawn_timer += rnd() * (1.0f - intensity) * 7.0f;
      } else {
        d.respawn_timer = rnd() * 4.6f + (intensity + 1.0f) * 15.0f * rnd();
      }
      if (flags & GLASS_WIPED) d.respawn_timer *= 4.0f;
      d.alive = 1;
      spawn(i);
      d.age = 0.0f;
      d.shape = static_cast<uint8_t>(std::min(static_cast<int>(rnd() * 4.0f), 3));
      d.phase = 0;
      set_cell(i, 0);
      any_alive = true;
      continue;
    }
    d.age += dt;
    d.y += f;
    // A negative height mirrors the layer, so the two bounds swap sides.
    const bool outside = height >= 0.0f ? (d.y > height || d.y < spawn_y) : (d.y < height || d.y > spawn_y);
    if (outside) {
      kill(i);
      continue;
    }
    if (d.age >= 3.0f) {
      kill(i);
      // Overrides the wait, so a drop that reached full age returns on the next update with
      // intensity.
      d.respawn_timer = 0.0f;
      continue;
    }
    any_alive = true;
    const float cx = d.x + offset.x, cy = d.y + offset.y;
    // The stretched stage first shrinks a drop that has not passed through stage 2.
    const auto settle = [&] {
      if (d.phase == 3) return;
      set_cell(i, 3);
      // The factor 0.5 equals 0.75 * 0.666667, so a drop that missed stages in a long frame ends
      // up at the same size as one that took them all.
      if (d.phase < 2) quad(i, cx, cy, half_size(i) * (d.phase == 0 ? 0.5f : 0.666667f));
      d.phase = 3;
    };
    if (d.age < 0.1f) continue;
    if (d.age < 0.2f) {
      if (d.phase == 0) {
        d.phase = 1;
        set_cell(i, 1);
        quad(i, cx, cy, half_size(i) * 0.75f);
      }
    } else if (d.age < 0.3f) {
      if (d.phase == 1) {
        d.phase = 2;
        set_cell(i, 2);
        quad(i, cx, cy, half_size(i) * 0.666667f);
      }
    } else if (d.age < 0.4f) {
      if (d.phase == 2) {
        d.phase = 3;
        set_cell(i, 3);
      }
    } else if (d.age < 0.9f) {
      settle();
      // Corners 0 and 3 move 2.5 times as far as 1 and 2, which changes the drop's length; later
      // stages move all four alike.
      run(i, 2.5f * f, f);
    } else if (d.age <= 1.0f) {
      settle();
      run(i, f, f);
    } else {
      // Alpha sits in the top byte: 127 at age 1, 64 at 1.5 and 0 from age 2 until the drop is
      // killed at 3.
      const long alpha = std::max(0L, std::lround((2.0f - d.age) * 127.0f));
      for (int c = 0; c < 4; ++c) colours[4 * i + c] = 0xFFFFFFu | static_cast<uint32_t>(alpha) << 24;
      run(i, f, f);
    }
  }
  if (!any_alive) flags = static_cast<uint8_t>(flags & ~GLASS_SHOWN);
  flags = static_cast<uint8_t>(flags & ~GLASS_WIPED);
}

void car_glass_t::wipe(float a) {
  tip[0] = std::cos(a) * width;
  tip[1] = std::sin(a) * height;
  if (a > wiper_angle)
    flags |= GLASS_WIPE_UP;
  else
    flags = static_cast<uint8_t>(flags & ~GLASS_WIPE_UP);
  // A negative width mirrors the glass, so the same turn sweeps x the other way.
  const bool up = ((flags & GLASS_WIPE_UP) != 0) != (width < 0.0f);
  for (int i = 0; i < drop_count; ++i) {
    // A dead drop has nothing to sweep: its cell is already clear.
    if (!drops[i].alive) continue;
    const float x = drops[i].x, y = drops[i].y;
    const float lc = line_x(tip[0], tip[1], y), lp = line_x(previous_tip[0], previous_tip[1], y);
    // Tests x between the old and new line at the drop's own height. With width and height 100,
    // turning from 45 to 60 degrees moves the line at y = 50 from x = 50 to 28.9, so a drop at x =
    // 40 is killed.
    const bool swept = up ? (lc <= x && x <= lp) : (lp <= x && x <= lc);
    if (swept) kill(i);
  }
  // Stored only after the loop, which still needs the old line; the next sweep starts from here.
  previous_tip[0] = tip[0];
  previous_tip[1] = tip[1];
  wiper_angle = a;
  flags |= GLASS_WIPED;
}

void car_glass_t::draw(const entity_t* owner, const float* matrix) {
  if (!(flags & GLASS_SHOWN) || !proto) return;
  proto->matrix = matrix;
  world_queue_proto(owner, proto);
}
