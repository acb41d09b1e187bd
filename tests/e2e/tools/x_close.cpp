// Closes an X window the way a window manager's close button does: waits up
// to the given seconds for a mapped top-level window whose name is NAME, then
// sends it WM_DELETE_WINDOW. Exit status 0 when it was sent.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

Window find_named(Display* d, Window w, const char* name) {
  char* wn = nullptr;
  if (XFetchName(d, w, &wn) && wn) {
    const bool same = !std::strcmp(wn, name);
    XFree(wn);
    XWindowAttributes a;
    if (same && XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable) return w;
  }
  Window root, parent, *kids = nullptr;
  unsigned n = 0;
  Window found = 0;
  if (XQueryTree(d, w, &root, &parent, &kids, &n)) {
    for (unsigned i = 0; i < n && !found; ++i) found = find_named(d, kids[i], name);
    if (kids) XFree(kids);
  }
  return found;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: x_close NAME SECONDS [DELAY]\n");
    return 2;
  }
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "x_close: no display\n");
    return 1;
  }
  const int tries = std::atoi(argv[2]) * 20;
  Window w = 0;
  for (int i = 0; i < tries && !w; ++i) {
    w = find_named(d, DefaultRootWindow(d), argv[1]);
    if (!w) usleep(50000);
  }
  if (!w) {
    std::fprintf(stderr, "x_close: no window '%s'\n", argv[1]);
    return 1;
  }
  // Let the window draw a few frames first.
  if (argc > 3) usleep(static_cast<useconds_t>(std::atof(argv[3]) * 1e6));
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", True);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, w, False, NoEventMask, &e);
  XFlush(d);
  XCloseDisplay(d);
  std::printf("x_close: closed '%s'\n", argv[1]);
  return 0;
}
