// "ui.handler.menu.load" and "ui.handler.menu.save": the load and the save
// window over the saves folder. Both list the saves, ask before deleting
// one and wait for the message box's answer in their per-frame step; the
// save window also asks before overwriting.
#pragma once

#include <cstddef>
#include <string>

#include "ui/ui_game_handler.h"

class menu_saves_handler_t : public ui_game_handler_t {
 public:
  void handler() override;
  void on_wcreate() override;

  // The selected row's save name; false without a selection.
  bool get_selected_save(char* out, size_t size) const;
  // The delete question about the selected save.
  void ask_delete();

  std::string save_path;
  bool waiting = false;
  bool delete_pending = false;

 protected:
  // Delete and back, alike in both windows; false for another button.
  bool shared_click(int id);
  // Written save or not: what the overwrite question's yes did.
  virtual void overwrite_answered() {}
};

class menu_load_handler_t : public menu_saves_handler_t {
 public:
  bool handle(ui_view_t* view, int type, ui_act_param_t* param) override;
  void on_wshow() override;
  const char* get_type() const override { return "ui.handler.menu.load"; }

  // Null: the selected row's save. True when the load went ahead.
  bool load_game(const char* name);
  void show_summary(const char* name);
};

class menu_save_handler_t : public menu_saves_handler_t {
 public:
  bool handle(ui_view_t* view, int type, ui_act_param_t* param) override;
  void on_wshow() override;
  const char* get_type() const override { return "ui.handler.menu.save"; }

  // Null: the name typed in. True when the save was written at once.
  bool save_game(const char* name);

 protected:
  void overwrite_answered() override;
};

// The largest "/scripts/local.def" either window accepts.
inline constexpr uint64_t SAVES_LOCAL_DEF_LIMIT = 1u << 20;
