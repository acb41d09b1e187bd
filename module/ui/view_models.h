// What the 3D views (showroom truck, menu scene) share: queuing a model
// instance's parts into a render table with the current world matrix, the
// light and fog records one view class shares among its views, the scene
// model of a definition object, the queuing of an assembled truck, and the
// state a view saves around its own render.
#pragma once

#include <cstdint>

#include "vx/gfx.h"
#include "vx/render.h"
#include "vx/ui.h"

struct def_obj_t;
struct truck_model_t;
class entity_t;

// Every part whose visibility bit is set, with the current world matrix.
void queue_model(queue_table_t* table, c_item_t* model, uint32_t colour);
// The same for one part, with extra proto flags.
void queue_model_part(queue_table_t* table, c_item_t* model, int part, uint32_t colour, uint32_t flags);

// The truck's part models at their offsets, the flares of its normal lights
// seen from eye, and its wheel groups (every even wheel turned about y), all
// under the current world matrix.
void queue_truck(queue_table_t* table, const truck_model_t& truck, const float eye[3]);
// Runs draw for each wheel of the truck's two wheel groups with the world
// matrix at the wheel (every even wheel turned about y to face outwards);
// model is the group's wheel model, which may be null.
void each_truck_wheel(const truck_model_t& truck, void (*draw)(void* context, c_item_t* model), void* context);
// The flares queued so far into table, the table rendered into context and emptied.
void render_view_table(r_context_t* context, queue_table_t* table);
// After a view's last pass: its flares' frame bytes, the reflection texture,
// light 0 and the fog given back.
void end_view_render(r_context_t* context);
// The whole length of the model along z (twice its half length).
float truck_length(const truck_model_t& truck);

// One light and one fog record for every view of a class: made by init
// for the first user, freed with the last.
class view_light_share_t {
 public:
  using init_fn = void (*)(r_light_t* light, fog_params_t* fog);
  explicit view_light_share_t(init_fn init) : init_(init) {}
  view_light_share_t(const view_light_share_t&) = delete;
  view_light_share_t& operator=(const view_light_share_t&) = delete;

  void acquire();
  void release();
  r_light_t* light() const { return light_; }
  fog_params_t* fog() const { return fog_; }
  int users() const { return users_; }

 private:
  init_fn init_;
  r_light_t* light_ = nullptr;
  fog_params_t* fog_ = nullptr;
  int users_ = 0;
};

// A light of the 3D views' colours (ambient 0.12, diffuse 0.85 0.88 0.782,
// white specular) shining along direction (made unit).
void view_light_defaults(r_light_t* light, const float direction[3]);

// The scene model of a definition object: "model" ("PATH" or "PATH;ANIM",
// the animation looped), then "material0", "material1", ... ("MATERIAL;PART;PART")
// until the first missing or empty one. A model that does not load, or a
// path off its device, gives null with a line on e naming def_path and the
// path. Parts the model lacks are logged as "[TAG] Part %s not found!" when
// tag is given, else skipped.
c_item_t* load_scene_model(const entity_t* e, const def_obj_t& obj, const char* def_path, const char* tag);
// Applies the "material%d" lines of obj to the model's parts.
void apply_scene_materials(const entity_t* e, c_item_t* model, const def_obj_t& obj, const char* tag);

// A definition file's object, pinned while the holder lives; null when the
// file or the object is missing.
class def_object_pin_t {
 public:
  def_object_pin_t(const char* path, const char* object);
  ~def_object_pin_t();
  def_object_pin_t(const def_object_pin_t&) = delete;
  def_object_pin_t& operator=(const def_object_pin_t&) = delete;
  const def_obj_t* object() const { return obj_; }

 private:
  c_item_t* item_ = nullptr;
  const def_obj_t* obj_ = nullptr;
};

// Around one view's own render: saves the world matrix and the view, pushes
// view with the view's rectangle (window pixels) as viewport and scissor;
// the destructor pops and restores them, with the identity camera and
// model matrices the user-interface pass draws with.
class view_render_scope_t {
 public:
  view_render_scope_t(r_context_t* context, const ui_view_t* view, gfx_view_t record);
  ~view_render_scope_t();
  view_render_scope_t(const view_render_scope_t&) = delete;
  view_render_scope_t& operator=(const view_render_scope_t&) = delete;

 private:
  r_context_t* context_;
  gfx_view_t saved_{};
  float camera_[16];
  float camera_inverse_[16];
};

// The view's rectangle in window pixels: left, right, top, bottom.
void view_pixel_rect(const ui_view_t* view, float out[4]);
