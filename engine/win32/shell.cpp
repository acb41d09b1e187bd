// Special folders, opening web addresses, posted messages and the cursor.
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "vx/api.h"
#include "win32/state.h"

using namespace w32i;

namespace {

// Answers folder, shell, message and cursor requests from the environment, the file system and the
// shared state. The entry points record their call on entry and pass their return value through
// done, which stores it beside the recorded arguments. A folder lookup prefers an override set by
// the script, then an environment variable, then a place under HOME, and may create the directory.
// Opening an address or posting a message has no effect beyond the record and the log.
std::string env_folder(const char* var, const char* under_home) {
  const char* v = std::getenv(var);
  // Only an absolute path counts; a relative one is treated as if the variable were unset.
  if (v && v[0] == '/') return v;
  const char* home = std::getenv("HOME");
  if (!home || home[0] != '/') return "";
  return std::string(home) + under_home;
}

// Creates each prefix that ends before a slash, then the whole path: "/a/b" makes "/a" and then
// "/a/b". Starting at 1 skips the leading slash.
bool make_dirs(const std::string& path) {
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i < path.size() && path[i] != '/') continue;
    std::string part = path.substr(0, i);
    if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  // EEXIST also comes back when a plain file has the name, so the result is checked to be a
  // directory.
  struct stat sb;
  return stat(path.c_str(), &sb) == 0 && S_ISDIR(sb.st_mode);
}

}  // namespace

extern "C" BOOL SHGetSpecialFolderPathA(HWND owner, LPSTR path, int csidl, BOOL create) {
  size_t call =
      record("SHGetSpecialFolderPathA", describe(owner) + ", " + std::to_string(csidl) + (create ? ", create" : ""));
  if (!path) return static_cast<BOOL>(done(call, FALSE));
  // From here on a failed call leaves the caller with an empty string.
  path[0] = '\0';
  std::string folder;
  // An override wins for any folder number, even one with no environment fallback below.
  auto it = st().folders.find(csidl);
  if (it != st().folders.end())
    folder = it->second;
  else if (csidl == CSIDL_PERSONAL)
    folder = env_folder("XDG_DOCUMENTS_DIR", "/Documents");
  else if (csidl == CSIDL_APPDATA)
    folder = env_folder("XDG_CONFIG_HOME", "/.config");
  else if (csidl == CSIDL_LOCAL_APPDATA)
    folder = env_folder("XDG_DATA_HOME", "/.local/share");
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  // The length must stay below MAX_PATH so that the terminating zero still fits in a caller's
  // buffer of MAX_PATH bytes.
  if (folder.empty() || folder.size() >= MAX_PATH) return static_cast<BOOL>(done(call, FALSE));
  struct stat sb;
  bool exists = stat(folder.c_str(), &sb) == 0 && S_ISDIR(sb.st_mode);
  if (!exists && !(create && make_dirs(folder))) return static_cast<BOOL>(done(call, FALSE));
  std::memcpy(path, folder.c_str(), folder.size() + 1);
  return static_cast<BOOL>(done(call, TRUE));
}

extern "C" HINSTANCE ShellExecuteA(HWND owner, LPCSTR operation, LPCSTR file, LPCSTR parameters, LPCSTR directory,
                                   int show) {
  size_t call = record("ShellExecuteA", describe(owner) + ", " + quote(operation) + ", " + quote(file) + ", " +
                                            quote(parameters) + ", " + quote(directory) + ", " + std::to_string(show));
  // Addresses come from data: nothing is launched, the request is logged.
  ::message("[win32] ShellExecuteA %s \"%s\": not launched", operation ? operation : "open", file ? file : "");
  // Win32 callers take a value above 32 as success.
  return reinterpret_cast<HINSTANCE>(done(call, 42));
}

extern "C" BOOL PostMessageA(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  char args[80];
  std::snprintf(args, sizeof args, ", %#x, %lu, %ld", message, static_cast<unsigned long>(wparam),
                static_cast<long>(lparam));
  return static_cast<BOOL>(done(record("PostMessageA", describe(window) + args), TRUE));
}

extern "C" HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name) {
  size_t call =
      record("LoadCursorA", IS_INTRESOURCE(name) ? std::to_string(reinterpret_cast<uintptr_t>(name)) : quote(name));
  // Only the system's own cursors exist here.
  uintptr_t id = reinterpret_cast<uintptr_t>(name);
  // A known cursor's handle is simply its resource number; any other name, or any module instance,
  // yields null.
  bool known = !instance && (name == IDC_ARROW || name == IDC_WAIT);
  return reinterpret_cast<HCURSOR>(done(call, known ? static_cast<intptr_t>(id) : 0));
}

extern "C" HCURSOR SetCursor(HCURSOR cursor) {
  size_t call = record("SetCursor", std::to_string(reinterpret_cast<uintptr_t>(cursor)));
  HCURSOR previous = st().cursor;
  st().cursor = cursor;
  return reinterpret_cast<HCURSOR>(done(call, reinterpret_cast<intptr_t>(previous)));
}

extern "C" int ShowCursor(BOOL show) {
  size_t call = record("ShowCursor", show ? "1" : "0");
  // A counter, not a switch: from 0, two hides give -2 and one show then gives -1.
  int& n = st().cursor_count;
  n += show ? 1 : -1;
  return static_cast<int>(done(call, n));
}
