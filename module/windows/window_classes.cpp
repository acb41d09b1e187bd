#include "windows/window_classes.h"

#include "base/class_record.h"
#include "windows/notebook.h"
#include "base/message_box.h"
#include "windows/mbackground_handler.h"
#include "windows/menu_game_handler.h"
#include "windows/menu_main_handler.h"
#include "windows/menu_newgame_handler.h"
#include "windows/menu_options3_handler.h"
#include "windows/menu_options4_handler.h"
#include "windows/menu_optionsbase_handler.h"
#include "windows/menu_saves_handler.h"
#include "windows/msgbox_handler.h"

const entity_reg_t notebook_handler_record = class_record<notebook_handler_t>("ui.handler.notebook", 0);
const entity_reg_t notebook_roadmap_handler_record =
    class_record<notebook_roadmap_handler_t>("ui.handler.notebook.roadmap", 0);
const entity_reg_t notebook_economy_handler_record =
    class_record<notebook_economy_handler_t>("ui.handler.notebook.economy", 0);
const entity_reg_t notebook_planning_handler_record =
    class_record<notebook_planning_handler_t>("ui.handler.notebook.planning", 0);
const entity_reg_t msgbox_handler_record = class_record<msgbox_handler_t>("ui.handler.msgbox", 0);
const entity_reg_t mbackground_handler_record = class_record<mbackground_handler_t>("ui.handler.mbackground", 0);
const entity_reg_t menu_main_handler_record = class_record<menu_main_handler_t>("ui.handler.menu.main", 0);
const entity_reg_t menu_game_handler_record = class_record<menu_game_handler_t>("ui.handler.menu.game", 0);
const entity_reg_t menu_newgame_handler_record =
    class_record<menu_newgame_handler_t>("ui.handler.menu.newgame", 0);
const entity_reg_t menu_load_handler_record = class_record<menu_load_handler_t>("ui.handler.menu.load", 0);
const entity_reg_t menu_save_handler_record = class_record<menu_save_handler_t>("ui.handler.menu.save", 0);
const entity_reg_t menu_optionsbase_handler_record =
    class_record<menu_optionsbase_handler_t>("ui.handler.menu.optionsbase", 0);
const entity_reg_t menu_options4_handler_record =
    class_record<menu_options4_handler_t>("ui.handler.menu.options4", 0);
const entity_reg_t menu_options3_handler_record =
    class_record<menu_options3_handler_t>("ui.handler.menu.options3", 0);

void install_window_services() { set_msgbox_handler_lookup(msgbox_handler_of); }
