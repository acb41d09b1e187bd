/*
 * Builds the binary record of a parsed behaviour file and then binds it to its model. The parser's
 * calls in zba_act append to one static buffer in file order, after zba_parse_reset has prepared
 * it; the cur_ variables remember which piece the next calls fill in. A section ends by writing
 * its table of offsets and noting it in the header, so features and attributes must be finished
 * before behaviors and transitions look them up. Last, input_end runs zsm_info_t::init, which
 * loads the model, resolves the animations and works out lengths; release undoes the binding.
 */
#include "world/zba_info.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "base/engine_api.h"
#include "base/item_lock.h"
#include "vx/text.h"
#include "vx/zsm.h"
#include "world/zba_parse.h"
#include "world/zba_scan.h"

namespace {

// The record is built in place; the header is constructed at its start.
alignas(alignof(zsm_info_t)) uint8_t tbuf[ZBA_RECORD_MAX];
// The next free byte of tbuf, which is also the size of the record so far.
size_t tpos = 0;
bool header_live = false;

char sbuf[ZBA_SBUF_MAX];
// Texts wait here, one after another with their terminators, until their final place is known.
// State names and string attributes share the buffer, so each user must set spos back to 0 when
// done.
size_t spos = 0;

int32_t table1[ZBA_LIST_MAX];
// table1 gathers the record offsets of the section being read; table2 gathers the inner list, a
// feature's states or a behavior's channels. Hence list_n has to be 0 when a section begins.
int list_n = 0;
int32_t table2[ZBA_LIST_MAX];
int table2_n = 0;

// One hash for the three file-wide name spaces, told apart by a prefix.
vhash_t<int> names;

// These are byte offsets into tbuf, with -1 for none. cur_attribute also serves for the animation
// being read.
int32_t cur_feature = -1, cur_attribute = -1, cur_behavior = -1, cur_channel = -1, cur_item = -1, cur_simple = -1;
int cur_attribute_type = 0;

zsm_info_t& hdr() { return *reinterpret_cast<zsm_info_t*>(tbuf); }

// A 32-bit field of the record: records follow each other without gaps, so
// fields may sit at any byte.
template <class T>
struct field_t {
  // A four-letter name takes five bytes, so the word after it is not aligned; memcpy reads and
  // writes it at any address.
  uint8_t* p;
  operator T() const {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
  }
  field_t& operator=(T v) {
    std::memcpy(p, &v, sizeof v);
    return *this;
  }
  // Copies the value, not the pointer. The default assignment would only redirect p, and lines
  // such as word_at(a) = word_at(b), or a chain of assignments, would write nothing to the record.
  field_t& operator=(const field_t& o) { return *this = T(o); }
  field_t& operator++() { return *this = T(*this) + 1; }
  field_t& operator|=(T v) { return *this = T(*this) | v; }
};

field_t<int32_t> word_at(size_t off) { return {tbuf + off}; }
field_t<float> float_at(size_t off) { return {tbuf + off}; }

// zba_set_value on a record field.
bool set_field(size_t off, int type, const char* text) {
  // The value passes through an aligned local, because zba_set_value writes through an ordinary
  // int32_t pointer.
  int32_t slot = word_at(off);
  const bool ok = zba_set_value(&slot, type, text, int(std::strlen(text)));
  word_at(off) = slot;
  return ok;
}

void parse_fail(const char* text) { zba_parse_message(text); }

// Room for n bytes at the write position, zeroed; -1 (logged) when the record would pass its limit.
int32_t reserve(size_t n, const char* place) {
  // The limit itself is not reached: with a limit of 1000 and 990 bytes used, 9 more fit and 10
  // are refused. zba_record_limit can lower the bound but not raise it above the buffer's size.
  if (tpos + n >= std::min<size_t>(zba_record_limit, ZBA_RECORD_MAX)) {
    const std::string text = std::string("INTERNAL: tbuf overflow [") + place + "]";
    parse_fail(text.c_str());
    return -1;
  }
  const int32_t at = static_cast<int32_t>(tpos);
  std::memset(tbuf + tpos, 0, n);
  tpos += n;
  return at;
}

int32_t append_text(const char* s, const char* place) {
  const size_t n = std::strlen(s) + 1;
  const int32_t at = reserve(n, place);
  if (at >= 0) std::memcpy(tbuf + at, s, n);
  return at;
}

// Joins a relative path with the outermost file's folder; -1 (logged) when too long.
int32_t append_path(const char* path, const char* place) {
  char full[256];
  if (path[0] == '/')
    std::snprintf(full, sizeof full, "%s", path);
  else
    std::snprintf(full, sizeof full, "%s/%s", zba_scan_base(), path);
  // The joined path is what gets checked, since that is what the record stores.
  if (const int refusal = zba_path_refusal(full)) {
    vxapi::error("\\r[zba scan] %s:%d can't load : %s (%s)", zba_scan_file(), zba_scan_line(), full,
                 vxapi::v_strerror(refusal));
    return -1;
  }
  return append_text(full, place);
}

bool table_add(int32_t* table, int* n, int32_t value, const char* list) {
  if (*n >= ZBA_LIST_MAX) {
    const std::string text = std::string("INTERNAL: table overflow [") + list + "]";
    parse_fail(text.c_str());
    return false;
  }
  table[(*n)++] = value;
  return true;
}

// Copies a table of n entries into the record; its offset, or -1 (logged).
int32_t append_table(const int32_t* table, int n, const char* place) {
  // An empty table still gets a valid offset; it just has no entries behind it.
  const int32_t at = reserve(size_t(n) * 4, place);
  if (at >= 0) std::memcpy(tbuf + at, table, size_t(n) * 4);
  return at;
}

bool sbuf_add(const char* s, int32_t* mark) {
  const size_t n = std::strlen(s) + 1;
  // A text that does not fit leaves the buffer and the mark as they were.
  if (spos + n > ZBA_SBUF_MAX - 1) return false;
  std::memcpy(sbuf + spos, s, n);
  // The mark is the text's position plus one, so that 0 means no text.
  *mark = static_cast<int32_t>(spos) + 1;
  spos += n;
  return true;
}

// The feature "walk" is stored as "fwalk" and the animation "walk" as "nwalk", so the two do not
// clash.
std::string key(char space, const char* name) { return std::string(1, space) + name; }

int find_name(char space, const char* name) {
  const int* i = names.find(key(space, name).c_str());
  return i ? *i : -1;
}

// Only the first letter counts: "True" and "yes" are true, while "1" and "on" are false.
bool flag_of(const char* v) { return v[0] == 'T' || v[0] == 'Y' || v[0] == 't' || v[0] == 'y'; }

// Usable only after features_end, and attribute_rec only after attributes_end; until then the
// table offset in the header is -1.
int32_t feature_rec(int index) { return word_at(size_t(hdr().feature_table) + size_t(index) * 4); }
int32_t attribute_rec(int index) { return word_at(size_t(hdr().attribute_table) + size_t(index) * 4); }

// The index of a state in a feature, or -1.
int state_index(int32_t frec, const char* name) {
  // A feature record holds the number of states, the offset of the table of name offsets and the
  // offset of the transition table. These offsets count from the record's own start, not from the
  // start of tbuf.
  const int n = word_at(size_t(frec));
  const int32_t names_at = frec + word_at(size_t(frec) + 4);
  for (int i = 0; i < n; ++i)
    if (std::strcmp(reinterpret_cast<const char*>(tbuf + frec + word_at(size_t(names_at) + size_t(i) * 4)), name) == 0)
      return i;
  return -1;
}

void log_name(const char* fmt, const char* a, const char* b = nullptr) {
  vxapi::error(fmt, zba_scan_file(), zba_scan_line(), a, b);
}

// A feature's index (its record in *frec), or -1 (logged).
int known_feature(const char* name, int32_t* frec) {
  const int f = find_name('f', name);
  if (f < 0) {
    log_name("\\m[zba parse] %s:%d unknown feature '%s'", name);
    return -1;
  }
  *frec = feature_rec(f);
  return f;
}

// A state's index in a feature, or -1 (logged).
int known_state(int32_t frec, const char* name) {
  const int s = state_index(frec, name);
  if (s < 0) log_name("\\m[zba parse] %s:%d unknown state '%s'", name);
  return s;
}

// Turns the marked string slots into offsets to their texts, appended now;
// slot_of(i) is the record offset of attribute i's slot. False (logged) on overflow.
template <class F>
bool settle_strings(int count, F slot_of, const char* place) {
  const int32_t at = reserve(spos, place);
  if (at < 0) return false;
  std::memcpy(tbuf + at, sbuf, spos);
  for (int i = 0; i < count; ++i) {
    // Only string slots hold marks; the numbers in the others must stay untouched.
    if (word_at(size_t(attribute_rec(i))) != ZBA_ATTR_STRING) continue;
    const int32_t slot = slot_of(i);
    const int32_t mark = word_at(size_t(slot));
    // The result counts from the slot itself. With the texts copied to 500, a mark of 6 in the
    // slot at 420 becomes 500 + 6 - 1 - 420 = 85, and 420 + 85 is 505, the text's sixth byte. A
    // mark of 0 stays 0.
    word_at(size_t(slot)) = mark ? at + mark - 1 - slot : 0;
  }
  spos = 0;
  return true;
}

}  // namespace

size_t zba_record_limit = ZBA_RECORD_MAX;

int32_t zba_word(const void* record, int32_t offset) {
  int32_t v;
  std::memcpy(&v, static_cast<const uint8_t*>(record) + offset, 4);
  return v;
}
float zba_float(const void* record, int32_t offset) {
  float v;
  std::memcpy(&v, static_cast<const uint8_t*>(record) + offset, 4);
  return v;
}
const char* zba_text(const void* record, int32_t offset) {
  return reinterpret_cast<const char*>(record) + offset;
}

void zba_parse_reset() {
  // The header holds live objects, such as the items hash, so it must be destroyed before its
  // bytes are cleared and a new one is built there.
  if (header_live) hdr().~zsm_info_t();
  std::memset(tbuf, 0, sizeof tbuf);
  zsm_info_t* h = new (tbuf) zsm_info_t{};
  header_live = true;
  // -1 says that a section has written no table yet.
  h->feature_table = h->attribute_table = h->animation_table = h->behavior_table = h->complex_table = -1;
  h->simple_table = 0;
  // The names are not emptied here: zba_clear_names does that, and names left from another file
  // would be refused as already defined.
  tpos = sizeof(zsm_info_t);
  spos = 0;
  list_n = table2_n = 0;
  cur_feature = cur_attribute = cur_behavior = cur_channel = cur_item = cur_simple = -1;
}

bool zba_set_value(int32_t* slot, int type, const char* text, int) {
  switch (type) {
    case ZBA_ATTR_FLOAT: {
      const float f = static_cast<float>(v_atof(text));
      std::memcpy(slot, &f, 4);
      return true;
    }
    case ZBA_ATTR_INT:
      *slot = v_atoi(text);
      return true;
    case ZBA_ATTR_STRING:
      // The slot gets a mark, not yet an offset; settle_strings replaces it once the section's
      // slots are all written.
      return sbuf_add(text, slot);
    default:
      *slot = 0;
      return true;
  }
}

zsm_info_t* zba_record() { return &hdr(); }
size_t zba_record_size() { return tpos; }
void zba_clear_names() { names.clear(); }

namespace zba_act {

bool header(const char* name, const char* path) {
  const int32_t n = append_text(name, "input:1a");
  if (n < 0) return false;
  // The header lies at the start of the record, so its offsets are plain positions in tbuf.
  hdr().name = n;
  const int32_t p = append_path(path, "input:1b");
  if (p < 0) return false;
  hdr().model_path = p;
  return true;
}

// States arrive before their feature's own call: they wait in sbuf until feature() takes them over
// and empties it.
bool state(const char* name) {
  int32_t mark;
  if (!sbuf_add(name, &mark)) {
    parse_fail("INTERNAL: sbuf overflow");
    return false;
  }
  return true;
}

bool feature(const char* name) {
  const int32_t rec = reserve(ZBA_FEATURE_SIZE, "meta_feature:1a");
  if (rec < 0 || !table_add(table1, &list_n, rec, "meta_features")) return false;
  // The index handed out is the current count, which rises only when the feature is complete, so
  // it equals the feature's place in table1.
  if (!names.put(key('f', name).c_str(), hdr().feature_count)) {
    log_name("\\m[zba parse] %s:%d feature '%s' already defined", name);
    return false;
  }
  // No offset to the name is stored, because it follows the fixed-size record directly. Nothing
  // may be reserved in between; attributes, animations, behaviors and channels follow the same
  // rule.
  if (append_text(name, "meta_feature:1b") < 0) return false;
  // The collected state names, each entered once in the feature's own name space.
  table2_n = 0;
  vhash_t<int> states;
  // Each step skips one text and its terminator, so "idle" moves at forward by 5.
  for (size_t at = 0; at < spos;) {
    const char* s = sbuf + at;
    if (!states.put(s, 0)) {
      log_name("\\m[zba parse] %s:%d feature '%s' state '%s' already defined", name, s);
      return false;
    }
    const int32_t t = append_text(s, "meta_feature:1b");
    if (t < 0 || !table_add(table2, &table2_n, t - rec, "meta_feature")) return false;
    at += std::strlen(s) + 1;
  }
  word_at(size_t(rec)) = table2_n;
  const int32_t names_at = append_table(table2, table2_n, "meta_features:1c");
  if (names_at < 0) return false;
  word_at(size_t(rec) + 4) = names_at - rec;
  const int32_t trans_at = reserve(size_t(table2_n) * 4, "meta_features:1d");
  if (trans_at < 0) return false;
  // One word per state, all -1 for no simple transition; simple() later puts the transition's
  // index there.
  std::memset(tbuf + trans_at, 0xFF, size_t(table2_n) * 4);
  word_at(size_t(rec) + 8) = trans_at - rec;
  spos = 0;
  ++hdr().feature_count;
  return true;
}

bool features_end() {
  const int32_t at = append_table(table1, list_n, "meta_features:1a");
  if (at < 0) return false;
  hdr().feature_table = at;
  // The next section gathers its records in the same table1.
  list_n = 0;
  return true;
}

bool attribute(const char* name, const char* type) {
  const int32_t rec = reserve(ZBA_ATTRIBUTE_SIZE, "meta_attribute:1a");
  if (rec < 0 || !table_add(table1, &list_n, rec, "meta_attributes")) return false;
  if (!names.put(key('a', name).c_str(), hdr().attribute_count)) {
    log_name("\\m[zba parse] %s:%d attribute '%s' already defined", name);
    return false;
  }
  if (append_text(name, "meta_attribute:1b") < 0) return false;
  int t = -1;
  if (strcasecmp(type, "float") == 0) t = ZBA_ATTR_FLOAT;
  if (strcasecmp(type, "int") == 0) t = ZBA_ATTR_INT;
  if (strcasecmp(type, "string") == 0) t = ZBA_ATTR_STRING;
  if (t < 0) {
    log_name("\\m[zba parse] %s:%d unknown attribute type '%s'", type);
    return false;
  }
  word_at(size_t(rec)) = t;
  // Remembered for attribute_init and attribute_end, which fill in the default value at offset 4.
  cur_attribute = rec;
  cur_attribute_type = t;
  return true;
}

bool attribute_init(const char* value) {
  if (!set_field(size_t(cur_attribute) + 4, cur_attribute_type, value)) {
    parse_fail("INTERNAL: sbuf overflow [meta attribute_prop:1a]");
    return false;
  }
  return true;
}

bool attribute_end() {
  // A string attribute that was given no default gets a text here, so that its slot does not stay
  // 0, which would mean no text.
  if (cur_attribute_type == ZBA_ATTR_STRING && word_at(size_t(cur_attribute) + 4) == 0 &&
      !set_field(size_t(cur_attribute) + 4, ZBA_ATTR_STRING, "")) {
    parse_fail("INTERNAL: sbuf overflow [meta attribute:1a]");
    return false;
  }
  ++hdr().attribute_count;
  return true;
}

bool attributes_end() {
  const int32_t at = append_table(table1, list_n, "meta_attributes:1a");
  if (at < 0) return false;
  hdr().attribute_table = at;
  list_n = 0;
  // Comes after attribute_table is set, because attribute_rec finds the slots through that table.
  return settle_strings(hdr().attribute_count, [](int i) { return attribute_rec(i) + 4; }, "meta_attributes:1b");
}

bool animation(const char* name, const char* file) {
  const int32_t rec = reserve(ZBA_ANIMATION_SIZE, "animation_header:1a");
  if (rec < 0 || !table_add(table1, &list_n, rec, "animations")) return false;
  if (!names.put(key('n', name).c_str(), hdr().animation_count)) {
    log_name("\\m[zba parse] %s:%d animation '%s' already defined", name);
    return false;
  }
  if (append_text(name, "animation_header:1a") < 0) return false;
  const int32_t p = append_path(file, "animation_header:1b");
  if (p < 0) return false;
  word_at(size_t(rec)) = p - rec;
  // The animation's index in the model and its length are placeholders, -1 and 1.0, until
  // zsm_info_t::init asks the model for them.
  word_at(size_t(rec) + 8) = -1;
  float_at(size_t(rec) + 12) = 1.0f;
  // animation_priority writes through this same variable.
  cur_attribute = rec;
  return true;
}

bool animation_priority(const char* value) {
  word_at(size_t(cur_attribute) + 4) = v_atoi(value);
  return true;
}

void animation_end() { ++hdr().animation_count; }

bool animations_end() {
  // Without animations the header keeps -1 and no table is written.
  if (list_n > 0) {
    const int32_t at = append_table(table1, list_n, "animations:1a");
    if (at < 0) return false;
    hdr().animation_table = at;
  }
  list_n = 0;
  return true;
}

void list_begin() { list_n = 0; }

// The record's words are, in order: total size, flags, offset of the state pairs, offset of the
// attribute values, channel count, offset of the channel table, and length. The size comes from
// behavior_end and the length from zsm_info_t::init; offsets count from the record's start.
bool behavior(const char* name) {
  const int32_t rec = reserve(ZBA_BEHAVIOR_SIZE, "behavior_header:1a");
  if (rec < 0 || !table_add(table1, &list_n, rec, "behaviors")) return false;
  if (append_text(name, "behavior_header:1b") < 0) return false;
  word_at(size_t(rec) + 20) = -1;
  const int nf = hdr().feature_count, na = hdr().attribute_count;
  const int32_t fs = reserve(size_t(nf) * 2, "behavior_header:1c");
  if (fs < 0) return false;
  // Two bytes per feature, from-state and to-state, both 255 until feature_state names the
  // feature.
  std::memset(tbuf + fs, 0xFF, size_t(nf) * 2);
  word_at(size_t(rec) + 8) = fs - rec;
  const int32_t vs = reserve(size_t(na) * 4, "behavior_header:1d");
  if (vs < 0) return false;
  for (int i = 0; i < na; ++i) {
    const int32_t arec = attribute_rec(i);
    // Values start as the attributes' defaults. String defaults are left out because their offsets
    // count from the attribute's own slot and would point elsewhere from here; a slot of 0 means
    // the behavior has no text of its own.
    if (word_at(size_t(arec)) != ZBA_ATTR_STRING) word_at(size_t(vs) + size_t(i) * 4) = word_at(size_t(arec) + 4);
  }
  word_at(size_t(rec) + 12) = vs - rec;
  cur_behavior = rec;
  table2_n = 0;
  spos = 0;
  return true;
}

bool attribute_pair(const char* name, const char* value) {
  const int i = find_name('a', name);
  if (i < 0) {
    log_name("\\m[zba parse] %s:%d attribute '%s' not found", name);
    return false;
  }
  const int32_t slot = cur_behavior + word_at(size_t(cur_behavior) + 12) + i * 4;
  if (!set_field(size_t(slot), word_at(size_t(attribute_rec(i))), value)) {
    parse_fail("INTERNAL: sbuf overflow [meta_attributes:1b]");
    return false;
  }
  return true;
}

bool attribute_map_end() {
  if (hdr().attribute_count == 0) {
    spos = 0;
    return true;
  }
  const int32_t values = cur_behavior + word_at(size_t(cur_behavior) + 12);
  // Moves the texts this behavior set out of sbuf, so it must run after its last attribute_pair.
  return settle_strings(hdr().attribute_count, [values](int i) { return values + i * 4; }, "attribute_map:1a");
}

bool feature_state(const char* feature, const char* from, const char* to, bool from_any) {
  int32_t frec = 0;
  const int f = known_feature(feature, &frec);
  if (f < 0) return false;
  // 255 stands for any state. Without a to-state the from-state is used for both, so "any" alone
  // gives 255 and 255.
  const int a = from_any ? 255 : known_state(frec, from);
  if (a < 0) return false;
  const int b = to ? known_state(frec, to) : a;
  if (b < 0) return false;
  uint8_t* e = tbuf + cur_behavior + word_at(size_t(cur_behavior) + 8) + f * 2;
  e[0] = uint8_t(a);
  e[1] = uint8_t(b);
  // The lowest flag bit marks a behavior that accepts any from-state for at least one feature.
  if (from_any) word_at(size_t(cur_behavior) + 4) |= 1;
  return true;
}

bool channel(const char* name) {
  const int32_t rec = reserve(ZBA_CHANNEL_SIZE, "channel_header:1a");
  if (rec < 0) return false;
  if (append_text(name, "channel_header:1a") < 0) return false;
  // The first item starts right behind the name and the others follow without gaps, so nothing
  // else may be reserved while a channel's items are read.
  word_at(size_t(rec) + 4) = int32_t(tpos) - rec;
  // -1 means that no probability was given.
  float_at(size_t(rec) + 8) = -1.0f;
  cur_channel = rec;
  return true;
}

void probability(const char* value) { float_at(size_t(cur_channel) + 8) = static_cast<float>(v_atof(value)); }

bool item(int kind, float time) {
  // An info or sound item is 8 bytes of kind and time plus 64 bytes of text. The walk in
  // zsm_info_t::init steps by these same sizes, so both places must change together.
  const size_t size = kind == ZBA_ITEM_ANIM ? 28 : kind == ZBA_ITEM_INFO || kind == ZBA_ITEM_SOUND ? 72 : 12;
  const int32_t rec = reserve(size, "channel_item:1a");
  if (rec < 0) return false;
  word_at(size_t(rec)) = kind;
  float_at(size_t(rec) + 4) = time;
  if (kind == ZBA_ITEM_WARP || kind == ZBA_ITEM_WEIGHT) float_at(size_t(rec) + 8) = 1.0f;
  if (kind == ZBA_ITEM_ANIM) {
    word_at(size_t(rec) + 8) = -1;
    float_at(size_t(rec) + 12) = float_at(size_t(rec) + 16) = float_at(size_t(rec) + 20) = 1.0f;
  }
  cur_item = rec;
  return true;
}

// Sets a property of the anim body at body (type word first).
bool anim_prop(int32_t body, int key, const char* value) {
  // Anim items and simple transitions share this layout: animation index at 8, length at 12, the
  // two weights at 16 and 20, flags at 24. Keys it does not know are accepted and ignored.
  switch (key) {
    case ZBA_PROP_ANIM: {
      const int i = find_name('n', value);
      if (i < 0) {
        log_name("\\m[zba parse] %s:%d animation '%s' not found", value);
        return false;
      }
      word_at(size_t(body) + 8) = i;
      return true;
    }
    case ZBA_PROP_LENGTH:
      float_at(size_t(body) + 12) = static_cast<float>(v_atof(value));
      return true;
    case ZBA_PROP_S_WEIGHT:
      float_at(size_t(body) + 16) = static_cast<float>(v_atof(value));
      return true;
    case ZBA_PROP_E_WEIGHT:
      float_at(size_t(body) + 20) = static_cast<float>(v_atof(value));
      return true;
    case ZBA_PROP_PROPORTIONAL:
      // Changes the lowest bit only and keeps the other flags.
      word_at(size_t(body) + 24) = (word_at(size_t(body) + 24) & ~1) | (flag_of(value) ? 1 : 0);
      return true;
    default:
      return true;
  }
}

bool item_prop(int key, const char* value) {
  const int kind = word_at(size_t(cur_item));
  if (kind == ZBA_ITEM_ANIM) return anim_prop(cur_item, key, value);
  if (kind == ZBA_ITEM_INFO || kind == ZBA_ITEM_SOUND) {
    char* text = reinterpret_cast<char*>(tbuf + cur_item + 8);
    // Cleared first, so a shorter text leaves nothing of an earlier one; longer texts are cut to
    // 63 characters and stay terminated.
    std::memset(text, 0, 64);
    std::strncpy(text, value, 63);
    return true;
  }
  float_at(size_t(cur_item) + 8) = static_cast<float>(v_atof(value));
  return true;
}

// The channel's first word counts its finished items; channel_end uses it to spot an empty
// channel.
void item_end() { ++word_at(size_t(cur_channel)); }

bool channel_end() {
  // An empty channel's bytes stay; it is not listed.
  if (word_at(size_t(cur_channel)) > 0) {
    if (!table_add(table2, &table2_n, cur_channel - cur_behavior, "channels")) return false;
    ++word_at(size_t(cur_behavior) + 16);
  }
  return true;
}

bool channels_end() {
  // Without channels the behavior keeps the -1 that behavior() put in its table offset.
  if (table2_n == 0) return true;
  const int32_t at = append_table(table2, table2_n, "channels:1a");
  if (at < 0) return false;
  word_at(size_t(cur_behavior) + 20) = at - cur_behavior;
  return true;
}

// The size covers everything appended since the record began, names, values and channels included,
// so this must be the behavior's last step.
void behavior_end() { word_at(size_t(cur_behavior)) = int32_t(tpos) - cur_behavior; }

bool behaviors_end() {
  hdr().behavior_count = list_n;
  if (list_n > 0) {
    const int32_t at = append_table(table1, list_n, "meta_features:1a");
    if (at < 0) return false;
    hdr().behavior_table = at;
  }
  list_n = 0;
  return true;
}

bool complex_end() {
  hdr().complex_count = list_n;
  // Unlike behaviors_end, this writes the table even for an empty list, so the header gets an
  // offset either way.
  const int32_t at = append_table(table1, list_n, "complex_transitions:1a");
  if (at < 0) return false;
  hdr().complex_table = at;
  list_n = 0;
  return true;
}

// Simple transitions need no offset table: they have a fixed size and nothing is appended between
// them, so the start and the index are enough to find one.
void simple_begin() { hdr().simple_table = int32_t(tpos); }

bool simple(const char* feature, const char* state) {
  const int32_t rec = reserve(ZBA_SIMPLE_SIZE, "simple_transition:1a");
  if (rec < 0) return false;
  int32_t frec = 0;
  const int f = known_feature(feature, &frec);
  if (f < 0) return false;
  const int s = known_state(frec, state);
  if (s < 0) return false;
  // The cell for this state in the feature's transition table. Anything but -1 means an earlier
  // transition has claimed it.
  field_t<int32_t> index = word_at(size_t(frec) + size_t(word_at(size_t(frec) + 8)) + size_t(s) * 4);
  if (index != -1) {
    log_name("\\m[zba parse] %s:%d simple transition for '%s':'%s' was already defined", feature, state);
    return false;
  }
  // Writes into the record through field_t; the count itself rises in simple_end.
  index = hdr().simple_count;
  word_at(size_t(rec)) = f;
  word_at(size_t(rec) + 4) = s;
  // The same defaults as an anim item, shifted by 12: the animation index, at 8 in the body, is at
  // 20 here.
  word_at(size_t(rec) + 20) = -1;
  float_at(size_t(rec) + 24) = float_at(size_t(rec) + 28) = float_at(size_t(rec) + 32) = 1.0f;
  cur_simple = rec;
  return true;
}

bool simple_prop(int key, const char* value) {
  if (key == ZBA_PROP_SINGLE_FRAME) {
    tbuf[cur_simple + 8] = flag_of(value) ? 1 : 0;
    return true;
  }
  return anim_prop(cur_simple + 12, key, value);
}

void simple_end() { ++hdr().simple_count; }

bool input_end() { return hdr().init(); }

}  // namespace zba_act

bool zsm_info_t::init() {
  const uint8_t* rec = reinterpret_cast<const uint8_t*>(this);
  const char* path = zba_text(rec, model_path);
  // On success this reference is kept in zsx until release gives it back.
  zsx = vxapi::mm_map(path, 16);
  if (!zsx) {
    vxapi::error("[zsm_info_t::init] cannot allocate zsx_info for '%s'", path);
    return false;
  }
  bool ok = false;
  if (auto* info = static_cast<zsx_info_t*>(citem_acquire(zsx))) {
    // The instance is only needed to look up animation indexes and lengths, and is freed again
    // once these are copied into the record.
    if (c_item_t* inst = vxapi::_zsx_alloc_inst(zsx, nullptr, 16)) {
      citem_acquire(inst);
      zsm_model_t* model = vxapi::zsm_get_info(inst);
      ok = model != nullptr;
      for (int i = 0; ok && i < animation_count; ++i) {
        uint8_t* anim = reinterpret_cast<uint8_t*>(this) + zba_word(rec, animation_table + i * 4);
        const char* file = reinterpret_cast<const char*>(anim) + zba_word(anim, 0);
        const int index = vxapi::_zsm_anim_add_file(model, file);
        std::memcpy(anim + 8, &index, 4);
        if (index < 0) {
          vxapi::error("[zsm_info_t::init] cannot add animation '%s' to model '%s'", file, info->name);
          ok = false;
          break;
        }
        // Replaces the placeholder 1.0; the length calculation below depends on it.
        const float length = vxapi::zsm_anim_get_length(model, index);
        std::memcpy(anim + 12, &length, 4);
      }
      citem_release(inst);
      vxapi::zsm_free(inst);
    } else {
      vxapi::error("[zsm_info_t::init] error instantiating zsx '%s'", info->name);
    }
    citem_release(zsx);
  }
  // Clearing zsx after dropping the reference keeps a later release from dropping it twice.
  if (!ok) {
    vxapi::ci_dec_refs(zsx);
    zsx = nullptr;
    return false;
  }
  uint8_t* base = reinterpret_cast<uint8_t*>(this);
  for (int b = 0; b < behavior_count; ++b) {
    uint8_t* beh = base + zba_word(base, behavior_table + b * 4);
    float longest = 0.0f;
    const int channels = zba_word(beh, 16);
    for (int c = 0; c < channels; ++c) {
      uint8_t* ch = beh + zba_word(beh, zba_word(beh, 20) + c * 4);
      // end is the latest moment the channel reaches, and shift is how far proportional animations
      // have pushed back the items after them.
      float end = 0.0f, shift = 0.0f;
      const uint8_t* it = ch + zba_word(ch, 4);
      for (int n = zba_word(ch, 0); n > 0; --n) {
        const int kind = zba_word(it, 0);
        const float start = shift + zba_float(it, 4);
        end = std::max(end, start);
        if (kind == ZBA_ITEM_ANIM) {
          const int anim = zba_word(it, 8);
          const float length = zba_float(it, 12);
          // Without an animation there is no length to scale: not proportional.
          if ((zba_word(it, 24) & 1) && anim >= 0) {
            // For a proportional animation the length is a factor. If the model's animation lasts
            // 2.0 and the item says 1.5, it really lasts 3.0 and shift grows by 1.5, so a next
            // item written at 1.5 starts at 3.0, just as this one ends.
            const float real = zba_float(base + zba_word(base, animation_table + anim * 4), 12) * length;
            shift += real - length;
            end = std::max(end, start + real);
          } else {
            // Here the length is already a time, and later items are not moved.
            end = std::max(end, start + length);
          }
        }
        it += kind == ZBA_ITEM_ANIM ? 28 : kind == ZBA_ITEM_INFO || kind == ZBA_ITEM_SOUND ? 72 : 12;
      }
      // The channel's length goes to its offset 12; the longest channel becomes the behavior's
      // length, or 0 when it has no channels.
      std::memcpy(ch + 12, &end, 4);
      longest = std::max(longest, end);
    }
    std::memcpy(beh + 24, &longest, 4);
  }
  return true;
}

void zsm_info_t::release() {
  // Null after a failed init or an earlier release.
  if (zsx) {
    vxapi::ci_dec_refs(zsx);
    zsx = nullptr;
  }
  uint8_t* base = reinterpret_cast<uint8_t*>(this);
  const int32_t none = -1;
  const float one = 1.0f;
  // Puts index and length back to the placeholders animation() wrote, since both belonged to the
  // model just let go.
  for (int i = 0; i < animation_count; ++i) {
    uint8_t* anim = base + zba_word(base, animation_table + i * 4);
    std::memcpy(anim + 8, &none, 4);
    std::memcpy(anim + 12, &one, 4);
  }
  items.for_each([](const char*, c_item_t*& item) {
    if (item) vxapi::ci_dec_refs(item);
  });
  items.clear();
  // Destroyed, and left empty so that a second release finds nothing.
  items.~vptrhash_t();
  new (&items) vptrhash_t<c_item_t>();
}
