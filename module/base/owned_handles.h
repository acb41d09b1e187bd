// Owning handles for the engine's sounds and ODE geoms: a part that holds one
// lets it go with itself (or early, by reset), never by a hand-written delete.
#pragma once

#include <ode/ode.h>

#include <memory>

struct snd_handle_t;

// A playing sound is stopped before it is deleted.
struct sound_release_t {
  void operator()(snd_handle_t* s) const;
};
using owned_sound_t = std::unique_ptr<snd_handle_t, sound_release_t>;

// The engine's sound of that file; empty when it cannot be made.
owned_sound_t make_owned_sound(const char* file, uint32_t flags);

struct geom_release_t {
  void operator()(dGeomID g) const { dGeomDestroy(g); }
};
using owned_geom_t = std::unique_ptr<dxGeom, geom_release_t>;
