// The face of a saved game's section: the byte streams the save driver hands
// to each section's owner, the interface an owner implements and the section
// tags. The driver itself (frame/save_game.h) reads and writes the file.
#pragma once

#include <cstddef>
#include <cstdint>

struct vfs_file_t;

// The game's option flags, chosen when a new game starts and kept in saves
// (defined with the save driver).
extern bool game_opt_fatigue;           // false at module load
extern bool game_opt_police;            // true
extern bool game_opt_time_cargo;        // true
extern bool game_opt_upgrade_anywhere;  // false

// Section tags, written as their characters and their terminating zero.
extern const char* const save_tag_environment;  // "3nv1r0nm3nth34d3r"
extern const char* const save_tag_game_ctrl;    // "g4m3ctrlh34d3r"
extern const char* const save_tag_traffic;      // "tr4ff1ch34d3r"
extern const char* const save_tag_economy;      // "3c0n0m7ctrlh34d3r"
extern const char* const save_tag_car;          // "c4r4ct0rh34d3r"
extern const char* const save_tag_car_hud;      // "c4r4ct0rh8dh34d3r"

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
  // The error number of the first failed write; 0 while every write went through.
  int error() const { return error_; }

 private:
  vfs_file_t* file_;
  bool ok_ = true;
  int error_ = 0;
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
  // The tag's characters and its zero come next; consumed only when they match.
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

