/*
 * Plays one sound file for an entity placed in the world. Init code 0 repairs the settings, turns
 * the options into sound flags and makes the first voice; from then on handler reads the changed
 * bit of the active pin and calls start or stop. The voice list ties the functions together: start
 * picks a voice from it or adds one, handler moves its voices, and the destroy code or the
 * destructor empties it. The edit functions keep volume and distances in order as they are typed.
 */
#include "world/sound_entity.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "base/engine_api.h"
#include "vx/codes.h"
#include "vx/text.h"
#include "world/world_types.h"

namespace {

const int32_t default_volume = 100;
const float default_min_dist = 128.0f;
const float default_max_dist = 1024.0f;
const float default_rate = 1.0f;
const int level_zero[] = {0};

// Each record names the one before it, so the rows below must stay one chain that ends at
// max_dist, the field get_evalue_root returns. A new field needs its neighbour's link changed too.
// The defaults repeat the member initialisers of the class.
#define SOUND_FIELD(field, before, ev_type, editor, bytes, def_value)                             \
  const evalue_def_t sound_entity_t::evd_##field = {.prev = before,                               \
                                                    .name = #field,                               \
                                                    .def = def_value,                             \
                                                    .type = ev_type,                              \
                                                    .size = bytes,                                \
                                                    .offset = VX_OFFSETOF(sound_entity_t, field), \
                                                    .me = &editor};

}  // namespace

// Its own record, over the game entity's, so that the editor lists the
// place with the sound's settings.
SOUND_FIELD(position, &game_entity_t::evd_useable, EV_POINT, me_point, 12, nullptr)
SOUND_FIELD(file, &evd_position, EV_STRING, me_string, sound_entity_t::FILE_SIZE, nullptr)
SOUND_FIELD(volume, &evd_file, EV_INT, me_int, 4, &default_volume)
SOUND_FIELD(ambient, &evd_volume, EV_BOOL, me_bool, 1, nullptr)
SOUND_FIELD(looped, &evd_ambient, EV_BOOL, me_bool, 1, nullptr)
SOUND_FIELD(streamed, &evd_looped, EV_BOOL, me_bool, 1, nullptr)
SOUND_FIELD(rate, &evd_streamed, EV_REAL, me_real, 4, &default_rate)
SOUND_FIELD(start_running, &evd_rate, EV_BOOL, me_bool, 1, nullptr)
SOUND_FIELD(multi_play, &evd_start_running, EV_BOOL, me_bool, 1, nullptr)
SOUND_FIELD(min_dist, &evd_multi_play, EV_REAL, me_real, 4, &default_min_dist)
SOUND_FIELD(max_dist, &evd_min_dist, EV_REAL, me_real, 4, &default_max_dist)

const pin_def_t sound_entity_t::pin_active = {.prev = nullptr,
                                              .name = "active",
                                              .type = PIN_BOOL,
                                              .value = VX_OFFSETOF(sound_entity_t, active),
                                              .change = VX_OFFSETOF(sound_entity_t, active_changed),
                                              .reset = mp_gen_reset,
                                              .set = mp_gen_set_bool};

// Init goes on to the game entity's list but destroy goes straight to the entity's, matching the
// base calls in init and destroy.
const level_list_t sound_entity_t::init_list = {&game_entity_t::init_list, 1, level_zero};
const level_list_t sound_entity_t::destroy_list = {&entity_t::destroy_list, 1, level_zero};

const entity_reg_t plain_sound_record = world_class_record<plain_sound_t>("sounds.plain_sound", true);

sound_entity_t::sound_entity_t() {
  flags |= ENT_F_SOUND;
  pin_gen_init(this, &pin_active);
}

sound_entity_t::~sound_entity_t() {
  // An entity that never reached its destroy codes still lets its voices go.
  delete_voices();
  pin_gen_destroy(this, &pin_active);
}

const evalue_def_t* sound_entity_t::get_evalue_root() const { return &evd_max_dist; }
const pin_def_t* sound_entity_t::get_pin_root() const { return &pin_active; }
const char* sound_entity_t::get_default_name() const { return "sound"; }
void sound_entity_t::draw() {}
const level_list_t* sound_entity_t::get_init_list() const { return &init_list; }
const level_list_t* sound_entity_t::get_destroy_list() const { return &destroy_list; }

// The voice is tagged with the entity's process, or with SND_TAG_CURRENT while it has none. The
// list owns it: delete_voices frees it, so callers must not.
snd_handle_t* sound_entity_t::new_voice() {
  entity_proc_t* bridge = get_process();
  intptr_t owner = bridge ? reinterpret_cast<intptr_t>(bridge) : static_cast<intptr_t>(SND_TAG_CURRENT);
  snd_handle_t* v = vxapi::_snd_new(file, snd_flags, owner);
  if (v) voices.append(v);
  return v;
}

// Each voice leaves the list once it is deleted, so a second call, from the destructor after the
// destroy code, finds nothing to free.
void sound_entity_t::delete_voices() {
  while (!voices.empty()) {
    auto pos = voices.first();
    vxapi::snd_delete(*pos);
    voices.remove_pos(pos);
  }
}

int sound_entity_t::init(int code) {
  if (int r = game_entity_t::init(code)) return r;
  if (code != 0) return 0;
  volume = volume < 0 ? 0 : volume > 100 ? 100 : volume;
  // A gap of at least 1 is kept by moving the far end: 500 and 300 become 500 and 501.
  if (max_dist < min_dist + 1.0f) max_dist = min_dist + 1.0f;
  // Built before new_voice, which passes them on; later changes to these options do not reach
  // snd_flags.
  snd_flags = ambient ? 0u : SND_F_POSITIONAL;
  if (looped) snd_flags |= SND_F_LOOP;
  if (streamed) snd_flags |= SND_F_STREAM;
  // Without a voice start and stop do nothing; the sound system has named the file already.
  if (!new_voice()) warning("Sound '%s' cannot be played: the entity stays silent", file);
  // Started through the pin instead of by a direct call, so that handler treats it like any other
  // write.
  if (start_running) pin_active.set(this, &pin_active, "1");
  pin_gen_ent_unlock(this, &pin_active);
  return 0;
}

void sound_entity_t::handler() {
  entity_t::handler();
  if (active_changed & PIN_CHANGED) {
    active_changed &= static_cast<uint8_t>(~PIN_CHANGED);
    if (active) {
      start();
      // Each write of true is a start of its own.
      if (multi_play) active = false;
    } else if (!multi_play) {
      // With multi_play a false stops nothing: voices already started play on.
      stop();
    }
  }
  if (ambient) return;
  for (snd_handle_t* v : voices) vxapi::snd_position(v, &position);
}

void sound_entity_t::start() {
  if (voices.empty()) return;
  snd_handle_t* voice = voices.get(voices.first());
  // Overlapping starts need a voice each: the first idle one is reused and a new one is made when
  // all are playing, so the list grows to the largest overlap. A looped sound does not fall idle
  // by itself and stays on its first voice.
  if (multi_play && !looped) {
    voice = nullptr;
    for (snd_handle_t* v : voices)
      if (!vxapi::snd_playing(v)) {
        voice = v;
        break;
      }
    if (!voice) voice = new_voice();
    if (!voice) return;
  }
  // Set at each start, so edited settings count from the next one; a volume of 50 is passed as
  // 0.5.
  vxapi::snd_distances(voice, min_dist, max_dist);
  vxapi::snd_volume(voice, static_cast<float>(volume) * 0.01f);
  vxapi::snd_rate(voice, rate);
  vxapi::snd_play(voice);
}

void sound_entity_t::stop() {
  for (snd_handle_t* v : voices)
    if (vxapi::snd_playing(v)) vxapi::snd_stop(v);
}

void sound_entity_t::destroy(int code) {
  if (code == 0) delete_voices();
  entity_t::destroy(code);
}

bool sound_entity_t::edit_evalue_valid(const evalue_def_t* field) const {
  if (!field || !field->name) return true;
  bool distance = std::strcmp(field->name, "min_dist") == 0 || std::strcmp(field->name, "max_dist") == 0;
  return !(distance && ambient);
}

// True means that something is wrong; the text is written only when there is a buffer for it.
bool sound_entity_t::edit_check_me(char* text, size_t size) const {
  bool bad_volume = volume < 0 || volume > 100;
  bool bad_dist = min_dist >= max_dist;
  if (!bad_volume && !bad_dist) return false;
  if (!text || size == 0) return true;
  static const char dist_text[] = "Min distance is greater than or equal to max distance.";
  if (bad_volume && bad_dist)
    std::snprintf(text, size, "Sound volume is out of range (%d); %s", static_cast<int>(volume), dist_text);
  else if (bad_volume)
    std::snprintf(text, size, "Sound volume is out of range (%d)", static_cast<int>(volume));
  else
    std::snprintf(text, size, "%s", dist_text);
  return true;
}

bool sound_entity_t::edit_val_changed(const char* field, const char* value) {
  if (!field) return false;
  int v = v_atoi(value ? value : "");
  if (strcasecmp(field, "volume") == 0) {
    if (v > 100) return volume = 100, true;
    if (v < 0) return volume = 0, true;
    return false;
  }
  if (strcasecmp(field, "min_dist") == 0) {
    if (v <= 0) return min_dist = 1.0f, true;
    // With max_dist at 1024, a typed 2000 becomes 1023. A max_dist of 1 or less is raised to 2
    // first, so that min_dist stays above 0.
    if (static_cast<float>(v) >= max_dist) {
      if (max_dist <= 1.0f) max_dist = 2.0f;
      min_dist = max_dist - 1.0f;
      return true;
    }
    return false;
  }
  if (strcasecmp(field, "max_dist") == 0) {
    if (static_cast<float>(v) <= min_dist) return max_dist = min_dist + 1.0f, true;
    if (v < 2) return max_dist = 2.0f, true;
    return false;
  }
  return false;
}

bool plain_sound_t::edit_val_changed(const char* field, const char* value) {
  if (!field || strcasecmp(field, "min_dist") != 0) return false;
  // Read as a real number, so 12.5 puts max_dist at 125.
  max_dist = 10.0f * static_cast<float>(v_atof(value ? value : ""));
  return true;
}
