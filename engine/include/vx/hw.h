// Hardware devices: the devices that hold copies of items (the graphics
// device's textures). The resource manager frees and refreshes those copies
// by device slot; hw_suspend and hw_revive let the devices give up and take
// back their resources around a lost display. Bound calls: vx/api/13_hw.inc.
#pragma once

#include "vx/api_types.h"

#pragma GCC visibility push(default)

struct hw_device_t {
  const char* name;
  void* owner;
  // Both may be null.
  void (*suspend)(hw_device_t* device);
  bool (*revive)(hw_device_t* device);
  bool suspended;
  int mm_slot;  // the resource manager's slot, -1 while not registered there
};

extern "C" {
// Forgets every device (tests).
void vx_hw_reset(void);
}

#pragma GCC visibility pop
