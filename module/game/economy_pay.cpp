// What a job pays and what its delivery earns, the trailers of the jobs in
// the world, the docks' shown flags and the job cards of the HUD and of the
// trailer's own window.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/actor_calls.h"
#include "base/bridge_registry.h"
#include "base/engine_api.h"
#include "base/game_tables.h"
#include "base/game_text.h"
#include "base/item_lock.h"
#include "base/save_calls.h"
#include "base/view_lookup.h"
#include "base/world_calls.h"
#include "game/economy_ctrl.h"
#include "road/base_ctrl.h"
#include "road/resources/def_loading.h"
#include "road/resources/resource_server.h"
#include "ui/ui_double_bar.h"
#include "vx/evalue.h"
#include "vx/ui.h"

namespace {

// Clamps before the cast, as a larger value would not survive it: 3000000000 becomes 2147483647.
int32_t saturated(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// The fraction is cut off towards zero: 0.2 of 999 is 199.
int64_t share_of(int64_t base, double share) { return static_cast<int64_t>(static_cast<double>(base) * share); }

// fn on the card element of that id, pinned; skipped when the view lacks it.
template <class F>
void with_element(c_item_t* view, int id, F&& fn) {
  with_pinned<entity_t>(view, [&](entity_t& window) {
    if (c_item_t* element = find_child_by_id(&window, id, false)) with_pinned<entity_t>(element, fn);
  });
}

void set_element(c_item_t* view, int id, const char* field, const char* text) {
  with_element(view, id, [&](entity_t& e) { e.set_field(field, text); });
}

void show_element(c_item_t* view, int id, bool show) {
  with_element(view, id, [&](entity_t& e) {
    if (auto* v = dynamic_cast<ui_view_t*>(&e)) v->show(show);
  });
}

void set_condition(c_item_t* view, float damage) {
  with_element(view, 1060, [&](entity_t& e) {
    // The whole bar cut back by the damage: an intact cargo shows a full bar
    // (a change of damage - 1 would paint it all in the worse colour).
    if (auto* bar = dynamic_cast<ui_double_bar_t*>(&e)) bar->set_values(1.0f, -damage, false);
  });
}

// An image name with its extension turned into the 3D window's material: "a.mat" -> "a_3d.mat>".
std::string image_3d(const std::string& img) {
  // Everything from the last dot on is replaced, including a closing bracket of the tag, which the
  // new ending supplies again. A name without a dot comes back unchanged.
  const size_t dot = img.rfind('.');
  return dot == std::string::npos ? img : img.substr(0, dot) + "_3d.mat>";
}

// "<img ...%s ...>" of a flag: the lit icon, or its grey outline.
void set_property(c_item_t* view, int id, const char* icon, bool on, const char* suffix) {
  char text[192];
  if (on)
    std::snprintf(text, sizeof text, "<img src=/materials/ui/notebook/%s%s xscale=stretch yscale=stretch>", icon,
                  suffix);
  else
    std::snprintf(text, sizeof text,
                  "<img src=/materials/ui/notebook/%s_o%s xscale=stretch yscale=stretch color=FF606060>", icon, suffix);
  set_element(view, id, "text", text);
}

}  // namespace

// ---- pay ----

void economy_ctrl_t::job_pay(job_t* job) const {
  // An employee's job pays its distance, or a random amount from 5000 up when the trip is shorter
  // than 5000, and gets no extras. Otherwise the cargo's flags hold a rate per unit of distance,
  // and an unknown cargo leaves the pay as it was.
  if (!job) return;
  if (mode == CAREER_EMPLOYEE) {
    job->pay = job->distance < 5000 ? 5000 + static_cast<int32_t>(v_rand_u(1000)) : job->distance;
    return;
  }
  if (job->cargo >= cargo_count || !cargos) return;
  const uint32_t f = cargos[job->cargo].flags;
  const int64_t base = static_cast<int64_t>(f & CARGO_INCOME_MASK) * job->distance;
  // The extras are shares of base and not of the growing sum, so their order does not matter: rate
  // 10 over 2000 units is 20000, and with all three extras 42000.
  int64_t pay = base;
  if (f & CARGO_FRAGILE) {
    pay += share_of(base, 0.2);
    job->flags |= JOB_FRAGILE;
  }
  if ((f & CARGO_CAN_OVERWEIGHT) && v_rand() > 0.7f) {
    pay += share_of(base, 0.5);
    job->flags |= JOB_OVERWEIGHT;
  }
  job->minimum_prestige = static_cast<uint16_t>(cargos[job->cargo].minimum_prestige());
  // The random draw stands first in the test, so it is made even when timed cargo is switched off.
  if (v_rand() > 0.7f && game_opt_time_cargo) {
    pay += share_of(base, 0.4);
    job->flags |= JOB_TIMED;
  }
  job->pay = saturated(pay);
}

// Returns the full pay of the driver's hauled job and puts the fines in the two pointers, which
// must not be null; the caller subtracts them. Without a hauled job all three are 0. A time of 0
// stands for the present clock.
int32_t economy_ctrl_t::get_delivery_income(const driver_t* driver, float damage, int32_t* damage_fine,
                                            int32_t* late_fine, uint32_t time) const {
  *damage_fine = *late_fine = 0;
  if (!driver || !driver->hauled_job) return 0;
  const job_t& job = *driver->hauled_job;
  const int32_t pay = job.pay;
  if (job.flags & JOB_TIMED) {
    const uint32_t now = time ? time : clock();
    // Late begins after the deadline's own minute and costs nine tenths of the pay. In return a
    // timed job has the lower damage fine: at damage 0.25, a pay of 10000 loses 1250 instead of
    // 2000.
    if (now > job.deadline) *late_fine = saturated(share_of(pay, 0.9));
    *damage_fine = saturated(static_cast<int64_t>(static_cast<double>(pay) * damage * 0.5));
  } else {
    *damage_fine = saturated(static_cast<int64_t>(static_cast<double>(pay) * damage * 0.8));
  }
  return pay;
}

// The gain is 100 divided by the prestige, less the damaged share, with the fraction cut off.
// Prestige below 15 counts as 15 and gives 6 for an intact load; 20 gives 5. A timed load gains
// half as much again when in time, 7 at prestige 20, and nothing when late.
int32_t economy_ctrl_t::get_delivery_prestige(const driver_t* driver, float damage) const {
  if (mode == CAREER_EMPLOYEE || !driver || !driver->hauled_job) return 0;
  const float p = static_cast<float>(std::max<int32_t>(driver->prestige, 15));
  float g = (1.0f / p) * (1.0f - damage);
  if (driver->hauled_job->flags & JOB_TIMED) g = clock() > driver->hauled_job->deadline ? 0.0f : g * 1.5f;
  return static_cast<int32_t>(g * 100.0f);
}

// Gives 0 when there is no world to ask or its minutes are negative.
uint32_t economy_ctrl_t::clock() const {
  int32_t minutes = 0;
  with_base([&](base_ctrl_t& ctrl) { minutes = ctrl.get_day_minutes(); });
  return static_cast<uint32_t>(std::max(minutes, 0));
}

// ---- trailers ----

c_item_t* economy_ctrl_t::spawn_job_trailer(job_t* job, const float position[3], const orvex::quat_t& orientation) {
  entity_proc_t* proc = get_process();
  if (!job || !proc) return nullptr;
  eblock_t* block = world_spawn_entity(this, job_trailer_script);
  if (!block) return nullptr;
  // A block that fails here is destroyed before anything points at it, so the job simply stays
  // without a trailer.
  if (!proc->init_eblock(block)) {
    proc->destroy_eblock(block);
    return nullptr;
  }
  c_item_t* item = block->item();
  job_trailers.append(item);
  job->trailer = item;
  // job->trailer holds a reference of its own, which remove_job_trailer gives back.
  vxapi::ci_inc_refs(item);
  truck_model_calls_t* model = nullptr;
  if (job->cargo < cargo_count && cargos) model = cargos[job->cargo].trailers[(job->flags & JOB_SECOND_TRAILER) ? 1 : 0];
  with_calls<trailer_calls_t>(item, [&](trailer_calls_t& t) {
    t.setup(model, position, orientation, job);
    float hitch[3];
    t.hitch_point(orientation, hitch);
    const float at[3] = {position[0] + hitch[0], position[1] + hitch[1] - 10.0f, position[2] + hitch[2]};
    t.place_bodies(at, orientation);
  });
  // The damage is kept in the job, so taking a trailer away and placing another one repairs
  // nothing.
  with_calls<vehicle_calls_t>(item, [&](vehicle_calls_t& v) { v.set_damage(job->damage); });
  return item;
}

// Does nothing for a job without a trailer, so it may be called twice, as deliver does. The job's
// pointer and the list entry go first; the block is then read while the item is pinned, the
// reference is given back, and the block is destroyed last.
void economy_ctrl_t::remove_job_trailer(job_t* job) {
  if (!job || !job->trailer) return;
  c_item_t* item = job->trailer;
  job->trailer = nullptr;
  job_trailers.remove_ptr(item);
  eblock_t* block = nullptr;
  if (citem_acquire(item)) {
    if (entity_t* e = entity_of_item(item)) block = e->get_block();
    citem_release(item);
  }
  vxapi::ci_dec_refs(item);
  if (block && block->process()) block->process()->destroy_eblock(block);
}

// ---- docks ----

namespace {

// Marks the jobs now in the dock's slots; expire_offers tests the mark before it places a trailer.
// An edge that is not a prefab, or whose dock number is 0xFFFF or out of range, changes nothing.
void set_dock_shown(loading_dock_t* docks, uint16_t count, const edge_t* edge, bool shown) {
  if (!docks || !edge || edge->type != EDGE_PREFAB) return;
  const uint16_t dock = edge->prefab.dock_number;
  if (dock == 0xFFFF || dock >= count) return;
  for (auto& row : docks[dock].job_slots)
    for (job_t* job : row)
      if (job) job->flags = shown ? job->flags | JOB_SHOWN : job->flags & ~JOB_SHOWN;
}

}  // namespace

void economy_ctrl_t::on_dock_shown(const edge_t* edge) { set_dock_shown(docks, dock_count, edge, true); }
void economy_ctrl_t::on_dock_hidden(const edge_t* edge) { set_dock_shown(docks, dock_count, edge, false); }

// ---- job cards ----

void hide_job_card(c_item_t* view) { show_element(view, 1000, false); }

namespace {

// The card's look reads back as its digit where the field is plain text, and
// as the template's name where the field names the look file's templates.
bool look_is(const entity_t& e, const std::string& now, char look) {
  if (now.size() == 1 && now[0] == look) return true;
  // Searches the field's own table for the entry whose value is the look's digit, '5' being 5, and
  // compares its name. When nothing is found the answer is false, and the look is written again.
  const evalue_def_t* d = e.find_field("look");
  if (!d || d->type != EV_TENUM || !d->tenum) return false;
  for (const evalue_enum_t* p = d->tenum(&e); p && p->name; ++p)
    if (p->value == look - '0') return now == p->name;
  return false;
}

}  // namespace

// The player's planned job gets look 2 in the window and 5 on the HUD, other jobs 1 and 4. For an
// owner or boss, too little prestige overrides this with 6 or 7. For an employee, the window shows
// 6 on jobs that are not the player's.
void economy_ctrl_t::set_job_card_look(c_item_t* view, const job_t* job, bool in_window, int32_t career,
                                       int32_t prestige) const {
  if (!view || !job) return;
  const bool players = job->driver && (job->driver->flags & DRIVER_PLAYER);
  const bool own = (job->flags & JOB_PLANNED) && players;
  char look = own ? (in_window ? '2' : '5') : (in_window ? '1' : '4');
  if (career == CAREER_OWNER || career == CAREER_BOSS) {
    if (job->minimum_prestige > prestige) look = in_window ? '6' : '7';
  } else if (career == CAREER_EMPLOYEE && !own && in_window) {
    look = players ? '1' : '6';
  }
  with_element(view, 1100, [&](entity_t& e) {
    std::string now;
    e.get_field("look", now);
    // update_job_status comes here on each frame with a job on the card, so the field is set only
    // when the look changes.
    if (!look_is(e, now, look)) {
      const char text[2] = {look, 0};
      e.set_field("look", text);
    }
  });
}

void economy_ctrl_t::update_job_status(c_item_t* view, const job_t* job, uint32_t now, bool in_window) const {
  if (!view || !job) return;
  set_job_card_look(view, job, in_window, mode, profile.prestige);
  char text[256];
  // The HUD card tells of the pick-up until the job is picked up. After that, and in the trailer's
  // window, only a timed job has something to show.
  if (!in_window && !(job->flags & JOB_PICKED_UP)) {
    if (now < job->ready_time) {
      char at[128];
      format_game_time(static_cast<int>(std::min<uint32_t>(job->ready_time, INT32_MAX)), at, sizeof at, 0xFFFFFFFFu);
      std::snprintf(text, sizeof text, "@@ui_ready_after@@<br>%s", at);
    } else {
      std::snprintf(text, sizeof text, "@@ui_awaiting_pickup@@");
    }
  } else if (job->flags & JOB_TIMED) {
    // Subtracted as signed 64-bit values, since an unsigned difference would wrap to a huge
    // remainder once the deadline has passed.
    const int64_t remaining = static_cast<int64_t>(job->deadline) - static_cast<int64_t>(now);
    if (remaining < 0) {
      std::snprintf(text, sizeof text, "<color value=FF0000FF>@@ui_time_over@@");
    } else {
      const int64_t span = static_cast<int64_t>(job->deadline) - static_cast<int64_t>(job->ready_time);
      // A job ready at its deadline has no time to share out: it counts as nearly over.
      const double share = span > 0 ? static_cast<double>(remaining) / static_cast<double>(span) : 0.0;
      // With 1000 minutes in all, 150 left is a share of 0.15 and takes the first colour; 300 left
      // takes the second, but only in the window.
      const uint32_t colour = share < 0.2 ? 0xff0000f0u : (share < 0.5 && in_window) ? 0xff00f0f0u : 0xffffffffu;
      char left[128];
      format_duration(static_cast<int>(std::min<int64_t>(remaining, INT32_MAX)), left, sizeof left);
      std::snprintf(text, sizeof text, "<color value=%x>%s%s<color value=ffffffff>", colour,
                    remaining >= 1440 ? " " : "        ", left);
    }
  } else {
    // The blank replaces the text left from an earlier job.
    std::snprintf(text, sizeof text, " ");
  }
  set_element(view, 1040, "value", text);
  set_condition(view, job->damage);
}

// Fills and shows the card except for its status line, which depends on the time and is left to
// update_job_status.
void economy_ctrl_t::fill_job_card(c_item_t* view, const job_t* job, bool in_window, bool pickup_card) const {
  if (!view || !job) return;
  set_job_card_look(view, job, in_window, mode, profile.prestige);
  char text[256];
  const bool cargo_known = job->cargo < cargo_count && cargos;
  if (cargo_known) {
    const std::string path = std::string("/defs/cargos/") + cargos[job->cargo].name + ".def";
    def_file_t file(path.c_str(), "cargo");
    // If the definition cannot be read, the name and picture already on the card stay.
    if (file.object()) {
      set_element(view, 1010, "value", file.value("name"));
      std::snprintf(text, sizeof text, "<img src=/materials/ui/cargo/%s>", file.value("ico"));
      set_element(view, 1015, "text", image_3d(text).c_str());
    }
  }
  // The pick-up card names the city and company where the trailer waits, the other card those
  // where it must go.
  const int32_t dock = pickup_card ? job->source_dock : job->destination_dock;
  with_base([&](base_ctrl_t& ctrl) {
    const resource_server_t* rs = ctrl.resource_server;
    if (!rs || dock < 0 || dock >= dock_count || !docks) return;
    const int32_t e = docks[dock].edge;
    if (e < 0 || e >= ctrl.map.edge_array.count()) return;
    const edge_t& edge = ctrl.map.edge_array[e];
    if (rs->cities && edge.material >= 0 && edge.material < rs->count(RS_CITIES))
      set_element(view, 1030, "value", rs->cities[edge.material].name);
    if (rs->companies && edge.prefab.company >= 0 && edge.prefab.company < rs->count(RS_COMPANIES)) {
      std::snprintf(text, sizeof text, "<img xscale=stretch yscale=stretch src=/materials/ui/company/%s>",
                    rs->companies[edge.prefab.company].icon);
      set_element(view, 1020, "text", in_window ? image_3d(text).c_str() : text);
    }
  });
  char at[128];
  format_game_time(static_cast<int>(std::min<uint32_t>(job->deadline, INT32_MAX)), at, sizeof at, 0xFFFFFFFFu);
  std::snprintf(text, sizeof text, "@@ui_delivery_by@@  %s", at);
  set_element(view, 1050, "value", text);
  format_money(job->pay, text, sizeof text);
  set_element(view, 1070, "value", text);
  show_element(view, 1000, true);
  const char* suffix = in_window ? "_3d.mat" : ".mat";
  std::snprintf(text, sizeof text, "<img src=/materials/ui/hud/prestige%s width=32 height=32 %s>", suffix,
                mode == CAREER_EMPLOYEE ? "left=0 right=0" : quarter_image_span(job->minimum_prestige));
  set_element(view, 1080, "text", text);
  set_property(view, 1081, "i_overweight", job->flags & JOB_OVERWEIGHT, suffix);
  set_property(view, 1082, "i_fragile", job->flags & JOB_FRAGILE, suffix);
  set_property(view, 1083, "i_ontime", job->flags & JOB_TIMED, suffix);
  set_condition(view, job->damage);
  show_element(view, 1061, !pickup_card);
}
