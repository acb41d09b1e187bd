/*
 * Composes a bordered box as markup text and renders it into one buffer, so an unchanged frame
 * needs no more than the checks in handler(). load_pieces() looks up the four materials and their
 * piece sizes; rebuild() turns these, the rect and the colour into markup, and append() lays out
 * and renders each part. changed() and notify() do not render but set rebuild_, which handler()
 * acts on while the frame is visible. content_ tells zml_precache() whether the buffer holds
 * anything to use.
 */
#include "ui/ui_frame.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/engine_api.h"
#include "base/item_lock.h"
#include "ui/view_ops.h"
#include "vx/render.h"

namespace {

const int32_t no_tab = -1;
const ui_rect_t unset_area = {-3.37e38f, -3.37e38f, -3.37e38f, -3.37e38f};
const uint32_t white = 0xFFFFFFFFu;
const bool yes = true;

const int phase0[] = {0};
const level_list_t frame_init_list = {&entity_t::init_list, 1, phase0};

// Every piece is formatted into this much; longer output is cut.
constexpr size_t piece_bytes = 1024;

// The size of a material's texture; false when the material does not resolve.
bool material_size(const char* name, int* w, int* h) {
  *w = *h = 0;
  if (!name || !*name) return false;
  c_item_t* item = vxapi::mm_precache(name);
  if (!item) return false;
  citem_lock_t lock;
  citem_lock(lock, item);
  const auto* m = static_cast<const material_t*>(lock.data);
  // The size is read under the lock, and the unlock comes before the reference from mm_precache is
  // given back.
  if (m) m->get_size(w, h);
  citem_unlock(lock);
  vxapi::ci_dec_refs(item);
  return m != nullptr;
}

}  // namespace

// The fields made here share fields_change_: a change to any one of them makes handler() look the
// materials up and render again, even if it was just the colour. Each entry links to the one
// before it and get_evalue_root() returns the last, so a field added at the end must also become
// the root.
#define FRAME_FIELD(field, before, kind, editor, bytes, deflt)                                           \
  const evalue_def_t ui_frame_t::evd_##field = {.prev = before,                                          \
                                                .name = #field,                                          \
                                                .def = deflt,                                            \
                                                .type = kind,                                            \
                                                .size = bytes,                                           \
                                                .offset = VX_OFFSETOF(ui_frame_t, field),                \
                                                .change = VX_OFFSETOF(ui_frame_t, fields_change_),       \
                                                .me = &editor};
const evalue_def_t ui_frame_t::evd_tab = {.prev = &ui_view_t::evd_scaled,
                                          .name = "tab",
                                          .def = &no_tab,
                                          .type = EV_INT,
                                          .flags = EVF_REDECLARE,
                                          .size = 4,
                                          .offset = VX_OFFSETOF(ui_view_t, tab),
                                          .me = &me_int};
const evalue_def_t ui_frame_t::evd_area = {.prev = &evd_tab,
                                           .name = "area",
                                           .def = &unset_area,
                                           .type = EV_RECT,
                                           .flags = EVF_REDECLARE,
                                           .size = sizeof(ui_rect_t),
                                           .offset = VX_OFFSETOF(ui_frame_t, area),
                                           .change = VX_OFFSETOF(ui_frame_t, area_change_),
                                           .me = &me_rect};
FRAME_FIELD(color, &evd_area, EV_U32, me_u32, 4, &white)
FRAME_FIELD(corner, &evd_color, EV_STRING, me_string, 64, nullptr)
FRAME_FIELD(inside, &evd_corner, EV_STRING, me_string, 64, nullptr)
FRAME_FIELD(inside_inset, &evd_inside, EV_BOOL, me_bool, 1, &yes)
FRAME_FIELD(inside_tile, &evd_inside_inset, EV_BOOL, me_bool, 1, nullptr)
FRAME_FIELD(vline, &evd_inside_tile, EV_STRING, me_string, 64, nullptr)
FRAME_FIELD(hline, &evd_vline, EV_STRING, me_string, 64, nullptr)
FRAME_FIELD(tile, &evd_hline, EV_BOOL, me_bool, 1, &yes)
FRAME_FIELD(text, &evd_tile, EV_DSTRING, me_dstring, sizeof(std::string), nullptr)
#undef FRAME_FIELD

ui_frame_t::ui_frame_t() {
  drawing = static_cast<uint8_t>((drawing | UI_DRAW_CACHED) & ~UI_DRAW_LIVE);
  flags |= ENT_F_CACHED;
  tab = no_tab;
}

ui_frame_t::~ui_frame_t() = default;

const evalue_def_t* ui_frame_t::get_evalue_root() const { return &evd_text; }

const level_list_t* ui_frame_t::get_init_list() const { return &frame_init_list; }

int ui_frame_t::init(int code) {
  const int r = ui_view_t::init(code);
  if (code == 0) changed(UI_CHANGED_CONTENT);
  return r;
}

void ui_frame_t::load_pieces() {
  const char* names[4] = {corner, vline, hline, inside};
  for (int i = 0; i < 4; ++i) {
    int w = 0, h = 0;
    piece_t& p = pieces_[i];
    p.present = material_size(names[i], &w, &h);
    // The corner texture holds the four corners as quarters, a line texture
    // its two borders as halves across the line.
    p.width = i == 0 || i == 1 ? w / 2 : w;
    p.height = i == 0 || i == 2 ? h / 2 : h;
    // Zero sizes let rebuild() use a missing piece in its sums: without corners the lines run the
    // full length.
    if (!p.present) p.width = p.height = 0;
  }
}

void ui_frame_t::append(const char* markup, int window_w, int window_h) {
  zml_set_bounds(window_w, window_h, &rect, scaled);
  zml_render(markup);
  zml_buffer_get(&buffer_, true);
  content_ = true;
}

void ui_frame_t::rebuild() {
  int w = 0, h = 0;
  if (r_context_t* context = ui_context()) vxapi::gfx_get_window_size(context, &w, &h);
  buffer_.reset();
  content_ = false;
  const float unscaled_w = std::fabs(rect.x0 - rect.x1), unscaled_h = std::fabs(rect.y0 - rect.y1);
  float width = unscaled_w;
  float height = std::trunc(unscaled_h);
  if (scaled) {
    int rw = 0, rh = 0;
    ui_get_reference_mode(&rw, &rh);
    if (rw > 0 && rh > 0) {
      width = static_cast<float>(w) * width / static_cast<float>(rw);
      // The height is cut to a whole number once, after scaling: 50.7 units in a 600-high
      // reference mode and a 1200-high window give 101.4 and so 101, where cutting first would
      // give 100. The width keeps its fraction.
      height = std::trunc(static_cast<float>(h) * unscaled_h / static_cast<float>(rh));
    }
  }
  // The %08lX below takes an unsigned long, so the 32-bit colour is widened to match on every
  // platform.
  const unsigned long c = color;
  const piece_t& cp = pieces_[0];
  const piece_t& vp = pieces_[1];
  const piece_t& hp = pieces_[2];
  const int cw = cp.width, ch = cp.height;
  char piece[piece_bytes];
  if (cp.present) {
    // LEFT, RIGHT, TOP and BOTTOM at 0.5 pick one quarter of the texture per corner. The far
    // corners are shifted by the box size less their own: a height of 101 with ch 16 puts the
    // lower pair at 85.
    std::snprintf(piece, sizeof piece,
                  "<COLOR VALUE=%08lX><IMG SRC=%s LEFT=0.5 TOP=0.5 WIDTH=%d HEIGHT=%d><RET>"
                  "<OFFSET VSHIFT=%.1f><IMG SRC=%s LEFT=0.5 BOTTOM=0.5 WIDTH=%d HEIGHT=%d><RET>"
                  "<OFFSET HSHIFT=%.1f><IMG SRC=%s TOP=0.5 RIGHT=0.5 WIDTH=%d HEIGHT=%d><RET>"
                  "<OFFSET VSHIFT=%.1f HSHIFT=%.1f><IMG SRC=%s RIGHT=0.5 BOTTOM=0.5 WIDTH=%d HEIGHT=%d>",
                  c, corner, cw, ch, static_cast<double>(height - static_cast<float>(ch)), corner, cw, ch,
                  static_cast<double>(width - static_cast<float>(cw)), corner, cw, ch,
                  static_cast<double>(height - static_cast<float>(ch)),
                  static_cast<double>(width - static_cast<float>(cw)), corner, cw, ch);
    append(piece, w, h);
  }
  if (pieces_[3].present) {
    const int x = inside_inset ? std::min(cw, vp.width) : 0;
    const int y = inside_inset ? std::min(ch, hp.height) : 0;
    if (static_cast<float>(2 * x) < unscaled_w && static_cast<float>(2 * y) < unscaled_h) {
      std::snprintf(piece, sizeof piece, "<COLOR VALUE=%08lX><OFFSET HSHIFT=%d VSHIFT=%d><IMG SRC=%s %s WIDTH=%.1f HEIGHT=%.1f>",
                    c, x, y, inside, inside_tile ? "XSCALE=REPEAT YSCALE=REPEAT" : "XSCALE=STRETCH YSCALE=STRETCH",
                    static_cast<double>(width - static_cast<float>(2 * x)),
                    static_cast<double>(height - static_cast<float>(2 * y)));
      append(piece, w, h);
    }
  }
  const char* scale = tile ? "REPEAT" : "STRETCH";
  if (hp.present && static_cast<float>(2 * cw) < width) {
    // The top and bottom lines fill the gap between the corners: width 200 and cw 16 leave 168. A
    // box with no such gap gets no horizontal lines.
    const double len = static_cast<double>(width - static_cast<float>(2 * cw));
    std::snprintf(piece, sizeof piece,
                  "<COLOR VALUE=%08lX><OFFSET HSHIFT=%.1f><IMG SRC=%s XSCALE=%s TOP=0.5 WIDTH=%.1f HEIGHT=%d><RET>"
                  "<OFFSET HSHIFT=%.1f VSHIFT=%.1f><IMG SRC=%s XSCALE=%s BOTTOM=0.5 WIDTH=%.1f HEIGHT=%d>",
                  c, static_cast<double>(cw), hline, scale, len, hp.height, static_cast<double>(cw),
                  static_cast<double>(height - static_cast<float>(hp.height)), hline, scale, len, hp.height);
    append(piece, w, h);
  }
  if (vp.present && static_cast<float>(2 * ch) < height) {
    const double len = static_cast<double>(height - static_cast<float>(2 * ch));
    std::snprintf(piece, sizeof piece,
                  "<COLOR VALUE=%08lX><OFFSET VSHIFT=%.1f><IMG SRC=%s YSCALE=%s LEFT=0.5 WIDTH=%d HEIGHT=%.1f><RET>"
                  "<OFFSET HSHIFT=%.1f VSHIFT=%.1f><IMG SRC=%s YSCALE=%s RIGHT=0.5 WIDTH=%d HEIGHT=%.1f>",
                  c, static_cast<double>(ch), vline, scale, vp.width, len,
                  static_cast<double>(width - static_cast<float>(vp.width)), static_cast<double>(ch), vline, scale,
                  vp.width, len);
    append(piece, w, h);
  }
  // The text goes to append() directly and not through piece, so its length is not cut at
  // piece_bytes.
  if (!text.empty()) append(text.c_str(), w, h);
  rebuild_ = false;
}

void ui_frame_t::handler() {
  ui_view_t::handler();
  if (fields_change_ & EV_CHANGED) {
    fields_change_ &= static_cast<uint8_t>(~EV_CHANGED);
    changed(UI_CHANGED_CONTENT);
  }
  if (!is_visible()) {
    if (shown_) {
      // Marked dirty once, on the step the frame goes out of sight. A pending rebuild_ stays set
      // while it is hidden, and the render happens when it is shown again.
      mark_view_dirty(this);
      shown_ = false;
    }
    return;
  }
  const bool was_shown = shown_;
  shown_ = true;
  // A frame that has just become visible is marked dirty even if its markup is still good.
  if (!rebuild_ && was_shown) return;
  if (rebuild_) rebuild();
  mark_view_dirty(this);
}

void ui_frame_t::zml_precache() {
  if (shown_) precache_view(this, content_ ? &buffer_ : nullptr);
}

void ui_frame_t::offset(float dx, float dy, uint32_t mode) {
  // With a rebuild pending the markup will be rendered anew anyway, so just the base's offset
  // runs; otherwise the built buffer is moved.
  if (rebuild_ || !(mode & UI_OFFSET_MARKUP)) {
    ui_view_t::offset(dx, dy, mode);
    return;
  }
  move_built_markup(this, &buffer_, 1, dx, dy, mode);
}

void ui_frame_t::notify(uint32_t what) {
  if (what & UI_NOTIFY_REBUILD) {
    // The markup is stale, but the materials are not looked up again as they are for a content
    // change.
    content_ = false;
    rebuild_ = true;
  }
  ui_view_t::notify(what);
}

void ui_frame_t::changed(uint32_t what) {
  if (what & (UI_CHANGED_RECT | UI_CHANGED_CONTENT)) {
    content_ = false;
    rebuild_ = true;
  }
  // A new rect alone keeps the piece sizes, which depend on the textures and not on the box.
  if (what & UI_CHANGED_CONTENT) load_pieces();
  ui_view_t::changed(what);
}
