// A draw target that records what the resource server's draw hands over,
// and a map holder that records the road decals asked of it.
#pragma once

#include <string>
#include <vector>

#include "base/engine_api.h"
#include "doubles/map_holder_double.h"
#include "road/resources/resource_draw.h"
#include "vx/render.h"

// Records draw calls in lists so that tests can check what was drawn without drawing it. The calls
// for protos, models, flares and boards append to their own lists, while the time, camera and
// visibility queries answer from public fields that a test sets beforehand. A queued proto is held
// by a reference until clear gives it back, so clear has to follow a recorded draw. The map holder
// below counts the decal calls in the same spirit.
struct draw_recorder_t final : resource_draw_target_t {
  struct proto_t {
    c_item_t* material;
    // The address the proto had, not a copy of the matrix: it shows which matrix was used, and its
    // contents may change later.
    const float* matrix;
    r_packet_t* vpacket;
    r_packet_t* ipacket;
    r_proto_t* proto;
  };
  struct flare_t {
    c_item_t* material;
    float point[3];
    uint32_t colour;
    // True when the caller passed a direction, whatever its value.
    bool facing;
  };
  struct board_t {
    c_item_t* window;
    float origin[3];
  };
  // Held as a queue holds it, until clear.
  void queue(r_proto_t* p) override {
    // Without this extra reference the proto could go before the test looks at it; gfx_free_proto
    // in clear is the counterpart.
    ++p->refs;
    protos.push_back({p->material, p->matrix, p->vpackets[0], p->ipacket, p});
  }
  void draw_model(c_item_t* model, const float*) override { models.push_back(model); }
  void add_faded_flare(c_item_t* material, const float*, const float point[3], const float*, const float*,
                       uint32_t colour, const float* direction) override {
    flares.push_back({material, {point[0], point[1], point[2]}, colour, direction != nullptr});
  }
  void draw_board(c_item_t* window, const float origin[3], const float*, const float*) override {
    boards.push_back({window, {origin[0], origin[1], origin[2]}});
  }
  float frame_time() const override { return dt; }
  float last_delta() const override { return delta; }
  void camera_position(float out[3]) const override {
    for (int k = 0; k < 3; ++k) out[k] = camera[k];
  }
  bool sphere_visible(const float*, float) const override { return visible; }
  // Call before the engine's items go.
  void clear() {
    // The references are given back before the list is emptied, since the list holds the only
    // pointers to them here.
    for (proto_t& p : protos) vxapi::gfx_free_proto(p.proto);
    protos.clear();
    models.clear();
    flares.clear();
    boards.clear();
  }
  bool empty() const { return protos.empty() && models.empty() && flares.empty() && boards.empty(); }

  std::vector<proto_t> protos;
  std::vector<c_item_t*> models;
  std::vector<flare_t> flares;
  std::vector<board_t> boards;
  float dt = 0.033f, delta = 0.033f;
  float camera[3] = {0, 0, 0};
  bool visible = true;
};

class decal_ctrl_double_t : public map_holder_double_t {
 public:
  projected_mark_t* project_onto_road(const float*, const float*, const orvex::quat_t&, bool) override {
    ++projected;
    // The result only has to be a non-null handle. It is the address of a counter and must not be
    // read as a mark; draw_decal_tinted below ignores it.
    return reinterpret_cast<projected_mark_t*>(&projected);
  }
  void draw_decal_tinted(projected_mark_t*, c_item_t*, const uint32_t*) override { ++tinted; }
  int projected = 0, tinted = 0;
};
