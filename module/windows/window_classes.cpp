/*
 * Defines one class record for each window handler of the module, tying a handler class to its
 * "ui.handler." name, and hands the message box lookup to the base code. The records are constant
 * data for the class table and hold no window state. A new window handler needs its header
 * included here, a record below and a matching extern declaration in the header;
 * install_window_services() is a separate step that has to be called at run time.
 */
#include "windows/window_classes.h"

#include "base/class_record.h"
#include "windows/dialog_color_handler.h"
#include "windows/dialog_driver_handler.h"
#include "windows/notebook.h"
#include "base/message_box.h"
#include "windows/dialog_gfxtest_handler.h"
#include "windows/call911_handler.h"
#include "windows/dialog_sleeping_handler.h"
#include "windows/mbackground_handler.h"
#include "windows/menu_credits_handler.h"
#include "windows/menu_game_handler.h"
#include "windows/menu_main_handler.h"
#include "windows/menu_newgame_handler.h"
#include "windows/menu_options1_handler.h"
#include "windows/menu_options2_handler.h"
#include "windows/menu_options3_handler.h"
#include "windows/menu_options4_handler.h"
#include "windows/menu_optionsbase_handler.h"
#include "windows/menu_saves_handler.h"
#include "windows/msgbox_handler.h"
#include "windows/options_informer_handler.h"
#include "windows/radio_handler.h"
#include "windows/showroom_handler.h"
#include "windows/system_bugreport_handler.h"
#include "windows/system_console_handler.h"

// A const object at namespace scope is private to its source file unless an extern declaration
// comes before it. The declarations in window_classes.h provide that, so a record left out of the
// header cannot be linked to from elsewhere. Unless class_record is evaluated at compile time, the
// records are filled during static initialization, and static initializers in other source files
// must not read them, because the order between files is not fixed.
const entity_reg_t notebook_handler_record = class_record<notebook_handler_t>("ui.handler.notebook", 0);
const entity_reg_t notebook_roadmap_handler_record =
    class_record<notebook_roadmap_handler_t>("ui.handler.notebook.roadmap", 0);
const entity_reg_t notebook_economy_handler_record =
    class_record<notebook_economy_handler_t>("ui.handler.notebook.economy", 0);
const entity_reg_t notebook_trucks_handler_record =
    class_record<notebook_trucks_handler_t>("ui.handler.notebook.trucks", 0);
const entity_reg_t dialog_driver_handler_record = class_record<dialog_driver_handler_t>("ui.handler.dialog.driver", 0);
const entity_reg_t dialog_color_handler_record = class_record<dialog_color_handler_t>("ui.handler.dialog.color", 0);
const entity_reg_t notebook_planning_handler_record =
    class_record<notebook_planning_handler_t>("ui.handler.notebook.planning", 0);
const entity_reg_t msgbox_handler_record = class_record<msgbox_handler_t>("ui.handler.msgbox", 0);
const entity_reg_t mbackground_handler_record = class_record<mbackground_handler_t>("ui.handler.mbackground", 0);
const entity_reg_t menu_main_handler_record = class_record<menu_main_handler_t>("ui.handler.menu.main", 0);
const entity_reg_t menu_game_handler_record = class_record<menu_game_handler_t>("ui.handler.menu.game", 0);
const entity_reg_t menu_newgame_handler_record =
    class_record<menu_newgame_handler_t>("ui.handler.menu.newgame", 0);
// Loading and saving are two classes with a record each, so a window script can name either one.
const entity_reg_t menu_load_handler_record = class_record<menu_load_handler_t>("ui.handler.menu.load", 0);
const entity_reg_t menu_save_handler_record = class_record<menu_save_handler_t>("ui.handler.menu.save", 0);
const entity_reg_t menu_optionsbase_handler_record =
    class_record<menu_optionsbase_handler_t>("ui.handler.menu.optionsbase", 0);
const entity_reg_t menu_options4_handler_record =
    class_record<menu_options4_handler_t>("ui.handler.menu.options4", 0);
const entity_reg_t menu_options3_handler_record =
    class_record<menu_options3_handler_t>("ui.handler.menu.options3", 0);
const entity_reg_t menu_options1_handler_record =
    class_record<menu_options1_handler_t>("ui.handler.menu.options1", 0);
const entity_reg_t dialog_gfxtest_handler_record =
    class_record<dialog_gfxtest_handler_t>("ui.handler.dialog.gfxtest", 0);
const entity_reg_t menu_options2_handler_record =
    class_record<menu_options2_handler_t>("ui.handler.menu.options2", 0);
const entity_reg_t options_informer_handler_record =
    class_record<options_informer_handler_t>("ui.handler.options.informer", 0);
const entity_reg_t dialog_sleeping_handler_record =
    class_record<dialog_sleeping_handler_t>("ui.handler.dialog.sleeping", 0);
const entity_reg_t radio_handler_record = class_record<radio_handler_t>("ui.handler.radio", 0);
const entity_reg_t call911_handler_record = class_record<call911_handler_t>("ui.handler.call911", 0);
const entity_reg_t system_bugreport_handler_record =
    class_record<system_bugreport_handler_t>("ui.handler.system.bugreport", 0);
// This name is the same string that system_console_handler_t::get_type() returns; change both
// together.
const entity_reg_t system_console_handler_record =
    class_record<system_console_handler_t>("ui.handler.system.console", 0);
const entity_reg_t showroom_handler_record = class_record<showroom_handler_t>("ui.handler.showroom", 0);
const entity_reg_t menu_credits_handler_record =
    class_record<menu_credits_handler_t>("ui.handler.menu.credits", 0);

// Passes the function itself, to be called later when a message box needs its handler. The base
// code thus reaches this module's handler through a pointer and does not have to include the
// window headers.
void install_window_services() { set_msgbox_handler_lookup(msgbox_handler_of); }
