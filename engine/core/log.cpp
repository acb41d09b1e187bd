// Log channels and the message history the console window reads.
#include "vx/log.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "vx/api.h"
#include "vx/host.h"
#include "vx/process.h"

namespace {

constexpr size_t history_limit = 1024;
constexpr size_t line_limit = 16384;

struct sink_t {
  vx_log_sink_fn fn;
  void* user;
};

struct log_state_t {
  // The last lines, a ring of strings that keep their storage (made with
  // room for an ordinary line at the first line): a line costs no allocation.
  // history[first] is the oldest of the count held.
  std::vector<std::string> history;
  size_t first = 0, count = 0;
  std::vector<sink_t> sinks;
  std::vector<sink_t> sinks_called;  // emit's copy, kept
  int emitting = 0;
  std::string escaped;  // emit's, kept
  int print_level = VX_LOG_MESSAGE;
};

log_state_t& state() {
  static log_state_t s;
  return s;
}

// "\r", "\g", "\m", "\y" (two ordinary characters) open a line with a colour.
const char* strip_colour(const char* text) {
  if (text[0] == '\\' && std::strchr("rgmy", text[1]) && text[1] != '\0') return text + 2;
  return text;
}

// The length of the well-formed UTF-8 sequence at p, or 0.
size_t utf8_length(const unsigned char* p) {
  const unsigned char c = p[0];
  size_t n = 0;
  uint32_t cp = 0;
  if (c >= 0xC2 && c <= 0xDF) n = 2, cp = c & 0x1Fu;
  else if (c >= 0xE0 && c <= 0xEF) n = 3, cp = c & 0x0Fu;
  else if (c >= 0xF0 && c <= 0xF4) n = 4, cp = c & 0x07u;
  else return 0;
  for (size_t i = 1; i < n; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    cp = cp << 6 | (p[i] & 0x3Fu);
  }
  // Overlong forms, surrogates and code points past U+10FFFF are not text.
  if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
    return 0;
  return n;
}

// Names quoted from files and the player reach the log as they are: control
// bytes and bytes that are not UTF-8 text come out as "\xNN", so a line can
// neither drive a terminal nor break the console's text. Tabs stay.
const char* printable(const char* text, std::string& out) {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  bool plain = true;
  for (const unsigned char* q = p; *q && plain; ++q) plain = (*q >= 0x20 || *q == '\t') && *q < 0x7F;
  if (plain) return text;
  out.clear();
  while (*p) {
    const unsigned char c = *p;
    size_t n = c >= 0x80 ? utf8_length(p) : ((c >= 0x20 && c != 0x7F) || c == '\t') ? 1 : 0;
    if (n) {
      out.append(reinterpret_cast<const char*>(p), n);
      p += n;
    } else {
      char esc[5];
      snprintf(esc, sizeof esc, "\\x%02x", c);
      out += esc;
      ++p;
    }
  }
  return out.c_str();
}

void emit(int level, const char* raw) {
  log_state_t& s = state();
  // A sink may log: the nested line works in buffers of its own.
  const bool nested = s.emitting > 0;
  std::string own_escaped;
  const char* text = printable(raw, nested ? own_escaped : s.escaped);
  if (s.history.empty()) {
    s.history.resize(history_limit);
    for (std::string& h : s.history) h.reserve(160);
  }
  if (s.count < history_limit) {
    s.history[s.count++].assign(text);
  } else {
    s.history[s.first].assign(text);
    s.first = (s.first + 1) % history_limit;
  }
  if (level >= s.print_level) {
    char stamp[16];
    time_t now = time(nullptr);
    struct tm tmv;
    localtime_r(&now, &tmv);
    strftime(stamp, sizeof stamp, "%H:%M:%S", &tmv);
    const char* tag = level == VX_LOG_ERROR ? "E " : level == VX_LOG_WARNING ? "W " : "";
    fprintf(stdout, "%s %s%s\n", stamp, tag, strip_colour(text));
    fflush(stdout);
  }
  // A sink may remove itself while it runs.
  std::vector<sink_t> own_sinks;
  std::vector<sink_t>& sinks = nested ? own_sinks : s.sinks_called;
  sinks = s.sinks;
  ++s.emitting;
  for (const sink_t& k : sinks) k.fn(level, text, k.user);
  --s.emitting;
}

}  // namespace

extern "C" void vx_logv(int level, const char* fmt, va_list ap) {
  char buf[line_limit];
  vsnprintf(buf, sizeof buf, fmt ? fmt : "(null)", ap);
  // One history entry per line keeps the console's scrolling by lines.
  char* line = buf;
  for (;;) {
    char* nl = std::strchr(line, '\n');
    if (!nl) break;
    *nl = '\0';
    emit(level, line);
    line = nl + 1;
  }
  if (*line || line == buf) emit(level, line);
}

extern "C" void vx_log(int level, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  vx_logv(level, fmt, ap);
  va_end(ap);
}

extern "C" void vx_log_add_sink(vx_log_sink_fn fn, void* user) { state().sinks.push_back({fn, user}); }

extern "C" void vx_log_remove_sink(vx_log_sink_fn fn, void* user) {
  auto& v = state().sinks;
  for (size_t i = 0; i < v.size(); ++i)
    if (v[i].fn == fn && v[i].user == user) {
      v.erase(v.begin() + static_cast<long>(i));
      return;
    }
}

extern "C" void vx_log_set_print_level(int level) { state().print_level = level; }
extern "C" void vx_log_history_clear(void) {
  state().first = 0;
  state().count = 0;
}

extern "C" int message_history_count(void) { return static_cast<int>(state().count); }

extern "C" const char* message_history(int index) {
  const log_state_t& s = state();
  if (index < 0 || static_cast<size_t>(index) >= s.count) return "";
  return s.history[(s.first + static_cast<size_t>(index)) % history_limit].c_str();
}

#define VX_CHANNEL(name, level)                \
  extern "C" void name(const char* fmt, ...) { \
    va_list ap;                                \
    va_start(ap, fmt);                         \
    vx_logv(level, fmt, ap);                   \
    va_end(ap);                                \
  }
VX_CHANNEL(verbose, VX_LOG_VERBOSE)
VX_CHANNEL(message, VX_LOG_MESSAGE)
VX_CHANNEL(warning, VX_LOG_WARNING)
VX_CHANNEL(error, VX_LOG_ERROR)
VX_CHANNEL(strace, VX_LOG_VERBOSE)
VX_CHANNEL(process, VX_LOG_MESSAGE)
#undef VX_CHANNEL

extern "C" void tick(const char* fmt, ...) {
  char buf[line_limit];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(buf, sizeof buf, fmt ? fmt : "(null)", ap);
  va_end(ap);
  ::verbose("[%llu] %s", static_cast<unsigned long long>(vx_frame_number()), buf);
}

// A process's channel, or the plain one without a process.
#define VX_PROC_CHANNEL(name, method, level)                     \
  extern "C" void name(vprocess_t* proc, const char* fmt, ...) { \
    va_list ap;                                                  \
    va_start(ap, fmt);                                           \
    if (proc)                                                    \
      proc->method(fmt, ap);                                     \
    else                                                         \
      vx_logv(level, fmt, ap);                                   \
    va_end(ap);                                                  \
  }
VX_PROC_CHANNEL(verbose_proc, vverbose, VX_LOG_VERBOSE)
VX_PROC_CHANNEL(message_proc, vmessage, VX_LOG_MESSAGE)
VX_PROC_CHANNEL(warning_proc, vwarning, VX_LOG_WARNING)
VX_PROC_CHANNEL(error_proc, verror, VX_LOG_ERROR)
#undef VX_PROC_CHANNEL

extern "C" void v_assert_fail(const char* expr, const char* file, int line) {
  ::error("[vx] assertion failed: %s (%s:%d)", expr ? expr : "?", file ? file : "?", line);
  abort();
}

extern "C" const char* v_strerror(int err) {
  static thread_local char buf[128];
  // GNU strerror_r may return a static text instead of filling buf.
  return strerror_r(err, buf, sizeof buf);
}

extern "C" int* v_errno_addr(void) { return &errno; }
