// "/defs/world/vegetation.def", "particles.def", "targets.def" and
// "headquarters.def".
#include <cstring>

#include "base/client_calls.h"
#include "road/engine_services.h"
#include "road/resources/def_loading.h"
#include "road/resources/resource_server.h"

namespace {

const char* const vegetation_path = "/defs/world/vegetation.def";
const char* const particles_path = "/defs/world/particles.def";
const char* const targets_path = "/defs/world/targets.def";
const char* const headquarters_path = "/defs/world/headquarters.def";

// A target or headquarters model: path, animation or "-", then part materials.
c_item_t* read_marker_model(const char* value, const char* file, int slot, vptrlist_t<c_item_t>& animated) {
  // An empty value is an empty slot: null comes back and nothing is reported. A path that yields
  // no model is reported and gives null too.
  if (!*value) return nullptr;
  def_fields_t f(value, ";");
  c_item_t* m = model_item(f.field(0));
  if (!m) {
    rs_error(file, "slot %d: no model from %s", slot, f.field(0));
    return nullptr;
  }
  set_part_materials(m, f, 2);
  const char* anim = f.field(1);
  // An empty animation field counts the same as "-": the model stays unanimated.
  if (*anim && std::strcmp(anim, "-") != 0) animate_model(m, anim, animated, file);
  return m;
}

}  // namespace

// Called once with counting set and then again to fill: the second call hands the stored count to
// loading_count and writes into vegetation_looks.
int32_t resource_server_t::load_vegetation(bool counting) {
  def_file_t file(vegetation_path, "vegetation");
  if (!file.object()) return 0;
  if (counting) {
    counts[RS_VEGETATION_LOOKS] = file.read_count("look_count");
    return 0;
  }
  const int32_t looks = file.loading_count("look_count", counts[RS_VEGETATION_LOOKS]);
  for (int32_t i = 0; i < looks; ++i) {
    vegetation_look_t& v = vegetation_looks[i];
    def_fields_t f(file.value("look%d", i), ";");
    copy_text(v.name, f.field(0));
    // A look names its sprite by number, so several looks may share one sprite line.
    const int sprite = f.integer(1);
    def_fields_t s(file.value("sprite%d", sprite), ";");
    // A missing sprite is reported but does not stop the load: the look is still filled, its
    // sprite values read from a list without fields.
    if (s.count() == 0) rs_error(vegetation_path, "look%d: sprite%d is missing", i, sprite);
    v.material = material_item(s.field(0));
    // Stored as half, so a width of 3 becomes 1.5; the height stays whole.
    v.half_width = s.real(1) * 0.5f;
    v.height = s.real(2);
    v.variants = s.integer(3);
    v.across_start = f.real(2);
    v.across_end = f.real(3);
    v.across_spacing = f.real(4);
    v.along_spacing = f.real(5);
    v.flags = 0;
    // Fields 6 to 10 become bits 0 to 4. With fields 6 and 9 set the result is 1 | 8 = 9.
    for (int k = 0; k < 5; ++k)
      if (f.flag(6 + k)) v.flags |= static_cast<uint8_t>(1u << k);
    loading_progress(i + 1, looks);
  }
  return 0;
}

int32_t resource_server_t::load_particles(bool counting) {
  def_file_t file(particles_path, "particles");
  if (!file.object()) return 0;
  if (counting) {
    counts[RS_PARTICLE_LOOKS] = file.read_count("look_count");
    return 0;
  }
  const int32_t looks = file.loading_count("look_count", counts[RS_PARTICLE_LOOKS]);
  for (int32_t i = 0; i < looks; ++i) {
    def_fields_t f(file.value("look%d", i), ";");
    // Both fields as given, leading blanks included.
    copy_text(particle_looks[i].name, f.raw(0));
    copy_text(particle_looks[i].def_name, f.raw(1));
  }
  return 0;
}

int32_t resource_server_t::load_targets() {
  def_file_t file(targets_path, "targets");
  if (!file.object()) return 0;
  // The slot number is fixed, so there is no counting call. An absent target writes null over the
  // slot.
  for (int k = 0; k < TARGET_SLOTS; ++k)
    target_models[k] = read_marker_model(file.value("target%d", k), targets_path, k, animated_models);
  return 0;
}

int32_t resource_server_t::load_headquarters() {
  def_file_t file(headquarters_path, "headquarters");
  if (!file.object()) return 0;
  for (int k = 0; k < HEADQUARTERS_LEVELS; ++k) {
    headquarters_level_t& h = headquarters[k];
    h.model = read_marker_model(file.value("level%d", k), headquarters_path, k, animated_models);
    zsm_model_t* info = pin_model(h.model);
    if (!info) continue;
    // The boxes are read between pin and unpin, because info is used only while the model is
    // pinned.
    h.box_count = read_bone_boxes(info, HEADQUARTERS_BOXES, h.box_sizes, h.box_centres);
    unpin_model(h.model);
  }
  return 0;
}
