// The writer of the definition syntax (format.md). What it writes, the reader
// reads back equal; a name or value it cannot write that way fails the write.
#include <cerrno>
#include <string>

#include "def/def_syntax.h"
#include "vx/api.h"
#include "vx/codes.h"
#include "vx/def.h"

namespace {

// Turns definition objects into text appended to a string. write_text builds into a local string
// and hands it over only when each object was written, so a refused name or value leaves the
// caller's string as it was. write_to and save both start from write_text, so a pool that cannot
// be written never reaches a file. write_obj recurses through nested objects, sending names and
// keys through write_key and values through quote; the first false ends the whole write.
bool quote(const def_value_t& v, std::string& out) {
  out += '"';
  for (char c : v.value) {
    if (c == '\r') {
      ::error("[def] Cannot write the value of '%s': it holds a carriage return", v.key.c_str());
      return false;
    }
    if (c == '"' || c == '\\')
      out += '\\', out += c;
    else if (c == '\n')
      out += "\\n";
    else
      out += c;
  }
  out += '"';
  return true;
}

bool write_key(const std::string& key, std::string& out) {
  if (!vx::def::valid_key(key.c_str())) {
    ::error("[def] Cannot write the name '%.64s'", key.c_str());
    return false;
  }
  out += key;
  return true;
}

bool write_obj(const def_obj_t& obj, int level, std::string& out) {
  const std::string pad(static_cast<size_t>(level), ' ');
  bool nested = false;
  for (int i = 0; i < obj.entry_count(); ++i) nested |= obj.object_at(i) != nullptr;
  out += pad + "def ";
  if (!write_key(obj.get_name(), out)) return false;
  // Below level 0, an object that holds only values fits on one line: at level 1, an object b with
  // x set to 1 becomes one space and then def b { x:"1" }. Other objects take a line for each
  // value and recurse for each child.
  if (level > 0 && !nested) {
    out += " {";
    for (int i = 0; i < obj.entry_count(); ++i) {
      const def_value_t* v = obj.value_at(i);
      out += ' ';
      if (!write_key(v->key, out)) return false;
      out += ':';
      if (!quote(*v, out)) return false;
    }
    out += " }\n";
    return true;
  }
  out += " {\n";
  for (int i = 0; i < obj.entry_count(); ++i) {
    if (const def_obj_t* child = obj.object_at(i)) {
      if (!write_obj(*child, level + 1, out)) return false;
      continue;
    }
    const def_value_t* v = obj.value_at(i);
    out += pad + ' ';
    if (!write_key(v->key, out)) return false;
    out += ':';
    if (!quote(*v, out)) return false;
    out += '\n';
  }
  out += pad + "}\n";
  return true;
}

}  // namespace

bool def_pool_t::write_text(std::string& out, int indent, int count) const {
  std::string text;
  // A negative count, or one above the pool's size, means the whole pool; 0 writes nothing and
  // still succeeds.
  const int n = count < 0 || count > object_count() ? object_count() : count;
  for (int i = 0; i < n; ++i)
    if (!write_obj(*object_at(i), indent < 0 ? 0 : indent, text)) return false;
  out += text;
  return true;
}

bool def_pool_t::write_to(vfs_file_t* file, int indent, int count) const {
  std::string text;
  if (!file || !write_text(text, indent, count)) return false;
  return vfs_write(file, text.data(), static_cast<uint32_t>(text.size())) == static_cast<int>(text.size());
}

bool def_pool_t::save(const char* path) const {
  std::string text;
  if (!path || !*path || !write_text(text)) return false;
  // The old file stays whole until the new one is complete.
  const std::string tmp = std::string(path) + ".tmp";
  vfs_file_t* f = _vfs_open(tmp.c_str(), VFS_O_REPLACE, 0666);
  if (!f) {
    ::error("[def] Cannot save '%s' (%s)", path, v_strerror(errno));
    return false;
  }
  bool ok = vfs_write(f, text.data(), static_cast<uint32_t>(text.size())) == static_cast<int>(text.size());
  // vfs_close stands before ok because && would otherwise skip it after a short write and leave
  // the file open.
  ok = vfs_close(f) && ok;
  if (!ok || !vfs_rename(tmp.c_str(), path)) {
    ::error("[def] Cannot save '%s' (%s)", path, v_strerror(errno));
    vfs_unlink(tmp.c_str());
    return false;
  }
  return true;
}
