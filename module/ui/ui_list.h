// "ui.comp.list": the scrolling list of the game's windows. Its rows live in
// four parallel published arrays (caption markup, active flag, a second
// text, a word); a fixed set of radio buttons, one per visible slot, shows
// them and is relabelled as the list scrolls. An optional slider child
// scrolls it. The row buttons' actions become list actions 20 to 24.
#pragma once

#include <string>
#include <vector>

#include "vx/ui.h"

class ui_button_t;
class ui_slider_t;

// Which parts of a row a record or query reads or writes.
enum : uint8_t { LIST_ZML = 0x01, LIST_ACTIVE = 0x02, LIST_TEXT = 0x04, LIST_DATA = 0x08, LIST_ALL = 0x0F };

// Row buttons carry this plus the row they show as their id.
enum : int { LIST_ROW_ID = 100000 };

struct ui_list_item_t {
  std::string zml, text;
  uintptr_t data = 0;  // pointer-sized: a row may name a record
  bool active = false;
  uint8_t mask = 0;
};

struct ui_list_query_t {
  const char* text = nullptr;  // LIST_ZML, LIST_TEXT
  uintptr_t word = 0;          // LIST_ACTIVE (its low byte), LIST_DATA
  bool prefix = false;         // texts compare as prefixes
  uint8_t mask = 0;            // the lowest bit set decides what is compared
};

// What actions 20 to 24 hand on (param data); param word and row are the row.
struct ui_list_row_param_t {
  const char* zml = nullptr;
  const char* text = nullptr;
  uintptr_t data = 0;
  int32_t row = -1;
};

// An item the list keeps a reference of; it reads its entity each use.
class held_item_t {
 public:
  held_item_t() = default;
  ~held_item_t() { release(); }
  held_item_t(const held_item_t&) = delete;
  held_item_t& operator=(const held_item_t&) = delete;
  held_item_t(held_item_t&& o) noexcept : item_(o.item_) { o.item_ = nullptr; }

  void hold(c_item_t* item);
  void release();
  c_item_t* item() const { return item_; }
  template <class T>
  T* as() const {
    return item_ ? dynamic_cast<T*>(entity_of_item(item_)) : nullptr;
  }

 private:
  c_item_t* item_ = nullptr;
};

// A button's n, s, p and d looks from four formats with the caption in
// place of their first "%s": through the fields (edit), so that it
// rebuilds, or directly into a button not set up yet.
void format_button_looks(ui_button_t* button, const std::string& n, const std::string& s, const std::string& p,
                         const std::string& d, const std::string& caption, bool edit);

class ui_list_t : public ui_group_t {
 public:
  using comparator_t = int (*)(ui_list_t* list, int a, int b);

  ui_list_t();
  ~ui_list_t() override;

  const evalue_def_t* get_evalue_root() const override;
  void handler() override;
  void destroy(int code) override;
  const level_list_t* get_destroy_list() const override;
  void ui_setup() override;
  bool action(ui_view_t* sender, int type, ui_act_param_t* param) override;
  void changed(uint32_t what) override;
  bool public_component(c_item_t* item) override;

  // A row button with the formats' markup around an empty caption.
  virtual c_item_t* spawn_item();
  // The button shows the caption through the four formats.
  virtual void set_item_markup(ui_button_t* button, const std::string& caption);

  void clear();
  int insert_item(const ui_list_item_t& row, int index);
  int insert_item_after(const ui_list_item_t& row, int index);
  int append_item(const ui_list_item_t& row) { return insert_item(row, row_count()); }
  using entity_t::get_item;
  bool get_item(int row, ui_list_item_t* out) const;
  bool set_item(int row, const ui_list_item_t& in);
  int find_item(const ui_list_query_t& query, int start) const;
  void sort(comparator_t compare = nullptr);
  bool select_item(int row, bool notify);
  bool remove_item(int row);
  bool scroll_to(int row);

  int row_count() const { return zml_count_; }
  int top_row() const { return top_; }
  int selected_row() const { return selected_; }
  int focused_row() const { return focused_; }
  int lines_per_page() const { return static_cast<int>(lines_); }
  int items_per_line() const { return static_cast<int>(per_line_); }
  int row_button_count() const { return static_cast<int>(buttons_.size()); }
  ui_button_t* row_button(int slot) const;
  ui_slider_t* slider() const;
  ui_group_t* inner_group() const;

  bool multi_column = false;
  bool slider_management = false;
  float item_height = 32;
  float item_width = 32;
  float item_gap = 0;
  std::string n_zml = "%s", s_zml = "%s", p_zml = "%s", d_zml = "%s";

  static const evalue_def_t evd_fitting_again, evd_multi_column, evd_slider_management, evd_item_height,
      evd_item_width, evd_item_gap, evd_n_zml, evd_s_zml, evd_p_zml, evd_d_zml, evd_item_zml, evd_item_active,
      evd_item_text, evd_item_data, evd_items;

 protected:
  void layout(bool reposition);
  void attach_slider();
  void place(ui_button_t* button, int slot) const;
  bool raise(int type, int row);
  bool is_row_button(const ui_view_t* view) const;
  // A script may fill the arrays apart: a row past a shorter array reads
  // its default.
  bool row_active(int row) const { return row < active_count_ ? active_rows_[row] : true; }

  uint32_t lines_ = 0;
  uint32_t per_line_ = 1;
  std::vector<held_item_t> buttons_;
  int32_t top_ = -1;
  int32_t laid_out_ = -1;
  int32_t selected_ = -1;
  int32_t focused_ = -1;
  held_item_t inner_;
  held_item_t slider_;
  bool needs_slider_ = false;

  std::string* zml_rows_ = nullptr;
  bool* active_rows_ = nullptr;
  std::string* text_rows_ = nullptr;
  uint32_t* data_rows_ = nullptr;  // published: the low 32 bits
  // The whole data of the rows the code inserted; a row whose published
  // word no longer matches (a script changed it) reads that word.
  std::vector<uintptr_t> wide_data_;
  uintptr_t row_data(int row) const;
  void set_row_data(int row, uintptr_t data);
  int32_t zml_count_ = 0, active_count_ = 0, text_count_ = 0, data_count_ = 0;

  uint8_t slider_change_ = 0, layout_change_ = 0, rows_change_ = 0;
};
