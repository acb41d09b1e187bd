#include "frame/guard_proc.h"

#include "base/class_record.h"
#include "base/engine_api.h"
#include "frame/module_state.h"
#include "frame/translate.h"
#include "render/dyntex.h"
#include "render/render_queues.h"
#include "render/shdlib.h"
#include "render/water_noise.h"
#include "vx/lcl.h"
#include "vx/zml.h"
#include "world/world_types.h"

game_guard_proc::game_guard_proc() {
  // Order matters: translations must be in place before anything that
  // precaches localised markup.
  lcl_api_request();
  lcl_callback(game_translate);
  // Records before the instances that name them; the water-noise texture
  // comes between the two, before any water material can name it.
  shdlib_register_all();
  water_texture = create_water_noise_texture(vxapi::mem_sys_alloc(sizeof(water_noise_texture_t)), 64, 64,
                                             "/procedural/water_noise.tobj");
  dyntex_add(water_texture);
  register_shader_instances();
  zml_init();
  zml_localized(true);
}

namespace {

// Nothing when already released.
void release_water_texture() {
  if (!water_texture) return;
  dyntex_remove(water_texture);
  delete water_texture;
  water_texture = nullptr;
}

}  // namespace

game_guard_proc::~game_guard_proc() {
  // A guard destroyed without its shutdown message still gives the texture back.
  release_water_texture();
  if (guard_process == this) guard_process = nullptr;
}

void game_guard_proc::system() {
  switch (system_code()) {
    case SYS_MSG_FRAME: {
      // The sea's normals move slowly: twenty new pictures a second look
      // smooth, and a faster frame shows the last one again. A clock set
      // back refreshes at once. A picture no frame drew is not made again.
      constexpr float refresh_step = 0.05f;
      const float now = timer.get_current_time();
      if (!textures_fresh || now < textures_refreshed || now - textures_refreshed >= refresh_step) {
        textures_fresh = true;
        textures_refreshed = now;
        dyntex_update_shown(now);
      }
      break;
    }
    case SYS_MSG_SHUTDOWN:
      zml_localized(false);
      zml_shutdown();
      lcl_api_release();
      // A second shutdown finds everything cleared and releases nothing again.
      release_local_def();
      release_water_texture();
      // The queues outlive the records: no record may render into a freed queue.
      shdlib_unregister_all();
      free_render_queues();
      break;
    case SYS_MSG_FREE:
      world_items_free_unreferenced();
      break;
    case SYS_MSG_UNLOAD:
      vxapi::process_mm_unlock();
      world_items_unregister();
      break;
    default:
      break;
  }
  dlguard_proc_t::system();
}

void guard_lock() {
  if (guard_process) guard_process->lock();
}

void guard_unlock() {
  if (guard_process) guard_process->unlock();
}

namespace {

// Every class record of the module counts its instances in the guard.
[[maybe_unused]] const bool lock_hooks_set = (class_set_lock_hooks(guard_lock, guard_unlock), true);

}  // namespace
