// Materials: ".mat" items and materials made in memory share one item type.
//
// ".mat" is a definition file with one object:
//
//   def material {
//     shader:"model"                  the shader instance
//     options:"two_sided alpha_test"  option names of the instance's record (blank, ',' or '|' between)
//     texture0:"asphalt.tobj"         texture0 .. texture12 (texture = texture0), relative or absolute
//     param0:"1 1 0 0"                param0 .. param3: four floats that go with texture slot n
//     ambient:"1 1 1 1"               ambient, diffuse, specular, emission: r g b [a = 1]
//     shininess:"20"
//     alpha_ref:"0.5"
//     surface:"3"                     the surface kind of the physics (0 .. 15)
//   }
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "gfx/files.h"
#include "gfx/gfx_private.h"
#include "vx/api.h"
#include "vx/def.h"
#include "vx/item.h"

namespace vx::gfx {
namespace {

// Declared ahead because the ops table below names it, while its body needs the helpers that
// follow the table.
void* material_mem_load(c_item_t* item);

// Undoes material_mem_load in reverse: the texture references go back first, then the object is
// destroyed, and only then is its block freed. With no data loaded, only the last step does
// anything.
void material_mem_free(c_item_t* item) {
  if (auto* m = static_cast<material_t*>(item->data)) {
    m->release_textures();
    m->~material_t();
  }
  ci_free_mem(item);
}

c_item_ops material_ops = {material_mem_load, nullptr,      material_mem_free, nullptr, nullptr, nullptr,
                           nullptr,           CI_NO_HWTYPE, CI_NO_TYPE_ID,     0,       false};

// Leaves out untouched unless at least three numbers parse, so a missing or short value keeps the
// constructor's colour. "1 0.5 0" gives {1, 0.5, 0, 1}: the alpha comes from the preset in c.
void read_color(const def_obj_t* obj, const char* key, float* out) {
  const char* v = obj->get_value(key);
  if (!v) return;
  float c[4] = {0, 0, 0, 1};
  if (parse_floats(v, c, 4) >= 3) std::memcpy(out, c, sizeof c);
}

// Expects m freshly constructed: keys that are absent leave the constructor's defaults in place. A
// bad shader, option or texture name only warns, so the material still loads.
void fill(const char* name, const def_obj_t* obj, material_t* m) {
  // Has to come before the options, which are resolved against the record of this instance's
  // shader.
  if (const char* inst = obj->get_value("shader")) {
    m->instance = gfx_shader_inst_get(inst);
    if (!m->instance) ::warning("[gfx] '%s': no shader instance '%s'", name, inst);
  }
  if (const char* opts = obj->get_value("options")) {
    std::vector<std::string> words = split_words(opts);
    // These pointers borrow the text of words, so words must stay alive and unchanged until the
    // options are resolved. The null added last ends the list.
    std::vector<const char*> names;
    for (const std::string& w : words) names.push_back(w.c_str());
    names.push_back(nullptr);
    if (m->instance && m->instance->shader)
      m->options = shd_resolve_options(m->instance->shader, names.data(), name);
    else if (!words.empty())
      ::warning("[gfx] '%s': options without a registered shader are dropped", name);
  }
  // The order must match the indices of m->color; the constructor relies on the same one.
  static const char* const colors[4] = {"ambient", "diffuse", "specular", "emission"};
  for (int i = 0; i < 4; ++i) read_color(obj, colors[i], m->color[i]);
  m->shininess = obj->get_real("shininess", -1, m->shininess);
  m->alpha_ref = obj->get_real("alpha_ref", -1, m->alpha_ref);
  // The mask keeps the low four bits, so a surface of 18 becomes 2 rather than being refused.
  m->surface = static_cast<uint32_t>(obj->get_int("surface", -1, 0)) & 0xFu;
  for (int n = 0; n < MATERIAL_PARAMS; ++n) {
    char key[16];
    std::snprintf(key, sizeof key, "param%d", n);
    // Unlike read_color this parses straight into the material and asks for no minimum count.
    if (const char* v = obj->get_value(key)) parse_floats(v, m->params[n], 4);
  }
  for (int n = 0; n < MATERIAL_TEXTURES; ++n) {
    char key[16];
    std::snprintf(key, sizeof key, "texture%d", n);
    const char* v = obj->get_value(key);
    // Only slot 0 has the short spelling, and "texture0" wins when both keys are present.
    if (!v && n == 0) v = obj->get_value("texture");
    if (!v || !v[0]) continue;
    std::string path;
    if (!file_relative_name(name, v, &path)) {
      ::warning("[gfx] '%s': bad texture name '%s'", name, v);
      continue;
    }
    // The slot holds a reference to the item, which release_textures gives back.
    m->textures[n] = mm_precache(path.c_str());
  }
}

// Returning null reports a failed load, either for an unreadable definition or for lack of memory.
// The pool is declared here so that it outlives fill, which still reads obj.
void* material_mem_load(c_item_t* item) {
  def_pool_t pool;
  const def_obj_t* obj = read_def_item(item, &pool, "material");
  if (!obj) return nullptr;
  const char* name = item->name;
  void* block = ci_alloc_mem_fix(item, sizeof(material_t));
  if (!block) return nullptr;
  // The block is raw memory, so the object is constructed in place; material_mem_free calls the
  // destructor by hand to match.
  auto* m = new (block) material_t();
  fill(name, obj, m);
  // The loaded flag is set, and the block unpinned, only once the material is completely filled.
  item->flags |= CI_F_LOADED;
  vx_ci_unpin(item);
  return block;
}

}  // namespace
}  // namespace vx::gfx

using namespace vx::gfx;

// Zeroes the whole object first, which leaves the instance and texture slots null. Ambient and
// diffuse (indices 0 and 1) then become opaque white, while specular and emission stay black with
// alpha 1.
material_t::material_t() {
  std::memset(static_cast<void*>(this), 0, sizeof *this);
  for (int i = 0; i < 2; ++i)
    for (int c = 0; c < 4; ++c) color[i][c] = 1.0f;
  color[MATERIAL_SPECULAR][3] = color[MATERIAL_EMISSION][3] = 1.0f;
  alpha_ref = 0.5f;
}

// Reports the size of texture slot 0. The outputs are zeroed before anything can fail, so a false
// return leaves 0 by 0; either pointer may be null.
bool material_t::get_size(int* width, int* height) const {
  if (width) *width = 0;
  if (height) *height = 0;
  c_item_t* t = resolve_alias(textures[0]);
  if (!t) return false;
  // The pin keeps the texture object in place while its size is read, and needs the matching unpin
  // below.
  auto* obj = static_cast<texobj_t*>(vx_ci_pin(t));
  if (!obj) return false;
  if (width) *width = static_cast<int>(obj->width);
  if (height) *height = static_cast<int>(obj->height);
  vx_ci_unpin(t);
  return true;
}

// Each slot is nulled after its reference goes back, so a second call finds nothing to release.
void material_t::release_textures() {
  for (c_item_t*& t : textures) {
    if (t) ci_dec_refs(t);
    t = nullptr;
  }
}

// Completes the table on first use. Callers should come through here rather than take the table's
// address directly.
c_item_ops* material_get_ops() {
  if (!material_ops.made_up) ci_makeup_ops(&material_ops);
  return &material_ops;
}

// Checks the type and returns the same pointer, without taking a reference. An alias is judged by
// own_ops, its other items by ops.
c_item_t* gfx_material_precache(c_item_t* item) {
  if (!item) return nullptr;
  c_item_ops* type = (item->flags & CI_F_ALIAS) ? item->own_ops : item->ops;
  if (type != material_get_ops()) {
    ::warning("[gfx] '%s' is not a material", item_label(item));
    return nullptr;
  }
  return item;
}
