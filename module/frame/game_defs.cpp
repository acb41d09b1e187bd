/*
 * Shares one definition pool among counted users and writes pools to disk through a temporary
 * file. The first create makes the pool and the key binding sets, and the last release frees both,
 * so each create needs one matching release and the pool pointer is null outside that span.
 */
#include "frame/game_defs.h"

#include <string>

#include "base/engine_api.h"
#include "frame/key_bindings.h"
#include "vx/codes.h"
#include "vx/def.h"

def_pool_t* game_def_pool = nullptr;

namespace {
int pool_users = 0;
}

void create_game_def_pool() {
  if (pool_users++ > 0) return;
  game_def_pool = new def_pool_t();
  create_key_binding_sets();
}

void release_game_def_pool() {
  if (pool_users <= 0) return;
  if (--pool_users > 0) return;
  delete game_def_pool;
  game_def_pool = nullptr;
  free_key_binding_sets();
}

int game_def_pool_users() { return pool_users; }

def_obj_t* get_game_context() {
  if (!game_def_pool) return nullptr;
  def_obj_t* ctx = game_def_pool->find("context", -1, false);
  if (!ctx) {
    ctx = game_def_pool->new_object("context", -1);
    game_def_pool->add_object(ctx);
  }
  return ctx;
}

bool store_def_pool(const def_pool_t& pool, const char* path, const char* fail_fmt) {
  const std::string tmp = std::string(path) + ".tmp";
  vfs_file_t* f = vxapi::_vfs_open(tmp.c_str(), VFS_O_REPLACE, 0666);
  if (!f) {
    vxapi::error(fail_fmt, path, vxapi::v_strerror(*vxapi::v_errno_addr()));
    return false;
  }
  bool ok = pool.write_to(f, 0, -1);
  ok = vxapi::vfs_close(f) && ok;
  if (ok) ok = vxapi::vfs_rename(tmp.c_str(), path);
  if (!ok) {
    // Read the error number before the unlink, which may overwrite it and make the log give the
    // wrong cause.
    const int err = *vxapi::v_errno_addr();
    vxapi::vfs_unlink(tmp.c_str());
    vxapi::error(fail_fmt, path, vxapi::v_strerror(err));
  }
  return ok;
}
