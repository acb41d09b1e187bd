#include "ui/ui_classes.h"

#include "base/class_record.h"
#include "ui/ui_button_anim.h"
#include "ui/ui_common.h"
#include "ui/ui_historyline.h"
#include "ui/ui_logview.h"
#include "ui/ui_text.h"

const entity_reg_t ui_text_record = class_record<ui_text_t>("ui.comp.text", 0);
const entity_reg_t ui_button_record = class_record<ui_button_t>("ui.comp.button", 0);
const entity_reg_t ui_button_anim_record = class_record<ui_button_anim_t>("ui.comp.button.anim", 0);
const entity_reg_t ui_common_text_record = class_record<ui_common_text_t>("ui.comp.common.text", 0);
const entity_reg_t ui_common_button_record = class_record<ui_common_button_t>("ui.comp.common.button", 0);
const entity_reg_t ui_common_frame_record = class_record<ui_common_frame_t>("ui.comp.common.frame", 0);
const entity_reg_t ui_common_inputline_record =
    class_record<ui_common_inputline_t>("ui.comp.common.inputline", 0);
const entity_reg_t ui_historyline_record = class_record<ui_historyline_t>("ui.comp.historyline", 0);
const entity_reg_t ui_logview_record = class_record<ui_logview_t>("ui.comp.logview", 0);
const entity_reg_t ui_tooltip_record = class_record<ui_tooltip_t>("ui.comp.tooltip", 0);
