#include "ui/ui_classes.h"

#include "base/class_record.h"
#include "ui/ui_button_anim.h"
#include "ui/ui_text.h"

const entity_reg_t ui_text_record = class_record<ui_text_t>("ui.comp.text", 0);
const entity_reg_t ui_button_record = class_record<ui_button_t>("ui.comp.button", 0);
const entity_reg_t ui_button_anim_record = class_record<ui_button_anim_t>("ui.comp.button.anim", 0);
