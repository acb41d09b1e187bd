// The "ui.comp.common." text, button and frame: a base component whose
// markups, sizes and options come from a named template of a "/defs/ui/"
// file (its `look`), with the component's caption (`value`, and `value2` for
// buttons) put into the template's texts. Without a template the built-in
// looks on "/materials/2d/uidefault.mat" stand in.
#pragma once

#include <climits>
#include <cstdint>
#include <optional>
#include <string>

#include "ui/ui_button.h"
#include "ui/ui_dropdown.h"
#include "ui/ui_frame.h"
#include "ui/ui_list.h"
#include "ui/ui_slider.h"
#include "ui/ui_template_set.h"
#include "ui/ui_text.h"

// The template sets of the three classes, shared by their instances.
template_class_t& common_text_templates();
template_class_t& common_button_templates();
template_class_t& common_frame_templates();
template_class_t& common_slider_templates();
// The list's and the drop-down's own sets over the buttons' file.
template_class_t& common_list_templates();
template_class_t& common_dropdown_templates();

// What each common class adds: the caption's and the look's change bytes,
// its use of the class's set and the sizes of its current template.
struct common_look_t {
  // Both change bytes cleared; true when the caption was edited or the look
  // was set to another than the one applied last (a look set again to the
  // same template changes nothing that shows). A true answer records look
  // as applied.
  bool take_change(int32_t look);
  // The set is used once from init phase 0 to destroy phase 0.
  void use(template_class_t& cls);
  void leave(template_class_t& cls);

  uint8_t caption_change = 0;
  uint8_t look_change = 0;
  bool counted = false;
  int32_t applied_look = INT32_MIN;  // none yet
  std::optional<template_size_t> size;
};

class ui_common_text_t : public ui_text_t {
 public:
  ui_common_text_t();
  const evalue_def_t* get_evalue_root() const override;
  const level_list_t* get_init_list() const override;
  const level_list_t* get_destroy_list() const override;
  int init(int code) override;
  void destroy(int code) override;
  void handler() override;
  void changed(uint32_t what) override;
  bool get_bounds(r_context_t* context, ui_rect_t* out) override;

  // Puts the template of `look` (or the built-in look) over the text.
  void apply();

  std::string value;
  int32_t look = 0;

  static const evalue_def_t evd_text_again, evd_value, evd_look;

 private:
  common_look_t common_;
};

class ui_common_button_t : public ui_button_t {
 public:
  ui_common_button_t();
  const evalue_def_t* get_evalue_root() const override;
  const level_list_t* get_init_list() const override;
  const level_list_t* get_destroy_list() const override;
  int init(int code) override;
  void destroy(int code) override;
  void handler() override;
  void changed(uint32_t what) override;

  void apply();

  std::string value, value2;
  int32_t look = 0;

  static const evalue_def_t evd_n_zml_again, evd_s_zml_again, evd_s2_zml_again, evd_d_zml_again, evd_p_zml_again,
      evd_value, evd_value2, evd_look;

 private:
  common_look_t common_;
};

class ui_common_frame_t : public ui_frame_t {
 public:
  ui_common_frame_t();
  const evalue_def_t* get_evalue_root() const override;
  const level_list_t* get_init_list() const override;
  const level_list_t* get_destroy_list() const override;
  int init(int code) override;
  void destroy(int code) override;
  void handler() override;
  void changed(uint32_t what) override;

  void apply();

  std::string value;
  int32_t look = 0;

  static const evalue_def_t evd_color_again, evd_corner_again, evd_inside_again, evd_inside_tile_again,
      evd_inside_inset_again, evd_vline_again, evd_hline_again, evd_tile_again, evd_text_again, evd_value, evd_look;

 private:
  common_look_t common_;
};

// Its template keys carry "_vert" or "_horiz" by the slider's shape, so a
// slider that turns takes the other markups.
class ui_common_slider_t : public ui_slider_t {
 public:
  ui_common_slider_t();
  const evalue_def_t* get_evalue_root() const override;
  const level_list_t* get_init_list() const override;
  const level_list_t* get_destroy_list() const override;
  int init(int code) override;
  void destroy(int code) override;
  void handler() override;
  void changed(uint32_t what) override;

  void apply();

  std::string value;
  int32_t look = 0;

  static const evalue_def_t evd_n_background_again, evd_d_background_again, evd_s_zml_again, evd_n_zml_again,
      evd_p_zml_again, evd_d_zml_again, evd_margin_again, evd_value, evd_look;

 private:
  common_look_t common_;
};

// Its rows are common buttons of its `look`, captioned by the row; the rows'
// size comes from their template when it gives one.
class ui_common_list_t : public ui_list_t {
 public:
  ui_common_list_t();
  const evalue_def_t* get_evalue_root() const override;
  const level_list_t* get_init_list() const override;
  const level_list_t* get_destroy_list() const override;
  int init(int code) override;
  void destroy(int code) override;
  void handler() override;
  c_item_t* spawn_item() override;
  void set_item_markup(ui_button_t* button, const std::string& caption) override;

  int32_t look = 0;

  static const evalue_def_t evd_n_zml_again, evd_s_zml_again, evd_d_zml_again, evd_p_zml_again, evd_look;

 private:
  common_look_t common_;
};

// Its drop button is a common button of its `look`, and the drop-down takes
// that button's size.
class ui_common_dropdown_t : public ui_dropdown_t {
 public:
  ui_common_dropdown_t();
  const evalue_def_t* get_evalue_root() const override;
  const level_list_t* get_init_list() const override;
  const level_list_t* get_destroy_list() const override;
  int init(int code) override;
  void destroy(int code) override;
  void handler() override;
  c_item_t* spawn_drop_button() override;
  void set_button_markup(ui_button_t* button, const std::string& caption) override;

  int32_t look = 0;

  static const evalue_def_t evd_n_zml_again, evd_s_zml_again, evd_d_zml_again, evd_p_zml_again, evd_look;

 private:
  common_look_t common_;
};
