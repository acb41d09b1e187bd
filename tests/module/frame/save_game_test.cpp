/*
 * Checks how a game save is written, loaded, inspected and refused, first with section doubles and
 * then with registered entities. The first fixture mounts a temporary tree and writes a save into
 * it; tests then hand altered bytes back to see what the loader accepts. A refused load must leave
 * live values and options as they were, and a failed write must leave the old file byte for byte.
 * The second fixture builds five entities, puts them into a registry and drives the same calls
 * through it. The last test covers how a save name becomes a path.
 */
#include "frame/save_game.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "base/bridge_registry.h"
#include "base/game_entity.h"
#include "doubles/save_sections.h"
#include "doubles/world_fixture.h"
#include "engine/vfs/temp_tree.h"
#include "frame/class_registry.h"
#include "module_fixture.h"
#include "support/log_capture.h"

namespace {

const char* const save_path = "/saves/career.sav";

class save_game_test : public module_test {
 protected:
  // The four options are globals that a load overwrites, so each test starts by setting them all.
  // The refused-save test compares against exactly these values.
  void SetUp() override {
    module_test::SetUp();
    tree.mount();
    game_opt_fatigue = false, game_opt_police = true, game_opt_time_cargo = true, game_opt_upgrade_anywhere = false;
  }
  // The tree is unmounted last, so the base teardown still runs with it mounted.
  void TearDown() override {
    module_test::TearDown();
    temp_tree_t::unmount();
  }
  std::string host(const char* path) const { return tree.home() + path; }
  // A good save of the doubles as they stand, returned as its bytes.
  std::string good_save(uint32_t minutes = 4321) {
    // EXPECT rather than ASSERT, because gtest's fatal checks need a function that returns void.
    EXPECT_TRUE(save_game_write(w.world(minutes), save_path));
    return temp_tree_t::get(host(save_path));
  }
  // Overwrites the save without going through the writer. Skipping the first character drops the
  // leading slash, so the tree is given "saves/career.sav".
  void put(const std::string& bytes) { temp_tree_t::put(tree.home(), save_path + 1, bytes); }

  temp_tree_t tree;
  world_doubles_t w;
};

// Reads a little-endian 32-bit word by starting at the highest byte and shifting it up: the bytes
// E1 10 00 00 give 0x10E1, which is 4321. The cast to uint8_t keeps a byte of 0x80 or more from
// being sign-extended over the higher bits. The caller must see to it that four bytes follow the
// offset.
uint32_t word_at(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(s[at + static_cast<size_t>(i)]);
  return v;
}

TEST_F(save_game_test, the_file_is_the_header_then_the_five_sections_in_order) {
  game_opt_fatigue = true, game_opt_police = false;
  const std::string s = good_save(4321);
  // Version, clock in minutes, then the four options as words. Fatigue and timed cargo are on,
  // police and free upgrade are off, so the words alternate between 1 and 0.
  const uint32_t header[6] = {2111, 4321, 1, 0, 1, 0};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(word_at(s, static_cast<size_t>(i) * 4), header[i]) << i;
  size_t at = SAVE_HEADER_SIZE;
  // Six tags for five sections, because the car section carries both the car tag and the car HUD
  // tag.
  const char* tags[] = {save_tag_environment, save_tag_game_ctrl, save_tag_traffic,
                        save_tag_economy,     save_tag_car,       save_tag_car_hud};
  for (const char* t : tags) {
    // Each search begins where the previous tag was found, so a tag that comes too early in the
    // file is not found and the test stops.
    at = s.find(t, at);
    ASSERT_NE(at, std::string::npos) << t;
  }
  // The header and the section sizes must account for the whole file, which leaves no room for
  // padding between sections or bytes after the last.
  size_t total = SAVE_HEADER_SIZE;
  for (const section_double_t* d : w.all) total += d->size();
  EXPECT_EQ(s.size(), total);
  EXPECT_FALSE(temp_tree_t::exists(host("/saves/career.sav.tmp")));
}

TEST_F(save_game_test, a_round_trip_restores_every_section_and_the_options) {
  game_opt_fatigue = true, game_opt_upgrade_anywhere = true, game_opt_police = false;
  good_save();
  // Live values and three options are moved off what was saved, so only the load can bring them
  // back. Timed cargo stays on throughout and must still be on afterwards.
  for (section_double_t* d : w.all) d->live += 7;
  game_opt_fatigue = false, game_opt_upgrade_anywhere = false, game_opt_police = true;

  ASSERT_TRUE(save_game_load(w.world(), save_path));
  EXPECT_EQ(w.lives(), (std::vector<uint32_t>{100, 200, 300, 400, 500}));
  EXPECT_EQ(w.car.seen_version, 2111u);
  EXPECT_TRUE(game_opt_fatigue && game_opt_upgrade_anywhere && !game_opt_police && game_opt_time_cargo);

  // Loading records no steps of its own; they come from this separate call, made once all sections
  // are in place. The order is part of the contract: the car comes first and the economy last, and
  // traffic has a section but no step.
  save_game_after_load(w.world());
  EXPECT_EQ(w.steps, (std::vector<std::string>{"car actor", "environment", "game controller", "economy"}));
}

TEST_F(save_game_test, each_save_written_or_loaded_has_a_line_with_its_path_and_size) {
  log_capture_t log;
  const std::string s = good_save();
  const std::string size = std::to_string(s.size()) + " bytes)";
  EXPECT_TRUE(log.contains(std::string("[save] wrote ") + save_path + " (" + size)) << log.text();
  ASSERT_TRUE(save_game_load(w.world(), save_path));
  EXPECT_TRUE(log.contains(std::string("[save] loaded ") + save_path + " (" + size)) << log.text();
  // The load that succeeded above left the very line that must now be missing.
  log.clear();
  put(s.substr(0, s.size() - 1));
  EXPECT_FALSE(save_game_load(w.world(), save_path));
  EXPECT_FALSE(log.contains("[save] loaded")) << "a refused save has no such line";
}

TEST_F(save_game_test, saving_twice_replaces_the_file) {
  good_save(10);
  // Changed after the first save, so the two files differ here. Had the old file survived, the
  // load would put the earlier value back.
  w.economy.live = 999;
  const std::string s = good_save(20);
  EXPECT_EQ(word_at(s, 4), 20u);
  ASSERT_TRUE(save_game_load(w.world(), save_path));
  EXPECT_EQ(w.economy.live, 999u);
}

// Each bad file is refused with the loader's message and leaves the doubles
// and the options exactly as they were.
TEST_F(save_game_test, a_bad_save_is_refused_and_changes_nothing) {
  const std::string good = good_save();
  const size_t traffic_tag = good.find(save_tag_traffic);
  ASSERT_NE(traffic_tag, std::string::npos);
  std::string wrong_version = good;
  // 2111 is 0x083F and 2110 is 0x083E, so the high byte is the same and changing the first byte
  // alone gives the other version.
  wrong_version[0] = static_cast<char>(2110 & 0xFF);
  std::string missing_tag = good;
  missing_tag[traffic_tag] = 'X';
  std::string options_flipped = good;
  // Bytes 8 and 12 are the low bytes of the first two option words. The two cases built on this
  // copy are bad only at their end, so they show whether options are taken over before the whole
  // file has been checked.
  options_flipped[8] = 1, options_flipped[12] = 0;
  std::string option_two = good;
  // Byte 16 starts the option word with index (16 - 8) / 4 = 2. The message counts from one and so
  // calls it word 3.
  option_two[16] = 2;
  struct {
    const char* what;
    std::string bytes;
    const char* line;
  } cases[] = {
      {"only the header", good.substr(0, SAVE_HEADER_SIZE), "Savegame /saves/career.sav is corrupted !"},
      {"version 2110", wrong_version, "Incorrect version of save file !"},
      {"missing tag in the third section", missing_tag, "traffic header not found ! Save file corrupted."},
      {"truncated last section", options_flipped.substr(0, good.size() - 2),
       "Savegame /saves/career.sav is corrupted !"},
      {"bytes after the last section", options_flipped + "junk", "Savegame /saves/career.sav is corrupted !"},
      {"three bytes", good.substr(0, 3), "Savegame /saves/career.sav is corrupted !"},
      {"an option word of 2", option_two,
       "Savegame /saves/career.sav is corrupted ! (option word 3 is 2, not 0 or 1)"},
  };
  for (auto& c : cases) {
    world_doubles_t fresh;
    // No section in the good save holds 1, so a section that was applied by mistake would show in
    // lives().
    for (section_double_t* d : fresh.all) d->live = 1;
    put(c.bytes);
    log_capture_t log;
    EXPECT_FALSE(save_game_load(fresh.world(), save_path)) << c.what;
    EXPECT_TRUE(log.contains(c.line)) << c.what;
    EXPECT_EQ(fresh.lives(), (std::vector<uint32_t>{1, 1, 1, 1, 1})) << c.what;
    EXPECT_EQ(fresh.applies(), 0) << c.what;
    // Sections ahead of the bad one may already have been staged when the fault is found. A
    // refusal has to drop them as well, not just leave them unapplied.
    for (const section_double_t* d : fresh.all) EXPECT_FALSE(d->has_staged) << c.what;
    EXPECT_TRUE(!game_opt_fatigue && game_opt_police && game_opt_time_cargo && !game_opt_upgrade_anywhere) << c.what;
  }
}

TEST_F(save_game_test, every_truncation_and_every_tag_byte_is_caught) {
  const std::string good = good_save();
  std::vector<std::string> bad;
  // Every proper prefix, from the empty file up to one byte short of the whole.
  for (size_t n = 0; n < good.size(); ++n) bad.push_back(good.substr(0, n));
  for (const char* tag :
       {save_tag_environment, save_tag_game_ctrl, save_tag_traffic, save_tag_economy, save_tag_car, save_tag_car_hud}) {
    const size_t at = good.find(tag);
    // The <= takes in the byte right after the tag's text too, so a tag that merely begins
    // correctly is also refused.
    for (size_t i = 0; i <= std::strlen(tag); ++i) {
      std::string b = good;
      // Flipping one bit guarantees a different byte. On a letter it only changes the case, so the
      // tag comparison has to be case-sensitive.
      b[at + i] ^= 0x20;
      bad.push_back(b);
    }
  }
  for (const std::string& b : bad) {
    world_doubles_t fresh;
    put(b);
    EXPECT_FALSE(save_game_load(fresh.world(), save_path)) << b.size();
    EXPECT_EQ(fresh.applies(), 0) << b.size();
  }
}

// Each way a write fails names its cause, and the old save stays.
TEST_F(save_game_test, a_failing_write_names_its_cause) {
  const std::string before = good_save();
  // Makes the world differ from the file on disk; otherwise a write that went through by mistake
  // would produce the same bytes and pass unseen.
  w.environment.live = 1;
  const struct {
    // An op of 0 arms no file fault; in that case the economy section refuses to be saved instead.
    int op, err;
    bool section_fails;
    const char* cause;
  } cases[] = {
      {VX_VFS_FAULT_OPEN, EACCES, false, "(Permission denied)"},
      {VX_VFS_FAULT_CLOSE, ENOSPC, false, "(No space left on device)"},
      {0, 0, true, "(a part of the game refused to be saved)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cause);
    if (c.op) vx_vfs_inject_fault(save_path, c.op, c.err);
    w.economy.fail_save = c.section_fails;
    log_capture_t log;
    EXPECT_FALSE(save_game_write(w.world(), save_path));
    // Disarms the fault before the checks read the file and before the next case arms its own.
    vx_vfs_inject_fault(nullptr, 0, 0);
    w.economy.fail_save = false;
    EXPECT_TRUE(log.contains(std::string("[save] unable to write save game /saves/career.sav ") + c.cause))
        << log.text();
    EXPECT_EQ(temp_tree_t::get(host(save_path)), before);
    EXPECT_FALSE(temp_tree_t::exists(host("/saves/career.sav.tmp")));
  }
}

TEST_F(save_game_test, a_failing_write_leaves_the_previous_save_whole) {
  const std::string before = good_save();
  w.environment.live = 1;
  w.economy.fail_save = true;
  log_capture_t log;
  EXPECT_FALSE(save_game_write(w.world(), save_path));
  EXPECT_TRUE(log.contains("unable to write save game /saves/career.sav"));
  EXPECT_EQ(temp_tree_t::get(host(save_path)), before);
  EXPECT_FALSE(temp_tree_t::exists(host("/saves/career.sav.tmp")));

  // A temporary file that cannot be made: nothing is written either.
  w.economy.fail_save = false;
  ::mkdir(host("/saves/career.sav.tmp").c_str(), 0777);
  // A directory now holds the temporary name, so it cannot be opened as a file for writing.
  EXPECT_FALSE(save_game_write(w.world(), save_path));
  EXPECT_EQ(temp_tree_t::get(host(save_path)), before);
  ::rmdir(host("/saves/career.sav.tmp").c_str());

  // The file system fails only when the file is closed: still no save.
  vx_vfs_inject_fault(save_path, VX_VFS_FAULT_CLOSE, EIO);
  // The failure at the top of this test already logged the same message.
  log.clear();
  EXPECT_FALSE(save_game_write(w.world(), save_path));
  vx_vfs_inject_fault(nullptr, 0, 0);
  EXPECT_TRUE(log.contains("unable to write save game /saves/career.sav"));
  EXPECT_EQ(temp_tree_t::get(host(save_path)), before);
  EXPECT_FALSE(temp_tree_t::exists(host("/saves/career.sav.tmp")));
  // The same world saves once the fault is gone, so the failed attempts left nothing behind that
  // blocks a later write.
  EXPECT_TRUE(save_game_write(w.world(), save_path));
}

TEST_F(save_game_test, a_world_without_a_singleton_is_refused) {
  const std::string before = good_save();
  save_world_t world = w.world();
  // Only this copy of the world loses its traffic pointer. The doubles are still those of w, which
  // is why the checks below look there.
  world.traffic = nullptr;
  log_capture_t log;
  EXPECT_FALSE(save_game_write(world, save_path));
  EXPECT_FALSE(save_game_load(world, save_path));
  save_game_after_load(world);
  EXPECT_TRUE(log.contains("the world has no traffic"));
  EXPECT_EQ(temp_tree_t::get(host(save_path)), before);
  // The environment's section comes before traffic in the file, so a count of 0 means the world is
  // checked before any section is read.
  EXPECT_EQ(w.environment.loads, 0);
  EXPECT_TRUE(w.steps.empty());
}

TEST_F(save_game_test, a_missing_file_loads_nothing) {
  EXPECT_FALSE(save_game_load(w.world(), "/saves/none.sav"));
  EXPECT_EQ(w.environment.loads, 0);
}

TEST_F(save_game_test, version_check_read_time_and_summary) {
  // Every option word apart from its neighbours, so a swapped pair shows.
  game_opt_fatigue = false, game_opt_police = true, game_opt_time_cargo = false, game_opt_upgrade_anywhere = true;
  good_save(777);
  EXPECT_TRUE(save_game_check_version(save_path));
  uint32_t minutes = 5;
  EXPECT_TRUE(save_game_read_time(save_path, &minutes));
  EXPECT_EQ(minutes, 777u);
  char text[512] = "untouched";
  ASSERT_TRUE(save_game_summary(save_path, text, sizeof text));
  // The summary keeps its texts as @@key@@ names and leaves the translation to whoever shows them.
  EXPECT_STREQ(text,
               "@@ui_fatigue@@ = @@ui_off@@<ret><offset hshift=250>@@ui_timed_cargo@@ = @@ui_off@@<ret>"
               "<offset vshift=15>@@ui_enable_police@@ = @@ui_on@@<ret><offset vshift=15 hshift=250>"
               "@@ui_free_upgrade@@ = @@ui_on@@");

  {
    log_capture_t log;
    // Marker values, so the checks below can tell that a failed call writes neither output.
    minutes = 5;
    std::strcpy(text, "untouched");
    EXPECT_FALSE(save_game_check_version("/saves/none.sav"));
    EXPECT_TRUE(log.contains("Unable to open save file ! (/saves/none.sav)"));
    EXPECT_FALSE(save_game_read_time("/saves/none.sav", &minutes));
    EXPECT_FALSE(save_game_summary("/saves/none.sav", text, sizeof text));
    EXPECT_EQ(minutes, 5u);
    EXPECT_STREQ(text, "untouched");
  }

  // A header of full length with only the version filled in, so the refusal can come from nothing
  // but the version.
  std::string v2110(SAVE_HEADER_SIZE, '\0');
  v2110[0] = static_cast<char>(2110 & 0xFF), v2110[1] = static_cast<char>(2110 >> 8);
  put(v2110);
  log_capture_t log;
  EXPECT_FALSE(save_game_check_version(save_path));
  EXPECT_TRUE(log.contains("Incorrect version of save file !"));
  // Two bytes are less than even the version word, and all three readers must cope with that.
  put("ab");
  EXPECT_FALSE(save_game_check_version(save_path));
  EXPECT_FALSE(save_game_read_time(save_path, &minutes));
  EXPECT_FALSE(save_game_summary(save_path, text, sizeof text));
}

// A singleton of the world that owns a save section, as the real owners will.

class save_registry_test : public world_test {
 protected:
  void SetUp() override {
    world_test::SetUp();
    // The class may still be registered from an earlier test in the same process, so it is added
    // only when the lookup finds nothing.
    if (!entity_find_class(section_record.type_name)) entity_register(&section_record);
    bridge = new_bridge();
    const char* names[5] = {"environment", "game controller", "traffic", "economy", "car actor"};
    const std::vector<const char*> tags[5] = {{save_tag_environment},
                                              {save_tag_game_ctrl},
                                              {save_tag_traffic},
                                              {save_tag_economy},
                                              {save_tag_car, save_tag_car_hud}};
    // The index is a fixed role that fill() relies on: 0 environment, 1 game controller, 2
    // traffic, 3 economy, 4 car. The live values follow it as 10, 20 and so on up to 50.
    for (int i = 0; i < 5; ++i) {
      e[i] = static_cast<section_entity_t*>(entity_create(section_record.type_name));
      ASSERT_NE(e[i], nullptr);
      e[i]->setup(names[i], tags[i], 10u * static_cast<uint32_t>(i + 1), &steps);
    }
    // The time in the header comes from the game controller's entity; the round trip reads this
    // 9000 back.
    e[1]->clock = 9000;
  }
  void TearDown() override {
    // gtest runs TearDown even when an ASSERT ended SetUp early, so entries that were not reached
    // are still null.
    for (section_entity_t* x : e)
      if (x) entity_delete(x);
    world_test::TearDown();
  }
  void fill(bridge_registry_t& reg, bool with_traffic = true) {
    reg.register_environment(e[0]->get_item());
    reg.register_base_ctrl(e[1]->get_item());
    if (with_traffic) reg.register_traffic(e[2]->get_item());
    reg.register_economy(e[3]->get_item());
    reg.set_avatar(e[4]->get_item());
  }
  std::vector<uint32_t> lives() const {
    std::vector<uint32_t> v;
    for (const section_entity_t* x : e) v.push_back(x->live);
    return v;
  }

  game_bridge_t* bridge = nullptr;
  section_entity_t* e[5] = {};
  std::vector<std::string> steps;
};

TEST_F(save_registry_test, the_singletons_of_a_registry_save_and_load_through_their_sections) {
  bridge_registry_t reg(bridge, WORLD_GAME);
  fill(reg);
  ASSERT_TRUE(save_game_write(&reg, "/saves/reg.sav"));
  uint32_t minutes = 0;
  EXPECT_TRUE(save_game_read_time("/saves/reg.sav", &minutes));
  EXPECT_EQ(minutes, 9000u);
  for (section_entity_t* x : e) x->live = 0;
  ASSERT_TRUE(save_game_load(&reg, "/saves/reg.sav"));
  EXPECT_EQ(lives(), (std::vector<uint32_t>{10, 20, 30, 40, 50}));
  save_game_after_load(&reg);
  EXPECT_EQ(steps, (std::vector<std::string>{"car actor", "environment", "game controller", "economy"}));
  for (section_entity_t* x : e) EXPECT_EQ(x->get_item()->locks, 0);  // every pin was let go
}

TEST_F(save_registry_test, a_registry_without_a_section_owner_is_refused) {
  {
    bridge_registry_t reg(bridge, WORLD_GAME);
    fill(reg, false);
    log_capture_t log;
    EXPECT_FALSE(save_game_write(&reg, "/saves/reg.sav"));
    EXPECT_TRUE(log.contains("the world has no traffic"));
  }
  bridge_registry_t reg(bridge, WORLD_GAME);
  fill(reg);
  // This entity has a place in the registry but no save section, so being present is not enough to
  // count as an owner.
  auto* plain = static_cast<game_entity_t*>(entity_create("actors.car"));
  ASSERT_NE(plain, nullptr);
  reg.set_avatar(plain->get_item());  // an entity that keeps no section
  log_capture_t log;
  EXPECT_FALSE(save_game_write(&reg, "/saves/reg.sav"));
  EXPECT_TRUE(log.contains("the world has no player's truck"));
  // A null registry must be refused too, not dereferenced.
  EXPECT_FALSE(save_game_write(static_cast<bridge_registry_t*>(nullptr), "/saves/reg.sav"));
  EXPECT_FALSE(temp_tree_t::exists(tree.home() + "/saves/reg.sav"));
  // The registry lets go of the entity before it is deleted.
  reg.set_avatar(nullptr);
  entity_delete(plain);
}

// Spaces are allowed in a name, but an empty one, dots alone, and anything with a slash of either
// kind are refused, so no name in the table can lead out of the saves folder.
TEST(save_game_path, names_stay_in_the_saves_folder) {
  struct {
    const char* name;
    const char* path;  // null: refused
  } cases[] = {
      {"career", "/saves/career.sav"},
      {"my game 2", "/saves/my game 2.sav"},
      {"", nullptr},
      {"..", nullptr},
      {"../config", nullptr},
      {"a/b", nullptr},
      {"/etc/passwd", nullptr},
      {"a\\b", nullptr},
      {".", nullptr},
  };
  for (const auto& c : cases) {
    char out[64] = "";
    EXPECT_EQ(save_game_path(c.name, out, sizeof out), c.path != nullptr) << c.name;
    if (c.path) {
      EXPECT_STREQ(out, c.path);
    }
  }
  // The full path takes 7 + 11 + 4 characters and a terminator, 23 bytes in all. A buffer of 8
  // must be refused, not filled with a shortened path.
  char small[8];
  EXPECT_FALSE(save_game_path("a_long_name", small, sizeof small));
}

}  // namespace
