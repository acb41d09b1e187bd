// Every sound the sample data's definitions and scripts and the module's
// code name is a file of data/: a name missing there plays nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
const fs::path source = KV_SOURCE_DIR;
const fs::path data = source / "data";

std::string text_of(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool is_sound(const std::string& s) {
  auto ends = [&](const char* e) { return s.size() > 4 && s.compare(s.size() - 4, 4, e) == 0; };
  return ends(".ogg") || ends(".wav");
}

// The sound names of a file's quoted texts: lists split at ':', ';' and '|'.
// A name with a format conversion stands for several and is left out.
std::vector<std::string> sound_names(const std::string& text) {
  std::vector<std::string> out;
  static const std::regex quoted("\"([^\"\\n]*)\"");
  for (std::sregex_iterator it(text.begin(), text.end(), quoted), end; it != end; ++it) {
    const std::string q = (*it)[1];
    size_t at = 0;
    while (at <= q.size()) {
      const size_t stop = std::min(q.find_first_of(":;|", at), q.size());
      const std::string part = q.substr(at, stop - at);
      if (is_sound(part) && part.find('%') == std::string::npos) out.push_back(part);
      at = stop + 1;
    }
  }
  return out;
}

// Where the game looks for a name given in file: an absolute name on the
// data device; a CB voice in each voice folder; a company's ambience among
// the environment sounds; a make's sound in its own or its kind's share.
std::vector<std::vector<fs::path>> places_of(const fs::path& file, const std::string& name) {
  if (name[0] == '/') return {{data / name.substr(1)}};
  const std::string rel = fs::relative(file, source).generic_string();
  if (rel.rfind("data/defs/voices/", 0) == 0) {
    std::vector<std::vector<fs::path>> each;
    for (const char* v : {"female1", "female2", "male1", "male2"}) each.push_back({data / "sounds/voices" / v / name});
    return each;
  }
  if (rel.rfind("data/defs/companies/", 0) == 0) return {{data / "sounds/environment" / name}};
  static const std::regex make("data/makes/([^/]+)/([^/]+)/.*");
  std::smatch m;
  if (std::regex_match(rel, m, make))
    return {{data / "makes" / m[1].str() / m[2].str() / "share" / name, data / "makes" / m[1].str() / "share" / name}};
  return {};
}

TEST(data_sounds, every_sound_named_by_the_data_and_the_code_is_in_data) {
  std::vector<fs::path> files;
  for (const fs::path& root : {data, source / "module"})
    for (const auto& e : fs::recursive_directory_iterator(root)) {
      const std::string ext = e.path().extension().string();
      if (e.is_regular_file() && (ext == ".def" || ext == ".esc" || ext == ".zsx" || ext == ".cpp" || ext == ".h"))
        files.push_back(e.path());
    }
  std::set<std::string> missing, unplaced;
  size_t named = 0;
  for (const fs::path& f : files)
    for (const std::string& name : sound_names(text_of(f))) {
      ++named;
      const auto places = places_of(f, name);
      if (places.empty()) unplaced.insert(f.string() + ": " + name);
      for (const auto& any_of : places) {
        bool found = false;
        for (const fs::path& p : any_of) found = found || fs::is_regular_file(p);
        if (!found) missing.insert(fs::relative(f, source).string() + ": " + any_of.front().string());
      }
    }
  EXPECT_GT(named, 100u) << "the scan finds the data's sounds";
  for (const std::string& m : missing) ADD_FAILURE() << "missing: " << m;
  for (const std::string& u : unplaced) ADD_FAILURE() << "a sound name with no known place: " << u;
}

}  // namespace
