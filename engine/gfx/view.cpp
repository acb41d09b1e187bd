// The renderer's views, camera and world matrix stack, and visibility tests.
#include <cmath>
#include <cstring>

#include "gfx/gfx_private.h"
#include "vx/api.h"
#include "vx/math.h"

namespace vx::gfx {
namespace {

// Keeps the renderer's view stack, camera pair and world matrix stack, and tests spheres against
// them. The top view supplies the projection and the visibility limits, and gfx_viewport copies a
// context's view into it. The camera is held both as world to eye and as its inverse, the
// placement, and the functions that change one normally refresh the other. Both stacks keep at
// least one entry, because the code reads their top without checking.
constexpr size_t max_stack = 32;
constexpr size_t max_views = 32;

// The viewport order is left, right, top, bottom, here 0, 640, 480, 0; the zeros come from the
// value initialisation.
gfx_view_t default_view() {
  gfx_view_t v{};
  v.z_near = 1.0f;
  v.z_far = 1000.0f;
  v.fov = 90.0f;
  v.viewport[1] = v.scissor[1] = 640.0f;
  v.viewport[2] = v.scissor[2] = 480.0f;
  return v;
}

// Drops every pushed matrix as well, leaving a single identity.
void identity_top(renderer_t& r) {
  r.stack.assign(1, {});
  matrix_set_identity(r.stack[0].data());
}

// Half-angle tangents of the view: across and up.
void half_tangents(const gfx_view_t& v, float* tx, float* ty) {
  // Absolute differences let the edges come in either order. With a 90 degree angle and 640 by
  // 480, tx is 1 and ty is 480 / 640 = 0.75.
  float w = std::fabs(v.viewport[1] - v.viewport[0]), h = std::fabs(v.viewport[2] - v.viewport[3]);
  float fov = v.fov > 0.0f && v.fov < 179.0f ? v.fov : 90.0f;
  *tx = std::tan(fov * 0.5f * 0.017453292f);
  *ty = w > 0.0f ? *tx * h / w : *tx;
}

// The tangents of the last view a sphere was tested against, with their
// secants: a frame tests hundreds of spheres against one view, and the
// tangent was most of a test. Made again when the angle or the viewport's
// size differ from the kept ones.
struct kept_tangents_t {
  // The sizes compared with these are never negative, so -1 makes the first call compute the
  // values.
  float fov = -1.0f;
  float w = -1.0f;
  float h = -1.0f;
  float tx = 0.0f, ty = 0.0f;
  float sx = 0.0f, sy = 0.0f;  // sqrt(1 + t * t)
};
kept_tangents_t kept_tangents;

// Returns the one shared record, so a later call with another view changes what an earlier
// reference shows.
const kept_tangents_t& tangents_of(const gfx_view_t& v) {
  kept_tangents_t& k = kept_tangents;
  const float w = std::fabs(v.viewport[1] - v.viewport[0]), h = std::fabs(v.viewport[2] - v.viewport[3]);
  if (v.fov == k.fov && w == k.w && h == k.h) return k;
  half_tangents(v, &k.tx, &k.ty);
  k.sx = std::sqrt(1.0f + k.tx * k.tx);
  k.sy = std::sqrt(1.0f + k.ty * k.ty);
  k.fov = v.fov, k.w = w, k.h = h;
  return k;
}

}  // namespace

renderer_t& make_renderer() {
  static renderer_t r = [] {
    renderer_t x;
    x.views.assign(1, default_view());
    matrix_set_identity(x.camera);
    matrix_set_identity(x.inverse);
    identity_top(x);
    return x;
  }();
  return r;
}

// Returns views, camera, world stack, time and statistics to their starting values and drops the
// capture pointer.
void reset_view_camera() {
  renderer_t& r = renderer();
  r.views.assign(1, default_view());
  matrix_set_identity(r.camera);
  matrix_set_identity(r.inverse);
  identity_top(r);
  r.time = 0.0f;
  r.stats = gfx_stats_t{};
  r.total = gfx_stats_t{};
  r.capture = nullptr;
}

// The projection of a view: perspective across the viewport's width, or an
// orthographic mapping of the viewport rectangle.
void view_projection(const gfx_view_t& v, float m[16]) {
  // The code below sets only the nonzero elements and relies on the rest being zero.
  std::memset(m, 0, 16 * sizeof(float));
  float n = v.z_near, f = v.z_far;
  // Keeps f - n from being zero or negative; a NaN distance fails the comparison and lands here
  // too.
  if (!(f > n)) f = n + 1.0f;
  if (v.flags[0] & GFX_VIEW_ORTHO) {
    float l = v.viewport[0], r = v.viewport[1], t = v.viewport[2], b = v.viewport[3];
    // A viewport without width or height would divide by zero, so it is taken as one unit wide or
    // high.
    if (r == l) r = l + 1.0f;
    if (t == b) t = b + 1.0f;
    // Translation sits in elements 3, 7 and 11. For edges 0 and 640, m[0] is 2 / 640 and m[3] is
    // -1, so x = 0 maps to -1 and x = 640 to 1.
    m[0] = 2.0f / (r - l), m[3] = -(r + l) / (r - l);
    m[5] = 2.0f / (t - b), m[7] = -(t + b) / (t - b);
    m[10] = -2.0f / (f - n), m[11] = -(f + n) / (f - n);
    m[15] = 1.0f;
    return;
  }
  float tx, ty;
  half_tangents(v, &tx, &ty);
  m[0] = 1.0f / tx;
  m[5] = 1.0f / ty;
  // With m[14] = -1, w is the distance ahead of the eye. After the division, z = -n gives -1 and z
  // = -f gives 1.
  m[10] = (f + n) / (n - f), m[11] = 2.0f * f * n / (n - f);
  m[14] = -1.0f;
}

}  // namespace vx::gfx

using namespace vx::gfx;

// A null view duplicates the current one. The call is traced even when the full stack refuses it.
void gfx_view_push(const gfx_view_t* view) {
  renderer_t& r = renderer();
  trace(nullptr, "view_push");
  if (r.views.size() >= max_views) {
    ::error("[gfx] gfx_view_push: more than %d views", static_cast<int>(max_views));
    return;
  }
  r.views.push_back(view ? *view : r.views.back());
}

void gfx_view_pop() {
  renderer_t& r = renderer();
  trace(nullptr, "view_pop");
  if (r.views.size() <= 1) {
    ::error("[gfx] gfx_view_pop: no view pushed");
    return;
  }
  r.views.pop_back();
}

void gfx_view_reset() {
  trace(nullptr, "view_reset");
  // Keeps the bottom view as it stands, including what gfx_viewport wrote into it; the defaults
  // are not restored.
  renderer().views.resize(1);
}

// The pointer is good only until the view stack changes, since a push may move the storage.
const gfx_view_t* gfx_view_get() { return &renderer().views.back(); }

void gfx_view_matrix(float out[16]) { view_projection(renderer().views.back(), out); }

extern "C" void gfx_viewport(r_context_t* context, const gfx_view_t* view) {
  if (!context || !context->state || !view) return;
  char b[128];
  trace(context, "viewport %g %g %g %d %d %s", static_cast<double>(view->z_near), static_cast<double>(view->z_far),
        static_cast<double>(view->fov), view->flags[0], view->flags[1], floats(b, sizeof b, view->viewport, 4));
  gfx_rec_state_t& s = context->state->s;
  s.view = *view;
  view_projection(*view, s.projection);
  // Overwrites the top view without pushing, so later visibility tests use this viewport.
  renderer().views.back() = *view;
}

// Either argument may be null. Without a placement, the inverse is computed from the camera; when
// both are given, nothing checks that they belong together.
void gfx_camera_load(const float inverse_placement[16], const float placement[16]) {
  renderer_t& r = renderer();
  if (inverse_placement) std::memcpy(r.camera, inverse_placement, sizeof r.camera);
  if (placement)
    std::memcpy(r.inverse, placement, sizeof r.inverse);
  else if (!matrix_get_inverse(r.inverse, r.camera))
    ::warning("[gfx] gfx_camera_load: the camera matrix has no inverse");
}

const float* gfx_camera_matrix() { return renderer().camera; }
const float* gfx_camera_inverse() { return renderer().inverse; }

void gfx_camera_reset() {
  matrix_set_identity(renderer().camera);
  matrix_set_identity(renderer().inverse);
}

void gfx_camera_identity() { gfx_camera_reset(); }

void gfx_camera_rotate(const float ypr[3]) {
  if (!ypr) return;
  renderer_t& r = renderer();
  // The rotation is applied to the placement, and the world-to-eye matrix is then derived from it,
  // so this order matters.
  matrix_rotate_left(r.inverse, ypr);
  matrix_get_inverse(r.camera, r.inverse);
}

void gfx_get_camera(float out[3]) {
  // Transforming the zero point by the placement gives the eye's position in the world.
  if (out) mult_zero_matrix(renderer().inverse).store(out);
}

void gfx_get_camera_info(gfx_camera_t* out) {
  if (!out) return;
  renderer_t& r = renderer();
  gfx_get_camera(out->position);
  out->matrix = r.camera;
  out->inverse = r.inverse;
  const gfx_view_t& v = r.views.back();
  out->fov = v.fov;
  out->z_far = v.z_far;
  out->width = std::fabs(v.viewport[1] - v.viewport[0]);
  out->height = std::fabs(v.viewport[2] - v.viewport[3]);
}

void gfx_push() {
  renderer_t& r = renderer();
  if (r.stack.size() >= max_stack) {
    ::error("[gfx] gfx_push: the matrix stack is full (%d)", static_cast<int>(max_stack));
    return;
  }
  // Starts from a copy of the top, so later changes build on the parent and gfx_pop brings it
  // back.
  r.stack.push_back(r.stack.back());
}

void gfx_push_identity() {
  gfx_push();
  matrix_set_identity(renderer().stack.back().data());
}

void gfx_pop() {
  renderer_t& r = renderer();
  if (r.stack.size() <= 1) {
    ::error("[gfx] gfx_pop: nothing pushed");
    return;
  }
  r.stack.pop_back();
}

void gfx_translate(const float v[3]) {
  if (v) matrix_translate_left(renderer().stack.back().data(), v);
}

void gfx_rotate(const float ypr[3]) {
  if (ypr) matrix_rotate_left(renderer().stack.back().data(), ypr);
}

// Puts the rotation on the left of the top matrix. The product goes through out because top is
// also an input.
void gfx_qrotate(const orvex::quat_t& q) {
  float m[16], out[16];
  matrix_set_quat(m, q);
  float* top = renderer().stack.back().data();
  mult_matrix_matrix(out, m, top);
  std::memcpy(top, out, sizeof out);
}

const float* gfx_world_matrix() { return renderer().stack.back().data(); }

void gfx_clear_stack() { identity_top(renderer()); }

// Tests a sphere against the top view. The matrix moves only the centre, so radius must already be
// in world units.
bool gfx_sphere_visible(const float centre[3], float radius, const float* matrix) {
  if (!centre) return false;
  renderer_t& r = renderer();
  float world[3], eye[3];
  if (matrix)
    _mult_point_matrix_fast(world, centre, matrix);
  else
    std::memcpy(world, centre, sizeof world);
  _mult_point_matrix_fast(eye, world, r.camera);
  const gfx_view_t& v = r.views.back();
  // The eye looks down negative z, so d is the depth in front of it.
  const float d = -eye[2];
  if (d + radius < v.z_near || d - radius > v.z_far) return false;
  // For an orthographic view only the depth range is tested, so a sphere outside the sides still
  // counts as visible.
  if (v.flags[0] & GFX_VIEW_ORTHO) return true;
  const kept_tangents_t& t = tangents_of(v);
  const float tx = t.tx, ty = t.ty;
  // A side plane's true distance is (x - tx * d) / sqrt(1 + tx * tx); scaling the radius by the
  // root saves the division. With tx = 1, d = 10 and radius 1, x may reach about 11.41.
  const float kx = radius * t.sx, ky = radius * t.sy;
  if (eye[0] - tx * d > kx || -eye[0] - tx * d > kx) return false;
  if (eye[1] - ty * d > ky || -eye[1] - ty * d > ky) return false;
  return true;
}

bool gfx_sphere_visible_dist(const float centre[3], float radius, float limit, const float* matrix) {
  if (!gfx_sphere_visible(centre, radius, matrix)) return false;
  float world[3], cam[3];
  if (matrix)
    _mult_point_matrix_fast(world, centre, matrix);
  else
    std::memcpy(world, centre, sizeof world);
  gfx_get_camera(cam);
  float dx = world[0] - cam[0], dy = world[1] - cam[1], dz = world[2] - cam[2];
  // Measures to the sphere's nearest point: a centre 100 away with radius 10 counts as 90 and
  // passes a limit of 95.
  return std::sqrt(dx * dx + dy * dy + dz * dz) - radius <= limit;
}
