// The one-line text editor of the user interface: its text rendered through
// `style` into the window's layer cache (cut to what fits on the line), a
// live cursor, keyboard editing with repeat, mouse placement, the clipboard,
// and actions 3 (before an edit, which the window may refuse) and 4 (after).
#pragma once

#include <cstdint>
#include <string>

#include "ui/ui_common.h"
#include "vx/ui.h"

class ui_inputline_t : public ui_view_t {
 public:
  ui_inputline_t();
  ~ui_inputline_t() override;

  const evalue_def_t* get_evalue_root() const override;
  const level_list_t* get_init_list() const override;
  int init(int code) override;
  void handler() override;
  void zml_precache() override;
  using ui_view_t::draw;
  void draw(r_queue_t* queue) override;
  void handle_event(ui_event_t* ev) override;
  void notify(uint32_t what) override;
  void changed(uint32_t what) override;

  // With a `limit` the text is cut to it; the cursor is kept (capped) or 0.
  void set_text(const char* text, bool keep_cursor);
  // From the end: length - position (0 past the start).
  void set_cursor(uint32_t position, bool from_end);
  // The cursor stays where it is.
  void insert_text(uint32_t position, const char* text);
  void reset();
  // The text can hold n bytes (with its terminator). False, logged, with
  // `limit` lowered to what the buffer holds, when it cannot grow.
  bool ensure_capacity(uint32_t n);

  const std::string& get_text() const { return text_; }
  uint32_t get_cursor() const { return cursor_; }
  uint32_t capacity() const { return capacity_; }
  bool insert_mode() const { return insert_mode_; }
  bool cursor_shown() const { return cursor_visible_; }

  std::string style = "%s";
  std::string cursor = "_";
  uint32_t limit = 0;
  bool keep_input = true;

  static const evalue_def_t evd_style, evd_cursor, evd_limit, evd_keep_input;
  static const float blink_period, repeat_delay, repeat_interval;

 protected:
  // Asks the window (action 3); false when it refuses the proposal.
  bool allowed(const std::string& proposal);
  void changed_text();  // action 4
  void clear_built();
  bool is_key_target() const;

 private:
  void build_text(r_context_t* context);
  bool fits(const std::string& prefix);
  void place_cursor(float x, float y);
  bool edit_key(const ui_event_t& ev);
  void type_char(uint8_t c);
  void copy_to_clipboard() const;
  void paste_from_clipboard();

  bool text_built_ = false, cursor_built_ = false, sample_built_ = false;
  zml_buffer_t text_buf_, cursor_buf_, sample_buf_;
  std::string text_;
  uint32_t capacity_ = 32;
  bool cursor_visible_ = false;
  uint32_t cursor_ = 0;
  double blink_timer_ = 0;
  double repeat_timer_ = 0;
  bool repeating_ = false;
  ui_event_t repeat_event_;
  bool insert_mode_ = true;
  int cache_state_ = -1;  // -1 not shown, -2 rebuilt, 0 in the cache

 protected:
  uint8_t limit_change_ = 0;
};

// "ui.comp.common.inputline": the input line with the "/defs/ui/inp.def"
// template of its `look`.
class ui_common_inputline_t : public ui_inputline_t {
 public:
  ui_common_inputline_t();
  const evalue_def_t* get_evalue_root() const override;
  const level_list_t* get_destroy_list() const override;
  int init(int code) override;
  void destroy(int code) override;
  void handler() override;
  void changed(uint32_t what) override;

  void apply();

  int32_t look = 0;

  static const evalue_def_t evd_style_again, evd_cursor_again, evd_look;

 private:
  common_look_t common_;
};

template_class_t& common_inputline_templates();

// The text shown as it stands inside a verbatim wrap, with the log's colour
// markers (a backslash and r, g, m or y) left working when asked.
std::string verbatim_markup(const std::string& text, bool colour_markers);
