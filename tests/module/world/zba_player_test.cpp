/*
 * Plays a sample behaviour record on a model instance and checks states, weights, times, pose,
 * events and messages after each step. SetUp copies the sample files into a temporary tree,
 * redirects the engine's error output, registers the loader and maps the record; a test then
 * attaches the player and moves time with update. Time advances by those calls alone, so an
 * expectation rests on the sum of the steps before it. TearDown detaches the player before the
 * instance and the record go, and drops the item before its loader.
 */
#include "world/zba_player.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/item_lock.h"
#include "engine/vfs/temp_tree.h"
#include "module/frame/module_fixture.h"
#include "vx/zsm.h"
#include "world/world_types.h"

namespace {

std::vector<std::string> logged;
std::vector<std::string> events;

// Takes the place of vxapi::error, which passes no user pointer, so the lines collect in a
// namespace-level list. A line longer than 511 characters is cut.
void capture(const char* fmt, ...) {
  char line[512];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(line, sizeof line, fmt, ap);
  va_end(ap);
  logged.emplace_back(line);
}

// Joins kind and text into one string, so that kind 2 with the text "made fast" is compared as
// "2:made fast".
void on_event(void*, int kind, const char* text) { events.push_back(std::to_string(kind) + ":" + text); }

// Reads from the source tree in binary; a file that cannot be opened gives an empty string.
std::string source_file(const std::string& rel) {
  std::ifstream in(std::string(KV_SOURCE_DIR) + "/" + rel, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Record animation indices of the sample boat.
constexpr int ROCK = 0, BOB = 1;

}  // namespace

// The sample boat's behaviour file, loaded as the game loads it, played on
// an instance of its model.
class zba_player_test : public module_test {
 protected:
  void SetUp() override {
    module_test::SetUp();
    tree.mount();
    for (const char* leaf : {"boat.zsm", "boat.zsa", "boat_bob.zsa", "boat.zba", "boat_animations.inc", "target.zsm"})
      temp_tree_t::put(tree.base(), std::string("models/") + leaf, source_file(std::string("data/models/world/") + leaf));
    saved_error_ = vxapi::error;
    // Redirected before anything is loaded, so a load failure lands in logged and the first
    // assertion of a test can print it.
    vxapi::error = capture;
    logged.clear();
    events.clear();
    vxapi::ci_makeup_ops(&zba_item_ops);
    loader_ = vxapi::mm_register_loader(0, zba_item_create, nullptr);
    item_ = vxapi::mm_map("/models/boat.zba", 0);
    // Stays null if mapping or loading fails; the tests assert on it before use. The pointer is
    // held until citem_release in TearDown.
    record_ = item_ ? static_cast<const zsm_info_t*>(citem_acquire(item_)) : nullptr;
    inst_ = vxapi::zsm_alloc_simple("/models/boat.zsm");
  }
  void TearDown() override {
    // The player works on both the instance and the record, so it lets go first. The record is
    // then released before the item's reference is dropped, and unreferenced items are cleared
    // before their loader is unregistered.
    player.detach();
    if (inst_) vxapi::zsm_free(inst_);
    if (record_) citem_release(item_);
    if (item_) vxapi::ci_dec_refs(item_);
    vxapi::mm_mem_free_unreferenced_ops(&zba_item_ops);
    vxapi::mm_remove_unreferenced_ops(&zba_item_ops);
    vxapi::mm_unregister_loader(loader_);
    vxapi::error = saved_error_;
    temp_tree_t::unmount();
    module_test::TearDown();
  }
  // How far the pose lifts the hull part now.
  float hull_lift() {
    auto* in = static_cast<zsm_inst_t*>(citem_acquire(inst_));
    // Copied out while the instance is acquired, since the pointer is not to be used after the
    // release.
    const float y = in->part_data[0].pose[7];
    citem_release(inst_);
    return y;
  }

  temp_tree_t tree;
  zba_player_t player;
  mm_loader_t* loader_ = nullptr;
  c_item_t* item_ = nullptr;
  const zsm_info_t* record_ = nullptr;
  c_item_t* inst_ = nullptr;
  void (*saved_error_)(const char*, ...) = nullptr;
};

TEST_F(zba_player_test, behaviours_switch_states_through_their_transitions_and_weight_the_bones) {
  ASSERT_NE(record_, nullptr) << (logged.empty() ? "" : logged[0]);
  ASSERT_NE(inst_, nullptr);
  ASSERT_TRUE(player.attach(inst_, record_, "/models/boat.zba"));
  player.set_event_callback(on_event, nullptr);
  EXPECT_EQ(player.feature_state("mooring"), 0);
  EXPECT_EQ(player.feature_state("anchor"), -1);
  EXPECT_EQ(player.behaviour(), nullptr);
  float swell = 0.0f;
  ASSERT_TRUE(player.attribute("swell", &swell));
  EXPECT_FLOAT_EQ(swell, 0.5f) << "the default while nothing plays";

  // Free to moored: the simple transition holds bob's first frame for its second.
  EXPECT_FALSE(player.play("cast_off")) << "needs the boat moored";
  EXPECT_FALSE(player.play("sail"));
  EXPECT_TRUE(logged.size() == 1 && logged[0] == "[zba player] /models/boat.zba: no behaviour 'sail'");
  ASSERT_TRUE(player.play("moored"));
  // The transition lasts 1 s, so the first half second leaves it running and the second one ends
  // it. The state change and the event both wait for that end.
  player.update(0.5f);
  EXPECT_TRUE(player.in_transition());
  EXPECT_EQ(player.feature_state("mooring"), 0) << "the state changes once the transition has played";
  EXPECT_FLOAT_EQ(player.anim_weight(BOB), 1.0f);
  EXPECT_FLOAT_EQ(player.anim_time(BOB), 0.0f) << "single frame";
  EXPECT_TRUE(events.empty());
  player.update(0.5f);
  EXPECT_FALSE(player.in_transition());
  EXPECT_EQ(player.feature_state("mooring"), 1);
  EXPECT_EQ(events, std::vector<std::string>{"2:made fast"});

  // Moored: bob at full weight, from 2 s at the channel's weight of one half.
  player.update(0.5f);
  EXPECT_FLOAT_EQ(player.anim_time(BOB), 0.5f);
  EXPECT_FLOAT_EQ(player.anim_weight(BOB), 1.0f);
  EXPECT_NEAR(hull_lift(), 20.0f, 1e-3f);
  // Now 2.5 s into the behaviour. The 1 s bob is again half way through its cycle, where it lifted
  // the hull by 20 at full weight, so half the weight gives 10.
  player.update(2.0f);
  EXPECT_FLOAT_EQ(player.anim_weight(BOB), 0.5f);
  EXPECT_NEAR(hull_lift(), 10.0f, 1e-3f);
  EXPECT_FLOAT_EQ(player.anim_weight(ROCK), 0.0f);

  // Moored to free: the complex transition fades the rock in over 2 s, then
  // cast_off fades the bob out.
  EXPECT_FALSE(player.play("drift")) << "needs the boat free";
  // A refused play leaves the current behaviour running.
  EXPECT_STREQ(player.behaviour(), "moored");
  ASSERT_TRUE(player.play("cast_off"));
  player.update(1.0f);
  EXPECT_TRUE(player.in_transition());
  EXPECT_FLOAT_EQ(player.anim_weight(ROCK), 0.5f);
  EXPECT_FLOAT_EQ(player.anim_weight(BOB), 0.0f);
  player.update(1.0f);
  EXPECT_FALSE(player.in_transition());
  EXPECT_EQ(player.feature_state("mooring"), 0);
  EXPECT_FLOAT_EQ(player.anim_weight(BOB), 1.0f);
  // One second into cast_off, counted from the end of the transition: half of its 2 s fade, so the
  // weight is 0.5.
  player.update(1.0f);
  EXPECT_FLOAT_EQ(player.anim_weight(BOB), 0.5f);

  // Cycling hands over to the next behaviour that may play: drift, whose
  // swell channel runs at half speed on a 0.4 weight.
  player.set_cycling(true);
  // Completes the 2 s of cast_off. With cycling on, the next behaviour allowed in the free state
  // starts within the same update.
  player.update(1.0f);
  EXPECT_STREQ(player.behaviour(), "drift");
  ASSERT_TRUE(player.attribute("swell", &swell));
  EXPECT_FLOAT_EQ(swell, 1.0f);
  player.update(1.0f);
  EXPECT_FLOAT_EQ(player.anim_time(BOB), 0.5f) << "warped to half speed";
  EXPECT_FLOAT_EQ(player.anim_weight(BOB), 0.4f);
  EXPECT_FLOAT_EQ(player.anim_weight(ROCK), 1.0f);
  // One second into a 2 s loop reads as 0.5, so the value is a share of the animation's length and
  // not seconds.
  EXPECT_FLOAT_EQ(player.anim_time(ROCK), 0.5f);
  // Drift's hull channel ends at 6 s, its swell at 12 s: then moored again.
  player.update(10.5f);
  // 1 + 10.5 = 11.5 s, still short of the 12 s that the half-speed swell needs; the next second
  // passes it.
  EXPECT_STREQ(player.behaviour(), "drift");
  player.update(1.0f);
  EXPECT_STREQ(player.behaviour(), "moored");
  EXPECT_TRUE(player.in_transition());
  // Still just the message about 'sail': neither refusals by state nor cycling add to the log.
  EXPECT_EQ(logged.size(), 1u);
}

TEST_F(zba_player_test, a_record_that_cannot_bind_is_refused_and_the_player_plays_on) {
  ASSERT_NE(record_, nullptr);
  ASSERT_TRUE(player.attach(inst_, record_, "/models/boat.zba"));
  ASSERT_TRUE(player.play("moored"));
  player.update(1.0f);
  // The first second used up the transition, so this step puts the bob at 0.25 s, with a lift that
  // is not zero and can be compared later.
  player.update(0.25f);
  const float lift = hull_lift();
  ASSERT_NEAR(lift, 14.0f, 1e-3f);

  // An unbound record (its model let go) and a model that cannot read one of
  // the record's animations any more.
  std::vector<uint8_t> unbound(reinterpret_cast<const uint8_t*>(record_),
                               reinterpret_cast<const uint8_t*>(record_) + sizeof(zsm_info_t));
  // The copy covers the header alone, so the shared record keeps its model. Offsets in it lead
  // beyond the copy, so attach has to refuse before it follows one.
  reinterpret_cast<zsm_info_t*>(unbound.data())->zsx = nullptr;
  EXPECT_FALSE(player.attach(inst_, reinterpret_cast<const zsm_info_t*>(unbound.data()), "/models/old.zba"));
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0], "[zba player] /models/old.zba: the behaviour record is not bound to a model");
  // Removes the copy in the temporary tree. The boat already has the animation loaded and plays
  // on; the other model has to open the file and cannot.
  std::filesystem::remove(tree.base() + "/models/boat_bob.zsa");
  c_item_t* other = vxapi::zsm_alloc_simple("/models/target.zsm");
  ASSERT_NE(other, nullptr);
  EXPECT_FALSE(player.attach(other, record_, "/models/boat.zba"));
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_NE(logged[1].find("[zba player] /models/boat.zba: the model '/models/target.zsm' cannot take the animation "
                           "'/models/boat_bob.zsa'"),
            std::string::npos)
      << logged[1];

  // Neither refused attach may disturb the current one: behaviour, feature state and pose are as
  // before, and the next update still moves the boat.
  EXPECT_STREQ(player.behaviour(), "moored");
  EXPECT_EQ(player.feature_state("mooring"), 1);
  EXPECT_FLOAT_EQ(hull_lift(), lift);
  player.update(0.25f);
  EXPECT_NE(hull_lift(), lift) << "still playing on the boat";
  vxapi::zsm_free(other);
}
