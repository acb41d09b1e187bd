// The tables the property dialogs list, filled by a test: rows of names by
// table, road-look options and prefabs by look. Stands in for the resource
// server's tables that are not loaded in a test (or not built yet).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "editor/dialogs/dialog_tables.h"

class dialog_tables_double_t : public dialog_tables_t {
 public:
  int32_t count(dialog_table_t table) const override {
    auto it = rows.find(table);
    return it == rows.end() ? 0 : static_cast<int32_t>(it->second.size());
  }
  const char* name(dialog_table_t table, int32_t index) const override {
    auto it = rows.find(table);
    if (it == rows.end() || index < 0 || index >= static_cast<int32_t>(it->second.size())) return nullptr;
    return it->second[static_cast<size_t>(index)].c_str();
  }
  uint8_t road_look_flags(int32_t look) const override {
    auto it = look_flags.find(look);
    return it == look_flags.end() ? 0 : it->second;
  }
  bool prefab_of_look(int32_t look, dialog_prefab_t* out) const override {
    auto it = prefabs.find(look);
    if (it == prefabs.end()) return false;
    if (out) *out = it->second;
    return true;
  }

  int32_t sign_model_kind(int32_t model) const override {
    auto it = sign_kinds.find(model);
    return it == sign_kinds.end() ? 0 : it->second;
  }

  std::map<dialog_table_t, std::vector<std::string>> rows;
  std::map<int32_t, int32_t> sign_kinds;
  std::map<int32_t, uint8_t> look_flags;
  std::map<int32_t, dialog_prefab_t> prefabs;
};
