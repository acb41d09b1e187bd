// The configuration file: every stored console variable as a "set" line.
#include <cerrno>
#include <string>

#include "core/console_store.h"
#include "vx/api.h"
#include "vx/codes.h"

namespace {

// Escaped so the console's reader gives the value back; a line break would
// end the line, so it is dropped.
void append_var(cvar_t* v, void* user) {
  std::string& out = *static_cast<std::string*>(user);
  std::string value;
  for (const char* c = v->string_value(); *c; ++c) {
    if (*c == '\n' || *c == '\r') continue;
    if (*c == '"' || *c == '\\') value += '\\';
    value += *c;
  }
  out += "set ";
  out += v->name;
  out += " \"" + value + "\"\n";
}

}  // namespace

extern "C" bool process_store_cfg(const char* path) {
  if (!path || !*path) return false;
  // The player's settings are not replaced by defaults when they could not be read.
  if (vx::core::exec_file_unreadable(path)) {
    ::error("[cfg] '%s' could not be read this run: not replaced", path);
    return false;
  }
  std::string text = "// written by the engine: console variables of the configuration\n";
  vx::core::for_each_stored_var(append_var, &text);
  // The old file stays whole until the new one is complete.
  std::string tmp = std::string(path) + ".tmp";
  vfs_file_t* f = _vfs_open(tmp.c_str(), VFS_O_REPLACE, 0666);
  if (!f) {
    ::error("[cfg] Cannot save '%s' (%s)", path, v_strerror(errno));
    return false;
  }
  // The first failure's cause is the one to tell.
  int err = 0;
  if (vfs_write(f, text.data(), static_cast<uint32_t>(text.size())) != static_cast<int>(text.size()))
    err = errno ? errno : EIO;
  if (!vfs_close(f) && !err) err = errno;
  if (!err && !vfs_rename(tmp.c_str(), path)) err = errno;
  if (err) {
    vfs_unlink(tmp.c_str());
    ::error("[cfg] Cannot save '%s' (%s)", path, v_strerror(err));
    return false;
  }
  // What was stored is what a cancelled options page returns to.
  vx::core::for_each_stored_var([](cvar_t* v, void*) { v->kept_from_value(); }, nullptr);
  return true;
}
