/*
 * Forwards calls that carry no entity to the bridge held by the bridge registry, looked up again
 * at each call. Without a registry or a bridge the void calls do nothing and the render call
 * answers false.
 */
#include "base/view_calls.h"

#include "base/bridge_registry.h"
#include "frame/game_bridge.h"
#include "frame/render_frame.h"

namespace {

game_bridge_t* current_bridge() {
  bridge_registry_t* reg = get_bridge_registry();
  return reg ? reg->bridge : nullptr;
}

}  // namespace

void current_world_add_faded_flare(c_item_t* material, const float* model, const float* point, const float* eye,
                                   const float* size, uint32_t unit_colour, const float* direction) {
  if (game_bridge_t* b = current_bridge()) b->flares.add_faded_flare(material, model, point, eye, size, unit_colour, direction);
}

void current_world_flush_flares(queue_table_t* table) {
  if (game_bridge_t* b = current_bridge()) b->flares.flush_flares(table);
}

void current_world_frame_rendered() {
  if (game_bridge_t* b = current_bridge()) b->frame_cache.free_all();
}

bool current_world_render(r_context_t* context) {
  game_bridge_t* b = current_bridge();
  // False means render_frame did not run; a null context is refused before it gets there.
  if (!b || !context) return false;
  render_frame(b, context);
  return true;
}
