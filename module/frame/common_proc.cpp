/*
 * Opens and closes the game's video and runs its start-up files. Opening goes from driver to
 * device, stored hardware settings, mode, pixel format, window and frame buffer, and each stage
 * uses what the one before it produced. The member request holds the wanted mode and is changed
 * when a fallback is taken, so later steps and a later reopening work with the changed values. A
 * non-null device is the sign that there is something to close. Losing the focus in fullscreen
 * closes the video, and regaining it opens it from the same request.
 */
#include "frame/common_proc.h"

#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "base/client_calls.h"
#include "base/engine_api.h"
#include "base/item_lock.h"
#include "base/text_util.h"
#include "frame/game_defs.h"
#include "vx/containers.h"
#include "vx/def.h"
#include "vx/gfx.h"
#include "vx/oswindow.h"
#include "vx/text.h"
#include "vx/vfs.h"

namespace {

const char* const hw_caps_name = "/hw_caps.def";
const char* const autoexec_name = "/autoexec.cfg";

// A start-up file is a few lines; anything this large is not one.
constexpr uint64_t autoexec_limit = uint64_t(16) << 20;

const char* errno_text() { return vxapi::v_strerror(*vxapi::v_errno_addr()); }

// The folder after "-project" when the command line gives one (a switch
// right after it is not a folder).
const char* project_folder() {
  // Fewer than two arguments means that no folder followed the switch, and the result is null, the
  // same as without the switch.
  if (vxapi::_cdl_param("-project", 1) <= 0) return nullptr;
  if (vxapi::cdl_argc() < 2) return nullptr;
  return vxapi::cdl_argv(1);
}

// Console text ending early at a zero byte would run half a file: none of it runs.
bool runnable_text(const char* name, const char* text, uint32_t size) {
  // The search covers the given size, not the text up to its first zero. Three bytes "a", zero,
  // "b" are refused with offset 1; a size of 0 skips the search and passes.
  const void* zero = size ? std::memchr(text, 0, size) : nullptr;
  if (!zero) return true;
  vxapi::error("%s: a zero byte at offset %ld: not run", name, static_cast<long>(static_cast<const char*>(zero) - text));
  return false;
}

}  // namespace

// Splits a mode such as "1024x768x32x60" at each "x" into width, height, bits and refresh. Missing
// pieces leave their fields at the defaults, so "1024x768" sets only the first two, and pieces
// after the fourth are ignored. Null strings count as empty.
video_mode_request::video_mode_request(const char* driver_name, const char* device_name, const char* mode, bool full)
    : fullscreen(full) {
  strncpy_z(driver, driver_name ? driver_name : "", sizeof driver);
  strncpy_z(device, device_name ? device_name : "", sizeof device);
  arg_t parts;
  int n = parts.separate(mode ? mode : "", "x");
  int* fields[] = {&width, &height, &bits, &refresh};
  // A piece that is there reads as a number even when empty ("800xx32": height 0).
  for (int i = 0; i < n && i < 4; ++i) *fields[i] = v_atoi(parts.argv(i));
}

common_proc::common_proc(int order) : vprocess_t(order) { set_name("[common_proc]"); }

common_proc::~common_proc() = default;

// Picks the writable folder: none with -homeless, else the usr folder below the -project folder,
// else the default home. A -project folder that is missing or too long is reported and the default
// home is used in its place.
void common_proc::mount(const char* title) {
  // The user's folder stands in for the documents folder and the title.
  (void)title;
  if (vxapi::_cdl_param("-homeless", 1) > 0) return;
  char path[1024];
  bool have = false;
  if (vxapi::_cdl_param("-project", 1) > 0) {
    const char* dir = project_folder();
    if (!dir) {
      warning("-project needs a folder after it: ignored");
    } else if (std::snprintf(path, sizeof path, "%s/usr/", dir) >= static_cast<int>(sizeof path)) {
      error("-project folder is too long: ignored");
    } else {
      have = true;
    }
  }
  if (!have) {
    char home[1024];
    if (!vx_vfs_default_home(home, sizeof home)) return;
    // snprintf returns the length the whole text would need, so a result equal to the buffer's
    // size already means that the path was cut.
    if (std::snprintf(path, sizeof path, "%s/", home) >= static_cast<int>(sizeof path)) return;
  }
  message("home directory @ \"%s\"", path);
  v_mkdir(path);
  // The fallback device is set only for a folder that was mounted, so a failed mount leaves here.
  if (!vxapi::_vfs_mount_device("/", path, 9999, VFS_DEV_WRITABLE)) {
    error("home dir mount failed!!!");
    return;
  }
  if (!vxapi::vfs_set_fallback_device(path)) error("fallback device mount failed: %s", errno_text());
}

// Runs init.cfg from the -project folder, or from the current one without it. A missing file is a
// plain message; another read failure is an error, and neither stops the start.
void common_proc::exec_init_cfg() {
  char path[1024] = "init.cfg";
  if (const char* dir = project_folder()) {
    // A cut path would read another file: refuse it instead.
    if (std::snprintf(path, sizeof path, "%s/init.cfg", dir) >= static_cast<int>(sizeof path)) {
      error("failed to read %.64s.../init.cfg: the path is too long", dir);
      return;
    }
  }
  uint32_t size = 0;
  void* text = v_readfile(path, &size);
  if (!text) {
    // No init.cfg where the game starts is the usual case.
    const int err = *vxapi::v_errno_addr();
    if (err == ENOENT)
      message("no %s: nothing to run before the start", path);
    else
      error("failed to read %s (%s)", path, vxapi::v_strerror(err));
    return;
  }
  if (runnable_text(path, static_cast<const char*>(text), size))
    vxapi::_cmd_execute_block(static_cast<const char*>(text), size);
  v_freefile(text);
}

// Reads the file whole and runs it as console commands. Each exit after the open closes the file,
// and the buffer is freed whether or not the text was run.
void common_proc::exec_autoexec_cfg() {
  vfs_file_t* f = vxapi::_vfs_open(autoexec_name, VFS_O_READ, 0666);
  if (!f) {
    error("failed to open %s (%s)", autoexec_name, errno_text());
    return;
  }
  vfs_stat_t st{};
  if (!vxapi::vfs_fstat(f, &st)) {
    error("failed to stat %s (%s)", autoexec_name, errno_text());
    vxapi::vfs_close(f);
    return;
  }
  // Checked on the 64-bit size before it is narrowed to 32 bits, so the cast below cannot cut it.
  // The limit is 16777216 bytes, and a file of exactly that size still passes.
  if (st.size > autoexec_limit) {
    error("%s is too large (%llu bytes): not run", autoexec_name, static_cast<unsigned long long>(st.size));
    vxapi::vfs_close(f);
    return;
  }
  const uint32_t size = static_cast<uint32_t>(st.size);
  // An empty file asks for one byte, so a null result can only mean that the allocation failed.
  char* buf = static_cast<char*>(vxapi::mem_sys_alloc(size ? size : 1));
  if (!buf) {
    error("failed to alloc buffer for %s", autoexec_name);
    vxapi::vfs_close(f);
    return;
  }
  int got = size ? vxapi::vfs_read(f, buf, size) : 0;
  // Only the bytes that arrived are run.
  if (got < static_cast<int>(size)) {
    error("short read of %s (%d of %u bytes)", autoexec_name, got < 0 ? 0 : got, size);
    if (got < 0) got = 0;
  }
  // A short read still runs what came: with 40 of 100 bytes the error is logged and the 40 are
  // run, even if the last command is cut.
  if (got > 0 && runnable_text(autoexec_name, buf, static_cast<uint32_t>(got)))
    vxapi::_cmd_execute_block(buf, static_cast<uint32_t>(got));
  vxapi::mem_sys_free(buf);
  vxapi::vfs_close(f);
}

// The style is remembered here because restore_video is not given one and reopens the window with
// it.
bool common_proc::init_video(const video_mode_request& r, bool style) {
  request = r;
  window_style = style;
  return open_video();
}

bool common_proc::restore_video(const video_mode_request& r) {
  request = r;
  return open_video();
}

void common_proc::shutdown_video() { close_video(); }

void common_proc::suspend_video() { close_video(); }

// Clears pointers only; the device must already be shut down or never have started. With device
// null, close_video and store_hw_caps do nothing.
void common_proc::forget_device() {
  device = nullptr;
  driver = nullptr;
}

// Until the device has started, a failure only forgets the pointers. After that, fail shuts the
// device down as well, and the last stages first undo the mode and, once it exists, the window.
bool common_proc::open_video() {
  driver = nullptr;
  for (int i = 0, n = vxapi::gfx_driver_count(); i < n; ++i) {
    gfx_driver_t* d = vxapi::gfx_driver_get(i);
    // Names are compared without regard to case and the first match wins. An unknown driver ends
    // the opening, while an unknown device name falls back to the driver's device 0.
    if (d && strcasecmp(vxapi::gfx_driver_name(d), request.driver) == 0) {
      driver = d;
      break;
    }
  }
  if (!driver) {
    error("[vid] There is no rendering driver '%s'", request.driver);
    return false;
  }
  device = nullptr;
  const int devices = vxapi::gfx_device_count(driver);
  for (int i = 0; i < devices; ++i) {
    gfx_device_t* d = vxapi::gfx_device_get(driver, i);
    if (d && strcasecmp(d->name, request.device) == 0) {
      device = d;
      break;
    }
  }
  if (!device && devices > 0) device = vxapi::gfx_device_get(driver, 0);
  if (!device) {
    error("[vid] There is no rendering device '%s'", request.device);
    forget_device();
    return false;
  }
  // A device that does not start cannot take a mode: say so instead of
  // walking the mode fallbacks on it.
  if (!vxapi::gfx_device_init(device)) {
    error("[vid] Cannot start the rendering device '%s'", device->name);
    forget_device();
    return false;
  }

  // Stored settings are applied after the device starts and before its mode is set. Two holds are
  // taken and given back separately: the release answers the acquire, the dropped reference
  // answers the mapping, which is why the latter happens even when the acquire fails.
  if (c_item_t* caps = vxapi::mm_map(hw_caps_name, MM_MAP_LOAD)) {
    if (auto* pool = static_cast<def_pool_t*>(citem_acquire(caps))) {
      load_hw_caps(pool);
      citem_release(caps);
    }
    vxapi::ci_dec_refs(caps);
  }

  auto fail = [this] {
    vxapi::gfx_device_shutdown(device);
    forget_device();
    return false;
  };
  // Stays -1 for a windowed start, where no mode is looked up; in fullscreen -1 means that the
  // device lists no modes.
  int index = -1;
  if (request.fullscreen) {
    index = choose_fullscreen_mode();
    if (index == -1) return fail();
  }
  if (!set_mode(index)) return fail();

  gfx_pixelformat_t pf{};
  pf.flags = GFX_PF_GAME_REQUEST;
  pf.double_buffer = 1;
  pf.swap_method = 2;
  pf.accelerated = 1;
  pf.window_target = 1;
  // Negative bits compare as large: they ask for the deepest colour.
  const uint32_t first_color = static_cast<uint32_t>(request.bits) >= 32u ? 32 : 16;
  // Pairs of colour and depth bits, best first. A request for 32 bits tries 32/24, 16/24 and
  // 16/16; one for 24 bits starts at 16, so its first two tries are the same.
  const uint32_t tries[3][2] = {{first_color, 24}, {16, 24}, {16, 16}};
  uint32_t format = 0;
  bool chosen = false;
  for (const auto& t : tries) {
    pf.color_bits = t[0];
    pf.depth_bits = t[1];
    if (vxapi::gfx_pixelformat_choose(device, &pf, &format)) {
      chosen = true;
      break;
    }
  }
  if (!chosen) {
    error("[vid] Unable to select pixelformat!");
    return fail();
  }

  oswindow_t* window = vxapi::oswindow_create(window_style ? OSWIN_STYLE_FRAMED : OSWIN_STYLE_POPUP, 0, format,
                                              request.width, request.height, request.fullscreen);
  if (!window) {
    error("[vid] Cannot create the game window");
    vxapi::gfx_mode_shutdown(device);
    return fail();
  }
  fbuffer = vxapi::gfx_fbuffer_create(device, window, format);
  if (!fbuffer) {
    error("[vid] Cannot create the frame buffer");
    vxapi::oswindow_destroy(nullptr);
    vxapi::gfx_mode_shutdown(device);
    return fail();
  }
  vxapi::gfx_reset_state(fbuffer);
  vxapi::oswindow_show(window);
  return true;
}

// Returns the index of a listed mode, changing request when it has to fall back. If 1000x700 is
// not listed, request becomes 640x480 at 16 bits with refresh 0 and is searched again; if that is
// missing too, mode 0 is taken. The result is -1 only for an empty list.
int common_proc::choose_fullscreen_mode() {
  const int count = vxapi::gfx_mode_count(device);
  auto search = [&] {
    int found = -1;
    for (int i = 0; i < count; ++i) {
      gfx_mode_t m{};
      if (!vxapi::gfx_mode_get(device, i, &m)) continue;
      // The refresh rate is not compared; the last match wins.
      if (m.width == request.width && m.height == request.height && m.bits == request.bits) found = i;
    }
    return found;
  };
  int index = search();
  if (index >= 0) return index;
  warning("[vid] Can not set the video mode to %dx%d %d bpp, trying to fall back to 640x480 16bpp", request.width,
          request.height, request.bits);
  request.width = 640;
  request.height = 480;
  request.bits = 16;
  request.refresh = 0;
  index = search();
  if (index >= 0) return index;
  if (count <= 0) {
    error("[vid] Can not set any video mode.");
    return -1;
  }
  warning("[vid] Can not find suitable video mode, falling back to default one");
  return 0;
}

// Tries the wanted refresh rate, then 0 for the default, then fullscreen if the request was
// windowed. The changes are made in request itself, so the window created afterwards matches the
// mode that was accepted.
bool common_proc::set_mode(int index) {
  if (vxapi::gfx_mode_init(device, index, request.refresh, request.fullscreen)) return true;
  error("[vid] Trying default refresh rate.");
  request.refresh = 0;
  if (vxapi::gfx_mode_init(device, index, request.refresh, request.fullscreen)) return true;
  if (!request.fullscreen) {
    error("[vid] Trying fullscreen video mode.");
    request.fullscreen = true;
    if (vxapi::gfx_mode_init(device, index, request.refresh, request.fullscreen)) return true;
  }
  error("[vid] Could not set requested video mode.");
  return false;
}

// Takes things down in the reverse of the opening order, with the hardware copies of resources
// freed first, while the device still exists. A second call returns at once because forget_device
// has cleared the pointer.
void common_proc::close_video() {
  if (!device) return;
  vxapi::mm_hw_free_all(0, -1);
  if (fbuffer) vxapi::gfx_fbuffer_destroy(fbuffer);
  fbuffer = nullptr;
  vxapi::oswindow_destroy(nullptr);
  vxapi::gfx_mode_shutdown(device);
  vxapi::gfx_device_shutdown(device);
  forget_device();
}

// Follows the application's focus. A windowed game keeps its video when it loses the focus; a
// fullscreen one gives it up and leaves placeholder set, which is how the return knows that it
// must reopen. If reopening fails, placeholder and app_active stay as they were and the caller
// gets false.
bool common_proc::activate(bool active) {
  if (active) {
    if (placeholder) {
      if (!restore_video(request)) return false;
      // Destroyed only once the new game window is open, so the application is not left without a
      // window in between.
      vxapi::oswindow_destroy(placeholder);
      placeholder = nullptr;
    }
    vxapi::inp_set_active(true);
  } else if (request.fullscreen && !placeholder) {
    // The fullscreen mode goes while another application has the screen; a
    // hidden 1 by 1 window holds the application meanwhile.
    vxapi::oswindow_hold_reactions(true);
    placeholder = vxapi::oswindow_create(OSWIN_STYLE_PLACEHOLDER, 0, 0, 1, 1, false);
    vxapi::oswindow_hide(nullptr);
    suspend_video();
    vxapi::oswindow_hold_reactions(false);
  }
  app_active = active;
  // Graphics are inactive only while the placeholder stands in; the system pause follows the focus
  // in windowed mode as well.
  vxapi::gfx_set_active(placeholder == nullptr);
  vxapi::sys_pause(!active);
  return true;
}

// Looks up the object named after the device and applies the values it has. A setting the file
// does not mention keeps its present value.
bool common_proc::load_hw_caps(def_pool_t* pool) {
  if (!pool || !device) return false;
  def_obj_t* obj = pool->find(device->name, -1, false);
  if (!obj) return false;
  gfx_hw_state_t* hw = vxapi::gfx_device_get_hw_state(device);
  for (int i = 0; hw && i < hw->count; ++i) {
    gfx_hw_setting_t& s = hw->settings[i];
    if (const def_value_t* v = obj->find(s.name)) s.set(v->value.c_str());
  }
  return true;
}

// Rewrites the whole file with this device's part replaced, so the parts of other devices have to
// be loaded first. A file that exists but cannot be loaded is left alone; only when there is none
// does a new, local pool take its place.
void common_proc::store_hw_caps() {
  if (!device) return;
  c_item_t* item = vxapi::mm_map(hw_caps_name, MM_MAP_LOAD);
  def_pool_t* mapped = item ? static_cast<def_pool_t*>(citem_acquire(item)) : nullptr;
  std::unique_ptr<def_pool_t> local;
  def_pool_t* pool = mapped;
  vfs_stat_t st{};
  if (!pool && vxapi::vfs_stat(hw_caps_name, &st)) {
    // The loader logged why; the other devices' settings in it must not be lost.
    error("%s could not be read: not replaced", hw_caps_name);
    if (item) vxapi::ci_dec_refs(item);
    return;
  }
  if (!pool) {
    local = std::make_unique<def_pool_t>();
    pool = local.get();
  }
  def_obj_t* obj = pool->find(device->name, -1, false);
  if (!obj) {
    obj = pool->new_object(device->name);
    pool->add_object(obj);
  }
  // Emptied first, so a setting that has become unavailable does not linger with its old value.
  obj->clear();
  if (gfx_hw_state_t* hw = vxapi::gfx_device_get_hw_state(device)) {
    for (int i = 0; i < hw->count; ++i) {
      const gfx_hw_setting_t& s = hw->settings[i];
      if (s.unavailable) continue;
      char text[64];
      s.get(text, sizeof text);
      obj->set_value(s.name, text);
    }
  }
  // Written before the release, because a mapped pool may be used only while its item is held.
  store_def_pool(*pool, hw_caps_name, "cannot open %s [%s]");
  if (mapped) citem_release(item);
  if (item) vxapi::ci_dec_refs(item);
}
