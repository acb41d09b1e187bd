#include "frame_fixture.h"
#include "vx/def.h"
#include "vx/esc.h"
#include "vx/evalue.h"

namespace {

// The loading window's views as the UI would make them: a group, a text
// with its "value" field and a bar.
class test_view_t : public entity_t {
 public:
  // Returns the last descriptor of a chain linked through prev: value, then group, then the fields
  // of entity_t. A field added after value must become the new root, or a lookup would not reach
  // it.
  const evalue_def_t* get_evalue_root() const override { return &evd_value; }
  bool is_group() const override { return group; }
  bool public_component(c_item_t*) override { return true; }
  bool group = false;
  char value[128] = {};
  float bar = -1.0f;
  static const evalue_def_t evd_group, evd_value;
};
// Size and offset describe the raw member, so they have to change together with the declaration: 1
// for the bool here, 128 for the text buffer below.
const evalue_def_t test_view_t::evd_group = {.prev = &entity_t::evd_rid,
                                             .name = "group",
                                             .type = EV_BOOL,
                                             .size = 1,
                                             .offset = VX_OFFSETOF(test_view_t, group),
                                             .me = &me_bool};
const evalue_def_t test_view_t::evd_value = {.prev = &evd_group,
                                             .name = "value",
                                             .type = EV_STRING,
                                             .size = 128,
                                             .offset = VX_OFFSETOF(test_view_t, value),
                                             .me = &me_string};

// State shared by the plain functions below, which have no object of their own to keep it in. live
// tells whether spawned holds entities that still have to be unspawned.
struct loading_ui_t {
  esc_spawn_t spawned;
  bool live = false;
  c_item_t* splash = nullptr;
  bool with_bar = true;
};
loading_ui_t& loading_ui() {
  static loading_ui_t u;
  return u;
}

// Spawns the window from text: a group holding the message view and, if with_bar is set, the bar
// view. Entities come in the order of the text, so 0 is the group, 1 the message and 2 the bar,
// which is what view() relies on. Text that does not parse or spawn gives null and leaves live
// false.
c_item_t* insert_window(const char* group, const char* name, uint32_t, const char* script, int) {
  frame_calls().push_back(std::string("insert ") + group + "/" + name + " " + script);
  loading_ui_t& u = loading_ui();
  const std::string text = std::string("def test.view { group:true def test.view { id:100 } ") +
                           (u.with_bar ? "def test.view { id:110 } }" : "}");
  def_pool_t pool;
  if (!pool.read_from(text.data(), text.size(), script)) return nullptr;
  if (!esc_spawn_object(pool.object_at(0), script, &u.spawned)) return nullptr;
  u.live = true;
  return u.spawned.entities[0]->get_item();
}

// Unspawns before the record is cleared, since the record is what names the entities. Without a
// live window it just notes the call.
void remove_window(c_item_t*) {
  frame_calls().push_back("remove");
  loading_ui_t& u = loading_ui();
  if (u.live) esc_unspawn(&u.spawned);
  u.spawned = {};
  u.live = false;
}

class loading_screen_test : public frame_test {
 protected:
  void SetUp() override {
    frame_test::SetUp();
    static const entity_reg_t rec = class_record<test_view_t>("test.view", 0);
    entity_register(&rec);
    // The state is static and outlives a test, so it is reset here, which also turns with_bar back
    // on after a test that switched it off.
    loading_ui() = {};
    static const client_ui_calls_t ui = {
        [] { frame_calls().push_back("ui_recache"); },
        [](gfx_fbuffer_t*) { frame_calls().push_back("ui_process"); },
        insert_window,
        remove_window,
        [](c_item_t* w) {
          loading_ui().splash = w;
          frame_calls().push_back(w ? "splash" : "no splash");
        },
        [](c_item_t* view, float value) {
          // The cast yields null for an entity of another class, and the value is then dropped.
          if (auto* v = dynamic_cast<test_view_t*>(entity_of_item(view))) v->bar = value;
        },
    };
    set_client_ui_calls(&ui);
  }
  // A test may end with its window still open. It is unspawned before the base fixture takes down
  // what the entities live in.
  void TearDown() override {
    if (loading_ui().live) remove_window(nullptr);
    frame_test::TearDown();
  }
  // Valid while a window is live and i is within its views; index 2 exists only when with_bar is
  // set.
  static test_view_t* view(int i) { return static_cast<test_view_t*>(loading_ui().spawned.entities[i]); }
  static size_t frames_since(const char* label) {
    // Each drawn frame ends with one buffer swap, so the swaps recorded after the mark are the
    // number of frames.
    return gfx_rec_trace_calls(gfx_rec_trace_since(label), {"swapbuffers"}).size();
  }
};

// The bar shows (stage + part of the stage) / stages. With 18 stages the first message stands at
// stage 0, the next one at 1/18, and progress 5 of 10 adds half a stage, giving 1.5/18.
TEST_F(loading_screen_test, the_bar_moves_by_stages_and_within_them) {
  gfx_rec_mark("begin");
  client->begin_loading(18);
  ASSERT_NE(client->loading_window, nullptr);
  EXPECT_EQ(loading_ui().splash, client->loading_window);
  EXPECT_STREQ(view(1)->value, "@@ui_loading@@");
  EXPECT_FLOAT_EQ(view(2)->bar, 0.0f);
  EXPECT_EQ(frames_since("begin"), 2u);  // the message's frame and the begin's own

  client->loading_message("@@ui_loading_map@@");
  EXPECT_STREQ(view(1)->value, "@@ui_loading_map@@");
  EXPECT_FLOAT_EQ(view(2)->bar, 1.0f / 18.0f);
  client->loading_progress(5, 10);
  EXPECT_FLOAT_EQ(view(2)->bar, 1.5f / 18.0f);
  client->loading_progress(5, 0);  // no total: the bar stands at the stage
  EXPECT_FLOAT_EQ(view(2)->bar, 1.0f / 18.0f);

  // A loading frame is the UI alone: no world, no view record, no capture.
  game_world();
  gfx_rec_mark("progress");
  client->loading_progress(1, 2);
  std::vector<std::string> lines = gfx_rec_trace_since("progress");
  EXPECT_EQ(gfx_rec_trace_calls(lines, {"render_queue", "viewport", "drawable_begin_update"}).size(), 0u);
  EXPECT_EQ(frames_since("progress"), 1u);

  gfx_rec_mark("again");
  // Beginning again with the window already open draws nothing and puts the stage back to -1, so
  // the next message lands on stage 0 and the bar returns to 0.
  client->begin_loading(17);
  EXPECT_EQ(frames_since("again"), 0u);
  EXPECT_EQ(client->loading_stage, -1);
  client->loading_message("@@x@@");
  EXPECT_FLOAT_EQ(view(2)->bar, 0.0f);
  client->bridge = nullptr;
}

// Before a window exists, messages and progress draw no frame. With a window but no bar each call
// still draws one, while the stage stays at -1 because there is nothing to move.
TEST_F(loading_screen_test, a_window_without_a_bar_still_draws_and_no_window_does_nothing) {
  gfx_rec_mark("none");
  client->loading_message("@@x@@");
  client->loading_progress(1, 2);
  EXPECT_EQ(frames_since("none"), 0u);

  loading_ui().with_bar = false;
  client->begin_loading(18);
  gfx_rec_mark("no bar");
  client->loading_message("@@y@@");
  client->loading_progress(1, 2);
  EXPECT_EQ(frames_since("no bar"), 2u);
  EXPECT_EQ(client->loading_stage, -1);
}

// While loading, the menu tag is current and enabled and the world tag is off; the end of loading
// swaps the two.
TEST_F(loading_screen_test, loading_switches_the_sound_tags_and_ends_with_the_window_gone) {
  put_music("/music/menu.wav");
  client->play_music("/music/menu.wav");
  client->begin_loading(18);
  vx_snd_world_t w{};
  vx_snd_get_world(&w);
  EXPECT_EQ(w.current_tag, SND_TAG_MENU);
  EXPECT_FALSE(vx_snd_tag_enabled(SND_TAG_WORLD));
  EXPECT_TRUE(vx_snd_tag_enabled(SND_TAG_MENU));

  // Clears the notes made by begin_loading so that the list holds the end alone. The splash
  // pointer is dropped before the window is removed, so the UI never keeps a pointer to a view
  // that is gone.
  frame_calls().clear();
  client->end_loading();
  vx_snd_get_world(&w);
  EXPECT_EQ(w.current_tag, SND_TAG_WORLD);
  EXPECT_FALSE(vx_snd_tag_enabled(SND_TAG_MENU));
  EXPECT_TRUE(vx_snd_tag_enabled(SND_TAG_WORLD));
  EXPECT_EQ(frame_calls(), (std::vector<std::string>{"no splash", "remove"}));
  EXPECT_EQ(client->loading_window, nullptr);
  EXPECT_FLOAT_EQ(client->music_fade, 1.0f) << "the menu music fades out";
}

// What play_music does depends on the state of the current sound, not just on the file asked for:
// a playing or fading theme is kept, a stopped one is restarted for the same file and replaced for
// another.
TEST_F(loading_screen_test, play_music_restarts_the_theme_and_a_new_file_replaces_a_stopped_one) {
  put_music("/music/menu.wav");
  put_music("/music/other.wav");
  client->play_music("/music/menu.wav");
  snd_handle_t* theme = client->music;
  ASSERT_NE(theme, nullptr);
  vx_snd_info_t info{};
  ASSERT_TRUE(vx_snd_get_info(theme, &info));
  EXPECT_TRUE(info.playing);
  EXPECT_EQ(info.flags, SND_F_MUSIC | SND_F_LOOP | SND_F_STREAM);

  // During a fade: the theme goes on at full volume, whatever file is named.
  client->stop_music(true);
  frame();
  client->play_music("/music/other.wav");
  EXPECT_EQ(client->music, theme);
  EXPECT_EQ(client->music_fade, 0.0f);
  ASSERT_TRUE(vx_snd_get_info(theme, &info));
  EXPECT_FLOAT_EQ(info.volume, 1.0f);

  // Stopped: the same file plays the same sound again, another file replaces it.
  vxapi::snd_stop(theme);
  client->play_music("/music/menu.wav");
  EXPECT_EQ(client->music, theme);
  EXPECT_TRUE(vxapi::snd_playing(theme));
  vxapi::snd_stop(theme);
  client->play_music("/music/other.wav");
  ASSERT_NE(client->music, nullptr);
  ASSERT_TRUE(vx_snd_get_info(client->music, &info));
  EXPECT_STREQ(info.file, "/music/other.wav");
  // One handle is left after the replacement, so the old theme was released and not merely
  // forgotten.
  EXPECT_EQ(vx_snd_handle_count(), 1);
}

// A fade asked for without music must not start, or it would be waiting for the next theme.
// Stopping without a fade releases the handle at once instead of over later frames.
TEST_F(loading_screen_test, stopping_without_music_does_nothing) {
  client->stop_music(true);
  frame();
  EXPECT_EQ(client->music_fade, 0.0f);
  put_music("/music/menu.wav");
  client->play_music("/music/menu.wav");
  client->stop_music(false);
  EXPECT_EQ(client->music, nullptr);
  EXPECT_EQ(vx_snd_handle_count(), 0);
}

}  // namespace
