// The class records of the view components, for the frame's class table.
#pragma once

#include "vx/entity.h"

extern const entity_reg_t ui_text_record;
extern const entity_reg_t ui_button_record;
extern const entity_reg_t ui_button_anim_record;
extern const entity_reg_t ui_common_text_record;
extern const entity_reg_t ui_common_button_record;
extern const entity_reg_t ui_common_frame_record;
extern const entity_reg_t ui_common_slider_record;
extern const entity_reg_t ui_common_list_record;
extern const entity_reg_t ui_common_dropdown_record;

// The views that draw their own geometry; their records share the module's
// one deleting destructor.
extern const entity_reg_t ui_progress_record;
extern const entity_reg_t ui_gauge_record;
extern const entity_reg_t ui_double_bar_record;
extern const entity_reg_t ui_area_map_record;
extern const entity_reg_t ui_arrow_record;
extern const entity_reg_t ui_color_pick_record;
extern const entity_reg_t ui_model_record;
extern const entity_reg_t ui_make_record;
extern const entity_reg_t ui_mirror_record;

// Runs the view's destructor, then frees its memory when bit 0 of flags is set.
void delete_game_view(entity_t* view, int flags);
extern const entity_reg_t ui_common_inputline_record;
extern const entity_reg_t ui_historyline_record;
extern const entity_reg_t ui_logview_record;
extern const entity_reg_t ui_tooltip_record;
