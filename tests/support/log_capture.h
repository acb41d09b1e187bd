// Captures the engine log lines of a test's scope.
#pragma once

#include <string>
#include <vector>

#include "vx/log.h"

// Collects log text from construction to destruction by registering a sink with its own address as
// the user pointer. That address must stay valid while registered, hence no copying.
class log_capture_t {
 public:
  log_capture_t() { vx_log_add_sink(&log_capture_t::sink, this); }
  // Passes the same function and pointer as the constructor, to match that registration.
  ~log_capture_t() { vx_log_remove_sink(&log_capture_t::sink, this); }
  log_capture_t(const log_capture_t&) = delete;
  log_capture_t& operator=(const log_capture_t&) = delete;

  const std::vector<std::string>& lines() const { return lines_; }
  bool contains(const std::string& part) const {
    for (const std::string& l : lines_)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
  void clear() { lines_.clear(); }
  // Every line, one a line, for failure messages.
  std::string text() const {
    std::string t;
    for (const std::string& l : lines_) t += l + "\n";
    return t;
  }

 private:
  // Static, so this comes back through user; the level is dropped.
  static void sink(int, const char* text, void* user) { static_cast<log_capture_t*>(user)->lines_.emplace_back(text); }
  std::vector<std::string> lines_;
};
