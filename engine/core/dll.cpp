// Libraries registered by name ("lib/zsm" is libzsm.so beside the engine).
#include <dlfcn.h>

#include <cstring>
#include <string>
#include <vector>

#include "vx/api.h"

namespace {

// A library's id is its position in the list plus one, so records must not be removed or
// reordered; 0 is left to mean failure.
struct dll_rec_t {
  std::string name;
  void* handle;
};

std::vector<dll_rec_t>& dlls() {
  static std::vector<dll_rec_t> v;
  return v;
}

// Asks the loader which module holds dll_register and cuts its path after the last slash:
// "/opt/game/libx.so" gives "/opt/game/".
std::string engine_dir() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&dll_register), &info) && info.dli_fname) {
    std::string p = info.dli_fname;
    size_t slash = p.rfind('/');
    if (slash != std::string::npos) return p.substr(0, slash + 1);
  }
  return "";
}

// "lib/NAME" with NAME a plain word: no separators, no dots leading anywhere.
bool plain_library_name(const char* name, std::string* leaf) {
  if (std::strncmp(name, "lib/", 4) != 0) return false;
  const char* n = name + 4;
  if (!*n) return false;
  for (const char* c = n; *c; ++c)
    if (!((*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') || *c == '_')) return false;
  *leaf = n;
  return true;
}

}  // namespace

extern "C" int dll_register(const char* name) {
  if (!name) return 0;
  auto& v = dlls();
  // A name already registered returns its first id without loading again.
  for (size_t i = 0; i < v.size(); ++i)
    if (v[i].name == name) return static_cast<int>(i) + 1;
  std::string leaf;
  if (!plain_library_name(name, &leaf)) {
    ::error("[dll] '%s' is not a library name", name);
    return 0;
  }
  std::string path = engine_dir() + "lib" + leaf + ".so";
  // RTLD_NOW makes a missing function fail here, not at its first call; RTLD_LOCAL keeps the
  // library's symbols from resolving those of later ones.
  void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h) {
    ::error("[dll] Cannot load '%s' (%s)", name, dlerror());
    return 0;
  }
  v.push_back({name, h});
  return static_cast<int>(v.size());
}

extern "C" int dll_register_and_execute(const char* name, const char* entry) {
  int id = dll_register(name);
  if (!id || !entry) return id;
  void* sym = dlsym(dll_handle(id), entry);
  if (!sym) {
    ::error("[dll] '%s' has no entry '%s'", name, entry);
    // The library stays loaded, so its id is returned even without the entry.
    return id;
  }
  // Runs on every call, also for a library registered earlier; its result is ignored.
  reinterpret_cast<int (*)()>(sym)();
  return id;
}

extern "C" void* dll_handle(int id) {
  auto& v = dlls();
  if (id < 1 || static_cast<size_t>(id) > v.size()) return nullptr;
  return v[static_cast<size_t>(id) - 1].handle;
}
