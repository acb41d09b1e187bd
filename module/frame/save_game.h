// Saved games: a header of six little-endian words, then the sections of
// five singletons of the running world in a fixed order, each starting with
// its own tag and written and read by its owner.
//
//   offset 0   version 2111
//          4   game time (the game controller's clock, minutes)
//          8   fatigue, 12 police, 16 timed cargo, 20 free upgrade (1 or 0)
//          24  environment, game controller, traffic, economy, car actor (with its HUD)
//
// A load reads the whole file, lets every section read and check its bytes
// into a staged copy, and applies the staged copies (and the header's option
// flags) only when every section read cleanly and the bytes add up to the
// file: a corrupt or truncated save changes nothing. A save is written to a
// temporary file in the same folder and renamed over the old one.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/item_lock.h"

struct vfs_file_t;
class bridge_registry_t;

enum : uint32_t { SAVE_GAME_VERSION = 2111, SAVE_HEADER_SIZE = 24 };
// The largest save a load reads.
enum : uint32_t { SAVE_GAME_MAX_SIZE = 64u << 20 };

// Section tags, written as their characters without a terminator.
extern const char* const save_tag_environment;  // "3nv1r0nm3nth34d3r"
extern const char* const save_tag_game_ctrl;    // "g4m3ctrlh34d3r"
extern const char* const save_tag_traffic;      // "tr4ff1ch34d3r"
extern const char* const save_tag_economy;      // "3c0n0m7ctrlh34d3r"
extern const char* const save_tag_car;          // "c4r4ct0rh34d3r"
extern const char* const save_tag_car_hud;      // "c4r4ct0rh8dh34d3r"

// The game's option flags, chosen when a new game starts and kept in saves.
extern bool game_opt_fatigue;           // false at module load
extern bool game_opt_police;            // true
extern bool game_opt_time_cargo;        // true
extern bool game_opt_upgrade_anywhere;  // false

// Little-endian writes into an open file; the first failed write sticks.
class save_writer_t {
 public:
  explicit save_writer_t(vfs_file_t* file) : file_(file) {}
  bool write_bytes(const void* data, uint32_t size);
  bool write_u32(uint32_t v);
  bool write_i32(int32_t v) { return write_u32(static_cast<uint32_t>(v)); }
  bool write_float(float v);
  bool write_tag(const char* tag);
  bool ok() const { return ok_; }
  uint64_t written() const { return written_; }

 private:
  vfs_file_t* file_;
  bool ok_ = true;
  uint64_t written_ = 0;
};

// Little-endian reads over a file's bytes; a read past the end fails, reads
// nothing, and the failure sticks.
class save_reader_t {
 public:
  save_reader_t(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool read_bytes(void* out, uint32_t size);
  bool read_u32(uint32_t& v);
  bool read_i32(int32_t& v);
  bool read_float(float& v);
  // The tag's characters come next; consumed only when they match.
  bool expect_tag(const char* tag);
  size_t position() const { return at_; }
  size_t remaining() const { return size_ - at_; }
  bool ok() const { return ok_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
  bool ok_ = true;
};

// One section, implemented by its owner.
class save_section_t {
 public:
  virtual ~save_section_t() = default;
  // Names the section in log lines ("environment").
  virtual const char* section_name() const = 0;
  // Writes the section, its tag first; false when anything failed.
  virtual bool save(save_writer_t& out) = 0;
  // Reads and checks the section into a staged copy; the live state stays as
  // it is. False (with the owner's own log line) when the bytes are wrong.
  virtual bool load(save_reader_t& in, uint32_t version) = 0;
  // Makes the staged copy live; called only after every section loaded.
  virtual void apply() = 0;
  // Forgets the staged copy.
  virtual void discard() = 0;
  // The step that brings the world in line after a load (the car actor's
  // and game controller's and economy's post_load, the environment's
  // restore_area_parts); traffic has none.
  virtual void after_load() {}
  // The game controller's clock in game minutes (the header's second word);
  // only the game controller's section has one.
  virtual uint32_t day_minutes() const { return 0; }
};

// The five singletons of the running world, pinned by the caller for the
// call; day_minutes is the game controller's clock for the header.
struct save_world_t {
  save_section_t* environment = nullptr;
  save_section_t* game_ctrl = nullptr;
  save_section_t* traffic = nullptr;
  save_section_t* economy = nullptr;
  save_section_t* car = nullptr;
  uint32_t day_minutes = 0;
};

// The five singletons of a registry, pinned for the life of the object in
// the order avatar, economy, environment, base controller, traffic. A slot
// whose entity is not a save section stays null (the driver refuses it).
class save_world_pins_t {
 public:
  explicit save_world_pins_t(bridge_registry_t* registry);
  ~save_world_pins_t();
  save_world_pins_t(const save_world_pins_t&) = delete;
  save_world_pins_t& operator=(const save_world_pins_t&) = delete;
  const save_world_t& world() const { return world_; }

 private:
  citem_lock_t pins_[5];
  save_world_t world_;
};

// "/saves/%s.sav" for a player's save name; false for a name that is not a
// plain file name (empty, "..", separators).
bool save_game_path(const char* name, char* out, size_t size);
// A save's path as the load window stores it: "/saves/" + a plain name + ".sav".
bool is_save_game_path(const char* path);

bool save_game_write(const save_world_t& world, const char* path);
// Loads into the running world; false, changing nothing, on any fault.
bool save_game_load(const save_world_t& world, const char* path);
void save_game_after_load(const save_world_t& world);
// The same on the running world of a registry.
bool save_game_write(bridge_registry_t* registry, const char* path);
bool save_game_load(bridge_registry_t* registry, const char* path);
void save_game_after_load(bridge_registry_t* registry);

// For the load window: the file opens and holds version 2111.
bool save_game_check_version(const char* path);
// The header's game time; false (out unchanged) when it cannot be read.
bool save_game_read_time(const char* path, uint32_t* out);
// The options of a save as markup for the load window; false, out
// unchanged, when the header cannot be read.
bool save_game_summary(const char* path, char* out, size_t size);
