// The records of a trucking career: the player, jobs, drivers, owned trucks,
// cargo types, loading docks and timed driver events.
#pragma once

#include <cstdint>
#include <vector>

#include "vx/containers.h"

struct c_item_t;
class truck_model_calls_t;
struct driver_t;
struct owned_truck_t;

enum career_mode : int32_t { CAREER_NONE = 0, CAREER_EMPLOYEE = 1, CAREER_OWNER = 2, CAREER_BOSS = 3 };

// A growable list of indices: room for 4 when made, doubled when full (8 when empty).
struct index_list_t {
  index_list_t() = default;
  explicit index_list_t(uint32_t room);
  ~index_list_t();
  index_list_t(const index_list_t&) = delete;
  index_list_t& operator=(const index_list_t&) = delete;
  // False (the list unchanged) when it cannot grow.
  bool append(uint32_t v);

  uint32_t* items = nullptr;
  uint32_t capacity = 0;
  uint32_t count = 0;
};

enum : uint32_t {
  JOB_SHOWN = 0x1,
  JOB_PLANNED = 0x2,
  JOB_PICKED_UP = 0x4,
  JOB_TRANSFER = 0x8,
  JOB_OVERWEIGHT = 0x10,
  JOB_TIMED = 0x20,
  JOB_FRAGILE = 0x40,
  JOB_SECOND_TRAILER = 0x80,
  JOB_NO_PRESTIGE = 0x100,
};
inline constexpr uint16_t job_no_cargo = 0xFFFF;

struct job_t {
  uint16_t cargo = job_no_cargo;
  uint16_t row = 0;
  int32_t source_dock = -1;
  int32_t destination_dock = -1;
  uint32_t ready_time = 0;
  uint32_t deadline = 0;
  int32_t pay = 0;
  uint16_t minimum_prestige = 0;
  uint16_t serial = 0;
  driver_t* driver = nullptr;
  c_item_t* trailer = nullptr;
  uint32_t flags = 0;
  float damage = 0.0f;
  int32_t distance = 1000;
};

enum : uint32_t { DRIVER_HIRED = 0x1, DRIVER_PLAYER = 0x2, DRIVER_FROZEN = 0x4, DRIVER_FOR_HIRE = 0x8 };
enum : uint8_t { ROUTE_FROM_END = 0x1, ROUTE_SPAWNED = 0x2 };

struct driver_t {
  char name[32] = {};
  job_t* hauled_job = nullptr;
  job_t* planned_job = nullptr;
  uint32_t flags = 0;
  float route_progress = 0.0f;
  uint32_t trip_start = 0;
  uint32_t trip_duration = 1;
  int16_t prestige = 0;
  int16_t voice = 0;
  int16_t salary = 0;
  owned_truck_t* truck = nullptr;
  uint32_t route_length = 0;
  uint16_t route_edge_count = 0;
  const uint16_t* route_edges = nullptr;
  const uint32_t* route_metres = nullptr;
  uint16_t next_route_index = 0;
  uint16_t current_route_index = 0;
  uint8_t route_flags = 0;
  float edge_end_distance = 0.0f;
  int32_t dock = -1;
};

inline constexpr int owned_truck_parts = 64;

struct owned_truck_t {
  char make[32] = {};
  char parts[owned_truck_parts][32] = {};
  uint32_t colour = 0;
  c_item_t* model = nullptr;
  // The truck icon of the notebook pages: its material and whether it must
  // be drawn again; the truck number is the icon's index.
  c_item_t* icon_material = nullptr;
  uint8_t icon_dirty = 1;
  driver_t* driver = nullptr;
  uint8_t rebuild = 1;
  uint16_t truck_number = 0;
  uint16_t serial = 0;
  uint16_t jobs_this_week = 0;
  uint16_t jobs_last_week = 0;
  // Signed: a late, damaged delivery nets a loss. Saved as the same 32 bits.
  int32_t income_this_week = 0;
  uint32_t distance_this_week = 0;
  int32_t income_last_week = 0;
  uint32_t distance_last_week = 0;
  uint32_t jobs_total = 0;
  int32_t income_total = 0;
  uint32_t distance_total = 0;

  // One delivery's count, net income (held at the int32 ends) and miles.
  void count_delivery(int32_t net, uint32_t miles) {
    auto add = [](int32_t a, int32_t b) {
      const int64_t v = static_cast<int64_t>(a) + b;
      return static_cast<int32_t>(v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : v);
    };
    ++jobs_this_week, ++jobs_total;
    income_this_week = add(income_this_week, net), income_total = add(income_total, net);
    distance_this_week += miles, distance_total += miles;
  }
};

// The cargo flag word.
enum : uint32_t {
  CARGO_INCOME_MASK = 0x0FFFFFFF,  // dollars per metre
  CARGO_FRAGILE = 1u << 28,
  CARGO_CAN_OVERWEIGHT = 1u << 29,
  CARGO_PRESTIGE_SHIFT = 30,  // level 1 .. 3: 25, 50, 75
};

struct cargo_t {
  cargo_t() : accepting_docks(8) {}
  ~cargo_t();
  cargo_t(const cargo_t&) = delete;
  cargo_t& operator=(const cargo_t&) = delete;
  char name[32] = {};
  truck_model_calls_t* trailers[2] = {nullptr, nullptr};  // owned; the second may stay empty
  index_list_t accepting_docks;
  uint32_t flags = 0;
  uint32_t income() const { return flags & CARGO_INCOME_MASK; }
  // 0, 25, 50 or 75.
  int32_t minimum_prestige() const { return static_cast<int32_t>(flags >> CARGO_PRESTIGE_SHIFT) * 25; }
};

struct loading_dock_t {
  job_t* job_slots[4][3] = {};
  index_list_t produced;        // cargo indices
  std::vector<float> chances;  // of each produced cargo, 0 .. 1
  int32_t edge = -1;
  int32_t row_count = 0;
  float position[3] = {0, 0, 0};
};

enum timed_event_kind : uint32_t { EVENT_MID_TRIP = 1, EVENT_PICK_UP = 2, EVENT_ARRIVAL = 3, EVENT_NEXT_JOB = 4 };

struct timed_event_t {
  uint32_t time;
  driver_t* driver;
  uint32_t kind;
};

struct player_profile_t {
  char name[32] = "Player";
  int16_t prestige = 0;
  int32_t money = 10000;
  vptrlist_t<driver_t> drivers;
  vdatalist_t<owned_truck_t> trucks{4};
  int32_t headquarters_item = -1;
  int32_t headquarters_city = -1;
  int32_t jobs_total = 0;
  int32_t income_total = 0;
  int32_t distance_total = 0;
  int32_t last_week_costs = 0;
  int32_t loan_cost = 0;
  int32_t loan = 0;

  // The highest loan the player may hold: 100000 per started 20 points of prestige.
  int32_t get_loan_limit() const;
  // The first driver: the player's own record, or null.
  driver_t* own_driver() const;
  owned_truck_t* own_truck() const;
};

// Route flag ROUTE_SPAWNED on or off; nothing for null.
void driver_set_spawned(driver_t* d, bool spawned);
