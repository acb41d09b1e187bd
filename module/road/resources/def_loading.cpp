/*
 * Gives the loaders pinned access to definition files and to the items those files name. A
 * def_file_t holds its item for its whole life, hands out counts and values by key, and
 * def_fields_t splits a value into typed fields. The item helpers turn paths into materials and
 * models, and the model helpers pin an instance before they read its bones or add an animation.
 * Bad input is mostly met with zero, an empty string or null, so a loader can go on.
 */
#include "road/resources/def_loading.h"

#include <strings.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "base/item_lock.h"
#include "base/text_util.h"
#include "road/engine_services.h"
#include "road/resources/resource_server.h"
#include "vx/def.h"
#include "vx/item.h"
#include "vx/math.h"
#include "vx/render.h"
#include "vx/vfs.h"

void rs_error(const char* file, const char* fmt, ...) {
  // A longer message is cut at 767 characters.
  char line[768];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(line, sizeof line, fmt, ap);
  va_end(ap);
  road_error("[resource server] %s: %s", file, line);
}

def_file_t::def_file_t(const char* path, const char* object) : path_(path) {
  // Two holds are taken here, the reference from the precache and the pin from the acquire. Each
  // can fail by itself, so the destructor tests item_ and data_ separately.
  item_ = vxapi::mm_precache(path);
  if (!item_) return;
  data_ = citem_acquire(item_);
  // Only a definition item holds a pool; any other type of that name is no definition file.
  if (data_ && item_->ops == vx_mm_type_for_name(".def"))
    obj_ = static_cast<def_pool_t*>(data_)->find(object, -1, false);
}

def_file_t::~def_file_t() {
  // The pin goes first, while the reference still keeps the item.
  if (data_) citem_release(item_);
  if (item_) vxapi::ci_dec_refs(item_);
}

int32_t def_file_t::read_count(const char* key) const {
  if (!obj_) return 0;
  const char* text = obj_->get_value(key);
  if (!text) return 0;
  const int n = v_atoi(text);
  // A count out of range is dropped as a whole, not clamped: -1 gives 0 records, and so does
  // max_record_count + 1.
  if (n < 0 || n > max_record_count) {
    rs_error(path_, "%s %d is outside 0 .. %d; no records read", key, n, max_record_count);
    return 0;
  }
  return n;
}

int32_t def_file_t::loading_count(const char* key, int32_t sized) const {
  const int32_t n = read_count(key);
  // The arrays were sized by the earlier count, so a larger one would write past them. With 10
  // sized, 12 in the file reads 10 and 8 reads 8.
  if (n <= sized) return n;
  rs_error(path_, "%s grew from %d to %d since it was counted; %d read", key, sized, n, sized);
  return sized;
}

const char* def_file_t::value(const char* format, int index) const {
  // The format must take exactly one int; a key longer than 63 characters is cut and then looked
  // up in its cut form.
  char key[64];
  snprintf(key, sizeof key, format, index);
  return value(key);
}

const char* def_file_t::value(const char* key) const {
  const char* v = obj_ ? obj_->get_value(key) : nullptr;
  return v ? v : "";
}

const char* def_fields_t::field(int i) const {
  const char* s = args_.argv(i);
  while (*s == ' ' || *s == '\t' || *s == '\r' || *s == '\n') ++s;
  return s;
}

int def_fields_t::integer(int i) const { return v_atoi(field(i)); }
float def_fields_t::real(int i) const { return static_cast<float>(v_atof(field(i))); }
bool def_fields_t::flag(int i) const { return is_true_word(field(i)); }

bool is_true_word(const char* text) { return text && strcasecmp(text, "true") == 0; }

void copy_text(char* dst, size_t n, const char* src) { strncpy_z(dst, src ? src : "", n); }

c_item_t* material_item(const char* path) {
  if (!path || !*path) return nullptr;
  c_item_t* item = vxapi::mm_precache(path);
  if (!item) return nullptr;
  c_item_t* material = gfx_material_precache(item);
  // On failure the precache reference is given back here; on success it stays with the returned
  // material, and the caller drops it.
  if (!material) vxapi::ci_dec_refs(item);
  return material;
}

c_item_t* model_item(const char* path) {
  if (!path || !*path) return nullptr;
  return vxapi::_zsm_alloc(path, nullptr, 0, ZSM_ALLOC_LOAD);
}

void drop_item(c_item_t*& item) {
  if (item) vxapi::ci_dec_refs(item);
  item = nullptr;
}

void free_model(c_item_t*& model) {
  if (model) vxapi::zsm_free(model);
  model = nullptr;
}

zsm_model_t* pin_model(c_item_t* inst) {
  if (!inst || !citem_acquire(inst)) return nullptr;
  zsm_model_t* m = vxapi::zsm_get_info(inst);
  // A null result must leave no pin behind, since callers unpin only after a non-null one.
  if (!m) citem_release(inst);
  return m;
}

void unpin_model(c_item_t* inst) { citem_release(inst); }

bool bone_origin(zsm_model_t* model, const char* name, float out[3]) {
  const int bone = model ? vxapi::zsm_bone_find_global(model, name) : -1;
  if (bone < 0) return false;
  const orvex::vec_t o = mult_zero_matrix(vxapi::zsm_bone_get_matrix(model, bone));
  out[0] = o.x, out[1] = o.y, out[2] = o.z;
  return true;
}

// Both arrays need room for max boxes. k numbers the bones and n the stored boxes: with bmx1
// missing, boxes 0 and 2 land in slots 0 and 1 and the result is 2.
int32_t read_bone_boxes(zsm_model_t* model, int32_t max, float (*sizes)[3], float (*centres)[3]) {
  int32_t n = 0;
  for (int32_t k = 0; k < max; ++k) {
    char name[16];
    float lo[3], hi[3];
    snprintf(name, sizeof name, "bmn%d", k);
    if (!bone_origin(model, name, lo)) break;
    snprintf(name, sizeof name, "bmx%d", k);
    if (!bone_origin(model, name, hi)) continue;
    for (int a = 0; a < 3; ++a) {
      sizes[n][a] = std::fabs(hi[a] - lo[a]);
      // The signed difference keeps the centre right when the two bones are swapped: lo 4 and hi
      // -2 give size 6 and centre 1.
      centres[n][a] = (hi[a] - lo[a]) * 0.5f + lo[a];
    }
    ++n;
  }
  return n;
}

void set_part_materials(c_item_t* inst, const def_fields_t& fields, int first) {
  if (!inst) return;
  for (int k = 0; first + k < fields.count(); ++k) {
    c_item_t* m = material_item(fields.field(first + k));
    // An empty or unusable field leaves part k as it is, and the following fields keep their part
    // numbers.
    if (!m) continue;
    // The instance keeps a reference of its own.
    vxapi::zsm_set_material(inst, k, m);
    vxapi::ci_dec_refs(m);
  }
}

bool animate_model(c_item_t* inst, const char* anim_path, vptrlist_t<c_item_t>& animated, const char* file) {
  zsm_model_t* model = pin_model(inst);
  if (!model) return false;
  const int anim = vxapi::_zsm_anim_add_file(model, anim_path);
  zsm_adesc_t* d = anim >= 0 ? vxapi::_zsm_adesc_create(inst, anim, 0, 0, -1) : nullptr;
  // The shared model data is used only between pin and unpin, so the unpin comes before the
  // failure test and covers both outcomes.
  unpin_model(inst);
  if (!d) {
    rs_error(file, "animation %s cannot be played", anim_path);
    return false;
  }
  vxapi::zsm_adesc_set_wspeeds(d, 2.0f, -2.0f);
  vxapi::zsm_adesc_loop_forever(d);
  animated.append(inst);
  return true;
}

size_t def_suffix_at(const std::string& name) {
  for (size_t p = 0; p + 4 <= name.size(); ++p)
    if (strncasecmp(name.c_str() + p, ".def", 4) == 0) return p;
  return std::string::npos;
}

namespace {

// A listing longer than this is not read further (logged).
constexpr size_t max_listing = 1 << 20;


// A name counts when the part from its first ".def" is exactly ".def".
bool is_def_name(const std::string& name) {
  // The first ".def" decides: "road.DEF" passes, while "a.def.def" fails because its first match
  // ends at 5 of 9 characters.
  const size_t at = def_suffix_at(name);
  return at != std::string::npos && at + 4 == name.size();
}

}  // namespace

std::vector<std::string> list_def_files(const char* dir) {
  std::vector<std::string> names;
  vfs_file_t* f = vxapi::_vfs_open(dir, VFS_O_LISTING, 0666);
  if (!f) return names;
  // The whole listing first: a name may straddle two reads.
  std::string listing;
  char chunk[4096];
  for (;;) {
    const int got = vxapi::vfs_read(f, chunk, sizeof chunk - 1);
    // The end of the listing and a read error both stop here; the names gathered so far are still
    // used.
    if (got <= 0) break;
    listing.append(chunk, static_cast<size_t>(got));
    if (listing.size() > max_listing) {
      rs_error(dir, "listing longer than %zu bytes; the rest is not read", max_listing);
      break;
    }
  }
  vxapi::vfs_close(f);
  for (size_t at = 0; at < listing.size();) {
    // Names are separated by zero bytes. An empty name ends the list, and a last name without its
    // zero runs to the end of the text.
    const size_t end = listing.find('\0', at);
    const std::string name = listing.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (name.empty()) break;
    at = end == std::string::npos ? listing.size() : end + 1;
    const std::string path = std::string(dir) + "/" + name;
    vfs_stat_t st{};
    // The suffix test runs first, so only candidates cost a stat; a folder called "x.def" is then
    // turned away by its mode.
    if (is_def_name(name) && vxapi::vfs_stat(path.c_str(), &st) && (st.mode & VFS_S_IFMT) == VFS_S_IFREG)
      names.push_back(name);
  }
  return names;
}

