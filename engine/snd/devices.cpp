// The devices: the silent one always, OpenAL where it opens; the engine's s_
// variables, restart and apply, and the frame's update.
#include <strings.h>

#include "snd/snd_state.h"
#include "vx/api.h"
#include "vx/core_types.h"
#include "vx/mem.h"
#include "vx/snd.h"
#include "vx/text.h"

namespace vx::snd {

void silent_device_t::noted(const snd_handle_t* h, const char* what) {
  ::verbose("[snd] %s '%s'", what, h->file.c_str());
}

snd_state_t& state() {
  static snd_state_t s;
  return s;
}

namespace {

// The engine's sound variables; the options pages set them, restart and apply read them.
cvar_t s_device = cvar_make_stored("s_device", "openal", CVAR_TEXT);
cvar_t s_mix_rate = cvar_make_stored("s_mix_rate", "44100", CVAR_INT);
cvar_t s_music_volume = cvar_make_stored("s_music_volume", "1.0", CVAR_REAL);
cvar_t s_sfx_volume = cvar_make_stored("s_sfx_volume", "1.0", CVAR_REAL);
cvar_t s_reverse_stereo = cvar_make_stored("s_reverse_stereo", "0", CVAR_INT);
cvar_t s_music_enabled = cvar_make_stored("s_music_enabled", "1", CVAR_INT);
cvar_t s_sfx_enabled = cvar_make_stored("s_sfx_enabled", "1", CVAR_INT);
cvar_t s_3d_emulated = cvar_make_stored("s_3d_emulated", "0", CVAR_INT);

cvar_t* const variables[] = {&s_device,         &s_mix_rate,      &s_music_volume, &s_sfx_volume,
                             &s_reverse_stereo, &s_music_enabled, &s_sfx_enabled,  &s_3d_emulated};

const snd_device_t silent_devices[] = {{"silent", "Silent output"}};

const char* text_of(const char* name, const char* fallback) {
  cvar_t* v = cvar_get(name);
  return v ? v->string_value() : fallback;
}

float volume_of(const char* name) {
  double f = v_atof(text_of(name, "1.0"));
  return f < 0.0 ? 0.0f : f > 1.0 ? 1.0f : static_cast<float>(f);
}

const snd_device_t openal_entry = {"openal", "OpenAL Soft"};

int source_limit = 64;

int index_of(const char* name) {
  const snd_state_t& s = state();
  for (size_t i = 0; i < s.devices.size(); ++i)
    if (strcasecmp(s.devices[i].name, name) == 0) return static_cast<int>(i);
  return -1;
}

// The OpenAL row is listed while OpenAL opens on this machine.
void list_openal(bool present) {
  snd_state_t& s = state();
  int i = index_of(openal_entry.name);
  if (present && i < 0) s.devices.push_back(openal_entry);
  if (!present && i >= 0) s.devices.erase(s.devices.begin() + i);
}

openal_settings_t openal_settings() {
  openal_settings_t o;
  int rate = v_atoi(text_of("s_mix_rate", "44100"));
  o.mix_rate = rate < 8000 ? 8000 : rate > 192000 ? 192000 : rate;
  o.max_sources = source_limit;
  return o;
}

// Renders on the silent device from here on (the OpenAL output, if any, closes).
void go_silent(int device) {
  snd_state_t& s = state();
  s.out = std::make_unique<silent_device_t>();
  s.device = device;
}

// Opens OpenAL, or falls back to the silent device; one log line says which.
void open_openal_or_silent() {
  snd_state_t& s = state();
  // The old output closes first: it may hold the very device we open.
  go_silent(-1);
  std::string cause;
  std::unique_ptr<device_t> d = open_openal(openal_settings(), &cause);
  list_openal(d != nullptr);
  if (!d) {
    ::message("[snd] No OpenAL device opens (%s): sound goes to the silent device", cause.c_str());
    s.device = index_of("silent");
    return;
  }
  s.out = std::move(d);
  s.device = index_of(openal_entry.name);
  ::message("[snd] Sound goes to the OpenAL device");
  // Handles that exist already start sounding where their positions stand.
  advance_all();
  s.out->update();
}

// Opens the device that s_device names; an empty text means no sound.
bool open_named_device() {
  snd_state_t& s = state();
  const char* name = text_of("s_device", "openal");
  if (strcasecmp(name, openal_entry.name) == 0) {
    open_openal_or_silent();
    return true;
  }
  go_silent(-1);
  if (!*name) {
    ::message("[snd] Sound is off");
    return true;
  }
  int i = snd_eval_devicestring(name);
  s.device = i;
  if (i < 0) {
    ::warning("[snd] Unknown sound device '%s': sound is off", name);
    return false;
  }
  ::message("[snd] Sound goes to the silent device");
  return true;
}

// Whether OpenAL opens here, for the list, when another device is chosen.
void probe_openal() {
  std::string cause;
  list_openal(open_openal(openal_settings(), &cause) != nullptr);
}

void frame_loop() { frame_update(); }

}  // namespace

void register_variables() {
  for (cvar_t* v : variables)
    if (!cvar_get(v->name)) _cvar_register_variable(v, 0);
}

void frame_update() {
  snd_state_t& s = state();
  sweep();
  advance_all();
  s.out->update();
  std::string cause;
  if (s.out->lost(&cause)) {
    // The handles keep their states: only the output changes.
    ::warning("[snd] The OpenAL device stopped (%s): sound goes to the silent device", cause.c_str());
    go_silent(index_of("silent"));
  }
}

void apply_variables() {
  snd_state_t& s = state();
  s.sfx_volume = volume_of("s_sfx_volume");
  s.music_volume = volume_of("s_music_volume");
  s.sfx_enabled = v_atoi(text_of("s_sfx_enabled", "1")) != 0;
  s.music_enabled = v_atoi(text_of("s_music_enabled", "1")) != 0;
  s.reverse_stereo = v_atoi(text_of("s_reverse_stereo", "0")) != 0;
}

}  // namespace vx::snd

using namespace vx::snd;

extern "C" bool snd_init_devices(void) {
  snd_state_t& s = state();
  register_variables();
  s.devices.assign(std::begin(silent_devices), std::end(silent_devices));
  s.devices_up = true;
  if (!s.loop_registered) s.loop_registered = process_register_message_loop(frame_loop);
  apply_variables();
  if (strcasecmp(text_of("s_device", "openal"), openal_entry.name) != 0) probe_openal();
  open_named_device();
  return true;
}

extern "C" void snd_shutdown_devices(void) {
  snd_state_t& s = state();
  go_silent(-1);
  s.devices.clear();
  s.devices_up = false;
  s.loop_registered = false;
}

extern "C" bool snd_device_select(int index) {
  snd_state_t& s = state();
  if (index < -1 || index >= static_cast<int>(s.devices.size())) return false;
  if (index >= 0 && strcasecmp(s.devices[static_cast<size_t>(index)].name, openal_entry.name) == 0) {
    open_openal_or_silent();
    return s.device == index;
  }
  go_silent(index);
  return true;
}

// Handles outlive the device: the game deletes its sounds after it closed it.
extern "C" void snd_device_shutdown(void) { go_silent(-1); }

extern "C" int snd_device_count(void) { return static_cast<int>(state().devices.size()); }

extern "C" snd_device_t* snd_device_get(int index) {
  snd_state_t& s = state();
  if (index < 0 || index >= static_cast<int>(s.devices.size())) return nullptr;
  return &s.devices[static_cast<size_t>(index)];
}

extern "C" int snd_eval_devicestring(const char* text) { return text ? index_of(text) : -1; }

extern "C" snd_device_t* snd_current_device(void) { return snd_device_get(state().device); }

extern "C" bool snd_restart(void) {
  snd_state_t& s = state();
  if (!s.devices_up) return false;
  // Files may have been fixed since they were refused.
  s.files.clear();
  apply_variables();
  return open_named_device();
}

extern "C" void snd_apply(void) {
  apply_variables();
  // Volumes and the stereo side are heard at once, not a frame later.
  for (auto& kv : state().handles) changed(kv.second.get());
}

// Nodes of the game's lists of sound handles: three pointers each.
extern "C" bmem_manager_t* snd_get_msnd_mgr(void) {
  static bmem_manager_t mgr(3 * sizeof(void*), 64);
  return &mgr;
}

// This machine has no CD drive.
extern "C" bool snd_cd_play(int) { return false; }
extern "C" void snd_cd_stop(void) {}
extern "C" void snd_cd_volume(float) {}
extern "C" bool snd_cd_playing(void) { return false; }

extern "C" void sndl_shutdown(void) {
  snd_shutdown_devices();
  free_all_handles();
  state().files.clear();
}

extern "C" void vx_snd_reset(void) {
  snd_state_t& s = state();
  bool loop = s.loop_registered;
  // The output closes before the handles it renders go.
  go_silent(-1);
  s = snd_state_t{};
  s.loop_registered = loop;
  source_limit = 64;
}

extern "C" void vx_snd_update(void) { frame_update(); }

extern "C" void vx_snd_set_source_limit(int count) { source_limit = count < 1 ? 1 : count; }
