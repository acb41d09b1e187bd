// Sound handles: playing state and position on the engine clock, brought up
// to date whenever a handle is asked or changed; the device follows them.
#include <cmath>
#include <cstring>
#include <string_view>

#include "snd/snd_state.h"
#include "vx/api.h"
#include "vx/codes.h"
#include "vx/host.h"
#include "vx/item.h"
#include "vx/math.h"
#include "vx/snd.h"
#include "vx/vfs.h"

namespace vx::snd {

namespace {

bool finite3(const float* v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

// Vectors that are not finite are refused: the state stays usable.
bool read_vec(const orvex::vec_t* v, float* out) {
  if (!v) return false;
  // Checked in a copy, so one bad component leaves the whole old vector in place.
  float t[3] = {v->x, v->y, v->z};
  if (!finite3(t)) return false;
  std::memcpy(out, t, sizeof t);
  return true;
}

// Reads and parses a file once per name. Later calls get the kept entry, whether the file was good
// or not, until the table is cleared. Only the parsed info stays; the bytes go when this returns.
const cached_file_t& load(const char* file) {
  snd_state_t& s = state();
  auto it = s.files.find(std::string_view(file));
  if (it != s.files.end()) return it->second;
  const std::string path(file);
  cached_file_t c;
  std::vector<uint8_t> bytes;
  std::string err;
  // A missing or bad file is remembered: the game asks again every time a car appears.
  if (!read_vfs_file(path.c_str(), max_sound_file, &bytes, &err))
    ::warning("[snd] Cannot open sound '%s' (%s)", path.c_str(), err.c_str());
  else
    c.ok = sound_file_parse(path.c_str(), bytes.data(), bytes.size(), &c.info);
  return s.files.emplace(path, c).first->second;
}

}  // namespace

// A disabled channel has gain 0 and its sounds are not stopped: advance does not look at the gain,
// so their positions keep running and they are heard at the right place once the channel is
// enabled again.
float channel_gain(const snd_handle_t* h) {
  const snd_state_t& s = state();
  if (h->flags & SND_F_MUSIC) return s.music_enabled ? s.music_volume : 0.0f;
  return s.sfx_enabled ? s.sfx_volume : 0.0f;
}

void changed(snd_handle_t* h) { state().out->changed(h); }

// The pointer is only compared with the table's keys and not read through, so the calls below can
// take null or a pointer that is not in the table and simply do nothing.
snd_handle_t* live(const snd_handle_t* h) {
  if (!h) return nullptr;
  auto& m = state().handles;
  auto it = m.find(h);
  return it == m.end() ? nullptr : it->second.get();
}

bool tag_held(int tag) { return state().disabled_tags.count(tag) != 0; }

// Adds the time since the last call to the position, at the handle's rate: half a second at rate 2
// moves it by 1.0. Whoever changes the state, rate or tag of a running sound calls this first, so
// that the time already gone is counted under the old setting.
void advance(snd_handle_t* h) {
  double now = sys_get_time();
  double dt = now - h->last_update;
  // Moved on even for a paused or stopped sound, so the time it stood still is not added once it
  // plays.
  h->last_update = now;
  if (h->state != snd_handle_t::playing) return;
  // A held tag freezes the position but leaves the state at playing. A clock that has not moved
  // forward adds nothing.
  if (dt > 0.0 && !tag_held(h->tag)) h->position += dt * h->rate;
  double len = h->info.length_sec();
  if (h->flags & SND_F_LOOP) {
    // A 10 second loop that reaches 12.5 goes on from 2.5, however many rounds were missed.
    // Without the test for a length above zero, fmod would give not-a-number.
    if (len > 0.0 && h->position >= len) h->position = std::fmod(h->position, len);
  } else if (h->position >= len) {
    h->state = snd_handle_t::stopped;
    h->position = 0.0;
  }
}

// Keeps a removed table node, with its handle, for new_handle. An empty node is ignored; when the
// list is full the node is destroyed on return, and the handle with it.
static void keep_spare(snd_state_t& s, snd_state_t::handle_map_t::node_type node) {
  constexpr size_t most_spares = 160;
  if (node.empty() || s.spare_handles.size() >= most_spares) return;
  // Room for the full list is taken once, so later calls do not reallocate it.
  if (s.spare_handles.capacity() < most_spares) s.spare_handles.reserve(most_spares);
  s.spare_handles.push_back(std::move(node));
}

void advance_all() {
  for (auto& kv : state().handles) advance(kv.second.get());
}

// Removes auto-free handles that have finished. It runs each frame and before each new handle.
void sweep() {
  snd_state_t& s = state();
  uint64_t frame = vx_frame_number();
  for (auto it = s.handles.begin(); it != s.handles.end();) {
    snd_handle_t* h = it->second.get();
    // Brought up to now first, so that a sound which ran out since the last call counts as stopped
    // in the test below.
    if (h->flags & SND_F_AUTO_FREE) advance(h);
    // A handle made in this frame and not played yet is still on its way to
    // snd_play: the caller holds it.
    bool done = (h->flags & SND_F_AUTO_FREE) && h->state == snd_handle_t::stopped &&
                (h->ever_played || h->created_frame < frame);
    if (!done) {
      ++it;
      continue;
    }
    // The device must drop the handle while it is still whole, before its node leaves the table.
    s.out->forget(h);
    // The iterator steps on before extract takes its old element away.
    keep_spare(s, s.handles.extract(it++));
  }
}

// h must be in the table. Its node may go to the spares, in which case new_handle can give the
// same address out again.
void free_handle(const snd_handle_t* h) {
  snd_state_t& s = state();
  s.out->forget(h);
  keep_spare(s, s.handles.extract(h));
}

void free_all_handles() {
  snd_state_t& s = state();
  for (auto& kv : s.handles) s.out->forget(kv.first);
  s.handles.clear();
}

}  // namespace vx::snd

using namespace vx::snd;

namespace {

// One argument carries two things: a value from 0 to SND_TAG_LAST is a tag, a larger one is an
// owner and the handle takes the current tag, and a negative one means the current tag and no
// owner.
void fill_handle(const snd_state_t& s, snd_handle_t& h, const sound_file_info_t& info, uint32_t flags,
                 intptr_t tag_or_owner) {
  h.flags = flags;
  h.info = info;
  if (tag_or_owner >= 0 && tag_or_owner <= SND_TAG_LAST) {
    h.tag = static_cast<int>(tag_or_owner);
  } else {
    h.tag = s.current_tag;
    if (tag_or_owner > SND_TAG_LAST) h.owner = tag_or_owner;
  }
  h.created_frame = vx_frame_number();
  // Starts the handle's clock now; otherwise the first advance would measure from an older time.
  h.last_update = sys_get_time();
}

// Sweeping first puts finished handles among the spares, where this very call can take one.
snd_handle_t* new_handle(const char* file, const sound_file_info_t& info, uint32_t flags, intptr_t tag_or_owner) {
  snd_state_t& s = state();
  sweep();
  if (!s.spares_stocked) {
    // A stock made with the first handle, names sized for a long path: the
    // traffic's first cars take theirs from it.
    s.spares_stocked = true;
    snd_state_t::handle_map_t stock;
    // 128 stays below the limit in keep_spare, so none of the stock is dropped.
    for (int k = 0; k < 128; ++k) {
      auto h = std::make_unique<snd_handle_t>();
      h->file.reserve(128);
      const snd_handle_t* key = h.get();
      stock.emplace(key, std::move(h));
    }
    while (!stock.empty()) keep_spare(s, stock.extract(stock.begin()));
  }
  if (!s.spare_handles.empty()) {
    auto node = std::move(s.spare_handles.back());
    s.spare_handles.pop_back();
    snd_handle_t& h = *node.mapped();
    // As new, but the name keeps its buffer.
    std::string name = std::move(h.file);
    h = snd_handle_t{};
    h.file = std::move(name);
    h.file.assign(file);
    fill_handle(s, h, info, flags, tag_or_owner);
    snd_handle_t* p = &h;
    // The key is the handle's own address, which has not changed, so the node goes back in as it
    // is.
    s.handles.insert(std::move(node));
    return p;
  }
  // Reached only when the spares have run out.
  auto h = std::make_unique<snd_handle_t>();
  h->file = file;
  fill_handle(s, *h, info, flags, tag_or_owner);
  snd_handle_t* p = h.get();
  s.handles.emplace(p, std::move(h));
  return p;
}

}  // namespace

extern "C" snd_handle_t* _snd_new(const char* file, uint32_t flags, intptr_t tag_or_owner) {
  if (!file || !*file) return nullptr;
  const cached_file_t& c = load(file);
  return c.ok ? new_handle(file, c.info, flags, tag_or_owner) : nullptr;
}

// The silent device keeps no samples: an item only says which file to time.
extern "C" c_item_t* _snd_precache(const char* file, uint32_t flags) {
  (void)flags;
  if (!file || !*file) return nullptr;
  // Only the file's presence is tested here; one that does not parse is refused later, in
  // _snd_new_i.
  vfs_stat_t st;
  if (!vfs_stat(file, &st)) {
    ::warning("[snd] Cannot open sound '%s' (cannot open it)", file);
    return nullptr;
  }
  return mm_precache(file);
}

// Shares the table of parsed files with load under the item's name, so a file known from either
// way in is not parsed again.
extern "C" snd_handle_t* _snd_new_i(c_item_t* sample, uint32_t flags, intptr_t tag_or_owner) {
  const char* name = sample ? ci_get_name(sample) : nullptr;
  if (!name || !*name) return nullptr;
  snd_state_t& s = state();
  auto it = s.files.find(name);
  if (it == s.files.end()) {
    cached_file_t c;
    // The pin holds the item's data in place while it is parsed. Only the parsed info is kept, so
    // the pin can go right after.
    if (void* data = vx_ci_pin(sample)) {
      c.ok = sound_file_parse(name, static_cast<const uint8_t*>(data), sample->size, &c.info);
      vx_ci_unpin(sample);
    } else {
      ::warning("[snd] Cannot open sound '%s' (its item does not load)", name);
    }
    it = s.files.emplace(name, c).first;
  }
  return it->second.ok ? new_handle(name, it->second.info, flags, tag_or_owner) : nullptr;
}

extern "C" void snd_delete(snd_handle_t* snd) {
  if (!live(snd)) return;
  // Comes before free_handle because the device may read the handle's file name.
  state().out->noted(snd, "delete");
  free_handle(snd);
}

extern "C" void snd_play(snd_handle_t* snd) {
  snd_handle_t* h = live(snd);
  if (!h) return;
  // A sound that ran out unnoticed becomes stopped at 0 here, and the handle's clock is set to now
  // before the state changes.
  advance(h);
  // Playing again starts over; a stopped sound starts where it was put.
  if (h->state == snd_handle_t::playing) h->position = 0.0;
  h->state = snd_handle_t::playing;
  h->ever_played = true;
  // Counts starts and explicit moves of the position; snd_resume leaves it alone because it goes
  // on from the same place.
  ++h->jumps;
  changed(h);
  state().out->noted(h, "play");
}

extern "C" void snd_pause(snd_handle_t* snd) {
  snd_handle_t* h = live(snd);
  if (!h) return;
  advance(h);
  // A stopped sound stays stopped, so a later snd_resume does not start it.
  if (h->state == snd_handle_t::playing) h->state = snd_handle_t::paused;
  changed(h);
}

extern "C" bool snd_paused(snd_handle_t* snd) {
  snd_handle_t* h = live(snd);
  return h && h->state == snd_handle_t::paused;
}

extern "C" void snd_resume(snd_handle_t* snd) {
  snd_handle_t* h = live(snd);
  if (!h || h->state != snd_handle_t::paused) return;
  // Must run while the state is still paused: it moves the clock on without the position. A sound
  // paused at 3 seconds and resumed 10 seconds later goes on from 3, not 13.
  advance(h);
  h->state = snd_handle_t::playing;
  changed(h);
}

extern "C" void snd_stop(snd_handle_t* snd) {
  snd_handle_t* h = live(snd);
  if (!h) return;
  // No advance is needed, since the position is reset anyway and snd_play brings the clock up to
  // date.
  h->state = snd_handle_t::stopped;
  h->position = 0.0;
  changed(h);
  state().out->noted(h, "stop");
}

extern "C" void snd_volume(snd_handle_t* snd, float volume) {
  snd_handle_t* h = live(snd);
  if (!h || !std::isfinite(volume)) return;
  h->volume = volume < 0.0f ? 0.0f : volume > 1.0f ? 1.0f : volume;
  changed(h);
}

extern "C" void snd_priofactor(snd_handle_t* snd, float factor) {
  snd_handle_t* h = live(snd);
  // A negative factor is refused and the old one stays, where snd_volume would clamp it.
  if (h && std::isfinite(factor) && factor >= 0.0f) h->priority = factor;
}

extern "C" void snd_position(snd_handle_t* snd, const orvex::vec_t* position) {
  snd_handle_t* h = live(snd);
  if (h && read_vec(position, h->pos)) changed(h);
}

extern "C" void snd_velocity(snd_handle_t* snd, const orvex::vec_t* velocity) {
  // Stored without a call to changed, unlike the position.
  if (snd_handle_t* h = live(snd)) read_vec(velocity, h->vel);
}

extern "C" void snd_direction(snd_handle_t* snd, const orvex::vec_t* direction) {
  if (snd_handle_t* h = live(snd)) read_vec(direction, h->dir);
}

extern "C" void snd_distances(snd_handle_t* snd, float min_dist, float max_dist) {
  snd_handle_t* h = live(snd);
  // The pair is taken or refused as a whole; equal distances are accepted.
  if (!h || !std::isfinite(min_dist) || !std::isfinite(max_dist) || min_dist < 0.0f || max_dist < min_dist) return;
  h->min_dist = min_dist;
  h->max_dist = max_dist;
  // From here on the handle no longer follows the default distances.
  h->own_distances = true;
  changed(h);
}

extern "C" bool snd_playing(snd_handle_t* snd) {
  snd_handle_t* h = live(snd);
  if (!h) return false;
  advance(h);
  return h->state == snd_handle_t::playing;
}

// True for a paused sound too. The three queries differ so: paused gives false here for
// snd_playing and snd_dplaying but true for this one; playing under a held tag gives true for
// snd_playing and this one, false for snd_dplaying.
extern "C" bool snd_eplaying(snd_handle_t* snd) {
  snd_handle_t* h = live(snd);
  if (!h) return false;
  advance(h);
  return h->state != snd_handle_t::stopped;
}

extern "C" bool snd_dplaying(snd_handle_t* snd) {
  snd_handle_t* h = live(snd);
  if (!h) return false;
  advance(h);
  return h->state == snd_handle_t::playing && !tag_held(h->tag);
}

extern "C" void snd_rate(snd_handle_t* snd, float rate) {
  snd_handle_t* h = live(snd);
  if (!h || !std::isfinite(rate) || rate < 0.0f) return;
  // Time already gone is counted at the old rate: 2 seconds at rate 1 stay 2 seconds when the rate
  // becomes 2.
  advance(h);
  // Rate 0 is allowed and leaves the sound playing at a standing position.
  h->rate = rate > 100.0f ? 100.0f : rate;
  changed(h);
}

extern "C" void snd_occlusion(snd_handle_t* snd, float occlusion) {
  snd_handle_t* h = live(snd);
  if (h && std::isfinite(occlusion)) h->occlusion = occlusion < 0.0f ? 0.0f : occlusion > 1.0f ? 1.0f : occlusion;
}

extern "C" void snd_obstruction(snd_handle_t* snd, float obstruction) {
  snd_handle_t* h = live(snd);
  if (h && std::isfinite(obstruction))
    h->obstruction = obstruction < 0.0f ? 0.0f : obstruction > 1.0f ? 1.0f : obstruction;
}

extern "C" void snd_set_tag(snd_handle_t* snd, int tag) {
  snd_handle_t* h = live(snd);
  if (!h || tag > SND_TAG_LAST) return;
  // Whether the elapsed time counts depends on the old tag being held, so it is settled before the
  // tag changes.
  advance(h);
  h->tag = tag < 0 ? state().current_tag : tag;
  changed(h);
}

extern "C" int snd_get_tag(snd_handle_t* snd) {
  snd_handle_t* h = live(snd);
  return h ? h->tag : 0;
}

extern "C" void snd_set_stream_position(snd_handle_t* snd, int position) {
  snd_handle_t* h = live(snd);
  if (!h || h->info.sample_rate <= 0) return;
  advance(h);
  // The position is in frames, limited to the file: frame 22050 at 44100 Hz becomes 0.5 seconds.
  int64_t p = position < 0 ? 0 : position > h->info.frames ? h->info.frames : position;
  h->position = static_cast<double>(p) / h->info.sample_rate;
  ++h->jumps;
  // A position at the very end ends a sound that does not loop.
  advance(h);
  changed(h);
}

extern "C" int snd_get_stream_position(snd_handle_t* snd) {
  snd_handle_t* h = live(snd);
  if (!h) return 0;
  advance(h);
  // Rounded down to a whole frame: 1.5 seconds at 44100 Hz is frame 66150.
  int64_t p = static_cast<int64_t>(h->position * h->info.sample_rate);
  return static_cast<int>(p < h->info.frames ? p : h->info.frames);
}

extern "C" float snd_get_stream_position_sec(snd_handle_t* snd) {
  snd_handle_t* h = live(snd);
  if (!h) return 0.0f;
  advance(h);
  return static_cast<float>(h->position);
}

extern "C" int snd_get_stream_length(snd_handle_t* snd) {
  snd_handle_t* h = live(snd);
  // Longer files report INT32_MAX rather than a wrapped number.
  return h ? static_cast<int>(h->info.frames < INT32_MAX ? h->info.frames : INT32_MAX) : 0;
}

extern "C" float snd_get_stream_length_sec(snd_handle_t* snd) {
  snd_handle_t* h = live(snd);
  return h ? static_cast<float>(h->info.length_sec()) : 0.0f;
}

extern "C" float snd_get_length(snd_handle_t* snd) { return snd_get_stream_length_sec(snd); }

extern "C" bool vx_snd_get_info(const snd_handle_t* snd, vx_snd_info_t* out) {
  snd_handle_t* h = live(snd);
  if (!h || !out) return false;
  advance(h);
  *out = vx_snd_info_t{};
  // Points into the handle's own name, so it must not be used after the handle is deleted.
  out->file = h->file.c_str();
  out->flags = h->flags;
  out->tag = h->tag;
  out->playing = h->state == snd_handle_t::playing;
  out->paused = h->state == snd_handle_t::paused;
  out->held = tag_held(h->tag);
  out->position_sec = h->position;
  out->length_sec = h->info.length_sec();
  out->position_frames = snd_get_stream_position(h);
  out->length_frames = snd_get_stream_length(h);
  out->sample_rate = h->info.sample_rate;
  out->volume = h->volume;
  out->rate = h->rate;
  out->priority = h->priority;
  // Sounds that never set their own distances follow the defaults.
  out->min_dist = h->own_distances ? h->min_dist : state().def_min;
  out->max_dist = h->own_distances ? h->max_dist : state().def_max;
  std::memcpy(out->position, h->pos, sizeof h->pos);
  std::memcpy(out->velocity, h->vel, sizeof h->vel);
  std::memcpy(out->direction, h->dir, sizeof h->dir);
  out->occlusion = h->occlusion;
  out->obstruction = h->obstruction;
  // Volume times channel only: 0.5 on a channel at 0.8 gives 0.4. Distance, occlusion and
  // obstruction are not in it.
  out->gain = h->volume * channel_gain(h);
  return true;
}

// Counts stopped and paused handles as well, but not the spares.
extern "C" int vx_snd_handle_count(void) { return static_cast<int>(state().handles.size()); }
