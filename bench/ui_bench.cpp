// A steady frame of a window of 50 texts and 20 buttons (the sample fonts,
// no markup rendered, no layer rebuilt) against the same frame after the
// rebuild notice (UI_NOTIFY_REBUILD: every view renders its markup again and
// every layer is rebuilt). Prints the ratio of the two and the markup
// renders per frame of each. Also scroll_to on a list of 10,000 rows against
// the same on a list of 10 (relabelling the visible rows only), and a log
// view's page over 1,000 history lines against rendering the lines it shows
// one by one.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/engine_api.h"
#include "summary_reporter.h"
#include "ui/ui_classes.h"
#include "ui/ui_inputline.h"
#include "ui/ui_list.h"
#include "ui/ui_logview.h"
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

// Writes a window script into a temporary folder, loads it as a real window and times the user
// interface on it. One ui_scene_t, kept by scene(), holds the framebuffer, the window and the
// folder, and the benchmarks all work on it. Its start() must succeed before any of them runs,
// since they use the window and its views without checking them. The frame benchmarks go through
// frame(), while the list and log benchmarks call their views directly. main then divides the
// timings and removes the folder.
constexpr int text_count = 50;
constexpr int button_count = 20;

// Reports success without drawing, so this pass adds no drawing cost to the measured frames.
bool no_draw(gfx_path_t, r_context_t*, r_proto_t*, uint32_t) { return true; }
r_shader_t bench_shader = {"ui", "the benchmark's ui pass", nullptr, nullptr, nullptr, nullptr};

struct ui_scene_t {
  gfx_fbuffer_t* fb = nullptr;
  c_item_t* window = nullptr;
  std::string home;

  bool start() {
    // RTLD_NOLOAD gives a handle only if the library is already in the process, so this binds to
    // the loaded engine and never brings in a second one.
    void* engine = dlopen(KV_BUILD_LIB_DIR "/libvxshared.so", RTLD_NOW | RTLD_NOLOAD);
    if (!engine || !bind_engine_api(engine)) return false;
    vx_log_set_print_level(2);
    vx_host_set_option("data", KV_SOURCE_DIR "/data");
    // The window script goes into a folder of its own, removed at the end.
    char folder[] = "/tmp/kv_ui_bench_XXXXXX";
    // mkdtemp writes the final name into the array, which is why folder is a local char array and
    // not a literal. The script written below goes to this folder.
    if (!mkdtemp(folder) || !vfs_set_fallback_device(folder)) return false;
    home = folder;
    vx_clock_set_fixed_dt(0.033);
    for (const entity_reg_t* r : {&ui_text_record, &ui_button_record, &ui_common_button_record,
                                  &ui_common_list_record, &ui_logview_record})
      entity_register(r);
    zml_init();
    ui_init();
    if (!gfx_init_devices()) return false;
    gfx_device_t* device = gfx_device_get(gfx_driver_get(0), 0);
    if (!device || !gfx_device_init(device) || !gfx_mode_init(device, -1, 0, false)) return false;
    oswindow_t* os = oswindow_create(OSWIN_STYLE_FRAMED, 0, gfx_pixelformat_word(32, 24), 800, 600, false);
    fb = gfx_fbuffer_create(device, os, gfx_pixelformat_word(32, 24));
    gfx_shader_register(&bench_shader);
    gfx_shader_inst_register("ui", "ui", "ui", nullptr, no_draw);
    std::string script = "def ui.window {\n";
    for (int i = 0; i < text_count; ++i) {
      // Five columns 160 apart, with rows going down by 30. Text 7 has x = 320 and y = 560, so its
      // rect is "320 470 560 535": left, right, top, bottom.
      const int x = (i % 5) * 160, y = 590 - (i / 5) * 30;
      script += " def ui.comp.text { id:" + std::to_string(100 + i) + " rect:\"" + std::to_string(x) + " " +
                std::to_string(x + 150) + " " + std::to_string(y) + " " + std::to_string(y - 25) +
                "\" text:\"<color value=FF20C0FF>Value " + std::to_string(i) + ": $12,345</color>\" }\n";
    }
    for (int i = 0; i < button_count; ++i) {
      // The same columns, starting below the texts, with rows 40 apart. Button 6 gets the rect
      // "160 310 240 205".
      const int x = (i % 5) * 160, y = 280 - (i / 5) * 40;
      script += " def ui.comp.button { id:" + std::to_string(300 + i) + " button_type:\"check\" rect:\"" +
                std::to_string(x) + " " + std::to_string(x + 150) + " " + std::to_string(y) + " " +
                std::to_string(y - 35) + "\" n_zml:\"Button " + std::to_string(i) +
                "\" s_zml:\"<color value=FF00FF00>Button</color>\" p_zml:\"[x] Button\" d_zml:\"-\" }\n";
    }
    // Ids 500 and 501 are the ones list() looks up. Each list is 128 high with items of 32, room
    // for four rows, so both show the same number however many they hold.
    for (int i = 0; i < 2; ++i)
      script += " def ui.comp.common.list { id:" + std::to_string(500 + i) + " rect:\"" + std::to_string(200 * i) +
                " " + std::to_string(200 * i + 150) + " 130 2\" item_height:32 }\n";
    // Starts hidden; the log benchmarks find it by id 400 and refresh it themselves.
    script += " def ui.comp.logview { id:400 rect:\"0 800 120 5\" visible:false }\n";
    script += "}\n";
    vfs_file_t* f = _vfs_open("/bench_ui.esc", VFS_O_REPLACE, 0666);
    if (!f) return false;
    vfs_write(f, script.data(), static_cast<int>(script.size()));
    // Closed before ui_winsert reads the script back by the same name.
    vfs_close(f);
    window = ui_winsert("bench", "ui", 0, "/bench_ui.esc", true);
    if (!window) return false;
    ui_wshow(window, 0);
    frame();
    for (int i = 0; i < 2; ++i) {
      ui_list_t* l = list(i);
      if (!l) return false;
      // List 0 gets 10 rows and list 1 gets 10,000. They are otherwise alike, so a difference in
      // scroll time comes from the row count.
      for (int r = 0; r < (i ? long_rows : short_rows); ++r) {
        ui_list_item_t row;
        row.zml = "Saved game " + std::to_string(r);
        row.mask = LIST_ZML;
        l->append_item(row);
      }
    }
    // These frames take in the new rows before timing starts, so that the steady frame is not
    // charged for them.
    frame();
    frame();
    return true;
  }
  static constexpr int short_rows = 10, long_rows = 10000;
  // Returns null if the window or the view is missing or the view is not a list; start() checks
  // this once for both lists.
  ui_list_t* list(int i) const {
    ui_window_t* w = ui_window_of(window);
    return w ? dynamic_cast<ui_list_t*>(w->find_view(500 + i)) : nullptr;
  }
  // One whole frame: the engine's own step first, then the user interface into the framebuffer.
  void frame() const {
    sys_frame();
    ui_process(fb);
  }
};

// Made on the first call and kept until the program exits, so the folder name is still there when
// main removes it.
ui_scene_t& scene() {
  static ui_scene_t s;
  return s;
}

// before must be read just ahead of the loop, as the count runs on for the whole program. 140
// renders over 2 frames give 70.
void per_frame_renders(benchmark::State& state, uint64_t before) {
  state.counters["renders/frame"] = static_cast<double>(vx_zml_render_count() - before) / state.iterations();
}

void steady_frame(benchmark::State& state) {
  const uint64_t before = vx_zml_render_count();
  for (auto _ : state) scene().frame();
  per_frame_renders(state, before);
}
BENCHMARK(steady_frame)->Unit(benchmark::kMicrosecond);

void rebuild_frame(benchmark::State& state) {
  ui_window_t* w = ui_window_of(scene().window);
  const uint64_t before = vx_zml_render_count();
  for (auto _ : state) {
    w->notify(UI_NOTIFY_REBUILD);
    scene().frame();
  }
  per_frame_renders(state, before);
}
BENCHMARK(rebuild_frame)->Unit(benchmark::kMicrosecond);

// Back and forth between the top and the last page.
void scroll_list(benchmark::State& state, int which) {
  ui_list_t* l = scene().list(which);
  // Row 9 in the short list and row 9999 in the long one. Switching ends on each pass keeps the
  // scroll from asking twice running for the same row.
  const int last = l->row_count() - 1;
  bool down = true;
  for (auto _ : state) {
    l->scroll_to(down ? last : 0);
    down = !down;
  }
}
void scroll_short_list(benchmark::State& state) { scroll_list(state, 0); }
void scroll_long_list(benchmark::State& state) { scroll_list(state, 1); }
BENCHMARK(scroll_short_list)->Unit(benchmark::kMicrosecond);
BENCHMARK(scroll_long_list)->Unit(benchmark::kMicrosecond);
constexpr int history_lines = 1000;

// Clears the history first, so lines left by earlier benchmarks or by startup do not change what
// the page shows.
ui_logview_t* full_log_view() {
  vx_log_history_clear();
  for (int i = 0; i < history_lines; ++i)
    vx_log(VX_LOG_VERBOSE, "\\g[bench] history line %d of the console's log, <b>tags</b> shown as text", i);
  return dynamic_cast<ui_logview_t*>(ui_window_of(scene().window)->find_view(400));
}

void log_view_page(benchmark::State& state) {
  ui_logview_t* lv = full_log_view();
  for (auto _ : state) {
    lv->refresh(nullptr);
    benchmark::DoNotOptimize(lv->page().count());
  }
}
BENCHMARK(log_view_page)->Unit(benchmark::kMicrosecond);

// The baseline: each line the page shows, rendered on its own into a buffer.
void log_lines_one_by_one(benchmark::State& state) {
  ui_logview_t* lv = full_log_view();
  // The page must be laid out before its items can be counted.
  lv->refresh(nullptr);
  std::vector<int> bottoms;
  for (int i = 0; i < lv->page().count(); ++i) {
    const int y = static_cast<int>(lv->page().item(i)->rect.y1);
    // Items on one line share their y1, so the distinct values count lines and not items: values
    // of 20, 20 and 34 make two lines.
    if (std::find(bottoms.begin(), bottoms.end(), y) == bottoms.end()) bottoms.push_back(y);
  }
  const int shown = static_cast<int>(bottoms.size());
  state.counters["lines"] = shown;
  zml_buffer_t line;
  const int n = message_history_count();
  for (auto _ : state)
    for (int i = 0; i < shown; ++i) {
      zml_set_bounds(0, 0, &lv->rect, true);
      // Walks back from the end of the history: with 1000 lines and 8 shown it renders 999 down to
      // 992. The bounds are set again before each render, and the temporary string lives until
      // zml_render returns.
      zml_render(verbatim_markup(message_history(n - 1 - i), true).c_str());
      zml_buffer_get(&line, false);
      benchmark::DoNotOptimize(line.count());
    }
}
BENCHMARK(log_lines_one_by_one)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (!scene().start()) {
    std::fprintf(stderr, "ui_bench: the user interface did not start\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  summary_reporter_t rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  const auto& s = rep.seconds;
  // Both timings must be present, as a filter may have skipped one, and the divisor must be above
  // zero. at() is used because s is const. 40 us against 800 us prints 0.050.
  if (s.count("steady_frame") && s.count("rebuild_frame") && s.at("rebuild_frame") > 0)
    std::printf("%d texts, %d buttons: steady frame / rebuild frame = %.3f\n", text_count, button_count,
                s.at("steady_frame") / s.at("rebuild_frame"));
  if (s.count("scroll_short_list") && s.count("scroll_long_list") && s.at("scroll_short_list") > 0)
    std::printf("scroll_to: %d rows / %d rows = %.3f\n", ui_scene_t::long_rows, ui_scene_t::short_rows,
                s.at("scroll_long_list") / s.at("scroll_short_list"));
  if (s.count("log_view_page") && s.count("log_lines_one_by_one") && s.at("log_lines_one_by_one") > 0)
    std::printf("log view over %d lines: page / its lines rendered one by one = %.3f\n", history_lines,
                s.at("log_view_page") / s.at("log_lines_one_by_one"));
  benchmark::Shutdown();
  std::filesystem::remove_all(scene().home);
  return 0;
}
