/*
 * Finds out which makes and parts the file system holds, and edits small fixed arrays of names.
 * Paths are built from parts that pass is_plain_name and are dropped when snprintf had to cut
 * them. Accessory names are copied out of a description item while it is pinned.
 */
#include "base/makes.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "base/engine_api.h"
#include "base/item_lock.h"
#include "base/text_util.h"
#include "vx/def.h"
#include "vx/text.h"
#include "vx/vfs.h"

namespace {
// A path built by snprintf came out whole.
bool fits(int n, size_t size) { return n >= 0 && static_cast<size_t>(n) < size; }
}  // namespace

void list_makes(char* out, size_t size, const char* kind) {
  if (!out || size == 0) return;
  // Emptied first, so the early returns below leave a valid empty string.
  out[0] = 0;
  if (!is_plain_name(kind)) return;
  char dir[256];
  if (!fits(std::snprintf(dir, sizeof dir, "/makes/%s/", kind), sizeof dir)) return;
  vfs_file_t* listing = vxapi::_vfs_open(dir, VFS_O_LISTING, 0666);
  if (!listing) return;
  // The whole listing first: a name read across two chunks stays one name.
  std::string names;
  char chunk[512];
  int n;
  while ((n = vxapi::vfs_read(listing, chunk, sizeof chunk)) > 0) names.append(chunk, static_cast<size_t>(n));
  vxapi::vfs_close(listing);

  size_t used = 0;
  for (size_t at = 0; at < names.size();) {
    const char* name = names.c_str() + at;
    const size_t len = std::strlen(name);
    // Steps over the name and its terminator before the tests, so that continue still moves on.
    at += len + 1;
    if (len == 0 || name[0] == '.' || !strcasecmp(name, "share") || !is_plain_name(name)) continue;
    char path[512];
    if (!fits(std::snprintf(path, sizeof path, "/makes/%s/%s", kind, name), sizeof path)) continue;
    vfs_stat_t st{};
    if (!vxapi::vfs_stat(path, &st) || (st.mode & VFS_S_IFMT) != VFS_S_IFDIR) continue;
    const size_t need = len + (used ? 1 : 0);
    // Equality is refused too, since the terminator needs a byte: "abc|def" takes 7 and fits a
    // size of 8, not 7. The list ends at the first name that does not fit.
    if (used + need >= size) break;
    if (used) out[used++] = '|';
    std::memcpy(out + used, name, len);
    used += len;
    out[used] = 0;
  }
}

int get_make_accessories(make_name_t* out, const char* make, const char* kind) {
  // out must hold MAKE_NAMES entries; those past the returned count stay empty.
  std::memset(out, 0, sizeof(make_name_t) * MAKE_NAMES);
  if (!is_plain_name(make) || !is_plain_name(kind)) return 0;
  char path[256];
  if (!fits(std::snprintf(path, sizeof path, "/makes/%s/%s/description.def", kind, make), sizeof path)) return 0;
  c_item_t* item = vxapi::mm_precache(path);
  if (!item) return 0;
  int count = 0;
  citem_lock_t lock;
  citem_lock(lock, item);
  if (auto* pool = static_cast<def_pool_t*>(lock.data)) {
    if (const def_obj_t* obj = pool->find(kind)) {
      char key[32];
      for (; count < MAKE_NAMES; ++count) {
        v_snprintf0(key, sizeof key, "access%d", count);
        const char* v = obj->get_value(key);
        // The keys must run from access0 without a gap, as the first missing or empty one ends the
        // list.
        if (!v || !*v) break;
        strncpy_z(out[count], v, MAKE_NAME_SIZE);
      }
    }
  }
  // Unpin first, then drop the reference from mm_precache; lock.owns_ref stays false, so
  // citem_unlock does not drop it as well.
  citem_unlock(lock);
  vxapi::ci_dec_refs(item);
  return count;
}

bool make_has(const char* kind, const char* make, const char* part) {
  if (!is_plain_name(kind) || !is_plain_name(make) || (part && !is_plain_name(part))) return false;
  char path[256];
  const int n = part ? std::snprintf(path, sizeof path, "/makes/%s/%s/%s/!desc.def", kind, make, part)
                     : std::snprintf(path, sizeof path, "/makes/%s/%s/description.def", kind, make);
  vfs_stat_t st{};
  return fits(n, sizeof path) && vxapi::vfs_stat(path, &st) && (st.mode & VFS_S_IFMT) == VFS_S_IFREG;
}

int name_list_remove(make_name_t* names, const char* name) {
  if (name) {
    for (int i = 0; i < MAKE_NAMES; ++i) {
      if (strcasecmp(names[i], name) != 0) continue;
      // Moves the later entries up by one. Only the first match goes, in either case: a, b, B, c
      // without "b" becomes a, B, c.
      for (int j = i; j + 1 < MAKE_NAMES; ++j) strncpy_z(names[j], names[j + 1], MAKE_NAME_SIZE);
      std::memset(names[MAKE_NAMES - 1], 0, MAKE_NAME_SIZE);
      break;
    }
  }
  // Reached for a null or unknown name too, which makes the call a plain count.
  int count = 0;
  for (int i = 0; i < MAKE_NAMES; ++i) count += names[i][0] != 0;
  return count;
}
