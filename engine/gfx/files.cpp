/*
 * Loads the files that items name and takes apart the small texts found in them. read_def_item
 * goes through read_file and hands the text to a definition pool, which the returned object
 * belongs to. Failures to open or read come back as a cause in words, which read_def_item logs
 * with the item's name.
 */
#include "gfx/files.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "vx/api.h"
#include "vx/item.h"
#include "vx/text.h"
#include "vx/vfs.h"

namespace vx::gfx {

// 64 MiB, small enough that the casts of a size to uint32_t and int lose nothing.
constexpr uint64_t max_file = uint64_t(64) << 20;

const def_obj_t* read_def_item(c_item_t* item, def_pool_t* pool, const char* what) {
  const char* name = item && item->name ? item->name : nullptr;
  if (!name) return nullptr;
  std::string text, why;
  if (!read_file(name, &text, &why)) {
    ::warning("[gfx] '%s': %s", name, why.c_str());
    return nullptr;
  }
  if (!pool->read_from(text.data(), static_cast<uint32_t>(text.size()), name)) return nullptr;
  const def_obj_t* obj = pool->object_at(0);
  if (!obj) ::warning("[gfx] '%s': no %s object in the file", name, what);
  return obj;
}

bool read_file(const char* path, std::string* out, std::string* why) {
  vfs_file_t* f = _vfs_open(path, VFS_O_READ, 0666);
  if (!f) {
    *why = "cannot open it";
    return false;
  }
  vfs_stat_t st{};
  if (!vfs_fstat(f, &st) || st.size > max_file) {
    *why = st.size > max_file ? "the file is too large" : "cannot read its size";
    vfs_close(f);
    return false;
  }
  out->resize(static_cast<size_t>(st.size));
  // An empty file skips the read and succeeds with an empty string.
  int got = st.size ? vfs_read(f, out->data(), static_cast<uint32_t>(st.size)) : 0;
  vfs_close(f);
  if (got != static_cast<int>(st.size)) {
    *why = "short read";
    return false;
  }
  return true;
}

bool file_relative_name(const char* from_file, const char* name, std::string* out) {
  if (!name || !name[0]) return false;
  std::string joined;
  if (name[0] == '/') {
    joined = name;
  } else {
    const char* slash = from_file ? std::strrchr(from_file, '/') : nullptr;
    // "x.png" named by "/a/b/c.def" gives "/a/b/x.png"; without a folder to start from it gives
    // "/x.png".
    joined =
        slash ? std::string(from_file, static_cast<size_t>(slash - from_file) + 1) + name : std::string("/") + name;
  }
  char norm[1024];
  if (!vx_vfs_normalize(joined.c_str(), norm, sizeof norm)) return false;
  *out = norm;
  return true;
}

std::vector<std::string> split_words(const char* text) {
  std::vector<std::string> out;
  std::string cur;
  // No end condition, because the closing zero counts as a separator: it flushes the last word
  // before the loop breaks. "a,, b" gives "a" and "b".
  for (const char* p = text ? text : "";; ++p) {
    char c = *p;
    if (!c || c == ' ' || c == '\t' || c == ',' || c == ';' || c == '|' || c == '\r' || c == '\n') {
      if (!cur.empty()) out.push_back(cur), cur.clear();
      if (!c) break;
    } else {
      cur.push_back(c);
    }
  }
  return out;
}

int parse_floats(const char* text, float* out, int n) { return v_parse_floats(text, out, n); }

}  // namespace vx::gfx
