// The career region (tools/maptool/maps/region.txt): what the stored map
// holds and that the editor's own save with route plans gives back the very
// same file (the drive between two of its cities: region_drive_test.cpp).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/host_checks.h"
#include "support/host_run.h"

namespace {

const std::string region_file = KV_SOURCE_DIR "/data/maps/region.mbd";

std::string file_bytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// The value of key=... in a dumped record line ("" without it).
std::string field(const std::string& line, const std::string& key) {
  const size_t at = line.find(" " + key + "=");
  if (at == std::string::npos) return "";
  const size_t from = at + key.size() + 2;
  return line.substr(from, line.find_first_of(" \n", from) - from);
}

std::vector<long> numbers(const std::string& list) {
  std::vector<long> v;
  std::stringstream s(list);
  for (std::string n; std::getline(s, n, ',');) v.push_back(std::strtol(n.c_str(), nullptr, 0));
  return v;
}

// The map's dump, records joined with their continuation lines.
std::vector<std::string> dumped_records(const std::string& home) {
  const std::string out = home + "/region.txt";
  const std::string tool = std::string(KV_BUILD_BIN_DIR "/maptool dump '") + region_file + "' '" + out + "'";
  std::vector<std::string> records;
  if (std::system(tool.c_str()) != 0) return records;
  for (const std::string& l : read_lines(out)) {
    if (l.empty()) continue;
    if (l[0] == ' ' && !records.empty())
      records.back() += l;
    else
      records.push_back(l);
  }
  return records;
}

TEST(region, holds_six_cities_fourteen_docks_of_five_companies_every_service_and_a_route_for_each_pair) {
  host_home_t home;
  const std::vector<std::string> records = dumped_records(home.path());
  ASSERT_FALSE(records.empty());
  std::set<long> cities, companies;
  std::map<std::string, int> items;
  std::set<long> docks;
  double road_cm = 0;
  int lit_junctions = 0, works_junctions = 0, routes = 0;
  for (const std::string& r : records) {
    if (r.rfind("item ", 0) == 0) {
      const std::string kind = r.substr(5, r.find(' ', 5) - 5);
      ++items[kind];
      if (kind == "city") cities.insert(numbers(field(r, "params"))[3]);
    } else if (r.rfind("edge road ", 0) == 0) {
      road_cm += std::strtod(field(r, "length").c_str(), nullptr);
    } else if (r.rfind("edge prefab ", 0) == 0) {
      const long look = std::strtol(field(r, "look").c_str(), nullptr, 0);
      if (look == 1 && field(r, "use_lights") == "1") ++lit_junctions;
      if (look == 4) ++works_junctions;
      const long dock = std::strtol(field(r, "dock").c_str(), nullptr, 0);
      if (dock != 65535) {
        docks.insert(dock);
        companies.insert(std::strtol(field(r, "company").c_str(), nullptr, 0));
      }
    } else if (r.rfind("route ", 0) == 0) {
      ++routes;
      const long metres = std::strtol(field(r, "length").c_str(), nullptr, 0);
      // The route plan's metres are 16 bits wide.
      EXPECT_LT(metres, 65535) << r;
      EXPECT_EQ(numbers(field(r, "metres")).back(), metres) << r;
    }
  }
  EXPECT_GE(cities.size(), 6u);
  EXPECT_GE(docks.size(), 14u);
  EXPECT_GE(companies.size(), 5u);
  EXPECT_GE(road_cm, 120000.0 * 100.0);
  EXPECT_GE(lit_junctions, 6);
  EXPECT_GE(works_junctions, 1);
  EXPECT_EQ(routes, static_cast<int>(docks.size() * (docks.size() - 1) / 2));
  // A dealer of each of the three brands, and each other service.
  EXPECT_GE(items["dealer"], 3);
  for (const char* kind : {"gas_station", "service", "truck_stop", "scales", "hotel", "custom_stop", "headquarters",
                           "sky_switch", "no_weather"})
    EXPECT_GE(items[kind], 1) << kind;
}

// The route plans are the editor's: opened in the editor and saved with
// route plans, the region comes out byte for byte as it is stored.
TEST(region, the_editors_save_with_route_plans_gives_the_stored_file) {
  host_home_t home;
  host_result_t r = run_host(home, "--fixed-dt 0.02 --frames 900 --input '" KV_SOURCE_DIR
                                   "/tests/e2e/journey/save_routes.input' --exec 'edit region'");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  expect_in_order(r, {"This map has 14 loading docks", "Looking for route from 13 to all places in map",
                      "[editor] Storing route plans...", "[editor] Saved."});
  EXPECT_FALSE(r.has("There is no route")) << r.output;
  const std::string saved = file_bytes(home.path() + "/xdg/kolvar/maps/region.mbd");
  ASSERT_FALSE(saved.empty()) << r.output;
  EXPECT_TRUE(saved == file_bytes(region_file)) << "the editor's save differs from data/maps/region.mbd";
}

// The route plan of dock pair (0, 3): Springfield Freight's dock 0 to
// Riverton Mills, the drive below; more than 10 km.
TEST(region, the_route_from_springfield_freight_to_riverton_mills_is_longer_than_10_km) {
  host_home_t home;
  const std::vector<std::string> records = dumped_records(home.path());
  int pair = 0;
  for (const std::string& r : records) {
    if (r.rfind("route ", 0) != 0) continue;
    // Pairs in row order: (0,1), (0,2), (0,3) is the third.
    if (++pair == 3) {
      EXPECT_GT(std::strtol(field(r, "length").c_str(), nullptr, 0), 10000) << r;
      return;
    }
  }
  FAIL() << "no route of pair (0, 3)";
}

}  // namespace
