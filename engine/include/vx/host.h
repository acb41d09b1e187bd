// What the host asks of the engine beyond the bound functions: start-up,
// options, the frame loop's end and the ordered shutdown.
#pragma once

#include <cstdint>

#pragma GCC visibility push(default)

extern "C" {

// Remembers the game's command line (everything that is not the host's own).
void vx_host_start(int argc, const char* const* argv);
// Host options the families read: "data" (base folder), "input", "gfx", ...
void vx_host_set_option(const char* key, const char* value);
const char* vx_host_option(const char* key);  // null when unset
// A fixed frame step in seconds makes a run repeatable; 0 restores real time.
void vx_clock_set_fixed_dt(double dt);
// Tests move the engine clock by hand (fixed mode only).
void vx_clock_advance(double seconds);
void vx_clock_reset(void);
uint64_t vx_frame_number(void);
// Whether sys_pause holds the engine (an inactive application yields between frames).
bool vx_sys_paused(void);
bool vx_quit_requested(void);
// The host's count of stop signals (SIGINT, SIGTERM), written by its
// handler: a modal prompt, which holds the frame loop, reads it to give way.
void vx_host_watch_stop(const volatile int* count);
bool vx_host_stopping(void);
// Ends the program for a failure: the processes are told to end (as
// process_terminate_all) and the host exits with status after the ordered
// shutdown. The status stays until the next call.
void vx_request_exit(int status);
int vx_exit_status(void);
// The host exits with status when the program ends, without ending it now
// (a failure the player may still look at).
void vx_set_exit_status(int status);
// System messages 1, 2 and 3 to every process in order, then every process is
// destroyed in the reverse of their running order.
void vx_processes_shutdown(void);
int vx_process_count(void);
vprocess_t* vx_process_at(int index);
int vx_mm_lock_count(void);
int vx_hw_lock_count(void);
// Drops every console command and variable (the module's records die with it).
void vx_console_reset(void);
// Names exported but not built yet, with their count.
const char* const* vx_unbuilt_names(int* count);
}

#pragma GCC visibility pop
