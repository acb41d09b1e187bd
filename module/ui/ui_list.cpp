/*
 * Shows a long array of rows through a small set of reused buttons. Setters and scripts only edit
 * the row arrays and raise change flags; handler() turns the flags into calls of layout(), which
 * works out the page, spawns missing buttons and gives each visible slot its row. scroll_to()
 * moves top_, the first row shown, and lays out again, while the slider holds the same position
 * counted in lines. Button actions arrive in action(), which recovers the row from the button's id
 * and passes a row action to the base group through raise(). The page size is valid only after a
 * layout, so select_item() forces a pending one first.
 */
#include "ui/ui_list.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numeric>

#include "base/engine_api.h"
#include "base/view_lookup.h"
#include "ui/ui_button.h"
#include "ui/ui_slider.h"
#include "ui/ui_template_set.h"

// Holding the item already held is a no-op, so its count is not dropped and taken again, which
// could destroy it in between.
void held_item_t::hold(c_item_t* item) {
  if (item == item_) return;
  release();
  item_ = item;
  if (item_) vxapi::ci_inc_refs(item_);
}

void held_item_t::release() {
  if (!item_) return;
  c_item_t* was = item_;
  // The pointer is cleared before the reference is given up, so code that runs because of the
  // release finds this holder empty.
  item_ = nullptr;
  vxapi::ci_dec_refs(was);
}

// Each format is expanded separately, so one caption yields four looks. A button that is already
// set up must be changed with edit true; the direct move only fills the string and tells no one.
void format_button_looks(ui_button_t* button, const std::string& n, const std::string& s, const std::string& p,
                         const std::string& d, const std::string& caption, bool edit) {
  // The caption goes in as text: a "%" of its own stays as it is.
  const struct {
    const char* field;
    const std::string& format;
    std::string& look;
  } looks[] = {{"n_zml", n, button->n_zml}, {"s_zml", s, button->s_zml}, {"p_zml", p, button->p_zml},
               {"d_zml", d, button->d_zml}};
  for (const auto& l : looks) {
    std::string text = replace_first_s(l.format.c_str(), caption);
    if (edit)
      button->set_field(l.field, text.c_str());
    else
      l.look = std::move(text);
  }
}

namespace {

const bool no = false;
const bool yes = true;
const float thirty_two = 32;
const char* const format_default = "%s";

const int phase0[] = {0};
// Phase 0 is the phase this class adds to the inherited list, and the code destroy() tests for.
const level_list_t list_destroy_list = {&entity_t::destroy_list, 1, phase0};


}  // namespace

// ---- field records ----

const evalue_def_t ui_list_t::evd_fitting_again = {.prev = &ui_group_t::evd_fitting,
                                                   .name = "fitting",
                                                   .def = &no,
                                                   .type = EV_BOOL,
                                                   .flags = EVF_REDECLARE,
                                                   .size = 1,
                                                   .offset = VX_OFFSETOF(ui_list_t, fitting),
                                                   .me = &me_bool};
// Records form a chain through prev that ends at evd_items, which get_evalue_root() returns; a new
// record has to be linked in or it cannot be reached. The change offset names the flag byte that
// handler() polls, here the one that leads to a full layout with repositioning.
const evalue_def_t ui_list_t::evd_multi_column = {.prev = &evd_fitting_again,
                                                  .name = "multi_column",
                                                  .type = EV_BOOL,
                                                  .size = 1,
                                                  .offset = VX_OFFSETOF(ui_list_t, multi_column),
                                                  .change = VX_OFFSETOF(ui_list_t, layout_change_),
                                                  .me = &me_bool};
const evalue_def_t ui_list_t::evd_slider_management = {.prev = &evd_multi_column,
                                                       .name = "slider_management",
                                                       .type = EV_BOOL,
                                                       .size = 1,
                                                       .offset = VX_OFFSETOF(ui_list_t, slider_management),
                                                       .change = VX_OFFSETOF(ui_list_t, slider_change_),
                                                       .me = &me_bool};
#define LIST_REAL(field, before)                                                                 \
  const evalue_def_t ui_list_t::evd_##field = {.prev = before,                                   \
                                               .name = #field,                                   \
                                               .def = &thirty_two,                               \
                                               .type = EV_REAL,                                  \
                                               .size = 4,                                        \
                                               .offset = VX_OFFSETOF(ui_list_t, field),          \
                                               .change = VX_OFFSETOF(ui_list_t, layout_change_), \
                                               .me = &me_real};
LIST_REAL(item_height, &evd_slider_management)
LIST_REAL(item_width, &evd_item_height)
#undef LIST_REAL
const evalue_def_t ui_list_t::evd_item_gap = {.prev = &evd_item_width,
                                              .name = "item_gap",
                                              .type = EV_REAL,
                                              .size = 4,
                                              .offset = VX_OFFSETOF(ui_list_t, item_gap),
                                              .change = VX_OFFSETOF(ui_list_t, layout_change_),
                                              .me = &me_real};
#define LIST_FORMAT(field, before)                                                              \
  const evalue_def_t ui_list_t::evd_##field = {.prev = before,                                  \
                                               .name = #field,                                  \
                                               .def = format_default,                           \
                                               .type = EV_DSTRING,                              \
                                               .size = sizeof(std::string),                     \
                                               .offset = VX_OFFSETOF(ui_list_t, field),         \
                                               .change = VX_OFFSETOF(ui_list_t, rows_change_), \
                                               .me = &me_dstring};
// The formats share rows_change_ with the caption and active arrays, because a new format needs
// the buttons relabelled but not moved.
LIST_FORMAT(n_zml, &evd_item_gap)
LIST_FORMAT(s_zml, &evd_n_zml)
LIST_FORMAT(p_zml, &evd_s_zml)
LIST_FORMAT(d_zml, &evd_p_zml)
#undef LIST_FORMAT
#define LIST_ARRAY(field, before, kind, editor, bytes, deflt, member, counter, change_at)              \
  const evalue_def_t ui_list_t::evd_##field = {.prev = before,                                         \
                                               .name = #field,                                         \
                                               .def = deflt,                                           \
                                               .type = kind,                                           \
                                               .flags = EVF_ARRAY,                                     \
                                               .size = bytes,                                          \
                                               .offset = VX_OFFSETOF(ui_list_t, member),               \
                                               .change = change_at,                                    \
                                               .count = VX_OFFSETOF(ui_list_t, counter),               \
                                               .me = &editor};
LIST_ARRAY(item_zml, &evd_d_zml, EV_DSTRING, me_dstring, sizeof(std::string), nullptr, zml_rows_, zml_count_,
           VX_OFFSETOF(ui_list_t, rows_change_))
// Rows a script adds are active unless it says otherwise.
LIST_ARRAY(item_active, &evd_item_zml, EV_BOOL, me_bool, 1, &yes, active_rows_, active_count_,
           VX_OFFSETOF(ui_list_t, rows_change_))
LIST_ARRAY(item_text, &evd_item_active, EV_DSTRING, me_dstring, sizeof(std::string), nullptr, text_rows_,
           text_count_, -1)
LIST_ARRAY(item_data, &evd_item_text, EV_UNSIGNED, me_unsigned, 4, nullptr, data_rows_, data_count_, -1)
#undef LIST_ARRAY
const evalue_def_t ui_list_t::evd_items = {.prev = &evd_item_data,
                                           .name = "items",
                                           .type = EV_COMPOUND,
                                           .flags = EVF_COMPOUND,
                                           .members = "item_zml item_active item_text item_data",
                                           .me = &me_compound};

// ---- life ----

ui_list_t::ui_list_t() {
  set_name("ui.comp.list");
  view_flags |= UI_VF_LIST;
  fitting = false;
}

ui_list_t::~ui_list_t() { release_fields(); }

const evalue_def_t* ui_list_t::get_evalue_root() const { return &evd_items; }
const level_list_t* ui_list_t::get_destroy_list() const { return &list_destroy_list; }

// The held references go in phase 0, before the base class does its own part of the phase; other
// codes go straight to the base.
void ui_list_t::destroy(int code) {
  if (code == 0) {
    slider_.release();
    inner_.release();
    buttons_.clear();
  }
  ui_group_t::destroy(code);
}

// The rows are laid out before the slider is sought; attach_slider() lays out once more when it
// finds one, to give it its range.
void ui_list_t::ui_setup() {
  ui_group_t::ui_setup();
  layout(true);
  attach_slider();
}

ui_button_t* ui_list_t::row_button(int slot) const {
  return slot >= 0 && slot < row_button_count() ? buttons_[static_cast<size_t>(slot)].as<ui_button_t>() : nullptr;
}
ui_slider_t* ui_list_t::slider() const { return slider_.as<ui_slider_t>(); }
ui_group_t* ui_list_t::inner_group() const { return inner_.as<ui_group_t>(); }

// The inner group and its direct children, the row buttons, are the list's own machinery and are
// reported as not public. Other items are left to the base class.
bool ui_list_t::public_component(c_item_t* item) {
  if (item && item == inner_.item()) return false;
  if (ui_group_t* g = inner_group())
    if (entity_t* e = entity_of_item(item); e && e->get_parent() == g) return false;
  return ui_group_t::public_component(item);
}

// ---- row buttons ----

c_item_t* ui_list_t::spawn_item() {
  // The looks are written directly since the button is not initialised yet; layout() does that
  // after this returns, and puts the real caption in later.
  c_item_t* item = ui_spawn_ci("ui.comp.button");
  if (auto* b = dynamic_cast<ui_button_t*>(entity_of_item(item)))
    format_button_looks(b, n_zml, s_zml, p_zml, d_zml, "", false);
  return item;
}

void ui_list_t::set_item_markup(ui_button_t* button, const std::string& caption) {
  format_button_looks(button, n_zml, s_zml, p_zml, d_zml, caption, true);
}

void ui_list_t::place(ui_button_t* button, int slot) const {
  const int per = std::max<int>(static_cast<int>(per_line_), 1);
  const int c = slot % per, l = slot / per;
  ui_rect_t r = rect;
  if (multi_column) {
    r.x0 = rect.x0 + static_cast<float>(c) * (item_gap + item_width);
    r.x1 = r.x0 + item_width;
  }
  r.y0 = rect.y0 - static_cast<float>(l) * (item_gap + item_height);
  r.y1 = r.y0 - item_height;
  button->rect = r;
  button->area = r;
  button->changed(UI_CHANGED_RECT | UI_CHANGED_AREA);
}

bool ui_list_t::is_row_button(const ui_view_t* view) const {
  ui_group_t* g = inner_group();
  return view && g && view->parent_view() == g && (view->view_flags & UI_VF_BUTTON);
}

// ---- layout ----

namespace {

// How many of a size fit in a length with gaps between them.
uint32_t fitting_count(float length, float size, float gap) {
  // A size or step of nothing fits no row: no division by it.
  if (!(size > 0) || !(size + gap > 0) || size > length) return 0;
  // The last row needs no gap after it, so one row is taken off first. For length 100, size 32 and
  // gap 2 this is 1 + 68 / 34 = 3, and three rows with two gaps fill exactly 100.
  return 1 + static_cast<uint32_t>((length - size) / (gap + size));
}

}  // namespace

// Recomputes the page and relabels the buttons from the rows. It does nothing until the list is in
// a window, as the views it creates must be inserted there. With reposition false, existing
// buttons keep their rectangles, which is enough when only the content or top_ changed.
void ui_list_t::layout(bool reposition) {
  ui_window_t* window = get_window();
  if (!window) return;
  if (!inner_.item()) {
    c_item_t* gi = ui_spawn_ci("ui.comp.group");
    auto* g = dynamic_cast<ui_group_t*>(entity_of_item(gi));
    if (!g) return;
    inner_.hold(gi);
    g->rect = rect;
    g->set_name("_list group");
    ui_init_ci(gi);
    window->insert_view(g, this);
    ::ui_setup(gi);
  }
  ui_group_t* inner = inner_group();
  if (!inner) return;

  lines_ = fitting_count(std::fabs(rect.y1 - rect.y0), item_height, item_gap);
  // A top_ of -1 means that no row can be shown. It returns to 0 once a line fits, and the zero
  // line or column cases set it back to -1.
  if (lines_ > 0 && top_ == -1) top_ = 0;
  if (lines_ == 0) top_ = -1;
  per_line_ = 1;
  if (multi_column) {
    per_line_ = fitting_count(std::fabs(rect.x0 - rect.x1), item_width, item_gap);
    if (per_line_ == 0) top_ = -1;
  }
  const int slots = static_cast<int>(lines_ * per_line_);
  // A page that grew (a look's row height set after the rows were scrolled)
  // starts no later than the last full page: no empty slots below the rows.
  if (top_ > 0 && slots > 0) {
    const int per = static_cast<int>(per_line_);
    // Rounds the overflow up to whole lines. With 10 rows, 3 per line and 2 lines, (10 - 6 + 2) /
    // 3 * 3 = 6, so the last page starts at row 6. With fewer rows than slots the maximum keeps it
    // at 0.
    const int last = std::max(0, (row_count() - slots + per - 1) / per * per);
    top_ = std::min(top_, last);
  }
  // Buttons are only added here. When the page shrinks the surplus ones stay and are hidden by the
  // loop below, ready for a larger page.
  while (row_button_count() < std::max(slots, 1)) {
    c_item_t* bi = spawn_item();
    auto* b = dynamic_cast<ui_button_t*>(entity_of_item(bi));
    if (!b) break;
    b->button_type = BUTTON_RADIO;
    b->layer = layer;
    b->set_name("_list item");
    ui_init_ci(bi);
    held_item_t held;
    held.hold(bi);
    window->insert_view(b, inner);
    ::ui_setup(bi);
    // A new button stays hidden until the loop below finds a row for it. It is stored before it is
    // placed, since its slot is the new count less one.
    b->show(false);
    buttons_.push_back(std::move(held));
    place(b, row_button_count() - 1);
  }
  const int rows = row_count();
  for (int k = 0; k < row_button_count(); ++k) {
    ui_button_t* b = row_button(k);
    if (!b) continue;
    const int r = top_ + k;
    if (k < slots && top_ >= 0 && r < rows) {
      if (reposition) place(b, k);
      // The id has to follow the row on every relabelling: action() subtracts LIST_ROW_ID to learn
      // which row was meant, and select_item() looks the button up by it. Row 7 gives 100007.
      b->set_field("id", std::to_string(LIST_ROW_ID + r).c_str());
      set_item_markup(b, zml_rows_[r]);
      b->set_checked(r == selected_);
      b->activate(row_active(r));
      b->show(true);
    } else {
      b->show(false);
    }
  }
  if (ui_slider_t* s = slider()) {
    if (lines_ == 0 || per_line_ == 0 || rows <= slots) {
      s->activate(false);
      s->max = 1;
      s->set_value(0, false);
    } else {
      const int per = static_cast<int>(per_line_);
      s->activate(true);
      // The slider counts lines, not rows, and its maximum is the first line of the last page.
      // With 10 rows, 3 per line and 2 lines, (-3 - 1 + 10) / 3 = 2, which matches a top_ of 6.
      s->max = ((1 - static_cast<int>(lines_)) * per - 1 + rows) / per;
      s->set_value(top_ / per, false);
    }
  }
  // handler() compares this with the current count to decide whether a row change also needs
  // repositioning.
  laid_out_ = rows;
}

// Adopts the first slider among the direct children. One already held is dropped when it is no
// longer a child of this list, and a replacement is sought only on a later call. The new slider
// acts while it is dragged, so the rows follow it.
void ui_list_t::attach_slider() {
  if (!slider_.item()) {
    for (int i = 0; i < view_count(); ++i) {
      ui_view_t* v = view_at(i);
      auto* s = dynamic_cast<ui_slider_t*>(v);
      if (!s || !(v->view_flags & UI_VF_SLIDER)) continue;
      slider_.hold(s->get_item());
      s->action_on_drag = true;
      layout(false);
      break;
    }
  } else if (ui_slider_t* s = slider(); !s || s->parent_view() != this) {
    slider_.release();
  }
  if (ui_slider_t* s = slider(); s && slider_management) {
    // A managed slider takes the list's height, growing upwards from its lower edge, and is then
    // moved to the list's right side.
    s->rect.y0 = s->rect.y1 + std::fabs(rect.y1 - rect.y0);
    s->changed(UI_CHANGED_RECT);
    s->move_to(rect.x1, rect.y1);
  }
  needs_slider_ = false;
}

// Several edits between two calls collapse into one layout; insert_item() alone sets fields in
// four arrays. Each flag is cleared before its work, so a change raised during that work is kept
// for the next call. The slider comes last and sees the finished page.
void ui_list_t::handler() {
  if (slider_change_ & EV_CHANGED) {
    slider_change_ &= static_cast<uint8_t>(~EV_CHANGED);
    needs_slider_ = true;
  }
  if (layout_change_ & EV_CHANGED) {
    layout_change_ &= static_cast<uint8_t>(~EV_CHANGED);
    layout(true);
  }
  if (rows_change_ & EV_CHANGED) {
    rows_change_ &= static_cast<uint8_t>(~EV_CHANGED);
    layout(laid_out_ != row_count());
  }
  if (needs_slider_) attach_slider();
  ui_group_t::handler();
}

void ui_list_t::changed(uint32_t what) {
  if (what & UI_CHANGED_CONTENT) layout(false);
  if (what & UI_CHANGED_RECT) {
    layout(true);
    needs_slider_ = slider_management;
  }
  if (what & UI_CHANGED_CHILDREN) needs_slider_ = true;
  // layout() gives a button its layer only when it creates it, so a later change of the list's
  // layer must be passed on here.
  if (what & UI_CHANGED_LAYER)
    if (ui_window_t* w = get_window())
      for (int k = 0; k < row_button_count(); ++k)
        if (ui_button_t* b = row_button(k)) w->layer_change(b, layer);
  ui_group_t::changed(what);
}

// ---- rows ----

bool ui_list_t::raise(int type, int row) {
  // The record and its text pointers live only for this call, so a receiver must copy what it
  // wants to keep. For a row outside the list the texts stay null and the data 0, but the row
  // number is still sent.
  ui_list_row_param_t rp;
  if (row >= 0 && row < row_count()) {
    rp.zml = zml_rows_[row].c_str();
    rp.text = row < text_count_ ? text_rows_[row].c_str() : "";
    rp.data = row_data(row);
  }
  rp.row = row;
  ui_act_param_t p;
  p.word = static_cast<uint32_t>(row);
  p.row = row;
  p.data = &rp;
  // Calls the base version directly, so a row action does not pass through this class's own
  // action() again.
  return ui_group_t::action(this, type, &p);
}

// Empties the list without raising a deselect action. The page counts as unknown until the next
// layout, which is why select_item() tests top_ for -1.
void ui_list_t::clear() {
  for (int k = 0; k < row_button_count(); ++k)
    if (ui_button_t* b = row_button(k))
      for (const char* f : {"n_zml", "s_zml", "p_zml", "d_zml"}) b->set_field(f, "");
  lines_ = 0;
  top_ = -1;
  selected_ = -1;
  for (const evalue_def_t* d : {&evd_item_zml, &evd_item_active, &evd_item_text, &evd_item_data}) {
    // Resizing through the record's editor goes around set_field(), so the change is marked by
    // hand to make handler() lay out again.
    d->me->realloc(d, this, 0);
    evalue_mark_changed(d, this);
  }
  wide_data_.clear();
}

uintptr_t ui_list_t::row_data(int row) const {
  if (row < 0 || row >= data_count_) return 0;
  const uint32_t word = data_rows_[row];
  const size_t r = static_cast<size_t>(row);
  // The wide value counts only while its low 32 bits equal the published word. Data 0x100000005
  // publishes 5 and reads back whole; after a script writes 7 the words differ and the row reads
  // 7.
  return r < wide_data_.size() && static_cast<uint32_t>(wide_data_[r]) == word ? wide_data_[r] : word;
}

void ui_list_t::set_row_data(int row, uintptr_t data) {
  if (row < 0 || row >= data_count_) return;
  data_rows_[row] = static_cast<uint32_t>(data);
  // The wide array is grown on demand and may be shorter than the rows; row_data() falls back to
  // the published word for those past its end.
  if (wide_data_.size() < static_cast<size_t>(data_count_)) wide_data_.resize(static_cast<size_t>(data_count_));
  wide_data_[static_cast<size_t>(row)] = data;
}

// An index outside 0 to the row count appends. Parts missing from the mask get defaults: empty
// texts, active, and data 0. The index really used is returned.
int ui_list_t::insert_item(const ui_list_item_t& row, int index) {
  const int n = row_count();
  if (index < 0 || index > n) index = n;
  for (const char* f : {"item_zml", "item_active", "item_text", "item_data"}) insert_field(f, index);
  set_field("item_zml", (row.mask & LIST_ZML) ? row.zml.c_str() : "", index);
  set_field("item_active", (row.mask & LIST_ACTIVE) ? (row.active ? "true" : "false") : "true", index);
  set_field("item_text", (row.mask & LIST_TEXT) ? row.text.c_str() : "", index);
  set_field("item_data", "0", index);
  // The wide values behind the new row move up with their published words. An array that ends
  // before the index needs no shift, as set_row_data() extends it.
  if (static_cast<size_t>(index) <= wide_data_.size())
    wide_data_.insert(wide_data_.begin() + index, 0);
  set_row_data(index, (row.mask & LIST_DATA) ? row.data : 0);
  return index;
}

int ui_list_t::insert_item_after(const ui_list_item_t& row, int index) {
  return insert_item(row, index >= 0 && index < row_count() ? index + 1 : row_count());
}

// The caller sets out->mask beforehand; fields it does not name are left untouched.
bool ui_list_t::get_item(int row, ui_list_item_t* out) const {
  if (!out || row < 0 || row >= row_count()) return false;
  if (out->mask & LIST_ZML) out->zml = zml_rows_[row];
  if (out->mask & LIST_ACTIVE) out->active = row_active(row);
  if (out->mask & LIST_TEXT) out->text = row < text_count_ ? text_rows_[row] : std::string();
  if (out->mask & LIST_DATA) out->data = row_data(row);
  return true;
}

bool ui_list_t::set_item(int row, const ui_list_item_t& in) {
  if (row < 0 || row >= row_count()) return false;
  if (in.mask & LIST_ZML) set_field("item_zml", in.zml.c_str(), row);
  if (in.mask & LIST_ACTIVE) {
    // Writing the active flag of the selected row drops the selection, whatever the new value is,
    // and raises no action.
    if (row == selected_) selected_ = -1;
    set_field("item_active", in.active ? "true" : "false", row);
  }
  if (in.mask & LIST_TEXT) set_field("item_text", in.text.c_str(), row);
  if (in.mask & LIST_DATA) set_row_data(row, in.data);
  return true;
}

// Only one part is compared, tested in the order markup, active, text, data, and an empty mask
// finds nothing. A negative start begins at row 0. A null text counts as empty, which as a prefix
// matches the first row compared.
int ui_list_t::find_item(const ui_list_query_t& q, int start) const {
  const int n = row_count();
  if (start < 0) start = 0;
  if (start >= n) return -1;
  auto text_match = [&](const std::string& s) {
    const char* t = q.text ? q.text : "";
    return q.prefix ? std::strncmp(s.c_str(), t, std::strlen(t)) == 0 : s == t;
  };
  for (int r = start; r < n; ++r) {
    if (q.mask & LIST_ZML) {
      if (text_match(zml_rows_[r])) return r;
    } else if (q.mask & LIST_ACTIVE) {
      if (row_active(r) == ((q.word & 0xFF) != 0)) return r;
    } else if (q.mask & LIST_TEXT) {
      if (r < text_count_ && text_match(text_rows_[r])) return r;
    } else if (q.mask & LIST_DATA) {
      // The range test keeps a row without a data entry from matching a query for 0.
      if (r < data_count_ && row_data(r) == q.word) return r;
    } else {
      return -1;
    }
  }
  return -1;
}

// Sorts row numbers first and moves the content afterwards, because the comparator is given row
// numbers and the rows must hold still while it reads them. It has to be a consistent ordering,
// negative when a comes first. Rows that compare equal may change places.
void ui_list_t::sort(comparator_t compare) {
  const int n = row_count();
  if (n == 0) return;
  std::vector<int> order(static_cast<size_t>(n));
  std::iota(order.begin(), order.end(), 0);
  if (compare)
    std::sort(order.begin(), order.end(), [&](int a, int b) { return compare(this, a, b) < 0; });
  else
    std::sort(order.begin(), order.end(),
              [&](int a, int b) { return strcasecmp(zml_rows_[a].c_str(), zml_rows_[b].c_str()) < 0; });
  // A full copy is needed since the rows are overwritten in place. With captions b, a, c the order
  // is 1, 0, 2, and row 1 still needs the old row 0 after that was replaced.
  std::vector<ui_list_item_t> rows(static_cast<size_t>(n));
  for (int r = 0; r < n; ++r) {
    rows[static_cast<size_t>(r)].mask = LIST_ALL;
    get_item(r, &rows[static_cast<size_t>(r)]);
  }
  int moved_selection = -1;
  // Saved before the loop, as set_item() with the active bit clears selected_ when it reaches the
  // selected row.
  const int was = selected_;
  for (int i = 0; i < n; ++i) {
    const int from = order[static_cast<size_t>(i)];
    set_item(i, rows[static_cast<size_t>(from)]);
    if (from == was) moved_selection = i;
  }
  // The selection follows its content.
  selected_ = moved_selection;
  const int page = static_cast<int>(lines_ * per_line_);
  if (selected_ >= 0 && (selected_ < top_ || selected_ >= top_ + page)) scroll_to(selected_);
}

// Makes the line holding the row the first one, or shows the last full page if too few lines
// follow. Returns false for a row outside the list, and true without a layout when the row is
// already at the top.
bool ui_list_t::scroll_to(int row) {
  const int n = row_count();
  if (row < 0 || row >= n) return false;
  if (row == top_) return true;
  const bool had_focus = focused_ >= 0;
  if (had_focus) {
    raise(UI_ACT_ROW_UNFOCUS, focused_);
    // The focus belongs to a slot, not to a row, so it is held as an offset while the rows move.
    // With top_ 4 and focus on row 6 the offset is 2; when top_ becomes 5, row 7 gets the focus
    // action.
    focused_ -= top_;
  }
  const int lines = static_cast<int>(lines_), per = static_cast<int>(per_line_);
  if (per > 0 && n > lines * per) {
    const int s = (row / per) * per;
    // m is the number of lines from the target to the end, at most a page. With 10 rows, 3 per
    // line and 2 lines, row 9 gives s = 9 and m = 1, so top_ steps back one line to 6; row 4 gives
    // s = 3, m = 2 and top_ 3.
    const int m = std::min(lines, (per - s + n - 1) / per);
    top_ = s - (lines - m) * per;
  } else {
    top_ = 0;
  }
  layout(false);
  if (had_focus) {
    focused_ += top_;
    raise(UI_ACT_ROW_FOCUS, focused_);
  }
  return true;
}

// Row -1 clears the selection and raises the deselect action if there was one; other rows outside
// the list are logged and change nothing.
bool ui_list_t::select_item(int row, bool notify_) {
  if (row == -1) {
    if (selected_ >= 0) raise(UI_ACT_ROW_DESELECT, selected_);
    selected_ = -1;
    layout(false);
    return true;
  }
  if (row < -1 || row >= row_count()) {
    error("select_item: invalid index");
    return false;
  }
  // A pending size change is applied now, since the page computed below decides whether to scroll.
  // Clearing the flag saves handler() from repeating it.
  if (layout_change_ & EV_CHANGED) {
    layout_change_ &= static_cast<uint8_t>(~EV_CHANGED);
    layout(true);
  }
  if (top_ == -1) layout(true);
  const int page = static_cast<int>(lines_ * per_line_);
  // The row must be on the page before the lookup, because only a button showing it carries its
  // id.
  if (row < top_ || row >= top_ + page) scroll_to(row);
  if (ui_group_t* g = inner_group())
    if (auto* b = dynamic_cast<ui_button_t*>(entity_of_item(find_child_by_id(g, LIST_ROW_ID + row, false)))) {
      // Pressing takes the route of a user's press, where action() raises the deselect and select
      // actions; set_checked() is the quiet way.
      if (notify_)
        b->press();
      else
        b->set_checked(true);
    }
  selected_ = row;
  return true;
}

bool ui_list_t::remove_item(int row) {
  if (row < 0 || row >= row_count()) return false;
  for (const char* f : {"item_zml", "item_active", "item_text", "item_data"}) remove_field(f, row);
  if (static_cast<size_t>(row) < wide_data_.size()) wide_data_.erase(wide_data_.begin() + row);
  const int n = row_count();
  int next = -1;
  if (selected_ == row) {
    // Cleared before the next row is selected, so that no deselect action is raised for a row
    // number that now means other content.
    selected_ = -1;
    // The row that moved into the gap is chosen, or the one before it if the last was removed.
    // Removing row 4 of 5 leaves n = 4 and gives 3; removing the only row gives -1, meaning none.
    next = row < n ? row : row - 1;
  } else if (selected_ > row) {
    --selected_;
  }
  if (n == 0) {
    top_ = -1;
  } else {
    scroll_to(top_);
    if (next >= 0) select_item(next, true);
  }
  return true;
}

// ---- actions ----

bool ui_list_t::action(ui_view_t* sender, int type, ui_act_param_t* param) {
  ui_slider_t* s = slider();
  if (type == UI_ACT_SCROLL_UP || type == UI_ACT_SCROLL_DOWN) {
    if (s) {
      const int v = s->get_value();
      // The slider's limits may be given in either order, while std::clamp needs the lower one
      // first.
      const int lo = std::min(s->min, s->max), hi = std::max(s->min, s->max);
      const int to = std::clamp(type == UI_ACT_SCROLL_UP ? v - static_cast<int>(s->tick) : v + static_cast<int>(s->tick),
                                lo, hi);
      if (to != v) s->set_value(to, true);
    }
    return true;
  }
  if (s && sender == s) {
    if (type == SLIDER_ACT_VALUE) {
      // The slider's value is a line, so it is multiplied up to a row: value 2 with 3 per line
      // scrolls to row 6.
      scroll_to(static_cast<int>(per_line_) * static_cast<int>(param ? param->word : 0));
      return true;
    }
    return ui_group_t::action(sender, type, param);
  }
  if (!is_row_button(sender)) {
    // Pointer moves from children other than the row buttons stop here, so they are not taken for
    // moves over the list itself.
    if (type == UI_ACT_POINTER_MOVE && sender != this) return true;
    return ui_group_t::action(sender, type, param);
  }
  const int r = sender->get_rid() - LIST_ROW_ID;
  switch (type) {
    case UI_ACT_PRESS:
      if (selected_ >= 0) raise(UI_ACT_ROW_DESELECT, selected_);
      selected_ = r;
      return raise(UI_ACT_ROW_SELECT, r);
    case UI_ACT_FOCUS:
      focused_ = r;
      return raise(UI_ACT_ROW_FOCUS, r);
    case UI_ACT_UNFOCUS: {
      bool done = false;
      // Reports the row recorded as focused, which scroll_to() keeps up to date, and not the one
      // in the sender's id.
      if (focused_ >= 0) done = raise(UI_ACT_ROW_UNFOCUS, focused_);
      focused_ = -1;
      return done;
    }
    case UI_ACT_DOUBLE_CLICK:
      if (param && (param->word & 0x01)) return raise(UI_ACT_ROW_ACTIVATE, r);
      return true;
    case UI_ACT_POINTER_DOWN:
    case UI_ACT_POINTER_UP:
    case UI_ACT_POINTER_MOVE:
      // Pointer actions go on with the list as their sender, so the row is written into the
      // parameter to tell the receiver which one was hit.
      if (param) param->row = r;
      return ui_group_t::action(this, type, param);
    case UI_ACT_KEY_DOWN:
    case UI_ACT_KEY_UP:
      return ui_group_t::action(this, type, param);
    // Other actions of a row button count as handled and are not passed on.
    default:
      return true;
  }
}
