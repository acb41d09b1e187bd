// The game's keys, the in-game map window that follows the player, the
// city and dock ambience, and the police ticket.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "base/bridge_registry.h"
#include "base/game_text.h"
#include "doubles/world_fixture.h"
#include "frame/key_bindings.h"
#include "game/game_ctrl.h"
#include "game_fixture.h"
#include "road/resources/resource_server.h"
#include "support/economy_test_access.h"
#include "ui/area_map_view.h"
#include "vx/inp.h"
#include "vx/snd.h"

namespace {

// press() looks these codes up in the input table that SetUp fills from game_impulses, and fails
// the test when one is not there.
enum : int { IMPULSE_MAP_KEY = 160, IMPULSE_CALL911_KEY = 182 };

// Keeps the box and draws nothing. Centre, zoom and city index stay in the base's fields, where
// the tests read what the controller set.
struct recorded_map_t : area_map_view_t {
  void rebuild(const bounds5_t& box) override {
    ++rebuilds;
    last = box;
  }
  int rebuilds = 0;
  bounds5_t last{};
};

// The controller with its frame steps open to the tests.
class map_game_ctrl_t : public game_ctrl_t {
 public:
  using game_ctrl_t::update_city_sounds;
  using game_ctrl_t::update_impulses;
  using game_ctrl_t::update_map_window;
};
const entity_reg_t map_game_ctrl_record = class_record<map_game_ctrl_t>("test.map_game_ctrl", 0);

// Both scripts name the test class where game.ctrl would stand, so the controller they make can be
// cast to map_game_ctrl_t.
constexpr const char* map_script =
    "def test.map_game_ctrl {\n name:\"game\"\n def traffic { name:\"traffic\" }\n}\n";
constexpr const char* map_economy_script =
    "def test.map_game_ctrl {\n name:\"game\"\n def traffic { name:\"traffic\" }\n"
    " def economy.ctrl { name:\"economy\" }\n}\n";

// Drives the controller's frame steps by hand instead of running whole frames, so a test decides
// which step runs and how much time passes.
class map_window_test : public game_world_test {
 protected:
  void SetUp() override {
    game_world_test::SetUp();
    // The record may still be registered from an earlier test, and registering it again is
    // avoided.
    if (!entity_find_class("test.map_game_ctrl")) {
      ASSERT_TRUE(entity_register(&map_game_ctrl_record));
    }
    // The table is emptied and filled anew for each test, so no press is left over from the one
    // before.
    vx_inp_reset();
    vxapi::inp_init_input(game_impulses);
    vxapi::_inp_name_impulse(90, "bugreport");
  }
  void TearDown() override {
    // The view belongs to the test, so the controller lets go of it before the base ends the
    // world. c is null when the world never started.
    if (c) c->map_area = nullptr;
    vx_inp_reset();
    game_world_test::TearDown();
  }
  void begin() {
    c = static_cast<map_game_ctrl_t*>(ctrl_of(start(map_script)));
    ASSERT_NE(c, nullptr);
    c->map_area = &view;
    // A started world has its map shown, so it is hidden here to make the first press an opening
    // one.
    c->saved.map_shown = false;
    c->saved.impulse_guard = 0.0f;
  }
  // One frame's impulses with the code pressed, then the guard runs down by dt.
  void press(int code, float dt) {
    vxapi::inp_handle_impulses();  // this frame's input is read before the press
    inp_impulse_t* i = vxapi::_inp_get_impulse_code(code);
    ASSERT_NE(i, nullptr) << code;
    // Value and fired are both set by hand, as no device stands behind the press, and both are
    // cleared after the steps so that the key does not stay down.
    i->value = 1.0f;
    i->fired = true;
    c->update_impulses();
    c->update_map_window();
    // Naming an impulse may move the table.
    i = vxapi::_inp_get_impulse_code(code);
    i->value = 0.0f;
    i->fired = false;
    // No frame runs here to count the guard down, so the test takes off the time between presses
    // itself.
    c->saved.impulse_guard -= dt;
  }
  // A live city item of definition def, a box of half size 10000 around (x, z).
  int32_t add_city(int32_t def, float x, float z, uint32_t width, uint32_t depth) {
    const int32_t i = c->map.alloc_misc_item();
    misc_item_t& it = c->map.item_array[i];
    it.type = ITEM_CITY;
    it.points[0][0] = x;
    it.points[0][2] = z;
    const float lo[3] = {x - 10000.0f, -1000.0f, z - 10000.0f}, hi[3] = {x + 10000.0f, 1000.0f, z + 10000.0f};
    // The box is emptied first and then grown by two opposite corners, so that nothing of an
    // earlier item stays in it.
    bounds5_reset(it.bounds);
    bounds5_extend(it.bounds, lo);
    bounds5_extend(it.bounds, hi);
    // Parameters 1 and 2 hold the city's width and depth, which place its shadow image; parameter
    // 4 holds the index of its definition.
    item_param(it, 1) = width;
    item_param(it, 2) = depth;
    item_param(it, 4) = static_cast<uint32_t>(def);
    // The controller finds the current city among the live ones, so the item has to join that list
    // as well as the map.
    it.list_node = c->live_cities.append(i);
    return i;
  }
  void move_to(float x, float z) {
    car()->at[0] = x;
    car()->at[2] = z;
  }
  map_game_ctrl_t* c = nullptr;
  recorded_map_t view;
};

// Outside every city the map opens wide and the next press hides it; in a
// city it opens close, widens, then hides; presses within 0.4 s act once.
TEST_F(map_window_test, the_map_key_shows_widens_and_hides_the_map_once_per_guard) {
  struct row_t {
    bool in_city;
    float dt;  // between presses
    std::vector<bool> shown;
    std::vector<float> heights;
  } rows[] = {
      {false, 0.5f, {true, false, true}, {590000, 590000, 590000}},
      {true, 0.5f, {true, true, false}, {140000, 590000, 590000}},
      {false, 0.1f, {true, true, true}, {590000, 590000, 590000}},
  };
  begin();
  add_city(0, 500000.0f, 0.0f, 0, 0);
  for (const row_t& row : rows) {
    c->saved.map_shown = false;
    c->saved.impulse_guard = 0.0f;
    move_to(row.in_city ? 500000.0f : 0.0f, 0.0f);
    for (size_t k = 0; k < row.shown.size(); ++k) {
      press(IMPULSE_MAP_KEY, row.dt);
      EXPECT_EQ(c->saved.map_shown, row.shown[k]) << row.in_city << " " << row.dt << " press " << k;
      EXPECT_EQ(c->saved.map_camera_height, row.heights[k]) << row.in_city << " " << row.dt << " press " << k;
    }
  }
  EXPECT_EQ(view.city_index, -1) << "the wide map shows every city";
}

TEST_F(map_window_test, the_map_redraws_past_2000_units_and_follows_the_current_city) {
  begin();
  add_city(1, 100000.0f, 0.0f, 0, 0);
  c->saved.map_shown = true;
  move_to(0, 0);
  c->update_map_window();
  ASSERT_EQ(view.rebuilds, 1);
  // The box reaches from the centre by the camera height on each side: 0 - 590000 and 0 + 590000.
  EXPECT_EQ(view.last.min[0], -590000.0f);
  EXPECT_EQ(view.last.max[2], 590000.0f);
  move_to(1999, 0);
  c->update_map_window();
  EXPECT_EQ(view.rebuilds, 1);
  EXPECT_EQ(view.centre.x, 1999.0f) << "the arrow follows every frame";
  // x = 4000 is more than 2000 from the last redraw at 0, so the map is drawn again; 1999 was
  // still within the limit.
  move_to(1999 + 2001, 0);
  c->update_map_window();
  EXPECT_EQ(view.rebuilds, 2);
  // The city spans x from 90000 to 110000, so this point is inside it and 200000, further down, is
  // outside.
  move_to(100000, 0);
  c->update_map_window();
  EXPECT_EQ(c->saved.current_city, 1);
  EXPECT_EQ(view.city_index, 1);
  EXPECT_EQ(view.zoom, 140000.0f);
  move_to(200000, 0);
  c->update_map_window();
  EXPECT_EQ(c->saved.current_city, -1);
  // Both coordinates lie beyond the land, so x is held at 850000 and z at -650000.
  move_to(2e6f, -1e6f);
  c->update_map_window();
  EXPECT_EQ(view.centre.x, 850000.0f) << "the whole map is clamped to the land";
  EXPECT_EQ(view.centre.z, -650000.0f);
}

TEST_F(map_window_test, the_city_shadow_image_is_held_inside_its_city_and_released_on_leaving) {
  const std::string txt = tree.root() + "/shadow.txt";
  std::ofstream(txt) << "size 256 256 grey\nfill 90\n";
  // This puts a file at the image's path, and the tool below writes the real picture over it.
  put("textures/shadow.png", "");
  ASSERT_EQ(std::system((std::string(KV_TEXGEN) + " '" + txt + "' '" + tree.base() + "/textures/shadow.png'").c_str()),
            0);
  // Image and definition must both be there before begin(), as the cities are read while the world
  // starts. Index 0 makes this cities[0].
  put("defs/cities/town.def", "def city {\n idx:\"0\"\n name:\"Town\"\n shadow:\"/textures/shadow.png\"\n}\n");
  begin();
  ASSERT_GE(c->resource_server->count(RS_CITIES), 1);
  c_item_t* image = c->resource_server->cities[0].shadow;
  ASSERT_NE(image, nullptr);
  // The resource server holds the image too, so the count is compared with this one and not with
  // zero.
  const int refs = image->refs;
  // The odd width shows the rounding: half of 4001 is cut to 2000, so the image starts at x =
  // 298000, while the scale uses the full 4001. In z it starts at 40000 - 1500 = 38500.
  add_city(0, 300000.0f, 40000.0f, 4001, 3000);
  move_to(300000, 40000);
  c->update_map_window();
  EXPECT_EQ(c->city_shadow, image);
  ASSERT_NE(c->city_shadow_bytes, nullptr);
  EXPECT_EQ(c->city_shadow_bytes[0], 90);
  EXPECT_EQ(c->city_shadow_transform[0], 300000.0f - 2000.0f);
  EXPECT_EQ(c->city_shadow_transform[1], 1.0f / 4001.0f);
  EXPECT_EQ(c->city_shadow_transform[2], 40000.0f - 1500.0f);
  EXPECT_EQ(image->refs, refs + 1);
  EXPECT_EQ(image->locks, 1);
  move_to(0, 0);
  c->update_map_window();
  EXPECT_EQ(c->city_shadow, nullptr);
  // The byte pointer goes together with the lock, so both must be gone once the city is left.
  EXPECT_EQ(c->city_shadow_bytes, nullptr);
  EXPECT_EQ(image->refs, refs);
  EXPECT_EQ(image->locks, 0);
}

TEST_F(map_window_test, the_emergency_call_needs_the_price_of_a_call) {
  // The real economy has to be registered before the world starts. begin() is not used, as its
  // script has no economy.
  use_real_economy();
  c = static_cast<map_game_ctrl_t*>(ctrl_of(start(map_economy_script)));
  ASSERT_NE(c, nullptr);
  auto* economy = dynamic_cast<economy_ctrl_t*>(entity_of_item(registry()->economy));
  ASSERT_NE(economy, nullptr);
  fields_of(economy).mode = CAREER_EMPLOYEE;
  const int32_t price = economy->get_call911_price();
  EXPECT_EQ(price, 500);
  // One below the price is refused with the message; exactly the price is enough and opens the
  // call window.
  for (int32_t money : {499, 500}) {
    car()->messages.clear();
    fields_of(economy).profile.money = money;
    c->saved.impulse_guard = 0.0f;
    // Cleared in each round, so that a window shown earlier does not count for this press.
    ui_trace().clear();
    press(IMPULSE_CALL911_KEY, 0.5f);
    const bool refused = !car()->messages.empty() && car()->messages.back() == "@@ui_not_enough_money@@";
    EXPECT_EQ(refused, money < price) << money;
    bool shown = false;
    for (const std::string& line : ui_trace()) shown = shown || line.rfind("show call911", 0) == 0;
    EXPECT_EQ(shown, money >= price) << money;
  }
}

// The dock's ambience rises over the city's; a city left fades out within
// 1 / 0.3 s and its sound is then deleted.
TEST_F(map_window_test, city_and_dock_ambience_cross_fade_and_go_once_silent) {
  ASSERT_TRUE(vxapi::snd_init_devices());
  begin();
  add_city(0, 100000.0f, 0.0f, 0, 0);
  move_to(100000, 0);
  c->update_map_window();
  ASSERT_EQ(c->saved.current_city, 0);
  // 40 updates of 0.1 s make 4 s, longer than a full fade, so the volume has reached its end and
  // stays at 1.
  for (int i = 0; i < 40; ++i) c->update_city_sounds(0.1f);
  EXPECT_EQ(c->city_volume, 1.0f);
  // The sound may not have started, so its file is checked only when there is one; the volumes are
  // checked either way.
  const bool started = c->city_sound != nullptr;
  if (started) {
    vx_snd_info_t info{};
    ASSERT_TRUE(vx_snd_get_info(c->city_sound, &info));
    EXPECT_NE(std::string(info.file).find("/sounds/environment/city_loop_"), std::string::npos);
  }
  c->dock_sound_on = true;
  for (int i = 0; i < 40; ++i) c->update_city_sounds(0.1f);
  EXPECT_EQ(c->dock_volume, 1.0f);
  c->dock_sound_on = false;
  // Each update takes off 0.03, so 34 of them take 1.02 and bring a full volume to zero.
  for (int i = 0; i < 34; ++i) c->update_city_sounds(0.1f);
  EXPECT_EQ(c->dock_volume, 0.0f);
  EXPECT_EQ(c->dock_sound, nullptr);
  move_to(0, 0);
  c->update_map_window();
  ASSERT_EQ(c->saved.current_city, -1);
  // 33 updates take 0.99 off the full volume and leave a trace; the one after them reaches zero,
  // and the sound is deleted then.
  for (int i = 0; i < 33; ++i) c->update_city_sounds(0.1f);
  EXPECT_GT(c->city_volume, 0.0f);
  c->update_city_sounds(0.1f);
  EXPECT_EQ(c->city_volume, 0.0f) << "silent within 1 / 0.3 s";
  EXPECT_EQ(c->city_sound, nullptr);
  vxapi::snd_shutdown_devices();
}

TEST_F(map_window_test, the_police_ticket_shows_its_message_and_fine_and_hides_on_minus_1) {
  begin();
  c->show_police_ticket(3, 250);
  char fine[128];
  // The expected footer comes from the same formatter, so the test fixes the sum and the colour
  // and not the wording.
  format_money_colored(250, fine, sizeof fine, 0xFF0000FFu);
  // The panel is shown last, once title, text and fine are in; the message number picks the text,
  // 3 giving ui_police_msg3.
  EXPECT_EQ(car()->info, (std::vector<std::string>{"title @@ui_police_ticket@@", "text @@ui_police_msg3@@",
                                                   std::string("footer ") + fine, "shown"}));
  car()->info.clear();
  c->show_police_ticket(-1, 0);
  // The list holds one entry, so on -1 no text is set before the panel is hidden.
  EXPECT_EQ(car()->info, (std::vector<std::string>{"hidden"}));
}

}  // namespace
