// Notes the module's calls of the engine's registration functions (the
// renderer keeps no trace of them): this program defines them itself and
// hands each call on to the engine's own definition.
#pragma once

#include <string>
#include <vector>

// "call name" lines, in call order, while recording.
struct engine_calls_t {
  bool recording = false;
  std::vector<std::string> lines;
  void start() {
    lines.clear();
    recording = true;
  }
  std::vector<std::string> stop() {
    recording = false;
    return lines;
  }
};
engine_calls_t& engine_calls();
