// The shared wheel tables and the light flares of a truck model.
#include <cstdlib>
#include <cstring>

#include "base/engine_api.h"
#include "base/item_lock.h"
#include "base/make_files.h"
#include "base/text_util.h"
#include "base/truck_model.h"
#include "vx/codes.h"
#include "vx/def.h"
#include "vx/text.h"
#include "vx/zsm.h"

// Starts empty; load_wheel_models fills entries on demand, and truck_model_t::release empties them
// when users falls to 0.
truck_wheel_tables_t truck_wheel_tables;

namespace {

const char* const wheels_def = "/makes/wheels/description.def";
enum : int { MAX_BONE_FLARES = 256 };

// Up to three blank-separated numbers; missing ones are 0.
orvex::vec_t parse_vec(const std::string& text) {
  orvex::vec_t v;
  const char* p = text.c_str();
  for (int i = 0; i < 3; ++i) {
    char* end = nullptr;
    const float f = std::strtof(p, &end);
    // strtof leaves end at p when it finds no number, so "2 5" yields (2, 5, 0) and stray text
    // ends the reading.
    if (end == p) break;
    v[i] = f;
    p = end;
  }
  return v;
}

std::vector<orvex::vec_t> parse_vec_list(const char* text) {
  std::vector<orvex::vec_t> out;
  // No text must mean no points, not one point at zero.
  if (!text || !*text) return out;
  for (const std::string& f : split_fields(text, ':')) out.push_back(parse_vec(f));
  return out;
}

// Null and unknown names give 0, so such a set carries none of the FLARE_* bits.
uint8_t flare_subtype(const char* s) {
  static const struct {
    const char* name;
    uint8_t bit;
  } kinds[] = {{"normal", FLARE_NORMAL},
               {"brake", FLARE_BRAKE},
               {"reverse", FLARE_REVERSE},
               {"lblinker", FLARE_LBLINKER},
               {"rblinker", FLARE_RBLINKER}};
  for (const auto& k : kinds)
    if (s && !std::strcmp(s, k.name)) return k.bit;
  return 0;
}

// A missing part is only reported through found; the caller decides whether that is an error.
void show_part(c_item_t* model, zsm_model_t* info, const char* name, bool show, bool* found) {
  const int p = vxapi::zsm_part_find(info, name);
  *found = p >= 0;
  if (p >= 0) vxapi::zsm_part_set_visible(model, p, show);
}

}  // namespace

void truck_model_t::load_wheel_models(const char* key, c_item_t*& slot, int index) {
  // A filled slot is shared as it is, so the file is read only for the first vehicle that names
  // it. After a failed load the slot is still null and the next vehicle tries again.
  if (slot) return;
  if (index < 0 || index >= TRUCK_WHEEL_SLOTS) return;
  c_item_t* item = vxapi::mm_precache(wheels_def);
  if (!item) return;
  citem_lock_t lock;
  citem_lock(lock, item);
  lock.owns_ref = true;
  const auto* pool = static_cast<const def_pool_t*>(lock.data);
  const def_obj_t* wheels = pool ? pool->find("wheels") : nullptr;
  const char* value = wheels ? wheels->get_value(key) : nullptr;
  if (!value || !*value) {
    vxapi::error("<truck_model_t> no %s in %s", key, wheels_def);
    citem_unlock(lock);
    return;
  }
  // The fields are the model, its materials and last the number: "rim:tyre:hub:42" sets materials
  // 0 and 1 and the number 42.
  const std::vector<std::string> f = split_fields(value, ':');
  const size_t k = f.size();
  char path[MAKE_PATH_SIZE];
  if (!is_plain_name(f[0].c_str())) {
    vxapi::error("<truck_model_t> %s: '%s' is not a plain file name", key, f[0].c_str());
  } else if (make_path(path, sizeof path, "/makes/wheels/%s", f[0].c_str())) {
    slot = vxapi::_zsm_alloc(path, nullptr, 0, ZSM_ALLOC_LOAD);
    if (!slot) {
      vxapi::error("Unable to load model %s", path);
    } else {
      vxapi::_zsm_set_static(slot, -1);
      // Stops before the last field, which is the number. The material index comes from i, so a
      // skipped name does not shift the ones after it.
      for (size_t i = 1; i + 1 < k; ++i) {
        if (!is_plain_name(f[i].c_str())) {
          vxapi::error("<truck_model_t> %s: '%s' is not a plain file name", key, f[i].c_str());
          continue;
        }
        if (!make_path(path, sizeof path, "/makes/wheels/%s", f[i].c_str())) continue;
        c_item_t* material = vxapi::mm_precache(path);
        if (!material) continue;
        vxapi::zsm_set_material(slot, static_cast<int>(i - 1), material);
        vxapi::ci_dec_refs(material);
      }
      // A lone model name has no number field, and the slot's number keeps its value.
      if (k >= 2) truck_wheel_tables.numbers[index] = static_cast<float>(std::atof(f[k - 1].c_str()));
    }
  }
  citem_unlock(lock);
}

void truck_model_t::set_wheel_detail(bool high) {
  for (int table = 0; table < 2; ++table) {
    c_item_t** models = table == 0 ? truck_wheel_tables.front : truck_wheel_tables.rear;
    for (int i = 0; i < TRUCK_WHEEL_SLOTS; ++i) {
      c_item_t* m = models[i];
      if (!m) continue;
      citem_lock_t lock;
      citem_lock(lock, m);
      zsm_model_t* info = lock.data ? vxapi::zsm_get_info(m) : nullptr;
      if (info) {
        bool h0 = false, h1 = false, low = false;
        show_part(m, info, "high0", high, &h0);
        show_part(m, info, "high1", high, &h1);
        // Has to follow the two high parts, since it depends on whether they were found. If either
        // is missing the low part is shown even at high detail, so the wheel does not vanish.
        show_part(m, info, "low", !high || !h0 || !h1, &low);
        if (!low) vxapi::error(table == 0 ? "Cannot find part low in wheelf%d" : "Cannot find part low in wheelr%d", i);
      }
      citem_unlock(lock);
    }
  }
}

// Flares come either from numbered bones of a helper model or from two lists in the description;
// both ways fill positions, directions and present with equal lengths.
void truck_model_t::read_flares(truck_part_t& part, const def_obj_t& desc, const char* kind, const char* variant) {
  auto set = std::make_unique<truck_flare_set_t>();
  const char* subtype = desc.get_value("subtype");
  set->subtype = flare_subtype(subtype);
  set->size_x = desc.get_real("flare_size_x");
  set->size_y = desc.get_real("flare_size_y");
  char path[MAKE_PATH_SIZE];
  if (find_make_file(path, sizeof path, make_file_t::material, kind, make, variant, desc.get_value("flare_material")))
    set->material = vxapi::mm_precache(path);

  const char* bone = desc.get_value("flare_bone");
  if (bone && *bone) {
    c_item_t* temp = nullptr;
    // The helper model is loaded for its bones alone, so -1 skips its materials. It never becomes
    // part.model and has to be freed below.
    load_part_model(temp, make, variant, &desc, "flare_bone_model", kind, -1);
    if (temp) {
      citem_lock_t lock;
      citem_lock(lock, temp);
      zsm_model_t* info = lock.data ? vxapi::zsm_get_info(temp) : nullptr;
      for (int i = 0; info && i < MAX_BONE_FLARES; ++i) {
        char name[MAKE_PATH_SIZE];
        if (!make_path(name, sizeof name, "%s%d", bone, i)) break;
        const int b = vxapi::zsm_bone_find_global(info, name);
        // The first missing number ends the search, so the bones must be numbered from 0 without a
        // gap.
        if (b < 0) break;
        const float* m = vxapi::zsm_bone_get_matrix(info, b);
        // A flare faces along its bone's negative x axis. The turned vector is normalised below
        // because directions are kept as unit vectors.
        const float forward[3] = {-1.0f, 0.0f, 0.0f};
        orvex::vec_t dir;
        _mult_normal_matrix_fast(dir.data(), forward, m);
        set->positions.push_back(mult_zero_matrix(m) + part.offset);
        set->directions.push_back(dir.normalized());
        set->present.push_back(1);
      }
      // The lock has to end before the instance it holds is freed.
      citem_unlock(lock);
      vxapi::zsm_free(temp);
    }
  } else {
    set->positions = parse_vec_list(desc.get_value("flare_offset"));
    const std::vector<orvex::vec_t> dirs = parse_vec_list(desc.get_value("flare_direction"));
    // Directions pair with positions by index. Three offsets and two directions give present = 1,
    // 1, 0 with a zero third direction; surplus directions are ignored.
    set->directions.assign(set->positions.size(), orvex::vec_t());
    set->present.assign(set->positions.size(), 0);
    for (size_t i = 0; i < set->positions.size() && i < dirs.size(); ++i) {
      set->directions[i] = dirs[i].normalized();
      set->present[i] = 1;
    }
  }
  set->count = static_cast<int>(set->positions.size());
  part.flares = std::move(set);
  // Set even when no flare was found, so readers have to go by count before they index the lists.
  part.has_flares = true;
}
