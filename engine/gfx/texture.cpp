// Texture objects: ".tobj" items over PNG images, textures made in memory,
// pixel blocks, and the device copies that binds upload.
//
// ".tobj" is a definition file with one object:
//
//   def texture {
//     image:"asphalt.png"        PNG, relative to the .tobj's folder or absolute
//     wrap:"repeat"              repeat | clamp | mirror, for s and t (wrap_s, wrap_t: one each)
//     filter:"mipmap"            nearest | linear | mipmap (linear between levels)
//     quality:"full"             full | reducible (the texture_quality setting may shrink it)
//   }
//
// A cube texture says kind:"cube" and gives face0 .. face5 (+x, -x, +y, -y,
// +z, -z), square and of one size; or generate:"normal_cube" with size:"N"
// for the cube whose texels are their own directions (n x 0.5 + 0.5).
#include <strings.h>

#include <cmath>
#include <cstring>
#include <new>

#include "gfx/backend.h"
#include "gfx/files.h"
#include "gfx/gfx_private.h"
#include "gfx/image.h"
#include "vx/api.h"
#include "vx/def.h"
#include "vx/item.h"

namespace vx::gfx {
namespace {

// Marks a hw_data entry as a tex_copy_t made here. existing_copy and gfx_hw_free leave entries
// without it alone.
constexpr uint32_t copy_magic = 0x7e43a1d5;
// Rounds up to a multiple of 16, so a size of 100 would become 112. In the single block of
// texobj_mem_load this keeps the image header and the texels at 16-byte steps from the start.
constexpr size_t header_bytes = (sizeof(texobj_t) + 15) & ~size_t(15);
constexpr size_t hbmp_bytes = (sizeof(hbmp_t) + 15) & ~size_t(15);

void* texobj_mem_load(c_item_t* item);
void texobj_mem_free(c_item_t* item);
bool texobj_hw_load(c_item_t* item) { return gfx_hw_load(item); }
void texobj_hw_free(c_item_t* item) { gfx_hw_free(item); }
// Changed data is uploaded again at its next bind.
void texobj_hw_update(c_item_t*) {}

c_item_ops texobj_ops = {texobj_mem_load, texobj_hw_load, texobj_mem_free, nullptr, texobj_hw_free, texobj_hw_update,
                         nullptr,         CI_NO_HWTYPE,   CI_NO_TYPE_ID,   0,       false};

// A texture is known by the address of its ops table. An alias is judged by own_ops, the other
// items by ops.
bool is_texture(const c_item_t* item) {
  return item && ((item->flags & CI_F_ALIAS) ? item->own_ops : item->ops) == &texobj_ops;
}

// A missing or unknown word gives def without a warning, which lets texobj_mem_load chain its
// defaults.
uint32_t parse_wrap(const char* v, uint32_t def) {
  if (!v) return def;
  if (!strcasecmp(v, "repeat")) return TEXOBJ_WRAP_REPEAT;
  if (!strcasecmp(v, "clamp")) return TEXOBJ_WRAP_CLAMP;
  if (!strcasecmp(v, "mirror")) return TEXOBJ_WRAP_MIRROR;
  return def;
}

struct loaded_t {
  uint32_t kind = TEXOBJ_KIND_2D;
  uint32_t edge_w = 0, edge_h = 0;
  std::vector<uint8_t> texels;  // faces one after another
};

// Each failing step leaves its reason in why, and the caller prints it once with the item's name.
// Once the path is resolved, the message shows that path rather than the name as written.
bool load_face(const char* tobj, const char* image, png_pixels_t* px, std::string* why) {
  std::string path, bytes;
  if (!file_relative_name(tobj, image, &path)) {
    *why = std::string("bad image name '") + image + "'";
    return false;
  }
  std::string cause;
  if (!read_file(path.c_str(), &bytes, &cause)) {
    *why = "image '" + path + "': " + cause;
    return false;
  }
  if (!png_decode(bytes.data(), bytes.size(), px, &cause)) {
    *why = "image '" + path + "': " + cause;
    return false;
  }
  return true;
}

// Writes six RGBA faces in the order face0 to face5; n = 32 makes 24576 bytes.
void normal_cube(uint32_t n, std::vector<uint8_t>* out) {
  out->resize(static_cast<size_t>(n) * n * 4 * 6);
  uint8_t* p = out->data();
  for (int face = 0; face < 6; ++face)
    for (uint32_t y = 0; y < n; ++y)
      for (uint32_t x = 0; x < n; ++x) {
        // Takes the texel's centre and maps it to -1..1: with n = 2 the two centres are -0.5 and
        // 0.5, so no texel lies on the cube's edge.
        float s = (2.0f * (static_cast<float>(x) + 0.5f) / static_cast<float>(n)) - 1.0f;
        float t = (2.0f * (static_cast<float>(y) + 0.5f) / static_cast<float>(n)) - 1.0f;
        float v[3];
        // Each face fixes its own axis at 1 or -1 and spreads s and t, with signs, over the other
        // two.
        switch (face) {
          case 0:
            v[0] = 1, v[1] = -t, v[2] = -s;
            break;
          case 1:
            v[0] = -1, v[1] = -t, v[2] = s;
            break;
          case 2:
            v[0] = s, v[1] = 1, v[2] = t;
            break;
          case 3:
            v[0] = s, v[1] = -1, v[2] = -t;
            break;
          case 4:
            v[0] = s, v[1] = -t, v[2] = 1;
            break;
          default:
            v[0] = -s, v[1] = -t, v[2] = -1;
            break;
        }
        float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        // Normalised parts of -1, 0 and 1 become 0, 128 and 255; the added 0.5 rounds to the
        // nearest byte.
        for (int i = 0; i < 3; ++i) *p++ = static_cast<uint8_t>((v[i] / l * 0.5f + 0.5f) * 255.0f + 0.5f);
        *p++ = 255;
      }
}

// A generate key wins over kind and image, which are then not looked at. On failure why is set and
// out may be partly filled, so the caller must drop it.
bool load_texels(const char* name, const def_obj_t* obj, loaded_t* out, std::string* why) {
  const char* kind = obj->get_value("kind");
  const char* gen = obj->get_value("generate");
  if (gen) {
    if (strcasecmp(gen, "normal_cube")) {
      *why = std::string("unknown generator '") + gen + "'";
      return false;
    }
    int n = obj->get_int("size", -1, 32);
    // The upper limit bounds the memory: 1024 a side already makes 25165824 bytes of texels.
    if (n < 1 || n > 1024) {
      *why = "a normal cube needs a size of 1 to 1024";
      return false;
    }
    out->kind = TEXOBJ_KIND_CUBE;
    out->edge_w = out->edge_h = static_cast<uint32_t>(n);
    normal_cube(static_cast<uint32_t>(n), &out->texels);
    return true;
  }
  if (kind && !strcasecmp(kind, "cube")) {
    out->kind = TEXOBJ_KIND_CUBE;
    for (int f = 0; f < 6; ++f) {
      char key[8] = {'f', 'a', 'c', 'e', static_cast<char>('0' + f), 0};
      const char* image = obj->get_value(key);
      if (!image) {
        *why = std::string("a cube needs ") + key;
        return false;
      }
      png_pixels_t px;
      if (!load_face(name, image, &px, why)) return false;
      // face0 sets the size for the others. It is tested only for being square, since edge_w is
      // still 0 at that point.
      if (px.width != px.height || (f > 0 && px.width != out->edge_w)) {
        *why = std::string("cube face ") + key + " is not square or not the size of face0";
        return false;
      }
      out->edge_w = out->edge_h = px.width;
      out->texels.insert(out->texels.end(), px.rgba.begin(), px.rgba.end());
    }
    return true;
  }
  // No kind at all counts as 2d.
  if (kind && strcasecmp(kind, "2d")) {
    *why = std::string("unknown kind '") + kind + "'";
    return false;
  }
  const char* image = obj->get_value("image");
  if (!image) {
    *why = "no image";
    return false;
  }
  png_pixels_t px;
  if (!load_face(name, image, &px, why)) return false;
  out->edge_w = px.width;
  out->edge_h = px.height;
  out->texels = std::move(px.rgba);
  return true;
}

void* texobj_mem_load(c_item_t* item) {
  def_pool_t pool;
  const def_obj_t* obj = read_def_item(item, &pool, "texture");
  if (!obj) return nullptr;
  const char* name = item->name;
  std::string why;
  loaded_t tex;
  if (!load_texels(name, obj, &tex, &why)) {
    ::warning("[gfx] '%s': %s", name, why.c_str());
    return nullptr;
  }
  // The texture header, the image header and the texels share one allocation, so the pointers
  // between them last exactly as long as the item's data and are freed with it.
  auto* block = static_cast<uint8_t*>(ci_alloc_mem_fix(item, header_bytes + hbmp_bytes + tex.texels.size()));
  if (!block) return nullptr;
  auto* t = new (block) texobj_t{};
  auto* h = new (block + header_bytes) hbmp_t{};
  uint8_t* texels = block + header_bytes + hbmp_bytes;
  std::memcpy(texels, tex.texels.data(), tex.texels.size());
  t->kind = tex.kind;
  // The defaults chain: wrap_s and wrap_t fall back to wrap, and wrap to clamp for a cube or
  // repeat otherwise. With wrap "clamp" and wrap_s "repeat" the three directions get repeat,
  // clamp, clamp.
  uint32_t wrap =
      parse_wrap(obj->get_value("wrap"), tex.kind == TEXOBJ_KIND_CUBE ? TEXOBJ_WRAP_CLAMP : TEXOBJ_WRAP_REPEAT);
  t->wrap[0] = parse_wrap(obj->get_value("wrap_s"), wrap);
  t->wrap[1] = parse_wrap(obj->get_value("wrap_t"), wrap);
  t->wrap[2] = wrap;
  t->width = tex.edge_w;
  t->height = tex.edge_h;
  t->depth = 1;
  const char* filter = obj->get_value("filter");
  t->mag_filter = filter && !strcasecmp(filter, "nearest") ? TEXOBJ_FILTER_NEAREST : TEXOBJ_FILTER_LINEAR;
  // Only minifying uses levels. No filter or "mipmap" gives linear magnifying with linear between
  // levels; "nearest" and "linear" set both directions alike, and an unknown word acts as
  // "linear".
  t->min_filter = !filter || !strcasecmp(filter, "mipmap") ? TEXOBJ_FILTER_LINEAR_MIPMAP_LINEAR : t->mag_filter;
  t->format = TEXOBJ_FORMAT_RGBA8;
  const char* quality = obj->get_value("quality");
  t->quality = quality && !strcasecmp(quality, "reducible") ? TEXOBJ_QUALITY_REDUCIBLE : TEXOBJ_QUALITY_FULL;
  t->usage = TEXOBJ_TEXELS;
  t->image = h;
  t->item = item;
  h->width = static_cast<uint16_t>(tex.edge_w);
  h->height = static_cast<uint16_t>(tex.edge_h);
  h->mip_count = 1;
  h->format = HBMP_FORMAT_RGBA8;
  h->texels = texels;
  item->flags |= CI_F_LOADED;
  // The unpin comes last, once the block is filled and the item is flagged as loaded.
  vx_ci_unpin(item);
  return block;
}

void texobj_mem_free(c_item_t* item) {
  if (auto* t = static_cast<texobj_t*>(item->data)) {
    // The pointer to the pixel block lives in the memory about to be freed, so its reference has
    // to be dropped first.
    if (t->pixels) ci_dec_refs(t->pixels);
    t->pixels = nullptr;
  }
  ci_free_mem(item);
}

bool desc_ok(const texobj_t* d, std::string* why) {
  if (d->kind != TEXOBJ_KIND_2D && d->kind != TEXOBJ_KIND_CUBE)
    *why = "unknown kind";
  else if (d->width < 1 || d->height < 1 || d->width > max_image_side || d->height > max_image_side)
    *why = "a size of 1 to " + std::to_string(max_image_side) + " a side is needed";
  else if (d->kind == TEXOBJ_KIND_CUBE && d->width != d->height)
    *why = "a cube must be square";
  else
    return true;
  return false;
}

// Texels and levels of a texture: its own image or its pixel block.
const hbmp_t* image_of(const texobj_t* t, bool* pixel_block_changed) {
  *pixel_block_changed = false;
  // The texture's own image wins over a pixel block. Its changes are flagged on the texture item
  // itself, so the out flag speaks only for the block.
  if (t->image) return t->image;
  // A block whose data is not in memory gives no image, and texture_copy then skips the upload.
  if (!t->pixels || !t->pixels->data) return nullptr;
  *pixel_block_changed = t->pixels->flags & CI_F_CHANGED;
  return static_cast<const hbmp_t*>(t->pixels->data);
}

}  // namespace

c_item_t* resolve_alias(c_item_t* item) {
  // The guard ends a ring of aliases after 16 steps; the item reached by then is returned.
  for (int guard = 0; item && item->alias && guard < 16; ++guard) item = item->alias;
  return item;
}

// Only looks: it makes no copy, loads nothing, and returns null when the current device has none.
tex_copy_t* existing_copy(c_item_t* texture) {
  c_item_t* t = resolve_alias(texture);
  const int slot = current_device_slot();
  if (!t || slot < 0) return nullptr;
  auto* c = static_cast<tex_copy_t*>(t->hw_data[slot]);
  return c && c->magic == copy_magic ? c : nullptr;
}

// Finds or makes the current device's copy, refreshes its info and, when upload is set, sends the
// texels if they are due. Null comes back for no item, an item that is not a texture, no current
// device, or data that cannot be loaded.
tex_copy_t* texture_copy(c_item_t* texture, bool upload) {
  c_item_t* t = resolve_alias(texture);
  if (!t) return nullptr;
  if (!is_texture(t)) {
    ::warning("[gfx] '%s' is not a texture", item_label(t));
    return nullptr;
  }
  const int slot = current_device_slot();
  if (slot < 0) return nullptr;
  auto* c = static_cast<tex_copy_t*>(t->hw_data[slot]);
  // A bind of a texture that has its copy only reads it: a peek. A copy to
  // make or fill holds a pin until it is done.
  auto* obj = c ? static_cast<texobj_t*>(vx_ci_peek(t)) : nullptr;
  bool pinned = false;
  // Reached without a copy, or when the peek found no data in memory; the pin is then what gets
  // the data.
  if (!obj) {
    obj = static_cast<texobj_t*>(vx_ci_pin(t));
    if (!obj) return nullptr;
    pinned = true;
  }
  const bool fresh = !c;
  if (fresh) {
    c = new tex_copy_t{};
    c->magic = copy_magic;
    t->hw_data[slot] = c;
    ci_hwlru_add(t);
    // The backend that made the copy is remembered, because gfx_hw_free must hand it back to that
    // same one, whatever device is current then.
    c->owner = &backend_of(current_device());
    c->owner->new_texture(c, obj);
  }
  bool block_changed = false;
  const hbmp_t* img = image_of(obj, &block_changed);
  c->info.width = obj->width;
  c->info.height = obj->height;
  c->info.kind = obj->kind;
  // A texture without an image still reports one level.
  c->info.levels = img && img->mip_count ? img->mip_count : 1;
  const bool stale = (t->flags & CI_F_CHANGED) || block_changed;
  if (upload && img && img->texels && (fresh || stale)) {
    // A peeked texture holds no pin yet, and the upload reads its texels, so one is taken now. The
    // pinned flag makes the unpin at the end match it.
    if (!pinned) pinned = vx_ci_pin(t) != nullptr;
    ++c->info.uploads;
    ++renderer().stats.uploads;
    ++renderer().total.uploads;
    t->flags &= ~CI_F_CHANGED;
    if (obj->pixels) obj->pixels->flags &= ~CI_F_CHANGED;
    trace(nullptr, "upload %s %ux%u %u", item_label(t), obj->width, obj->height, c->info.levels);
    c->owner->upload(c, obj, img);
  }
  if (pinned) vx_ci_unpin(t);
  return c;
}

// Called during static initialisation below; the flag makes further calls do nothing, so calling
// it again registers nothing twice.
void register_item_types() {
  static bool done = false;
  if (done) return;
  done = true;
  vx_mm_register_type(".tobj", &texobj_ops);
  vx_mm_register_type(".mat", material_get_ops());
  register_grey_image_type();
  register_height_image_type();
  register_program_types();
}

namespace {
// Item types must be known before the first name of theirs is looked up.
[[maybe_unused]] const bool types_registered = (register_item_types(), true);
}  // namespace

}  // namespace vx::gfx

using namespace vx::gfx;

c_item_ops* texobj_get_ops() {
  // The table is completed on first request; made_up keeps that to one time.
  if (!texobj_ops.made_up) ci_makeup_ops(&texobj_ops);
  return &texobj_ops;
}

// Makes a texture from a description, without texels; r_texobj_set_pixels supplies those. A known
// name is reused in place if it is an unlocked texture and no alias, otherwise the call fails. A
// null name makes an anonymous item.
c_item_t* r_texobj_create(const char* name, const texobj_t* desc) {
  std::string why;
  if (!desc || !desc_ok(desc, &why)) {
    ::error("[gfx] r_texobj_create '%s': %s", name ? name : "(anon)", desc ? why.c_str() : "no description");
    return nullptr;
  }
  c_item_t* item = name ? mm_get_resource(name) : nullptr;
  if (item) {
    // Materials that name the texture keep their item: it is made again in place.
    if (!is_texture(item) || (item->flags & CI_F_ALIAS) || item->locks > 0) {
      ::error("[gfx] r_texobj_create: '%s' exists and is %s", name,
              item->locks > 0 ? "in use" : "not a texture of its own");
      return nullptr;
    }
    // Device copies go first, then the old data. mem_free also drops the reference to the old
    // pixel block.
    gfx_hw_free(item);
    if (item->flags & CI_F_RESIDENT) item->ops->mem_free(item);
    // The caller gets a reference of its own to the existing item; the failure path below gives it
    // back.
    ci_inc_refs(item);
  } else {
    item = name ? mm_sys_get_new_item(texobj_get_ops()) : mm_sys_get_new_anitem(texobj_get_ops());
    if (!item) return nullptr;
    if (name) ci_set_name(item, name);
  }
  auto* t = static_cast<texobj_t*>(ci_alloc_mem_fix(item, sizeof(texobj_t)));
  if (!t) {
    ci_dec_refs(item);
    return nullptr;
  }
  *t = *desc;
  // The description's pointers are not taken over. No reference was counted for them, so keeping
  // pixels would make texobj_mem_free drop one too many.
  t->image = nullptr;
  t->pixels = nullptr;
  t->item = item;
  // Made in memory: nothing reloads it and no sweep frees it.
  item->flags |= CI_F_NO_FILE | CI_F_LOADED | CI_F_NO_MLRU;
  item->flags &= ~CI_F_CHANGED;
  vx_ci_unpin(item);
  trace(nullptr, "texobj_create %s %ux%u kind=%u", item_label(item), t->width, t->height, t->kind);
  return item;
}

bool r_texobj_set_pixels(c_item_t* texture, c_item_t* pixel_block) {
  c_item_t* t = resolve_alias(texture);
  if (!is_texture(t)) return false;
  auto* obj = static_cast<texobj_t*>(vx_ci_pin(t));
  if (!obj) return false;
  // The new reference is taken before the old one is dropped, so setting the same block again
  // cannot free it in between. A null block detaches the old one.
  if (pixel_block) ci_inc_refs(pixel_block);
  if (obj->pixels) ci_dec_refs(obj->pixels);
  obj->pixels = pixel_block;
  // The next texture_copy call with upload set sees this flag and sends the new texels.
  t->flags |= CI_F_CHANGED;
  vx_ci_unpin(t);
  return true;
}

extern "C" bool gfx_hw_load(c_item_t* texture) { return texture_copy(texture, true) != nullptr; }

extern "C" void gfx_hw_free(c_item_t* texture) {
  c_item_t* t = resolve_alias(texture);
  if (!t) return;
  // Goes through the slots of all devices, not just the current one, and returns each copy to the
  // backend that made it.
  for (void*& d : t->hw_data) {
    auto* c = static_cast<tex_copy_t*>(d);
    if (c && c->magic == copy_magic) {
      if (c->owner) c->owner->free_texture(c);
      c->magic = 0;
      delete c;
      d = nullptr;
    }
  }
  // Undoes the ci_hwlru_add that texture_copy did when it made a copy.
  ci_hwlru_remove(t);
}

// The image stays valid while the caller keeps the texture pinned.
extern "C" bool gfx_get_image(c_item_t* texture, gfx_image_t* out) {
  c_item_t* t = resolve_alias(texture);
  if (!out || !is_texture(t)) return false;
  auto* obj = static_cast<texobj_t*>(vx_ci_pin(t));
  if (!obj) return false;
  bool changed = false;
  const hbmp_t* img = image_of(obj, &changed);
  bool ok = img && img->texels;
  // Rows are packed RGBA, four bytes a texel, so a width of 256 gives 1024 bytes a row. The texel
  // pointer is the texture's own, not a copy.
  if (ok) *out = gfx_image_t{img->width, img->height, static_cast<uint32_t>(img->width) * 4u, img->texels};
  vx_ci_unpin(t);
  return ok;
}

bool gfx_rec_texture(c_item_t* texture, gfx_rec_texture_t* out) {
  tex_copy_t* c = existing_copy(texture);
  // False, with out untouched, when the current device has no copy; asking never creates one.
  if (!c || !out) return false;
  *out = c->info;
  return true;
}
