// Shader records and shader instances, and the option names they resolve.
#include <cstdio>
#include <cstring>
#include <memory>

#include "gfx/gfx_private.h"
#include "vx/api.h"

namespace vx::gfx {
namespace {

// An instance with the option names it was given, so that a record registered
// later (or again) resolves them.
struct inst_rec_t {
  r_shader_inst_t pub;
  // Own copies, so the caller's strings need not outlive the registration.
  std::vector<std::string> option_names;
};

struct shaders_t {
  // Pointers to the callers' own records; nothing here frees them, so a record must stay alive
  // while it is registered.
  std::vector<r_shader_t*> records;
  // Held through pointers so that the addresses handed to callers stay good when the vector grows.
  // They end with reset_shaders.
  std::vector<std::unique_ptr<inst_rec_t>> instances;
};

shaders_t& sh() {
  static shaders_t s;
  return s;
}

// Works the instance out afresh: finds the record by name, then ORs the bits of its options, so
// bits 1 and 4 give 5. With no record the options stay 0, and gfx_shader_register calls this again
// when one of that name arrives.
void bind(inst_rec_t& in) {
  r_shader_inst_t& i = in.pub;
  i.shader = gfx_shader_get(i.shader_name);
  i.options = 0;
  if (!i.shader) return;
  for (const std::string& o : in.option_names) {
    uint32_t bit = shd_get_option(i.shader, o.c_str());
    // An empty option name is passed over without a warning.
    if (!bit && !o.empty())
      ::warning("[gfx] shader instance '%s': shader '%s' has no option '%s'", i.name, i.shader_name, o.c_str());
    i.options |= bit;
  }
}

// Tells a listed option whose bit is 0 from a name that is not listed, which shd_get_option cannot
// do since it returns 0 for both.
bool has_option(const r_shader_t* shader, const char* name) {
  for (const shader_option_t* o = shader ? shader->options : nullptr; o && o->name; ++o)
    if (!std::strcmp(o->name, name)) return true;
  return false;
}

}  // namespace

uint32_t instance_generation = 0;

void reset_shaders() {
  sh().records.clear();
  sh().instances.clear();
  ++instance_generation;
}

}  // namespace vx::gfx

using namespace vx::gfx;

bool gfx_shader_register(r_shader_t* shader) {
  if (!shader || !shader->name || !shader->name[0]) {
    ::error("[gfx] gfx_shader_register: a shader needs a name");
    return false;
  }
  auto& recs = sh().records;
  bool replaced = false;
  // The same record or one of the same name takes over the old slot, so the walk order of init and
  // shutdown is kept and names are not doubled.
  for (r_shader_t*& r : recs)
    if (r == shader || !std::strcmp(r->name, shader->name)) {
      r = shader;
      replaced = true;
      break;
    }
  if (!replaced) recs.push_back(shader);
  // Instances may be registered before their shader; this is where they get it, or move to the
  // replacement.
  for (auto& in : sh().instances)
    if (!std::strcmp(in->pub.shader_name, shader->name)) bind(*in);
  return true;
}

void gfx_shader_unregister(r_shader_t* shader) {
  auto& recs = sh().records;
  for (auto it = recs.begin(); it != recs.end(); ++it)
    if (*it == shader) {
      recs.erase(it);
      for (auto& in : sh().instances)
        if (in->pub.shader == shader) in->pub.shader = nullptr;
      return;
    }
}

r_shader_t* gfx_shader_get(const char* name) {
  if (!name) return nullptr;
  for (r_shader_t* r : sh().records)
    if (!std::strcmp(r->name, name)) return r;
  return nullptr;
}

r_shader_inst_t* gfx_shader_inst_register(const char* name, const char* shader, const char* queue,
                                          const char* const* options, shader_render_cb_t callback) {
  // Names are checked against the fixed buffers first, so the snprintf calls below cannot cut them
  // short.
  if (!name || !name[0] || !shader || std::strlen(name) >= R_SHADER_NAME_MAX ||
      std::strlen(shader) >= R_SHADER_NAME_MAX || (queue && std::strlen(queue) >= R_SHADER_NAME_MAX)) {
    ::error("[gfx] gfx_shader_inst_register: bad instance '%s'", name ? name : "(null)");
    return nullptr;
  }
  inst_rec_t* in = nullptr;
  for (auto& i : sh().instances)
    if (!std::strcmp(i->pub.name, name)) in = i.get();
  // A known name reuses its instance: the address and order number stay, while shader, queue,
  // options and callback are replaced.
  if (!in) {
    sh().instances.push_back(std::make_unique<inst_rec_t>());
    in = sh().instances.back().get();
    std::memset(&in->pub, 0, sizeof in->pub);
    // Counted after the push, so the first instance gets 0 and the second 1.
    in->pub.order = static_cast<int>(sh().instances.size()) - 1;
  }
  r_shader_inst_t& i = in->pub;
  std::snprintf(i.name, sizeof i.name, "%s", name);
  std::snprintf(i.shader_name, sizeof i.shader_name, "%s", shader);
  std::snprintf(i.queue_name, sizeof i.queue_name, "%s", queue ? queue : "");
  i.callback = callback;
  in->option_names.clear();
  for (const char* const* o = options; o && *o; ++o) in->option_names.emplace_back(*o);
  bind(*in);
  ++instance_generation;
  // Only a warning, as the shader may still be registered later.
  if (!i.shader) ::warning("[gfx] shader instance '%s': no shader '%s' yet", name, shader);
  return &i;
}

r_shader_inst_t* gfx_shader_inst_get(const char* name) {
  if (!name) return nullptr;
  for (auto& i : sh().instances)
    if (!std::strcmp(i->pub.name, name)) return &i->pub;
  return nullptr;
}

uint32_t shd_get_option(const r_shader_t* shader, const char* option) {
  if (!shader || !option) return 0;
  for (const shader_option_t* o = shader->options; o && o->name; ++o)
    if (!std::strcmp(o->name, option)) return o->bit;
  return 0;
}

uint32_t shd_get_option(const r_shader_inst_t* instance, const char* option) {
  return instance ? shd_get_option(instance->shader, option) : 0;
}

// Unknown names are warned about and skipped, and the bits of the others are still returned. A
// null list gives 0.
uint32_t shd_resolve_options(const r_shader_t* shader, const char* const* names, const char* for_what) {
  uint32_t bits = 0;
  for (const char* const* n = names; n && *n; ++n) {
    if (!has_option(shader, *n)) {
      ::warning("[gfx] %s: shader '%s' has no option '%s'", for_what ? for_what : "options",
                shader ? shader->name : "(none)", *n);
      continue;
    }
    bits |= shd_get_option(shader, *n);
  }
  return bits;
}

void gfx_init_shaders(gfx_path_t path, r_context_t* context) {
  trace(context, "init_shaders %d", static_cast<int>(path));
  // While the state is updating its stored path is left alone, yet the records are still called
  // with the path given.
  if (context && context->state && !context->state->s.updating) context->state->s.path = path;
  // A record's init may register or unregister records: walk a copy.
  const std::vector<r_shader_t*> recs = sh().records;
  for (r_shader_t* r : recs)
    if (r->init) r->init(path, context);
}

void gfx_shutdown_shaders(gfx_path_t path, r_context_t* context) {
  trace(context, "shutdown_shaders %d", static_cast<int>(path));
  const std::vector<r_shader_t*> recs = sh().records;
  // Also walks a copy: a record unregistered by an earlier callback is still called, so it must
  // stay alive until the loop ends.
  for (r_shader_t* r : recs)
    if (r->shutdown) r->shutdown(path, context);
}

const char* shd_path_description(gfx_path_t path) {
  // Indexed by the numeric path value, so the order must match gfx_path_t, and a new path needs
  // its name here before GFX_PATH_LAST grows.
  static const char* const names[] = {"none",     "gl1x", "none (no drawing)", "arb",  "arb2_fvp", "arb2", "nv1x",
                                      "nv2x_fvp", "nv2x", "nv3x_fvp",          "nv3x", "nv4x_fvp", "nv4x", "r2xx_fvp",
                                      "r2xx"};
  int p = static_cast<int>(path);
  return p >= 0 && p <= GFX_PATH_LAST ? names[p] : "unknown";
}
