// The environment's look from its three definition files (the sky models
// with their materials, the sun's hourly colours, the fog of the steady sky
// states), the sky states' materials and fog, and the drawing of the sky
// and the sun.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "actors/environment/environment.h"
#include "base/engine_api.h"
#include "base/item_lock.h"
#include "base/light_values.h"
#include "road/resources/def_loading.h"
#include "vx/def.h"
#include "vx/math.h"
#include "vx/zsm.h"

namespace {

const char* const skybox_file = "/defs/world/skybox.def";
const char* const sun_file = "/defs/sun.def";
const char* const fog_file = "/defs/fog.def";

// More materials than this is no sky model but a broken count.
constexpr int max_sky_materials = 256;
// This is 1/255, so a file value of 255 becomes 1.0 and 51 becomes 0.2.
constexpr float byte_unit = 0.003921569f;

// The numbers of a value: false unless it holds at least n, each a whole
// finite number.
bool read_numbers(const char* text, int n, float* out) {
  if (!text) return false;
  const char* p = text;
  // Separators are skipped before each number, so "255, 128; 0" and "255 128 0" read alike, and
  // text after the nth number is ignored.
  for (int i = 0; i < n; ++i) {
    while (*p == ' ' || *p == '\t' || *p == ',' || *p == ';') ++p;
    char* end = nullptr;
    const double v = std::strtod(p, &end);
    // strtod leaves end at p when it finds no number, and it accepts "inf" and "nan", which
    // isfinite turns away. Earlier numbers are already in out by then, so callers read into a
    // local first.
    if (end == p || !std::isfinite(v)) return false;
    out[i] = static_cast<float>(v);
    p = end;
  }
  return true;
}

// An index below 0 means the key stands alone in the message. The text promises that the old value
// stays, so a caller must not have written it yet.
void bad_value(const entity_t* e, const char* file, const char* key, int index, const char* what) {
  if (index >= 0)
    e->error("%s: %s %d %s; the default is kept", file, key, index, what);
  else
    e->error("%s: %s %s; the default is kept", file, key, what);
}

// An RGB triple of 0 .. 255 scaled to 0 .. 1; a bad or missing one leaves out as it was.
void read_rgb(const entity_t* e, const def_obj_t* obj, const char* file, const char* key, int index, float out[3]) {
  // A line such as "10 20 x" fails after two numbers; they land in v, and out keeps its old three.
  float v[3];
  const char* text = obj->get_value(key, index);
  if (!text) return bad_value(e, file, key, index, "is missing");
  if (!read_numbers(text, 3, v)) return bad_value(e, file, key, index, "needs three numbers");
  for (int i = 0; i < 3; ++i) out[i] = v[i] * byte_unit;
}

}  // namespace

// Fills a record from one object: the first field of "model" names the model, an optional second
// one its animation, and material0, material1 and so on go onto the parts. The old contents are
// released first, so a failed load does not keep the previous model. Only a model that cannot be
// had gives false; a bad animation or material is reported and loading goes on.
bool environment_t::load_skybox_model(skybox_model_t& record, const def_obj_t* object, const char* file) {
  record.release();
  const def_fields_t model_fields(object->get_value("model"), ";");
  record.model = model_item(model_fields.field(0));
  if (!record.model) {
    error("%s: the model '%s' of %s does not load", file, model_fields.field(0), object->get_name());
    return false;
  }
  zsm_model_t* info = citem_acquire(record.model) ? vxapi::zsm_get_info(record.model) : nullptr;
  if (!info) {
    error("%s: the model '%s' of %s does not load", file, model_fields.field(0), object->get_name());
    record.release();
    return false;
  }
  // The animation is read only when there are exactly two fields; with three it is passed over
  // without a message.
  if (model_fields.count() == 2) {
    const int anim = vxapi::_zsm_anim_add_file(info, model_fields.field(1));
    zsm_adesc_t* d = anim >= 0 ? vxapi::_zsm_adesc_create(record.model, anim, 0, 0, -1) : nullptr;
    if (d) {
      vxapi::zsm_adesc_set_wspeeds(d, 2.0f, -2.0f);
      vxapi::zsm_adesc_loop_forever(d);
    } else {
      error("%s: the animation '%s' of %s cannot be played", file, model_fields.field(1), object->get_name());
    }
  }
  int count = object->get_int("material_count");
  if (count < 0 || count > max_sky_materials) {
    bad_value(this, file, "material_count", -1, "is outside 0 .. 256");
    count = 0;
  }
  char key[32];
  for (int i = 0; i < count; ++i) {
    std::snprintf(key, sizeof key, "material%d", i);
    const char* name = object->get_value(key);
    c_item_t* m = material_item(name);
    if (!m) error("%s: %s '%s' of %s is no material", file, key, name ? name : "", object->get_name());
    // A material that failed is stored as null too, so that material3 stays at index 3:
    // set_sky_state and the partN lines pick by that number.
    record.materials.push_back(m);
  }
  // Without materials the parts keep the model's own.
  if (!record.materials.empty()) {
    const int parts = vxapi::zsm_get_num_parts(info);
    for (int p = 0; p < parts; ++p) {
      // Parts beyond the list share the first material: with 3 materials and 5 parts, parts 3 and
      // 4 get material0. A null entry leaves its part as it is.
      c_item_t* m = static_cast<size_t>(p) < record.materials.size() ? record.materials[p] : record.materials[0];
      if (m) vxapi::zsm_set_material(record.model, p, m);
    }
  }
  // Ends the hold taken before info was fetched, so info must not be used below this line.
  citem_release(record.model);
  return true;
}

// Each section stands alone: if its object is missing, the members it would fill keep what they
// had. The fog tables must be read before the last block, which copies one of their rows into the
// live fog.
void environment_t::load_sky() {
  {
    const def_file_t defs(skybox_file, "skybox");
    if (const def_obj_t* sky = defs.object()) {
      skybox_model_t& record = sky_models[SKY_MODEL_SKY];
      if (load_skybox_model(record, sky, skybox_file)) {
        const int count = static_cast<int>(record.materials.size());
        zsm_model_t* info = citem_acquire(record.model) ? vxapi::zsm_get_info(record.model) : nullptr;
        char key[32];
        // Each partN line is a material index followed by part names: "2;a;b" puts material2 on
        // parts a and b, over what load_skybox_model chose. The first missing or empty line ends
        // the list, so a gap in the numbering hides the lines after it.
        for (unsigned i = 0; info; ++i) {
          std::snprintf(key, sizeof key, "part%u", i);
          const char* text = sky->get_value(key);
          if (!text || !*text) break;
          const def_fields_t fields(text, ";");
          int index = fields.integer(0);
          if (index < 0 || index >= count) {
            error("The skybox in '%s': part %d references undefined material (%d)", skybox_file, static_cast<int>(i),
                  index);
            // Index 0 stands in for a bad one; with no materials at all, m below becomes null and
            // nothing is set.
            index = 0;
          }
          c_item_t* m = count > 0 ? record.materials[index] : nullptr;
          for (int k = 1; k < fields.count() && m; ++k) {
            const int part = vxapi::zsm_part_find(info, fields.field(k));
            if (part >= 0) vxapi::zsm_set_material(record.model, part, m);
          }
        }
        if (info) citem_release(record.model);
      }
    }
  }
  // The partN lines are read for the sky alone; these two boxes keep the order of their material
  // list.
  const def_file_t reflection(skybox_file, "reflection_box");
  if (const def_obj_t* box = reflection.object()) load_skybox_model(sky_models[SKY_MODEL_REFLECTION], box, skybox_file);
  const def_file_t water(skybox_file, "water_box");
  if (const def_obj_t* box = water.object()) load_skybox_model(sky_models[SKY_MODEL_WATER], box, skybox_file);
  {
    const def_file_t defs(sun_file, "sun_data");
    if (const def_obj_t* sun = defs.object())
      for (int h = 0; h < 24; ++h) {
        read_rgb(this, sun, sun_file, "amb", h, ambient_table[h]);
        read_rgb(this, sun, sun_file, "diff", h, diffuse_table[h]);
        read_rgb(this, sun, sun_file, "spec", h, specular_table[h]);
      }
  }
  if (light) {
    // Neutral white with no direction until set_time_of_day fills in the hour. That method writes
    // only three components of each colour, so the fourth keeps this 1.0.
    for (int i = 0; i < 4; ++i) {
      light->position[i] = 0.0f;
      light->ambient[i] = light->diffuse[i] = light->specular[i] = 1.0f;
    }
  }
  {
    const def_file_t defs(fog_file, "fog_data");
    if (const def_obj_t* data = defs.object())
      for (int d = 0; d < SKY_STEADY_COUNT; ++d) {
        char key[32];
        std::snprintf(key, sizeof key, "color%d", d);
        read_rgb(this, data, fog_file, key, -1, fog_colours[d]);
        std::snprintf(key, sizeof key, "density%d", d);
        float density;
        const char* text = data->get_value(key);
        if (!text)
          bad_value(this, fog_file, key, -1, "is missing");
        else if (!read_numbers(text, 1, &density) || density < 0.0f)
          bad_value(this, fog_file, key, -1, "is no density");
        else
          fog_densities[d] = density;
      }
  }
  if (fog) {
    // A transition state has no row of its own in the fog tables, so row 0 is used; blend_sky then
    // mixes the right pair.
    const int s = sky_state >= 0 && sky_state < SKY_STEADY_COUNT ? sky_state : 0;
    fog->enabled = 1;
    fog->mode = GFX_FOG_EXP2;
    fog->start = fog->end = 0.0f;
    fog->density = fog_densities[s];
    // fog_colour holds the unlit colour; publish_colours multiplies it by the light into
    // fog->color.
    for (int i = 0; i < 3; ++i) fog_colour[i] = fog->color[i] = fog_colours[s][i];
  }
}

void environment_t::set_sky_material(c_item_t* material) {
  c_item_t* sky = sky_models[SKY_MODEL_SKY].model;
  if (!sky || !material || !citem_acquire(sky)) return;
  if (zsm_model_t* info = vxapi::zsm_get_info(sky)) {
    const int part = vxapi::zsm_part_find(info, "s0");
    if (part >= 0) vxapi::zsm_set_material(sky, part, material);
  }
  citem_release(sky);
}

// Enters a state at once and cancels a running timer. A caller that wants a timed blend must set
// blend_timer after this call, as request_weather does, and must set blend_t itself.
void environment_t::set_sky_state(int s) {
  if (s < 0 || s >= SKY_STATE_COUNT) return;
  sky_state = s;
  blend_timer = 0.0f;
  const std::vector<c_item_t*>& materials = sky_models[SKY_MODEL_SKY].materials;
  if (static_cast<size_t>(s) < materials.size()) {
    set_sky_material(materials[s]);
  } else if (sky_models[SKY_MODEL_SKY].model && !material_beyond_told_) {
    // The sky keeps the material it has.
    error("%s: the sky has no material %d", skybox_file, s);
    material_beyond_told_ = true;
  }
  // Transition states get their fog from blend_sky, which mixes two steady rows.
  if (s < SKY_STEADY_COUNT) {
    for (int i = 0; i < 3; ++i) fog_colour[i] = fog_colours[s][i];
    if (fog) fog->density = editor_mode ? 0.0f : fog_densities[s];
  }
  // sky_schedule picks these states between 21:00 and 5:59; entering one sets rain and snow to
  // zero.
  if (s >= 4 && s <= 8) {
    set_snow(0.0f);
    set_rain(0.0f);
  }
}

float environment_t::tint_factor() const {
  if (!fog) return 1.0f;
  // Thicker fog gives less tint: up to a density of 0.000015 the result is 1, at 0.00005 it is
  // 0.58, and from about 0.0000983 it is 0.
  const float f = 1.18f - 12000.0f * fog->density;
  return f < 0.0f ? 0.0f : f > 1.0f ? 1.0f : f;
}

// Kind is the index into sky_models, so an unknown one must return before the lookup. Kind 0 is
// drawn white with blend_t as its alpha, the others opaque in the light's colour.
void environment_t::draw_skybox(int kind) {
  float r = 1.0f, g = 1.0f, b = 1.0f, a = blend_t;
  if (kind == 1 || kind == 2) {
    // Keeps at least 0.3 of the light in dense fog: a tint of 0 gives 0.3, 0.5 gives 0.65 and 1
    // gives 1.
    const float f = tint_factor() * 0.7f + 0.3f;
    r = static_cast<float>(vegetation_light_colour & 0xFF) / 255.0f * f;
    g = static_cast<float>((vegetation_light_colour >> 8) & 0xFF) / 255.0f * f;
    b = static_cast<float>((vegetation_light_colour >> 16) & 0xFF) / 255.0f * f;
    a = 1.0f;
  } else if (kind != 0) {
    error("Unknown skybox model.");
    return;
  }
  if (c_item_t* model = sky_models[kind].model) world_draw_model(this, model, nullptr, pack_colour(r, g, b, a), 0);
}

void environment_t::draw_sun(int kind) {
  float halo[2] = {100.0f, 100.0f};
  // Only the disc follows sun_size_factor: sun_by_hour makes it 0 at night, 1 by day and 3 after
  // 21:00, so s runs from 0 to 99. The halo has a fixed size.
  const float s = 33.0f * sun_size_factor;
  float disc[2] = {s, s};
  float c[3];
  get_lit_colour(c);
  if (kind == 1 || kind == 2) {
    const float f = tint_factor();
    for (float& v : c) v *= f;
    if (kind == 1) {
      halo[0] = halo[1] = 200.0f;
      disc[0] *= 2.0f;
      disc[1] *= 2.0f;
    } else {
      // Kind 2 stretches both flares unevenly: at a size factor of 1 the disc goes from 33 by 33
      // to 49.5 by 82.5.
      halo[0] = 150.0f;
      halo[1] = 250.0f;
      disc[0] *= 1.5f;
      disc[1] *= 2.5f;
    }
  } else if (kind != 0) {
    error("Unknown skybox model.");
  }
  const uint32_t colour = pack_colour(c[0], c[1], c[2], 1.0f);
  float identity[16];
  matrix_set_identity(identity);
  world_add_flare(this, halo_material, identity, sun_point, halo, colour);
  world_add_flare(this, sun_material, identity, sun_point, disc, colour);
}
