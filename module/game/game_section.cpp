// The game controller's section of a saved game, after the environment's:
//
//   tag "g4m3ctrlh34d3r" and its zero (15 bytes)
//   clock fraction f32, clock u32, impulse guard f32, map shown, map zoomed
//   in (words 0 or 1), map camera height f32, current city i32, fatigue f32,
//   fatigue clock u32, weigh-station x, z (f32), reserved, weigh pending,
//   weighed, custom stop (words 0 or 1), hazard timer f32,
//   hazard count n u32 and n current slots in hazard-list order,
//   dealer count m i32 (0 .. 128) and m records of 20 bytes
//   (position x, y, z f32, flag word, brand index).
#include <cstring>

#include "base/bridge_registry.h"
#include "game/game_ctrl.h"

namespace {

bool read_flag(save_reader_t& in, bool& out) {
  uint32_t w;
  if (!in.read_u32(w)) return false;
  out = w != 0;
  return true;
}

}  // namespace

bool game_ctrl_t::save(save_writer_t& out) {
  const game_saved_t& s = saved;
  out.write_tag(save_tag_game_ctrl);
  out.write_float(s.clock_fraction);
  out.write_u32(s.clock);
  out.write_float(s.impulse_guard);
  out.write_u32(s.map_shown);
  out.write_u32(s.map_zoomed_in);
  out.write_float(s.map_camera_height);
  out.write_i32(s.current_city);
  out.write_float(s.fatigue);
  out.write_u32(s.fatigue_clock);
  out.write_float(s.weigh_position[0]);
  out.write_float(s.weigh_position[1]);
  out.write_u32(s.reserved);
  out.write_u32(s.weigh_pending);
  out.write_u32(s.weighed);
  out.write_u32(s.custom_stop);
  out.write_float(s.hazard_timer);
  out.write_u32(static_cast<uint32_t>(hazards.count()));
  for (const hazard_entry_t& h : hazards) out.write_i32(h.slot);
  out.write_i32(dealer_point_count);
  for (int32_t i = 0; i < dealer_point_count; ++i) {
    const dealer_point_t& d = dealer_points[i];
    for (float c : d.position) out.write_float(c);
    out.write_u32(d.flags);
    out.write_u32(d.brand);
  }
  return out.ok();
}

bool game_ctrl_t::load(save_reader_t& in, uint32_t) {
  discard();
  if (!in.expect_tag(save_tag_game_ctrl)) {
    error("Game ctrl header not found ! Save file corrupted.");
    return false;
  }
  game_saved_t s;
  bool ok = in.read_float(s.clock_fraction) && in.read_u32(s.clock) && in.read_float(s.impulse_guard) &&
            read_flag(in, s.map_shown) && read_flag(in, s.map_zoomed_in) && in.read_float(s.map_camera_height) &&
            in.read_i32(s.current_city) && in.read_float(s.fatigue) && in.read_u32(s.fatigue_clock) &&
            in.read_float(s.weigh_position[0]) && in.read_float(s.weigh_position[1]) && read_flag(in, s.reserved) &&
            read_flag(in, s.weigh_pending) && read_flag(in, s.weighed) && read_flag(in, s.custom_stop) &&
            in.read_float(s.hazard_timer);
  uint32_t n = 0;
  if (ok) ok = in.read_u32(n) && n <= in.remaining() / 4;
  std::vector<int32_t> slots;
  for (uint32_t i = 0; ok && i < n; ++i) {
    int32_t w;
    ok = in.read_i32(w);
    slots.push_back(w);
  }
  int32_t m = 0;
  if (ok) ok = in.read_i32(m);
  if (ok && (m < 0 || m > max_dealer_points || static_cast<size_t>(m) * 20 > in.remaining())) {
    error("Game ctrl section holds %d dealer points: save file corrupted.", m);
    return false;
  }
  std::vector<dealer_point_t> dealers(ok ? static_cast<size_t>(m) : 0);
  for (dealer_point_t& d : dealers)
    ok = ok && in.read_float(d.position[0]) && in.read_float(d.position[1]) && in.read_float(d.position[2]) &&
         in.read_u32(d.flags) && in.read_u32(d.brand);
  if (!ok) {
    error("Game ctrl section is truncated: save file corrupted.");
    return false;
  }
  staged_ = s;
  staged_slots_ = std::move(slots);
  staged_dealers_ = std::move(dealers);
  has_staged_ = true;
  return true;
}

void game_ctrl_t::apply() {
  if (!has_staged_) return;
  saved = staged_;
  // The words walk the hazard list in step; a word without an entry, or
  // naming no look of its entry, is dropped.
  size_t k = 0;
  for (hazard_entry_t& h : hazards) {
    if (k == staged_slots_.size()) break;
    const int32_t slot = staged_slots_[k++];
    if (slot < 0 || slot >= h.look_count || slot >= hazard_max_looks) continue;
    h.slot = slot;
    if (h.edge >= 0 && h.edge < map.edge_array.count()) {
      edge_t& e = map.edge_array[h.edge];
      e.look = h.looks[slot];
      // Later: rebuild the edge's cached segment so the new look shows.
    }
  }
  delete[] dealer_points;
  dealer_points = nullptr;
  dealer_point_count = static_cast<int32_t>(staged_dealers_.size());
  if (dealer_point_count > 0) {
    dealer_points = new dealer_point_t[staged_dealers_.size()];
    std::memcpy(dealer_points, staged_dealers_.data(), staged_dealers_.size() * sizeof(dealer_point_t));
  }
  discard();
}

void game_ctrl_t::discard() {
  has_staged_ = false;
  staged_slots_.clear();
  staged_dealers_.clear();
}

void game_ctrl_t::after_load() {
  if (map_window) {
    if (!saved.map_shown) {
      registry_ui_calls()->whide(map_window);
    } else {
      reset_map_position();
      registry_ui_calls()->wshow(map_window, 0);
      update_map_window();
    }
  }
  show_hud_panel(game_opt_fatigue);
}
