// "ui.handler.menu.options3": the sound page of the options: device, mixing
// rate, volumes, music and effects off, reversed stereo and 3D emulation,
// each written to the engine's sound variable and applied, or the sound
// system restarted where the running device cannot take it.
#pragma once

#include "ui/ui_game_handler.h"

class menu_options3_handler_t : public ui_game_handler_t {
 public:
  bool handle(ui_view_t* view, int type, ui_act_param_t* param) override;
  void on_wcreate() override;
  void on_wshow() override;
  void discard_changes() override;
  const char* get_type() const override { return "ui.handler.menu.options3"; }

  // The mixing rates and the sound devices (with the no-sound row), sorted.
  void fill_devices();
  void fill_sound_page();
};

// An existing variable set to the number, then the sound system restarted
// (restart) or the change applied; nothing for a missing variable.
void set_sound_cvar_int(const char* name, int value, bool restart);
void set_sound_cvar_float(const char* name, float value, bool restart);
