// The class records of the game windows' handlers, for the frame's class table.
#pragma once

#include "vx/entity.h"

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
extern const entity_reg_t notebook_handler_record;
extern const entity_reg_t notebook_roadmap_handler_record;
extern const entity_reg_t notebook_economy_handler_record;
extern const entity_reg_t notebook_planning_handler_record;

// Makes the message box of every world this module's handler.
void install_window_services();
