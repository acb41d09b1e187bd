// A frame of the main menu's 3D backdrop (the sample scene with its random
// truck and trailer, every part queued and rendered through the module's
// table each frame) against the same frame of a window without it. Prints
// the ratio of the two.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/engine_api.h"
#include "render/render_queues.h"
#include "summary_reporter.h"
#include "ui/ui_classes.h"
#include "vx/api.h"
#include "vx/gfx.h"
#include "vx/host.h"
#include "vx/log.h"
#include "vx/oswindow.h"
#include "vx/render.h"
#include "vx/ui.h"
#include "vx/vfs.h"
#include "vx/zml.h"

namespace {

struct view3d_scene_t {
  gfx_fbuffer_t* fb = nullptr;
  c_item_t* scene = nullptr;
  c_item_t* empty = nullptr;
  std::string home;

  bool write(const char* path, const std::string& text) {
    vfs_file_t* f = _vfs_open(path, VFS_O_REPLACE, 0666);
    if (!f) return false;
    vfs_write(f, text.data(), static_cast<int>(text.size()));
    vfs_close(f);
    return true;
  }
  bool start() {
    void* engine = dlopen(KV_BUILD_LIB_DIR "/libvxshared.so", RTLD_NOW | RTLD_NOLOAD);
    void* models = dlopen(KV_BUILD_LIB_DIR "/libzsm.so", RTLD_NOW);
    if (!engine || !models || !bind_engine_api(engine)) return false;
    vx_log_set_print_level(2);
    vx_host_set_option("data", KV_SOURCE_DIR "/data");
    char folder[] = "/tmp/kv_view3d_bench_XXXXXX";
    if (!mkdtemp(folder) || !vfs_set_fallback_device(folder)) return false;
    home = folder;
    vx_clock_set_fixed_dt(0.033);
    entity_register(&ui_model_record);
    zml_init();
    ui_init();
    if (!gfx_init_devices()) return false;
    gfx_device_t* device = gfx_device_get(gfx_driver_get(0), 0);
    if (!device || !gfx_device_init(device) || !gfx_mode_init(device, -1, 0, false)) return false;
    oswindow_t* os = oswindow_create(OSWIN_STYLE_FRAMED, 0, gfx_pixelformat_word(32, 24), 800, 600, false);
    fb = gfx_fbuffer_create(device, os, gfx_pixelformat_word(32, 24));
    if (!fb) return false;
    // The light and fog proxies hand their records over for the context's path.
    gfx_begin_update(fb, GFX_PATH_ARB);
    // The module's table and instances; without their records the protos
    // are queued and rendered but draw nothing: the view's own cost is measured.
    register_render_queues();
    register_shader_instances();
    if (!write("/bench_scene.esc", "def ui.window {\n def ui.comp.model { id:1 rect:\"0 800 600 0\" }\n}\n") ||
        !write("/bench_empty.esc", "def ui.window {\n def ui.comp.group { id:1 rect:\"0 800 600 0\" }\n}\n"))
      return false;
    scene = ui_winsert("bench", "scene", 0, "/bench_scene.esc", true);
    empty = ui_winsert("bench", "empty", 0, "/bench_empty.esc", true);
    return scene && empty;
  }
  void show(bool with_scene) {
    ui_whide(with_scene ? empty : scene);
    ui_wshow(with_scene ? scene : empty, 0);
    frame();
  }
  void frame() const {
    sys_frame();
    ui_process(fb);
  }
};

view3d_scene_t& bench_scene() {
  static view3d_scene_t s;
  return s;
}

void scene_frame(benchmark::State& state) {
  bench_scene().show(true);
  for (auto _ : state) bench_scene().frame();
}
BENCHMARK(scene_frame)->Unit(benchmark::kMicrosecond);

void empty_frame(benchmark::State& state) {
  bench_scene().show(false);
  for (auto _ : state) bench_scene().frame();
}
BENCHMARK(empty_frame)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (!bench_scene().start()) {
    std::fprintf(stderr, "view3d_bench: the user interface did not start\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  summary_reporter_t rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  if (rep.has("scene_frame") && rep.has("empty_frame") && rep.seconds.at("empty_frame") > 0)
    std::printf("menu backdrop: scene frame / empty frame = %.2f\n",
                rep.seconds.at("scene_frame") / rep.seconds.at("empty_frame"));
  benchmark::Shutdown();
  std::filesystem::remove_all(bench_scene().home);
  return 0;
}
