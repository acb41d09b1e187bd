// What the property dialogs list: the rows of the world definitions' tables
// by index, and the few facts of road looks and prefabs the dialogs follow.
// The editor reads them from the resource server; tests hand in their own.
#pragma once

#include <cstdint>
#include <vector>

class resource_server_t;

enum dialog_table_t : int {
  TABLE_ROAD_LOOKS,
  TABLE_ROAD_MATERIALS,     // names are material paths
  TABLE_TERRAIN_MATERIALS,  // names are material paths
  TABLE_SIDEWALK_MATERIALS, // names are material paths
  TABLE_TERRAIN_PROFILES,
  TABLE_RAILINGS,
  TABLE_ROAD_MODELS,  // names are model paths
  TABLE_VEGETATION,
  TABLE_BUILDING_SCHEMES,
  TABLE_BUILDING_LOOKS,
  TABLE_PREFAB_LOOKS,
  TABLE_TRAFFIC_LIGHT_MODELS,
  TABLE_COMPANIES,
  TABLE_MODELS,
  TABLE_ROAD_NAMES,
  TABLE_CITIES,
  TABLE_SIGN_MODELS,  // names are model paths
  TABLE_STAMPS,
  TABLE_MOVER_LOOKS,
  TABLE_PARTICLE_LOOKS,
  TABLE_HINGES,
  TABLE_KINDS
};

struct dialog_prefab_node_t {
  uint32_t terrain = 0;            // non-zero: terrain is attached at this node
  int32_t lights[2] = {-1, -1};    // traffic-light point references, -1 none
};

struct dialog_prefab_t {
  std::vector<dialog_prefab_node_t> nodes;
  bool has_dock = false;  // a loading-dock point
};

class dialog_tables_t {
 public:
  virtual ~dialog_tables_t() = default;
  virtual int32_t count(dialog_table_t table) const = 0;
  // The row's name or path; null for a row without one.
  virtual const char* name(dialog_table_t table, int32_t index) const = 0;
  // The option byte of a road look; 0 for an index outside the table.
  virtual uint8_t road_look_flags(int32_t look) const = 0;
  // The prefab a prefab look names; false when there is none.
  virtual bool prefab_of_look(int32_t look, dialog_prefab_t* out) const = 0;
  // The kind of a sign model (1 and 2: boards with arrows); 0 for an index outside the table.
  virtual int32_t sign_model_kind(int32_t model) const = 0;
};

// The tables of a loaded resource server (null: every table empty).
class resource_dialog_tables_t : public dialog_tables_t {
 public:
  explicit resource_dialog_tables_t(const resource_server_t* server) : server_(server) {}
  int32_t count(dialog_table_t table) const override;
  const char* name(dialog_table_t table, int32_t index) const override;
  uint8_t road_look_flags(int32_t look) const override;
  bool prefab_of_look(int32_t look, dialog_prefab_t* out) const override;
  int32_t sign_model_kind(int32_t model) const override;

 private:
  const resource_server_t* server_;
};
