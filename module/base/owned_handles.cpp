/*
 * Ties engine sounds to unique_ptr, which skips the deleter for a null handle, so a failed
 * creation needs no clean-up.
 */
#include "base/owned_handles.h"

#include "base/engine_api.h"

void sound_release_t::operator()(snd_handle_t* s) const {
  if (vxapi::snd_playing(s)) vxapi::snd_stop(s);
  vxapi::snd_delete(s);
}

owned_sound_t make_owned_sound(const char* file, uint32_t flags) {
  return owned_sound_t(vxapi::_snd_new(file, flags, 10));
}
