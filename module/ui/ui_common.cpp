/*
 * Gives the plain view components a look by number, taken from template files, and a caption set
 * into it. Each class adds the look and caption fields to its base's fields; an edit marks a
 * change byte, and the next handler runs apply, which writes the template's texts into the base's
 * own fields, or built-in defaults where it has none. The base then reacts as to any other edit. A
 * template's size goes into the rectangle from changed. The list and the drop-down apply nothing
 * to themselves: they pass their look to common buttons and take over the size these get.
 */
#include "ui/ui_common.h"

#include <strings.h>

#include "base/engine_api.h"
#include "vx/text.h"

namespace {

const char default_material[] = "/materials/2d/uidefault.mat";

#define DEFAULT_LOOK(color) \
  "<img src=/materials/2d/uidefault.mat xscale=repeat yscale=repeat color=" color ">"
// The "%s" marks where look_text puts the caption. The knob and track defaults below have none, so
// a slider drawn from them shows no caption.
const char text_default[] = DEFAULT_LOOK("30ffffff") "<ret><align hstyle=center vstyle=center>\\y%s</align>";
const char button_n_default[] = DEFAULT_LOOK("30ffffff") "<ret><align hstyle=center vstyle=center>%s</align>";
const char button_s_default[] = DEFAULT_LOOK("3000ffff") "<ret><align hstyle=center vstyle=center>%s</align>";
const char button_d_default[] = DEFAULT_LOOK("30404040") "<ret><align hstyle=center vstyle=center>%s</align>";
const char button_p_default[] = DEFAULT_LOOK("3000ff00") "<ret><align hstyle=center vstyle=center>%s</align>";
#undef DEFAULT_LOOK
#define KNOB(color) "<img src=/materials/2d/uidefault.mat color=" color "><ret><offset hshift=4 vshift=4>X"
const char knob_n_default[] = KNOB("30ffffff");
const char knob_s_default[] = KNOB("3000ffff");
const char knob_p_default[] = KNOB("3000ff00");
const char knob_d_default[] = KNOB("30404040");
#undef KNOB
const char track_default[] = "<img src=/materials/2d/uidefault.mat xscale=repeat yscale=repeat color=30ff0000>";

const int phase0[] = {0};
const level_list_t common_init_list = {&entity_t::init_list, 1, phase0};
const level_list_t common_destroy_list = {&entity_t::destroy_list, 1, phase0};

// Each set is shared by the views of its kind and counted by use and leave. The list and the
// drop-down read the same file as the button, so that their look number means the same to the
// buttons they spawn.
template_class_t text_templates("/defs/ui/txt.def");
template_class_t button_templates("/defs/ui/btn.def");
template_class_t frame_templates("/defs/ui/frm.def");
template_class_t slider_templates("/defs/ui/sld.def");
template_class_t list_templates("/defs/ui/btn.def");
template_class_t dropdown_templates("/defs/ui/btn.def");

// The look field's record asks one of these for the names it accepts; the object is ignored, since
// the templates belong to the class and not to a view.
const evalue_enum_t* text_looks(const void*) { return text_templates.enumeration(); }
const evalue_enum_t* button_looks(const void*) { return button_templates.enumeration(); }
const evalue_enum_t* frame_looks(const void*) { return frame_templates.enumeration(); }
const evalue_enum_t* slider_looks(const void*) { return slider_templates.enumeration(); }
const evalue_enum_t* list_looks(const void*) { return list_templates.enumeration(); }
const evalue_enum_t* dropdown_looks(const void*) { return dropdown_templates.enumeration(); }

// Kept in the order of BUTTON_NORMAL to BUTTON_MENU, as the index of the matching name is stored
// as the button type.
const char* const button_type_names[] = {"normal", "check", "radio", "menu"};

// The key's text of the component's template with the caption, else the
// default with the caption in place of its "%s". In one kept buffer, which
// the field's editor copies from: a HUD text whose caption changes is made
// again without allocating.
const std::string& look_text(const ui_template_set_t& set, int look, const char* key, const std::string& caption,
                             const char* fallback) {
  // The next call overwrites this buffer, so a result must be used up before look_text runs again;
  // the callers pass it to set_through_field in the same statement.
  static std::string text;
  if (!set.lookup_into(look, key, caption.c_str(), text)) replace_first_s_into(fallback, caption, text);
  return text;
}

// The key's text without a caption, else the default.
std::string option_text(const ui_template_set_t& set, int look, const char* key, const char* fallback) {
  std::optional<std::string> v = set.lookup(look, key);
  return v ? *v : std::string(fallback);
}

// Through the field's own editor, so that the base sees the field change.
void set_through_field(entity_base_t* e, const char* name, const std::string& text) {
  // The editor reads the text by the field's kind, so numbers and booleans are passed as text too.
  // A refused value is reported, and the caller goes on with the rest of the look.
  if (!e->set_field(name, text.c_str()))
    vxapi::error("[ui] %s: the template gives \"%s\" a value it cannot take", e->get_name(), name);
}

}  // namespace

template_class_t& common_text_templates() { return text_templates; }
template_class_t& common_button_templates() { return button_templates; }
template_class_t& common_frame_templates() { return frame_templates; }
template_class_t& common_slider_templates() { return slider_templates; }
template_class_t& common_list_templates() { return list_templates; }
template_class_t& common_dropdown_templates() { return dropdown_templates; }

// Tells whether the look must be applied again, and clears both marks so that one edit counts
// once. A caption edit always counts; a look edit counts only with a new number: writing 2 over an
// applied 2 gives false, 3 gives true and is remembered.
bool common_look_t::take_change(int32_t look) {
  const bool edited = (caption_change & EV_CHANGED) || ((look_change & EV_CHANGED) && look != applied_look);
  caption_change &= static_cast<uint8_t>(~EV_CHANGED);
  look_change &= static_cast<uint8_t>(~EV_CHANGED);
  if (edited) applied_look = look;
  return edited;
}

// The flag ties each view to one count at most, so a second use does not raise it, and leave after
// an init that never came this far does not lower it.
void common_look_t::use(template_class_t& cls) {
  if (counted) return;
  counted = true;
  cls.acquire();
}

void common_look_t::leave(template_class_t& cls) {
  if (!counted) return;
  counted = false;
  cls.release();
}

// ---- field records ----

#define REDECLARED(cls, base_cls, field, before, kind, editor, bytes, deflt, change_byte) \
  const evalue_def_t cls::evd_##field##_again = {.prev = before,                          \
                                                 .name = #field,                          \
                                                 .def = deflt,                            \
                                                 .type = kind,                            \
                                                 .flags = EVF_REDECLARE,                  \
                                                 .size = bytes,                           \
                                                 .offset = VX_OFFSETOF(cls, field),       \
                                                 .change = change_byte,                   \
                                                 .me = &editor};
// All captions of a view share one change byte, so editing either caption of a button has its
// whole look applied again.
#define CAPTION(cls, field, before)                                                 \
  const evalue_def_t cls::evd_##field = {.prev = before,                            \
                                         .name = #field,                            \
                                         .type = EV_DSTRING,                        \
                                         .size = sizeof(std::string),               \
                                         .offset = VX_OFFSETOF(cls, field),         \
                                         .change = VX_OFFSETOF(cls, common_.caption_change), \
                                         .me = &me_dstring};
// This record is the last link of its class's chain, and the get_evalue_root methods return it; a
// field linked after it would have to be returned there instead.
#define LOOK(cls, before, fn)                                                      \
  const evalue_def_t cls::evd_look = {.prev = before,                              \
                                      .name = "look",                              \
                                      .type = EV_TENUM,                            \
                                      .size = 4,                                   \
                                      .offset = VX_OFFSETOF(cls, look),            \
                                      .change = VX_OFFSETOF(cls, common_.look_change), \
                                      .tenum = fn,                                 \
                                      .me = &me_tenum};

// The _again records describe members inherited from the base, chained after the base's records. A
// write by name thus lands in the very member the base draws from and marks the change byte named
// here.
REDECLARED(ui_common_text_t, ui_text_t, text, &ui_text_t::evd_text, EV_DSTRING, me_dstring, sizeof(std::string),
           nullptr, VX_OFFSETOF(ui_common_text_t, text_change_))
CAPTION(ui_common_text_t, value, &evd_text_again)
LOOK(ui_common_text_t, &evd_value, text_looks)

#define BUTTON_ZML(field, before, slot)                                                                             \
  REDECLARED(ui_common_button_t, ui_button_t, field, before, EV_DSTRING, me_dstring, sizeof(std::string), nullptr, \
             VX_OFFSETOF(ui_common_button_t, change_) + (slot))
BUTTON_ZML(n_zml, &ui_button_t::evd_button_type, 0)
BUTTON_ZML(s_zml, &evd_n_zml_again, 1)
BUTTON_ZML(s2_zml, &evd_s_zml_again, 2)
BUTTON_ZML(d_zml, &evd_s2_zml_again, 3)
BUTTON_ZML(p_zml, &evd_d_zml_again, 4)
#undef BUTTON_ZML
CAPTION(ui_common_button_t, value, &evd_p_zml_again)
CAPTION(ui_common_button_t, value2, &evd_value)
LOOK(ui_common_button_t, &evd_value2, button_looks)

namespace {
// A record keeps only the address of its default, so these values must last as long as the records
// do.
const uint32_t white = 0xFFFFFFFFu;
const bool yes = true;
}  // namespace

// The frame's fields share one change byte, so however many of them apply writes, they leave a
// single mark.
#define FRAME_FIELD(field, before, kind, editor, bytes, deflt)                                   \
  REDECLARED(ui_common_frame_t, ui_frame_t, field, before, kind, editor, bytes, deflt, \
             VX_OFFSETOF(ui_common_frame_t, fields_change_))
FRAME_FIELD(color, &ui_frame_t::evd_text, EV_U32, me_u32, 4, &white)
FRAME_FIELD(corner, &evd_color_again, EV_STRING, me_string, 64, nullptr)
FRAME_FIELD(inside, &evd_corner_again, EV_STRING, me_string, 64, nullptr)
FRAME_FIELD(inside_tile, &evd_inside_again, EV_BOOL, me_bool, 1, nullptr)
FRAME_FIELD(inside_inset, &evd_inside_tile_again, EV_BOOL, me_bool, 1, &yes)
FRAME_FIELD(vline, &evd_inside_inset_again, EV_STRING, me_string, 64, nullptr)
FRAME_FIELD(hline, &evd_vline_again, EV_STRING, me_string, 64, nullptr)
FRAME_FIELD(tile, &evd_hline_again, EV_BOOL, me_bool, 1, &yes)
FRAME_FIELD(text, &evd_tile_again, EV_DSTRING, me_dstring, sizeof(std::string), nullptr)
#undef FRAME_FIELD
CAPTION(ui_common_frame_t, value, &evd_text_again)
LOOK(ui_common_frame_t, &evd_value, frame_looks)

#define SLIDER_TEXT(field, before, change_byte)                                                                 \
  REDECLARED(ui_common_slider_t, ui_slider_t, field, before, EV_DSTRING, me_dstring, sizeof(std::string), nullptr, \
             change_byte)
SLIDER_TEXT(n_background, &ui_slider_t::evd_margin, VX_OFFSETOF(ui_common_slider_t, background_change_))
SLIDER_TEXT(d_background, &evd_n_background_again, VX_OFFSETOF(ui_common_slider_t, background_change_))
SLIDER_TEXT(s_zml, &evd_d_background_again, VX_OFFSETOF(ui_common_slider_t, zml_change_) + 1)
SLIDER_TEXT(n_zml, &evd_s_zml_again, VX_OFFSETOF(ui_common_slider_t, zml_change_) + 0)
SLIDER_TEXT(p_zml, &evd_n_zml_again, VX_OFFSETOF(ui_common_slider_t, zml_change_) + 3)
SLIDER_TEXT(d_zml, &evd_p_zml_again, VX_OFFSETOF(ui_common_slider_t, zml_change_) + 2)
#undef SLIDER_TEXT
REDECLARED(ui_common_slider_t, ui_slider_t, margin, &evd_d_zml_again, EV_INT, me_int, 4, nullptr,
           VX_OFFSETOF(ui_common_slider_t, margin_change_))
CAPTION(ui_common_slider_t, value, &evd_margin_again)
LOOK(ui_common_slider_t, &evd_value, slider_looks)

#define OWNER_FORMAT(cls, base_cls, field, before, change_byte)                                         \
  REDECLARED(cls, base_cls, field, before, EV_DSTRING, me_dstring, sizeof(std::string), "%s", \
             VX_OFFSETOF(cls, change_byte))
OWNER_FORMAT(ui_common_list_t, ui_list_t, n_zml, &ui_list_t::evd_items, rows_change_)
OWNER_FORMAT(ui_common_list_t, ui_list_t, s_zml, &evd_n_zml_again, rows_change_)
OWNER_FORMAT(ui_common_list_t, ui_list_t, d_zml, &evd_s_zml_again, rows_change_)
OWNER_FORMAT(ui_common_list_t, ui_list_t, p_zml, &evd_d_zml_again, rows_change_)
LOOK(ui_common_list_t, &evd_p_zml_again, list_looks)
OWNER_FORMAT(ui_common_dropdown_t, ui_dropdown_t, n_zml, &ui_dropdown_t::evd_d_zml, formats_change_)
OWNER_FORMAT(ui_common_dropdown_t, ui_dropdown_t, s_zml, &evd_n_zml_again, formats_change_)
OWNER_FORMAT(ui_common_dropdown_t, ui_dropdown_t, d_zml, &evd_s_zml_again, formats_change_)
OWNER_FORMAT(ui_common_dropdown_t, ui_dropdown_t, p_zml, &evd_d_zml_again, formats_change_)
LOOK(ui_common_dropdown_t, &evd_p_zml_again, dropdown_looks)
#undef OWNER_FORMAT

#undef LOOK
#undef CAPTION
#undef REDECLARED

// ---- the text ----

ui_common_text_t::ui_common_text_t() = default;

const evalue_def_t* ui_common_text_t::get_evalue_root() const { return &evd_look; }
const level_list_t* ui_common_text_t::get_init_list() const { return &common_init_list; }
const level_list_t* ui_common_text_t::get_destroy_list() const { return &common_destroy_list; }

int ui_common_text_t::init(int code) {
  const int r = ui_text_t::init(code);
  // The templates are acquired and applied only if the base came up, since apply writes into the
  // base's fields. The other common views start in the same way.
  if (code == 0 && r == 0) {
    common_.use(text_templates);
    apply();
  }
  return r;
}

void ui_common_text_t::destroy(int code) {
  // The templates are given back before the base goes; nothing happens here if init failed before
  // acquiring them.
  if (code == 0) common_.leave(text_templates);
  ui_text_t::destroy(code);
}

void ui_common_text_t::apply() {
  const ui_template_set_t& set = text_templates.set();
  // The size is stored before changed is called, because changed reads it to set the rectangle.
  // Without a size in the template the view keeps the rectangle it was given.
  common_.size = template_size(set, look, false);
  if (common_.size && apply_size_flags(this, *common_.size)) changed(UI_CHANGED_RECT);
  set_through_field(this, "text", look_text(set, look, "text", value, text_default));
}

void ui_common_text_t::handler() {
  // Applying before the base's step lets the base meet the new text in the same step rather than
  // one later.
  if (common_.take_change(look)) apply();
  ui_text_t::handler();
}

void ui_common_text_t::changed(uint32_t what) {
  // The template's size goes into the rectangle first, so that the base works with the final one.
  if ((what & UI_CHANGED_RECT) && common_.size) apply_size_rect(this, *common_.size);
  ui_text_t::changed(what);
}

bool ui_common_text_t::get_bounds(r_context_t* context, ui_rect_t* out) {
  // The bounds may be asked for between an edit and the next step, and would then belong to the
  // old text. Since take_change clears the marks, the handler does not apply the same edit again.
  if (common_.take_change(look)) apply();
  return ui_text_t::get_bounds(context, out);
}

// ---- the button ----

ui_common_button_t::ui_common_button_t() = default;

const evalue_def_t* ui_common_button_t::get_evalue_root() const { return &evd_look; }
const level_list_t* ui_common_button_t::get_init_list() const { return &common_init_list; }
const level_list_t* ui_common_button_t::get_destroy_list() const { return &common_destroy_list; }

int ui_common_button_t::init(int code) {
  const int r = ui_button_t::init(code);
  if (code == 0 && r == 0) {
    common_.use(button_templates);
    apply();
  }
  return r;
}

void ui_common_button_t::destroy(int code) {
  if (code == 0) common_.leave(button_templates);
  ui_button_t::destroy(code);
}

// Writes the template's size, type and texts into the button. The type has to be settled before
// the texts, because it decides which caption the checked and pressed texts get.
void ui_common_button_t::apply() {
  const ui_template_set_t& set = button_templates.set();
  common_.size = template_size(set, look, true);
  if (common_.size) {
    // A new rectangle and a new area are gathered into one call, so the base reacts once. The
    // rectangle is reported only when the size flags differ, the area whenever the template has
    // one.
    uint32_t what = apply_size_flags(this, *common_.size) ? uint32_t{UI_CHANGED_RECT} : 0u;
    if (common_.size->has_area) what |= UI_CHANGED_AREA;
    if (what) changed(what);
  }
  // Case does not matter. A name that is not in the table, or no "type" at all, leaves the button
  // type as it was.
  if (std::optional<std::string> type = set.lookup(look, "type"))
    for (int i = 0; i < 4; ++i)
      if (strcasecmp(type->c_str(), button_type_names[i]) == 0) button_type = i;
  set_through_field(this, "n_zml", look_text(set, look, "n_zml", value, button_n_default));
  set_through_field(this, "s_zml", look_text(set, look, "s_zml", value, button_s_default));
  set_through_field(this, "d_zml", look_text(set, look, "d_zml", value, button_d_default));
  // A check box shows its second caption checked; a radio button its one caption.
  if (button_type == BUTTON_CHECK || button_type == BUTTON_RADIO) {
    // With type "check", value "Off" and value2 "On", the normal, focused and disabled texts say
    // "Off" while s2_zml and p_zml say "On"; a radio button would say "Off" in all five.
    const std::string& checked = button_type == BUTTON_CHECK ? value2 : value;
    set_through_field(this, "s2_zml", look_text(set, look, "s2_zml", checked, button_s_default));
    set_through_field(this, "p_zml", look_text(set, look, "p_zml", checked, button_p_default));
  } else {
    // Other buttons leave s2_zml untouched, and their p_zml carries the first caption.
    set_through_field(this, "p_zml", look_text(set, look, "p_zml", value, button_p_default));
  }
}

void ui_common_button_t::handler() {
  if (common_.take_change(look)) apply();
  ui_button_t::handler();
}

// A new rectangle sets the area offsets again as well, while a new area leaves the rectangle
// alone. Both are done before the base is told, so it sees final values.
void ui_common_button_t::changed(uint32_t what) {
  if (common_.size) {
    if (what & UI_CHANGED_RECT) apply_size_rect(this, *common_.size);
    if (what & (UI_CHANGED_RECT | UI_CHANGED_AREA)) apply_area_offsets(this, *common_.size);
  }
  ui_button_t::changed(what);
}

// ---- the frame ----

ui_common_frame_t::ui_common_frame_t() = default;

const evalue_def_t* ui_common_frame_t::get_evalue_root() const { return &evd_look; }
const level_list_t* ui_common_frame_t::get_init_list() const { return &common_init_list; }
const level_list_t* ui_common_frame_t::get_destroy_list() const { return &common_destroy_list; }

int ui_common_frame_t::init(int code) {
  const int r = ui_frame_t::init(code);
  if (code == 0 && r == 0) {
    common_.use(frame_templates);
    apply();
  }
  return r;
}

void ui_common_frame_t::destroy(int code) {
  if (code == 0) common_.leave(frame_templates);
  ui_frame_t::destroy(code);
}

// Writes each option of the frame, the template's or a default. The defaults are written too, so
// that nothing of the previous look stays behind when the new one leaves an option out; only the
// colour keeps its old value then.
void ui_common_frame_t::apply() {
  const ui_template_set_t& set = frame_templates.set();
  common_.size = template_size(set, look, false);
  if (common_.size && apply_size_flags(this, *common_.size)) changed(UI_CHANGED_RECT);
  if (std::optional<std::string> c = set.lookup(look, "color")) {
    // The colour is converted by v_atoi and stored directly, past the field's editor, so no change
    // byte is marked and the base must be told of it by hand.
    color = static_cast<uint32_t>(v_atoi(c->c_str()));
    changed(UI_CHANGED_CONTENT);
  }
  set_through_field(this, "corner", option_text(set, look, "corner", default_material));
  // Without a template value the inside material is cleared, whereas the corners and lines fall
  // back to the default material.
  set_through_field(this, "inside", option_text(set, look, "inside", ""));
  set_through_field(this, "hline", option_text(set, look, "hline", default_material));
  set_through_field(this, "vline", option_text(set, look, "vline", default_material));
  // The default here is "false", although the field's own record starts with true: applying a look
  // without this option turns tiling off.
  set_through_field(this, "tile", option_text(set, look, "tile", "false"));
  set_through_field(this, "inside_tile", option_text(set, look, "inside_tile", "false"));
  set_through_field(this, "inside_inset", option_text(set, look, "inside_inset", "true"));
  // There is no default text: without a "text" in the template the frame shows none, even if it
  // has a caption.
  set_through_field(this, "text", set.lookup(look, "text", value.c_str()).value_or(std::string()));
}

void ui_common_frame_t::handler() {
  if (common_.take_change(look)) apply();
  ui_frame_t::handler();
}

void ui_common_frame_t::changed(uint32_t what) {
  if ((what & UI_CHANGED_RECT) && common_.size) apply_size_rect(this, *common_.size);
  ui_frame_t::changed(what);
}

// ---- the slider ----

ui_common_slider_t::ui_common_slider_t() = default;

const evalue_def_t* ui_common_slider_t::get_evalue_root() const { return &evd_look; }
const level_list_t* ui_common_slider_t::get_init_list() const { return &common_init_list; }
const level_list_t* ui_common_slider_t::get_destroy_list() const { return &common_destroy_list; }

int ui_common_slider_t::init(int code) {
  const int r = ui_slider_t::init(code);
  if (code == 0 && r == 0) {
    common_.use(slider_templates);
    apply();
  }
  return r;
}

void ui_common_slider_t::destroy(int code) {
  if (code == 0) common_.leave(slider_templates);
  ui_slider_t::destroy(code);
}

// Each text of a slider exists twice in the template, for the two directions, and the shape of the
// rectangle chooses between them. No size is read from the template, unlike in the other looks.
void ui_common_slider_t::apply() {
  const ui_template_set_t& set = slider_templates.set();
  // The larger side gives the direction: 20 wide and 200 high is "_vert", 200 by 20 is "_horiz",
  // and a square counts as horizontal.
  const std::string suffix = rect.x1 - rect.x0 < rect.y0 - rect.y1 ? "_vert" : "_horiz";
  const struct {
    const char* field;
    const char* fallback;
  } keys[] = {{"n_zml", knob_n_default},        {"s_zml", knob_s_default},        {"p_zml", knob_p_default},
              {"d_zml", knob_d_default},        {"n_background", track_default}, {"d_background", track_default},
              {"margin", "0"}};
  // The suffix goes only onto the template key, not onto the field: "margin" is filled from
  // "margin_horiz" or "margin_vert", and from "0" if that is missing.
  for (const auto& k : keys)
    set_through_field(this, k.field, look_text(set, look, (k.field + suffix).c_str(), value, k.fallback));
}

void ui_common_slider_t::handler() {
  if (common_.take_change(look)) apply();
  ui_slider_t::handler();
}

void ui_common_slider_t::changed(uint32_t what) {
  // A new rectangle may have turned the slider from one direction to the other, so the texts are
  // chosen again before the base acts on it.
  if (what & UI_CHANGED_RECT) apply();
  ui_slider_t::changed(what);
}

// ---- the list and the drop-down: their rows and button are common buttons ----

namespace {

// A common button of the owner's look.
c_item_t* spawn_common_button(int look, bool check) {
  c_item_t* item = ui_spawn_ci("ui.comp.common.button");
  // If the spawn gave no common button, the cast gives null and the item is returned as it is.
  if (auto* b = dynamic_cast<ui_common_button_t*>(entity_of_item(item))) {
    // Going through the field marks the look as changed, so the button applies its template at its
    // own next step, or earlier if its owner calls apply.
    set_through_field(b, "look", std::to_string(look));
    // Only a starting value: a "type" in the button's template replaces it when the template is
    // applied.
    if (check) b->button_type = BUTTON_CHECK;
  }
  return item;
}

// Both captions get the same text, so a check box reads the same checked and unchecked. If the
// button were not a common one, these fields would be missing and set_through_field would report
// it.
void caption_button(ui_button_t* button, const std::string& caption) {
  set_through_field(button, "value", caption);
  set_through_field(button, "value2", caption);
}

}  // namespace

// Marked from the start, so the first handler hands out the look and takes the size from a row
// without an edit having happened. That is why init only acquires the templates and applies
// nothing.
ui_common_list_t::ui_common_list_t() { common_.look_change |= EV_CHANGED; }

const evalue_def_t* ui_common_list_t::get_evalue_root() const { return &evd_look; }
const level_list_t* ui_common_list_t::get_init_list() const { return &common_init_list; }
const level_list_t* ui_common_list_t::get_destroy_list() const { return &common_destroy_list; }

int ui_common_list_t::init(int code) {
  const int r = ui_list_t::init(code);
  if (code == 0 && r == 0) common_.use(list_templates);
  return r;
}

void ui_common_list_t::destroy(int code) {
  if (code == 0) common_.leave(list_templates);
  ui_list_t::destroy(code);
}

// A new row starts with the list's current look; a later change of look reaches it through
// handler.
c_item_t* ui_common_list_t::spawn_item() { return spawn_common_button(look, false); }

// The row gets only its caption here; its markup comes from the button templates when it applies
// its own look.
void ui_common_list_t::set_item_markup(ui_button_t* button, const std::string& caption) {
  caption_button(button, caption);
}

void ui_common_list_t::handler() {
  // The mark is read directly and not by take_change, so writing the same look number again also
  // renews the rows. The value is kept because both halves of the step, before and after the
  // base's handler, depend on it.
  const bool look_changed = common_.look_change & EV_CHANGED;
  if (look_changed) {
    // The rows that exist get the new look by their field and are laid out again before the base's
    // step.
    for (int k = 0; k < row_button_count(); ++k)
      if (ui_button_t* b = row_button(k)) set_through_field(b, "look", std::to_string(look));
    layout(true);
  }
  ui_list_t::handler();
  if (!look_changed) return;
  // Cleared only now, after the base's handler, and also when there are no rows.
  common_.look_change &= static_cast<uint8_t>(~EV_CHANGED);
  if (row_count() == 0) return;
  // The rows take their template's size.
  if (ui_button_t* first = row_button(0)) {
    // Its template first, which the button would take at its own step.
    if (auto* cb = dynamic_cast<ui_common_button_t*>(first)) cb->apply();
    // The first row stands for all of them: its width and height become the item size, each only
    // if the button's flags do not say that it has none.
    if (!(first->size_flags & UI_SIZE_NO_WIDTH))
      set_through_field(this, "item_width", std::to_string(first->rect.x1 - first->rect.x0));
    // The height is y0 - y1, since y0 is the upper edge and the larger number.
    if (!(first->size_flags & UI_SIZE_NO_HEIGHT))
      set_through_field(this, "item_height", std::to_string(first->rect.y0 - first->rect.y1));
    // Writing the item size may have marked the layout as changed. The layout is done right here,
    // so the mark is dropped to keep the next step from doing it a second time.
    layout_change_ &= static_cast<uint8_t>(~EV_CHANGED);
    layout(true);
  }
}

// As with the list, the mark makes the first handler take the button's size without an edit.
ui_common_dropdown_t::ui_common_dropdown_t() { common_.look_change |= EV_CHANGED; }

const evalue_def_t* ui_common_dropdown_t::get_evalue_root() const { return &evd_look; }
const level_list_t* ui_common_dropdown_t::get_init_list() const { return &common_init_list; }
const level_list_t* ui_common_dropdown_t::get_destroy_list() const { return &common_destroy_list; }

int ui_common_dropdown_t::init(int code) {
  const int r = ui_dropdown_t::init(code);
  if (code == 0 && r == 0) common_.use(dropdown_templates);
  return r;
}

void ui_common_dropdown_t::destroy(int code) {
  if (code == 0) common_.leave(dropdown_templates);
  ui_dropdown_t::destroy(code);
}

// The button is a check box unless its template names another type.
c_item_t* ui_common_dropdown_t::spawn_drop_button() { return spawn_common_button(look, true); }

void ui_common_dropdown_t::set_button_markup(ui_button_t* button, const std::string& caption) {
  caption_button(button, caption);
}

void ui_common_dropdown_t::handler() {
  const bool look_changed = common_.look_change & EV_CHANGED;
  // The button gets the look before the base's step. If there is none yet, the code after that
  // step looks for it again.
  if (look_changed)
    if (ui_button_t* b = drop_button()) set_through_field(b, "look", std::to_string(look));
  ui_dropdown_t::handler();
  if (!look_changed) return;
  common_.look_change &= static_cast<uint8_t>(~EV_CHANGED);
  ui_button_t* b = drop_button();
  if (!b) return;
  // The button would apply its look only at its own step; doing it now gives it its final flags
  // and rectangle, which are copied next.
  if (auto* cb = dynamic_cast<ui_common_button_t*>(b)) cb->apply();
  // The drop-down takes over the button's flags even when neither side is copied below.
  size_flags = b->size_flags;
  bool sized = false;
  if (!(b->size_flags & UI_SIZE_NO_WIDTH)) {
    // The left edge stays and the right one moves.
    rect.x1 = rect.x0 + (b->rect.x1 - b->rect.x0);
    sized = true;
  }
  if (!(b->size_flags & UI_SIZE_NO_HEIGHT)) {
    // The lower edge stays and the upper one moves. From x0 10 and y1 50, a button 120 wide and 24
    // high gives x1 130 and y0 74.
    rect.y0 = rect.y1 + (b->rect.y0 - b->rect.y1);
    sized = true;
  }
  // Reported once, after both sides are set, so that no one sees a rectangle with only its width
  // renewed.
  if (sized) changed(UI_CHANGED_RECT);
}
