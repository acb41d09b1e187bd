/*
 * Draws the running world a second time inside a view, by switching the player truck to a mirror
 * camera for the length of one render. Init turns the mirror type from the definition into a
 * camera mode, so the type has to be set before then. Drawing locks the truck, sets the pass
 * number and the camera mode, renders, and undoes all of it in reverse order.
 */
#include "ui/ui_mirror.h"

#include "base/bridge_registry.h"
#include "base/item_lock.h"
#include "base/view_calls.h"
#include "base/world_calls.h"
#include "render/shdlib.h"
#include "ui/view_models.h"
#include "vx/gfx.h"

namespace {

const int phase0[] = {0};
const level_list_t mirror_init_list = {&entity_t::init_list, 1, phase0};
const level_list_t mirror_destroy_list = {&entity_t::destroy_list, 1, phase0};

// The row with a null name ends the table.
const evalue_enum_t mirror_types[] = {{"center", MIRROR_CENTER}, {"left", MIRROR_LEFT}, {"right", MIRROR_RIGHT},
                                      {nullptr, 0}};

}  // namespace

const evalue_def_t ui_mirror_t::evd_mirror_type = {.prev = &ui_view_t::evd_scaled,
                                                   .name = "mirror_type",
                                                   .type = EV_ENUM,
                                                   .size = 4,
                                                   .offset = VX_OFFSETOF(ui_mirror_t, mirror_type),
                                                   .enums = mirror_types,
                                                   .me = &me_enum};

ui_mirror_t::ui_mirror_t() { drawing = static_cast<uint8_t>((drawing | UI_DRAW_LIVE) & ~UI_DRAW_CACHED); }

const evalue_def_t* ui_mirror_t::get_evalue_root() const { return &evd_mirror_type; }
const level_list_t* ui_mirror_t::get_init_list() const { return &mirror_init_list; }
const level_list_t* ui_mirror_t::get_destroy_list() const { return &mirror_destroy_list; }

int ui_mirror_t::init(int code) {
  const int r = ui_view_t::init(code);
  if (code != 0) return r;
  switch (mirror_type) {
    case MIRROR_CENTER:
      camera_mode = CAMERA_MIRROR_CENTER;
      break;
    case MIRROR_LEFT:
      camera_mode = CAMERA_MIRROR_LEFT;
      break;
    case MIRROR_RIGHT:
      camera_mode = CAMERA_MIRROR_RIGHT;
      break;
    // An unknown type keeps the member's default, the centre camera.
    default:
      break;
  }
  return r;
}

void ui_mirror_t::draw(r_queue_t* queue) {
  (void)queue;
  r_context_t* context = ui_context();
  if (!is_visible() || !context) return;
  // Only a running world with a player truck has a mirror picture.
  bridge_registry_t* reg = get_bridge_registry();
  if (!reg || !reg->bridge || !reg->avatar) return;
  citem_lock_t truck;
  // The lock is held through the whole render, because the camera holder found below belongs to
  // this item. Each way out after this point must unlock it.
  citem_lock(truck, reg->avatar);
  auto* cameras = truck.data ? dynamic_cast<camera_mode_holder_t*>(entity_of_item(reg->avatar)) : nullptr;
  if (!cameras) {
    citem_unlock(truck);
    return;
  }
  // Counted from 1 so that 0 can mean that no mirror is being drawn: centre is 1, left 2 and right
  // 3.
  mirror_pass = mirror_type + 1;
  {
    gfx_view_t record{};
    record.z_near = 8.0f;
    record.z_far = 18000.0f;
    record.fov = 70.0f;
    record.flags[0] = 0;
    record.flags[1] = 1;
    view_render_scope_t scope(context, this, record);
    gfx_push_identity();
    gfx_camera_identity();
    // The truck's own camera mode is put back after the render; otherwise the player's view would
    // stay in the mirror.
    const int kept = cameras->get_camera_mode();
    cameras->set_camera_mode_quiet(camera_mode);
    current_world_render(context);
    shdlib_proxy_fog(context, nullptr);
    cameras->set_camera_mode_quiet(kept);
    gfx_pop();
  }
  // Cleared after the block has closed, so the render scope also ends while the pass is still
  // marked.
  mirror_pass = 0;
  citem_unlock(truck);
}
