// System services: the engine clock, the frame, random numbers, libraries,
// named system variables and the host's options.
#include <dlfcn.h>

#include <chrono>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/clock.h"
#include "core/process_list.h"
#include "vx/api.h"
#include "vx/host.h"

namespace {

// A stall longer than this is clamped so a paused debugger or a slow load
// does not hand the world a huge step.
constexpr double max_real_step = 0.25;

// Engine time in seconds. now is the running total, last the latest step, and last_real the moment
// from which the next real step is measured. A fixed_dt of zero means that real time is used.
struct clock_state_t {
  double fixed_dt = 0.0;
  double now = 0.0;
  float last = 0.0f;
  bool started = false;
  std::chrono::steady_clock::time_point origin, last_real;
};

clock_state_t& clk() {
  static clock_state_t c;
  return c;
}

struct sys_state_t {
  bool paused = false;
  uint32_t seed = 0x1234567u;
  std::mt19937 rng{0x1234567u};
  std::map<std::string, std::string> options;
  std::map<std::string, void*> var_ptrs;
  std::map<std::string, std::vector<unsigned char>> var_data;
  std::vector<void*> libs;
};

sys_state_t& sys() {
  static sys_state_t s;
  return s;
}

// Only the first call has an effect. Without it the first real step would be measured from the
// steady clock's epoch and come out clamped to 0.25 s.
void clock_start() {
  clock_state_t& c = clk();
  if (c.started) return;
  c.started = true;
  c.origin = c.last_real = std::chrono::steady_clock::now();
}

}  // namespace

namespace vx::core {

// Advances engine time by one step, either fixed or measured. A real gap of 0.1 s adds 0.1; a
// stall of 3 s adds 0.25.
double clock_step() {
  clock_state_t& c = clk();
  clock_start();
  double dt;
  if (c.fixed_dt > 0.0) {
    dt = c.fixed_dt;
  } else {
    auto t = std::chrono::steady_clock::now();
    dt = std::chrono::duration<double>(t - c.last_real).count();
    // Moved to the present before the clamp, so the cut part of a stall is dropped and not handed
    // out over the following frames.
    c.last_real = t;
    if (dt > max_real_step) dt = max_real_step;
  }
  c.now += dt;
  c.last = static_cast<float>(dt);
  return dt;
}

float clock_lastdelta() { return clk().last; }
bool clock_is_fixed() { return clk().fixed_dt > 0.0; }

}  // namespace vx::core

// Zero, negative and NaN all fail the test and return the clock to real time.
extern "C" void vx_clock_set_fixed_dt(double dt) {
  clock_start();
  clk().fixed_dt = dt > 0.0 ? dt : 0.0;
  // Restarts the measurement, so time spent in fixed mode does not show up in the first real step.
  clk().last_real = std::chrono::steady_clock::now();
}

// Moves the time but not the last delta, so processes do not see this jump in their timers.
extern "C" void vx_clock_advance(double seconds) {
  if (seconds > 0.0) clk().now += seconds;
}

// Sets the time back to zero but keeps the fixed step, if one is set.
extern "C" void vx_clock_reset(void) {
  clock_state_t& c = clk();
  c.now = 0.0;
  c.last = 0.0f;
  c.last_real = std::chrono::steady_clock::now();
}

// A null value removes the option, after which vx_host_option returns null for it.
extern "C" void vx_host_set_option(const char* key, const char* value) {
  if (!key) return;
  if (value)
    sys().options[key] = value;
  else
    sys().options.erase(key);
}

namespace {
// Points at the host's own counter, which must outlive the watch; null means nothing is watched.
// It is read afresh on every query.
const volatile int* stop_count = nullptr;
}

extern "C" void vx_host_watch_stop(const volatile int* count) { stop_count = count; }

extern "C" bool vx_host_stopping(void) { return stop_count && *stop_count > 0; }

// The returned text belongs to the map and lasts until that option is set again or erased.
extern "C" const char* vx_host_option(const char* key) {
  auto it = sys().options.find(key ? key : "");
  return it == sys().options.end() ? nullptr : it->second.c_str();
}

extern "C" bool sys_init(void) {
  clock_start();
  return true;
}

extern "C" void sys_shutdown(void) { sys_unload_libs(); }

extern "C" void sys_pause(bool paused) { sys().paused = paused; }

extern "C" bool vx_sys_paused(void) { return sys().paused; }

// The clock must step before run_frame, which reads the new delta. Quit is tested before the
// frame, so none runs after a request, and again afterwards, so the caller learns of a request
// made during it.
extern "C" bool sys_frame(void) {
  if (vx::core::quit_pending()) return false;
  vx::core::clock_step();
  vx::core::run_frame();
  // An inactive application yields the processor between frames.
  if (sys().paused && !vx::core::clock_is_fixed()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return !vx::core::quit_pending();
}

extern "C" const char* sys_get_system_string(int which) {
  switch (which) {
    case 0:
      return "Linux";
    case 1:
      return "x86_64";
    default:
      return "";
  }
}

extern "C" void sys_detect_caps(void) {}

// The processor count may be 0, which the standard library returns when it cannot tell.
extern "C" int sys_query_cap(int cap) {
  // Capability 0: processor count.
  if (cap == 0) return static_cast<int>(std::thread::hardware_concurrency());
  return 0;
}

extern "C" double sys_get_time(void) { return clk().now; }
extern "C" float sys_get_lastdelta(void) { return clk().last; }

extern "C" float sys_rand(void) {
  // 24 random bits make every float of [0, 1) reachable and 1.0 impossible.
  return static_cast<float>(sys().rng() >> 8) * (1.0f / 16777216.0f);
}

extern "C" uint32_t sys_get_random_seed(void) { return sys().seed; }

extern "C" void* sys_library(const char* path) {
  if (!path || !*path) return nullptr;
  void* h = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!h) {
    ::error("[sys] Cannot load library '%s' (%s)", path, dlerror());
    return nullptr;
  }
  // Each successful load adds an entry, even for a library already open: dlopen counts references,
  // and each entry stands for one dlclose.
  sys().libs.push_back(h);
  return h;
}

// Closes one reference and stops. A handle that did not come from sys_library, or was already
// unloaded, is ignored.
extern "C" void sys_unload_library(void* lib) {
  auto& v = sys().libs;
  for (size_t i = 0; i < v.size(); ++i)
    if (v[i] == lib) {
      dlclose(lib);
      v.erase(v.begin() + static_cast<long>(i));
      return;
    }
}

// Closes the newest first, so a library goes before those loaded ahead of it.
extern "C" void sys_unload_libs(void) {
  auto& v = sys().libs;
  while (!v.empty()) {
    dlclose(v.back());
    v.pop_back();
  }
}

// Stores the bare pointer, so the caller keeps the object alive while it is registered. An earlier
// copy under the same name is freed.
extern "C" bool sys_register_var_ptr(const char* name, void* ptr) {
  if (!name || !*name) return false;
  sys().var_data.erase(name);
  sys().var_ptrs[name] = ptr;
  return true;
}

extern "C" bool sys_register_var_data(const char* name, const void* data, uint32_t size) {
  if (!name || !*name || (!data && size)) return false;
  auto& d = sys().var_data[name];
  d.assign(static_cast<const unsigned char*>(data), static_cast<const unsigned char*>(data) + size);
  // Points into the copy held in var_data, so it stays good until the name is registered again or
  // unregistered. With size 0 the name exists but its pointer is null, which sys_get_var cannot
  // tell from an unknown name.
  sys().var_ptrs[name] = d.empty() ? nullptr : d.data();
  return true;
}

extern "C" void sys_unregister_var(const char* name) {
  if (!name) return;
  sys().var_ptrs.erase(name);
  sys().var_data.erase(name);
}

extern "C" void* sys_get_var(const char* name) {
  auto it = sys().var_ptrs.find(name ? name : "");
  return it == sys().var_ptrs.end() ? nullptr : it->second;
}

extern "C" const char* sys_version(void) { return "vxshared 1.0"; }

// Microseconds of engine time, rounded to nearest: 0.0166667 s gives 16667.
extern "C" uint64_t tmr_read(void) { return static_cast<uint64_t>(clk().now * 1e6 + 0.5); }

extern "C" uint64_t tmr_get_cycles(void) {
  // Profiling measures work, so it reads the real clock even in fixed mode.
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

// The cycles of tmr_get_cycles are nanoseconds, so 2500 gives 2; the remainder is dropped.
extern "C" uint64_t tmr_cycles_to_usec(uint64_t cycles) { return cycles / 1000u; }
