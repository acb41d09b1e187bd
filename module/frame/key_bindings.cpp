/*
 * Supplies the game's impulse names and its key bindings, built in as definition texts and
 * combined with the player's own file. create_key_binding_sets must run first: it parses the texts
 * into default pools and loads the user pool from disk. The restore functions then hand the input
 * layer a default set, optionally with the player's set and the voice set beside it. Saving goes
 * the other way, from the input layer into the user pool and on to the file. A failed load sets a
 * shared flag that blocks later writes, so the player's file survives it.
 */
#include "frame/key_bindings.h"

#include <cerrno>
#include <cstring>

#include "base/client_calls.h"
#include "base/engine_api.h"
#include "frame/game_defs.h"
#include "vx/def.h"
#include "vx/vfs.h"

// Pairs each impulse number with the name that the binding texts below use. A name missing here
// could not be matched by a text, so both have to change together. The numbers have gaps and are
// not indices; the edit names follow 49 + n, so "edit_26" is 75. The zero and null pair ends the
// list.
const inp_impulse_def_t game_impulses[] = {
    {50, "edit_1"},       {51, "edit_2"},        {52, "edit_3"},        {53, "edit_4"},
    {54, "edit_5"},       {55, "edit_6"},        {56, "edit_7"},        {57, "edit_8"},
    {58, "edit_9"},       {59, "edit_10"},       {60, "edit_11"},       {61, "edit_12"},
    {62, "edit_13"},      {63, "edit_14"},       {64, "edit_15"},       {65, "edit_16"},
    {66, "edit_17"},      {67, "edit_18"},       {68, "edit_19"},       {69, "edit_20"},
    {70, "edit_21"},      {71, "edit_22"},       {72, "edit_23"},       {73, "edit_24"},
    {74, "edit_25"},      {75, "edit_26"},       {76, "edit_27"},       {90, "bugreport"},     {100, "forward"},
    {101, "backward"},    {102, "left"},         {103, "right"},        {104, "up"},
    {105, "down"},        {110, "mleft"},        {111, "mright"},       {112, "mlookup"},
    {113, "mlookdown"},   {114, "mleftbut"},     {115, "mrightbut"},    {116, "mwheelup"},
    {117, "mwheeldown"},  {124, "backspace"},    {125, "handbrake"},    {126, "motorbrake"},
    {130, "camera1"},     {131, "camera2"},      {132, "camera3"},      {133, "camera4"},
    {134, "camera5"},     {135, "camera6"},      {136, "camera7"},      {137, "camera8"},
    {138, "camera9"},     {142, "cycle"},        {150, "gearup"},       {151, "geardown"},
    {152, "light"},       {153, "lblinker"},     {154, "rblinker"},     {155, "attach"},
    {156, "detach"},      {157, "cruise_ctrl"},  {158, "start_engine"}, {159, "ingame_hud"},
    {160, "ingame_map"},  {161, "radio"},        {162, "hud_mirror"},   {163, "horn"},
    {164, "4wayflasher"}, {165, "voice"},        {166, "wipers"},       {167, "camera_rotate"},
    {170, "vo_1"},        {171, "vo_2"},         {172, "vo_3"},         {173, "vo_4"},
    {174, "vo_5"},        {175, "vo_6"},         {176, "vo_7"},         {177, "vo_close"},
    {180, "use_key"},     {181, "notebook"},     {182, "call911"},      {184, "leftmirror+"},
    {185, "leftmirror-"}, {186, "rightmirror+"}, {187, "rightmirror-"}, {0, nullptr},
};
// The one extra element is the terminator. Adding or removing an impulse means changing
// GAME_IMPULSE_COUNT as well, or the build stops here.
static_assert(sizeof game_impulses / sizeof game_impulses[0] == GAME_IMPULSE_COUNT + 1);

// Mouse look is inverted by this set: moving up gives "mlookdown". The digit keys skip one camera,
// key5 being "camera5" and key6 "camera7", so "camera6" has no default key. Escape is left out
// because set_cb_menu_bindings binds it to "game_menu" separately.
const char game_bindings_text[] =
    "def commands { \r\n"
    " def grave { command:\"ui t console:system_02\" privileged:1 }\r\n"
    " def pause { command:\"pause\" privileged:1 }\r\n"
    " def f10 { command:\"screenshot\" }\r\n"
    " }\r\n"
    "def impulses { \r\n"
    " def mouseup { impulse:\"mlookdown\" }\r\n"
    " def mousedown { impulse:\"mlookup\" }\r\n"
    " def mouseleft { impulse:\"mleft\" }\r\n"
    " def mouseright { impulse:\"mright\" }\r\n"
    " def uarrow { impulse:\"forward\" }\r\n"
    " def darrow { impulse:\"backward\" }\r\n"
    " def larrow { impulse:\"left\" }\r\n"
    " def rarrow { impulse:\"right\" }\r\n"
    " def a { impulse:\"gearup\" }\r\n"
    " def z { impulse:\"geardown\" }\r\n"
    " def l { impulse:\"light\" }\r\n"
    " def t { impulse:\"attach\" }\r\n"
    " def d { impulse:\"detach\" }\r\n"
    " def m { impulse:\"ingame_map\" }\r\n"
    " def n { impulse:\"notebook\" }\r\n"
    " def v { impulse:\"voice\" }\r\n"
    " def j { impulse:\"radio\" }\r\n"
    " def c { impulse:\"cruise_ctrl\" }\r\n"
    " def w { impulse:\"wipers\" }\r\n"
    " def e { impulse:\"start_engine\" }\r\n"
    " def lbracket { impulse:\"lblinker\" }\r\n"
    " def rbracket { impulse:\"rblinker\" }\r\n"
    " def f5 { impulse:\"use_key\" }\r\n"
    " def f9 { impulse:\"call911\" }\r\n"
    " def f2 { impulse:\"hud_mirror\" }\r\n"
    " def f3 { impulse:\"ingame_hud\" }\r\n"
    " def h { impulse:\"horn\" }\r\n"
    " def space { impulse:\"handbrake\" }\r\n"
    " def b { impulse:\"motorbrake\" }\r\n"
    " def f { impulse:\"4wayflasher\" }\r\n"
    " def rshift { impulse:\"camera_rotate\" }\r\n"
    " def key1 { impulse:\"camera1\" }\r\n"
    " def key2 { impulse:\"camera2\" }\r\n"
    " def key3 { impulse:\"camera3\" }\r\n"
    " def key4 { impulse:\"camera4\" }\r\n"
    " def key5 { impulse:\"camera5\" }\r\n"
    " def key6 { impulse:\"camera7\" }\r\n"
    " def key7 { impulse:\"camera8\" }\r\n"
    " def key8 { impulse:\"camera9\" }\r\n"
    " def home { impulse:\"leftmirror+\" }\r\n"
    " def end { impulse:\"leftmirror-\" }\r\n"
    " def pgup { impulse:\"rightmirror+\" }\r\n"
    " def pgdn { impulse:\"rightmirror-\" }\r\n"
    " }\r\n";

// Uses the same mouse and arrow impulses as the game set, but turns letters and digits into edit
// impulses. Here Escape is an ordinary impulse, "edit_8". The screenshot key is absent because
// restore_editor_bindings adds it afterwards.
const char editor_bindings_text[] =
    "def commands { \r\n"
    " def grave { command:\"ui t console:system_02\" privileged:1 }\r\n"
    " }\r\n"
    "def impulses { \r\n"
    " def mouseup { impulse:\"mlookdown\" }\r\n"
    " def mousedown { impulse:\"mlookup\" }\r\n"
    " def mouseleft { impulse:\"mleft\" }\r\n"
    " def mouseright { impulse:\"mright\" }\r\n"
    " def uarrow { impulse:\"forward\" }\r\n"
    " def darrow { impulse:\"backward\" }\r\n"
    " def larrow { impulse:\"left\" }\r\n"
    " def rarrow { impulse:\"right\" }\r\n"
    " def a { impulse:\"edit_26\" }\r\n"
    " def d { impulse:\"edit_3\" }\r\n"
    " def m { impulse:\"edit_2\" }\r\n"
    " def n { impulse:\"edit_5\" }\r\n"
    " def c { impulse:\"edit_6\" }\r\n"
    " def e { impulse:\"edit_1\" }\r\n"
    " def h { impulse:\"edit_12\" }\r\n"
    " def space { impulse:\"edit_9\" }\r\n"
    " def b { impulse:\"edit_17\" }\r\n"
    " def f { impulse:\"edit_7\" }\r\n"
    " def key1 { impulse:\"edit_18\" }\r\n"
    " def key2 { impulse:\"edit_19\" }\r\n"
    " def key3 { impulse:\"edit_20\" }\r\n"
    " def key4 { impulse:\"edit_21\" }\r\n"
    " def key5 { impulse:\"edit_22\" }\r\n"
    " def pgup { impulse:\"up\" }\r\n"
    " def pgdn { impulse:\"down\" }\r\n"
    " def mousewheelup { impulse:\"mwheelup\" }\r\n"
    " def mousewheeldown { impulse:\"mwheeldown\" }\r\n"
    " def p { impulse:\"edit_4\" }\r\n"
    " def esc { impulse:\"edit_8\" }\r\n"
    " def s { impulse:\"edit_10\" }\r\n"
    " def f1 { impulse:\"edit_11\" }\r\n"
    " def numminus { impulse:\"edit_13\" }\r\n"
    " def numplus { impulse:\"edit_14\" }\r\n"
    " def r { impulse:\"edit_15\" }\r\n"
    " def i { impulse:\"edit_16\" }\r\n"
    " def f7 { impulse:\"edit_27\" }\r\n"
    " }\r\n";

// A reduced editor set: looking, moving, the wheel, the map and "edit_6" on the c key. The other
// edit keys are left out, so they have no impulse from this set while the camera flies free.
const char free_camera_bindings_text[] =
    "def commands { \r\n"
    " def grave { command:\"ui t console:system_02\" privileged:1 }\r\n"
    " }\r\n"
    "def impulses { \r\n"
    " def mouseup { impulse:\"mlookdown\" }\r\n"
    " def mousedown { impulse:\"mlookup\" }\r\n"
    " def mouseleft { impulse:\"mleft\" }\r\n"
    " def mouseright { impulse:\"mright\" }\r\n"
    " def uarrow { impulse:\"forward\" }\r\n"
    " def darrow { impulse:\"backward\" }\r\n"
    " def larrow { impulse:\"left\" }\r\n"
    " def rarrow { impulse:\"right\" }\r\n"
    " def m { impulse:\"ingame_map\" }\r\n"
    " def c { impulse:\"edit_6\" }\r\n"
    " def pgup { impulse:\"up\" }\r\n"
    " def pgdn { impulse:\"down\" }\r\n"
    " def mousewheelup { impulse:\"mwheelup\" }\r\n"
    " def mousewheeldown { impulse:\"mwheeldown\" }\r\n"
    " }\r\n";

// Meant to be laid over the game set, not used alone: it holds only the answer keys and no
// commands. Its key1 to key7 are also camera keys in the game set, and its Escape closes the menu
// through "vo_close".
const char voice_bindings_text[] =
    "def commands { \r\n"
    " }\r\n"
    "def impulses { \r\n"
    " def key1 { impulse:\"vo_1\" }\r\n"
    " def key2 { impulse:\"vo_2\" }\r\n"
    " def key3 { impulse:\"vo_3\" }\r\n"
    " def key4 { impulse:\"vo_4\" }\r\n"
    " def key5 { impulse:\"vo_5\" }\r\n"
    " def key6 { impulse:\"vo_6\" }\r\n"
    " def key7 { impulse:\"vo_7\" }\r\n"
    " def esc { impulse:\"vo_close\" }\r\n"
    " }\r\n";

// The five pools are owned here. They are null before create_key_binding_sets and again after
// free_key_binding_sets.
def_pool_t* default_game_bindings = nullptr;
def_pool_t* default_editor_bindings = nullptr;
def_pool_t* default_free_camera_bindings = nullptr;
def_pool_t* default_voice_bindings = nullptr;
// Holds only the player's part, not a merged set; empty means that the defaults alone apply. The
// functions that load and save test it for null, so they do nothing before creation or after
// release.
def_pool_t* user_bindings = nullptr;

namespace {

const char* const controls_name = "/controls.def";

// Files larger than this are not a player's bindings.
constexpr uint64_t controls_limit = uint64_t(1) << 20;

// Set when "/controls.def" exists but could not be read: the player's file
// is kept rather than replaced by the empty set this run started with.
bool controls_unreadable = false;

// The caller owns the pool. The length passed on leaves out the terminating zero.
def_pool_t* built_in(const char* text) {
  auto* pool = new def_pool_t();
  pool->read_from(text, static_cast<uint32_t>(std::strlen(text)), "");
  return pool;
}

// Takes the pointer by reference so that the global itself becomes null; a second call then
// deletes null, which does nothing.
void destroy(def_pool_t*& pool) {
  delete pool;
  pool = nullptr;
}

}  // namespace

// Pair each call with free_key_binding_sets, since the pointers are overwritten without a look at
// what they held. The user pool has to exist before read_controls, which returns at once without
// it.
void create_key_binding_sets() {
  default_game_bindings = built_in(game_bindings_text);
  default_editor_bindings = built_in(editor_bindings_text);
  default_free_camera_bindings = built_in(free_camera_bindings_text);
  default_voice_bindings = built_in(voice_bindings_text);
  user_bindings = new def_pool_t();
  read_controls();
}

// Ends in one of three states: the player's bindings loaded; an empty set with the flag clear,
// when the file is missing or empty; or an empty set with the flag raised, when the file exists
// but could not be used. Only the last one stops write_controls from writing.
void read_controls() {
  if (!user_bindings) return;
  // The set and the flag are reset before the file is opened, so a repeated call carries nothing
  // over from an earlier one.
  user_bindings->clear();
  controls_unreadable = false;
  vfs_file_t* f = vxapi::_vfs_open(controls_name, VFS_O_READ, 0666);
  if (!f) {
    // Missing is a first run; anything else is the player's file we cannot see.
    const int err = *vxapi::v_errno_addr();
    // Returning with the flag clear lets the first save create the file.
    if (err == ENOENT) return;
    vxapi::error("[inp] Cannot read '%s' (%s); it is kept as it is", controls_name, vxapi::v_strerror(err));
    controls_unreadable = true;
    return;
  }
  vfs_stat_t st{};
  if (!vxapi::vfs_fstat(f, &st)) {
    vxapi::vfs_close(f);
    vxapi::error("[inp] Cannot read '%s': no size; it is kept as it is", controls_name);
    controls_unreadable = true;
    return;
  }
  // An empty file holds no bindings to lose, so it is treated like a missing one and may be
  // replaced later.
  if (st.size == 0) {
    vxapi::vfs_close(f);
    return;
  }
  // Tested on the 64-bit size, before it is narrowed and used for the allocation. A file of
  // exactly 1048576 bytes still passes; one byte more is refused.
  if (st.size > controls_limit) {
    vxapi::vfs_close(f);
    vxapi::error("[inp] Cannot read '%s': %llu bytes is too large; it is kept as it is", controls_name,
                 static_cast<unsigned long long>(st.size));
    controls_unreadable = true;
    return;
  }
  const uint32_t size = static_cast<uint32_t>(st.size);
  char* buf = new char[size];
  uint32_t got = 0;
  // One call may deliver less than was asked for, so reading goes on from where it stopped: for
  // 1000 bytes, a first read of 600 leaves 400 to request. An error or an early end breaks out
  // with got below size, which is caught after the close.
  while (got < size) {
    const int n = vxapi::vfs_read(f, buf + got, size - got);
    if (n <= 0) break;
    got += static_cast<uint32_t>(n);
  }
  vxapi::vfs_close(f);
  if (got != size) {
    vxapi::error("[inp] Cannot read '%s': short read; it is kept as it is", controls_name);
    controls_unreadable = true;
  } else if (!user_bindings->read_from(buf, size, controls_name)) {
    // The reader logged the line; the player's file must not be lost.
    user_bindings->clear();
    vxapi::error("[inp] Cannot parse '%s': the default bindings apply and the file is kept as it is", controls_name);
    controls_unreadable = true;
  }
  // Reached after a short read, a parse error and a success alike, so the buffer is released on
  // each of these paths.
  delete[] buf;
}

// True only when the store succeeded. It writes the pool as it stands and does not ask the input
// layer for newer bindings; save_controls does that first.
bool write_controls() {
  if (!user_bindings) return false;
  // After a failed load the pool lacks what the file holds, and storing it would wipe out the
  // player's bindings. The refusal lasts until read_controls succeeds or the sets are freed.
  if (controls_unreadable) {
    vxapi::warning("[inp] '%s' could not be read at start-up: not replaced", controls_name);
    return false;
  }
  return store_def_pool(*user_bindings, controls_name, "[inp] Cannot save '%s' (%s)");
}

// The order matters: the input layer gets the pool first, so that the file receives its current
// bindings rather than those loaded earlier. When the write is refused or fails, the pool still
// keeps them for the rest of the run.
void save_controls() {
  if (!user_bindings) return;
  vxapi::inp_store_bindings(user_bindings);
  write_controls();
}

void restore_editor_bindings(bool free_camera) {
  // Neither the player's set nor the voice set is passed, so changes the player made to the game
  // keys have no effect in the editor.
  vxapi::_inp_restore_bindings(free_camera ? default_free_camera_bindings : default_editor_bindings, nullptr, nullptr);
  // The screenshot key works in the editor's views as it does in the game.
  vxapi::_inp_bind_command(vxapi::_inp_get_trigger_name("f10"), "screenshot", 0);
}
// The caller chooses the player's set, which need not be user_bindings. No voice set is passed, so
// the digit keys select cameras.
void restore_controls(def_pool_t* player) { vxapi::_inp_restore_bindings(default_game_bindings, player, nullptr); }

// Switches the keys shared by driving and the voice menu. While it is open, key1 is meant for
// "vo_1" and Escape for "vo_close"; once closed, key1 is "camera1" again and Escape opens the game
// menu.
void set_cb_menu_bindings(bool open) {
  if (open) {
    // Escape carries "game_menu" while driving, and the voice set needs that key for "vo_close",
    // so the command is taken off before the sets are restored.
    vxapi::inp_unbind_command("game_menu");
    vxapi::_inp_restore_bindings(default_game_bindings, user_bindings, default_voice_bindings);
    return;
  }
  vxapi::_inp_restore_bindings(default_game_bindings, user_bindings, nullptr);
  // The game text has no entry for Escape, so restoring the sets does not bring the menu key back;
  // it has to be bound again after them.
  vxapi::_inp_bind_command(vxapi::_inp_get_trigger_name("esc"), "game_menu", 1);
}

// Writes the user pool before destroying it, since afterwards there would be nothing left to
// store. Bindings changed in the input layer but never passed through save_controls are not
// collected here.
void free_key_binding_sets() {
  destroy(default_game_bindings);
  destroy(default_editor_bindings);
  destroy(default_free_camera_bindings);
  destroy(default_voice_bindings);
  if (user_bindings) write_controls();
  destroy(user_bindings);
  // Cleared only after the write above, which still depends on it.
  controls_unreadable = false;
}

// Adds up the object entries of every "commands" and "impulses" section, stepping k until find
// returns null, so a section that occurs twice is counted in full. Entries that are not objects
// are skipped. The voice set gives 8: none under commands, then key1 to key7 and Escape.
int binding_count(const def_pool_t* set) {
  if (!set) return 0;
  int n = 0;
  for (const char* section : {"commands", "impulses"})
    for (int k = 0; const def_obj_t* o = set->find(section, k); ++k)
      for (int i = 0; i < o->entry_count(); ++i)
        if (o->object_at(i)) ++n;
  return n;
}
