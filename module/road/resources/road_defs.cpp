// "/defs/world/roads.def": road and sidewalk materials, accessory materials,
// road looks and props, road models with their light points, decals, flares,
// traffic-light models with their lamps and bone boxes, light colours and
// the transition textures.
#include <cstdio>

#include "base/client_calls.h"
#include "base/item_lock.h"
#include "road/engine_services.h"
#include "road/resources/def_loading.h"
#include "road/resources/resource_server.h"

// Null until load_roads has read the accessory materials.
c_item_t* published_arrow_material = nullptr;

namespace {

const char* const roads_path = "/defs/world/roads.def";

struct road_counts_t {
  const char* key;
  resource_count_t kind;
};
// Both passes of load_roads walk this table, so counting and loading use the same keys. A kind
// without a row here keeps a loading count of 0 and its loop does not run.
const road_counts_t road_count_keys[] = {
    {"material_count", RS_ROAD_MATERIALS},  {"sidewalk_material_count", RS_SIDEWALK_MATERIALS},
    {"road_look_count", RS_ROAD_LOOKS},     {"road_prop_count", RS_ROAD_PROPS},
    {"road_model_count", RS_ROAD_MODELS},   {"decal_count", RS_DECALS},
    {"flare_count", RS_FLARES},             {"tr_light_model_count", RS_TRAFFIC_LIGHT_MODELS},
};

// Fields 0 to 3 are dimensions, 4 to 8 the five flags, 9 the lane count and 10 the name.
void read_road_look(road_look_t& look, const def_fields_t& f) {
  for (int k = 0; k < 4; ++k) look.dims[k] = f.real(k);
  // Bits 5 to 7 are not the file's: they keep what they held.
  uint8_t flags = look.flags & 0xE0;
  // Field 4 + k sets bit k: with only fields 4 and 6 on, the low bits come to 5.
  for (int k = 0; k < 5; ++k)
    if (f.flag(4 + k)) flags |= static_cast<uint8_t>(1u << k);
  look.flags = flags;
  look.lane_count = f.integer(9);
  copy_text(look.name, f.field(10));
}

void read_road_model(road_model_t& m, int32_t index, const def_fields_t& f) {
  m.night_decal = f.integer(0);
  m.flare = f.integer(1);
  m.box_width = f.real(2);
  m.box_depth = f.real(3);
  m.model = model_item(f.field(4));
  // Only a field that names a model is reported; an empty one is a model left out on purpose by
  // the data and passes in silence.
  if (!m.model && *f.field(4)) rs_error(roads_path, "road_model_data%d: no model from %s", index, f.field(4));
  // The model stays pinned while its bones are read and its part materials set; the unpin at the
  // end belongs to a pin that gave a model.
  zsm_model_t* info = pin_model(m.model);
  if (!info) return;
  // The slot advances only for a bone that exists, so the points are packed: without light0,
  // light1 takes the slot light0 would have had.
  for (const char* bone : {"light0", "light1"})
    if (bone_origin(info, bone, m.light_points[m.light_count])) ++m.light_count;
  set_part_materials(m.model, f, 5);
  unpin_model(m.model);
}

void read_traffic_light(traffic_light_model_t& t, int32_t index, const def_fields_t& f) {
  copy_text(t.name, f.field(0));
  t.model = model_item(f.field(1));
  if (!t.model && *f.field(1)) rs_error(roads_path, "tr_light%d: no model from %s", index, f.field(1));
  set_part_materials(t.model, f, 2);
  // Cleared before the early return, so a record whose model cannot be pinned has no heads.
  t.head_count = 0;
  zsm_model_t* info = pin_model(t.model);
  if (!info) return;
  const char* const colours[3] = {"red", "yellow", "green"};
  // The bones are named by colour and head, red0 to green0, then red1 and so on. Lamp points lie
  // in threes per head, so green1 goes to 3 * 1 + 2 = 5. Heads are counted by their red bone
  // alone.
  for (int h = 0; h < TRAFFIC_LIGHT_HEADS; ++h)
    for (int c = 0; c < 3; ++c) {
      char name[16];
      snprintf(name, sizeof name, "%s%d", colours[c], h);
      if (bone_origin(info, name, t.lamp_points[3 * h + c]) && c == 0) ++t.head_count;
    }
  t.box_count = read_bone_boxes(info, TRAFFIC_LIGHT_BOXES, t.box_sizes, t.box_centres);
  t.flags = t.head_count == 1 ? uint32_t{TRAFFIC_LIGHT_ONE_HEAD} : 0u;
  // Physics needs the complete set of bone boxes; a model with fewer gets none.
  t.physics = t.box_count == TRAFFIC_LIGHT_BOXES;
  unpin_model(t.model);
}

}  // namespace

// Called twice: the counting pass only fills counts, and the loading pass then writes the records
// by index, so the tables must have been set up for those counts in between. It returns 0 in both
// passes, and also when the file has no object.
int32_t resource_server_t::load_roads(bool counting) {
  def_file_t file(roads_path, "roads");
  if (!file.object()) return 0;
  if (counting) {
    for (const road_counts_t& c : road_count_keys) counts[c.kind] = file.read_count(c.key);
    return 0;
  }
  int32_t n[RS_COUNT_KINDS] = {};
  for (const road_counts_t& c : road_count_keys) n[c.kind] = file.loading_count(c.key, counts[c.kind]);

  // One step for each round of the loops that call progress, the 5 being the accessory materials.
  // Road looks, props, light colours and transition textures report nothing; a loop that gains or
  // loses its progress call must be matched here, or the bar ends off its total.
  const int total = n[RS_SIDEWALK_MATERIALS] + n[RS_DECALS] + n[RS_ROAD_MATERIALS] + n[RS_FLARES] +
                    n[RS_ROAD_MODELS] + 5 + n[RS_TRAFFIC_LIGHT_MODELS];
  int step = 0;
  // Raised before reporting, so the first report is 1 and the last equals the total.
  auto progress = [&] { loading_progress(++step, total); };

  for (int32_t i = 0; i < n[RS_ROAD_MATERIALS]; ++i, progress())
    road_materials[i] = material_item(file.value("material%d", i));
  for (int32_t i = 0; i < n[RS_SIDEWALK_MATERIALS]; ++i, progress())
    sidewalk_materials[i] = material_item(file.value("sidewalk%d", i));
  for (int k = 0; k < 5; ++k, progress()) acc_materials[k] = material_item(file.value("acc_material%d", k));
  // The segment drawing reads the arrow material without a server at hand.
  published_arrow_material = acc_materials[4];
  for (int32_t i = 0; i < n[RS_ROAD_LOOKS]; ++i)
    read_road_look(road_looks[i], def_fields_t(file.value("road_look_data%d", i), ";"));
  // Sign shields take their road names from these records, through board_road_name.
  for (int32_t i = 0; i < n[RS_ROAD_PROPS]; ++i) {
    def_fields_t f(file.value("road_prop_data%d", i), ";");
    copy_text(road_props[i].name, f.field(0));
    road_props[i].value = f.real(1);
  }
  for (int32_t i = 0; i < n[RS_ROAD_MODELS]; ++i, progress())
    read_road_model(road_models[i], i, def_fields_t(file.value("road_model_data%d", i), ";"));
  // Fields 0 and 1 are the extent, 2 and 3 the offset, 4 the material.
  for (int32_t i = 0; i < n[RS_DECALS]; ++i, progress()) {
    def_fields_t f(file.value("decal%d", i), ";");
    decals[i].extent[0] = f.real(0);
    decals[i].extent[1] = f.real(1);
    decals[i].offset[0] = f.real(2);
    decals[i].offset[1] = f.real(3);
    decals[i].material = material_item(f.field(4));
  }
  for (int32_t i = 0; i < n[RS_FLARES]; ++i, progress())
    flare_materials[i] = material_item(file.value("flare%d", i));
  for (int32_t i = 0; i < n[RS_TRAFFIC_LIGHT_MODELS]; ++i, progress())
    read_traffic_light(traffic_light_models[i], i, def_fields_t(file.value("tr_light%d", i), ";"));
  for (int k = 0; k < 3; ++k) light_colors[k] = material_item(file.value("tr_light_color%d", k));
  // These paths are fixed, trans0 to trans2, and not read from the def file.
  for (int k = 0; k < 3; ++k) {
    char path[64];
    snprintf(path, sizeof path, "/materials/road/trans%d.tobj", k);
    transition_textures[k] = vxapi::mm_precache(path);
    // A texture that fails to become resident is reported, but its item stays in the table.
    if (transition_textures[k] && !citem_make_resident(transition_textures[k]))
      rs_error(roads_path, "transition texture %s does not load", path);
  }
  return 0;
}
