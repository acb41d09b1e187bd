// The sample data draws with what the renderer registers: every shader
// instance, every instance callback and every record an instance draws with
// is named by some material in data/ or, where code builds the material at
// run time, drawn by the host running on the sample data (the game's and the
// editor's recorded frames and the instances the runs over the road showcase
// and the notebook's trucks page draw, which the e2e tests keep equal to what
// the host draws), so none of
// them goes unseen.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>

#include "render/render_queues.h"
#include "render/shdlib.h"

namespace {

namespace fs = std::filesystem;

// Instance name -> the first sample material that names it, or the recorded
// run that draws it.
std::map<std::string, std::string> sample_instances() {
  std::map<std::string, std::string> used;
  const std::regex shader_key("(^|[\\s{])shader\\s*:\\s*\"([^\"]*)\"");
  const fs::path root = KV_SOURCE_DIR "/data";
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".mat") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (std::sregex_iterator m(text.begin(), text.end(), shader_key), end; m != end; ++m)
      used.emplace((*m)[2].str(), fs::relative(entry.path(), root).string());
  }
  // The recorded frames' protos: "proto #N MATERIAL INSTANCE ...".
  const std::regex proto_line("^proto #[0-9]+ (\\S+) (\\S+) ");
  for (const char* run : {"world_host_frames.txt", "editor_frame.txt"}) {
    std::ifstream in(std::string(KV_SOURCE_DIR "/tests/e2e/golden/") + run);
    EXPECT_TRUE(in.good()) << "no recorded frames " << run;
    for (std::string line; std::getline(in, line);) {
      std::smatch m;
      if (std::regex_search(line, m, proto_line)) used.emplace(m[2].str(), std::string("the host's frames in ") + run);
    }
  }
  // The instances recorded runs draw, one a line: the road showcase and the
  // notebook's trucks page (the truck pictures' materials are built in code).
  for (const auto& [file, run] : {std::pair{"road_showcase_instances.txt", "the host's run over the road showcase"},
                                  std::pair{"trucks_page_instances.txt", "the host's notebook trucks page"}}) {
    std::ifstream in(std::string(KV_SOURCE_DIR "/tests/e2e/golden/") + file);
    EXPECT_TRUE(in.good()) << "no recorded instances " << file;
    for (std::string line; std::getline(in, line);)
      if (!line.empty()) used.emplace(line, run);
  }
  return used;
}

// Instances that neither a sample material names nor a sample run draws,
// each with its reason; the list must stay true both ways, so that reaching
// one takes it off.
const std::map<std::string, std::string> not_yet = {};

TEST(sample_shaders, every_instance_callback_and_record_is_drawn_by_a_sample_material) {
  const std::map<std::string, std::string> used = sample_instances();
  ASSERT_FALSE(used.empty()) << "no materials under " << KV_SOURCE_DIR "/data";
  int count = 0;
  const shader_instance_row_t* rows = shader_instance_table(&count);
  std::set<std::string> records_named, records_drawn, callbacks, callbacks_drawn;
  for (int i = 0; i < count; ++i) {
    const shader_instance_row_t& row = rows[i];
    const bool drawn = used.count(row.name) != 0;
    records_named.insert(row.shader);
    if (row.callback_name) callbacks.insert(row.callback_name);
    if (drawn) {
      records_drawn.insert(row.shader);
      if (row.callback_name) callbacks_drawn.insert(row.callback_name);
    }
    if (not_yet.count(row.name))
      EXPECT_FALSE(drawn) << "\"" << row.name << "\" is drawn by " << (drawn ? used.at(row.name) : "")
                          << ": take it off the list";
    else
      EXPECT_TRUE(drawn) << "no sample material uses the shader instance \"" << row.name << "\"";
  }
  for (const auto& [name, reason] : not_yet) {
    bool registered = false;
    for (int i = 0; i < count; ++i) registered |= name == rows[i].name;
    EXPECT_TRUE(registered) << "\"" << name << "\" (" << reason << ") is no registered instance";
  }
  for (const std::string& cb : callbacks)
    if (!callbacks_drawn.count(cb)) {
      bool waiting = false;
      for (int i = 0; i < count; ++i)
        waiting |= rows[i].callback_name && cb == rows[i].callback_name && not_yet.count(rows[i].name);
      EXPECT_TRUE(waiting) << "no sample material reaches the instance callback " << cb;
    }
  int records = 0;
  r_shader_t* const* list = shdlib_records(&records);
  for (int i = 0; i < records; ++i) {
    const std::string name = list[i]->name;
    // A record no instance names is drawn only through another record or a
    // callback; no material can name it.
    if (!records_named.count(name)) continue;
    if (records_drawn.count(name)) continue;
    bool waiting = false;
    for (int k = 0; k < count; ++k) waiting |= name == rows[k].shader && not_yet.count(rows[k].name);
    EXPECT_TRUE(waiting) << "no sample material draws with the shader record " << name;
  }
}

}  // namespace
