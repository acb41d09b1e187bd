/*
 * Builds one vehicle out of its variants: build clears the old state, load_variant reads each
 * name's description and hands it to the reader for its type, and the sums and the fitness check
 * run once the last name is done. The readers leave slot numbers, bone points and part indices in
 * the model's fields, and later calls work from these. Order matters among the variants, since
 * paint works on a base and an interior that are already loaded. Wheel models sit in tables shared
 * by the vehicles, so release only gives up this vehicle's share, while parts and sounds are its
 * own.
 */
#include "base/truck_model.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "base/engine_api.h"
#include "base/item_lock.h"
#include "base/make_files.h"
#include "base/text_util.h"
#include "vx/codes.h"
#include "vx/def.h"
#include "vx/text.h"
#include "vx/zsm.h"

namespace {

// A bone's rest point in model space; false (out untouched) when it is missing.
bool bone_point(zsm_model_t* m, const char* name, orvex::vec_t* out) {
  // A null model gives -1 just as a missing bone does, so callers can pass the info of a pin that
  // failed without testing it.
  const int b = m ? vxapi::zsm_bone_find_global(m, name) : -1;
  if (b < 0) return false;
  *out = mult_zero_matrix(vxapi::zsm_bone_get_matrix(m, b));
  return true;
}

int bone_index(zsm_model_t* m, const char* name) { return m ? vxapi::zsm_bone_find_global(m, name) : -1; }
int part_index(zsm_model_t* m, const char* name) { return m ? vxapi::zsm_part_find(m, name) : -1; }

// Turns a missing key into an empty text, so callers can dereference or compare the result at
// once. The text belongs to the description and is good only while its pool stays locked.
const char* value_of(const def_obj_t& desc, const char* key) {
  const char* v = desc.get_value(key);
  return v ? v : "";
}

// A model instance pinned for one use; info is null when it cannot be had.
struct model_pin_t {
  // info stays null both for a null model and for one whose lock gives no data, so one test of
  // info covers both cases.
  explicit model_pin_t(c_item_t* model) {
    if (!model) return;
    citem_lock(lock, model);
    if (lock.data) info = vxapi::zsm_get_info(model);
  }
  // Runs for a pin that never locked anything too, so citem_unlock has to accept a lock still in
  // its default state.
  ~model_pin_t() { citem_unlock(lock); }
  // A copy would unlock the same lock a second time.
  model_pin_t(const model_pin_t&) = delete;
  model_pin_t& operator=(const model_pin_t&) = delete;
  citem_lock_t lock;
  zsm_model_t* info = nullptr;
};

// Sets a material file on a part for as long as the instance keeps it.
void set_part_material(c_item_t* model, int part, const char* path) {
  c_item_t* material = vxapi::mm_precache(path);
  if (!material) return;
  vxapi::zsm_set_material(model, part, material);
  // Gives back only the reference from mm_precache; from here on the instance alone decides how
  // long the material lives.
  vxapi::ci_dec_refs(material);
}

// Refuses zero and non-finite axes; the sign is not tested. The box sizes passed in come from
// fabs, so for them non-zero means positive.
bool finite_positive(const orvex::vec_t& v) {
  for (int i = 0; i < 3; ++i)
    if (!std::isfinite(v[i]) || v[i] == 0.0f) return false;
  return true;
}

}  // namespace

// A part owns its model instance and one reference to its flare material, so clearing the parts
// vector is enough to give up both.
truck_part_t::~truck_part_t() {
  if (model) vxapi::zsm_free(model);
  if (flares && flares->material) vxapi::ci_dec_refs(flares->material);
}

// Null for a number out of range, such as the -1 of an absent interior, and also for a slot that
// was counted but holds no part. Callers have to test the result in either case.
truck_part_t* truck_model_t::slot_part(int slot) const {
  return slot >= 0 && slot < static_cast<int>(parts.size()) ? parts[static_cast<size_t>(slot)].get() : nullptr;
}

void truck_model_t::build(const char* make_name, const char (*variants)[TRUCK_VARIANT_NAME_SIZE], int count,
                          uint32_t colour_in, const char* kind, int material_variant) {
  // Has to run before the resets: the sound handles are deleted in here, and sounds.clear() below
  // would merely forget them.
  release();
  strncpy_z(make, make_name ? make_name : "", sizeof make);
  colour = colour_in;
  interior_part = -1;
  parts.clear();
  // One slot for each name, the most that can be filled. The vector does not grow during the loop,
  // and a negative count gives no slots and no passes.
  parts.resize(static_cast<size_t>(count > 0 ? count : 0));
  part_count = 0;
  animation = nullptr;
  brace_on_part = brace_off_part = -1;
  wiper_bones[0] = wiper_bones[1] = -1;
  interior_wiper_bones[0] = interior_wiper_bones[1] = -1;
  interior_part_dr = interior_part_dl = interior_part_d = -1;
  // Stays at 100 unless an engine variant brings its own "tank".
  fuel_tank = 100.0f;
  fuel_use = 7.5e-05f;
  brakes = 0.0f;
  sounds.clear();
  sound_count = 0;
  visor = nose_shield = false;
  has_base = has_transmission = false;
  // Holds through the early return below, so a refused make leaves an empty model that is marked
  // unfit; only check_fit can clear it.
  unfit = true;

  // The make names a folder: a longer or odd name would load another one.
  if (!make_name || !is_plain_name(make_name) || std::strlen(make_name) >= sizeof make || !kind ||
      !is_plain_name(kind)) {
    vxapi::error("<truck_model_t> make '%s' of kind '%s' is not a plain name of at most %d characters",
                 make_name ? make_name : "", kind ? kind : "", TRUCK_MAKE_SIZE - 1);
    return;
  }
  for (int i = 0; i < count; ++i) {
    char name[TRUCK_VARIANT_NAME_SIZE];
    strncpy_z(name, variants[i], sizeof name);
    if (!name[0]) continue;
    // A refused variant leaves part_count as it was, so the next name takes the same slot and the
    // counted slots stay contiguous from 0.
    if (load_variant(make, name, kind, material_variant)) ++part_count;
  }

  // These pointers are set as soon as a variant names a valid wheel slot, even if its model then
  // fails to load, so the message means that no wheel was named.
  if (!front_wheel_model && !rear_wheel_model) {
    vxapi::error("no wheel make (%s) !", make);
  } else {
    // Counted once per vehicle however many wheel variants it has; the flag lets release take back
    // exactly this one.
    wheel_user = true;
    ++truck_wheel_tables.users;
  }

  // Waits for the end of the loop because a visor or nose shield variant may come after the
  // interior. The interior's own parts are hidden only when no such variant was loaded.
  if (truck_part_t* interior = slot_part(interior_part); interior && interior->model) {
    model_pin_t pin(interior->model);
    if (pin.info) {
      const int v = part_index(pin.info, "visor");
      if (v >= 0 && !visor) vxapi::zsm_part_set_visible(interior->model, v, false);
      const int n = part_index(pin.info, "n_shield");
      if (n >= 0 && !nose_shield) vxapi::zsm_part_set_visible(interior->model, n, false);
    }
  }
  handling = sum_handling();
  check_fit(kind);
}

void truck_model_t::check_fit(const char* kind) {
  // base_part keeps its number from an earlier build, so has_base decides whether it means
  // anything. The same holds for the boxes and wheel counts, which are rewritten only while a base
  // is read.
  const truck_part_t* base = has_base ? slot_part(base_part) : nullptr;
  const bool boxes = finite_positive(box_sizes[0]) && finite_positive(box_sizes[1]);
  const bool trailer = !std::strcmp(kind, "trailer");
  unfit = !base || !base->model || !boxes || wheel_point_count < 2 || (!trailer && front_wheel_point_count < 2);
}

bool truck_model_t::load_variant(const char* make_name, const char* variant, const char* kind, int material_variant) {
  if (!is_plain_name(make_name) || !is_plain_name(variant) || !is_plain_name(kind)) {
    vxapi::error("<truck_model_t> variant '%s' of make '%s' is not a plain name", variant ? variant : "",
                 make_name ? make_name : "");
    return false;
  }
  // The slot is the count so far; build raises the count only after this call returns true.
  const int slot = part_count;
  if (slot >= static_cast<int>(parts.size())) {
    vxapi::error("<truck_model_t> %s %s: no part slot left", make_name, variant);
    return false;
  }

  // Such a name points straight into the shared tables and has no description of its own:
  // "wheelf3" is front slot 3, while "wheelf12" is refused for its two digits. It returns true
  // with its part slot still null.
  if (!strncmp(variant, "wheelf", 6) || !strncmp(variant, "wheelr", 6)) {
    const char* digits = variant + 6;
    if (std::strlen(digits) != 1 || digits[0] < '0' || digits[0] >= '0' + TRUCK_WHEEL_SLOTS) {
      vxapi::error("<truck_model_t> %s %s: wheel number outside 0..%d", make_name, variant, TRUCK_WHEEL_SLOTS - 1);
      return false;
    }
    const int n = digits[0] - '0';
    c_item_t** table = variant[5] == 'f' ? truck_wheel_tables.front : truck_wheel_tables.rear;
    (variant[5] == 'f' ? front_wheel_model : rear_wheel_model) = &table[n];
    load_wheel_models(variant, table[n], n);
    // Front and rear share one number per index, so with several wheel variants the last one read
    // decides which number is used.
    wheel_number = &truck_wheel_tables.numbers[n];
    return true;
  }

  char path[MAKE_PATH_SIZE];
  if (!make_path(path, sizeof path, "/makes/%s/%s/%s/!desc.def", kind, make_name, variant)) return false;
  c_item_t* item = vxapi::mm_precache(path);
  // A variant without a description still counts and leaves a null slot, which the sums and
  // slot_part allow for.
  if (!item) return true;
  citem_lock_t lock;
  citem_lock(lock, item);
  // Leaves the reference from mm_precache to the lock. Nothing below releases item by itself, so
  // each return from here on must go through citem_unlock.
  lock.owns_ref = true;
  const auto* pool = static_cast<const def_pool_t*>(lock.data);
  if (!pool) {
    citem_unlock(lock);
    return true;
  }
  const def_obj_t* desc = pool->find("accessory");
  if (!desc) {
    vxapi::error("Unable to load def: %s %s", make_name, variant);
    citem_unlock(lock);
    return false;
  }

  // Created only after the checks above, so a variant that returns false leaves no half-read part
  // behind.
  parts[static_cast<size_t>(slot)] = std::make_unique<truck_part_t>();
  truck_part_t& part = *parts[static_cast<size_t>(slot)];
  const char* type = value_of(*desc, "type");
  part.prestige = desc->get_real("prestige");
  part.power = desc->get_real("power");
  part.maint = desc->get_real("maint");
  part.handling = desc->get_real("handling");
  // Comes before the choice by type because the pipes, interior and base readers look up bones and
  // parts in part.model, and the pipes and flares add part.offset.
  if (*value_of(*desc, "model")) {
    load_part_model(part.model, make_name, variant, desc, "model", kind, material_variant);
    desc->get_point("offset", part.offset.data());
  }

  if (!std::strcmp(type, "sounds")) {
    read_sounds(*desc, kind, variant);
  } else if (!std::strcmp(type, "noseshield")) {
    nose_shield = true;
  } else if (!std::strcmp(type, "visor")) {
    visor = true;
  } else if (!std::strcmp(type, "pipes")) {
    read_pipes(part);
  } else if (!std::strcmp(type, "wheels")) {
    read_wheels(*desc);
  } else if (!std::strcmp(type, "interior")) {
    read_interior(part, slot);
  } else if (!std::strcmp(type, "engine")) {
    fuel_tank = desc->get_real("tank");
  } else if (!std::strncmp(type, "lights", 6)) {
    // Compares six characters only, so any type that begins with "lights" lands here; without a
    // flare material it is an ordinary part.
    if (*value_of(*desc, "flare_material")) read_flares(part, *desc, kind, variant);
  } else if (!std::strcmp(type, "base")) {
    read_base(part, *desc, kind, slot);
  } else if (!std::strcmp(type, "brakes")) {
    brakes = desc->get_real("brakes");
  } else if (!std::strcmp(type, "transmission")) {
    read_transmission(part, *desc, variant, slot);
  } else if (!std::strcmp(type, "paint")) {
    read_paint(*desc, kind, variant, material_variant);
  }
  // Stays after the readers, which still use texts from desc, and desc belongs to the locked pool.
  citem_unlock(lock);
  return true;
}

void truck_model_t::load_part_model(c_item_t*& slot, const char* make_name, const char* variant,
                                    const def_obj_t* desc, const char* key, const char* kind, int material_variant) {
  if (!desc) return;
  // A slot that already holds a model keeps it and gets only the materials below. Paint relies on
  // this to recolour the base in place.
  if (!slot) {
    char path[MAKE_PATH_SIZE];
    if (!find_make_file(path, sizeof path, make_file_t::model, kind, make_name, variant, value_of(*desc, key)))
      return;
    slot = vxapi::_zsm_alloc(path, nullptr, 0, ZSM_ALLOC_LOAD);
    if (!slot) {
      vxapi::error("Unable to load model %s", path);
      return;
    }
  }
  // -1 asks for the bare model with the materials it came with.
  if (material_variant == -1) return;
  char model_path[MAKE_PATH_SIZE];
  strncpy_z(model_path, vxapi::zsm_get_model_file(slot), sizeof model_path);
  for (int i = 0;; ++i) {
    char mkey[32];
    v_snprintf0(mkey, sizeof mkey, "material%d", i);
    const char* value = desc->get_value(mkey);
    // The entries must be numbered without a gap: a missing "material1" ends the loop even if
    // "material2" exists.
    if (!value || !*value) break;
    // The first field is the part, the rest are its materials by variant. "body:red:blue" gives k
    // = 3, so variants 0 and 1 are valid, and variant 1 takes fields[2], "blue".
    const std::vector<std::string> fields = split_fields(value, ':');
    const int k = static_cast<int>(fields.size());
    // A variant below -1 has no file either: refused like one past the end.
    if (material_variant < 0 || material_variant >= k - 1) {
      vxapi::error("Wrong material variant for model %s. Valid variants are 0 - %d (passed %d)", model_path, k - 2,
                   material_variant);
      continue;
    }
    model_pin_t pin(slot);
    const int p = part_index(pin.info, fields[0].c_str());
    if (p < 0) {
      vxapi::error("Part '%s' not found in model %s", fields[0].c_str(), model_path);
      continue;
    }
    char path[MAKE_PATH_SIZE];
    if (find_make_file(path, sizeof path, make_file_t::material, kind, make_name, variant,
                       fields[static_cast<size_t>(material_variant) + 1].c_str()))
      set_part_material(slot, p, path);
  }
}

snd_handle_t* truck_model_t::load_sound(const char* kind, const char* make_name, const char* variant,
                                        const char* file, bool looped) {
  char path[MAKE_PATH_SIZE];
  if (!find_make_file(path, sizeof path, make_file_t::sound, kind, make_name, variant, file)) return nullptr;
  // Looped sounds get the current tag and one-shot sounds the world tag; the caller chooses by
  // whether the entry has more than a file name.
  if (looped) return vxapi::_snd_new(path, SND_F_POSITIONAL | SND_F_LOOP, SND_TAG_CURRENT);
  return vxapi::_snd_new(path, SND_F_POSITIONAL, SND_TAG_WORLD);
}

void truck_model_t::read_sounds(const def_obj_t& desc, const char* kind, const char* variant) {
  enum : int { MAX_SOUNDS = 256 };
  const int n = desc.get_int("snd_count");
  if (n < 0 || n > MAX_SOUNDS) {
    vxapi::error("<truck_model_t> %s %s: snd_count %d is outside 0..%d", make, variant, n, MAX_SOUNDS);
  } else {
    // A second sounds variant replaces the first one's list, so the old handles must go before
    // assign overwrites them. A count out of range leaves the earlier list alone.
    for (truck_sound_t& s : sounds)
      if (s.sound) vxapi::snd_delete(s.sound);
    sounds.assign(static_cast<size_t>(n), truck_sound_t{});
    sound_count = n;
    for (int i = 0; i < n; ++i) {
      char key[32];
      v_snprintf0(key, sizeof key, "snd%d", i);
      const std::vector<std::string> f = split_fields(value_of(desc, key), ';');
      truck_sound_t& s = sounds[static_cast<size_t>(i)];
      // Ranges need all five fields. "idle;600;0.5;2400;1.5" gives x from 600 to 2400 with a span
      // of 1800, and y from 0.5 with a span of 1.0. With two to four fields the sound still loops,
      // but its ranges stay 0.
      if (f.size() > 4) {
        s.x_from = static_cast<float>(std::atof(f[1].c_str()));
        s.y_from = static_cast<float>(std::atof(f[2].c_str()));
        s.x_to = static_cast<float>(std::atof(f[3].c_str()));
        s.y_span = static_cast<float>(std::atof(f[4].c_str())) - s.y_from;
        s.x_span = s.x_to - s.x_from;
      }
      if (!f[0].empty()) s.sound = load_sound(kind, make, variant, f[0].c_str(), f.size() > 1);
    }
  }
  // Read even when snd_count was refused, and not checked against a limit here.
  crash_sound_count = desc.get_int("snd_crash_cnt");
  skid_sound_count = desc.get_int("snd_skid_cnt");
  airbrake_sound_count = desc.get_int("snd_airbrake_cnt");
  scrape_sound_count = desc.get_int("snd_scrape_cnt");
}

void truck_model_t::read_pipes(truck_part_t& part) {
  model_pin_t pin(part.model);
  for (int i = 0; i < 2; ++i) {
    char name[16];
    v_snprintf0(name, sizeof name, "smoke%d", i);
    orvex::vec_t p;
    if (bone_point(pin.info, name, &p)) {
      // The bone lies in the part's own space; the offset moves it into the vehicle's.
      smoke_points[i] = p + part.offset;
      smoke_point_count += 1.0f;
    } else {
      smoke_points[i] = orvex::vec_t();
    }
  }
}

// Does with two indices what a pair of "wheelf" and "wheelr" variants does by name. Each index is
// checked by itself, so a bad one leaves the other axle's wheels in place, and the number follows
// the front index.
void truck_model_t::read_wheels(const def_obj_t& desc) {
  const int f = desc.get_int("wheelf_idx");
  const int r = desc.get_int("wheelr_idx");
  char key[16];
  if (f >= 0 && f < TRUCK_WHEEL_SLOTS) {
    front_wheel_model = &truck_wheel_tables.front[f];
    v_snprintf0(key, sizeof key, "wheelf%d", f);
    load_wheel_models(key, truck_wheel_tables.front[f], f);
    wheel_number = &truck_wheel_tables.numbers[f];
  } else {
    vxapi::error("<truck_model_t> %s: wheelf_idx %d is outside 0..%d", make, f, TRUCK_WHEEL_SLOTS - 1);
  }
  if (r >= 0 && r < TRUCK_WHEEL_SLOTS) {
    rear_wheel_model = &truck_wheel_tables.rear[r];
    v_snprintf0(key, sizeof key, "wheelr%d", r);
    load_wheel_models(key, truck_wheel_tables.rear[r], r);
  } else {
    vxapi::error("<truck_model_t> %s: wheelr_idx %d is outside 0..%d", make, r, TRUCK_WHEEL_SLOTS - 1);
  }
}

void truck_model_t::read_interior(truck_part_t& part, int slot) {
  interior_part = slot;
  model_pin_t pin(part.model);
  static const char* const gauges[6] = {"sw", "h_rpm", "h_mph", "h_brake", "h_fuel", "cc"};
  // The order of the names fixes the meaning of indices[0] to indices[5], so a new gauge may only
  // go at the end. A missing bone gives -1.
  for (int i = 0; i < 6; ++i) part.indices[i] = bone_index(pin.info, gauges[i]);
  interior_wiper_bones[0] = bone_index(pin.info, "wiper0");
  interior_wiper_bones[1] = bone_index(pin.info, "wiper1");
  interior_part_dl = part_index(pin.info, "dl");
  interior_part_dr = part_index(pin.info, "dr");
  interior_part_d = part_index(pin.info, "d");
}

void truck_model_t::read_base(truck_part_t& part, const def_obj_t& desc, const char* kind, int slot) {
  base_part = slot;
  has_base = true;
  // Cleared before the model is tested, so a base without bones cannot pass check_fit on the
  // counts of an earlier one.
  wheel_point_count = front_wheel_point_count = 0;
  model_pin_t pin(part.model);
  if (!pin.info) return;  // no bones to read: the model stays unfit
  char name[16];
  for (int i = 0; i < 4; ++i) {
    v_snprintf0(name, sizeof name, "fwheel%d", i);
    front_wheel_points[i] = orvex::vec_t();
    // The count is the number of bones found, not the highest index, and a missing bone leaves its
    // point at zero.
    if (bone_point(pin.info, name, &front_wheel_points[i])) ++front_wheel_point_count;
  }
  for (int i = 0; i < 6; ++i) {
    v_snprintf0(name, sizeof name, "wheel%d", i);
    wheel_points[i] = orvex::vec_t();
    if (bone_point(pin.info, name, &wheel_points[i])) ++wheel_point_count;
  }
  float min_z = 0.0f, max_z = 0.0f;
  for (int i = 0; i < 2; ++i) {
    // bone_point leaves its output alone on a miss, so with both corners missing they stay equal,
    // the size becomes zero and check_fit refuses the base.
    orvex::vec_t mn(150, 150, 600), mx(150, 150, 600);
    v_snprintf0(name, sizeof name, "bmn%d", i);
    bone_point(pin.info, name, &mn);
    v_snprintf0(name, sizeof name, "bmx%d", i);
    bone_point(pin.info, name, &mx);
    // Corners (-50, 0, -200) and (50, 120, 100) give the size (100, 120, 300) and the centre (0,
    // 60, -50). The centre is the true middle only if "bmx" is the upper corner on each axis.
    box_sizes[i] = orvex::vec_t(std::fabs(mx.x - mn.x), std::fabs(mx.y - mn.y), std::fabs(mx.z - mn.z));
    box_centres[i] = mx - box_sizes[i] * 0.5f;
    min_z = std::fmin(min_z, mn.z);
    max_z = std::fmax(max_z, mx.z);
  }
  // Half the reach over both boxes: with min_z = -200 and max_z = 100 it is 150. Both start at 0,
  // so the span always includes the origin.
  half_length = (std::fabs(min_z) + max_z) * 0.5f;
  truck_point = trailer_point = roof_camera_point = orvex::vec_t();
  bone_point(pin.info, "truck", &truck_point);
  bone_point(pin.info, "trailer", &trailer_point);
  bone_point(pin.info, "roofcam", &roof_camera_point);
  brace_on_part = part_index(pin.info, "brace_on");
  brace_off_part = part_index(pin.info, "brace_off");
  wiper_bones[0] = bone_index(pin.info, "wiper0");
  wiper_bones[1] = bone_index(pin.info, "wiper1");

  // The animation comes last because each return from here on skips whatever follows; animation is
  // then still null from build.
  const char* anim = value_of(desc, "anim");
  if (!*anim) return;
  char path[MAKE_PATH_SIZE];
  if (!is_plain_name(anim)) {
    vxapi::error("<truck_model_t> %s: animation '%s' is not a plain file name", make, anim);
    return;
  }
  if (!make_path(path, sizeof path, "/makes/%s/%s/share/%s", kind, make, anim)) return;
  const int a = vxapi::_zsm_anim_add_file(pin.info, path);
  if (a < 0) return;
  animation = vxapi::_zsm_adesc_create_simple(part.model, a);
  animation_length = vxapi::zsm_anim_get_length(pin.info, a);
}

void truck_model_t::read_transmission(truck_part_t& part, const def_obj_t& desc, const char* variant, int slot) {
  const int n = desc.get_int("gear_count");
  // A bad count returns before transmission_part is set, so a transmission read earlier stays in
  // use.
  if (n < 0 || n > TRUCK_MAX_GEARS) {
    vxapi::error("<truck_model_t> %s %s: gear_count %d is outside 0..%d", make, variant, n, TRUCK_MAX_GEARS);
    return;
  }
  part.indices[0] = n;
  // Two more entries than gears: for gear_count 2 the list is ratio0, 0, ratio1, ratio2. Gear g
  // therefore sits at index g + 1, with reverse as -1.
  part.ratios.assign(static_cast<size_t>(n) + 2, 0.0f);
  part.ratios[0] = desc.get_real("ratio0");
  char key[16];
  for (int g = 1; g <= n; ++g) {
    v_snprintf0(key, sizeof key, "ratio%d", g);
    part.ratios[static_cast<size_t>(g) + 1] = desc.get_real(key);
  }
  transmission_part = slot;
  has_transmission = true;
}

void truck_model_t::read_paint(const def_obj_t& desc, const char* kind, const char* variant, int material_variant) {
  truck_part_t* base = has_base ? slot_part(base_part) : nullptr;
  if (!base) {
    vxapi::error("<truck_model_t> %s %s: paint comes before the base and is not applied", make, variant);
    return;
  }
  // The base already has its model as a rule, so this call only lays the paint's materials over
  // it.
  load_part_model(base->model, make, variant, &desc, "model", kind, material_variant);
  truck_part_t* interior = slot_part(interior_part);
  if (!interior || !interior->model) return;
  // The first field names a part of the base, so f[1] is the first material file; the interior's
  // covers take it from the make's shared folder.
  const std::vector<std::string> f = split_fields(value_of(desc, "material0"), ':');
  if (f.size() < 2) return;
  if (!is_plain_name(f[1].c_str())) {
    vxapi::error("<truck_model_t> %s %s: '%s' is not a plain file name", make, variant, f[1].c_str());
    return;
  }
  char path[MAKE_PATH_SIZE];
  if (!make_path(path, sizeof path, "/makes/%s/%s/share/%s", kind, make, f[1].c_str())) return;
  model_pin_t pin(interior->model);
  for (const char* cover : {"l_cover", "r_cover"}) {
    const int p = part_index(pin.info, cover);
    if (p >= 0) set_part_material(interior->model, p, path);
  }
}

void truck_model_t::show_driver(bool show) {
  // Only slot 0 is searched, so the variant with the driver has to come first in the list;
  // otherwise nothing changes.
  truck_part_t* first = slot_part(0);
  if (!first || !first->model) return;
  model_pin_t pin(first->model);
  const int p = part_index(pin.info, "driver");
  if (p >= 0) vxapi::zsm_part_set_visible(first->model, p, show);
}

float truck_model_t::sum_handling() const {
  float sum = 0.0f;
  // Null slots are counted in part_count, so each one has to be tested.
  for (int i = 0; i < part_count; ++i)
    if (const truck_part_t* p = slot_part(i)) sum += p->handling;
  return sum;
}

float truck_model_t::sum_power() const {
  float sum = 0.0f;
  for (int i = 0; i < part_count; ++i)
    if (const truck_part_t* p = slot_part(i)) sum += p->power;
  return sum;
}

int truck_model_t::gear_count() const {
  // indices[0] is a gear count in a transmission only; in an interior it is a bone, hence the test
  // of has_transmission first.
  const truck_part_t* t = has_transmission ? slot_part(transmission_part) : nullptr;
  return t ? t->indices[0] : 0;
}

float truck_model_t::gear_ratio(int gear) const {
  const truck_part_t* t = has_transmission ? slot_part(transmission_part) : nullptr;
  // With two gears the list has four entries: gear 2 reads index 3, and gear 3 would need index 4
  // and gives 0.
  if (!t || gear < -1 || gear + 1 >= static_cast<int>(t->ratios.size())) return 0.0f;
  return t->ratios[static_cast<size_t>(gear + 1)];
}

void truck_model_t::free_parts() {
  animation = nullptr;  // freed with the base model's instance
  // Runs each part's destructor, which frees the models and flares; pointers obtained from
  // slot_part are dead after this.
  parts.clear();
  part_count = 0;
  for (truck_sound_t& s : sounds)
    if (s.sound) vxapi::snd_delete(s.sound);
  sounds.clear();
  sound_count = 0;
  has_base = has_transmission = false;
  interior_part = -1;
}

void truck_model_t::release() {
  free_parts();
  // The flag makes a second release harmless, which matters because the destructor calls it again
  // after an explicit one.
  if (wheel_user) {
    wheel_user = false;
    // With two vehicles on the same wheels the first release takes users from 2 to 1 and keeps the
    // models; the second reaches 0 and frees both tables.
    if (--truck_wheel_tables.users <= 0) {
      truck_wheel_tables.users = 0;
      for (c_item_t*& m : truck_wheel_tables.front)
        if (m) vxapi::zsm_free(m), m = nullptr;
      for (c_item_t*& m : truck_wheel_tables.rear)
        if (m) vxapi::zsm_free(m), m = nullptr;
    }
  }
  front_wheel_model = rear_wheel_model = nullptr;
  wheel_number = nullptr;
}
