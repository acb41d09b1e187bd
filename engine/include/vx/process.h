// Processes: the units the engine runs once per frame, in order.
#pragma once

#include <cstdarg>

#include "vx/core_types.h"

#pragma GCC visibility push(default)

#define VX_PRINTF(a, b) __attribute__((format(printf, a, b)))

// A process's clock: the engine clock while the process is awake.
struct vtimer_t {
  double current = 0.0;  // seconds
  float delta = 0.0f;    // the last step, seconds
  bool slow = false;     // the last step was clamped (a long stall)

  float get_current_time() const { return static_cast<float>(current); }
  double get_current_time_slow() const { return current; }
};

// System message codes the engine delivers (the code is read by system()).
enum : int {
  SYS_MSG_FRAME = 0,     // every frame, before the handlers
  SYS_MSG_SHUTDOWN = 1,  // the program ends: release what the process holds
  SYS_MSG_FREE = 2,      // free what nothing references any more
  SYS_MSG_UNLOAD = 3,    // last message before the processes are destroyed
};

class vprocess_t {
 public:
  // Lower orders run first.
  explicit vprocess_t(int order = 0);
  virtual ~vprocess_t();
  vprocess_t(const vprocess_t&) = delete;
  vprocess_t& operator=(const vprocess_t&) = delete;

  // Once per frame while awake.
  virtual void handler();
  // A system message; its code is system_code().
  virtual void system();
  // Ends the process: the engine removes and destroys it after the frame.
  virtual void shutdown();

  // Log channels; lines go to the engine log unchanged.
  virtual void vmessage(const char* fmt, va_list ap);
  virtual void vwarning(const char* fmt, va_list ap);
  virtual void verror(const char* fmt, va_list ap);
  virtual void vverbose(const char* fmt, va_list ap);
  void message(const char* fmt, ...) VX_PRINTF(2, 3);
  void warning(const char* fmt, ...) VX_PRINTF(2, 3);
  void error(const char* fmt, ...) VX_PRINTF(2, 3);
  void verbose(const char* fmt, ...) VX_PRINTF(2, 3);

  void set_name(const char* name);
  const char* get_name() const { return name_; }
  int get_order() const { return order_; }

  // A count of users, not a mutex.
  void lock() { ++locks_; }
  void unlock();
  int get_lock_count() const { return locks_; }

  int system_code() const { return sys_code_; }
  bool is_sleeping() const { return sleeping_; }
  bool is_ending() const { return ending_; }

  // Engine side: deliver a system message (sets the code, calls system()).
  void deliver_system(int code);
  void set_sleeping(bool s) { sleeping_ = s; }

  vtimer_t timer;

 private:
  char name_[64] = {};
  int order_;
  int locks_ = 0;
  int sys_code_ = -1;
  bool sleeping_ = false;
  bool ending_ = false;
};

// Base of a loaded module's guard process.
class dlguard_proc_t : public vprocess_t {
 public:
  dlguard_proc_t();
};

// The table of operations a module hands to the host.
class dl_ops_t {
 public:
  dl_ops_t();
  virtual ~dl_ops_t();
  dl_ops_t(const dl_ops_t&) = delete;
  dl_ops_t& operator=(const dl_ops_t&) = delete;

  // Bind the engine's functions; `engine` is the engine library's handle.
  virtual bool dl_ops_load_api(void* engine, int word) = 0;
  virtual bool dl_ops_register(int w0, int w1) = 0;
  virtual bool dl_ops_message(int w0, int w1, int code, void* param) = 0;
};

// The module's only export.
using game_get_dl_ops_fn = dl_ops_t* (*)();

#pragma GCC visibility pop
