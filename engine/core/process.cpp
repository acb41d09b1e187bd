// Processes: ordered, named, sleeping or awake, destroyed by the engine.
#include "vx/process.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/clock.h"
#include "core/process_list.h"
#include "vx/api.h"
#include "vx/host.h"
#include "vx/log.h"

namespace {

// Keeps the engine's processes in one list and runs them a frame at a time. run_frame calls the
// registered loops, sends the frame message, runs the handlers of awake processes and then deletes
// the ended ones. process_add hands a process to the list, and process_remove, destroy_ended or
// vx_processes_shutdown deletes it. Everything shares the one state behind ps(), which takes no
// lock, so callers must keep to one thread. Quitting is only a flag here: sys_frame reads it
// through quit_pending.
struct proc_state_t {
  std::vector<vprocess_t*> list;  // sorted by order, then by arrival
  std::vector<process_loop_fn> loops;
  bool quit = false;
  int exit_status = 0;
  bool in_frame = false;
  int mm_locks = 0;
  int hw_locks = 0;
  uint64_t frame = 0;
  // run_frame's copies, kept so a frame allocates nothing.
  std::vector<process_loop_fn> loop_snap;
  std::vector<vprocess_t*> snap;
  int frame_depth = 0;
};

proc_state_t& ps() {
  static proc_state_t s;
  return s;
}

// Takes the ended processes out of the list first and deletes them after the walk. The destructor
// edits the same list, so a delete inside the loop would invalidate the iterator.
void destroy_ended() {
  auto& v = ps().list;
  std::vector<vprocess_t*> dead;
  for (auto it = v.begin(); it != v.end();) {
    if ((*it)->is_ending()) {
      dead.push_back(*it);
      it = v.erase(it);
    } else {
      ++it;
    }
  }
  for (vprocess_t* p : dead) delete p;
}

}  // namespace

vprocess_t::vprocess_t(int order) : order_(order) {}

vprocess_t::~vprocess_t() {
  // A process destroyed by its owner leaves the list with it.
  auto& v = ps().list;
  v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

void vprocess_t::handler() {}
void vprocess_t::system() {}
void vprocess_t::shutdown() { ending_ = true; }

void vprocess_t::vmessage(const char* fmt, va_list ap) { vx_logv(VX_LOG_MESSAGE, fmt, ap); }
void vprocess_t::vwarning(const char* fmt, va_list ap) { vx_logv(VX_LOG_WARNING, fmt, ap); }
void vprocess_t::verror(const char* fmt, va_list ap) { vx_logv(VX_LOG_ERROR, fmt, ap); }
void vprocess_t::vverbose(const char* fmt, va_list ap) { vx_logv(VX_LOG_VERBOSE, fmt, ap); }

// Each printf-style method wraps its arguments in a va_list and passes them to its v-twin, which
// picks the log level for vx_logv.
#define VX_PROC_METHOD(name, impl)              \
  void vprocess_t::name(const char* fmt, ...) { \
    va_list ap;                                 \
    va_start(ap, fmt);                          \
    impl(fmt, ap);                              \
    va_end(ap);                                 \
  }
VX_PROC_METHOD(message, vmessage)
VX_PROC_METHOD(warning, vwarning)
VX_PROC_METHOD(error, verror)
VX_PROC_METHOD(verbose, vverbose)
#undef VX_PROC_METHOD

void vprocess_t::set_name(const char* name) { snprintf(name_, sizeof name_, "%s", name ? name : ""); }

// An unlock too many is reported and ignored, so it cannot drive the count below zero and cancel a
// later lock.
void vprocess_t::unlock() {
  if (locks_ <= 0) {
    ::error("[proc] %s: unlock without a lock", name_[0] ? name_ : "process");
    return;
  }
  --locks_;
}

// The code is stored before the call because system() takes no argument and has to find it in the
// object.
void vprocess_t::deliver_system(int code) {
  sys_code_ = code;
  system();
}

dlguard_proc_t::dlguard_proc_t() : vprocess_t(0) { set_name("dlguard"); }

dl_ops_t::dl_ops_t() = default;
dl_ops_t::~dl_ops_t() = default;

namespace vx::core {

void run_frame() {
  proc_state_t& s = ps();
  ++s.frame;
  // A loop or a handler may add or end others: walk copies, skip the ones
  // that left. A nested frame (a handler drawing progress) copies for itself.
  std::vector<process_loop_fn> own_loops;
  std::vector<vprocess_t*> own_snap;
  // Only the outermost frame may use the kept copies. An inner frame writing to them would change
  // the vectors the outer loops are still walking.
  const bool nested = ++s.frame_depth > 1;
  const bool was_in_frame = s.in_frame;
  std::vector<process_loop_fn>& loops = nested ? own_loops : s.loop_snap;
  std::vector<vprocess_t*>& snap = nested ? own_snap : s.snap;
  loops = s.loops;
  for (process_loop_fn fn : loops) fn();
  const float dt = clock_lastdelta();
  // Copied after the loops have run, so a process added by a loop already takes part in this
  // frame.
  snap = s.list;
  // Compares addresses only and never dereferences p, which may already have been deleted; that is
  // why it comes before is_ending() in the tests below.
  auto alive = [&](vprocess_t* p) { return std::find(s.list.begin(), s.list.end(), p) != s.list.end(); };
  s.in_frame = true;
  for (vprocess_t* p : snap) {
    if (!alive(p) || p->is_ending()) continue;
    if (!p->is_sleeping()) {
      p->timer.delta = dt;
      p->timer.current += dt;
      // clock_step clamps a real step to 0.25 s, so a stalled frame arrives here as exactly 0.25
      // and counts as slow.
      p->timer.slow = dt >= 0.25f;
    }
    // Sleeping processes get the frame message too; sleep stops just their timer and handler.
    p->deliver_system(SYS_MSG_FRAME);
  }
  // A second copy lets a process added during the message pass run its handler in this frame. One
  // added by a handler waits for the next frame.
  snap = s.list;
  for (vprocess_t* p : snap) {
    if (!alive(p) || p->is_ending() || p->is_sleeping()) continue;
    p->handler();
  }
  // Restores the outer value rather than false: after a nested frame the outer handler is still
  // running, and process_remove must keep deferring its deletes.
  s.in_frame = was_in_frame;
  --s.frame_depth;
  destroy_ended();
}

bool quit_pending() { return ps().quit; }

}  // namespace vx::core

// On success the list owns proc and will delete it, so it must come from new. A null or already
// listed pointer returns false and changes nothing.
extern "C" bool process_add(vprocess_t* proc, int flags) {
  (void)flags;
  if (!proc) return false;
  auto& v = ps().list;
  if (std::find(v.begin(), v.end(), proc) != v.end()) {
    ::warning("[proc] %s added twice", proc->get_name());
    return false;
  }
  // upper_bound places equal orders in order of arrival: adding order 5 to 1, 5, 9 gives 1, 5, new
  // 5, 9.
  auto at = std::upper_bound(v.begin(), v.end(), proc,
                             [](const vprocess_t* a, const vprocess_t* b) { return a->get_order() < b->get_order(); });
  v.insert(at, proc);
  ::message("[proc] added '%s' (order %d)", proc->get_name(), proc->get_order());
  return true;
}

// Outside a frame proc is deleted before this returns, so the caller must drop its pointer. False
// means it was not in the list and was left untouched.
extern "C" bool process_remove(vprocess_t* proc) {
  auto& v = ps().list;
  auto it = std::find(v.begin(), v.end(), proc);
  if (it == v.end()) return false;
  // Inside a frame the process may still be on the stack: end it instead.
  if (ps().in_frame) {
    proc->shutdown();
    return true;
  }
  v.erase(it);
  delete proc;
  return true;
}

// Ends no process by itself. The flag makes sys_frame return false, and the processes stay listed
// until they are removed or shut down.
extern "C" void process_terminate_all(void) { ps().quit = true; }

extern "C" bool process_register_message_loop(process_loop_fn fn) {
  if (!fn) return false;
  ps().loops.push_back(fn);
  return true;
}

// Names need not be unique, since process_add compares pointers; the first match in running order
// wins.
extern "C" vprocess_t* process_get(const char* name) {
  if (!name) return nullptr;
  for (vprocess_t* p : ps().list)
    if (std::strcmp(p->get_name(), name) == 0) return p;
  return nullptr;
}

extern "C" void process_sleep(vprocess_t* proc) {
  if (proc) proc->set_sleeping(true);
}

extern "C" void process_wakeup(vprocess_t* proc) {
  if (proc) proc->set_sleeping(false);
}

extern "C" void process_hw_lock(void) { ++ps().hw_locks; }

extern "C" void process_hw_unlock(void) {
  if (ps().hw_locks > 0) --ps().hw_locks;
}

extern "C" void process_mm_lock(void) { ++ps().mm_locks; }

extern "C" void process_mm_unlock(void) {
  if (ps().mm_locks <= 0) {
    ::error("[proc] memory manager unlocked without a lock");
    return;
  }
  --ps().mm_locks;
}

extern "C" int vx_mm_lock_count(void) { return ps().mm_locks; }
extern "C" int vx_hw_lock_count(void) { return ps().hw_locks; }
extern "C" uint64_t vx_frame_number(void) { return ps().frame; }
extern "C" bool vx_quit_requested(void) { return ps().quit; }

// Like process_terminate_all, but also records the status. A frame in progress still runs to its
// end.
extern "C" void vx_request_exit(int status) {
  ps().exit_status = status;
  ps().quit = true;
}

extern "C" int vx_exit_status(void) { return ps().exit_status; }
extern "C" void vx_set_exit_status(int status) { ps().exit_status = status; }
extern "C" int vx_process_count(void) { return static_cast<int>(ps().list.size()); }

extern "C" vprocess_t* vx_process_at(int index) {
  auto& v = ps().list;
  return index >= 0 && static_cast<size_t>(index) < v.size() ? v[static_cast<size_t>(index)] : nullptr;
}

extern "C" void vx_processes_shutdown(void) {
  proc_state_t& s = ps();
  for (int code : {SYS_MSG_SHUTDOWN, SYS_MSG_FREE, SYS_MSG_UNLOAD}) {
    ::message("[proc] system message %d", code);
    // Each message walks a fresh copy and checks the list again, because a process may remove
    // others while it handles the message.
    std::vector<vprocess_t*> snap = s.list;
    for (vprocess_t* p : snap)
      if (std::find(s.list.begin(), s.list.end(), p) != s.list.end()) p->deliver_system(code);
  }
  // In the reverse of the running order: later processes may use earlier ones.
  while (!s.list.empty()) {
    vprocess_t* p = s.list.back();
    // Popped before the delete, so the destructor finds nothing to erase and the list stays valid
    // if it removes other processes.
    s.list.pop_back();
    delete p;
  }
  s.loops.clear();
  // Clearing the flag lets sys_frame run again. The exit status is kept and can still be read.
  s.quit = false;
}
