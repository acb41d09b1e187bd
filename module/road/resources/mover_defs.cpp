// "/defs/world/movers.def": mover models (static or animated) and mover
// looks with their materials, particle systems, sound and attached model.
#include <strings.h>

#include <cstdio>
#include <memory>
#include <string>

#include "base/client_calls.h"
#include "base/item_lock.h"
#include "road/engine_services.h"
#include "road/resources/def_loading.h"
#include "road/resources/resource_server.h"
#include "world/world_types.h"

namespace {

// Fills the mover model and mover look tables from one definition file in two passes. The counting
// pass stores the table sizes and adds up the material numbers of the looks; the loading pass gets
// an area for the material pointers and deals it out look by look. Models load before looks,
// because a look pins its model to compare part counts and read bone positions. A model driven by
// a behaviour file also gets a binding in mover_behaviours, held until drop_behaviours gives it
// back.
const char* const movers_path = "/defs/world/movers.def";

void read_mover_look(mover_look_t& look, int32_t index, const def_fields_t& f, const def_file_t& file,
                     c_item_t* const* models, int32_t model_count, c_item_t**& cursor, int32_t& words_left) {
  copy_text(look.name, f.field(0));
  look.model = f.integer(1);
  def_fields_t names(f.field(2), "-");
  int32_t given = names.count();
  // A look must not write past the shared area: with 3 words left, a look naming 5 materials keeps
  // the first 3. Without an area words_left is 0, so nothing is written.
  if (given > words_left) {
    rs_error(movers_path, "look%d names %d materials, but only %d were counted; %d kept", index, given, words_left,
             words_left);
    given = words_left;
  }
  look.materials = cursor;
  look.material_count = given;
  cursor += given;
  words_left -= given;
  // The numbers are parts of keys, not positions: "2-7" looks up material2 and material7.
  for (int32_t k = 0; k < given; ++k)
    look.materials[k] = material_item(file.value((std::string("material") + names.field(k)).c_str()));
  for (int p = 0; p < MOVER_PARTICLE_SYSTEMS; ++p) {
    const char* name = f.field(3 + p);
    copy_text(look.particles[p], std::string(name) == "-" ? "" : name);
  }
  look.attached_model = f.integer(6);
  if (f.count() == 8) {
    def_fields_t sound(f.field(7), "|");
    copy_text(look.sound, sound.field(0));
    // The second part of the sound field counts by its presence; its text is not read.
    look.sound_flag = sound.count() > 1 ? 1 : 0;
  }
  c_item_t* model = look.model >= 0 && look.model < model_count ? models[look.model] : nullptr;
  if (!model) {
    rs_error(movers_path, "look%d: model%d is not a loaded mover model", index, look.model);
    return;
  }
  // The part and bone lookups below need the pinned model, so they come before unpin_model.
  zsm_model_t* info = pin_model(model);
  if (!info) return;
  const int parts = vxapi::zsm_get_num_parts(info);
  if (parts != given)
    road_error("wrong mover look definition (look%d). Model%d has %d parts, but look defines %d materials", index,
               look.model, parts, given);
  for (int p = 0; p < MOVER_PARTICLE_SYSTEMS; ++p) {
    char bone[16];
    snprintf(bone, sizeof bone, "particles%d", p);
    bone_origin(info, bone, look.particle_points[p]);
  }
  bone_origin(info, "flare", look.attach_point);
  unpin_model(model);
}

}  // namespace

int32_t resource_server_t::load_movers(bool counting, c_item_t** area, int32_t area_words) {
  def_file_t file(movers_path, "movers");
  if (!file.object()) return 0;
  if (counting) {
    counts[RS_MOVER_MODELS] = file.read_count("model_count");
    counts[RS_MOVER_LOOKS] = file.read_count("look_count");
    int32_t words = 0;
    for (int32_t i = 0; i < counts[RS_MOVER_LOOKS]; ++i) {
      def_fields_t f(file.value("look%d", i), ":");
      words += def_fields_t(f.field(2), "-").count();
    }
    return words;
  }
  const int32_t models = file.loading_count("model_count", counts[RS_MOVER_MODELS]);
  const int32_t looks = file.loading_count("look_count", counts[RS_MOVER_LOOKS]);
  for (int32_t i = 0; i < models; ++i) {
    def_fields_t f(file.value("model%d", i), ";");
    c_item_t* m = model_item(f.field(0));
    mover_models[i] = m;
    if (m && f.count() >= 2 && *f.field(1)) {
      const std::string anim = f.field(1);
      // The length test keeps the subtraction from wrapping on short names and leaves a bare
      // ".zba" to animate_model. For "gate.zba", 8 long, the comparison starts at offset 4 and
      // ignores case.
      const bool behaviours = anim.size() > 4 && strcasecmp(anim.c_str() + anim.size() - 4, ".zba") == 0;
      const bool moving = behaviours ? play_behaviours(m, anim.c_str())
                                     : animate_model(m, anim.c_str(), animated_models, movers_path);
      // A model whose motion fails to start is treated like one without an animation.
      if (!moving) vxapi::_zsm_set_static(m, -1);
    } else if (m) {
      vxapi::_zsm_set_static(m, -1);
    } else if (*f.field(0)) {
      rs_error(movers_path, "model%d: no model from %s", i, f.field(0));
    }
    loading_progress(i + 1, models);
  }
  c_item_t** cursor = area;
  int32_t words_left = area ? area_words : 0;
  for (int32_t i = 0; i < looks; ++i)
    read_mover_look(mover_looks[i], i, def_fields_t(file.value("look%d", i), ":"), file, mover_models, models, cursor,
                    words_left);
  return 0;
}

// The model plays the file's behaviours one after the other, from the first.
bool resource_server_t::play_behaviours(c_item_t* inst, const char* path) {
  c_item_t* item = vxapi::mm_map(path, 0);
  // Only an item of the behaviour-file type holds a record.
  const auto* record =
      item && item->ops == &zba_item_ops ? static_cast<const zsm_info_t*>(citem_acquire(item)) : nullptr;
  if (!record) {
    if (item) vxapi::ci_dec_refs(item);
    rs_error(movers_path, "the behaviour file %s cannot be loaded", path);
    return false;
  }
  // On the heap the player keeps its address while mover_behaviours grows.
  auto binding = std::make_unique<behaviour_binding_t>();
  // Either failure undoes the steps in reverse: detach the player, release the record, drop the
  // item reference.
  if (!binding->player.attach(inst, record, path) || !binding->player.play(binding->player.behaviour_name(0))) {
    binding->player.detach();
    citem_release(item);
    vxapi::ci_dec_refs(item);
    rs_error(movers_path, "the behaviours of %s cannot be played", path);
    return false;
  }
  binding->item = item;
  binding->player.set_cycling(true);
  mover_behaviours.push_back(std::move(binding));
  animated_models.append(inst);
  return true;
}

void resource_server_t::drop_behaviours() {
  for (auto& b : mover_behaviours) {
    // The player was attached to the record, so it lets go before the record is released and the
    // reference dropped.
    b->player.detach();
    citem_release(b->item);
    vxapi::ci_dec_refs(b->item);
  }
  mover_behaviours.clear();
}
