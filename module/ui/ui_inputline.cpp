/*
 * Edits one line of text and renders it as glyphs that fit the view. Typed and deleted characters
 * become a proposal that allowed may refuse; an accepted one is stored and then reported by
 * changed_text. Storing text clears text_built_, and the next visible handler call renders it
 * again and cuts what does not fit. The cursor is drawn live from the glyph buffers, so handler
 * has to run before draw has anything to place it by. The common variant feeds the same path with
 * style, cursor and limits from templates chosen by look.
 */
#include "ui/ui_inputline.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>

#include "base/engine_api.h"
#include "ui/ui_text.h"
#include "ui/view_ops.h"
#include "vx/lcl.h"
#include "vx/win32.h"

namespace {

const char default_style[] = "%s";
const char default_cursor[] = "_";
const bool keep_default = true;
const uint32_t no_limit = 0;
// The buffer never grows past this (its size is a 32-bit count).
const uint64_t capacity_cap = 0x80000000u;
const size_t paste_max = 2047;

const int phase0[] = {0};
const level_list_t inputline_init_list = {&entity_t::init_list, 1, phase0};
const level_list_t common_destroy_list = {&entity_t::destroy_list, 1, phase0};

template_class_t inputline_templates("/defs/ui/inp.def");
const evalue_enum_t* inputline_looks(const void*) { return inputline_templates.enumeration(); }

// Images and empty items are left out, so that a glyph's index can stand for a character's index
// in text_.
bool is_glyph(const zml_item_t* it) { return it->kind != ZML_KIND_NONE && !(it->flags & ZML_ITEM_IMAGE); }
bool word_class(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

}  // namespace

// A typed "</verbatim>" (any case) would end the wrap, so its "<" is written
// alone just before the wrap closes and opens again: it shows as typed, one
// glyph per character. The log's colour markers can stay outside the wrap.
std::string verbatim_markup(const std::string& text, bool colour_markers) {
  static const char end_tag[] = "</verbatim>";
  std::string out = "<VERBATIM>";
  size_t from = 0;
  for (size_t at = 0; at < text.size(); ++at) {
    // 11 is the length of end_tag, and the size test leaves out a tag that is cut short by the end
    // of the text.
    if (at + 11 <= text.size() && strncasecmp(text.c_str() + at, end_tag, 11) == 0) {
      out.append(text, from, at + 1 - from);
      out += "</VERBATIM><VERBATIM>";
      from = at + 1;
    } else if (colour_markers && text[at] == '\\' && at + 1 < text.size() && std::strchr("rgmy", text[at + 1])) {
      // The wrap closes before the backslash and opens after the marker letter. The extra step of
      // at, with the loop's own, passes both characters so the letter is not looked at again.
      out.append(text, from, at - from);
      out += "</VERBATIM>" + text.substr(at, 2) + "<VERBATIM>";
      from = at + 2;
      ++at;
    }
  }
  out.append(text, from, std::string::npos);
  return out + "</VERBATIM>";
}

const float ui_inputline_t::blink_period = 0.35f;
const float ui_inputline_t::repeat_delay = 0.75f;
const float ui_inputline_t::repeat_interval = 0.05f;

// The descriptions are chained backwards through prev: get_evalue_root returns evd_keep_input, the
// last one, and the chain leads from there to the fields of the view.
const evalue_def_t ui_inputline_t::evd_style = {.prev = &ui_view_t::evd_scaled,
                                                .name = "style",
                                                .def = default_style,
                                                .type = EV_DSTRING,
                                                .size = sizeof(std::string),
                                                .offset = VX_OFFSETOF(ui_inputline_t, style),
                                                .me = &me_dstring};
const evalue_def_t ui_inputline_t::evd_cursor = {.prev = &evd_style,
                                                 .name = "cursor",
                                                 .def = default_cursor,
                                                 .type = EV_DSTRING,
                                                 .size = sizeof(std::string),
                                                 .offset = VX_OFFSETOF(ui_inputline_t, cursor),
                                                 .me = &me_dstring};
// The change byte named here is the one handler tests to grow the buffer for a new limit.
const evalue_def_t ui_inputline_t::evd_limit = {.prev = &evd_cursor,
                                                .name = "limit",
                                                .def = &no_limit,
                                                .type = EV_UNSIGNED,
                                                .size = 4,
                                                .offset = VX_OFFSETOF(ui_inputline_t, limit),
                                                .change = VX_OFFSETOF(ui_inputline_t, limit_change_),
                                                .me = &me_unsigned};
const evalue_def_t ui_inputline_t::evd_keep_input = {.prev = &evd_limit,
                                                     .name = "keep_input",
                                                     .def = &keep_default,
                                                     .type = EV_BOOL,
                                                     .size = 1,
                                                     .offset = VX_OFFSETOF(ui_inputline_t, keep_input),
                                                     .me = &me_bool};

ui_inputline_t::ui_inputline_t() {
  view_flags |= UI_VF_INPUTLINE;
  input |= UI_IN_POINTER | UI_IN_KEYS | UI_IN_KEEP;
  drawing |= UI_DRAW_CACHED | UI_DRAW_LIVE;
  text_.reserve(capacity_);
}

ui_inputline_t::~ui_inputline_t() = default;

const evalue_def_t* ui_inputline_t::get_evalue_root() const { return &evd_keep_input; }
const level_list_t* ui_inputline_t::get_init_list() const { return &inputline_init_list; }

int ui_inputline_t::init(int code) {
  const int r = ui_view_t::init(code);
  // The constructor turned UI_IN_KEEP on, so it has to be taken away here, once the base init has
  // run, when keep_input is false.
  if (code == 0 && !keep_input) input &= static_cast<uint8_t>(~UI_IN_KEEP);
  return r;
}

void ui_inputline_t::clear_built() { text_built_ = cursor_built_ = sample_built_ = false; }

void ui_inputline_t::notify(uint32_t what) {
  if (what & UI_NOTIFY_REBUILD) clear_built();
  ui_view_t::notify(what);
}

void ui_inputline_t::changed(uint32_t what) {
  // Glyphs are laid out within the view's bounds, so a new rectangle makes all three buffers stale
  // just as new content does.
  if (what & (UI_CHANGED_RECT | UI_CHANGED_CONTENT)) clear_built();
  ui_view_t::changed(what);
}

// n counts the terminating zero as well. The size doubles until it is enough, so 256 with a need
// of 600 becomes 1024; the 64-bit sum cannot wrap, and capacity_ must not be 0 or the doubling
// would not end.
bool ui_inputline_t::ensure_capacity(uint32_t n) {
  if (capacity_ >= n) return true;
  uint64_t grown = capacity_;
  while (grown < n) grown *= 2;
  bool ok = grown <= capacity_cap;
  if (ok) try {
      text_.reserve(static_cast<size_t>(grown));
    } catch (const std::bad_alloc&) {
      ok = false;
    }
  if (!ok) {
    error("cannot realloc buffer to size %u (capped to %u)", static_cast<unsigned>(std::min<uint64_t>(grown, UINT32_MAX)),
          capacity_);
    // The limit falls to what the present buffer holds, less one for the terminating zero, so
    // later typing stops at the limit instead of asking for memory again.
    limit = capacity_ - 1;
    return false;
  }
  capacity_ = static_cast<uint32_t>(grown);
  return true;
}

// Replaces the text without asking allowed or sending changed_text; the editing code does both
// around this call. Text past the limit is cut, null counts as empty, and if the buffer cannot
// grow the old text and cursor stay.
void ui_inputline_t::set_text(const char* text, bool keep_cursor) {
  size_t n = text ? std::strlen(text) : 0;
  if (limit) n = std::min<size_t>(n, limit);
  if (n >= UINT32_MAX || !ensure_capacity(static_cast<uint32_t>(n + 1))) return;
  text_.assign(text ? text : "", n);
  text_built_ = false;
  cursor_ = keep_cursor ? std::min<uint32_t>(cursor_, static_cast<uint32_t>(n)) : 0;
}

void ui_inputline_t::set_cursor(uint32_t position, bool from_end) {
  const auto n = static_cast<uint32_t>(text_.size());
  if (from_end)
    cursor_ = position <= n ? n - position : 0;
  else
    cursor_ = std::min(position, n);
}

// The cursor does not move and no action is sent. A position past the end or an empty text changes
// nothing.
void ui_inputline_t::insert_text(uint32_t position, const char* text) {
  if (position > text_.size() || !text || !*text) return;
  size_t add = std::strlen(text);
  // The limit holds here too: what would pass it is left out.
  if (limit) add = text_.size() >= limit ? 0 : std::min<size_t>(add, limit - text_.size());
  if (add == 0 || !ensure_capacity(static_cast<uint32_t>(text_.size() + add + 1))) return;
  text_.insert(position, text, add);
  text_built_ = false;
}

void ui_inputline_t::reset() {
  text_.clear();
  cursor_ = 0;
  text_built_ = false;
}

bool ui_inputline_t::allowed(const std::string& proposal) {
  ui_act_param_t p;
  p.data = proposal.c_str();
  // Permission is the preset, so an edit is refused just when the action is answered and allow has
  // been set to 0; an action nobody answers lets it through.
  p.allow = 1;
  const bool answered = action(this, UI_ACT_TEXT_CHANGING, &p);
  return !(answered && p.allow == 0);
}

void ui_inputline_t::changed_text() {
  ui_act_param_t p;
  // The pointer leads into text_ itself and holds until the text is next changed.
  p.data = text_.c_str();
  action(this, UI_ACT_TEXT_CHANGED, &p);
}

bool ui_inputline_t::is_key_target() const {
  ui_window_t* w = get_window();
  if (!w) return false;
  // A view that has captured input comes before the one with focus, so a focused line does not
  // count while another view holds the capture.
  return (w->get_captured() ? w->get_captured() : w->get_focus()) == this;
}

// ---- per frame ----

bool ui_inputline_t::fits(const std::string& prefix) {
  // The prefix is rendered inside the style and fits when no item is hidden and the glyph count
  // equals the character count. Whatever was tried last stays in text_buf_, which build_text
  // relies on.
  const std::string wrapped = verbatim_markup(prefix, false);
  std::string shown;
  if (zml_is_localized()) {
    std::string buf(style.size() + wrapped.size() + 1024, '\0');
    const char* t = lcl_translate(replace_first_s(style.c_str(), wrapped).c_str(), buf.data(), buf.size());
    shown = t ? t : "";
    // The text has been translated by this point, so localisation is switched off for the one
    // render and then on again.
    zml_localized(false);
    zml_render(shown.c_str());
    zml_localized(true);
  } else {
    zml_render(replace_first_s(style.c_str(), wrapped).c_str());
  }
  zml_buffer_get(&text_buf_, false);
  int glyphs = 0;
  for (int i = 0; i < text_buf_.count(); ++i) {
    const zml_item_t* it = text_buf_.item(i);
    if (it->flags & ZML_ITEM_HIDDEN) return false;
    if (is_glyph(it)) ++glyphs;
  }
  return glyphs == static_cast<int>(prefix.size());
}

void ui_inputline_t::build_text(r_context_t* context) {
  set_markup_bounds(context, this);
  const auto len = static_cast<uint32_t>(text_.size());
  // A binary search for the longest prefix that fits, with the whole text tried first since it
  // usually ends there. hi is the shortest length known to fail and lo the longest known to fit.
  // For 10 characters of which 6 fit, n goes 10, 5, 7, 6 and stops because 7 has failed. An empty
  // prefix is accepted whatever fits says, so the loop ends.
  uint32_t lo = 0, hi = len, n = len;
  for (;;) {
    const bool ok = fits(text_.substr(0, n));
    if (!ok && n > 0) {
      hi = n;
      n = (n + lo) / 2;
      continue;
    }
    if (hi - n <= 1 || n == hi) break;
    lo = n;
    n = (n + hi) / 2;
  }
  if (n != len) {
    // Characters that do not fit are removed from the text, not just from view, and no changed
    // action is sent for it.
    text_.resize(n);
    fits(text_);
  }
  cursor_ = std::min(cursor_, n);
  // This is neither 0 (shown) nor -1 (hidden), so handler goes on to mark the layer dirty and the
  // new glyphs are drawn.
  cache_state_ = -2;
}

void ui_inputline_t::handler() {
  ui_view_t::handler();
  const double dt = vxapi::sys_get_lastdelta();
  if (!is_active()) {
    cursor_visible_ = false;
  } else if (!insert_mode_) {
    cursor_visible_ = true;
  } else {
    blink_timer_ += dt;
    // A long frame may cover several periods: 0.8 seconds from a timer at 0 toggles twice and
    // leaves 0.1. Overwrite mode does not come here and shows a steady cursor.
    while (blink_timer_ >= blink_period) {
      cursor_visible_ = !cursor_visible_;
      blink_timer_ -= blink_period;
    }
  }
  if (is_active() && repeating_) {
    if (is_key_target()) {
      repeat_timer_ -= dt;
      if (repeat_timer_ < 0) {
        // The timer is set anew rather than added to, so a slow frame gives at most one repeat.
        // The first comes after repeat_delay and the rest follow at repeat_interval.
        repeat_timer_ = repeat_interval;
        // handle_event may clear the event it is given, so it gets a copy and the stored key stays
        // good for the next repeat.
        ui_event_t again = repeat_event_;
        handle_event(&again);
      }
    } else {
      repeating_ = false;
    }
  }
  ui_window_t* window = get_window();
  if (!is_visible()) {
    // The layer is marked once on hiding, not in each hidden frame. Rendering waits as well, since
    // the return below comes before the buffers are built.
    if (cache_state_ != -1) {
      if (window) mark_layer_dirty(window, this);
      cache_state_ = -1;
    }
    return;
  }
  r_context_t* context = ui_context();
  if (!text_built_) {
    build_text(context);
    text_built_ = true;
  }
  if (!cursor_built_) {
    set_markup_bounds(context, this);
    zml_render(cursor.c_str());
    zml_buffer_get(&cursor_buf_, false);
    ui_rect_t b;
    if (cursor_buf_.get_bounds(&b)) {
      cursor_buf_.set_position(0);
      // The corner at x0, y1 moves to the origin, because draw passes that same corner of a glyph
      // as the place for the cursor.
      cursor_buf_.offset(-b.x0, -b.y1);
    }
    cursor_built_ = true;
  }
  // The sample gives draw a glyph to take position and width from while the text is empty.
  if (!sample_built_) {
    set_markup_bounds(context, this);
    zml_render(replace_first_s(style.c_str(), "Aa_").c_str());
    zml_buffer_get(&sample_buf_, false);
    sample_built_ = true;
  }
  if (cache_state_ != 0) {
    cache_state_ = 0;
    if (window) mark_layer_dirty(window, this);
  }
  if (limit_change_ & EV_CHANGED) {
    limit_change_ &= static_cast<uint8_t>(~EV_CHANGED);
    // One more than the limit leaves room for the terminating zero. Text already longer than a
    // lowered limit is not cut here.
    if (capacity_ < limit) ensure_capacity(limit + 1);
  }
}

void ui_inputline_t::zml_precache() {
  // A negative state means hidden or not yet shown, and the buffer is then left out.
  if (cache_state_ >= 0) precache_view(this, &text_buf_);
}

void ui_inputline_t::draw(r_queue_t* queue) {
  ui_window_t* w = get_window();
  if (!is_visible() || !cursor_visible_ || cursor_buf_.empty() || !w || w->get_focus() != this) return;
  const zml_buffer_t& glyphs = text_.empty() ? sample_buf_ : text_buf_;
  const zml_item_t* at = nullptr;
  const zml_item_t* last = nullptr;
  uint32_t index = 0;
  for (int i = 0; i < glyphs.count() && !at; ++i) {
    const zml_item_t* it = glyphs.item(i);
    if (!is_glyph(it)) continue;
    // The index counts glyphs alone, so images in the style do not shift the cursor. With the
    // cursor at the end no glyph matches, and the right edge and width of the last one are used
    // below.
    if (index++ == cursor_) at = it;
    last = it;
  }
  float x = 0, y = 0, width = 0;
  if (at) {
    x = at->rect.x0, y = at->rect.y1, width = at->rect.x1 - at->rect.x0;
  } else if (last && !text_.empty()) {
    x = last->rect.x1, y = last->rect.y1, width = last->rect.x1 - last->rect.x0;
  } else {
    return;
  }
  zml_item_t* first = cursor_buf_.item(0);
  const ui_rect_t kept = first->rect;
  // The cursor takes the width of the glyph it stands on, 12 for one from 40 to 52. The buffer is
  // kept between frames, so the old rectangle is put back after the flush.
  first->rect.x1 = first->rect.x0 + width;
  cursor_buf_.set_position(0);
  zml_buffer_flush(&cursor_buf_, queue, x, y);
  first->rect = kept;
}

// ---- events ----

void ui_inputline_t::place_cursor(float x, float y) {
  // A glyph under the pointer wins; failing that, the one in the same row whose centre is nearest.
  // The cursor goes in front of the glyph found, and stays where it was when there is none.
  const zml_item_t* best = nullptr;
  int best_index = -1, index = -1;
  float best_d = 0;
  for (int i = 0; i < text_buf_.count(); ++i) {
    const zml_item_t* it = text_buf_.item(i);
    if (!is_glyph(it)) continue;
    ++index;
    if (point_in_rect(it->rect, x, y)) {
      best_index = index;
      break;
    }
    // y grows upwards here, with y0 as the upper edge. A glyph wholly below the pointer ends the
    // search, which relies on rows coming from top to bottom; one wholly above it is passed over.
    if (it->rect.y0 < y) break;
    if (it->rect.y1 > y) continue;
    const float d = std::abs((it->rect.x0 + it->rect.x1) / 2 - x);
    if (!best || d < best_d) best = it, best_d = d, best_index = index;
  }
  if (best_index >= 0) cursor_ = std::min(static_cast<uint32_t>(best_index), static_cast<uint32_t>(text_.size()));
}

void ui_inputline_t::copy_to_clipboard() const {
  if (!OpenClipboard(nullptr)) return;
  EmptyClipboard();
  if (HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, text_.size() + 1)) {
    if (void* p = GlobalLock(h)) {
      std::memcpy(p, text_.c_str(), text_.size() + 1);
      GlobalUnlock(h);
      // Once SetClipboardData succeeds the memory belongs to the system, so it is freed here just
      // on failure.
      if (!SetClipboardData(CF_TEXT, h)) GlobalFree(h);
    } else {
      GlobalFree(h);
    }
  }
  CloseClipboard();
}

// The pasted text replaces the whole line instead of going in at the cursor, which then returns to
// the start.
void ui_inputline_t::paste_from_clipboard() {
  if (!OpenClipboard(nullptr)) return;
  std::string pasted;
  bool has = false;
  if (HANDLE h = GetClipboardData(CF_TEXT))
    if (const char* p = static_cast<const char*>(GlobalLock(h))) {
      // The bytes are copied out while the handle is locked, since the pointer is not valid once
      // the clipboard is closed.
      pasted.assign(p, strnlen(p, paste_max));
      GlobalUnlock(h);
      has = true;
    }
  CloseClipboard();
  if (!has) return;
  // Tabs and line breaks become spaces too, so two pasted lines stay on one line, with two spaces
  // for a carriage return and line feed.
  for (char& c : pasted)
    if (!std::isalnum(static_cast<unsigned char>(c)) && !std::ispunct(static_cast<unsigned char>(c))) c = ' ';
  // Through the window's veto like typed text.
  if (!allowed(pasted)) return;
  set_text(pasted.c_str(), false);
  changed_text();
}

void ui_inputline_t::type_char(uint8_t c) {
  if (limit && cursor_ >= limit) return;
  const char ch = static_cast<char>(c);
  // Overwriting at the end of the text has nothing to replace and goes on to the insertion below.
  if (!insert_mode_ && cursor_ < text_.size()) {
    const char old = text_[cursor_];
    text_[cursor_] = ch;
    if (!allowed(text_)) {
      // The character was written into text_ before asking, so a refusal has to put the old one
      // back.
      text_[cursor_] = old;
      return;
    }
    cursor_ = std::min<uint32_t>(cursor_ + 1, static_cast<uint32_t>(text_.size()));
    text_built_ = false;
    changed_text();
    return;
  }
  // A full line can still be overwritten, as its length stays the same. With a limit of 5 and 5
  // characters, typing at 2 works in overwrite mode and does nothing in insert mode.
  if (limit && text_.size() >= limit) return;
  std::string proposal = text_;
  proposal.insert(cursor_, 1, ch);
  if (!allowed(proposal)) return;
  set_text(proposal.c_str(), true);
  cursor_ = std::min<uint32_t>(cursor_ + 1, static_cast<uint32_t>(text_.size()));
  changed_text();
}

// A pressed key by its code; true when it is consumed.
bool ui_inputline_t::edit_key(const ui_event_t& ev) {
  const bool ctrl = ev.modifiers & UI_MOD_CTRL;
  const auto n = static_cast<uint32_t>(text_.size());
  // The cursor may stand just past the last character; that place reads as zero, which is not a
  // word character.
  auto at = [&](uint32_t i) { return i < text_.size() ? text_[i] : '\0'; };
  switch (ev.key) {
    case UI_KEY_BACKSPACE:
      if (cursor_ > 0) {
        std::string proposal = text_;
        proposal.erase(cursor_ - 1, 1);
        if (allowed(proposal)) {
          // The cursor steps back before set_text clamps it. At the end of "abc" it goes from 3 to
          // 2; clamped first, it would already be 2 and the step would take it to 1.
          cursor_ = std::min(cursor_ - 1, n);
          set_text(proposal.c_str(), true);
          changed_text();
        }
      }
      return true;
    case UI_KEY_PAD_DELETE:
    case UI_KEY_DELETE:
      if (cursor_ < n) {
        std::string proposal = text_;
        proposal.erase(cursor_, 1);
        if (allowed(proposal)) {
          set_text(proposal.c_str(), true);
          changed_text();
        }
      }
      return true;
    case UI_KEY_HOME:
      cursor_ = 0;
      return true;
    case UI_KEY_END:
      cursor_ = n;
      return true;
    case UI_KEY_LEFT:
      if (cursor_ > 0) {
        if (!ctrl) {
          --cursor_;
        } else {
          // With Ctrl the cursor moves while the character under it keeps its class: in "foo bar"
          // it goes from 6 back to 3, the space.
          const bool cls = word_class(at(cursor_));
          while (cursor_ > 0 && word_class(at(cursor_)) == cls) --cursor_;
        }
      }
      return true;
    case UI_KEY_RIGHT:
      if (cursor_ < n) {
        if (!ctrl) {
          ++cursor_;
        } else {
          // The same rule forwards: in "foo bar" from 0 to 3, and from there to 4, where the next
          // word starts.
          const bool cls = word_class(at(cursor_));
          while (cursor_ < n && word_class(at(cursor_)) == cls) ++cursor_;
        }
      }
      return true;
    case UI_KEY_INSERT:
      insert_mode_ = !insert_mode_;
      return true;
    default:
      break;
  }
  // Copy and paste come before the character test so that the letter is not typed as well. They
  // return false, which leaves the event uncleared.
  if (ctrl && ev.key == UI_KEY_C) {
    copy_to_clipboard();
    return false;
  }
  if (ctrl && ev.key == UI_KEY_V) {
    paste_from_clipboard();
    return false;
  }
  if (ev.ch == 0) return false;
  type_char(ev.ch);
  return true;
}

void ui_inputline_t::handle_event(ui_event_t* ev) {
  if (!ev) return;
  bool consumed = false;
  ui_window_t* w = get_window();
  if (w && w->get_focus() == this) {
    // Tab handling goes to the capturing view when there is one, though this line has the focus.
    ui_view_t* tab_view = w->get_captured() ? w->get_captured() : this;
    tab_view->handle_tab(ev);
  }
  if (ev->type == UI_EV_MOUSE) {
    if ((ev->buttons & UI_BUTTON_1) && ev->pressed) place_cursor(ev->x, ev->y);
  } else if (ev->type == UI_EV_KEY) {
    const uint32_t ctrl = ui_get_ctrlcallback(ev);
    // The press action is sent when the key comes up, which is what a derived line waits for to
    // take the text.
    if (ctrl & UI_CTRL_RELEASE) {
      action(this, UI_ACT_PRESS, nullptr);
      consumed = true;
    } else if (ctrl & UI_CTRL_PRESS) {
      // Enter going down: the line waits for its release.
    } else if (!ev->pressed) {
      repeating_ = false;
    } else {
      // The delay starts with the first press alone; the repeats that handler sends come through
      // here too and must not start it again.
      if (!repeating_) {
        repeating_ = true;
        repeat_event_ = *ev;
        repeat_timer_ = repeat_delay;
      }
      consumed = edit_key(*ev);
    }
  }
  ui_view_t::handle_event(ev);
  // The base has to see the event before it is cleared.
  if (consumed) ev->clear();
}

// ---- the common input line ----

template_class_t& common_inputline_templates() { return inputline_templates; }

// This and the next description name the same members as the base ones, so a value set through
// either lands in one place.
const evalue_def_t ui_common_inputline_t::evd_style_again = {.prev = &ui_inputline_t::evd_keep_input,
                                                             .name = "style",
                                                             .def = default_style,
                                                             .type = EV_DSTRING,
                                                             .flags = EVF_REDECLARE,
                                                             .size = sizeof(std::string),
                                                             .offset = VX_OFFSETOF(ui_inputline_t, style),
                                                             .me = &me_dstring};
const evalue_def_t ui_common_inputline_t::evd_cursor_again = {.prev = &evd_style_again,
                                                              .name = "cursor",
                                                              .def = default_cursor,
                                                              .type = EV_DSTRING,
                                                              .flags = EVF_REDECLARE,
                                                              .size = sizeof(std::string),
                                                              .offset = VX_OFFSETOF(ui_inputline_t, cursor),
                                                              .me = &me_dstring};
const evalue_def_t ui_common_inputline_t::evd_look = {.prev = &evd_cursor_again,
                                                      .name = "look",
                                                      .type = EV_TENUM,
                                                      .size = 4,
                                                      .offset = VX_OFFSETOF(ui_common_inputline_t, look),
                                                      .change = VX_OFFSETOF(ui_common_inputline_t, common_.look_change),
                                                      .tenum = inputline_looks,
                                                      .me = &me_tenum};

ui_common_inputline_t::ui_common_inputline_t() = default;

const evalue_def_t* ui_common_inputline_t::get_evalue_root() const { return &evd_look; }
const level_list_t* ui_common_inputline_t::get_destroy_list() const { return &common_destroy_list; }

void ui_common_inputline_t::apply() {
  const ui_template_set_t& set = inputline_templates.set();
  common_.size = template_size(set, look, false);
  if (common_.size && apply_size_flags(this, *common_.size)) changed(UI_CHANGED_RECT);
  std::optional<std::string> s = set.lookup(look, "style");
  std::optional<std::string> c = set.lookup(look, "cursor");
  // A look without its own style or cursor gets the default, so nothing stays from the look before
  // it.
  style = s ? *s : default_style;
  cursor = c ? *c : default_cursor;
  // The strings were written directly, so the glyphs made from the old ones have to be dropped
  // here.
  clear_built();
}

int ui_common_inputline_t::init(int code) {
  const int r = ui_inputline_t::init(code);
  if (code == 0 && r == 0) {
    // Taken once init has succeeded, and given back by destroy with the same code 0.
    common_.use(inputline_templates);
    apply();
    const ui_template_set_t& set = inputline_templates.set();
    // The limit and keep_input are read from the look at init and not in apply, so a later change
    // of look leaves them as they are.
    if (std::optional<std::string> l = set.lookup(look, "limit")) set_field("limit", l->c_str());
    if (std::optional<std::string> k = set.lookup(look, "keep_input")) {
      set_field("keep_input", k->c_str());
      if (!keep_input) input &= static_cast<uint8_t>(~UI_IN_KEEP);
    }
  }
  return r;
}

void ui_common_inputline_t::destroy(int code) {
  if (code == 0) common_.leave(inputline_templates);
  ui_inputline_t::destroy(code);
}

void ui_common_inputline_t::handler() {
  if (common_.look_change & EV_CHANGED) {
    common_.look_change &= static_cast<uint8_t>(~EV_CHANGED);
    // The new look is applied before the base handler runs, so its glyphs are built in the same
    // frame if the line is visible.
    apply();
  }
  ui_inputline_t::handler();
}

void ui_common_inputline_t::changed(uint32_t what) {
  // The template's size goes into the rectangle first; the base then drops the glyphs, and they
  // are laid out in the final bounds.
  if ((what & UI_CHANGED_RECT) && common_.size) apply_size_rect(this, *common_.size);
  ui_inputline_t::changed(what);
}
