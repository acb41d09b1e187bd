#include "frame/id_entity_proc.h"

#include <cstdarg>
#include <cstdio>

#include "base/engine_api.h"

namespace {

void client_log(vprocess_t* process, bool error, const char* fmt, va_list ap) {
  // The prefix goes into the format so the channel sees one line; a '%' in
  // the name (map names come from the player) must not become a directive.
  char name[128];
  size_t n = 0;
  for (const char* c = process->get_name(); *c && n + 2 < sizeof name; ++c) {
    if (*c == '%') name[n++] = '%';
    name[n++] = *c;
  }
  name[n] = 0;
  char format[512];
  std::snprintf(format, sizeof format, "[%s/cl] %s", name, fmt);
  if (error)
    process->verror(format, ap);
  else
    process->vmessage(format, ap);
}

}  // namespace

void client_message(vprocess_t* process, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  client_log(process, false, fmt, ap);
  va_end(ap);
}

void client_error(vprocess_t* process, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  client_log(process, true, fmt, ap);
  va_end(ap);
}

id_entity_proc::id_entity_proc(int order) : entity_proc_t(order) { ids.set_fifo(false); }

// physics and ids go in reverse order of declaration, as the members do.
id_entity_proc::~id_entity_proc() = default;

eblock_t* id_entity_proc::spawn_entity(const char* script) {
  c_item_t* file = vxapi::mm_precache(script);
  if (!file) return nullptr;
  eblock_t* block = clone_entity(file);
  vxapi::ci_dec_refs(file);
  return block;
}
