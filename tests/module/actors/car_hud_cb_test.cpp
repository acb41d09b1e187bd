// The CB radio over the sample HUD window, its neighbours (the economy's
// names, the traffic's partner, the weather) faked: the voice lines, a
// driver's call and its cooldown, the question menu on the number keys with
// its key bindings, and the partner's answers.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "actors/car_hud.h"
#include "base/economy_records.h"
#include "frame/key_bindings.h"
#include "module/ui/ui_kit.h"
#include "support/log_capture.h"
#include "ui/ui_common.h"
#include "ui/ui_gauge.h"
#include "vx/inp.h"

namespace {

namespace fs = std::filesystem;

// The radio's neighbours: names and pictures from the driver's record name,
// the player's voice, a partner on the road or none, the weather there.
class fake_cb_world_t : public cb_radio_world_t {
 public:
  // A null driver stands for the player and is named "Me". The tests tell who spoke by the "Bob: "
  // or "Me: " at the start of a line.
  void driver_name(const driver_t* d, char* name, size_t name_size, char* image, size_t image_size) override {
    std::snprintf(name, name_size, "%s", d ? d->name : "Me");
    if (image_size) std::snprintf(image, image_size, "face_%s.mat", d ? d->name : "me");
  }
  int32_t player_voice() override { return 2; }
  // The position is filled in even when no partner is on the road; a null on_road is what makes a
  // question go unanswered.
  driver_t* partner(float position[3]) override {
    for (int k = 0; k < 3; ++k) position[k] = at[k];
    asked_at = true;
    return on_road;
  }
  int weather_at(const float*) override { return weather; }
  driver_t* on_road = nullptr;
  float at[3] = {1, 2, 3};
  bool asked_at = false;
  int weather = 0;
};

// Impulse codes of the number keys: key k is VO_1 + k - 1, so key 6 is 175.
enum : int { VO_1 = 170, VO_CLOSE = 177 };

class cb_radio_test : public ui_kit_test {
 protected:
  void SetUp() override {
    for (const char* dir : {"fonts", "materials/2d", "textures/2d", "defs/ui", "materials/ui/hud"})
      for (const auto& e : fs::directory_iterator(fs::path(KV_SOURCE_DIR "/data") / dir))
        sample(std::string(dir) + "/" + e.path().filename().string());
    sample("ui/ghud.esc");
    sample("materials/ui/white.mat");
    // Each line's text names its entry and number.
    for (int page = 0; page < CB_PAGES; ++page)
      for (int key = 0; key < CB_KEYS; ++key) {
        const std::string name = cb_menu_name(page, key);
        // Ten files are written for each entry that has a name, even where the table wants fewer;
        // an empty name marks a page and key without lines.
        for (int i = 0; !name.empty() && i < 10; ++i)
          put("defs/voices/" + name + "_" + std::to_string(i) + ".def",
              "def voice {\n text:\"" + name + " " + std::to_string(i) + "\"\n voice:\"" + name + ".ogg\"\n}\n");
      }
    ui_kit_test::SetUp();
    ASSERT_TRUE(entity_register(&ui_gauge_record));
    // Static, because the registration is handed its address and the variable has to outlive
    // SetUp.
    static cvar_t cb_enabled = {"g_cb_enabled", "1", CVAR_INT, 0, 0, nullptr, nullptr, nullptr, false};
    vxapi::_cvar_register_variable(&cb_enabled, 0);
    // Set explicitly since the variable outlives a single test: a 0 from the test with the radio
    // off could otherwise carry over when the tests share a process.
    set_cb("1");
    vxapi::inp_init_input(game_impulses);
    create_key_binding_sets();
    w = ui_winsert("game1", "hud", 4, "/ui/ghud.esc", true);
    ASSERT_NE(w, nullptr);
    ui_wshow(w, 0);
    hud.attach(w);
    auto fake = std::make_unique<fake_cb_world_t>();
    world = fake.get();
    // The HUD takes ownership of the fake; the raw pointer in world stays usable for as long as
    // the HUD keeps it. The swap comes after attach and before any frame is run.
    hud.cb_world_ = std::move(fake);
    car_hud_t::load_voices();
    std::snprintf(partner.name, sizeof partner.name, "Bob");
    partner.voice = 3;
  }
  void TearDown() override {
    hud.release_voice_sound();
    free_key_binding_sets();
    cb_menu_table_free();
    ui_kit_test::TearDown();
  }
  static void set_cb(const char* v) { vxapi::cmd_execute((std::string("set g_cb_enabled ") + v).c_str()); }
  // New lines enter at the highest index and push the others down. A slot never written holds "|",
  // which is how tests see that nothing was said.
  std::string last_line() const { return hud.message_lines[car_hud_t::MESSAGE_LINES - 1]; }
  bool visible(int id) {
    ui_view_t* v = view(w, id);
    return v && v->is_visible();
  }
  // One frame of dt with the number key k (1..6) pressed, 0 for none.
  void frame(float dt, int k = 0) {
    if (k) {
      // The engine's input frame first, so the press below is this frame's.
      vxapi::inp_impulse_is_activated(VO_CLOSE);
      inp_impulse_t* i = vxapi::_inp_get_impulse_code(VO_1 + k - 1);
      ASSERT_NE(i, nullptr);
      // The press is written straight into the impulse and taken back after the update, so the HUD
      // sees the key for one frame only. Left set, it would also act on the page that the first
      // press opened.
      i->fired = true;
      i->value = 1.0f;
    }
    hud.update(dt);
    if (k) {
      inp_impulse_t* i = vxapi::_inp_get_impulse_code(VO_1 + k - 1);
      i->fired = false;
      i->value = 0.0f;
    }
  }
  // A call from the partner, tried until the 0.6 chance lets one through.
  void partner_calls() {
    // With a 0.6 chance a try, all 200 failing has a probability of 0.4 to the 200th, so the
    // assertion below does not fail by bad luck.
    for (int tries = 0; tries < 200 && hud.question == 0; ++tries) hud.cb_driver_chatter(&partner);
    ASSERT_NE(hud.question, 0);
  }
  static std::string esc_command() {
    inp_trigger_t* t = vxapi::_inp_get_trigger_name("esc");
    return t ? t->command : "(no esc)";
  }
  static std::string esc_impulse() {
    inp_trigger_t* t = vxapi::_inp_get_trigger_name("esc");
    return t && t->impulse ? t->impulse->name : "";
  }

  car_hud_t hud;
  c_item_t* w = nullptr;
  fake_cb_world_t* world = nullptr;
  driver_t partner;
};

TEST_F(cb_radio_test, the_voice_lines_load_and_a_missing_file_is_named_and_left_empty) {
  EXPECT_STREQ(cb_menu_table[1][0].lines[4].data(), "weather_ask 4");
  EXPECT_STREQ(cb_menu_table[6][0].sounds[9].data(), "gen_comment.ogg");
  EXPECT_EQ(cb_menu_table[0][0].count, 0);
  // Ten files exist for this entry but the table holds three: the count comes from the table, not
  // from the files found.
  EXPECT_EQ(cb_menu_table[7][0].count, 3);
  fs::remove(tree.base() + "/defs/voices/crazy_reply_1.def");
  cb_menu_table_free();
  cb_menu_table_create();
  log_capture_t log;
  car_hud_t::load_voices();
  EXPECT_TRUE(log.contains("Unable to load def /defs/voices/crazy_reply_1.def"));
  EXPECT_STREQ(cb_menu_table[7][0].lines[1].data(), "");
  EXPECT_STREQ(cb_menu_table[7][0].lines[2].data(), "crazy_reply 2");
}

TEST_F(cb_radio_test, a_line_is_posted_with_the_speakers_name_and_a_voice_outside_the_four_speaks_from_the_first) {
  char text[128], path[128];
  // The last two arguments are the voice and a line to leave out, -1 for none. Voice 7 falls back
  // to the first folder, female1, while 3 is within range and gives male2. An entry without lines
  // returns -1.
  const int32_t i = cb_menu_table[5][0].pick_line(text, sizeof text, path, sizeof path, 7, -1);
  ASSERT_GE(i, 0);
  EXPECT_EQ(std::string(path), "/sounds/voices/female1/gen_reply.ogg");
  EXPECT_EQ(cb_menu_table[5][0].pick_line(text, sizeof text, path, sizeof path, 3, -1) >= 0, true);
  EXPECT_EQ(std::string(path), "/sounds/voices/male2/gen_reply.ogg");
  EXPECT_EQ(cb_menu_table[0][0].pick_line(text, sizeof text, path, sizeof path, 0, -1), -1);
  // An excluded line gives way to the next.
  for (int k = 0; k < 50; ++k) EXPECT_NE(cb_menu_table[6][0].pick_line(text, 128, path, 128, 0, 4), 4);

  // cb_say returns the index it picked, which has to match the number in the posted text. Speaking
  // also sets bit 8 in the driver's flags; the cooldown test uses that bit to show that a second
  // driver stayed silent.
  const int32_t said = hud.cb_say(cb_menu_table[5][0], &partner, -1);
  EXPECT_EQ(last_line(), "Bob: gen_reply " + std::to_string(said));
  EXPECT_TRUE(partner.flags & 8);
  hud.cb_say(cb_menu_table[5][0], nullptr, -1);
  EXPECT_EQ(last_line().rfind("Me: gen_reply ", 0), 0u);
}

TEST_F(cb_radio_test, with_the_cb_off_no_driver_ever_calls) {
  set_cb("0");
  for (int k = 0; k < 100; ++k) hud.cb_driver_chatter(&partner);
  EXPECT_EQ(hud.question, 0);
  EXPECT_FALSE(visible(530));
  EXPECT_EQ(last_line(), "|");
}

TEST_F(cb_radio_test, a_call_shows_the_driver_and_a_second_one_10_s_later_cannot_call) {
  partner_calls();
  EXPECT_TRUE(visible(530));
  EXPECT_EQ(view<ui_common_text_t>(w, 532)->value, "Bob");
  EXPECT_EQ(hud.cb_exchange_timer, 20.0f);
  const std::string asked = last_line();
  EXPECT_EQ(asked.rfind("Bob: ", 0), 0u);
  // 100 frames of 0.1 s make 10 s, half of the exchange. The second loop adds 10.1 s; its extra
  // frame makes up for rounding in the summed steps.
  for (int k = 0; k < 100; ++k) frame(0.1f);
  driver_t second;
  std::snprintf(second.name, sizeof second.name, "Ann");
  for (int k = 0; k < 100; ++k) hud.cb_driver_chatter(&second);
  EXPECT_EQ(last_line(), asked);
  EXPECT_FALSE(second.flags & 8);
  // The exchange ran out after 20 s and took the picture with it.
  for (int k = 0; k < 101; ++k) frame(0.1f);
  EXPECT_EQ(hud.question, 0);
  EXPECT_FALSE(visible(530));
  EXPECT_EQ(hud.chatter_cooldown, 0.0f);
}

TEST_F(cb_radio_test, an_answer_from_the_wrong_page_gets_a_crazy_reply) {
  world->on_road = &partner;
  // The question is picked at random, so calls are repeated until number 1 comes up. Question and
  // cooldown are cleared each time, as either would block the next call.
  for (int tries = 0; tries < 500 && hud.question != 1; ++tries) {
    hud.question = 0;
    hud.chatter_cooldown = 0.0f;
    hud.cb_driver_chatter(&partner);
  }
  ASSERT_EQ(hud.question, 1);
  hud.cb_question_menu(true);
  frame(0.1f, 4);  // the traffic answers
  EXPECT_TRUE(hud.cb_menu_open);
  // Key 4 only opened a page, so the menu was still open; key 2 picks a line there, speaks it and
  // closes the menu. Traffic does not answer question 1, hence the crazy reply.
  frame(0.1f, 2);
  EXPECT_FALSE(hud.cb_menu_open);
  EXPECT_EQ(last_line().rfind("Me: traffic_answ_light ", 0), 0u);
  for (int k = 0; k < 60 && last_line().rfind("Bob:", 0) != 0; ++k) frame(0.1f);
  EXPECT_EQ(last_line().rfind("Bob: crazy_reply ", 0), 0u);
  EXPECT_EQ(hud.question, 0);
}

TEST_F(cb_radio_test, a_weather_question_with_snow_at_the_partner_is_answered_within_5_s_of_the_players_line) {
  world->on_road = &partner;
  world->weather = -1;
  hud.cb_question_menu(true);
  frame(0.1f, 1);
  EXPECT_FALSE(hud.cb_menu_open);
  EXPECT_EQ(last_line().rfind("Me: weather_ask ", 0), 0u);
  float waited = 0.0f;
  while (waited < 10.0f && last_line().rfind("Bob:", 0) != 0) {
    frame(0.1f);
    waited += 0.1f;
  }
  EXPECT_EQ(last_line().rfind("Bob: weather_answ_snow ", 0), 0u);
  // 5 s for the longest delay, one frame of 0.1 s in which the answer is noticed, and a little for
  // rounding.
  EXPECT_LE(waited, 5.15f);
  EXPECT_TRUE(visible(530));
  EXPECT_EQ(hud.action, 0);
}

TEST_F(cb_radio_test, without_a_partner_a_question_stays_unanswered_until_its_time_runs_out) {
  hud.cb_question_menu(true);
  frame(0.1f, 3);
  EXPECT_EQ(last_line().rfind("Me: traffic_ask ", 0), 0u);
  // 15 s pass with on_road null. The player's own line must still be the newest, and the pending
  // action must be cleared even though no one answered.
  for (int k = 0; k < 150; ++k) frame(0.1f);
  EXPECT_EQ(last_line().rfind("Me: traffic_ask ", 0), 0u);
  EXPECT_EQ(hud.action, 0);
}

TEST_F(cb_radio_test, a_comment_is_answered_half_the_time_with_another_line) {
  world->on_road = &partner;
  int answered = 0;
  const int rounds = 200;
  for (int r = 0; r < rounds; ++r) {
    hud.cb_question_menu(true);
    frame(0.1f, 6);
    const int32_t mine = hud.comment_index;
    ASSERT_GE(mine, 0);
    ASSERT_EQ(last_line(), "Me: gen_comment " + std::to_string(mine));
    // 6 s covers the longest delay of an answer, so a round that is still silent by then counts as
    // unanswered.
    for (int k = 0; k < 60; ++k) frame(0.1f);
    if (last_line().rfind("Bob: gen_comment ", 0) == 0) {
      ++answered;
      // 17 is the length of "Bob: gen_comment ", so the number that follows is read. It must
      // differ from the player's, whose index is left out of the pick.
      EXPECT_NE(std::atoi(last_line().c_str() + 17), mine);
    }
    EXPECT_EQ(hud.comment_index, -1);
  }
  // Bounds of 50 and 150 around the expected 100. The standard deviation for 200 even chances is
  // about 7, so chance alone hardly ever leaves this range.
  EXPECT_GT(answered, rounds / 4);
  EXPECT_LT(answered, rounds * 3 / 4);
}

TEST_F(cb_radio_test, keys_2_then_5_say_nothing_and_keep_the_menu_open) {
  hud.cb_question_menu(true);
  frame(0.1f, 2);
  // Key 2 opened page 2, where key 5 has no entry. The key is ignored: no line is posted, the page
  // stays and the menu remains open.
  frame(0.1f, 5);
  frame(0.1f);
  EXPECT_TRUE(hud.cb_menu_open);
  EXPECT_EQ(hud.cb_menu_page, 2);
  EXPECT_EQ(last_line(), "|");
  EXPECT_TRUE(visible(540));
}

TEST_F(cb_radio_test, escape_closes_the_open_menu_instead_of_the_game_menu_and_opens_it_again_after) {
  hud.cb_question_menu(false);
  EXPECT_EQ(esc_command(), "game_menu");
  hud.cb_question_menu(true);
  // While the menu is open the esc trigger carries an impulse in place of its command. Closing has
  // to bring the command back, or the game menu could no longer be reached with that key.
  EXPECT_EQ(esc_command(), "");
  EXPECT_EQ(esc_impulse(), "vo_close");
  EXPECT_TRUE(visible(540));
  hud.cb_question_menu(false);
  EXPECT_EQ(esc_command(), "game_menu");
  EXPECT_FALSE(visible(540));
}

}  // namespace
