// What the client's frame and loading screen need from services that plug
// in from outside this folder: the user interface (the engine's by default;
// tests install their own) and the mode handler. A null call does nothing.
#pragma once

#include <cstdint>

struct c_item_t;
struct gfx_fbuffer_t;

struct client_ui_calls_t {
  void (*recache)();
  void (*process)(gfx_fbuffer_t* fb);
  c_item_t* (*winsert)(const char* group, const char* name, uint32_t flags, const char* script, int add);
  void (*wremove)(c_item_t* window);
  void (*set_splash)(c_item_t* window);
  // The progress bar view's value, 0..1.
  void (*set_progress)(c_item_t* view, float value);
};

// Null puts the engine's calls back.
void set_client_ui_calls(const client_ui_calls_t* calls);
const client_ui_calls_t* client_ui_calls();

// Runs the client's pending console command; the mode commands install it.
using client_mode_handler_fn = void (*)();
void set_client_mode_handler(client_mode_handler_fn handler);
