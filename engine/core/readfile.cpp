// Whole plain files, outside the virtual file system (start-up files).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "vx/text.h"

// Refuses anything larger: start-up files are small, and a wrong path to a
// huge file must not exhaust memory.
static constexpr off_t max_plain_file = 64 << 20;

extern "C" void* v_readfile(const char* path, uint32_t* size) {
  if (size) *size = 0;
  if (!path || !*path) return nullptr;
  // Without blocking: a FIFO would wait for a writer for ever.
  int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return nullptr;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > max_plain_file) {
    close(fd);
    errno = EINVAL;
    return nullptr;
  }
  const int fl = fcntl(fd, F_GETFL);
  if (fl >= 0) fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  size_t n = static_cast<size_t>(st.st_size);
  char* buf = static_cast<char*>(std::malloc(n + 1));
  if (!buf) {
    close(fd);
    return nullptr;
  }
  size_t got = 0;
  while (got < n) {
    ssize_t r = read(fd, buf + got, n - got);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += static_cast<size_t>(r);
  }
  close(fd);
  buf[got] = '\0';
  if (size) *size = static_cast<uint32_t>(got);
  return buf;
}

extern "C" void v_freefile(void* data) { std::free(data); }

extern "C" int v_mkdir(const char* path) {
  if (!path || !*path) {
    errno = EINVAL;
    return -1;
  }
  std::string p = path;
  for (size_t i = 1; i <= p.size(); ++i) {
    if (i < p.size() && p[i] != '/') continue;
    std::string part = p.substr(0, i);
    if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return -1;
  }
  struct stat st;
  if (stat(path, &st) != 0) return -1;
  if (!S_ISDIR(st.st_mode)) {
    errno = ENOTDIR;
    return -1;
  }
  return 0;
}
