// Game-wide helpers: the markup texts of money, counts, clock times and
// durations; screenshots; the shared message box; thin entry points into the
// client; the key and path tables; the truck makes under "/makes/"; the
// data-file size test; and the drawing switches "g_draw_".
#pragma once

#include <cstddef>
#include <cstdint>

#include "vx/core_types.h"

struct gfx_image_t;
struct c_item_t;
class bridge_registry_t;

// ---- texts (each written with v_snprintf0 into out) ----

// Dollars with comma groups: "$1,234,567", "-$1,500".
void format_money(int value, char* out, size_t size);
// The same between "<color value=%x>" and "<color value=FFFFFFFF>"; a
// negative value always takes the red of debts, 0xFF0000FF.
void format_money_colored(int value, char* out, size_t size, uint32_t colour);
// A count with space groups in colour: "1 234 567"; a negative count keeps its sign.
void format_number_colored(int value, char* out, size_t size, uint32_t colour);
// Weekday key, 12-hour clock and "@@ui_am@@" / "@@ui_pm@@" in colour.
// Negative minutes count back from Monday 00:00.
void format_game_time(int minutes, char* out, size_t size, uint32_t colour);
// "%02d : %02d", with "%d @@ui_day(s)@@   " in front from one whole day up.
// A negative duration reads as zero.
void format_duration(int minutes, char* out, size_t size);

// ---- message box ----

enum : uint32_t {
  MSGBOX_OK_CANCEL = 1,
  MSGBOX_CLOSE = 2,
  MSGBOX_YES_NO = 3,
  MSGBOX_YES_MENU_NO = 4,
};
// Answer words of message_box_answer.
enum : uint32_t {
  MSGBOX_CLOSED = 0,  // closed by Escape (or there is no box)
  MSGBOX_OPEN = 1,
  MSGBOX_FIRST = 2,
  MSGBOX_THIRD = 4,
  MSGBOX_SECOND = 8,
};

// The handler of the window ("dialog", "msgbox"); the window code provides it.
class msgbox_handler_t {
 public:
  virtual ~msgbox_handler_t() = default;
  virtual void fill_message_box(const char* title, const char* text, uint32_t buttons, bool pause) = 0;
  virtual uint32_t get_answer() const = 0;
};

// How the handler of a pinned message-box window is found; the window code
// of the message box installs it. Without one there is no message box.
using msgbox_handler_lookup_t = msgbox_handler_t* (*)(c_item_t* window);
void set_msgbox_handler_lookup(msgbox_handler_lookup_t lookup);

// The registry of the current client's world, or null.
bridge_registry_t* current_registry();

// Finds ("dialog", "msgbox") in the current registry or inserts it from
// "/ui/dialogs/msgbox.esc" with window flags 1, hands the texts, the button
// set and pause to its handler and shows it. False when there is no box.
bool show_message_box(const char* title, const char* text, uint32_t buttons, bool pause);
// 1 while open; 2, 8 or 4 for the first, second or third button; 0 when
// closed by Escape or when there is no box.
uint32_t message_box_answer();
// The same in a given registry.
bool show_message_box_in(bridge_registry_t* registry, const char* title, const char* text, uint32_t buttons,
                         bool pause);
uint32_t message_box_answer_in(bridge_registry_t* registry);

// ---- screenshots ----

// Asks the engine for the next frame; it arrives at save_screenshot.
void request_screenshot();
// Writes "/screenshots/klvr_%05d.png" at the first free number; never overwrites.
void save_screenshot(const gfx_image_t* image);

// ---- client entry points (each passes to current_client; nothing happens without one) ----

struct gfx_view_t;

// Asks for a video-mode change at the next frame.
void request_video_mode(const char* driver, const char* device, const char* mode, bool fullscreen);
void client_shutdown_video();
// Copies the client's 13-word view record out (zeroed without a client) or in.
void get_view_params(gfx_view_t* out);
void set_view_params(const gfx_view_t* in);
// Writes the current device's settings to "/hw_caps.def".
void store_hw_caps();
// The active rendering path id; 0 without a client.
int get_render_path();
void end_loading_screen();
// Advances the loading screen's bar and draws a frame.
void loading_progress(int step, int total);
// Shows a text on the loading screen and draws a frame.
void loading_message(const char* text);
// Draws one frame at once (long editor operations).
void redraw_frame();
void play_music(const char* file);
void music_fade_out();
// The client's window size; both 0 without a client or a frame buffer.
void get_window_size(int* width, int* height);
// Points the client's shared reflection texture at texture, or at the
// generic reflection texture for null.
void set_reflection_texture(c_item_t* texture);

// ---- small tables ----

// The key codes the key-binding prompt refuses: 1, 59 and 69.
bool is_unbindable_key(int code);
// The rendering paths the client takes from r_path: 1, 2, 3, 4, 6, 7 and 13.
bool is_render_path_id(int id);
// The span of one quarter of a four-frame strip ("left=0.25 right=0.5"); value 0..99.
const char* quarter_image_span(int value);

// ---- makes under "/makes/" ----

enum : int { MAKE_NAMES = 64, MAKE_NAME_SIZE = 32 };
using make_name_t = char[MAKE_NAME_SIZE];

// A plain folder or file name: not empty, no separator, not "." or "..".
bool is_plain_name(const char* name);
// The make folders of a kind joined with '|' (as many as fit in size).
void list_makes(char* out, size_t size, const char* kind);
// The names "access0", "access1", ... of the kind's object in the make's
// "description.def"; out holds 64 names of 32 bytes. Returns the count.
int get_make_accessories(make_name_t* out, const char* make, const char* kind);
// Removes the first entry equal to name (any case); returns the non-empty entries.
int name_list_remove(make_name_t* names, const char* name);

// ---- data file and switches ----

// False, logging "Game data corrupted !" with the file and its size, when
// "/scripts/local.def" is larger than limit bytes; the caller refuses the file.
bool check_local_def_size(uint64_t limit);

enum : int { DRAW_SWITCH_COUNT = 20 };
extern cvar_t g_draw_truck, g_draw_truck_wheel, g_draw_truck_accessory;
extern cvar_t g_draw_segment, g_draw_segment_road, g_draw_segment_prefab, g_draw_segment_terrain, g_draw_segment_other,
    g_draw_segment_decal;
extern cvar_t g_draw_resource, g_draw_resource_sign, g_draw_resource_mover, g_draw_resource_target,
    g_draw_resource_flare, g_draw_resource_headquarter, g_draw_resource_roadmodel, g_draw_resource_trafficlight,
    g_draw_resource_particle, g_draw_resource_hinge, g_draw_resource_sprite;
// The twenty switches in registration order.
cvar_t* const* draw_switches();
// Once per module: registers the twenty switches (integers, "1", not stored).
void register_draw_switches();
// Reading of a switch: its value is not "0".
bool draw_switch_on(const cvar_t& cvar);
