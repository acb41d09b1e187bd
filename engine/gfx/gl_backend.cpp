// The OpenGL backend: one legacy (compatibility) GL context per device: an
// SDL2 window's where a display is, else OSMesa's off screen. Off screen,
// frame buffers are OSMesa colour buffers; in a window, the one frame buffer
// is the window's. Drawables are framebuffer objects over their texture. Draws apply the whole state the
// shared code keeps for the context, then draw the bound streams from client
// memory. Program files become texture-environment stages from their keys.
// The GL prototypes come first: OSMesa's header would take GL's without the newer entries.
#include "gfx/desk.h"
#include "gfx/gl_funcs.h"
// clang-format off
#include <GL/osmesa.h>
// clang-format on
#include <SDL.h>
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gfx/backend.h"
#include "gfx/files.h"
#include "gfx/sdl_window.h"
#include "vx/api.h"
#include "vx/def.h"
#include "vx/item.h"
#include "vx/math.h"
#include "vx/oswindow.h"

namespace vx::gfx {
namespace {

// What a program file asks of the pixel stage.
struct program_keys_t : program_form_t {
  bool writes_color = true;
  bool writes_depth = true;
  int fog = 1;  // 0 none, 1 the device's, 2 texture constant 0
  bool has_color = true;
  // Units named by the combine, in order, and how each joins what came before.
  struct stage_t {
    int unit;
    bool add;
  };
  std::vector<stage_t> stages;
  bool first_replaces = false;  // no vertex colour: the first texture is the start
  // A vertex program: the first constants of the full transform and of the model-view, -1 none.
  int transform = -1;
  int modelview = -1;
};

// One render target: a frame buffer's colour buffer or a drawable's object.
struct target_t {
  bool drawable = false;
  std::vector<uint8_t> pixels;  // a frame buffer's (OSMesa draws into it)
  int width = 0, height = 0;
  GLuint fbo = 0, depth = 0;
  tex_copy_t* copy = nullptr;
  int face = -1;
  bool fullscreen = false;  // a window's
};

GLenum cmp(int f) {
  static const GLenum t[] = {GL_ALWAYS, GL_LEQUAL, GL_LESS, GL_EQUAL, GL_NOTEQUAL, GL_GEQUAL, GL_GREATER, GL_NEVER};
  return f >= 0 && f <= GFX_CMP_LAST ? t[f] : GL_ALWAYS;
}

GLenum blend(int f) {
  static const GLenum t[] = {GL_ZERO,
                             GL_ONE,
                             GL_SRC_COLOR,
                             GL_DST_COLOR,
                             GL_SRC_ALPHA,
                             GL_DST_ALPHA,
                             GL_ONE_MINUS_SRC_ALPHA,
                             GL_ONE_MINUS_SRC_COLOR,
                             GL_ONE_MINUS_DST_COLOR,
                             GL_ONE_MINUS_DST_ALPHA,
                             GL_ONE_MINUS_CONSTANT_COLOR,
                             GL_CONSTANT_COLOR};
  return f >= 0 && f <= GFX_BLEND_LAST ? t[f] : GL_ONE;
}

GLenum elem_type(uint32_t format) {
  switch (format & 0xFF) {
    case GFX_ELEM_U8:
      return GL_UNSIGNED_BYTE;
    case GFX_ELEM_U16:
      return GL_UNSIGNED_SHORT;
    case GFX_ELEM_U32:
      return GL_UNSIGNED_INT;
    default:
      return GL_FLOAT;
  }
}

// llvmpipe's rasterising threads for an OSMesa context.
constexpr const char* offscreen_raster_threads = "2";

// Mesa's rasterisers on the processor.
bool software_rasteriser(const char* renderer) {
  for (const char* name : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast"})
    if (std::strstr(renderer, name)) return true;
  return false;
}

GLint elem_count(uint32_t format) { return static_cast<GLint>((format >> 8) & 0xFF); }

GLenum wrap(uint32_t w) {
  return w == TEXOBJ_WRAP_CLAMP ? GL_CLAMP_TO_EDGE : w == TEXOBJ_WRAP_MIRROR ? GL_MIRRORED_REPEAT : GL_REPEAT;
}

GLenum min_filter(uint32_t f) {
  switch (f) {
    case TEXOBJ_FILTER_NEAREST:
      return GL_NEAREST;
    case TEXOBJ_FILTER_LINEAR_MIPMAP_LINEAR:
      return GL_LINEAR_MIPMAP_LINEAR;
    default:
      return GL_LINEAR;
  }
}

bool has_mips(uint32_t f) { return f == TEXOBJ_FILTER_LINEAR_MIPMAP_LINEAR; }

// The four floats of a constant element (bytes read as 0..1).
void constant4(const vertex_fibre_t& f, float out[4]) {
  out[0] = out[1] = out[2] = 0.0f, out[3] = 1.0f;
  const int n = elem_count(f.format) < 4 ? elem_count(f.format) : 4;
  for (int i = 0; i < n; ++i)
    out[i] = (f.format & 0xFF) == GFX_ELEM_U8 ? static_cast<const uint8_t*>(f.data)[i] / 255.0f
                                              : static_cast<const float*>(f.data)[i];
}

bool is_constant(const vertex_fibre_t& f) { return (f.format & GFX_FMT_CONSTANT) != 0; }

// Where a frame's pixel work goes: with KV_GL_FILL=N in the environment, the
// draws of the Nth frame shown are each measured by the context's queries
// (the fragments shaded where the context counts them, and the samples that
// pass the depth test) and logged as a table by target, queue and material.
// Each query is waited for, so the counted frame is slow; unset, a draw pays
// one flag read.
class fill_count_t {
 public:
  void start(const gl_funcs_t& gl) {
    const char* v = std::getenv("KV_GL_FILL");
    frame_ = v && *v ? std::atoi(v) : 0;
    seen_ = 0;
    rows_.clear();
    counting_ = false;
    if (frame_ <= 0) return;
    const auto* ext = reinterpret_cast<const char*>(gl.glGetString(GL_EXTENSIONS));
    shaded_ = ext && std::strstr(ext, "GL_ARB_pipeline_statistics_query");
    gl.glGenQueries(2, queries_);
    counting_ = frame_ == 1;
  }

  void stop(const gl_funcs_t& gl) {
    if (frame_ > 0 && queries_[0]) gl.glDeleteQueries(2, queries_);
    queries_[0] = queries_[1] = 0;
    frame_ = 0;
    counting_ = false;
  }

  bool counting() const { return counting_; }

  void begin(const gl_funcs_t& gl) {
    if (shaded_) gl.glBeginQuery(GL_FRAGMENT_SHADER_INVOCATIONS_ARB, queries_[0]);
    gl.glBeginQuery(GL_SAMPLES_PASSED, queries_[1]);
  }

  void end(const gl_funcs_t& gl, const r_context_t* ctx, bool blended) {
    if (shaded_) gl.glEndQuery(GL_FRAGMENT_SHADER_INVOCATIONS_ARB);
    gl.glEndQuery(GL_SAMPLES_PASSED);
    GLuint shaded = 0, passed = 0;
    if (shaded_) gl.glGetQueryObjectuiv(queries_[0], GL_QUERY_RESULT, &shaded);
    gl.glGetQueryObjectuiv(queries_[1], GL_QUERY_RESULT, &passed);
    const r_queue_t* q = rendering_queue();
    const r_proto_t* p = rendering_proto();
    std::string key = std::string(ctx->label) + "\t" + (!q ? "(no queue)" : q->name[0] ? q->name : "(unnamed)") + "\t" +
                      (p ? item_label(p->material) : "-");
    row_t& r = rows_[key];
    ++r.draws;
    r.blended += blended;
    r.shaded += shaded;
    r.passed += passed;
  }

  // A frame shown: the counted one logs its table.
  void shown(int width, int height) {
    if (frame_ <= 0) return;
    ++seen_;
    if (counting_) report(width, height);
    counting_ = seen_ + 1 == frame_;
  }

 private:
  struct row_t {
    uint64_t draws = 0, blended = 0, shaded = 0, passed = 0;
  };

  void report(int width, int height) {
    const double screen = std::max(1.0, static_cast<double>(width) * height);
    std::vector<std::pair<std::string, row_t>> rows(rows_.begin(), rows_.end());
    std::map<std::string, row_t> queues;
    row_t all;
    for (const auto& [key, r] : rows) {
      row_t& q = queues[key.substr(0, key.rfind('\t'))];
      for (row_t* t : {&q, &all})
        t->draws += r.draws, t->blended += r.blended, t->shaded += r.shaded, t->passed += r.passed;
    }
    auto by_shaded = [](const auto& a, const auto& b) { return a.second.shaded > b.second.shaded; };
    std::sort(rows.begin(), rows.end(), by_shaded);
    auto line = [&](const char* what, const std::string& key, const row_t& r) {
      std::string k = key;
      std::replace(k.begin(), k.end(), '\t', ' ');
      ::message("[gfx] gl fill %s: %s: %llu draws (%llu blended), %.3f screens shaded, %.3f passed", what, k.c_str(),
                static_cast<unsigned long long>(r.draws), static_cast<unsigned long long>(r.blended),
                static_cast<double>(r.shaded) / screen, static_cast<double>(r.passed) / screen);
    };
    ::message("[gfx] gl fill: frame %d at %dx%d (%s shaded)", seen_, width, height,
              shaded_ ? "fragments" : "no count of fragments");
    line("frame", "all", all);
    std::vector<std::pair<std::string, row_t>> qs(queues.begin(), queues.end());
    std::sort(qs.begin(), qs.end(), by_shaded);
    for (const auto& [key, r] : qs) line("queue", key, r);
    for (const auto& [key, r] : rows) line("material", key, r);
    rows_.clear();
  }

  int frame_ = 0, seen_ = 0;
  bool counting_ = false, shaded_ = false;
  GLuint queries_[2] = {0, 0};
  std::map<std::string, row_t> rows_;
};

class gl_backend_t final : public backend_t {
 public:
  ~gl_backend_t() override { stop(); }
  const char* kind() const override { return "OpenGL"; }

  bool start() override {
    if (live()) return true;
    if (display_present()) {
      if (start_window()) return started();
      ::warning("[gfx] gl: no window (%s): drawing off screen", SDL_GetError());
    }
    // llvmpipe rasterises on a thread per core; off screen a frame is waited
    // for whole, and handing its tiles to a thread per core costs a tenth or
    // more processor time than two for hardly a shorter frame. A choice of the user's stands.
    setenv("LP_NUM_THREADS", offscreen_raster_threads, 0);
    ctx_ = OSMesaCreateContextExt(OSMESA_RGBA, 24, 8, 0, nullptr);
    if (!ctx_) {
      ::error("[gfx] gl: cannot make an OSMesa context");
      return false;
    }
    // A context is current from the start, so textures can load before the first frame buffer.
    idle_.assign(4, 0);
    if (!OSMesaMakeCurrent(ctx_, idle_.data(), GL_UNSIGNED_BYTE, 1, 1)) {
      ::error("[gfx] gl: cannot make the OSMesa context current");
      stop();
      return false;
    }
    if (const char* missing =
            gl_.load([](const char* n) { return reinterpret_cast<void*>(OSMesaGetProcAddress(n)); })) {
      ::error("[gfx] gl: the context has no %s", missing);
      stop();
      return false;
    }
    return started();
  }

  void stop() override {
    if (live()) fill_.stop(gl_);
    for (auto& kv : targets_) drop_target(*kv.second);
    targets_.clear();
    textures_.clear();  // their names die with the context
    if (ctx_) {
      // Released first: a context destroyed while current keeps its buffer's records.
      OSMesaMakeCurrent(nullptr, nullptr, 0, 0, 0);
      OSMesaDestroyContext(ctx_);
    }
    ctx_ = nullptr;
    if (glc_) desk_close();
    if (glc_) SDL_GL_DeleteContext(glc_);
    glc_ = nullptr;
    if (win_) sdl_window_close(win_);
    win_ = nullptr;
    bound_ = nullptr;
  }

  // The fixed vertex stage's paths (gl1x, arb, arb2_fvp) and arb2, whose vertex
  // programs hand over their transforms as constants.
  uint32_t paths() const override {
    return 1u << GFX_PATH_GL1X | 1u << GFX_PATH_ARB | 1u << GFX_PATH_ARB2_FVP | 1u << GFX_PATH_ARB2;
  }

  bool query(int code, uint32_t* out) const override {
    if (!live()) return false;
    switch (code) {
      case GFX_Q_TEXTURE_UNITS:
        *out = units_;
        return true;
      case GFX_Q_MAX_ANISOTROPY:
        *out = anisotropy_;
        return true;
      case GFX_Q_CUBE_MAPS:
      case GFX_Q_NPOT_TEXTURES:
      case GFX_Q_BLEND_COLOR:
      case GFX_Q_CROSSBAR:
      case GFX_Q_VERTEX_PROGRAMS:
        *out = 1;
        return true;
      case GFX_Q_COMBINE4:
        *out = 0;
        return true;
      default:
        return false;
    }
  }

  void set_gamma(float gamma) override {
    if (win_ && SDL_SetWindowBrightness(win_, gamma) != 0)
      ::warning("[gfx] gl: the display keeps its gamma (%s)", SDL_GetError());
  }

  // The level slider is the anisotropy of filtered textures, up to the context's.
  void read_settings(std::vector<gfx_hw_setting_t>& settings) const override {
    for (gfx_hw_setting_t& st : settings)
      if (!std::strcmp(st.name, "level_setting")) {
        st.unavailable = anisotropy_ < 2;
        st.max = static_cast<int>(std::min<uint32_t>(anisotropy_, 16));
        st.min = 1;
        st.value = st.saved = std::max(st.min, std::min(st.value, st.max));
      }
  }

  // Trilinear or bilinear between levels, bilinear or nearest within one, and the anisotropy.
  void apply_settings(const std::vector<gfx_hw_setting_t>& settings) override {
    for (const gfx_hw_setting_t& st : settings) {
      if (!std::strcmp(st.name, "filter_mipmap")) trilinear_ = st.value != 0;
      if (!std::strcmp(st.name, "filter_linear_1")) bilinear_ = st.value != 0;
      if (!std::strcmp(st.name, "level_setting")) level_ = st.unavailable ? 1 : std::max(1, st.value);
    }
    if (!live()) return;
    for (const auto& [name, t] : textures_) {
      gl_.glBindTexture(t.target, name);
      filter_texture(t.target, t.min_filter);
    }
  }

  bool open_fbuffer(gfx_fbuffer_t* fb, int w, int h) override {
    if (!live()) return false;
    auto t = std::make_unique<target_t>();
    t->width = w, t->height = h;
    if (win_) {
      // The window is the one frame buffer: it takes the size and shows.
      for (auto& kv : targets_)
        if (!kv.second->drawable) return false;
      SDL_SetWindowSize(win_, w, h);
      if (fb->window && fb->window->props.title[0]) SDL_SetWindowTitle(win_, fb->window->props.title);
      set_fullscreen(*t, fb->window && fb->window->props.fullscreen);
      SDL_ShowWindow(win_);
    } else {
      t->pixels.assign(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 0);
    }
    targets_[fb] = std::move(t);
    bind(fb);
    return bound_ == fb;
  }

  void close_context(r_context_t* ctx) override {
    auto it = targets_.find(ctx);
    if (it == targets_.end()) return;
    // The window goes out of sight with its frame buffer.
    if (win_ && !it->second->drawable) SDL_HideWindow(win_);
    drop_target(*it->second);
    targets_.erase(it);
    if (bound_ == ctx) {
      bound_ = nullptr;
      if (ctx_) OSMesaMakeCurrent(ctx_, idle_.data(), GL_UNSIGNED_BYTE, 1, 1);
    }
  }

  void begin_update(r_context_t* ctx) override {
    target_t* t = find(ctx);
    if (!t || t->drawable) return;
    const gfx_rec_state_t& s = ctx->state->s;
    // A window that changed size gets a buffer of its new size.
    if (s.width > 0 && s.height > 0 && (s.width != t->width || s.height != t->height)) {
      t->width = s.width, t->height = s.height;
      if (win_)
        SDL_SetWindowSize(win_, s.width, s.height);
      else
        t->pixels.assign(static_cast<size_t>(s.width) * static_cast<size_t>(s.height) * 4, 0);
      bound_ = nullptr;
    }
    // The window follows a mode switch between windowed and fullscreen.
    const auto* fb = static_cast<gfx_fbuffer_t*>(ctx);
    if (win_ && fb->window && fb->window->props.fullscreen != t->fullscreen)
      set_fullscreen(*t, fb->window->props.fullscreen);
    bind(ctx);
  }

  void swap(gfx_fbuffer_t* fb) override {
    target_t* t = find(fb);
    if (!t) return;
    fill_.shown(t->width, t->height);
    if (win_) {
      desk_frame_done();
      SDL_GL_SwapWindow(win_);
    } else {
      gl_.glFinish();
    }
  }

  bool open_drawable(gfx_drawable_t* d, tex_copy_t* copy) override {
    if (!live() || !copy->name) return false;
    auto t = std::make_unique<target_t>();
    t->drawable = true;
    t->width = d->width, t->height = d->height;
    t->copy = copy;
    gl_.glGenFramebuffers(1, &t->fbo);
    gl_.glGenRenderbuffers(1, &t->depth);
    gl_.glBindRenderbuffer(GL_RENDERBUFFER, t->depth);
    gl_.glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, t->width, t->height);
    gl_.glBindFramebuffer(GL_FRAMEBUFFER, t->fbo);
    gl_.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, t->depth);
    gl_.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    bound_ = nullptr;
    targets_[&d->context] = std::move(t);
    return true;
  }

  void drawable_face(gfx_drawable_t* d, int face) override {
    target_t* t = find(&d->context);
    if (!t) return;
    const int ended = t->face;
    t->face = face;
    bound_ = nullptr;
    if (face < 0 && ended >= 0 && t->copy && has_mips(mip_filter(t->copy))) {
      gl_.glBindTexture(t->copy->target, t->copy->name);
      gl_.glGenerateMipmap(t->copy->target);
    }
    if (face >= 0) bind(&d->context);
  }

  void copy_to_texture(r_context_t* ctx, tex_copy_t* copy, int level) override {
    target_t* t = find(ctx);
    if (!t || !copy->name || copy->target != GL_TEXTURE_2D) return;
    bind(ctx);
    drawn_into(copy->name);
    gl_.glBindTexture(GL_TEXTURE_2D, copy->name);
    const int w = std::min<int>(t->width, static_cast<int>(copy->info.width) >> level);
    const int h = std::min<int>(t->height, static_cast<int>(copy->info.height) >> level);
    if (w > 0 && h > 0) gl_.glCopyTexSubImage2D(GL_TEXTURE_2D, level, 0, 0, 0, 0, w, h);
  }

  void clear(r_context_t* ctx, bool color, bool depth, bool stencil) override {
    if (!find(ctx)) return;
    bind(ctx);
    const gfx_rec_state_t& s = ctx->state->s;
    const bool* m = s.pass.color_mask;
    gl_.glDisable(GL_SCISSOR_TEST);
    gl_.glColorMask(m[0], m[1], m[2], m[3]);
    gl_.glDepthMask(GL_TRUE);
    gl_.glClearColor(s.clear_color[0], s.clear_color[1], s.clear_color[2], s.clear_color[3]);
    gl_.glClearDepth(s.clear_depth);
    gl_.glClear((color ? GL_COLOR_BUFFER_BIT : 0) | (depth ? GL_DEPTH_BUFFER_BIT : 0) |
                (stencil ? GL_STENCIL_BUFFER_BIT : 0));
  }

  void draw(r_context_t* ctx, uint32_t word) override {
    if (!find(ctx)) return;
    const gfx_rec_state_t& s = ctx->state->s;
    const vertex_stream_t& vs = s.vertex_stream;
    const index_stream_t& is = s.index_stream;
    if (!vs.fibres[GFX_FIBRE_POSITION].data || (!vs.vertex_count && !is.index_count)) return;
    bind(ctx);
    const program_keys_t* prog = program_of(s.texture_program);
    apply_target_state(ctx, s, program_of(s.vertex_program));
    const bool opaque = alpha_blend(s.pass) && opaque_fragments(s, prog);
    apply_pass(s, prog, opaque);
    apply_fog(s, prog);
    apply_textures(s.pass, prog);
    apply_streams(vs);
    const GLenum mode = word == GFX_DRAW_TRIANGLE_STRIP ? GL_TRIANGLE_STRIP
                        : word == GFX_DRAW_LINES        ? GL_LINES
                                                        : GL_TRIANGLES;
    const bool counted = fill_.counting();
    if (counted) fill_.begin(gl_);
    if (is.index_count && is.data)
      gl_.glDrawElements(mode, static_cast<GLsizei>(is.index_count), GL_UNSIGNED_SHORT, is.data);
    else
      gl_.glDrawArrays(mode, 0, static_cast<GLsizei>(vs.vertex_count));
    if (counted) fill_.end(gl_, ctx, blends(s.pass, opaque));
  }

  // Drawn over the current pass without textures or programs.
  void draw_lines(r_context_t* ctx, const float* points, int count, uint32_t color, const float* matrix) override {
    if (!find(ctx)) return;
    bind(ctx);
    gfx_rec_state_t s = ctx->state->s;
    if (matrix)
      std::memcpy(s.model, matrix, sizeof s.model);
    else
      matrix_set_identity(s.model);
    apply_target_state(ctx, s, nullptr);
    apply_pass(s, nullptr, false);
    gl_.glDisable(GL_LIGHTING);
    gl_.glDisable(GL_FOG);
    for (int u = 0; u < static_cast<int>(units_); ++u) {
      gl_.glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(u));
      gl_.glDisable(GL_TEXTURE_2D);
      gl_.glDisable(GL_TEXTURE_CUBE_MAP);
    }
    gl_.glActiveTexture(GL_TEXTURE0);
    gl_.glColor4ub(static_cast<GLubyte>(color), static_cast<GLubyte>(color >> 8), static_cast<GLubyte>(color >> 16),
                   static_cast<GLubyte>(color >> 24));
    gl_.glBegin(GL_LINE_STRIP);
    for (int i = 0; i < count; ++i) gl_.glVertex3f(points[3 * i], points[3 * i + 1], points[3 * i + 2]);
    gl_.glEnd();
  }

  void new_texture(tex_copy_t* copy, const texobj_t* obj) override {
    if (!live()) return;
    gl_.glGenTextures(1, &copy->name);
    const bool cube = obj->kind == TEXOBJ_KIND_CUBE;
    copy->target = cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
    gl_.glBindTexture(copy->target, copy->name);
    gl_.glTexParameteri(copy->target, GL_TEXTURE_WRAP_S, static_cast<GLint>(wrap(obj->wrap[0])));
    gl_.glTexParameteri(copy->target, GL_TEXTURE_WRAP_T, static_cast<GLint>(wrap(obj->wrap[1])));
    if (cube) gl_.glTexParameteri(copy->target, GL_TEXTURE_WRAP_R, static_cast<GLint>(wrap(obj->wrap[2])));
    gl_.glTexParameteri(copy->target, GL_TEXTURE_MAG_FILTER,
                        obj->mag_filter == TEXOBJ_FILTER_NEAREST ? GL_NEAREST : GL_LINEAR);
    textures_[copy->name] = {obj->min_filter, copy->target};
    filter_texture(copy->target, obj->min_filter);
    // Storage for every face now: a render target is drawn into before any texels arrive.
    const GLsizei w = static_cast<GLsizei>(obj->width), h = static_cast<GLsizei>(obj->height);
    for (int f = 0; f < (cube ? 6 : 1); ++f)
      gl_.glTexImage2D(cube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(f) : GL_TEXTURE_2D, 0, GL_RGBA8, w,
                       h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    if (has_mips(obj->min_filter)) gl_.glGenerateMipmap(copy->target);
  }

  void upload(tex_copy_t* copy, const texobj_t* obj, const hbmp_t* img) override {
    if (!live() || !copy->name || !img || !img->texels) return;
    const bool cube = copy->target == GL_TEXTURE_CUBE_MAP;
    const uint32_t levels = img->mip_count ? img->mip_count : 1;
    gl_.glBindTexture(copy->target, copy->name);
    gl_.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const uint8_t* p = img->texels;
    bool opaque = true;
    for (int f = 0; f < (cube ? 6 : 1); ++f) {
      uint32_t w = img->width, h = img->height;
      for (uint32_t l = 0; l < levels; ++l) {
        const GLenum face = cube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(f) : GL_TEXTURE_2D;
        gl_.glTexImage2D(face, static_cast<GLint>(l), GL_RGBA8, static_cast<GLsizei>(w), static_cast<GLsizei>(h), 0,
                         GL_RGBA, GL_UNSIGNED_BYTE, p);
        const size_t bytes = static_cast<size_t>(w) * h * 4;
        for (size_t a = 3; opaque && a < bytes; a += 4) opaque = p[a] == 255;
        p += bytes;
        w = w > 1 ? w / 2 : 1, h = h > 1 ? h / 2 : 1;
      }
    }
    if (auto it = textures_.find(copy->name); it != textures_.end()) it->second.opaque = opaque;
    if (levels == 1 && has_mips(obj->min_filter))
      gl_.glGenerateMipmap(copy->target);
    else if (levels > 1)
      gl_.glTexParameteri(copy->target, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(levels - 1));
  }

  void free_texture(tex_copy_t* copy) override {
    if (live() && copy->name) {
      gl_.glDeleteTextures(1, &copy->name);
      textures_.erase(copy->name);
    }
    for (auto& kv : targets_)
      if (kv.second->copy == copy) kv.second->copy = nullptr;
    copy->name = 0;
  }

  void free_program(void* form) override { delete static_cast<program_keys_t*>(form); }

  bool read_pixels(r_context_t* ctx, uint8_t* out, int w, int h) override {
    target_t* t = find(ctx);
    if (!t || t->drawable) return false;
    bind(ctx);
    gl_.glFinish();
    std::vector<uint8_t> rows(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    gl_.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    gl_.glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    // GL rows run bottom first.
    const size_t stride = static_cast<size_t>(w) * 4;
    for (int y = 0; y < h; ++y)
      std::memcpy(out + stride * static_cast<size_t>(y), rows.data() + stride * static_cast<size_t>(h - 1 - y), stride);
    return true;
  }

 private:
  // The bound texture's minifying filter and anisotropy under the settings.
  void filter_texture(GLenum target, uint32_t filter) {
    GLenum min = min_filter(filter);
    if (!bilinear_ && min == GL_LINEAR) min = GL_NEAREST;
    if (min == GL_LINEAR_MIPMAP_LINEAR && !trilinear_) min = GL_LINEAR_MIPMAP_NEAREST;
    if (min == GL_LINEAR_MIPMAP_LINEAR && !bilinear_) min = GL_NEAREST_MIPMAP_LINEAR;
    gl_.glTexParameteri(target, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(min));
    // Anisotropy blends texels whatever the filter: nearest sampling takes none.
    if (anisotropy_ > 1)
      gl_.glTexParameterf(target, GL_TEXTURE_MAX_ANISOTROPY_EXT, static_cast<GLfloat>(min == GL_NEAREST ? 1 : level_));
  }

  // A texture drawn into holds whatever alpha the draws left.
  void drawn_into(GLuint name) {
    if (auto it = textures_.find(name); it != textures_.end()) it->second.opaque = false;
  }

  uint32_t mip_filter(const tex_copy_t* copy) const {
    auto it = textures_.find(copy->name);
    return it == textures_.end() ? 0 : it->second.min_filter;
  }

  void read_caps() {
    GLint units = 0;
    gl_.glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
    units_ = static_cast<uint32_t>(units < 1 ? 1 : units > GFX_MAX_TEXTURE_UNITS ? GFX_MAX_TEXTURE_UNITS : units);
    GLfloat aniso = 1.0f;
    gl_.glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &aniso);
    gl_.glGetError();  // a context without anisotropy answers with an error
    anisotropy_ = static_cast<uint32_t>(aniso >= 1.0f ? aniso : 1.0f);
    // A software rasteriser's anisotropic sampling walks the whole footprint
    // of a texel: ground seen at a grazing angle from close by keeps it busy
    // for seconds to minutes a frame. There the level is not offered.
    const auto* renderer = reinterpret_cast<const char*>(gl_.glGetString(GL_RENDERER));
    if (anisotropy_ > 1 && renderer && software_rasteriser(renderer)) {
      ::message("[gfx] gl: %s samples textures without anisotropy", renderer);
      anisotropy_ = 1;
    }
  }

  target_t* find(const r_context_t* ctx) {
    auto it = targets_.find(ctx);
    return it == targets_.end() ? nullptr : it->second.get();
  }

  void drop_target(target_t& t) {
    if (!live()) return;
    if (t.fbo) gl_.glDeleteFramebuffers(1, &t.fbo);
    if (t.depth) gl_.glDeleteRenderbuffers(1, &t.depth);
    t.fbo = t.depth = 0;
  }

  // Makes the context's target the one drawn into.
  void bind(r_context_t* ctx) {
    if (bound_ == ctx) return;
    target_t* t = find(ctx);
    if (!t || !live()) return;
    if (!t->drawable && win_) {
      gl_.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    } else if (!t->drawable) {
      if (!OSMesaMakeCurrent(ctx_, t->pixels.data(), GL_UNSIGNED_BYTE, t->width, t->height)) {
        ::error("[gfx] gl: cannot draw into the %dx%d frame buffer of %s", t->width, t->height, ctx->label);
        return;
      }
      gl_.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    } else {
      gl_.glBindFramebuffer(GL_FRAMEBUFFER, t->fbo);
      if (t->copy) {
        const int face = t->face < 0 ? GFX_FACE_PLANE : t->face;
        const GLenum target = t->copy->target == GL_TEXTURE_CUBE_MAP && face >= GFX_FACE_POS_X
                                  ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(face - GFX_FACE_POS_X)
                                  : GL_TEXTURE_2D;
        gl_.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target, t->copy->name, 0);
        drawn_into(t->copy->name);
      }
      if (gl_.glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        ::warning("[gfx] gl: %s cannot be drawn into", ctx->label);
    }
    bound_ = ctx;
  }

  void apply_target_state(r_context_t* ctx, const gfx_rec_state_t& s, const program_keys_t* vertex) {
    const target_t* t = find(ctx);
    const gfx_view_t& v = s.view;
    auto rect = [&](const float* r, GLint* x, GLint* y, GLsizei* w, GLsizei* h) {
      const float l = std::min(r[0], r[1]), b = std::min(r[2], r[3]);
      *x = static_cast<GLint>(std::lround(l)), *y = static_cast<GLint>(std::lround(b));
      *w = static_cast<GLsizei>(std::lround(std::fabs(r[1] - r[0])));
      *h = static_cast<GLsizei>(std::lround(std::fabs(r[2] - r[3])));
      if (*w <= 0 || *h <= 0) *x = *y = 0, *w = t->width, *h = t->height;
    };
    GLint x, y;
    GLsizei w, h;
    rect(v.viewport, &x, &y, &w, &h);
    gl_.glViewport(x, y, w, h);
    if (s.pass.caps >> GFX_CAP_SCISSOR & 1u) {
      rect(v.scissor, &x, &y, &w, &h);
      gl_.glScissor(x, y, w, h);
      gl_.glEnable(GL_SCISSOR_TEST);
    } else {
      gl_.glDisable(GL_SCISSOR_TEST);
    }
    gl_.glDepthRange(s.depth_range[0], s.depth_range[1]);
    // The engine's matrices are row by row for column vectors: GL's transpose.
    float projection[16], mv[16];
    if (!program_transform(s, vertex, projection, mv)) {
      std::memcpy(projection, s.projection, sizeof projection);
      mult_matrix_matrix(mv, s.model, s.camera);
    }
    gl_.glMatrixMode(GL_PROJECTION);
    gl_.glLoadTransposeMatrixf(projection);
    gl_.glMatrixMode(GL_MODELVIEW);
    gl_.glLoadTransposeMatrixf(s.camera);
    apply_lights(s);
    gl_.glLoadTransposeMatrixf(mv);
    const bool mirrored = v.flags[1] & GFX_VIEW_MIRRORED;
    gl_.glFrontFace(((s.pass.front_face == GFX_FRONT_CW) != mirrored) != s.clockwise ? GL_CW : GL_CCW);
  }

  // A vertex program's transforms from its constants: the full one, split at
  // the model-view where the program reads one (so that fog and lighting see
  // eye space). False for the fixed vertex stage.
  static bool program_transform(const gfx_rec_state_t& s, const program_keys_t* vertex, float projection[16],
                                float mv[16]) {
    if (!vertex || vertex->transform < 0 || vertex->transform + 4 > GFX_MAX_VERTEX_CONSTS) return false;
    float full[16], inverse[16];
    std::memcpy(full, s.vertex_consts[vertex->transform], sizeof full);
    const bool split = vertex->modelview >= 0 && vertex->modelview + 4 <= GFX_MAX_VERTEX_CONSTS;
    if (split) std::memcpy(mv, s.vertex_consts[vertex->modelview], 16 * sizeof(float));
    if (split && matrix_get_inverse(inverse, mv)) {
      mult_matrix_matrix(projection, inverse, full);  // the model-view undone, then the full transform
    } else {
      std::memcpy(projection, full, sizeof full);
      matrix_set_identity(mv);
    }
    return true;
  }

  // Lights are placed in the world: set under the camera alone.
  void apply_lights(const gfx_rec_state_t& s) {
    const gfx_rec_pass_t& p = s.pass;
    const bool lit = (p.caps >> GFX_CAP_LIGHTING & 1u) && p.material_set;
    if (!lit) {
      gl_.glDisable(GL_LIGHTING);
      gl_.glDisable(GL_COLOR_MATERIAL);
      return;
    }
    gl_.glEnable(GL_LIGHTING);
    // Light comes only from the lights set: GL's own scene ambient (0.2 by
    // default) would light every surface where no lamp shines, the night too.
    static const float no_ambient[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    gl_.glLightModelfv(GL_LIGHT_MODEL_AMBIENT, no_ambient);
    for (int i = 0; i < GFX_MAX_LIGHTS; ++i) {
      const GLenum l = GL_LIGHT0 + static_cast<GLenum>(i);
      if (!s.light_on[i]) {
        gl_.glDisable(l);
        continue;
      }
      const r_light_t& L = s.lights[i];
      gl_.glEnable(l);
      gl_.glLightfv(l, GL_AMBIENT, L.ambient);
      gl_.glLightfv(l, GL_DIFFUSE, L.diffuse);
      gl_.glLightfv(l, GL_SPECULAR, L.specular);
      gl_.glLightfv(l, GL_POSITION, L.position);
      gl_.glLightfv(l, GL_SPOT_DIRECTION, L.spot_direction);
      gl_.glLightf(l, GL_SPOT_CUTOFF, L.spot_cutoff);
      gl_.glLightf(l, GL_CONSTANT_ATTENUATION, L.attenuation[0]);
      gl_.glLightf(l, GL_LINEAR_ATTENUATION, L.attenuation[1]);
      gl_.glLightf(l, GL_QUADRATIC_ATTENUATION, L.attenuation[2]);
    }
    gl_.glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, p.material + 0);
    gl_.glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, p.material + 4);
    gl_.glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, p.material + 8);
    gl_.glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, p.material + 12);
    gl_.glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, std::min(128.0f, std::max(0.0f, p.material[16])));
    gl_.glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, p.light_model_color == GFX_LIGHT_MODEL_SEPARATE_SPECULAR ||
                                                            (p.caps >> GFX_CAP_SEPARATE_SPECULAR & 1u)
                                                        ? GL_SEPARATE_SPECULAR_COLOR
                                                        : GL_SINGLE_COLOR);
    if (p.color_material == GFX_COLOR_MATERIAL_AMBIENT_DIFFUSE) {
      gl_.glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
      gl_.glEnable(GL_COLOR_MATERIAL);
    } else {
      gl_.glDisable(GL_COLOR_MATERIAL);
    }
  }

  void enable(GLenum cap, bool on) {
    if (on)
      gl_.glEnable(cap);
    else
      gl_.glDisable(cap);
  }

  static bool alpha_blend(const gfx_rec_pass_t& p) {
    return (p.caps >> GFX_CAP_BLEND & 1u) && p.blend_src == GFX_BLEND_SRC_ALPHA &&
           p.blend_dst == GFX_BLEND_ONE_MINUS_SRC_ALPHA;
  }

  static bool blends(const gfx_rec_pass_t& p, bool opaque) {
    return (p.caps >> GFX_CAP_BLEND & 1u) && !(opaque && alpha_blend(p));
  }

  // opaque: every fragment's alpha is 1, so that blending by it would only copy the source.
  void apply_pass(const gfx_rec_state_t& s, const program_keys_t* prog, bool opaque) {
    const gfx_rec_pass_t& p = s.pass;
    enable(GL_CULL_FACE, p.caps >> GFX_CAP_CULL & 1u);
    gl_.glCullFace(p.cull == GFX_CULL_FRONT ? GL_FRONT : GL_BACK);
    gl_.glPolygonMode(GL_FRONT_AND_BACK, p.polygon_mode == GFX_POLY_LINE    ? GL_LINE
                                         : p.polygon_mode == GFX_POLY_POINT ? GL_POINT
                                                                            : GL_FILL);
    enable(GL_DEPTH_TEST, p.caps >> GFX_CAP_DEPTH_TEST & 1u);
    gl_.glDepthFunc(cmp(p.depth_func));
    gl_.glDepthMask(p.depth_mask && (!prog || prog->writes_depth));
    // A blend by the source's alpha where that is 1 leaves the source as it is;
    // without it llvmpipe need not read and mix each pixel under the draw.
    enable(GL_BLEND, blends(p, opaque));
    gl_.glBlendFunc(blend(p.blend_src), blend(p.blend_dst));
    gl_.glBlendColor(s.blend_color[0], s.blend_color[1], s.blend_color[2], s.blend_color[3]);
    enable(GL_ALPHA_TEST, p.caps >> GFX_CAP_ALPHA_TEST & 1u);
    gl_.glAlphaFunc(cmp(p.alpha_func), p.alpha_ref);
    const bool c = !prog || prog->writes_color;
    gl_.glColorMask(c && p.color_mask[0], c && p.color_mask[1], c && p.color_mask[2], c && p.color_mask[3]);
    enable(GL_POLYGON_OFFSET_FILL, p.caps >> GFX_CAP_POLYGON_OFFSET & 1u);
    gl_.glPolygonOffset(p.depth_offset[0], p.depth_offset[1]);
  }

  void apply_fog(const gfx_rec_state_t& s, const program_keys_t* prog) {
    const int kind = prog ? prog->fog : 1;
    if (!s.fog_on || kind == 0) {
      gl_.glDisable(GL_FOG);
      return;
    }
    const fog_params_t& f = s.fog;
    float color[4] = {f.color[0], f.color[1], f.color[2], 1.0f};
    float density = f.density;
    if (kind == 2) {
      std::memcpy(color, s.texture_consts[0], 3 * sizeof(float));
      density = s.texture_consts[0][3];
    }
    gl_.glEnable(GL_FOG);
    gl_.glFogi(GL_FOG_MODE, f.mode == GFX_FOG_EXP ? GL_EXP : f.mode == GFX_FOG_EXP2 ? GL_EXP2 : GL_LINEAR);
    gl_.glFogf(GL_FOG_START, f.start);
    gl_.glFogf(GL_FOG_END, f.end);
    gl_.glFogf(GL_FOG_DENSITY, density);
    gl_.glFogfv(GL_FOG_COLOR, color);
  }

  void set_env(GLenum mode) { gl_.glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, static_cast<GLint>(mode)); }

  // Which units sample (0: none), and how each joins the colour so far.
  void unit_modes(const program_keys_t* prog, GLenum modes[GFX_MAX_TEXTURE_UNITS]) const {
    std::fill(modes, modes + GFX_MAX_TEXTURE_UNITS, prog ? 0 : GL_MODULATE);
    if (!prog) return;
    bool first = true;
    for (const program_keys_t::stage_t& st : prog->stages) {
      if (st.unit < 0 || st.unit >= static_cast<int>(units_)) continue;
      modes[st.unit] = first && prog->first_replaces ? GL_REPLACE : st.add ? GL_ADD : GL_MODULATE;
      first = false;
    }
  }

  static tex_copy_t* sampled_copy(const gfx_rec_unit_t& unit, GLenum mode) {
    tex_copy_t* c = mode && unit.texture ? existing_copy(unit.texture) : nullptr;
    return c && c->name ? c : nullptr;
  }

  // True when every fragment of the draw comes out with an alpha of 1: unlit,
  // each vertex's alpha 1 and each texture sampled opaque (every texture
  // stage multiplies or replaces the alpha, whatever it does to the colour).
  bool opaque_fragments(const gfx_rec_state_t& s, const program_keys_t* prog) const {
    const gfx_rec_pass_t& p = s.pass;
    if (p.caps >> GFX_CAP_LIGHTING & 1u) return false;
    GLenum modes[GFX_MAX_TEXTURE_UNITS];
    unit_modes(prog, modes);
    for (int u = 0; u < static_cast<int>(units_); ++u) {
      const tex_copy_t* c = sampled_copy(p.units[u], modes[u]);
      if (!c) continue;
      auto it = textures_.find(c->name);
      if (it == textures_.end() || !it->second.opaque) return false;
    }
    return vertex_alpha_one(s.vertex_stream);
  }

  static bool vertex_alpha_one(const vertex_stream_t& vs) {
    const vertex_fibre_t& col = vs.fibres[GFX_FIBRE_COLOR];
    if (!col.data) return true;  // the current colour's white
    if (elem_count(col.format) < 4) return true;
    if (is_constant(col)) {
      float v[4];
      constant4(col, v);
      return v[3] == 1.0f;
    }
    // Long arrays are not read through for it.
    constexpr uint32_t most = 256;
    if (vs.vertex_count > most) return false;
    const auto* base = static_cast<const uint8_t*>(col.data);
    const uint32_t type = col.format & 0xFF;
    const size_t stride = col.stride ? col.stride : type == GFX_ELEM_U8 ? 4 : 4 * sizeof(float);
    for (uint32_t i = 0; i < vs.vertex_count; ++i) {
      const uint8_t* e = base + i * stride;
      if (type == GFX_ELEM_U8 ? e[3] != 255 : type == GFX_ELEM_F32 ? reinterpret_cast<const float*>(e)[3] != 1.0f : true)
        return false;
    }
    return true;
  }

  void apply_textures(const gfx_rec_pass_t& p, const program_keys_t* prog) {
    GLenum modes[GFX_MAX_TEXTURE_UNITS];
    unit_modes(prog, modes);
    for (int u = 0; u < static_cast<int>(units_); ++u) {
      gl_.glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(u));
      const gfx_rec_unit_t& unit = p.units[u];
      tex_copy_t* c = sampled_copy(unit, modes[u]);
      // Each target straight to its state: a unit turned off and on again
      // between draws has the context rebuild its texture and pixel stages.
      enable(GL_TEXTURE_2D, c && c->target == GL_TEXTURE_2D);
      enable(GL_TEXTURE_CUBE_MAP, c && c->target == GL_TEXTURE_CUBE_MAP);
      static const GLenum coords[4] = {GL_S, GL_T, GL_R, GL_Q};
      static const GLenum gens[4] = {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q};
      if (!c) {
        for (GLenum g : gens) gl_.glDisable(g);
        continue;
      }
      gl_.glBindTexture(c->target, c->name);
      set_env(modes[u]);
      gl_.glMatrixMode(GL_TEXTURE);
      gl_.glLoadTransposeMatrixf(unit.matrix);
      for (int k = 0; k < 4; ++k) {
        const int g = unit.texgen[k];
        if (g < 0) {
          gl_.glDisable(gens[k]);
          continue;
        }
        static const GLint gl_modes[] = {GL_OBJECT_LINEAR, GL_EYE_LINEAR, GL_SPHERE_MAP, GL_NORMAL_MAP,
                                         GL_REFLECTION_MAP};
        gl_.glTexGeni(coords[k], GL_TEXTURE_GEN_MODE, gl_modes[g]);
        gl_.glTexGenfv(coords[k], GL_OBJECT_PLANE, unit.planes[k][GFX_PLANE_OBJECT]);
        gl_.glTexGenfv(coords[k], GL_EYE_PLANE, unit.planes[k][GFX_PLANE_EYE]);
        gl_.glEnable(gens[k]);
      }
    }
    gl_.glMatrixMode(GL_MODELVIEW);
    gl_.glActiveTexture(GL_TEXTURE0);
  }

  // A fibre with an array turns its client array on (true); otherwise the array
  // is off and v keeps the fibre's constant, or the default it came with.
  bool client_array(const vertex_fibre_t& f, GLenum array, float v[4]) {
    if (f.data && !is_constant(f)) {
      gl_.glEnableClientState(array);
      return true;
    }
    gl_.glDisableClientState(array);
    if (f.data) constant4(f, v);
    return false;
  }

  void apply_streams(const vertex_stream_t& vs) {
    const vertex_fibre_t& pos = vs.fibres[GFX_FIBRE_POSITION];
    gl_.glEnableClientState(GL_VERTEX_ARRAY);
    gl_.glVertexPointer(elem_count(pos.format), elem_type(pos.format), static_cast<GLsizei>(pos.stride), pos.data);
    const vertex_fibre_t& n = vs.fibres[GFX_FIBRE_NORMAL];
    float nv[4] = {0, 0, 1, 0};
    if (client_array(n, GL_NORMAL_ARRAY, nv))
      gl_.glNormalPointer(elem_type(n.format), static_cast<GLsizei>(n.stride), n.data);
    else
      gl_.glNormal3f(nv[0], nv[1], nv[2]);
    const vertex_fibre_t& col = vs.fibres[GFX_FIBRE_COLOR];
    float cv[4] = {1, 1, 1, 1};
    if (client_array(col, GL_COLOR_ARRAY, cv))
      gl_.glColorPointer(elem_count(col.format), elem_type(col.format), static_cast<GLsizei>(col.stride), col.data);
    else
      gl_.glColor4f(cv[0], cv[1], cv[2], cv[3]);
    for (int u = 0; u < static_cast<int>(units_); ++u) {
      const vertex_fibre_t& t = vs.fibres[GFX_FIBRE_TEXCOORD0 + u];
      gl_.glClientActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(u));
      float tv[4] = {0, 0, 0, 1};
      if (client_array(t, GL_TEXTURE_COORD_ARRAY, tv))
        gl_.glTexCoordPointer(elem_count(t.format), elem_type(t.format), static_cast<GLsizei>(t.stride), t.data);
      else
        gl_.glMultiTexCoord4f(GL_TEXTURE0 + static_cast<GLenum>(u), tv[0], tv[1], tv[2], tv[3]);
    }
    gl_.glClientActiveTexture(GL_TEXTURE0);
  }

  // The keys of a program item, read once and kept as its device form.
  const program_keys_t* program_of(c_item_t* item) {
    if (!item) return nullptr;
    const int slot = device_slot(current_device());
    if (slot < 0) return nullptr;
    if (auto* f = static_cast<program_form_t*>(item->hw_data[slot]); f && f->magic == program_form_magic)
      return static_cast<program_keys_t*>(f);
    auto keys = std::make_unique<program_keys_t>();
    keys->magic = program_form_magic;
    keys->owner = this;
    def_pool_t pool;
    if (const def_obj_t* obj = read_def_item(item, &pool, "program")) {
      read_keys(obj, keys.get());
    } else {
      // The pass runs on the fixed stage's defaults: texture 0 times the colour.
      ::error("[gfx] gl: program '%s' cannot be made: the fixed stage stands in", item_label(item));
      keys->stages.push_back({0, false});
    }
    item->hw_data[slot] = keys.get();
    return keys.release();
  }

  // "c4": constant 4; -1 for none or another form.
  static int constant_index(const char* v) {
    if (!v || (v[0] != 'c' && v[0] != 'C') || !std::isdigit(static_cast<unsigned char>(v[1]))) return -1;
    return std::atoi(v + 1);
  }

  static void read_keys(const def_obj_t* obj, program_keys_t* k) {
    const char* stage = obj->get_value("stage");
    if (stage && !strcasecmp(stage, "vertex")) {
      k->transform = constant_index(obj->get_value("transform"));
      k->modelview = constant_index(obj->get_value("modelview"));
      return;
    }
    const char* write = obj->get_value("write");
    if (write) {
      k->writes_color = k->writes_depth = false;
      for (const std::string& w : split_words(write)) {
        if (w == "color") k->writes_color = true;
        if (w == "depth") k->writes_depth = true;
      }
    }
    const char* fog = obj->get_value("fog");
    k->fog = !fog || !strcasecmp(fog, "fixed") ? 1 : !strcasecmp(fog, "constant0") ? 2 : 0;
    const char* combine = obj->get_value("combine");
    std::string text = combine ? combine : "texture0 * color";
    if (text == "none") {
      k->writes_color = false;
      k->has_color = false;
      return;
    }
    k->has_color = false;
    bool add = false;
    std::string word;
    auto term = [&] {
      if (word == "color") {
        k->has_color = true;
      } else if (word.rfind("texture", 0) == 0 && word.size() > 7) {
        k->stages.push_back({std::atoi(word.c_str() + 7), add});
      }
      word.clear();
    };
    for (char c : text) {
      if (c == '*' || c == '+') {
        term();
        add = c == '+';
      } else if (c != ' ' && c != '\t') {
        word.push_back(c);
      }
    }
    term();
    // "texture0 + color": the texture's own join is the one after it when it comes first.
    if (!k->stages.empty() && k->has_color && text.find("color") > text.find("texture")) {
      const size_t op = text.find_first_of("*+");
      k->stages[0].add = op != std::string::npos && text[op] == '+';
    }
    k->first_replaces = !k->has_color;
  }

  bool live() const { return ctx_ || glc_; }

  void set_fullscreen(target_t& t, bool full) {
    t.fullscreen = full;
    if (SDL_SetWindowFullscreen(win_, full ? SDL_WINDOW_FULLSCREEN : 0) != 0)
      ::warning("[gfx] gl: the window stays as it is (%s)", SDL_GetError());
  }

  static bool display_present() {
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
  }

  // A hidden window and its context from the start; the frame buffer shows it.
  bool start_window() {
    win_ = sdl_window_open();
    if (!win_) return false;
    glc_ = SDL_GL_CreateContext(win_);
    if (!glc_ || SDL_GL_MakeCurrent(win_, glc_) != 0) {
      stop();
      return false;
    }
    if (const char* missing = gl_.load([](const char* n) { return SDL_GL_GetProcAddress(n); })) {
      SDL_SetError("the window's GL has no %s", missing);
      stop();
      return false;
    }
    SDL_GL_SetSwapInterval(0);
    desk_open(win_, glc_);
    return true;
  }

  bool started() {
    bound_ = nullptr;
    read_caps();
    fill_.start(gl_);
    ::message("[gfx] gl: %s, %s, %s", reinterpret_cast<const char*>(gl_.glGetString(GL_RENDERER)),
              reinterpret_cast<const char*>(gl_.glGetString(GL_VERSION)), win_ ? "in a window" : "off screen");
    return true;
  }

  SDL_Window* win_ = nullptr;
  SDL_GLContext glc_ = nullptr;
  OSMesaContext ctx_ = nullptr;
  std::vector<uint8_t> idle_;
  gl_funcs_t gl_;
  fill_count_t fill_;
  std::map<const r_context_t*, std::unique_ptr<target_t>> targets_;
  struct texture_t {
    uint32_t min_filter;
    GLenum target;
    bool opaque = false;  // every texel's alpha 255, as last uploaded; drawn into: unknown
  };
  std::map<GLuint, texture_t> textures_;  // every live texture, for the settings
  bool trilinear_ = true, bilinear_ = true;
  int level_ = 1;
  const r_context_t* bound_ = nullptr;
  uint32_t units_ = 1;
  uint32_t anisotropy_ = 1;
};

}  // namespace

backend_t* make_gl_backend() { return new gl_backend_t; }

}  // namespace vx::gfx
