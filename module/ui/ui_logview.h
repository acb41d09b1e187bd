// "ui.comp.logview": the engine's message history from the bottom of the
// rectangle upwards, scrolled back by `offset` (a marker line at the bottom
// then says more follows). "ui.comp.tooltip": a text kept inside the
// reference area by whole-pixel shifts.
#pragma once

#include "ui/ui_text.h"
#include "vx/ui.h"

class ui_logview_t : public ui_view_t {
 public:
  ui_logview_t();
  ~ui_logview_t() override;

  const evalue_def_t* get_evalue_root() const override;
  void handler() override;
  void zml_precache() override;

  // Builds the page now (the per-frame step does it every 0.05 s).
  void refresh(r_context_t* context);
  const zml_buffer_t& page() const { return page_; }

  int32_t offset = 0;

  static const char marker_text[];
  static const float refresh_period;
  static const evalue_def_t evd_tab_again, evd_area_again, evd_offset;

 private:
  zml_buffer_t page_, line_;
  float refresh_timer_ = 0;
  bool shown_ = false;
};

class ui_tooltip_t : public ui_text_t {
 public:
  ~ui_tooltip_t() override;
  void handler() override;
  void zml_precache() override;

  float shift_x() const { return shift_x_; }
  float shift_y() const { return shift_y_; }

 private:
  float shift_x_ = 0, shift_y_ = 0;
};
