/*
 * Splits text into the token codes of the header, following @include directives into further
 * files. All state sits in one file-wide st: a caller starts with zba_begin_scan, hands over the
 * outermost bytes with zba_scan_push_buffer, then calls zba_scan until it returns 0. An include
 * parks the current buffer, name and line on a stack; running out of bytes in the new file brings
 * them back, so the caller sees one token stream. Unknown characters and includes that fail to
 * load are logged and skipped, while an unterminated string or too deep nesting ends the scan.
 */
#include "world/zba_scan.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "base/engine_api.h"
#include "base/text_util.h"
#include "vx/text.h"
#include "vx/vfs.h"

// Overwritten by the next STRING, INT or FLOAT, so a parser that needs an earlier value has to
// copy it before calling zba_scan again. The members share storage: an INT after a STRING destroys
// the start of the text.
zba_token_value_t zba_token_value;

namespace {

struct scan_buffer_t {
  std::vector<char> bytes;
  size_t pos = 0;
};

struct zba_include_t {
  std::unique_ptr<scan_buffer_t> buffer;
  char name[ZBA_NAME_MAX + 1] = {};
  int32_t line = 0;
};

struct scan_state_t {
  char file[ZBA_NAME_MAX + 1] = {};
  char base[ZBA_NAME_MAX + 1] = {};
  int32_t line = 1;
  int32_t depth = 0;
  zba_include_t stack[ZBA_INCLUDE_MAX];
  std::unique_ptr<scan_buffer_t> current;
  bool include_mode = false;
  char last[ZBA_NAME_MAX + 1] = {};
};

scan_state_t st;

struct keyword_t {
  const char* text;
  int token;
};

const keyword_t keywords[] = {
    {"zba", ZBA_K_ZBA},
    {"zsm", ZBA_K_ZSM},
    {"zsa", ZBA_K_ZSA},
    {"animations", ZBA_K_ANIMATIONS},
    {"groups", ZBA_K_GROUPS},
    {"behaviors", ZBA_K_BEHAVIORS},
    {"transitions", ZBA_K_TRANSITIONS},
    {"attributes", ZBA_K_ATTRIBUTES},
    {"features", ZBA_K_FEATURES},
    {"channels", ZBA_K_CHANNELS},
    {"init", ZBA_K_INIT},
    {"probability", ZBA_K_PROBABILITY},
    {"priority", ZBA_K_PRIORITY},
    {"info", ZBA_K_INFO},
    {"sound", ZBA_K_SOUND},
    {"anim", ZBA_K_ANIM},
    {"proportional", ZBA_K_PROPORTIONAL},
    {"weight", ZBA_K_WEIGHT},
    {"s_weight", ZBA_K_S_WEIGHT},
    {"e_weight", ZBA_K_E_WEIGHT},
    {"warp", ZBA_K_WARP},
    {"length", ZBA_K_LENGTH},
    {"simple", ZBA_K_SIMPLE},
    {"complex", ZBA_K_COMPLEX},
    {"single_frame", ZBA_K_SINGLE_FRAME},
};

// Also true when no buffer is set, so it has to be asked before peek, rest or left, which
// dereference st.current.
bool at_end() { return !st.current || st.current->pos >= st.current->bytes.size(); }
char peek(size_t ahead = 0) {
  const size_t p = st.current->pos + ahead;
  return p < st.current->bytes.size() ? st.current->bytes[p] : '\0';
}
const char* rest() { return st.current->bytes.data() + st.current->pos; }
size_t left() { return st.current->bytes.size() - st.current->pos; }

void set_last(const char* text, size_t n) {
  if (n > ZBA_NAME_MAX) n = ZBA_NAME_MAX;
  std::memcpy(st.last, text, n);
  st.last[n] = '\0';
}

void stray(char c) {
  const char text[2] = {c, '\0'};
  vxapi::error("\\r[zba scan] %s:%d unknown token : '%s'", st.file, st.line, text);
}

enum class string_end { ok, too_long, unterminated };

// Reads after an opening quote up to the closing one; the value keeps at most
// 63 characters.
string_end read_string(char* out, int32_t* length) {
  size_t n = 0;
  bool long_text = false;
  while (!at_end()) {
    const char c = st.current->bytes[st.current->pos++];
    if (c == '"') {
      out[n] = '\0';
      if (length) *length = static_cast<int32_t>(n);
      return long_text ? string_end::too_long : string_end::ok;
    }
    // Once 63 characters are kept the rest is dropped but still consumed, so the next token starts
    // after the closing quote: 70 characters yield length 63 and too_long.
    if (n < ZBA_NAME_MAX)
      out[n++] = c;
    else
      long_text = true;
  }
  out[n] = '\0';
  return string_end::unterminated;
}

int unterminated() {
  // Logged before the pop, which puts the outermost file's name and line back into st.
  vxapi::error("\\r[zba scan] %s:%d unterminated string constant", st.file, st.line);
  zba_pop_all_includes();
  return ZBA_END;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A number at the current position (which holds a digit, or a point before a
// digit); returns its token and leaves its value.
int read_number() {
  const char* s = rest();
  const size_t n = left();
  size_t i = 0;
  bool is_float = false;
  // Hex needs a digit after the x; "0x" alone falls to the decimal branch and gives INT 0, leaving
  // the x in the buffer.
  if (n >= 3 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X') && std::isxdigit(static_cast<unsigned char>(s[2]))) {
    i = 2;
    while (i < n && std::isxdigit(static_cast<unsigned char>(s[i]))) ++i;
  } else {
    while (i < n && is_digit(s[i])) ++i;
    if (i < n && s[i] == '.') {
      is_float = true;
      ++i;
      while (i < n && is_digit(s[i])) ++i;
    }
    // An exponent only with its digits; "2e" is the INT 2 and a stray "e".
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
      size_t j = i + 1;
      if (j < n && (s[j] == '+' || s[j] == '-')) ++j;
      if (j < n && is_digit(s[j])) {
        while (j < n && is_digit(s[j])) ++j;
        i = j;
        is_float = true;
      }
    }
    // The suffix belongs to floats only: "1.5f" is consumed whole, while "2f" gives INT 2 and
    // leaves the f behind.
    if (is_float && i < n && s[i] == 'f') ++i;
  }
  char text[64];
  const size_t keep = i < sizeof text - 1 ? i : sizeof text - 1;
  std::memcpy(text, s, keep);
  text[keep] = '\0';
  set_last(s, i);
  st.current->pos += i;
  if (is_float) {
    zba_token_value.f = static_cast<float>(v_atof(text));
    return ZBA_FLOAT;
  }
  zba_token_value.i = v_atoi(text);
  return ZBA_INT;
}

// The include name has been opened with its quote; performs the include.
int do_include() {
  // Cleared first, so that ordinary scanning resumes whichever way this ends. A result of -1 means
  // no token, whether the file was loaded or given up, and zba_scan goes on from st.current.
  st.include_mode = false;
  if (st.depth >= ZBA_INCLUDE_MAX) {
    vxapi::error("\\r[zba scan] %s:%d include nested too deeply", st.file, st.line);
    zba_pop_all_includes();
    return ZBA_END;
  }
  char name[ZBA_NAME_MAX + 1];
  const string_end end = read_string(name, nullptr);
  if (end == string_end::unterminated) return unterminated();
  // A STRING token is passed on cut, but a cut include name could point at another file, so the
  // include is dropped and scanning goes on behind its closing quote.
  if (end == string_end::too_long) {
    vxapi::error("\\g[zba scan] %s:%d string length exceeds buffer size (%d bytes)", st.file, st.line, 64);
    return -1;
  }
  char path[256];
  if (name[0] == '/')
    std::snprintf(path, sizeof path, "%s", name);
  else
    std::snprintf(path, sizeof path, "%s/%s", st.base, name);
  // A path that would have to be cut, or that climbs out of its device, is never opened.
  const int refusal = zba_path_refusal(path);
  vfs_file_t* f = refusal ? nullptr : vxapi::_vfs_open(path, VFS_O_READ, 0666);
  if (!f) {
    const int err = refusal ? refusal : *vxapi::v_errno_addr();
    vxapi::error("\\r[zba scan] %s:%d can't load : %s (%s)", st.file, st.line, path, vxapi::v_strerror(err));
    return -1;
  }
  vfs_stat_t fs{};
  auto next = std::make_unique<scan_buffer_t>();
  // The bound below 2^28 keeps the casts of the size to uint32_t and int exact. An empty file
  // skips the read and counts as loaded.
  bool ok = vxapi::vfs_fstat(f, &fs) && fs.size < (uint64_t(1) << 28);
  if (ok) {
    next->bytes.resize(size_t(fs.size));
    ok = fs.size == 0 || vxapi::vfs_read(f, next->bytes.data(), static_cast<uint32_t>(fs.size)) == int(fs.size);
  }
  vxapi::vfs_close(f);
  if (!ok) {
    vxapi::error("\\r[zba scan] %s:%d can't load : %s (%s)", st.file, st.line, path,
                 vxapi::v_strerror(*vxapi::v_errno_addr()));
    return -1;
  }
  // The includer's name and line are saved before they are overwritten below. The old depth is the
  // slot index, so the tenth nested include fills stack[9] and an eleventh is refused above.
  zba_include_t& slot = st.stack[st.depth];
  slot.buffer = std::move(st.current);
  strncpy_z(slot.name, st.file, sizeof slot.name);
  slot.line = st.line;
  strncpy_z(st.file, path, sizeof st.file);
  st.line = 1;
  st.current = std::move(next);
  ++st.depth;
  return -1;
}

int scan_include_mode() {
  while (!at_end()) {
    const char c = peek();
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      ++st.current->pos;
      continue;
    }
    ++st.current->pos;
    if (c == '"') return do_include();
    stray(c);
  }
  st.include_mode = false;
  return -1;
}

}  // namespace

// Leaves st.current alone unless includes are still open; popping those brings the earlier
// outermost buffer back, so the new bytes have to be pushed after this call.
void zba_begin_scan(const char* base_dir, const char* file_name) {
  if (st.depth > 0) {
    vxapi::error("\\r[zba scan] scan section already active");
    zba_pop_all_includes();
  }
  st.line = 1;
  st.depth = 0;
  st.include_mode = false;
  strncpy_z(st.base, base_dir ? base_dir : "", sizeof st.base);
  strncpy_z(st.file, file_name ? file_name : "", sizeof st.file);
  st.last[0] = '\0';
}

// At depth 0 it returns false and the outermost buffer stays in place. Otherwise the includer
// resumes at its own read position, just behind the include's closing quote.
bool zba_pop_include() {
  if (st.depth - 1 < 0) return false;
  --st.depth;
  zba_include_t& slot = st.stack[st.depth];
  st.current = std::move(slot.buffer);
  st.line = slot.line;
  strncpy_z(st.file, slot.name, sizeof st.file);
  return true;
}

void zba_pop_all_includes() {
  while (zba_pop_include()) {
  }
}

void zba_scan_push_buffer(const char* bytes, size_t size) {
  st.current = std::make_unique<scan_buffer_t>();
  st.current->bytes.assign(bytes, bytes + size);
}

void zba_scan_discard_buffer() { st.current.reset(); }

int zba_scan() {
  for (;;) {
    if (at_end()) {
      st.include_mode = false;
      // The restored buffer is tested again from the top, as it is at its end too when the include
      // was its last text; nested ends unwind one by one.
      if (st.current && zba_pop_include()) continue;
      return ZBA_END;
    }
    if (st.include_mode) {
      const int t = scan_include_mode();
      if (t >= 0) return t;
      continue;
    }
    const char c = peek();
    if (left() >= 8 && std::memcmp(rest(), "@include", 8) == 0) {
      st.current->pos += 8;
      st.include_mode = true;
      continue;
    }
    if (c == '\n') {
      ++st.line;
      ++st.current->pos;
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\r') {
      ++st.current->pos;
      continue;
    }
    if (c == '#' || (c == '/' && peek(1) == '/')) {
      while (!at_end() && st.current->bytes[st.current->pos++] != '\n') {
      }
      ++st.line;
      continue;
    }
    if (c == '-' && peek(1) == '>') {
      st.current->pos += 2;
      set_last("->", 2);
      return ZBA_ARROW;
    }
    // Tested before the single characters because a point can start a number: ".5" is one FLOAT,
    // while a point before a letter is ZBA_DOT.
    if (is_digit(c) || (c == '.' && is_digit(peek(1)))) return read_number();
    const int single = c == '{' ? ZBA_LBRACE : c == '}' ? ZBA_RBRACE : c == '.' ? ZBA_DOT : c == ':' ? ZBA_COLON : 0;
    if (single) {
      ++st.current->pos;
      set_last(&c, 1);
      return single;
    }
    if (c == '"') {
      ++st.current->pos;
      set_last("\"", 1);
      const string_end end = read_string(zba_token_value.str.text, &zba_token_value.str.length);
      if (end == string_end::unterminated) return unterminated();
      if (end == string_end::too_long)
        vxapi::error("\\r[zba scan] %s:%d string length exceeds buffer size (%d bytes)", st.file, st.line, 64);
      return ZBA_STRING;
    }
    const keyword_t* best = nullptr;
    size_t best_len = 0;
    for (const keyword_t& k : keywords) {
      const size_t n = std::strlen(k.text);
      // The longest match wins whatever the table order: "animations" also begins with "anim", 4
      // characters, but is taken as the 10-character keyword.
      if (n > best_len && n <= left() && std::memcmp(rest(), k.text, n) == 0) {
        best = &k;
        best_len = n;
      }
    }
    if (best) {
      st.current->pos += best_len;
      set_last(best->text, best_len);
      return best->token;
    }
    ++st.current->pos;
    stray(c);
  }
}

const char* zba_scan_file() { return st.file; }
int zba_scan_line() { return st.line; }
const char* zba_scan_base() { return st.base; }
const char* zba_scan_last_text() { return st.last; }
int zba_scan_depth() { return st.depth; }

int zba_path_refusal(const char* path) {
  if (std::strlen(path) > ZBA_NAME_MAX) return ENAMETOOLONG;
  // Compares whole parts between slashes of either kind: "a/../b" is refused at its second part,
  // while "a/..b" passes because that part has three characters.
  for (const char* part = path; *part;) {
    const size_t n = std::strcspn(part, "/\\");
    if (n == 2 && part[0] == '.' && part[1] == '.') return EACCES;
    part += n;
    if (*part) ++part;
  }
  return 0;
}
