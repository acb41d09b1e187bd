#include "frame/guard_proc.h"

#include "frame/engine_api.h"
#include "frame/module_state.h"
#include "frame/translate.h"
#include "render/render_queues.h"
#include "render/shdlib.h"
#include "vx/lcl.h"
#include "vx/zml.h"
#include "world/world_types.h"

game_guard_proc::game_guard_proc() {
  // Order matters: translations must be in place before anything that
  // precaches localised markup.
  lcl_api_request();
  lcl_callback(game_translate);
  // Records before the instances that name them; the water-noise texture
  // joins between the two when the dynamic textures are built.
  shdlib_register_all();
  register_shader_instances();
  zml_init();
  zml_localized(true);
}

game_guard_proc::~game_guard_proc() {
  if (guard_process == this) guard_process = nullptr;
}

void game_guard_proc::system() {
  switch (system_code()) {
    case SYS_MSG_FRAME:
      break;
    case SYS_MSG_SHUTDOWN:
      zml_localized(false);
      zml_shutdown();
      lcl_api_release();
      // A second shutdown finds everything cleared and releases nothing again.
      release_local_def();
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
