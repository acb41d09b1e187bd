/*
 * Loads a .zba item: reads the whole file into a temporary buffer, runs the scanner and parser
 * over it, and copies the record they built into memory allocated for the item. The scanner,
 * parser and built record are shared state outside the item, so a load resets the parser first and
 * empties the scanner and the names afterwards. Creation picks items by suffix, and the operations
 * table ties them to the load and free functions.
 */
#include <algorithm>
#include <cstring>
#include <memory>

#include "base/engine_api.h"
#include "base/item_lock.h"
#include "vx/item.h"
#include "vx/text.h"
#include "vx/vfs.h"
#include "world/world_types.h"
#include "world/zba_info.h"
#include "world/zba_parse.h"
#include "world/zba_scan.h"

namespace {

struct sys_block_deleter_t {
  void operator()(char* p) const { vxapi::mem_sys_free(p); }
};

const char* errno_text() { return vxapi::v_strerror(*vxapi::v_errno_addr()); }

void zba_item_free(c_item_t* item) {
  // The record lives in the item's data, so it must be released before that memory is freed.
  if (auto* info = static_cast<zsm_info_t*>(item->data)) info->release();
  vxapi::citem_gen_mem_free(item);
}

}  // namespace

void* zba_load(c_item_t* item) {
  const char* name = item->name ? item->name : "";
  vfs_file_t* f = vxapi::_vfs_open(name, VFS_O_READ, 0666);
  if (!f) {
    vxapi::error("\\m[zba parse] cannot open file %s [%s]", name, errno_text());
    return nullptr;
  }
  vfs_stat_t st{};
  if (!vxapi::vfs_fstat(f, &st)) {
    vxapi::vfs_close(f);
    vxapi::error("\\m[zba parse] cannot stat file %s [%s]", name, errno_text());
    return nullptr;
  }
  // A behaviour file far above the record's size cannot describe one.
  const size_t size = st.size < (uint64_t(1) << 24) ? size_t(st.size) : 0;
  // The extra byte keeps the request above zero for an empty file. An oversized file gets no
  // buffer and leaves through the allocation error below.
  std::unique_ptr<char, sys_block_deleter_t> bytes(
      st.size < (uint64_t(1) << 24) ? static_cast<char*>(vxapi::mem_sys_alloc(size + 1)) : nullptr);
  if (!bytes) {
    vxapi::vfs_close(f);
    vxapi::error("\\m[zba parse] cannot allocate buffer for stat file %s [%u bytes]", name, unsigned(st.size));
    return nullptr;
  }
  if (size && vxapi::vfs_read(f, bytes.get(), static_cast<uint32_t>(size)) != int(size)) {
    vxapi::vfs_close(f);
    vxapi::error("\\m[zba parse] error reading from file %s [%s]", name, errno_text());
    return nullptr;
  }
  vxapi::vfs_close(f);
  char base[ZBA_NAME_MAX + 1] = "";
  if (const char* slash = std::strrchr(name, '/')) {
    // The slash is dropped: "a/b/c.zba" gives "a/b". A longer directory is cut to ZBA_NAME_MAX
    // bytes, which leaves room for the terminator.
    const size_t n = std::min(size_t(slash - name), size_t(ZBA_NAME_MAX));
    std::memcpy(base, name, n);
    base[n] = '\0';
  }
  zba_begin_scan(base, name);
  zba_parse_reset();
  zba_scan_push_buffer(bytes.get(), size);
  const int result = zba_parse();
  zba_scan_discard_buffer();
  zba_pop_all_includes();
  zba_clear_names();
  bytes.reset();
  zsm_info_t* built = zba_record();
  if (result != 0) return nullptr;
  const size_t record_size = zba_record_size();
  void* copy = vxapi::ci_alloc_mem_fix(item, record_size);
  if (!copy) {
    // The built record still holds the zsx reference that the copy would have carried on.
    vxapi::ci_dec_refs(built->zsx);
    built->zsx = nullptr;
    return nullptr;
  }
  // The header's item table is still empty: a byte copy owns nothing twice.
  std::memcpy(copy, static_cast<const void*>(built), record_size);
  auto* info = static_cast<zsm_info_t*>(copy);
  info->owner = item;
  citem_release(item);
  return copy;
}

c_item_ops zba_item_ops = {zba_load, nullptr, zba_item_free, nullptr, nullptr, nullptr, nullptr, -1, 10, 0, false};

c_item_t* zba_item_create(void*, mm_manager_t* manager, const char* name) {
  // Only the last dot counts, and case matters: "a.zba" is taken, "a.zba.bak" and "a.ZBA" are not.
  const char* dot = std::strrchr(name ? name : "", '.');
  if (!dot || std::strcmp(dot, ".zba") != 0) return nullptr;
  c_item_t* item = vxapi::mm_sys_get_new_item(&zba_item_ops);
  if (!item) return nullptr;
  item->manager = manager;
  vxapi::ci_set_name(item, name);
  return item;
}
