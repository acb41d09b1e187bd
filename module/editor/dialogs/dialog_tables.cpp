/*
 * Answers the dialogs' questions about table rows from the resource server. The count method maps
 * each dialog table to one of the server's record kinds, and the other lookups check their index
 * against it before they read a row. Because the count is 0 without a server, that one check also
 * keeps them from following a null server pointer. The prefab lookup goes further and condenses a
 * prefab definition into the node, light and dock facts that the prefab dialogs need.
 */
#include "editor/dialogs/dialog_tables.h"

#include "road/base_ctrl.h"
#include "road/resources/resource_server.h"
#include "base/engine_api.h"

namespace {

// Accepts a null table and a null entry alike and gives null for both, so the row counts as
// nameless and combo_fill leaves it out.
const char* item_name(c_item_t* const* table, int32_t index) {
  c_item_t* item = table ? table[index] : nullptr;
  return item ? vxapi::ci_get_name(item) : nullptr;
}

}  // namespace

// Has to stay in step with the switch in name: a table without a case here counts 0, and name then
// refuses each of its indices.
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
    // Road names are read from the road props, so the count and the name must both use that record
    // kind.
    case TABLE_ROAD_NAMES:
      return server_->count(RS_ROAD_PROPS);
    case TABLE_CITIES:
      return server_->count(RS_CITIES);
    case TABLE_RAILINGS:
      return server_->count(RS_RAILING_LOOKS);
    case TABLE_BUILDING_SCHEMES:
      return server_->count(RS_BUILDING_SCHEMES);
    case TABLE_BUILDING_LOOKS:
      return server_->count(RS_BUILDING_LOOKS);
    case TABLE_PREFAB_LOOKS:
      return server_->count(RS_PREFAB_LOOKS);
    case TABLE_MODELS:
      return server_->count(RS_MODEL_LOOKS);
    case TABLE_SIGN_MODELS:
      return server_->count(RS_SIGN_MODELS);
    case TABLE_STAMPS:
      return server_->count(RS_STAMPS);
    case TABLE_MOVER_LOOKS:
      return server_->count(RS_MOVER_LOOKS);
    case TABLE_PARTICLE_LOOKS:
      return server_->count(RS_PARTICLE_LOOKS);
    case TABLE_HINGES:
      return server_->count(RS_HINGES);
    default:
      return 0;
  }
}

const char* resource_dialog_tables_t::name(dialog_table_t table, int32_t index) const {
  // With no server the count is 0 and no index passes, which is what makes the dereference on the
  // next line possible.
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
      // The record holds a single model item, so its address is passed as a table of one entry and
      // the index is 0.
      return item_name(&s.road_models[index].model, 0);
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
    case TABLE_RAILINGS:
      return s.railing_looks[index].name;
    case TABLE_BUILDING_SCHEMES:
      return s.building_schemes[index].name;
    case TABLE_BUILDING_LOOKS:
      return s.building_looks[index].name;
    case TABLE_PREFAB_LOOKS:
      return s.prefab_looks[index].name;
    case TABLE_MODELS:
      return s.model_looks[index].name;
    case TABLE_SIGN_MODELS:
      return item_name(&s.sign_models[index].model, 0);
    case TABLE_STAMPS:
      return s.stamps[index].name;
    case TABLE_MOVER_LOOKS:
      return s.mover_looks[index].name;
    case TABLE_PARTICLE_LOOKS:
      return s.particle_looks[index].name;
    case TABLE_HINGES:
      return s.hinges[index].name;
    default:
      return nullptr;
  }
}

uint8_t resource_dialog_tables_t::road_look_flags(int32_t look) const {
  if (look < 0 || look >= count(TABLE_ROAD_LOOKS)) return 0;
  return server_->road_looks[look].flags;
}

// Follows the look to its prefab index and that index to the definition. When it returns false,
// out has not been touched, so callers start from an empty one. A null out just asks whether the
// prefab exists.
bool resource_dialog_tables_t::prefab_of_look(int32_t look, dialog_prefab_t* out) const {
  if (look < 0 || look >= count(TABLE_PREFAB_LOOKS)) return false;
  const int32_t p = server_->prefab_looks[look].prefab;
  if (p < 0 || p >= server_->count(RS_PREFABS) || !server_->prefabs) return false;
  const prefab_def_t& def = server_->prefabs[p];
  if (!out) return true;
  // Gives each node fresh defaults, so a reused out keeps no old light references. A missing node
  // array or a count of 0 or less gives no nodes, and the loops below then never read def.nodes.
  out->nodes.assign(static_cast<size_t>(def.node_count > 0 && def.nodes ? def.node_count : 0), dialog_prefab_node_t{});
  // Terrain strips are built at the nodes that have boundary points.
  for (size_t k = 0; k < out->nodes.size(); ++k)
    out->nodes[k].terrain = static_cast<uint32_t>(def.nodes[k].boundary_count > 0 ? def.nodes[k].boundary_count : 0);
  // A node's traffic-light points: the one the segment places for it (light
  // point k for node k), then any further point whose type names the node.
  for (int32_t i = 0; def.lights && i < def.light_count; ++i) {
    // With 4 nodes, light 2 belongs to node 2, while light 5 with type 1 goes to node 1 as a
    // further point.
    const int32_t node = i < def.node_count ? i : static_cast<int32_t>(def.lights[i].type);
    // Tests the size of the output list rather than node_count, because the list is empty when the
    // definition has no node array.
    if (node < 0 || node >= static_cast<int32_t>(out->nodes.size())) continue;
    int32_t* refs = out->nodes[static_cast<size_t>(node)].lights;
    // The slots fill in order of light index, and a third point for the same node is dropped.
    if (refs[0] == -1)
      refs[0] = i;
    else if (refs[1] == -1)
      refs[1] = i;
  }
  out->has_dock = prefab_has_dock_point(&def);
  return true;
}

int32_t resource_dialog_tables_t::sign_model_kind(int32_t model) const {
  if (model < 0 || model >= count(TABLE_SIGN_MODELS)) return 0;
  return server_->sign_models[model].kind;
}
