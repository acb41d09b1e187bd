// The configuration file: every stored console variable as a "set" line.
#include <string>

#include "core/console_store.h"
#include "vx/api.h"
#include "vx/codes.h"

namespace {

// Quotes survive the console's reader only around the whole value.
void append_var(cvar_t* v, void* user) {
  std::string& out = *static_cast<std::string*>(user);
  std::string value;
  for (const char* c = v->string_value(); *c; ++c)
    if (*c != '"' && *c != '\n' && *c != '\r') value += *c;
  out += "set ";
  out += v->name;
  out += " \"" + value + "\"\n";
}

}  // namespace

extern "C" bool process_store_cfg(const char* path) {
  if (!path || !*path) return false;
  std::string text = "// written by the engine: console variables of the configuration\n";
  vx::core::for_each_stored_var(append_var, &text);
  // The old file stays whole until the new one is complete.
  std::string tmp = std::string(path) + ".tmp";
  vfs_file_t* f = _vfs_open(tmp.c_str(), VFS_O_REPLACE, 0666);
  if (!f) {
    ::error("[cfg] Cannot save '%s'", path);
    return false;
  }
  bool ok = vfs_write(f, text.data(), static_cast<uint32_t>(text.size())) == static_cast<int>(text.size());
  vfs_close(f);
  if (!ok || !vfs_rename(tmp.c_str(), path)) {
    vfs_unlink(tmp.c_str());
    ::error("[cfg] Cannot save '%s'", path);
    return false;
  }
  // What was stored is what a cancelled options page returns to.
  vx::core::for_each_stored_var([](cvar_t* v, void*) { v->kept_from_value(); }, nullptr);
  return true;
}
