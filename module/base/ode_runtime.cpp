/*
 * Keeps one count of ODE's holders: the step from 0 to 1 sets the library up and routes its
 * reports to the engine's log, the step back to 0 closes it. Each successful acquire needs one
 * release.
 */
#include "base/ode_runtime.h"

#include <ode/ode.h>

#include <cstdio>

#include "base/engine_api.h"

namespace {

int g_holds = 0;

void report(const char* kind, int num, const char* msg, va_list ap) {
  // Longer reports are cut to 511 characters and the terminating zero.
  char text[512];
  std::vsnprintf(text, sizeof text, msg, ap);
  if (vxapi::error)
    vxapi::error("ODE %s %d: %s", kind, num, text);
  else
    std::fprintf(stderr, "ODE %s %d: %s\n", kind, num, text);
}

void on_error(int num, const char* msg, va_list ap) { report("error", num, msg, ap); }
void on_debug(int num, const char* msg, va_list ap) { report("debug", num, msg, ap); }
void on_message(int num, const char* msg, va_list ap) {
  char text[512];
  std::vsnprintf(text, sizeof text, msg, ap);
  if (vxapi::warning)
    vxapi::warning("ODE message %d: %s", num, text);
  else
    std::fprintf(stderr, "ODE message %d: %s\n", num, text);
}

}  // namespace

bool ode_acquire() {
  if (g_holds == 0) {
    // Failure returns before the count rises, so the next acquire tries the set-up again.
    if (!dInitODE2(0)) {
      if (vxapi::error) vxapi::error("ODE could not be set up");
      return false;
    }
    dSetErrorHandler(on_error);
    dSetDebugHandler(on_debug);
    dSetMessageHandler(on_message);
  }
  ++g_holds;
  return true;
}

void ode_release() {
  if (g_holds == 0) return;
  if (--g_holds == 0) dCloseODE();
}

int ode_holds() { return g_holds; }
