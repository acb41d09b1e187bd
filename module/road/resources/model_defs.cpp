// "/defs/world/models.def": the models of model edges with their collision
// meshes, model materials, flares and looks.
#include <cstring>
#include <vector>

#include "base/client_calls.h"
#include "road/engine_services.h"
#include "road/resources/def_loading.h"
#include "road/resources/resource_server.h"
#include "vx/zsm.h"

namespace {

// Reads the definition file in two passes through one method: the counting pass only stores the
// table sizes, and the loading pass fills the tables. Each model is loaded for its geometry and
// again for its named bone points. Those points wait in a local vector until the looks are read,
// because a look receives copies of its model's points. Models are therefore loaded before looks,
// which also compare their material lists with the loaded part counts.
const char* const models_path = "/defs/world/models.def";

// The points a model hands to the looks that use it.
struct model_points_t {
  float flare[3] = {0, 0, 0};
  float no_weather[2][3] = {{0, 0, 0}, {0, 0, 0}};
};

model_points_t read_model_points(const char* path) {
  model_points_t pts;
  c_item_t* inst = model_item(path);
  if (zsm_model_t* info = pin_model(inst)) {
    bone_origin(info, "flare", pts.flare);
    // Both corners go through locals, so a lone corner leaves the zero pair in place.
    float a[3], b[3];
    // One corner alone makes no area.
    if (bone_origin(info, "noweather0", a) && bone_origin(info, "noweather1", b)) {
      std::memcpy(pts.no_weather[0], a, sizeof a);
      std::memcpy(pts.no_weather[1], b, sizeof b);
    }
    unpin_model(inst);
  }
  free_model(inst);
  return pts;
}

void read_flare(model_flare_t& flare, const def_fields_t& f) {
  flare.material = material_item(f.field(0));
  flare.size[0] = f.real(1);
  flare.size[1] = f.real(2);
  flare.flags = 0;
  // Fields 3, 4 and 5 become bits 0x01, 0x02 and 0x04: with 3 and 5 set the flags are 0x05, fixed
  // and shown by day.
  for (int k = 0; k < 3; ++k)
    if (f.flag(3 + k)) flare.flags |= static_cast<uint8_t>(1u << k);
  flare.on_time = f.real(6);
  flare.off_time = f.real(7);
  flare.extra_off_time = f.real(8);
  flare.value = f.integer(9);
}

}  // namespace

int32_t resource_server_t::load_models(bool counting) {
  def_file_t file(models_path, "models");
  if (!file.object()) return 0;
  if (counting) {
    counts[RS_MODELS] = file.read_count("model_count");
    counts[RS_MODEL_MATERIALS] = file.read_count("material_count");
    counts[RS_MODEL_LOOKS] = file.read_count("look_count");
    counts[RS_MODEL_FLARES] = file.read_count("flare_count");
    return 0;
  }
  const int32_t n_models = file.loading_count("model_count", counts[RS_MODELS]);
  const int32_t n_materials = file.loading_count("material_count", counts[RS_MODEL_MATERIALS]);
  const int32_t n_looks = file.loading_count("look_count", counts[RS_MODEL_LOOKS]);
  const int32_t n_flares = file.loading_count("flare_count", counts[RS_MODEL_FLARES]);
  const int total = n_models + n_materials;
  int step = 0;
  int32_t bytes = 0;

  std::vector<model_points_t> points(static_cast<size_t>(n_models));
  for (int32_t i = 0; i < n_models; ++i) {
    const char* path = file.value("model%d", i);
    bytes += load_collision_shapes(models[i], path);
    // The block tells whether loading worked: it is non-null even for a model with no arrays to
    // store. An empty path is passed over silently.
    if (*path && !models[i].block) rs_error(models_path, "model%d: no model from %s", i, path);
    points[i] = read_model_points(path);
    loading_progress(++step, total);
  }
  for (int32_t i = 0; i < n_materials; ++i) {
    model_materials[i] = material_item(def_fields_t(file.value("material%d", i), ";").field(0));
    loading_progress(++step, total);
  }
  for (int32_t i = 0; i < n_flares; ++i) read_flare(model_flares[i], def_fields_t(file.value("flare%d", i), ":"));
  for (int32_t i = 0; i < n_looks; ++i) {
    const char* value = file.value("look%d", i);
    // A look the file does not give stays unfilled: -1 throughout.
    if (!*value) continue;
    model_look_t& look = model_looks[i];
    def_fields_t f(value, ":");
    copy_text(look.name, f.field(0));
    look.model = f.integer(1);
    look.flare = f.integer(3);
    const char* sound = f.field(4);
    // A lone "-" or an empty field means no sound.
    if (std::strcmp(sound, "-") == 0 || !*sound) {
      look.sound[0] = 0;
      look.sound_flag = 0;
    } else {
      def_fields_t s(sound, "|");
      copy_text(look.sound, s.field(0));
      // Just the presence of a second field counts, so "x|0" sets the flag too.
      look.sound_flag = s.count() > 1 ? 1 : 0;
    }
    def_fields_t materials(f.field(2), "-");
    // Field 2 lists the materials, so "0-3-5" gives the first three visible parts materials 0, 3
    // and 5.
    for (int k = 0; k < materials.count() && k < LOOK_MATERIALS; ++k) look.materials[k] = materials.integer(k);
    // This must come before models and points are indexed below. A refused look keeps the fields
    // already read but gets no points.
    if (look.model < 0 || look.model >= n_models) {
      rs_error(models_path, "look%d: model%d is not in the model table", i, look.model);
      continue;
    }
    // A mismatch is only logged; the look stays in use with the materials it gave.
    if (models[look.model].part_count != materials.count())
      road_error("wrong model look definition (look%d). Model%d has %d parts, but look defines %d materials", i,
                 look.model, models[look.model].part_count, materials.count());
    const model_points_t& p = points[look.model];
    std::memcpy(look.flare_point, p.flare, sizeof p.flare);
    std::memcpy(look.no_weather, p.no_weather, sizeof p.no_weather);
  }
  return bytes;
}
