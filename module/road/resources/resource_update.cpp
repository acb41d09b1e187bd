// The per-frame updates of the live world objects: the animated models, the
// movers along their paths and the particle systems of Particles items.
#include <cmath>
#include <string>

#include "road/engine_services.h"
#include "road/map/map_records.h"
#include "road/resources/resource_server.h"
#include "world/particle_system.h"

namespace {

// Just under 1000, so after truncation a whole second is stored one millisecond short: a wait of 2
// gives 1999.9999 and is kept as 1999.
constexpr float wait_millis = 999.99994f;  // seconds to the stored milliseconds
// The low 28 bits of a mover's state word; the segment number sits in the four bits above.
constexpr uint32_t progress_mask = 0x0FFFFFFF;
// Progress 1.0 along a segment is stored as 1000000, well inside the 28 bits of the mask.
constexpr float full_segment = 1000000.0f;

struct vec3_t {
  float v[3];
};

vec3_t sub(const float a[3], const float b[3]) { return {{a[0] - b[0], a[1] - b[1], a[2] - b[2]}}; }

// The look rotation towards dir; the identity for a zero direction.
orvex::quat_t facing(const float dir[3]) {
  orvex::vec_t d(dir);
  const float len = d.length();
  orvex::quat_t q;
  // Written as a negated test so that a NaN length also ends here, before the division.
  if (!(len > 0.0f)) return q;
  d = d * (1.0f / len);
  q.set_cartes(d.data());
  return q;
}

// The direction of segment s as the mover runs it.
orvex::quat_t segment_facing(const misc_item_t& item, int s, bool backwards) {
  // Reads points s and s + 1, so a path of n segments needs n + 1 points and s may be n - 1 at
  // most.
  const vec3_t d = backwards ? sub(item.points[s], item.points[s + 1]) : sub(item.points[s + 1], item.points[s]);
  return facing(d.v);
}

// Packs the segment into the top four bits, which limits it to 0 to 15. Segment 2 at half way is
// 0x20000000 | 500000, that is 0x2007A120.
uint32_t state_word(int segment, uint32_t count) {
  return static_cast<uint32_t>(segment & 0xF) << 28 | (count & progress_mask);
}

}  // namespace

void resource_server_t::update_animated_models(float dt) {
  for (auto& b : mover_behaviours) b->player.update(dt);
  for (c_item_t* model : animated_models) vxapi::zsm_add_time(model, static_cast<double>(dt));
}

// Systems are made lazily, on the first update in which their item is in the list. The handle is
// kept in item.instance, so later frames go straight to the update.
void resource_server_t::update_particles(float dt, misc_item_t* items, int32_t item_count, const live_list_t& list) {
  for (const int32_t index : list) {
    if (!items || index < 0 || index >= item_count) continue;
    misc_item_t& item = items[index];
    auto handle = static_cast<particle_handle_t>(item.instance);
    if (!handle) {
      const int32_t look = static_cast<int32_t>(item_param(item, 5));
      // A look that does not exist stays without a system, said once, not every frame.
      if (!particle_looks || look < 0 || look >= counts[RS_PARTICLE_LOOKS]) {
        // The key holds the look and not the item, so a second item with the same missing look
        // stays silent.
        if (first_report("particle look " + std::to_string(look)))
          road_error("[resource server] particle look %d does not exist: Particles item %d has no system", look, index);
        continue;
      }
      handle = spawn_particle_system(look, item.points[0], item.directions[0]);
      // Stored even when null: the item then still counts as having no system, and the spawn is
      // tried again on the next frame.
      item.instance = handle;
      if (!handle) continue;
    }
    // The handle is a pointer to the system's pointer, so both levels are tested.
    if (*handle) (*handle)->update(dt);
  }
}

// The instance is placed first because the particle systems and the flare below take their pose
// from its orientation and matrix.
void resource_server_t::place_mover(placed_instance_t& inst, const float position[3], const orvex::quat_t& q) {
  inst.place(position, q);
  if (inst.sound) {
    const orvex::vec_t at(position);
    vxapi::snd_position(inst.sound, &at);
  }
  // An index outside the table gives no look, and the particle systems then sit at the instance's
  // own origin.
  const mover_look_t* look =
      mover_looks && inst.index >= 0 && inst.index < counts[RS_MOVER_LOOKS] ? &mover_looks[inst.index] : nullptr;
  for (int k = 0; k < MOVER_PARTICLE_SYSTEMS; ++k) {
    particle_system_t* system = inst.particles[k];
    if (!system) continue;
    system->orientation = inst.orientation;
    inst.orientation.get_matrix(system->orientation_matrix);
    static const float origin[3] = {0, 0, 0};
    // The look's points are in the mover's own space; the instance matrix takes them to the world.
    _mult_point_matrix_fast(system->position, look ? look->particle_points[k] : origin, inst.matrix.m);
  }
  if (inst.flare)
    for (int k = 0; k < 16; ++k) inst.flare->matrix.m[k] = inst.matrix.m[k];
}

// Each mover is a small state machine kept in its item. Parameter 7 holds the segment and a count,
// and MOVER_WAITING tells how to read that count: as milliseconds left to wait, or as millionths
// of the segment travelled. Flag and count must therefore change together.
void resource_server_t::update_movers(float dt, misc_item_t* items, int32_t item_count, const live_list_t& list) {
  for (const int32_t index : list) {
    if (!items || index < 0 || index >= item_count) continue;
    misc_item_t& item = items[index];
    const uint32_t speed = mover_speed(item);
    const uint32_t wait = mover_delay_at_end(item);
    uint32_t flags = item.flags;
    // A count of 0 runs one segment: the path never reads past its points.
    const int n = (flags & MOVER_SEGMENTS_MASK) ? static_cast<int>(flags & MOVER_SEGMENTS_MASK) : 1;
    // A reference, so assigning to it writes the item at once; flags is a local copy and must be
    // stored back on each path that changes it.
    uint32_t& state = item_param(item, 7);
    int s = static_cast<int>(state >> 28);
    // The four stored bits can name a segment beyond this path, so it is limited to the last one.
    if (s > n - 1) s = n - 1;
    uint32_t c = state & progress_mask;
    auto* inst = static_cast<placed_instance_t*>(item.instance);
    const int32_t look = static_cast<int32_t>(item_param(item, 5));
    const bool follow = (flags & MOVER_FOLLOW_DIR) != 0;

    // A mover without speed stands at point 0. It is placed once, when spawned, and skipped from
    // then on.
    if (speed == 0) {
      if (inst) continue;
      inst = spawn_mover(look);
      item.instance = inst;
      orvex::quat_t q;
      if (follow) q = segment_facing(item, 0, false);
      place_mover(*inst, item.points[0], q);
      continue;
    }
    if (flags & MOVER_WAITING) {
      // The count is in milliseconds here and dt in seconds. A mover without an instance is not
      // spawned until its wait is over.
      const float r = static_cast<float>(c) * 0.001f - dt;
      if (r > 0.0f) {
        state = state_word(s, static_cast<uint32_t>(r * wait_millis));
        continue;
      }
      flags &= ~MOVER_WAITING;
      // The count held waiting time, so progress is set anew to the end where the mover stands:
      // full when it will run backwards, zero otherwise. It moves on within this same frame.
      c = (flags & MOVER_BACKWARDS) ? 1000000u : 0u;
    }
    float p = static_cast<float>(c > 1000000u ? 1000000u : c) * 0.000001f;
    // Starting from the present orientation lets a mover that does not follow its path keep it,
    // and lets a straight one keep its facing between segment changes.
    orvex::quat_t q = inst ? inst->orientation : orvex::quat_t();
    if (!inst) {
      inst = spawn_mover(look);
      item.instance = inst;
      if (follow) q = segment_facing(item, s, (flags & MOVER_BACKWARDS) != 0);
    }
    const bool curved = (flags & MOVER_CURVED) != 0;
    // Gives the share of a segment covered per second. A curved segment stores its length, so
    // speed 10 over length 40 gives 0.25; a straight one stores the rate itself in millionths,
    // 250000 for the same 0.25. On straight paths speed matters only for being zero or not.
    auto rate_of = [&](int seg) {
      const uint32_t qs = item_param(item, seg + 1);
      // A curved segment of length 0 stands still.
      return curved ? (qs ? static_cast<float>(speed) / static_cast<float>(qs) : 0.0f)
                    : static_cast<float>(qs) * 0.000001f;
    };
    const float rate = rate_of(s);
    bool changed = false, waits = false;
    if (flags & MOVER_BACKWARDS) {
      p -= rate * dt;
      // The overshoot is carried into the segment before: 0.02 less 0.05 is -0.03, which becomes
      // 0.97 there. Before segment 0 the mover turns round and starts forwards from 0.
      if (p < 0.0f) {
        changed = true;
        if (--s < 0) {
          flags &= ~MOVER_BACKWARDS;
          s = 0;
          p = 0.0f;
          waits = wait > 0;
        } else {
          p += 1.0f;
        }
      }
    } else {
      p += rate * dt;
      // Forwards, 1.05 becomes 0.05 of the next segment. Past the last one a bouncing mover turns
      // back from its full end, while the others start again at segment 0 and keep the overshoot.
      if (p > 1.0f) {
        changed = true;
        p -= 1.0f;
        if (++s >= n) {
          if (flags & MOVER_BOUNCE) {
            flags |= MOVER_BACKWARDS;
            s = n - 1;
            p = 1.0f;
          } else {
            s = 0;
          }
          waits = wait > 0;
        }
      }
    }
    // From here the count means milliseconds, so the waiting flag is set in the same step. The
    // instance is not placed again and keeps its last pose during the wait.
    if (waits) {
      state = state_word(s, static_cast<uint32_t>(static_cast<float>(wait) * wait_millis));
      item.flags = flags | MOVER_WAITING;
      continue;
    }
    // A frame longer than a segment ends at its end, never past the path.
    p = p < 0.0f ? 0.0f : p > 1.0f ? 1.0f : p;
    const bool backwards = (flags & MOVER_BACKWARDS) != 0;
    // A straight segment has one direction, so the facing is renewed only when the segment or the
    // running direction changes; curves take theirs from the tangent below.
    if (changed && !curved && follow) q = segment_facing(item, s, backwards);
    float position[3];
    if (curved) {
      const float L = static_cast<float>(item_param(item, s + 1));
      float a[3], b[3], tangent[3];
      for (int k = 0; k < 3; ++k) {
        // The end directions are scaled to a third of the segment length: with length 30, a
        // direction of length 1 becomes 10.
        a[k] = item.directions[s][k] * L / 3.0f;
        b[k] = item.directions[s + 1][k] * L / 3.0f;
      }
      smooth_curve(item.points[s], a, item.points[s + 1], b, p, position, follow ? tangent : nullptr);
      if (follow) {
        // The curve is evaluated from s to s + 1 whichever way the mover runs, so its tangent is
        // turned round for the way back.
        if (backwards)
          for (float& t : tangent) t = -t;
        q = facing(tangent);
      }
    } else {
      for (int k = 0; k < 3; ++k) position[k] = item.points[s][k] + (item.points[s + 1][k] - item.points[s][k]) * p;
    }
    place_mover(*inst, position, q);
    item.flags = flags;
    state = state_word(s, static_cast<uint32_t>(p * full_segment));
  }
}
