// Variant files (".zsx", format.md): a model and named variants of it that
// set part materials and hide parts. They are items of the manager's.
#include <strings.h>

#include <cstring>
#include <string>
#include <vector>

#include "vx/api.h"
#include "vx/def.h"
#include "vx/log.h"
#include "zsm/zsm_lib.h"

namespace zsm {

namespace {

// Loads a variant file, or a bare model file, as a manager item and makes instances from it.
// Loading reads the variants, acquires the model and stores both as the item's data. The exported
// allocators take either such an item or a path to map, and both ways end in instantiate, which
// pins the data, picks a variant, makes an instance and applies the variant's materials and hidden
// parts to it. The data holds a reference to the model and to the variants' materials, which drop
// gives back.
struct variant_t {
  std::string name;
  std::vector<std::pair<std::string, c_item_t*>> materials;  // part name, material (one reference)
  std::vector<std::string> hidden;
};

struct zsx_store_t : zsx_info_t {
  std::vector<variant_t> variants;
};

// Serves both the freeing of an item and a load that fails part way. It takes the full type
// because the variants live outside the zsx_info_t base.
void drop(zsx_store_t* z) {
  for (variant_t& v : z->variants)
    for (auto& pm : v.materials) ci_dec_refs(pm.second);
  release_model(model_of(z->model));
  delete z;
}

bool ends_with(const char* s, const char* tail) {
  size_t n = std::strlen(s), t = std::strlen(tail);
  // The length test comes first, or a name shorter than the tail would be read from before its
  // start. Case is ignored, so "CAR.ZSM" ends with ".zsm".
  return n >= t && strcasecmp(s + n - t, tail) == 0;
}

// Returns false every time, so that a reader can log the cause and fail in one statement.
bool refuse(const char* file, const char* why) {
  ::warning("[zsm] '%s': %s", file, why);
  return false;
}

bool read_variants(const char* file, zsx_store_t* z, std::string* model_path) {
  std::vector<uint8_t> bytes;
  if (!read_file(file, &bytes, size_t(1) << 20)) return false;
  def_pool_t pool;
  if (!pool.read_from(reinterpret_cast<const char*>(bytes.data()), static_cast<uint32_t>(bytes.size()), file))
    return false;
  const def_obj_t* top = pool.find("zsx");
  if (!top) return refuse(file, "no object \"zsx\"");
  const char* model = top->get_value("model");
  if (!model || !*model) return refuse(file, "no model");
  *model_path = model;
  const char* name = top->get_value("name");
  // A file that gives no name is known by its path. The copy stops one byte short of the array,
  // and the zero left there by zsx_load ends a name that was cut.
  std::strncpy(z->name, name && *name ? name : file, sizeof z->name - 1);
  for (int i = 0; def_obj_t* v = top->find_object("variant", i); ++i) {
    variant_t var;
    const char* vn = v->get_value("name");
    if (!vn || !*vn) return refuse(file, "a variant without a name");
    var.name = vn;
    for (int k = 0; k < v->value_count("material"); ++k) {
      std::string entry = v->get_value("material", k);
      // The first colon splits the entry, so the path may hold colons itself: "door:sys:red" gives
      // part "door" and path "sys:red". An empty part (":red") or an empty path ("door:") is
      // refused.
      size_t colon = entry.find(':');
      if (colon == std::string::npos || colon == 0 || colon + 1 == entry.size())
        return refuse(file, ("variant '" + var.name + "': a material entry is not \"part:path\"").c_str());
      var.materials.emplace_back(entry.substr(0, colon), nullptr);
      var.materials.back().second = mm_precache(entry.c_str() + colon + 1);
    }
    for (int k = 0; k < v->value_count("hide"); ++k) var.hidden.emplace_back(v->get_value("hide", k));
    z->variants.push_back(std::move(var));
  }
  return true;
}

void* zsx_load(c_item_t* item) {
  const char* file = ci_get_name(item);
  auto* z = new zsx_store_t();
  *static_cast<zsx_info_t*>(z) = {};
  std::string model_path = file;
  // A model file is its own model and has no variants, so only the plain model can be made from
  // it.
  if (ends_with(file, ".zsm")) {
    std::strncpy(z->name, file, sizeof z->name - 1);
  } else if (!read_variants(file, z, &model_path)) {
    z->model = nullptr;
    drop(z);
    return nullptr;
  }
  model_t* m = acquire_model(model_path.c_str());
  if (!m) {
    ::warning("[zsm] '%s': its model '%s' cannot be read", file, model_path.c_str());
    drop(z);
    return nullptr;
  }
  z->model = m;
  // Set from the finished list, since instantiate checks an index against this count.
  z->variant_count = static_cast<int>(z->variants.size());
  item->data = z;
  item->size = sizeof(zsx_store_t);
  // Its data holds the model, and with it the animations added to the model:
  // the sweeps of unreferenced data leave it.
  item->flags |= CI_F_RESIDENT | CI_F_LOADED | CI_F_KEEP;
  return z;
}

void zsx_free(c_item_t* item) {
  if (item->data) drop(static_cast<zsx_store_t*>(item->data));
  item->data = nullptr;
  item->flags &= ~(CI_F_RESIDENT | CI_F_LOADED);
}

c_item_ops zsx_ops = {zsx_load, nullptr,      zsx_free,      nullptr, nullptr, nullptr,
                      nullptr,  CI_NO_HWTYPE, CI_NO_TYPE_ID, 0,       false};

// The pinned data of a variant item, or null (logged) for another item.
zsx_store_t* pin_zsx(c_item_t* item) {
  if (!item) return nullptr;
  // The type must be settled before the cast, as another item's data is a different record. Either
  // of the item's two operation tables may be the one that matches.
  if (item->ops != &zsx_ops && item->own_ops != &zsx_ops) {
    vx_log(VX_LOG_ERROR, "[zsm] '%s' is not a model variant file", ci_get_name(item));
    return nullptr;
  }
  return static_cast<zsx_store_t*>(vx_ci_pin(item));
}

// Names match exactly, case included, and the first of two equal names wins.
int variant_index(const zsx_store_t* z, const char* name) {
  for (size_t i = 0; i < z->variants.size(); ++i)
    if (z->variants[i].name == name) return static_cast<int>(i);
  return -1;
}

// A name, when given, overrides the index; without one, -1 means the plain model. With three
// variants, -1 to 2 are accepted, while 3 or an unknown name logs a warning and gives null.
c_item_t* instantiate(c_item_t* zsx, int index, const char* name) {
  zsx_store_t* z = pin_zsx(zsx);
  if (!z) return nullptr;
  c_item_t* item = nullptr;
  if (name) index = variant_index(z, name);
  if (name ? index < 0 : (index < -1 || index >= z->variant_count)) {
    if (name)
      ::warning("[zsm] '%s' has no variant '%s'", z->name, name);
    else
      ::warning("[zsm] '%s' has no variant %d", z->name, index);
  } else if ((item = new_instance(model_of(z->model), nullptr)) && index >= 0) {
    inst_t* in = inst_of(item);
    const variant_t& v = z->variants[static_cast<size_t>(index)];
    for (const auto& pm : v.materials) {
      // Part names are looked up only now, against the model; a name it lacks costs a warning and
      // the instance is still made.
      int part = zsm_part_find(z->model, pm.first.c_str());
      if (part < 0)
        ::warning("[zsm] '%s' variant '%s': the model has no part '%s'", z->name, v.name.c_str(), pm.first.c_str());
      else
        set_part_material(in, part, pm.second);
    }
    for (const std::string& h : v.hidden) {
      int part = zsm_part_find(z->model, h.c_str());
      // Clearing the flag also takes the part out of zsm_collide_fast, which passes over parts
      // that are not visible.
      if (part >= 0) in->part_flags[part] &= static_cast<uint8_t>(~ZSM_PART_VISIBLE);
    }
  }
  // Reached with or without an instance, so that each successful pin is matched. The variant data
  // must not be used after it.
  vx_ci_unpin(zsx);
  return item;
}

c_item_t* map_and_instantiate(const char* path, int index, const char* name) {
  // The types must be known before mm_map meets the path, even if this runs ahead of
  // register_at_load.
  register_item_types();
  c_item_t* zsx = mm_map(path, MM_MAP_LOAD);
  if (!zsx) {
    ::warning("[zsm] Cannot load '%s'", path ? path : "");
    return nullptr;
  }
  c_item_t* item = instantiate(zsx, index, name);
  // Gives back the reference from mm_map whether or not an instance was made; the caller receives
  // only the instance.
  ci_dec_refs(zsx);
  return item;
}

}  // namespace

void register_item_types() {
  vx_mm_register_type(".zsx", &zsx_ops);
  vx_mm_register_type(".zsm", &zsx_ops);
}

// The manager must know the variant files before the game maps one.
__attribute__((constructor)) static void register_at_load() { register_item_types(); }

}  // namespace zsm

using namespace zsm;

extern "C" c_item_t* _zsx_alloc_inst(c_item_t* zsx, const char* variant, uint32_t) {
  return instantiate(zsx, -1, variant);
}

extern "C" c_item_t* _zsx_alloc(const char* path, const char* variant, uint32_t) {
  return map_and_instantiate(path, -1, variant);
}

extern "C" c_item_t* _zsx_alloc_inst_idx(c_item_t* zsx, int variant, uint32_t) {
  return instantiate(zsx, variant, nullptr);
}

extern "C" c_item_t* _zsx_alloc_idx(const char* path, int variant, uint32_t) {
  return map_and_instantiate(path, variant, nullptr);
}

// A null or unknown name and an item of another type all give -1. Test for it before passing the
// result to _zsx_alloc_inst_idx, which takes -1 as the plain model.
extern "C" int zsx_variant2idx(c_item_t* zsx, const char* variant) {
  zsx_store_t* z = pin_zsx(zsx);
  if (!z) return -1;
  int i = variant ? variant_index(z, variant) : -1;
  vx_ci_unpin(zsx);
  return i;
}
