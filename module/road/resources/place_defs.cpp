// The city and company definitions: one file per city in "/defs/cities" and
// per company in "/defs/companies", each placed in its table by its idx.
#include <strings.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/client_calls.h"
#include "base/item_lock.h"
#include "road/engine_services.h"
#include "road/resources/def_loading.h"
#include "road/resources/resource_server.h"
#include "vx/item.h"
#include "vx/render.h"
#include "vx/vfs.h"

namespace {

const char* const cities_dir = "/defs/cities";
const char* const companies_dir = "/defs/companies";

// A city's shadow map: a ".png" item of exactly shadow_map_size x
// shadow_map_size grey bytes, resident; null (logged) otherwise.
c_item_t* shadow_map_item(const char* name, const char* file) {
  c_item_t* item = vxapi::mm_precache(name);
  if (!item) return nullptr;
  const auto* image = item->ops == vx_mm_type_for_name(".png") && citem_make_resident(item)
                          ? static_cast<const grey_image_t*>(citem_acquire(item))
                          : nullptr;
  if (!image) {
    rs_error(file, "shadow map %s does not load as a grey image; the city has none", name);
  } else if (image->width != shadow_map_size || image->height != shadow_map_size) {
    rs_error(file, "shadow map %s is %u x %u, not %u x %u; the city has none", name, image->width, image->height,
             shadow_map_size, shadow_map_size);
  } else {
    citem_release(item);
    return item;
  }
  if (image) citem_release(item);
  vxapi::ci_dec_refs(item);
  return nullptr;
}

// The record slot a file's idx names, or null (logged) when it is outside the table or taken.
template <class R>
R* place_slot(R* table, int32_t count, const def_file_t& file, const char* name, const char* what) {
  const int32_t idx = file.object() ? v_atoi(file.value("idx")) : -1;
  if (!file.object()) return nullptr;
  if (idx < 0 || idx >= count) {
    rs_error(file.path(), "%s index %d is outside 0 .. %d; %s is not loaded", what, idx, count - 1, name);
    return nullptr;
  }
  R* r = &table[idx];
  if (r->file_name[0]) {
    if (std::strcmp(what, "city") == 0)
      road_error("Wrong city index (%s is ovewriten by %s)", r->file_name, name);
    else
      road_error("Wrong company index (%s is ovewriten by %s)", r->file_name, name);
    return nullptr;
  }
  return r;
}

// The pattern of both folders: counting sets the count to the number of
// definition files; loading fills the record each file's idx names.
template <class R, class F>
int32_t load_places(const char* dir, const char* object, R* table, int32_t& count, bool counting, F fill) {
  const std::vector<std::string> files = list_def_files(dir);
  if (counting) {
    count = static_cast<int32_t>(files.size() > size_t(max_record_count) ? 0 : files.size());
    return 0;
  }
  int step = 0;
  for (const std::string& name : files) {
    const std::string path = std::string(dir) + "/" + name;
    // A city keeps its name up to the last '.', a company up to its ".def".
    const std::string short_name =
        std::strcmp(object, "city") == 0 ? name.substr(0, name.rfind('.')) : name.substr(0, def_suffix_at(name));
    def_file_t file(path.c_str(), object);
    if (R* r = place_slot(table, count, file, short_name.c_str(), object)) {
      copy_text(r->file_name, short_name.c_str());
      fill(*r, file);
    }
    loading_progress(++step, count);
  }
  return 0;
}

}  // namespace

int32_t resource_server_t::load_city_props(bool counting) {
  return load_places(cities_dir, "city", cities, counts[RS_CITIES], counting,
                     [](city_def_t& c, const def_file_t& file) {
                       copy_text(c.name, file.value("name"));
                       copy_text(c.welcome, file.value("welcome"));
                       c.area_type = v_atoi(file.value("area_type"));
                       const char* shadow = file.value("shadow");
                       if (*shadow) c.shadow = shadow_map_item(shadow, file.path());
                     });
}

int32_t resource_server_t::load_company_props(bool counting) {
  return load_places(companies_dir, "company", companies, counts[RS_COMPANIES], counting,
                     [](company_def_t& c, const def_file_t& file) {
                       copy_text(c.name, file.value("name"));
                       copy_text(c.icon, file.value("ico"));
                       copy_text(c.ambients, file.value("ambients"));
                       c.spawn_delay = v_atoi(file.value("spawn_delay"));
                       const char* label = file.value("label");
                       if (*label) c.label = material_item((std::string("/materials/ui/company/") + label).c_str());
                     });
}
