// The list of hardware devices and their suspension.
#include "vx/hw.h"

#include <vector>

#include "vx/api.h"

namespace {

struct hw_t {
  std::vector<hw_device_t*> devices;
  bool up = false;
};

// Built on the first call, so devices can be inserted even while other files' static objects are
// still being constructed.
hw_t& hw() {
  static hw_t h;
  return h;
}

}  // namespace

extern "C" void vx_hw_reset(void) { hw() = hw_t{}; }

// Inserting a device twice gives back its first index.
extern "C" int hw_device_insert(hw_device_t* device) {
  if (!device) return -1;
  auto& v = hw().devices;
  for (size_t i = 0; i < v.size(); ++i)
    if (v[i] == device) return static_cast<int>(i);
  v.push_back(device);
  return static_cast<int>(v.size()) - 1;
}

// Later devices move down one place, so an index from before a removal may name another device:
// with three devices, removing 0 turns 2 into 1.
extern "C" void hw_device_remove(hw_device_t* device) {
  auto& v = hw().devices;
  for (auto it = v.begin(); it != v.end(); ++it)
    if (*it == device) {
      v.erase(it);
      return;
    }
}

extern "C" int hw_device_count(void) { return static_cast<int>(hw().devices.size()); }

extern "C" hw_device_t* hw_device_get(int index) {
  auto& v = hw().devices;
  return index >= 0 && index < static_cast<int>(v.size()) ? v[static_cast<size_t>(index)] : nullptr;
}

extern "C" bool hw_init(void) {
  hw().up = true;
  return true;
}

// Suspension comes first because it walks the list that is cleared next.
extern "C" void hw_shutdown(void) {
  hw_suspend();
  hw().devices.clear();
  hw().up = false;
}

extern "C" void hw_suspend(void) {
  for (hw_device_t* d : hw().devices) {
    if (d->suspended) continue;
    if (d->suspend) d->suspend(d);
    d->suspended = true;
  }
}

// Every suspended device comes back; false when one of them could not.
extern "C" bool hw_revive(void) {
  bool ok = true;
  for (hw_device_t* d : hw().devices) {
    if (!d->suspended) continue;
    // A device without a revive hook counts as back. A failed one stays marked suspended, so the
    // next call tries it again.
    bool back = !d->revive || d->revive(d);
    d->suspended = !back;
    ok = ok && back;
  }
  return ok;
}
