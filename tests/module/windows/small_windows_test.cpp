// The running game's small windows over their sample scripts: the sleeping
// dialog, the radio, the emergency call, the bug report and the console
// with its mini console. The game controller, the economy and the truck
// are doubles in the registry's slots.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "doubles/small_windows_doubles.h"
#include "engine/snd/sound_fixtures.h"
#include "ui/ui_inputline.h"
#include "ui/ui_list.h"
#include "ui/ui_logview.h"
#include "ui/ui_slider.h"
#include "windows/call911_handler.h"
#include "windows/dialog_sleeping_handler.h"
#include "windows/radio_handler.h"
#include "windows/system_bugreport_handler.h"
#include "windows/system_console_handler.h"
#include "windows_kit.h"

namespace {

// Shared by all the tests below. It sets up the types, scripts and console variables; game_world()
// then fills the registry with the doubles, open() shows a window in it, and click(), key() and
// leave() act on the handler directly. The console tests use the set-up but no game world.
class small_windows_test : public windows_test {
 protected:
  void SetUp() override {
    windows_test::SetUp();
    // The doubles are registered along with the real types, because game_world() creates them by
    // their type name.
    for (const entity_reg_t* r :
         {&dialog_sleeping_handler_record, &radio_handler_record, &call911_handler_record,
          &system_bugreport_handler_record, &system_console_handler_record, &ui_common_inputline_record,
          &ui_historyline_record, &ui_logview_record, &t_window_game_ctrl_double_record,
          &t_window_economy_double_record, &t_window_truck_double_record})
      ASSERT_TRUE(entity_register(r));
    for (const char* f : {"ui/dialogs/sleeping.esc", "ui/gradio.esc", "ui/gcall911.esc", "ui/system/bugreport.esc",
                          "ui/system/console.esc", "ui/system/minicon.esc", "defs/ui/sld.def", "defs/ui/inp.def"})
      sample(f);
    // Static, because registration takes the variable's address and it has to outlive the single
    // test. Later tests find it by name and don't register it twice.
    static cvar_t vars[2] = {cvar_make_stored("g_minicon", "0", CVAR_INT),
                             cvar_make_stored("s_music_enabled", "1", CVAR_INT)};
    for (cvar_t& v : vars) {
      if (!vxapi::cvar_get(v.name)) vxapi::_cvar_register_variable(&v, 0);
      // Back to the default before each test, so a test that switches music off or the mini
      // console on doesn't affect the next.
      vxapi::cvar_get(v.name)->set(v.def);
    }
  }
  void TearDown() override {
    // The world ends first, since the registry's slots refer to the doubles. They are deleted
    // next, and the base class clears up last.
    end_world();
    // Tests that never called game_world() leave these null.
    for (entity_t* e : {static_cast<entity_t*>(game), static_cast<entity_t*>(economy), static_cast<entity_t*>(truck)})
      if (e) entity_delete(e);
    windows_test::TearDown();
  }

  // A game world whose controller, economy and truck are the doubles;
  // without_game leaves the base controller's slot empty.
  bridge_registry_t* game_world(bool with_game = true) {
    bridge_registry_t* r = world(WORLD_GAME);
    // The controller is created even when it isn't registered, so a test can still look at its
    // empty list of sleeps.
    game = static_cast<t_window_game_ctrl_double_t*>(entity_create(t_window_game_ctrl_double_record.type_name));
    economy = static_cast<t_window_economy_double_t*>(entity_create(t_window_economy_double_record.type_name));
    truck = static_cast<t_window_truck_double_t*>(entity_create(t_window_truck_double_record.type_name));
    if (with_game) r->register_base_ctrl(game->get_item());
    r->register_economy(economy->get_item());
    r->set_avatar(truck->get_item());
    return r;
  }
  // The window of the registry (inserted once), shown as the game shows it.
  template <class T>
  T* open(const char* group, const char* name, const char* script) {
    // The window is reused once it exists, so what its handler and items hold, such as a slider's
    // value, lasts from one showing to the next.
    c_item_t* w = registry()->find_window(group, name);
    if (!w) w = registry()->insert_window(group, name, 1, script);
    registry_ui_calls()->wshow(w, UI_SHOW_FOCUS);
    return handler_of<T>(w);
  }
  // Returns what the handler answers, which is true when it consumed the press.
  bool click(ui_handler_t* h, int id) {
    ui_act_param_t p;
    return h->handle(view(h->get_window_item(), id), UI_ACT_PRESS, &p);
  }
  // Most of these windows act on the release of a key, hence the default action. Scrolling in the
  // console needs the key-down as well and passes it explicitly.
  bool key(ui_handler_t* h, uint16_t code, int action = UI_ACT_KEY_UP, uint8_t modifiers = 0) {
    ui_act_param_t p;
    p.word = code;
    p.modifiers = modifiers;
    return h->handle(h->get_window(), action, &p);
  }
  std::string text(ui_handler_t* h, int id) {
    auto* t = view<ui_common_text_t>(h->get_window_item(), id);
    return t ? t->value : "<none>";
  }
  // Closes the window by a button ("20", "21": not consumed) or a key
  // ("enter", "pad", "escape": consumed).
  void leave(ui_handler_t* h, const std::string& way) {
    if (way == "20" || way == "21") {
      EXPECT_FALSE(click(h, std::stoi(way)));
      return;
    }
    // Any word other than "enter" and "pad" counts as escape.
    const uint16_t code = way == "enter" ? UI_KEY_ENTER : way == "pad" ? UI_KEY_PAD_ENTER : UI_KEY_ESCAPE;
    EXPECT_TRUE(key(h, code));
  }
  // A count, not a flag: 0 means that each pause taken has been given back, and a second pause
  // left behind would show as 1.
  int paused() { return registry_pause_count(registry()); }
  bool is_shown(ui_handler_t* h) { return shown(h->get_window_item()); }

  // Owned by the fixture, not by the registry: game_world() creates the three and TearDown()
  // deletes them.
  t_window_game_ctrl_double_t* game = nullptr;
  t_window_economy_double_t* economy = nullptr;
  t_window_truck_double_t* truck = nullptr;
};

// ---- sleeping ----


TEST_F(small_windows_test, sleeping_a_new_dialog_shows_six_hours_and_enter_sleeps_them) {
  game_world();
  auto* h = open<dialog_sleeping_handler_t>("sleeping", "game", "/ui/dialogs/sleeping.esc");
  ASSERT_TRUE(h);
  // Twelve half-hour steps, the top of the slider, make six hours; the items 15 and 16 start with
  // the same time.
  EXPECT_EQ(text(h, 15), "6 : 00");
  EXPECT_EQ(text(h, 16), "6 : 00");
  EXPECT_EQ(paused(), 1);
  // While the dialog is up it holds its own pause, and the registry allows no other; both end with
  // the dialog.
  EXPECT_FALSE(registry_pause_allowed(registry()));
  EXPECT_TRUE(key(h, UI_KEY_ENTER));
  // The controller is given minutes: 6 hours times 60 is 360.
  EXPECT_EQ(game->sleeps, std::vector<int32_t>{360});
  EXPECT_FALSE(is_shown(h));
  EXPECT_EQ(paused(), 0);
  EXPECT_TRUE(registry_pause_allowed(registry()));
}

// Each way out: what it sleeps, whether the key is consumed, and the pause
// given back; the slider keeps its value between showings.
TEST_F(small_windows_test, sleeping_each_way_out_sleeps_its_minutes_and_resumes) {
  game_world();
  struct row_t {
    // Steps are half hours: 1 is 30 minutes, and 11 is "5 : 30" or 330. Step 0 still calls the
    // controller, with 0 minutes, while "21" and escape don't call it at all.
    int steps;
    const char* shown;
    const char* way;  // "20", "21", "enter", "pad", "escape"
    std::vector<int32_t> sleeps;
  } rows[] = {
      {1, "0 : 30", "20", {30}},     {1, "0 : 30", "pad", {30}},   {0, "0 : 00", "enter", {0}},
      {7, "3 : 30", "21", {}},       {12, "6 : 00", "escape", {}}, {11, "5 : 30", "20", {330}},
  };
  for (const row_t& row : rows) {
    SCOPED_TRACE(std::string(row.way) + " " + std::to_string(row.steps));
    // The double lives through all the rows, so its record is emptied for each.
    game->sleeps.clear();
    auto* h = open<dialog_sleeping_handler_t>("sleeping", "game", "/ui/dialogs/sleeping.esc");
    ASSERT_TRUE(h);
    auto* slider = view<ui_slider_t>(h->get_window_item(), 10);
    ASSERT_TRUE(slider);
    EXPECT_EQ(slider->max, 12);
    // The text has to follow the slider at once, without a frame in between.
    slider->set_value(row.steps, true);
    EXPECT_EQ(text(h, 15), row.shown);
    leave(h, row.way);
    EXPECT_EQ(game->sleeps, row.sleeps);
    EXPECT_FALSE(is_shown(h));
    EXPECT_EQ(paused(), 0);
    // Shown again: the last value stays.
    h = open<dialog_sleeping_handler_t>("sleeping", "game", "/ui/dialogs/sleeping.esc");
    // Opening again finds the same window, and the slider must hold the value of this row and not
    // go back to 12.
    EXPECT_EQ(view<ui_slider_t>(h->get_window_item(), 10)->get_value(), row.steps);
    // Hides the window opened for this last check, so its pause is given back before the next row
    // counts pauses.
    registry_ui_calls()->whide(h->get_window_item());
  }
}

TEST_F(small_windows_test, sleeping_without_a_base_controller_only_closes) {
  game_world(false);
  auto* h = open<dialog_sleeping_handler_t>("sleeping", "game", "/ui/dialogs/sleeping.esc");
  // The dialog opens normally without a controller; only the call to sleep is left out, and the
  // pause is still given back.
  ASSERT_TRUE(h);
  EXPECT_TRUE(key(h, UI_KEY_ENTER));
  EXPECT_TRUE(game->sleeps.empty());
  EXPECT_FALSE(is_shown(h));
  EXPECT_EQ(paused(), 0);
}

// ---- radio ----

class radio_test : public small_windows_test {
 protected:
  void SetUp() override {
    // OpenAL Soft reads this variable when it starts, so it is set before the devices are opened.
    // The wave driver needs no sound card, so the test also runs on a machine without one.
    setenv("ALSOFT_DRIVERS", "wave", 1);
    small_windows_test::SetUp();
    // At 1000 samples a second, 125900 samples last 125.9 s, so the number of samples equals the
    // length in milliseconds.
    const std::vector<uint8_t> wav = fixtures::wav(1000, 1, 125900);
    // Built from the byte range, because the sound data contains zero bytes that would end a C
    // string.
    put("music/long.wav", std::string(wav.begin(), wav.end()));
    ASSERT_TRUE(vxapi::snd_init_devices());
  }
  void TearDown() override {
    // The stream goes first, while the devices are still open; they are shut down only after the
    // world has ended.
    if (stream) vxapi::snd_delete(stream);
    small_windows_test::TearDown();
    vxapi::snd_shutdown_devices();
  }
  radio_handler_t* radio() { return open<radio_handler_t>("radio", "game", "/ui/gradio.esc"); }
  // A stream of 125.9 s at 61.5 s as the controller's playing track.
  void playing() {
    // Opened as a stream, since the radio asks for its length and position.
    stream = vxapi::_snd_new("/music/long.wav", SND_F_MUSIC | SND_F_STREAM, SND_TAG_WORLD);
    ASSERT_TRUE(stream);
    // The position is in milliseconds: 61500 is 61.5 s, with a fraction that the display has to
    // drop.
    vxapi::snd_set_stream_position(stream, 61500);
    game->music_on = true;
    game->stream = stream;
  }
  // Item 50 holds one row per track, in the order of the controller's tracks.
  ui_list_t* list(radio_handler_t* h) { return view<ui_list_t>(h->get_window_item(), 50); }
  // Stays null in tests without real sound, and TearDown() then has nothing to delete.
  snd_handle_t* stream = nullptr;
};

TEST_F(radio_test, the_time_reads_whole_seconds_of_elapsed_and_total) {
  game_world();
  game->tracks = {"long.wav"};
  playing();
  radio_handler_t* h = radio();
  ASSERT_TRUE(h);
  // Fractions are cut, not rounded: 61.5 s reads 01 : 01, and 125.9 s is 2 times 60 plus 5, so 02
  // : 05. Rounding would show 02 : 06.
  EXPECT_EQ(text(h, 41), "01 : 01 / 02 : 05");
  EXPECT_EQ(h->stream_length, 125900);
  EXPECT_EQ(view<ui_slider_t>(h->get_window_item(), 40)->max, 125900);
  EXPECT_EQ(paused(), 1);
  // The frame follows the stream; a drag shows the time under the thumb.
  h->handler();
  EXPECT_EQ(view<ui_slider_t>(h->get_window_item(), 40)->get_value(), 61500);
  // From here the slider no longer follows the stream. Otherwise the next frame would put it back
  // to 61500 and the dragged value would be lost.
  h->handle(view(h->get_window_item(), 40), UI_ACT_DRAG_START, nullptr);
  // Moves the thumb to 30 s; the text changes only with the frame that follows.
  view<ui_slider_t>(h->get_window_item(), 40)->set_value(30000, false);
  h->handler();
  EXPECT_EQ(text(h, 41), "00 : 30 / 02 : 05");
  h->handle(view(h->get_window_item(), 40), UI_ACT_DRAG_END, nullptr);
  // Ending the drag gives the slider back to the stream.
  EXPECT_TRUE(h->slider_follows);
  EXPECT_TRUE(key(h, UI_KEY_ESCAPE));
  EXPECT_EQ(paused(), 0);
}

TEST_F(radio_test, without_a_stream_the_time_is_zero_and_a_drag_with_no_length_stays_zero) {
  game_world();
  game->tracks = {"a.ogg", "b.ogg"};
  radio_handler_t* h = radio();
  ASSERT_TRUE(h);
  EXPECT_EQ(text(h, 41), "00 : 00 / 00 : 00");
  // The slider's range is empty when there is no track to measure, so the thumb can only be at 0.
  EXPECT_EQ(view<ui_slider_t>(h->get_window_item(), 40)->max, 0);
  // A stream of length 0 while the thumb is dragged.
  game->music_on = true;
  game->stream = reinterpret_cast<snd_handle_t*>(0x10);  // no live handle: the engine answers 0
  // A drag makes the frame work out the time from the thumb, here with both the value and the
  // length at 0.
  h->handle(view(h->get_window_item(), 40), UI_ACT_DRAG_START, nullptr);
  h->handler();
  EXPECT_EQ(text(h, 41), "00 : 00 / 00 : 00");
  // Cleared at once, so that nothing in the tear-down uses the invented handle.
  game->stream = nullptr;
}

TEST_F(radio_test, next_and_previous_wrap_and_an_empty_list_steps_nowhere) {
  game_world();
  game->tracks = {"a.ogg", "b.ogg", "c.wav"};
  radio_handler_t* h = radio();
  ASSERT_TRUE(h);
  ASSERT_EQ(list(h)->row_count(), 3);
  ui_list_item_t row;
  row.mask = LIST_ALL;
  ASSERT_TRUE(list(h)->get_item(2, &row));
  // Rows show the file name without its extension.
  EXPECT_EQ(row.text, "c");
  // Set on the controller after the window has opened, while the list still has row 0 selected.
  // The next step goes to track 0 and not to 1, so it counts from the controller's track and not
  // from the selection.
  game->current = 2;
  click(h, 33);
  EXPECT_EQ(game->current, 0u);
  // Back from track 0 wraps to the last one, 2.
  click(h, 32);
  EXPECT_EQ(game->current, 2u);
  EXPECT_EQ(game->calls, (std::vector<std::string>{"play 0", "play 2"}));
  EXPECT_EQ(list(h)->selected_row(), 2);
  registry_ui_calls()->whide(h->get_window_item());

  // The list is filled anew at each showing, so the window must be hidden and opened again to see
  // the change.
  game->tracks.clear();
  game->calls.clear();
  h = radio();
  // With no tracks there is nothing to wrap around, and neither button may reach the controller.
  click(h, 33);
  click(h, 32);
  EXPECT_TRUE(game->calls.empty());
  EXPECT_EQ(h->track_count, 0);
}

TEST_F(radio_test, the_one_track_note_shows_only_with_exactly_one_track) {
  game_world();
  // None, one and two tracks: the counts on both sides of the only one that shows the note.
  const std::vector<std::vector<std::string>> lists = {{}, {"a.ogg"}, {"a.ogg", "b.ogg"}};
  for (const auto& tracks : lists) {
    SCOPED_TRACE(tracks.size());
    game->tracks = tracks;
    radio_handler_t* h = radio();
    ASSERT_TRUE(h);
    EXPECT_EQ(view(h->get_window_item(), 100)->visible, tracks.size() == 1);
    // Hidden before the next pass, which fills the list again from its own tracks.
    registry_ui_calls()->whide(h->get_window_item());
  }
}

TEST_F(radio_test, an_ending_track_starts_the_next_and_the_selection_follows) {
  game_world();
  game->tracks = {"a.ogg", "b.ogg"};
  radio_handler_t* h = radio();
  ASSERT_TRUE(h);
  EXPECT_EQ(list(h)->selected_row(), 0);
  // A frame in which no track ends must leave the selection alone; this is the comparison for the
  // step below.
  h->handler();
  EXPECT_EQ(list(h)->selected_row(), 0);
  // Makes the double report an ended track; the handler then has to move its own selected_track
  // and the list's row together.
  game->track_ends = true;
  h->handler();
  EXPECT_EQ(game->current, 1u);
  EXPECT_EQ(h->selected_track, 1);
  EXPECT_EQ(list(h)->selected_row(), 1);
}

TEST_F(radio_test, play_plays_the_selection_unless_music_is_switched_off) {
  game_world();
  game->tracks = {"a.ogg", "b.ogg"};
  radio_handler_t* h = radio();
  ASSERT_TRUE(h);
  ui_list_row_param_t row;
  // The data of a row is the track's index, and p keeps pointing at this row, so changing it later
  // changes the next action too.
  row.data = 1;
  ui_act_param_t p;
  p.data = &row;
  // Selecting only remembers the track. The single call noted below comes from the play button.
  h->handle(list(h), UI_ACT_ROW_SELECT, &p);
  click(h, 30);
  EXPECT_EQ(game->calls, std::vector<std::string>{"play 1"});
  // The setting is read at each press, so it takes effect while the window is open.
  vxapi::cvar_get("s_music_enabled")->set("0");
  click(h, 30);
  EXPECT_EQ(game->calls.size(), 1u);
  // The message box is looked for only after a frame has run.
  frames(1);
  c_item_t* box = registry()->find_window("dialog", "msgbox");
  ASSERT_TRUE(box);
  EXPECT_TRUE(shown(box));
  EXPECT_EQ(view<ui_common_text_t>(box, 110)->value, "@@ui_music_disabled@@");
  // Activating a row plays without the test.
  row.data = 0;
  h->handle(list(h), UI_ACT_ROW_ACTIVATE, &p);
  EXPECT_EQ(game->calls.back(), "play 0");
  click(h, 31);
  EXPECT_EQ(game->calls.back(), "stop");
}

// ---- emergency call ----

TEST_F(small_windows_test, the_call_shows_its_price_and_only_paying_takes_it_and_recovers) {
  game_world();
  // Prices of 1000 and more are written with a comma, and each way to pay or decline is paired
  // with one of the two prices.
  struct row_t {
    int32_t price;
    const char* shown;
    const char* way;
    bool pays;
  } rows[] = {
      {500, "@@ui_cal911_message1@@ $500", "20", true},      {5000, "@@ui_cal911_message1@@ $5,000", "enter", true},
      {5000, "@@ui_cal911_message1@@ $5,000", "pad", true},  {500, "@@ui_cal911_message1@@ $500", "escape", false},
      {5000, "@@ui_cal911_message1@@ $5,000", "21", false},
  };
  for (const row_t& row : rows) {
    SCOPED_TRACE(row.way);
    economy->price = row.price;
    // Less than either price on purpose: paying 500 leaves -200 and paying 5000 leaves -4700, so
    // the window itself does not refuse.
    economy->money = 300;
    truck->recoveries = 0;
    // The same window is shown for each row, so its text has to be made from the current price
    // each time.
    auto* h = open<call911_handler_t>("service", "call911", "/ui/gcall911.esc");
    ASSERT_TRUE(h);
    EXPECT_EQ(text(h, 100), row.shown);
    EXPECT_EQ(paused(), 1);
    leave(h, row.way);
    // The money may go below zero: the opener compared it with the price.
    EXPECT_EQ(economy->money, row.pays ? 300 - row.price : 300);
    // Payment and recovery belong together: either both happen, once, or neither.
    EXPECT_EQ(truck->recoveries, row.pays ? 1 : 0);
    EXPECT_FALSE(is_shown(h));
    EXPECT_EQ(paused(), 0);
  }
}

TEST_F(small_windows_test, two_showings_of_the_call_without_paying_change_no_money) {
  game_world();
  economy->money = 7000;
  for (int i = 0; i < 2; ++i) {
    auto* h = open<call911_handler_t>("service", "call911", "/ui/gcall911.esc");
    ASSERT_TRUE(h);
    // Closes the window without a button or key, so that showing and hiding alone are tested.
    registry_ui_calls()->whide(h->get_window_item());
  }
  EXPECT_EQ(economy->money, 7000);
  EXPECT_EQ(truck->recoveries, 0);
  EXPECT_EQ(paused(), 0);
}

// ---- bug report ----

bool november_3rd(std::tm* out) {
  *out = std::tm{};
  // std::tm counts years from 1900 and months from 0, so 104 and 10 mean November 2004.
  out->tm_year = 104;
  out->tm_mon = 10;
  out->tm_mday = 3;
  out->tm_hour = 14;
  out->tm_min = 5;
  return true;
}
// Answers that the local time cannot be had and leaves the struct untouched.
bool no_clock(std::tm*) { return false; }

class bugreport_test : public small_windows_test {
 protected:
  system_bugreport_handler_t* report(const std::string& typed) {
    // The window is found again on a second call, so one test can send two reports through the
    // same handler.
    c_item_t* w = registry()->find_window("system_04", "bugreport");
    if (!w) w = registry()->insert_window("system_04", "bugreport", 1, "/ui/system/bugreport.esc");
    auto* h = handler_of<system_bugreport_handler_t>(w);
    if (!h) return nullptr;
    // Chosen to tell rounding from cutting: -78.6 has to become -79, where cutting would give -78.
    // The other two round down to 123 and 56.
    const float at[3] = {123.4f, 56.2f, -78.6f};
    // Position and clock are set before the window is shown, because its text already names the
    // position.
    h->set_report_position(at);
    h->local_clock = november_3rd;
    registry_ui_calls()->wshow(w, UI_SHOW_FOCUS);
    // Typed after the showing, as a player would, and in place of whatever the line held from the
    // report before.
    view<ui_inputline_t>(w, 110)->set_text(typed.c_str(), false);
    return h;
  }
  std::string file() {
    // Binary mode keeps the "\r\n" of each line as it was written, so the comparison is byte for
    // byte.
    std::ifstream in(tree.home() + "/report.bug", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

TEST_F(bugreport_test, ok_appends_the_text_the_date_and_the_rounded_position) {
  game_world();
  system_bugreport_handler_t* h = report("truck stuck");
  ASSERT_TRUE(h);
  EXPECT_EQ(text(h, 100), "Position : < 123 56 -79 >");
  EXPECT_EQ(paused(), 1);
  EXPECT_TRUE(click(h, 130));
  // Text, date and the three coordinates are separated by semicolons, with the day before the
  // month.
  EXPECT_EQ(file(), " truck stuck ; [03/11/2004  14:05] ;123;56;-79\r\n");
  EXPECT_FALSE(is_shown(h));
  EXPECT_EQ(paused(), 0);
  // Enter in the input line writes the same way; earlier lines stay.
  h = report("second");
  EXPECT_TRUE(click(h, 110));
  EXPECT_EQ(file(), " truck stuck ; [03/11/2004  14:05] ;123;56;-79\r\n second ; [03/11/2004  14:05] ;123;56;-79\r\n");
  // The report goes through a temporary file, which must be gone after a successful write.
  EXPECT_FALSE(std::filesystem::exists(tree.home() + "/report.bug.tmp"));
}

// Calls the line builder directly, without a window, so that odd and overlong texts can be tried.
TEST_F(bugreport_test, every_line_keeps_five_fields_and_ends_with_the_position) {
  const float at[3] = {123.4f, 56.2f, -78.6f};
  std::tm when{};
  november_3rd(&when);
  struct row_t {
    std::string text;
    std::string first;
  } rows[] = {{"a;b", " a,b"}, {"x\r\ny;;", " x,,y,,"}, {"", " "}, {std::string(3000, 'k'), ""}};
  for (const row_t& row : rows) {
    const std::string line = bug_report_line(row.text, &when, at);
    EXPECT_LE(line.size(), bug_report_line_max);
    // The tail ";123;56;-79\r\n" is 13 characters long and has to survive in full, even when the
    // text is cut.
    EXPECT_EQ(line.substr(line.size() - 13), ";123;56;-79\r\n");
    // Starts at one because four semicolons separate five fields.
    int fields = 1;
    for (char c : line) fields += c == ';';
    EXPECT_EQ(fields, 5) << line;
    if (!row.first.empty()) {
      EXPECT_EQ(line.substr(0, line.find(" ; [")), row.first);
    }
  }
  // An overlong text fills the line exactly to its limit: the text alone gives way, not the date
  // or the position.
  EXPECT_EQ(bug_report_line(std::string(3000, 'k'), &when, at).size(), bug_report_line_max);
  // A local time that cannot be had leaves the date empty.
  EXPECT_EQ(bug_report_line("t", nullptr, at), " t ; [] ;123;56;-79\r\n");
}

TEST_F(bugreport_test, cancel_and_escape_write_nothing) {
  game_world();
  system_bugreport_handler_t* h = report("never");
  ASSERT_TRUE(h);
  // Unlike the buttons of the sleeping dialog and the call, this one is consumed.
  EXPECT_TRUE(click(h, 120));
  EXPECT_FALSE(is_shown(h));
  h = report("never");
  EXPECT_TRUE(key(h, UI_KEY_ESCAPE));
  EXPECT_FALSE(is_shown(h));
  // Neither way may leave even an empty file behind.
  EXPECT_FALSE(std::filesystem::exists(tree.home() + "/report.bug"));
  EXPECT_EQ(paused(), 0);
}

TEST_F(bugreport_test, a_file_that_cannot_be_written_loses_only_the_new_report) {
  game_world();
  // The stream is a temporary object, so the old report is written and closed by the end of this
  // statement.
  std::ofstream(tree.home() + "/report.bug", std::ios::binary) << " old ; [] ;1;2;3\r\n";
  // The temporary file's name is taken by a folder.
  std::filesystem::create_directories(tree.home() + "/report.bug.tmp/x");
  // Capturing starts before the report is sent, so the error line is in the log when it is looked
  // for.
  log_capture_t log;
  system_bugreport_handler_t* h = report("lost");
  ASSERT_TRUE(h);
  h->local_clock = no_clock;
  EXPECT_TRUE(click(h, 130));
  // The message names the report itself, not the temporary file that could not be opened.
  EXPECT_TRUE(log.contains("BUGREPORT: cannot open '/report.bug' file")) << log.text();
  // The old content is replaced only after the new file is complete, so a failure before that
  // leaves it as it was.
  EXPECT_EQ(file(), " old ; [] ;1;2;3\r\n");
  EXPECT_FALSE(is_shown(h));
}

// ---- console ----

class console_test : public small_windows_test {
 protected:
  // Uses the interface's own window functions and not a registry, since the console works without
  // a game world. A window made here stays hidden until a test shows it.
  system_console_handler_t* console() {
    c_item_t* w = ui_wget("system_02", "console");
    if (!w) w = ui_winsert("system_02", "console", 0, "/ui/system/console.esc", true);
    return handler_of<system_console_handler_t>(w);
  }
  // False when the mini console doesn't exist, as well as when it is hidden.
  bool minicon_shown() {
    c_item_t* w = ui_wget("system_03", "minicon");
    return w && shown(w);
  }
  // How far the log is scrolled; Page Up makes it larger and Page Down smaller.
  int32_t offset(system_console_handler_t* h) { return view<ui_logview_t>(h->get_window_item(), 2)->offset; }
};

TEST_F(console_test, an_entered_line_runs_as_a_console_command) {
  // Notes the command instead of letting it end the test program.
  noted_commands_t noted({"quit"});
  system_console_handler_t* h = console();
  ASSERT_TRUE(h);
  auto* line = view<ui_inputline_t>(h->get_window_item(), 1);
  ASSERT_TRUE(line);
  line->set_text("quit", false);
  ui_act_param_t p;
  // The input line reports Enter as a press, with itself as the source.
  h->handle(line, UI_ACT_PRESS, &p);
  EXPECT_EQ(commands_run(), std::vector<std::string>{"quit"});
  EXPECT_NE(view<ui_text_t>(h->get_window_item(), 99)->text.find("ver. 1.07 (6619)"), std::string::npos);
}

// Page Up held: the first frame moves the step, then every 0.05 s again;
// the modifiers choose the step, Page Down goes the other way.
TEST_F(console_test, page_keys_scroll_by_their_step_while_held) {
  // Enough lines for the whole-history step to differ clearly from the steps of 2 and 5.
  for (int i = 0; i < 40; ++i) vxapi::message("line %d", i);
  system_console_handler_t* h = console();
  ASSERT_TRUE(h);
  registry_ui_calls()->wshow(h->get_window_item(), UI_SHOW_FOCUS);
  frames(1);  // the last frame's length is the kit's 0.02 s from here on
  ASSERT_FLOAT_EQ(vxapi::sys_get_lastdelta(), 0.02f);
  struct row_t {
    // Without modifiers the step is 2 lines, with 0x01 it is 5, and 0x03 gives the same 5. With
    // 0x10 or 0x20 it is the whole history. The count is read when the table is built, so no
    // message may be added while the rows run.
    uint16_t key;
    uint8_t modifiers;
    int32_t step;
  } rows[] = {{UI_KEY_PGUP, 0, 2},
              {UI_KEY_PGUP, 0x01, 5},
              {UI_KEY_PGUP, 0x03, 5},
              {UI_KEY_PGUP, 0x10, vxapi::message_history_count()},
              {UI_KEY_PGDN, 0, -2},
              {UI_KEY_PGDN, 0x20, -vxapi::message_history_count()}};
  for (const row_t& row : rows) {
    SCOPED_TRACE(std::to_string(row.key) + " " + std::to_string(row.modifiers));
    // Each row starts from 0. The handler sets no limit here: Page Down goes on to -2 and then -4.
    view<ui_logview_t>(h->get_window_item(), 2)->offset = 0;
    // The key-down only starts the scrolling; the offset moves in the handler's frames.
    EXPECT_TRUE(key(h, row.key, UI_ACT_KEY_DOWN, row.modifiers));
    // Frames of 0.02 s: a step at once, then one 0.05 s (three frames) later.
    h->handler();
    EXPECT_EQ(offset(h), row.step);
    // These two frames bring the time since the step to 0.04 s, still under 0.05. The one after
    // them makes it 0.06 s and brings the second step.
    h->handler();
    h->handler();
    EXPECT_EQ(offset(h), row.step);
    h->handler();
    EXPECT_EQ(offset(h), 2 * row.step);
    EXPECT_TRUE(key(h, row.key, UI_ACT_KEY_UP));
    // Five more frames are 0.1 s, enough for another step if the release had not ended the
    // scrolling.
    for (int i = 0; i < 5; ++i) h->handler();
    EXPECT_EQ(offset(h), 2 * row.step);
  }
}

TEST_F(console_test, the_mini_console_shows_while_the_console_is_hidden_when_asked) {
  for (const char* value : {"0", "1"}) {
    SCOPED_TRACE(value);
    // Set before the console is made, because the mini console is made with it and shown or not by
    // this value.
    vxapi::cvar_get("g_minicon")->set(value);
    const bool on = value[0] == '1';
    system_console_handler_t* h = console();
    ASSERT_TRUE(h);
    EXPECT_TRUE(ui_wget("system_03", "minicon")) << "made with the console";
    EXPECT_EQ(minicon_shown(), on);
    registry_ui_calls()->wshow(h->get_window_item(), UI_SHOW_FOCUS);
    // The two are never on the screen together, whatever the setting.
    EXPECT_FALSE(minicon_shown());
    // The line takes the focus a frame later (after the key that opened it).
    EXPECT_FALSE(view(h->get_window_item(), 1)->focused);
    h->handler();
    EXPECT_TRUE(view(h->get_window_item(), 1)->focused);
    registry_ui_calls()->whide(h->get_window_item());
    EXPECT_EQ(minicon_shown(), on);
    // Both windows are removed, so the second value meets a newly made pair. The mini console is
    // looked up first, as it may already have gone with the console.
    ui_wremove(h->get_window_item());
    if (c_item_t* m = ui_wget("system_03", "minicon")) ui_wremove(m);
    // A frame passes before the next round looks for the windows by name again.
    frames(1);
  }
}

}  // namespace
