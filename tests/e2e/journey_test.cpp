// The main journey on the product module (no test library), as two host
// runs split at the first save: from the intro through the main menu to a
// new career's world, a job planned in the notebook and saved (both runs);
// then either driven, delivered and saved again, or back to the main menu,
// loaded and saved once more. Scripted in tests/e2e/journey/: journey.input,
// then the america map's drive america_drive.input and journey_end.input, or
// journey_reload.input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "support/economy_save.h"
#include "support/host_checks.h"

namespace {

const std::string journey_dir = KV_SOURCE_DIR "/tests/e2e/journey/";

std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One frame of the trace: whether the world's pass, the user interface and
// the truck pictures were drawn in it, and the log lines said in it.
struct frame_t {
  bool world = false, ui = false, picture = false;
  std::vector<std::string> log;
};

std::vector<frame_t> read_frames(const std::string& trace) {
  std::vector<frame_t> frames;
  for (const std::string& l : read_lines(trace)) {
    if (l == "begin_frame") frames.emplace_back();
    if (frames.empty()) continue;
    frame_t& f = frames.back();
    if (l.rfind("render_queue skybox", 0) == 0) f.world = true;
    if (l.rfind("draw ", 0) == 0) f.ui = true;
    if (l.rfind("viewport 5 5000 60 ", 0) == 0) f.picture = true;
    if (l.rfind("# log ", 0) == 0) f.log.push_back(l.substr(6));
  }
  return frames;
}

// The first frame at or after from whose log holds text; frames.size() when none.
size_t frame_of(const std::vector<frame_t>& frames, const std::string& text, size_t from = 0) {
  for (size_t f = from; f < frames.size(); ++f)
    for (const std::string& l : frames[f].log)
      if (l.find(text) != std::string::npos) return f;
  return frames.size();
}

// The frames of the texts, each the first at or after the one before it
// (from the frame from on); frames.size() from the first one missing on.
std::vector<size_t> frames_in_order(const std::vector<frame_t>& frames, size_t from,
                                    const std::vector<std::string>& texts) {
  std::vector<size_t> at;
  for (const std::string& t : texts) at.push_back(from = frame_of(frames, t, from));
  return at;
}

// A save's parts: the header's words, the game clock, the economy section.
struct save_t {
  std::vector<uint32_t> header;
  uint32_t clock = 0;
  float fraction = 0;  // of the clock's minute
  economy_save_t economy;
  double minutes() const { return clock + static_cast<double>(fraction); }
};

save_t read_save(const std::string& path) {
  save_t s;
  s.header = header_words(path);
  s.economy = read_economy_save(path);
  const std::string tag("g4m3ctrlh34d3r", 15);
  const size_t at = s.economy.bytes.find(tag);
  if (at != std::string::npos) {
    const uint32_t f = s.economy.u32(at + 15);
    std::memcpy(&s.fraction, &f, 4);
    s.clock = s.economy.u32(at + 15 + 4);
  }
  return s;
}

// A job record's fields that stay with the job in every save (its serial
// and links do not).
std::string job_identity(const economy_save_t& e, size_t record) { return e.bytes.substr(record, 24); }

struct job_t {
  size_t record;
  uint32_t flags;
  int32_t driver;
};

std::vector<job_t> jobs_at(const economy_save_t& e, size_t count_at) {
  std::vector<job_t> jobs;
  if (count_at == std::string::npos) return jobs;
  for (uint32_t i = 0; i < e.u32(count_at); ++i) {
    const size_t r = count_at + 4 + 44 * i;
    jobs.push_back({r, e.u32(r + 28), static_cast<int32_t>(e.u32(r + 40))});
  }
  return jobs;
}

// The player's own driver: the one flagged as the player's (0x2).
int32_t own_driver(const economy_save_t& e, int32_t* planned) {
  for (uint32_t i = 0; e.drivers_at != std::string::npos && i < e.u32(e.drivers_at); ++i) {
    const size_t r = e.drivers_at + 4 + 44 * i;
    if (e.u32(r + 12) & 0x2) {
      *planned = static_cast<int32_t>(e.u32(r + 4));
      return static_cast<int32_t>(i);
    }
  }
  return -1;
}

float f32_at(const economy_save_t& e, size_t at) {
  float v = 0;
  std::memcpy(&v, e.bytes.data() + at, 4);
  return v;
}

// A run's whole script from its parts, into the home. The drive's own wait
// for the job's readiness is the journey's, which waits longer: its clock
// runs from the career's start, not from a clock set to the job's ready
// time. A run that does not drive has no wait for the job at all.
std::string journey_script(const std::string& home, const std::vector<std::string>& parts) {
  const std::string path = home + "/journey.input";
  std::ofstream out(path);
  const bool drives = std::find(parts.begin(), parts.end(), "america_drive.input") != parts.end();
  for (const std::string& part : parts) {
    std::istringstream lines(file_text(journey_dir + part));
    const bool skip_ready = part == "america_drive.input" || (part == "journey.input" && !drives);
    for (std::string l; std::getline(lines, l);)
      if (!skip_ready || l.find("wait \"@@ui_job_is_ready@@\"") == std::string::npos) out << l << "\n";
  }
  return path;
}

// One host run of the journey in a fresh home: its result, trace frames and
// saves folder; the step reached is named once with the whole log on any failure.
struct journey_run_t {
  host_home_t home;
  std::string user, saves;
  host_result_t r;
  std::vector<frame_t> frames;
  std::string step = "1 menu";
  save_t s0;
  size_t resumed = 0;  // the frame the game resumes in after s0

  std::string fail_at(const std::string& why) const { return "step " + step + ": " + why; }
  ~journey_run_t() {
    if (::testing::Test::HasFailure()) ADD_FAILURE() << "the step reached: " << step << "; the log:\n" << r.output;
  }

  void run(const std::vector<std::string>& parts, int frames_max) {
    user = home.path() + "/xdg/kolvar";
    saves = user + "/saves/";
    std::filesystem::create_directories(user);
    // The game reads init.cfg from the folder it starts in, as ./play starts it in data/.
    std::filesystem::copy_file(KV_SOURCE_DIR "/data/init.cfg", home.path() + "/init.cfg");
    // No headquarters stored: the new-game window preselects a random row. The
    // career runs on the short map "america", named rather than the default region.
    std::ofstream(user + "/config.cfg") << "set g_level \"2\"\nset g_player_face \"1\"\nset g_career_map \"america\"\n";
    const std::string trace = home.path() + "/trace.txt";
    r = run_host(home, "--fixed-dt 0.02 --verbose --frames " + std::to_string(frames_max) + " --trace '" + trace +
                           "' --trace-log --trace-calls begin_frame,draw,render_queue,viewport --input '" +
                           journey_script(home.path(), parts) + "'");
    frames = read_frames(trace);
  }

  // The run, then steps 1 to 4; false (the failure added) when it did not get past s0.
  bool run_to_s0(const std::vector<std::string>& parts, int frames_max);

  // The whole run: it ended by itself, with no error line and nothing that is not available.
  void expect_clean_end() const {
    EXPECT_EQ(r.exit_code, 0) << fail_at("exit status");
    EXPECT_TRUE(r.has("[host] done")) << fail_at("the end");
    for (const std::string& l : r.lines()) {
      EXPECT_FALSE(l.size() > 10 && l.compare(8, 3, " E ") == 0) << l;
      EXPECT_EQ(l.find("is not available"), std::string::npos) << l;
    }
  }
};

// Steps 1 to 4, which both runs share: the main menu, a new career, a job
// planned in the notebook, save s0. The frame the game resumes in after s0
// (also into resumed); the frame count when a step is missing.
size_t career_to_s0(journey_run_t& j, save_t* s0, size_t* resumed) {
  const std::vector<frame_t>& frames = j.frames;
  const size_t end = frames.size();
  *resumed = end;
  // 1: the main menu, drawn.
  const size_t menu = frame_of(frames, "[game] world 'menu' (mode 1) runs");
  const size_t main_menu = frame_of(frames, "[ui] show menu/main", menu);
  if (main_menu + 1 >= end) {
    ADD_FAILURE() << j.fail_at("the main menu");
    return end;
  }
  EXPECT_TRUE(frames[main_menu + 1].ui) << j.fail_at("the main menu is drawn");

  // 2: a new career in mode 2; the world's pass from its first frame on.
  j.step = "2 new game";
  const size_t runs = frames_in_order(frames, main_menu,
                                      {"[ui] show menu/newgame", "[game] stored \"map america\"",
                                       "[game] world 'america' (mode 2) runs"})
                          .back();
  if (runs >= end) {
    ADD_FAILURE() << j.fail_at("the new game");
    return end;
  }
  const std::string cfg = file_text(j.user + "/config.cfg");
  EXPECT_NE(cfg.find("set g_player_name \"tester\""), std::string::npos) << cfg;
  EXPECT_NE(cfg.find("set g_player_mode \"2\""), std::string::npos) << cfg;
  EXPECT_NE(cfg.find("set g_player_hq \"Springfield\""), std::string::npos) << cfg;

  // 3: the planning page over the paused world, the truck pictures drawn
  // for it before its first frame.
  j.step = "3 plan";
  const std::vector<size_t> step3 = frames_in_order(
      frames, runs, {"[ui] show menu/notebook", "[ui] show notebook/planning", "[ui] hide menu/notebook"});
  const size_t notebook = step3[0], closed = step3[2];
  if (closed >= end) {
    ADD_FAILURE() << j.fail_at("the notebook");
    return end;
  }
  for (size_t f = runs + 1; f < notebook; ++f)
    EXPECT_TRUE(frames[f].world) << j.fail_at("no world pass in " + std::to_string(f));
  bool picture = false;
  for (size_t f = runs + 1; f <= notebook; ++f) picture = picture || frames[f].picture;
  EXPECT_TRUE(picture) << j.fail_at("no truck picture before the notebook");
  for (size_t f = notebook + 1; f < closed; ++f)
    EXPECT_FALSE(frames[f].world) << j.fail_at("a world pass under the notebook in " + std::to_string(f));

  // 4: save s0 from the in-game menu, the world paused and drawn, frozen, under it.
  j.step = "4 save s0";
  const std::vector<size_t> step4 = frames_in_order(
      frames, closed, {"[ui] show menu/game", "[ui] show menu/save", "[save] wrote /saves/s0.sav (", "[ui] hide menu/game"});
  const size_t menu0 = step4[0], resume0 = step4[3];
  if (resume0 >= end) {
    ADD_FAILURE() << j.fail_at("the save");
    return end;
  }
  for (size_t f = menu0 + 1; f < resume0; ++f)
    EXPECT_TRUE(frames[f].world) << j.fail_at("no world pass under the menu in " + std::to_string(f));
  *s0 = read_save(j.saves + "s0.sav");
  if (s0->header.size() != 6u || s0->economy.end_at == std::string::npos) {
    ADD_FAILURE() << j.fail_at("s0's header and economy section");
    return end;
  }
  EXPECT_EQ(s0->header[0], 2111u);
  EXPECT_EQ(s0->header[2], 0u) << "fatigue";
  EXPECT_EQ(s0->header[3], 1u) << "police";
  EXPECT_EQ(s0->header[4], 1u) << "timed cargo";
  EXPECT_EQ(s0->header[5], 0u) << "upgrade anywhere";
  *resumed = resume0;
  return resume0;
}

bool journey_run_t::run_to_s0(const std::vector<std::string>& parts, int frames_max) {
  run(parts, frames_max);
  if (r.exit_code != 0 || frames.empty()) {
    ADD_FAILURE() << fail_at(r.exit_code != 0 ? "exit status" : "no trace");
    return false;
  }
  return career_to_s0(*this, &s0, &resumed) < frames.size();
}

TEST(journey, from_the_main_menu_to_a_delivered_job_saved) {
  ASSERT_TRUE(std::filesystem::exists(journey_dir + "america_drive.input"));
  journey_run_t j;
  ASSERT_TRUE(j.run_to_s0({"journey.input", "america_drive.input", "journey_end.input"}, 20000));
  const std::vector<frame_t>& frames = j.frames;
  const size_t end = frames.size();
  const save_t& s0 = j.s0;
  const size_t resume0 = j.resumed;

  const economy_save_t& e0 = s0.economy;
  int32_t planned = -1;
  const int32_t own = own_driver(e0, &planned);
  ASSERT_GE(own, 0) << j.fail_at("the player's driver");
  std::vector<job_t> mine;
  const std::vector<job_t> offered0 = jobs_at(e0, e0.offered_at);
  for (const job_t& job : offered0)
    if ((job.flags & 0x2) && job.driver == own) mine.push_back(job);
  ASSERT_EQ(mine.size(), 1u) << j.fail_at("one job planned by the player");
  ASSERT_GE(planned, 0);
  ASSERT_LT(static_cast<size_t>(planned), offered0.size());
  EXPECT_EQ(offered0[static_cast<size_t>(planned)].record, mine[0].record) << "his planned serial";
  const std::string job = job_identity(e0, mine[0].record);
  EXPECT_EQ(e0.u32(e0.profile_at + 38), 0u) << "jobs total";
  const int32_t m0 = e0.money();

  // 5: the drive, a world pass in each frame of it.
  j.step = "5 drive";
  const size_t menu1 = frame_of(frames, "[ui] show menu/game", resume0 + 1);
  ASSERT_LT(menu1, end) << j.fail_at("the drive");
  for (size_t f = resume0 + 1; f < menu1; ++f)
    EXPECT_TRUE(frames[f].world) << j.fail_at("no world pass in " + std::to_string(f));

  // 6: save s1: the job delivered and paid.
  j.step = "6 save s1";
  const size_t wrote1 = frame_of(frames, "[save] wrote /saves/s1.sav (", menu1);
  ASSERT_LT(wrote1, end) << j.fail_at("the save");
  const save_t s1 = read_save(j.saves + "s1.sav");
  const economy_save_t& e1 = s1.economy;
  ASSERT_NE(e1.end_at, std::string::npos) << j.fail_at("s1's economy section");
  for (size_t list : {e1.offered_at, e1.hauled_at})
    for (const job_t& other : jobs_at(e1, list))
      EXPECT_NE(job_identity(e1, other.record), job) << j.fail_at("the job is kept");
  const int32_t income = static_cast<int32_t>(e1.u32(e1.profile_at + 42));
  EXPECT_EQ(e1.u32(e1.profile_at + 38), 1u) << j.fail_at("jobs total");
  EXPECT_GT(income, 0) << j.fail_at("income total");
  EXPECT_EQ(e1.money(), m0 + income) << j.fail_at("money");
  ASSERT_GE(e1.trucks, 1u);
  EXPECT_EQ(e1.u32(e1.trucks_at + 2088), 1u) << j.fail_at("the own truck's jobs total");
  EXPECT_EQ(static_cast<int32_t>(e1.u32(e1.trucks_at + 2100)), income) << j.fail_at("the own truck's income total");
  EXPECT_EQ(e1.u32(e1.flags_at + 24), 0u) << j.fail_at("the target marker is off");
  EXPECT_GT(s1.clock, s0.clock) << j.fail_at("game time");
  j.step = "6 the end";
  j.expect_clean_end();
}

TEST(journey, a_saved_career_loaded_from_the_main_menu_saves_back_the_same) {
  journey_run_t j;
  ASSERT_TRUE(j.run_to_s0({"journey.input", "journey_reload.input"}, 12000));
  const std::vector<frame_t>& frames = j.frames;
  const size_t end = frames.size();
  const save_t& s0 = j.s0;
  const size_t resume0 = j.resumed;

  // 7: back to the main menu.
  j.step = "7 menu";
  const size_t ends = frame_of(frames, "[game] world 'america' ends", resume0);
  const size_t menu_again = frame_of(frames, "[game] world 'menu' (mode 1) runs", ends);
  ASSERT_LT(menu_again, end) << j.fail_at("the main menu");

  // 8: s0 loaded from the main menu.
  j.step = "8 load";
  const size_t loaded = frames_in_order(frames, menu_again,
                                        {"[ui] show menu/load", "[game] stored \"map america\"",
                                         "[game] world 'america' (mode 2) runs", "[save] loaded /saves/s0.sav ("})
                            .back();
  ASSERT_LT(loaded, end) << j.fail_at("the load (s0 must be the newest row)");

  // 9: saved again as s2, then the end.
  j.step = "9 again";
  const size_t wrote2 = frame_of(frames, "[save] wrote /saves/s2.sav (", loaded);
  ASSERT_LT(wrote2, end) << j.fail_at("the save");
  const save_t s2 = read_save(j.saves + "s2.sav");
  const economy_save_t& e0 = s0.economy;
  const economy_save_t& e2 = s2.economy;
  ASSERT_NE(e2.end_at, std::string::npos) << j.fail_at("s2's economy section");
  ASSERT_EQ(s2.header.size(), 6u);
  for (size_t w : {0u, 2u, 3u, 4u, 5u}) EXPECT_EQ(s2.header[w], s0.header[w]) << "header word " << w;
  EXPECT_GE(s2.minutes(), s0.minutes());
  EXPECT_LE(s2.minutes(), s0.minutes() + 1.0) << "game time";
  // Items 2 to 10 and 13 byte for byte; the trailers' and the truck's
  // placements within 1 cm and 0.001. Should the clock have passed a
  // minute, a hauling driver's trip (progress, route places, edge end) has
  // moved on with it.
  ASSERT_EQ(e2.trailers_at - e2.offered_at, e0.trailers_at - e0.offered_at) << j.fail_at("items 2 to 10");
  std::vector<bool> moving(e0.bytes.size(), false);
  for (uint32_t i = 0; s2.clock != s0.clock && i < e0.u32(e0.drivers_at); ++i) {
    const size_t rec = e0.drivers_at + 4 + 44 * i;
    if (static_cast<int32_t>(e0.u32(rec)) >= 0)
      for (size_t k = 24; k < 36; ++k) moving[rec + k] = true;
  }
  for (size_t k = 0; k < e0.trailers_at - e0.offered_at; ++k) {
    const size_t at0 = e0.offered_at + k, at2 = e2.offered_at + k;
    if (!moving[at0] && e0.bytes[at0] != e2.bytes[at2]) {
      ADD_FAILURE() << j.fail_at("items 2 to 10 differ at byte " + std::to_string(k) + " of them");
      break;
    }
  }
  EXPECT_EQ(e2.u32(e2.won_at), e0.u32(e0.won_at)) << "won";
  ASSERT_EQ(e2.u32(e2.trailers_at), e0.u32(e0.trailers_at)) << "job trailers";
  auto placements_near = [&](size_t at0, size_t at2, const std::string& what) {
    for (size_t k = 0; k < 7; ++k) {
      const float tolerance = k < 3 ? 1.0f : 0.001f;
      EXPECT_NEAR(f32_at(e2, at2 + 4 * k), f32_at(e0, at0 + 4 * k), tolerance) << what << " value " << k;
    }
  };
  for (uint32_t t = 0; t < e0.u32(e0.trailers_at); ++t) {
    const size_t a0 = e0.trailers_at + 4 + 36 * t, a2 = e2.trailers_at + 4 + 36 * t;
    placements_near(a0, a2, "trailer " + std::to_string(t));
    EXPECT_EQ(e2.bytes.substr(a2 + 28, 8), e0.bytes.substr(a0 + 28, 8)) << "trailer " << t << "'s job and list";
  }
  placements_near(e0.truck_at, e2.truck_at, "the player's truck");
  EXPECT_EQ(e2.u32(e2.truck_at + 28), e0.u32(e0.truck_at + 28)) << "hitched";
  j.expect_clean_end();
}

}  // namespace
