// The load and save windows over a temp saves folder with the real save
// driver, and the in-game menu's buttons and quit question.
#include <filesystem>
#include <fstream>

#include "base/message_box.h"
#include "base/save_calls.h"
#include "doubles/save_sections.h"
#include "frame/game_defs.h"
#include "ui/ui_inputline.h"
#include "vx/def.h"
#include "windows/menu_game_handler.h"
#include "windows/menu_helpers.h"
#include "windows/menu_saves_handler.h"
#include "windows/msgbox_handler.h"
#include "windows_kit.h"

namespace {

// Runs the save, load and in-game menu windows against a real saves folder under a temporary home,
// in a world whose registered entities are doubles with known values. A test builds that world,
// opens a window and sends presses and keys straight to its handler. Questions appear in a shared
// message box; answer presses one of its buttons and runs a frame, and the window that asked then
// acts on the result. Outcomes are read from the files on disk, the box's text, the recorded
// commands and whether the in-game menu is shown again.
class saves_windows_test : public windows_test {
 protected:
  void SetUp() override {
    windows_test::SetUp();
    // This class may be registered already, so it is looked up first; the others are expected to
    // register here, and a refusal fails the test.
    if (!entity_find_class(section_record.type_name)) entity_register(&section_record);
    for (const entity_reg_t* r : {&menu_load_handler_record, &menu_save_handler_record, &menu_game_handler_record,
                                  &ui_common_inputline_record})
      ASSERT_TRUE(entity_register(r));
    for (const char* f : {"ui/mload.esc", "ui/msave.esc", "ui/mgame.esc", "ui/mgbackground.esc", "scripts/local.def",
                          "defs/ui/inp.def"})
      sample(f);
    put("ui/mmain.esc", "def ui.window { name:\"main\" }\n");
    std::filesystem::create_directories(tree.home() + "/saves");
  }
  void TearDown() override {
    // The world ends before the doubles are deleted, since its registry refers to them. Entries
    // are null in a test that never called game_world.
    end_world();
    for (section_entity_t* x : e)
      if (x) entity_delete(x);
    windows_test::TearDown();
  }
  // A game world whose five singletons are section doubles.
  void game_world(int mode = WORLD_GAME) {
    bridge_registry_t* r = world(mode);
    const char* names[5] = {"environment", "game controller", "traffic", "economy", "car actor"};
    const std::vector<const char*> tags[5] = {{save_tag_environment}, {save_tag_game_ctrl}, {save_tag_traffic},
                                              {save_tag_economy}, {save_tag_car, save_tag_car_hud}};
    for (int i = 0; i < 5; ++i) {
      // A test may call this several times, as the in-game menu test does, so the doubles of the
      // previous world are deleted before new ones take their places.
      if (e[i]) entity_delete(e[i]);
      e[i] = static_cast<section_entity_t*>(entity_create(section_record.type_name));
      // The values are 10, 20, 30, 40 and 50 in the order of the names, so a loaded section can be
      // told from its neighbours. The car actor alone has two tags.
      e[i]->setup(names[i], tags[i], 10u * static_cast<uint32_t>(i + 1), nullptr);
    }
    e[1]->clock = 600;
    r->register_environment(e[0]->get_item());
    r->register_base_ctrl(e[1]->get_item());
    r->register_traffic(e[2]->get_item());
    r->register_economy(e[3]->get_item());
    r->set_avatar(e[4]->get_item());
  }
  // T is the handler class expected behind the window. The item is handed out through out for
  // tests that need the window itself.
  template <class T>
  T* open(const menu_window_t& which, c_item_t** out = nullptr) {
    c_item_t* w = menu_window(which, true);
    registry_ui_calls()->wshow(w, UI_SHOW_FOCUS);
    if (out) *out = w;
    return handler_of<T>(w);
  }
  // Calls the handler directly and returns its own result. For the save button, 10, that is true
  // when the file was written and false when the window had to ask first.
  bool click(ui_handler_t* h, int id) {
    ui_act_param_t p;
    return h->handle(view(h->get_window_item(), id), UI_ACT_PRESS, &p);
  }
  // Sends the release of a key to the window as a whole, not to one of its views; a press of the
  // key is a separate event.
  bool key(ui_handler_t* h, uint16_t code) {
    ui_act_param_t p;
    p.word = code;
    return h->handle(h->get_window(), UI_ACT_KEY_UP, &p);
  }
  // Looks the box up on every call; it is meant for use after some window has raised a question or
  // a notice.
  msgbox_handler_t* box() { return handler_of<msgbox_handler_t>(registry()->find_window("dialog", "msgbox")); }
  // Answers the shown box with its button, then runs a frame.
  void answer(int id) {
    ui_act_param_t p;
    box()->handle(view(box()->get_window_item(), id), UI_ACT_PRESS, &p);
    frames(1);
  }
  // The save named "s1" is the file saves/s1.sav under the temporary home, which the game itself
  // addresses as /saves/s1.sav.
  std::string home_save(const std::string& name) { return tree.home() + "/saves/" + name + ".sav"; }
  bool exists(const std::string& name) { return std::filesystem::exists(home_save(name)); }
  // Gives null both when the in-game menu was never opened and when it is hidden, so a non-null
  // result means the player can see it.
  c_item_t* shown_menu() {
    c_item_t* g = registry()->find_window("menu", "game");
    return g && shown(g) ? g : nullptr;
  }

  section_entity_t* e[5] = {};
};

TEST_F(saves_windows_test, a_new_name_writes_at_once_and_an_existing_one_asks_first) {
  game_world();
  menu_save_handler_t* h = open<menu_save_handler_t>(MENU_SAVE);
  ASSERT_NE(h, nullptr);
  auto* name = view<ui_inputline_t>(h->get_window_item(), 40);
  name->set_text("s1", false);
  EXPECT_TRUE(click(h, 10));
  EXPECT_TRUE(exists("s1"));
  EXPECT_NE(shown_menu(), nullptr) << "back to the in-game menu";
  // The same name again: the question, and no write before yes.
  registry_ui_calls()->wshow(h->get_window_item(), UI_SHOW_FOCUS);
  // Sets the file's time to a fixed mark. Any write replaces it, so comparing against the mark
  // shows whether the file was touched without depending on the clock's resolution.
  std::filesystem::last_write_time(home_save("s1"), std::filesystem::file_time_type{});
  name->set_text("s1", false);
  EXPECT_FALSE(click(h, 10));
  EXPECT_TRUE(h->waiting);
  EXPECT_EQ(view<ui_common_text_t>(box()->get_window_item(), 110)->value, "@@ui_overwrite@@");
  // A frame passes with the question unanswered, and the file must still carry the mark.
  frames(1);
  EXPECT_EQ(std::filesystem::last_write_time(home_save("s1")), std::filesystem::file_time_type{});
  answer(10);
  frames(1);
  EXPECT_FALSE(h->waiting);
  EXPECT_NE(std::filesystem::last_write_time(home_save("s1")), std::filesystem::file_time_type{});
}

TEST_F(saves_windows_test, no_to_a_delete_then_yes_to_an_overwrite_writes_the_save) {
  game_world();
  menu_save_handler_t* h = open<menu_save_handler_t>(MENU_SAVE);
  ASSERT_TRUE(h->save_game("keep"));
  fill_saves_list(h, 30);
  auto* list = view<ui_list_t>(h->get_window_item(), 30);
  ASSERT_EQ(list->row_count(), 1);
  list->select_item(0, false);
  EXPECT_TRUE(click(h, 20));
  EXPECT_TRUE(h->delete_pending);
  answer(30);  // no
  frames(1);
  EXPECT_TRUE(exists("keep"));
  // The refused delete must be forgotten. If it stayed pending, the yes given to the overwrite
  // below could be taken as a yes to the delete, and the save would be lost.
  EXPECT_FALSE(h->delete_pending);
  std::filesystem::last_write_time(home_save("keep"), std::filesystem::file_time_type{});
  EXPECT_FALSE(h->save_game("keep"));
  answer(10);  // yes
  frames(1);
  EXPECT_TRUE(exists("keep"));
  EXPECT_NE(std::filesystem::last_write_time(home_save("keep")), std::filesystem::file_time_type{});
  // Yes to a delete removes the file and the row.
  registry_ui_calls()->wshow(h->get_window_item(), UI_SHOW_FOCUS);
  // The row has to be selected again before asking, because the question concerns the selected
  // save.
  list->select_item(0, false);
  h->ask_delete();
  answer(10);
  frames(1);
  EXPECT_FALSE(exists("keep"));
  EXPECT_EQ(list->row_count(), 0);
}

TEST_F(saves_windows_test, names_outside_the_rule_and_failed_writes_say_so_and_stay) {
  game_world();
  menu_save_handler_t* h = open<menu_save_handler_t>(MENU_SAVE);
  for (const char* bad : {"a.b", "../x", "a/b"}) {
    // A dot or a slash makes a name invalid, which also keeps a name like "../x" from leading out
    // of the saves folder.
    EXPECT_FALSE(h->save_game(bad)) << bad;
    EXPECT_EQ(view<ui_common_text_t>(box()->get_window_item(), 110)->value, "@@ui_wrong_character@@");
    answer(20);
  }
  // An empty name is turned down as well; it belongs to the failures that write nothing.
  EXPECT_FALSE(h->save_game(""));
  // A write that fails (its temp file's name taken by a folder) shows the error.
  std::filesystem::create_directories(home_save("busy") + ".tmp");
  EXPECT_FALSE(h->save_game("busy"));
  EXPECT_EQ(view<ui_common_text_t>(box()->get_window_item(), 100)->value, "@@ui_error@@");
  EXPECT_EQ(view<ui_common_text_t>(box()->get_window_item(), 110)->value, "@@ui_save_failed@@");
  EXPECT_TRUE(shown(h->get_window_item())) << "the window stays";
  EXPECT_FALSE(exists("busy"));
}

TEST_F(saves_windows_test, a_data_file_over_the_bound_stops_the_load_and_the_save) {
  game_world();
  // One byte more than 1 MiB: 1048576 + 1 = 1048577 spaces. The size alone makes the file
  // unacceptable.
  put("scripts/local.def", std::string((1u << 20) + 1, ' '));
  menu_save_handler_t* s = open<menu_save_handler_t>(MENU_SAVE);
  log_capture_t log;
  EXPECT_FALSE(s->save_game("big"));
  EXPECT_FALSE(exists("big"));
  menu_load_handler_t* l = open<menu_load_handler_t>(MENU_LOAD);
  EXPECT_FALSE(l->load_game("big"));
  EXPECT_TRUE(log.contains("Game data corrupted !")) << log.text();
}

TEST_F(saves_windows_test, loading_in_game_runs_post_load_and_a_truncated_save_changes_nothing) {
  noted_commands_t cmds({"post_load", "map", "game_menu"});
  game_world();
  ASSERT_TRUE(save_game_write(registry(), "/saves/good.sav"));
  // A save cut after its header: the staged loader refuses it.
  {
    std::ifstream in(home_save("good"), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The header is six 32-bit numbers, 24 bytes, so 30 bytes keep it whole and cut into what
    // follows. The unnamed stream closes at the end of the statement, so the file is complete
    // before it is loaded.
    std::ofstream(home_save("cut"), std::ios::binary) << bytes.substr(0, 30);
  }
  // Overwrites the values that went into the save. A 7 afterwards means nothing was loaded, and 10
  // in the first double means the save was restored.
  for (section_entity_t* x : e) x->live = 7;
  menu_load_handler_t* h = open<menu_load_handler_t>(MENU_LOAD);
  EXPECT_FALSE(h->load_game("cut"));
  for (section_entity_t* x : e) EXPECT_EQ(x->live, 7u) << "the world is unchanged";
  EXPECT_EQ(view<ui_common_text_t>(box()->get_window_item(), 100)->value, "@@ui_error@@");
  EXPECT_TRUE(commands_run().empty());
  EXPECT_EQ(shown_menu(), nullptr);
  answer(20);
  // The in-game menu took the escape key and the pause while it was open; the load gives them back.
  registry_allow_pause(registry(), false);
  // The refused load above ran no command; this one must run "post_load" and nothing else of the
  // three being recorded.
  EXPECT_TRUE(h->load_game("good"));
  EXPECT_TRUE(registry_pause_allowed(registry()));
  EXPECT_EQ(e[0]->live, 10u);
  EXPECT_EQ(commands_run(), std::vector<std::string>{"post_load"});
  EXPECT_NE(shown_menu(), nullptr);
}

TEST_F(saves_windows_test, loading_from_the_main_menu_names_the_save_in_the_context) {
  noted_commands_t cmds({"map"});
  create_game_def_pool();
  world(WORLD_MENU);
  // The first number is the save's version: the same header with 2000 in that place is refused
  // below. A header on its own is enough here, because the list and the summary need no more of
  // the file.
  const uint32_t header[6] = {2111, 5, 1, 0, 1, 0};
  // Written before the window is opened, since opening it is what fills the list in this test.
  put("saves/m1.sav", std::string(reinterpret_cast<const char*>(header), sizeof header));
  menu_load_handler_t* h = open<menu_load_handler_t>(MENU_LOAD);
  auto* list = view<ui_list_t>(h->get_window_item(), 30);
  ASSERT_EQ(list->row_count(), 1);
  list->select_item(0, false);
  h->show_summary(nullptr);
  EXPECT_NE(view<ui_common_text_t>(h->get_window_item(), 60)->value.find("@@ui_fatigue@@ = @@ui_on@@"),
            std::string::npos);
  EXPECT_TRUE(click(h, 10));
  // From the main menu there is no running world to load into. The window leaves the save's path
  // in the game context and starts the map, so the loading itself is left for later.
  EXPECT_STREQ(get_game_context()->get_value("load_game_name"), "/saves/m1.sav");
  EXPECT_EQ(commands_run(), std::vector<std::string>{"map region"});
  // Another version: the box, and nothing runs.
  const uint32_t old[6] = {2000, 5, 1, 0, 1, 0};
  put("saves/old.sav", std::string(reinterpret_cast<const char*>(old), sizeof old));
  EXPECT_FALSE(h->load_game("old"));
  EXPECT_EQ(view<ui_common_text_t>(box()->get_window_item(), 110)->value, "@@ui_wrong_save_version@@");
  // Still the one command from the first load: a save of the wrong version must not start the map.
  EXPECT_EQ(commands_run().size(), 1u);
  release_game_def_pool();
}

// A picked row names the save in the input line; either Enter key saves under the typed name; events of
// views without an id (the window's decoration) do nothing.
TEST_F(saves_windows_test, a_picked_row_names_the_save_and_either_enter_key_writes_it) {
  std::string script = temp_tree_t::get(KV_SOURCE_DIR "/data/ui/msave.esc");
  const size_t end = script.rfind('}');
  ASSERT_NE(end, std::string::npos);
  // Inserted before the script's last closing brace, so the text becomes a view of the window. It
  // is given no id, which makes its id 0 in the search below.
  script.insert(end, " def ui.comp.common.text { rect:\"160 640 70 60\" value:\" \" }\n");
  put("ui/msave.esc", script);
  game_world();
  menu_save_handler_t* h = open<menu_save_handler_t>(MENU_SAVE);
  ASSERT_TRUE(h->save_game("first"));
  fill_saves_list(h, 30);
  auto* list = view<ui_list_t>(h->get_window_item(), 30);
  auto* name = view<ui_inputline_t>(h->get_window_item(), 40);
  ASSERT_EQ(list->row_count(), 1);
  name->set_text("typed", false);
  // With true as the second argument the selection reaches the handler, which puts the save's name
  // in the input line; the other tests pass false to select quietly.
  list->select_item(0, true);
  EXPECT_EQ(name->get_text(), std::string("first"));
  ui_window_t* w = h->get_window();
  ui_view_t* plain = nullptr;
  for (int i = 0; i < w->view_count() && !plain; ++i)
    if (w->view_at(i)->get_rid() == 0) plain = w->view_at(i);
  ASSERT_NE(plain, nullptr);
  name->set_text("plain", false);
  ui_act_param_t p;
  p.word = UI_KEY_ENTER;
  // The Enter key on a view without an id must not save, although a valid new name is waiting in
  // the input line.
  EXPECT_FALSE(h->handle(plain, UI_ACT_KEY_UP, &p));
  EXPECT_FALSE(exists("plain"));
  EXPECT_TRUE(shown(h->get_window_item()));
  for (uint16_t code : {UI_KEY_ENTER, UI_KEY_PAD_ENTER}) {
    // The key's code is part of the name, so the second round writes a new file too and no
    // overwrite question gets in the way.
    const std::string typed = "key" + std::to_string(code);
    registry_ui_calls()->wshow(h->get_window_item(), UI_SHOW_FOCUS);
    name->set_text(typed.c_str(), false);
    EXPECT_TRUE(key(h, code)) << code;
    EXPECT_TRUE(exists(typed)) << code;
    EXPECT_NE(shown_menu(), nullptr) << code;
  }
}

TEST_F(saves_windows_test, escape_leaves_either_window_without_writing) {
  game_world();
  menu_save_handler_t* s = open<menu_save_handler_t>(MENU_SAVE);
  // A valid name is typed first, so a missing file afterwards shows that escape discarded it.
  view<ui_inputline_t>(s->get_window_item(), 40)->set_text("esc", false);
  EXPECT_TRUE(key(s, UI_KEY_ESCAPE));
  EXPECT_FALSE(exists("esc"));
  EXPECT_NE(shown_menu(), nullptr);
  menu_load_handler_t* l = open<menu_load_handler_t>(MENU_LOAD);
  EXPECT_TRUE(key(l, UI_KEY_ESCAPE));
  EXPECT_NE(shown_menu(), nullptr);
}

// The in-game menu: Enter on the quit question is the middle button
// ("exit"), yes quits; 666 shows in a preview only.
TEST_F(saves_windows_test, the_in_game_menu_quits_or_returns_and_offers_the_editor_in_a_preview) {
  noted_commands_t cmds({"quit", "exit", "game_menu"});
  struct {
    int button;  // 0: Enter
    const char* command;
  } cases[] = {{0, "exit"}, {10, "quit"}, {30, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    commands_run().clear();
    game_world();
    c_item_t* w = nullptr;
    menu_game_handler_t* h = open<menu_game_handler_t>(MENU_GAME, &w);
    ASSERT_NE(h, nullptr);
    EXPECT_FALSE(view(w, 666)->visible);
    EXPECT_FALSE(click(h, 60));
    EXPECT_TRUE(h->quit_waiting);
    frames(1);
    if (c.button == 0) {
      ui_act_param_t p;
      p.word = UI_KEY_ENTER;
      // Enter is sent to the box itself, and the result must be "exit", the same as pressing the
      // middle button.
      box()->handle(box()->get_window(), UI_ACT_KEY_UP, &p);
    } else {
      answer(c.button);
    }
    frames(1);
    EXPECT_FALSE(h->quit_waiting);
    EXPECT_EQ(commands_run(), c.command ? std::vector<std::string>{c.command} : std::vector<std::string>{});
    EXPECT_TRUE(click(h, 666));
    // The press is accepted, but the count stays what the quit question left: 1 after "exit" or
    // "quit", 0 after no.
    EXPECT_EQ(commands_run().size(), c.command ? 1u : 0u) << "666 does nothing outside a preview";
  }
  game_world(WORLD_PREVIEW);
  c_item_t* w = nullptr;
  menu_game_handler_t* h = open<menu_game_handler_t>(MENU_GAME, &w);
  EXPECT_TRUE(view(w, 666)->visible);
  commands_run().clear();
  EXPECT_TRUE(click(h, 666));
  EXPECT_FALSE(key(h, UI_KEY_ESCAPE)) << "the release of the key that opened the menu";
  ui_act_param_t p;
  p.word = UI_KEY_ESCAPE;
  // The key's release was ignored just above; a fresh press is what closes the menu, and it adds
  // "game_menu" after the "exit" from button 666.
  EXPECT_TRUE(h->handle(h->get_window(), UI_ACT_KEY_DOWN, &p));
  EXPECT_EQ(commands_run(), (std::vector<std::string>{"exit", "game_menu"}));
}

}  // namespace
