// Rendering paths, program loading and release, the once-only path
// messages and the common conventions of the passes.
#include <cstdio>

#include "base/engine_api.h"
#include "render/shdlib_local.h"
#include "vx/gfx.h"
#include "vx/render.h"

namespace {

// Path 12 gives 0x1000, while -1 and 40 both give the top bit. Keeping the shift within 0 to 31
// matters because a wider or negative shift of a 32-bit value is undefined.
uint32_t path_bit(gfx_path_t path) {
  const int p = static_cast<int>(path);
  // Values beyond the word share its last bit.
  return 1u << (p >= 0 && p < 31 ? p : 31);
}

c_item_t* map_kind(const char* prefix, const char* dir, const char* base, const char* kind) {
  char file[128];
  std::snprintf(file, sizeof file, "%s%s", base, kind);
  return shd_map_program(prefix, dir, file);
}

// Takes the full path. A failure is reported here and comes back as null, which callers store as
// an empty slot.
c_item_t* map_item(const char* prefix, const char* name) {
  c_item_t* handle = vxapi::mm_map(name, SHD_MAP_FLAGS);
  if (!handle) vxapi::error("%s init: cannot load %s", prefix, name);
  return handle;
}

}  // namespace

// Sets and once-records carry the number of the start they belong to. Counting from 1 makes a
// record with start 0 look like one from an earlier start.
uint32_t shd_module_start = 1;

// The row number is the path number, so rows cannot be reordered. A null vertex kind means that
// only a pixel program is loaded: path 5 loads .vp and .fp, path 4 just .fp.
const shd_path_info_t shd_path_table[GFX_PATH_LAST + 1] = {
    {nullptr, nullptr, nullptr},      // 0: no path
    {"gl1x", nullptr, ".fgl"},        // 1
    {nullptr, nullptr, nullptr},      // 2: no programs
    {"arb", nullptr, ".fgl"},         // 3
    {"arb2_fvp", nullptr, ".fp"},     // 4
    {"arb2", ".vp", ".fp"},           // 5
    {"nv1x", nullptr, ".nvrc"},       // 6
    {"nv2x_fvp", nullptr, ".nvrc"},   // 7
    {"nv2x", ".vp", ".nvrc"},         // 8
    {"nv3x_fvp", nullptr, ".nvfp"},   // 9
    {"nv3x", ".vp", ".nvfp"},         // 10
    {"nv4x_fvp", nullptr, ".nvfp"},   // 11
    {"nv4x", ".vp", ".nvfp"},         // 12
    {"r2xx_fvp", nullptr, ".atifs"},  // 13
    {"r2xx", ".vp", ".atifs"},        // 14
};

// file carries its own extension: dir "nv4x" and file "lit.vp" give "/shaders/nv4x/lit.vp".
c_item_t* shd_map_program(const char* prefix, const char* dir, const char* file) {
  char name[256];
  std::snprintf(name, sizeof name, "/shaders/%s/%s", dir, file);
  // A missing program leaves the pass to run on the device's defaults; say which file it was.
  return map_item(prefix, name);
}

// Writes the same form of path as shd_map_program but maps nothing. size counts the closing null,
// and a longer name is cut to fit.
void shd_program_name(char* out, int size, const char* dir, const char* base, const char* kind) {
  std::snprintf(out, static_cast<size_t>(size), "/shaders/%s/%s%s", dir, base, kind);
}

// Clears the pointers without dropping their references, unlike shd_release_handles.
void shd_forget_handles(shd_handle_set_t& set) {
  for (shd_handles_t& h : set.paths) h = shd_handles_t{};
  set.start = shd_module_start;
}

void shd_load_handles(shd_handle_set_t& set, gfx_path_t path, const char* prefix, const char* const* names, int count) {
  shd_handles_t fresh{};
  // Each handle keeps the index of its name, even when an earlier one failed and left null. Names
  // beyond SHD_MAX_PATH_FILES are ignored.
  for (int i = 0; i < count && i < SHD_MAX_PATH_FILES; ++i) fresh.items[i] = map_item(prefix, names[i]);
  // As with the standard set: a second start keeps one reference per handle.
  shd_release_handles(set, path);
  // Stored only after the new files are mapped and the old handles released, so a file in both
  // lists keeps a reference throughout.
  shd_handles_of(set, path) = fresh;
}

void shd_release_handles(shd_handle_set_t& set, gfx_path_t path) {
  for (c_item_t*& h : shd_handles_of(set, path).items) shd_release_program(h);
}

// Takes the pointer by reference and clears it, so releasing the same slot twice drops one
// reference only.
void shd_release_program(c_item_t*& handle) {
  if (handle) vxapi::ci_dec_refs(handle);
  handle = nullptr;
}

// False means an unknown path only. A program that failed to load leaves null in the slot and the
// result is still true.
bool shd_load_standard_set(shd_program_set_t& set, gfx_path_t path, const char* prefix) {
  const shd_path_info_t* info = shd_path_info(path);
  if (!info) {
    vxapi::error("%s init: unknown path", prefix);
    return false;
  }
  shd_programs_t& slot = shd_programs_of(set, path);
  // A second start on the same path without a stop keeps one reference per handle.
  shd_programs_t fresh{};
  if (info->vertex_kind) fresh.vertex = map_kind(prefix, info->dir, set.base, info->vertex_kind);
  fresh.pixel = map_kind(prefix, info->dir, set.base, info->pixel_kind);
  shd_release_program(slot.vertex);
  shd_release_program(slot.pixel);
  slot = fresh;
  return true;
}

// Each path has its own slot, so path must be the one given at loading; programs held for another
// path stay.
void shd_release_standard_set(shd_program_set_t& set, gfx_path_t path, const char* prefix) {
  if (!shd_path_info(path)) {
    vxapi::error("%s shutdown: unknown path", prefix);
    return;
  }
  // Cleared as released: a second stop (suspend, then shutdown) must not drop them again.
  shd_programs_t& slot = shd_programs_of(set, path);
  shd_release_program(slot.vertex);
  shd_release_program(slot.pixel);
}

// Asks the device for a value the first time a need calls for it and keeps the answer. All the
// needs given must be met; 0 asks nothing and is met by any device.
bool shd_device_caps_t::meets(uint32_t needs) {
  if (needs & (SHD_NEED_2TMU | SHD_NEED_3TMU | SHD_NEED_4TMU)) {
    if (!have_units_) {
      // Set before the query, so a failed query is not repeated and counts as 0 units.
      have_units_ = true;
      if (!vxapi::gfx_query(context_, GFX_Q_TEXTURE_UNITS, &units_)) units_ = 0;
    }
    if ((needs & SHD_NEED_2TMU) && units_ < 2) return false;
    // The same as fewer than 3: a device with 3 units passes here and fails the 4-unit test below.
    if ((needs & SHD_NEED_3TMU) && units_ <= 2) return false;
    if ((needs & SHD_NEED_4TMU) && units_ <= 3) return false;
  }
  if (needs & SHD_NEED_CROSSBAR) {
    if (!have_crossbar_) {
      have_crossbar_ = true;
      uint8_t flag = 0;
      // True only if the query succeeds and also sets the flag.
      crossbar_ = vxapi::gfx_query(context_, GFX_Q_CROSSBAR, &flag) && flag;
    }
    if (!crossbar_) return false;
  }
  if (needs & SHD_NEED_COMBINE4) {
    if (!have_combine4_) {
      have_combine4_ = true;
      uint8_t flag = 0;
      combine4_ = vxapi::gfx_query(context_, GFX_Q_COMBINE4, &flag) && flag;
    }
    if (!combine4_) return false;
  }
  return true;
}

// The first match wins, so variants run from most wanted to least. One with needs 0 ends the
// search, and entries after it are never reached.
const shd_variant_t* shd_choose_variant(shd_device_caps_t& caps, const shd_variant_t* variants, int count) {
  for (int i = 0; i < count; ++i)
    if (caps.meets(variants[i].needs)) return &variants[i];
  return nullptr;
}

bool shd_load_variant(shd_device_caps_t& caps, const char* prefix, const char* dir, const shd_variant_t* variants,
                      int count, shd_chosen_t& chosen) {
  const shd_variant_t* v = shd_choose_variant(caps, variants, count);
  // Nothing has been touched yet, so chosen still holds its earlier variant.
  if (!v) return false;
  shd_chosen_t fresh;
  fresh.number = v->number;
  for (int k = 0; k < 2; ++k) {
    if (v->files[k]) fresh.programs[k] = shd_map_program(prefix, dir, v->files[k]);
    // The variant's own pointers are kept, so what they point to must outlive chosen.
    fresh.maps[k] = v->maps[k];
  }
  // As with the standard set: a second start keeps one reference per handle.
  shd_release_variant(chosen);
  chosen = fresh;
  return true;
}

void shd_release_variant(shd_chosen_t& chosen) {
  shd_release_program(chosen.programs[0]);
  shd_release_program(chosen.programs[1]);
  // -1 marks that no variant is loaded.
  chosen.number = -1;
  chosen.maps[0] = chosen.maps[1] = nullptr;
}

void shd_forget_programs(shd_program_set_t& set) {
  for (shd_programs_t& p : set.paths) p = shd_programs_t{};
  set.start = shd_module_start;
}

// Tests and marks in one step: the first call for a path in a start gives false, later ones true.
// Paths that share the top bit count as one.
bool shd_once_seen(shd_once_t& once, gfx_path_t path) {
  if (once.start != shd_module_start) {
    once.start = shd_module_start;
    once.logged = 0;
  }
  const uint32_t bit = path_bit(path);
  if (once.logged & bit) return true;
  once.logged |= bit;
  return false;
}

// The prefix is not part of the record, so passes that share one once also share its single
// message per path.
void shd_unsupported_path(shd_once_t& once, const char* prefix, gfx_path_t path) {
  if (!shd_once_seen(once, path)) vxapi::error("%s unsupported rendering path", prefix);
}

// Changes only the number; a once-record clears itself when shd_once_seen next finds it out of
// date.
void shd_next_start() { ++shd_module_start; }

// Hands the same arguments to another shader's render, and draws nothing if it has none.
void shd_fallback_render(const r_shader_t& other, gfx_path_t path, r_context_t* context, r_proto_t* proto,
                         uint32_t options) {
  if (other.render) other.render(path, context, proto, options);
}
