// The economy's section of a saved game, after the traffic's:
//
//   tag "3c0n0m7ctrlh34d3r" and its zero (18 bytes)
//   offered jobs, hauled jobs: u32 n and n job records of 44 bytes
//   owned trucks: u32 n and n records of 2124 bytes
//   docks: u32 count, per dock per row in use three i32 offered-job serials
//   drivers: u32 n and n records of 44 bytes
//   timed events: u32 n and n of u32 time, u32 kind, i32 driver index
//   profile (70 bytes), u32 n and n i32 driver indices of its drivers
//   week, next truck number, cheat used, arrow shown, look-ahead, mode,
//   target on (u32 each), target position f32[3]
//   job trailers: u32 n and n of position f32[3], orientation f32[4],
//   i32 job serial, u32 list (1 hauled, 0 offered)
//   player's truck position f32[3], orientation f32[4], u32 hitched
//   u32 won
//
// Links are indices: a job's serial is its place in its own list, a truck's
// its place among the owned trucks, a driver's its place in the table. The
// load reads and checks all of it into a staged copy; only then may the
// live career be replaced.
#include <cmath>
#include <cstring>
#include <memory>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "base/actor_calls.h"
#include "base/bridge_registry.h"
#include "base/engine_api.h"
#include "base/makes.h"
#include "game/economy_ctrl.h"
#include "road/base_ctrl.h"
#include "road/resources/resource_server.h"

namespace {

// Turns the live economy into flat records and back. save numbers jobs and trucks by their place
// in their lists and writes links as those numbers. load runs economy_reader_t over the section
// into an economy_staged_t and keeps it in staged_ only if all of it passes; apply then rebuilds
// the live lists from it and turns the numbers back into pointers, and after_load settles the job
// card. Writer and reader must agree field by field, because the records carry no names or sizes
// of their own.
constexpr uint32_t job_record_size = 44;
// 32 bytes of make, 2048 of parts (64 names of 32), then 8 + 4 + 12 + 16 + 4 bytes of numbers.
// These sizes bound the saved counts, so a field added to a record must be added here too.
constexpr uint32_t truck_record_size = 2124;
constexpr uint32_t driver_record_size = 44;
constexpr uint32_t event_record_size = 12;
// Position 12, orientation 16, serial 4 and list 4.
constexpr uint32_t trailer_record_size = 36;

// Low byte first on any machine: 0x1234 is written as 34 12.
void write_u16(save_writer_t& out, uint16_t v) {
  const uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
  out.write_bytes(b, 2);
}

// The inverse of write_u16; v keeps its value if the bytes run out.
bool read_u16(save_reader_t& in, uint16_t& v) {
  uint8_t b[2];
  if (!in.read_bytes(b, 2)) return false;
  v = static_cast<uint16_t>(b[0] | (b[1] << 8));
  return true;
}

// A word other than 0 or 1 is refused, which also catches a reader that has lost its place in the
// section.
bool read_flag(save_reader_t& in, bool& out) {
  uint32_t w = 0;
  if (!in.read_u32(w) || w > 1) return false;
  out = w == 1;
  return true;
}

// The order w, x, y, z is part of the format; read_quat takes the parts back in the same order.
void write_quat(save_writer_t& out, const orvex::quat_t& q) {
  for (float v : {q.w, q.x, q.y, q.z}) out.write_float(v);
}

// An infinite or not-a-number part fails the read, so neither reaches the placing of a truck or
// trailer.
bool read_quat(save_reader_t& in, orvex::quat_t& q) {
  return in.read_float(q.w) && in.read_float(q.x) && in.read_float(q.y) && in.read_float(q.z) &&
         std::isfinite(q.w) && std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z);
}

bool read_point(save_reader_t& in, float (&p)[3]) {
  for (float& v : p)
    if (!in.read_float(v) || !std::isfinite(v)) return false;
  return true;
}

// A name of 32 bytes that ends within them.
bool read_name(save_reader_t& in, char (&out)[32]) { return in.read_bytes(out, 32) && std::memchr(out, 0, 32); }

// Maps each element's address to its place in the list. The map holds good only while the list is
// left unchanged.
template <class T>
std::unordered_map<const T*, int32_t> serials_of(const vdatalist_t<T>& list) {
  std::unordered_map<const T*, int32_t> out;
  int32_t k = 0;
  for (const T& v : list) out[&v] = k++;
  return out;
}

// Gives -1 for a null link and for a pointer that is not in the list, which the loader takes as no
// link.
template <class T>
int32_t serial_in(const std::unordered_map<const T*, int32_t>& serials, const T* v) {
  const auto it = serials.find(v);
  return it == serials.end() ? -1 : it->second;
}

}  // namespace

// Everything a load has read, held apart from the live career. Links stay indices here, with -1
// for none, because the jobs and trucks they name get their addresses only when apply appends them
// to the live lists.
struct economy_staged_t {
  struct job_entry_t {
    job_t job;
    // Kept beside the job because the job's own driver link is a pointer, which apply fills in.
    int32_t driver = -1;
  };
  struct truck_entry_t {
    owned_truck_t truck;
    int32_t driver = -1;
  };
  struct driver_entry_t {
    int32_t hauled = -1, planned = -1, truck = -1;
    uint32_t flags = 0, trip_start = 0, trip_duration = 1;
    float progress = 0.0f;
    uint16_t next = 0, current = 0;
    float edge_end = 0.0f;
    int32_t dock = -1;
    bool spawned = false;
  };
  struct event_entry_t {
    uint32_t time = 0, kind = 0;
    int32_t driver = -1;
  };
  struct trailer_entry_t {
    float position[3] = {0, 0, 0};
    orvex::quat_t orientation;
    int32_t serial = -1;
    bool hauled = false;
  };
  std::vector<job_entry_t> offered, hauled;
  std::vector<truck_entry_t> trucks;
  std::vector<int32_t> slots;  // dock by dock, row by row, three each
  std::vector<driver_entry_t> drivers;
  std::vector<event_entry_t> events;
  // Only its plain fields are filled; the trucks and drivers of the profile are staged in vectors
  // of their own.
  player_profile_t profile;
  std::vector<int32_t> profile_drivers;
  uint32_t week_index = 0, next_truck_number = 0, look_ahead = 1;
  bool cheat_used = false, arrow_shown = false, target_on = false, hitched = false, won = false;
  int32_t mode = CAREER_NONE;
  float target_position[3] = {0, 0, 0};
  std::vector<trailer_entry_t> trailers;
  float truck_position[3] = {0, 0, 0};
  orvex::quat_t truck_orientation;
};

// Defined where economy_staged_t is complete, so a unique_ptr with this deleter can be declared
// where the type is only named.
void economy_staged_free_t::operator()(economy_staged_t* s) const { delete s; }

// ---- saving ----

bool economy_ctrl_t::save(save_writer_t& out) {
  out.write_tag(save_tag_economy);
  // Renumbers the live jobs, each list from 0, so that the serials written below equal the places
  // in the lists.
  for (vdatalist_t<job_t>* list : {&jobs.offered(), &jobs.hauled()}) {
    uint16_t k = 0;
    for (job_t& j : *list) j.serial = k++;
  }
  uint16_t k = 0;
  for (owned_truck_t& t : profile.trucks) t.serial = k++;
  // Built once, so that each link below is a single lookup instead of a walk through a list.
  const auto offered = serials_of(jobs.offered());
  const auto hauled = serials_of(jobs.hauled());
  const auto trucks = serials_of(profile.trucks);
  // A driver's index is his distance from the start of the table; null or a pointer from elsewhere
  // gives -1.
  auto driver_index = [&](const driver_t* d) -> int32_t {
    return d && drivers && d >= drivers && d < drivers + driver_count ? static_cast<int32_t>(d - drivers) : -1;
  };
  // Offered jobs go first, then hauled ones; read_jobs fills its two lists in that order.
  for (const vdatalist_t<job_t>* list : {&jobs.offered(), &jobs.hauled()}) {
    out.write_u32(static_cast<uint32_t>(list->count()));
    for (const job_t& j : *list) {
      write_u16(out, j.cargo);
      write_u16(out, j.row);
      out.write_i32(j.source_dock);
      out.write_i32(j.destination_dock);
      out.write_u32(j.ready_time);
      out.write_u32(j.deadline);
      out.write_i32(j.pay);
      write_u16(out, j.minimum_prestige);
      write_u16(out, j.serial);
      out.write_u32(j.flags);
      out.write_float(j.damage);
      out.write_i32(j.distance);
      out.write_i32(driver_index(j.driver));
    }
  }
  out.write_u32(static_cast<uint32_t>(profile.trucks.count()));
  for (const owned_truck_t& t : profile.trucks) {
    out.write_bytes(t.make, sizeof t.make);
    out.write_bytes(t.parts, sizeof t.parts);
    for (uint16_t v : {t.truck_number, t.serial, t.jobs_this_week, t.jobs_last_week}) write_u16(out, v);
    out.write_u32(t.jobs_total);
    for (int32_t v : {t.income_this_week, t.income_last_week, t.income_total}) out.write_i32(v);
    for (uint32_t v : {t.distance_this_week, t.distance_last_week, t.distance_total, t.colour}) out.write_u32(v);
    out.write_i32(driver_index(t.driver));
  }
  out.write_u32(dock_count);
  // No row count is written. The reader walks the same docks and rows of the loaded map, so both
  // loops must keep the same limits.
  for (int32_t d = 0; d < dock_count && docks; ++d)
    for (int32_t row = 0; row < docks[d].row_count && row < dock_rows; ++row)
      for (const job_t* j : docks[d].job_slots[row]) out.write_i32(serial_in(offered, j));
  out.write_u32(static_cast<uint32_t>(driver_count));
  for (int32_t i = 0; i < driver_count && drivers; ++i) {
    const driver_t& d = drivers[i];
    // A hauled job is looked up among the hauled jobs and a planned one among the offered, and the
    // reader checks each against the same list.
    out.write_i32(serial_in(hauled, static_cast<const job_t*>(d.hauled_job)));
    out.write_i32(serial_in(offered, static_cast<const job_t*>(d.planned_job)));
    out.write_i32(serial_in(trucks, static_cast<const owned_truck_t*>(d.truck)));
    out.write_u32(d.flags);
    out.write_u32(d.trip_start);
    out.write_u32(d.trip_duration);
    out.write_float(d.route_progress);
    // A driver who hauls nothing keeps his last route's places; a load gives
    // him none, so they are saved as the load restores them.
    const bool routed = d.hauled_job && d.route_edges;
    write_u16(out, routed ? d.next_route_index : 0);
    write_u16(out, routed ? d.current_route_index : 0);
    out.write_float(d.edge_end_distance);
    out.write_i32(d.dock);
    // Only the spawned bit of the route flags is saved; apply works out the direction again from
    // the route.
    out.write_u32((d.route_flags & ROUTE_SPAWNED) ? 1 : 0);
  }
  out.write_u32(static_cast<uint32_t>(events.count()));
  for (const timed_event_t& e : events) {
    out.write_u32(e.time);
    out.write_u32(e.kind);
    out.write_i32(driver_index(e.driver));
  }
  out.write_bytes(profile.name, sizeof profile.name);
  // The signed prestige is stored as its 16 bits and turned back into a signed value by
  // read_profile.
  write_u16(out, static_cast<uint16_t>(profile.prestige));
  for (int32_t v : {profile.money, profile.jobs_total, profile.income_total, profile.distance_total,
                    profile.last_week_costs, profile.loan_cost, profile.loan, profile.headquarters_item,
                    profile.headquarters_city})
    out.write_i32(v);
  out.write_u32(static_cast<uint32_t>(profile.drivers.count()));
  for (const driver_t* d : profile.drivers) out.write_i32(driver_index(d));
  for (uint32_t v : {week_index, next_truck_number, cheat_used ? 1u : 0u, arrow_shown ? 1u : 0u, route_look_ahead,
                     static_cast<uint32_t>(mode), target_on ? 1u : 0u})
    out.write_u32(v);
  for (float v : target_position) out.write_float(v);
  // Each trailer as it stands; one whose job is in neither list is not written.
  struct trailer_row_t {
    float position[3];
    orvex::quat_t orientation;
    int32_t serial;
    uint32_t list;
  };
  std::vector<trailer_row_t> rows;
  // Collected first, because the count stands before the records and is not known until each
  // trailer's job has been looked up.
  for (c_item_t* item : job_trailers) {
    trailer_row_t r{};
    bool known = false;
    with_calls<trailer_calls_t>(item, [&](trailer_calls_t& t) {
      const job_t* j = t.get_job();
      if (!j) return;
      // The job's picked-up flag tells which list to search, and the same word tells the loader
      // which list the serial belongs to.
      r.list = (j->flags & JOB_PICKED_UP) ? 1 : 0;
      r.serial = serial_in(r.list ? hauled : offered, j);
      known = r.serial >= 0;
    });
    with_calls<vehicle_calls_t>(item, [&](vehicle_calls_t& v) {
      v.get_position(r.position);
      v.get_orientation(&r.orientation);
    });
    // The pose is read through another interface of the same item, so the row is complete before
    // it is kept.
    if (known) rows.push_back(r);
  }
  out.write_u32(static_cast<uint32_t>(rows.size()));
  for (const trailer_row_t& r : rows) {
    for (float v : r.position) out.write_float(v);
    write_quat(out, r.orientation);
    out.write_i32(r.serial);
    out.write_u32(r.list);
  }
  bool hitched = false;
  bridge_registry_t* registry = registry_of(this);
  with_calls<entity_t>(registry ? registry->avatar : nullptr, [&](entity_t& e) {
    if (auto* v = dynamic_cast<vehicle_calls_t*>(&e)) {
      // Saving also moves the live start place to where the truck now stands. If the avatar is no
      // vehicle, the earlier start place is written.
      v->get_position(start_position);
      v->get_orientation(&start_orientation);
    }
    if (auto* car = dynamic_cast<car_actor_calls_t*>(&e)) hitched = car->get_trailer() != nullptr;
  });
  for (float v : start_position) out.write_float(v);
  write_quat(out, start_orientation);
  out.write_u32(hitched ? 1 : 0);
  out.write_u32(won ? 1 : 0);
  // The single writes are not checked one by one; the writer's state at the end decides.
  return out.ok();
}

// ---- loading ----

namespace {

// The economy section read into a staged copy, one stage a record kind, in
// the file's order. The first fault stops every later stage; a dock count
// that differs from the map's is refused on its own line.
class economy_reader_t {
 public:
  // items is the number of map items, passed in because the base controller holds it.
  economy_reader_t(const economy_ctrl_t& ec, save_reader_t& in, economy_staged_t& s, int32_t items)
      : ec(ec), in(in), s(s), items(items) {}

  // False with fault set or the dock count refused.
  bool read() {
    // Jobs and trucks come first for a reason beyond the file's order: dock slots, drivers and
    // trailers check their indices against the sizes of these staged lists.
    read_jobs();
    read_trucks();
    if (!read_dock_slots()) return false;
    read_drivers();
    read_events();
    read_profile();
    read_words();
    read_trailers();
    if (!fault && !(read_point(in, s.truck_position) && read_quat(in, s.truck_orientation) &&
                    read_flag(in, s.hitched) && read_flag(in, s.won)))
      fail("the player's truck is cut short or out of range");
    return !fault;
  }

  // Still null after a failed read when the dock count was refused; that error has already been
  // reported, so load adds none.
  const char* fault = nullptr;

 private:
  // Keeps the first reason, as later ones may just follow from it. It returns false so that it can
  // end a condition.
  bool fail(const char* why) {
    if (!fault) fault = why;
    return false;
  }
  // Checks the count before anything is sized by it: with 100 bytes left and records of 44, at
  // most 2 pass. Dividing the remainder avoids the overflow that multiplying n could bring.
  bool count_of(uint32_t& n, uint32_t size) {
    return (in.read_u32(n) && n <= in.remaining() / size) || fail("a count runs past the end");
  }
  // -1 stands for no driver.
  bool driver_ok(int32_t d) const { return d >= -1 && d < ec.driver_total(); }

  void read_jobs() {
    for (std::vector<economy_staged_t::job_entry_t>* list : {&s.offered, &s.hauled}) {
      uint32_t n = 0;
      if (!count_of(n, job_record_size)) break;
      list->resize(n);
      for (economy_staged_t::job_entry_t& e : *list) {
        job_t& j = e.job;
        // Read as raw 32-bit words and cast back, so a saved -1 arrives as 0xFFFFFFFF and becomes
        // -1 again.
        uint32_t src = 0, dst = 0;
        if (!(read_u16(in, j.cargo) && read_u16(in, j.row) && in.read_u32(src) && in.read_u32(dst) &&
              in.read_u32(j.ready_time) && in.read_u32(j.deadline) && in.read_i32(j.pay) &&
              read_u16(in, j.minimum_prestige) && read_u16(in, j.serial) && in.read_u32(j.flags) &&
              in.read_float(j.damage) && in.read_i32(j.distance) && in.read_i32(e.driver))) {
          fail("a job record is cut short");
          break;
        }
        j.source_dock = static_cast<int32_t>(src);
        j.destination_dock = static_cast<int32_t>(dst);
        // A job may carry the no-cargo mark instead of an index into the cargo table. This and the
        // checks after it do not leave the loop: the record has been read whole, so the next one
        // still starts in the right place.
        if (!(j.cargo == job_no_cargo || j.cargo < ec.cargo_total())) fail("a job names a cargo outside the table");
        // -1: an empty trip of a driver who stood at no dock.
        if (j.source_dock < -1 || j.source_dock >= ec.dock_total() || j.destination_dock < -1 ||
            j.destination_dock >= ec.dock_total())
          fail("a job names a dock outside the map");
        if (j.row >= dock_rows) fail("a job names a row past the fourth");
        if (!driver_ok(e.driver)) fail("a job names a driver outside the table");
        if (!std::isfinite(j.damage)) fail("a job's damage is not a number");
      }
    }
  }

  void read_trucks() {
    uint32_t n = 0;
    if (fault || !count_of(n, truck_record_size)) return;
    s.trucks.resize(n);
    for (economy_staged_t::truck_entry_t& e : s.trucks) {
      owned_truck_t& t = e.truck;
      // Once one read fails, the && chain skips the remaining reads of the record.
      bool ok = read_name(in, t.make);
      for (auto& part : t.parts) ok = ok && read_name(in, part);
      ok = ok && read_u16(in, t.truck_number) && read_u16(in, t.serial) && read_u16(in, t.jobs_this_week) &&
           read_u16(in, t.jobs_last_week);
      ok = ok && in.read_u32(t.jobs_total);
      for (int32_t* v : {&t.income_this_week, &t.income_last_week, &t.income_total}) ok = ok && in.read_i32(*v);
      for (uint32_t* v : {&t.distance_this_week, &t.distance_last_week, &t.distance_total, &t.colour})
        ok = ok && in.read_u32(*v);
      ok = ok && in.read_i32(e.driver);
      if (!ok) {
        fail("a truck record is cut short or a name does not end");
        break;
      }
      // Checked only for a record read whole, since the driver index is its last field.
      if (!driver_ok(e.driver)) fail("a truck names a driver outside the table");
      // A truck is built from its make's folders: a name none of them has would build a truck without it.
      if (t.make[0] && !make_has("truck", t.make)) fail("a truck names a make there is none of");
      // An empty name is a free slot and passes; any other must exist under this truck's make.
      for (const auto& part : t.parts)
        if (part[0] && !make_has("truck", t.make, part)) fail("a truck names a part its make does not have");
    }
  }

  // Dock slots: the map's docks with their rows as loaded; false for a dock
  // count that is not the map's.
  bool read_dock_slots() {
    // True means only that the dock count was not refused; read() reports a fault found earlier
    // once the stages are through.
    if (fault) return true;
    uint32_t docks_saved = 0;
    if (!in.read_u32(docks_saved)) {
      fail("the dock count is cut short");
    } else if (docks_saved != static_cast<uint32_t>(ec.dock_total())) {
      // Returns without setting fault. The slots have no count of their own, so with another
      // number of docks the reader could not tell where they end.
      ec.error("<game load> Loading dock count doesn't match to the saved value.");
      return false;
    }
    for (int32_t d = 0; !fault && d < ec.dock_total(); ++d)
      for (int32_t row = 0; row < ec.dock_at(d)->row_count && row < dock_rows; ++row)
        for (int k = 0; k < 3; ++k) {
          int32_t serial = -1;
          if (!in.read_i32(serial)) {
            fail("the dock slots are cut short");
            break;
          }
          // -1 is an empty slot; other serials must lie within the offered jobs, because apply
          // uses them as indices without a further check.
          if (serial < -1 || serial >= static_cast<int32_t>(s.offered.size())) fail("a dock slot names no offered job");
          s.slots.push_back(serial);
        }
    return true;
  }

  // Drivers: the surplus of a larger table is skipped, so the rest stays aligned.
  void read_drivers() {
    uint32_t n = 0;
    if (fault || !count_of(n, driver_record_size)) return;
    if (n != static_cast<uint32_t>(ec.driver_total()))
      ec.warning("<game load> Driver count doesn't match to the saved value.");
    // With 10 drivers saved and 8 in the table, 8 records are taken and the other 2 are read and
    // dropped. With fewer saved than the table holds, apply restores just those.
    const uint32_t taken = std::min<uint32_t>(n, static_cast<uint32_t>(ec.driver_total()));
    s.drivers.resize(taken);
    for (uint32_t i = 0; i < taken && !fault; ++i) read_driver(s.drivers[i]);
    uint8_t skipped[driver_record_size];
    for (uint32_t i = taken; i < n && !fault; ++i)
      if (!in.read_bytes(skipped, driver_record_size)) fail("the drivers are cut short");
  }

  void read_driver(economy_staged_t::driver_entry_t& d) {
    if (!(in.read_i32(d.hauled) && in.read_i32(d.planned) && in.read_i32(d.truck) && in.read_u32(d.flags) &&
          in.read_u32(d.trip_start) && in.read_u32(d.trip_duration) && in.read_float(d.progress) &&
          read_u16(in, d.next) && read_u16(in, d.current) && in.read_float(d.edge_end) && in.read_i32(d.dock) &&
          read_flag(in, d.spawned))) {
      fail("a driver record is cut short or its spawned word is not 0 or 1");
      return;
    }
    // Each index is checked against the staged list it points into; -1 means none.
    if (d.hauled < -1 || d.hauled >= static_cast<int32_t>(s.hauled.size())) fail("a driver hauls no saved job");
    if (d.planned < -1 || d.planned >= static_cast<int32_t>(s.offered.size())) fail("a driver plans no saved job");
    if (d.truck < -1 || d.truck >= static_cast<int32_t>(s.trucks.size())) fail("a driver drives no saved truck");
    if (d.dock < -1 || d.dock >= ec.dock_total()) fail("a driver stands at a dock outside the map");
    if (!std::isfinite(d.progress) || !std::isfinite(d.edge_end)) fail("a driver's trip is not a number");
    // The route can be looked up only with a valid job index, hence the test for an earlier fault.
    if (!fault && d.hauled >= 0) {
      plan_view_t plan;
      const bool routed = ec.route_of(&s.hauled[static_cast<size_t>(d.hauled)].job, &plan);
      // The next index may stand one past the last edge, the current one may not: for 5 edges,
      // next is 0 to 5 and current 0 to 4. For a route of no edges the max lets current be 0.
      if (routed && (d.next > plan.count || d.current >= std::max<uint16_t>(plan.count, 1)))
        fail("a driver's route index runs past his route");
    }
  }

  // Timed events; one of a driver outside the table is dropped.
  void read_events() {
    uint32_t n = 0;
    if (fault || !count_of(n, event_record_size)) return;
    for (uint32_t i = 0; i < n; ++i) {
      economy_staged_t::event_entry_t e;
      if (!(in.read_u32(e.time) && in.read_u32(e.kind) && in.read_i32(e.driver))) {
        fail("the events are cut short");
        break;
      }
      // Relies on the kinds from EVENT_MID_TRIP to EVENT_NEXT_JOB being consecutive numbers.
      if (e.kind < EVENT_MID_TRIP || e.kind > EVENT_NEXT_JOB) fail("an event of no known kind");
      if (e.driver >= 0 && e.driver < ec.driver_total()) s.events.push_back(e);
    }
  }

  // The profile and its drivers.
  void read_profile() {
    if (fault) return;
    player_profile_t& p = s.profile;
    uint16_t prestige = 0;
    bool ok = read_name(in, p.name) && read_u16(in, prestige);
    for (int32_t* v : {&p.money, &p.jobs_total, &p.income_total, &p.distance_total, &p.last_week_costs, &p.loan_cost,
                       &p.loan, &p.headquarters_item, &p.headquarters_city})
      ok = ok && in.read_i32(*v);
    p.prestige = static_cast<int16_t>(prestige);
    if (!ok) fail("the profile is cut short or its name does not end");
    // Tested on the unsigned value, so a negative prestige is refused as well: -1 reads as 65535.
    if (prestige > 100) fail("the prestige is above 100");
    // -1 means no headquarters. If the map's item count could not be had, items is 0 and -1 is the
    // one value that passes.
    if (p.headquarters_item < -1 || p.headquarters_item >= items) fail("the headquarters is no map item");
    if (p.headquarters_city < -1 || p.headquarters_city >= ec.city_total())
      fail("the headquarters city is outside the map");
    uint32_t n = 0;
    if (fault || !count_of(n, 4)) return;
    for (uint32_t i = 0; i < n; ++i) {
      int32_t d = -1;
      if (!in.read_i32(d)) {
        fail("the profile's drivers are cut short");
        break;
      }
      // Unlike other driver links, -1 is refused here: apply takes the address of drivers[d]
      // directly.
      if (d < 0 || d >= ec.driver_total()) fail("a profile driver is outside the table");
      s.profile_drivers.push_back(d);
    }
  }

  // The controller's own words.
  void read_words() {
    if (fault) return;
    // Held unsigned until it is checked, so a negative mode shows up as a huge number and fails
    // the upper limit.
    uint32_t mode_word = 0;
    if (!(in.read_u32(s.week_index) && in.read_u32(s.next_truck_number) && read_flag(in, s.cheat_used) &&
          read_flag(in, s.arrow_shown) && in.read_u32(s.look_ahead) && in.read_u32(mode_word) &&
          read_flag(in, s.target_on) && read_point(in, s.target_position)))
      fail("the controller's words are cut short or out of range");
    if (mode_word < CAREER_EMPLOYEE || mode_word > CAREER_BOSS) fail("the career mode is not 1 to 3");
    if (s.look_ahead < 1 || s.look_ahead > 0xFFFF) fail("the route look-ahead is out of range");
    s.mode = static_cast<int32_t>(mode_word);
  }

  // Job trailers: each job has one trailer at most.
  void read_trailers() {
    uint32_t n = 0;
    if (fault || !count_of(n, trailer_record_size)) return;
    // One mark for each staged job, set once a trailer has claimed it, so a second trailer for the
    // same job is refused.
    std::vector<bool> taken_offered(s.offered.size()), taken_hauled(s.hauled.size());
    for (uint32_t i = 0; i < n && !fault; ++i) {
      economy_staged_t::trailer_entry_t t;
      uint32_t list = 0;
      if (!(read_point(in, t.position) && read_quat(in, t.orientation) && in.read_i32(t.serial) && in.read_u32(list))) {
        fail("a trailer record is cut short or not finite");
        break;
      }
      if (list > 1) fail("a trailer names neither job list");
      t.hauled = list == 1;
      std::vector<bool>& taken = t.hauled ? taken_hauled : taken_offered;
      // The range tests must stand before the look into taken, which the serial indexes.
      if (t.serial < 0 || t.serial >= static_cast<int32_t>(taken.size()) || taken[static_cast<size_t>(t.serial)]) {
        fail("a trailer names no job, or a job that has one");
        break;
      }
      taken[static_cast<size_t>(t.serial)] = true;
      s.trailers.push_back(t);
    }
  }

  // Const, so the reader can call only methods that promise not to change the controller; what it
  // reads goes into s.
  const economy_ctrl_t& ec;
  save_reader_t& in;
  economy_staged_t& s;
  const int32_t items;
};

}  // namespace

bool economy_ctrl_t::load(save_reader_t& in, uint32_t) {
  // Drops an earlier staged copy first, so that after a failed load apply finds nothing and leaves
  // the live career as it is.
  discard();
  if (!in.expect_tag(save_tag_economy)) {
    error("Economy ctrl header not found ! Save file corrupted.");
    return false;
  }
  std::unique_ptr<economy_staged_t, economy_staged_free_t> s(new economy_staged_t);
  int32_t items = 0;
  // items stays 0 if there is no base controller to ask.
  with_base([&](base_ctrl_t& ctrl) { items = ctrl.map.item_array.count(); });
  economy_reader_t reader(*this, in, *s, items);
  if (!reader.read()) {
    // No fault means the dock count was refused and has been reported.
    if (reader.fault) error("Economy ctrl section: %s. Save file corrupted.", reader.fault);
    return false;
  }
  // Handed over only once the whole section has been read and checked; on the earlier returns s
  // frees the partial copy.
  staged_ = std::move(s);
  return true;
}

void economy_ctrl_t::discard() { staged_.reset(); }

// ---- making the staged copy live ----

void economy_ctrl_t::apply() {
  if (!staged_) return;
  // Taken out of staged_, so the copy is used once: a second call finds nothing, and the copy is
  // freed when this method ends.
  const std::unique_ptr<economy_staged_t, economy_staged_free_t> s = std::move(staged_);
  bridge_registry_t* registry = registry_of(this);
  c_item_t* avatar = registry ? registry->avatar : nullptr;
  // The truck lets go of its trailer before the trailers go.
  with_calls<car_actor_calls_t>(avatar, [](car_actor_calls_t& car) {
    if (car.get_trailer()) car.unhitch_trailer();
  });
  // Must run before the job lists are emptied, because a trailer is removed by way of its job.
  for (vdatalist_t<job_t>* list : {&jobs.offered(), &jobs.hauled()})
    for (job_t& j : *list) remove_job_trailer(&j);
  // Nothing may point into the lists that are replaced.
  for (int32_t i = 0; i < driver_count && drivers; ++i) {
    driver_t& d = drivers[i];
    // The driver table itself stays; only its links into jobs, trucks and routes are cut. Drivers
    // without a saved record keep these empty links.
    d.hauled_job = d.planned_job = nullptr;
    d.truck = nullptr;
    d.route_edges = nullptr;
    d.route_metres = nullptr;
    d.route_edge_count = 0;
    d.route_length = 0;
  }
  // Clears all rows a dock has room for, including those beyond its row_count, which the refill
  // below does not visit.
  for (int32_t k = 0; k < dock_count && docks; ++k)
    for (auto& row : docks[k].job_slots)
      for (job_t*& slot : row) slot = nullptr;
  jobs.set_expiry_cursor(nullptr);
  // Turns a saved index back into a driver; -1 or an index outside the table gives null.
  auto driver_at = [&](int32_t i) { return i >= 0 && i < driver_count && drivers ? &drivers[i] : nullptr; };
  // Hold the new address of each job at the place of its serial: offered[3] is the live job saved
  // fourth. The slots, drivers and trailers below look up their jobs here.
  std::vector<job_t*> offered, hauled;
  // Runs the same steps for both lists, pairing each live list with its staged records and its
  // address table.
  for (auto [list, staged, out] : {std::tuple{&jobs.offered(), &s->offered, &offered},
                                   std::tuple{&jobs.hauled(), &s->hauled, &hauled}}) {
    list->remove_all();
    for (const economy_staged_t::job_entry_t& e : *staged) {
      job_t* j = list->append(e.job);
      // The copied record brings no usable links: the driver comes from the saved index, and the
      // trailer is spawned further down.
      j->driver = driver_at(e.driver);
      j->trailer = nullptr;
      out->push_back(j);
    }
  }
  // Comes before the records are removed, while the trucks these items belong to can still be
  // found.
  release_truck_items();
  profile.trucks.remove_all();
  std::vector<owned_truck_t*> trucks;
  for (const economy_staged_t::truck_entry_t& e : s->trucks) {
    owned_truck_t* t = profile.trucks.append(e.truck);
    // A model is not saved, so the truck starts without one and is marked to have its model and
    // icon made again.
    t->model = nullptr;
    t->icon_material = nullptr;
    t->icon_dirty = 1;
    t->rebuild = 1;
    t->driver = driver_at(e.driver);
    trucks.push_back(t);
  }
  if (registry) registry->truck_icons_dirty = true;
  // One running index over all docks and rows, in the order in which save wrote the slots.
  size_t slot = 0;
  for (int32_t d = 0; d < dock_count && docks; ++d)
    for (int32_t row = 0; row < docks[d].row_count && row < dock_rows; ++row)
      for (job_t*& j : docks[d].job_slots[row]) {
        const int32_t serial = slot < s->slots.size() ? s->slots[slot++] : -1;
        j = serial >= 0 ? offered[static_cast<size_t>(serial)] : nullptr;
      }
  // Games saved with a gap before a row's jobs come back closed up, or the row
  // would never lead with a job again.
  for (int32_t d = 0; d < dock_count && docks; ++d)
    for (int32_t row = 0; row < docks[d].row_count && row < dock_rows; ++row) dock_compact_row(docks[d], row);
  for (size_t i = 0; i < s->drivers.size(); ++i) {
    const economy_staged_t::driver_entry_t& e = s->drivers[i];
    driver_t& d = drivers[i];
    d.hauled_job = e.hauled >= 0 ? hauled[static_cast<size_t>(e.hauled)] : nullptr;
    d.planned_job = e.planned >= 0 ? offered[static_cast<size_t>(e.planned)] : nullptr;
    d.truck = e.truck >= 0 ? trucks[static_cast<size_t>(e.truck)] : nullptr;
    // Zeroed before the direction and spawned flags are set; done later, it would wipe them.
    d.route_flags = 0;
    if (d.hauled_job) {
      plan_view_t plan;
      // The route is not saved but looked up again from the job. If there is none, route_edges
      // stays null and the two route indices below become 0.
      if (route_of(d.hauled_job, &plan)) {
        d.route_length = plan.length;
        d.route_edge_count = plan.count;
        d.route_edges = plan.edges;
        d.route_metres = plan.metres;
        if (plan.from_end) d.route_flags |= ROUTE_FROM_END;
      }
    }
    d.flags = e.flags;
    d.trip_start = e.trip_start;
    d.trip_duration = e.trip_duration;
    d.route_progress = e.progress;
    d.next_route_index = d.route_edges ? e.next : 0;
    d.current_route_index = d.route_edges ? e.current : 0;
    d.edge_end_distance = e.edge_end;
    d.dock = e.dock;
    driver_set_spawned(&d, e.spawned);
  }
  events.remove_all();
  // The field order differs from the saved record: here the driver stands before the kind.
  for (const economy_staged_t::event_entry_t& e : s->events)
    events.append(timed_event_t{e.time, driver_at(e.driver), e.kind});
  const player_profile_t& p = s->profile;
  // Copied field by field, because the profile's lists of trucks and drivers hold live links and
  // are rebuilt separately.
  std::memcpy(profile.name, p.name, sizeof profile.name);
  profile.prestige = p.prestige;
  profile.money = p.money;
  profile.jobs_total = p.jobs_total;
  profile.income_total = p.income_total;
  profile.distance_total = p.distance_total;
  profile.last_week_costs = p.last_week_costs;
  profile.loan_cost = p.loan_cost;
  profile.loan = p.loan;
  profile.headquarters_item = p.headquarters_item;
  profile.headquarters_city = p.headquarters_city;
  // Called once the headquarters fields have their loaded values.
  update_headquarters_level();
  profile.drivers.remove_all();
  // Needs no range check, as read_profile refused indices outside the table.
  for (int32_t d : s->profile_drivers) profile.drivers.append(&drivers[d]);
  week_index = s->week_index;
  next_truck_number = s->next_truck_number;
  cheat_used = s->cheat_used;
  arrow_shown = s->arrow_shown;
  route_look_ahead = s->look_ahead;
  mode = s->mode;
  target_on = s->target_on;
  std::memcpy(target_position, s->target_position, sizeof target_position);
  // The old marker goes even when the loaded game has no target.
  release_target_marker();
  if (target_on)
    with_base([&](base_ctrl_t& ctrl) {
      if (ctrl.resource_server) target_marker = ctrl.resource_server->spawn_target(7, target_position);
    });
  job_trailers.remove_all();
  c_item_t* player_trailer = nullptr;
  // Asked for only now, after the profile's drivers have been rebuilt.
  const driver_t* own = profile.own_driver();
  for (const economy_staged_t::trailer_entry_t& t : s->trailers) {
    // The reader has checked the serial against the list that hauled selects.
    job_t* job = (t.hauled ? hauled : offered)[static_cast<size_t>(t.serial)];
    c_item_t* item = spawn_job_trailer(job, t.position, t.orientation);
    // A trailer that could not be spawned is left out and the load goes on; it then cannot become
    // the player's trailer either.
    if (!item) continue;
    with_calls<trailer_calls_t>(item, [&](trailer_calls_t& tr) { tr.place_bodies(t.position, t.orientation); });
    with_calls<vehicle_calls_t>(item, [&](vehicle_calls_t& v) { v.set_damage(job->damage); });
    // The player's trailer is recognised by its job: picked up, and driven by the profile's own
    // driver.
    if ((job->flags & JOB_PICKED_UP) && own && job->driver == own) player_trailer = item;
  }
  // Place and orientation must be set before place_player_truck, which reads both, as well as the
  // truck record restored above.
  std::memcpy(start_position, s->truck_position, sizeof start_position);
  start_orientation = s->truck_orientation;
  won = s->won;
  // True tears down the old physics model first and keeps the truck at its saved place.
  place_player_truck(true);
  // Hitching comes last, since it needs both the rebuilt truck and the spawned trailer. The saved
  // flag alone is not enough: the trailer may not have been spawned.
  if (s->hitched && player_trailer)
    with_calls<car_actor_calls_t>(avatar, [&](car_actor_calls_t& car) { car.hitch_trailer(player_trailer); });
  // The cursors start over, because a position from the earlier career means nothing in the new
  // lists.
  driver_cursor = 0;
  jobs.set_expiry_cursor(nullptr);
}

// Brings the job card into line with the loaded career, so it is meant to run after apply has put
// the driver links back.
void economy_ctrl_t::after_load() {
  job_ready_notice = true;
  const owned_truck_t* truck = profile.own_truck();
  const driver_t* d = truck ? truck->driver : nullptr;
  with_job_card([&](c_item_t* view, hud_job_card_calls_t&) {
    // Hiding comes before filling: an employee with a planned job but no load has the old card
    // hidden and then the planned job's card filled in.
    if (!d || !d->hauled_job) hide_job_card(view);
    if (mode == CAREER_EMPLOYEE && d && d->planned_job) fill_job_card(view, d->planned_job, false, true);
  });
}
