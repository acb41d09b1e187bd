#include "editor/dialogs/dialog_tables.h"

#include "road/resources/resource_server.h"
#include "vx/item.h"

namespace {

const char* item_name(c_item_t* const* table, int32_t index) {
  c_item_t* item = table ? table[index] : nullptr;
  return item ? item->name : nullptr;
}

}  // namespace

int32_t resource_dialog_tables_t::count(dialog_table_t table) const {
  if (!server_) return 0;
  switch (table) {
    case TABLE_ROAD_LOOKS:
      return server_->count(RS_ROAD_LOOKS);
    case TABLE_ROAD_MATERIALS:
      return server_->count(RS_ROAD_MATERIALS);
    case TABLE_TERRAIN_MATERIALS:
      return server_->count(RS_TERRAIN_MATERIALS);
    case TABLE_SIDEWALK_MATERIALS:
      return server_->count(RS_SIDEWALK_MATERIALS);
    case TABLE_TERRAIN_PROFILES:
      return server_->count(RS_TERRAIN_PROFILES);
    case TABLE_ROAD_MODELS:
      return server_->count(RS_ROAD_MODELS);
    case TABLE_VEGETATION:
      return server_->count(RS_VEGETATION_LOOKS);
    case TABLE_TRAFFIC_LIGHT_MODELS:
      return server_->count(RS_TRAFFIC_LIGHT_MODELS);
    case TABLE_COMPANIES:
      return server_->count(RS_COMPANIES);
    case TABLE_ROAD_NAMES:
      return server_->count(RS_ROAD_PROPS);
    case TABLE_CITIES:
      return server_->count(RS_CITIES);
    default:
      // Later: railings, buildings, models and prefabs, with their loaders.
      return 0;
  }
}

const char* resource_dialog_tables_t::name(dialog_table_t table, int32_t index) const {
  if (index < 0 || index >= count(table)) return nullptr;
  const resource_server_t& s = *server_;
  switch (table) {
    case TABLE_ROAD_LOOKS:
      return s.road_looks[index].name;
    case TABLE_ROAD_MATERIALS:
      return item_name(s.road_materials, index);
    case TABLE_TERRAIN_MATERIALS:
      return item_name(s.terrain_materials, index);
    case TABLE_SIDEWALK_MATERIALS:
      return item_name(s.sidewalk_materials, index);
    case TABLE_TERRAIN_PROFILES:
      return s.terrain_profiles[index].name;
    case TABLE_ROAD_MODELS:
      return s.road_models[index].model ? s.road_models[index].model->name : nullptr;
    case TABLE_VEGETATION:
      return s.vegetation_looks[index].name;
    case TABLE_TRAFFIC_LIGHT_MODELS:
      return s.traffic_light_models[index].name;
    case TABLE_COMPANIES:
      return s.companies[index].name;
    case TABLE_ROAD_NAMES:
      return s.road_props[index].name;
    case TABLE_CITIES:
      return s.cities[index].name;
    default:
      return nullptr;
  }
}

uint8_t resource_dialog_tables_t::road_look_flags(int32_t look) const {
  if (look < 0 || look >= count(TABLE_ROAD_LOOKS)) return 0;
  return server_->road_looks[look].flags;
}

bool resource_dialog_tables_t::prefab_of_look(int32_t, dialog_prefab_t*) const {
  // Later: the prefab definitions, with their loader.
  return false;
}
