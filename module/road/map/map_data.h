// The records of one loaded road map and the operations on them that need
// nothing of the entity system: the five growing arrays with the node guard,
// the traffic-light phase, the start position and the small map queries. The
// base controller holds one of these.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "road/map/map_records.h"
#include "road/map/record_array.h"

// What the map queries need of the world around the records: the city
// definitions of the resource server and the environment's area parts.
class map_world_t {
 public:
  virtual ~map_world_t() = default;
  // Name and welcome text of a city definition, null when there is no such city.
  virtual const char* city_name(int32_t city) const = 0;
  virtual const char* city_welcome(int32_t city) const = 0;
  // Shows the area parts whose layer bits are set and hides the others.
  virtual void show_area_parts(uint32_t mask) = 0;
};

// The phase every traffic light of the world follows; the mask holds one set
// bit, and a light of group g shows green while bit g is set.
struct light_phase_t {
  uint8_t phase = 0;
  float timer = 10.0f;
  uint8_t mask = 0x80;

  void update(double dt);
};

inline constexpr const char* default_welcome_text = "<color value=ff000000>Welcome";

class map_data_t {
 public:
  record_array_t<node_t, 64, 1> node_array;
  record_array_t<edge_t, 32> edge_array;
  record_array_t<sign_t, 16> sign_array;
  record_array_t<stamp_t, 64> stamp_array;  // blocks of four
  record_array_t<misc_item_t, 16> item_array;
  light_phase_t light_phase;
  float start_position[3] = {0, 0, 0};

  // Room for 64 nodes behind the zeroed guard record.
  bool init_storage();
  // An empty map that keeps its storage and capacities.
  void clear_records();
  // Frees every array, the node guard included.
  void release();

  // The city definitions the map places, each once and in index order: the definition index of
  // every City item (city definitions are shared by every map, and a map places only some).
  std::vector<int32_t> placed_cities() const;

  // The first node closer than sqrt(0.1) to p, or a new node there; -1 when the array cannot grow.
  int32_t find_or_add_node(const float p[3]);
  // Append one zeroed record (four stamp entries) and return its index, -1 when the array cannot grow.
  int32_t alloc_edge();
  int32_t alloc_sign();
  int32_t alloc_misc_item();
  int32_t alloc_stamp_block();

  // The edge's type; 0 for -1 and for any index outside the array.
  int32_t get_edge_type(int32_t edge) const;

  // Welcome text of the first listed City item whose box holds p (faces included).
  const char* city_welcome_text(const float p[3], std::span<const int32_t> live_cities, const map_world_t& world) const;
  // Passes the layer mask of every listed sky-switch end within 3000 of p in x and z to the
  // environment, in list order; the last one stays.
  void update_area_bits(const float p[3], std::span<const int32_t> live_sky_switches, map_world_t& world) const;
  // The same for one listed item, for owners whose lists are not contiguous: the item's welcome
  // text when it is a City whose box holds p, otherwise null; the sky switch's ends near p.
  const char* city_item_welcome(int32_t item, const float p[3], const map_world_t& world) const;
  void sky_switch_area_bits(int32_t item, const float p[3], map_world_t& world) const;
  // With a name: the start place and heading of the first City item of that city (case ignored),
  // showing its layers; pos and quat (w, x, y, z) are left as they are when no city has the name.
  // Then the index of the Headquarters item nearest to pos, -1 when there is none. Without a name:
  // the start position, the identity and -1.
  int32_t find_place_by_name(const char* name, float pos[3], float quat[4], map_world_t& world) const;
};

// Whether p lies in the five-axis box, faces included.
bool bounds5_contains(const bounds5_t& box, const float p[3]);
