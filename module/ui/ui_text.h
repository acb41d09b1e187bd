// "ui.comp.text": one piece of markup in the view's rectangle, rendered
// once into a buffer and handed to the window's layer cache.
#pragma once

#include <string>

#include "vx/ui.h"

class ui_text_t : public ui_view_t {
 public:
  ui_text_t();
  ~ui_text_t() override;

  const evalue_def_t* get_evalue_root() const override;
  void handler() override;
  void zml_precache() override;
  // With UI_OFFSET_MARKUP a built text moves its markup without a render.
  void offset(float dx, float dy, uint32_t mode) override;
  void notify(uint32_t what) override;
  void changed(uint32_t what) override;
  // Renders when needed (with the context's window size) and gives the
  // bounds of the markup.
  virtual bool get_bounds(r_context_t* context, ui_rect_t* out);

  // Edited through its field record ("text"), which marks it changed.
  std::string text;

  static const evalue_def_t evd_tab, evd_text;

 protected:
  void build(r_context_t* context);

  bool built_ = false;
  zml_buffer_t buffer_;
  bool shown_ = false;
  uint8_t text_change_ = 0;
};

// The markup layout box for a view in the context's window.
void set_markup_bounds(r_context_t* context, const ui_view_t* view);
