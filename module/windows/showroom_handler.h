// "ui.handler.showroom": every truck and trailer make of the data in the
// turning make view, trucks with their paint schemes, trailers with their
// variants named by the cargos they haul. It only reads the makes' and
// cargos' files; nothing is bought here.
#pragma once

#include <cstdint>
#include <string>

#include "ui/ui_game_handler.h"

class ui_make_t;

// What the make view is given for a row: the make's folder name, 64 part
// names of 32 bytes, the colour, the kind and the paint variant.
struct showroom_model_t {
  std::string make;
  char parts[64][32] = {};
  uint32_t colour = 0;
  const char* kind = "truck";
  int flag = 0;
};
// The model of an accessory row (path, kind word) of the trucks or trailers.
showroom_model_t showroom_model_for(const std::string& path, uint32_t kind, bool trucks);

class showroom_handler_t : public ui_game_handler_t {
 public:
  bool handle(ui_view_t* view, int type, ui_act_param_t* param) override;
  void on_wshow() override;
  void on_whide() override;
  const char* get_type() const override { return "ui.handler.showroom"; }

  // Drop-down 130 for the kind show_trucks chooses, a random make selected.
  void fill_makes();
  // Drop-down 140 for the make at path, its first row shown.
  void fill_accessories(const std::string& make_path);
  // The part list of the row (path, kind word: 1 a truck's scheme, else a
  // variant index or the no-scheme row) into the make view.
  void show_make(const std::string& path, uint32_t kind);
  // ", "-joined names of the cargos hauling the trailer make in the
  // variant, at most size - 1 characters.
  static std::string cargo_names(const std::string& make, int variant, size_t size = 128);
  void step_make(int step);
  void step_accessory(int step);

  bool show_trucks = true;

 private:
  ui_make_t* make_view() const;
};
