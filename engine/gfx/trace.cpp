// The recording device's trace: one text line per call. Lines live in one
// buffer that keeps its capacity, so a steady frame appends without allocating.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "gfx/gfx_private.h"
#include "vx/api.h"
#include "vx/item.h"
#include "vx/log.h"

namespace vx::gfx {
namespace {

// Collects formatted calls as text in one process-wide record, then hands them back as lists of
// lines, filtered lists, a golden comparison or a file. Text passes through trace_line, which adds
// a context line when the context changes, and append_line, which applies the keep list and the
// size limit. Readers split the buffer into copies, so they leave the trace unchanged. For a run
// written to disk, vx_gfx_trace_to must come before vx_gfx_trace_flush, since it sets the path and
// switches recording on.
struct trace_t {
  bool on = false;
  bool geometry = false;
  std::string text;  // lines, each ending in '\n'
  const r_context_t* last_ctx = nullptr;
  uint64_t dropped = 0;
  std::vector<std::string> kept;  // when not empty, the only calls traced
};

// Past this the trace stops growing (a long run without anyone reading it).
constexpr size_t trace_limit = size_t(64) << 20;

trace_t& tr() {
  static trace_t t;
  return t;
}

// Whether the line's first word is one of the kept calls (all are without any).
bool kept_call(const trace_t& t, const char* line, size_t n) {
  // Marks are always kept: they place what the trace is read for.
  if (t.kept.empty() || (n >= 2 && line[0] == '#' && line[1] == ' ')) return true;
  // The lengths must match too, so keeping "draw" does not keep "draw_list". Context lines pass
  // through here like calls and need "context" in the list.
  const size_t word = std::min(n, static_cast<size_t>(std::strcspn(line, " ")));
  for (const std::string& c : t.kept)
    if (c.size() == word && std::memcmp(c.data(), line, word) == 0) return true;
  return false;
}

void append_line(const char* line, size_t n) {
  trace_t& t = tr();
  if (!kept_call(t, line, n)) return;
  // The extra one is the newline, so the buffer never passes the limit and no line is stored in
  // part.
  if (t.text.size() + n + 1 > trace_limit) {
    ++t.dropped;
    return;
  }
  t.text.append(line, n);
  t.text.push_back('\n');
}

std::vector<std::string> split(const std::string& text) {
  std::vector<std::string> out;
  size_t at = 0;
  // Every stored line ends in a newline, so "a\nb\n" gives "a" and "b" with no empty entry after
  // them. A newline inside a recorded text makes two entries.
  while (at < text.size()) {
    size_t nl = text.find('\n', at);
    if (nl == std::string::npos) nl = text.size();
    out.emplace_back(text, at, nl - at);
    at = nl + 1;
  }
  return out;
}

// Without a space, find gives npos and substr returns the whole line.
std::string first_word(const std::string& line) { return line.substr(0, line.find(' ')); }

}  // namespace

bool trace_on() { return tr().on; }

bool trace_geometry_on() { return tr().on && tr().geometry; }

bool trace_recording = false;

// A null ctx writes no context line and leaves the remembered context as it was.
void trace_line(const r_context_t* ctx, const char* fmt, ...) {
  trace_t& t = tr();
  if (!t.on) return;
  char line[1024];
  if (ctx && ctx != t.last_ctx) {
    int n = std::snprintf(line, sizeof line, "context %s", ctx->label);
    append_line(line, static_cast<size_t>(n));
    t.last_ctx = ctx;
  }
  va_list ap;
  va_start(ap, fmt);
  int n = std::vsnprintf(line, sizeof line, fmt, ap);
  va_end(ap);
  if (n < 0) return;
  // vsnprintf returns the length the full text needed, not what it stored, so a longer line is cut
  // to the 1023 characters in the buffer.
  append_line(line, std::min(static_cast<size_t>(n), sizeof line - 1));
}

void trace_reset_context() { tr().last_ctx = nullptr; }

const char* item_label(const c_item_t* item) {
  if (!item) return "none";
  return item->name && item->name[0] ? item->name : "(anon)";
}

// Writes the values separated by spaces, {1, 0.5} as "1 0.5", and leaves buf empty while the trace
// is off. size must be at least 1 for the terminator.
const char* floats_text(char* buf, size_t size, const float* v, int n) {
  size_t at = 0;
  buf[0] = '\0';
  if (!tr().on) return buf;
  // After a cut value, at can reach or pass size; the test ends the loop before size - at could
  // wrap.
  for (int i = 0; i < n && at < size; ++i) {
    int k = std::snprintf(buf + at, size - at, i ? " %g" : "%g", static_cast<double>(v[i]));
    if (k < 0) break;
    at += static_cast<size_t>(k);
  }
  return buf;
}

const char* matrix_words(char* buf, size_t size, const float* m) {
  static const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  if (!m) return "none";
  // The comparison is by bytes, so a matrix holding -0 or a slightly rounded 1 is written out as
  // sixteen numbers.
  if (!std::memcmp(m, identity, sizeof identity)) return "identity";
  return floats_text(buf, size, m, 16);
}

}  // namespace vx::gfx

using namespace vx::gfx;

void gfx_rec_trace_enable(bool on) {
  tr().on = on;
  // trace_recording repeats the switch outside the record, so the two must change together.
  trace_recording = on;
  if (on && tr().text.capacity() < (size_t(1) << 20)) tr().text.reserve(size_t(1) << 20);
}

extern "C" void gfx_rec_trace_geometry(bool on) { tr().geometry = on; }

// Leaves the switches and the keep list alone; forgetting the context makes the next call with a
// context name it again.
void gfx_rec_trace_clear() {
  tr().text.clear();
  tr().last_ctx = nullptr;
  tr().dropped = 0;
}

void gfx_rec_mark(const char* label) {
  if (!trace_on()) return;
  trace(nullptr, "# %s", label ? label : "");
  // A section starts afresh: its first call names its context again.
  tr().last_ctx = nullptr;
}

std::vector<std::string> gfx_rec_trace() { return split(tr().text); }

std::vector<std::string> gfx_rec_trace_since(const char* label) {
  std::vector<std::string> all = gfx_rec_trace();
  const std::string mark = std::string("# ") + (label ? label : "");
  // Searching from the end makes the latest of several equal marks count. The mark itself is left
  // out, and without a match the whole trace is returned.
  for (size_t i = all.size(); i-- > 0;)
    if (all[i] == mark) return std::vector<std::string>(all.begin() + static_cast<long>(i) + 1, all.end());
  return all;
}

std::vector<std::string> gfx_rec_trace_calls(const std::vector<std::string>& lines,
                                             const std::vector<std::string>& calls) {
  std::vector<std::string> out;
  for (const std::string& l : lines)
    for (const std::string& c : calls)
      if (first_word(l) == c) {
        out.push_back(l);
        // Stops after one match, so a name listed twice in calls does not copy the line twice.
        break;
      }
  return out;
}

std::vector<std::string> gfx_rec_trace_without(const std::vector<std::string>& lines,
                                               const std::vector<std::string>& calls) {
  std::vector<std::string> out;
  for (const std::string& l : lines) {
    bool skip = false;
    for (const std::string& c : calls) skip = skip || first_word(l) == c;
    if (!skip) out.push_back(l);
  }
  return out;
}

std::string gfx_rec_golden_diff(const std::vector<std::string>& golden, const std::vector<std::string>& actual) {
  size_t first = 0;
  while (first < golden.size() && first < actual.size() && golden[first] == actual[first]) ++first;
  if (first == golden.size() && first == actual.size()) return {};
  std::string out = "golden trace differs at line " + std::to_string(first + 1) + "\n";
  size_t n = std::max(golden.size(), actual.size());
  for (size_t i = 0; i < n; ++i) {
    const std::string g = i < golden.size() ? golden[i] : "<end>";
    const std::string a = i < actual.size() ? actual[i] : "<end>";
    out += (i == first ? "> " : "  ") + std::to_string(i + 1) + ": " + g;
    if (g != a) out += "    | got: " + a;
    out += "\n";
  }
  return out;
}

// Replaces the list: "a,,b" keeps a and b, while null or an empty string removes the filter.
// Spaces are not trimmed and become part of a name.
extern "C" void gfx_rec_trace_keep(const char* calls) {
  trace_t& t = tr();
  t.kept.clear();
  for (const char* at = calls ? calls : ""; *at;) {
    const size_t n = std::strcspn(at, ",");
    if (n) t.kept.emplace_back(at, n);
    at += n;
    // Steps over a comma but stays on the terminator, which ends the loop.
    if (*at) ++at;
  }
}

namespace {
// The text ends up as a "# log ..." line, so the keep list cannot remove it, and the next call
// names its context again.
void mark_log_line(int, const char* text, void*) {
  char line[512];
  std::snprintf(line, sizeof line, "log %s", text ? text : "");
  gfx_rec_mark(line);
}
}  // namespace

extern "C" void gfx_rec_trace_log(bool on) {
  // Removing first keeps repeated calls with true from registering the sink twice.
  vx_log_remove_sink(mark_log_line, nullptr);
  if (on) vx_log_add_sink(mark_log_line, nullptr);
}

// The host's --trace FILE: the trace of a whole run, written when the run ends.
namespace {
std::string& trace_path() {
  static std::string p;
  return p;
}
}  // namespace

// Only notes the path and starts an empty trace; a path that cannot be written shows up at the
// flush.
extern "C" bool vx_gfx_trace_to(const char* path) {
  if (!path || !*path) return false;
  trace_path() = path;
  gfx_rec_trace_clear();
  gfx_rec_trace_enable(true);
  return true;
}

extern "C" bool vx_gfx_trace_flush(void) {
  const std::string& path = trace_path();
  if (path.empty()) return false;
  // A plain host file, written whole or not at all.
  std::string tmp = path + ".tmp";
  FILE* f = fopen(tmp.c_str(), "wb");
  if (!f) {
    ::error("[gfx] Cannot write the trace '%s' (%s)", path.c_str(), std::strerror(errno));
    return false;
  }
  // Holds the first failure; later steps do not overwrite it, so the message names the original
  // cause.
  int err = 0;
  for (const std::string& line : gfx_rec_trace())
    if (!err && fprintf(f, "%s\n", line.c_str()) < 0) err = errno ? errno : EIO;
  // Buffered text may reach the disk only at fclose, so its result counts as a write error.
  if (fclose(f) != 0 && !err) err = errno;
  // The rename comes last and only without an error, so a failed write leaves an earlier file at
  // this path untouched.
  if (!err && rename(tmp.c_str(), path.c_str()) != 0) err = errno;
  if (err) {
    remove(tmp.c_str());
    ::error("[gfx] Cannot write the trace '%s' (%s)", path.c_str(), std::strerror(err));
    return false;
  }
  // A cut trace must not pass for the whole run.
  if (tr().dropped)
    ::warning("[gfx] The trace '%s' stopped at its %zu MiB: %llu later calls are not in it", path.c_str(),
              trace_limit >> 20, static_cast<unsigned long long>(tr().dropped));
  return true;
}
