/*
 * Turns numbers into display text and gives plain functions for reaching the current client, the
 * message box, screenshots, the make folders and the drawing switches. The client calls test
 * current_client first and do nothing, or hand back a neutral value, when there is none. The
 * message box is reached through the registry of the client's bridge and works only after a
 * handler lookup has been installed. Folder functions check each name before it becomes part of a
 * path. The drawing switches are static records that have to be registered with the console.
 */
#include "frame/game_helpers.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "frame/bridge_registry.h"
#include "frame/engine_api.h"
#include "frame/game_bridge.h"
#include "frame/game_client.h"
#include "frame/helpers.h"
#include "frame/item_lock.h"
#include "frame/module_state.h"
#include "vx/codes.h"
#include "vx/def.h"
#include "vx/gfx.h"
#include "vx/text.h"
#include "vx/vfs.h"

namespace {

// Replaces the caller's colour for negative amounts in format_money_colored.
constexpr uint32_t debt_red = 0xFF0000FF;

// Millions, thousands and units of |value|; the magnitude is 64-bit so that
// INT_MIN has one.
struct groups_t {
  // The sign is kept apart because the three groups hold the magnitude only; t and u stay within 0
  // to 999.
  bool negative;
  long long m, t, u;
};

groups_t split(int value) {
  const long long a = value < 0 ? -static_cast<long long>(value) : value;
  // For -1234567, a is 1234567, so m is 1, r is 234567, t is 234 and u is 567.
  const long long m = a / 1000000, r = a - m * 1000000;
  const long long t = r / 1000;
  return {value < 0, m, t, r - t * 1000};
}

// floor(a / b) and the matching non-negative remainder, so that negative
// minutes still index the weekday table.
int floor_div(long long a, long long b) { return static_cast<int>(a >= 0 ? a / b : -((-a + b - 1) / b)); }
int floor_mod(long long a, long long b) { return static_cast<int>(a - static_cast<long long>(floor_div(a, b)) * b); }

const char* const weekday_keys[7] = {"@@ui_mon@@", "@@ui_tue@@", "@@ui_wed@@", "@@ui_thu@@",
                                     "@@ui_fri@@", "@@ui_sat@@", "@@ui_sun@@"};

}  // namespace

// ---- texts ----

void format_money(int value, char* out, size_t size) {
  // Once a higher group is printed the lower ones are padded to three digits: 1000005 gives
  // "$1,000,005", while 42 gives just "$42". The sign goes before the dollar sign.
  const groups_t g = split(value);
  const char* sign = g.negative ? "-" : "";
  if (g.m != 0)
    v_snprintf0(out, size, "%s$%lld,%03lld,%03lld", sign, g.m, g.t, g.u);
  else if (g.t == 0)
    v_snprintf0(out, size, "%s$%lld", sign, g.u);
  else
    v_snprintf0(out, size, "%s$%lld,%03lld", sign, g.t, g.u);
}

// Groups like format_money. The closing tag sets FFFFFFFF and does not bring back an earlier
// colour, so text that follows in another colour needs its own tag.
void format_money_colored(int value, char* out, size_t size, uint32_t colour) {
  const groups_t g = split(value);
  const char* sign = g.negative ? "-" : "";
  const uint32_t c = g.negative ? debt_red : colour;
  if (g.m != 0)
    v_snprintf0(out, size, "<color value=%x>%s$%lld,%03lld,%03lld<color value=FFFFFFFF>", c, sign, g.m, g.t, g.u);
  else if (g.t == 0)
    v_snprintf0(out, size, "<color value=%x>%s$%lld<color value=FFFFFFFF>", c, sign, g.u);
  else
    v_snprintf0(out, size, "<color value=%x>%s$%lld,%03lld<color value=FFFFFFFF>", c, sign, g.t, g.u);
}

// Groups with spaces and no currency sign, and a negative number keeps the caller's colour:
// -1234567 reads "-1 234 567".
void format_number_colored(int value, char* out, size_t size, uint32_t colour) {
  const groups_t g = split(value);
  const char* sign = g.negative ? "-" : "";
  if (g.m != 0)
    v_snprintf0(out, size, "<color value=%x>%s%lld %03lld %03lld<color value=FFFFFFFF>", colour, sign, g.m, g.t, g.u);
  else if (g.t != 0)
    v_snprintf0(out, size, "<color value=%x>%s%lld %03lld<color value=FFFFFFFF>", colour, sign, g.t, g.u);
  else
    v_snprintf0(out, size, "<color value=%x>%s%lld<color value=FFFFFFFF>", colour, sign, g.u);
}

// Minute 0 is Monday 12 : 00 am. Floored division keeps earlier times valid: for -1 the day is
// floor_mod(-1, 7) = 6, the hour 23 and the minute 59, which reads Sunday 11 : 59 pm.
void format_game_time(int minutes, char* out, size_t size, uint32_t colour) {
  const int day = floor_mod(floor_div(minutes, 1440), 7);
  const int h = floor_mod(floor_div(minutes, 60), 24);
  const int mi = floor_mod(minutes, 60);
  // Twelve-hour clock: hours 0 and 12 both show as 12, and hour 13 shows as 1.
  const int shown = h % 12 == 0 ? 12 : h % 12;
  v_snprintf0(out, size, "<color value=%x>%s   %02d : %02d %s<color value=FFFFFFFF>", colour, weekday_keys[day], shown,
              mi, h < 12 ? "@@ui_am@@" : "@@ui_pm@@");
}

void format_duration(int minutes, char* out, size_t size) {
  if (minutes < 0) minutes = 0;
  // Whole days, not the weekday: eight days read "8".
  const int d = minutes / 1440;
  // The hour is what remains after whole days: 1500 minutes are 1 day, 25 % 24 = 1 hour and 0
  // minutes, shown as 1 day 01 : 00.
  const int h = (minutes / 60) % 24;
  const int mi = minutes % 60;
  if (d == 0)
    v_snprintf0(out, size, "%02d : %02d", h, mi);
  else
    v_snprintf0(out, size, "%d %s   %02d : %02d", d, d == 1 ? "@@ui_day@@" : "@@ui_days@@", h, mi);
}

// ---- message box ----

namespace {

// The show mode of the message box (ui_wshow's modal word).
constexpr int msgbox_show_mode = 0x20000000;

// While this is null no box can be pinned, so showing one returns false and asking for an answer
// gives MSGBOX_CLOSED.
msgbox_handler_lookup_t msgbox_lookup = nullptr;

// The box's window, pinned, and its handler; both null when there is none.
struct msgbox_pin_t {
  c_item_t* window = nullptr;
  msgbox_handler_t* handler = nullptr;
  explicit msgbox_pin_t(bridge_registry_t* reg) {
    if (!reg || !msgbox_lookup) return;
    // An existing box is reused; it is inserted only when the registry has none, so even asking
    // for an answer can create the window.
    c_item_t* w = reg->find_window("dialog", "msgbox");
    if (!w) w = reg->insert_window("dialog", "msgbox", 1, "/ui/dialogs/msgbox.esc");
    // The window member is set only after the acquire succeeded, so the destructor never releases
    // a window that was not acquired.
    if (!w || !citem_acquire(w)) return;
    window = w;
    // May still be null with the window pinned; callers therefore test the handler, and the
    // destructor tests the window.
    handler = msgbox_lookup(w);
  }
  ~msgbox_pin_t() {
    if (window) citem_release(window);
  }
  // A copy would release the same window a second time.
  msgbox_pin_t(const msgbox_pin_t&) = delete;
  msgbox_pin_t& operator=(const msgbox_pin_t&) = delete;
};

}  // namespace

void set_msgbox_handler_lookup(msgbox_handler_lookup_t lookup) { msgbox_lookup = lookup; }

// Null when there is no client or no world is running; the message box functions accept that and
// report failure.
bridge_registry_t* current_registry() {
  game_bridge_t* b = current_client ? current_client->get_bridge() : nullptr;
  return b ? b->registry : nullptr;
}

// Returns false when no box or handler could be had. Null texts become empty strings. True means
// the box was filled; the show call itself is skipped if the call table has no wshow.
bool show_message_box_in(bridge_registry_t* registry, const char* title, const char* text, uint32_t buttons,
                         bool pause) {
  c_item_t* window = nullptr;
  {
    const msgbox_pin_t box(registry);
    if (!box.handler) return false;
    box.handler->fill_message_box(title ? title : "", text ? text : "", buttons, pause);
    // Copied out because the pin, and its acquire, end with this scope.
    window = box.window;
  }
  // The registry holds the window; it is shown after the handler let go of it.
  const registry_ui_calls_t* calls = registry_ui_calls();
  if (calls && calls->wshow) calls->wshow(window, msgbox_show_mode);
  return true;
}

// The answer is read while the box is still pinned; the pin goes when the function returns.
uint32_t message_box_answer_in(bridge_registry_t* registry) {
  const msgbox_pin_t box(registry);
  return box.handler ? box.handler->get_answer() : MSGBOX_CLOSED;
}

bool show_message_box(const char* title, const char* text, uint32_t buttons, bool pause) {
  return show_message_box_in(current_registry(), title, text, buttons, pause);
}

uint32_t message_box_answer() { return message_box_answer_in(current_registry()); }

// ---- screenshots ----

namespace {
// Adapts vfs_write to the callback png_compress expects, with the open file passed through as its
// context.
int png_sink(vfs_file_t* file, const void* data, uint32_t size) { return vxapi::vfs_write(file, data, size); }
}  // namespace

// Only hands over the callback; the file is written when the engine calls save_screenshot with the
// image.
void request_screenshot() { vxapi::gfx_screen_capture(save_screenshot); }

void save_screenshot(const gfx_image_t* image) {
  if (!image || !image->pixels) return;
  char path[256];
  vfs_file_t* file = nullptr;
  // Exclusive creation: an existing shot is never overwritten.
  for (int n = 0; n < 100000 && !file; ++n) {
    // Numbering starts at 0 on every shot, so the lowest free number is taken: with 00000 and
    // 00002 present, the next is 00001. When the loop ends with a file, path holds its name for
    // the message or the unlink below.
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
  // Closed on both outcomes, and before the unlink that removes a failed file.
  vxapi::vfs_close(file);
  if (ok) {
    vxapi::message("screen shot: %s", path);
  } else {
    // A half-written image is worse than none.
    vxapi::vfs_unlink(path);
  }
  // The click sounds whether or not the compression worked, but not after the early returns above.
  vxapi::snd_play(vxapi::_snd_new("/sounds/ui/cameraclick.ogg", SND_F_AUTO_FREE, SND_TAG_CURRENT));
}

// ---- client entry points ----

void request_video_mode(const char* driver, const char* device, const char* mode, bool fullscreen) {
  if (current_client) current_client->request_video_switch(driver, device, mode, fullscreen);
}

void client_shutdown_video() {
  if (current_client) current_client->shutdown_video();
}

// The output is always filled when given: without a client it becomes a zeroed view, so callers
// need not set it first.
void get_view_params(gfx_view_t* out) {
  if (!out) return;
  if (current_client)
    current_client->get_view(out);
  else
    *out = gfx_view_t{};
}

void set_view_params(const gfx_view_t* in) {
  if (current_client && in) current_client->set_view(in);
}

void store_hw_caps() {
  if (current_client) current_client->store_hw_caps();
}

int get_render_path() { return current_client ? current_client->get_render_path() : 0; }

void end_loading_screen() {
  if (current_client) current_client->end_loading();
}

void loading_progress(int step, int total) {
  if (current_client) current_client->loading_progress(step, total);
}

void loading_message(const char* text) {
  if (current_client) current_client->loading_message(text ? text : "");
}

void redraw_frame() {
  // False because this redraw is not one of the frame loop's own frames, so it must not sweep the
  // resource cache.
  if (current_client) current_client->draw_frame(false);
}

void play_music(const char* file) {
  if (current_client && file) current_client->play_music(file);
}

void music_fade_out() {
  if (current_client) current_client->stop_music(true);
}

void get_window_size(int* width, int* height) {
  // The size stays 0 by 0 without a client or framebuffer, so a caller that divides by it must
  // check. Either output pointer may be null.
  int w = 0, h = 0;
  if (current_client && current_client->get_fbuffer())
    vxapi::gfx_get_window_size(current_client->get_fbuffer(), &w, &h);
  if (width) *width = w;
  if (height) *height = h;
}

void set_reflection_texture(c_item_t* texture) {
  if (!current_client || !current_client->get_reflection_item()) return;
  // The reflection item itself stays the same and only its alias moves, so users of the item
  // follow the change. A null texture goes back to the generic reflection.
  vxapi::ci_set_alias(current_client->get_reflection_item(),
                      texture ? texture : current_client->get_generic_reflection());
}

// ---- small tables ----

bool is_unbindable_key(int code) { return code == 1 || code == 59 || code == 69; }

// The accepted ids have gaps: 5 and 8 to 12 are refused, so a plain range check would not do.
bool is_render_path_id(int id) {
  switch (id) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 6:
    case 7:
    case 13:
      return true;
    default:
      return false;
  }
}

// Picks the quarter of an image for a value from 0 to 99: 60 / 25 = 2 gives "left=0.5 right=0.75".
// The clamps keep the index within 0 to 3, so 100 uses the last quarter and -5 the first.
const char* quarter_image_span(int value) {
  static const char* const spans[4] = {"left=0 right=0.25", "left=0.25 right=0.5", "left=0.5 right=0.75",
                                       "left=0.75 right=1"};
  if (value >= 100) value = 99;
  if (value < 0) value = 0;
  return spans[value / 25];
}

// ---- makes ----

namespace {
// A path built by snprintf came out whole.
bool fits(int n, size_t size) { return n >= 0 && static_cast<size_t>(n) < size; }
}  // namespace

// Accepts a single path component only. Separators, a colon and the two dot names are refused
// because callers paste the name into a path, where these could lead outside the intended folder.
bool is_plain_name(const char* name) {
  if (!name || !*name || !std::strcmp(name, ".") || !std::strcmp(name, "..")) return false;
  return !std::strpbrk(name, "/\\:");
}

// Writes the names of the make folders for one kind as "a|b|c". The output is terminated before
// any check, so each later failure leaves an empty string, not old content.
void list_makes(char* out, size_t size, const char* kind) {
  if (!out || size == 0) return;
  out[0] = 0;
  if (!is_plain_name(kind)) return;
  char dir[256];
  if (!fits(std::snprintf(dir, sizeof dir, "/makes/%s/", kind), sizeof dir)) return;
  vfs_file_t* listing = vxapi::_vfs_open(dir, VFS_O_READ, 0666);
  if (!listing) return;
  // The whole listing first: a name read across two chunks stays one name.
  std::string names;
  char chunk[512];
  int n;
  while ((n = vxapi::vfs_read(listing, chunk, sizeof chunk)) > 0) names.append(chunk, static_cast<size_t>(n));
  vxapi::vfs_close(listing);

  size_t used = 0;
  for (size_t at = 0; at < names.size();) {
    const char* name = names.c_str() + at;
    const size_t len = std::strlen(name);
    // Names in the listing are separated by zero bytes. The string's own terminator ends a last
    // name that lacks one, and this step then moves past the size and stops the loop.
    at += len + 1;
    if (len == 0 || name[0] == '.' || !strcasecmp(name, "share") || !is_plain_name(name)) continue;
    char path[512];
    if (!fits(std::snprintf(path, sizeof path, "/makes/%s/%s", kind, name), sizeof path)) continue;
    vfs_stat_t st{};
    // Plain files lying beside the make folders are left out.
    if (!vxapi::vfs_stat(path, &st) || (st.mode & VFS_S_IFMT) != VFS_S_IFDIR) continue;
    const size_t need = len + (used ? 1 : 0);
    // Uses >= to keep a byte for the terminator: with size 8, "abc" followed by "defg" needs 3 + 5
    // = 8 and stops, leaving "abc" whole. The first name that does not fit ends the list, even if
    // a later one is shorter.
    if (used + need >= size) break;
    if (used) out[used++] = '|';
    std::memcpy(out + used, name, len);
    used += len;
    out[used] = 0;
  }
}

// Fills out with the accessory names of one make and returns how many there are. All MAKE_NAMES
// slots are cleared first, so out must have that many and unused ones read as empty on every
// return.
int get_make_accessories(make_name_t* out, const char* make, const char* kind) {
  std::memset(out, 0, sizeof(make_name_t) * MAKE_NAMES);
  if (!is_plain_name(make) || !is_plain_name(kind)) return 0;
  char path[256];
  if (!fits(std::snprintf(path, sizeof path, "/makes/%s/%s/description.def", kind, make), sizeof path)) return 0;
  c_item_t* item = vxapi::mm_precache(path);
  if (!item) return 0;
  int count = 0;
  citem_lock_t lock;
  citem_lock(lock, item);
  if (auto* pool = static_cast<def_pool_t*>(lock.data)) {
    if (const def_obj_t* obj = pool->find(kind)) {
      char key[32];
      for (; count < MAKE_NAMES; ++count) {
        v_snprintf0(key, sizeof key, "access%d", count);
        const char* v = obj->get_value(key);
        // The keys must run without a gap: with access0, access1 and access3 set, the count is 2.
        if (!v || !*v) break;
        // Copied while the item is locked, since v comes from the pool behind the lock.
        strncpy_z(out[count], v, MAKE_NAME_SIZE);
      }
    }
  }
  // Unlock before giving back the reference from mm_precache; the lock must not outlive the item.
  citem_unlock(lock);
  vxapi::ci_dec_refs(item);
  return count;
}

// Removes the first match, ignoring case, and returns the number of names left. A null name only
// counts.
int name_list_remove(make_name_t* names, const char* name) {
  if (name) {
    for (int i = 0; i < MAKE_NAMES; ++i) {
      if (strcasecmp(names[i], name) != 0) continue;
      // Closes the gap and keeps the order: removing "b" from "a", "b", "c" gives "a", "c" and
      // returns 2. The last slot has no successor to copy, so it is cleared separately.
      for (int j = i; j + 1 < MAKE_NAMES; ++j) strncpy_z(names[j], names[j + 1], MAKE_NAME_SIZE);
      std::memset(names[MAKE_NAMES - 1], 0, MAKE_NAME_SIZE);
      break;
    }
  }
  int count = 0;
  for (int i = 0; i < MAKE_NAMES; ++i) count += names[i][0] != 0;
  return count;
}

// ---- data file ----

bool check_local_def_size(uint64_t limit) {
  static const char* const name = "/scripts/local.def";
  vfs_file_t* file = vxapi::_vfs_open(name, VFS_O_READ, 0666);
  // A file that cannot be opened has no size to object to, so the check passes.
  if (!file) return true;
  vfs_stat_t st{};
  // The limit is inclusive: a file of exactly limit bytes is accepted.
  const bool too_large = vxapi::vfs_fstat(file, &st) && st.size > limit;
  vxapi::vfs_close(file);
  // Refuse the file and let the caller go on; ending the program here would
  // lose the player's unsaved state.
  if (too_large)
    vxapi::error("Game data corrupted ! (%s is %llu bytes, at most %llu)", name,
                 static_cast<unsigned long long>(st.size), static_cast<unsigned long long>(limit));
  return !too_large;
}

// ---- drawing switches ----

namespace {
// Only fills in a record with the default "1", so the switch starts on; the console learns of it
// in register_draw_switches.
cvar_t draw_switch(const char* name) {
  cvar_t v{};
  strncpy_z(v.name, name, sizeof v.name);
  strncpy_z(v.def, "1", sizeof v.def);
  v.type = CVAR_INT;
  v.store = 0;
  return v;
}
bool draw_switches_registered = false;
}  // namespace

cvar_t g_draw_truck = draw_switch("g_draw_truck");
cvar_t g_draw_truck_wheel = draw_switch("g_draw_truck_wheel");
cvar_t g_draw_truck_accessory = draw_switch("g_draw_truck_accessory");
cvar_t g_draw_segment = draw_switch("g_draw_segment");
cvar_t g_draw_segment_road = draw_switch("g_draw_segment_road");
cvar_t g_draw_segment_prefab = draw_switch("g_draw_segment_prefab");
cvar_t g_draw_segment_terrain = draw_switch("g_draw_segment_terrain");
cvar_t g_draw_segment_other = draw_switch("g_draw_segment_other");
cvar_t g_draw_segment_decal = draw_switch("g_draw_segment_decal");
cvar_t g_draw_resource = draw_switch("g_draw_resource");
cvar_t g_draw_resource_sign = draw_switch("g_draw_resource_sign");
cvar_t g_draw_resource_mover = draw_switch("g_draw_resource_mover");
cvar_t g_draw_resource_target = draw_switch("g_draw_resource_target");
cvar_t g_draw_resource_flare = draw_switch("g_draw_resource_flare");
cvar_t g_draw_resource_headquarter = draw_switch("g_draw_resource_headquarter");
cvar_t g_draw_resource_roadmodel = draw_switch("g_draw_resource_roadmodel");
cvar_t g_draw_resource_trafficlight = draw_switch("g_draw_resource_trafficlight");
cvar_t g_draw_resource_particle = draw_switch("g_draw_resource_particle");
cvar_t g_draw_resource_hinge = draw_switch("g_draw_resource_hinge");
cvar_t g_draw_resource_sprite = draw_switch("g_draw_resource_sprite");

// The table must name DRAW_SWITCH_COUNT switches, because the registration loop runs to that count
// and a missing entry would be a null pointer. A new switch needs its record, an entry here and a
// higher count.
cvar_t* const* draw_switches() {
  static cvar_t* const all[DRAW_SWITCH_COUNT] = {&g_draw_truck,
                                                 &g_draw_truck_wheel,
                                                 &g_draw_truck_accessory,
                                                 &g_draw_segment,
                                                 &g_draw_segment_road,
                                                 &g_draw_segment_prefab,
                                                 &g_draw_segment_terrain,
                                                 &g_draw_segment_other,
                                                 &g_draw_segment_decal,
                                                 &g_draw_resource,
                                                 &g_draw_resource_sign,
                                                 &g_draw_resource_mover,
                                                 &g_draw_resource_target,
                                                 &g_draw_resource_flare,
                                                 &g_draw_resource_headquarter,
                                                 &g_draw_resource_roadmodel,
                                                 &g_draw_resource_trafficlight,
                                                 &g_draw_resource_particle,
                                                 &g_draw_resource_hinge,
                                                 &g_draw_resource_sprite};
  return all;
}

// May be called repeatedly. The registered flag of g_draw_truck stands for the whole set, which
// works because all switches are registered together.
void register_draw_switches() {
  // A console reset (tests) forgets them: register again then.
  if (draw_switches_registered && g_draw_truck.registered) return;
  draw_switches_registered = true;
  for (int i = 0; i < DRAW_SWITCH_COUNT; ++i) vxapi::_cvar_register_variable(draw_switches()[i], 0);
}

// Compares text, not a number: only exactly "0" is off, so "00" or an empty value counts as on.
bool draw_switch_on(const cvar_t& cvar) { return std::strcmp(cvar_string_value(&cvar), "0") != 0; }
