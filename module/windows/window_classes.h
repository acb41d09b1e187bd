// The class records of the game windows' handlers, for the frame's class table.
#pragma once

#include "vx/entity.h"

// These lines declare the records without creating them; the definitions stand in
// window_classes.cpp. That file includes this header, which is what gives its const objects
// external linkage. A declaration without a definition goes unnoticed until some code uses the
// record, and then fails at link time.
extern const entity_reg_t msgbox_handler_record;
extern const entity_reg_t mbackground_handler_record;
extern const entity_reg_t menu_main_handler_record;
extern const entity_reg_t menu_game_handler_record;
extern const entity_reg_t menu_newgame_handler_record;
extern const entity_reg_t menu_load_handler_record;
extern const entity_reg_t menu_save_handler_record;
extern const entity_reg_t menu_optionsbase_handler_record;
extern const entity_reg_t menu_options4_handler_record;
extern const entity_reg_t menu_options3_handler_record;
extern const entity_reg_t menu_options1_handler_record;
extern const entity_reg_t dialog_gfxtest_handler_record;
extern const entity_reg_t menu_options2_handler_record;
extern const entity_reg_t options_informer_handler_record;
extern const entity_reg_t dialog_sleeping_handler_record;
extern const entity_reg_t radio_handler_record;
extern const entity_reg_t call911_handler_record;
extern const entity_reg_t system_bugreport_handler_record;
extern const entity_reg_t system_console_handler_record;
extern const entity_reg_t showroom_handler_record;
extern const entity_reg_t menu_credits_handler_record;
// The order of the declarations has no effect: the notebook records come last here and first in
// the source file. What must agree is the name and the type of each record.
extern const entity_reg_t notebook_handler_record;
extern const entity_reg_t notebook_roadmap_handler_record;
extern const entity_reg_t notebook_economy_handler_record;
extern const entity_reg_t notebook_planning_handler_record;
extern const entity_reg_t notebook_trucks_handler_record;
extern const entity_reg_t dialog_driver_handler_record;
extern const entity_reg_t dialog_color_handler_record;

// Makes the message box of every world this module's handler.
void install_window_services();
