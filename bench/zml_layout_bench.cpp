// Markup layout of a long paragraph: a font with 600 kerning pairs against the
// same font without any, so the ratio is the cost of looking the pairs up.
// The font tree lives in main, so it is torn down before the engine's own
// tables go at exit.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "summary_reporter.h"
#include "vx/api.h"
#include "vx/host.h"
#include "vx/item.h"
#include "vx/vfs.h"
#include "vx/zml.h"

namespace {

// Two fonts that differ only in their kerning table are written as text, loaded through the
// engine's file system and used to lay out the same words. The font tree must exist before the
// benchmarks run, since they find the fonts by name. Glyphs 32 to 126 make the 95 that the font
// declares. The pairs run through a capital and each small letter, so pair 27 is "66 98 -1" (B,
// b), and 600 of them reach from A to X, with only a and b after X.
std::string font_text(bool kerned) {
  std::string widths, ink, kerning;
  for (int c = 32; c < 127; ++c) {
    widths += (c > 32 ? " " : "") + std::to_string(6 + c % 7);
    ink += (c > 32 ? " " : "") + std::string("1 ") + std::to_string(5 + c % 7);
  }
  for (int i = 0; kerned && i < 600; ++i)
    kerning += (i ? " " : "") + std::to_string(65 + i / 26) + ' ' + std::to_string(97 + i % 26) + " -1";
  return "def font {\n first:\"32\"\n count:\"95\"\n columns:\"16\"\n cell:\"14 16\"\n atlas:\"256 128\"\n"
         " baseline:\"12\"\n origin:\"1\"\n widths:\"" +
         widths + "\"\n ink:\"" + ink + "\"\n kerning:\"" + kerning + "\"\n}\n";
}

struct tree_t {
  std::string dir;
  tree_t() {
    char tmpl[] = "/tmp/kv_zml_bench_XXXXXX";
    dir = mkdtemp(tmpl);
    std::system(("mkdir -p '" + dir + "/fonts' '" + dir + "/home'").c_str());
    // Each temporary stream closes at the end of its statement, so both fonts are complete on disk
    // before the data folder is set and the markup library starts.
    std::ofstream(dir + "/fonts/kerned.font") << font_text(true);
    std::ofstream(dir + "/fonts/plain.font") << font_text(false);
    vx_vfs_reset();
    vx_host_set_option("data", dir.c_str());
    vfs_set_fallback_device((dir + "/home").c_str());
    zml_init();
  }
  ~tree_t() {
    // The library is shut down before its font files are deleted.
    zml_shutdown();
    std::system(("rm -rf '" + dir + "'").c_str());
  }
};

void layout(benchmark::State& state, const char* font) {
  const zml_font_t* f = zml_find_font(font);
  // The run is refused if the lookup gave the built-in font or the number of pairs is wrong, since
  // the ratio would then compare the wrong things. The first letter of the name tells which count
  // to expect: 600 for kerned, none for plain.
  if (f == zml_builtin_font() || f->kerning.size() != (font[0] == 'k' ? 600u : 0u)) {
    state.SkipWithError("the bench font does not load");
    return;
  }
  // The sentence has 67 characters, so both fonts get it 60 times, and the one letter by which the
  // tags differ does not change that. Most of its words open with a pair from the table, such as
  // "Aa", "Va" or "We".
  std::string text = std::string("<font ") + font + ">";
  while (text.size() < 4000) text += "Aardvarks Yawn At Vast Tawny Avenues, Wearily Typing Lovely Words. ";
  text += "</font>";
  ui_rect_t box{0, 600, 2000, 0};
  zml_set_bounds(800, 600, &box, false);
  for (auto _ : state) benchmark::DoNotOptimize(zml_render(text.c_str()));
  // Items are characters of markup, tags included, so the library also reports characters per
  // second.
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

void BM_layout_plain(benchmark::State& state) { layout(state, "plain"); }
void BM_layout_kerned(benchmark::State& state) { layout(state, "kerned"); }
BENCHMARK(BM_layout_plain);
BENCHMARK(BM_layout_kerned);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  summary_reporter_t rep;
  {
    tree_t tree;
    benchmark::RunSpecifiedBenchmarks(&rep);
  }
  // The zero check keeps the division below defined.
  if (rep.has("BM_layout_kerned") && rep.has("BM_layout_plain") && rep.seconds["BM_layout_plain"] > 0)
    std::printf("layout with 600 kerning pairs / without = %.3f\n",
                rep.seconds["BM_layout_kerned"] / rep.seconds["BM_layout_plain"]);
  benchmark::Shutdown();
  return 0;
}
