/*
 * Runs a button that shows one of five markup looks, each laid out once into its own buffer and
 * then reused. Events and actions only change the state; handler later picks the look for it, lays
 * out whatever buffers are unbuilt and marks the view dirty when the picture differs. Edits, a new
 * rect or a rebuild notice clear the built_ flags, and the next handler call on a visible button
 * fills the buffers again. A completed click goes through press, which settles the checked state
 * and sends UI_ACT_PRESS.
 */
#include "ui/ui_button.h"

#include "ui/ui_text.h"
#include "ui/view_ops.h"

namespace {

const evalue_enum_t button_types[] = {
    {"normal", BUTTON_NORMAL}, {"check", BUTTON_CHECK}, {"radio", BUTTON_RADIO}, {"menu", BUTTON_MENU}, {nullptr, 0}};

}  // namespace

#define BUTTON_ZML(field, before, slot)                                                                     \
  const evalue_def_t ui_button_t::evd_##field = {.prev = before,                                            \
                                                 .name = #field,                                            \
                                                 .type = EV_DSTRING,                                        \
                                                 .size = sizeof(std::string),                               \
                                                 .offset = VX_OFFSETOF(ui_button_t, field),                 \
                                                 .change = VX_OFFSETOF(ui_button_t, change_) + (slot),      \
                                                 .me = &me_dstring};
// Each definition names the one before it as prev, so the order here is the chain's order. The
// slot gives each text its own byte in change_, which handler scans.
BUTTON_ZML(n_zml, &ui_view_t::evd_scaled, 0)
BUTTON_ZML(s_zml, &evd_n_zml, 1)
BUTTON_ZML(s2_zml, &evd_s_zml, 2)
BUTTON_ZML(d_zml, &evd_s2_zml, 3)
BUTTON_ZML(p_zml, &evd_d_zml, 4)
#undef BUTTON_ZML

const evalue_def_t ui_button_t::evd_button_type = {.prev = &evd_p_zml,
                                                   .name = "button_type",
                                                   .type = EV_ENUM,
                                                   .size = 4,
                                                   .offset = VX_OFFSETOF(ui_button_t, button_type),
                                                   .enums = button_types,
                                                   .me = &me_enum};

ui_button_t::ui_button_t() {
  view_flags |= UI_VF_BUTTON;
  drawing = static_cast<uint8_t>((drawing | UI_DRAW_CACHED) & ~UI_DRAW_LIVE);
}

ui_button_t::~ui_button_t() = default;

// The root is the last definition of the chain, since the links run backwards through prev.
const evalue_def_t* ui_button_t::get_evalue_root() const { return &evd_button_type; }

const std::string& ui_button_t::look_markup(int look) const {
  switch (look) {
    case LOOK_FOCUSED:
      return s_zml;
    case LOOK_CHECKED_FOCUSED:
      return s2_zml;
    case LOOK_CHECKED:
      return p_zml;
    case LOOK_DISABLED:
      return d_zml;
    default:
      return n_zml;
  }
}

// Inactive wins over everything, then unchecked, then checked. A focused check button that is on
// shows s2_zml if that has text, otherwise p_zml; a normal button held down shows p_zml in either
// case.
int ui_button_t::choose_look() const {
  if (!is_active()) return LOOK_DISABLED;
  if (!checked_) return focused ? LOOK_FOCUSED : LOOK_NORMAL;
  return button_type != BUTTON_NORMAL && focused && !s2_zml.empty() ? LOOK_CHECKED_FOCUSED : LOOK_CHECKED;
}

void ui_button_t::handler() {
  ui_view_t::handler();
  bool edited = false;
  // The marks are taken before the visibility test, so an edit made while hidden still drops the
  // old buffers.
  for (uint8_t& c : change_) {
    edited = edited || (c & EV_CHANGED);
    c &= static_cast<uint8_t>(~EV_CHANGED);
  }
  if (edited) changed(UI_CHANGED_CONTENT);
  if (!is_visible()) {
    if (look_ != LOOK_HIDDEN) {
      mark_view_dirty(this);
      look_ = LOOK_HIDDEN;
    }
    return;
  }
  const int chosen = choose_look();
  bool any_unbuilt = false;
  for (bool b : built_) any_unbuilt = any_unbuilt || !b;
  if (any_unbuilt) {
    // All missing looks are laid out, not just the chosen one, so a later change of state only
    // switches buffers.
    for (int i = 0; i < LOOK_COUNT; ++i) {
      if (built_[i]) continue;
      set_markup_bounds(ui_context(), this);
      zml_render(look_markup(i).c_str());
      zml_buffer_get(&looks_[i], false);
      built_[i] = true;
      // The chosen look may be the one already shown, but with new contents; LOOK_REBUILT makes
      // the comparison below differ, so the view is still marked dirty.
      if (i == chosen) look_ = LOOK_REBUILT;
    }
  }
  if (chosen != look_) {
    mark_view_dirty(this);
    look_ = chosen;
  }
}

void ui_button_t::zml_precache() {
  if (look_ >= 0) precache_view(this, &looks_[look_]);
}

void ui_button_t::handle_event(ui_event_t* ev) {
  bool acted = false;
  if (focused && ev && ev->type != UI_EV_NONE) {
    const uint32_t ctrl = ui_get_ctrlcallback(ev);
    switch (button_type) {
      case BUTTON_CHECK:
      case BUTTON_RADIO:
        if (ctrl & UI_CTRL_PRESS) {
          // A press only arms the button and the state changes at the release, so an unfocus or
          // cancel in between, which clears armed_, stops the click.
          armed_ = true;
          acted = true;
        } else if (armed_ && (ctrl & UI_CTRL_RELEASE)) {
          press();
          acted = true;
        }
        break;
      case BUTTON_MENU:
        if (ctrl & UI_CTRL_PRESS) {
          press();
          acted = true;
        }
        break;
      case BUTTON_NORMAL:
        if (ctrl & UI_CTRL_PRESS) {
          // In a normal button checked_ means held down: it shows the pressed look until the
          // release, where press clears it.
          set_checked(true);
          acted = true;
        } else if (checked_ && (ctrl & UI_CTRL_RELEASE)) {
          press();
          acted = true;
        }
        break;
      default:
        break;
    }
  }
  // The base view gets the event before it is cleared.
  ui_view_t::handle_event(ev);
  if (acted && ev) ev->clear();
}

bool ui_button_t::action(ui_view_t* sender, int type, ui_act_param_t* param) {
  if (type == UI_ACT_UNFOCUS || type == UI_ACT_CANCEL) {
    armed_ = false;
    // Check and radio buttons keep checked_ here, as it is their lasting state.
    if (type == UI_ACT_UNFOCUS && button_type == BUTTON_NORMAL) checked_ = false;
  }
  return ui_view_t::action(sender, type, param);
}

void ui_button_t::offset(float dx, float dy, uint32_t mode) {
  bool all_built = true;
  for (bool b : built_) all_built = all_built && b;
  // Shifting in place needs all looks built; a single unbuilt one sends the move to the base view.
  if (!all_built || !(mode & UI_OFFSET_MARKUP)) {
    ui_view_t::offset(dx, dy, mode);
    return;
  }
  move_built_markup(this, looks_, LOOK_COUNT, dx, dy, mode);
}

void ui_button_t::notify(uint32_t what) {
  if (what & UI_NOTIFY_REBUILD)
    for (bool& b : built_) b = false;
  ui_view_t::notify(what);
}

void ui_button_t::changed(uint32_t what) {
  if (what & (UI_CHANGED_RECT | UI_CHANGED_CONTENT))
    for (bool& b : built_) b = false;
  ui_view_t::changed(what);
}

// Returns the previous state and sends no action. Turning on radio B beside A and C turns both
// off; those nested calls pass false, so they go no deeper.
bool ui_button_t::set_checked(bool on) {
  const bool was = checked_;
  checked_ = on;
  if (on && button_type == BUTTON_RADIO)
    if (ui_view_t* parent = parent_view())
      for (int i = 0; i < parent->view_count(); ++i) {
        auto* b = dynamic_cast<ui_button_t*>(parent->view_at(i));
        if (b && b != this && (b->view_flags & UI_VF_BUTTON) && b->button_type == BUTTON_RADIO) b->set_checked(false);
      }
  return was;
}

void ui_button_t::press() {
  switch (button_type) {
    case BUTTON_CHECK:
      set_checked(!checked_);
      break;
    case BUTTON_RADIO:
      set_checked(true);
      break;
    default:
      checked_ = false;
      break;
  }
  uint8_t state = checked_ ? 1 : 0;
  ui_act_param_t p;
  // The receiver gets the new state: 1 for a check button just turned on, 0 for normal and menu
  // buttons. p.data points at a local, so it is valid only during the call.
  p.word = state;
  p.data = &state;
  action(this, UI_ACT_PRESS, &p);
}
