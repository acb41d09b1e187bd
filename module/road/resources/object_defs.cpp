// "/defs/world/railings.def", "buildings.def", "signs.def" and "hinges.def":
// the objects the road geometry strings along edges or places on them.
#include <cmath>
#include <cstdio>
#include <string>

#include "base/client_calls.h"
#include "road/engine_services.h"
#include "road/resources/def_loading.h"
#include "road/resources/resource_server.h"
#include "vx/zsm.h"

namespace {

// Loads four definition files with one pattern: load_railings, load_buildings, load_signs and
// load_hinges each return 0 when their file gives no object, store just the table sizes when
// counting, and fill the tables otherwise. The counting pass has to run first, since the loading
// pass hands its counts to loading_count. Records that others are checked against are read first:
// building models before looks, looks before schemes, sign models before signs. The railing and
// building loaders return the sum of what their model builders report; the other two return 0.
const char* const railings_path = "/defs/world/railings.def";
const char* const buildings_path = "/defs/world/buildings.def";
const char* const signs_path = "/defs/world/signs.def";
const char* const hinges_path = "/defs/world/hinges.def";

// Box k of the bones "bmn%d" and "bmx%d", a missing bone counting as the
// origin; whether the maximum bone exists.
bool origin_box(zsm_model_t* info, int k, float size[3], float centre[3]) {
  char name[16];
  float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
  snprintf(name, sizeof name, "bmn%d", k);
  bone_origin(info, name, lo);
  snprintf(name, sizeof name, "bmx%d", k);
  const bool has_max = bone_origin(info, name, hi);
  // The size is absolute while the centre follows the signed difference, so swapped bones give the
  // same box: 2 and 6, or 6 and 2, both give size 4 and centre 4.
  for (int a = 0; a < 3; ++a) {
    size[a] = std::fabs(hi[a] - lo[a]);
    centre[a] = (hi[a] - lo[a]) * 0.5f + lo[a];
  }
  return has_max;
}

void read_sign_model(sign_model_t& s, int32_t index, const def_fields_t& f) {
  s.board_rows = f.integer(0);
  s.kind = f.integer(1);
  s.upright = f.flag(2) ? 1 : 0;
  s.flare = f.integer(3);
  // Set before the early returns, so a sign whose model fails to load, or that has no board rows,
  // reads -1 for the parts it lacks.
  for (int k = 0; k < SIGN_ROWS; ++k) s.arrow_parts[k] = s.road_parts[k] = -1;
  s.model = model_item(f.field(4));
  if (!s.model) {
    if (*f.field(4)) rs_error(signs_path, "sign_model%d: no model from %s", index, f.field(4));
    return;
  }
  vxapi::_zsm_set_static(s.model, -1);
  zsm_model_t* info = pin_model(s.model);
  if (!info) return;
  // The number works as a switch here: non-zero looks up all SIGN_ROWS rows, whatever its value.
  if (s.board_rows != 0)
    for (int k = 0; k < SIGN_ROWS; ++k) {
      char name[16];
      snprintf(name, sizeof name, "board%d", k);
      bone_origin(info, name, s.board_positions[k]);
      snprintf(name, sizeof name, "arrow%d", k);
      s.arrow_parts[k] = vxapi::zsm_part_find(info, name);
      snprintf(name, sizeof name, "road%d", k);
      s.road_parts[k] = vxapi::zsm_part_find(info, name);
    }
  origin_box(info, 0, s.box_sizes[0], s.box_centres[0]);
  // Box 0 counts even without bones, as a box of no size at the origin; box 1 needs its maximum
  // bone.
  s.box_count = origin_box(info, 1, s.box_sizes[1], s.box_centres[1]) ? 2 : 1;
  // A model with flare1 but no flare0 ends with a count of 0.
  s.flare_count = 0;
  // A second flare only after a first.
  if (bone_origin(info, "flare0", s.flare_points[0])) {
    s.flare_count = 1;
    if (bone_origin(info, "flare1", s.flare_points[1])) s.flare_count = 2;
  }
  unpin_model(s.model);
}

}  // namespace

int32_t resource_server_t::load_railings(bool counting) {
  def_file_t file(railings_path, "railings");
  if (!file.object()) return 0;
  if (counting) {
    counts[RS_RAILING_LOOKS] = file.read_count("look_count");
    counts[RS_RAILING_MODELS] = file.read_count("model_count");
    return 0;
  }
  const int32_t looks = file.loading_count("look_count", counts[RS_RAILING_LOOKS]);
  const int32_t models = file.loading_count("model_count", counts[RS_RAILING_MODELS]);
  // One counter runs through both loops: with 4 looks and 6 models, the first model reports step 5
  // of 10.
  int step = 0;
  for (int32_t i = 0; i < looks; ++i) {
    railing_look_t& look = railing_looks[i];
    def_fields_t f(file.value("look%d", i), ";");
    copy_text(look.name, f.field(0));
    look.model = f.integer(1);
    // The third field is a number that picks the material entry: 3 reads material3. Several looks
    // can share an entry.
    def_fields_t material(file.value("material%d", f.integer(2)), ";");
    look.material = material_item(material.field(0));
    look.flags = 0;
    if (material.count() == 1) look.flags |= RAILING_ONE_FIELD_MATERIAL;
    if (f.flag(3)) look.flags |= RAILING_LOOK_FLAG;
    loading_progress(++step, looks + models);
  }
  int32_t bytes = 0;
  for (int32_t i = 0; i < models; ++i) {
    bytes += build_railing_model(railing_models[i], file.value("start%d", i), file.value("center%d", i),
                                 file.value("end%d", i));
    loading_progress(++step, looks + models);
  }
  return bytes;
}

int32_t resource_server_t::load_buildings(bool counting) {
  def_file_t file(buildings_path, "buildings");
  if (!file.object()) return 0;
  if (counting) {
    counts[RS_BUILDING_MODELS] = file.read_count("model_count");
    counts[RS_BUILDING_MATERIALS] = file.read_count("material_count");
    counts[RS_BUILDING_LOOKS] = file.read_count("look_count");
    counts[RS_BUILDING_SCHEMES] = file.read_count("scheme_count");
    return 0;
  }
  const int32_t models = file.loading_count("model_count", counts[RS_BUILDING_MODELS]);
  const int32_t materials = file.loading_count("material_count", counts[RS_BUILDING_MATERIALS]);
  const int32_t looks = file.loading_count("look_count", counts[RS_BUILDING_LOOKS]);
  const int32_t schemes = file.loading_count("scheme_count", counts[RS_BUILDING_SCHEMES]);
  // Looks and schemes are not counted as steps, so progress is complete once the materials are
  // done.
  int step = 0;
  int32_t bytes = 0;
  for (int32_t i = 0; i < models; ++i) {
    def_fields_t f(file.value("model%d", i), ";");
    bytes += build_building_model(building_models[i], f.field(0));
    // The builder's failure shows as a missing block; an empty path is kept out of the log as an
    // entry without a model.
    if (*f.field(0) && !building_models[i].block) rs_error(buildings_path, "model%d: no model from %s", i, f.field(0));
    // Exactly two fields give variant 0; one field, or three, give 1.
    building_models[i].variant = f.count() == 2 ? 0 : 1;
    loading_progress(++step, models + materials);
  }
  for (int32_t i = 0; i < materials; ++i) {
    building_materials[i] = material_item(def_fields_t(file.value("material%d", i), ";").field(0));
    loading_progress(++step, models + materials);
  }
  for (int32_t i = 0; i < looks; ++i) {
    const char* value = file.value("look%d", i);
    // A look the file does not give stays unfilled: -1 throughout.
    if (!*value) continue;
    building_look_t& look = building_looks[i];
    def_fields_t f(value, ":");
    copy_text(look.name, f.field(0));
    look.model = f.integer(1);
    def_fields_t indices(f.field(2), "-");
    // Indices past LOOK_MATERIALS are dropped, yet the check against the model's parts below uses
    // the full number given.
    for (int k = 0; k < indices.count() && k < LOOK_MATERIALS; ++k) look.materials[k] = indices.integer(k);
    // A model index outside the table counts as 0 parts, so a look that lists materials for it is
    // reported as a mismatch.
    const int32_t parts = look.model >= 0 && look.model < models ? building_models[look.model].part_count : 0;
    if (parts != indices.count())
      road_error("wrong look definition (look%d). Model%d has %d parts, but look defines %d materials", i, look.model,
                 parts, indices.count());
  }
  for (int32_t i = 0; i < schemes; ++i) {
    building_scheme_t& s = building_schemes[i];
    def_fields_t f(file.value("scheme%d", i), ":");
    copy_text(s.name, f.field(0));
    def_fields_t list(f.field(1), ";");
    int stored = 0;
    // The list stops at SCHEME_LOOKS entries; longer ones lose their tail without a message.
    for (int k = 0; k < list.count() && stored < SCHEME_LOOKS; ++k) {
      const int32_t look = list.integer(k);
      if (look < 0 || look >= looks) road_error("wrong look index (scheme%d) points to invalid building look", i);
      s.looks[stored++] = look;
    }
    s.look_count = static_cast<float>(stored);
  }
  return bytes;
}

int32_t resource_server_t::load_signs(bool counting) {
  def_file_t file(signs_path, "signs");
  if (!file.object()) return 0;
  if (counting) {
    counts[RS_SIGN_MODELS] = file.read_count("sign_model_count");
    counts[RS_SIGNS] = file.read_count("sign_count");
    return 0;
  }
  const int32_t models = file.loading_count("sign_model_count", counts[RS_SIGN_MODELS]);
  const int32_t signs_n = file.loading_count("sign_count", counts[RS_SIGNS]);
  int step = 0;
  for (int32_t i = 0; i < models; ++i) {
    read_sign_model(sign_models[i], i, def_fields_t(file.value("sign_model%d", i), ";"));
    loading_progress(++step, models + signs_n);
  }
  for (int32_t i = 0; i < signs_n; ++i) {
    sign_def_t& s = signs[i];
    def_fields_t f(file.value("sign%d", i), ":");
    copy_text(s.name, f.field(0));
    s.model = f.integer(1);
    if (s.model < 0 || s.model >= models) road_error("Wrong sign look%d (model id =  %d).", i, s.model);
    def_fields_t names(f.field(2), "-");
    // A list "0-4" reads sign_material0 and sign_material4 into slots 0 and 1; names past
    // SIGN_MATERIALS are dropped.
    for (int k = 0; k < names.count() && k < SIGN_MATERIALS; ++k)
      s.materials[k] = material_item(file.value((std::string("sign_material") + names.field(k)).c_str()));
    loading_progress(++step, models + signs_n);
  }
  return 0;
}

int32_t resource_server_t::load_hinges(bool counting) {
  def_file_t file(hinges_path, "hinges");
  if (!file.object()) return 0;
  if (counting) {
    counts[RS_HINGES] = file.read_count("model_count");
    return 0;
  }
  const int32_t n = file.loading_count("model_count", counts[RS_HINGES]);
  for (int32_t i = 0; i < n; ++i) {
    hinge_def_t& h = hinges[i];
    def_fields_t f(file.value("model%d", i), ";");
    copy_text(h.name, f.field(0));
    h.model = model_item(f.field(1));
    // An entry with no path is a hinge without a model and passes silently; a path that yields
    // nothing is logged and the hinge keeps its name.
    if (!h.model && *f.field(1)) rs_error(hinges_path, "model%d: no model from %s", i, f.field(1));
    set_part_materials(h.model, f, 2);
    if (zsm_model_t* info = pin_model(h.model)) {
      float lo[3], hi[3];
      // Unlike origin_box, both bones must exist: lo and hi start unset and are read only after
      // both lookups succeed. Otherwise the box keeps the values it had before.
      if (bone_origin(info, "bmn0", lo) && bone_origin(info, "bmx0", hi)) {
        for (int a = 0; a < 3; ++a) {
          h.box_size[a] = std::fabs(hi[a] - lo[a]);
          h.box_centre[a] = (hi[a] - lo[a]) * 0.5f + lo[a];
        }
      } else {
        rs_error(hinges_path, "model%d: %s lacks the bones bmn0 and bmx0; the hinged box is empty", i, f.field(1));
      }
      unpin_model(h.model);
    }
    loading_progress(i + 1, n);
  }
  return 0;
}
