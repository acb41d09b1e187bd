// Back to the start, for tests.
#include "gfx/gfx_private.h"

using namespace vx::gfx;

void gfx_rec_reset() {
  reset_devices();
  config() = config_t{};
  reset_shaders();
  reset_queues();
  reset_view_camera();
  reset_cache();
  gfx_rec_trace_clear();
  gfx_rec_trace_enable(true);
}
