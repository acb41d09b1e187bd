// The member editors of every type family. Values are reached with memcpy:
// the records describe raw layout, so nothing here relies on the field's
// declared C++ type beyond its size (std::string for EV_DSTRING).
#include <strings.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "ent/evalue_private.h"
#include "vx/api.h"
#include "vx/evalue.h"
#include "vx/text.h"

namespace vx::ent {

// The step between array elements, and the number of bytes the fixed families copy and store. A
// type without storage of its own gives 0, which me_gen_realloc refuses.
size_t elem_size(const evalue_def_t* d) {
  switch (d->type) {
    case EV_BOOL:
      return 1;
    case EV_INT:
    case EV_UNSIGNED:
    case EV_U32:
    case EV_HEX:
    case EV_REAL:
    case EV_ENUM:
    case EV_TENUM:
      return 4;
    case EV_POINT:
      return 12;
    case EV_RECT:
      return 16;
    case EV_DSTRING:
      return sizeof(std::string);
    case EV_STRING:
      return d->size;
    default:
      return 0;
  }
}

int array_count(const evalue_def_t* d, const void* obj) {
  // A record flagged as array but without a count offset also reports 1 here, though value_at
  // gives no storage for it.
  if (!(d->flags & EVF_ARRAY) || d->count < 0) return 1;
  int32_t n = 0;
  std::memcpy(&n, static_cast<const char*>(obj) + d->count, sizeof n);
  // A negative stored count is read as empty, so loops and bounds checks never see a value below
  // 0.
  return n < 0 ? 0 : n;
}

// Writes pointer and count as a pair, because every index check relies on the count matching the
// block. The previous block is not freed here; me_gen_realloc does that first.
void set_array(const evalue_def_t* d, void* obj, void* data, int count) {
  char* o = static_cast<char*>(obj);
  std::memcpy(o + d->offset, &data, sizeof data);
  int32_t n = count;
  std::memcpy(o + d->count, &n, sizeof n);
}

void* array_data(const evalue_def_t* d, const void* obj) {
  void* p = nullptr;
  std::memcpy(&p, static_cast<const char*>(obj) + d->offset, sizeof p);
  return p;
}

void* value_at(const evalue_def_t* d, const void* obj, int index) {
  char* base = const_cast<char*>(static_cast<const char*>(obj)) + d->offset;
  // A plain field accepts 0 and any negative index as its single value, while an array needs an
  // index from 0 to count - 1.
  if (!(d->flags & EVF_ARRAY)) return index <= 0 ? base : nullptr;
  if (d->count < 0 || index < 0 || index >= array_count(d, obj)) return nullptr;
  // For an array, offset locates the pointer to the block and not the elements, so element 2 of a
  // point array lies 24 bytes into that block.
  return static_cast<char*>(array_data(d, obj)) + static_cast<size_t>(index) * elem_size(d);
}

}  // namespace vx::ent

using namespace vx::ent;

namespace {

// ---- values in raw storage ----

void construct_default(const evalue_def_t* d, void* v) {
  // The storage is raw, so a std::string has to be constructed in place rather than assigned. For
  // the string families def is read as C text, for the others as the bytes of a value; without def
  // the value is empty or zero.
  const size_t n = elem_size(d);
  if (d->type == EV_DSTRING) {
    new (v) std::string(d->def ? static_cast<const char*>(d->def) : "");
    return;
  }
  std::memset(v, 0, n);
  if (!d->def) return;
  if (d->type == EV_STRING) {
    v_stpncpy(static_cast<char*>(v), static_cast<const char*>(d->def), n);
    return;
  }
  std::memcpy(v, d->def, n);
}

void destroy_value(const evalue_def_t* d, void* v) {
  // Only std::string owns anything; values of the other families simply cease to be used.
  if (d->type == EV_DSTRING) std::launder(static_cast<std::string*>(v))->~basic_string();
}

// Moves a value to fresh storage and ends the old one.
void relocate_value(const evalue_def_t* d, void* dst, void* src) {
  // A std::string may point into itself when its text is short, so copying its bytes would leave a
  // pointer into the old block. It is moved and the source destroyed; dst must be raw storage, and
  // src is raw afterwards.
  if (d->type == EV_DSTRING) {
    std::string* s = std::launder(static_cast<std::string*>(src));
    new (dst) std::string(std::move(*s));
    s->~basic_string();
    return;
  }
  std::memcpy(dst, src, elem_size(d));
}

// Both sides must already hold live values, unlike in relocate_value. Strings are copied in full,
// and memmove tolerates dst and src being the same place.
void assign_value(const evalue_def_t* d, void* dst, const void* src) {
  if (d->type == EV_DSTRING) {
    *std::launder(static_cast<std::string*>(dst)) = *std::launder(static_cast<const std::string*>(src));
    return;
  }
  std::memmove(dst, src, elem_size(d));
}

// ---- text ----

const char* skip_blanks(const char* s) {
  while (*s == ' ' || *s == '\t' || *s == '\r' || *s == '\n') ++s;
  return s;
}

bool only_blanks(const char* s) { return *skip_blanks(s) == 0; }

bool parse_real(const char* text, float* out) {
  if (!v_is_real(text)) return false;
  const double v = v_atof(text);
  // The bound is the largest finite float. A double beyond it cannot be converted to float with a
  // defined result, so a value such as 1e39 is refused before the cast.
  if (!std::isfinite(v) || std::fabs(v) > 3.4028234663852886e38) return false;
  *out = static_cast<float>(v);
  return true;
}

// Exactly n reals separated by blanks, ',' or ';'.
bool parse_reals(const char* text, float* out, int n) {
  // With n = 3, "1, 2;3" gives 1, 2 and 3; "1 2" fails on an empty third word, and "1 2 3 4" fails
  // at the end because text is left over. Runs of separators count as one. On failure out may be
  // partly filled, so callers pass a temporary.
  const char* s = text;
  for (int i = 0; i < n; ++i) {
    while (*s == ' ' || *s == '\t' || *s == ',' || *s == ';') ++s;
    const char* start = s;
    while (*s && *s != ' ' && *s != '\t' && *s != ',' && *s != ';') ++s;
    if (s == start) return false;
    std::string word(start, s);
    if (!parse_real(word.c_str(), &out[i])) return false;
  }
  while (*s == ' ' || *s == '\t' || *s == ',' || *s == ';') ++s;
  return *s == 0;
}

void append_real(std::string& out, float v) {
  char buf[32];
  // Without a format or precision to_chars writes the shortest text that reads back as the same
  // float, so 0.1f becomes "0.1". It adds no terminator, hence the append up to r.ptr.
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

bool parse_whole(const char* text, long long lo, long long hi, int base, long long* out) {
  const char* s = skip_blanks(text);
  if (!*s) return false;
  char* end = nullptr;
  // strtoll reports overflow through errno and never resets it, so an old error would otherwise
  // make a good number fail.
  errno = 0;
  long long v = std::strtoll(s, &end, base);
  // The whole text must be one number within lo and hi, both included; blanks may follow it, but
  // "12x" is refused. On failure out keeps its value.
  if (end == s || errno || !only_blanks(end) || v < lo || v > hi) return false;
  *out = v;
  return true;
}

bool parse_hex(const char* text, uint32_t* out) {
  const char* s = skip_blanks(text);
  // The prefix is optional: "1F" and "0x1f" both give 1 * 16 + 15 = 31.
  if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) s += 2;
  int digits = 0;
  uint32_t v = 0;
  for (; std::isxdigit(static_cast<unsigned char>(*s)); ++s, ++digits) {
    const int c = std::tolower(static_cast<unsigned char>(*s));
    v = v * 16 + static_cast<uint32_t>(c <= '9' ? c - '0' : c - 'a' + 10);
  }
  // Nine or more digits wrap v in the loop, and the digit count catches that here. Leading zeros
  // count too, and a bare "0x" has no digits and fails.
  if (digits == 0 || digits > 8 || !only_blanks(s)) return false;
  *out = v;
  return true;
}

const evalue_enum_t* enum_table(const evalue_def_t* d, const void* obj) {
  // The table of a EV_TENUM comes from the object at the time of the call and may be null, so
  // callers must allow for a missing table.
  if (d->type == EV_TENUM) return d->tenum ? d->tenum(obj) : nullptr;
  return d->enums;
}

bool parse_enum(const evalue_def_t* d, const void* obj, const char* text, int32_t* out) {
  const evalue_enum_t* e = enum_table(d, obj);
  // From here on a null table is possible only for EV_TENUM, which returns before the last loop;
  // that loop can therefore read e without a check.
  if (!e && d->type != EV_TENUM) return false;
  const char* s = skip_blanks(text);
  std::string word(s);
  while (!word.empty() && (word.back() == ' ' || word.back() == '\t')) word.pop_back();
  // Names are tried before numbers and without regard to case, so a table entry whose name looks
  // like a number wins over the number itself.
  for (const evalue_enum_t* p = e; p && p->name; ++p)
    if (strcasecmp(p->name, word.c_str()) == 0) return *out = p->value, true;
  long long v = 0;
  if (!parse_whole(word.c_str(), INT32_MIN, INT32_MAX, 10, &v)) return false;
  // A template enumeration names what its file holds now; any number may
  // stand for a template that is not there (its owner draws a default).
  if (d->type == EV_TENUM) return *out = static_cast<int32_t>(v), true;
  // A plain enumeration takes a number only if some entry has it: with values 0 and 2, "2" is
  // accepted and "1" refused.
  for (const evalue_enum_t* p = e; p->name; ++p)
    if (p->value == v) return *out = p->value, true;
  return false;
}

// The value's text as a script would write it.
bool format_value(const evalue_def_t* d, const void* obj, const void* v, std::string& out) {
  out.clear();
  char buf[32];
  switch (d->type) {
    case EV_BOOL: {
      bool b;
      std::memcpy(&b, v, 1);
      out = b ? "true" : "false";
      return true;
    }
    case EV_INT: {
      int32_t i;
      std::memcpy(&i, v, 4);
      out = std::to_string(i);
      return true;
    }
    case EV_UNSIGNED:
    case EV_U32: {
      uint32_t u;
      std::memcpy(&u, v, 4);
      out = std::to_string(u);
      return true;
    }
    case EV_HEX: {
      uint32_t u;
      std::memcpy(&u, v, 4);
      // The prefix matches what parse_hex accepts, so the text can be read back unchanged.
      v_snprintf0(buf, sizeof buf, "0x%x", u);
      out = buf;
      return true;
    }
    case EV_REAL:
    case EV_POINT:
    case EV_RECT: {
      // The three real families differ only in how many floats they hold: 4, 12 and 16 bytes give
      // 1, 3 and 4.
      const int n = static_cast<int>(elem_size(d) / 4);
      for (int i = 0; i < n; ++i) {
        float f;
        std::memcpy(&f, static_cast<const char*>(v) + 4 * i, 4);
        if (i) out += ' ';
        append_real(out, f);
      }
      return true;
    }
    case EV_STRING:
      // The length is capped by the field size, so a buffer filled without a terminator is not
      // read past its end.
      out.assign(static_cast<const char*>(v), strnlen(static_cast<const char*>(v), d->size));
      return true;
    case EV_DSTRING:
      out = *std::launder(static_cast<const std::string*>(v));
      return true;
    case EV_ENUM:
    case EV_TENUM: {
      int32_t i;
      std::memcpy(&i, v, 4);
      // The first entry with the value supplies the name. A value without an entry is written as a
      // decimal number, which parse_enum takes back for EV_TENUM.
      if (const evalue_enum_t* e = enum_table(d, obj))
        for (; e->name; ++e)
          if (e->value == i) return out = e->name, true;
      out = std::to_string(i);
      return true;
    }
    default:
      return false;
  }
}

// Parses into a temporary first, so a bad text leaves the value as it was.
bool parse_value(const evalue_def_t* d, const void* obj, void* v, const char* text) {
  if (!text) return false;
  switch (d->type) {
    case EV_BOOL: {
      bool b;
      const char* s = skip_blanks(text);
      std::string w(s);
      while (!w.empty() && (w.back() == ' ' || w.back() == '\t')) w.pop_back();
      if (strcasecmp(w.c_str(), "true") == 0) {
        b = true;
      } else if (strcasecmp(w.c_str(), "false") == 0) {
        b = false;
      } else {
        // Besides the two words a whole number is accepted, with zero as false and anything else
        // as true.
        if (!v_is_int(text)) return false;
        b = v_atoi(text) != 0;
      }
      std::memcpy(v, &b, 1);
      return true;
    }
    case EV_INT: {
      long long x;
      // Base 0 lets the text choose its notation: "0x10" is 16 and "010" is 8.
      if (!parse_whole(text, INT32_MIN, INT32_MAX, 0, &x)) return false;
      int32_t i = static_cast<int32_t>(x);
      std::memcpy(v, &i, 4);
      return true;
    }
    case EV_UNSIGNED: {
      const char* s = skip_blanks(text);
      // strtoll would accept a sign, so demanding a digit first is what refuses "+5" and "-0"; the
      // range check alone would let both through.
      if (!std::isdigit(static_cast<unsigned char>(*s))) return false;
      long long x;
      if (!parse_whole(s, 0, UINT32_MAX, 10, &x)) return false;
      uint32_t u = static_cast<uint32_t>(x);
      std::memcpy(v, &u, 4);
      return true;
    }
    case EV_U32: {
      long long x;
      // Negative numbers down to INT32_MIN are allowed and wrap to the same 32 bits, so "-1" is
      // stored as 4294967295.
      if (!parse_whole(text, INT32_MIN, UINT32_MAX, 0, &x)) return false;
      uint32_t u = static_cast<uint32_t>(x);
      std::memcpy(v, &u, 4);
      return true;
    }
    case EV_HEX: {
      uint32_t u;
      if (!parse_hex(text, &u)) return false;
      std::memcpy(v, &u, 4);
      return true;
    }
    case EV_REAL:
    case EV_POINT:
    case EV_RECT: {
      // Four floats are enough for EV_RECT, the largest of these families. The field is written
      // only once all n have been parsed.
      float f[4];
      const int n = static_cast<int>(elem_size(d) / 4);
      if (!parse_reals(text, f, n)) return false;
      std::memcpy(v, f, 4 * static_cast<size_t>(n));
      return true;
    }
    case EV_STRING: {
      const size_t len = std::strlen(text);
      // Cutting a path or a name would silently point at something else.
      if (d->size == 0 || len >= d->size) return false;
      // The terminator is copied as well, so a field of size 8 takes at most 7 characters. Blanks
      // in the text are kept.
      std::memcpy(v, text, len + 1);
      return true;
    }
    case EV_DSTRING:
      *std::launder(static_cast<std::string*>(v)) = text;
      return true;
    case EV_ENUM:
    case EV_TENUM: {
      int32_t i;
      if (!parse_enum(d, obj, text, &i)) return false;
      std::memcpy(v, &i, 4);
      return true;
    }
    default:
      return false;
  }
}

bool equal_default(const evalue_def_t* d, const void* v) {
  const size_t n = elem_size(d);
  if (d->type == EV_DSTRING)
    return *std::launder(static_cast<const std::string*>(v)) == (d->def ? static_cast<const char*>(d->def) : "");
  // The comparison stops at the terminator, so leftover bytes behind the text do not count as a
  // difference. A missing default equals the empty string.
  if (d->type == EV_STRING)
    return std::strncmp(static_cast<const char*>(v), d->def ? static_cast<const char*>(d->def) : "", n) == 0;
  // Bytes are compared, not numbers: a real of -0.0 differs from a default of 0.0, and also from
  // the all-zero default assumed when there is none.
  if (d->def) return std::memcmp(v, d->def, n) == 0;
  for (size_t i = 0; i < n; ++i)
    if (static_cast<const unsigned char*>(v)[i]) return false;
  return true;
}

// Fixed families store their bytes as they are in memory (the engine is
// little-endian); the string families store a 32-bit length and the text.
bool store_value(const evalue_def_t* d, const void* v, evalue_stream_t* out) {
  if (d->type == EV_DSTRING || d->type == EV_STRING) {
    std::string s;
    // The object can be null here because the string cases of format_value look only at the value
    // and the record.
    format_value(d, nullptr, v, s);
    // The terminator is not stored: "abc" takes 4 + 3 = 7 bytes.
    const uint32_t n = static_cast<uint32_t>(s.size());
    out->put(&n, 4);
    out->put(s.data(), n);
    return true;
  }
  out->put(v, elem_size(d));
  return true;
}

bool restore_value(const evalue_def_t* d, void* v, evalue_stream_t* in) {
  if (d->type == EV_DSTRING || d->type == EV_STRING) {
    uint32_t n = 0;
    // Kept so that every failing string path can put the stream back before the length.
    const size_t at = in->pos;
    // The length is checked against what remains before any text is built, so a corrupt length
    // cannot cause a read past the stream.
    if (!in->get(&n, 4) || n > in->bytes.size() - in->pos) return in->pos = at, false;
    std::string s(reinterpret_cast<const char*>(in->bytes.data() + in->pos), n);
    in->pos += n;
    // A text of exactly d->size characters is refused too, since the terminator would not fit.
    if (d->type == EV_STRING && n >= d->size) return in->pos = at, false;
    if (d->type == EV_STRING) {
      std::memcpy(v, s.c_str(), n + 1);
    } else {
      *std::launder(static_cast<std::string*>(v)) = s;
    }
    return true;
  }
  const size_t n = elem_size(d);
  unsigned char tmp[64];
  // Reading into tmp first keeps the field intact when the stream is too short. The fixed families
  // need at most 16 bytes of it.
  if (!in->get(tmp, n)) return false;
  // A bool may hold only 0 or 1 in memory, so any other stored byte is turned into 1 before it
  // reaches the field.
  if (d->type == EV_BOOL) tmp[0] = tmp[0] != 0;
  std::memcpy(v, tmp, n);
  return true;
}

// ---- one family, bound at compile time ----

template <int TYPE>
struct family {
  static bool get(const evalue_def_t* d, const void* obj, int index, std::string& out) {
    const void* v = value_at(d, obj, index);
    return v && format_value(d, obj, v, out);
  }
  static bool set(const evalue_def_t* d, void* obj, int index, const char* text) {
    void* v = value_at(d, obj, index);
    if (!v) return false;
    // A std::string cannot be passed through a byte buffer, so it is parsed in place; that parse
    // changes it only by assigning the new text.
    if (TYPE == EV_DSTRING) return parse_value(d, obj, v, text);
    unsigned char tmp[256];
    const size_t n = elem_size(d);
    // The buffer sets the limit for edits by text: a EV_STRING record wider than 256 bytes is
    // refused.
    if (n > sizeof tmp) return false;
    // Starts from the current bytes because a short text fills only part of a string field; what
    // lies behind its terminator stays as it was.
    std::memcpy(tmp, v, n);
    if (!parse_value(d, obj, tmp, text)) return false;
    std::memcpy(v, tmp, n);
    return true;
  }
  // False means either that the value equals its default or that the index has no value.
  static bool diff_orig(const evalue_def_t* d, const void* obj, int index) {
    const void* v = value_at(d, obj, index);
    return v && !equal_default(d, v);
  }
  static bool bstore(const evalue_def_t* d, const void* obj, int index, evalue_stream_t* out) {
    const void* v = value_at(d, obj, index);
    return v && store_value(d, v, out);
  }
  static bool brestore(const evalue_def_t* d, void* obj, int index, evalue_stream_t* in) {
    void* v = value_at(d, obj, index);
    return v && restore_value(d, v, in);
  }
  // The entries are matched by position to evalue_me_t, so their order must follow that struct.
  // Construction, destruction, resizing and copying are shared by all families and choose by
  // d->type at run time.
  static constexpr evalue_me_t table{get,        set,           me_gen_remove, me_gen_insert, me_gen_realloc,
                                     diff_orig,  me_gen_constr, me_gen_destr,  bstore,        brestore,
                                     me_gen_copy};
};

// A compound has no storage: its array edits go to every member, found by
// name among the records that follow it in the chain.
template <class F>
bool for_members(const evalue_def_t* d, F f) {
  if (!d->members) return false;
  const char* s = d->members;
  bool any = false;
  while (*s) {
    while (*s == ' ') ++s;
    const char* start = s;
    while (*s && *s != ' ') ++s;
    if (s == start) break;
    std::string name(start, s);
    // The lookup begins behind the compound, so members have to be further along the prev chain.
    // An unknown or non-array member stops the whole operation.
    const evalue_def_t* m = evalue_find(d->prev, name.c_str());
    if (!m || !(m->flags & EVF_ARRAY)) return false;
    if (!f(m)) return false;
    any = true;
  }
  // A list of nothing but blanks yields false, so an edit that reached no member is not reported
  // as done.
  return any;
}

// Gives the list of member names, not their values, and ignores the index.
bool compound_get(const evalue_def_t* d, const void*, int, std::string& out) {
  out = d->members ? d->members : "";
  return true;
}
bool compound_set(const evalue_def_t*, void*, int, const char*) { return false; }
bool compound_remove(const evalue_def_t* d, void* obj, int index) {
  // Checked first in every member, so a bad index changes none of them.
  if (!for_members(d, [&](const evalue_def_t* m) { return index >= 0 && index < array_count(m, obj); })) return false;
  return for_members(d, [&](const evalue_def_t* m) { return m->me->remove(m, obj, index); });
}
bool compound_insert(const evalue_def_t* d, void* obj, int index) {
  // All members are checked before the first insert. With counts 3 and 2, index 3 is refused for
  // both, while a negative index passes and appends to each member at its own end.
  if (!for_members(d, [&](const evalue_def_t* m) { return index <= array_count(m, obj); })) return false;
  return for_members(d, [&](const evalue_def_t* m) { return m->me->insert(m, obj, index); });
}
bool compound_realloc(const evalue_def_t* d, void* obj, int count) {
  return for_members(d, [&](const evalue_def_t* m) { return m->me->realloc(m, obj, count); });
}
bool compound_diff(const evalue_def_t*, const void*, int) { return false; }
void compound_constr(const evalue_def_t*, void*) {}
void compound_destr(const evalue_def_t*, void*) {}
// The store, restore and copy entries answer true because a compound has nothing to do there,
// which is not a failure.
bool compound_bstore(const evalue_def_t*, const void*, int, evalue_stream_t*) { return true; }
bool compound_brestore(const evalue_def_t*, void*, int, evalue_stream_t*) { return true; }
bool compound_copy(const evalue_def_t*, void*, const void*) { return true; }

}  // namespace

// ---- generic editors ----

void evalue_stream_t::put(const void* data, size_t n) {
  const auto* p = static_cast<const uint8_t*>(data);
  // Always appends at the end and leaves pos alone, so writing does not disturb reading.
  bytes.insert(bytes.end(), p, p + n);
}

bool evalue_stream_t::get(void* out, size_t n) {
  // Written as a subtraction because pos + n could overflow, and the first test keeps that
  // subtraction from wrapping. With 10 bytes and pos 8, a request for 4 fails and pos stays 8.
  if (pos > bytes.size() || n > bytes.size() - pos) return false;
  std::memcpy(out, bytes.data() + pos, n);
  pos += n;
  return true;
}

void me_gen_constr(const evalue_def_t* d, void* value) { construct_default(d, value); }

void me_gen_destr(const evalue_def_t* d, void* value) { destroy_value(d, value); }

// Every change of an array's length ends here. Elements that stay are moved to a new block,
// surplus ones are destroyed and added ones get the record's default. Pointers into the old block
// are invalid afterwards.
bool me_gen_realloc(const evalue_def_t* d, void* obj, int count) {
  if (!(d->flags & EVF_ARRAY) || d->count < 0 || count < 0) return false;
  const int old = array_count(d, obj);
  // An unchanged count keeps the block as it is, which also makes resizing an empty array to 0
  // harmless.
  if (count == old) return true;
  char* data = static_cast<char*>(array_data(d, obj));
  const size_t es = elem_size(d);
  if (es == 0) return false;
  char* fresh = nullptr;
  if (count > 0) {
    fresh = static_cast<char*>(mem_sys_alloc(es * static_cast<size_t>(count)));
    // The new block is obtained before any element is touched, so a failed allocation leaves the
    // array unchanged.
    if (!fresh) return false;
  }
  // Going from 3 to 5 moves elements 0 to 2 and constructs 3 and 4; going from 3 to 1 moves
  // element 0 and destroys 1 and 2.
  const int keep = count < old ? count : old;
  for (int i = 0; i < keep; ++i) relocate_value(d, fresh + es * i, data + es * i);
  for (int i = keep; i < old; ++i) destroy_value(d, data + es * i);
  for (int i = keep; i < count; ++i) construct_default(d, fresh + es * i);
  mem_sys_free(data);
  set_array(d, obj, fresh, count);
  return true;
}

bool me_gen_insert(const evalue_def_t* d, void* obj, int index) {
  if (!(d->flags & EVF_ARRAY) || d->count < 0) return false;
  const int n = array_count(d, obj);
  // A negative index means append, and index n does the same.
  if (index < 0) index = n;
  if (index > n) return false;
  // Adds one default element at the end. The block moves, so its address must be fetched after
  // this call and not before.
  if (!me_gen_realloc(d, obj, n + 1)) return false;
  // The new last element moves down to index: rotate it into place.
  char* data = static_cast<char*>(array_data(d, obj));
  const size_t es = elem_size(d);
  // With [a b c] and index 1 the new element D starts last: [a b c D], then [a b D c], then [a D b
  // c].
  for (int i = n; i > index; --i) {
    if (d->type == EV_DSTRING) {
      std::swap(*std::launder(reinterpret_cast<std::string*>(data + es * i)),
                *std::launder(reinterpret_cast<std::string*>(data + es * (i - 1))));
    } else {
      unsigned char tmp[256];
      std::memcpy(tmp, data + es * i, es);
      std::memcpy(data + es * i, data + es * (i - 1), es);
      std::memcpy(data + es * (i - 1), tmp, es);
    }
  }
  return true;
}

bool me_gen_remove(const evalue_def_t* d, void* obj, int index) {
  if (!(d->flags & EVF_ARRAY) || d->count < 0) return false;
  const int n = array_count(d, obj);
  if (index < 0 || index >= n) return false;
  char* data = static_cast<char*>(array_data(d, obj));
  const size_t es = elem_size(d);
  // Later elements are assigned one place down and the duplicate at the end is then dropped:
  // removing 0 from [a b c] gives [b c c] and then [b c].
  for (int i = index; i + 1 < n; ++i) assign_value(d, data + es * i, data + es * (i + 1));
  return me_gen_realloc(d, obj, n - 1);
}

bool me_gen_copy(const evalue_def_t* d, void* dst, const void* src) {
  // Copying an object onto itself has nothing to change, and returning here spares the element
  // copies.
  if (dst == src) return true;
  if (!(d->flags & EVF_ARRAY)) {
    assign_value(d, static_cast<char*>(dst) + d->offset, static_cast<const char*>(src) + d->offset);
    return true;
  }
  const int n = array_count(d, src);
  // Sizing dst first gives it its own block with live elements, which assign_value requires. The
  // two objects never share storage.
  if (!me_gen_realloc(d, dst, n)) return false;
  const char* from = static_cast<const char*>(array_data(d, src));
  char* to = static_cast<char*>(array_data(d, dst));
  const size_t es = elem_size(d);
  for (int i = 0; i < n; ++i) assign_value(d, to + es * i, from + es * i);
  return true;
}

const evalue_me_t me_bool = family<EV_BOOL>::table;
const evalue_me_t me_int = family<EV_INT>::table;
const evalue_me_t me_unsigned = family<EV_UNSIGNED>::table;
const evalue_me_t me_u32 = family<EV_U32>::table;
const evalue_me_t me_hex = family<EV_HEX>::table;
const evalue_me_t me_real = family<EV_REAL>::table;
const evalue_me_t me_point = family<EV_POINT>::table;
const evalue_me_t me_rect = family<EV_RECT>::table;
const evalue_me_t me_string = family<EV_STRING>::table;
const evalue_me_t me_dstring = family<EV_DSTRING>::table;
const evalue_me_t me_enum = family<EV_ENUM>::table;
const evalue_me_t me_tenum = family<EV_TENUM>::table;
// Positional like family::table, so the entries must stay in the order of evalue_me_t.
const evalue_me_t me_compound = {compound_get,     compound_set,      compound_remove, compound_insert,
                                 compound_realloc, compound_diff,     compound_constr, compound_destr,
                                 compound_bstore,  compound_brestore, compound_copy};
