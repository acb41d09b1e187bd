// The economy's catalogue: cargo types with their trailer models and the
// drivers, each table numbered in the reverse of the folder's names sorted
// without regard to case (saved games keep these indices), and the target
// arrow's model.
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/actor_calls.h"
#include "base/client_calls.h"
#include "base/engine_api.h"
#include "base/makes.h"
#include "base/text_util.h"
#include "game/economy_ctrl.h"
#include "road/resources/def_loading.h"
#include "vx/text.h"

namespace {

// Fills the cargo and driver tables from the definition files of two folders and looks up a
// driver's display name. load_economy_defs lists each folder through table_files, so a file's
// place in that list is its index in the table, and an entry whose file cannot be read still keeps
// its place. A driver's salary is not read from his file but worked out from his record name and
// prestige. Display names are not kept in the table: get_driver_name opens the driver's file again
// on each call.
const char* const cargos_dir = "/defs/cargos/";
const char* const drivers_dir = "/defs/drivers/";

// The definition files of a folder in table order.
std::vector<std::string> table_files(const char* dir) {
  std::string folder(dir);
  folder.pop_back();  // without the trailing '/'
  std::vector<std::string> names = list_def_files(folder.c_str());
  // The order fixes the indices: Apples, bread and Coal become Coal 0, bread 1, Apples 2. Adding a
  // file raises the index of each name that sorts before it.
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) < 0; });
  std::reverse(names.begin(), names.end());
  return names;
}

// The file name up to its last '.'.
void record_name(char (&out)[32], const std::string& file) { copy_text(out, file.substr(0, file.rfind('.')).c_str()); }

// Matches the exact values; a prestige of 60 gives level 0, not 2.
int32_t prestige_level(int32_t prestige) { return prestige == 25 ? 1 : prestige == 50 ? 2 : prestige == 75 ? 3 : 0; }

bool high_details() { return std::strcmp(cvar_string_value(vxapi::cvar_get("g_game_details")), "2") == 0; }

}  // namespace

// The generator is seeded from the name's hash, so the same name and prestige give the same salary
// at each load. A higher prestige leaves less of the result to the draw.
int16_t driver_salary(const char* name, int32_t prestige) {
  float p = static_cast<float>(prestige) * 0.01f;
  p = p < 0.0f ? 0.0f : p > 1.0f ? 1.0f : p;
  randomizer_t r(v_strhash(name));
  const float x = r.rand();
  // Prestige 50 with a draw of 0.25 gives 0.625 * 900 + 100 = 662, rounded down to 660. Prestige
  // 100 cancels the draw and gives 1000.
  const int32_t salary = static_cast<int32_t>(((1.0f - p) * x + p) * 900.0f + 100.0f);
  return static_cast<int16_t>(salary - salary % 10);
}

void economy_ctrl_t::load_economy_defs() {
  const std::vector<std::string> cargo_files = table_files(cargos_dir);
  cargo_count = static_cast<int32_t>(cargo_files.size());
  cargos = cargo_count ? new cargo_t[cargo_files.size()] : nullptr;
  const bool high = high_details();
  for (int32_t i = 0; i < cargo_count; ++i) {
    loading_progress(i, cargo_count);
    cargo_t& c = cargos[i];
    const std::string path = std::string(cargos_dir) + cargo_files[i];
    def_file_t file(path.c_str(), "cargo");
    if (!file.object()) continue;
    const def_fields_t trailers(file.value("trailer"), ":");
    const def_fields_t variants(file.value("variant"), ":");
    // The second entry is -1 when there is no second trailer, which ends the build loop below.
    // Trailers "a:b" with the variant "3" give {3, 0}; trailer "a" alone gives {3, -1}.
    const int32_t variant[2] = {variants.integer(0),
                                trailers.count() >= 2 ? (variants.count() >= 2 ? variants.integer(1) : 0) : -1};
    const int32_t prestige = v_atoi(file.value("prestige"));
    // Income, two switches and the prestige level share one word. The mask cuts an oversized
    // income so that it cannot spill into the other bits.
    c.flags = (static_cast<uint32_t>(v_atoi(file.value("income"))) & CARGO_INCOME_MASK) |
              (v_atoi(file.value("fragile")) ? CARGO_FRAGILE : 0u) |
              (v_atoi(file.value("can_overweight")) ? CARGO_CAN_OVERWEIGHT : 0u) |
              (static_cast<uint32_t>(prestige_level(prestige)) << CARGO_PRESTIGE_SHIFT);
    for (int k = 0; k < 2 && variant[k] != -1; ++k) {
      const char* make = trailers.field(k);
      // A make that is no plain folder name builds nothing.
      if (!is_plain_name(make)) continue;
      make_name_t names[MAKE_NAMES] = {};
      get_make_accessories(names, make, "trailer");
      truck_model_calls_t* model = new_truck_model();
      if (!model) continue;
      model->build(make, names, MAKE_NAMES, 0xFFFFFFFFu, "trailer", variant[k]);
      model->set_wheel_detail(high);
      c.trailers[k] = model;
    }
    record_name(c.name, cargo_files[i]);
  }

  const std::vector<std::string> driver_files = table_files(drivers_dir);
  driver_count = static_cast<int32_t>(driver_files.size());
  drivers = driver_count ? new driver_t[driver_files.size()] : nullptr;
  for (int32_t i = 0; i < driver_count; ++i) {
    driver_t& d = drivers[i];
    const std::string path = std::string(drivers_dir) + driver_files[i];
    def_file_t file(path.c_str(), "driver");
    if (!file.object()) continue;
    d.voice = static_cast<int16_t>(v_atoi(file.value("voice")));
    d.prestige = static_cast<int16_t>(v_atoi(file.value("prestige")));
    record_name(d.name, driver_files[i]);
    // Must follow record_name, because the salary is drawn from the stored name.
    d.salary = driver_salary(d.name, d.prestige);
  }

  arrow_model = vxapi::_zsm_alloc("/models/game/arrow.zsm", nullptr, 0, ZSM_ALLOC_LOAD);
  if (arrow_model) {
    arrow_material = material_item("/models/game/arrow.mat");
    if (arrow_material) vxapi::zsm_set_material(arrow_model, 0, arrow_material);
  }
}

// A null driver stands for the player and leaves the image untouched. When the name is refused or
// the file cannot be read, neither buffer is written, so callers set them beforehand, as
// deliver_job does with an empty name.
void economy_ctrl_t::get_driver_name(const char* driver, char* name, size_t name_size, char* image,
                                     size_t image_size) const {
  if (!driver) {
    strncpy_z(name, profile.name, name_size);
    return;
  }
  // Names from files and pages stay inside the drivers' folder.
  if (!is_plain_name(driver)) return;
  const std::string path = std::string(drivers_dir) + driver + ".def";
  def_file_t file(path.c_str(), "driver");
  if (!file.object()) return;
  strncpy_z(name, file.value("name"), name_size);
  if (image) strncpy_z(image, file.value("img"), image_size);
}
