// Drivers and devices of the recording driver: names, modes, pixel formats,
// rendering paths, gamma, activation and the hardware settings.
#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "gfx/backend.h"
#include "gfx/gfx_private.h"
#include "vx/api.h"
#include "vx/host.h"
#include "vx/item.h"
#include "vx/oswindow.h"

namespace vx::gfx {
namespace {

// Registry behind the whole family. The own_ lists hold the memory of what gfx_init_devices makes,
// while drivers also lists pointers from gfx_driver_register, which stay the caller's to free.
struct devices_t {
  std::vector<std::unique_ptr<gfx_driver_t>> own_drivers;
  std::vector<std::unique_ptr<gfx_device_t>> own_devices;
  std::vector<gfx_driver_t*> drivers;  // registered, in order
  // Makes repeated gfx_init_devices and gfx_shutdown_devices calls do nothing.
  bool up = false;
  gfx_device_t* current = nullptr;
  bool active = true;
  // backend_of's last question and answer.
  const gfx_device_t* asked = nullptr;
  // Null means nothing is cached. A null device is a valid question, so asked alone cannot tell.
  backend_t* answer = nullptr;
  void forget_backend() { asked = nullptr, answer = nullptr; }
};

devices_t& dv() {
  static devices_t d;
  return d;
}

// Truncates to size with a terminating zero; a null name becomes the empty string.
void copy_name(char* out, size_t size, const char* in) { std::snprintf(out, size, "%s", in ? in : ""); }

// The settings "/hw_caps.def" keeps, in the device's order.
void make_settings(gfx_device_impl_t* impl) {
  struct def_t {
    const char* name;
    int value, min, max;
    bool unavailable;
  };
  static const def_t defs[] = {
      {"filter_linear_1", 1, 0, 1, false},    {"filter_linear_2", 1, 0, 1, false}, {"filter_mipmap", 1, 0, 1, false},
      {"level_setting", 4, 1, 8, false},      {"texture_quality", 0, 0, 3, false}, {"texture_depth", 0, 0, 2, false},
      {"extra_level_setting", 0, 0, 4, true}, {"switch_setting", 1, 0, 1, false},
  };
  // Runs when a device is made and again at each start, so values set before a restart go back to
  // the defaults.
  impl->settings.clear();
  // The value goes in twice so that value and saved start out equal.
  for (const def_t& d : defs) impl->settings.push_back({d.name, d.unavailable, d.value, d.value, d.min, d.max});
  impl->hw_state.count = static_cast<int>(impl->settings.size());
  // Points into the vector's own storage, so it has to be taken after the last push_back, which
  // may move the elements.
  impl->hw_state.settings = impl->settings.data();
}

gfx_device_t* new_device(gfx_driver_t* driver, const std::string& name, backend_t* backend) {
  auto dev = std::make_unique<gfx_device_t>();
  std::memset(dev.get(), 0, sizeof(gfx_device_t));
  copy_name(dev->name, sizeof dev->name, name.c_str());
  dev->driver = driver;
  // The device holds its impl by raw pointer; drop_devices deletes it together with the backend.
  dev->impl = new gfx_device_impl_t;
  dev->impl->backend = backend;
  std::snprintf(dev->description, sizeof dev->description, "%s (%s)", name.c_str(),
                (backend ? *backend : recording_backend()).kind());
  make_settings(dev->impl);
  // Both pointers lead into the heap block of the device, which stays put when the unique_ptr
  // moves into own_devices.
  dev->impl->hw.name = dev->name;
  dev->impl->hw.owner = dev.get();
  dev->impl->hw.mm_slot = -1;
  gfx_device_t* raw = dev.get();
  dv().own_devices.push_back(std::move(dev));
  // The allocator may hand out an address that was asked about before, so the cached answer cannot
  // be kept.
  dv().forget_backend();
  return raw;
}

// Order matters: a started device is shut down while its impl and backend still exist and
// own_devices still lists it, since gfx_device_shutdown finds the backend through backend_of.
// Registered drivers the family does not own are just dropped from the list.
void drop_devices() {
  devices_t& d = dv();
  for (auto& dev : d.own_devices) {
    if (dev->impl && dev->impl->initialised) gfx_device_shutdown(dev.get());
    if (dev->impl) delete dev->impl->backend;
    delete dev->impl;
  }
  d.own_devices.clear();
  d.forget_backend();
  d.own_drivers.clear();
  d.drivers.clear();
  d.current = nullptr;
  d.up = false;
}

bool valid(const gfx_device_t* device, const char* call) {
  if (device && device->impl) return true;
  ::error("[gfx] %s: no device", call);
  return false;
}

// Bit p of the mask stands for path p. A backend that reports 0 leaves the choice to
// config().paths; 0x7FFE keeps bits 1 to 14, so bit 0 is never offered.
uint32_t offered_paths(const gfx_device_t* device) {
  uint32_t own = backend_of(device).paths();
  return (own ? own : config().paths) & 0x7FFEu;
}

bool path_offered(const gfx_device_t* device, uint32_t path) {
  // The range test comes before the shift, so a negative path cast to unsigned is turned away as a
  // huge number. Path 3 with mask 0x7FFE: 0x7FFE >> 3 is 0xFFF, whose low bit is set, so it is
  // offered.
  return path >= 1 && path <= GFX_PATH_LAST && (offered_paths(device) >> path & 1u);
}

// The host's "--gfx gl" asks for the real device under the name "gl";
// otherwise the recorder answers to both names.
bool real_gl_wanted() {
  const char* want = vx_host_option("gfx");
  return want && !strcasecmp(want, "gl");
}

}  // namespace

config_t& config() {
  static config_t c;
  return c;
}

gfx_device_t* current_device() { return dv().current; }

// Only a device the family still owns has a backend: a context may outlive its device.
backend_t& backend_of(const gfx_device_t* device) {
  // Every draw asks, nearly always for the same device: the last answer is
  // kept until a device is made or the devices go (an address seen before
  // may then name another device).
  devices_t& v = dv();
  if (device == v.asked && v.answer) return *v.answer;
  // The fallback for a null or unowned device and for one whose impl has no backend. The device is
  // compared by address before anything is read through it, so a stale pointer is not
  // dereferenced.
  backend_t* found = &recording_backend();
  for (const auto& d : v.own_devices)
    if (d.get() == device && d->impl && d->impl->backend) found = d->impl->backend;
  v.asked = device;
  v.answer = found;
  return *found;
}

backend_t& backend_of(const r_context_t* ctx) { return backend_of(ctx ? ctx->device : nullptr); }

namespace {
// Overrides the name alone; for everything else the recorder relies on the defaults of backend_t.
class recording_t final : public backend_t {
 public:
  const char* kind() const override { return "recording"; }
};
}  // namespace

backend_t& recording_backend() {
  static recording_t r;
  return r;
}

// The slot counts only while the device is started; before init and after shutdown the answer is
// -1.
int device_slot(const gfx_device_t* device) {
  return device && device->impl && device->impl->initialised ? device->impl->hw.mm_slot : -1;
}

int current_device_slot() { return device_slot(dv().current); }

// Back to the state before gfx_init_devices, with activation restored as well, which drop_devices
// leaves alone. The values in config() stay.
void reset_devices() {
  drop_devices();
  dv().active = true;
}

}  // namespace vx::gfx

using namespace vx::gfx;

// ---- hardware settings ----

void gfx_hw_setting_t::get(char* buf, size_t size) const { std::snprintf(buf, size, "%d", value); }
void gfx_hw_setting_t::get_saved(char* buf, size_t size) const { std::snprintf(buf, size, "%d", saved); }
void gfx_hw_setting_t::get_min(char* buf, size_t size) const { std::snprintf(buf, size, "%d", min); }
void gfx_hw_setting_t::get_max(char* buf, size_t size) const { std::snprintf(buf, size, "%d", max); }

bool gfx_hw_setting_t::set(const char* text) {
  if (!text) return false;
  char* end = nullptr;
  double v = std::strtod(text, &end);
  if (end == text || !std::isfinite(v)) {
    ::warning("[gfx] hardware setting %s: '%s' is not a number", name, text);
    return false;
  }
  // Rounds to the nearest whole number, halves away from zero, then clamps. For level_setting (1
  // to 8) "2.5" gives 3 and "12" gives 8. Text after the number is ignored, and a refused text
  // leaves the old value.
  long r = std::lround(v);
  value = static_cast<int>(r < min ? min : r > max ? max : r);
  return true;
}

gfx_hw_setting_t* gfx_hw_state_t::find(const char* name) const {
  // A null name ends the loop at once and gives null; the match is case-sensitive.
  for (int i = 0; name && i < count; ++i)
    if (!std::strcmp(settings[i].name, name)) return &settings[i];
  return nullptr;
}

// ---- drivers ----

extern "C" bool gfx_init_devices(void) {
  devices_t& d = dv();
  if (d.up) return true;
  register_item_types();
  // Names given through gfx_rec_set_drivers rule out the real device: even a configured "gl"
  // records. The OpenGL backend is tried only for the built-in pair of names.
  const bool configured = !config().drivers.empty();
  std::vector<std::string> names = configured ? config().drivers : std::vector<std::string>{"rec", "gl"};
  for (const std::string& name : names) {
    auto drv = std::make_unique<gfx_driver_t>();
    std::memset(drv.get(), 0, sizeof(gfx_driver_t));
    copy_name(drv->name, sizeof drv->name, name.c_str());
    const bool real = !configured && name == "gl" && real_gl_wanted();
    std::unique_ptr<backend_t> gl(real ? make_gl_backend() : nullptr);
    if (real && !gl) ::warning("[gfx] this build has no OpenGL: \"gl\" records");
    if (gl) {
      std::snprintf(drv->description, sizeof drv->description, "%s: OpenGL driver", name.c_str());
      // The backend passes to the device's impl here, and drop_devices deletes it from there.
      drv->devices[drv->device_count++] = new_device(drv.get(), "gl", gl.release());
    } else {
      std::snprintf(drv->description, sizeof drv->description, "%s: recording driver (headless)", name.c_str());
      for (const std::string& dev : config().devices) {
        // The driver's device array has a fixed size; configured names beyond it are left out.
        if (drv->device_count == static_cast<int>(std::size(drv->devices))) break;
        drv->devices[drv->device_count++] = new_device(drv.get(), dev, nullptr);
      }
    }
    // The raw pointer is taken first, because drv is null once it has been moved on the next line.
    d.drivers.push_back(drv.get());
    d.own_drivers.push_back(std::move(drv));
  }
  d.up = true;
  trace(nullptr, "init_devices %d", static_cast<int>(d.drivers.size()));
  return true;
}

extern "C" void gfx_shutdown_devices(void) {
  if (!dv().up) return;
  trace(nullptr, "shutdown_devices");
  drop_devices();
}

extern "C" bool gfx_driver_register(gfx_driver_t* driver) {
  if (!driver || !driver->name[0]) return false;
  // Refuses the same pointer twice and also a name that differs only in case, so "GL" clashes with
  // "gl". Just the pointer is stored, so the driver has to outlive its registration.
  for (gfx_driver_t* d : dv().drivers)
    if (d == driver || !strcasecmp(d->name, driver->name)) {
      ::warning("[gfx] driver '%s' is registered already", driver->name);
      return false;
    }
  dv().drivers.push_back(driver);
  return true;
}

// Takes the driver off the list without freeing it or stopping its devices. An unknown driver is
// ignored.
extern "C" void gfx_driver_unregister(gfx_driver_t* driver) {
  auto& v = dv().drivers;
  for (auto it = v.begin(); it != v.end(); ++it)
    if (*it == driver) {
      v.erase(it);
      return;
    }
}

extern "C" int gfx_driver_count(void) { return static_cast<int>(dv().drivers.size()); }

extern "C" gfx_driver_t* gfx_driver_get(int index) {
  auto& v = dv().drivers;
  return index >= 0 && index < static_cast<int>(v.size()) ? v[static_cast<size_t>(index)] : nullptr;
}

extern "C" const char* gfx_driver_name(gfx_driver_t* driver) { return driver ? driver->name : ""; }

extern "C" int gfx_device_count(gfx_driver_t* driver) { return driver ? driver->device_count : 0; }

extern "C" gfx_device_t* gfx_device_get(gfx_driver_t* driver, int index) {
  if (!driver || index < 0 || index >= driver->device_count) return nullptr;
  return driver->devices[index];
}

extern "C" gfx_device_t* gfx_get_device(void) { return dv().current; }

// ---- devices ----

extern "C" bool gfx_device_init(gfx_device_t* device) {
  if (!valid(device, "gfx_device_init")) return false;
  gfx_device_impl_t* impl = device->impl;
  trace(nullptr, "device_init %s", device->name);
  // Starting a started device succeeds without rebuilding its settings or making it current again.
  if (impl->initialised) return true;
  // The configured failure is tested first, so the backend is not started when a test asks for a
  // failing device.
  if (config().fail_device_init || !backend_of(device).start()) {
    ::error("[gfx] device '%s' failed to start", device->name);
    return false;
  }
  impl->initialised = true;
  impl->mode_index = -2;
  impl->gamma = 1.0f;
  // Defaults come first, then the backend's read_settings, and the resulting list is applied.
  make_settings(impl);
  backend_of(device).read_settings(impl->settings);
  backend_of(device).apply_settings(impl->settings);
  impl->hw.suspended = false;
  // The slot returned here is what device_slot reports until shutdown sets it back to -1.
  impl->hw.mm_slot = mm_register_hwdevice(&impl->hw);
  hw_device_insert(&impl->hw);
  dv().current = device;
  return true;
}

extern "C" void gfx_device_shutdown(gfx_device_t* device) {
  if (!valid(device, "gfx_device_shutdown")) return;
  gfx_device_impl_t* impl = device->impl;
  trace(nullptr, "device_shutdown %s", device->name);
  if (!impl->initialised) return;
  // Device copies of items die with the device.
  if (impl->hw.mm_slot >= 0) mm_unregister_hwdevice(&impl->hw);
  hw_device_remove(&impl->hw);
  impl->hw.mm_slot = -1;
  // Stopped after the copies are gone, because a texture copy names storage of the backend that
  // owns it.
  backend_of(device).stop();
  impl->initialised = false;
  impl->mode_index = -2;
  if (dv().current == device) dv().current = nullptr;
}

// The list comes from config() and is the same for every device; a null device has no modes.
extern "C" int gfx_mode_count(gfx_device_t* device) { return device ? static_cast<int>(config().modes.size()) : 0; }

extern "C" bool gfx_mode_get(gfx_device_t* device, int index, gfx_mode_t* out) {
  if (!device || !out || index < 0 || index >= gfx_mode_count(device)) return false;
  *out = config().modes[static_cast<size_t>(index)];
  return true;
}

extern "C" bool gfx_mode_init(gfx_device_t* device, int index, int refresh, bool fullscreen) {
  if (!valid(device, "gfx_mode_init")) return false;
  gfx_device_impl_t* impl = device->impl;
  trace(nullptr, "mode_init %d %d %d", index, refresh, fullscreen ? 1 : 0);
  if (!impl->initialised) {
    ::error("[gfx] gfx_mode_init: device '%s' is not started", device->name);
    return false;
  }
  // Index -1 means windowed and is valid only without fullscreen. With 8 modes, 0 to 7 are
  // accepted either way, while 8 and -2 are refused.
  if (index < -1 || index >= gfx_mode_count(device) || (fullscreen && index < 0)) {
    ::error("[gfx] gfx_mode_init: no mode %d", index);
    return false;
  }
  // A rule refuses when all three fields match, and GFX_REC_ANY matches everything: {ANY, ANY, 1}
  // refuses fullscreen in every mode. A refusal returns before the fields below are written, so
  // the earlier mode stays recorded.
  for (const mode_rule_t& r : config().refused_modes)
    if ((r.index == GFX_REC_ANY || r.index == index) && (r.refresh == GFX_REC_ANY || r.refresh == refresh) &&
        (r.fullscreen == GFX_REC_ANY || r.fullscreen == (fullscreen ? 1 : 0))) {
      trace(nullptr, "mode_init refused");
      return false;
    }
  impl->mode_index = index;
  impl->refresh = refresh;
  impl->fullscreen = fullscreen;
  // What the settings page can go back to.
  for (gfx_hw_setting_t& s : impl->settings) s.saved = s.value;
  return true;
}

// Only the mode index is reset; refresh and fullscreen keep their last values.
extern "C" void gfx_mode_shutdown(gfx_device_t* device) {
  if (!valid(device, "gfx_mode_shutdown")) return;
  trace(nullptr, "mode_shutdown");
  device->impl->mode_index = -2;
}

extern "C" bool gfx_pixelformat_choose(gfx_device_t* device, const gfx_pixelformat_t* request, uint32_t* chosen) {
  if (!valid(device, "gfx_pixelformat_choose") || !request) return false;
  const int color = static_cast<int>(request->color_bits), depth = static_cast<int>(request->depth_bits);
  // Both depths must be 16, 24 or 32 and the request must ask for drawing to a window. The
  // configured refusals can then only narrow this, and chosen is written on success alone.
  bool ok = (color == 16 || color == 24 || color == 32) && (depth == 16 || depth == 24 || depth == 32) &&
            (request->flags & GFX_PF_DRAW_TO_WINDOW);
  for (const auto& r : config().refused_formats)
    if ((r.first == GFX_REC_ANY || r.first == color) && (r.second == GFX_REC_ANY || r.second == depth)) ok = false;
  trace(nullptr, "pixelformat_choose %d %d %s", color, depth, ok ? "ok" : "refused");
  if (!ok) return false;
  if (chosen) *chosen = gfx_pixelformat_word(static_cast<uint32_t>(color), static_cast<uint32_t>(depth));
  return true;
}

extern "C" void gfx_set_gamma(gfx_device_t* device, float gamma) {
  if (!valid(device, "gfx_set_gamma")) return;
  trace(nullptr, "set_gamma %g", static_cast<double>(gamma));
  // Traced before this test, so refused values show in the trace too. The previous gamma stays in
  // force.
  if (!std::isfinite(gamma) || gamma <= 0.0f) {
    ::warning("[gfx] gamma %g is refused", static_cast<double>(gamma));
    return;
  }
  device->impl->gamma = gamma;
  backend_of(device).set_gamma(gamma);
}

extern "C" int gfx_available_path_count(gfx_device_t* device) {
  return device ? __builtin_popcount(offered_paths(device)) : 0;
}

extern "C" gfx_path_t gfx_available_path(gfx_device_t* device, int index) {
  if (!device || index < 0) return GFX_PATH_NONE;
  // The index counts down only on offered paths, as && skips the decrement for the others. With
  // paths 1, 2 and 4 offered, index 2 drops to 1 at path 1 and to 0 at path 2, skips 3 and returns
  // path 4.
  for (int p = 1; p <= GFX_PATH_LAST; ++p)
    if (path_offered(device, static_cast<uint32_t>(p)) && index-- == 0) return static_cast<gfx_path_t>(p);
  return GFX_PATH_NONE;
}

extern "C" bool gfx_is_path_available(gfx_device_t* device, gfx_path_t path) {
  return device && path_offered(device, static_cast<uint32_t>(path));
}

// A context without a device is judged by the recording backend's paths.
extern "C" bool gfx_validate_method(r_context_t* context, int method) {
  return context && path_offered(context->device, static_cast<uint32_t>(method));
}

extern "C" bool gfx_is_active(void) { return dv().active; }

extern "C" void gfx_set_active(bool active) {
  trace(nullptr, "set_active %d", active ? 1 : 0);
  dv().active = active;
}

// The state lives inside the device's impl, so the pointer holds until the devices are dropped.
extern "C" gfx_hw_state_t* gfx_device_get_hw_state(gfx_device_t* device) {
  return device && device->impl ? &device->impl->hw_state : nullptr;
}

// Changes made with gfx_hw_setting_t::set stay in the list until this hands them to the backend.
extern "C" void gfx_hw_flush(gfx_device_t* device) {
  if (!valid(device, "gfx_hw_flush")) return;
  ++device->impl->hw_flushes;
  backend_of(device).apply_settings(device->impl->settings);
  // Leaves early so that the line of settings is not built when nobody records it.
  if (!trace_on()) return;
  std::string line = "hw_flush";
  char buf[64];
  for (const gfx_hw_setting_t& s : device->impl->settings)
    if (!s.unavailable) {
      std::snprintf(buf, sizeof buf, " %s=%d", s.name, s.value);
      line += buf;
    }
  trace(nullptr, "%s", line.c_str());
}

extern "C" bool gfx_desktop_res(int* width, int* height, int* bits) {
  // Each output is optional, so a caller may pass null for what it does not need.
  if (width) *width = config().desktop[0];
  if (height) *height = config().desktop[1];
  if (bits) *bits = config().desktop[2];
  return true;
}

extern "C" bool gfx_set_win_properties(oswindow_t* window, int width, int height, bool fullscreen) {
  trace(nullptr, "set_win_properties %d %d %d", width, height, fullscreen ? 1 : 0);
  // Checked after the trace line, so a refused size is still recorded; the window's properties
  // then stay as they were.
  if (!window || width <= 0 || height <= 0) return false;
  window->props.width = width;
  window->props.height = height;
  window->props.fullscreen = fullscreen;
  return true;
}

// The answer is the same for every device and texture; neither argument is looked at.
extern "C" uint32_t gfx_suggest_format(gfx_device_t*, const texobj_t*) { return TEXOBJ_FORMAT_RGBA8; }

// ---- configuration for tests ----

void gfx_rec_set_drivers(const std::vector<std::string>& names) { config().drivers = names; }
void gfx_rec_set_devices(const std::vector<std::string>& names) { config().devices = names; }
// Modes are looked up on each call, so a new list counts at once, also for started devices.
void gfx_rec_set_modes(const std::vector<gfx_mode_t>& modes) { config().modes = modes; }
// Each call adds a refusal to the earlier ones; GFX_REC_ANY stands for any depth.
void gfx_rec_refuse_pixelformat(int color_bits, int depth_bits) {
  config().refused_formats.emplace_back(color_bits, depth_bits);
}
void gfx_rec_refuse_mode(int index, int refresh, int fullscreen) {
  config().refused_modes.push_back({index, refresh, fullscreen});
}
// Matters only for a backend that reports no paths of its own (see offered_paths).
void gfx_rec_set_paths(uint32_t mask) { config().paths = mask & 0x7FFEu; }
void gfx_rec_set_query(int code, uint32_t value) {
  // A code outside the table is ignored, which keeps the write inside queries.
  if (code >= 0 && code <= GFX_Q_CONFIGURABLE_LAST) config().queries[code] = value;
}
void gfx_rec_set_desktop(int width, int height, int bits) {
  config().desktop[0] = width, config().desktop[1] = height, config().desktop[2] = bits;
}
void gfx_rec_fail_device_init(bool fail) { config().fail_device_init = fail; }
void gfx_rec_fail_drawables(bool fail) { config().fail_drawables = fail; }

// 0 can only mean that there is no device, as gfx_set_gamma refuses it as a value.
float gfx_rec_gamma(const gfx_device_t* device) { return device && device->impl ? device->impl->gamma : 0.0f; }

int gfx_rec_mode(const gfx_device_t* device, int* refresh, bool* fullscreen) {
  // The same -2 as for a device without a mode; refresh and fullscreen are then left unwritten.
  if (!device || !device->impl) return -2;
  if (refresh) *refresh = device->impl->refresh;
  if (fullscreen) *fullscreen = device->impl->fullscreen;
  return device->impl->mode_index;
}

int gfx_rec_hw_flushes(const gfx_device_t* device) { return device && device->impl ? device->impl->hw_flushes : 0; }
