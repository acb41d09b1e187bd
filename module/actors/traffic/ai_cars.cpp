// The AI car models: "/defs/ai/cars.def" lists the model folders under
// "/models/ai/", each with its "car.def", body, wheel and materials.
#include <cstdio>

#include "actors/traffic/traffic.h"
#include "base/engine_api.h"
#include "base/makes.h"
#include "road/resources/def_loading.h"
#include "vx/def.h"

namespace {

constexpr int max_models = 255;  // the list is counted in a byte

// "/models/ai/" + parts; false (logged) when a name is not plain or the path does not fit.
bool ai_path(char* out, size_t size, const char* dir, const char* file) {
  // A null dir puts the file directly under /models/ai/, which is how wheels and their materials
  // are looked up.
  if ((dir && !is_plain_name(dir)) || !is_plain_name(file)) {
    vxapi::error("<traffic_t> '%s' is not a plain file name under /models/ai/", file);
    return false;
  }
  // snprintf returns the length the whole path needs, so size or more means it was cut. Such a
  // path is refused, as it could name some other file.
  const int n = dir ? std::snprintf(out, size, "/models/ai/%s/%s", dir, file)
                    : std::snprintf(out, size, "/models/ai/%s", file);
  return n > 0 && static_cast<size_t>(n) < size;
}

void set_material(c_item_t* inst, int part, const char* path) {
  c_item_t* m = material_item(path);
  if (!m) return;
  // The instance keeps a reference of its own.
  vxapi::zsm_set_material(inst, part, m);
  vxapi::ci_dec_refs(m);
}

}  // namespace

// When the list cannot be read, this returns before anything is freed and the earlier models stay.
void traffic_t::load_ai_cars() {
  def_file_t file("/defs/ai/cars.def", "cars");
  const def_obj_t* cars_obj = file.object();
  if (!cars_obj) return;
  int count = cars_obj->get_int("car_count");
  // A negative count would become a huge size in the cast below. The upper limit keeps indexes at
  // 254 or less, so 255 stays free to mean no happy-hour model in the handler.
  if (count < 0) count = 0;
  if (count > max_models) count = max_models;
  for (ai_car_model_t& m : models) {
    free_model(m.model);
    free_model(m.wheel_model);
  }
  models.assign(static_cast<size_t>(count), ai_car_model_t{});
  model_count = 0;
  // The list ends at the first empty name, and never runs past the records it has.
  for (int i = 0; i < count; ++i) {
    char key[16], name[128];
    std::snprintf(key, sizeof key, "car%d", i);
    const char* v = cars_obj->get_value(key);
    std::snprintf(name, sizeof name, "%s", v ? v : "");
    if (!name[0]) break;
    load_ai_car_model(name);
  }
}

// Fills the record at model_count and raises the count only at the end. A refused name or
// unreadable car.def leaves the slot to the next model, so filled records have no gaps; a missing
// body or wheel is logged and the model still counts.
void traffic_t::load_ai_car_model(const char* name) {
  if (model_count >= static_cast<int32_t>(models.size())) return;
  char path[256];
  if (!ai_path(path, sizeof path, name, "car.def")) return;
  def_file_t file(path, "car");
  const def_obj_t* car = file.object();
  if (!car) return;
  ai_car_model_t& m = models[static_cast<size_t>(model_count)];
  m = ai_car_model_t{};
  const char* body_file = car->get_value("model");
  if (ai_path(path, sizeof path, name, body_file ? body_file : "")) m.model = model_item(path);
  if (!m.model) error("unable to read model %s", path);
  const char* wheel_file = car->get_value("wheel");
  if (ai_path(path, sizeof path, nullptr, wheel_file ? wheel_file : "")) m.wheel_model = model_item(path);
  if (!m.wheel_model) error("unable to read model %s", path);
  if (m.model) {
    const char* mat = car->get_value("material");
    if (mat && *mat && ai_path(path, sizeof path, name, mat))
      for (int part = 0; part < 3; ++part) set_material(m.model, part, path);
  }
  if (m.wheel_model) {
    const char* mat = car->get_value("wheel_material");
    if (mat && *mat && ai_path(path, sizeof path, nullptr, mat)) set_material(m.wheel_model, 0, path);
  }
  m.sound_kind = static_cast<uint8_t>(car->get_int("snd"));
  m.speed = static_cast<uint8_t>(car->get_int("speed"));
  m.day_prob = car->get_real("day_prob");
  m.night_prob = car->get_real("night_prob");
  m.city_prob = car->get_real("city_prob");
  m.outback_prob = car->get_real("outback_prob");
  m.happy_hour = static_cast<uint8_t>(car->get_int("happy_hour"));

  // The bones are read under this pin. Without a body each lookup below fails and there is nothing
  // to unpin.
  zsm_model_t* body = pin_model(m.model);
  float p[3];
  auto bone = [&](const char* format, int k, orvex::vec_t& out) {
    char bone_name[16];
    std::snprintf(bone_name, sizeof bone_name, format, k);
    if (!body || !bone_origin(body, bone_name, p)) return false;
    out = orvex::vec_t(p);
    return true;
  };
  // A point keeps the slot of its bone number even when another is missing: wheel0 and wheel2
  // alone fill slots 0 and 2 and give a count of 2.
  for (int k = 0; k < 4; ++k)
    if (bone("wheel%d", k, m.wheel_points[k])) ++m.wheel_count;
  m.not_four_wheels = m.wheel_count != 4;
  for (int k = 0; k < 2; ++k)
    if (bone("fl%d", k, m.light_points[k])) ++m.front_light_count;
  // Front and rear lights share one array: fl0 and fl1 take slots 0 and 1, bl0 to bl3 take 2 to 5.
  for (int k = 0; k < 4; ++k)
    if (bone("bl%d", k, m.light_points[2 + k])) ++m.rear_light_count;
  for (int k = 0; k < 2; ++k)
    if (!bone("dl%d", k, m.blinker_points[k])) error("No left blinker bone found!!!");
  for (int k = 0; k < 2; ++k)
    if (!bone("dr%d", k, m.blinker_points[2 + k])) error("No right blinker bone found!!!");
  orvex::vec_t lo, hi;
  const bool has_lo = bone("bmn%d", 0, lo);
  if (!has_lo) error("%s has no bmn0 bone!!", name);
  const bool has_hi = bone("bmx%d", 0, hi);
  if (!has_hi) error("%s has no bmx0 bone!!", name);
  if (has_lo && has_hi) m.size = orvex::vec_t(hi.x - lo.x, hi.y - lo.y, hi.z - lo.z);
  if (body) unpin_model(m.model);
  m.half_height = m.size.y * 0.5f;
  // A body of 80 by 60 by 200 gets a shadow 52 wide and 110 long, a light patch 140 wide and 200
  // long, and a light offset of 100 + 214 = 314 from its middle.
  m.shadow_size = orvex::vec_t(m.size.x * 0.65f, 256.0f, m.size.z * 0.55f);
  m.light_size = orvex::vec_t(m.size.x * 1.75f, 256.0f, m.size.z);
  m.light_offset = m.size.z * 0.5f + m.light_size.z * 1.07f;
  ++model_count;
}
