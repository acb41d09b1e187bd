// Localisation of "@@key@@" texts through the application's callback.
#include "vx/lcl.h"

#include <strings.h>

#include <cstring>
#include <string>

#include "vx/api.h"

namespace {

struct lcl_state_t {
  int users = 0;
  lcl_callback_fn callback = nullptr;
  std::string last;
  std::string work, key;  // lcl_translate's, kept so a translation allocates nothing once grown
};

lcl_state_t& lcl() {
  static lcl_state_t s;
  return s;
}

constexpr size_t max_key = 255;

// what starts with a character that has no case ('<'): only the places that
// hold it need comparing.
const char* find_nocase(const char* s, const char* what) {
  const size_t n = std::strlen(what);
  for (s = std::strchr(s, what[0]); s; s = std::strchr(s + 1, what[0]))
    if (strncasecmp(s, what, n) == 0) return s;
  return nullptr;
}

}  // namespace

extern "C" void lcl_api_request(void) { ++lcl().users; }

extern "C" void lcl_api_release(void) {
  lcl_state_t& s = lcl();
  if (s.users <= 0) return;
  // The last user takes its callback with it: the module may unload next.
  if (--s.users == 0) s.callback = nullptr;
}

extern "C" void lcl_callback(lcl_callback_fn fn) { lcl().callback = fn; }

extern "C" const char* lcl_translate(const char* text, char* buf, size_t size) {
  lcl_state_t& s = lcl();
  std::string& out = s.work;
  out.clear();
  const char* p = text ? text : "";
  // The first verbatim markup at or after p; p only moves on, so it is
  // looked for again only once p has passed it.
  const char* verbatim = find_nocase(p, "<verbatim>");
  while (*p) {
    const char* open = std::strstr(p, "@@");
    if (verbatim && verbatim < p) verbatim = find_nocase(p, "<verbatim>");
    // Text the player typed is shown as it is: keys inside verbatim markup stay.
    if (verbatim && (!open || verbatim < open)) {
      const char* end = find_nocase(verbatim, "</verbatim>");
      size_t n = end ? static_cast<size_t>(end - p) + std::strlen("</verbatim>") : std::strlen(p);
      out.append(p, n);
      p += n;
      continue;
    }
    if (!open) {
      out += p;
      break;
    }
    const char* close = std::strstr(open + 2, "@@");
    size_t klen = close ? static_cast<size_t>(close - open - 2) : 0;
    if (!close || klen == 0 || klen > max_key) {
      // Not a key: keep the at-signs as they stand.
      out.append(p, static_cast<size_t>(open - p) + 2);
      p = open + 2;
      continue;
    }
    out.append(p, static_cast<size_t>(open - p));
    std::string& key = s.key;
    key.assign(open + 2, klen);
    const char* t = s.callback ? s.callback(key.c_str()) : nullptr;
    out += t ? t : key.c_str();
    p = close + 2;
  }
  if (buf && size) {
    size_t n = out.size() < size - 1 ? out.size() : size - 1;
    std::memcpy(buf, out.data(), n);
    buf[n] = '\0';
    return buf;
  }
  s.last.swap(out);
  return s.last.c_str();
}
