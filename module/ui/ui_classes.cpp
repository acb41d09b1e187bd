/*
 * Defines the constant records through which view components are created and destroyed by type
 * name. Some views take their record from class_record; the others use game_view_record, which
 * pairs a creation function made for the type with one destroy function common to them all. That
 * function also gives back the class lock that a successful creation holds.
 */
#include "ui/ui_classes.h"

#include "base/class_record.h"
#include "ui/ui_area_map.h"
#include "ui/ui_arrow.h"
#include "ui/ui_button_anim.h"
#include "ui/ui_color_pick.h"
#include "ui/ui_common.h"
#include "ui/ui_double_bar.h"
#include "ui/ui_gauge.h"
#include "ui/ui_progress.h"
#include "ui/ui_historyline.h"
#include "ui/ui_logview.h"
#include "ui/ui_make.h"
#include "ui/ui_mirror.h"
#include "ui/ui_model.h"
#include "ui/ui_text.h"

const entity_reg_t ui_text_record = class_record<ui_text_t>("ui.comp.text", 0);
const entity_reg_t ui_button_record = class_record<ui_button_t>("ui.comp.button", 0);
const entity_reg_t ui_button_anim_record = class_record<ui_button_anim_t>("ui.comp.button.anim", 0);
const entity_reg_t ui_common_text_record = class_record<ui_common_text_t>("ui.comp.common.text", 0);
const entity_reg_t ui_common_button_record = class_record<ui_common_button_t>("ui.comp.common.button", 0);
const entity_reg_t ui_common_frame_record = class_record<ui_common_frame_t>("ui.comp.common.frame", 0);
const entity_reg_t ui_common_slider_record = class_record<ui_common_slider_t>("ui.comp.common.slider", 0);
const entity_reg_t ui_common_list_record = class_record<ui_common_list_t>("ui.comp.common.list", 0);
const entity_reg_t ui_common_dropdown_record =
    class_record<ui_common_dropdown_t>("ui.comp.common.dropdown", 0);

// The destructor is reached through entity_t, so one function serves views of different types.
void delete_game_view(entity_t* view, int flags) { entity_deleting_dtor(view, flags); }

namespace {

void game_view_destroy(entity_t* view, bool placed) {
  // A failed creation released its lock already (class_create).
  if (!view) return;
  // A placed view keeps its memory: flags 0 runs the destructor alone, while 1 frees the block as
  // well. The unlock comes last, since the destructor still runs code of the class.
  delete_game_view(view, placed ? 0 : 1);
  class_unlock();
}

// The size and the creation function must belong to the same type, so both come from the one
// argument T; the destroy function needs no T.
template <class T>
constexpr entity_reg_t game_view_record(const char* type_name) {
  return {type_name, 0, 0, nullptr, nullptr, sizeof(T), &class_create<T>, &game_view_destroy};
}

}  // namespace

const entity_reg_t ui_progress_record = game_view_record<ui_progress_t>("ui.comp.progress");
const entity_reg_t ui_gauge_record = game_view_record<ui_gauge_t>("ui.comp.gauge");
const entity_reg_t ui_double_bar_record = game_view_record<ui_double_bar_t>("ui.comp.double_bar");
const entity_reg_t ui_area_map_record = game_view_record<ui_area_map_t>("ui.comp.area_map");
const entity_reg_t ui_arrow_record = game_view_record<ui_arrow_t>("ui.comp.arrow");
const entity_reg_t ui_color_pick_record = game_view_record<ui_color_pick_t>("ui.comp.color.pick");
const entity_reg_t ui_model_record = game_view_record<ui_model_t>("ui.comp.model");
const entity_reg_t ui_make_record = game_view_record<ui_make_t>("ui.comp.make");
const entity_reg_t ui_mirror_record = game_view_record<ui_mirror_t>("ui.comp.mirror");
const entity_reg_t ui_common_inputline_record =
    class_record<ui_common_inputline_t>("ui.comp.common.inputline", 0);
const entity_reg_t ui_historyline_record = class_record<ui_historyline_t>("ui.comp.historyline", 0);
const entity_reg_t ui_logview_record = class_record<ui_logview_t>("ui.comp.logview", 0);
const entity_reg_t ui_tooltip_record = class_record<ui_tooltip_t>("ui.comp.tooltip", 0);
