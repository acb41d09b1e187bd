// What every loader of the resource server shares: the pinned definition
// file, its count keys, split record values, material and model items, bone
// points and boxes, and the animation of a model.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "vx/containers.h"

struct c_item_t;
struct def_obj_t;
struct def_pool_t;
struct zsm_model_t;

// The regular files of a folder whose name ends in ".def" (any case; the
// first ".def" must end it), in listing order.
std::vector<std::string> list_def_files(const char* dir);
// Where the first ".def" (any case) of a name starts; npos without one.
size_t def_suffix_at(const std::string& name);

// Error lines of the loaders: "[resource server] FILE: cause".
void rs_error(const char* file, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// A definition file pinned for one loader run. object() is null when the file
// cannot be loaded, has no definition pool or lacks the object: the loader
// then changes nothing.
class def_file_t {
 public:
  def_file_t(const char* path, const char* object);
  ~def_file_t();
  def_file_t(const def_file_t&) = delete;
  def_file_t& operator=(const def_file_t&) = delete;

  const def_obj_t* object() const { return obj_; }
  const char* path() const { return path_; }
  // A count key: 0 when absent; negative or above max_record_count reads 0, logged.
  int32_t read_count(const char* key) const;
  // The loading pass's count: the file's count, never more than the
  // counting pass sized (logged when the file now says more).
  int32_t loading_count(const char* key, int32_t sized) const;
  // The value of a record key made with one number; "" when absent.
  const char* value(const char* format, int index) const;
  const char* value(const char* key) const;

 private:
  const char* path_;
  c_item_t* item_ = nullptr;
  void* data_ = nullptr;
  def_obj_t* obj_ = nullptr;
};

// A composite value split at separators. field() skips leading white space,
// raw() keeps it; both give "" past the last field.
class def_fields_t {
 public:
  def_fields_t(const char* text, const char* separators) { count_ = args_.separate(text ? text : "", separators); }
  int count() const { return count_; }
  const char* raw(int i) const { return args_.argv(i); }
  const char* field(int i) const;
  int integer(int i) const;
  float real(int i) const;
  // "true" in any letter case.
  bool flag(int i) const;

 private:
  arg_t args_;
  int count_;
};

bool is_true_word(const char* text);
// Copies at most n - 1 characters and a zero.
void copy_text(char* dst, size_t n, const char* src);
template <size_t N>
void copy_text(char (&dst)[N], const char* src) {
  copy_text(dst, N, src);
}

// The cached material of a path (one reference), or null for an empty path
// or an item that is not a material.
c_item_t* material_item(const char* path);
// A model instance with its data made at once (one reference), or null.
c_item_t* model_item(const char* path);
// Drop the reference or free the model; both leave null behind.
void drop_item(c_item_t*& item);
void free_model(c_item_t*& model);

// The model's shared data while the instance is pinned; null when the
// instance is null or does not load. unpin_model undoes a successful pin.
zsm_model_t* pin_model(c_item_t* inst);
void unpin_model(c_item_t* inst);
// The origin of a bone's rest matrix in model space; false when the model
// has no such bone (out then untouched).
bool bone_origin(zsm_model_t* model, const char* name, float out[3]);
// Boxes from the bones "bmn%d" and "bmx%d", k from 0 while "bmn%d" exists and
// k < max: size |max - min|, centre (max - min) / 2 + min. A box whose "bmx%d"
// is missing is skipped; the others are stored without holes. The count.
int32_t read_bone_boxes(zsm_model_t* model, int32_t max, float (*sizes)[3], float (*centres)[3]);
// Part k of the model gets the material of fields first + k, for every field given.
void set_part_materials(c_item_t* inst, const def_fields_t& fields, int first);
// Adds the animation file to the model and loops it forever; the instance
// joins the animated list. False (logged) when the animation cannot be added.
bool animate_model(c_item_t* inst, const char* anim_path, vptrlist_t<c_item_t>& animated, const char* file);
