// "/defs/world/prefabs.def": the prefab files, the prefab materials and the
// looks that bind a prefab to the materials of its parts.
#include "base/client_calls.h"
#include "road/engine_services.h"
#include "road/resources/def_loading.h"
#include "road/resources/resource_server.h"

namespace {

const char* const prefabs_path = "/defs/world/prefabs.def";

}  // namespace

int32_t resource_server_t::load_prefabs(bool counting) {
  def_file_t file(prefabs_path, "prefabs");
  if (!file.object()) return 0;
  if (counting) {
    counts[RS_PREFABS] = file.read_count("prefab_count");
    counts[RS_PREFAB_MATERIALS] = file.read_count("material_count");
    counts[RS_PREFAB_LOOKS] = file.read_count("look_count");
    return 0;
  }
  const int32_t n_prefabs = file.loading_count("prefab_count", counts[RS_PREFABS]);
  const int32_t n_materials = file.loading_count("material_count", counts[RS_PREFAB_MATERIALS]);
  const int32_t n_looks = file.loading_count("look_count", counts[RS_PREFAB_LOOKS]);
  int32_t bytes = 0;
  // One step per prefab and per material over the stage, as the models count theirs.
  int32_t step = 0;
  const int32_t steps = n_prefabs + n_materials;
  for (int32_t i = 0; i < n_prefabs; ++i) {
    const char* path = file.value("prefab%d", i);
    // An empty entry keeps its record zero and still counts as a step.
    if (*path) bytes += load_prefab_file(prefabs[i], path);
    loading_progress(++step, steps);
  }
  for (int32_t i = 0; i < n_materials; ++i) {
    prefab_materials[i] = material_item(def_fields_t(file.value("material%d", i), ";").field(0));
    loading_progress(++step, steps);
  }
  for (int32_t i = 0; i < n_looks; ++i) {
    const char* value = file.value("look%d", i);
    // A look the file does not give stays unfilled: -1 throughout.
    if (!*value) continue;
    prefab_look_t& look = prefab_looks[i];
    def_fields_t entries(value, "|");
    def_fields_t head(entries.field(0), ":");
    copy_text(look.name, head.field(0));
    look.prefab = head.integer(1);
    for (int e = 1; e < entries.count(); ++e) {
      def_fields_t entry(entries.field(e), ":");
      const int32_t code = parse_part_material(entry.field(0));
      if (code < 0 || code >= prefab_look_slots) {
        rs_error(prefabs_path, "look%d: part material %s has no slot; ignored", i, entry.field(0));
        continue;
      }
      look.materials[code] = entry.integer(1);
    }
  }
  return bytes;
}
