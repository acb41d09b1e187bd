// Types of the engine core that cross the module boundary.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma GCC visibility push(default)

class vprocess_t;
struct net_sock_t;
struct net_iface_t;
struct net_saddr_t;
struct net_iovec_t {
  const void* data;
  uint32_t size;
};

using cmd_handler_t = void (*)();
using process_loop_fn = void (*)();

// A console command: the caller's static record, kept by the engine while
// registered. The handler reads its words with cmd_argc and cmd_argv.
struct cmd_t {
  const char* name;
  cmd_handler_t handler;
  void* engine_data;  // zero in a new record
};

enum cvar_type_t : int { CVAR_INT = 0, CVAR_REAL = 1, CVAR_TEXT = 2 };

// A console variable: the caller's record (name, default, type, store flag)
// followed by the engine's run-time state, zero in a new record.
struct cvar_t {
  char name[32];
  char def[64];
  int type;  // cvar_type_t
  int zero;
  int store;  // 1: written to the configuration by process_store_cfg

  // Engine run-time state.
  cvar_t* link;  // alias target, or null
  char* value;   // current text
  char* kept;    // the text as last loaded or stored
  bool registered;
  // The owner's own bounds, asked by set after the type: why text is
  // refused (as "takes WHAT"), or null when it is taken.
  const char* (*limit)(const char* text) = nullptr;

  // Sets the current text; a whole-number or real variable refuses text that
  // is not a number, and the owner's limit text outside it (logged, value unchanged).
  bool set(const char* text);
  // The current text at the end of the alias chain; never null.
  const char* string_value() const;
  // The kept text at the end of the alias chain; never null.
  const char* final_value() const;
  // The current text becomes the kept one (after the configuration was stored).
  void kept_from_value();
};

// A stored variable record for code outside the module (engine families).
cvar_t cvar_make_stored(const char* name, const char* def, int type);

#pragma GCC visibility pop
