// Definition objects and pools: lookups, typed getters and setters.
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "def/def_syntax.h"
#include "vx/def.h"
#include "vx/text.h"

namespace {

// Stores a definition object as one ordered list whose entries are either a key with its text or
// an owned child object. Typed getters and setters convert to and from text and all go through
// slot(), which finds or appends a value. The same key or child name may occur several times, and
// an index picks among the matches, with negative ones read as 0. A pool is a nameless root object
// whose calls are passed on to it.
bool same(const std::string& a, const char* b, bool nocase) { return nocase ? strcasecmp(a.c_str(), b) == 0 : a == b; }

// Zeroed first because v_parse_floats leaves unread elements alone; a missing key or a short list
// thus yields zeros.
int read_numbers(const char* text, float* out, int n) {
  for (int i = 0; i < n; ++i) out[i] = 0.0f;
  return v_parse_floats(text, out, n);
}

}  // namespace

// A negative len takes the whole name; otherwise name must hold at least len characters.
def_obj_t::def_obj_t(const char* name, int len) {
  if (name) name_.assign(name, len < 0 ? std::strlen(name) : static_cast<size_t>(len));
}

def_obj_t::~def_obj_t() = default;

// index counts only values with this key, not positions in the list. The pointer leads into
// entries_, so adding or removing entries may invalidate it.
def_value_t* def_obj_t::slot(const char* key, int index, bool add) {
  if (!key) return nullptr;
  int seen = 0;
  const int want = index < 0 ? 0 : index;
  for (entry_t& e : entries_) {
    if (e.obj || e.value.key != key) continue;
    if (seen++ == want) return &e.value;
  }
  // Appends only the next free index: with two values of a key, index 2 adds a third and index 3
  // is refused, so no gaps arise. Keys that valid_key rejects are not stored.
  if (!add || seen != want || !vx::def::valid_key(key)) return nullptr;
  entries_.push_back(entry_t{def_value_t{key, ""}, nullptr});
  return &entries_.back().value;
}

const def_value_t* def_obj_t::find(const char* key, int index) const {
  // Dropping const is harmless here: with add false, slot changes nothing.
  return const_cast<def_obj_t*>(this)->slot(key, index, false);
}

const char* def_obj_t::get_value(const char* key, int index) const {
  const def_value_t* v = find(key, index);
  return v ? v->value.c_str() : nullptr;
}

int def_obj_t::get_int(const char* key, int index, int def) const {
  const char* v = get_value(key, index);
  return v ? v_atoi(v) : def;
}

float def_obj_t::get_real(const char* key, int index, float def) const {
  const char* v = get_value(key, index);
  return v ? static_cast<float>(v_atof(v)) : def;
}

// Takes "true" and "false" in either case, and anything else as an integer: "2" is true, while
// "yes" parses as 0 and is false.
bool def_obj_t::get_bool(const char* key, int index, bool def) const {
  const char* v = get_value(key, index);
  if (!v) return def;
  if (strcasecmp(v, "true") == 0) return true;
  if (strcasecmp(v, "false") == 0) return false;
  return v_atoi(v) != 0;
}

// out3 is written even when the key is missing. The result tells whether the key exists, not
// whether three numbers were read: "1 2" gives 1, 2, 0 and true.
bool def_obj_t::get_point(const char* key, float* out3, int index) const {
  const char* v = get_value(key, index);
  read_numbers(v, out3, 3);
  return v != nullptr;
}

bool def_obj_t::get_rect(const char* key, float* out4, int index) const {
  const char* v = get_value(key, index);
  read_numbers(v, out4, 4);
  return v != nullptr;
}

int def_obj_t::value_count(const char* key) const {
  int n = 0;
  for (const entry_t& e : entries_)
    if (!e.obj && key && e.value.key == key) ++n;
  return n;
}

// Replaces an existing value or appends the next one; a null text is stored as empty.
bool def_obj_t::set_value(const char* key, const char* text, int index) {
  def_value_t* v = slot(key, index, true);
  if (!v) return false;
  v->value = text ? text : "";
  return true;
}

bool def_obj_t::set_int(const char* key, int value, int index) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%d", value);
  return set_value(key, buf, index);
}

bool def_obj_t::set_real(const char* key, float value, int index) {
  // Nine significant digits bring every float back unchanged.
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(value));
  return set_value(key, buf, index);
}

bool def_obj_t::set_bool(const char* key, bool value, int index) {
  return set_value(key, value ? "true" : "false", index);
}

bool def_obj_t::set_point(const char* key, const float* v3, int index) {
  if (!v3) return false;
  // A float in this format takes at most 15 characters, as in "-1.17549435e-38", so three with
  // spaces and terminator need 48.
  char buf[96];
  std::snprintf(buf, sizeof buf, "%.9g %.9g %.9g", static_cast<double>(v3[0]), static_cast<double>(v3[1]),
                static_cast<double>(v3[2]));
  return set_value(key, buf, index);
}

bool def_obj_t::remove(const char* key, int index) {
  const def_value_t* v = find(key, index);
  if (!v) return false;
  for (size_t i = 0; i < entries_.size(); ++i)
    if (&entries_[i].value == v) {
      // Later values of the same key move down one index: after index 0 goes, the old index 1 is
      // the new 0.
      entries_.erase(entries_.begin() + static_cast<long>(i));
      return true;
    }
  return false;
}

def_obj_t* def_obj_t::find_object(const char* name, int index, bool nocase) const {
  if (!name) return nullptr;
  int seen = 0;
  const int want = index < 0 ? 0 : index;
  for (const entry_t& e : entries_)
    if (e.obj && same(e.obj->name_, name, nocase) && seen++ == want) return e.obj.get();
  return nullptr;
}

// Takes ownership of obj, so the same pointer must not be added twice or deleted by the caller.
// Adding an object to itself is ignored, as it would own itself.
void def_obj_t::add_object(def_obj_t* obj) {
  if (!obj || obj == this) return;
  entries_.push_back(entry_t{def_value_t{}, std::unique_ptr<def_obj_t>(obj)});
}

bool def_obj_t::remove_object(def_obj_t* obj) {
  for (size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].obj.get() == obj) {
      // Erasing the entry also destroys the object, so obj must not be used afterwards.
      entries_.erase(entries_.begin() + static_cast<long>(i));
      return true;
    }
  return false;
}

// i is a position in the mixed list shared with object_at; at each valid position one of the two
// returns null.
const def_value_t* def_obj_t::value_at(int i) const {
  if (i < 0 || static_cast<size_t>(i) >= entries_.size() || entries_[static_cast<size_t>(i)].obj) return nullptr;
  return &entries_[static_cast<size_t>(i)].value;
}

def_obj_t* def_obj_t::object_at(int i) const {
  if (i < 0 || static_cast<size_t>(i) >= entries_.size()) return nullptr;
  return entries_[static_cast<size_t>(i)].obj.get();
}

void def_obj_t::clear() { entries_.clear(); }

// Order counts: the same entries in another sequence are not equal. Children are compared
// recursively, names included.
bool def_obj_t::equals(const def_obj_t& other) const {
  if (name_ != other.name_ || entries_.size() != other.entries_.size()) return false;
  for (size_t i = 0; i < entries_.size(); ++i) {
    const entry_t& a = entries_[i];
    const entry_t& b = other.entries_[i];
    // Must come before the comparison below, which dereferences b.obj whenever a.obj is set.
    if (!a.obj != !b.obj) return false;
    if (a.obj ? !a.obj->equals(*b.obj) : (a.value.key != b.value.key || a.value.value != b.value.value)) return false;
  }
  return true;
}

def_pool_t::def_pool_t() : root_("") {}
def_pool_t::~def_pool_t() = default;

def_obj_t* def_pool_t::find(const char* name, int index, bool nocase) const {
  return root_.find_object(name, index, nocase);
}

// The caller owns the new object until add_object hands it to a pool or a parent.
def_obj_t* def_pool_t::new_object(const char* name, int len) { return new def_obj_t(name ? name : "", len); }

void def_pool_t::add_object(def_obj_t* obj) { root_.add_object(obj); }
bool def_pool_t::remove_object(def_obj_t* obj) { return root_.remove_object(obj); }
void def_pool_t::clear() { root_.clear(); }
