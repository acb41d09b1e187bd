// The module's one hold on ODE. The library is set up once before any world
// or space is made and closed when the last holder lets go; its error, debug
// and message reports go to our log first (ODE aborts after an error or a
// debug report, and the line would otherwise be lost with the process).
#pragma once

// Takes a hold; the first one calls dInitODE2 and installs the handlers.
// False when ODE cannot be set up (nothing is held then).
bool ode_acquire();

// Lets go of a hold; the last one calls dCloseODE. Extra releases are ignored.
void ode_release();

// Holds taken and not yet released.
int ode_holds();

// RAII form for callers whose hold follows a scope.
class ode_hold_t {
 public:
  ode_hold_t() : held_(ode_acquire()) {}
  ~ode_hold_t() {
    if (held_) ode_release();
  }
  ode_hold_t(const ode_hold_t&) = delete;
  ode_hold_t& operator=(const ode_hold_t&) = delete;
  bool held() const { return held_; }

 private:
  bool held_;
};
