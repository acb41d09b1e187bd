/*
 * Exercises the process object that owns the video, the stored device settings, the activation
 * state and the start-up files, using a driver that records calls instead of drawing. The fixture
 * supplies a temporary file tree, an empty command line and a clean recorder; a test then scripts
 * refusals or files, opens the video and compares the trace, the log and the object's state.
 * Devices must be initialised before init_video, and the video closed before the devices are shut
 * down. Tables of cases reuse one object, so each row has to clear what the row before it left.
 */
#include "frame/common_proc.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/engine_api.h"
#include "engine/vfs/temp_tree.h"
#include "module_fixture.h"
#include "support/log_capture.h"
#include "vx/def.h"
#include "vx/gfx.h"
#include "vx/gfx_rec.h"
#include "vx/host.h"
#include "vx/oswindow.h"

namespace {

// Callers pass only the switches. Word 0 is the program's own name, as in argv, so without the
// insertion the first switch would stand in its place.
void set_command_line(std::vector<const char*> words) {
  words.insert(words.begin(), "kolvar");
  vx_host_start(static_cast<int>(words.size()), words.data());
}

// Log lines that hold part, in order.
std::vector<std::string> lines_with(const log_capture_t& log, const char* part) {
  std::vector<std::string> out;
  for (const std::string& l : log.lines())
    if (l.find(part) != std::string::npos) out.push_back(l);
  return out;
}

class common_proc_test : public module_test {
 protected:
  // The recorder and the window layer keep state outside the object under test, so modes, refusals
  // and trace lines from an earlier test are dropped before this one starts.
  void SetUp() override {
    module_test::SetUp();
    tree.mount();
    set_command_line({});
    gfx_rec_reset();
    vx_oswindow_reset();
  }
  // The video goes first because it still uses the devices that the next call shuts down. Both
  // calls also run after tests that closed everything themselves or never opened anything. The
  // file tree is unmounted last, once the module's own teardown has finished.
  void TearDown() override {
    proc.shutdown_video();
    vxapi::gfx_shutdown_devices();
    gfx_rec_reset();
    vx_oswindow_reset();
    set_command_line({});
    module_test::TearDown();
    temp_tree_t::unmount();
  }
  // Devices are brought up here, so recorder settings are made before calling this. A false style
  // asks for a popup window instead of a framed one.
  bool open(const char* mode, bool fullscreen, bool style = true) {
    vxapi::gfx_init_devices();
    return proc.init_video(video_mode_request("rec", "rec", mode, fullscreen), style);
  }
  // Returns the index of the mode now set, or -1 for a window. The recorder also writes the
  // refresh rate and the fullscreen flag, so locals take the values a caller does not want.
  int mode_index(int* refresh = nullptr, bool* fullscreen = nullptr) {
    int r;
    bool f;
    return gfx_rec_mode(proc.get_device(), refresh ? refresh : &r, fullscreen ? fullscreen : &f);
  }
  temp_tree_t tree;
  common_proc proc{0};
};

TEST(video_mode_request, mode_text_and_names) {
  // A part that is absent keeps its default from 640x480x16x60, but a part that is present and
  // empty becomes 0. So "1024x768" keeps 16 bits and 60 Hz, while "x600xx75" gives width 0 and
  // bits 0. A refresh of 0 is kept as written, and a fifth part is ignored.
  struct {
    const char* mode;
    int width, height, bits, refresh;
  } cases[] = {
      {"800x600x32x0", 800, 600, 32, 0}, {"1024x768", 1024, 768, 16, 60}, {"", 640, 480, 16, 60},
      {"1280", 1280, 480, 16, 60},       {"x600xx75", 0, 600, 0, 75},     {"1600x1200x32x85x9", 1600, 1200, 32, 85},
  };
  for (const auto& c : cases) {
    video_mode_request r("gl", "dev", c.mode, true);
    EXPECT_EQ(r.width, c.width) << c.mode;
    EXPECT_EQ(r.height, c.height) << c.mode;
    EXPECT_EQ(r.bits, c.bits) << c.mode;
    EXPECT_EQ(r.refresh, c.refresh) << c.mode;
    EXPECT_TRUE(r.fullscreen);
  }
  // Names longer than the field are cut, here from 200 letters to 127. A null mode text gives the
  // same defaults as an empty one.
  std::string long_name(200, 'n');
  video_mode_request r(long_name.c_str(), "d", nullptr, false);
  EXPECT_EQ(std::string(r.driver), std::string(127, 'n'));
  EXPECT_STREQ(r.device, "d");
  EXPECT_FALSE(r.fullscreen);
  EXPECT_EQ(r.width, 640);
}

TEST_F(common_proc_test, construction) {
  EXPECT_STREQ(proc.get_name(), "[common_proc]");
  EXPECT_EQ(proc.get_device(), nullptr);
  EXPECT_TRUE(proc.is_app_active());
  EXPECT_TRUE(proc.get_window_style());
}

// Every way of opening the video on the recording driver: the log lines of
// the video, the mode set and the request as the fallbacks leave it.
TEST_F(common_proc_test, video_fallbacks) {
  // One refusal for the recorder. GFX_REC_ANY matches whatever value is asked for, and index -1
  // means a window. {1, 75, GFX_REC_ANY} refuses mode 1 at 75 Hz only, so the retry with refresh 0
  // succeeds.
  struct refuse_t {
    int index, refresh, fullscreen;
  };
  // The mode set (index, refresh, set_fullscreen) is compared only for rows that succeed; failing
  // rows carry -2 there as a filler. The log lines and the request's width, height and bits are
  // compared for every row, since a fallback changes the request even when opening fails in the
  // end.
  struct case_t {
    const char* name;
    const std::vector<gfx_mode_t>* modes;  // null: the driver's default list
    std::vector<refuse_t> refused;
    const char* driver;
    const char* mode;
    bool fullscreen;
    bool ok;
    std::vector<std::string> vid;  // "[vid]" lines in order
    int index, refresh;            // the mode set
    bool set_fullscreen;
    int width, height, bits;  // the request afterwards
  };
  // Lacks both the wanted mode and 640x480 at 16 bits, which forces the last fallback. The driver
  // then runs mode 0, here 800x600 at 32 bits, while the request stays at the 640x480x16 of the
  // fallback before it.
  const std::vector<gfx_mode_t> no_vga = {{800, 600, 32, 60}, {1024, 768, 32, 60}};
  const std::vector<gfx_mode_t> none;
  const case_t cases[] = {
      {"exact fullscreen mode", nullptr, {}, "rec", "800x600x32x75", true, true, {}, 1, 75, true, 800, 600, 32},
      {"driver name ignores case", nullptr, {}, "GL", "1024x768x32x60", true, true, {}, 2, 60, true, 1024, 768, 32},
      {"unknown driver",
       nullptr,
       {},
       "vulkan",
       "800x600x32",
       true,
       false,
       {"[vid] There is no rendering driver 'vulkan'"},
       -2,
       0,
       false,
       800,
       600,
       32},
      {"missing mode falls back to 640x480 16 bpp",
       nullptr,
       {},
       "rec",
       "1280x1024x32x60",
       true,
       true,
       {"[vid] Can not set the video mode to 1280x1024 32 bpp, trying to fall back to 640x480 16bpp"},
       0,
       0,
       true,
       640,
       480,
       16},
      {"neither the mode nor 640x480 16 bpp: mode 0",
       &no_vga,
       {},
       "rec",
       "1280x1024x32x60",
       true,
       true,
       {"[vid] Can not set the video mode to 1280x1024 32 bpp, trying to fall back to 640x480 16bpp",
        "[vid] Can not find suitable video mode, falling back to default one"},
       0,
       0,
       true,
       640,
       480,
       16},
      {"no mode at all",
       &none,
       {},
       "rec",
       "800x600x32x60",
       true,
       false,
       {"[vid] Can not set the video mode to 800x600 32 bpp, trying to fall back to 640x480 16bpp",
        "[vid] Can not set any video mode."},
       -2,
       0,
       false,
       640,
       480,
       16},
      {"refused refresh retried with 0",
       nullptr,
       {{1, 75, GFX_REC_ANY}},
       "rec",
       "800x600x32x75",
       true,
       true,
       {"[vid] Trying default refresh rate."},
       1,
       0,
       true,
       800,
       600,
       32},
      {"windowed", nullptr, {}, "rec", "1024x768x32x60", false, true, {}, -1, 60, false, 1024, 768, 32},
      {"windowed refused: default refresh, then fullscreen",
       nullptr,
       {{-1, GFX_REC_ANY, 0}},
       "rec",
       "800x600x32x60",
       false,
       false,
       {"[vid] Trying default refresh rate.", "[vid] Trying fullscreen video mode.",
        "[vid] Could not set requested video mode."},
       -2,
       0,
       false,
       800,
       600,
       32},
      {"fullscreen refused whatever the refresh",
       nullptr,
       {{GFX_REC_ANY, GFX_REC_ANY, 1}},
       "rec",
       "800x600x32x60",
       true,
       false,
       {"[vid] Trying default refresh rate.", "[vid] Could not set requested video mode."},
       -2,
       0,
       false,
       800,
       600,
       32},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The reset has to come before the row's modes and refusals are set, because it clears them.
    gfx_rec_reset();
    vx_oswindow_reset();
    if (c.modes) gfx_rec_set_modes(*c.modes);
    for (const refuse_t& r : c.refused) gfx_rec_refuse_mode(r.index, r.refresh, r.fullscreen);
    vxapi::gfx_init_devices();
    log_capture_t log;
    bool ok = proc.init_video(video_mode_request(c.driver, "rec", c.mode, c.fullscreen), true);
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(lines_with(log, "[vid]"), c.vid);
    const video_mode_request& r = proc.get_request();
    EXPECT_EQ(r.width, c.width);
    EXPECT_EQ(r.height, c.height);
    EXPECT_EQ(r.bits, c.bits);
    if (ok) {
      ASSERT_NE(proc.get_device(), nullptr);
      ASSERT_NE(proc.get_fbuffer(), nullptr);
      int refresh;
      bool full;
      EXPECT_EQ(mode_index(&refresh, &full), c.index);
      EXPECT_EQ(refresh, c.refresh);
      EXPECT_EQ(full, c.set_fullscreen);
      // The window takes its size and fullscreen flag from the request as the fallbacks left it,
      // not from the driver's mode.
      oswindow_t* w = vxapi::oswindow_get_window(OSWIN_MAIN);
      ASSERT_NE(w, nullptr);
      EXPECT_EQ(w->props.width, r.width);
      EXPECT_EQ(w->props.height, r.height);
      EXPECT_EQ(w->props.fullscreen, r.fullscreen);
    } else {
      // A failed opening must undo its finished steps too. With "no mode at all" the driver and
      // device had already been found, yet neither may remain, nor any window.
      EXPECT_EQ(proc.get_device(), nullptr);
      EXPECT_EQ(proc.get_driver(), nullptr);
      EXPECT_EQ(proc.get_fbuffer(), nullptr);
      EXPECT_EQ(vx_oswindow_count(), 0);
    }
    proc.shutdown_video();
    vxapi::gfx_shutdown_devices();
  }
}

TEST_F(common_proc_test, devices_by_name) {
  // A device name is matched without regard to case, and an unknown name quietly selects the first
  // device. Opening fails only when the list is empty or the chosen device will not start. The
  // recorder's list is changed while the devices are down, so that the next gfx_init_devices works
  // with the new one.
  gfx_rec_set_devices({"first", "second"});
  vxapi::gfx_init_devices();
  log_capture_t log;
  ASSERT_TRUE(proc.init_video(video_mode_request("rec", "SECOND", "640x480x16x60", false), true));
  EXPECT_STREQ(proc.get_device()->name, "second");
  proc.shutdown_video();
  ASSERT_TRUE(proc.init_video(video_mode_request("rec", "third", "640x480x16x60", false), true));
  EXPECT_STREQ(proc.get_device()->name, "first") << "no match: the first device, without a message";
  EXPECT_TRUE(lines_with(log, "[vid]").empty());
  proc.shutdown_video();
  vxapi::gfx_shutdown_devices();

  gfx_rec_set_devices({});
  vxapi::gfx_init_devices();
  EXPECT_FALSE(proc.init_video(video_mode_request("rec", "any", "640x480x16x60", false), true));
  EXPECT_TRUE(log.contains("[vid] There is no rendering device 'any'"));
  EXPECT_EQ(proc.get_driver(), nullptr);
  vxapi::gfx_shutdown_devices();

  gfx_rec_set_devices({"rec"});
  gfx_rec_fail_device_init(true);
  vxapi::gfx_init_devices();
  EXPECT_FALSE(proc.init_video(video_mode_request("rec", "rec", "640x480x16x60", false), true));
  EXPECT_TRUE(log.contains("[vid] Cannot start the rendering device 'rec'"));
  EXPECT_EQ(proc.get_device(), nullptr);
}

TEST_F(common_proc_test, pixel_format_tries) {
  // Colour and depth are tried in a fixed order: 32/24, then 16/24, then 16/16, and the third
  // refusal is final. The request's bits decide only where to begin: 32 and -1 start at 32/24,
  // while 16 and 24 start at 16/24.
  struct {
    const char* mode;
    std::vector<std::pair<int, int>> refused;
    std::vector<std::string> tries;
    bool ok;
  } cases[] = {
      {"800x600x32", {}, {"pixelformat_choose 32 24 ok"}, true},
      {"640x480x24", {}, {"pixelformat_choose 16 24 ok"}, true},
      {"640x480x16", {}, {"pixelformat_choose 16 24 ok"}, true},
      {"640x480x-1", {}, {"pixelformat_choose 32 24 ok"}, true},
      {"800x600x32", {{32, 24}}, {"pixelformat_choose 32 24 refused", "pixelformat_choose 16 24 ok"}, true},
      {"800x600x32",
       {{GFX_REC_ANY, 24}},
       {"pixelformat_choose 32 24 refused", "pixelformat_choose 16 24 refused", "pixelformat_choose 16 16 ok"},
       true},
      {"800x600x32",
       {{GFX_REC_ANY, GFX_REC_ANY}},
       {"pixelformat_choose 32 24 refused", "pixelformat_choose 16 24 refused", "pixelformat_choose 16 16 refused"},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    gfx_rec_reset();
    vx_oswindow_reset();
    for (const auto& r : c.refused) gfx_rec_refuse_pixelformat(r.first, r.second);
    log_capture_t log;
    EXPECT_EQ(open(c.mode, false), c.ok);
    EXPECT_EQ(gfx_rec_trace_calls(gfx_rec_trace(), {"pixelformat_choose"}), c.tries);
    EXPECT_EQ(log.contains("[vid] Unable to select pixelformat!"), !c.ok);
    if (c.ok) {
      // The expected format is read off the last try. "pixelformat_choose 16 24 ok" has no " 32 "
      // and does not end in " 16 ok", so it gives colour 16 and depth 24. The spaces in the search
      // texts keep a number from matching part of another.
      auto last = c.tries.back();
      uint32_t color = last.find(" 32 ") != std::string::npos ? 32 : 16;
      uint32_t depth = last.find(" 16 ok") != std::string::npos ? 16 : 24;
      EXPECT_EQ(proc.get_fbuffer()->pixel_format, gfx_pixelformat_word(color, depth));
    } else {
      EXPECT_EQ(proc.get_device(), nullptr);
    }
    proc.shutdown_video();
    vxapi::gfx_shutdown_devices();
  }
}

TEST_F(common_proc_test, open_and_close_in_order) {
  ASSERT_TRUE(open("800x600x32x60", true, false));
  // Used only as a filter: it names the calls to keep from the trace, and the order comes from the
  // list below. Adding a step there needs its name here, or the trace would drop it.
  const std::vector<std::string> calls = {"device_init",      "mode_init",     "pixelformat_choose", "oswindow_create",
                                          "fbuffer_create",   "reset_state",   "oswindow_show",      "fbuffer_destroy",
                                          "oswindow_destroy", "mode_shutdown", "device_shutdown"};
  proc.shutdown_video();
  // Closing undoes opening in reverse: frame buffer, window, mode, device. The window is shown
  // only after the frame buffer exists and the state is reset. "mode_init 1 60 1" reads as mode 1,
  // 60 Hz, fullscreen.
  const std::vector<std::string> want = {"device_init rec",
                                         "mode_init 1 60 1",
                                         "pixelformat_choose 32 24 ok",
                                         "oswindow_create 3 0 0x201801 800 600 1",
                                         "fbuffer_create 800x600 0x201801",
                                         "reset_state",
                                         "oswindow_show window",
                                         "fbuffer_destroy",
                                         "oswindow_destroy main",
                                         "mode_shutdown",
                                         "device_shutdown rec"};
  EXPECT_EQ(gfx_rec_golden_diff(want, gfx_rec_trace_calls(gfx_rec_trace(), calls)), "");
  EXPECT_EQ(proc.get_device(), nullptr);
  EXPECT_EQ(proc.get_fbuffer(), nullptr);
  gfx_rec_trace_clear();
  proc.shutdown_video();
  EXPECT_TRUE(gfx_rec_trace_calls(gfx_rec_trace(), calls).empty()) << "closing without a device does nothing";

  // restore_video takes no style argument, so the false given to open() above must still be in
  // force. A framed window here would mean that the default had come back.
  ASSERT_TRUE(proc.restore_video(video_mode_request("rec", "rec", "640x480x16x60", false)));
  EXPECT_EQ(vxapi::oswindow_get_window(OSWIN_MAIN)->props.style, OSWIN_STYLE_POPUP) << "restoring keeps the style";
}

TEST_F(common_proc_test, hw_caps_round_trip) {
  temp_tree_t::put(tree.home(), "hw_caps.def",
                   "def other { level_setting:\"2\" }\r\n"
                   "def rec { level_setting:\"6\" filter_mipmap:\"0\" stale:\"x\" }\r\n");
  ASSERT_TRUE(open("640x480x16x60", false));
  gfx_hw_state_t* hw = vxapi::gfx_device_get_hw_state(proc.get_device());
  ASSERT_NE(hw, nullptr);
  // Values in the file override the device's own, and a setting the file does not mention, such as
  // filter_linear_1, keeps its value.
  EXPECT_EQ(hw->find("level_setting")->value, 6) << "the stored settings apply when the video opens";
  EXPECT_EQ(hw->find("filter_mipmap")->value, 0);
  EXPECT_EQ(hw->find("filter_linear_1")->value, 1);

  hw->find("level_setting")->value = 7;
  proc.store_hw_caps();
  // Reads the file back through a separate pool, so the checks see what was written and not what
  // the device holds in memory.
  def_pool_t pool;
  std::string text = vfs_text("/hw_caps.def");
  ASSERT_TRUE(pool.read_from(text.data(), static_cast<uint32_t>(text.size()), "/hw_caps.def"));
  ASSERT_NE(pool.find("other"), nullptr) << "other devices' objects stay";
  EXPECT_STREQ(pool.find("other")->get_value("level_setting"), "2");
  def_obj_t* rec = pool.find("rec");
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(rec->get_value("stale"), nullptr) << "the object is written afresh";
  EXPECT_EQ(rec->get_value("extra_level_setting"), nullptr) << "settings the device lacks are not stored";
  // A setting is in the file exactly when the device has it. Checking both directions catches a
  // missing setting as well as one too many.
  for (int i = 0; i < hw->count; ++i)
    EXPECT_EQ(rec->get_value(hw->settings[i].name) != nullptr, !hw->settings[i].unavailable) << hw->settings[i].name;
  EXPECT_STREQ(rec->get_value("level_setting"), "7");
  EXPECT_FALSE(temp_tree_t::exists(tree.home() + "/hw_caps.def.tmp"));

  proc.shutdown_video();
  ASSERT_TRUE(proc.init_video(video_mode_request("rec", "rec", "640x480x16x60", false), true));
  EXPECT_EQ(vxapi::gfx_device_get_hw_state(proc.get_device())->find("level_setting")->value, 7);

  // A pool without an object named after the device loads nothing and reports false.
  def_pool_t empty;
  EXPECT_FALSE(proc.load_hw_caps(&empty));
}

TEST_F(common_proc_test, hw_caps_that_cannot_be_read_are_not_replaced) {
  // This text is 33 bytes long, so the zero byte added after it in the first row sits at offset
  // 33, as the message says. The explicit length 14 there is needed because a string built from a
  // plain pointer would end at that zero.
  const std::string good = "def other { level_setting:\"2\" }\r\n";
  struct {
    const char* what;
    std::string text;  // empty: a folder
    const char* says;
  } cases[] = {
      {"a zero byte", good + std::string("\0def rec { }\r\n", 14), "[def] /hw_caps.def: a zero byte at offset 33"},
      {"not the syntax", "def other { level_setting:\"2\"\r\n", "[def] /hw_caps.def:2: the text ends inside"},
      {"a folder", "", "[vfs] Refusing '/hw_caps.def': a folder, not a file"},
  };
  for (auto& c : cases) {
    const std::string path = tree.home() + "/hw_caps.def";
    // The row before may have left a file or a folder under this name, and mkdir fails if anything
    // is there.
    std::system(("rm -rf '" + path + "'").c_str());
    if (c.text.empty()) {
      ASSERT_EQ(::mkdir(path.c_str(), 0777), 0);
    } else {
      temp_tree_t::put(tree.home(), "hw_caps.def", c.text);
    }
    log_capture_t log;
    // Unreadable settings do not stop the video from opening. Storing them is what must hold back:
    // a new file could not carry over the other devices' objects, so the old one has to stay byte
    // for byte, with no temporary file beside it.
    ASSERT_TRUE(open("640x480x16x60", false)) << c.what;
    proc.store_hw_caps();
    EXPECT_TRUE(log.contains(c.says)) << c.what;
    EXPECT_TRUE(log.contains("/hw_caps.def could not be read: not replaced")) << c.what;
    if (!c.text.empty()) {
      EXPECT_EQ(temp_tree_t::get(path), c.text) << c.what;
    }
    EXPECT_FALSE(temp_tree_t::exists(path + ".tmp")) << c.what;
    proc.shutdown_video();
  }
}

TEST_F(common_proc_test, hw_caps_without_a_file_and_failing_write) {
  ASSERT_TRUE(open("640x480x16x60", false));
  proc.store_hw_caps();
  def_pool_t pool;
  std::string text = vfs_text("/hw_caps.def");
  ASSERT_TRUE(pool.read_from(text.data(), static_cast<uint32_t>(text.size()), "/hw_caps.def"));
  EXPECT_EQ(pool.object_count(), 1);
  ASSERT_NE(pool.find("rec"), nullptr);

  // A folder where the temporary file goes makes the write fail; the old file stays.
  ::mkdir((tree.home() + "/hw_caps.def.tmp").c_str(), 0777);
  log_capture_t log;
  // The value is changed first so that a write that went through would alter the text. Without
  // this, the comparison at the end would pass even if the file had been rewritten.
  vxapi::gfx_device_get_hw_state(proc.get_device())->find("level_setting")->value = 3;
  proc.store_hw_caps();
  EXPECT_TRUE(log.contains("cannot open /hw_caps.def [")) << log.lines().size();
  EXPECT_EQ(vfs_text("/hw_caps.def"), text);
}

TEST_F(common_proc_test, activation_of_a_fullscreen_application) {
  ASSERT_TRUE(open("800x600x32x60", true));
  gfx_rec_trace_clear();
  ASSERT_TRUE(proc.activate(false));
  EXPECT_FALSE(proc.is_app_active());
  ASSERT_NE(proc.get_placeholder(), nullptr);
  EXPECT_EQ(proc.get_placeholder()->props.style, OSWIN_STYLE_PLACEHOLDER);
  EXPECT_EQ(proc.get_placeholder()->props.width, 1);
  EXPECT_EQ(proc.get_placeholder()->props.height, 1);
  EXPECT_EQ(proc.get_device(), nullptr) << "the video is suspended";
  EXPECT_FALSE(vxapi::gfx_is_active());
  // The placeholder exists before the main window is hidden and the device closed. Window
  // reactions are held from before the first of these steps until after the last, so the process
  // does not react to changes it makes itself. Graphics go inactive at the very end.
  const std::vector<std::string> want = {"oswindow_hold_reactions 1", "oswindow_create 5 0 0x0 1 1 0",
                                         "oswindow_hide main",        "device_shutdown rec",
                                         "oswindow_hold_reactions 0", "set_active 0"};
  EXPECT_EQ(gfx_rec_golden_diff(
                want, gfx_rec_trace_calls(gfx_rec_trace(), {"oswindow_hold_reactions", "oswindow_create",
                                                            "oswindow_hide", "device_shutdown", "set_active"})),
            "");

  // Deactivation leaves input on, so it is switched off by hand; only then does finding it on
  // again show that activate(true) did it.
  vxapi::inp_set_active(false);
  ASSERT_TRUE(proc.activate(true));
  EXPECT_TRUE(proc.is_app_active());
  EXPECT_EQ(proc.get_placeholder(), nullptr);
  ASSERT_NE(proc.get_device(), nullptr);
  EXPECT_EQ(mode_index(), 1);
  EXPECT_TRUE(vxapi::gfx_is_active());
  EXPECT_TRUE(vxapi::inp_is_active());

  // A restore that fails leaves everything as it was.
  ASSERT_TRUE(proc.activate(false));
  // With no modes left the video cannot be reopened, so activate(true) returns false. The
  // placeholder must stay, since the main window has not come back.
  gfx_rec_set_modes({});
  EXPECT_FALSE(proc.activate(true));
  EXPECT_FALSE(proc.is_app_active());
  EXPECT_NE(proc.get_placeholder(), nullptr);
  EXPECT_FALSE(vxapi::gfx_is_active());
  // The application ends this test inactive, so the pause is lifted by hand and later tests do not
  // start paused.
  vxapi::sys_pause(false);
}

TEST_F(common_proc_test, activation_of_a_window) {
  ASSERT_TRUE(open("640x480x16x60", false));
  // Kept to compare with the pointer after each step: the same device shows that the video was
  // neither closed nor reopened.
  gfx_device_t* dev = proc.get_device();
  vxapi::inp_set_active(true);
  ASSERT_TRUE(proc.activate(false));
  EXPECT_TRUE(vx_sys_paused()) << "an inactive application yields between frames";
  EXPECT_EQ(proc.get_placeholder(), nullptr);
  EXPECT_EQ(proc.get_device(), dev) << "a window keeps its video";
  EXPECT_TRUE(vxapi::gfx_is_active());
  EXPECT_TRUE(vxapi::inp_is_active()) << "input is not switched off on deactivation";
  EXPECT_FALSE(proc.is_app_active());
  ASSERT_TRUE(proc.activate(true));
  EXPECT_TRUE(proc.is_app_active());
  EXPECT_FALSE(vx_sys_paused());
  EXPECT_EQ(proc.get_device(), dev);
}

// Points XDG_DATA_HOME into the temporary tree, so that mounting never touches the real user's
// folder. The old value is copied because setenv may invalidate the pointer getenv returned, and a
// separate flag tells an unset variable from an empty one.
class mount_test : public common_proc_test {
 protected:
  void SetUp() override {
    common_proc_test::SetUp();
    const char* old = std::getenv("XDG_DATA_HOME");
    had_xdg = old != nullptr;
    if (old) old_xdg = old;
    setenv("XDG_DATA_HOME", (tree.root() + "/xdg").c_str(), 1);
    // Drops the mount made by the base fixture, so that any home found later was put there by
    // mount().
    vx_vfs_reset();
  }
  void TearDown() override {
    if (had_xdg)
      setenv("XDG_DATA_HOME", old_xdg.c_str(), 1);
    else
      unsetenv("XDG_DATA_HOME");
    common_proc_test::TearDown();
  }
  bool had_xdg = false;
  std::string old_xdg;
};

TEST_F(mount_test, home_directory_choices) {
  const std::string project = tree.root() + "/proj";
  const std::string xdg_home = tree.root() + "/xdg/kolvar/";
  // -homeless wins over -project, and nothing is mounted at all. With -project the home is the
  // "usr" folder inside the project. A word that starts with a dash is not taken as the folder: in
  // "-project -map usa" the switch is reported as ignored and the usual home is used.
  struct {
    std::vector<const char*> args;
    std::string home;  // empty: nothing mounted
    const char* says;
  } cases[] = {
      {{}, xdg_home, nullptr},
      {{"-homeless"}, "", nullptr},
      {{"-homeless", "-project", project.c_str()}, "", nullptr},
      {{"-project", project.c_str()}, project + "/usr/", nullptr},
      {{"-project"}, xdg_home, "-project needs a folder after it: ignored"},
      {{"-project", "-map", "usa"}, xdg_home, "-project needs a folder after it: ignored"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "no switches" : std::string(c.args[0]) + " ..." + std::to_string(c.args.size()));
    vx_vfs_reset();
    set_command_line(c.args);
    log_capture_t log;
    proc.mount("Kolvar");
    if (c.home.empty()) {
      EXPECT_FALSE(log.contains("home directory @")) << "nothing is mounted";
      EXPECT_EQ(vxapi::vfs_get_fallback_device(), nullptr);
    } else {
      EXPECT_TRUE(log.contains("home directory @ \"" + c.home + "\"")) << c.home;
      // Written through the virtual file system and then looked up on disk, which proves that new
      // files land in the chosen home.
      ASSERT_TRUE(vfs_put("/probe.txt", "x"));
      EXPECT_TRUE(temp_tree_t::exists(c.home + "probe.txt"));
      // The home is read before every other device, the base data's included.
      temp_tree_t::put(tree.root() + "/base", "probe.txt", "base");
      ASSERT_TRUE(vxapi::_vfs_mount_device("/", (tree.root() + "/base/").c_str(), 9998, 0));
      EXPECT_EQ(vfs_text("/probe.txt"), "x");
    }
    if (c.says) {
      EXPECT_TRUE(log.contains(c.says));
    }
  }
}

TEST_F(common_proc_test, start_up_files) {
  const std::string project = tree.root() + "/proj";
  // Each file holds a command that does not exist, so the console's complaint tells which file was
  // run.
  temp_tree_t::put(project, "init.cfg", "bogus_project_line");
  temp_tree_t::put(tree.root(), "init.cfg", "bogus_plain_line");
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  // Without a project folder init.cfg is looked up in the current directory, so the test moves
  // there and returns at the end.
  ASSERT_EQ(chdir(tree.root().c_str()), 0);
  struct {
    std::vector<const char*> args;
    const char* says;
  } cases[] = {
      {{}, "Unknown command \"bogus_plain_line\""},
      {{"-project", project.c_str()}, "Unknown command \"bogus_project_line\""},
      {{"-project"}, "Unknown command \"bogus_plain_line\""},
  };
  for (const auto& c : cases) {
    set_command_line(c.args);
    log_capture_t log;
    proc.exec_init_cfg();
    EXPECT_TRUE(log.contains(c.says)) << c.says;
  }
  std::string missing = tree.root() + "/nowhere";
  set_command_line({"-project", missing.c_str()});
  log_capture_t log;
  proc.exec_init_cfg();
  EXPECT_TRUE(log.contains("no " + missing + "/init.cfg: nothing to run before the start"));
  // A folder name of 1100 letters makes the path too long for init.cfg; it is reported and not cut
  // short, which could name another file.
  std::string deep = "/" + std::string(1100, 'd');
  set_command_line({"-project", deep.c_str()});
  proc.exec_init_cfg();
  EXPECT_TRUE(log.contains("init.cfg: the path is too long"));
  ASSERT_EQ(chdir(tree.home().c_str()), 0);
  set_command_line({});
  proc.exec_init_cfg();
  EXPECT_TRUE(log.contains("no init.cfg: nothing to run before the start"));
  ASSERT_EQ(chdir(cwd), 0);

  proc.exec_autoexec_cfg();
  EXPECT_TRUE(log.contains("failed to open /autoexec.cfg ("));
  // The second line has no line break after it and must still run.
  ASSERT_TRUE(vfs_put("/autoexec.cfg", "bogus_auto_one\nbogus_auto_two"));
  proc.exec_autoexec_cfg();
  EXPECT_TRUE(log.contains("Unknown command \"bogus_auto_one\""));
  EXPECT_TRUE(log.contains("Unknown command \"bogus_auto_two\""));

  // Start-up files that are not text run nothing: no first half, no hang.
  struct {
    const char* what;
    bool autoexec;
    std::string says;
  } bad[] = {
      {"a zero byte in autoexec.cfg", true, "/autoexec.cfg: a zero byte at offset 9: not run"},
      {"a zero byte in init.cfg", false, "init.cfg: a zero byte at offset 9: not run"},
      {"a FIFO as autoexec.cfg", true, "[vfs] Refusing '/autoexec.cfg': not a regular file"},
      {"a FIFO as init.cfg", false, "failed to read " + tree.root() + "/proj/init.cfg"},
  };
  for (const auto& c : bad) {
    const std::string path = c.autoexec ? tree.home() + "/autoexec.cfg" : project + "/init.cfg";
    // Earlier steps left ordinary files under both names, and mkfifo fails when the name is taken.
    // Opening a FIFO to read normally blocks until someone writes, so reaching the checks at all
    // is part of the result.
    std::remove(path.c_str());
    if (std::string(c.what).find("FIFO") != std::string::npos) {
      ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0);
    } else {
      // The length 21 is 9 bytes for the first line, 1 for the zero and 11 for the last line,
      // which puts the zero at offset 9. Without it the string would end at the zero and the file
      // would look like plain text.
      std::ofstream(path, std::ios::binary) << std::string("bogus_hd\n\0bogus_tail\n", 21);
    }
    set_command_line({"-project", project.c_str()});
    // One log serves the whole test, so older lines are dropped; otherwise a message from an
    // earlier row could satisfy this one.
    log.clear();
    if (c.autoexec)
      proc.exec_autoexec_cfg();
    else
      proc.exec_init_cfg();
    EXPECT_TRUE(log.contains(c.says)) << c.what << ": " << (log.lines().empty() ? "" : log.lines()[0]);
    EXPECT_FALSE(log.contains("bogus_hd")) << c.what;
    std::remove(path.c_str());
  }
  set_command_line({});
}

}  // namespace
