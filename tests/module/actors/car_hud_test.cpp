// The driving HUD over the sample window script "/ui/ghud.esc" with the real
// components: gear, rpm, prestige, lamps, centre text and damage; the
// message list with its slide; fatigue and the pause sign.
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "actors/car_hud.h"
#include "base/view_lookup.h"
#include "module/ui/ui_kit.h"
#include "ui/ui_button.h"
#include "ui/ui_common.h"
#include "ui/ui_gauge.h"
#include "ui/ui_text.h"
#include "vx/zml.h"

namespace {

namespace fs = std::filesystem;

// Feeds the driving HUD with values and reads the result back from the window's views. SetUp
// copies the sample files before the base fixture starts, registers the extra component classes,
// then opens the window and attaches the HUD to it. The tests find views by their number through
// value, text and visible; where layout matters, boxes_at draws a real frame and returns screen
// rectangles. Time passes only through steps or direct update calls, so blinking, sliding and
// timeouts can be checked to the step. Some tests also read or set the HUD's own fields.
class car_hud_test : public ui_kit_test {
 protected:
  void SetUp() override {
    for (const char* dir : {"fonts", "materials/2d", "textures/2d", "defs/ui", "materials/ui/hud"})
      for (const auto& e : fs::directory_iterator(fs::path(KV_SOURCE_DIR "/data") / dir))
        sample(std::string(dir) + "/" + e.path().filename().string());
    sample("ui/ghud.esc");
    sample("ui/gmap.esc");
    sample("materials/ui/white.mat");
    ui_kit_test::SetUp();
    // Registered before the window is inserted, because its script uses elements of these classes.
    for (const entity_reg_t* r : {&ui_gauge_record, &ui_area_map_record, &ui_mirror_record, &ui_double_bar_record})
      ASSERT_TRUE(entity_register(r));
    w = ui_winsert("game1", "hud", 4, "/ui/ghud.esc", true);
    ASSERT_NE(w, nullptr);
    ui_wshow(w, 0);
    hud.attach(w);
  }
  std::string value(int id) {
    auto* t = view<ui_common_text_t>(w, id);
    // A view that is absent or of another type yields a text such as "(missing 140)", so a
    // comparison fails and names the element instead of crashing on a null pointer.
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
  // The screen boxes (pixels, y up) of the window's shown views after a frame
  // drawn on a w x h screen: the views' rectangles, and each needle's quad.
  std::vector<std::array<float, 4>> boxes_at(c_item_t* window, int width, int height) {
    oswindow_t* os = oswindow_create(OSWIN_STYLE_FRAMED, 0, gfx_pixelformat_word(32, 24), width, height, false);
    gfx_fbuffer_t* screen = gfx_fbuffer_create(device, os, gfx_pixelformat_word(32, 24));
    std::vector<std::array<float, 4>> out;
    // An empty result when no frame buffer could be made; the caller asserts that the boxes are
    // not empty, so this cannot pass as a layout without overlaps.
    if (!screen) return out;
    sys_frame();
    ui_process(screen);
    int rw = 800, rh = 600;
    ui_get_reference_mode(&rw, &rh);
    for (int id = 1; id < 1200; ++id) {
      const ui_view_t* v = view(window, id);
      if (!v || !v->is_visible()) continue;
      // Scaled views keep their rectangle in reference units: at a width of 1024 against 800, x
      // 400 becomes 512. Other views are already in pixels.
      const float sx = v->scaled ? static_cast<float>(width) / rw : 1.0f;
      const float sy = v->scaled ? static_cast<float>(height) / rh : 1.0f;
      // The corners are sorted because a rectangle's y0 may be its upper edge, while the overlap
      // checks expect the lower value first.
      out.push_back({std::min(v->rect.x0, v->rect.x1) * sx, std::min(v->rect.y0, v->rect.y1) * sy,
                     std::max(v->rect.x0, v->rect.x1) * sx, std::max(v->rect.y0, v->rect.y1) * sy});
      if (const auto* g = dynamic_cast<const ui_gauge_t*>(v)) {
        const float* p = g->positions();
        // The needle's quad is four corners of three floats each, x and y first, and is already in
        // screen pixels, so it is not scaled here. A turned needle can reach beyond its view's
        // rectangle, which is why it gets a box of its own.
        std::array<float, 4> b{p[0], p[1], p[0], p[1]};
        for (int k = 1; k < 4; ++k) {
          b[0] = std::min(b[0], p[3 * k]), b[1] = std::min(b[1], p[3 * k + 1]);
          b[2] = std::max(b[2], p[3 * k]), b[3] = std::max(b[3], p[3 * k + 1]);
        }
        out.push_back(b);
      }
    }
    gfx_fbuffer_destroy(screen);
    oswindow_destroy(os);
    return out;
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

// The economy fills the job card through the id lookup that searches groups
// only: every element of the card must be reachable that way.
TEST_F(car_hud_test, the_job_card_elements_are_found_by_the_group_lookup) {
  entity_t* window = entity_of_item(w);
  ASSERT_NE(window, nullptr);
  for (int id : {1000, 1010, 1015, 1020, 1030, 1040, 1050, 1060, 1061, 1070, 1080, 1081, 1082, 1083})
    EXPECT_NE(find_child_by_id(window, id, false), nullptr) << id;
}

TEST_F(car_hud_test, the_overview_map_keeps_clear_of_the_gauges_and_inside_the_screen_at_each_resolution) {
  c_item_t* map = ui_winsert("gameui_map", "map", 0x34, "/ui/gmap.esc", true);
  ASSERT_NE(map, nullptr);
  // The gauges get values in mid-range and the texts get content, so that the frame holds a HUD as
  // it looks while driving.
  hud.set_speed(60.0f, true);
  hud.set_rpm(1500.0f, true);
  hud.set_fuel(50.0f, true);
  hud.set_gear(3);
  hud.set_clock(600);
  hud.set_money(12345);
  hud.set_prestige(30, true);
  hud.set_damage(0.5f);
  // Everything that may show while the map is open: hints, centre text,
  // pause sign, messages, mirror, CB radio, info panel and job card.
  for (int id : {15, 20, 21, 155, 500, 530, 540, 600, 1000}) hud.show_view(id, true);
  ui_wshow(map, 0);
  for (auto [width, height] : {std::pair{640, 480}, {800, 600}, {1024, 768}}) {
    const auto map_boxes = boxes_at(map, width, height);
    const auto hud_boxes = boxes_at(w, width, height);
    ASSERT_FALSE(map_boxes.empty()) << width;
    // Guards against an empty pass: with few or no boxes the overlap loop would have nothing to
    // find.
    ASSERT_GT(hud_boxes.size(), 20u) << width;
    for (const auto& b : map_boxes) {
      EXPECT_TRUE(b[0] >= 0 && b[1] >= 0 && b[2] <= width && b[3] <= height)
          << width << ": " << b[0] << " " << b[1] << " " << b[2] << " " << b[3];
      for (const auto& g : hud_boxes)
        EXPECT_FALSE(b[0] < g[2] && g[0] < b[2] && b[1] < g[3] && g[1] < b[3])
            << width << " x " << height << ": map " << b[0] << " " << b[1] << " " << b[2] << " " << b[3] << " hud "
            << g[0] << " " << g[1] << " " << g[2] << " " << g[3];
    }
    // The needles stay inside the instruments panel.
    const ui_view_t* panel = view(w, 10);
    // The panel's rectangle is in 800 x 600 units and is scaled here by hand: at 1024 x 768 an
    // edge at 100 lies at 128. With y up, y1 is the lower edge and y0 the upper one.
    for (int id : {100, 110, 120}) {
      const float* p = view<ui_gauge_t>(w, id)->positions();
      for (int k = 0; k < 4; ++k)
        EXPECT_TRUE(p[3 * k] > panel->rect.x0 * width / 800.0f && p[3 * k] < panel->rect.x1 * width / 800.0f &&
                    p[3 * k + 1] > panel->rect.y1 * height / 600.0f && p[3 * k + 1] < panel->rect.y0 * height / 600.0f)
            << id << " at " << width;
    }
  }
  ui_wremove(map);
}

// Panels the game can show at once keep apart: a service place's panel opens
// while a job runs or a driver calls on the CB radio.
TEST_F(car_hud_test, panels_shown_together_do_not_overlap) {
  struct pair_t {
    int a, b;
  } const together[] = {{600, 1000}, {600, 530}, {600, 155}, {600, 10}, {600, 500}, {600, 520},
                        {530, 155},  {530, 520}, {530, 10},  {1000, 500}, {1000, 520}, {155, 10}};
  for (const pair_t& p : together) {
    const ui_view_t* a = view(w, p.a);
    const ui_view_t* b = view(w, p.b);
    ASSERT_TRUE(a && b) << p.a << " " << p.b;
    // Edges are sorted first, as y0 can be larger than y1. Two panels overlap only if their ranges
    // cross on both axes; side by side or one above the other is allowed.
    const float ax0 = std::min(a->rect.x0, a->rect.x1), ax1 = std::max(a->rect.x0, a->rect.x1);
    const float ay0 = std::min(a->rect.y0, a->rect.y1), ay1 = std::max(a->rect.y0, a->rect.y1);
    const float bx0 = std::min(b->rect.x0, b->rect.x1), bx1 = std::max(b->rect.x0, b->rect.x1);
    const float by0 = std::min(b->rect.y0, b->rect.y1), by1 = std::max(b->rect.y0, b->rect.y1);
    EXPECT_FALSE(ax0 < bx1 && bx0 < ax1 && ay0 < by1 && by0 < ay1) << p.a << " overlaps " << p.b;
  }
}

TEST_F(car_hud_test, gauge_needles_are_long_and_turn_with_their_values) {
  auto* speed = view<ui_gauge_t>(w, 110);
  auto* fuel = view<ui_gauge_t>(w, 100);
  ASSERT_TRUE(speed && fuel);
  // The needle's pivot end and its tip: the middles of the quad's ends.
  auto tip = [](const ui_gauge_t* g) {
    const float* p = g->positions();
    // Corners 2 and 3 give the pivot end, corners 0 and 1 the tip. The result is pivot x, y and
    // then tip x, y, so the needle's direction is the second pair minus the first.
    return std::array<float, 4>{(p[6] + p[9]) / 2, (p[7] + p[10]) / 2, (p[0] + p[3]) / 2, (p[1] + p[4]) / 2};
  };
  const struct {
    float mph;
    float dx_sign, dy_sign;  // of the tip from the tail
  } cases[] = {{0.0f, -1, 0}, {60.0f, 0, 1}, {120.0f, 1, 0}};
  for (const auto& c : cases) {
    hud.set_speed(c.mph, true);
    hud.set_fuel(50.0f, true);
    // A frame is drawn before the corners are read, so that they belong to the values just set.
    frames(1);
    const auto n = tip(speed);
    const float dx = n[2] - n[0], dy = n[3] - n[1];
    EXPECT_GT(std::hypot(dx, dy), 30.0f) << "a needle, not a dot, at " << c.mph;
    // Along the expected direction, and hardly across it.
    EXPECT_GT(dx * c.dx_sign + dy * c.dy_sign, 25.0f) << c.mph;
    // The check above measures the needle along the expected direction, this one sideways to it.
    // At 60 mph the first is dy and the second is dx, so a needle of the right length but at a
    // slant still fails.
    EXPECT_LT(std::fabs(dx * c.dy_sign - dy * c.dx_sign), 5.0f) << c.mph;
    const auto f = tip(fuel);
    EXPECT_GT(std::hypot(f[2] - f[0], f[3] - f[1]), 15.0f);
  }
}

TEST_F(car_hud_test, gear_rpm_prestige_and_damage_texts) {
  for (auto [gear, shown] : {std::pair{-1, "R"}, {0, "N"}, {12, "12"}}) {
    hud.set_gear(gear);
    EXPECT_EQ(value(140), shown);
    EXPECT_EQ(value(200), shown);
  }
  auto* rpm = view<ui_gauge_t>(w, 120);
  ASSERT_NE(rpm, nullptr);
  // Nearly zero reads as 0, while a low 200 is lifted to 300; from there up the value passes
  // unchanged, as 2000 shows.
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
  // The top edge of the damage picture moves from 0.86 for an undamaged truck up to 0.16 for a
  // wrecked one.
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
  // Unchecked behind the HUD's back: if the same bits were applied again the button would come
  // back checked. Adding 32 changes the word, so the buttons are set afresh and the left one is
  // checked again.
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
  // Each character is 0.25 s: half a second hidden, then half a second shown.
  EXPECT_EQ(blink.substr(0, 8), "..11..11") << "1 Hz";
  // The 20 steps above took 5 s and these take 5.25 s, which passes the 10 s limit by one step.
  // Only then is a new text accepted.
  steps(21, 0.25f);
  EXPECT_FALSE(visible(20));
  hud.show_center_text("third");
  EXPECT_NE(text(20).find("third"), std::string::npos);
  // Null takes the text away at once, without waiting for its 10 s.
  hud.show_center_text(nullptr);
  EXPECT_FALSE(visible(20));
}

TEST_F(car_hud_test, six_messages_keep_the_last_five_and_a_colour_tag_lasts_while_the_line_is_newest) {
  // The first message alone: the lines never written keep their places but show no mark.
  hud.add_message("m1", false);
  EXPECT_STREQ(hud.message_lines[0], "|");
  EXPECT_EQ(text(150).find('|'), std::string::npos) << text(150);
  // An unused slot is drawn as an empty grey line. It still takes up its height, so the first
  // message appears in the bottom place and not at the top.
  EXPECT_NE(text(150).find("<color value=ff505050><br>"), std::string::npos) << text(150);
  for (int i = 2; i <= 6; ++i) hud.add_message(("m" + std::to_string(i)).c_str(), false);
  // Five slots for six messages: m1 has dropped off the top, and the newest is at index 4.
  EXPECT_STREQ(hud.message_lines[0], "m2");
  EXPECT_STREQ(hud.message_lines[4], "m6");
  EXPECT_NE(text(150).find("<color value=ffffffff>m6<br>"), std::string::npos) << text(150);
  EXPECT_NE(text(150).find("<color value=ff505050>m2<br>"), std::string::npos) << text(150);
  hud.add_message("<color value=FF0000FF>red", false);
  EXPECT_STREQ(hud.message_lines[4], "<color value=FF0000FF>red");
  hud.add_message("next", false);
  // The tag is removed when the line stops being the newest, so that older lines are drawn in
  // their own grey and not in the colour of the tag.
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
  // The height of one line is measured with the message font instead of being assumed, so the test
  // holds if the font changes.
  ASSERT_TRUE(zml_get_bounds("<font @@__fnt_mid@@>x<br>", &b));
  const float line = std::fabs(b.y0 - b.y1);
  // Room for two and a half lines. Only whole lines count, so line4 and line5 remain. With y up,
  // the lower edge is y0 minus the height.
  t->rect.y1 = t->rect.y0 - 2.5f * line;
  // Called directly, since no new message arrives to cause a redraw after the element was made
  // smaller.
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
  // The slide starts 97 units below the resting place at 0 and covers them in half a second.
  EXPECT_NEAR(panel->rect.y1, -97.0f, 0.01f);
  steps(5, 0.1f);
  EXPECT_NEAR(panel->rect.y1, 0.0f, 0.01f) << "in after 0.5 s";
  // 9.9 s since the message, so the panel must still be there; two more steps make 10.1 s and the
  // slide-out has begun.
  steps(94, 0.1f);
  EXPECT_TRUE(visible(155));
  steps(2, 0.1f);
  EXPECT_LT(hud.panel_slide, 0.0f) << "sliding out 10 s after";
  // Goes on into the slide-out, which lasts half a second, so the next message meets the panel on
  // its way down. A positive panel_slide moves it in, a negative one out, and 0 means at rest.
  steps(2, 0.1f);
  hud.add_message("two", false);
  EXPECT_GT(hud.panel_slide, 0.0f) << "a message during the slide-out reverses it";
  steps(6, 0.1f);
  EXPECT_EQ(hud.panel_slide, 0.0f);
  EXPECT_TRUE(visible(155));
  steps(101, 0.1f);
  // The steps before this one ran out the 10 s since the second message; 0.6 s more lets the
  // half-second slide finish, and only then is the panel hidden.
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
  // The time until sleep is drawn from 15 to 50 s, so the test keeps the value it finds. A higher
  // fatigue must not draw it again, or a tired driver would never reach the end.
  hud.set_fatigue(1.2f);
  const float awake = hud.asleep_timer;
  EXPECT_GE(awake, 15.0f);
  EXPECT_LE(awake, 50.0f);
  hud.set_fatigue(1.3f);
  EXPECT_EQ(hud.asleep_timer, awake) << "not started again";
  hud.camera_mode = 15;
  steps(10, 0.1f);
  // Compared exactly: a full second in camera mode 15 must not take anything off the timer.
  EXPECT_EQ(hud.asleep_timer, awake) << "camera 15 freezes it";
  hud.camera_mode = 3;
  // The number of steps follows from the drawn time: 20 s would give 200, plus two for rounding.
  // The overlay must be up by then.
  steps(static_cast<int>(awake / 0.1f) + 2, 0.1f);
  EXPECT_TRUE(visible(705)) << "asleep under the overlay";
  // Dropping to 0.4 wakes the driver: the overlay goes away and the eye returns to level 0.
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
  // Four steps of 0.25 s are one second, so the pattern must match itself when shifted by four.
  // Twelve samples are just enough to compare eight with eight.
  EXPECT_EQ(blink.substr(0, 8), blink.substr(4, 8)) << blink;
  // Eight steps are two full periods, and half of them must be shown. Without this count a sign
  // that never blinks would pass the check above.
  EXPECT_EQ(std::count(blink.begin(), blink.begin() + 8, '1'), 4) << blink;
  hud.show_pause(false);
  EXPECT_FALSE(visible(21));
  // One more update after hiding: the blink must not bring the sign back.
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
  // The first frames do render markup, because every text is new. The count is taken after they
  // have settled.
  for (int i = 0; i < 5; ++i) drive_frame(30.0f);
  const uint64_t before = vx_zml_render_count();
  // Only the speed changes, from 30 to 34.9 mph. It turns a needle and touches no text, so the
  // count may not rise at all.
  for (int i = 0; i < 50; ++i) drive_frame(30.0f + 0.1f * static_cast<float>(i));
  EXPECT_LE(vx_zml_render_count() - before, 50u);
  EXPECT_EQ(vx_zml_render_count() - before, 0u) << "nothing changed that is markup";
}

TEST_F(car_hud_test, the_cb_menu_shows_its_question_list_and_opens_on_the_question_page) {
  const std::string questions =
      "1. @@vom_weather_ask@@<br>2. @@vom_weather_answ@@<br>3. @@vom_traffic_ask@@<br>4. @@vom_traffic_answ@@<br>"
      "5. @@vom_generic_reply@@<br>6. @@vom_generic_comment@@";
  EXPECT_EQ(value(541), questions) << "set when the window is taken";
  // Text, page and key are all left as if another page had been open, so the checks below show
  // that opening the menu resets each of them.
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
