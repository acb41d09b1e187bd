// What the economy computes about trucks: a make's base price, the price of
// one of its accessories (the same for the same names), a truck's value and
// its summed statistics.
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/engine_api.h"
#include "base/text_util.h"
#include "game/economy_ctrl.h"
#include "road/resources/def_loading.h"
#include "vx/text.h"

namespace {

// Reads prices and figures from the description files of truck makes and adds them up for a whole
// truck. A truck's value is the make's base price plus a computed price for each filled accessory
// slot, while its statistics are plain sums over the same slots. Names must pass a plain-name
// check before their files are opened, and an accessory without a description still gets a minimum
// price. The last two functions hand out icon data and release the items that owned trucks hold.
const char* const truck_makes = "/makes/truck";

// The accessory's description, or null when a name is no plain folder name.
std::string accessory_path(const char* make, const char* accessory) {
  // Joins the names as they are, so callers run is_plain_name on both first.
  return std::string(truck_makes) + "/" + make + "/" + accessory + "/!desc.def";
}

}  // namespace

// Returns the first match or -1. An empty prefix matches entry 0 of a list that has entries.
int32_t name_list_find_prefix(const char (*names)[32], int32_t count, const char* prefix) {
  if (!names || !prefix) return -1;
  const size_t n = std::strlen(prefix);
  for (int32_t i = 0; i < count; ++i)
    if (std::strncmp(names[i], prefix, n) == 0) return i;
  return -1;
}

// Gives 0 for a null or unsuitable name and for a missing description; a fraction in the price is
// cut off.
int32_t economy_ctrl_t::get_truck_price(const char* make) const {
  if (!make || !is_plain_name(make)) return 0;
  const std::string path = std::string(truck_makes) + "/" + make + "/description.def";
  def_file_t file(path.c_str(), "truck");
  return file.object() ? static_cast<int32_t>(std::atof(file.value("price"))) : 0;
}

// base is optional: get_truck_value passes the make's price so that it is not read from file again
// for each accessory.
int32_t economy_ctrl_t::get_part_price(const char* make, const char* accessory, const int32_t* base) const {
  if (!make || !accessory || !is_plain_name(make) || !is_plain_name(accessory)) return 0;
  const std::string path = accessory_path(make, accessory);
  int32_t sum = 0;
  // Sums the path's characters as the seed for the share below. The signed cast gives the same sum
  // whether or not plain char is signed.
  for (char c : path) sum += static_cast<signed char>(c);
  def_file_t file(path.c_str(), "accessory");
  int32_t points = 0;
  std::string type;
  if (file.object()) {
    // Each figure is cut to a whole number before it is added, so 1.9 and 1.9 count as 2.
    for (const char* key : {"power", "prestige", "handling"}) points += static_cast<int32_t>(std::atof(file.value(key)));
    type = file.value("type");
  }
  const int32_t value = base ? *base : get_truck_price(make);
  // With 23 points and a base of 90000 this is about 3105, which the next line rounds down to
  // 3100.
  int64_t price = static_cast<int64_t>(static_cast<double>(points) * value * 0.0015);
  price = price / 100 * 100;
  // The floor also covers an accessory with no description, whose points are 0.
  if (price <= 100) price = 100;
  // The caps apply before the share is added, so the share comes on top of 7000 or 5000.
  if (type == "brakes" && price > 7000) price = 7000;
  if (type == "wheels" && price > 5000) price = 5000;
  // Seeded from the names alone, so the same accessory costs the same at each call. A draw of 0.5
  // on 3100 adds 155, giving 3255.
  randomizer_t share(static_cast<uint32_t>(sum * 10));
  const float r = share.rand();
  return static_cast<int32_t>(price + static_cast<int64_t>(static_cast<float>(price) * 0.1f * r));
}

// Null means the player's own truck; with none, the value is 0.
int32_t economy_ctrl_t::get_truck_value(const owned_truck_t* truck) const {
  if (!truck) truck = profile.own_truck();
  if (!truck) return 0;
  const int32_t base = get_truck_price(truck->make);
  // Summed in 64 bits, so the total can be capped at the end instead of overflowing on the way.
  int64_t value = base;
  for (const auto& part : truck->parts)
    if (part[0]) value += get_part_price(truck->make, part, &base);
  return static_cast<int32_t>(value > INT32_MAX ? INT32_MAX : value);
}

// The five result pointers must be valid, as they are written before any check. Without a truck
// they all come back as 0.
void economy_ctrl_t::get_truck_stats(const owned_truck_t* truck, int32_t* value, float* prestige, float* power,
                                     float* handling, float* maintenance) const {
  *value = get_truck_value(truck);
  *prestige = *power = *handling = *maintenance = 0.0f;
  if (!truck) truck = profile.own_truck();
  if (!truck || !is_plain_name(truck->make)) return;
  for (const auto& part : truck->parts) {
    if (!part[0] || !is_plain_name(part)) continue;
    def_file_t file(accessory_path(truck->make, part).c_str(), "accessory");
    if (!file.object()) continue;
    *power += static_cast<float>(std::atof(file.value("power")));
    *prestige += static_cast<float>(std::atof(file.value("prestige")));
    *handling += static_cast<float>(std::atof(file.value("handling")));
    *maintenance += static_cast<float>(std::atof(file.value("maint")));
  }
}

// Returns false and leaves out untouched for an index outside the list. The icon_material and
// icon_dirty pointers lead into the owned truck itself, so they hold only while that truck stays
// in the list.
bool economy_ctrl_t::owned_truck_icon(int index, owned_truck_icon_t* out) {
  if (index < 0 || !out) return false;
  int k = 0;
  for (owned_truck_t& t : profile.trucks)
    if (k++ == index) {
      out->make = t.make;
      out->accessories = t.parts;
      out->colour = t.colour;
      out->icon_material = &t.icon_material;
      out->icon_dirty = &t.icon_dirty;
      out->icon_index = static_cast<int16_t>(t.truck_number);
      return true;
    }
  return false;
}

// Each pointer is nulled after its reference is dropped, so a second call does not drop it again.
void economy_ctrl_t::release_truck_items() {
  for (owned_truck_t& t : profile.trucks) {
    if (t.model) vxapi::ci_dec_refs(t.model), t.model = nullptr;
    if (t.icon_material) vxapi::ci_dec_refs(t.icon_material), t.icon_material = nullptr;
  }
}
