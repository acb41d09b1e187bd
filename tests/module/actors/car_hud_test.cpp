// The driving HUD over the sample window script "/ui/ghud.esc" with the real
// components: gear, rpm, prestige, lamps, centre text and damage; the
// message list with its slide; fatigue and the pause sign.
#include <cmath>
#include <filesystem>

#include "actors/car_hud.h"
#include "module/ui/ui_kit.h"
#include "ui/ui_button.h"
#include "ui/ui_common.h"
#include "ui/ui_gauge.h"
#include "ui/ui_text.h"
#include "vx/zml.h"

namespace {

namespace fs = std::filesystem;

class car_hud_test : public ui_kit_test {
 protected:
  void SetUp() override {
    for (const char* dir : {"fonts", "materials/2d", "textures/2d", "defs/ui", "materials/ui/hud"})
      for (const auto& e : fs::directory_iterator(fs::path(KV_SOURCE_DIR "/data") / dir))
        sample(std::string(dir) + "/" + e.path().filename().string());
    sample("ui/ghud.esc");
    sample("materials/ui/white.mat");
    ui_kit_test::SetUp();
    ASSERT_TRUE(entity_register(&ui_gauge_record));
    w = ui_winsert("game1", "hud", 4, "/ui/ghud.esc", true);
    ASSERT_NE(w, nullptr);
    ui_wshow(w, 0);
    hud.attach(w);
  }
  std::string value(int id) {
    auto* t = view<ui_common_text_t>(w, id);
    return t ? t->value : "(missing " + std::to_string(id) + ")";
  }
  std::string text(int id) {
    auto* t = view<ui_text_t>(w, id);
    return t ? t->text : "(missing " + std::to_string(id) + ")";
  }
  bool visible(int id) {
    ui_view_t* v = view(w, id);
    return v && v->is_visible();
  }
  void steps(int n, float dt) {
    for (int i = 0; i < n; ++i) hud.update(dt);
  }

  car_hud_t hud;
  c_item_t* w = nullptr;
};

TEST_F(car_hud_test, the_window_holds_every_element_and_starts_with_its_panels_hidden) {
  for (int id : {10, 15, 20, 21, 100, 110, 120, 140, 150, 155, 160, 170, 180, 190, 200, 210, 215, 220, 225, 230, 500,
                 510, 520, 530, 531, 532, 540, 541, 600, 601, 602, 603, 700, 701, 702, 703, 704, 705, 706, 1000})
    EXPECT_NE(view(w, id), nullptr) << id;
  for (int id : {100, 110, 120, 160, 170}) EXPECT_NE(view<ui_gauge_t>(w, id), nullptr) << id;
  for (int id : {140, 200, 532, 541, 601, 602, 603, 700, 701, 702, 703, 704, 706})
    EXPECT_NE(view<ui_common_text_t>(w, id), nullptr) << id;
  for (int id : {210, 215, 220, 225, 230}) EXPECT_NE(view<ui_button_t>(w, id), nullptr) << id;
  for (int id : {530, 500, 510, 1000, 600, 705, 520, 540, 190, 20, 180, 155, 21}) EXPECT_FALSE(visible(id)) << id;
  EXPECT_TRUE(visible(10));
  EXPECT_NE(hud.message_rect[2], hud.message_rect[3]) << "the message rectangle is kept";
}

TEST_F(car_hud_test, gear_rpm_prestige_and_damage_texts) {
  for (auto [gear, shown] : {std::pair{-1, "R"}, {0, "N"}, {12, "12"}}) {
    hud.set_gear(gear);
    EXPECT_EQ(value(140), shown);
    EXPECT_EQ(value(200), shown);
  }
  auto* rpm = view<ui_gauge_t>(w, 120);
  ASSERT_NE(rpm, nullptr);
  for (auto [in, out] : {std::pair{0.5f, 0.0f}, {200.0f, 300.0f}, {2000.0f, 2000.0f}}) {
    hud.set_rpm(in, true);
    EXPECT_EQ(rpm->value, out) << in;
  }
  const struct {
    int prestige;
    const char *span, *number;
  } cases[] = {{24, "left=0 right=0.25", "<color value=ffffffff>24"},
               {49, "left=0.25 right=0.5", "<color value=ffffffff>49"},
               {50, "left=0.5 right=0.75", "<color value=ff000000>50"},
               {150, "left=0.75 right=1", "<color value=ff000000>150"}};
  for (const auto& c : cases) {
    hud.set_prestige(c.prestige, true);
    EXPECT_NE(value(702).find(c.span), std::string::npos) << c.prestige << " " << value(702);
    EXPECT_EQ(value(706), c.number);
    EXPECT_TRUE(visible(706));
  }
  hud.set_damage(0.0f);
  EXPECT_NE(value(703).find("top=0.860000"), std::string::npos) << value(703);
  hud.set_damage(1.0f);
  EXPECT_NE(value(703).find("top=0.160000"), std::string::npos) << value(703);
}

TEST_F(car_hud_test, set_lights_changes_the_buttons_once_per_change) {
  auto* left = view<ui_button_t>(w, 210);
  auto* head = view<ui_button_t>(w, 220);
  ASSERT_TRUE(left && head);
  hud.set_lights(8 | 1);
  EXPECT_TRUE(left->is_checked());
  EXPECT_TRUE(head->is_checked());
  left->set_checked(false);
  hud.set_lights(8 | 1);
  EXPECT_FALSE(left->is_checked()) << "the same bits again change nothing";
  hud.set_lights(8 | 1 | 32);
  EXPECT_TRUE(left->is_checked());
  EXPECT_FALSE(head->is_active()) << "high beams: the headlight button is inactive";
}

TEST_F(car_hud_test, a_centre_text_blinks_for_10_s_and_refuses_another_meanwhile) {
  hud.show_center_text("first");
  EXPECT_NE(text(20).find("first"), std::string::npos);
  EXPECT_TRUE(visible(20));
  hud.show_center_text("second");
  EXPECT_EQ(text(20).find("second"), std::string::npos) << "refused while the first runs";
  std::string blink;
  for (int i = 0; i < 20; ++i) {
    hud.update(0.25f);
    blink += visible(20) ? '1' : '.';
  }
  EXPECT_EQ(blink.substr(0, 8), "..11..11") << "1 Hz";
  steps(21, 0.25f);
  EXPECT_FALSE(visible(20));
  hud.show_center_text("third");
  EXPECT_NE(text(20).find("third"), std::string::npos);
  hud.show_center_text(nullptr);
  EXPECT_FALSE(visible(20));
}

TEST_F(car_hud_test, six_messages_keep_the_last_five_and_a_colour_tag_lasts_while_the_line_is_newest) {
  for (int i = 1; i <= 6; ++i) hud.add_message(("m" + std::to_string(i)).c_str(), false);
  EXPECT_STREQ(hud.message_lines[0], "m2");
  EXPECT_STREQ(hud.message_lines[4], "m6");
  EXPECT_NE(text(150).find("<color value=ffffffff>m6<br>"), std::string::npos) << text(150);
  EXPECT_NE(text(150).find("<color value=ff505050>m2<br>"), std::string::npos) << text(150);
  hud.add_message("<color value=FF0000FF>red", false);
  EXPECT_STREQ(hud.message_lines[4], "<color value=FF0000FF>red");
  hud.add_message("next", false);
  EXPECT_STREQ(hud.message_lines[3], "red");
  // A malformed tag stays text rather than eating the message.
  hud.add_message("<color value=FF>keep", false);
  hud.add_message("after", false);
  EXPECT_STREQ(hud.message_lines[3], "<color value=FF>keep");
}

TEST_F(car_hud_test, too_low_a_message_element_shows_only_the_newest_lines_that_fit) {
  auto* t = view<ui_text_t>(w, 150);
  ASSERT_NE(t, nullptr);
  for (int i = 1; i <= 5; ++i) hud.add_message(("line" + std::to_string(i)).c_str(), false);
  ASSERT_NE(text(150).find("line1"), std::string::npos) << "all five fit the sample element";
  ui_rect_t b;
  ASSERT_TRUE(zml_get_bounds("<font @@__fnt_mid@@>x<br>", &b));
  const float line = std::fabs(b.y0 - b.y1);
  t->rect.y1 = t->rect.y0 - 2.5f * line;
  hud.render_messages();
  EXPECT_EQ(text(150).find("line3"), std::string::npos) << text(150);
  EXPECT_NE(text(150).find("<color value=ffb0b0b0>line4<br>"), std::string::npos) << text(150);
  EXPECT_NE(text(150).find("<color value=ffffffff>line5<br>"), std::string::npos) << text(150);
}

TEST_F(car_hud_test, the_panel_slides_in_in_half_a_second_and_out_10_s_after_the_last_message) {
  auto* panel = view(w, 155);
  ASSERT_NE(panel, nullptr);
  const float home = panel->rect.y1;
  hud.add_message("one", true);
  EXPECT_TRUE(visible(155));
  EXPECT_NEAR(panel->rect.y1, -97.0f, 0.01f);
  steps(5, 0.1f);
  EXPECT_NEAR(panel->rect.y1, 0.0f, 0.01f) << "in after 0.5 s";
  steps(94, 0.1f);
  EXPECT_TRUE(visible(155));
  steps(2, 0.1f);
  EXPECT_LT(hud.panel_slide, 0.0f) << "sliding out 10 s after";
  steps(2, 0.1f);
  hud.add_message("two", false);
  EXPECT_GT(hud.panel_slide, 0.0f) << "a message during the slide-out reverses it";
  steps(6, 0.1f);
  EXPECT_EQ(hud.panel_slide, 0.0f);
  EXPECT_TRUE(visible(155));
  steps(101, 0.1f);
  steps(6, 0.1f);
  EXPECT_FALSE(visible(155));
  (void)home;
}

TEST_F(car_hud_test, fatigue_closes_the_eye_in_steps_then_falls_asleep_once) {
  const struct {
    float fatigue;
    int level;
  } cases[] = {{0.6f, 1}, {0.7f, 2}, {0.9f, 3}};
  for (const auto& c : cases) {
    hud.set_fatigue(c.fatigue);
    EXPECT_EQ(hud.eye_level_shown, c.level) << c.fatigue;
    EXPECT_NE(value(704).find("eye" + std::to_string(c.level) + ".mat"), std::string::npos);
  }
  EXPECT_FALSE(hud.falling_asleep);
  hud.set_fatigue(1.0f);
  EXPECT_TRUE(hud.falling_asleep);
  hud.set_fatigue(1.2f);
  const float awake = hud.asleep_timer;
  EXPECT_GE(awake, 15.0f);
  EXPECT_LE(awake, 50.0f);
  hud.set_fatigue(1.3f);
  EXPECT_EQ(hud.asleep_timer, awake) << "not started again";
  hud.camera_mode = 15;
  steps(10, 0.1f);
  EXPECT_EQ(hud.asleep_timer, awake) << "camera 15 freezes it";
  hud.camera_mode = 3;
  steps(static_cast<int>(awake / 0.1f) + 2, 0.1f);
  EXPECT_TRUE(visible(705)) << "asleep under the overlay";
  hud.set_fatigue(0.4f);
  EXPECT_FALSE(hud.falling_asleep);
  EXPECT_FALSE(visible(705));
  EXPECT_EQ(hud.eye_level_shown, 0);
}

TEST_F(car_hud_test, the_pause_sign_blinks_with_a_period_of_one_second) {
  hud.show_pause(true);
  EXPECT_TRUE(visible(21));
  std::string blink;
  for (int i = 0; i < 12; ++i) {
    hud.update_pause_blink(0.25f);
    blink += visible(21) ? '1' : '.';
  }
  EXPECT_EQ(blink.substr(0, 8), blink.substr(4, 8)) << blink;
  EXPECT_EQ(std::count(blink.begin(), blink.begin() + 8, '1'), 4) << blink;
  hud.show_pause(false);
  EXPECT_FALSE(visible(21));
  hud.update_pause_blink(0.25f);
  EXPECT_FALSE(visible(21));
}

TEST_F(car_hud_test, a_steady_drive_renders_at_most_one_markup_a_frame) {
  const auto drive_frame = [&](float mph) {
    hud.set_lights(1);
    hud.set_cruise_speed(0.0f);
    hud.set_gear(3);
    hud.set_speed(mph, false);
    hud.set_rpm(1800.0f, false);
    hud.set_fuel(80.0f, false);
    hud.set_clock(600);
    hud.update(0.02f);
    frames(1);
  };
  for (int i = 0; i < 5; ++i) drive_frame(30.0f);
  const uint64_t before = vx_zml_render_count();
  for (int i = 0; i < 50; ++i) drive_frame(30.0f + 0.1f * static_cast<float>(i));
  EXPECT_LE(vx_zml_render_count() - before, 50u);
  EXPECT_EQ(vx_zml_render_count() - before, 0u) << "nothing changed that is markup";
}

TEST_F(car_hud_test, the_cb_menu_shows_its_question_list_and_opens_on_the_question_page) {
  const std::string questions =
      "1. @@vom_weather_ask@@<br>2. @@vom_weather_answ@@<br>3. @@vom_traffic_ask@@<br>4. @@vom_traffic_answ@@<br>"
      "5. @@vom_generic_reply@@<br>6. @@vom_generic_comment@@";
  EXPECT_EQ(value(541), questions) << "set when the window is taken";
  view<ui_common_text_t>(w, 541)->set_field("value", "other page");
  hud.cb_menu_page = 2;
  hud.cb_menu_key = 3;
  hud.cb_question_menu(true);
  EXPECT_TRUE(hud.cb_menu_open);
  EXPECT_TRUE(visible(540));
  EXPECT_EQ(value(541), questions);
  EXPECT_EQ(hud.cb_menu_page, 0);
  EXPECT_EQ(hud.cb_menu_key, 0);
  hud.cb_question_menu(false);
  EXPECT_FALSE(hud.cb_menu_open);
  EXPECT_FALSE(visible(540));
}

}  // namespace
