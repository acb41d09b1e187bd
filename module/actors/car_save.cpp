// The player's truck's section of a saved game with its HUD's inside, and
// the step after a load that brings the HUD, the cabin and the world in
// line. A load reads into staged copies; nothing live changes until the
// save driver has read every section cleanly.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "actors/car_actor.h"
#include "actors/car_hud.h"
#include "actors/car_saved.h"
#include "actors/environment/environment.h"
#include "actors/traffic/traffic.h"
#include "base/bridge_registry.h"
#include "base/engine_api.h"
#include "base/item_lock.h"
#include "base/truck_model.h"
#include "vx/zsm.h"

namespace {

// Field by field into the file, little-endian.
struct put_t {
  save_writer_t& w;
  // A flag takes four bytes in the file, so get_t::flag has to read a full word too.
  void flag(bool v) { w.write_u32(v ? 1u : 0u); }
  void i32(int32_t v) { w.write_i32(v); }
  void u32(uint32_t v) { w.write_u32(v); }
  void f32(float v) { w.write_float(v); }
  void vec(const orvex::vec_t& v) { f32(v.x), f32(v.y), f32(v.z); }
  void quat(const orvex::quat_t& q) { f32(q.w), f32(q.x), f32(q.y), f32(q.z); }
  // A line's bytes after its terminator go out as zeros: no stale text in a save.
  void line(const char* text, uint32_t size) {
    // `size` must lie between 1 and MESSAGE_BYTES. At most size - 1 bytes are copied, so even a
    // full line goes out with a terminator.
    char out[car_hud_t::MESSAGE_BYTES] = {};
    std::memcpy(out, text, strnlen(text, size - 1));
    w.write_bytes(out, size);
  }
};

// Field by field out of the file; a short read sticks in the reader and
// every float read is checked to be a number.
struct get_t {
  save_reader_t& r;
  // Once false it stays false: a single NaN or infinity marks the section, and reading goes on so
  // that the fault is judged once at the end.
  bool finite = true;
  void flag(bool& v) {
    uint32_t u = 0;
    r.read_u32(u);
    v = u != 0;
  }
  void i32(int32_t& v) { r.read_i32(v); }
  void u32(uint32_t& v) { r.read_u32(v); }
  void f32(float& v) {
    r.read_float(v);
    finite = finite && std::isfinite(v);
  }
  void vec(orvex::vec_t& v) { f32(v.x), f32(v.y), f32(v.z); }
  void quat(orvex::quat_t& q) { f32(q.w), f32(q.x), f32(q.y), f32(q.z); }
  void line(char* text, uint32_t size) {
    r.read_bytes(text, size);
    // The file may hold a line without a terminator, so the last byte is given up to supply one.
    text[size - 1] = '\0';
  }
};

// The truck's words after its tag and before the pending ticket, in file order.
template <class Io, class S>
void car_fields(Io& io, S& s) {
  // One list serves both directions, with put_t writing and get_t reading, so the two cannot drift
  // apart in order or width. Inserting, removing or moving a field breaks existing saves.
  io.flag(s.instruments_shown), io.flag(s.view_clear), io.flag(s.left_blinker), io.flag(s.right_blinker);
  io.flag(s.auto_blinker), io.flag(s.hazard_lights), io.flag(s.camera_reset), io.flag(s.reserved_byte);
  io.flag(s.handbrake), io.flag(s.overturned), io.flag(s.cruise_control);
  // Cruise control a second time; read back and ignored.
  bool again = s.cruise_control;
  io.flag(again);
  io.i32(s.hud_mode), io.i32(s.camera_mode);
  io.f32(s.pull_in_max), io.f32(s.blink_timer), io.f32(s.overhead_trailer_offset), io.f32(s.overhead_gear_offset);
  io.vec(s.camera_heading);
  io.f32(s.auto_camera_distance_target), io.f32(s.auto_camera_yaw_target);
  io.f32(s.auto_camera_yaw), io.f32(s.auto_camera_distance);
  io.vec(s.orbit);
  io.f32(s.wiper_angle), io.f32(s.wiper_direction), io.i32(s.wiper_state);
  for (auto& w : s.reserved_words) io.i32(w);
  io.f32(s.engine_fade), io.f32(s.tyre_mark_distance), io.i32(s.tyre_mark_ring);
  for (auto& p : s.placement_history) io.vec(p.position), io.quat(p.orientation);
  io.i32(s.placement_history_index);
  io.f32(s.airbrake_timer), io.f32(s.cabin_yaw), io.f32(s.rpm_needle), io.f32(s.speed_needle);
  io.f32(s.cruise_needle), io.f32(s.brake_gauge), io.f32(s.wrong_way_timer), io.f32(s.pull_in);
  io.f32(s.left_mirror_yaw), io.f32(s.right_mirror_yaw), io.f32(s.cruise_speed);
  io.i32(s.light_bits);
  io.f32(s.damage), io.f32(s.fuel);
  io.vec(s.truck_safe.position), io.quat(s.truck_safe.orientation);
  io.vec(s.trailer_safe.position), io.quat(s.trailer_safe.orientation);
}

// The same fields from the truck into its staged copy or back.
template <class To, class From>
void copy_car_fields(To& t, const From& f) {
  // Saving copies from the truck to the staged struct and applying copies back, so a new field has
  // to be added here as well as in car_fields. The pending ticket is absent because it comes from
  // the police, not from the truck.
  t.instruments_shown = f.instruments_shown, t.view_clear = f.view_clear, t.left_blinker = f.left_blinker;
  t.right_blinker = f.right_blinker, t.auto_blinker = f.auto_blinker, t.hazard_lights = f.hazard_lights;
  t.camera_reset = f.camera_reset, t.reserved_byte = f.reserved_byte, t.handbrake = f.handbrake;
  t.overturned = f.overturned, t.cruise_control = f.cruise_control;
  t.hud_mode = f.hud_mode, t.camera_mode = f.camera_mode, t.pull_in_max = f.pull_in_max;
  t.blink_timer = f.blink_timer, t.overhead_trailer_offset = f.overhead_trailer_offset;
  t.overhead_gear_offset = f.overhead_gear_offset, t.camera_heading = f.camera_heading;
  t.auto_camera_distance_target = f.auto_camera_distance_target, t.auto_camera_yaw_target = f.auto_camera_yaw_target;
  t.auto_camera_yaw = f.auto_camera_yaw, t.auto_camera_distance = f.auto_camera_distance, t.orbit = f.orbit;
  t.wiper_angle = f.wiper_angle, t.wiper_direction = f.wiper_direction, t.wiper_state = f.wiper_state;
  std::copy(std::begin(f.reserved_words), std::end(f.reserved_words), std::begin(t.reserved_words));
  t.engine_fade = f.engine_fade, t.tyre_mark_distance = f.tyre_mark_distance, t.tyre_mark_ring = f.tyre_mark_ring;
  std::copy(std::begin(f.placement_history), std::end(f.placement_history), std::begin(t.placement_history));
  t.placement_history_index = f.placement_history_index;
  t.airbrake_timer = f.airbrake_timer, t.cabin_yaw = f.cabin_yaw, t.rpm_needle = f.rpm_needle;
  t.speed_needle = f.speed_needle, t.cruise_needle = f.cruise_needle, t.brake_gauge = f.brake_gauge;
  t.wrong_way_timer = f.wrong_way_timer, t.pull_in = f.pull_in, t.left_mirror_yaw = f.left_mirror_yaw;
  t.right_mirror_yaw = f.right_mirror_yaw, t.cruise_speed = f.cruise_speed;
  // The truck keeps its lamps in a byte.
  t.light_bits = static_cast<decltype(t.light_bits)>(f.light_bits & 0xFF);
  t.damage = f.damage, t.fuel = f.fuel, t.truck_safe = f.truck_safe, t.trailer_safe = f.trailer_safe;
}

// The HUD's words after its tag, in file order.
template <class Io, class S>
void hud_fields(Io& io, S& s) {
  // Has the same double role as car_fields. The message lines take their full fixed width, so a
  // short text does not move the words behind it.
  io.u32(s.light_bits_shown), io.u32(s.clock_minutes), io.f32(s.centre_text_timer);
  io.flag(s.falling_asleep), io.i32(s.eye_level_shown), io.f32(s.eye_blink_phase), io.f32(s.asleep_timer);
  io.i32(s.cb_menu_page), io.i32(s.cb_menu_key), io.i32(s.answer_kind), io.i32(s.action), io.i32(s.question);
  io.i32(s.comment_index), io.f32(s.cb_exchange_timer), io.f32(s.chatter_cooldown);
  for (auto& l : s.message_lines) io.line(l, car_hud_t::MESSAGE_BYTES);
  io.f32(s.message_timer), io.f32(s.panel_slide);
}

template <class To, class From>
void copy_hud_fields(To& t, const From& f) {
  // This list has to match hud_fields: a field left out here would be read from the file and then
  // lost.
  t.light_bits_shown = f.light_bits_shown, t.clock_minutes = f.clock_minutes;
  t.centre_text_timer = f.centre_text_timer, t.falling_asleep = f.falling_asleep;
  t.eye_level_shown = f.eye_level_shown, t.eye_blink_phase = f.eye_blink_phase, t.asleep_timer = f.asleep_timer;
  t.cb_menu_page = f.cb_menu_page, t.cb_menu_key = f.cb_menu_key, t.answer_kind = f.answer_kind;
  t.action = f.action, t.question = f.question, t.comment_index = f.comment_index;
  t.cb_exchange_timer = f.cb_exchange_timer, t.chatter_cooldown = f.chatter_cooldown;
  // The raw copy relies on both sides declaring message_lines with the same dimensions.
  std::memcpy(t.message_lines, f.message_lines, sizeof t.message_lines);
  t.message_timer = f.message_timer, t.panel_slide = f.panel_slide;
}

bool in_range(int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; }

// Why a read section cannot be taken, or null.
const char* car_fault(const save_reader_t& in, bool finite, const car_saved_t& s) {
  // A short read is tested first, since fields beyond the break hold no saved value and would give
  // a misleading reason.
  if (!in.ok()) return "the section is cut short";
  if (!finite) return "a value is not a number";
  // A load is refused here, before the copy reaches the truck, so live fields do not receive an
  // index or mode outside these limits.
  if (!in_range(s.placement_history_index, 0, 14)) return "the placement history index is not 0 .. 14";
  if (!in_range(s.tyre_mark_ring, 0, vehicle_t::TYRE_MARKS - 1)) return "the tyre-mark index is not 0 .. 255";
  if (!in_range(s.camera_mode, 1, 15)) return "the camera mode is not 1 .. 15";
  if (!in_range(s.hud_mode, 0, 2)) return "the HUD mode is not 0 .. 2";
  if (!in_range(s.wiper_state, 1, 3)) return "the wiper state is not 1 .. 3";
  // Offence -1 means no ticket, and its fine is then ignored: -1 with a fine of -50 passes, while
  // 3 with -50 is refused.
  if (!in_range(s.offence, -1, 255) || (s.offence != -1 && s.fine < 0)) return "the pending police fine is not one";
  return nullptr;
}

const char* hud_fault(const save_reader_t& in, bool finite, const car_hud_t::saved_t& s) {
  if (!in.ok()) return "the section is cut short";
  if (!finite) return "a value is not a number";
  if (!in_range(s.eye_level_shown, -1, 3)) return "the eye level is not -1 .. 3";
  // Page and key index the CB radio's table of 8 x 8.
  if (!in_range(s.cb_menu_page, 0, CB_PAGES - 1) || !in_range(s.cb_menu_key, 0, CB_KEYS - 1))
    return "the CB page or key is not 0 .. 7";
  // The comment index has no upper limit because pick_line merely compares it with the drawn
  // index; one past the end excludes nothing.
  if (!in_range(s.answer_kind, 0, 2) || !in_range(s.action, 0, 3) || !in_range(s.question, 0, 3) ||
      s.comment_index < -1)
    return "a CB exchange word is out of its range";
  return nullptr;
}

orvex::quat_t about_y(float degrees) {
  orvex::quat_t q;
  q.set_ypr(0.0f, degrees, 0.0f);
  return q;
}

void turn_bone(c_item_t* model, int bone, float degrees) {
  // A missing model or a negative bone index is skipped, so after_load needs no test of its own
  // for each needle.
  if (!model || bone < 0) return;
  orvex::quat_t q;
  q.set(orvex::vec_t(-1.0f, 0.0f, 0.0f), degrees);
  vxapi::zsm_bone_set_ext_rot(model, bone, &q);
}

}  // namespace

// ---- the HUD ----

car_hud_t::~car_hud_t() = default;

bool car_hud_t::save(save_writer_t& out) const {
  out.write_tag(save_tag_car_hud);
  put_t io{out};
  // The HUD serves directly as the source, because hud_fields relies on member names that it
  // shares with saved_t.
  hud_fields(io, *this);
  return out.ok();
}

bool car_hud_t::load(save_reader_t& in) {
  // Dropped first, so that a failed load cannot leave an earlier stage behind for apply_loaded.
  staged_.reset();
  if (!in.expect_tag(save_tag_car_hud)) {
    vxapi::error("Car actor hud header not found ! Save file corrupted.");
    return false;
  }
  auto s = std::make_unique<saved_t>();
  get_t io{in};
  hud_fields(io, *s);
  if (const char* fault = hud_fault(in, io.finite, *s)) {
    vxapi::error("Car actor hud section refused: %s. Save file corrupted.", fault);
    return false;
  }
  staged_ = std::move(s);
  return true;
}

void car_hud_t::apply_loaded() {
  if (!staged_) return;
  // Moving the stage out makes a second call do nothing.
  const std::unique_ptr<saved_t> s = std::move(staged_);
  // A loaded HUD has its CB menu closed, with the saved page and key.
  if (cb_menu_open) cb_question_menu(false);
  // This has to follow the closing of the menu, which resets the page and key to 0 and would wipe
  // the saved ones.
  copy_hud_fields(*this, *s);
  // The copy has just recorded the saved level as already shown; -1 takes that back before
  // set_eye_level is given the level.
  eye_level_shown = -1;
  set_eye_level(s->eye_level_shown);
}

void car_hud_t::discard_loaded() { staged_.reset(); }

void car_hud_t::refresh_after_load() {
  if (panel_slide > 0.0f || message_timer > 0.0f) render_messages();
  // These fields record what the HUD last displayed. The loaded values describe the display at the
  // time of the save, so they are cleared rather than taken as the present state.
  light_bits_shown = 0;
  clock_minutes = 0;
  clock_shown = false;
  show_center_text(nullptr);
  show_pause(false);
}

// ---- the truck ----

bool car_actor_t::save(save_writer_t& out) {
  car_saved_t s;
  copy_car_fields(s, *this);
  out.write_tag(save_tag_car);
  put_t io{out};
  car_fields(io, s);
  // Two words are written even without a ticket, -1 and 0, so the HUD section starts at a fixed
  // distance from the truck's tag.
  pending_ticket(&s.offence, &s.fine);
  io.i32(s.offence), io.i32(s.fine);
  // The result needs no check of its own: the HUD writes to the same writer, whose state is
  // returned below.
  if (hud_) hud_->save(out);
  return out.ok();
}

// Fills the stage and touches no live field of the truck. The HUD's section follows directly in
// the file, so it is read once the truck's has been accepted. The truck's stage is set last: a
// failure in either part leaves it empty, and apply then does nothing.
bool car_actor_t::load(save_reader_t& in, uint32_t /*version*/) {
  discard();
  if (!in.expect_tag(save_tag_car)) {
    vxapi::error("Car actor header not found ! Save file corrupted.");
    return false;
  }
  auto s = std::make_unique<car_saved_t>();
  get_t io{in};
  car_fields(io, *s);
  io.i32(s->offence), io.i32(s->fine);
  if (const char* fault = car_fault(in, io.finite, *s)) {
    vxapi::error("Car actor section refused: %s. Save file corrupted.", fault);
    return false;
  }
  // A HUD section that fails fails the truck's.
  if (hud_ && !hud_->load(in)) return false;
  staged_ = std::move(s);
  return true;
}

void car_actor_t::discard() {
  staged_.reset();
  if (hud_) hud_->discard_loaded();
}

void car_actor_t::apply() {
  if (!staged_) return;
  const std::unique_ptr<car_saved_t> s = std::move(staged_);
  // The copy has to come before the ticket is charged: police_penalty_message stores camera_mode
  // for the return from the roadside view, and that must be the loaded mode.
  copy_car_fields(*this, *s);
  if (hud_) hud_->apply_loaded();
  // Paid only now that the whole file has read cleanly.
  if (s->offence != -1) charge_saved_ticket(s->offence, s->fine);
}

// Expects apply to have run, since it pushes the loaded fields to the HUD and rebuilds what
// follows from them: needles, interior, rain and mirrors.
void car_actor_t::after_load() {
  show_center_text(nullptr);
  stop_jake_sound();
  if (hud_) {
    hud_->refresh_after_load();
    refresh_hud_gauges();
    hud_->show_instruments(instruments_shown);
    hud_->set_lights(light_bits);
    // Converts hundredths of a metre per second to miles per hour: 2500 is 25 metres per second,
    // or about 55.9 mph.
    hud_->set_cruise_speed(cruise_control ? cruise_speed * 0.01f * 0.0006213711f * 3600.0f : 0.0f);
    hud_->set_gear(gear);
    hud_->set_parking_brake(handbrake);
    hud_->set_damage(damage);
    hud_->set_camera_panels(camera_mode == 4, instruments_shown);
    hud_->set_mode(hud_mode, map_window_open());
    hud_->set_engine_brake(engine_brake);
  }
  cruise_speed = 0.0f;
  cruise_control = false;
  // The angle is taken from the engine speed, not from the saved needle, with 300 as the floor:
  // that gives 21.6 degrees, and 1500 gives 108.
  rpm_needle = static_cast<float>(std::max(static_cast<int>(engine_speed), 300)) * 0.072f;
  // At 55 mph this puts the needle at 180 degrees.
  speed_needle = speed_mph() * 3.2727273f;
  cruise_needle = 0.0f;
  if (c_item_t* m = interior_model()) {
    const int* bone = model->parts[static_cast<size_t>(model->interior_part)]->indices;  // sw, h_rpm, h_mph, h_brake, h_fuel, cc
    turn_bone(m, bone[5], cruise_needle);
    turn_bone(m, bone[4], fuel_needle());
    // A gauge value of 0 puts the needle at -60 degrees, and 100 puts it at 0.
    turn_bone(m, bone[3], brake_gauge * 0.59999996f - 60.0f);
  }
  load_interior((light_bits & LIGHT_HEAD) != 0);
  if (model) {
    show_interior_part(model->interior_part_d, false);
    show_interior_part(model->interior_part_dr, false);
    show_interior_part(model->interior_part_dl, false);
  }
  if (bridge_registry_t* r = registry_of(this)) {
    // Cars still driving from before the load belong to the state that was replaced, so they are
    // removed.
    with_pinned<traffic_t>(r->traffic, [](traffic_t& t) { t.remove_all_cars(); });
    with_pinned<environment_t>(r->environment, [&](environment_t& env) { env.set_rain_inside(camera_mode == 4); });
  }
  extra_light_distance = camera_mode == 4 ? 1000.0f : 0.0f;
  // The shadow mark is projected anew on the next frame.
  last_shadow_position.x += 100.0f;
  // A save holds just the yaw of the mirrors, so the rotations are rebuilt: a yaw of 5 gives 185
  // degrees.
  left_mirror_rotation = about_y(180.0f + left_mirror_yaw);
  right_mirror_rotation = about_y(180.0f + right_mirror_yaw);
  // Where the load left the truck, at once: a load usually ends paused.
  verbose_timer = 0.0f;
  verbose_line();
}

void car_actor_t::pending_ticket(int32_t* offence, int32_t* fine) const {
  *offence = -1;
  *fine = 0;
  bridge_registry_t* r = registry_of(this);
  if (!r) return;
  // Both words are reset when the police report no ticket, whatever the call has written to them.
  with_calls<pursuit_ticket_calls_t>(r->police, [&](const pursuit_ticket_calls_t& p) {
    if (!p.pursuit_ticket(offence, fine)) *offence = -1, *fine = 0;
  });
}

// Shows the ticket scene again for a fine that was pending at the time of the save, then has the
// economy take the money. The caller must rule out offence -1 first.
void car_actor_t::charge_saved_ticket(int32_t offence, int32_t fine) {
  police_penalty_message(offence, fine);
  if (bridge_registry_t* r = registry_of(this))
    with_calls<police_fine_calls_t>(r->economy, [&](police_fine_calls_t& e) { e.take_fine(fine, 2); });
}
