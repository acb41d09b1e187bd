// The sky dome: a map directory drawn around the viewer, so it stays centred
// on the camera. Not on its process's draw list: the world's sky pass draws
// it as its reflection entity. It keeps every mesh it loaded until destroyed.
#pragma once

#include "base/world_calls.h"
#include "world/map_entity.h"

class sky_e : public map_e, public sky_drawer_t {
 public:
  sky_e();
  ~sky_e() override;

  const char* get_type() const override;
  void handler() override {}
  int init(int code) override;
  void destroy(int code) override;
  void draw() override;
  const level_list_t* get_init_list() const override;
  const level_list_t* get_destroy_list() const override;

  // The sky pass's calls: the dome for the skybox, no sun of its own.
  void draw_skybox(int kind) override;
  void draw_sun(int kind) override;

  static const level_list_t init_list;
  static const level_list_t destroy_list;

 protected:
  // The camera's translation of the current draw, copied to the frame cache
  // so the queued protos still have it when the frame renders.
  virtual const float* frame_matrix(const float* matrix);
};

extern const entity_reg_t sky_record;
