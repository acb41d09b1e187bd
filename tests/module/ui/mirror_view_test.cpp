// The mirror views: each renders the world again from its camera mode of the
// player's truck with mirror_pass set, and gives both back afterwards.
#include <algorithm>
#include <regex>

#include "doubles/singletons.h"
#include "module/frame/frame_fixture.h"
#include "ui/ui_classes.h"
#include "ui/ui_mirror.h"
#include "vx/ui.h"
#include "vx/zml.h"

namespace {

// Tests build a world with world() and a window with mirrors(), draw a frame, then check either
// the double truck's own log or the recorded graphics calls.
class mirror_view_test : public frame_test {
 protected:
  void SetUp() override {
    frame_test::SetUp();
    // Static, so the record keeps one address that stays valid after SetUp returns.
    static const entity_reg_t truck = class_record<double_player_truck_t>("test.player_truck", 0);
    ASSERT_TRUE(entity_register(&truck));
    ASSERT_TRUE(entity_register(&ui_mirror_record));
    zml_init();
    ASSERT_TRUE(ui_init());
    set_client_ui_calls(nullptr);
    // The script names the class registered above, which is what lets world() cast the avatar to
    // the double.
    put("/scripts/test/truck.esc", "def test.player_truck { name:\"truck\" }\n");
    put("/scripts/game/game.esc", "def game.ctrl {\n name:\"game\"\n def test.environment { name:\"environment\" }\n}\n");
  }
  void TearDown() override {
    // The reverse of the order in SetUp: the interface goes down while the markup it was started
    // on is still up.
    ui_shutdown();
    zml_shutdown();
    frame_test::TearDown();
  }
  // A game world with the double truck (in camera mode 5) as its avatar.
  double_player_truck_t* world(bool with_truck = true) {
    game_bridge_t* b = new_bridge();
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and so do
    // not fit a function that returns one. Callers assert on the pointer instead.
    EXPECT_TRUE(b->spawn_game_bridge("road", WORLD_GAME));
    client->bridge = b;
    // The bridge is already with the client here, so null means a world without a truck, not the
    // lack of a world.
    if (!with_truck) return nullptr;
    EXPECT_TRUE(b->spawn_avatar("/scripts/test/truck.esc"));
    auto* t = dynamic_cast<double_player_truck_t*>(entity_of_item(b->registry->avatar));
    // Mode 5 is none of the mirrors' modes (12, 13 and 14), so a mode that was not given back
    // shows up in the checks.
    if (t) t->camera_mode = 5;
    return t;
  }
  c_item_t* mirrors(const std::string& views) {
    put("/ui/mirrors.esc", "def ui.window {\n name:\"mirrors\"\n" + views + "}\n");
    c_item_t* w = ui_winsert("hud", "mirrors", 0, "/ui/mirrors.esc", true);
    // A window that could not be inserted is passed on as null for the caller's ASSERT.
    if (w) ui_wshow(w, 0);
    return w;
  }
  // What the truck was asked and saw during one frame.
  std::vector<std::string> frame_seen(double_player_truck_t* t) {
    // Emptied first, so the result holds this frame alone. Without a truck the frame is still
    // drawn and the result is empty.
    if (t) t->seen.clear();
    client->draw_frame(false);
    return t ? t->seen : std::vector<std::string>{};
  }
};

TEST_F(mirror_view_test, a_left_mirror_renders_in_mode_13_with_pass_2_and_gives_both_back) {
  double_player_truck_t* t = world();
  ASSERT_TRUE(t);
  ASSERT_TRUE(mirrors(" def ui.comp.mirror { id:1 rect:\"300 500 600 500\" mirror_type:\"left\" }\n"));
  const std::vector<std::string> seen = frame_seen(t);
  // The main view first, then the mirror's render of the world.
  const std::vector<std::string> want = {"mode 5 pass 0", "draw pass 0", "set 13", "mode 13 pass 2", "draw pass 2",
                                         "set 5"};
  EXPECT_EQ(seen, want);
  EXPECT_EQ(t->camera_mode, 5);
  EXPECT_EQ(mirror_pass, 0);
}

TEST_F(mirror_view_test, three_mirrors_render_one_after_another_each_giving_the_mode_back) {
  double_player_truck_t* t = world();
  ASSERT_TRUE(t);
  // The second mirror gives no mirror_type and is expected in mode 12 with pass 1, next to 13 with
  // 2 for left and 14 with 3 for right.
  ASSERT_TRUE(mirrors(" def ui.comp.mirror { id:1 rect:\"0 200 600 500\" mirror_type:\"left\" }\n"
                      " def ui.comp.mirror { id:2 rect:\"300 500 600 500\" }\n"
                      " def ui.comp.mirror { id:3 rect:\"600 800 600 500\" mirror_type:\"right\" }\n"));
  std::vector<std::string> sets, passes;
  // Entries that start with "set " go to one list and the rest to the other. This loses the order
  // between the two lists, which the test above checks for a single mirror.
  for (const std::string& s : frame_seen(t)) (s.rfind("set ", 0) == 0 ? sets : passes).push_back(s);
  EXPECT_EQ(sets, (std::vector<std::string>{"set 13", "set 5", "set 12", "set 5", "set 14", "set 5"}));
  EXPECT_EQ(passes, (std::vector<std::string>{"mode 5 pass 0", "draw pass 0", "mode 13 pass 2", "draw pass 2",
                                              "mode 12 pass 1", "draw pass 1", "mode 14 pass 3", "draw pass 3"}));
  EXPECT_EQ(t->camera_mode, 5);
}

TEST_F(mirror_view_test, a_hidden_mirror_renders_nothing) {
  double_player_truck_t* t = world();
  ASSERT_TRUE(t);
  ASSERT_TRUE(mirrors(" def ui.comp.mirror { id:1 rect:\"300 500 600 500\" visible:false }\n"));
  // No "set" entry at all: a hidden mirror does not touch the truck's mode, not even to put it
  // back.
  EXPECT_EQ(frame_seen(t), (std::vector<std::string>{"mode 5 pass 0", "draw pass 0"}));
  EXPECT_EQ(mirror_pass, 0);
}

TEST_F(mirror_view_test, without_a_world_or_a_truck_a_mirror_draws_nothing) {
  // The first round has no bridge, the second a bridge without an avatar. They run in this order
  // because the world made in the second stays with the client.
  for (bool with_world : {false, true}) {
    if (with_world) world(false);
    c_item_t* w = mirrors(" def ui.comp.mirror { id:1 rect:\"300 500 600 500\" mirror_type:\"right\" }\n");
    ASSERT_TRUE(w);
    gfx_rec_trace_clear();
    client->draw_frame(false);
    EXPECT_EQ(mirror_pass, 0);
    const std::vector<std::string> views = gfx_rec_trace_calls(gfx_rec_trace(), {"viewport"});
    // The golden test below finds the mirror's view by this same prefix, so a count of zero means
    // that the view was not opened.
    EXPECT_EQ(std::count_if(views.begin(), views.end(),
                            [](const std::string& l) { return l.rfind("viewport 8 18000 70", 0) == 0; }),
              0)
        << with_world;
    // The window goes before the next round inserts another of the same name.
    ui_wremove(w);
    client->draw_frame(false);
  }
}

TEST_F(mirror_view_test, the_mirror_draws_the_world_pass_in_its_own_view) {
  double_player_truck_t* t = world();
  ASSERT_TRUE(t);
  ASSERT_TRUE(mirrors(" def ui.comp.mirror { id:1 rect:\"300 500 600 500\" mirror_type:\"left\" }\n"));
  // Drawn before the trace is cleared, so work done once on a first draw stays out of the compared
  // lines.
  client->draw_frame(false);
  gfx_rec_trace_clear();
  client->draw_frame(false);
  std::vector<std::string> lines = gfx_rec_trace();
  // From the mirror's view to its end.
  auto from = std::find_if(lines.begin(), lines.end(),
                           [](const std::string& l) { return l.rfind("viewport 8 18000 70", 0) == 0; });
  ASSERT_NE(from, lines.end());
  // Starts one line before the viewport call, so a listed call leading into the view is compared
  // too.
  std::vector<std::string> pass(from - 1, lines.end());
  pass = gfx_rec_trace_calls(pass, {"viewport", "view_push", "view_pop", "render_queue", "matrix_load", "fog",
                                    "light", "clear", "proto"});
  // Object numbers depend on what was created earlier in the run, so "#12" and "#40" both become
  // "#" before the comparison.
  static const std::regex serial("#[0-9]+");
  for (std::string& l : pass) l = std::regex_replace(l, serial, "#");
  const std::string path = KV_SOURCE_DIR "/tests/module/ui/golden/mirror_world_pass.txt";
  // With the variable set, the file is written first and read back below, so that run compares the
  // trace with itself.
  if (std::getenv("KV_WRITE_GOLDEN")) {
    std::ofstream out(path);
    for (const std::string& l : pass) out << l << "\n";
  }
  std::vector<std::string> golden;
  std::ifstream in(path);
  for (std::string l; std::getline(in, l);) golden.push_back(l);
  EXPECT_EQ(gfx_rec_golden_diff(golden, pass), "");
}

}  // namespace
