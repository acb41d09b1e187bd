// The class records of the view components, for the frame's class table.
#pragma once

#include "vx/entity.h"

extern const entity_reg_t ui_text_record;
extern const entity_reg_t ui_button_record;
extern const entity_reg_t ui_button_anim_record;
extern const entity_reg_t ui_common_text_record;
extern const entity_reg_t ui_common_button_record;
extern const entity_reg_t ui_common_frame_record;
extern const entity_reg_t ui_common_inputline_record;
extern const entity_reg_t ui_historyline_record;
extern const entity_reg_t ui_logview_record;
extern const entity_reg_t ui_tooltip_record;
