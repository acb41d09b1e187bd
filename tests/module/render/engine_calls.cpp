/*
 * Defines the engine's registration functions under their own names, so that calls bind to these
 * wrappers first. A wrapper looks up the next definition of its symbol once, on its first call,
 * notes a line through the shared recorder and then forwards the arguments and any result
 * unchanged. The engine therefore behaves the same whether or not recording is on.
 */
#include "engine_calls.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

#include "vx/render.h"

engine_calls_t& engine_calls() {
  // Built on first use, so a call made during static initialisation still finds a ready recorder.
  static engine_calls_t c;
  return c;
}

namespace {

// The engine's definition behind ours (C++ names as the ABI spells them).
template <typename F>
F next(const char* mangled) {
  // RTLD_NEXT searches the objects loaded after this one. Calling the function by its plain name
  // would come back to the wrapper and recurse without end.
  void* p = dlsym(RTLD_NEXT, mangled);
  if (!p) {
    std::fprintf(stderr, "engine_calls: %s not found\n", mangled);
    std::abort();
  }
  return reinterpret_cast<F>(p);
}

void note(const char* call, const char* name) {
  // An empty name still leaves the separating space, so an allocation reads "queue_alloc ".
  if (engine_calls().recording) engine_calls().lines.push_back(std::string(call) + " " + (name ? name : "(null)"));
}

const char* queue_name(const r_queue_t* q) { return q ? (q->name[0] ? q->name : "(unnamed)") : "(null)"; }

}  // namespace

queue_table_t* gfx_table_alloc(const char* name) {
  static auto real = next<queue_table_t* (*)(const char*)>("_Z15gfx_table_allocPKc");
  note("table_alloc", name);
  return real(name);
}

void gfx_table_free(queue_table_t* table) {
  static auto real = next<void (*)(queue_table_t*)>("_Z14gfx_table_freeP13queue_table_t");
  note("table_free", table ? "table" : "(null)");
  real(table);
}

r_queue_t* gfx_queue_alloc() {
  static auto real = next<r_queue_t* (*)()>("_Z15gfx_queue_allocv");
  note("queue_alloc", "");
  return real();
}

void gfx_queue_free(r_queue_t* queue) {
  static auto real = next<void (*)(r_queue_t*)>("_Z14gfx_queue_freeP9r_queue_t");
  // The note comes before the real call, because the name cannot be read once the queue is freed.
  note("queue_free", queue_name(queue));
  real(queue);
}

bool gfx_queue_register(queue_table_t* table, r_queue_t* queue, const char* name, uint32_t word) {
  static auto real = next<bool (*)(queue_table_t*, r_queue_t*, const char*, uint32_t)>(
      "_Z18gfx_queue_registerP13queue_table_tP9r_queue_tPKcj");
  // The name and the number share one field, as in "queue_register flare 0". The temporary string
  // lives until the note has copied it.
  note("queue_register", (std::string(name ? name : "(null)") + " " + std::to_string(word)).c_str());
  return real(table, queue, name, word);
}

void gfx_queue_unregister(queue_table_t* table, r_queue_t* queue) {
  static auto real = next<void (*)(queue_table_t*, r_queue_t*)>("_Z20gfx_queue_unregisterP13queue_table_tP9r_queue_t");
  note("queue_unregister", queue_name(queue));
  real(table, queue);
}

bool gfx_shader_register(r_shader_t* shader) {
  static auto real = next<bool (*)(r_shader_t*)>("_Z19gfx_shader_registerP10r_shader_t");
  note("shader_register", shader ? shader->name : nullptr);
  return real(shader);
}

void gfx_shader_unregister(r_shader_t* shader) {
  static auto real = next<void (*)(r_shader_t*)>("_Z21gfx_shader_unregisterP10r_shader_t");
  note("shader_unregister", shader ? shader->name : nullptr);
  real(shader);
}
