/*
 * Stores a game as six header words followed by five sections in a fixed order, and restores it
 * from the same layout. Writing goes to a temporary file that takes the real name only once every
 * part has succeeded. Loading parses the whole file from memory, and the options and sections take
 * effect only after all its bytes are accounted for; otherwise the sections that were tried are
 * told to discard. The overloads taking a registry hold the five entities locked for the length of
 * one call. The after-load step is a separate call, to be made once a load has succeeded.
 */
#include "frame/save_game.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/bridge_registry.h"
#include "base/engine_api.h"
#include "base/folder_names.h"
#include "base/text_util.h"
#include "vx/codes.h"
#include "vx/entity.h"
#include "vx/text.h"
#include "vx/vfs.h"

// The four options travel in header words 2 to 5, in this order, after the version and the time. A
// load changes them only when the whole file was accepted.
bool game_opt_fatigue = false;
bool game_opt_police = true;
bool game_opt_time_cargo = true;
bool game_opt_upgrade_anywhere = false;

// ---- the driver ----

namespace {

// Sections in file order.
struct section_list_t {
  // The order is part of the file format: save and load both walk this array, and nothing is
  // written between sections here to tell them apart.
  save_section_t* s[5];
};
section_list_t sections_of(const save_world_t& w) {
  return {{w.environment, w.game_ctrl, w.traffic, w.economy, w.car}};
}

// Without all five singletons there is no game world to save or restore.
bool world_complete(const save_world_t& w, const char* path) {
  // Parallel to sections_of: names[i] must describe the section at index i, or the message blames
  // the wrong one.
  static const char* const names[5] = {"environment", "game controller", "traffic", "economy controller",
                                       "player's truck"};
  const section_list_t l = sections_of(w);
  for (int i = 0; i < 5; ++i) {
    if (!l.s[i]) {
      vxapi::error("[save] %s: the world has no %s", path, names[i]);
      return false;
    }
  }
  return true;
}

// The header words of an open file; false on a short read.
bool read_words(vfs_file_t* f, uint32_t* words, int count) {
  // The buffer is fixed, so count * 4 must not exceed SAVE_HEADER_SIZE. The largest request here
  // is the summary's six words, 24 bytes.
  uint8_t b[SAVE_HEADER_SIZE];
  const int want = count * 4;
  if (vxapi::vfs_read(f, b, static_cast<uint32_t>(want)) != want) return false;
  save_reader_t r(b, static_cast<size_t>(want));
  for (int i = 0; i < count; ++i) r.read_u32(words[i]);
  return true;
}

// Kept apart so that a load of a missing file fails without being reported as corrupted.
enum class read_result { ok, no_file, bad };

// The whole file; a missing file is not a fault of the file.
read_result read_whole(const char* path, std::vector<uint8_t>& out) {
  vfs_file_t* f = vxapi::_vfs_open(path, VFS_O_READ, 0666);
  if (!f) return read_result::no_file;
  vfs_stat_t st{};
  if (!vxapi::vfs_fstat(f, &st) || st.size > SAVE_GAME_MAX_SIZE) {
    vxapi::error("[save] %s: cannot take a file of %llu bytes", path, static_cast<unsigned long long>(st.size));
    vxapi::vfs_close(f);
    return read_result::bad;
  }
  out.resize(static_cast<size_t>(st.size));
  size_t got = 0;
  int n = 0;
  // One read may deliver less than was asked, so it repeats from where the last one stopped. Zero
  // means the file ended early and a negative count an error; both are caught below. An empty file
  // passes with no bytes and fails later, when the loader asks for the version.
  while (got < out.size() && (n = vxapi::vfs_read(f, out.data() + got, static_cast<uint32_t>(out.size() - got))) > 0)
    got += static_cast<size_t>(n);
  vxapi::vfs_close(f);
  if (n < 0 || got != out.size()) {
    vxapi::error("[save] %s: read %llu of %llu bytes", path, static_cast<unsigned long long>(got),
                 static_cast<unsigned long long>(out.size()));
    return read_result::bad;
  }
  return read_result::ok;
}

}  // namespace

bool save_game_path(const char* name, char* out, size_t size) {
  if (!is_plain_name(name)) return false;
  // snprintf returns the length it needed, so a result of size or more means the path was cut. The
  // name "a" gives "/saves/a.sav", 12 characters, and needs a size of at least 13.
  const int n = std::snprintf(out, size, "/saves/%s.sav", name);
  return n >= 0 && static_cast<size_t>(n) < size;
}

bool is_save_game_path(const char* path) {
  static const char prefix[] = "/saves/", suffix[] = ".sav";
  const size_t pre = sizeof prefix - 1, suf = sizeof suffix - 1;
  if (!path || std::strncmp(path, prefix, pre) != 0) return false;
  const size_t n = std::strlen(path);
  // Refuses an empty name: "/saves/.sav" is 11 characters, exactly prefix plus suffix. It also
  // keeps the lengths subtracted below from wrapping around.
  if (n <= pre + suf || std::strcmp(path + n - suf, suffix) != 0) return false;
  char name[128];
  if (n - pre - suf >= sizeof name) return false;
  std::memcpy(name, path + pre, n - pre - suf);
  name[n - pre - suf] = '\0';
  return is_plain_name(name);
}

// Must not run while a save is being written, since that save's own temporary matches the pattern.
// Paths are collected first and removed afterwards, so no folder changes while it is being listed.
void remove_stale_temporaries() {
  auto ends_with = [](const std::string& s, const char* tail) {
    const size_t n = std::strlen(tail);
    return s.size() > n && s.compare(s.size() - n, n, tail) == 0;
  };
  const struct {
    const char* folder;
    const char* tail;
  } places[] = {{"/saves", ".sav.tmp"}, {"/maps", ".mbd.tmp"}};
  std::vector<std::string> stale;
  for (const auto& p : places)
    for (const std::string& name : folder_names(p.folder))
      if (ends_with(name, p.tail) && is_plain_name(name.c_str())) stale.push_back(std::string(p.folder) + "/" + name);
  for (const char* file : {"/config.cfg.tmp", "/controls.def.tmp", "/hw_caps.def.tmp", "/edit.ini.tmp"}) {
    vfs_stat_t st{};
    if (vxapi::vfs_stat(file, &st)) stale.push_back(file);
  }
  for (const std::string& path : stale) {
    vfs_stat_t st{};
    // Only regular files go; a folder that happens to bear such a name stays.
    if (!vxapi::vfs_stat(path.c_str(), &st) || (st.mode & VFS_S_IFMT) != VFS_S_IFREG) continue;
    if (vxapi::vfs_unlink(path.c_str()))
      vxapi::message("[save] removed %s, left by a write that did not finish", path.c_str());
  }
}

bool save_game_write(const save_world_t& world, const char* path) {
  if (!world_complete(world, path)) return false;
  // The temporary lies beside its target, so the rename stays within one folder.
  const std::string tmp = std::string(path) + ".tmp";
  vfs_file_t* f = vxapi::_vfs_open(tmp.c_str(), VFS_O_REPLACE, 0666);
  if (!f) {
    vxapi::error("[save] unable to write save game %s (%s)", path, vxapi::v_strerror(*vxapi::v_errno_addr()));
    return false;
  }
  save_writer_t w(f);
  // These six words are the header that save_game_load, save_game_read_time and save_game_summary
  // pick apart by position; a change here must be made in each of them.
  w.write_u32(SAVE_GAME_VERSION);
  w.write_u32(world.day_minutes);
  w.write_u32(game_opt_fatigue ? 1 : 0);
  w.write_u32(game_opt_police ? 1 : 0);
  w.write_u32(game_opt_time_cargo ? 1 : 0);
  w.write_u32(game_opt_upgrade_anywhere ? 1 : 0);
  bool ok = w.ok();
  // After the first failure the remaining sections are not asked to save.
  for (save_section_t* s : sections_of(world).s) ok = ok && s->save(w) && w.ok();
  // The first cause is the one to tell: a section that refused, or the file system's error.
  const char* why = ok ? nullptr : w.error() ? vxapi::v_strerror(w.error()) : "a part of the game refused to be saved";
  // The file is closed whether or not writing succeeded, and a failed close alone is enough to
  // keep the old save.
  if (!vxapi::vfs_close(f) && !why) why = vxapi::v_strerror(*vxapi::v_errno_addr());
  // The old save is replaced only by a whole new one.
  if (!why && !vxapi::vfs_rename(tmp.c_str(), path)) why = vxapi::v_strerror(*vxapi::v_errno_addr());
  if (why) {
    const std::string cause = why;  // the unlink may change the text it points at
    vxapi::vfs_unlink(tmp.c_str());
    vxapi::error("[save] unable to write save game %s (%s)", path, cause.c_str());
    return false;
  }
  vxapi::message("[save] wrote %s (%llu bytes)", path, static_cast<unsigned long long>(w.written()));
  return true;
}

bool save_game_load(const save_world_t& world, const char* path) {
  vxapi::message("<game bridge> Loading save game %s", path);
  if (!world_complete(world, path)) return false;
  std::vector<uint8_t> bytes;
  const read_result rr = read_whole(path, bytes);
  if (rr == read_result::no_file) return false;
  if (rr == read_result::bad) {
    vxapi::error("Savegame %s is corrupted !", path);
    return false;
  }
  save_reader_t r(bytes.data(), bytes.size());
  uint32_t version = 0, time = 0, opt[4] = {};
  if (!r.read_u32(version)) {
    vxapi::error("Savegame %s is corrupted !", path);
    return false;
  }
  if (version != SAVE_GAME_VERSION) {
    vxapi::error("Incorrect version of save file !");
    return false;
  }
  // The header's time is not applied: the game controller's section restores its clock.
  r.read_u32(time);
  // A short header is not reported here: the reader's state stops the option check and the section
  // loop, and the common failure branch below answers for it.
  for (uint32_t& o : opt) r.read_u32(o);
  // An option word is a switch: anything but 0 or 1 is not a save of ours.
  for (int i = 0; i < 4 && r.ok(); ++i)
    if (opt[i] > 1) {
      vxapi::error("Savegame %s is corrupted ! (option word %d is %u, not 0 or 1)", path, i + 1, opt[i]);
      return false;
    }
  const section_list_t l = sections_of(world);
  int read = 0;
  bool ok = r.ok();
  while (ok && read < 5) {
    // The count goes up even when the section fails, so the failed one is discarded too. If the
    // third refuses, read is 3: the first three are discarded and the last two were never touched.
    ok = l.s[read]->load(r, version) && r.ok();
    ++read;
  }
  // The bytes must add up to the file: anything left over is a fault too.
  if (ok && r.remaining() != 0) ok = false;
  if (!ok) {
    for (int i = 0; i < read; ++i) l.s[i]->discard();
    vxapi::error("Savegame %s is corrupted !", path);
    return false;
  }
  // Nothing can fail from here on, so options and sections change together or not at all.
  game_opt_fatigue = opt[0] != 0;
  game_opt_police = opt[1] != 0;
  game_opt_time_cargo = opt[2] != 0;
  game_opt_upgrade_anywhere = opt[3] != 0;
  for (save_section_t* s : l.s) s->apply();
  vxapi::message("[save] loaded %s (%zu bytes)", path, bytes.size());
  return true;
}

void save_game_after_load(const save_world_t& world) {
  if (!world_complete(world, "after load")) return;
  // The truck's HUD and cabin first, then the area parts, the clock, the
  // economy; traffic has no step of its own.
  world.car->after_load();
  world.environment->after_load();
  world.game_ctrl->after_load();
  world.economy->after_load();
}

// The section pointers are good only while this object lives, as its locks hold the entities. An
// entity that is absent, cannot be locked or is no save section gives no pointer, which
// world_complete later reports by name.
save_world_pins_t::save_world_pins_t(bridge_registry_t* registry) {
  if (!registry) return;
  c_item_t* items[5] = {registry->avatar, registry->economy, registry->environment, registry->base_ctrl,
                        registry->traffic};
  // Must match the order of items above, which differs from the file order.
  save_section_t** slots[5] = {&world_.car, &world_.economy, &world_.environment, &world_.game_ctrl, &world_.traffic};
  for (int i = 0; i < 5; ++i) {
    if (!items[i]) continue;
    citem_lock(pins_[i], items[i]);
    if (!pins_[i].data) continue;
    *slots[i] = dynamic_cast<save_section_t*>(entity_of_item(items[i]));
  }
  if (world_.game_ctrl) world_.day_minutes = world_.game_ctrl->day_minutes();
}

// Entries the constructor skipped are passed too, so citem_unlock has to accept a lock that was
// never taken.
save_world_pins_t::~save_world_pins_t() {
  for (citem_lock_t& p : pins_) citem_unlock(p);
}

bool save_game_write(bridge_registry_t* registry, const char* path) {
  // The pins outlive the call in the return statement, so the entities stay locked until the write
  // is over.
  const save_world_pins_t pins(registry);
  return save_game_write(pins.world(), path);
}

bool save_game_load(bridge_registry_t* registry, const char* path) {
  const save_world_pins_t pins(registry);
  return save_game_load(pins.world(), path);
}

void save_game_after_load(bridge_registry_t* registry) {
  const save_world_pins_t pins(registry);
  save_game_after_load(pins.world());
}

// Looks at the first word only; a file that passes can still be refused by save_game_load.
bool save_game_check_version(const char* path) {
  vfs_file_t* f = vxapi::_vfs_open(path, VFS_O_READ, 0666);
  if (!f) {
    vxapi::error("Unable to open save file ! (%s)", path);
    return false;
  }
  uint32_t version = 0;
  const bool got = read_words(f, &version, 1);
  vxapi::vfs_close(f);
  if (!got || version != SAVE_GAME_VERSION) {
    vxapi::error("Incorrect version of save file !");
    return false;
  }
  return true;
}

// Gives the day_minutes stored at saving, without checking the version. The output is written only
// on success and may be null.
bool save_game_read_time(const char* path, uint32_t* out) {
  vfs_file_t* f = vxapi::_vfs_open(path, VFS_O_READ, 0666);
  if (!f) return false;
  uint32_t words[2];
  const bool got = read_words(f, words, 2);
  vxapi::vfs_close(f);
  if (got && out) *out = words[1];
  return got;
}

bool save_game_summary(const char* path, char* out, size_t size) {
  vfs_file_t* f = vxapi::_vfs_open(path, VFS_O_READ, 0666);
  if (!f) return false;
  uint32_t w[6];
  const bool got = read_words(f, w, 6);
  vxapi::vfs_close(f);
  if (!got) return false;
  // Any nonzero word counts as on here, whereas a load refuses values above 1.
  auto on = [](uint32_t v) { return v ? "@@ui_on@@" : "@@ui_off@@"; };
  // The timed cargo option is shown before police, so word 4 comes ahead of word 3.
  v_snprintf0(out, size,
              "@@ui_fatigue@@ = %s<ret><offset hshift=250>@@ui_timed_cargo@@ = %s<ret><offset vshift=15>"
              "@@ui_enable_police@@ = %s<ret><offset vshift=15 hshift=250>@@ui_free_upgrade@@ = %s",
              on(w[2]), on(w[4]), on(w[3]), on(w[5]));
  return true;
}
