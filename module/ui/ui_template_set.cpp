/*
 * Reads the "template" objects of a definition file and hands out their texts and sizes by index.
 * `load()` holds the file's item and pool until `release()` and builds a name list ended by a null
 * entry; `template_class_t` shares one such set among counted users. The lookups copy a text,
 * limit its length and fill in caption parts. The size functions first parse a template into a
 * `template_size_t`, which the apply functions then write into a view.
 */
#include "ui/ui_template_set.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/engine_api.h"
#include "base/item_lock.h"
#include "vx/def.h"
#include "vx/text.h"
#include "vx/ui.h"
#include "vx/vfs.h"

namespace {

constexpr size_t max_text = 8191;

const char template_type[] = "template";

void cut(std::string& text) {
  if (text.size() > max_text) text.resize(max_text);
}

}  // namespace

// The list has its closing entry even when nothing is loaded, so it can be walked at any time.
ui_template_set_t::ui_template_set_t() : list_{{nullptr, 0}} {}

ui_template_set_t::~ui_template_set_t() { release(); }

// The name is kept even if loading fails. When the pool cannot be acquired, `item_` stays set so
// that the later `release()` still drops its reference.
void ui_template_set_t::load(const char* file) {
  release();
  file_ = file ? file : "";
  vfs_stat_t st{};
  // The resource manager would warn about a missing file; a set without
  // its file is an ordinary case.
  if (!file || !vxapi::vfs_stat(file, &st)) return;
  item_ = vxapi::mm_precache(file);
  if (!item_) return;
  pool_ = static_cast<const def_pool_t*>(citem_acquire(item_));
  if (!pool_) return;
  for (int i = 0; const def_obj_t* t = pool_->find(template_type, i); ++i) {
    entry_t e{};
    // A template without a name keeps an empty one and still gets an entry, so that positions in
    // the list match the indices in the pool.
    if (const char* name = t->get_value("name")) v_stpncpy(e.name, name, sizeof e.name);
    e.index = static_cast<uint8_t>(i);
    entries_.push_back(e);
  }
  list_.clear();
  // A second pass is needed because the list points at the names inside `entries_`, and these
  // would move while the vector grows.
  for (size_t i = 0; i < entries_.size(); ++i) list_.push_back({entries_[i].name, static_cast<int>(i)});
  list_.push_back({nullptr, 0});
}

// The pool is given back before the item's reference is dropped. Cleared pointers make a second
// call harmless, and name pointers taken from the list are invalid afterwards.
void ui_template_set_t::release() {
  if (pool_) citem_release(item_);
  if (item_) vxapi::ci_dec_refs(item_);
  item_ = nullptr;
  pool_ = nullptr;
  entries_.clear();
  list_.assign(1, {nullptr, 0});
}

const def_obj_t* ui_template_set_t::find(int index) const {
  if (!pool_ || index < 0) return nullptr;
  return pool_->find(template_type, index);
}

std::optional<std::string> ui_template_set_t::lookup(int index, const char* key, const char* caption) const {
  std::string text;
  if (!lookup_into(index, key, caption, text)) return std::nullopt;
  return text;
}

// `out` is left untouched when the template or the key is missing. A null caption leaves the
// placeholders in the text.
bool ui_template_set_t::lookup_into(int index, const char* key, const char* caption, std::string& out) const {
  const def_obj_t* t = find(index);
  const char* value = t ? t->get_value(key) : nullptr;
  if (!value) return false;
  out.assign(value);
  cut(out);
  if (caption) substitute_caption_in(out, caption);
  return true;
}

std::string substitute_caption(std::string text, const char* caption) {
  substitute_caption_in(text, caption);
  return text;
}

// Parts are split at '|' and numbered with one upper-case hex digit: "Play|Exit" turns "%0 - %1"
// into "Play - Exit", and the eleventh part is %A. An empty part in the middle keeps its number,
// while a bar at the very end adds none.
void substitute_caption_in(std::string& text, const char* caption) {
  unsigned parts = 0;
  for (const char* at = caption; at && *at; ++parts) {
    const char* bar = std::strchr(at, '|');
    const size_t value_len = bar ? static_cast<size_t>(bar - at) : std::strlen(at);
    char mark[16];
    std::snprintf(mark, sizeof mark, "%%%X", parts);
    const size_t mark_len = std::strlen(mark);
    // Left to right, going on after each replacement, so that a part is not
    // searched again for its own placeholder.
    for (size_t pos = text.find(mark); pos != std::string::npos; pos = text.find(mark, pos + value_len)) {
      text.replace(pos, mark_len, at, value_len);
      if (text.size() > max_text) {
        cut(text);
        break;
      }
    }
    at = bar ? bar + 1 : nullptr;
  }
  // A placeholder the caption has no part for stays blank rather than reaching the screen as "%3".
  if (!caption) return;
  auto digit = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1; };
  // With two parts, "%3" is removed. A percent sign before another character, or at the end as in
  // "100%", stays. After a removal the search goes on at the same place, as the following text has
  // moved up.
  for (size_t pos = text.find('%'); pos != std::string::npos && pos + 1 < text.size(); pos = text.find('%', pos)) {
    const int d = digit(text[pos + 1]);
    if (d >= 0 && static_cast<unsigned>(d) >= parts)
      text.erase(pos, 2);
    else
      ++pos;
  }
}

// The count rises even if the file could not be loaded, so each `acquire()` needs its `release()`.
void template_class_t::acquire() {
  if (uses_++ == 0) set_.load(file_);
}

void template_class_t::release() {
  if (uses_ == 0) return;
  if (--uses_ == 0) set_.release();
}

// Without users the file is read just for the names. They are copied because `peek` ends with this
// call, and the pointers are taken only once all copies are in place. The result holds until the
// next such call or, for a loaded set, until its release.
const evalue_enum_t* template_class_t::enumeration() {
  if (set_.loaded()) return set_.list();
  ui_template_set_t peek;
  peek.load(file_);
  preview_names_.clear();
  for (const ui_template_set_t::entry_t& e : peek.entries()) preview_names_.emplace_back(e.name);
  preview_list_.clear();
  for (size_t i = 0; i < preview_names_.size(); ++i)
    preview_list_.push_back({preview_names_[i].c_str(), static_cast<int>(i)});
  preview_list_.push_back({nullptr, 0});
  return preview_list_.data();
}

namespace {

// A real key that is there; false with a log line when it is not a number.
bool read_real(const ui_template_set_t& set, const def_obj_t* t, int index, const char* key, float* out) {
  const char* v = t->get_value(key);
  if (!v) return false;
  if (v_is_real(v)) {
    const float f = static_cast<float>(v_atof(v));
    // The test follows the narrowing to float, so a number such as 1e39, fine as a double, is
    // refused as infinite. The target keeps its old value then.
    if (std::isfinite(f)) return *out = f, true;
  }
  vxapi::error("[ui] %s: \"%s\" of template %d is not a number and is ignored", set.file(), key, index);
  return false;
}

// Accepts blanks, tabs, commas and semicolons between the numbers, so "4, 4;2 2" is valid. On
// failure some of `out4` may already be written, so callers must go by the result.
bool read_area(const ui_template_set_t& set, const def_obj_t* t, int index, float* out4) {
  const char* v = t->get_value("areaoff");
  if (!v) return false;
  std::string words(v);
  for (char& c : words)
    if (c == ',' || c == ';' || c == '\t') c = ' ';
  int n = 0;
  bool ok = true;
  for (size_t i = words.find_first_not_of(' '); ok && i != std::string::npos; i = words.find_first_not_of(' ', i)) {
    size_t j = words.find(' ', i);
    if (j == std::string::npos) j = words.size();
    const std::string w = words.substr(i, j - i);
    const float f = static_cast<float>(v_atof(w.c_str()));
    // The count is tested before the store, so a fifth word fails instead of writing past the
    // array.
    ok = n < 4 && v_is_real(w.c_str()) && std::isfinite(f);
    if (ok) out4[n++] = f;
    i = j;
  }
  if (ok && n == 4) return true;
  vxapi::error("[ui] %s: \"areaoff\" of template %d is not four numbers and is ignored", set.file(), index);
  return false;
}

}  // namespace

// Empty only when the template does not exist; absent or unreadable keys just leave their has
// flags false.
std::optional<template_size_t> template_size(const ui_template_set_t& set, int index, bool with_area) {
  const def_obj_t* t = set.find(index);
  if (!t) return std::nullopt;
  template_size_t s;
  s.has_width = read_real(set, t, index, "width", &s.width);
  s.has_height = read_real(set, t, index, "height", &s.height);
  if (with_area) s.has_area = read_area(set, t, index, s.area);
  return s;
}

// The view's flags are the inverse of the template's: a size that is given clears its "no" bit, a
// missing one sets it. The result tells whether either size is given.
bool apply_size_flags(ui_view_t* view, const template_size_t& size) {
  uint8_t f = view->size_flags;
  f = static_cast<uint8_t>(size.has_width ? f & ~UI_SIZE_NO_WIDTH : f | UI_SIZE_NO_WIDTH);
  f = static_cast<uint8_t>(size.has_height ? f & ~UI_SIZE_NO_HEIGHT : f | UI_SIZE_NO_HEIGHT);
  view->size_flags = f;
  return size.has_width || size.has_height;
}

// The left and bottom edges stay in place: with y1 at 100, a height of 30 puts the top at 130.
void apply_size_rect(ui_view_t* view, const template_size_t& size) {
  if (size.has_width) view->rect.x1 = view->rect.x0 + size.width;
  if (size.has_height) view->rect.y0 = view->rect.y1 + size.height;
}

// Insets in the order left, right, top, bottom, taken from the rectangle as it is now, so the size
// has to be applied first. A rectangle of x 10 to 110 with "5 5 2 2" gives an area of x 15 to 105.
void apply_area_offsets(ui_view_t* view, const template_size_t& size) {
  if (!size.has_area) return;
  const ui_rect_t& r = view->rect;
  view->area = {r.x0 + size.area[0], r.x1 - size.area[1], r.y0 - size.area[2], r.y1 + size.area[3]};
}

std::string replace_first_s(const char* format, const std::string& text) {
  std::string out;
  replace_first_s_into(format, text, out);
  return out;
}

// Only the first "%s" is replaced and other percent signs stay: "Delete %s? %s" with "A" gives
// "Delete A? %s". `text` must not be the same string as `out`, which is overwritten first.
void replace_first_s_into(const char* format, const std::string& text, std::string& out) {
  out.assign(format ? format : "");
  const size_t at = out.find("%s");
  if (at != std::string::npos) out.replace(at, 2, text);
  cut(out);
}
