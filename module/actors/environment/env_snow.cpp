// The snow: flakes in ten groups that drift along closed jitter paths,
// drawn as spinning squares built in view space.
#include <cmath>
#include <cstring>

#include "actors/environment/precipitation.h"
#include "base/class_record.h"
#include "base/engine_api.h"
#include "base/world_calls.h"
#include "road/map/map_records.h"
#include "road/resources/def_loading.h"
#include "vx/codes.h"
#include "vx/gfx.h"
#include "vx/math.h"
#include "vx/render.h"

namespace {

// Fills a box around the camera with falling flakes and turns the drawn share of them into
// textured squares. init allocates and scatters the flakes and builds the shared drift path;
// set_intensity chooses how many move and show. draw records the camera, rebuilds the vertices and
// queues them, and handler uses that recorded camera to place the box and move the flakes, so none
// move before the first active draw. Flake positions are kept relative to centre.
const int level_zero[] = {0};
const char* const missing_material = "/materials/specials/notfound.mat";

const uint32_t default_flakes = 2000;
const float default_range[3] = {750.0f, 400.0f, 750.0f};
const float default_direction[3] = {-90.0f, 0.0f, 0.0f};
const float default_drop_size = 0.2f;
const float default_falling_speed = 50.0f;
const float default_jitter_size = 50.0f;
const float default_rotate_jitter = 180.0f;

const env_snow_t& packet_snow(const r_packet_t* p) { return *static_cast<const env_snow_t*>(p->owner); }
const void* snow_positions(const r_packet_t* p) { return packet_snow(p).positions; }
const void* snow_colour(const r_packet_t* p) { return &packet_snow(p).flake_colour; }
const void* snow_texcoords(const r_packet_t* p) { return packet_snow(p).texcoords; }
// Six vertices per drawn flake, so 500 flakes give 3000. Without a buffer the count is 0, which
// keeps a null positions pointer from being walked.
uint32_t snow_count(const r_packet_t* p) {
  const env_snow_t& s = packet_snow(p);
  return s.positions ? s.drawn * 6 : 0;
}

const r_packet_driver_t& snow_vpd_vertex() {
  static const r_packet_driver_t d = [] {
    r_packet_driver_t v{};
    v.name = "snow_vpd_vertex";
    v.places[GFX_FIBRE_POSITION] = {GFX_FMT_FLOAT3, snow_positions};
    // One colour word for every vertex.
    v.places[GFX_FIBRE_COLOR] = {GFX_FMT_CONST_UBYTE4, snow_colour};
    v.places[GFX_FIBRE_TEXCOORD0] = {GFX_FMT_FLOAT2, snow_texcoords};
    v.count = snow_count;
    return v;
  }();
  return d;
}

}  // namespace

// Each descriptor links to the one before it, back to evd_rid of the base class, and
// get_evalue_root returns the last. A field added at the end must become the new root, and bytes
// has to equal the member's size.
#define SNOW_FIELD(field, before, ev_type, editor, bytes, def_value)                      \
  const evalue_def_t env_snow_t::evd_##field = {.prev = before,                           \
                                                .name = #field,                           \
                                                .def = def_value,                         \
                                                .type = ev_type,                          \
                                                .size = bytes,                            \
                                                .offset = VX_OFFSETOF(env_snow_t, field), \
                                                .me = &editor};
SNOW_FIELD(material_name, &entity_t::evd_rid, EV_STRING, me_string, 64, nullptr)
SNOW_FIELD(flakes_count, &evd_material_name, EV_UNSIGNED, me_unsigned, 4, &default_flakes)
SNOW_FIELD(bounding_range, &evd_flakes_count, EV_POINT, me_point, 12, default_range)
SNOW_FIELD(direction, &evd_bounding_range, EV_POINT, me_point, 12, default_direction)
SNOW_FIELD(drop_size, &evd_direction, EV_REAL, me_real, 4, &default_drop_size)
SNOW_FIELD(falling_speed, &evd_drop_size, EV_REAL, me_real, 4, &default_falling_speed)
SNOW_FIELD(jitter_size, &evd_falling_speed, EV_REAL, me_real, 4, &default_jitter_size)
SNOW_FIELD(rotate_jitter, &evd_jitter_size, EV_REAL, me_real, 4, &default_rotate_jitter)
#undef SNOW_FIELD

const level_list_t env_snow_t::init_list = {&entity_t::init_list, 1, level_zero};
const level_list_t env_snow_t::destroy_list = {&entity_t::destroy_list, 1, level_zero};

const entity_reg_t env_snow_record = class_record<env_snow_t>("env.snow", ENT_REG_WORLD);

env_snow_t::env_snow_t() {
  draw_flags |= ENT_DRAW;  // drawn each frame
  for (uint32_t g = 0; g < SNOW_GROUPS; ++g) phase[g] = static_cast<int32_t>(g);
}

env_snow_t::~env_snow_t() { release(); }

const evalue_def_t* env_snow_t::get_evalue_root() const { return &evd_rotate_jitter; }
const char* env_snow_t::get_default_name() const { return "env.snow"; }
const char* env_snow_t::get_type() const { return "env.snow"; }
const level_list_t* env_snow_t::get_init_list() const { return &init_list; }
const level_list_t* env_snow_t::get_destroy_list() const { return &destroy_list; }

int env_snow_t::init(int code) {
  if (int r = entity_t::init(code)) return r;
  if (code != 0) return 0;
  material = material_item(material_name[0] ? material_name : missing_material);
  // One block holds three arrays in turn: flake records, 18 position floats per flake (6 vertices
  // of 3), then 12 texture floats (6 of 2). With 2000 flakes texcoords starts 36000 floats after
  // positions. SNOW_BYTES_PER_FLAKE must cover all three.
  memory = flakes_count ? vxapi::mem_sys_alloc(size_t(flakes_count) * SNOW_BYTES_PER_FLAKE) : nullptr;
  // Zero after a failed allocation, so the loops below and set_intensity then work with no flakes.
  capacity_ = memory ? flakes_count : 0;
  flakes = static_cast<snow_flake_t*>(memory);
  positions = memory ? reinterpret_cast<float*>(flakes + capacity_) : nullptr;
  texcoords = positions ? positions + 18 * size_t(capacity_) : nullptr;
  static const float uv[12] = {0, 0, 1, 0, 1, 1, 0, 0, 1, 1, 0, 1};
  for (uint32_t i = 0; i < capacity_; ++i) {
    std::memcpy(texcoords + 12 * size_t(i), uv, sizeof uv);
    snow_flake_t& f = flakes[i];
    for (int a = 0; a < 3; ++a) f.position[a] = (2.0f * random.rand() - 1.0f) * bounding_range[a];
    f.rotation = 360.0f * random.rand();
    f.hidden = 0;
    std::memset(f.pad, 0, sizeof f.pad);
  }
  // A closed path: nine points, the steps between them, and the step home.
  float previous[3] = {0.0f, 0.0f, 0.0f};
  // Stores differences between random points, so the steps of the whole path add up to zero. With
  // just three points 10, 30 and 20 on one axis the steps would be 10, 20, -10 and the closing
  // -20.
  for (uint32_t k = 0; k < SNOW_GROUPS - 1; ++k) {
    float p[3];
    for (float& c : p) c = random.rand() * jitter_size;
    for (int a = 0; a < 3; ++a) jitter[k][a] = p[a] - previous[a];
    std::memcpy(previous, p, sizeof p);
  }
  for (int a = 0; a < 3; ++a) jitter[SNOW_GROUPS - 1][a] = -previous[a];
  for (uint32_t k = 0; k < SNOW_GROUPS; ++k) {
    spin_speed[k] = random.rand() * rotate_jitter;
    phase[k] = static_cast<int32_t>(k);
  }
  // Turns the angles in direction into a vector in place, because advance_flakes multiplies it by
  // the falling speed; from here on the field no longer holds angles.
  const orvex::vec_t fall = ypr_2_cartes(direction);
  direction[0] = fall.x, direction[1] = fall.y, direction[2] = fall.z;
  range_length = std::sqrt(bounding_range[0] * bounding_range[0] + bounding_range[1] * bounding_range[1] +
                           bounding_range[2] * bounding_range[2]);
  r_packet_t* packet = vxapi::gfx_alloc_packet(&snow_vpd_vertex(), this, 0);
  proto = vxapi::gfx_alloc_proto();
  if (proto) {
    proto->set_vpacket(0, packet);
    proto->set_material(material);
    // build_squares has already brought the vertices into view space.
    proto->flags = GFX_PROTO_EYE_SPACE;
    proto->flags2 = 0;
  }
  if (packet) vxapi::gfx_free_packet(packet);
  return 0;
}

void env_snow_t::destroy(int code) {
  if (code == 0) release();
  entity_t::destroy(code);
}

// Runs from both destroy(0) and the destructor; nulling each pointer makes the second run do
// nothing. The three arrays lie inside memory, so only that block is freed.
void env_snow_t::release() {
  if (material) vxapi::ci_dec_refs(material);
  material = nullptr;
  if (memory) vxapi::mem_sys_free(memory);
  memory = nullptr;
  flakes = nullptr;
  positions = texcoords = nullptr;
  capacity_ = 0;
  drawn = 0;
  if (proto) vxapi::gfx_free_proto(proto);
  proto = nullptr;
}

void env_snow_t::set_intensity(float x) {
  x = precip_clamp01(x);
  if (std::fabs(x - intensity) < 0.01f) return;
  // With 2000 flakes an x of 0.25 draws the first 500 records; the clamp keeps drawn within what
  // was allocated.
  drawn = static_cast<uint32_t>(static_cast<float>(flakes_count) * x);
  if (drawn > capacity_) drawn = capacity_;
  intensity = x;
  if (x <= 0.01f) {
    intensity = 0.0f;
    active = false;
  } else if (!active) {
    // Set only on the change from off to on: the next handler that has a camera then compares the
    // centre with itself instead of with an old one.
    reset = true;
    active = true;
  }
}

void env_snow_t::handler() {
  entity_t::handler();
  if (!have_camera) return;
  precip_centre(centre, bounding_range, camera_inverse);
  if (reset) {
    std::memcpy(previous_centre, centre, sizeof centre);
    reset = false;
  }
  float delta[3];
  precip_delta(delta, previous_centre, centre, bounding_range);
  move_flakes(delta, get_process() ? get_process()->get_frame_time() : 0.0f);
  std::memcpy(previous_centre, centre, sizeof centre);
}

void env_snow_t::move_flakes(const float delta[3], float dt) {
  if (!active || drawn == 0 || !flakes) return;
  no_weather_probe_t probe(this);
  // Without a ready probe the flakes stay put for this call, though handler still moves
  // previous_centre on.
  if (!probe.ready()) return;
  const misc_item_t* area = probe.nearest(centre);
  covered = area && no_weather_box_t(*area).contains(centre);
  advance_flakes(delta, dt, area);
}

void env_snow_t::advance_flakes(const float delta[3], float dt, const misc_item_t* area) {
  if (!flakes) return;
  // About one call in ten moves a single group to its next step, in turn, so a given group changes
  // step about once in a hundred calls. This counts calls, not seconds.
  if (random.rand() < 0.1f) {
    phase[cursor] = (phase[cursor] + 1) % static_cast<int32_t>(SNOW_GROUPS);
    cursor = (cursor + 1) % SNOW_GROUPS;
  }
  float m[3];
  for (int a = 0; a < 3; ++a) m[a] = falling_speed * direction[a] * dt + delta[a];
  for (uint32_t g = 0; g < SNOW_GROUPS; ++g) {
    // Path steps act as speeds per second, added to the fall and camera shift in m that all groups
    // share.
    for (int a = 0; a < 3; ++a) group_offset[g][a] = m[a] + dt * jitter[phase[g]][a];
    group_spin[g] = dt * spin_speed[phase[g]];
  }
  const uint32_t n = drawn < capacity_ ? drawn : capacity_;
  for (uint32_t i = 0; i < n; ++i) {
    snow_flake_t& f = flakes[i];
    // Groups are interleaved: flake 23 is in group 3, so lowering drawn thins the groups nearly
    // evenly instead of dropping whole ones.
    const uint32_t g = i % SNOW_GROUPS;
    for (int a = 0; a < 3; ++a) f.position[a] += group_offset[g][a];
    f.rotation += group_spin[g];
    // The wrap reads where a hidden flake really is, not its lowered copy.
    const float lowered = f.hidden ? 1e6f : 0.0f;
    for (int a = 0; a < 3; ++a) {
      if (bounding_range[a] == 0.0f) continue;
      const float real = f.position[a] + (a == 1 ? lowered : 0.0f);
      // The box reaches bounding_range to either side of the centre. At range 750 a flake at 800
      // gives w = 1 and moves to 800 - 1500 = -700, entering on the far side; at 700 w is 0 and it
      // stays.
      const float w = std::trunc(real / bounding_range[a]);
      if (std::fabs(w) >= 1.0f) f.position[a] -= 2.0f * w * bounding_range[a];
    }
    if (area) {
      const float world[3] = {f.position[0] + centre[0], f.position[1] + centre[1] + lowered,
                              f.position[2] + centre[2]};
      float* ys[1] = {&f.position[1]};
      precip_hide(ys, 1, f.hidden, world, *area);
    }
  }
}

void env_snow_t::build_squares(const float m[16]) {
  float* v = positions;
  const uint32_t n = drawn < capacity_ ? drawn : capacity_;
  for (uint32_t i = 0; i < n; ++i) {
    const snow_flake_t& f = flakes[i];
    // Half the side of the square, picked anew on each call: a drop_size of 0.2 gives 0.14 to 0.2,
    // so a flake's size varies from draw to draw.
    const float size = (0.7f + 0.3f * random.rand()) * drop_size;
    float q[3];
    // Only the flake's centre goes through m; the corner offsets are added in view space, so the
    // squares face the viewer.
    _mult_point_matrix_fast(q, f.position, m);
    float u[3] = {size, 0.0f, 0.0f}, w[3] = {0.0f, size, 0.0f};
    if (f.rotation != 0.0f) {
      float s, c;
      sincosf(f.rotation * 0.017453292f, &s, &c);
      u[0] = size * c, u[1] = size * s;
      w[0] = -size * s, w[1] = size * c;
    }
    // Two triangles, in the same corner order as uv in init; changing one list alone would distort
    // the texture.
    const float signs[6][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, 1}, {1, -1}, {-1, -1}};
    for (const auto& sg : signs)
      for (int a = 0; a < 3; ++a) *v++ = q[a] + sg[0] * u[a] + sg[1] * w[a];
  }
}

void env_snow_t::draw() {
  if (!active || flakes_count == 0 || drawn == 0 || mirror_pass != 0 || !proto || !positions) return;
  matrix_copy(camera_inverse, gfx_camera_inverse());
  have_camera = true;
  float at_centre[16], m[16];
  matrix_copy(at_centre, gfx_world_matrix());
  matrix_translate_left(at_centre, centre);
  mult_matrix_matrix_no(m, at_centre, gfx_camera_matrix());
  build_squares(m);
  world_queue_proto(this, proto);
}
