// A test build of the module: the module itself plus doubles of the world's
// singletons that are not built yet under their real type names, each a save
// section (the environment, the game controller, the traffic and the
// player's truck are the module's own), the console commands "t_save NAME" and "t_load NAME" over the
// save driver, "t_context KEY VALUE" on the new-game context, "t_items" (the
// engine's item count), "t_ode" (the holds on ODE), "t_camera X Y Z YAW
// PITCH" (where the world is drawn from), "t_segments" (the base
// controller's segment stream), "t_road_objects" (what the visible segments
// placed), "t_regions" (the weather regions the game controller places),
// "t_calm" (those regions taken back), "t_weather" (where they are, the sky
// state, rain, snow, area type and the sun's diffuse light), "t_truck
// MAKE" (the make the economy places),
// "t_upgrade_anywhere" (parts and paint are sold away from docks and
// dealers, as the new-game box sets it), "t_road_double" (the next game runs on a double of the game controller
// whose physics world is a straight road of three lanes), "t_road_space"
// (the next game runs on a controller double holding the road collision
// around the camera), "t_clock MINUTES"
// (the game controller's clock; "ready": a minute after the player's planned
// job is ready), "t_plan DOCK" (as the planning page plans: the dock's
// earliest job no other driver planned, for the player), "t_hitch" (the player's truck couples the
// first standing job trailer), "t_drive dock N" (the hitched trailer to dock
// N's delivery point, the truck ahead of it), "t_unhitch", "t_hire NAME"
// (as the notebook hires: the driver gets a new truck of the player's make
// and starts from the headquarters), "t_loan AMOUNT" (as the notebook
// lends), "t_career" (money, prestige, loan, last week's costs, trucks,
// their income this week and last, trailers and each dock's rows), "t_area_map"
// (the overview window's road map shows the whole map, as the notebook's
// road-map page sets it), "t_trailer" (a job trailer stands behind the
// truck, its hitching calls logged), "t_wrong_side" (on the road double
// every heading runs against the lanes), "t_park X Y Z [YAW]" (the player's
// truck stands there at rest, turned YAW degrees), "t_where" (where it is,
// its speed and heading), "t_near X Z R" (a line once it comes within R of X, Z), "t_behind_car DIST" (the
// truck stands DIST behind the first car waiting at a red light, facing its
// way), "t_cars" (the active traffic cars, their states, light groups and
// blinkers), "t_ai_truck
// [where]" (a hired driver's truck on traffic record 0 and his CB call;
// where: its place), "t_cb" (the driver of the computer-driven truck calls
// on the CB), "t_only NAME" (every driver but the player and NAME waits where
// he is), "t_no_police" (as the new-game box's police option unticked),
// "t_clock ready NAME" (the clock once NAME has picked up his planned job),
// "t_ways EDGE" (each car leaving that edge, with the edges it came from
// and went on to), "t_sample" (the active traffic cars and the process's CPU seconds, for the
// world-run bench) and "t_after FRAMES COMMAND..." (the command, once the
// player's truck has run that many frames). The career is the module's own
// economy; "t_truck MAKE" puts a double in its place for the next games,
// which places that make at a fixed spot.
// The host loads it with --test-lib and calls kv_test_lib_register once the
// module registered its classes. Never part of the product.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "actors/car_actor.h"
#include "actors/environment/environment.h"
#include "actors/police_actor.h"
#include "actors/police_world.h"
#include "actors/traffic/traffic.h"
#include "actors/trailer_actor.h"
#include "base/bridge_registry.h"
#include "base/client_calls.h"
#include "base/economy_records.h"
#include "base/engine_api.h"
#include "base/environment_calls.h"
#include "base/item_lock.h"
#include "base/light_values.h"
#include "base/makes.h"
#include "base/message_box.h"
#include "base/ode_runtime.h"
#include "base/truck_model.h"
#include "base/view_lookup.h"
#include "doubles/physics_world_double.h"
#include "doubles/save_sections.h"
#include "doubles/singletons.h"
#include "frame/class_registry.h"
#include "frame/game_bridge.h"
#include "frame/game_defs.h"
#include "frame/mode_commands.h"
#include "frame/save_game.h"
#include "game/economy_ctrl.h"
#include "game/game_ctrl.h"
#include "road/base_ctrl.h"
#include "road/resources/resource_server.h"
#include "road/segments/segment.h"
#include "ui/area_map_view.h"
#include "vx/def.h"
#include "vx/entity.h"
#include "vx/item.h"

namespace {

placement_t camera_placement;
bool camera_placed = false;

void said(const char* what, const entity_t* e) {
  game_bridge_t* b = bridge_of(e);
  vxapi::message("[doubles] %s %s in world '%s'", e->get_name(), what, b ? b->get_name() : "?");
}

// Each double logs its world's life and is the save section of its kind.
template <class Base>
class logged_t : public Base, public section_double_t {
 public:
  logged_t(const char* section, std::vector<const char*> tags, uint32_t value)
      : section_double_t(section, std::move(tags), value, nullptr) {}
  int init(int code) override {
    const int r = Base::init(code);
    if (code == 10 && r == 0) said("ready", this);
    return r;
  }
  void destroy(int code) override {
    if (code == 0) said("destroyed", this);
    Base::destroy(code);
  }
  void after_load() override { vxapi::message("[doubles] %s after load", section_name()); }
};

// The player's truck of the world, or null.
car_actor_t* avatar_of(const entity_t* e) {
  bridge_registry_t* r = registry_of(e);
  return r && r->avatar ? dynamic_cast<car_actor_t*>(entity_of_item(r->avatar)) : nullptr;
}

// The job trailers "t_trailer" stood in the world, each with a reference,
// stepped with the truck; the economy double lets them go with its world.
std::vector<c_item_t*> standing_trailers;

// Its clock starts at the saved clock's minute and runs one game minute per
// 0.75 s of the world's time, as the game controller's does. Its physics
// world is the double's road of three lanes, stepped every 0.033 s of the
// world's time with the player's truck.
// Set by "t_wrong_side".
bool wrong_side = false;

class lib_game_ctrl_t : public logged_t<physics_world_double_t>, public game_ctrl_calls_t, public police_world_t {
 public:
  lib_game_ctrl_t() : logged_t("game controller", {save_tag_game_ctrl}, 200) { clock = 600; }
  void handler() override {
    logged_t::handler();
    if (!get_process()) return;
    const float dt = get_process()->get_frame_time();
    seconds += dt;
    into_step += dt;
    vehicles.clear();
    if (car_actor_t* car = avatar_of(this))
      if (car->has_bodies()) vehicles.push_back(car);
    for (c_item_t* t : standing_trailers)
      if (auto* v = dynamic_cast<vehicle_t*>(entity_of_item(t)); v && v->has_bodies()) vehicles.push_back(v);
    if (bridge_registry_t* r = registry_of(this))
      if (auto* v = r->police ? dynamic_cast<vehicle_t*>(entity_of_item(r->police)) : nullptr; v && v->has_bodies())
        vehicles.push_back(v);
    // A long frame runs a few steps, never an unbounded catch-up.
    for (int n = 0; into_step >= physics_step_seconds && n < 4; ++n) {
      const float left = into_step - physics_step_seconds;
      step();
      into_step = left;
    }
    if (into_step >= physics_step_seconds) into_step = 0.0f;
  }
  int32_t get_day_minutes() const override {
    return static_cast<int32_t>((clock + static_cast<uint32_t>(seconds / 0.75)) % 1440);
  }
  double seconds = 0.0;
  // Ready with its map, the world ends the loading screen, as the game
  // controller does, after three loading stages of its own.
  int init(int code) override {
    const int r = logged_t::init(code);
    if (code == 10 && r == 0) {
      // As the game controller does: the world's police car.
      world_spawn_police(this, "/scripts/game/police.esc");
      for (int stage = 1; stage <= 3; ++stage) {
        loading_message("@@ui_loading@@");
        loading_progress(stage, 3);
      }
      end_loading_screen();
    }
    return r;
  }
  void show_hud_panel(bool flag) override { vxapi::message("[doubles] fatigue panel %d", flag ? 1 : 0); }
  void grant_all_dealers() override { vxapi::message("[doubles] every dealer open"); }
  // The police's questions: one road of three lanes running one way, no
  // roadside spot of its own.
  int32_t get_edge_lanes_of(const edge_t* e) const override { return e ? 3 : 0; }
  bool edge_side_indexed(const edge_t*) const override { return false; }
  bool edge_slow_road(const edge_t*) const override { return false; }
  void get_roadside_spot(const edge_t*, float*, orvex::quat_t*) const override {}
  bool heading_matches_side(const edge_t*, const float*, const float*) const override { return !wrong_side; }
  void show_police_ticket(int32_t message, int32_t fine) override {
    vxapi::message("[doubles] police ticket %d fine %d", message, fine);
  }
};

// The make the economy double gives the player ("t_truck MAKE"), none by default.
std::string truck_make;

// The economy double answers a job trailer: every job is the player's to
// take, and each hitching call is logged. "t_trailer" stands a boxtrailer
// with a job right behind the truck's coupling point.
class lib_economy_t : public logged_t<double_economy_t>,
                      public economy_calls_t,
                      public trailer_economy_calls_t,
                      public police_fine_calls_t {
 public:
  lib_economy_t() : logged_t("economy", {save_tag_economy}, 400) {}
  ~lib_economy_t() override { trailer_model.release(); }
  void destroy(int code) override {
    for (c_item_t* t : standing_trailers) vxapi::ci_dec_refs(t);
    standing_trailers.clear();
    logged_t::destroy(code);
  }
  bool job_allowed(const job_t* j) const override { return j != nullptr; }
  int32_t get_career_mode() const override { return 2; }
  int32_t get_prestige() const override { return 100; }
  void fill_job_card(c_item_t*, const job_t*, bool, bool) const override {}
  void on_trailer_hitched(job_t*) override { vxapi::message("[doubles] economy: trailer hitched"); }
  void on_trailer_unhitched(job_t*, const float*) override { vxapi::message("[doubles] economy: trailer unhitched"); }
  void stand_trailer() {
    car_actor_t* car = avatar_of(this);
    eblock_t* block = car && car->has_bodies() ? world_spawn_entity(this, "/scripts/game/trailer.esc") : nullptr;
    if (!block) return;
    if (!get_process()->init_eblock(block)) {
      get_process()->destroy_eblock(block);
      return;
    }
    auto* trailer = dynamic_cast<trailer_actor_t*>(entity_of_item(block->item()));
    if (!trailer) return;
    make_name_t names[MAKE_NAMES];
    const int n = get_make_accessories(names, "boxtrailer", "trailer");
    trailer_model.build("boxtrailer", names, n, 0xFFFFFFFF, "trailer", 0);
    const orvex::vec_t h = car->hitch_world_point();
    trailer->setup(&trailer_model, h + orvex::vec_t{0.0f, 0.0f, 1000.0f}, car->get_orientation(), &job);
    if (!trailer->has_bodies()) return;
    trailer->handler();
    const orvex::vec_t k = trailer->hitch_world;
    trailer->place_bodies(trailer->get_position() + (h - k) + orvex::vec_t{0.0f, 0.0f, 60.0f},
                          trailer->get_orientation(), true);
    vxapi::ci_inc_refs(block->item());
    standing_trailers.push_back(block->item());
    vxapi::message("[doubles] trailer stands behind the truck");
  }
  truck_model_t trailer_model;
  job_t job;
  // After "t_truck MAKE": the make at the start of the double road's flat
  // lane, facing along it; otherwise the truck stays without bodies.
  void place_player_truck(bool flag) override {
    if (car_actor_t* car = avatar_of(this); car && !truck_make.empty()) {
      make_name_t names[MAKE_NAMES];
      const int n = get_make_accessories(names, truck_make.c_str(), "truck");
      if (car->create_truck(truck_make.c_str(), names, n, 0xFFFFFFFF, orvex::vec_t{0.0f, 300.0f, 0.0f},
                            orvex::quat_t{}))
        car->place_on_ground();
    }
    // The police car as the economy builds it: at the start, out of the contacts.
    if (bridge_registry_t* r = registry_of(this); r && !truck_make.empty())
      with_pinned<police_actor_t>(r->police, [](police_actor_t& p) {
        if (p.create_from_desc("/makes/police/police/description.def", orvex::vec_t{0.0f, 300.0f, 0.0f}, {}))
          p.disable_geoms();
      });
    vxapi::message("[doubles] truck placed (%d)", flag ? 1 : 0);
  }
  void take_fine(int32_t fine, int32_t prestige) override {
    money -= fine;
    vxapi::message("[doubles] fine %d prestige %d, money %d", fine, prestige, money);
  }
  void apply_cheat(int which) override {
    if (which == 3) money += 10000;
    vxapi::message("[doubles] economy cheat %d, money %d", which, money);
  }
  void start_new_career() override { vxapi::message("[doubles] economy: a new career"); }
  int money = 0;
};

// The module's own player truck, with its own save section; it says when
// its pause sign changes, and the camera follows "t_camera" once that has
// placed it.
// Commands "t_after" holds back, with the truck frame each is due at.
struct timed_command_t {
  long frame;
  std::string line;
};
std::vector<timed_command_t> timed_commands;

// "t_ways EDGE": each car that leaves that edge is logged with the edges it
// came from and went on to; per car record, the last edge before EDGE.
int32_t ways_edge = -1;
std::vector<int32_t> ways_last, ways_before;
void watch_ways(traffic_t& t) {
  if (ways_last.size() < t.cars.size()) {
    ways_last.resize(t.cars.size(), -1);
    ways_before.resize(t.cars.size(), -1);
  }
  for (int32_t a = 0; a < t.active_count; ++a) {
    const size_t i = static_cast<size_t>(t.active_cars[a]);
    if (i >= t.cars.size()) continue;
    const int32_t e = t.cars[i].edge;
    if (e == ways_last[i]) continue;
    if (e == ways_edge) ways_before[i] = ways_last[i];
    if (ways_last[i] == ways_edge && ways_before[i] >= 0 && e >= 0)
      vxapi::message("[doubles] way car %d from %d to %d", static_cast<int>(i), ways_before[i], e);
    ways_last[i] = e;
  }
}

// "t_behind_car DIST" waits for a traffic car standing at a red light.
float behind_car_distance = 0.0f;
bool behind_car_pending = false;

// "t_near X Z R": the places a script waits for the truck to reach (x, z, reach).
std::vector<std::array<float, 3>> near_marks;

class lib_car_t : public car_actor_t {
 public:
  int init(int code) override {
    const int r = car_actor_t::init(code);
    if (code == 10 && r == 0) said("ready", this);
    return r;
  }
  void destroy(int code) override {
    if (code == 0) said("destroyed", this);
    car_actor_t::destroy(code);
  }
  void after_load() override {
    car_actor_t::after_load();
    vxapi::message("[doubles] %s after load", section_name());
  }
  void handler() override {
    car_actor_t::handler();
    ++frames_run;
    if (behind_car_pending) park_behind_car();
    if (!near_marks.empty()) log_near_marks();
    if (ways_edge >= 0)
      if (bridge_registry_t* r = registry_of(this)) with_pinned<traffic_t>(r->traffic, watch_ways);
    for (size_t i = 0; i < timed_commands.size();) {
      if (timed_commands[i].frame > frames_run) {
        ++i;
        continue;
      }
      const std::string line = timed_commands[i].line;
      timed_commands.erase(timed_commands.begin() + static_cast<long>(i));
      vxapi::message("[doubles] after %ld frames: %s", frames_run, line.c_str());
      vxapi::cmd_execute(line.c_str());
    }
  }
  long frames_run = 0;
  // "t_near" marks the truck has come within reach of: each logged once, then dropped.
  void log_near_marks() {
    const orvex::vec_t p = get_position();
    for (size_t i = 0; i < near_marks.size();) {
      const float dx = p.x - near_marks[i][0], dz = p.z - near_marks[i][1];
      if (dx * dx + dz * dz > near_marks[i][2] * near_marks[i][2]) {
        ++i;
        continue;
      }
      vxapi::message("[doubles] truck near %g %g", static_cast<double>(near_marks[i][0]),
                     static_cast<double>(near_marks[i][1]));
      near_marks.erase(near_marks.begin() + static_cast<long>(i));
    }
  }
  // The truck stands behind the first car that waits at a red light, on its
  // line, facing the way it drives; until one does, it is asked again each frame.
  void park_behind_car() {
    bridge_registry_t* registry = registry_of(this);
    if (!registry) return;
    uint8_t mask = 0;
    with_pinned<base_ctrl_t>(registry->base_ctrl, [&](base_ctrl_t& b) { mask = b.light_mask(); });
    int32_t found = -1;
    orvex::vec_t at, heading;
    with_pinned<traffic_t>(registry->traffic, [&](traffic_t& t) {
      for (int32_t a = 0; a < t.active_count && found < 0; ++a) {
        const traffic_car_t& c = t.cars[static_cast<size_t>(t.active_cars[a])];
        const float sx = c.position.x - c.stop_point.x, sz = c.position.z - c.stop_point.z;
        if (t.active_cars[a] == 0 || c.wrecked || c.speed > 0.0f || c.right_of_way <= 0 ||
            (mask & (1u << c.right_of_way)) || sx * sx + sz * sz > 2.25e6f)
          continue;
        found = t.active_cars[a];
        at = c.position;
        heading = c.direction;
      }
    });
    if (found < 0) return;
    behind_car_pending = false;
    const float l = std::sqrt(heading.x * heading.x + heading.z * heading.z);
    if (!(l > 0.0f)) return;
    const float dir[3] = {heading.x / l, 0.0f, heading.z / l};
    const orvex::vec_t p(at.x - dir[0] * behind_car_distance, at.y + 200.0f, at.z - dir[2] * behind_car_distance);
    orvex::quat_t q;
    q.set_cartes(dir);
    const bool ok = place_bodies(p, q, true);
    vxapi::message("[doubles] truck parked behind car %d at %.0f %.0f %.0f%s", found, static_cast<double>(p.x),
                   static_cast<double>(p.y), static_cast<double>(p.z), ok ? "" : " refused");
  }
  // The economy's placing of a new career's truck ends on the ground.
  bool place_on_ground() override {
    vxapi::message("[doubles] truck set on the ground");
    return car_actor_t::place_on_ground();
  }
  // Each second of a ticket scene, counted in the draws of the paused world.
  void draw() override {
    car_actor_t::draw();
    if (ticket_message == -1) {
      ticket_seconds_said = 0;
    } else if (static_cast<int>(ticket_timer) > ticket_seconds_said) {
      ticket_seconds_said = static_cast<int>(ticket_timer);
      vxapi::message("[doubles] ticket scene %d s", ticket_seconds_said);
    }
  }
  int ticket_seconds_said = 0;
  void show_message(const char* text) override {
    car_actor_t::show_message(text);
    vxapi::message("[doubles] hud message %s", text);
  }
  void show_pause(bool flag) override {
    car_actor_t::show_pause(flag);
    vxapi::message("[doubles] pause sign %d", flag ? 1 : 0);
  }
  // The camera "t_camera" placed, once it has; the truck's own placement before.
  void get_camera_placement(placement_t* out) const override {
    if (camera_placed)
      *out = camera_placement;
    else
      car_actor_t::get_camera_placement(out);
  }
};

// The product's police car, saying when it is ready.
class lib_police_t : public police_actor_t {
 public:
  int init(int code) override {
    const int r = police_actor_t::init(code);
    if (code == 12 && r == 0) said("ready", this);
    return r;
  }
  // Where it is once a second of its pursuit or ticket scene.
  void handler() override {
    police_actor_t::handler();
    if (!pursuing && !ticket_scene) return;
    line_timer += frame_time();
    if (line_timer < 1.0f) return;
    line_timer = 0.0f;
    const orvex::vec_t at = get_position();
    vxapi::message("[doubles] police at %.0f %.0f %.0f trail %d direct %d ticket %d", at.x, at.y, at.z, trail_index,
                   direct_chase ? 1 : 0, ticket_scene ? 1 : 0);
  }
  float line_timer = 0.0f;
};

const entity_reg_t records[] = {
    class_record<lib_car_t>("actors.car", 0),
    class_record<lib_police_t>("actors.police", 0),
};

bool path_of(char* out, size_t size) {
  const char* name = vxapi::cmd_argc() >= 2 ? vxapi::cmd_argv(1) : "";
  if (save_game_path(name, out, size)) return true;
  vxapi::error("[doubles] '%s' is not a save name", name);
  return false;
}

void save_command() {
  char path[192];
  if (!path_of(path, sizeof path)) return;
  const bool ok = save_game_write(current_registry(), path);
  vxapi::message("[doubles] save %s %s", path, ok ? "written" : "failed");
}

void load_command() {
  char path[192];
  if (!path_of(path, sizeof path)) return;
  const bool ok = save_game_load(current_registry(), path);
  vxapi::message("[doubles] load %s %s", path, ok ? "read" : "failed");
  // As the load window does after a load.
  if (ok) vxapi::cmd_execute("post_load");
}

// As the load window does before "map": a value of the new-game context.
void context_command() {
  def_obj_t* ctx = get_game_context();
  if (!ctx || vxapi::cmd_argc() != 3) return;
  ctx->set_value(vxapi::cmd_argv(1), vxapi::cmd_argv(2));
  vxapi::message("[doubles] context %s = %s", vxapi::cmd_argv(1), vxapi::cmd_argv(2));
}

// "t_no_police": as the new-game box's police option unticked.
void no_police_command() {
  game_opt_police = false;
  vxapi::message("[doubles] no police");
}

void upgrade_anywhere_command() {
  game_opt_upgrade_anywhere = true;
  vxapi::message("[doubles] upgrades anywhere");
}

// The items the engine holds once every unreferenced one is gone: a world
// that ends must leave the count where it found it.
void items_command() {
  vxapi::mm_remove_unreferenced();
  vxapi::message("[doubles] items %d", vx_mm_item_count());
}

// "t_camera X Y Z YAW PITCH": where the world is drawn from (degrees).
void camera_command() {
  if (vxapi::cmd_argc() < 4) return;
  placement_t p;
  for (int k = 0; k < 3; ++k) p.position[k] = static_cast<float>(std::atof(vxapi::cmd_argv(k + 1)));
  const float yaw = vxapi::cmd_argc() > 4 ? static_cast<float>(std::atof(vxapi::cmd_argv(4))) : 0.0f;
  const float pitch = vxapi::cmd_argc() > 5 ? static_cast<float>(std::atof(vxapi::cmd_argv(5))) : 0.0f;
  p.rotation.set_ypr(pitch, yaw, 0.0f);
  camera_placement = p;
  camera_placed = true;
  vxapi::message("[doubles] camera at %g %g %g", static_cast<double>(p.position[0]),
                 static_cast<double>(p.position[1]), static_cast<double>(p.position[2]));
}

void ode_command() { vxapi::message("[doubles] ode holds %d", ode_holds()); }

// "t_road_objects": what the visible segments placed: their sprites (and how
// many of the resource server's are active), signs with their definitions,
// traffic lights and road models.
void road_objects_command() {
  bridge_registry_t* registry = current_registry();
  if (!registry || !registry->base_ctrl) return;
  citem_lock_t pin;
  citem_lock(pin, registry->base_ctrl);
  if (pin.data)
    if (auto* ctrl = dynamic_cast<base_ctrl_t*>(entity_of_item(registry->base_ctrl))) {
      int32_t sprites = 0, signs = 0, lights = 0, models = 0;
      std::string defs;
      for (int32_t k = 0; k < ctrl->segment_count && ctrl->segments; ++k) {
        const segment_t& s = ctrl->segments[k];
        if (s.edge == -1 || !(s.flags & SEGMENT_VISIBLE)) continue;
        sprites += s.sprites.count();
        signs += s.sign_count;
        lights += s.traffic_light_count;
        if (s.kind == SEGMENT_ROAD) models += s.object_count;
        for (int32_t i = 0; i < s.sign_count && s.signs; ++i)
          defs += (defs.empty() ? "" : ",") + std::to_string(s.signs[i]->sign_def);
      }
      const int32_t active = ctrl->resource_server ? ctrl->resource_server->active_sprites.count() : 0;
      vxapi::message("[doubles] road objects sprites %d active %d signs %d (%s) lights %d models %d", sprites, active,
                     signs, defs.c_str(), lights, models);
    }
  citem_unlock(pin);
}

// "t_segments": the base controller's last stream of the segment cache (built
// by it, visible after it), the items live on its lists and the resource
// server's live movers and particle systems.
void segments_command() {
  bridge_registry_t* registry = current_registry();
  if (!registry || !registry->base_ctrl) return;
  citem_lock_t pin;
  citem_lock(pin, registry->base_ctrl);
  if (pin.data)
    if (auto* ctrl = dynamic_cast<base_ctrl_t*>(entity_of_item(registry->base_ctrl))) {
      int32_t live = 0;
      for (int k = 0; k < base_ctrl_t::live_list_count; ++k) live += ctrl->live_list(k)->count();
      const resource_server_t* rs = ctrl->resource_server;
      vxapi::message("[doubles] segments built %d visible %d live %d movers %d particles %d",
                     ctrl->stream_stats.built, ctrl->stream_stats.visible, live, rs ? rs->mover_pool.count() : 0,
                     rs ? rs->particle_systems.count() : 0);
    }
  citem_unlock(pin);
}

// fn on the world's environment, pinned; nothing without one.
template <class F>
void with_environment(F&& fn) {
  if (!env_handle) return;
  citem_lock_t pin;
  citem_lock(pin, env_handle);
  if (pin.data)
    if (auto* env = dynamic_cast<environment_t*>(entity_of_item(env_handle))) fn(*env);
  citem_unlock(pin);
}

// As the game controller's map features do: the snow and dry rectangles
// (here in a far corner) and the environment's weather regions over a box of
// 20 km around the origin.
void regions_command() {
  with_environment([](environment_t& env) {
    const float corner[4] = {-1e6f, -1e6f, -9e5f, -9e5f};
    env.set_weather_rects(corner, corner);
    env.place_weather_regions(-1e6f, -1e6f, 1e6f, 1e6f);
    vxapi::message("[doubles] weather regions placed");
  });
}

// "t_calm": the regions the map placed (from a seed of the clock) are taken
// back, so a run's sky follows the time of day alone.
void calm_command() {
  with_environment([](environment_t& env) {
    for (weather_region_t& r : env.regions) r = {};
    vxapi::message("[doubles] weather regions taken back");
  });
}

// "t_weather": each region's place and kind, the weather intensity, the sky
// state, the area type, rain and snow and the sun's diffuse light.
void weather_command() {
  with_environment([](environment_t& env) {
    for (const weather_region_t& r : env.regions)
      vxapi::message("[doubles] region %.0f %.0f kind %d", static_cast<double>(r.x), static_cast<double>(r.z), r.kind);
    vxapi::message("[doubles] weather intensity %.3f", static_cast<double>(env.weather_intensity));
    vxapi::message("[doubles] sky state %d area %d rain %.3f snow %.3f sun diffuse %.3f %.3f %.3f", env.sky_state,
                   env.area_type, static_cast<double>(env.rain_intensity), static_cast<double>(env.snow_intensity),
                   static_cast<double>(env_sun_diffuse[0]), static_cast<double>(env_sun_diffuse[1]),
                   static_cast<double>(env_sun_diffuse[2]));
  });
}

// Takes the place of the module's class of its name, once.
void replace_class(const entity_reg_t& record) {
  if (const entity_reg_t* own = entity_find_class(record.type_name); own != &record) {
    if (own) entity_unregister(own);
    if (!entity_register(&record)) vxapi::error("[doubles] %s is taken", record.type_name);
  }
}

const entity_reg_t economy_double_record = class_record<lib_economy_t>("economy.ctrl", 0);
void truck_command() {
  truck_make = vxapi::cmd_argc() >= 2 ? vxapi::cmd_argv(1) : "";
  replace_class(economy_double_record);
  vxapi::message("[doubles] the player's truck is '%s'", truck_make.c_str());
}

// fn on the world's own economy, pinned; false without one.
template <class F>
bool with_economy(F&& fn) {
  bridge_registry_t* registry = current_registry();
  if (!registry || !with_pinned<economy_ctrl_t>(registry->economy, fn)) {
    vxapi::error("[doubles] the world has no economy of the module");
    return false;
  }
  return true;
}

void clock_command() {
  if (vxapi::cmd_argc() < 2) return;
  uint32_t minutes = static_cast<uint32_t>(std::strtoul(vxapi::cmd_argv(1), nullptr, 10));
  if (std::strcmp(vxapi::cmd_argv(1), "ready") == 0)
    with_economy([&](economy_ctrl_t& e) {
      const driver_t* d = e.player().own_driver();
      // "ready NAME": that driver's planned job, once he has picked it up (20 minutes after it is ready).
      if (vxapi::cmd_argc() >= 3) {
        d = nullptr;
        for (int32_t i = 0; i < e.driver_total() && !d; ++i)
          if (std::strcmp(e.driver_at(i)->name, vxapi::cmd_argv(2)) == 0) d = e.driver_at(i);
        if (d && d->planned_job) minutes = d->planned_job->ready_time + 21;
      } else if (d && d->planned_job) {
        minutes = d->planned_job->ready_time + 1;
      }
    });
  bridge_registry_t* registry = current_registry();
  const bool set = registry && with_pinned<game_ctrl_t>(registry->base_ctrl, [&](game_ctrl_t& g) {
                     g.saved.clock = minutes;
                   });
  vxapi::message("[doubles] clock %s %u", set ? "at" : "not set to", minutes);
}

// As the planning page plans for the player: the earliest job of the dock
// that no other driver has planned.
void plan_command() {
  if (vxapi::cmd_argc() < 2) return;
  const int dock = std::atoi(vxapi::cmd_argv(1));
  with_economy([&](economy_ctrl_t& e) {
    driver_t* own = e.player().own_driver();
    job_t* best = nullptr;
    for (job_t& j : e.offers())
      if (j.source_dock == dock && !(j.flags & JOB_TRANSFER) && (!j.driver || j.driver == own) &&
          (!best || j.ready_time < best->ready_time))
        best = &j;
    if (!own || !best) {
      vxapi::error("[doubles] no job to plan at dock %d", dock);
      return;
    }
    e.unplan_job(own);
    e.plan_job(own, best);
    vxapi::message("[doubles] planned a job at dock %d to dock %d, ready at %u", dock, best->destination_dock,
                   best->ready_time);
  });
}

void hitch_command() {
  bridge_registry_t* registry = current_registry();
  car_actor_t* car = registry ? dynamic_cast<car_actor_t*>(entity_of_item(registry->avatar)) : nullptr;
  if (!car || !car->has_bodies()) return;
  with_economy([&](economy_ctrl_t& e) {
    c_item_t* item = e.standing_trailers().empty() ? nullptr : *e.standing_trailers().first();
    auto* trailer = item ? dynamic_cast<vehicle_t*>(entity_of_item(item)) : nullptr;
    if (!trailer || !trailer->has_bodies()) {
      vxapi::error("[doubles] no job trailer stands");
      return;
    }
    // The truck backs up to the trailer's coupling point, then couples it.
    const orvex::vec_t offset = car->get_position() - car->hitch_world_point();
    car->place_bodies(trailer->hitch_world_point() + offset + orvex::vec_t{0.0f, 20.0f, 0.0f},
                      trailer->get_orientation(), true);
    car->hitch_trailer(item);
    vxapi::message("[doubles] hitched %s", car->get_trailer() ? "a job trailer" : "nothing");
  });
}

void drive_command() {
  if (vxapi::cmd_argc() < 3 || std::strcmp(vxapi::cmd_argv(1), "dock") != 0) return;
  const int dock = std::atoi(vxapi::cmd_argv(2));
  bridge_registry_t* registry = current_registry();
  car_actor_t* car = registry ? dynamic_cast<car_actor_t*>(entity_of_item(registry->avatar)) : nullptr;
  auto* trailer = car && car->get_trailer() ? dynamic_cast<vehicle_t*>(entity_of_item(car->get_trailer())) : nullptr;
  if (!trailer) {
    vxapi::error("[doubles] no trailer is hitched");
    return;
  }
  with_economy([&](economy_ctrl_t& e) {
    const loading_dock_t* at = e.dock_at(dock);
    if (!at) {
      vxapi::error("[doubles] no dock %d", dock);
      return;
    }
    const float* p = at->position;
    const orvex::quat_t q = trailer->get_orientation();
    trailer->place_bodies(orvex::vec_t{p[0], p[1] + 60.0f, p[2]}, q, true);
    const orvex::vec_t offset = car->get_position() - car->hitch_world_point();
    car->place_bodies(trailer->hitch_world_point() + offset, q, true);
    vxapi::message("[doubles] driven to dock %d", dock);
  });
}

void unhitch_command() {
  bridge_registry_t* registry = current_registry();
  car_actor_t* car = registry ? dynamic_cast<car_actor_t*>(entity_of_item(registry->avatar)) : nullptr;
  if (car && car->get_trailer()) car->unhitch_trailer();
  vxapi::message("[doubles] unhitched");
}

void hire_command() {
  if (vxapi::cmd_argc() < 2) return;
  const char* name = vxapi::cmd_argv(1);
  with_economy([&](economy_ctrl_t& e) {
    int32_t index = -1;
    for (int32_t i = 0; i < e.driver_total() && index < 0; ++i)
      if (std::strcmp(e.driver_at(i)->name, name) == 0 && !(e.driver_at(i)->flags & DRIVER_PLAYER)) index = i;
    const owned_truck_t* own = e.player().own_truck();
    if (index < 0 || !own) {
      vxapi::error("[doubles] no driver '%s' to hire", name);
      return;
    }
    // A truck like the player's is the test's gift; the hire is the economy's.
    owned_truck_t* t = e.add_truck(own->make, own->parts, own->colour);
    if (!t || !e.hire_driver(t, index)) {
      vxapi::error("[doubles] no driver '%s' to hire", name);
      return;
    }
    vxapi::message("[doubles] hired %s", name);
  });
}

// "t_only NAME": every other driver but the player waits where he is, so the
// named one is the only driver whose truck the economy can put on the road.
void only_command() {
  if (vxapi::cmd_argc() < 2) return;
  const char* name = vxapi::cmd_argv(1);
  with_economy([&](economy_ctrl_t& e) {
    const driver_t* only = nullptr;
    for (int32_t i = 0; i < e.driver_total(); ++i) {
      driver_t& d = *e.driver_at(i);
      if (std::strcmp(d.name, name) == 0)
        only = &d;
      else if (!(d.flags & DRIVER_PLAYER))
        d.flags |= DRIVER_FROZEN;
    }
    char shown[64] = "";
    if (only) e.get_driver_name(only->name, shown, sizeof shown, nullptr, 0);
    if (only)
      vxapi::message("[doubles] only %s (%s) drives", name, shown);
    else
      vxapi::error("[doubles] no driver '%s'", name);
  });
}

void loan_command() {
  if (vxapi::cmd_argc() < 2) return;
  const int32_t amount = std::atoi(vxapi::cmd_argv(1));
  with_economy([&](economy_ctrl_t& e) {
    e.borrow(amount);
    vxapi::message("[doubles] loan %d", e.player().loan);
  });
}

void career_command() {
  with_economy([&](economy_ctrl_t& e) {
    uint32_t income = 0, last = 0;
    for (const owned_truck_t& t : e.player().trucks) income += t.income_this_week, last += t.income_last_week;
    vxapi::message("[doubles] career money %d prestige %d loan %d costs %d trucks %d income %u last %u mode %d "
                   "trailers %d offered %d",
                   e.player().money, e.player().prestige, e.player().loan, e.player().last_week_costs,
                   e.player().trucks.count(), income, last, e.get_career_mode(), e.standing_trailers().count(), e.offers().count());
    for (int32_t d = 0; d < e.dock_total(); ++d) {
      const loading_dock_t& at = *e.dock_at(d);
      const job_t* j = at.job_slots[0][0];
      vxapi::message("[doubles] dock %d at %.0f %.0f %.0f rows %d first job %s", d, at.position[0], at.position[1],
                     at.position[2], at.row_count,
                     !j ? "none" : (j->flags & JOB_SHOWN) ? "shown" : "not shown");
    }
  });
}

// "t_road_double": the next games run on the game controller's double, whose
// physics world is a straight road of three lanes (the road world gives its
// segments no collision yet), in place of the module's own.
const entity_reg_t road_double_record = class_record<lib_game_ctrl_t>("game.ctrl", 0);
void road_double_command() {
  replace_class(road_double_record);
  vxapi::message("[doubles] games run on the road double");
}

// "t_road_space": the next games run on a controller double that makes the
// game's two collision spaces (the road space a hash space nested in the
// main one) and each frame asks for the collision of the edges under a box
// around the camera, logging "[doubles] road space geoms N" when N changes.
class lib_road_space_ctrl_t : public double_base_ctrl_t {
 public:
  ~lib_road_space_ctrl_t() override {
    // The segments took their geoms back; only the spaces go.
    for (dSpaceID space : {road_collision_world, collision_world})
      if (space)
        while (dSpaceGetNumGeoms(space) > 0) dSpaceRemove(space, dSpaceGetGeom(space, 0));
    if (road_collision_world) dSpaceDestroy(road_collision_world);
    if (collision_world) dSpaceDestroy(collision_world);
    road_collision_world = collision_world = nullptr;
  }
  int init(int code) override {
    if (code == -10 && ode_.held() && !collision_world) {
      collision_world = dHashSpaceCreate(nullptr);
      road_collision_world = dHashSpaceCreate(collision_world);
      dSpaceSetCleanup(collision_world, 0);
      dSpaceSetCleanup(road_collision_world, 0);
    }
    return double_base_ctrl_t::init(code);
  }
  void draw() override {
    double_base_ctrl_t::draw();
    if (!road_collision_world || !edge_tree) return;
    constexpr float reach = 2000.0f;
    const float lo[3] = {camera_position[0] - reach, -1e6f, camera_position[2] - reach};
    const float hi[3] = {camera_position[0] + reach, 1e6f, camera_position[2] + reach};
    bounds5_t b;
    bounds5_of_box(b, lo, hi);
    walk_collision_tree(edge_tree, b);
    const int n = dSpaceGetNumGeoms(road_collision_world);
    if (n == logged_geoms_) return;
    logged_geoms_ = n;
    vxapi::message("[doubles] road space geoms %d", n);
  }

 private:
  ode_hold_t ode_;
  int logged_geoms_ = -1;
};

const entity_reg_t road_space_record = class_record<lib_road_space_ctrl_t>("game.ctrl", 0);
void road_space_command() {
  if (const entity_reg_t* own = entity_find_class("game.ctrl"); own != &road_space_record) {
    if (own) entity_unregister(own);
    if (!entity_register(&road_space_record)) vxapi::error("[doubles] game.ctrl is taken");
  }
  vxapi::message("[doubles] games run on the road space double");
}

// "t_area_map": the map window's view (element 1000) over the whole map.
void area_map_command() {
  bridge_registry_t* registry = current_registry();
  c_item_t* window = registry ? registry->find_window("gameui_map", "map") : nullptr;
  entity_t* group = window ? entity_of_item(window) : nullptr;
  c_item_t* item = group ? find_child_by_id(group, 1000, false) : nullptr;
  auto* view = item ? dynamic_cast<area_map_view_t*>(entity_of_item(item)) : nullptr;
  if (!view) {
    vxapi::error("[doubles] no area map in the map window");
    return;
  }
  view->zoom = 2280000.0f;
  view->city_index = -1;
  view->road_half_width = 7000.0f;
  view->follow = 0;
  view->labels_dirty = 1;
  bounds5_t box{};
  for (int k = 0; k < 5; ++k) {
    box.min[k] = -1e12f;
    box.max[k] = 1e12f;
  }
  view->rebuild(box);
  vxapi::message("[doubles] area map rebuilt");
}

void after_command() {
  if (vxapi::cmd_argc() < 3) return;
  std::string line;
  for (int i = 2; i < vxapi::cmd_argc(); ++i) line += (i > 2 ? " " : "") + std::string(vxapi::cmd_argv(i));
  timed_commands.push_back({std::atol(vxapi::cmd_argv(1)), line});
}

void wrong_side_command() {
  wrong_side = true;
  vxapi::message("[doubles] every heading runs against the lanes");
}

// "t_park X Y Z [YAW] [fresh]": the player's truck stands there, at rest,
// turned YAW degrees about +y (0: it drives off towards -z, 270: towards +x);
// "fresh": its trail starts there too, as a truck placed anew by the career
// (without it the trail still leads back to where the truck stood before).
void park_command() {
  bridge_registry_t* registry = current_registry();
  if (!registry || vxapi::cmd_argc() < 4) return;
  const orvex::vec_t at(static_cast<float>(std::atof(vxapi::cmd_argv(1))),
                        static_cast<float>(std::atof(vxapi::cmd_argv(2))),
                        static_cast<float>(std::atof(vxapi::cmd_argv(3))));
  const float half_yaw =
      vxapi::cmd_argc() >= 5 ? static_cast<float>(std::atof(vxapi::cmd_argv(4))) * 0.5f * 0.017453292f : 0.0f;
  const orvex::quat_t facing(std::cos(half_yaw), 0.0f, std::sin(half_yaw), 0.0f);
  with_pinned<lib_car_t>(registry->avatar, [&](lib_car_t& car) {
    const bool ok = car.place_bodies(at, facing, true);
    const bool fresh = ok && vxapi::cmd_argc() >= 6 && std::strcmp(vxapi::cmd_argv(5), "fresh") == 0;
    if (fresh) car.reset_safe_placements();
    vxapi::message("[doubles] truck parked at %g %g %g%s%s", static_cast<double>(at.x), static_cast<double>(at.y),
                   static_cast<double>(at.z), ok ? "" : " refused", fresh ? ", its trail from there" : "");
  });
}

// "t_where": where the player's truck is, its speed, the way it faces
// (degrees about +y, 270 towards +x) and the lighting its last draw chose,
// for a long drive's script to be read.
void where_command() {
  bridge_registry_t* registry = current_registry();
  if (!registry) return;
  with_pinned<lib_car_t>(registry->avatar, [&](lib_car_t& car) {
    const orvex::vec_t p = car.get_position();
    const orvex::vec_t v = car.get_velocity();
    const double heading = std::atan2(-static_cast<double>(v.x), -static_cast<double>(v.z)) * 57.29577951308232;
    vxapi::message("[doubles] truck at %.0f %.0f %.0f, %.1f mph, heading %.1f, lighting %d",
                   static_cast<double>(p.x), static_cast<double>(p.y), static_cast<double>(p.z),
                   static_cast<double>(car.speed_mph()), heading < 0 ? heading + 360 : heading, car.last_lighting);
  });
}

// "t_near X Z R": "[doubles] truck near X Z" once the player's truck comes
// within R of (X, Z), for a script to wait for a place rather than a time.
void near_command() {
  if (vxapi::cmd_argc() < 4) return;
  near_marks.push_back({static_cast<float>(std::atof(vxapi::cmd_argv(1))),
                        static_cast<float>(std::atof(vxapi::cmd_argv(2))),
                        static_cast<float>(std::atof(vxapi::cmd_argv(3)))});
}

// "t_behind_car DIST": the player's truck stands DIST behind the first car
// that waits at a red light, facing the way it drives (once one does).
void behind_car_command() {
  if (vxapi::cmd_argc() < 2) return;
  behind_car_distance = static_cast<float>(std::atof(vxapi::cmd_argv(1)));
  behind_car_pending = true;
}

void trailer_command() {
  bridge_registry_t* registry = current_registry();
  if (registry) with_pinned<lib_economy_t>(registry->economy, [](lib_economy_t& e) { e.stand_trailer(); });
}

// The radio calls with a chance of 0.6 a try: ten tries all but always make one.
void cb_call(bridge_registry_t* registry, driver_t* driver) {
  with_pinned<car_actor_t>(registry->avatar, [&](car_actor_t& car) {
    if (car_hud_calls_t* hud = car.hud())
      for (int k = 0; k < 10; ++k) hud->cb_driver_chatter(driver);
  });
}

// "t_ai_truck": a hired driver's truck with a boxtrailer on traffic record 0,
// from the third edge of the sample map's western highway (edges 23 to 32)
// westwards, then his call on the CB radio; "t_ai_truck where" logs where
// the truck, its trailer and record 0 are.
driver_t ai_driver;
uint16_t ai_route[10];
truck_model_calls_t* ai_trailer_model = nullptr;
void ai_truck_command() {
  bridge_registry_t* registry = current_registry();
  if (!registry) return;
  if (vxapi::cmd_argc() >= 2 && std::strcmp(vxapi::cmd_argv(1), "where") == 0) {
    with_pinned<traffic_t>(registry->traffic, [](traffic_t& t) {
      float zero[3];
      t.get_car_position(0, zero);
      orvex::vec_t truck, trailer;
      with_pinned<vehicle_t>(t.ai_truck, [&](vehicle_t& v) { truck = v.get_position(); });
      with_pinned<vehicle_t>(t.ai_trailer, [&](vehicle_t& v) { trailer = v.get_position(); });
      vxapi::message("[doubles] ai truck %.0f %.0f %.0f trailer %.0f %.0f %.0f record0 %.0f %.0f %.0f",
                     static_cast<double>(truck.x), static_cast<double>(truck.y), static_cast<double>(truck.z),
                     static_cast<double>(trailer.x), static_cast<double>(trailer.y), static_cast<double>(trailer.z),
                     static_cast<double>(zero[0]), static_cast<double>(zero[1]), static_cast<double>(zero[2]));
    });
    return;
  }
  std::snprintf(ai_driver.name, sizeof ai_driver.name, "anna");
  for (uint16_t k = 0; k < 10; ++k) ai_route[k] = static_cast<uint16_t>(23 + k);
  if (!ai_trailer_model && (ai_trailer_model = new_truck_model()) != nullptr) {
    make_name_t names[MAKE_NAMES];
    const int n = get_make_accessories(names, "boxtrailer", "trailer");
    ai_trailer_model->build("boxtrailer", names, n, 0xFFFFFFFF, "trailer", 0);
  }
  make_name_t parts[MAKE_NAMES] = {};
  get_make_accessories(parts, "kt2000", "truck");
  bool spawned = false;
  with_pinned<traffic_t>(registry->traffic, [&](traffic_t& t) {
    spawned = t.spawn_ai_truck(&ai_driver, ai_trailer_model, "kt2000", parts, 0xFFFFFFFF, ai_route, 10, false, 2);
  });
  vxapi::message("[doubles] ai truck %s", spawned ? "spawned" : "refused");
  if (spawned) cb_call(registry, &ai_driver);
}

// "t_cb": the driver of the computer-driven truck, whoever put him on the
// road, calls on the CB radio (a call already made keeps the others back).
void cb_command() {
  bridge_registry_t* registry = current_registry();
  if (!registry) return;
  driver_t* driver = nullptr;
  with_pinned<traffic_t>(registry->traffic, [&](traffic_t& t) {
    if (t.ai_truck_active) driver = t.ai_truck_driver;
  });
  vxapi::message("[doubles] cb call by %s", driver ? driver->name : "nobody");
  if (driver) cb_call(registry, driver);
}

// "t_cars": each active traffic car's record, edge, lane, speed and place,
// its state, the light group it waits for (-1 none) with the distance to
// the stop point, whether its blinkers are lit in this frame; the header
// holds the lights' mask (group g is green while bit g is set).
void cars_command() {
  bridge_registry_t* registry = current_registry();
  if (!registry) return;
  uint8_t mask = 0;
  with_pinned<base_ctrl_t>(registry->base_ctrl, [&](base_ctrl_t& b) { mask = b.light_mask(); });
  with_pinned<traffic_t>(registry->traffic, [&](traffic_t& t) {
    vxapi::message("[doubles] cars %d lights %u", t.active_count, mask);
    for (int32_t a = 0; a < t.active_count; ++a) {
      const int32_t i = t.active_cars[a];
      const traffic_car_t& c = t.cars[static_cast<size_t>(i)];
      const float sx = c.position.x - c.stop_point.x, sz = c.position.z - c.stop_point.z;
      const bool lit = t.blinkers_lit(c);
      vxapi::message("[doubles] car %d edge %d lane %d speed %.0f at %.0f %.0f %.0f state %d group %d stop %.0f "
                     "blinkers %d%d lit %d%s",
                     i, c.edge, c.lane, static_cast<double>(c.speed), static_cast<double>(c.position.x),
                     static_cast<double>(c.position.y), static_cast<double>(c.position.z), c.state, c.right_of_way,
                     static_cast<double>(std::sqrt(sx * sx + sz * sz)), c.blinker_left ? 1 : 0,
                     c.blinker_right ? 1 : 0, lit ? 1 : 0, c.wrecked ? " wreck" : "");
    }
  });
}

void ways_command() {
  if (vxapi::cmd_argc() < 2) return;
  ways_edge = std::atoi(vxapi::cmd_argv(1));
  ways_last.clear();
  ways_before.clear();
  vxapi::message("[doubles] watching the ways through edge %d", ways_edge);
}

void sample_command() {
  bridge_registry_t* registry = current_registry();
  if (!registry) return;
  timespec cpu{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
  with_pinned<traffic_t>(registry->traffic, [&](traffic_t& t) {
    vxapi::message("[doubles] sample cars %d cpu %.6f", t.active_count,
                   static_cast<double>(cpu.tv_sec) + static_cast<double>(cpu.tv_nsec) * 1e-9);
  });
}

cmd_t commands[] = {{"t_after", after_command, nullptr},
                    {"t_sample", sample_command, nullptr},
                    {"t_cars", cars_command, nullptr},
                    {"t_ways", ways_command, nullptr},
                    {"t_ai_truck", ai_truck_command, nullptr},
                    {"t_cb", cb_command, nullptr},
                    {"t_trailer", trailer_command, nullptr},
                    {"t_wrong_side", wrong_side_command, nullptr},
                    {"t_park", park_command, nullptr},
                    {"t_where", where_command, nullptr},
                    {"t_near", near_command, nullptr},
                    {"t_behind_car", behind_car_command, nullptr},
                    {"t_save", save_command, nullptr},
                    {"t_ode", ode_command, nullptr},
                    {"t_segments", segments_command, nullptr},
                    {"t_road_objects", road_objects_command, nullptr},
                    {"t_camera", camera_command, nullptr},
                    {"t_load", load_command, nullptr},
                    {"t_context", context_command, nullptr},
                    {"t_items", items_command, nullptr},
                    {"t_upgrade_anywhere", upgrade_anywhere_command, nullptr},
                    {"t_regions", regions_command, nullptr},
                    {"t_calm", calm_command, nullptr},
                    {"t_weather", weather_command, nullptr},
                    {"t_truck", truck_command, nullptr},
                    {"t_road_double", road_double_command, nullptr},
                    {"t_road_space", road_space_command, nullptr},
                    {"t_area_map", area_map_command, nullptr},
                    {"t_clock", clock_command, nullptr},
                    {"t_hitch", hitch_command, nullptr},
                    {"t_plan", plan_command, nullptr},
                    {"t_drive", drive_command, nullptr},
                    {"t_unhitch", unhitch_command, nullptr},
                    {"t_hire", hire_command, nullptr},
                    {"t_loan", loan_command, nullptr},
                    {"t_only", only_command, nullptr},
                    {"t_no_police", no_police_command, nullptr},
                    {"t_career", career_command, nullptr}};

}  // namespace

extern "C" __attribute__((visibility("default"))) void kv_test_lib_register() {
  // A double takes the place of the module's own class of its name: the
  // truck's for its frame commands and log lines.
  for (const entity_reg_t& r : records) {
    if (const entity_reg_t* own = entity_find_class(r.type_name)) entity_unregister(own);
    if (!entity_register(&r)) vxapi::error("[doubles] %s is taken", r.type_name);
  }
  for (cmd_t& c : commands) vxapi::cmd_register_command(&c);
  vxapi::message("[doubles] registered");
}
