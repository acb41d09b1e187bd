// The markup system: its switches, the layout box, the current result and
// the caches of fonts and image materials.
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "vx/api.h"
#include "vx/lcl.h"
#include "vx/render.h"
#include "zml/zml_private.h"

namespace vx::zml {
namespace {

// Texts whose faults were logged: a text shown every frame is reported once.
constexpr size_t max_reports = 64;
// The part of a text a log line quotes.
constexpr size_t quote_limit = 120;

// The setters leave the box and the reference size here for the next zml_render, and its result
// stays until another render, zml_reset or zml_shutdown replaces or empties it.
struct state_t {
  bool localized = true;
  int ref_w = 800, ref_h = 600;
  bounds_t box;
  zml_buffer_t result;
  std::set<std::string> reported;
  std::map<std::string, c_item_t*, std::less<>> materials;  // by name, found without a copy
  std::string translated;  // zml_render's, kept
};

state_t& st() {
  static state_t s;
  return s;
}

}  // namespace

const bounds_t& current_bounds() { return st().box; }

void report(const char* text, const char* what) {
  state_t& s = st();
  // Fault and text together make the key, so a text with two different faults gets a log line for
  // each.
  std::string key = std::string(what) + '\n' + (text ? text : "");
  if (s.reported.count(key)) return;
  // The whole set is emptied at the limit, so after 64 different reports an old fault can be
  // logged once more.
  if (s.reported.size() >= max_reports) s.reported.clear();
  s.reported.insert(key);
  std::string quoted = text ? text : "";
  if (quoted.size() > quote_limit) quoted = quoted.substr(0, quote_limit) + "...";
  ::warning("[zml] malformed markup (%s) in \"%s\"", what, quoted.c_str());
}

void forget_reports() { st().reported.clear(); }

// A failure is stored as null too, so a bad name is not loaded again until release_materials
// empties the map. The name must not be null.
c_item_t* image_material(const char* name) {
  state_t& s = st();
  auto it = s.materials.find(std::string_view(name));
  if (it != s.materials.end()) return it->second;
  c_item_t* m = nullptr;
  std::string path;
  if (relative_name("/", name, &path)) {
    c_item_t* item = mm_precache(path.c_str());
    m = gfx_material_precache(item);
    // An item that gave no material is let go here; a material that was found is let go by
    // release_materials.
    if (!m && item) ci_dec_refs(item);
  }
  s.materials[name] = m;
  return m;
}

void release_materials() {
  for (auto& kv : st().materials)
    if (kv.second) ci_dec_refs(kv.second);
  st().materials.clear();
}

}  // namespace vx::zml

using namespace vx::zml;

void zml_init() {
  register_font_type();
  st().localized = true;
}

// The reference size and the box outlive a shutdown; zml_init sets only the localized switch back.
void zml_shutdown() {
  state_t& s = st();
  s.result.reset();
  release_fonts();
  release_materials();
  forget_reports();
}

void zml_localized(bool on) { st().localized = on; }

bool zml_is_localized() { return st().localized; }

void zml_set_reference_mode(int width, int height) {
  // Both sizes change or neither does, which keeps the scales in zml_set_bounds above zero. A new
  // size reaches the layout with the next zml_set_bounds.
  if (width > 0 && height > 0) st().ref_w = width, st().ref_h = height;
}

void zml_get_reference_mode(int* width, int* height) {
  if (width) *width = st().ref_w;
  if (height) *height = st().ref_h;
}

void zml_set_bounds(int window_w, int window_h, const ui_rect_t* rect, bool reference_scaled) {
  state_t& s = st();
  bounds_t b;
  // Without a window size the layout works in reference pixels.
  const float w = window_w > 0 ? static_cast<float>(window_w) : static_cast<float>(s.ref_w);
  const float h = window_h > 0 ? static_cast<float>(window_h) : static_cast<float>(s.ref_h);
  if (reference_scaled) {
    // With the 800x600 reference and a 1600x1200 window both scales are 0.5, so a rect 400 units
    // wide becomes a box of 400 / 0.5 = 800 pixels.
    b.sx = static_cast<float>(s.ref_w) / w;
    b.sy = static_cast<float>(s.ref_h) / h;
  }
  if (rect && std::isfinite(rect->x0) && std::isfinite(rect->x1) && std::isfinite(rect->y0) &&
      std::isfinite(rect->y1)) {
    // The corners may come in either order. The top is the larger y because y goes up, and left
    // and top stay in rect units while the size becomes pixels.
    b.left = std::fmin(rect->x0, rect->x1);
    b.top = std::fmax(rect->y0, rect->y1);
    b.width = std::fabs(rect->x1 - rect->x0) / b.sx;
    b.height = std::fabs(rect->y0 - rect->y1) / b.sy;
    // Unset rectangles (huge values) lay out without a box.
    if (!std::isfinite(b.width) || b.width > 1e7f) b.width = 0;
    if (!std::isfinite(b.height) || b.height > 1e7f) b.height = 0;
  }
  s.box = b;
}

namespace {

uint64_t render_count = 0;

}  // namespace

uint64_t vx_zml_render_count() { return render_count; }

bool zml_render(const char* text) {
  state_t& s = st();
  ++render_count;
  if (!text) {
    s.result.reset();
    return false;
  }
  if (s.localized) {
    // The translation is copied into the state, whose string keeps its memory from one render to
    // the next.
    s.translated.assign(lcl_translate(text, nullptr, 0));
    layout(s.translated.c_str(), s.box, &s.result);
  } else {
    layout(text, s.box, &s.result);
  }
  return true;
}

void zml_reset() { st().result.reset(); }

bool zml_buffer_get(zml_buffer_t* buffer, bool append) {
  if (!buffer) return false;
  const zml_buffer_t& r = st().result;
  if (append) return buffer->append(r);
  // A buffer with a byte limit is checked before it is reset, so a result that does not fit leaves
  // its old items in place.
  if (buffer->bytes_ && static_cast<size_t>(r.count()) * ZML_ITEM_BYTES > buffer->bytes_) return false;
  buffer->reset();
  return buffer->append(r);
}

void zml_buffer_flush(const zml_buffer_t* buffer, r_queue_t* queue, float x, float y) {
  if (buffer) buffer->flush(queue, x, y);
}

bool zml_get_bounds(const char* text, ui_rect_t* out) {
  if (!text) {
    if (out) *out = ui_rect_t{};
    return false;
  }
  // Measuring lays out into a scratch buffer, so the current result and the render count stay as
  // they were.
  zml_buffer_t scratch;
  if (st().localized) {
    std::string translated = lcl_translate(text, nullptr, 0);
    layout(translated.c_str(), st().box, &scratch);
  } else {
    layout(text, st().box, &scratch);
  }
  return scratch.get_bounds(out);
}
