// Runs the real host on the sample data with a fresh home folder.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

struct host_result_t {
  int exit_code = -1;
  std::string output;  // standard output and standard error together
  std::vector<std::string> lines() const {
    std::vector<std::string> v;
    size_t p = 0;
    while (p < output.size()) {
      size_t nl = output.find('\n', p);
      if (nl == std::string::npos) nl = output.size();
      v.push_back(output.substr(p, nl - p));
      p = nl + 1;
    }
    return v;
  }
  bool has(const std::string& part) const { return output.find(part) != std::string::npos; }
  // Position of the first line holding part, or -1.
  long line_of(const std::string& part) const {
    auto v = lines();
    for (size_t i = 0; i < v.size(); ++i)
      if (v[i].find(part) != std::string::npos) return static_cast<long>(i);
    return -1;
  }
};

// The home is also the run's XDG_RUNTIME_DIR: without one the sound server's
// client makes a folder of its own in /tmp on every run and never removes it,
// and each later run tries the names already taken, one by one.
class host_home_t {
 public:
  host_home_t() {
    char tmpl[] = "/tmp/kv_home_XXXXXX";
    const char* d = mkdtemp(tmpl);
    path_ = d ? d : "/tmp";
  }
  ~host_home_t() { std::system(("rm -rf '" + path_ + "'").c_str()); }
  host_home_t(const host_home_t&) = delete;
  host_home_t& operator=(const host_home_t&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The host's exit status and what it wrote to out_file.
inline host_result_t host_result_of(int status, const std::string& out_file) {
  host_result_t r;
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  FILE* f = fopen(out_file.c_str(), "rb");
  if (f) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) r.output.append(buf, n);
    fclose(f);
  }
  return r;
}

// args are passed through a shell: quote what needs it. stdin_text, when not
// empty, is piped in; otherwise standard input is /dev/null.
inline host_result_t run_host(const host_home_t& home, const std::string& args, const std::string& stdin_text = "") {
  std::string out_file = home.path() + "/host_output.txt";
  std::string in = stdin_text.empty() ? "</dev/null" : "";
  std::string cmd = "cd '" + home.path() + "' && XDG_RUNTIME_DIR='" + home.path() + "' XDG_DATA_HOME='" + home.path() + "/xdg' HOME='" + home.path() +
                    "' '" KV_BUILD_BIN_DIR "/kolvar' --data '" KV_SOURCE_DIR "/data' " + args + " " + in + " >'" +
                    out_file + "' 2>&1";
  int status;
  if (stdin_text.empty()) {
    status = std::system(cmd.c_str());
  } else {
    FILE* p = popen(cmd.c_str(), "w");
    if (!p) return host_result_t{};
    fputs(stdin_text.c_str(), p);
    status = pclose(p);
  }
  return host_result_of(status, out_file);
}

// As ./play runs: `env` (assignments) before the host, and `line` typed on
// its standard input `delay` seconds after it started, or, with `after`,
// `delay` seconds after the host logged that text (waited for at most a
// minute), so a loaded machine cannot make the line come too early.
inline host_result_t run_host_typed(const host_home_t& home, const std::string& env, const std::string& args,
                                    double delay, const std::string& line, const std::string& after = "") {
  const std::string out = home.path() + "/host_output.txt";
  const std::string wait = after.empty() ? ""
                                         : "for i in $(seq 600); do grep -qF \"" + after + "\" '" + out +
                                               "' 2>/dev/null && break; sleep 0.1; done; ";
  const std::string cmd = "cd '" + home.path() + "' && (" + wait + "sleep " + std::to_string(delay) + "; echo '" +
                          line + "') | " + env + " XDG_RUNTIME_DIR='" + home.path() + "' XDG_DATA_HOME='" + home.path() + "/xdg' HOME='" + home.path() +
                          "' '" KV_BUILD_BIN_DIR "/kolvar' --data '" KV_SOURCE_DIR "/data' " + args + " >'" + out +
                          "' 2>&1";
  return host_result_of(std::system(cmd.c_str()), out);
}

// "map test" on the sample map in a game world of the test doubles, its
// weather regions taken back so that runs repeat: frames
// fixed steps of 0.033 s on the recording driver, traced into trace.
inline host_result_t run_map_test(const host_home_t& home, int frames, const std::string& trace) {
  const std::string maps = home.path() + "/xdg/kolvar/maps";
  std::filesystem::create_directories(maps);
  std::filesystem::copy_file(KV_SOURCE_DIR "/data/maps/usa.mbd", maps + "/test.mbd",
                             std::filesystem::copy_options::overwrite_existing);
  return run_host(home, "--fixed-dt 0.033 --frames " + std::to_string(frames) + " --trace '" + trace +
                            "' --test-lib '" KV_BUILD_BIN_DIR "/../lib/doubles/libgame_doubles.so' --exec 'map test; t_calm'");
}

// The whole text of a host file (empty when it cannot be read).
inline std::string read_text(const std::string& path) {
  std::ifstream f(path);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// The lines of a host file (empty when it cannot be read).
inline std::vector<std::string> read_lines(const std::string& path) {
  std::vector<std::string> v;
  std::ifstream f(path);
  for (std::string l; std::getline(f, l);) v.push_back(l);
  return v;
}

// The draw lines of a recorded trace, one line a frame: "frame N:" then its draws.
inline std::vector<std::string> trace_draws_by_frame(const std::vector<std::string>& trace) {
  std::vector<std::string> out;
  int frame = 0;
  for (const std::string& l : trace) {
    if (l == "begin_frame") out.push_back("frame " + std::to_string(++frame) + ":");
    if (l.rfind("draw ", 0) == 0 && !out.empty()) out.back() += " " + l;
  }
  return out;
}

// The lines equal the golden file (KV_WRITE_GOLDEN=1 rewrites it first).
inline std::vector<std::string> golden_lines(const std::string& path, const std::vector<std::string>& lines) {
  if (std::getenv("KV_WRITE_GOLDEN")) {
    std::ofstream out(path);
    for (const std::string& l : lines) out << l << "\n";
  }
  return read_lines(path);
}
