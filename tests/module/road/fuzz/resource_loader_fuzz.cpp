// The resource server's loaders on an arbitrary definition text, stamp file
// and prefab file: whatever they hold, the load ends, fills no table past
// what the counting pass sized, keeps every prefab index inside its part, and
// its unload gives every item back.
//
// The input: one byte choosing the definition file, the text up to the first
// zero byte, then the bytes of both the stamp file "/stamps/f.stamp" and the
// prefab file "/prefabs/f.pfb" (which "/defs/world/stamps.def" and
// "/defs/world/prefabs.def" name unless the text is that file itself).
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/bridge_registry.h"
#include "base/client_calls.h"
#include "base/engine_api.h"
#include "road/resources/resource_server.h"
#include "vx/host.h"
#include "vx/item.h"
#include "vx/vfs.h"

// The loaders run without a client (the loading screen's calls do nothing)
// and without windows: the sign boards are not made.
namespace {
c_item_t* no_window(const char*, const char*, uint32_t, const char*, int) { return nullptr; }
void no_remove(c_item_t*) {}
const registry_ui_calls_t no_ui = {no_window, no_remove, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
}  // namespace

namespace {

const char* const files[][2] = {
    {"defs/world/roads.def", "roads"},         {"defs/world/terrains.def", "terrains"},
    {"defs/world/stamps.def", "stamps"},       {"defs/world/movers.def", "movers"},
    {"defs/world/vegetation.def", "vegetation"}, {"defs/world/particles.def", "particles"},
    {"defs/world/targets.def", "targets"},     {"defs/world/headquarters.def", "headquarters"},
    {"defs/cities/a.def", "city"},             {"defs/companies/a.def", "company"},
    {"defs/world/prefabs.def", "prefabs"},     {"defs/world/models.def", "models"},
    {"defs/world/railings.def", "railings"},   {"defs/world/buildings.def", "buildings"},
    {"defs/world/signs.def", "signs"},         {"defs/world/hinges.def", "hinges"},
};
constexpr int prefabs_file = 10;
constexpr int file_count = sizeof files / sizeof files[0];

std::string root;

void check(bool ok) {
  if (!ok) std::abort();
}

void write(const std::string& rel, const void* data, size_t size) {
  const std::string path = root + "/" + rel;
  for (size_t i = root.size() + 1; i < path.size(); ++i)
    if (path[i] == '/') mkdir(path.substr(0, i).c_str(), 0777);
  FILE* f = std::fopen(path.c_str(), "wb");
  check(f != nullptr);
  if (size) check(std::fwrite(data, 1, size, f) == size);
  std::fclose(f);
}

bool start() {
  char tmpl[] = "/tmp/kv_rsfuzz_XXXXXX";
  if (!mkdtemp(tmpl)) return false;
  root = tmpl;
  std::atexit([] { std::filesystem::remove_all(root); });
  void* engine = dlopen("libvxshared.so", RTLD_NOW | RTLD_GLOBAL);
  if (!engine || !bind_engine_api(engine)) return false;
  set_registry_ui_calls(&no_ui);
  vx_host_set_option("data", root.c_str());
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = start();
  if (!ready || size == 0) return 0;
  const int which = data[0] % file_count;
  const uint8_t* text = data + 1;
  size_t text_len = 0;
  while (1 + text_len < size && text[text_len]) ++text_len;
  const size_t stamp_at = 1 + text_len + (1 + text_len < size ? 1 : 0);

  // Only the last input's definition file goes; the stamps file is always written.
  static int last = -1;
  if (last >= 0) unlink((root + "/" + files[last][0]).c_str());
  last = which;
  const std::string stamps = "def stamps {\n stamp_count:\"1\"\n stamp0:\"f;/stamps/f.stamp\"\n}\n";
  write(files[2][0], stamps.data(), stamps.size());
  const std::string prefabs =
      "def prefabs {\n prefab_count:\"2\"\n prefab0:\"/prefabs/f.pfb\"\n prefab1:\"/prefabs/f.pfb\"\n"
      " look_count:\"1\"\n look0:\"f:1|road0:0|misc1:2\"\n}\n";
  write(files[prefabs_file][0], prefabs.data(), prefabs.size());
  write(files[which][0], text, text_len);
  write("stamps/f.stamp", data + stamp_at, size - stamp_at);
  write("prefabs/f.pfb", data + stamp_at, size - stamp_at);
  vx_vfs_reset();
  vx_host_set_option("data", root.c_str());

  const int items_before = vx_mm_item_count();
  {
    resource_server_t s;
    s.load();
    for (int32_t n : s.counts) check(n >= 0 && n <= max_record_count * 255);
    int64_t cells = 0;
    for (int32_t i = 0; i < s.count(RS_STAMPS); ++i) {
      check(s.stamps[i].width >= 0 && s.stamps[i].width <= 255 && s.stamps[i].height >= 0 && s.stamps[i].height <= 255);
      cells += s.stamps[i].width * s.stamps[i].height;
    }
    check(cells <= s.count(RS_STAMP_CELLS));
    int32_t words = 0;
    for (int32_t i = 0; i < s.count(RS_MOVER_LOOKS); ++i) words += s.mover_looks[i].material_count;
    check(words >= 0);
    for (int32_t i = 0; i < s.count(RS_PREFABS); ++i) {
      const prefab_def_t& p = s.prefabs[i];
      check(p.node_count >= 0 && p.node_count <= prefab_max_nodes);
      for (int32_t k = 0; k < p.part_count; ++k)
        for (int32_t x = 0; x < p.parts[k].index_count; ++x) check(p.parts[k].indices[x] < p.parts[k].vertex_count);
      for (int32_t k = 0; k < p.node_count; ++k) check(p.nodes[k].boundary_count >= 0);
    }
    s.unload();
  }
  vxapi::mm_remove_unreferenced();
  check(vx_mm_item_count() == items_before);
  return 0;
}
