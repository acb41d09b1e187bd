// The player's truck's section of a saved game with its HUD's inside, through
// the save driver with doubles of the other four sections.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "actors/car_hud.h"
#include "doubles/save_sections.h"
#include "frame/save_game.h"
#include "module/actors/car_fixture.h"
#include "support/log_capture.h"
#include "vx/vfs.h"

namespace {

// The leading slash matters: save() appends this path straight to the temporary home directory,
// while load() skips the slash with save_path + 1.
const char* const save_path = "/saves/truck.sav";
// The truck's part plus the HUD's, 707 + 5206 = 5913 bytes. The helpers below count back from the
// end of the file by this much, so they hold only while the truck's section is written last.
constexpr size_t section_bytes = size_t{car_actor_t::SAVE_BYTES} + size_t{car_hud_t::SAVE_BYTES};

// A police car standing in the registry's slot, pursuing when told to.
class ticket_police_t : public game_entity_t, public pursuit_ticket_calls_t {
 public:
  // When not pursuing it returns false and leaves both outputs untouched, so the caller can't rely
  // on them then.
  bool pursuit_ticket(int32_t* o, int32_t* f) const override {
    if (!pursuing) return false;
    *o = offence, *f = fine;
    return true;
  }
  bool pursuing = false;
  int32_t offence = 0, fine = 0;
};

// The economy's money and prestige, as a fine takes them.
class fine_economy_t : public game_entity_t, public police_fine_calls_t {
 public:
  // Takes both amounts off without any floor. The call count is what lets a test tell one charge
  // from two, or from none.
  void take_fine(int32_t amount, int32_t points) override {
    money -= amount;
    prestige -= points;
    ++calls;
  }
  int32_t money = 10000, prestige = 50;
  int calls = 0;
};

class car_save_test : public car_test {
 protected:
  void SetUp() override {
    car_test::SetUp();
    // Static, so the addresses handed to entity_register stay valid after SetUp returns.
    static const entity_reg_t records[] = {class_record<ticket_police_t>("test.ticket_police", 0),
                                           class_record<fine_economy_t>("test.fine_economy", 0)};
    for (const entity_reg_t& r : records) entity_register(&r);
    police_ = dynamic_cast<ticket_police_t*>(entity_create("test.ticket_police"));
    economy_ = dynamic_cast<fine_economy_t*>(entity_create("test.fine_economy"));
    ASSERT_TRUE(police_ && economy_);
    bridge_registry_t* r = bridge->registry;
    // A slot that is already filled gives up its reference and is nulled, so the registrations
    // below start from empty slots and the doubles are the ones the truck meets.
    if (r->police) vxapi::ci_dec_refs(r->police), r->police = nullptr;
    if (r->economy) vxapi::ci_dec_refs(r->economy), r->economy = nullptr;
    ASSERT_TRUE(r->register_police(police_->get_item()));
    ASSERT_TRUE(r->register_economy(economy_->get_item()));
    hud = car->get_hud();
    ASSERT_NE(hud, nullptr);
  }
  void TearDown() override {
    bridge_registry_t* r = bridge->registry;
    // The registry's references go before the entities are deleted, and the base fixture comes
    // down last because the bridge is still needed here. The null check covers a SetUp that
    // stopped halfway, since TearDown runs even then.
    for (c_item_t** slot : {&r->police, &r->economy}) {
      if (*slot) vxapi::ci_dec_refs(*slot);
      *slot = nullptr;
    }
    entity_delete(police_);
    entity_delete(economy_);
    car_test::TearDown();
  }
  save_world_t world() {
    save_world_t w = doubles.world();
    w.car = car;
    return w;
  }
  std::string save() {
    // EXPECT, not ASSERT: a fatal assertion can't be used in a function that returns a value.
    // After a failed write the caller still gets whatever the file holds.
    EXPECT_TRUE(save_game_write(world(), save_path));
    return temp_tree_t::get(tree.home() + save_path);
  }
  bool load(const std::string& bytes) {
    // Puts the given bytes in place of the file on disk, so a test can load an altered or
    // shortened copy, or an earlier save after a later one.
    temp_tree_t::put(tree.home(), save_path + 1, bytes);
    return save_game_load(world(), save_path);
  }
  // The truck's section with the HUD's, the last of the file.
  static std::string section(const std::string& file) {
    // A file shorter than the section gives an empty string, because the unsigned subtraction
    // would otherwise wrap to a huge offset.
    return file.size() < section_bytes ? std::string() : file.substr(file.size() - section_bytes);
  }
  // Turns an offset within the section into one within the file. In a file of 6000 bytes, offset
  // 135 becomes 6000 - 5913 + 135 = 222. The file must hold at least a whole section.
  static size_t at(const std::string& file, size_t offset) { return file.size() - section_bytes + offset; }
  template <class T>
  static T word(const std::string& file, size_t offset) {
    T v;
    // Fields lie at odd offsets such as 135, so the bytes are copied out instead of read through a
    // cast pointer. Exactly four are copied: T has to be a four-byte type.
    std::memcpy(&v, &file[at(file, offset)], 4);
    return v;
  }
  template <class T>
  static void set_word(std::string& file, size_t offset, T v) {
    std::memcpy(&file[at(file, offset)], &v, 4);
  }
  // Fields of every kind away from their defaults.
  void change_fields() {
    // The values must stay within what a load accepts, as the tests load them back: wiper state 2,
    // ring 201 below 256, history index 9 below 15. The entry filled in the history is the one the
    // index names.
    car->camera_heading = {1.0f, 2.0f, 3.0f};
    car->orbit = {-4.0f, 5.0f, 0.5f};
    car->wiper_state = 2;
    car->wiper_angle = 33.0f;
    car->tyre_mark_ring = 201;
    car->placement_history_index = 9;
    car->placement_history[9] = {{100.0f, 200.0f, 300.0f}, yaw(40.0f)};
    car->cabin_yaw = 12.5f;
    car->left_mirror_yaw = 7.0f;
    car->fuel = 321.0f;
    car->damage = 0.25f;
    car->light_bits = 1 | 8;
    car->hud_mode = 2;
    hud->clock_minutes = 615;
    hud->centre_text_timer = 3.5f;
    hud->cb_menu_page = 2;
    hud->cb_menu_key = 5;
    hud->answer_kind = 1;
    hud->action = 3;
    hud->question = 2;
    hud->comment_index = 4;
    hud->cb_exchange_timer = -2.0f;
    hud->chatter_cooldown = 9.0f;
    hud->message_timer = 6.0f;
    hud->panel_slide = 0.25f;
    hud->eye_level_shown = 2;
    for (int i = 0; i < car_hud_t::MESSAGE_LINES; ++i)
      std::snprintf(hud->message_lines[i], car_hud_t::MESSAGE_BYTES, "line %d", i);
  }

  world_doubles_t doubles;
  car_hud_t* hud = nullptr;
  ticket_police_t* police_ = nullptr;
  fine_economy_t* economy_ = nullptr;
};

TEST_F(car_save_test, an_unchanged_truck_saves_and_loads_back_to_the_same_bytes) {
  change_fields();
  const std::string first = save();
  const std::string s = section(first);
  // Written as plain numbers, so a change to either size constant fails here instead of moving the
  // expected layout along with it.
  ASSERT_EQ(s.size(), 707u + 5206u);
  // The tag is compared with its terminating zero: 14 characters and one more byte. The HUD's tag
  // below takes 17 and one.
  EXPECT_EQ(std::memcmp(s.data(), "c4r4ct0rh34d3r\0", 15), 0);
  EXPECT_EQ(std::memcmp(s.data() + 707, "c4r4ct0rh8dh34d3r\0", 18), 0);
  EXPECT_EQ(word<int32_t>(first, 135), 2) << "wiper state";
  EXPECT_EQ(word<int32_t>(first, 583), 9) << "history index";
  EXPECT_EQ(word<float>(first, 639), 321.0f) << "fuel";
  EXPECT_EQ(word<int32_t>(first, 699), -1) << "no pursuit, no offence";
  EXPECT_EQ(word<int32_t>(first, 707 + 22), 615) << "clock minutes";
  // These fields move away from the saved values first; otherwise a load that did nothing would
  // pass.
  car->fuel = 1.0f;
  car->wiper_state = 1;
  hud->cb_menu_page = 0;
  std::snprintf(hud->message_lines[0], car_hud_t::MESSAGE_BYTES, "other");
  ASSERT_TRUE(load(first));
  // Saving again and comparing the bytes covers the fields that the checks below don't name.
  EXPECT_EQ(section(save()), s);
  EXPECT_EQ(car->fuel, 321.0f);
  EXPECT_EQ(car->wiper_state, 2);
  EXPECT_EQ(car->placement_history[9].position.z, 300.0f);
  EXPECT_STREQ(hud->message_lines[0], "line 0");
  EXPECT_STREQ(hud->message_lines[4], "line 4");
  EXPECT_EQ(hud->cb_menu_page, 2);
  EXPECT_EQ(hud->cb_menu_key, 5);
  EXPECT_EQ(hud->comment_index, 4);
  EXPECT_EQ(hud->cb_exchange_timer, -2.0f);
  EXPECT_EQ(hud->message_timer, 6.0f);
  EXPECT_EQ(hud->eye_level_shown, 2);
}

TEST_F(car_save_test, message_lines_go_out_with_zeros_after_their_text_and_come_back_terminated) {
  std::memset(hud->message_lines[1], 'x', car_hud_t::MESSAGE_BYTES - 1);
  hud->message_lines[1][car_hud_t::MESSAGE_BYTES - 1] = '\0';
  // The short text overwrites only the first six bytes of a buffer full of 'x', so stale
  // characters remain behind its terminator. None of them may reach the file.
  std::snprintf(hud->message_lines[1], car_hud_t::MESSAGE_BYTES, "short");
  std::string file = save();
  const size_t line1 = 707 + 78 + 1024;
  EXPECT_EQ(std::string(&file[at(file, line1)], 6), std::string("short\0", 6));
  for (size_t i = 6; i < 1024; ++i) ASSERT_EQ(file[at(file, line1 + i)], '\0') << i;
  // A line without its terminator in the file comes back cut at its last byte.
  std::memset(&file[at(file, line1)], 'y', 1024);
  ASSERT_TRUE(load(file));
  EXPECT_EQ(std::strlen(hud->message_lines[1]), 1023u);
}

TEST_F(car_save_test, a_cabin_save_comes_back_in_the_cabin_with_its_yaw) {
  ASSERT_NE(car->interior_model(), nullptr) << "the sample truck has a cabin";
  car->set_camera_mode(4);
  car->cabin_yaw = -20.0f;
  const std::string file = save();
  EXPECT_EQ(word<int32_t>(file, 67), 4);
  // Leaves the cabin and clears the yaw, so the values checked below can only come from the file.
  car->set_camera_mode(3);
  car->cabin_yaw = 0.0f;
  ASSERT_TRUE(load(file));
  save_game_after_load(world());
  EXPECT_EQ(car->get_camera_mode(), 4);
  EXPECT_EQ(car->cabin_yaw, -20.0f);
  EXPECT_EQ(car->extra_light_distance, 1000.0f) << "the cabin's light reach";
}

TEST_F(car_save_test, cruise_control_is_off_after_every_load) {
  car->cruise_control = true;
  car->cruise_speed = 2000.0f;
  const std::string file = save();
  EXPECT_EQ(word<int32_t>(file, 55), 1);
  EXPECT_EQ(word<int32_t>(file, 59), 1);
  EXPECT_EQ(word<float>(file, 627), 2000.0f);
  ASSERT_TRUE(load(file));
  EXPECT_TRUE(car->cruise_control) << "restored, until the after-load step";
  // The load itself brings the flag back as saved. Switching it off is the work of this second
  // step, so a caller that leaves it out keeps cruise control on.
  save_game_after_load(world());
  EXPECT_FALSE(car->cruise_control);
  EXPECT_EQ(car->cruise_speed, 0.0f);
  EXPECT_EQ(car->cruise_needle, 0.0f);
}

TEST_F(car_save_test, the_reserved_words_and_flag_come_back_as_written) {
  // Three different values, one of them negative, would show a swapped order or a lost sign.
  car->reserved_words[0] = 7, car->reserved_words[1] = -8, car->reserved_words[2] = 9;
  car->reserved_byte = 1;
  const std::string file = save();
  // The single byte takes a full four-byte word in the file.
  EXPECT_EQ(word<int32_t>(file, 43), 1);
  EXPECT_EQ(word<int32_t>(file, 143), -8);
  car->reserved_words[0] = car->reserved_words[1] = car->reserved_words[2] = 0;
  car->reserved_byte = 0;
  ASSERT_TRUE(load(file));
  EXPECT_EQ(car->reserved_words[0], 7);
  EXPECT_EQ(car->reserved_words[1], -8);
  EXPECT_EQ(car->reserved_words[2], 9);
  EXPECT_EQ(car->reserved_byte, 1);
}

TEST_F(car_save_test, a_truck_without_a_hud_writes_707_bytes) {
  car_actor_t bare;
  ASSERT_EQ(bare.get_hud(), nullptr);
  vfs_file_t* f = vxapi::_vfs_open("/saves/bare.bin", VFS_O_REPLACE, 0666);
  ASSERT_NE(f, nullptr);
  save_writer_t w(f);
  EXPECT_TRUE(bare.save(w));
  // Closed before the bytes are read back from disk below.
  vxapi::vfs_close(f);
  EXPECT_EQ(w.written(), 707u);
  const std::string bytes = temp_tree_t::get(tree.home() + "/saves/bare.bin");
  save_reader_t r(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  EXPECT_TRUE(bare.load(r, SAVE_GAME_VERSION));
  // Nothing may be left over: without a HUD the load has to stop at the end of the truck's own
  // part and not look for a HUD tag.
  EXPECT_EQ(r.remaining(), 0u);
}

// One way to spoil a good section. The word replaces the four bytes at the offset, except in the
// two tag rows, where it is ignored and a single byte changes. The message is a piece of text the
// log must contain.
struct bad_case {
  const char* what;
  size_t offset;  // within the truck's section; the HUD's starts at 707
  int32_t word;
  const char* message;
};

TEST_F(car_save_test, a_bad_section_is_refused_and_changes_nothing_not_even_the_fine) {
  // The good file carries a fine of 700, so a load that charged it before checking the rest would
  // show up in the economy's call count.
  police_->pursuing = true, police_->offence = 2, police_->fine = 700;
  change_fields();
  std::string good = save();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  int32_t nan_w;
  // The NaN's bits travel as an integer, so one column of the table serves both whole numbers and
  // floats.
  std::memcpy(&nan_w, &nan, 4);
  // Each row breaks one place in an otherwise good file. The last one spoils the HUD's final word,
  // 5202 + 4 = 5206, when all that precedes it is valid: even then nothing already read may have
  // been applied to the truck.
  const bad_case cases[] = {
      {"truck tag", 3, 0, "Car actor header not found"},
      {"HUD tag", 707 + 3, 0, "Car actor hud header not found"},
      {"history index 15", 583, 15, "placement history index"},
      {"tyre ring 256", 159, 256, "tyre-mark"},
      {"camera mode 0", 67, 0, "camera mode"},
      {"camera mode 16", 67, 16, "camera mode"},
      {"HUD mode 3", 63, 3, "HUD mode"},
      {"wiper state 0", 135, 0, "wiper state"},
      {"fuel NaN", 639, nan_w, "not a number"},
      {"eye level 4", 707 + 34, 4, "eye level"},
      {"CB page 8", 707 + 46, 8, "CB page"},
      {"CB key -1", 707 + 50, -1, "CB page"},
      {"answer 3", 707 + 54, 3, "CB exchange"},
      {"action 4", 707 + 58, 4, "CB exchange"},
      {"question -1", 707 + 62, -1, "CB exchange"},
      {"panel slide NaN", 707 + 5202, nan_w, "not a number"},
  };
  // The live state now differs from the good file in fuel, menu page and pursuit, so a load
  // applied only in part would change the section compared below.
  police_->pursuing = false;
  car->fuel = 5.0f;
  hud->cb_menu_page = 1;
  const std::string before = section(save());
  for (const bad_case& c : cases) {
    std::string bad = good;
    if (c.offset == 3 || c.offset == 707 + 3)
      bad[at(bad, c.offset)] = 'X';
    else
      set_word(bad, c.offset, c.word);
    log_capture_t log;
    EXPECT_FALSE(load(bad)) << c.what;
    EXPECT_TRUE(log.contains(c.message)) << c.what << "\n" << log.text();
    EXPECT_EQ(section(save()), before) << c.what;
    EXPECT_EQ(economy_->calls, 0) << c.what;
  }
  // Cut short in either section.
  for (size_t keep : {size_t{300}, size_t{707 + 100}}) {
    EXPECT_FALSE(load(good.substr(0, at(good, keep)))) << keep;
    EXPECT_EQ(section(save()), before) << keep;
  }
  EXPECT_EQ(economy_->calls, 0);
  EXPECT_EQ(economy_->money, 10000);
}

TEST_F(car_save_test, a_save_during_a_pursuit_charges_the_fine_once_after_the_load) {
  police_->pursuing = true, police_->offence = 2, police_->fine = 700;
  const std::string file = save();
  EXPECT_EQ(word<int32_t>(file, 699), 2);
  EXPECT_EQ(word<int32_t>(file, 703), 700);
  // The chase is over before the load, so the fine charged below comes from the file and not from
  // the police double.
  police_->pursuing = false;
  EXPECT_EQ(word<int32_t>(save(), 699), -1);
  // Emptied so that the single message counted below belongs to the load.
  car->messages.clear();
  ASSERT_TRUE(load(file));
  // The load charges the fine itself: 10000 - 700 = 9300 in money, and prestige drops by the
  // offence number, 50 - 2 = 48. The after-load step must not take it a second time.
  EXPECT_EQ(economy_->money, 10000 - 700);
  EXPECT_EQ(economy_->prestige, 50 - 2);
  EXPECT_EQ(economy_->calls, 1);
  ASSERT_EQ(car->messages.size(), 1u);
  EXPECT_NE(car->messages[0].find("@@ui_police_penalty@@"), std::string::npos) << car->messages[0];
  EXPECT_EQ(car->ticket_message, 2) << "the ticket scene";
  save_game_after_load(world());
  EXPECT_EQ(economy_->calls, 1) << "once";
  EXPECT_EQ(economy_->money, 10000 - 700);
}

}  // namespace
