#include "frame/translate.h"

#include <strings.h>

#include <cstdint>

#include "base/engine_api.h"
#include "base/item_lock.h"
#include "frame/module_state.h"
#include "vx/def.h"
#include "vx/item.h"
#include "vx/text.h"
#include "vx/vfs.h"

namespace {

const char* const local_def_name = "/scripts/local.def";

// The localisation table's bound at start-up; far above any real table.
constexpr uint64_t local_def_limit = uint64_t(8) << 20;

// A table above the bound is refused, not fatal: the game runs with its keys
// untranslated and says why.
bool local_def_fits() {
  vfs_file_t* f = vxapi::_vfs_open(local_def_name, VFS_O_READ, 0666);
  if (!f) return true;
  vfs_stat_t st{};
  bool ok = !vxapi::vfs_fstat(f, &st) || st.size <= local_def_limit;
  vxapi::vfs_close(f);
  if (!ok)
    vxapi::error("[lcl] %s is too large (%llu bytes, at most %llu): texts stay untranslated", local_def_name,
                 static_cast<unsigned long long>(st.size), static_cast<unsigned long long>(local_def_limit));
  return ok;
}

void window_size(int& width, int& height) {
  width = 1024;
  height = 768;
  if (dl_host_mode == HOST_MODE_CLIENT) {
    // The client's frame buffer decides here once the client opens one; until
    // then the default stands.
    return;
  }
  if (dl_host_mode == HOST_MODE_QUERY && host_window_query) {
    void* fb = host_window_query(1, &width, &height);
    // Without a frame buffer the query's own answer stands.
    if (fb) vxapi::gfx_get_window_size(static_cast<r_context_t*>(fb), &width, &height);
  }
}

const char* font_suffix(int height) {
  if (height < 600) return "%s_0";
  if (height < 720) return "%s_1";
  if (height < 1024) return "%s_2";
  return "%s_3";
}

}  // namespace

const char* game_translate(const char* key) {
  if (!key) return "";
  if (!local_def_pool) return key;
  def_obj_t* table = local_def_pool->find("translate", -1, false);
  if (!table) return key;
  const char* value;
  if (strncasecmp(key, "__", 2) != 0) {
    value = table->get_value(key, -1);
  } else if (strncasecmp(key + 2, "fnt", 3) == 0) {
    int width, height;
    window_size(width, height);
    char buf[256];
    v_snprintf0(buf, sizeof buf, font_suffix(height), key);
    value = table->get_value(buf, -1);
  } else {
    // Only the font rule is given for "__" keys: others are looked up as they stand.
    value = table->get_value(key, -1);
  }
  return value && *value ? value : key;
}

void load_local_def() {
  // Message 1 and the client start-up both ask: the first load stands.
  if (local_def_item) return;
  if (!local_def_fits()) return;
  local_def_item = vxapi::mm_precache(local_def_name);
  if (!local_def_item) return;
  // A file that does not load leaves the pool null; the item stays referenced.
  local_def_pool = static_cast<def_pool_t*>(citem_acquire(local_def_item));
}

void release_local_def() {
  if (!local_def_item) return;
  if (local_def_pool) citem_release(local_def_item);
  vxapi::ci_dec_refs(local_def_item);
  local_def_item = nullptr;
  local_def_pool = nullptr;
}
