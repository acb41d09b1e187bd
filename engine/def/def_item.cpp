// The ".def" item type: the file is read whole and parsed into a def_pool_t
// that lives in the item's data block.
#include "def/def_item.h"

#include <new>

#include "vx/api.h"
#include "vx/def.h"
#include "vx/vfs.h"

namespace {

// Definition files are small; a larger one is a wrong file, not data.
constexpr uint64_t max_def_file = uint64_t(16) << 20;

void* def_load(c_item_t* item) {
  const char* name = item->name;
  if (!name) return nullptr;
  vfs_file_t* f = _vfs_open(name, VFS_O_READ, 0666);
  if (!f) {
    ::warning("[def] Cannot open '%s'", name);
    return nullptr;
  }
  vfs_stat_t st{};
  if (!vfs_fstat(f, &st) || (st.mode & VFS_S_IFMT) != VFS_S_IFREG) {
    ::error("[def] %s: not a readable file", name);
    vfs_close(f);
    return nullptr;
  }
  if (st.size > max_def_file) {
    ::error("[def] %s: the file is too large (%llu bytes, at most %llu)", name,
            static_cast<unsigned long long>(st.size), static_cast<unsigned long long>(max_def_file));
    vfs_close(f);
    return nullptr;
  }
  const auto size = static_cast<uint32_t>(st.size);
  char* text = static_cast<char*>(mm_alloc_mem(size + 1u));
  if (!text) {
    ::error("[def] %s: not enough memory to read %u bytes", name, size);
    vfs_close(f);
    return nullptr;
  }
  const int got = size ? vfs_read(f, text, size) : 0;
  vfs_close(f);
  if (got != static_cast<int>(size)) {
    ::error("[def] %s: short read (%d of %u bytes)", name, got, size);
    mm_free_mem(text);
    return nullptr;
  }
  void* block = ci_alloc_mem_fix(item, sizeof(def_pool_t));
  if (!block) {
    mm_free_mem(text);
    return nullptr;
  }
  auto* pool = new (block) def_pool_t;
  const bool ok = pool->read_from(text, size, name);
  mm_free_mem(text);
  if (!ok) {
    pool->~def_pool_t();
    ci_free_mem(item);
    return nullptr;
  }
  item->size = sizeof(def_pool_t);
  item->flags |= CI_F_LOADED;
  vx_ci_unpin(item);
  return pool;
}

void def_free(c_item_t* item) {
  if ((item->flags & CI_F_RESIDENT) && item->data && item->data == item->mem_block)
    static_cast<def_pool_t*>(item->data)->~def_pool_t();
  ci_free_mem(item);
}

// A pool holds pointers into itself: it never moves.
void def_move(c_item_t*, void*) {}

c_item_ops def_ops = {def_load, nullptr,      def_free,      def_move, nullptr, nullptr,
                      nullptr,  CI_NO_HWTYPE, CI_NO_TYPE_ID, 0,        false};

}  // namespace

namespace vx::def {

c_item_ops* item_ops() {
  if (!def_ops.made_up) ci_makeup_ops(&def_ops);
  return &def_ops;
}

}  // namespace vx::def
