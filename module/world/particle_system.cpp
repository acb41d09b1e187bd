/*
 * Simulates a limited set of particles on the CPU and turns them into textured quads in eye space.
 * A definition sets the parameters and sizes a single vertex buffer; without that buffer the
 * budget is 0 and nothing is emitted or drawn. Each frame, update ages the live list and then
 * emits from the spawn timer, and draw rewrites the buffer from the list. The renderer reads the
 * buffer through packet callbacks that find the system by its owner pointer, so the vertex
 * pointers and count must match the last draw.
 */
#include "world/particle_system.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/engine_api.h"
#include "base/item_lock.h"
#include "vx/codes.h"
#include "vx/def.h"
#include "vx/gfx.h"
#include "vx/render.h"
#include "vx/text.h"

// ---- the generator ----

void particle_random_t::seed_with(uint32_t seed) {
  mt_[0] = seed;
  // The product wraps modulo 2^32. An index of N makes the next draw twist first, so these raw
  // words are never handed out.
  for (int i = 1; i < N; ++i) mt_[i] = 69069u * mt_[i - 1];
  index_ = N;
}

void particle_random_t::set_state(const uint32_t state[N]) {
  std::copy(state, state + N, mt_);
  index_ = N;
}

void particle_random_t::twist() {
  constexpr int M = 397;
  constexpr uint32_t upper = 0x80000000u, lower = 0x7FFFFFFFu, matrix_a = 0x9908B0DFu;
  // Works in place, and the ascending order matters: from k = 227 on, (k + M) % N wraps to words
  // already renewed in this pass, e.g. k = 227 reads word 0.
  for (int k = 0; k < N; ++k) {
    const uint32_t y = (mt_[k] & upper) | (mt_[(k + 1) % N] & lower);
    mt_[k] = mt_[(k + M) % N] ^ (y >> 1) ^ ((y & 1u) ? matrix_a : 0u);
  }
  index_ = 0;
}

uint32_t particle_random_t::next_u32() {
  if (index_ >= N) twist();
  uint32_t y = mt_[index_++];
  // The tempering changes only the returned copy; the stored word stays raw for the next twist and
  // for state().
  y ^= y >> 11;
  y ^= (y << 7) & 0x9D2C5680u;
  y ^= (y << 15) & 0xEFC60000u;
  y ^= y >> 18;
  return y;
}

// Takes exactly one word per call. Without the test for 0, u - 1 would wrap to 0xFFFFFFFF and give
// a value just below 1; as it is, u = 0 and u = 1 both give 0.
double particle_random_t::next() {
  const uint32_t u = next_u32();
  // In double: a float would round the largest outputs up to 1.
  return u ? static_cast<double>(u - 1) * (1.0 / 4294967296.0) : 0.0;
}

// ---- the vertex description ----

namespace {

// The owner is the this pointer given to gfx_alloc_packet in the constructor. The callbacks look
// up the members at each call, so a new buffer needs no new packet.
const particle_system_t& packet_system(const r_packet_t* p) {
  return *static_cast<const particle_system_t*>(p->owner);
}
const void* particle_positions(const r_packet_t* p) { return packet_system(p).positions; }
const void* particle_texcoords(const r_packet_t* p) { return packet_system(p).texcoords; }
const void* particle_colours(const r_packet_t* p) { return packet_system(p).colours; }
uint32_t particle_vertex_count(const r_packet_t* p) { return packet_system(p).vertex_count; }

const r_packet_driver_t& particle_vpd_vertex() {
  static const r_packet_driver_t d = [] {
    r_packet_driver_t v{};
    v.name = "particle_vpd_vertex";
    v.places[GFX_FIBRE_POSITION] = {GFX_FMT_FLOAT3, particle_positions};
    v.places[GFX_FIBRE_TEXCOORD0] = {GFX_FMT_FLOAT2, particle_texcoords};
    // Normalised like the flares' colours, which the same shader draws.
    v.places[GFX_FIBRE_COLOR] = {GFX_FMT_UBYTE4_NORM, particle_colours};
    v.count = particle_vertex_count;
    return v;
  }();
  return d;
}

// Bytes per particle: six vertices of 3 + 2 floats and a colour word.
constexpr size_t bytes_per_particle = 144;

// x truncated toward zero and held to 0..255; NaN gives 0.
uint32_t byte_of(float x) {
  // The negated test also catches NaN. Both range tests must precede the cast, since converting an
  // out-of-range float to an integer is undefined.
  if (!(x > 0.0f)) return 0;
  if (x >= 255.0f) return 255;
  return static_cast<uint32_t>(x);
}

}  // namespace

// ---- the system ----

particle_system_t::particle_system_t() {
  matrix_set_identity(orientation_matrix);
  // The default keys are all white and span 0 to 255, so the whole ramp is filled before any
  // definition is loaded.
  build_ramp();
  r_packet_t* packet = vxapi::gfx_alloc_packet(&particle_vpd_vertex(), this, 0);
  proto = vxapi::gfx_alloc_proto();
  if (proto) {
    proto->set_vpacket(0, packet);
    proto->flags = GFX_PROTO_EYE_SPACE;
    proto->flags2 = 0;
  }
  // The proto holds the packet now.
  if (packet) vxapi::gfx_free_packet(packet);
}

particle_system_t::~particle_system_t() {
  // Must come before the proto is freed, because it still clears the proto's material.
  release_storage();
  if (proto) vxapi::gfx_free_proto(proto);
  proto = nullptr;
}

void particle_system_t::release_storage() {
  live.remove_all();
  // One block holds all three vertex arrays, so positions, texcoords and colours are only reset,
  // not freed.
  if (buffer) vxapi::mem_sys_free(buffer);
  buffer = nullptr;
  positions = texcoords = nullptr;
  colours = nullptr;
  vertex_count = 0;
  if (material) vxapi::ci_dec_refs(material);
  material = nullptr;
  if (proto) proto->set_material(nullptr);
}

bool particle_system_t::load_def(const char* name) {
  c_item_t* item = name && *name ? vxapi::mm_precache(name) : nullptr;
  if (!item) {
    vxapi::error("<particle_system_t> cannot load the particle definition '%s'", name ? name : "");
    return false;
  }
  citem_lock_t lock;
  citem_lock(lock, item);
  // Hands the reference from mm_precache to the lock, which is why no ci_dec_refs follows. The
  // pool is used only before citem_unlock.
  lock.owns_ref = true;
  const auto* pool = static_cast<const def_pool_t*>(lock.data);
  if (pool) {
    apply_def(pool, name);
  } else {
    vxapi::error("<particle_system_t> cannot load the particle definition '%s'", name);
  }
  citem_unlock(lock);
  // True means that the item had data, even if apply_def found no object "particle" in it and left
  // the system empty.
  return pool != nullptr;
}

void particle_system_t::apply_def(const def_pool_t* pool, const char* name) {
  release_storage();
  // No budget without storage: nothing may be written into a released buffer.
  max_count = 0;
  const def_obj_t* o = pool ? pool->find("particle", -1) : nullptr;
  if (!o) return;

  if (const char* m = o->get_value("material", -1); m && *m) {
    // The reference is kept in material until release_storage drops it.
    material = vxapi::mm_precache(m);
    if (material && proto) proto->set_material(material);
  }
  int32_t count = o->get_int("max_count", -1);
  if (count < 0 || count > PARTICLE_MAX_BUDGET) {
    const int32_t held = std::clamp<int32_t>(count, 0, PARTICLE_MAX_BUDGET);
    vxapi::error("<particle_system_t> %s: max_count %d held to %d", name, count, held);
    count = held;
  }
  live_time = o->get_real("live_time", -1);
  rotation = o->get_real("rotation", -1);
  o->get_point("flow_speed", flow_speed, -1);
  o->get_point("flow_acc", flow_acc, -1);
  o->get_point("displacement", displacement, -1);
  size_x = o->get_real("size_x", -1);
  size_y = o->get_real("size_y", -1);
  size_var_x = o->get_real("size_var_x", -1);
  size_var_y = o->get_real("size_var_y", -1);
  scale_acc = o->get_real("scale_acc", -1);
  alpha_blend_coef = o->get_real("alpha_blend_coef", -1);
  base_alpha = o->get_real("base_alpha", -1);
  blend_alpha = o->get_bool("blend_alpha", -1);
  list_order_up = o->get_bool("list_order_up", -1);
  char key[32];
  for (int k = 0; k < 5; ++k) {
    snprintf(key, sizeof key, "pal_key_pos%d", k);
    key_pos[k] = o->get_int(key, -1);
    snprintf(key, sizeof key, "pal_key_color%d", k);
    // Colours are read as text and converted by v_atoi; a missing one counts as 0, black.
    const char* c = o->get_value(key, -1);
    key_color[k] = c ? static_cast<uint32_t>(v_atoi(c)) : 0u;
  }

  if (count > 0) {
    // The arrays lie one after another. For 100 particles that is 14400 bytes: positions from 0,
    // texcoords from 7200 and colours from 12000.
    buffer = vxapi::mem_sys_alloc(static_cast<size_t>(count) * bytes_per_particle);
    if (buffer) {
      auto* bytes = static_cast<char*>(buffer);
      positions = reinterpret_cast<float*>(bytes);
      texcoords = reinterpret_cast<float*>(bytes + static_cast<size_t>(count) * 72);
      colours = reinterpret_cast<uint32_t*>(bytes + static_cast<size_t>(count) * 120);
      max_count = count;
    } else {
      vxapi::error("<particle_system_t> %s: no memory for %d particles", name, count);
    }
  }
  // Needs the final max_count, which the spawn interval is computed from.
  set_live_time(live_time);
  build_ramp();
}

void particle_system_t::set_live_time(float seconds) {
  live_time = seconds;
  inv_live_time = seconds > 0.0f ? 1.0f / seconds : 0.0f;
  // A budget of 1 would divide by zero below.
  if (max_count < 2) {
    spawn_interval = 1.0f;
    return;
  }
  // The factor 1.3 keeps the steady number of particles under the budget: 3 seconds and a budget
  // of 66 give 3 / 65 * 1.3 = 0.06 seconds, so about 50 are alive at once.
  const float interval = seconds / static_cast<float>(max_count - 1) * 1.3f;
  // Also a live time of 0 or less (and NaN): never.
  if (!(interval >= 1e-9f)) {
    spawn_interval = spawn_timer = 1e13f;
  } else {
    spawn_interval = interval;
    spawn_timer = 0.0f;
  }
}

// Fills the ramp from four spans between neighbouring keys. A span whose end lies before its start
// writes nothing, and entries that no span covers keep their old value. A channel going from 10 to
// 0 over 100 positions is 9.9 at the first step, stored as 9.
void particle_system_t::build_ramp() {
  for (int k = 0; k < 4; ++k) {
    const int p0 = std::clamp(key_pos[k], 0, 255);
    const int p1 = std::clamp(key_pos[k + 1], 0, 255);
    // Two keys at the same position still write one entry; the 1 avoids a division by zero.
    const int span = p1 == p0 ? 1 : p1 - p0;
    const uint32_t c0 = key_color[k], c1 = key_color[k + 1];
    for (int i = p0; i <= p1; ++i) {
      uint32_t entry = 0;
      for (int shift = 0; shift < 24; shift += 8) {
        const int a = static_cast<int>((c0 >> shift) & 0xFF), b = static_cast<int>((c1 >> shift) & 0xFF);
        // The whole value is truncated, so a falling channel steps down at once.
        const double value = a + static_cast<double>((b - a) * (i - p0)) / span;
        entry |= static_cast<uint32_t>(std::clamp(static_cast<int>(value), 0, 255)) << shift;
      }
      ramp[255 - i] = entry;
    }
  }
}

void particle_system_t::update(float dt) {
  // Raising to dt makes the fade independent of the frame rate: a coefficient of 0.03 leaves 3% of
  // the alpha after one second, however many frames it took.
  const float fade = blend_alpha ? std::pow(alpha_blend_coef, dt) : 1.0f;
  for (particle_t* p = live.first(); p;) {
    // Fetched first, because p may be removed from the list below.
    particle_t* next = live.next(p);
    p->life -= dt;
    if (p->life <= 0.0f) {
      live.remove(p);
      p = next;
      continue;
    }
    for (int i = 0; i < 3; ++i) {
      // Velocity is advanced before position, so the position step already uses the new velocity.
      p->velocity[i] += dt * p->acceleration[i];
      p->position[i] += dt * p->velocity[i];
    }
    p->alpha *= fade;
    p->size[0] += dt * scale_acc;
    p->size[1] += dt * scale_acc;
    const uint32_t a = byte_of(p->alpha * 255.0f);
    // Remaining life picks the colour: with a live time of 3, a life of 1.5 gives 127.5, held as
    // 127, which is palette position 128. The ramp's top byte is 0, so adding the alpha byte
    // cannot carry.
    const uint32_t j = byte_of(inv_live_time * p->life * 255.0f);
    p->colour = (a << 24) + ramp[j];
    p->angle += dt * p->spin;
    p = next;
  }

  spawn_timer -= dt;
  // Emits everything due in this frame: a timer at -0.25 with an interval of 0.1 gives three
  // particles and ends at 0.05. They come after the ageing loop, so they start with their full
  // life.
  while (spawn_timer <= 0.0f) {
    if (!emitting || live.count() >= max_count) {
      // Nothing more can be emitted this frame: the timer advances in one step
      // (a tiny interval would otherwise loop for millions of rounds).
      const double behind = std::fmod(-static_cast<double>(spawn_timer), static_cast<double>(spawn_interval));
      spawn_timer = static_cast<float>(spawn_interval - behind);
      if (!(spawn_timer > 0.0f)) spawn_timer = spawn_interval;
      break;
    }
    spawn_timer += spawn_interval;
    emit_one();
  }
}

// Takes seven random draws per particle in a fixed order: size x and y, displacement z, y and x,
// acceleration scale, spin. Reordering or skipping one changes every later particle of a seeded
// system.
void particle_system_t::emit_one() {
  // The place in the list also decides the drawing order, as draw walks it from the first element.
  particle_t* p = list_order_up ? live.append() : live.insert();
  if (!p) return;
  std::copy(position, position + 3, p->position);
  p->size[0] = 1.0f + static_cast<float>(2.0 * random.next() - 1.0) * size_var_x;
  p->size[1] = 1.0f + static_cast<float>(2.0 * random.next() - 1.0) * size_var_y;
  float local[3];
  local[2] = static_cast<float>(random.next() * displacement[2]);
  local[1] = static_cast<float>(random.next() * displacement[1]);
  local[0] = static_cast<float>(random.next() * displacement[0]);
  float offset[3];
  _mult_normal_matrix_fast(offset, local, orientation_matrix);
  for (int i = 0; i < 3; ++i) p->position[i] += offset[i];
  p->life = live_time;
  _mult_normal_matrix_fast(p->velocity, flow_speed, orientation_matrix);
  _mult_normal_matrix_fast(p->acceleration, flow_acc, orientation_matrix);
  // One factor from 0.6 up to 1 for all three axes, so the acceleration varies in strength but not
  // in direction.
  const float scale = 0.6f + 0.4f * static_cast<float>(random.next());
  for (float& a : p->acceleration) a *= scale;
  p->alpha = base_alpha;
  p->colour = ramp[255];
  p->angle = 0.0f;
  // rotation is the largest turn in degrees over a whole life: 90 with a live time of 3 and a draw
  // of 0.5 gives 15 degrees per second, 45 in total.
  p->spin = static_cast<float>(random.next()) * inv_live_time * rotation;
}

r_proto_t* particle_system_t::draw() {
  if (live.empty() || !proto || !buffer) return nullptr;
  float m[16];
  mult_matrix_matrix_no(m, gfx_world_matrix(), gfx_camera_matrix());
  float* v = positions;
  float* t = texcoords;
  uint32_t* c = colours;
  uint32_t n = 0;
  // The bound on n keeps the writes inside the buffer, which has room for max_count particles.
  for (const particle_t* p = live.first(); p && static_cast<int32_t>(n) < max_count; p = live.next(p), ++n) {
    float e[3];
    _mult_point_matrix_fast(e, p->position, m);
    // These are half extents: a size_x of 16 with factor 1 makes a quad 32 wide.
    const float hx = p->size[0] * size_x, hy = p->size[1] * size_y;
    float r[3] = {hx, 0.0f, 0.0f}, u[3] = {0.0f, hy, 0.0f};
    if (p->angle != 0.0f) {
      float s, co;
      sincosf(p->angle * 0.017453292f, &s, &co);
      r[0] = hx * co, r[1] = hx * s;
      u[0] = -hy * s, u[1] = hy * co;
    }
    // All corners share the centre's eye-space depth, which makes the quad face the viewer. The
    // triangles are v1 v2 v3 and v1 v3 v6, and uv lists its pairs in that same order.
    const float v1[3] = {e[0] - r[0] + u[0], e[1] - r[1] + u[1], e[2]};
    const float v2[3] = {e[0] + r[0] + u[0], e[1] + r[1] + u[1], e[2]};
    const float v3[3] = {e[0] + r[0] - u[0], e[1] + r[1] - u[1], e[2]};
    const float v6[3] = {e[0] - r[0] - u[0], e[1] - r[1] - u[1], e[2]};
    const float* corners[6] = {v1, v2, v3, v1, v3, v6};
    static const float uv[6][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
    // The :: is needed because the member rgb_scale hides the function of that name.
    const uint32_t colour = ::rgb_scale(p->colour, rgb_scale);
    for (int k = 0; k < 6; ++k) {
      *v++ = corners[k][0], *v++ = corners[k][1], *v++ = corners[k][2];
      *t++ = uv[k][0], *t++ = uv[k][1];
      *c++ = colour;
    }
  }
  vertex_count = 6 * n;
  // This reference belongs to the caller, who must release it.
  ++proto->refs;
  return proto;
}
