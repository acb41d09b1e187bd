// The named looks of the "ui.comp.common." components: the templates of one
// definition file under "/defs/ui/", shared by every instance of a class,
// with their names as the enumeration of the class's `look` field.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vx/api_types.h"
#include "vx/evalue.h"

struct def_obj_t;
struct def_pool_t;

class ui_template_set_t {
 public:
  struct entry_t {
    char name[64];  // at most 63 characters of the template's "name"
    uint8_t index;
  };

  ui_template_set_t();
  ~ui_template_set_t();
  ui_template_set_t(const ui_template_set_t&) = delete;
  ui_template_set_t& operator=(const ui_template_set_t&) = delete;

  // Whatever the set held goes; then the file's templates, in file order. A
  // missing file gives an empty set without a word; one that does not read
  // is logged by the definition reader and gives an empty set too.
  void load(const char* file);
  void release();

  // The key's text of template index, with the caption's parts (separated
  // by "|") in place of %0, %1 ... %F, %10 ...; none when there is no such
  // template or key. At most 8,191 characters.
  std::optional<std::string> lookup(int index, const char* key, const char* caption = nullptr) const;
  // The same into out, whose capacity is kept (a text remade every time its
  // caption changes allocates nothing once out has grown); false, with out
  // as it was, when there is no such template or key.
  bool lookup_into(int index, const char* key, const char* caption, std::string& out) const;
  // The template object itself, or null.
  const def_obj_t* find(int index) const;

  const std::vector<entry_t>& entries() const { return entries_; }
  // The `look` enumeration: the entries' names, then the terminating null.
  const evalue_enum_t* list() const { return list_.data(); }
  const char* file() const { return file_.c_str(); }
  bool loaded() const { return pool_ != nullptr; }

 private:
  c_item_t* item_ = nullptr;
  const def_pool_t* pool_ = nullptr;
  std::string file_;
  std::vector<entry_t> entries_;
  std::vector<evalue_enum_t> list_;
};

// The caption substitution of lookup, on its own.
std::string substitute_caption(std::string text, const char* caption);
void substitute_caption_in(std::string& text, const char* caption);

// A component class's set and its use count: the set loads with the first
// instance past init phase 0 and is released with the last one.
class template_class_t {
 public:
  explicit template_class_t(const char* file) : file_(file) {}

  void acquire();
  void release();
  const ui_template_set_t& set() const { return set_; }
  unsigned uses() const { return uses_; }
  // The enumeration of `look`: the set's list while it is loaded; before
  // any instance needs it (a script naming a look) the names are read from
  // the file without keeping it.
  const evalue_enum_t* enumeration();

 private:
  const char* file_;
  ui_template_set_t set_;
  unsigned uses_ = 0;
  std::vector<std::string> preview_names_;
  std::vector<evalue_enum_t> preview_list_;
};

// The size keys of a template as a component applies them.
struct template_size_t {
  bool has_width = false, has_height = false, has_area = false;
  float width = 0, height = 0;
  float area[4] = {};  // "areaoff": left, right, top, bottom insets
};

// The size keys of template index (none without the template); a value
// that is not a number is left out with a log line naming file and template.
std::optional<template_size_t> template_size(const ui_template_set_t& set, int index, bool with_area);

class ui_view_t;
// The view's size flags from the keys, and true when a key is present.
bool apply_size_flags(ui_view_t* view, const template_size_t& size);
// The rectangle from "width" and "height" (bottom and left stay).
void apply_size_rect(ui_view_t* view, const template_size_t& size);
// The area inset from the rectangle by "areaoff".
void apply_area_offsets(ui_view_t* view, const template_size_t& size);

// The first "%s" of format replaced by the text, by plain replacement (no
// format conversion ever reads the text or anything else).
std::string replace_first_s(const char* format, const std::string& text);
void replace_first_s_into(const char* format, const std::string& text, std::string& out);
