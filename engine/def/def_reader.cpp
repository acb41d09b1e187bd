// The reader of the definition syntax (format.md: objects "def NAME { ... }"
// holding KEY:VALUE entries and nested objects; quoted or bare values; LF or
// CR LF; "//" comments). It reads into a staging object, so a text with an
// error leaves the pool as it was.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "def/def_syntax.h"
#include "vx/api.h"
#include "vx/def.h"

using vx::def::ends_word;
using vx::def::is_blank;

namespace {

// Turns definition text into objects by recursive descent. read_from checks the text and sets up a
// def_reader_t, whose body() reads one object's entries and calls itself for each nested "def".
// The helpers share the position p and the line counter, and each failure is logged once by fail()
// and passed up as false. The depth limit bounds the recursion.
constexpr int max_depth = 32;

}  // namespace

// p only moves forward and is compared with end before it is read, so the text needs no
// terminator.
struct def_reader_t {
  const char* p;
  const char* end;
  const char* file;
  int line = 1;

  // Returns false so that callers can report and leave in one statement. at may be an earlier line
  // than the current one, so a message can name where the construct began. The format positions
  // count the hidden this as argument 1.
  bool fail(int at, const char* fmt, ...) __attribute__((format(printf, 3, 4))) {
    char why[512];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(why, sizeof why, fmt, ap);
    va_end(ap);
    ::error("[def] %s:%d: %s", file, at, why);
    return false;
  }

  bool at_end() const { return p >= end; }

  void skip_blank() {
    while (!at_end()) {
      // Tested ahead of the other blanks so that each line feed is counted; CR LF still counts as
      // one line.
      if (*p == '\n') {
        ++line;
        ++p;
      } else if (is_blank(*p)) {
        ++p;
      } else if (*p == '/' && p + 1 < end && p[1] == '/') {
        while (!at_end() && *p != '\n') ++p;
      } else {
        break;
      }
    }
  }

  // Stays on the line, unlike skip_blank; otherwise an empty value "a:" would take the next line's
  // key as its text.
  void skip_spaces() {
    while (!at_end() && (*p == ' ' || *p == '\t')) ++p;
  }

  // A name or key, at most DEF_MAX_KEY characters.
  bool key_word(std::string& out) {
    const char* s = p;
    while (!at_end() && !ends_word(*p)) ++p;
    size_t n = static_cast<size_t>(p - s);
    if (n > DEF_MAX_KEY)
      return fail(line, "the name '%.32s...' is too long (%zu characters, at most %d)", s, n, DEF_MAX_KEY);
    out.assign(s, n);
    return true;
  }

  bool quoted(std::string& out) {
    const int start = line;
    ++p;
    out.clear();
    while (!at_end() && *p != '"') {
      // A string may not run over a line end, so a missing quote is caught on its own line. A line
      // break is written as \n.
      if (*p == '\n' || *p == '\r') break;
      // Just these three escapes are translated. Any other backslash is kept as it stands, so
      // "a\tb" keeps both the backslash and the t.
      if (*p == '\\' && p + 1 < end && (p[1] == '"' || p[1] == '\\' || p[1] == 'n')) {
        out += p[1] == 'n' ? '\n' : p[1];
        p += 2;
        continue;
      }
      out += *p++;
    }
    if (at_end() || *p != '"') return fail(start, "unterminated string");
    ++p;
    return true;
  }

  bool value(const std::string& key, std::string& out) {
    skip_spaces();
    out.clear();
    // Nothing after the colon is an empty value. A '}' is left unread for body(), so "{ a:}"
    // closes properly.
    if (at_end() || *p == '\r' || *p == '\n' || *p == '}') return true;
    if (*p == '"') return quoted(out);
    if (*p == '{') return fail(line, "unexpected '{' in the value of '%s'", key.c_str());
    // A bare value may hold ':' ("a:b"); it ends at a blank, a brace or a quote.
    const char* s = p;
    while (!at_end() && !is_blank(*p) && *p != '{' && *p != '}' && *p != '"') ++p;
    out.assign(s, static_cast<size_t>(p - s));
    return true;
  }

  // Depth 0 is the staging object, where the end of the text is the normal finish. Deeper levels
  // must meet their '}', and opened is the line reported when they do not.
  bool body(def_obj_t& obj, int depth, int opened) {
    for (;;) {
      skip_blank();
      if (at_end()) {
        if (depth == 0) return true;
        return fail(line, "the text ends inside 'def %s' (opened on line %d)", obj.get_name(), opened);
      }
      const char c = *p;
      if (c == '}') {
        if (depth == 0) return fail(line, "'}' without its object");
        ++p;
        return true;
      }
      if (c == '{' || c == ':' || c == '"') return fail(line, "unexpected '%c'", c);
      const int at = line;
      std::string word;
      if (!key_word(word)) return false;
      skip_spaces();
      // Tested before the word "def", so "def:1" is an ordinary value whose key is def.
      if (!at_end() && *p == ':') {
        if (depth == 0) return fail(at, "the value '%s' stands outside any object", word.c_str());
        ++p;
        def_obj_t::entry_t e;
        e.value.key = word;
        if (!value(word, e.value.value)) return false;
        obj.entries_.push_back(std::move(e));
        continue;
      }
      if (word != "def") return fail(at, "':' expected after '%s'", word.c_str());
      skip_blank();
      if (at_end() || ends_word(*p)) return fail(line, "'def' without a name");
      std::string name;
      if (!key_word(name)) return false;
      skip_blank();
      if (at_end() || *p != '{') return fail(line, "'{' expected after 'def %s'", name.c_str());
      ++p;
      // Level 32 is accepted and level 33 refused, before the call that would go deeper.
      if (depth + 1 > max_depth) return fail(line, "objects nested deeper than %d levels", max_depth);
      auto child = std::make_unique<def_obj_t>(name.c_str());
      if (!body(*child, depth + 1, at)) return false;
      // Handed over only once its body has been read; on an error the unique_ptr frees the child.
      obj.add_object(child.release());
    }
  }
};

// Adds to what the pool already holds instead of replacing it. An empty text is valid and adds
// nothing.
bool def_pool_t::read_from(const char* text, uint32_t length, const char* name) {
  const char* file = name && *name ? name : "(text)";
  if (!text && length) {
    ::error("[def] %s: no text", file);
    return false;
  }
  const char* end = text + length;
  // Ending the text there would lose the rest when the file is written back.
  if (const void* z = length ? std::memchr(text, 0, length) : nullptr) {
    const auto at = static_cast<size_t>(static_cast<const char*>(z) - text);
    ::error("[def] %s: a zero byte at offset %zu: not a text file", file, at);
    return false;
  }
  def_reader_t r{text, end, file};
  def_obj_t staged("");
  if (!r.body(staged, 0, 0)) return false;
  // Reached only after the whole text has been read without error. The new entries follow the old
  // ones, so a name already in the pool is found again at the next index.
  for (auto& e : staged.entries_) root_.entries_.push_back(std::move(e));
  return true;
}
