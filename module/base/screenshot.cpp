#include "base/screenshot.h"

#include "base/engine_api.h"
#include "vx/codes.h"
#include "vx/gfx.h"
#include "vx/snd.h"
#include "vx/text.h"
#include "vx/vfs.h"

namespace {
int png_sink(vfs_file_t* file, const void* data, uint32_t size) { return vxapi::vfs_write(file, data, size); }
}  // namespace

void request_screenshot() { vxapi::gfx_screen_capture(save_screenshot); }

void save_screenshot(const gfx_image_t* image) {
  if (!image || !image->pixels) return;
  char path[256];
  vfs_file_t* file = nullptr;
  // Exclusive creation: an existing shot is never overwritten.
  for (int n = 0; n < 100000 && !file; ++n) {
    v_snprintf0(path, sizeof path, "/screenshots/klvr_%05d.png", n);
    file = vxapi::_vfs_open(path, VFS_O_CREATE_NEW, 0666);
  }
  if (!file) {
    vxapi::error("screenshot directory full!");
    return;
  }
  png_conv_struct_t conv{};
  conv.width = image->width;
  conv.height = image->height;
  conv.bit_depth = 8;
  conv.stride = image->stride;
  conv.format = PNG_CONV_RGBA;
  const bool ok = png_compress(&conv, png_sink, file, image->pixels) >= 0;
  vxapi::vfs_close(file);
  if (ok) {
    vxapi::message("screen shot: %s", path);
  } else {
    // A half-written image is worse than none.
    vxapi::vfs_unlink(path);
  }
  vxapi::snd_play(vxapi::_snd_new("/sounds/ui/cameraclick.ogg", SND_F_AUTO_FREE, SND_TAG_CURRENT));
}
