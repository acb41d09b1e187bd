/*
 * Gives the engine the game's class records and the services they rely on. Start-up runs through
 * register_game_classes, which installs the lock hooks, registers the world types and the truck
 * model factory, then walks the table from top to bottom before the render queues and window
 * services. The same table can be read through game_class_table, so the registration order is kept
 * in one place. Moving a row moves its class in that order.
 */
#include "frame/class_registry.h"

#include "actors/ai_actor.h"
#include "actors/car_actor.h"
#include "actors/police_actor.h"
#include "actors/trailer_actor.h"
#include "actors/environment/environment.h"
#include "actors/environment/precipitation.h"
#include "actors/traffic/traffic.h"
#include "base/actor_calls.h"
#include "base/engine_api.h"
#include "editor/editor_camera.h"
#include "editor/editor_ctrl.h"
#include "editor/editor_hud.h"
#include "frame/guard_proc.h"
#include "game/economy_ctrl.h"
#include "game/game_ctrl.h"
#include "render/render_queues.h"
#include "ui/ui_classes.h"
#include "windows/window_classes.h"
#include "world/world_types.h"

namespace {

// The game's classes in the order they register. A row's record is filled
// in when its subsystem builds the class; until then the row only keeps the
// class's place and flags.
const game_class_row_t game_classes[] = {
    {"actors.car", 0, &car_actor_record},
    {"actors.trailer", 0, &trailer_actor_record},
    {"actors.ai", 0, &ai_actor_record},
    {"actors.police", 0, &police_actor_record},
    {"traffic", 0, &traffic_record},
    {"editor.ctrl", 0, &editor_ctrl_record},
    {"ui.handler.editor.hud", 0, &editor_hud_handler_record},
    {"ui.handler.editor.help", 0, &editor_help_handler_record},
    {"editor.camera.top", 0, &editor_top_camera_record},
    {"editor.camera.free", 0, &editor_free_camera_record},
    {"game.ctrl", 0, &game_ctrl_record},
    {"economy.ctrl", 0, &economy_ctrl_record},
    {"ui.handler.system.console", 0, &system_console_handler_record},
    {"ui.handler.system.bugreport", 0, &system_bugreport_handler_record},
    {"ui.handler.mbackground", 0, &mbackground_handler_record},
    {"ui.handler.menu.main", 0, &menu_main_handler_record},
    {"ui.handler.menu.game", 0, &menu_game_handler_record},
    {"ui.handler.showroom", 0, &showroom_handler_record},
    {"ui.handler.menu.load", 0, &menu_load_handler_record},
    {"ui.handler.menu.save", 0, &menu_save_handler_record},
    {"ui.handler.menu.newgame", 0, &menu_newgame_handler_record},
    {"ui.handler.menu.credits", 0, &menu_credits_handler_record},
    {"ui.handler.radio", 0, &radio_handler_record},
    {"ui.handler.call911", 0, &call911_handler_record},
    {"ui.handler.menu.optionsbase", 0, &menu_optionsbase_handler_record},
    {"ui.handler.menu.options1", 0, &menu_options1_handler_record},
    {"ui.handler.menu.options2", 0, &menu_options2_handler_record},
    {"ui.handler.menu.options3", 0, &menu_options3_handler_record},
    {"ui.handler.menu.options4", 0, &menu_options4_handler_record},
    {"ui.handler.options.informer", 0, &options_informer_handler_record},
    {"ui.handler.notebook", 0, &notebook_handler_record},
    {"ui.handler.notebook.planning", 0, &notebook_planning_handler_record},
    {"ui.handler.notebook.roadmap", 0, &notebook_roadmap_handler_record},
    {"ui.handler.notebook.trucks", 0, &notebook_trucks_handler_record},
    {"ui.handler.notebook.economy", 0, &notebook_economy_handler_record},
    {"ui.handler.dialog.driver", 0, &dialog_driver_handler_record},
    {"ui.handler.dialog.color", 0, &dialog_color_handler_record},
    {"ui.handler.dialog.gfxtest", 0, &dialog_gfxtest_handler_record},
    {"ui.handler.msgbox", 0, &msgbox_handler_record},
    {"ui.handler.dialog.sleeping", 0, &dialog_sleeping_handler_record},
    {"environment", ENT_REG_WORLD, &environment_record},
    {"env.snow", ENT_REG_WORLD, &env_snow_record},
    {"env.rain", ENT_REG_WORLD, &env_rain_record},
    {"ui.window", 0, nullptr},
    {"ui.comp.historyline", 0, &ui_historyline_record},
    {"ui.comp.logview", 0, &ui_logview_record},
    {"ui.comp.text", 0, &ui_text_record},
    {"ui.comp.button", 0, &ui_button_record},
    {"ui.comp.group", 0, nullptr},
    {"ui.comp.common.button", 0, &ui_common_button_record},
    {"ui.comp.common.text", 0, &ui_common_text_record},
    {"ui.comp.common.slider", 0, &ui_common_slider_record},
    {"ui.comp.common.frame", 0, &ui_common_frame_record},
    {"ui.comp.common.list", 0, &ui_common_list_record},
    {"ui.comp.common.dropdown", 0, &ui_common_dropdown_record},
    {"ui.comp.common.inputline", 0, &ui_common_inputline_record},
    {"ui.comp.make", 0, &ui_make_record},
    {"ui.comp.area_map", 0, &ui_area_map_record},
    {"ui.comp.gauge", 0, &ui_gauge_record},
    {"ui.comp.model", 0, &ui_model_record},
    {"ui.comp.button.anim", 0, &ui_button_anim_record},
    {"ui.comp.progress", 0, &ui_progress_record},
    {"ui.comp.arrow", 0, &ui_arrow_record},
    {"ui.comp.color.pick", 0, &ui_color_pick_record},
    {"ui.comp.mirror", 0, &ui_mirror_record},
    {"ui.comp.tooltip", 0, &ui_tooltip_record},
    {"ui.comp.double_bar", 0, &ui_double_bar_record},
};

}  // namespace

// Hands out the static table itself, not a copy, so the pointer stays good for the life of the
// program and the rows are read-only. Rows with a null record are counted too, so a caller has to
// test record before following it. count may be null when only the rows are wanted.
const game_class_row_t* game_class_table(int* count) {
  // The count comes from the array's size at compile time: a new row is included without a second
  // number to keep in step.
  if (count) *count = static_cast<int>(sizeof game_classes / sizeof game_classes[0]);
  return game_classes;
}

// The steps run in a fixed order and none of them reports a result here, so a step cannot be
// skipped because an earlier one went wrong. The function has no guard against a second call,
// which would go through the whole sequence again.
void register_game_classes() {
  // Both layers get the same guard_lock and guard_unlock pair, and get it ahead of the first
  // registration, so no type is registered while the hooks are still unset.
  class_set_lock_hooks(guard_lock, guard_unlock);
  world_set_lock_callbacks(guard_lock, guard_unlock);
  // World types go in ahead of the table, which keeps them in front of the game's own classes in
  // the overall order.
  register_world_types();
  register_truck_model_factory();
  // Only the record is passed on; a row's name and flags stay in the table. Rows without a record,
  // such as ui.window and ui.comp.group, are passed over but keep their place.
  for (const game_class_row_t& row : game_classes)
    if (row.record) entity_register(row.record);
  register_render_queues();
  install_window_services();
  // Stays last: nothing in this function unlocks it again, so all the registration above is
  // finished before this lock is taken.
  vxapi::process_mm_lock();
}
