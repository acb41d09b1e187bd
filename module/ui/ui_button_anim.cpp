/*
 * Plays a sprite sheet as the look of a focused, unchecked button. zml_precache chooses between
 * that live picture and the cached looks of the plain button, handler moves two shifts through the
 * sheet as time passes, and draw renders the focused markup anew at those shifts and cuts it to
 * the button's box. The shifts and the timer carry the animation from step to step; the buffer
 * lives from init to destroy.
 */
#include "ui/ui_button_anim.h"

#include <cmath>
#include <cstdio>

#include "base/engine_api.h"
#include "base/item_lock.h"
#include "ui/ui_text.h"
#include "vx/def.h"

namespace {

const char anim_file[] = "/defs/but_anim.def";

// The sheet: frames 102 pixels apart, five to a row and five rows.
constexpr int frame_step = 102;
// The shifts run -2, -104, -206, -308, -410; the next one, -512, is past this end and starts a new
// row.
constexpr int sheet_end = -500;
constexpr int first_shift = -2;
constexpr size_t live_bytes = 4096;

const int phase0[] = {0};
const level_list_t anim_init_list = {&entity_t::init_list, 1, phase0};
const level_list_t anim_destroy_list = {&entity_t::destroy_list, 1, phase0};

float read_speed() {
  float speed = ui_button_anim_t::default_speed;
  c_item_t* file = vxapi::mm_precache(anim_file);
  if (!file) return speed;
  if (const auto* pool = static_cast<const def_pool_t*>(citem_acquire(file))) {
    if (const def_obj_t* data = pool->find("but_data"))
      if (data->get_value("speed")) {
        const float v = data->get_real("speed", -1, 0.0f);
        // Only a finite time above zero will do: the timer would never pass a NaN, and a negative
        // time would move the sheet at each step.
        if (std::isfinite(v) && v > 0)
          speed = v;
        else
          vxapi::error("[ui] %s: \"speed\" of but_data is not a positive number; %g is used", anim_file,
                       static_cast<double>(speed));
      }
    citem_release(file);
  }
  vxapi::ci_dec_refs(file);
  return speed;
}

// The sheet lies mostly outside the button, and the layout leaves out what
// is not wholly inside its box: each picture is cut to the box instead, so
// the frame under the button shows.
void cut_to_box(zml_buffer_t* buffer, const ui_rect_t& box) {
  const float left = std::fmin(box.x0, box.x1), right = std::fmax(box.x0, box.x1);
  const float top = std::fmax(box.y0, box.y1), bottom = std::fmin(box.y0, box.y1);
  for (int i = 0; i < buffer->count(); ++i) {
    zml_item_t* it = buffer->item(i);
    if (!(it->flags & ZML_ITEM_IMAGE)) continue;
    const ui_rect_t r = it->rect;
    const float x0 = std::fmax(r.x0, left), x1 = std::fmin(r.x1, right);
    const float y0 = std::fmin(r.y0, top), y1 = std::fmax(r.y1, bottom);
    if (!(x0 < x1 && y1 < y0) || r.x1 == r.x0 || r.y1 == r.y0) {
      it->flags |= ZML_ITEM_HIDDEN;
      continue;
    }
    // The texture part shrinks in proportion: a picture from x -2 to 508 with u 0 to 1, cut to a
    // box from 0 to 100, keeps u 2/510 to 102/510.
    const float du = it->uv[2] - it->uv[0], dv = it->uv[3] - it->uv[1];
    const float u0 = it->uv[0] + du * (x0 - r.x0) / (r.x1 - r.x0);
    const float u1 = it->uv[0] + du * (x1 - r.x0) / (r.x1 - r.x0);
    const float v0 = it->uv[1] + dv * (y0 - r.y0) / (r.y1 - r.y0);
    const float v1 = it->uv[1] + dv * (y1 - r.y0) / (r.y1 - r.y0);
    it->rect = ui_rect_t{x0, x1, y0, y1};
    it->uv[0] = u0, it->uv[1] = v0, it->uv[2] = u1, it->uv[3] = v1;
    it->flags &= ~static_cast<uint32_t>(ZML_ITEM_HIDDEN);
  }
}

}  // namespace

ui_button_anim_t::ui_button_anim_t() : speed_(read_speed()) {}

ui_button_anim_t::~ui_button_anim_t() = default;

const level_list_t* ui_button_anim_t::get_init_list() const { return &anim_init_list; }

const level_list_t* ui_button_anim_t::get_destroy_list() const { return &anim_destroy_list; }

int ui_button_anim_t::init(int code) {
  if (code == 0) live_ = std::make_unique<zml_buffer_t>(live_bytes);
  return ui_button_t::init(code);
}

void ui_button_anim_t::destroy(int code) {
  if (code == 0) live_.reset();
  ui_button_t::destroy(code);
}

void ui_button_anim_t::zml_precache() {
  // Returning here leaves the shifts alone, so a rebuild during the focus does not restart the
  // sheet; one without the focus, or when checked, does.
  if (focused && !checked_) {
    drawing |= UI_DRAW_LIVE;
    return;
  }
  ui_button_t::zml_precache();
  drawing &= static_cast<uint8_t>(~UI_DRAW_LIVE);
  hshift_ = vshift_ = first_shift;
  timer_ = 0;
}

void ui_button_anim_t::handler() {
  ui_button_t::handler();
  if (!(drawing & UI_DRAW_LIVE)) return;
  timer_ += vxapi::sys_get_lastdelta();
  if (!(timer_ > speed_)) return;
  // The time left over counts towards the next frame; one step moves one frame at most, however
  // long it took.
  timer_ -= speed_;
  const int h = hshift_, v = vshift_;
  hshift_ -= frame_step;
  if (hshift_ < sheet_end) {
    vshift_ -= frame_step;
    hshift_ = first_shift;
  }
  // The last frame of the sheet stays.
  if (vshift_ <= sheet_end) {
    hshift_ = h;
    vshift_ = v;
  }
}

void ui_button_anim_t::draw(r_queue_t* queue) {
  if (!live_) return;
  char text[1024];
  std::snprintf(text, sizeof text, "<offset hshift=%d vshift=%d>%s", hshift_, vshift_, s_zml.c_str());
  // The bounds must be set before the markup is rendered, and the cut must precede the flush,
  // since it rewrites the items' rectangles and texture coordinates.
  set_markup_bounds(ui_context(), this);
  zml_render(text);
  zml_buffer_get(live_.get(), false);
  cut_to_box(live_.get(), rect);
  zml_buffer_flush(live_.get(), queue, 0, 0);
}
