// A fresh base folder and home folder mounted as the engine's devices, removed
// again at the end of the test.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "vx/api.h"
#include "vx/host.h"
#include "vx/vfs.h"

class temp_tree_t {
 public:
  temp_tree_t() {
    char tmpl[] = "/tmp/kv_vfs_XXXXXX";
    const char* d = mkdtemp(tmpl);
    root_ = d ? d : "/tmp/kv_vfs_failed";
    ::mkdir(base().c_str(), 0777);
    ::mkdir(home().c_str(), 0777);
  }
  ~temp_tree_t() { std::system(("rm -rf '" + root_ + "'").c_str()); }
  temp_tree_t(const temp_tree_t&) = delete;
  temp_tree_t& operator=(const temp_tree_t&) = delete;

  std::string root() const { return root_; }
  std::string base() const { return root_ + "/base"; }
  std::string home() const { return root_ + "/home"; }

  // Base device from the "data" option, home as the fallback device.
  void mount() {
    vx_vfs_reset();
    vx_host_set_option("data", base().c_str());
    ASSERT_TRUE(vfs_set_fallback_device(home().c_str()));
  }
  static void unmount() {
    vx_vfs_reset();
    vx_host_set_option("data", nullptr);
  }

  // Writes a host file below folder (folders made as needed).
  static void put(const std::string& folder, const std::string& rel, const std::string& text) {
    std::string path = folder + "/" + rel;
    for (size_t i = 1; i < path.size(); ++i)
      if (path[i] == '/') ::mkdir(path.substr(0, i).c_str(), 0777);
    std::ofstream(path, std::ios::binary) << text;
  }
  static std::string get(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return "<missing>";
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  }
  static bool exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

 private:
  std::string root_;
};

// The whole file through the engine's file system, or "<missing>".
inline std::string vfs_text(const char* path) {
  vfs_file_t* f = _vfs_open(path, VFS_O_READ, 0666);
  if (!f) return "<missing>";
  std::string s;
  char buf[256];
  int n;
  while ((n = vfs_read(f, buf, sizeof buf)) > 0) s.append(buf, static_cast<size_t>(n));
  vfs_close(f);
  return s;
}

inline bool vfs_put(const char* path, const std::string& text, uint32_t flags = VFS_O_REPLACE) {
  vfs_file_t* f = _vfs_open(path, flags, 0666);
  if (!f) return false;
  bool ok = vfs_write(f, text.data(), static_cast<uint32_t>(text.size())) == static_cast<int>(text.size());
  vfs_close(f);
  return ok;
}
