// Text helpers.
#include "vx/text.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Parses numbers, formats into bounded buffers and splits paths for the rest of the engine. v_atoi
// and v_is_int share parse_int, and v_atof and v_is_real share parse_real, so a text is tested by
// the same rules that convert it. The converting functions accept trailing junk, while the testing
// ones allow nothing but blanks after the number. Null texts are accepted and read as empty or as
// not a number.
const char* skip_blanks(const char* s) {
  while (*s == ' ' || *s == '\t' || *s == '\r' || *s == '\n') ++s;
  return s;
}

// Parses like v_atoi; returns where parsing stopped and whether digits were seen.
long long parse_int(const char* s, const char** end, bool* digits) {
  s = skip_blanks(s);
  bool neg = false;
  if (*s == '+' || *s == '-') neg = *s++ == '-';
  int base = 10;
  // The prefix counts only with a hex digit behind it. A bare "0x" is read as the octal 0 and
  // stops at the 'x', so v_is_int rejects it.
  if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X') && std::isxdigit(static_cast<unsigned char>(s[2]))) {
    base = 16;
    s += 2;
  } else if (s[0] == '0') {
    // The leading zero is not skipped, so "0" alone still counts as having digits. "010" gives 8.
    base = 8;
  }
  unsigned long long v = 0;
  *digits = false;
  for (;; ++s) {
    int d;
    unsigned char c = static_cast<unsigned char>(*s);
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (base == 16 && std::isxdigit(c))
      d = std::tolower(c) - 'a' + 10;
    else
      break;
    // Stops at a digit the base lacks: "09" gives 0 with the 9 left over, so v_is_int says no.
    if (d >= base) break;
    *digits = true;
    // Wraps like a 32-bit word: hexadecimal flags above 0x7fffffff are common.
    v = (v * static_cast<unsigned>(base) + static_cast<unsigned>(d)) & 0xffffffffull;
  }
  *end = s;
  long long r = static_cast<long long>(static_cast<int32_t>(static_cast<uint32_t>(v)));
  // Negated in 64 bits, since the lowest 32-bit value has no positive twin there: "-0x80000000"
  // becomes 2147483648 here, and v_atoi wraps it back to -2147483648.
  return neg ? -r : r;
}

}  // namespace

extern "C" int v_atoi(const char* s) {
  if (!s) return 0;
  const char* end;
  bool digits;
  return static_cast<int>(static_cast<uint32_t>(parse_int(s, &end, &digits)));
}

extern "C" bool v_is_int(const char* s) {
  if (!s) return false;
  const char* end;
  bool digits;
  parse_int(s, &end, &digits);
  return digits && *skip_blanks(end) == '\0';
}

static double parse_real(const char* s, char** end) {
  // strtod follows the locale; the engine's texts are always C locale.
  static locale_t c_locale = newlocale(LC_NUMERIC_MASK, "C", nullptr);
  return strtod_l(s, end, c_locale);
}

extern "C" double v_atof(const char* s) {
  if (!s) return 0.0;
  char* end;
  double v = parse_real(s, &end);
  // If strtod read nothing, end still equals s.
  return end == s ? 0.0 : v;
}

// Accepts whatever strtod does, including "inf", "nan" and hexadecimal floats.
extern "C" bool v_is_real(const char* s) {
  if (!s) return false;
  const char* b = skip_blanks(s);
  char* end;
  parse_real(b, &end);
  return end != b && *skip_blanks(end) == '\0';
}

// Returns the characters actually stored, unlike vsnprintf, which returns the length it wanted: 20
// characters into a buffer of 8 give 7.
extern "C" int v_vsnprintf(char* buf, size_t size, const char* fmt, va_list ap) {
  if (!buf || size == 0) return 0;
  int n = vsnprintf(buf, size, fmt ? fmt : "", ap);
  if (n < 0) {
    buf[0] = '\0';
    return 0;
  }
  return static_cast<size_t>(n) >= size ? static_cast<int>(size - 1) : n;
}

extern "C" int v_snprintf0(char* buf, size_t size, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int n = v_vsnprintf(buf, size, fmt, ap);
  va_end(ap);
  return n;
}

// n includes the terminator, so "abcdef" with n = 4 stores "abc". The result points at the
// terminator, where a following call can append.
extern "C" char* v_stpncpy(char* dst, const char* src, size_t n) {
  if (!dst || n == 0) return dst;
  size_t i = 0;
  if (src)
    for (; i + 1 < n && src[i]; ++i) dst[i] = src[i];
  dst[i] = '\0';
  return dst + i;
}

// "a/b.tar.gz" splits into "a/", "b.tar" and "gz". Each output may be null and is cut to size - 1
// characters.
extern "C" void v_fnsplit(const char* path, char* dir, char* name, char* ext, size_t size) {
  const char* p = path ? path : "";
  const char* base = p;
  for (const char* c = p; *c; ++c)
    if (*c == '/' || *c == '\\') base = c + 1;
  // Searched from the base name on, so the dot in "v1.2/readme" is not taken for an extension.
  const char* dot = std::strrchr(base, '.');
  const char* stem_end = dot ? dot : base + std::strlen(base);
  auto put = [size](char* out, const char* from, const char* to) {
    if (!out || size == 0) return;
    const size_t n = std::min(static_cast<size_t>(to - from), size - 1);
    std::memcpy(out, from, n);
    out[n] = '\0';
  };
  put(dir, p, base);
  put(name, base, stem_end);
  put(ext, dot ? dot + 1 : stem_end, dot ? dot + 1 + std::strlen(dot + 1) : stem_end);
}

// Stops at the first text that is not a number: "1, 2; x" stores two values and returns 2. The
// remaining elements of out are left as they were.
extern "C" int v_parse_floats(const char* text, float* out, int n) {
  int got = 0;
  const char* p = text ? text : "";
  while (got < n) {
    while (*p == ' ' || *p == '\t' || *p == ',' || *p == ';') ++p;
    if (!*p) break;
    char* end = nullptr;
    float v = std::strtof(p, &end);
    if (end == p) break;
    out[got++] = v;
    p = end;
  }
  return got;
}
