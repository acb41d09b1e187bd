// The editor at a desktop: the real host in a window of a virtual X server
// started here, driven by real X input (xdotool): a road drawn, its property
// dialog answered from the keyboard, a screenshot on F10, the new map saved
// through the save dialog by typing its name, the editor quit. The saved map
// is read back by maptool.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/host_run.h"

namespace {

// A process of this test, ended by its id when the test is done.
class child_t {
 public:
  child_t() = default;
  explicit child_t(const std::string& command) {
    pid_ = fork();
    if (pid_ == 0) {
      execl("/bin/sh", "sh", "-c", ("exec " + command).c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~child_t() { stop(); }
  child_t(const child_t&) = delete;
  child_t& operator=(const child_t&) = delete;
  bool running() {
    if (pid_ <= 0) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      status_ = status;
      pid_ = -1;
      return false;
    }
    return true;
  }
  // Waits for the end (at most `seconds`); the exit code, or -1.
  int wait_exit(int seconds) {
    for (int i = 0; i < seconds * 10 && running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (running()) return -1;
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
  }
  void signal(int sig) {
    if (running()) kill(pid_, sig);
  }
  void stop() {
    if (!running()) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int status_ = 0;
};

std::string run_text(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[256];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  return out;
}

void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

class desk_run_t {
 public:
  explicit desk_run_t(const host_home_t& home) : home_(home) {}

  // A free display of a virtual X server of our own; false when none starts.
  // Xvfb picks a free display itself and says which when it is ready: the
  // sockets of servers long gone (left in /tmp) do not mislead it.
  bool start_display() {
    const std::string number = home_.path() + "/display";
    xvfb_ = std::make_unique<child_t>("Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>'" + number +
                                      "' >'" + home_.path() + "/xvfb.log' 2>&1");
    for (int i = 0; i < 100 && xvfb_->running(); ++i) {
      std::ifstream f(number);
      const std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
      // The number is whole once its line ends.
      if (text.size() > 1 && text.back() == '\n') {
        display_ = ":" + text.substr(0, text.size() - 1);
        return true;
      }
      pause_ms(100);
    }
    xvfb_.reset();
    return false;
  }

  void start_host(const std::string& args) {
    out_ = home_.path() + "/host_output.txt";
    // The display's own libraries (the X server's GL, unloaded at the end)
    // keep what they took: no leak check of this run.
    host_ = std::make_unique<child_t>("env -u WAYLAND_DISPLAY ASAN_OPTIONS=detect_leaks=0 DISPLAY=" + display_ +
                                      " XDG_RUNTIME_DIR='" + home_.path() + "' XDG_DATA_HOME='" + home_.path() + "/xdg' HOME='" + home_.path() +
                                      "' '" KV_BUILD_BIN_DIR "/kolvar' --data '" KV_SOURCE_DIR "/data' --gfx gl " +
                                      args + " >'" + out_ + "' 2>&1 </dev/null");
  }

  std::string output() const { return read_text(out_); }
  // How often part is in the host's log.
  size_t count(const std::string& part) const {
    const std::string log = output();
    size_t n = 0;
    for (size_t at = log.find(part); at != std::string::npos; at = log.find(part, at + 1)) ++n;
    return n;
  }
  // Waits until the log holds part `times` times (the host is slow on a busy machine).
  bool wait_for(const std::string& part, size_t times = 1, int seconds = 90) {
    for (int i = 0; i < seconds * 10; ++i) {
      if (count(part) >= times) return true;
      if (!host_->running()) return count(part) >= times;
      pause_ms(100);
    }
    return false;
  }

  std::string xdo(const std::string& args) const {
    return run_text("DISPLAY=" + display_ + " xdotool " + args + " 2>&1");
  }
  bool find_window() {
    for (int i = 0; i < 100 && window_.empty(); ++i) {
      const std::string w = run_text("DISPLAY=" + display_ + " xdotool search --name '^Kolvar$' 2>/dev/null");
      if (!w.empty()) window_ = w.substr(0, w.find('\n'));
      pause_ms(100);
    }
    if (window_.empty()) return false;
    xdo("windowfocus " + window_);
    return true;
  }
  // A key as a person presses it.
  void key(const std::string& name) {
    xdo("key --delay 60 " + name);
    pause_ms(250);
  }
  void type(const std::string& text) {
    xdo("type --delay 120 '" + text + "'");
    pause_ms(300);
  }
  // A click at a pixel of the window; the pointer first moves there and
  // rests, as the editor's hit test runs when it moves.
  void click(int x, int y) {
    xdo("mousemove --window " + window_ + " " + std::to_string(x + 1) + " " + std::to_string(y));
    pause_ms(150);
    xdo("mousemove --window " + window_ + " " + std::to_string(x) + " " + std::to_string(y));
    pause_ms(300);
    xdo("click 1");
    pause_ms(400);
  }
  // The window as the X server shows it, into a PNG (false without a tool to take it).
  bool capture(const std::string& png) const {
    if (std::system("command -v import >/dev/null 2>&1") != 0) return false;
    return std::system(("DISPLAY=" + display_ + " import -window " + window_ + " '" + png + "' 2>/dev/null").c_str()) ==
           0;
  }
  child_t& host() { return *host_; }

 private:
  const host_home_t& home_;
  std::string display_, out_, window_;
  std::unique_ptr<child_t> xvfb_, host_;
};

std::vector<std::string> dump_of(const std::string& map, const std::string& out) {
  const std::string tool = std::string(KV_BUILD_BIN_DIR "/maptool dump '") + map + "' '" + out + "'";
  if (std::system(tool.c_str()) != 0) return {};
  std::vector<std::string> lines;
  std::ifstream f(out);
  for (std::string l; std::getline(f, l);) lines.push_back(l);
  return lines;
}

// The editor on a new map in a window, a road drawn from (273, 300) to
// (527, 300) of the top view with New Item, Road.
class editor_desk : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("command -v Xvfb >/dev/null 2>&1 && command -v xdotool >/dev/null 2>&1") != 0)
      GTEST_SKIP() << "no Xvfb or no xdotool: the desktop run is skipped";
    if (!run.start_display()) GTEST_SKIP() << "Xvfb cannot start: the desktop run is skipped";
    run.start_host("-edit");
    ASSERT_TRUE(run.wait_for("[game] world 'editor' (mode 3) runs")) << run.output();
    ASSERT_TRUE(run.find_window()) << run.output();
    pause_ms(1000);
    run.click(400, 580);
    run.key("e");
    run.key("1");
    run.click(273, 300);
    run.click(527, 300);
  }
  // Quit: the question to save, Enter (Yes): the save dialog.
  void open_save_dialog() {
    run.click(761, 14);
    ASSERT_TRUE(run.wait_for("[win32] message box")) << run.output();
    pause_ms(500);
    run.key("Return");
    ASSERT_TRUE(run.wait_for("[win32] save dialog shown")) << run.output();
    pause_ms(500);
  }
  host_home_t home;
  desk_run_t run{home};
};

TEST_F(editor_desk, a_road_set_up_in_its_dialog_is_saved_through_the_save_dialog) {
  // F10 takes a screenshot in the editor as in the game.
  run.key("F10");
  ASSERT_TRUE(run.wait_for("screen shot: /screenshots/klvr_00000.png")) << run.output();
  // Item Properties on the road's first node: the road's dialog. The first
  // field (Road type) has the focus: typing picks the row that starts so.
  // Tab four times (past Road shader, Center shader, which the divided
  // road enables, and the radio group, one stop) to Quad count, type over
  // it; Enter is OK.
  run.key("p");
  run.click(273, 300);
  ASSERT_TRUE(run.wait_for("[win32] dialog 100 \"Road Edge Properties\" shown")) << run.output();
  pause_ms(500);
  // The dialog as the person sees it, kept beside the build's gallery: over
  // the editor's frame it differs from the screenshot taken before it opened.
  const std::string dialog_png = KV_BUILD_BIN_DIR "/../gallery/desk/editor_road_dialog.png";
  std::filesystem::create_directories(std::filesystem::path(dialog_png).parent_path());
  if (run.capture(dialog_png)) {
    const std::string before = home.path() + "/xdg/kolvar/screenshots/klvr_00000.png";
    const std::string verdict = run_text(std::string("'" KV_BUILD_BIN_DIR "/picdiff' '") + before + "' '" + dialog_png +
                                         "' --share 0.05; echo status $?");
    EXPECT_NE(verdict.find("status 1"), std::string::npos) << "the dialog shows in the window: " << verdict;
  }
  run.type("thr");
  for (int i = 0; i < 4; ++i) run.key("Tab");
  run.type("12");
  run.key("Return");
  ASSERT_TRUE(run.wait_for("[win32] dialog 100 closed: 1")) << run.output();
  // Node Properties on the same node: the road's name. Tab ten times from
  // Position X (past the direction and the two edges' read-only fields) to
  // Road name; typing picks the name that starts so; Enter is OK.
  run.key("n");
  run.click(273, 300);
  ASSERT_TRUE(run.wait_for("[win32] dialog 102 \"Node Properties\" shown")) << run.output();
  pause_ms(500);
  for (int i = 0; i < 10; ++i) run.key("Tab");
  run.type("I-9");
  run.key("Return");
  ASSERT_TRUE(run.wait_for("[win32] dialog 102 closed: 1")) << run.output();

  // The name typed, Enter.
  ASSERT_NO_FATAL_FAILURE(open_save_dialog());
  run.type("desk");
  run.key("Return");
  ASSERT_EQ(run.host().wait_exit(60), 0) << run.output();
  const std::string log = run.output();
  EXPECT_NE(log.find("[editor] Saved."), std::string::npos) << log;
  EXPECT_EQ(log.find("no one to answer"), std::string::npos) << log;

  EXPECT_TRUE(std::ifstream(home.path() + "/xdg/kolvar/screenshots/klvr_00000.png").good());
  const std::string saved = home.path() + "/xdg/kolvar/maps/desk.mbd";
  const std::vector<std::string> map = dump_of(saved, home.path() + "/desk.txt");
  ASSERT_FALSE(map.empty()) << log;
  // The road has the template picked (three-lane highway, look 4); the
  // first side has the quad count typed (12), the other keeps its 8.
  int roads = 0;
  std::string left, right;
  for (const std::string& l : map) {
    if (l.rfind("edge road ", 0) == 0) {
      ++roads;
      EXPECT_NE(l.find(" look=4 "), std::string::npos) << l;
    }
    if (l.rfind("  left=", 0) == 0) left = l;
    if (l.rfind("  right=", 0) == 0) right = l;
  }
  EXPECT_EQ(roads, 1) << read_text(home.path() + "/desk.txt");
  // Both nodes of the road carry the name picked (I-95, road name 2).
  int named = 0;
  for (const std::string& l : map)
    if (l.rfind("node ", 0) == 0 && l.find(" road_name=2 ") != std::string::npos) ++named;
  EXPECT_EQ(named, 2) << read_text(home.path() + "/desk.txt");
  EXPECT_EQ(left, "  left=-1,0,-1,0,4000,0,12,0,5,-1,-1,0");
  EXPECT_EQ(right, "  right=-1,0,-1,0,4000,0,8,0,5,-1,-1,0");
}

// A stop signal while the save dialog is open: the dialog is cancelled as
// when the window closes, the host quits in order, and no map (nor a part
// of one) is written.
TEST_F(editor_desk, a_stop_signal_during_a_prompt_quits_and_writes_nothing) {
  ASSERT_NO_FATAL_FAILURE(open_save_dialog());
  run.host().signal(SIGTERM);
  ASSERT_EQ(run.host().wait_exit(60), 0) << run.output();
  const std::string log = run.output();
  EXPECT_NE(log.find("[win32] asked to stop: the prompt is cancelled"), std::string::npos) << log;
  EXPECT_NE(log.find("[host] done"), std::string::npos) << log;
  EXPECT_EQ(log.find("[editor] Saved."), std::string::npos) << log;
  EXPECT_EQ(run_text("ls -A '" + home.path() + "/xdg/kolvar/maps' 2>/dev/null"), "") << log;
}

}  // namespace
