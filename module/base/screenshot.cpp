/*
 * Asks the engine for a capture with save_screenshot as the callback, which compresses the image
 * to a PNG in a temporary file, links it under a numbered name and drops the temporary one. The
 * error number decides between trying the next name and giving up, so it is read before another
 * file call can change it.
 */
#include "base/screenshot.h"

#include <cerrno>

#include "base/engine_api.h"
#include "vx/codes.h"
#include "vx/gfx.h"
#include "vx/snd.h"
#include "vx/text.h"
#include "vx/vfs.h"

namespace {

const char* const shot_temp = "/screenshots/klvr_shot.tmp";
constexpr int shot_numbers = 100000;

int png_sink(vfs_file_t* file, const void* data, uint32_t size) { return vxapi::vfs_write(file, data, size); }

const char* errno_text(int err) { return vxapi::v_strerror(err); }

// The whole image in the temporary file, or false with errno.
bool write_temp(const gfx_image_t* image) {
  vfs_file_t* file = vxapi::_vfs_open(shot_temp, VFS_O_REPLACE, 0666);
  if (!file) return false;
  png_conv_struct_t conv{};
  conv.width = image->width;
  conv.height = image->height;
  conv.bit_depth = 8;
  conv.stride = image->stride;
  conv.format = PNG_CONV_RGBA;
  const bool written = png_compress(&conv, png_sink, file, image->pixels) >= 0;
  // Closing can change the error number, so the compression's own is kept and put back when only
  // the compression failed. A failed close leaves its own number and also fails the whole write.
  const int err = *vxapi::v_errno_addr();
  const bool closed = vxapi::vfs_close(file);
  if (!written && closed) *vxapi::v_errno_addr() = err ? err : EIO;
  return written && closed;
}

}  // namespace

void request_screenshot() { vxapi::gfx_screen_capture(save_screenshot); }

void save_screenshot(const gfx_image_t* image) {
  if (!image || !image->pixels) return;
  // A shot appears under its name only whole: written aside, then linked to
  // the first free number, so an existing shot is never overwritten.
  if (!write_temp(image)) {
    const int err = *vxapi::v_errno_addr();
    vxapi::vfs_unlink(shot_temp);
    vxapi::error("screenshot not saved: %s cannot be written (%s)", shot_temp, errno_text(err));
    return;
  }
  char path[256];
  bool saved = false;
  int err = EEXIST;
  // Only a taken name leads to the next number; another error ends the loop at once. With 00000
  // and 00001 taken, the third pass links klvr_00002.png.
  for (int n = 0; n < shot_numbers && !saved && err == EEXIST; ++n) {
    v_snprintf0(path, sizeof path, "/screenshots/klvr_%05d.png", n);
    saved = vx_vfs_link_new(shot_temp, path);
    if (!saved) err = *vxapi::v_errno_addr();
  }
  vxapi::vfs_unlink(shot_temp);
  if (!saved) {
    // Still EEXIST here means that all the names from 00000 to 99999 were taken.
    if (err == EEXIST)
      vxapi::error("screenshot directory full!");
    else
      vxapi::error("screenshot not saved: %s (%s)", path, errno_text(err));
    return;
  }
  vxapi::message("screen shot: %s", path);
  vxapi::snd_play(vxapi::_snd_new("/sounds/ui/cameraclick.ogg", SND_F_AUTO_FREE, SND_TAG_CURRENT));
}
