// Helpers for the fuzz targets: a check that stops the run where libFuzzer
// (or the replay in the ordinary builds) reports it, a quiet log, and a
// folder tree mounted as the engine's devices.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "vx/api.h"
#include "vx/host.h"
#include "vx/log.h"
#include "vx/vfs.h"

#define FUZZ_CHECK(cond)                                                           \
  do {                                                                             \
    if (!(cond)) {                                                                 \
      std::fprintf(stderr, "%s:%d: fuzz check failed: %s\n", __FILE__, __LINE__, #cond); \
      std::abort();                                                                \
    }                                                                              \
  } while (0)

// The engine's log lines would drown libFuzzer's; keep only errors.
inline void fuzz_quiet() {
  static bool done = (vx_log_set_print_level(VX_LOG_ERROR + 1), true);
  (void)done;
}

// A base and a home folder made once a process and mounted as the engine's
// devices (the home one first, as the user's folder).
class fuzz_tree_t {
 public:
  static fuzz_tree_t& get() {
    static fuzz_tree_t t;
    return t;
  }
  const std::string& base() const { return base_; }
  const std::string& home() const { return home_; }
  // Writes a file below a folder of the tree (its folders exist).
  static void put(const std::string& folder, const std::string& rel, const void* data, size_t size) {
    std::ofstream(folder + "/" + rel, std::ios::binary).write(static_cast<const char*>(data), std::streamsize(size));
  }
  static std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The devices again, as a test that reset them may need.
  void mount() const {
    vx_vfs_reset();
    vx_host_set_option("data", base_.c_str());
    FUZZ_CHECK(vfs_set_fallback_device(home_.c_str()));
  }

 private:
  fuzz_tree_t() {
    // In memory where the machine has it: the targets write a file an input.
    char shm[] = "/dev/shm/kv_fuzz_XXXXXX", tmp[] = "/tmp/kv_fuzz_XXXXXX";
    const char* made = mkdtemp(shm);
    if (!made) made = mkdtemp(tmp);
    FUZZ_CHECK(made);
    root_ = made;
    base_ = root_ + "/base";
    home_ = root_ + "/home";
    FUZZ_CHECK(::mkdir(base_.c_str(), 0777) == 0 && ::mkdir(home_.c_str(), 0777) == 0);
    mount();
  }
  ~fuzz_tree_t() { std::system(("rm -rf '" + root_ + "'").c_str()); }
  std::string root_, base_, home_;
};
