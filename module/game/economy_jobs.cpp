// The companies behind the loading docks and the jobs their rows offer:
// what each dock ships and accepts, job creation, the first jobs of a
// career, a waiting job for a hired driver and the empty transfer trip.
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "base/actor_calls.h"
#include "base/engine_api.h"
#include "game/economy_ctrl.h"
#include "game/lane_paths.h"
#include "road/base_ctrl.h"
#include "road/resources/def_loading.h"
#include "road/resources/prefab_def.h"
#include "road/resources/resource_server.h"
#include "vx/math.h"

namespace {

// Case-blind, so that the hash only ever rules out names that differ.
uint32_t name_hash(const char* s) {
  // 32-bit FNV-1a over the lower-cased bytes. The cast to unsigned char matters because tolower is
  // not defined for negative values.
  uint32_t h = 2166136261u;
  for (; *s; ++s) h = (h ^ static_cast<uint8_t>(std::tolower(static_cast<unsigned char>(*s)))) * 16777619u;
  return h;
}

// A field of a list item with the blanks around it gone.
std::string trimmed(const char* text) {
  std::string s(text ? text : "");
  const size_t a = s.find_first_not_of(" \t\r\n");
  // Text of nothing but blanks gives an empty string, which the callers skip.
  if (a == std::string::npos) return std::string();
  return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

// An unknown route counts as 1000, so the job still gets a deadline. Longer plans are cut to the
// signed range.
int32_t route_distance(const economy_ctrl_t& e, const job_t& job) {
  plan_view_t plan;
  if (e.get_plan(&job, &plan)) return static_cast<int32_t>(std::min<uint32_t>(plan.length, INT32_MAX));
  vxapi::error("Unknown job route!");
  return 1000;
}

// Whole hours of a route at the planned pace (single precision, as saved games expect).
uint32_t route_hours(int32_t distance) { return static_cast<uint32_t>(static_cast<float>(distance) * 0.0027f); }

}  // namespace

// Closes the gap: removing slot 0 of A, B, C leaves B, C and an empty slot. The job itself is not
// freed here.
void dock_remove_job_slot(loading_dock_t& dock, int32_t row, int32_t slot) {
  if (row < 0 || row >= dock_rows || slot < 0 || slot > 2) return;
  job_t** r = dock.job_slots[row];
  for (int32_t k = slot; k < 2; ++k) r[k] = r[k + 1];
  r[2] = nullptr;
}

// Moves the jobs to the front in their order and returns their number: empty, A, B becomes A, B,
// empty and gives 2. The write position does not pass the read position, so no job is lost.
int32_t dock_compact_row(loading_dock_t& dock, int32_t row) {
  if (row < 0 || row >= dock_rows) return 0;
  job_t** r = dock.job_slots[row];
  int32_t n = 0;
  for (int32_t k = 0; k < 3; ++k)
    if (r[k]) r[n++] = r[k];
  for (int32_t k = n; k < 3; ++k) r[k] = nullptr;
  return n;
}

// ---- companies ----

void economy_ctrl_t::load_companies() {
  const uint64_t started = vxapi::tmr_get_cycles();
  // The cargo table and the docks must be loaded before this runs.
  if (cargo_count <= 0 || !cargos) {
    vxapi::error("No cargo defined !");
    return;
  }
  if (dock_count == 0 || !docks) {
    vxapi::error("No dock present !");
    return;
  }
  std::vector<uint32_t> hashes(static_cast<size_t>(cargo_count));
  for (int32_t c = 0; c < cargo_count; ++c) {
    hashes[static_cast<size_t>(c)] = name_hash(cargos[c].name);
    // Emptied first, so that loading the companies again does not list a dock twice.
    cargos[c].accepting_docks.count = 0;
  }
  // Compares names when the hashes agree, and gives the first match or -1.
  auto find_cargo = [&](const std::string& name) -> int32_t {
    const uint32_t h = name_hash(name.c_str());
    for (int32_t c = 0; c < cargo_count; ++c)
      if (hashes[static_cast<size_t>(c)] == h && strcasecmp(cargos[c].name, name.c_str()) == 0) return c;
    return -1;
  };
  with_base([&](base_ctrl_t& ctrl) {
    const resource_server_t* rs = ctrl.resource_server;
    const int32_t companies = rs && rs->companies ? rs->count(RS_COMPANIES) : 0;
    for (int32_t i = 0; i < dock_count; ++i) {
      loading_dock_t& dock = docks[i];
      dock.produced.count = 0;
      dock.chances.clear();
      if (dock.edge < 0 || dock.edge >= ctrl.map.edge_array.count()) continue;
      const edge_t& edge = ctrl.map.edge_array[dock.edge];
      const int32_t company = edge.prefab.company;
      // A dock without a company ships and accepts nothing, but its rows and position are still
      // worked out below.
      if (company < 0 || company >= companies) {
        vxapi::error("No company assigned to loading dock %d", dock.edge);
      } else {
        const company_def_t& def = rs->companies[company];
        const std::string path = std::string("/defs/companies/") + def.file_name + ".def";
        def_file_t file(path.substr(0, 127).c_str(), "company");
        if (!file.object()) continue;
        const def_fields_t produce(file.value("produce"), "|");
        for (int k = 0; k < produce.count(); ++k) {
          const def_fields_t item(produce.raw(k), ":");
          const std::string name = trimmed(item.raw(0));
          if (name.empty()) continue;
          const int32_t c = find_cargo(name);
          if (c < 0) {
            vxapi::error("Unknown produced cargo %s in company %s", name.c_str(), def.file_name);
            continue;
          }
          // The two lists run in step, so entry k of chances belongs to entry k of produced.
          // "coal:0.5|wood:1" gives chances 0.5 and 1; an unknown cargo is added to neither.
          dock.produced.append(static_cast<uint32_t>(c));
          dock.chances.push_back(item.real(1));
        }
        // Stored the other way round, as a list of docks on each cargo, so that
        // pick_cargo_and_destination goes straight from a cargo to its takers.
        const def_fields_t accept(file.value("accept"), "|");
        for (int k = 0; k < accept.count(); ++k) {
          const std::string name = trimmed(accept.raw(k));
          if (name.empty()) continue;
          const int32_t c = find_cargo(name);
          if (c < 0)
            vxapi::error("Unknown accepted cargo %s in company %s", name.c_str(), def.file_name);
          else
            cargos[c].accepting_docks.append(static_cast<uint32_t>(i));
        }
      }
      dock.row_count = 0;
      dock.position[0] = dock.position[1] = dock.position[2] = 0.0f;
      // Each spawn point counts as a trailer row. The dock point gives the position, brought from
      // the prefab's own space to the map; with several, the last one stands.
      if (const prefab_def_t* prefab = ctrl.get_edge_prefab(&edge)) {
        float m[16];
        prefab_edge_matrix(ctrl.map, edge, *prefab, m);
        for (int32_t p = 0; p < prefab->point_count; ++p) {
          const prefab_point_t& point = prefab->points[p];
          if (point.type == PREFAB_POINT_SPAWN) ++dock.row_count;
          if (point.type == PREFAB_POINT_DOCK) _mult_point_matrix_fast(dock.position, point.position, m);
        }
      }
      // job_slots has room for dock_rows rows, so a larger count would index past it.
      if (dock.row_count > dock_rows) {
        vxapi::error("Loading dock %d has %d trailer rows; %d are used", dock.edge, dock.row_count, dock_rows);
        dock.row_count = dock_rows;
      }
      // One kind of cargo needs one row: a dock with five spawn points and a single product still
      // offers one.
      if (dock.produced.count == 1) dock.row_count = 1;
    }
  });
  const uint64_t us = vxapi::tmr_cycles_to_usec(vxapi::tmr_get_cycles() - started);
  vxapi::message("Cargo subsystem initialized in %f s", static_cast<double>(us) * 0.000001);
}

// ---- job creation ----

bool economy_ctrl_t::pick_cargo_and_destination(int32_t dock, uint32_t* cargo, int32_t* destination) {
  if (dock < 0 || dock >= dock_count || !docks) return false;
  const loading_dock_t& d = docks[dock];
  const uint32_t c = d.produced.count;
  if (c == 0) return false;
  // Starts at a random product and goes once round: with 3 products and start 2 the order is 2, 0,
  // 1.
  const uint32_t start = randomizer.rand_u(c);
  for (uint32_t n = 0; n < c; ++n) {
    const uint32_t k = (start + n) % c;
    const float r = randomizer.rand();
    // A draw above the chance passes the product over: with a chance of 0.3, a draw of 0.5 moves
    // on to the next. When every product fails, no job comes of this try.
    if (k >= d.chances.size() || r > d.chances[k]) continue;
    const uint32_t index = d.produced.items[k];
    *cargo = index;
    if (index >= static_cast<uint32_t>(cargo_count)) continue;
    const index_list_t& accepting = cargos[index].accepting_docks;
    const uint32_t a = accepting.count;
    if (a == 0) continue;
    // The takers are walked the same way from a random start. The city test also rules out the
    // shipping dock itself, as it shares its own city.
    const uint32_t s = randomizer.rand_u(a);
    for (uint32_t m = 0; m < a; ++m) {
      const int32_t to = static_cast<int32_t>(accepting.items[(s + m) % a]);
      if (!docks_in_same_city(dock, to)) {
        *destination = to;
        return true;
      }
    }
  }
  return false;
}

// Reads the row's slot 1 as the job before and writes the new one to slot 2, whatever stands
// there. top_up_dock_row arranges the row for this; when no cargo is found the row stays as it
// was.
void economy_ctrl_t::create_dock_job(int32_t dock, int32_t row) {
  if (dock < 0 || dock >= dock_count || !docks || row < 0 || row >= dock_rows) return;
  loading_dock_t& d = docks[dock];
  if (d.produced.count == 0) return;
  uint32_t cargo = 0;
  int32_t destination = -1;
  if (!pick_cargo_and_destination(dock, &cargo, &destination)) return;
  const job_t* prev = d.job_slots[row][1];
  job_t* job = jobs.new_offer();
  const cargo_t& c = cargos[cargo];
  // An even toss, made when the cargo has a second trailer with parts. update_driver_truck later
  // picks the trailer by this flag.
  if (c.trailers[1] && c.trailers[1]->part_count() > 0 && v_rand() > 0.5f) job->flags |= JOB_SECOND_TRAILER;
  job->cargo = static_cast<uint16_t>(cargo);
  job->row = static_cast<uint16_t>(row);
  job->source_dock = dock;
  job->destination_dock = destination;
  if (prev) {
    int32_t delay = 20;
    with_base([&](base_ctrl_t& ctrl) {
      const resource_server_t* rs = ctrl.resource_server;
      if (d.edge < 0 || d.edge >= ctrl.map.edge_array.count() || !rs || !rs->companies) return;
      const int32_t company = ctrl.map.edge_array[d.edge].prefab.company;
      if (company >= 0 && company < rs->count(RS_COMPANIES)) delay = rs->companies[company].spawn_delay;
    });
    const uint32_t half = static_cast<uint32_t>(std::max(delay, 0) / 2);
    // Follows the job before it in the row: with its deadline at 1000 and a delay of 20, the new
    // one is ready between 1010 and 1019.
    job->ready_time = prev->deadline + half + randomizer.rand_u(half);
    job->flags |= prev->flags & JOB_SHOWN;
  } else {
    // The first job of a row is ready between 480 and 539, in minutes.
    job->ready_time = 480 + randomizer.rand_u(60);
  }
  job->distance = route_distance(*this, *job);
  // A distance of 1000 gives 2.7, cut to 2 hours, so the deadline lies 2 * 60 + 62 = 182 minutes
  // after the ready time. The distance has to be set first.
  job->deadline = job->ready_time + 60 * route_hours(job->distance) + 62;
  job_pay(job);
  d.job_slots[row][2] = job;
}

void economy_ctrl_t::top_up_dock_row(int32_t dock, int32_t row) {
  if (dock < 0 || dock >= dock_count || !docks || row < 0 || row >= dock_rows) return;
  loading_dock_t& d = docks[dock];
  job_t** r = d.job_slots[row];
  // A creation that finds no cargo leaves its slot free; one try per free slot.
  // Creation reads slot 1 and fills slot 2, so the row's last job is moved
  // to slot 1 for it and the row closed up again after.
  int32_t n = dock_compact_row(d, row);
  for (int32_t tries = 3 - n; tries > 0 && n < 3; --tries) {
    // A row holding only A becomes empty, A, empty; creation puts B in slot 2, and closing up
    // gives A, B, empty. If creation fails, closing up brings A back to slot 0. With two jobs the
    // last already stands in slot 1.
    if (n == 1) r[1] = r[0], r[0] = nullptr;
    create_dock_job(dock, row);
    n = dock_compact_row(d, row);
  }
}

// Needs the row counts from load_companies. Rows that already hold jobs are filled up, not
// replaced.
void economy_ctrl_t::fill_initial_jobs() {
  for (int32_t i = 0; i < dock_count && docks; ++i) {
    loading_dock_t& d = docks[i];
    for (int32_t row = 0; row < d.row_count && row < dock_rows; ++row) top_up_dock_row(i, row);
  }
  vxapi::message("Initial job count = %d", jobs.offered().count());
}

// Gives the driver the first free job found among the city's docks, starting at a random one. A
// driver who already has a planned job keeps it, and a city without a free job leaves him as he
// was.
void economy_ctrl_t::assign_city_job(driver_t* driver, int32_t city) {
  if (!driver || city < 0 || city >= city_count || !city_docks) return;
  const index_list_t& list = city_docks[city];
  const uint32_t a = list.count;
  if (a == 0) return;
  const uint32_t s = v_rand_u(a);
  for (uint32_t n = 0; n < a && !driver->planned_job; ++n) {
    const int32_t dock = static_cast<int32_t>(list.items[(s + n) % a]);
    if (dock < 0 || dock >= dock_count) continue;
    loading_dock_t& d = docks[dock];
    for (int32_t row = 0; row < d.row_count && row < dock_rows; ++row) {
      // Looks at the front job of each row, as the later ones become ready after its deadline.
      job_t* job = d.job_slots[row][0];
      if (!job || job->driver) continue;
      // Planned, as every other planning marks it: no one else may take it now.
      job->flags |= JOB_PLANNED;
      driver->planned_job = job;
      job->driver = driver;
      // Queued for the ready time itself, without the 20 added in plan_next_or_transfer.
      add_timed_event(driver, job->ready_time, EVENT_PICK_UP);
      driver->dock = dock;
      break;
    }
  }
}

// Ascending city indices, and an empty list before the docks are loaded.
std::vector<int32_t> economy_ctrl_t::cities_with_docks() const {
  std::vector<int32_t> served;
  for (int32_t c = 0; city_docks && c < city_count; ++c)
    if (city_docks[c].count) served.push_back(c);
  return served;
}

// The fallback when no paid job is found: an empty trip from the dock where the last one ended.
// The origin is from's destination, while the present city is taken from the hauled job if there
// is one.
void economy_ctrl_t::create_transfer_job(driver_t* driver, const job_t* from, uint32_t time) {
  if (!driver || !from || city_count <= 0 || !city_docks) return;
  const job_t* hauled = driver->hauled_job ? driver->hauled_job : from;
  // Counted over the cities with docks: a city without any would strand the driver.
  const std::vector<int32_t> served = cities_with_docks();
  if (served.empty()) return;
  const int32_t city = get_dock_city(hauled->destination_dock);
  // Stays 0 when the driver's city is not in the list.
  int32_t current = 0;
  for (size_t k = 0; k < served.size(); ++k)
    if (served[k] == city) current = static_cast<int32_t>(k);
  const int32_t n = static_cast<int32_t>(served.size());
  int32_t target = static_cast<int32_t>((static_cast<uint32_t>(current) + v_rand_u(static_cast<uint32_t>(n) + 3)) %
                                        static_cast<uint32_t>(n));
  // Steps on when the draw lands on the present city: with 5 cities, current 4 and a draw of 5, 9
  // % 5 = 4 becomes 0. With a single city it stays there.
  if (target == current) target = (current + 1) % n;
  const index_list_t& list = city_docks[served[static_cast<size_t>(target)]];
  if (list.count == 0) return;
  // With one city the drawn dock may be the one the driver stands at: the
  // next of the list then, when the city has another.
  uint32_t pick = v_rand_u(list.count);
  if (static_cast<int32_t>(list.items[pick]) == from->destination_dock && list.count > 1) pick = (pick + 1) % list.count;
  const int32_t destination = static_cast<int32_t>(list.items[pick]);
  job_t* job = jobs.new_offer();
  job->source_dock = from->destination_dock;
  job->destination_dock = destination;
  // The plan table has no entry from a dock to itself, so such a trip is given 0 without asking;
  // route_of answers it with an empty view.
  job->distance = job->source_dock == destination ? 0 : route_distance(*this, *job);
  job->cargo = job_no_cargo;
  job->row = 0;
  job->ready_time = time;
  // Two hours come on top of the driving time: a distance of 0 allows 120 minutes, 1000 allows
  // 240.
  job->deadline = time + 60 * (2 + route_hours(job->distance));
  // The transfer mark makes deliver_job skip the pay and the fines, and keeps update_driver_truck
  // from giving the truck a trailer.
  job->flags = JOB_PLANNED | JOB_TRANSFER;
  job->driver = driver;
  driver->planned_job = job;
  // Due at once: when this is called from a handler of run_timed_events, the pick-up runs in the
  // same pass.
  add_timed_event(driver, time, EVENT_PICK_UP);
}
