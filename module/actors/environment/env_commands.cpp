#include "actors/environment/env_commands.h"

#include <cstdlib>

#include "actors/environment/environment.h"
#include "base/client_calls.h"
#include "base/engine_api.h"
#include "base/item_lock.h"
#include "base/light_values.h"
#include "vx/gfx.h"

namespace {

// The one integer argument; false with another argument count.
bool one_argument(int& value) {
  if (vxapi::cmd_argc() != 2) return false;
  value = std::atoi(vxapi::cmd_argv(1));
  return true;
}

// The command can act on the running world; it says why not.
bool world_ready() {
  return client_world_command_can_run(vxapi::cmd_argv(0)) && env_handle;
}

// Runs f on the pinned environment; nothing while there is none.
template <class F>
void with_environment(F f) {
  if (!env_handle) return;
  citem_lock_t pin;
  citem_lock(pin, env_handle);
  if (pin.data)
    if (auto* env = dynamic_cast<environment_t*>(entity_of_item(env_handle))) f(*env);
  citem_unlock(pin);
}

}  // namespace

void set_time_command() {
  int hour = 0;
  if (!world_ready() || !one_argument(hour)) return;
  // A negative hour counts as midnight, as the editor's clock does.
  const uint32_t minutes = hour > 0 ? static_cast<uint32_t>(hour) * 60u : 0u;
  with_environment([&](environment_t& env) { env.set_clock(minutes); });
}

void set_fov_command() {
  int value = 0;
  if (!world_ready() || !one_argument(value)) return;
  if (value < 1 || value > 179) {
    vxapi::message("g_set_fov: %d is not a field of view (1 .. 179)", value);
    return;
  }
  with_environment([&](environment_t&) {
    gfx_view_t view{};
    get_view_params(&view);
    view.fov = static_cast<float>(value);
    set_view_params(&view);
  });
}

void set_far_plane_command() {
  int value = 0;
  if (!world_ready() || !one_argument(value)) return;
  with_environment([&](environment_t&) {
    gfx_view_t view{};
    get_view_params(&view);
    if (!(static_cast<float>(value) > view.z_near)) {
      vxapi::message("g_set_fp: %d is not beyond the near plane (%g)", value, static_cast<double>(view.z_near));
      return;
    }
    view.z_far = static_cast<float>(value);
    set_view_params(&view);
  });
}

void set_cloud_command() {
  if (!world_ready()) return;
  with_environment([](environment_t& env) { env.move_region_to_player(); });
}
