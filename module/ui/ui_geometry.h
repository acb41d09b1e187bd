// What the views that draw their own geometry share: a proto over the
// view's own vertex data with its material, the fixed texture corners of a
// quad, the view's rectangle in the pixels the user-interface pass draws in,
// and the window preview flag that picks sample values.
#pragma once

#include <cstdint>

#include "vx/render.h"
#include "vx/ui.h"

// Texture corners of a four-vertex quad, in the vertex order of the views.
extern const float quad_texcoords[8];

// One proto of a view: vertex (and index) packets of the named descriptions
// read from owner's part index, pinning item while locked; a material.
class view_proto_t {
 public:
  view_proto_t() = default;
  view_proto_t(const view_proto_t&) = delete;
  view_proto_t& operator=(const view_proto_t&) = delete;
  ~view_proto_t() { release(); }

  // A quad without an index packet is drawn as a strip, an indexed mesh as a
  // triangle list; mode is the proto's mode word.
  bool make(const r_packet_driver_t* vpd, const r_packet_driver_t* ipd, void* owner, int index, c_item_t* item,
            uint32_t mode);
  // The named material (none for an empty name or one that does not load).
  void take_material(const char* name);
  void drop_material();
  // The texture size of the material; false without one.
  bool material_size(int* w, int* h) const;
  bool has_material() const { return material_ != nullptr; }
  // Into the queue when it has a material.
  void queue(r_queue_t* queue) const;
  void release();
  r_proto_t* proto() const { return proto_; }

 private:
  r_proto_t* proto_ = nullptr;
  c_item_t* material_ = nullptr;
};

// The description of a view's one quad: positions and texture coordinates
// of its own, one colour word for all four vertices (View::positions,
// texcoords and color), read from the packet's owner.
template <class View>
r_packet_driver_t quad_driver(const char* name) {
  r_packet_driver_t d{};
  d.name = name;
  d.places[GFX_FIBRE_POSITION] = {GFX_FMT_FLOAT3, [](const r_packet_t* p) -> const void* {
                                    return static_cast<const View*>(p->owner)->positions();
                                  }};
  d.places[GFX_FIBRE_TEXCOORD0] = {GFX_FMT_FLOAT2, [](const r_packet_t* p) -> const void* {
                                     return static_cast<const View*>(p->owner)->texcoords();
                                   }};
  d.places[GFX_FIBRE_COLOR] = {GFX_FMT_CONST_UBYTE4 | GFX_FMT_NORMALIZED, [](const r_packet_t* p) -> const void* {
                                 return static_cast<const View*>(p->owner)->color();
                               }};
  d.count = [](const r_packet_t*) -> uint32_t { return 4; };
  return d;
}

// Pixels per rectangle unit of the view, as its window draws it now.
void view_pixel_scale(const ui_view_t* view, float* sx, float* sy);
// n positions (three floats each) from rectangle units to pixels.
void positions_to_pixels(const ui_view_t* view, const float* in, float* out, int n);

// The preview flag of the view's window (its action target); false without one.
bool has_action_target(ui_view_t* view);
bool window_previews(ui_view_t* view);
