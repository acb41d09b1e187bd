// The OpenGL device on OSMesa against two baselines of the same run: the main
// menu's frame against the recording driver's, and 10,000 textured triangles
// through the engine's draw path against the same triangles drawn by raw GL on
// the same context (the driver's overhead). The software renderer rasterises
// on threads of its own, so the times are the whole process's CPU time.
#include <GL/gl.h>
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "summary_reporter.h"
#include "vx/api.h"
#include "vx/gfx.h"
#include "vx/gfx_rec.h"
#include "vx/host.h"
#include "vx/item.h"
#include "vx/oswindow.h"
#include "vx/render.h"
#include "vx/shd.h"

namespace {

constexpr int W = 800, H = 600;
constexpr int triangles = 10000;

// One device of a driver with an 800 x 600 frame buffer.
struct setup_t {
  gfx_device_t* device = nullptr;
  oswindow_t* window = nullptr;
  gfx_fbuffer_t* fb = nullptr;

  explicit setup_t(int driver) {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    vx_host_set_option("gfx", "gl");
    gfx_init_devices();
    device = gfx_device_get(gfx_driver_get(driver), 0);
    gfx_device_init(device);
    gfx_mode_init(device, -1, 0, false);
    window = oswindow_create(OSWIN_STYLE_FRAMED, 0, gfx_pixelformat_word(32, 24), W, H, false);
    fb = gfx_fbuffer_create(device, window, gfx_pixelformat_word(32, 24));
    gfx_reset_state(fb);
  }
  ~setup_t() {
    gfx_fbuffer_destroy(fb);
    oswindow_destroy(window);
    gfx_shutdown_devices();
    vx_oswindow_reset();
  }
};

gfx_view_t view_of(bool ortho) {
  gfx_view_t v{};
  v.z_near = ortho ? -1.0f : 64.0f;
  v.z_far = ortho ? 1.0f : 20000.0f;
  v.fov = 50.0f;
  v.flags[0] = ortho ? GFX_VIEW_ORTHO : 0;
  v.viewport[1] = v.scissor[1] = W;
  v.viewport[2] = v.scissor[2] = H;
  return v;
}

// The calls of one main-menu frame as the client makes them (its UI pass draws nothing yet).
void menu_frame(const setup_t& s) {
  static const float clear[4] = {0, 0, 0, 0};
  const gfx_view_t world = view_of(false), ui = view_of(true);
  gfx_begin_frame(s.device);
  gfx_begin_update(s.fb, GFX_PATH_ARB);
  gfx_depth_mask(s.fb, true);
  gfx_color_mask(s.fb, true, true, true, true);
  gfx_clear_color(s.fb, clear);
  gfx_clear(s.fb, true, true, true, false);
  gfx_viewport(s.fb, &world);
  gfx_fog(s.fb, nullptr);
  gfx_matrix_identity(s.fb, GFX_MATRIX_CAMERA);
  gfx_matrix_identity(s.fb, GFX_MATRIX_MODEL);
  gfx_clear(s.fb, false, true, true, false);
  gfx_view_push(&ui);
  gfx_viewport(s.fb, &ui);
  gfx_view_pop();
  gfx_viewport(s.fb, &world);
  gfx_end_update(s.fb);
  gfx_end_frame(s.device);
  gfx_swapbuffers(s.fb);
}

void menu_frame_rec(benchmark::State& state) {
  setup_t s(0);
  for (auto _ : state) menu_frame(s);
}
BENCHMARK(menu_frame_rec)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

void menu_frame_gl(benchmark::State& state) {
  setup_t s(1);
  for (auto _ : state) menu_frame(s);
}
BENCHMARK(menu_frame_gl)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

// 10,000 small triangles over the screen, each with its own uvs, and a 64 x 64 texture.
struct mesh_t {
  std::vector<float> pos, uv;
  std::vector<uint16_t> idx;
  mesh_t() {
    const int per_row = 100;
    for (int t = 0; t < triangles; ++t) {
      const float x = static_cast<float>((t % per_row) * W / per_row), y = static_cast<float>((t / per_row) * H / 100);
      const float p[9] = {x, y, 0, x + 6, y, 0, x, y + 5, 0};
      pos.insert(pos.end(), p, p + 9);
      const float u[6] = {0, 0, 1, 0, 0, 1};
      uv.insert(uv.end(), u, u + 6);
    }
    // Indices address at most 65,536 vertices: the triangles reuse the first ones' slots.
    for (int i = 0; i < 3 * triangles; ++i) idx.push_back(static_cast<uint16_t>(i % 30000));
  }
};

c_item_t* make_texture() {
  c_item_t* block = mm_sys_get_new_anitem(nullptr);
  block->flags |= CI_F_NO_MLRU | CI_F_LOADED;
  auto* raw = static_cast<uint8_t*>(ci_alloc_mem_fix(block, sizeof(hbmp_t) + 64 * 64 * 4));
  auto* h = new (raw) hbmp_t{};
  h->width = h->height = 64;
  h->mip_count = 1;
  h->format = HBMP_FORMAT_RGBA8;
  h->texels = raw + sizeof(hbmp_t);
  for (int i = 0; i < 64 * 64 * 4; ++i) h->texels[i] = static_cast<uint8_t>(i * 7);
  vx_ci_unpin(block);
  texobj_t desc{};
  desc.width = desc.height = 64;
  desc.depth = 1;
  desc.min_filter = desc.mag_filter = TEXOBJ_FILTER_LINEAR;
  desc.format = desc.quality = 1;
  c_item_t* tex = r_texobj_create(nullptr, &desc);
  r_texobj_set_pixels(tex, block);
  ci_dec_refs(block);
  return tex;
}

// The mesh as a pass of the engine draws it: a flat textured pass, then the draw.
void engine_draw(const setup_t& s, c_item_t* tex, const mesh_t& m) {
  const gfx_view_t ui = view_of(true);
  vertex_stream_t vs{};
  vs.vertex_count = 30000;
  vs.fibres[GFX_FIBRE_POSITION] = {12, m.pos.data(), 0, GFX_FMT_FLOAT3, {}};
  vs.fibres[GFX_FIBRE_TEXCOORD0] = {8, m.uv.data(), 0, GFX_FMT_FLOAT2, {}};
  index_stream_t is{static_cast<uint32_t>(m.idx.size()), GFX_FMT_INDEX16, m.idx.data(), 1};
  gfx_begin_update(s.fb, GFX_PATH_ARB);
  gfx_viewport(s.fb, &ui);
  gfx_begin_statechange(s.fb);
  gfx_disable(s.fb, GFX_CAP_DEPTH_TEST);
  gfx_texture_object(s.fb, 0, tex);
  gfx_end_statechange(s.fb);
  gfx_vertex_stream(s.fb, &vs);
  gfx_index_stream(s.fb, &is);
  gfx_draw(s.fb, GFX_DRAW_TRIANGLES);
}

void triangles_engine(benchmark::State& state) {
  setup_t s(1);
  mesh_t m;
  c_item_t* tex = make_texture();
  for (auto _ : state) {
    engine_draw(s, tex, m);
    gfx_end_update(s.fb);
    gfx_swapbuffers(s.fb);  // waits for the picture
  }
  ci_dec_refs(tex);
}
BENCHMARK(triangles_engine)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

// The same triangles by hand: the state the engine's pass sets, then one draw.
void triangles_raw_gl(benchmark::State& state) {
  setup_t s(1);
  mesh_t m;
  c_item_t* tex = make_texture();
  // One draw through the engine leaves its state on the context; from here on it is GL alone.
  engine_draw(s, tex, m);
  for (auto _ : state) {
    glVertexPointer(3, GL_FLOAT, 12, m.pos.data());
    glTexCoordPointer(2, GL_FLOAT, 8, m.uv.data());
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(m.idx.size()), GL_UNSIGNED_SHORT, m.idx.data());
    glFinish();
  }
  gfx_end_update(s.fb);
  ci_dec_refs(tex);
}
BENCHMARK(triangles_raw_gl)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();


}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  summary_reporter_t rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  const auto& s = rep.seconds;
  if (s.count("menu_frame_gl") && s.count("menu_frame_rec"))
    std::printf("main-menu frame 800x600: OSMesa / recording = %.1f\n", s.at("menu_frame_gl") / s.at("menu_frame_rec"));
  if (s.count("triangles_engine") && s.count("triangles_raw_gl"))
    std::printf("10,000 textured triangles: engine path / raw GL = %.2f\n",
                s.at("triangles_engine") / s.at("triangles_raw_gl"));
  benchmark::Shutdown();
  return 0;
}
