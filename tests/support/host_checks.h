// Checks of a host run's log and of the files it wrote.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "support/host_run.h"

// Each line must come after the one before it.
inline void expect_in_order(const host_result_t& r, const std::vector<std::string>& lines) {
  auto all = r.lines();
  size_t at = 0;
  for (const std::string& want : lines) {
    while (at < all.size() && all[at].find(want) == std::string::npos) ++at;
    ASSERT_LT(at, all.size()) << "missing, or out of order: " << want << "\n" << r.output;
    ++at;
  }
}

// What the delivery paid: the sum of the signed dollar amounts ("$3,072",
// "-$2,764") of its message line; 0 without one.
inline long delivery_net(const std::string& output) {
  const size_t line = output.find("@@ui_delivery_income@@");
  if (line == std::string::npos) return 0;
  const size_t end = output.find('\n', line);
  long net = 0;
  for (size_t at = output.find('$', line); at < end; at = output.find('$', at)) {
    const bool minus = at > 0 && output[at - 1] == '-';
    std::string digits;
    for (++at; at < end && (std::isdigit(static_cast<unsigned char>(output[at])) || output[at] == ','); ++at)
      if (output[at] != ',') digits += output[at];
    if (!digits.empty()) net += (minus ? -1 : 1) * std::stol(digits);
  }
  return net;
}

// The six little-endian words of a save's header (fewer for a short file).
inline std::vector<uint32_t> header_words(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::vector<uint32_t> words;
  unsigned char b[4];
  while (words.size() < 6 && f.read(reinterpret_cast<char*>(b), 4))
    words.push_back(b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24);
  return words;
}

// The truck's line once a game second ("[car] t T mph M gear G rpm R at X Y Z ...").
struct car_line_t {
  float t = 0, mph = 0;
  int gear = 0;
  float rpm = 0, x = 0, y = 0, z = 0;
};

inline std::vector<car_line_t> car_lines_of(const host_result_t& r) {
  std::vector<car_line_t> v;
  for (const std::string& l : r.lines()) {
    const size_t at = l.find("[car] t ");
    car_line_t d;
    if (at != std::string::npos && std::sscanf(l.c_str() + at, "[car] t %f mph %f gear %d rpm %f at %f %f %f", &d.t,
                                               &d.mph, &d.gear, &d.rpm, &d.x, &d.y, &d.z) == 7)
      v.push_back(d);
  }
  return v;
}

// The materials of the game world's own ground in a trace: the height-map
// terrain and the precompiled world's ground, road strip and water.
inline bool is_game_world_ground(const std::string& material) {
  return material == "/materials/terrain/grass_dry.mat" || material == "/materials/world/surface.mat" ||
         material == "/materials/world/road.mat" || material == "/materials/world/water.mat" ||
         material == "/materials/world/water_ocean.mat";
}
