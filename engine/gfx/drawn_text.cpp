// The texts drawn per frame (vx/drawn_text.h). The lines of the running
// frame live in one string that keeps its capacity.
#include "vx/drawn_text.h"

#include <cstdio>
#include <string>

#include "vx/api.h"
#include "vx/host.h"
#include "vx/log.h"

namespace {

struct drawn_t {
  std::string path;
  std::string lines;  // this frame's, each "X Y TEXT\n"
  uint64_t frame = 0;
  bool failed = false;
};

drawn_t& dt() {
  static drawn_t d;
  return d;
}

}  // namespace

extern "C" bool vx_drawn_text_to(const char* path) {
  if (!path || !*path) return false;
  FILE* f = fopen(path, "wb");
  if (!f) return false;
  fclose(f);
  dt().path = path;
  return true;
}

extern "C" bool vx_drawn_text_on(void) { return !dt().path.empty(); }

extern "C" void vx_drawn_text_note(float x, float y, const char* text, unsigned length) {
  drawn_t& d = dt();
  if (d.path.empty() || !text) return;
  const uint64_t now = vx_frame_number();
  if (now != d.frame) d.lines.clear(), d.frame = now;
  char at[48];
  snprintf(at, sizeof at, "%.0f %.0f ", x, y);
  d.lines += at;
  for (unsigned i = 0; i < length; ++i) d.lines.push_back(text[i] == '\n' || text[i] == '\r' ? ' ' : text[i]);
  d.lines.push_back('\n');
}

extern "C" void vx_drawn_text_capture(void) {
  drawn_t& d = dt();
  if (d.path.empty() || d.failed) return;
  const uint64_t now = vx_frame_number();
  FILE* f = fopen(d.path.c_str(), "ab");
  bool ok = f && fprintf(f, "# frame %llu\n", static_cast<unsigned long long>(now)) > 0;
  // The recording device captures before the frame draws, the OpenGL one after: the lines are the last drawn frame's.
  if (ok && d.frame + 1 >= now && !d.lines.empty()) ok = fwrite(d.lines.data(), 1, d.lines.size(), f) == d.lines.size();
  if (f && fclose(f) != 0) ok = false;
  if (!ok) {
    d.failed = true;
    ::error("[gfx] cannot write the drawn texts to '%s'", d.path.c_str());
  }
}
