/*
 * Checks how sets of key bindings, given as definition text, are laid over one another, written
 * back and searched. Most tests parse texts into pools, hand them to _inp_restore_bindings in the
 * order game, player, extra, and compare what the triggers then hold. The triggers are shared
 * state that lasts from call to call within a test, and each restore has to replace what the one
 * before it left. Whole states are compared as maps from trigger name to binding.
 */
#include "engine/def/binding_texts.h"
#include "engine/inp/inp_fixture.h"
#include "support/log_capture.h"

namespace {

using inp_fixture::inp_test;

// A copy of what a trigger holds, with no impulse written as an empty string, so it can still be
// compared after later calls have changed the trigger.
struct binding_t {
  std::string impulse, command;
  int flags;
  bool operator==(const binding_t& o) const { return impulse == o.impulse && command == o.command && flags == o.flags; }
};

// The name must belong to a trigger, since the null that an unknown name gives would be
// dereferenced here.
binding_t binding_of(const char* trigger) {
  inp_trigger_t* t = _inp_get_trigger_name(trigger);
  return {t->impulse ? t->impulse->name : "", t->command, t->command_flags};
}

// Every trigger's binding, by trigger name.
std::map<std::string, binding_t> all_bindings() {
  // Codes have gaps, so those without a trigger are passed over. Triggers with neither impulse nor
  // command are left out, which lets the map's size count the bound ones.
  std::map<std::string, binding_t> m;
  for (int code = 0; code < 400; ++code)
    if (inp_trigger_t* t = _inp_get_trigger_code(code))
      if (t->impulse || !t->command.empty()) m[t->name] = binding_of(t->name);
  return m;
}

// An entry with an empty impulse or command takes away what the game's set gives that trigger,
// while a trigger not named here keeps the game's binding.
const char user_text[] =
    "def impulses {\n"
    " def a { impulse:\"horn\" }\n"
    " def x { impulse:\"gearup\" }\n"
    " def l { impulse:\"\" }\n"
    " def key1 { impulse:\"camera6\" }\n"
    "}\n"
    "def commands {\n"
    " def f10 { command:\"\" }\n"
    " def f11 { command:\"quit\" }\n"
    "}\n";

TEST_F(inp_test, the_game_set_alone_gives_its_46_bindings) {
  auto game = pool(binding_texts::game);
  _inp_restore_bindings(game.get(), nullptr, nullptr);
  EXPECT_EQ(all_bindings().size(), 46u);
  EXPECT_EQ(binding_of("grave"), (binding_t{"", "ui t console:system_02", INP_CMD_PRIVILEGED}));
  EXPECT_EQ(binding_of("f10"), (binding_t{"", "screenshot", 0}));
  EXPECT_EQ(binding_of("key6"), (binding_t{"camera7", "", 0}));
}

TEST_F(inp_test, merged_bindings_override_by_trigger) {
  auto game = pool(binding_texts::game);
  auto voice = pool(binding_texts::voice);
  auto user = pool(user_text);
  // Each row holds one trigger's binding with the extra set and without it. For key1 the player's
  // camera6 is covered by vo_1 and shows again once the extra set is left out.
  struct {
    const char* trigger;
    binding_t with_voice, without;
  } cases[] = {
      {"a", {"horn", "", 0}, {"horn", "", 0}},          // the player's set over the game's
      {"x", {"gearup", "", 0}, {"gearup", "", 0}},      // a trigger the game does not bind
      {"l", {"", "", 0}, {"", "", 0}},                  // the player took it away
      {"z", {"geardown", "", 0}, {"geardown", "", 0}},  // untouched
      {"key1", {"vo_1", "", 0}, {"camera6", "", 0}},    // the extra set over both
      {"esc", {"vo_close", "", 0}, {"", "", 0}},        //
      {"f10", {"", "", 0}, {"", "", 0}},                // a command taken away
      {"f11", {"", "quit", 0}, {"", "quit", 0}},        //
      {"grave", {"", "ui t console:system_02", INP_CMD_PRIVILEGED}, {"", "ui t console:system_02", INP_CMD_PRIVILEGED}},
  };
  _inp_restore_bindings(game.get(), user.get(), voice.get());
  for (auto& c : cases) EXPECT_EQ(binding_of(c.trigger), c.with_voice) << c.trigger;
  // This restore follows one that had the extra set, so esc must come back empty and not keep
  // vo_close.
  _inp_restore_bindings(game.get(), user.get(), nullptr);
  for (auto& c : cases) EXPECT_EQ(binding_of(c.trigger), c.without) << c.trigger;
}

TEST_F(inp_test, store_then_restore_gives_the_same_bindings) {
  auto game = pool(binding_texts::game);
  auto voice = pool(binding_texts::voice);
  auto user = pool(user_text);
  _inp_restore_bindings(game.get(), user.get(), nullptr);
  // The player changes keys on the controls page.
  EXPECT_TRUE(_inp_bind_impulse(_inp_get_trigger_name("q"), _inp_get_impulse_name("wipers")));
  // Binding no impulse has to survive the store as well, or a binding in the game's set would
  // return on the next restore.
  EXPECT_TRUE(_inp_bind_impulse(_inp_get_trigger_name("w"), nullptr));
  EXPECT_TRUE(_inp_bind_impulse(_inp_get_trigger_name("a"), _inp_get_impulse_name("gearup")));
  EXPECT_TRUE(_inp_bind_command(_inp_get_trigger_name("f12"), "screenshot", 0));
  // Works by command text and not by key; the player's set had put this command on f11.
  inp_unbind_command("quit");
  // Taken before the privileged esc binding below, so the restored state matches only if that
  // binding was not stored.
  const auto want = all_bindings();
  // The program's own binding is not the player's.
  _inp_bind_command(_inp_get_trigger_name("esc"), "game_menu", INP_CMD_PRIVILEGED);

  // The store writes into the same pool the player's set was read from, and the next restore then
  // works from the stored entries.
  inp_store_bindings(user.get());
  _inp_restore_bindings(game.get(), user.get(), nullptr);
  EXPECT_EQ(all_bindings(), want);
  std::string stored;
  ASSERT_TRUE(user->write_text(stored));

  // Storing while the extra set covers keys keeps the player's entries of those keys.
  _inp_restore_bindings(game.get(), user.get(), voice.get());
  // At this point key1 holds vo_1 from the extra set. Storing that would lose the player's
  // camera6, so the text has to equal the earlier one.
  inp_store_bindings(user.get());
  std::string again;
  ASSERT_TRUE(user->write_text(again));
  EXPECT_EQ(again, stored);
  _inp_restore_bindings(game.get(), user.get(), nullptr);
  EXPECT_EQ(all_bindings(), want);
}

TEST_F(inp_test, unknown_names_in_a_set_are_skipped) {
  auto bad =
      pool("def impulses { def nokey { impulse:\"horn\" } def h { impulse:\"fly\" } def b { impulse:\"horn\" } }");
  // Made before the restore, whose messages it has to catch.
  log_capture_t log;
  _inp_restore_bindings(bad.get(), nullptr, nullptr);
  EXPECT_TRUE(log.contains("[inp] Unknown trigger 'nokey' in bindings"));
  EXPECT_TRUE(log.contains("[inp] Unknown impulse 'fly' in bindings"));
  // Of the three entries only b names both a known trigger and a known impulse, and the two bad
  // ones do not stop it from being bound.
  EXPECT_EQ(all_bindings().size(), 1u);
}

TEST_F(inp_test, searches_walk_the_triggers_in_code_order) {
  inp_impulse_t* horn = _inp_get_impulse_name("horn");
  // Bound in another order than their codes: f5 63, b 48, h 35.
  for (const char* t : {"f5", "b", "h"}) _inp_bind_impulse(_inp_get_trigger_name(t), horn);
  for (const char* t : {"f7", "c"}) _inp_bind_command(_inp_get_trigger_name(t), "pause", 0);
  std::vector<std::string> imp, cmd;
  // Null starts a search at the lowest code, and passing the last find continues after it until
  // null comes back.
  for (inp_trigger_t* t = _inp_search_trigger_impulse(horn, nullptr); t; t = _inp_search_trigger_impulse(horn, t))
    imp.push_back(t->name);
  // The first call spells the command in capitals and the later ones do not, so the match has to
  // ignore case.
  for (inp_trigger_t* t = _inp_search_trigger_command("PAUSE", nullptr); t; t = _inp_search_trigger_command("pause", t))
    cmd.push_back(t->name);
  EXPECT_EQ(imp, (std::vector<std::string>{"h", "b", "f5"}));
  EXPECT_EQ(cmd, (std::vector<std::string>{"c", "f7"}));
  _inp_unbind_impulse(horn);
  inp_unbind_command("pause");
  EXPECT_EQ(_inp_search_trigger_impulse(horn, nullptr), nullptr);
  EXPECT_EQ(_inp_search_trigger_command("pause", nullptr), nullptr);
}

TEST_F(inp_test, trigger_codes_and_names) {
  struct {
    int code;
    const char* name;
  } cases[] = {{1, "esc"},         {2, "key1"},        {28, "enter"},         {41, "grave"},     {57, "space"},
               {59, "f1"},         {68, "f10"},        {74, "numminus"},      {156, "numenter"}, {197, "pause"},
               {199, "home"},      {200, "uarrow"},    {209, "pgdn"},         {262, "mouse1"},   {263, "mouse2"},
               {280, "mouseleft"}, {283, "mousedown"}, {284, "mousewheelup"}, {293, "joy1"},     {296, "joy4"},
               {323, "joystick0"}};
  for (auto& c : cases) {
    ASSERT_NE(_inp_get_trigger_code(c.code), nullptr) << c.code;
    EXPECT_STREQ(_inp_get_trigger_code(c.code)->name, c.name);
    EXPECT_EQ(_inp_get_trigger_name(c.name), _inp_get_trigger_code(c.code));
  }
  // Names are matched without regard to case.
  EXPECT_EQ(_inp_get_trigger_name("ESC"), _inp_get_trigger_code(1));
  // A gap in the codes, just below joystick0 at 323.
  EXPECT_EQ(_inp_get_trigger_code(322), nullptr);
  EXPECT_EQ(_inp_get_trigger_name("nokey"), nullptr);
  // A null trigger, as an unknown name gives, is refused with false, so lookups can be passed
  // straight in.
  EXPECT_FALSE(_inp_bind_impulse(nullptr, _inp_get_impulse_name("horn")));
}

}  // namespace
