// Where the resource server's draw sends what it queues: the world the
// controller runs in, or a test's recorder. One call per drawn thing.
#pragma once

#include <cstdint>

struct c_item_t;
struct r_proto_t;
class base_ctrl_t;
class entity_t;

class resource_draw_target_t {
 public:
  virtual ~resource_draw_target_t() = default;
  // Into the world's queues; the caller keeps its own reference.
  virtual void queue(r_proto_t* proto) = 0;
  // Every visible part of a model instance, white, without flags.
  virtual void draw_model(c_item_t* model, const float* matrix) = 0;
  // Faded by the distance from eye; with a direction shown only while facing it.
  virtual void add_faded_flare(c_item_t* material, const float* matrix, const float point[3], const float eye[3],
                               const float size[2], uint32_t colour, const float* direction) = 0;
  // A sign board window advanced and laid flat into the "decal" queue.
  virtual void draw_board(c_item_t* window, const float origin[3], const float x_axis[3], const float y_axis[3]) = 0;
  // Seconds: the owning process's frame, and the engine's last frame.
  virtual float frame_time() const = 0;
  virtual float last_delta() const = 0;
  virtual void camera_position(float out[3]) const = 0;
  virtual bool sphere_visible(const float centre[3], float radius) const = 0;
};

// The world of an entity (the controller): its bridge's queues, flares and
// render context, its process's frame time, the engine's camera.
class world_resource_draw_t final : public resource_draw_target_t {
 public:
  explicit world_resource_draw_t(const entity_t* owner);
  void queue(r_proto_t* proto) override;
  void draw_model(c_item_t* model, const float* matrix) override;
  void add_faded_flare(c_item_t* material, const float* matrix, const float point[3], const float eye[3],
                       const float size[2], uint32_t colour, const float* direction) override;
  void draw_board(c_item_t* window, const float origin[3], const float x_axis[3], const float y_axis[3]) override;
  float frame_time() const override;
  float last_delta() const override;
  void camera_position(float out[3]) const override;
  bool sphere_visible(const float centre[3], float radius) const override;

 private:
  const entity_t* owner_;
  // The owner's world, found once for the frame's objects.
  void (*insert_)(void* target, r_proto_t* proto) = nullptr;
  void* target_ = nullptr;
};

// The controller's resource server drawn into the controller's world, from
// the viewer with the interpolation factor t (0 .. 1) of its physics.
void draw_resources_in_world(base_ctrl_t* ctrl, const float viewer[3], float t);
