// Definition files: named objects holding keys with text values and nested
// objects, in the one text syntax of the engine's formats (engine/def/format.md).
// A ".def" item's data is a def_pool_t.
//
// Index arguments: -1 means the first (the usual single value); 0, 1, ...
// pick among several entries of the same name in file order.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vx/api_types.h"

#pragma GCC visibility push(default)

struct def_obj_t;

// One key and its text.
struct def_value_t {
  std::string key;
  std::string value;
};

// Longest object name or key the reader accepts.
enum : int { DEF_MAX_KEY = 255 };

struct def_obj_t {
  explicit def_obj_t(const char* name, int len = -1);
  ~def_obj_t();
  def_obj_t(const def_obj_t&) = delete;
  def_obj_t& operator=(const def_obj_t&) = delete;

  const char* get_name() const { return name_.c_str(); }

  // The value text, or null when the key is missing.
  const char* get_value(const char* key, int index = -1) const;
  const def_value_t* find(const char* key, int index = -1) const;
  // A missing key gives the default; a value is read as v_atoi and v_atof read.
  int get_int(const char* key, int index = -1, int def = 0) const;
  float get_real(const char* key, int index = -1, float def = 0.0f) const;
  // "true" in any case, or a whole number other than 0.
  bool get_bool(const char* key, int index = -1, bool def = false) const;
  // Up to n numbers separated by blanks, ',' or ';'; missing ones are 0.
  // False (out all 0) when the key is missing.
  bool get_point(const char* key, float* out3, int index = -1) const;
  bool get_rect(const char* key, float* out4, int index = -1) const;
  // How many entries of that key there are.
  int value_count(const char* key) const;

  // Sets the entry (index -1: the first, added when missing; index n: the
  // n-th, added when n is the count). False for a key the syntax cannot hold.
  bool set_value(const char* key, const char* text, int index = -1);
  bool set_int(const char* key, int value, int index = -1);
  bool set_real(const char* key, float value, int index = -1);
  bool set_bool(const char* key, bool value, int index = -1);
  bool set_point(const char* key, const float* v3, int index = -1);
  bool remove(const char* key, int index = -1);

  // Nested objects.
  def_obj_t* find_object(const char* name, int index = -1, bool nocase = false) const;
  // Takes ownership.
  void add_object(def_obj_t* obj);
  bool remove_object(def_obj_t* obj);

  // Entries in file order: each is a value or an object.
  int entry_count() const { return static_cast<int>(entries_.size()); }
  const def_value_t* value_at(int i) const;
  def_obj_t* object_at(int i) const;

  void clear();
  bool equals(const def_obj_t& other) const;

 private:
  friend struct def_pool_t;
  friend struct def_reader_t;
  struct entry_t {
    def_value_t value;
    std::unique_ptr<def_obj_t> obj;  // set for a nested object
  };
  def_value_t* slot(const char* key, int index, bool add);
  std::string name_;
  std::vector<entry_t> entries_;
};

struct def_pool_t {
  def_pool_t();
  ~def_pool_t();
  def_pool_t(const def_pool_t&) = delete;
  def_pool_t& operator=(const def_pool_t&) = delete;

  // Parses the text and adds its objects to the pool. name is the file's
  // (log lines name it with the line). On failure the pool is as it was.
  bool read_from(const char* text, uint32_t length, const char* name);
  // Writes count objects from the first (-1: all), indented by indent
  // levels. False when a write fails or a name cannot be written.
  bool write_to(vfs_file_t* file, int indent = 0, int count = -1) const;
  bool write_text(std::string& out, int indent = 0, int count = -1) const;
  // Writes the whole pool to path through a temporary file and a rename.
  bool save(const char* path) const;

  def_obj_t* find(const char* name, int index = -1, bool nocase = false) const;
  // A new empty object, not in any pool yet (add_object takes it).
  def_obj_t* new_object(const char* name, int len = -1);
  void add_object(def_obj_t* obj);
  bool remove_object(def_obj_t* obj);
  int object_count() const { return root_.entry_count(); }
  def_obj_t* object_at(int i) const { return root_.object_at(i); }

  void clear();
  bool equals(const def_pool_t& other) const { return root_.equals(other.root_); }

 private:
  def_obj_t root_;
};

#pragma GCC visibility pop
