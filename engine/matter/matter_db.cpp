// The surface matter database: names from "/defs/matter.db" (format beside
// its reader, matter_file.cpp), data from the game.
#include <string>

#include "matter/matter_file.h"
#include "vx/api.h"
#include "vx/codes.h"
#include "vx/matter.h"

namespace {

constexpr const char* db_path = "/defs/matter.db";
constexpr size_t max_db_file = 64 << 10;

struct matter_state_t {
  int users = 0;
  std::string names[MATTER_MAX];
  bool has_data[MATTER_MAX] = {};
  matter_data_t data[MATTER_MAX] = {};
};

matter_state_t& db() {
  static matter_state_t s;
  return s;
}

// False on a failed open, a read error or an oversized file; out may then hold part of the text
// and should not be used.
bool read_all(const char* path, std::string* out) {
  vfs_file_t* f = _vfs_open(path, VFS_O_READ, 0);
  if (!f) return false;
  char chunk[4096];
  bool ok = true;
  for (;;) {
    int n = vfs_read(f, chunk, sizeof chunk);
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    out->append(chunk, static_cast<size_t>(n));
    // Checked after each append, so the text overshoots the limit by at most one chunk.
    if (out->size() > max_db_file) {
      ok = false;
      break;
    }
  }
  vfs_close(f);
  return ok;
}

// On failure the names stay empty and the request still counts, so the file is not tried again
// until the last user releases and a new one asks.
void load_names() {
  std::string text;
  if (!read_all(db_path, &text)) {
    ::warning("[matter] Cannot open '%s': no surface matters", db_path);
    return;
  }
  vx::matter::parse_matter_names(db_path, text, db().names);
}

}  // namespace

extern "C" void matter_db_request(void) {
  if (db().users++ == 0) load_names();
}

extern "C" void matter_db_release(void) {
  matter_state_t& s = db();
  if (s.users <= 0) {
    ::warning("[matter] database released more often than requested");
    return;
  }
  // Resets names and data together. Name pointers handed out earlier must not be used after this.
  if (--s.users == 0) s = matter_state_t{};
}

// One past the highest named index, not the number of names: names at 0 and 3 give 4.
extern "C" int get_used_matter_count(void) {
  const matter_state_t& s = db();
  for (int i = MATTER_MAX - 1; i >= 0; --i)
    if (!s.names[i].empty()) return i + 1;
  return 0;
}

extern "C" const char* matter_idx2name(int index) {
  if (index < 0 || index >= MATTER_MAX) return "";
  return db().names[index].c_str();
}

extern "C" int matter_name2idx(const char* name) {
  // An empty name would otherwise match the first unnamed slot.
  if (!name || !*name) return -1;
  for (int i = 0; i < MATTER_MAX; ++i)
    if (db().names[i] == name) return i;
  return -1;
}

// Copies the data in. The index needs no name, only to be in range.
extern "C" void matter_set_data(int index, const matter_data_t* data) {
  if (index < 0 || index >= MATTER_MAX || !data) {
    ::warning("[matter] no matter %d to take data", index);
    return;
  }
  matter_state_t& s = db();
  s.data[index] = *data;
  // The particle name is a text for the game: it always ends.
  s.data[index].wheel_particle[sizeof s.data[index].wheel_particle - 1] = '\0';
  s.has_data[index] = true;
}

// Points at the live slot, so a later matter_set_data for this index shows through it.
extern "C" const matter_data_t* matter_get_data(int index) {
  if (index < 0 || index >= MATTER_MAX || !db().has_data[index]) return nullptr;
  return &db().data[index];
}
