// Input devices: start and end, the engine's input variables, the mouse.
#include <cmath>

#include "inp/inp_state.h"
#include "vx/api.h"
#include "vx/core_types.h"
#include "vx/host.h"
#include "vx/text.h"

namespace {

// The chosen joystick (-1: keyboard and mouse) and the mouse's sensitivity.
cvar_t i_joystick1 = cvar_make_stored("i_joystick1", "-1", CVAR_INT);
cvar_t m_sensitivity = cvar_make_stored("m_sensitivity", "1.0", CVAR_REAL);

void frame_loop() { vx::inp::update(); }

}  // namespace

using namespace vx::inp;

extern "C" bool inp_init_devices(void) {
  inp_state_t& s = state();
  for (cvar_t* v : {&i_joystick1, &m_sensitivity})
    if (!cvar_get(v->name)) _cvar_register_variable(v, 0);
  s.devices_up = true;
  if (!s.loop_registered) s.loop_registered = process_register_message_loop(frame_loop);
  // The host's scripted input is read once, when the devices first start.
  load_host_script();
  return true;
}

extern "C" void inp_shutdown_devices(void) {
  inp_state_t& s = state();
  s.devices_up = false;
  s.loop_registered = false;
  for (auto& t : s.triggers) t->down = t->pressed = false;
  s.events.clear();
  s.keycodes.clear();
}

extern "C" bool inp_mouse_reports_delta(void) { return state().mouse_delta; }
extern "C" void inp_set_mouse_reports_delta(bool delta) { state().mouse_delta = delta; }

extern "C" void inp_set_mouse_sensitivity(float sensitivity) {
  if (!std::isfinite(sensitivity) || sensitivity < 0.0f) return;
  state().sensitivity = sensitivity;
  if (cvar_t* v = cvar_get("m_sensitivity")) {
    char text[32];
    v_snprintf0(text, sizeof text, "%g", static_cast<double>(sensitivity));
    v->set(text);
  }
}

extern "C" float inp_get_mouse_sensitivity(void) {
  cvar_t* v = cvar_get("m_sensitivity");
  return v ? static_cast<float>(v_atof(v->string_value())) : state().sensitivity;
}
