// Board windows spawned from the real board scripts of data/ui, with doubles
// of the two text components that reflect the fields the boards write:
// "ui.comp.common.text" with "value" and "ui.comp.text" with "text".
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "base/bridge_registry.h"
#include "base/class_record.h"
#include "base/view_lookup.h"
#include "vx/def.h"
#include "vx/entity.h"
#include "vx/esc.h"
#include "vx/evalue.h"

// Lets tests open the real board windows and read back what was written on them. While a
// board_ui_t lives, the registry's winsert loads a script from data, spawns its first object and
// keeps the spawn in a map under the window's item, and wremove undoes that. The group class
// serves as the window, and the two text classes publish their strings through chained field
// definitions, so that scripts and boards reach them by name. element then finds a child by id and
// returns its string.
class board_group_t : public entity_t {
 public:
  bool is_group() const override { return true; }
};

// The rectangle the scripts give; kept, not used.
class board_element_t : public entity_t {
 public:
  std::string rect;
  // This class does not override get_evalue_root; its definition is reached through the prev links
  // of the two classes derived from it.
  static const evalue_def_t evd_rect;
};
// prev joins the definitions into a chain, here to the entity's own. The offset and size must
// match the string member, because the field is reached through them. inline allows the header to
// be included in several sources.
inline const evalue_def_t board_element_t::evd_rect = {.prev = &entity_t::evd_rid,
                                                       .name = "rect",
                                                       .type = EV_DSTRING,
                                                       .size = sizeof(std::string),
                                                       .offset = VX_OFFSETOF(board_element_t, rect),
                                                       .me = &me_dstring};

class board_value_t : public board_element_t {
 public:
  // The search starts at the last definition and follows prev: value, then rect, then the entity's
  // fields.
  const evalue_def_t* get_evalue_root() const override { return &evd_value; }
  std::string value;
  static const evalue_def_t evd_value;
};
inline const evalue_def_t board_value_t::evd_value = {.prev = &evd_rect,
                                                      .name = "value",
                                                      .type = EV_DSTRING,
                                                      .size = sizeof(std::string),
                                                      .offset = VX_OFFSETOF(board_value_t, value),
                                                      .me = &me_dstring};

// Like board_value_t, but the string is published as "text"; element must therefore ask for
// another field name.
class board_text_t : public board_element_t {
 public:
  const evalue_def_t* get_evalue_root() const override { return &evd_text; }
  std::string text;
  static const evalue_def_t evd_text;
};
inline const evalue_def_t board_text_t::evd_text = {.prev = &evd_rect,
                                                    .name = "text",
                                                    .type = EV_DSTRING,
                                                    .size = sizeof(std::string),
                                                    .offset = VX_OFFSETOF(board_text_t, text),
                                                    .me = &me_dstring};

// Installs the board UI over the registry's window calls for its lifetime.
class board_ui_t {
 public:
  // The records are static because entity_register gets their addresses and they have to outlast
  // this object. Names already registered are skipped, so a later board_ui_t does not register
  // them again.
  board_ui_t() {
    static const entity_reg_t window = class_record<board_group_t>("ui.window", 0);
    static const entity_reg_t common = class_record<board_value_t>("ui.comp.common.text", 0);
    static const entity_reg_t text = class_record<board_text_t>("ui.comp.text", 0);
    for (const entity_reg_t* r : {&window, &common, &text})
      if (!entity_find_class(r->type_name)) entity_register(r);
    saved_ = *registry_ui_calls();
    // Starting from the saved calls keeps the entries other than winsert and wremove as they were.
    calls_ = saved_;
    calls_.winsert = &winsert;
    calls_.wremove = &wremove;
    set_registry_ui_calls(&calls_);
  }
  ~board_ui_t() {
    set_registry_ui_calls(&saved_);
    // Windows that nobody removed are unspawned here. The map is shared by all board_ui_t objects,
    // so one that ends takes the windows of any other with it: keep one at a time.
    for (auto& [item, s] : spawns()) esc_unspawn(&s);
    spawns().clear();
  }

  // The field of element id of a board window; "<none>" without the element.
  static std::string element(c_item_t* board, int id) {
    if (!board) return "<no board>";
    c_item_t* e = find_child_by_id(entity_of_item(board), id, false);
    if (!e) return "<none>";
    std::string out;
    // Only the element with id 140 is read through "text"; the others are read through "value".
    entity_of_item(e)->get_field(id == 140 ? "text" : "value", out);
    return out;
  }

 private:
  // Static because winsert and wremove are plain function pointers and have no object to keep the
  // map in.
  static std::map<c_item_t*, esc_spawn_t>& spawns() {
    static std::map<c_item_t*, esc_spawn_t> m;
    return m;
  }
  static c_item_t* winsert(const char*, const char*, uint32_t, const char* script, int) {
    // script is appended directly to the data directory, so it has to begin with a slash.
    std::ifstream in(std::string(KV_SOURCE_DIR "/data") + script);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    def_pool_t pool;
    if (!pool.read_from(text.data(), static_cast<uint32_t>(text.size()), script)) return nullptr;
    esc_spawn_t s;
    if (!esc_spawn_object(pool.object_at(0), script, &s) || s.entities.empty()) return nullptr;
    // The item is read before the spawn is moved into the map, as s no longer holds the entities
    // afterwards.
    c_item_t* item = s.entities[0]->get_item();
    spawns()[item] = std::move(s);
    return item;
  }
  static void wremove(c_item_t* w) {
    auto it = spawns().find(w);
    if (it == spawns().end()) return;
    // Unspawned before the erase, which destroys the spawn record this call needs; a window not in
    // the map has been ignored above.
    esc_unspawn(&it->second);
    spawns().erase(it);
  }

  registry_ui_calls_t saved_{};
  registry_ui_calls_t calls_{};
};
